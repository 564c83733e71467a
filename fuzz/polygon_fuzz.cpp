// Polygon files are installed map data, and a polygon record also arrives from the routing server: both
// may be damaged or forged. The input is read twice: whole as one polygon record (PolygonItem::Create,
// then every polygon decoded), and split into a level's index and data file read through the polygon
// index for the eight grids its hash holds. Nothing may be read outside the bytes given, and every
// call ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compress/Compress.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridIndex.h"
#include "map/PolygonIndex.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// Where the sums of what was read go, so that the reads are not optimised away.
volatile int64_t g_sink;

constexpr uint32_t kGrids = 8;
constexpr const char* kDataFile = "poly0.cgd";

// The data file of the input being run: the registry keeps its stream across inputs.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
Input g_dataFile;

class BytesStream final : public DataStream {
public:
    explicit BytesStream(const CWideString& path) : DataStream(path) {}
    int Open() override { return 1; }
    void Close() override {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        if (buffer == nullptr || offset >= g_dataFile.size) return 0;
        const size_t n =
            g_dataFile.size - size_t(offset) < length ? g_dataFile.size - size_t(offset) : length;
        std::memcpy(buffer, g_dataFile.data + offset, n);
        return uint32_t(n);
    }
    uint64_t GetSize() override { return g_dataFile.size; }
};

DataStream* MakeStream(int32_t, const CWideString& path, void*) {
    const std::string name = path.GetNarrowText();
    if (name.size() < std::strlen(kDataFile) ||
        name.compare(name.size() - std::strlen(kDataFile), std::string::npos, kDataFile) != 0)
        return nullptr;
    DataStream* stream = HeapNew<BytesStream>(path);
    if (stream) stream->AddRef();
    return stream;
}

class Silent final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

// One polygon index for the whole run, whose level-0 index and cache each input replaces.
PolygonIndex* Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "polygon-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/polygon-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static Silent silent;
    SetMessageBoxHandler(&silent);
    // The inflater's module stays up between inputs rather than starting with every polygon index.
    Compress::Instance().AddRef();
    // Grids 0..7 of level 0 at positions 0..7.
    std::vector<uint8_t> hash;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            hash.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t slot = 0; slot < 2 * kGrids; ++slot) {
        put(slot < kGrids ? slot : 0xFFFFFFFF);
        put(slot < kGrids ? slot : 0xFFFFFFFF);
    }
    auto* indexes = new GridIndexSet("\\absent\\", GridIndexSet::kWorld, GridIndexSources{4, nullptr});
    indexes->ForLevel(0)->LoadHash(hash.data(), uint32_t(hash.size()));
    auto* registry = new DataFileRegistry(MakeStream, nullptr);
    registry->RegisterFixedFiles();
    PolygonSources sources;
    sources.registry = registry;
    sources.indexes = indexes;
    sources.directory = "\\absent\\";
    sources.budgetBytes = 1 << 16;
    return new PolygonIndex(sources);
}

void Walk(const PolygonItem& item) {
    CDynArray<GeoPoint> points;
    int64_t sum = 0;
    for (uint32_t g = 0; g < item.GroupCount(); ++g) {
        const PolygonGroup& group = item.Groups()[g];
        for (uint32_t i = 0; i < group.polygonCount; ++i) {
            const PolygonHeader p = item.Polygon(group, i);
            const uint32_t n = PolygonIndex::DecodePolygonPoints(p, points);
            for (uint32_t k = 0; k < n; ++k)
                sum += points[k].x;
        }
    }
    // The sum goes to a volatile so that the decoder's reads are not optimised away; a sum can be
    // any value, so it must never decide the run's outcome.
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PolygonIndex* index = Setup();

    auto* record = static_cast<uint8_t*>(AllocBlock(size ? size : 1, nullptr, true, false));
    if (record == nullptr) return 0;
    if (size) std::memcpy(record, data, size);
    if (PolygonItem* item = PolygonItem::Create(record, uint32_t(size))) {
        Walk(*item);
        item->Release();
    } else {
        ProgramFree(record);
    }

    // Two bytes give the index's length; the index follows, the data file is the rest.
    if (size < 2) return 0;
    const size_t indexBytes = (size_t(data[0]) | (size_t(data[1]) << 8)) % (size - 1);
    g_dataFile = {data + 2 + indexBytes, size - 2 - indexBytes};
    index->ClearCache();
    index->SetLevelIndex(0, data + 2, indexBytes);
    for (uint32_t grid = 0; grid < kGrids; ++grid) {
        PolygonRef ref;
        if (index->GetPolygons(grid, ref)) Walk(*ref.Item());
    }
    return 0;
}
