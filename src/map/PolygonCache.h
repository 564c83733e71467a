// The polygon cache: recently used polygon items by grid id, within a byte budget, so that redrawing
// the map does not inflate the same records again. A hash table of odd bucket count whose entries also
// form a least-recently-used list; when the items held pass the budget, the least recently used go
// (never the last one left, so an item larger than the budget stays alone). The first eviction of a
// run writes the average item size to the user's settings, which sizes the table at the next start.
//
// Locks: lookups hold the table lock shared, inserts and clears exclusive (a re-entrant reader/writer
// lock); the list links change under the list lock, taken inside either hold, so that lookups on the
// drawing thread reorder the list side by side. Entry blocks are taken from their pool before the
// table lock, and items and blocks given back after it, so that nothing under the lock allocates (an
// allocation that runs short sends event 36, whose handler clears this cache) or frees a record.
// The settings are written after the lock too.
//
// Failure: an insert that cannot get an entry block inserts nothing.
#pragma once

#include <cstdint>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CReadWriteLock.h"
#include "dqorutil/CritSectionLock.h"
#include "map/PolygonItem.h"

class PolygonCache {
public:
    static constexpr int32_t kDefaultAverageItemSize = 50000; // bytes, also for a setting of 0 or less
    static constexpr const char* kSettingsSection = "Polygon";
    static constexpr const char* kAverageKey = "AvgCacheItemSize";
    static constexpr uint32_t kPoolPageBytes = 4096;

    PolygonCache() = default;
    ~PolygonCache() { Destroy(); }
    PolygonCache(const PolygonCache&) = delete;
    PolygonCache& operator=(const PolygonCache&) = delete;

    // The buckets for the budget and the expected item size; false when they cannot be had (the cache
    // then holds nothing).
    bool Init(uint64_t budgetBytes, int32_t averageItemSize);
    // The item of the key into out, made the most recently used; false (out emptied) when absent.
    bool Find(uint32_t key, PolygonRef& out);
    // Adds the item (with a reference of the cache's own) unless the key is present; then enforces the
    // budget. False when the key was present or no entry could be had.
    bool Insert(uint32_t key, PolygonItem* item);
    void Clear();
    // Empties the cache and frees the table and the pool.
    void Destroy();

    uint32_t EntryCount();
    uint64_t HeldBytes();
    uint64_t BudgetBytes() const { return m_budgetBytes; }
    uint32_t BucketCount() const { return m_bucketCount; }

private:
    struct Entry {
        uint32_t key;
        uint32_t size;     // the item's size when inserted
        Entry* newer;      // towards the most recently used
        Entry* older;      // towards the least recently used
        PolygonItem* item; // the cache's reference
        Entry* next;       // in the bucket
    };
    static_assert(sizeof(Entry) <= 40, "one pool block per entry");

    Entry** Bucket(uint32_t key) { return &m_buckets[key % m_bucketCount]; }
    // Under the list lock.
    void LinkAtHead(Entry* e);
    void Unlink(Entry* e);
    // Under the table lock held exclusively: takes the entry out of its bucket and onto the list of
    // entries to give back.
    void RemoveFromTable(Entry* e, Entry** released);
    // After the lock: drops the items and the blocks of the entries.
    void GiveBack(Entry* released);

    Entry** m_buckets = nullptr;
    uint32_t m_bucketCount = 0;
    uint32_t m_entryCount = 0;
    CBlockPool* m_pool = nullptr;
    Entry* m_lruHead = nullptr;
    Entry* m_lruTail = nullptr;
    uint64_t m_budgetBytes = 0;
    uint64_t m_heldBytes = 0;
    bool m_averageSaved = false;
    CritSectionLock m_lruLock;
    CReadWriteLock m_tableLock;
};
