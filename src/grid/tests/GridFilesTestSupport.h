// Helpers of the tests of the grid indexes, data files and manager: grids made with the blob builder,
// a device folder holding a data set written by the map-set writer (with a settings store pointing
// LRGridDir at it and a registry of its files), a scripted message box, a recorded exit, and streams
// that fail or wait on request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "data/DataStream.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grid/GridDataFiles.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/MapSetFiles.h"

namespace gridtest {

// Micro-degrees of the default world.
constexpr int32_t kWorldMaxX = 180000000;
constexpr int32_t kWorldMaxY = 90000000;

// The bytes of a grid: `nodes` Node Coords records named after the id, and `text` bytes of street
// names, repetitive (compress well) or noisy (do not compress).
std::vector<uint8_t> GridBytes(uint32_t gridId, uint32_t nodes, uint32_t text = 0, bool noisy = false);
MapSetGrid Grid(uint32_t gridId, int depth, uint32_t nodes = 4, uint32_t text = 0, bool noisy = false);
// A grid of exactly `size` bytes (at least the empty grid's directory and one table).
MapSetGrid GridOfSize(uint32_t gridId, int depth, uint32_t size);

// What the stream factory of a GridFolder does: reads of one file fail a number of times, and every
// read may first run a hook (which may wait). Reads are counted per file name.
struct StreamScript {
    std::mutex lock;
    std::string failingFile;
    int failuresLeft = 0;
    std::function<void(const std::string& fileName)> beforeRead;
    std::vector<std::pair<std::string, int>> reads;

    int ReadsOf(const std::string& fileName);
};
DataStream* MakeScriptedStream(int32_t policy, const CWideString& path, void* context);

// A device whose root is a temporary folder, with the data set's folder NA/data in it and a settings
// store of its own (installed while it lives) whose LRGridDir names that folder.
class GridFolder {
public:
    static constexpr const char* kDeviceFolder = "\\NA\\data\\";

    GridFolder();
    ~GridFolder();
    GridFolder(const GridFolder&) = delete;
    GridFolder& operator=(const GridFolder&) = delete;

    int Write(const std::vector<MapSetGrid>& grids, const MapSetFileOptions& options = {});
    // Host path of a file of the data folder.
    std::string Host(const std::string& name) const;
    const std::string& Root() const { return m_dir.Path(); }
    // The registry of the folder's compressed files, made on first use with the script's streams.
    DataFileRegistry& Registry();
    StreamScript& Script() { return m_script; }
    // Sources reading this folder through the registry and the scripted streams.
    GridDataFiles::Sources Sources(GridIndexSet* indexes);
    ConfigStore& Store() { return m_store; }

    // Changes bytes of a written file in place (for broken tables and blocks).
    void Patch(const std::string& name, size_t offset, const std::vector<uint8_t>& bytes);
    void PatchU32(const std::string& name, size_t offset, uint32_t value);
    uint32_t ReadU32(const std::string& name, size_t offset) const;

private:
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_defaultsRegistered;
    ConfigStore m_store;
    StreamScript m_script;
    std::unique_ptr<DataFileRegistry> m_registry;
};

// The platform's message box, answering from a script (Retry when it runs out) and keeping the texts.
class ScriptedBox final : public MessageBoxHandler {
public:
    static constexpr int kRetry = 4;
    static constexpr int kCancel = 2;

    ScriptedBox();
    ~ScriptedBox() override;
    int Show(const char16_t* text, const char* title, uint32_t type) override;
    void PostQuit(int) override {}

    std::vector<int> answers;
    std::vector<std::string> texts;
    std::vector<std::string> titles;
    std::vector<uint32_t> types;
};

// Records the exit of a cancelled data-medium prompt instead of ending the test.
class ExitWatch {
public:
    ExitWatch();
    ~ExitWatch();
    static std::atomic<int> calls;
    static std::atomic<int> lastCode;
};

} // namespace gridtest
