// The grid data manager: GetGridHeader, the one way the program gets a grid. Loaded blobs stay in a
// cache bounded in bytes and give way least recently used first; a miss reads the grid from the data
// files (plain first, then compressed), applies the override sets and caches it. A grid the index
// holds but the files do not becomes the empty grid, cached like any other.
//
// Cache: a chained hash map (bucket count fixed at construction, odd, about one per 40 KB of budget)
// and a recency list. A hit takes only the shared lock of its bucket and stamps the entry with
// the time of the use (the monotonic clock); the list is put in order lazily, when the trim finds its
// back entry used since it was placed, so hits never contend on one lock and the trim still evicts the
// least recently used grid.
//
// Locks, in order: the load lock (grids being read), the write lock (inserts, removals, trims, the
// list, used and budget), then a bucket's reader/writer lock, then nothing. A load inserts its grid
// under the load lock, and a removal marks the loads of its grid under it before taking the write
// lock, so a removal that arrives while the grid is read wins: that grid is neither cached nor shared
// with requests made after the removal. No lock is held while
// a grid is read, decompressed or given its overrides, and nothing is allocated under the write or
// bucket locks (an allocation may send the memory-pressure event, whose handler takes the write lock).
// Concurrent misses of one grid read it once: the others wait for the first and share its blob.
//
// Memory pressure: events 36 and 37 recompute the budget and trim to it; the Grid module also empties
// the default manager on event 36. Holders of a grid keep reading it: an entry leaving the cache only
// drops the cache's reference.
//
// Failure: GetGridHeader answers 0 for a grid neither the files nor the index hold, and when memory
// runs out ("GetGridHeader insufficient memory", fatal).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "dqorutil/CEventListener.h"
#include "grid/GridDataFiles.h"
#include "grid/GridRef.h"

class GridOverrideSets;

class GridDataMgr final : public CEventListener {
public:
    static constexpr uint64_t kFixedBudgetBytes = 10240000;
    static constexpr uint64_t kBytesPerBucket = 40960;
    static constexpr uint32_t kMemoryPressureEvent = 36;
    static constexpr uint32_t kMemoryCleanupEvent = 37;
    static constexpr uint32_t kAllGrids = 0xFFFFFFFF;
    static constexpr uint32_t kBytesPerKB = 1024;

    enum class Budget {
        kDeviceMemory, // the grid cache's share of the device memory, recomputed on events 36 and 37
        kFixed,        // 10 240 000 bytes (251 buckets), for stores that receive grids in messages
    };

    GridDataMgr(const char* directory, Budget budget, const GridDataFiles::Sources& sources = {});
    // A budget of the caller's, in bytes (tests, tools).
    GridDataMgr(const char* directory, uint64_t budgetBytes, const GridDataFiles::Sources& sources = {});
    ~GridDataMgr() override;
    GridDataMgr(const GridDataMgr&) = delete;
    GridDataMgr& operator=(const GridDataMgr&) = delete;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // Fills ref from the cache or the files: 1 when it holds the grid, else 0 (ref then empty).
    // noCache: neither cached nor given the overrides (a cached grid is still taken from the cache).
    // force: the files are asked even for an id the index does not hold.
    int GetGridHeader(uint32_t gridId, GridRef& ref, bool noCache, bool force);
    // True when the id's level index holds it.
    bool IsInstalledGrid(uint32_t gridId);
    // Drops the cached grid; with bytes, caches a blob over a copy of them (no overrides). 1 done, 0
    // when memory ran out.
    int SetGridData(uint32_t gridId, uint32_t size, const uint8_t* bytes);
    // 1 when an entry was removed (always for kAllGrids).
    int RemoveGrid(uint32_t gridId);
    // Binds the view to the table of the grid: 1, or 0 with the view unbound.
    static int GetGrid(GridDataMgr* manager, uint32_t gridId, GridTableView& view);

