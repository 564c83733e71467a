/*
 * Builds the surroundings the grid tests run in. Grid bytes are generated from an id, written as a
 * data set below a temporary device root, and read back through streams that consult a shared
 * script before each read. GridFolder ties this together and installs process-wide state, the
 * device root and the settings store, which its destructor clears rather than restores, so two
 * folders must not be alive at once. The message box and exit helpers likewise install themselves
 * for as long as they live.
 */
#include "GridFilesTestSupport.h"

#include <fstream>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/GridBlobBuilder.h"
#include "grid/NodeCoordsRecord.h"
#include "platform/fs/DeviceFiles.h"

namespace gridtest {

namespace {

constexpr const char* kDataSubfolder = "NA/data/";
// 16 + 2 * 12 = 40 bytes come before the records when a grid has both a node table and a street
// name table.
constexpr uint32_t kTwoTableHeader = 16 + 2 * 12;
constexpr uint32_t kNodeBytes = 12;

bool KeepUtilityModule() {
    // This reference is not given back, so users that add and release their own in turn do not
    // bring the count to zero.
    DQorUtil::Instance().AddRef();
    return true;
}

bool RegisterDefaults(ConfigDefaults::Tables& tables) {
    // A function-local static runs its initialiser once per process, however many folders are
    // made.
    static bool kept = KeepUtilityModule();
    (void)kept;
    return ConfigDefaults::RegisterAll(tables) == 1;
}

// The path object is the registry entry's, shared by the threads that open it: read its wide text only
// (its narrow copy is made on demand and is not for sharing).
std::string FileNameOf(const CWideString& path) {
    char narrow[512] = "";
    WideToNarrow(path.GetBuffer(), -1, narrow, sizeof narrow);
    std::string text = narrow;
    // Either separator ends the folder part: "\NA\data\00000000.cgd" gives "00000000.cgd", and a
    // bare name is returned whole.
    size_t cut = text.find_last_of("\\/");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

class ScriptedStream final : public MemoryDataStream {
public:
    ScriptedStream(const CWideString& path, StreamScript* script)
        : MemoryDataStream(path), m_script(script), m_name(FileNameOf(path)) {}

    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        // Runs outside the lock, so a hook that waits does not hold up reads of other streams or
        // calls of ReadsOf.
        if (m_script->beforeRead) m_script->beforeRead(m_name);
        {
            std::lock_guard<std::mutex> guard(m_script->lock);
            bool counted = false;
            for (auto& r : m_script->reads)
                if (r.first == m_name) {
                    // Counted before the failure check, so reads that are made to fail are
                    // included.
                    ++r.second;
                    counted = true;
                }
            if (!counted) m_script->reads.emplace_back(m_name, 1);
            if (m_name == m_script->failingFile && m_script->failuresLeft > 0) {
                --m_script->failuresLeft;
                // Reports zero bytes and leaves the buffer untouched.
                return 0;
            }
        }
        return MemoryDataStream::ReadAt(offset, buffer, length);
    }

private:
    StreamScript* m_script;
    std::string m_name;
};

ScriptedBox* g_box = nullptr;

void RecordExit(int code) {
    ++ExitWatch::calls;
    ExitWatch::lastCode = code;
}

} // namespace

// Deterministic: equal arguments give equal bytes, and tests rely on this to work out what a
// loaded grid must hold. With no text the street name table is left out altogether.
std::vector<uint8_t> GridBytes(uint32_t gridId, uint32_t nodes, uint32_t text, bool noisy) {
    GridBlobBuilder builder(gridId);
    for (uint32_t i = 0; i < nodes; ++i) {
        NodeCoordsRecord node{};
        // The mask drops the level and layer bits and keeps the product within int32_t. Node 2 of
        // grid 3 gets 3 * 100 + 2 = 302, and so does node 2 of 0x10000003.
        node.x = int32_t(gridId & 0xFFFFF) * 100 + int32_t(i);
        node.y = -int32_t(i);
        builder.Append(node);
    }
    if (text) {
        std::vector<uint8_t> bytes(text);
        uint32_t state = gridId * 2654435761u + 1;
        for (uint32_t i = 0; i < text; ++i) {
            state = state * 1103515245u + 12345u;
            // The repetitive text is runs of seven equal letters starting at a letter chosen by
            // the id: grid 2 begins with seven times "c", then seven times "d".
            bytes[i] = noisy ? uint8_t(state >> 24) : uint8_t('a' + (i / 7 + gridId) % 26);
        }
        builder.AppendBytes(GridTableId::kStreetNames, bytes.data(), text);
    }
    // The size is asked for only after the last append, since each append adds to it.
    std::vector<uint8_t> blob(builder.BlobSize());
    builder.Write(blob.data(), uint32_t(blob.size()));
    return blob;
}

MapSetGrid Grid(uint32_t gridId, int depth, uint32_t nodes, uint32_t text, bool noisy) {
    return MapSetGrid{gridId, depth, GridBytes(gridId, nodes, text, noisy)};
}

// One node, with the rest filled by text: 40000 - 40 - 12 = 39948 bytes. The size must be above
// 52, because at 52 the text is empty and its table is not written, and below that the unsigned
// subtraction wraps.
MapSetGrid GridOfSize(uint32_t gridId, int depth, uint32_t size) {
    return Grid(gridId, depth, 1, size - kTwoTableHeader - kNodeBytes);
}

int StreamScript::ReadsOf(const std::string& fileName) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& r : reads)
        if (r.first == fileName) return r.second;
    return 0;
}

