// Polygon files written by the map-set writer's functions into a temporary device (a settings store of
// its own whose PolyDir names "\NA\polygons\"), a grid hash that gives grid ids 0..7 of levels 0 and 1
// the positions 0..7, and the message boxes shown meanwhile.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grid/GridIndex.h"
#include "map/PolygonIndex.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/PolygonWriter.h"

namespace maptest {

constexpr uint32_t kHashedGrids = 8;
constexpr uint32_t kLevel1 = 0x40000000;

// Counts the message boxes and keeps the last text.
class MessageCounter final : public MessageBoxHandler {
public:
    MessageCounter() { SetMessageBoxHandler(this); }
    ~MessageCounter() override { SetMessageBoxHandler(nullptr); }
    int Show(const char16_t* text, const char*, uint32_t) override {
        ++shown;
        last.clear();
        for (const char16_t* c = text; c && *c; ++c)
            last.push_back(char(*c));
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    int shown = 0;
    std::string last;
};

// A stream of the registry's own kind that counts the reads made through it.
class CountingStream final : public DataStream {
public:
    CountingStream(const CWideString& path, DataStream* inner, std::atomic<int>* reads)
        : DataStream(path), m_inner(inner), m_reads(reads) {}
    ~CountingStream() override { m_inner->Release(); }
    int Open() override { return m_inner->Open(); }
    void Close() override { m_inner->Close(); }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        m_reads->fetch_add(1);
        return m_inner->ReadAt(offset, buffer, length);
    }
    uint64_t GetSize() override { return m_inner->GetSize(); }

    static DataStream* Make(int32_t policy, const CWideString& path, void* reads) {
        DataStream* inner = DataFileRegistry::MakeStream(policy, path, nullptr);
        if (inner == nullptr) return nullptr;
        DataStream* stream = HeapNew<CountingStream>(path, inner, static_cast<std::atomic<int>*>(reads));
        if (stream) stream->AddRef();
        return stream;
    }

private:
    DataStream* m_inner;
    std::atomic<int>* m_reads;
};

// A 16-slot hash: key k (k < 8) in slot k with the value k.
inline std::vector<uint8_t> HashOfEightGrids() {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t slot = 0; slot < 2 * kHashedGrids; ++slot) {
        put(slot < kHashedGrids ? slot : 0xFFFFFFFF);
        put(slot < kHashedGrids ? slot : 0xFFFFFFFF);
    }
    return bytes;
}

class PolygonFiles {
public:
    static constexpr const char* kDeviceFolder = "\\NA\\polygons\\";

    PolygonFiles() : m_indexes("\\nowhere\\", GridIndexSet::kWorld, GridIndexSources{4, nullptr}) {
        const std::vector<uint8_t> hash = HashOfEightGrids();
        for (uint32_t level : {0u, kLevel1})
            m_indexes.ForLevel(level)->LoadHash(hash.data(), uint32_t(hash.size()));
        CWideString folder;
        folder.AssignNarrow(kDeviceFolder);
        GetConfigStore()->SetUserDirectory("PolyDir", folder);
        MapSetFileOptions options;
        m_folder = MapSetPolygonFolder(m_set.Root(), options);
        MapSetMakeFolders(m_folder);
    }

    // Records by position (empty: none) for one level.
    void Write(uint32_t levelBits, const std::vector<std::vector<uint8_t>>& records,
               PolygonRecordStorage storage = PolygonRecordStorage::kDeflate) {
        WritePolygonLevel(m_folder, levelBits, records, storage);
    }
    std::string Path(const char* name) const { return m_folder + name; }
    // Raw bytes over a file, in place (an open stream reads them).
    void Patch(const char* name, long at, const std::vector<uint8_t>& bytes) const {
        std::FILE* f = std::fopen(Path(name).c_str(), "r+b");
        if (!f) return;
        std::fseek(f, at, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> Read(const char* name) const {
        std::vector<uint8_t> bytes;
        if (std::FILE* f = std::fopen(Path(name).c_str(), "rb")) {
            for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
                bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        return bytes;
    }
    void Replace(const char* name, const std::vector<uint8_t>& bytes) const {
        std::FILE* f = std::fopen(Path(name).c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // A polygon index over the files as they are now.
    std::unique_ptr<PolygonIndex> Open(int64_t budgetBytes = 1 << 20) {
        return std::make_unique<PolygonIndex>(Sources(budgetBytes));
    }
    // What such an index reads from (a new registry each time).
    PolygonSources Sources(int64_t budgetBytes = 1 << 20) {
        m_registry = std::make_unique<DataFileRegistry>(CountingStream::Make, &reads);
        m_registry->RegisterFixedFiles();
        PolygonSources sources;
        sources.registry = m_registry.get();
        sources.indexes = &m_indexes;
        sources.budgetBytes = budgetBytes;
        return sources;
    }
    const std::string& Folder() const { return m_folder; }
    const std::string& Root() const { return m_set.Root(); }

    // Reads of the polygon data files since the set was made.
    std::atomic<int> reads{0};

private:
    testsupport::InstalledMapSet m_set; // the device root and the settings store
    GridIndexSet m_indexes;
    std::string m_folder;
    std::unique_ptr<DataFileRegistry> m_registry;
};

// A record of one group of the polygons.
inline std::vector<uint8_t> Record(const std::vector<MapPolygon>& polygons) {
    return PolygonRecordBytes({polygons});
}

inline MapPolygon Square(int32_t x, int32_t y, int32_t side, uint32_t polygonClass = MapPolygonClass::kPark) {
    return {polygonClass, false, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}};
}

// Every point of every polygon of an item, group by group.
inline std::vector<std::vector<GeoPoint>> Decode(const PolygonRef& ref) {
    std::vector<std::vector<GeoPoint>> out;
    const PolygonItem* item = ref.Item();
    if (!item) return out;
    CDynArray<GeoPoint> points;
    for (uint32_t g = 0; g < item->GroupCount(); ++g) {
        for (uint32_t i = 0; i < item->Groups()[g].polygonCount; ++i) {
            const uint32_t n = PolygonIndex::DecodePolygonPoints(item->Polygon(item->Groups()[g], i), points);
            out.emplace_back(points.Data(), points.Data() + n);
        }
    }
    return out;
}

} // namespace maptest
