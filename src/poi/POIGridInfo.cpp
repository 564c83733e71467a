/*
 * Loads cell summaries from the cell and group tables on demand and caches them for a search. The
 * owner finds a cache by set id; the cache's Get finds or makes the record, loads it and stamps
 * its use, and now and then runs Purge, which sorts by those stamps and lets the tail go. The map
 * and the entry array hold the same record pointers, so an entry must enter and leave both
 * together.
 */
#include "poi/POIGridInfo.h"

#include <algorithm>

#include "dqorutil/CHeap.h"
#include "poi/POISetManager.h"

namespace {
constexpr uint32_t kWindow = 20;
}

void* GridInfoRecord::operator new(size_t size) noexcept {
    return POIPools_Alloc(POIPool::kGridInfo, size);
}

void GridInfoRecord::operator delete(void* block) noexcept {
    POIPools_Free(POIPool::kGridInfo, block);
}

void GridInfoRecord::Load() {
    if (loaded) return;
    // Set before the reads, so a cell that cannot be read is not tried again until Unload; it
    // keeps whatever runs came in.
    loaded = true;
    if (m_cells == nullptr || key >= m_cells->GetCount()) return;
    POIGnxRecord cell;
    if (m_cells->ReadAt(key, cell, kWindow) != 1) return;
    m_firstPOI = cell.firstPOI;
    m_total = 0;
    m_runs.SetCount(0);
    for (uint32_t g = 0; m_groups && g < cell.groupCount; ++g) {
        POIGnfRecord group;
        if (m_groups->ReadAt(uint32_t(cell.firstGroup) + g, group, kWindow) != 1) break;
        if (group.typeCode >= m_runs.Count() && !m_runs.SetCount(uint32_t(group.typeCode) + 1)) break;
        // Runs are indexed by type code, and an offset is the sum of the counts before it: groups
        // (5, 3 POIs) and (9, 2 POIs) give run 5 = {0, 3}, run 9 = {3, 2} and total 5.
        m_runs[group.typeCode] = Run{m_total, group.poiCount};
        m_total = uint16_t(m_total + group.poiCount);
    }
}

void GridInfoRecord::Unload() {
    m_runs.ResetStorage();
    m_firstPOI = -1;
    m_total = 0;
    loaded = false;
}

// For an absent code first is the cell's first POI and the count is 0, so callers go by the count.
int32_t GridInfoRecord::GetTypeRun(uint16_t typeCode, int32_t* first, int32_t* count) const {
    const Run run = typeCode < m_runs.Count() ? m_runs[typeCode] : Run{};
    if (first) *first = m_firstPOI + run.offset;
    if (count) *count = run.count;
    return run.count;
}

// ---- the cache ----

GridInfoCache::~GridInfoCache() {
    Clear();
    m_map.Destroy();
}

GridInfoRecord* GridInfoCache::Get(uint32_t key, RecordArrayFile<POIGnxRecord>* cells,
                                   RecordArrayFile<POIGnfRecord>* groups) {
    ++m_accesses;
    // Comes before the look-up, so this call cannot drop the record it returns. A record returned
    // earlier may go here: it must be used before the next Get.
    if (++m_getsSincePurge > kPurgeInterval) Purge(kLoadedLimit, kEntryLimit);
    IntHashMap::Node* node = m_map.Find(key);
    GridInfoRecord* entry = node ? static_cast<GridInfoRecord*>(node->value) : nullptr;
    if (entry == nullptr) {
        if (m_map.AllocBuckets() == nullptr) return nullptr;
        entry = new GridInfoRecord(key, true, cells, groups);
        // The class's operator new is noexcept, so an empty pool gives null and the constructor
        // does not run.
        if (entry == nullptr) return nullptr;
        if (m_map.InsertNode(key, entry) == nullptr) {
            delete entry;
            return nullptr;
        }
        if (m_entries.Append(entry) == CDynArray<GridInfoRecord*>::kFailed) {
            m_map.Remove(key);
            delete entry;
            return nullptr;
        }
    }
    if (!entry->loaded) {
        entry->Load();
        ++m_loaded;
    }
    entry->lastUse = m_accesses;
    ++entry->useCount;
    return entry;
}

void GridInfoCache::Purge(int32_t loadedLimit, int32_t entryLimit) {
    m_getsSincePurge = 0;
    const int32_t entries = int32_t(m_entries.Count());
    if (m_loaded <= loadedLimit && entries <= entryLimit) return;
    GridInfoRecord** data = m_entries.Data();
    const bool byLastUse = orderMode == kOrderByLastUse;
    std::stable_sort(data, data + entries, [&](const GridInfoRecord* a, const GridInfoRecord* b) {
        // Loaded records sort to the front, so the loops below can work by position.
        if (a->loaded != b->loaded) return a->loaded;
        if (byLastUse) return a->lastUse != b->lastUse ? a->lastUse > b->lastUse : a->useCount > b->useCount;
        return a->useCount != b->useCount ? a->useCount > b->useCount : a->lastUse > b->lastUse;
    });
    // With 45 loaded entries and both limits 30, records 30 to 44 are unloaded here and deleted
    // below.
    for (int32_t i = std::max(loadedLimit, 0); i < m_loaded && i < entries; ++i)
        data[i]->Unload();
    if (m_loaded > loadedLimit) m_loaded = std::max(loadedLimit, 0);
    for (int32_t i = std::max(entryLimit, 0); i < entries; ++i) {
        m_map.Remove(data[i]->key);
        delete data[i];
    }
    if (entries > entryLimit) m_entries.SetCount(uint32_t(std::max(entryLimit, 0)));
}

void GridInfoCache::Clear() {
    for (uint32_t i = 0; i < m_entries.Count(); ++i)
        delete m_entries[i];
    m_entries.SetCount(0);
    m_map.Clear();
    m_loaded = 0;
    m_getsSincePurge = 0;
}

// ---- the owner ----

GridInfoCacheOwner::~GridInfoCacheOwner() {
    for (uint32_t i = 0; i < m_caches.Count(); ++i)
        HeapDelete(m_caches[i]);
}

GridInfoCache* GridInfoCacheOwner::GetCache(int32_t setId) {
    if (setId < 0) return nullptr;
    const uint32_t i = uint32_t(setId);
    if (i >= m_caches.Count()) {
        const uint32_t before = m_caches.Count();
        if (!m_caches.SetCount(i + 1)) return nullptr;
        for (uint32_t k = before; k <= i; ++k)
            m_caches[k] = nullptr;
    }
    // A failed allocation leaves the slot null, so the next call tries again.
    if (m_caches[i] == nullptr) m_caches[i] = HeapNew<GridInfoCache>();
    return m_caches[i];
}

GridInfoCache* GridInfoCacheOwner::PeekCache(int32_t setId) const {
    return setId >= 0 && uint32_t(setId) < m_caches.Count() ? m_caches[uint32_t(setId)] : nullptr;
}

void GridInfoCacheOwner::ClearAll() {
    for (uint32_t i = 0; i < m_caches.Count(); ++i)
        if (m_caches[i]) m_caches[i]->Clear();
}
