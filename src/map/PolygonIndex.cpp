/*
 * Turns a grid id into a polygon item: GetPolygons asks the cache first, and on a miss ReadRecord
 * finds the index entry, reads the compressed bytes and inflates them into a block that the new
 * item takes over. The constructor opens the data streams and loads the index arrays before it
 * subscribes to events, and the destructor goes the other way. Index entries count as untrusted,
 * so sizes and offsets are checked before they lead to an allocation or a read. Failures end as
 * "no polygons" for the caller; failed inflation is also reported.
 */
#include "map/PolygonIndex.h"

#include <algorithm>
#include <cstdio>

#include "compress/Compress.h"
#include "compress/api/CompressBuffer.h"
#include "config/ConfigStore.h"
#include "data/DataFileRegistry.h"
#include "data/DataModule.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/MemoryBudget.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"

namespace {

constexpr uint32_t kEvents[] = {kEventMemoryPressure, kEventReleaseCaches};
// In the order of the level number that GridLevel returns, since that number picks both the name
// and the data file id.
constexpr const char* kIndexNames[PolygonIndex::kLevelCount] = {"poly0.cix", "poly4.cix", "poly8.cix",
                                                                "polyc.cix"};
constexpr const char* kPolyDirKey = "PolyDir";
constexpr const char* kCaption = "Trovela";
constexpr const char* kInflateMessage = "Polygon decompression error: %ld";
constexpr const char* kInflateLog = "Polygon decompression error: %ld (grid %08x)";
constexpr uint32_t kMessageChars = 96;
constexpr uint32_t kReportedGrowBy = 8;
constexpr int32_t kNoOffset = -1;
constexpr uint32_t kRecordHeaderBytes = 6; // method and 4 bytes not read
constexpr uint64_t kBytesPerKB = 1024;

uint64_t BudgetBytes(const PolygonSources& sources) {
    // A given budget of 0 is taken as it is; just a negative one asks the memory budget, where
    // 2048 KB becomes 2097152 bytes.
    if (sources.budgetBytes >= 0) return uint64_t(sources.budgetBytes);
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    const int32_t kb = budget ? budget->CacheBudgetKB(MemoryBudget::EPolygonCache) : 0;
    return kb > 0 ? uint64_t(kb) * kBytesPerKB : 0;
}

int32_t AverageItemSize() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(PolygonCache::kSettingsSection, PolygonCache::kAverageKey) : 0;
}

void Directory(const PolygonSources& sources, char* out, size_t size) {
    // Terminated up front, so that out is a valid string even when there is neither a given
    // directory nor a configuration store.
    out[0] = 0;
    if (sources.directory) {
        std::snprintf(out, size, "%s", sources.directory);
        return;
    }
    if (ConfigStore* store = GetConfigStore()) store->GetDirectory(kPolyDirKey, out, size, true);
}

} // namespace

PolygonIndex::PolygonIndex(const PolygonSources& sources)
    : CEventListener(kEvents, sizeof kEvents / sizeof kEvents[0]), m_sources(sources),
      m_reported(kReportedGrowBy) {
    m_modules.Hold(Compress::Instance());
    m_cache.Init(BudgetBytes(sources), AverageItemSize());
    char directory[kDirectoryChars + 1];
    Directory(sources, directory, sizeof directory);
    DataFileRegistry& registry = sources.registry ? *sources.registry : DataModule::Instance().Registry();
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        Level& l = m_levels[level];
        if (DataFileEntry* entry = registry.GetEntry(kFirstDataFileId + int32_t(2 * level)))
            l.data = entry->Open();
        const int n = std::snprintf(l.path, sizeof l.path, "%s%s", directory, kIndexNames[level]);
        // snprintf returns the length the whole path would have had, so a cut path shows here. Its
        // level keeps no index entries, and ReadRecord then finds nothing in it.
        if (n <= 0 || uint32_t(n) > kDirectoryChars) {
            l.path[0] = 0;
            continue;
        }
        l.entries.LoadFile(l.path, kEntryBytes);
    }
    // Last, so that no event reaches an index that is still being built.
    Subscribe();
}

