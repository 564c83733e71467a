// The cell summaries of a main POI set that its searches read: for one cell (a grid index of the first
// level), the first POI and, by type code, where that type's POIs lie in the cell. A search keeps one
// GridInfoCache per set in its cache owner, so cells it meets again are not read again; the cache
// unloads the least used summaries and drops the oldest entries when it grows past its limits.
//
// Records come from the manager's pool of summaries. One thread at a time: the searching thread, under
// the set's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/IntHashMap.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/RecordArrayFile.h"

class GridInfoRecord {
public:
    struct Run {
        uint16_t offset = 0;
        uint16_t count = 0;
    };
    static constexpr uint32_t kRunsGrowBy = 32;

    GridInfoRecord(uint32_t key, bool cached, RecordArrayFile<POIGnxRecord>* cells,
                   RecordArrayFile<POIGnfRecord>* groups)
        : key(key), cached(cached), m_cells(cells), m_groups(groups) {}
    virtual ~GridInfoRecord() = default;
    GridInfoRecord(const GridInfoRecord&) = delete;
    GridInfoRecord& operator=(const GridInfoRecord&) = delete;

    // Reads the cell and its groups once; loaded also for a key past the cell table (no runs then).
    virtual void Load();
    virtual void Unload();
    uint32_t GetKey() const { return key; }
    uint32_t GetFootprint() const { return (m_runs.Count() + 18) * 4; }
    // The run of the type code: its first POI and count; 0 for a code the cell does not hold.
    int32_t GetTypeRun(uint16_t typeCode, int32_t* first, int32_t* count) const;
    int32_t FirstPOI() const { return m_firstPOI; }
    uint16_t Total() const { return m_total; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t useCount = 0;
    int32_t lastUse = 0;
    bool loaded = false;
    uint32_t key;
    bool cached;

private:
    RecordArrayFile<POIGnxRecord>* m_cells;
    RecordArrayFile<POIGnfRecord>* m_groups;
    CDynArray<Run> m_runs{kRunsGrowBy};
    int32_t m_firstPOI = -1;
    uint16_t m_total = 0;
};

class GridInfoCache {
public:
    static constexpr uint32_t kBuckets = 30;
    static constexpr int32_t kPurgeInterval = 60;
    static constexpr int32_t kLoadedLimit = 30;
    static constexpr int32_t kEntryLimit = 30;
    static constexpr int32_t kOrderByLastUse = 1;

    GridInfoCache() = default;
    ~GridInfoCache();
    GridInfoCache(const GridInfoCache&) = delete;
    GridInfoCache& operator=(const GridInfoCache&) = delete;

    // The loaded summary of the cell, made when new; null when the pool gives no record. The cache
    // keeps it.
    GridInfoRecord* Get(uint32_t key, RecordArrayFile<POIGnxRecord>* cells, RecordArrayFile<POIGnfRecord>* groups);
    // Unloads the least used loaded summaries beyond loadedLimit and drops the entries beyond entryLimit.
    void Purge(int32_t loadedLimit, int32_t entryLimit);
    // Every entry goes.
    void Clear();
    uint32_t EntryCount() const { return m_entries.Count(); }
    int32_t LoadedCount() const { return m_loaded; }

    int32_t orderMode = kOrderByLastUse;

private:
    IntHashMap m_map{kBuckets};
    CDynArray<GridInfoRecord*> m_entries{kBuckets};
    int32_t m_accesses = 0;
    int32_t m_getsSincePurge = 0;
    int32_t m_loaded = 0;
};

// The caches of one search, one per set id.
class GridInfoCacheOwner {
public:
    static constexpr uint32_t kGrowBy = 8;

    GridInfoCacheOwner() = default;
    ~GridInfoCacheOwner();
    GridInfoCacheOwner(const GridInfoCacheOwner&) = delete;
    GridInfoCacheOwner& operator=(const GridInfoCacheOwner&) = delete;

    // The cache of the set, made on first use (the slots between stay empty); null for a negative id.
    GridInfoCache* GetCache(int32_t setId);
    // The slot as it stands, without making one.
    GridInfoCache* PeekCache(int32_t setId) const;
    // Empties every cache; the caches stay.
    void ClearAll();

private:
    CDynArray<GridInfoCache*> m_caches{kGrowBy};
};
