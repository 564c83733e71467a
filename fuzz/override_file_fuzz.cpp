// Override set files lie in a folder anyone can copy files into, and a writable set's files are read
// back after any abrupt end. Any bytes as the .ovr, .oix and .osz files must open, apply to grids,
// take new records, release a grid and close without a fault, leave every blob valid, and never make
// the set read or write outside the files' real sizes.
//
// Input: a flag byte (bit 0: there is an .osz file; bit 1: open the set writable; bit 2: the .ovr bytes
// hold only the header's first 24 bytes, its texts are left empty), two 16-bit little-endian lengths
// for the .ovr and .oix bytes, then the bytes of .ovr, .oix and .osz in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GridReadAll.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridBlob.h"
#include "grid/GridId.h"
#include "grid/ovrdfile/OverrideFile.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr size_t kMaxInput = 1 << 17;
constexpr uint32_t kCells = 64;
constexpr uint32_t kCellsApplied = 4;
constexpr size_t kHeaderNumbers = 24; // the header's six numbers
constexpr const char* kSetPath = "\\ovr\\fuzz.ovr";

class Index final : public OverrideGridIndex {
public:
    int32_t FindGrid(uint32_t gridId) const override {
        return GridCell(gridId) < kCells ? int32_t(GridCell(gridId)) : kNotInIndex;
    }
    uint32_t GridCount(uint32_t) const override { return kCells; }
};

class Data final : public OverrideDataSource {
public:
    bool GetMapStrings(MapStrings& out) override {
        for (uint32_t i = 0; i < OverrideFormat::kMapStringCount; ++i)
            OverrideHeader::SetText(out[i], "GRD_TA.1.2.3");
        return true;
    }
    uint32_t Today() override { return 20100602; }
};

std::string g_folder;

// Any header is taken: the fuzzer should not have to guess the map data and the dates.
bool Setup() {
    gridfuzz::InstallQuietSink();
    std::string root = (std::filesystem::temp_directory_path() / "override-fuzz-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(root);
    SetProgramFileName((root + "-program/absent/override-fuzz").c_str());
    g_folder = root + "/ovr/";
    std::filesystem::create_directories(g_folder);
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    SetConfigStoreInstance(&store);
    Config_SetUserBool(OverrideFile::kSettingsSection, OverrideFile::kForceReadKey, true);
    return true;
}

void WriteFile(const char* name, const std::string& bytes) {
    const std::string path = g_folder + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

uint32_t LevelOf(const std::string& ovr) {
    if (ovr.size() < 8) return 0;
    return uint32_t(uint8_t(ovr[7])) << 24 & kGridLevelMask;
}

void ApplyAll(OverrideFile& set, uint32_t level) {
    for (uint32_t cell = 0; cell < kCellsApplied; ++cell) {
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const uint32_t id = level | layer << kGridLayerShift | cell;
            GridRef grid;
            grid.Adopt(GridBlob::CreateEmpty(id));
            if (!grid.HasGrid()) continue;
            set.ApplyToGrid(*grid.Blob());
            GridBlob& blob = *grid.Blob();
            uint64_t needed = 0;
            if (!GridBlob::FitsInSize(blob.Data(), blob.DataSize(), &needed) || needed != blob.DataSize())
                __builtin_trap();
            gridfuzz::ReadEveryTable(grid);
        }
    }
}

void Write(OverrideFile& set, uint32_t level) {
    OverrideRecordList batch;
    for (uint32_t cell : {1u, 1u, 5u}) {
        OverrideRecord* record = CreateOverrideRecord(GridTableId::kNodeCoords);
        if (record == nullptr) return;
        record->SetAction(kOverrideAdd);
        record->SetIndex(0);
        record->SetGridId(level | cell);
        batch.Append(record);
    }
    set.AppendRecords(batch);
    set.RemoveGrid(5);
    set.RemoveGrid(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size < 5 || size > kMaxInput) return 0;
    const uint8_t flags = data[0];
    size_t rest = size - 5;
    const size_t ovrBytes = (data[1] | data[2] << 8) % (rest + 1);
    const size_t oixBytes = (data[3] | data[4] << 8) % (rest - ovrBytes + 1);
    const char* bytes = reinterpret_cast<const char*>(data) + 5;
    std::string ovr(bytes, ovrBytes);
    if ((flags & 4) && ovr.size() >= kHeaderNumbers)
        ovr.insert(kHeaderNumbers, OverrideFormat::kHeaderBytes - kHeaderNumbers, '\0');
    WriteFile("fuzz.ovr", ovr);
    WriteFile("fuzz.oix", std::string(bytes + ovrBytes, oixBytes));
    std::remove((g_folder + "fuzz.osz").c_str());
    if (flags & 1)
        WriteFile("fuzz.osz", std::string(bytes + ovrBytes + oixBytes, rest - ovrBytes - oixBytes));

    static Index index;
    static Data source;
    const uint32_t level = LevelOf(ovr);
    OverrideFile* set = (flags & 2) ? OverrideFile::OpenWritable(kSetPath, "fuzz", level, index, source)
                                    : OverrideFile::OpenReadOnly(kSetPath, index, source);
    if (set == nullptr) return 0;
    ApplyAll(*set, level);
    if (flags & 2) {
        Write(*set, level);
        ApplyAll(*set, level);
    }
    HeapDelete(set);
    return 0;
}