    void SetOverrideSets(GridOverrideSets* sets) { m_overrides.store(sets, std::memory_order_release); }
    uint64_t BudgetBytes();
    uint64_t UsedBytes();
    uint32_t CachedCount();
    uint32_t BucketCount() const { return m_bucketCount; }
    bool IsCached(uint32_t gridId);
    // Threads waiting for another thread's read of the grid they missed (tests).
    uint32_t WaitingForLoads();
    GridDataFiles* Files() { return m_files.get(); }

    // Grid_Reload's end of a manager: the cache emptied and the files closed; GetGridHeader on a retired
    // manager serves from the current default one.
    void Retire();
    bool IsRetired() const { return m_retired.load(std::memory_order_acquire); }

    static uint32_t BucketsForBudget(uint64_t budgetBytes);

private:
    struct Entry;
    // A bucket on a cache line of its own with its own reader/writer lock: a hit writes only the lock
    // word of its grid's bucket, so threads reading different grids never share a written line.
    // Writers are serialised by the write lock and hold a bucket for a few pointer changes only; readers
    // that meet a writer yield until it is done.
    struct alignas(128) Bucket {
        static constexpr uint32_t kWriter = 0x80000000;
        std::atomic<uint32_t> state{0}; // readers inside, and kWriter
        Entry* head = nullptr;

        void LockShared();
        void UnlockShared() { state.fetch_sub(1, std::memory_order_release); }
        void Lock();
        void Unlock() { state.fetch_and(~kWriter, std::memory_order_release); }
    };
    struct Load {
        std::condition_variable done;
        bool finished = false;
        // A removal of the grid arrived while it was being read: the grid is not cached.
        bool removed = false;
        GridRef result;
    };

    GridDataMgr(const char* directory, Budget budget, uint64_t budgetBytes,
                const GridDataFiles::Sources& sources);

    uint64_t ComputeBudget() const;
    Bucket& BucketOf(uint32_t gridId) { return m_buckets[gridId % m_bucketCount]; }
    bool Lookup(uint32_t gridId, GridRef& ref);
    int LoadOnce(uint32_t gridId, GridRef& ref, bool force);
    int ReadGrid(uint32_t gridId, GridRef& ref, bool noCache, bool force);
    // Made before any lock, since an allocation may send the memory-pressure event; the cost is the
    // blob's capacity.
    Entry* MakeEntry(uint32_t gridId, const GridRef& ref);
    // Takes the write lock: caches the entry, or joins it to victims when the grid is cached already.
    void InsertEntry(Entry* entry, Entry*& victims);
    static void Discard(Entry* entry, Entry*& victims);
    void MarkLoadsRemoved(uint32_t gridId);
    // Under the write lock: unlinks entries until used fits the budget; they join victims (chained by
    // their bucket link), which the caller destroys after leaving the locks.
    void TrimLocked(Entry*& victims);
    void PlaceByStamp(Entry* entry);
    void UnlinkFromList(Entry* entry);
    void PushFront(Entry* entry);
    bool UnlinkFromBucket(Entry* entry);
    Entry* TakeFromBucket(uint32_t gridId);
    void TakeAll(Entry*& victims);
    static void Destroy(Entry*& victims);

    const Budget m_budgetKind;
    uint64_t m_explicitBudget = 0;
    std::unique_ptr<GridDataFiles> m_files;
    std::atomic<GridOverrideSets*> m_overrides{nullptr};
    std::atomic<bool> m_retired{false};

    std::unique_ptr<Bucket[]> m_buckets;
    uint32_t m_bucketCount = 1;

    std::mutex m_writeLock;
    uint64_t m_budget = 0;
    uint64_t m_used = 0;
    uint32_t m_count = 0;
    Entry* m_newest = nullptr;
    Entry* m_oldest = nullptr;

    std::mutex m_loadLock;
    std::unordered_map<uint32_t, std::shared_ptr<Load>> m_loads;
    uint32_t m_waiting = 0; // guarded by m_loadLock
};

// GetGridHeader on a manager (a retired one serves from the current default); the forms without a
// manager use the current one. Safe against Grid_Reload.
int GetGridHeader(GridDataMgr* manager, uint32_t gridId, GridRef& ref, bool noCache, bool force);
int SetGridData(GridDataMgr* manager, uint32_t gridId, uint32_t size, const uint8_t* bytes);