PolygonIndex::~PolygonIndex() {
    // First, so that no event clears the cache while it is being taken down.
    Unsubscribe();
    for (Level& l : m_levels) {
        l.entries.Release();
        if (l.data) l.data->ReleaseUse();
        l.data = nullptr;
    }
    m_cache.Destroy();
}

void PolygonIndex::SetLevelIndex(uint32_t level, const uint8_t* bytes, size_t size) {
    if (level >= kLevelCount) return;
    m_levels[level].entries.Assign(bytes, size, kEntryBytes);
}

int32_t PolygonIndex::OnEvent(uint32_t id, CEventPayload*) {
    // Drops the cache's references; an item that a caller still holds through a PolygonRef lives
    // on.
    if (id == kEventMemoryPressure || id == kEventReleaseCaches) m_cache.Clear();
    return 0;
}

bool PolygonIndex::GetPolygons(uint32_t gridId, PolygonRef& out) {
    out.Reset();
    if (m_cache.Find(gridId, out)) return true;
    uint32_t size = 0;
    uint8_t* record = ReadRecord(gridId, &size);
    if (record == nullptr) return false;
    PolygonItem* item = PolygonItem::Create(record, size);
    if (item == nullptr) {
        // Create takes the record over when it succeeds; after a failure the block is still ours
        // to free.
        ProgramFree(record);
        return false;
    }
    // The result is not needed: if another thread cached the grid first, or no entry could be had,
    // the caller still gets this item. The creation reference is released last, once out holds the
    // item.
    m_cache.Insert(gridId, item);
    out.Set(item);
    item->Release();
    return true;
}

uint8_t* PolygonIndex::ReadRecord(uint32_t gridId, uint32_t* size) {
    Level& level = m_levels[GridLevel(gridId)];
    GridIndexSet* indexes = m_sources.indexes ? m_sources.indexes : GetGridIndexes();
    if (indexes == nullptr || level.data == nullptr || !level.entries.HasRecords()) return nullptr;
    const int32_t k = indexes->FindGrid(gridId);
    // The next entry gives the end of the record, so the last one serves as an end mark: with 101
    // entries, k = 99 is accepted and k = 100 is not.
    if (k < 0 || uint32_t(k) + 1 >= level.entries.Count()) return nullptr;
    const int32_t offset = int32_t(level.entries.First(uint32_t(k)));
    const uint32_t bytes = level.entries.Second(uint32_t(k));
    const int32_t next = int32_t(level.entries.First(uint32_t(k) + 1));
    // An entry that names nothing, runs backwards or claims more than any record holds is no record.
    if (offset == kNoOffset || bytes == 0) return nullptr;
    if (offset < 0 || next <= offset || bytes > kMaxRecordBytes) return nullptr;
    // Cannot wrap, as next was found greater than offset: offsets 1000 and 1400 give 400 bytes.
    const uint32_t compressed = uint32_t(next - offset);
    // Checked before anything is allocated: a damaged entry may name gigabytes.
    if (compressed < kRecordHeaderBytes || uint64_t(offset) + compressed > level.data->GetSize())
        return nullptr;

    auto* out = static_cast<uint8_t*>(AllocBlock(bytes, nullptr, true, false));
    if (out == nullptr) return nullptr;
    // One block serves both when the input fits at its end: 400 compressed bytes of a 1000-byte
    // record are read to out + 600 and inflate towards the front. A stored record of 100 bytes
    // takes 106 with its header and needs a block of its own.
    const bool inPlace = compressed <= bytes;
    uint8_t* in = inPlace ? out + (bytes - compressed)
                          : static_cast<uint8_t*>(AllocBlock(compressed, nullptr, true, false));
    if (in == nullptr) {
        ProgramFree(out);
        return nullptr;
    }
    // A short read gives no polygons but is not reported as an inflation error.
    bool ok = level.data->ReadAt(uint64_t(offset), in, compressed) == compressed;
    if (ok) {
        uint32_t produced = 0;
        int r = Comp_DecompressBufferCounted(out, bytes, in, compressed, inPlace ? 1 : 0, &produced);
        // A stream that ends early counts as failed, since the caller is told that all of the
        // bytes are there.
        if (r == comp::kDecompressOk && produced != bytes) r = comp::kDecompressFailed;
        if (r != comp::kDecompressOk) {
            ReportInflateError(gridId, r);
            ok = false;
        }
    }
    // In place, in points into the middle of out and is not a block that can be freed.
    if (!inPlace) ProgramFree(in);
    if (!ok) {
        ProgramFree(out);
        return nullptr;
    }
    *size = bytes;
    return out;
}