// The context must be a StreamScript that outlives the stream. The reference added here belongs to
// the caller.
DataStream* MakeScriptedStream(int32_t policy, const CWideString& path, void* context) {
    if (policy == DataFilePolicy::kNoStream) return nullptr;
    DataStream* stream = HeapNew<ScriptedStream>(path, static_cast<StreamScript*>(context));
    if (stream) stream->AddRef();
    return stream;
}

// The defaults are registered while m_defaultsRegistered is initialised, which the order of the
// members puts before the store that is given those tables.
GridFolder::GridFolder() : m_defaultsRegistered(RegisterDefaults(m_defaults)), m_store(&m_defaults, "/") {
    platform::fs::SetDeviceRoot(m_dir.Path());
    SetConfigStoreInstance(&m_store);
    m_store.SetAutoSave(false);
    m_dir.Write(std::string(kDataSubfolder) + ".keep", "");
    CWideString folder;
    folder.AssignNarrow(kDeviceFolder);
    m_store.SetUserDirectory("LRGridDir", folder);
}

GridFolder::~GridFolder() {
    // Ends first, while the settings store and the device root are still installed.
    m_registry.reset();
    SetConfigStoreInstance(nullptr);
    platform::fs::SetDeviceRoot("");
    if (m_defaultsRegistered) ConfigDefaults::DestroyAll(m_defaults);
}

int GridFolder::Write(const std::vector<MapSetGrid>& grids, const MapSetFileOptions& options) {
    MapSetFileOptions o = options;
    // Region and subfolder are forced so that the data set lands in the folder that kDeviceFolder
    // and Host name; the caller's other options stay.
    o.regionCode = "NA";
    o.subfolder.clear();
    return WriteMapSet(m_dir.Path(), grids, o);
}

std::string GridFolder::Host(const std::string& name) const {
    return m_dir.File(std::string(kDataSubfolder) + name);
}

DataFileRegistry& GridFolder::Registry() {
    if (!m_registry) {
        m_registry = std::make_unique<DataFileRegistry>(MakeScriptedStream, &m_script);
        m_registry->RegisterFixedFiles();
    }
    return *m_registry;
}

GridDataFiles::Sources GridFolder::Sources(GridIndexSet* indexes) {
    GridDataFiles::Sources s;
    s.indexes = indexes;
    s.registry = &Registry();
    // Plain files get the same factory and script as the registry's files, so hooks, failures and
    // counts cover both.
    s.plainFiles = MakeScriptedStream;
    s.plainFilesContext = &m_script;
    return s;
}

void GridFolder::Patch(const std::string& name, size_t offset, const std::vector<uint8_t>& bytes) {
    // Opening for input as well keeps the existing contents; output alone would truncate the file.
    // A missing file is not created.
    std::fstream f(Host(name), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void GridFolder::PatchU32(const std::string& name, size_t offset, uint32_t value) {
    Patch(name, offset, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

uint32_t GridFolder::ReadU32(const std::string& name, size_t offset) const {
    std::ifstream f(Host(name), std::ios::binary);
    f.seekg(std::streamoff(offset));
    // Starts as zeros, so a file that cannot be opened reads as 0.
    uint8_t b[4] = {};
    f.read(reinterpret_cast<char*>(b), 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

ScriptedBox::ScriptedBox() {
    g_box = this;
    SetMessageBoxHandler(this);
}

ScriptedBox::~ScriptedBox() {
    SetMessageBoxHandler(nullptr);
    g_box = nullptr;
}

int ScriptedBox::Show(const char16_t* text, const char* title, uint32_t type) {
    char narrow[512] = "";
    WideToNarrow(text, -1, narrow, sizeof narrow);
    texts.emplace_back(narrow);
    titles.emplace_back(title ? title : "");
    types.push_back(type);
    // An empty script answers Retry, so a test that wants the prompt to end must queue kCancel.
    if (answers.empty()) return kRetry;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

std::atomic<int> ExitWatch::calls{0};
std::atomic<int> ExitWatch::lastCode{0};

ExitWatch::ExitWatch() {
    // The counters are static because the hook is a plain function with no object. They are reset
    // before the hook goes in, so each watch starts at zero.
    calls = 0;
    lastCode = 0;
    SetGridExitHook(RecordExit);
}

ExitWatch::~ExitWatch() {
    SetGridExitHook(nullptr);
}

} // namespace gridtest
