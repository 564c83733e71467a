// Helpers of the override-set tests: a device with its own settings store whose override folder is
// "\ovr\", a grid index given as a table, a map-data source with a settable date, a file system whose
// writes fail on request, Node Coords records and grids to apply them to, and readers of the stored
// files that decode them field by field.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/GridRef.h"
#include "grid/ovrdfile/OverrideFile.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace ovrtest {

constexpr const char* kFolder = "\\ovr\\";
constexpr uint32_t kToday = 20091015;
constexpr uint32_t kLevel = 0x40000000;
constexpr uint32_t kOtherLevel = 0x80000000;
// Grids of kLevel, numbered 0..kGridsPerLevel-1 in the index as their cell number.
constexpr uint32_t kGridsPerLevel = 6;
constexpr uint32_t kNodeRows = 4;

constexpr uint32_t GridOf(uint32_t cell, uint32_t layer = 0, uint32_t level = kLevel) {
    return level | (layer << kGridLayerShift) | cell;
}

// Every level holds cells 0..kGridsPerLevel-1; a cell's number is the cell itself.
class TableIndex final : public OverrideGridIndex {
public:
    int32_t FindGrid(uint32_t gridId) const override {
        const uint32_t cell = GridCell(gridId);
        return cell < kGridsPerLevel ? int32_t(cell) : kNotInIndex;
    }
    uint32_t GridCount(uint32_t) const override { return kGridsPerLevel; }
};

class TestDataSource final : public OverrideDataSource {
public:
    static constexpr const char* kStrings[3] = {"GRD_TA.AAA.BBB.CCC", "2009.3.1.7", "F5"};

    bool GetMapStrings(MapStrings& out) override {
        if (!ready) return false;
        for (int i = 0; i < 3; ++i)
            OverrideHeader::SetText(out[i], strings[i].c_str());
        return true;
    }
    uint32_t Today() override { return today; }

    bool ready = true;
    uint32_t today = kToday;
    std::string strings[3] = {kStrings[0], kStrings[1], kStrings[2]};
};

// The device root in a temporary folder, a settings store of built-in defaults whose info folder (the
// default override directory) is "\ovr\".
class OverrideDevice {
public:
    OverrideDevice() : m_registered(Register(m_defaults)), m_store(&m_defaults, "/") {
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(&m_store);
        m_dir.Write("ovr/.keep", "");
        CWideString folder;
        folder.AssignNarrow(kFolder);
        m_store.SetUserDirectory("LRInfoDir", folder);
    }
    ~OverrideDevice() {
        SetConfigStoreInstance(nullptr);
        platform::fs::SetDeviceRoot("");
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
    }
    OverrideDevice(const OverrideDevice&) = delete;
    OverrideDevice& operator=(const OverrideDevice&) = delete;

    // The device path of a file of the override folder.
    static std::string Path(const std::string& name) { return std::string(kFolder) + name; }
    std::string Host(const std::string& name) const { return m_dir.File("ovr/" + name); }
    std::string Read(const std::string& name) const { return m_dir.Read("ovr/" + name); }
    void Write(const std::string& name, const std::string& bytes) const { m_dir.Write("ovr/" + name, bytes); }
    ConfigStore& Store() { return m_store; }

private:
    // The utility module holds the file system; the last release of one test must not take it from
    // the next test of the process.
    static bool Register(ConfigDefaults::Tables& tables) {
        static bool kept = (DQorUtil::Instance().AddRef(), true);
        (void)kept;
        return ConfigDefaults::RegisterAll(tables) == 1;
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_registered;
    ConfigStore m_store;
};

// The writes of the override files and the commits to storage of files and folders, in the order
// they happen ("write s.ovr", "commit s.oix", "commit ovr" for the folder); commits of the entry named
// `failing` fail. Installed while it lives; writes are logged by FaultyFiles streams.
class CommitLog {
public:
    CommitLog() {
        s_current = this;
        platform::fs::SetSyncFunction(&Commit);
    }
    ~CommitLog() {
        platform::fs::SetSyncFunction(nullptr);
        s_current = nullptr;
    }
    CommitLog(const CommitLog&) = delete;
    CommitLog& operator=(const CommitLog&) = delete;

    static CommitLog* Current() { return s_current; }
    void Wrote(const std::string& name) { events.push_back("write " + name); }

    std::vector<std::string> events;
    std::string failing;

private:
    static std::string NameOf(int fd) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        const std::string path = n > 0 ? std::string(target, size_t(n)) : std::string();
        return path.substr(path.find_last_of('/') + 1);
    }
    static int Commit(int fd) {
        const std::string name = NameOf(fd);
        if (s_current) s_current->events.push_back("commit " + name);
        if (s_current && !s_current->failing.empty() && name == s_current->failing) return -1;
        return fsync(fd);
    }
    static inline CommitLog* s_current = nullptr;
};

// Streams of this file system count their writes and fail them on request: a write to a path ending
// in `failSuffix` gets at most `bytesBeforeFailure` more bytes through, then writes nothing.
class FaultyFiles final : public CFileSystem {
public:
    FaultyFiles() {
        s_current = this;
        File_SetFileSystemSource([]() -> CFileSystem* { return s_current; });
    }
    ~FaultyFiles() override {
        File_SetFileSystemSource(nullptr);
        s_current = nullptr;
    }
    CFileStream* NewStream(const CWideString& path, int mode, int kind, uint32_t flags,
                           const uint32_t* sizes) override;