// The message box comes from the drawing path, which asks for the same grid at every frame: it is
// shown once per grid, and the later failures go to the log.
void PolygonIndex::ReportInflateError(uint32_t gridId, int result) {
    bool first;
    {
        // The grid is noted before the box opens and the lock dropped first, so a request made
        // while the box is up goes to the log and does not wait.
        CLockGuard guard(m_reportedLock);
        first = AppendUniqueInt(m_reported, gridId) >= 0;
    }
    DQorUtil& module = DQorUtil::Instance();
    if (!first) {
        if (!module.IsInitialised()) return;
        if (CLogMgr* log = module.GetLogMgr())
            log->Printf(CLogMgr::kCategoryGeneral, kLogError, __FILE__, __LINE__, kInflateLog, long(result),
                        gridId);
        return;
    }
    char text[kMessageChars];
    std::snprintf(text, sizeof text, kInflateMessage, long(result));
    char16_t wide[kMessageChars];
    // If the conversion fails the box still appears, with an empty text.
    if (!NarrowToWide(text, -1, wide, int32_t(kMessageChars))) wide[0] = 0;
    module.ShowMessageBox(wide, false, kCaption, DQorUtil::kMessageExclamation, true);
}

bool PolygonIndex::SetCustomPolygon(PolygonItem* item) {
    // Insert leaves a key that is present alone, so without the clear a second custom polygon
    // would not replace the first. Key 0 then answers from the cache like a grid.
    m_cache.Clear();
    return m_cache.Insert(0, item);
}

uint32_t PolygonIndex::DecodePolygonPoints(const PolygonHeader& polygon, CDynArray<GeoPoint>& points) {
    // Counted in 64 bits: a deltaCount of 0xFFFFFFFF plus one would wrap to 0 in 32 and pass as an
    // empty array.
    const uint64_t n = uint64_t(polygon.deltaCount) + 1;
    if (n > UINT32_MAX || (polygon.deltaCount && polygon.deltas == nullptr)) return 0;
    if (!points.SetCount(uint32_t(n))) return 0;
    GeoPoint p = polygon.first;
    points[0] = p;
    for (uint32_t i = 0; i < polygon.deltaCount; ++i) {
        // Each delta is two signed 16-bit values, x then y, and applies to the point before it:
        // from (1000, 2000), deltas (5, -3) and (-10, 4) give (1005, 1997) and (995, 2001).
        const uint8_t* d = polygon.deltas + uint64_t(i) * PolygonItem::kDeltaBytes;
        // A forged first point near the limits must not overflow; real data never comes near them.
        p.x = int32_t(std::clamp<int64_t>(int64_t(p.x) + LoadI16(d), INT32_MIN, INT32_MAX));
        p.y = int32_t(std::clamp<int64_t>(int64_t(p.y) + LoadI16(d + 2), INT32_MIN, INT32_MAX));
        points[i + 1] = p;
    }
    return uint32_t(n);
}