    void FailWrites(const std::string& suffix, uint64_t bytesBefore = 0) {
        failSuffix = suffix;
        bytesBeforeFailure = bytesBefore;
    }
    void Heal() { failSuffix.clear(); }

    std::string failSuffix;
    uint64_t bytesBeforeFailure = 0;
    std::map<std::string, int> writes; // by path suffix (".ovr", ".oix", ".osz")

private:
    static inline FaultyFiles* s_current = nullptr;
};

class FaultyStream final : public CFileStream {
public:
    FaultyStream(FaultyFiles* files, const CWideString& path, int mode, int kind, uint32_t flags,
                 const uint32_t* sizes)
        : CFileStream(path, mode, kind, flags, sizes), m_files(files), m_path(path.GetNarrowText()) {}

    uint32_t Write(const void* buffer, uint32_t count, uint32_t size) override {
        const std::string suffix = m_path.size() >= 4 ? m_path.substr(m_path.size() - 4) : m_path;
        ++m_files->writes[suffix];
        if (CommitLog* log = CommitLog::Current()) log->Wrote(m_path.substr(m_path.find_last_of("\\/") + 1));
        const uint64_t bytes = uint64_t(count) * size;
        if (m_files->failSuffix.empty() || suffix != m_files->failSuffix)
            return CFileStream::Write(buffer, count, size);
        const uint64_t through = bytes < m_files->bytesBeforeFailure ? bytes : m_files->bytesBeforeFailure;
        m_files->bytesBeforeFailure -= through;
        if (through) CFileStream::Write(buffer, uint32_t(through), 1);
        return size == 1 ? uint32_t(through) : 0;
    }

private:
    FaultyFiles* m_files;
    std::string m_path;
};

inline CFileStream* FaultyFiles::NewStream(const CWideString& path, int mode, int kind, uint32_t flags,
                                           const uint32_t* sizes) {
    return HeapNew<FaultyStream>(this, path, mode, kind, flags, sizes);
}

struct SetDeleter {
    void operator()(OverrideFile* set) const { HeapDelete(set); }
};
using SetPtr = std::unique_ptr<OverrideFile, SetDeleter>;

// A Node Coords record that sets the first byte of the row to value (the rest zeros).
inline OverrideRecord* NodeRecord(uint32_t gridId, uint32_t row, uint8_t value) {
    OverrideRecord* record = CreateOverrideRecord(GridTableId::kNodeCoords);
    uint8_t data[12] = {value};
    record->SetAction(kOverrideModify);
    record->SetIndex(row);
    record->SetGridId(gridId);
    record->SetData(data, sizeof data);
    return record;
}

struct Change {
    uint32_t gridId;
    uint32_t row;
    uint8_t value;
};

inline void Fill(OverrideRecordList& batch, const std::vector<Change>& changes) {
    for (const Change& c : changes)
        batch.Append(NodeRecord(c.gridId, c.row, c.value));
}

// A grid whose Node Coords table holds kNodeRows zero records.
inline GridRef NodeGrid(uint32_t gridId) {
    GridBlobBuilder builder(gridId);
    const uint8_t zeros[12 * kNodeRows] = {};
    builder.AppendRecords(GridTableId::kNodeCoords, zeros, kNodeRows);
    GridRef ref;
    ref.Adopt(builder.Build());
    return ref;
}

// The first byte of every Node Coords row.
inline std::vector<int> NodeValues(const GridRef& grid) {
    std::vector<int> values;
    const GridTable* table = grid.Blob()->GetTable(GridTableId::kNodeCoords);
    for (uint32_t row = 0; table && row < table->Count(); ++row)
        values.push_back(table->RecordAt(row)[0]);
    return values;
}

// The Node Coords values a set gives a fresh grid of the id.
inline std::vector<int> Applied(OverrideFile& set, uint32_t gridId) {
    GridRef grid = NodeGrid(gridId);
    set.ApplyToGrid(*grid.Blob());
    return NodeValues(grid);
}

// Entry n of a stored .oix, size n of a stored .osz, and the stored header.
inline OverrideIndexEntry EntryIn(const std::string& oix, uint32_t n) {
    OverrideIndexEntry entry;
    if (oix.size() < (n + 1) * 12) return entry;
    uint8_t bytes[12];
    for (int i = 0; i < 12; ++i)
        bytes[i] = uint8_t(oix[n * 12 + i]);
    entry.Decode(bytes);
    return entry;
}

inline uint32_t SizeIn(const std::string& osz, uint32_t n) {
    if (osz.size() < (n + 1) * 4) return 0xDEADBEEF;
    return LoadU32(reinterpret_cast<const uint8_t*>(osz.data()) + n * 4);
}

inline OverrideHeader HeaderIn(const std::string& ovr) {
    OverrideHeader header;
    if (ovr.size() < OverrideFormat::kHeaderBytes) return header;
    uint8_t bytes[OverrideFormat::kHeaderBytes];
    for (uint32_t i = 0; i < OverrideFormat::kHeaderBytes; ++i)
        bytes[i] = uint8_t(ovr[i]);
    header.Decode(bytes);
    return header;
}

} // namespace ovrtest
