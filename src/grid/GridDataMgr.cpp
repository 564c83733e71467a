/*
 * Holds loaded grids in a cache bounded by a byte budget, and lets threads that miss the same grid
 * share one read. A request looks in the grid's bucket; a miss goes through LoadOnce to ReadGrid,
 * and the new entry then joins both a bucket chain and a recency list. Hits take just the bucket's
 * shared lock and stamp the entry, while changes to chains, list and totals run under m_writeLock.
 * Locks nest in the order m_loadLock, m_writeLock, bucket. Entries taken out are collected in a
 * victims chain and destroyed after the locks are released.
 */
#include "grid/GridDataMgr.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "grid/GridBlob.h"
#include "grid/GridIndex.h"
#include "grid/GridMessages.h"
#include "grid/GridModule.h"
#include "grid/GridOverrideSets.h"
#include "grid/GridPageHeap.h"
#include "grid/GridReloadGate.h"

namespace {

constexpr uint32_t kEventIds[] = {GridDataMgr::kMemoryPressureEvent, GridDataMgr::kMemoryCleanupEvent};
constexpr const char* kHeaderMemoryMessage = "GetGridHeader insufficient memory";
constexpr const char* kDataMemoryMessage = "SetGridData insufficient memory for data";
constexpr const char* kBlobMemoryMessage = "SetGridData insufficient memory for header";

// The time of a use, in nanoseconds of the monotonic clock: one clock for every thread, so uses on
// different threads compare, and no counter shared by the readers.
uint64_t UseTicks() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

// One cached grid. It is in its bucket's chain and in the recency list at the same time, and both
// must let go of it before it is deleted.
struct GridDataMgr::Entry {
    uint32_t gridId;
    GridRef ref;
    // Fixed before the insert: the amount added to m_used must be the amount subtracted when the
    // entry leaves.
    uint64_t cost;
    // The time of its last use, written by hits under their bucket's shared lock.
    std::atomic<uint64_t> stamp{0};
    // The stamp it had when it took its place in the recency list.
    uint64_t placed = 0;
    // The list links are read and written under m_writeLock alone; readers do not follow them.
    Entry* newer = nullptr;
    Entry* older = nullptr;
    // Next entry of the bucket, followed by readers under the shared lock. Once the entry is out
    // of its bucket the same field links the victims.
    Entry* chain = nullptr;
};

uint32_t GridDataMgr::BucketsForBudget(uint64_t budgetBytes) {
    const uint64_t b = budgetBytes / kBytesPerBucket;
    // Makes the count odd and at least 1: b = 0 gives 1, b = 4 gives 5, b = 5 gives 7.
    const uint64_t count = b % 2 == 0 ? b + 1 : b + 2;
    return count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
}

GridDataMgr::GridDataMgr(const char* directory, Budget budget, const GridDataFiles::Sources& sources)
    : GridDataMgr(directory, budget, 0, sources) {}

GridDataMgr::GridDataMgr(const char* directory, uint64_t budgetBytes, const GridDataFiles::Sources& sources)
    : GridDataMgr(directory, Budget::kFixed, budgetBytes, sources) {}

GridDataMgr::GridDataMgr(const char* directory, Budget budget, uint64_t budgetBytes,
                         const GridDataFiles::Sources& sources)
    : CEventListener(kEventIds, sizeof kEventIds / sizeof kEventIds[0]), m_budgetKind(budget),
      m_files(new (std::nothrow) GridDataFiles(directory, sources)) {
    // An explicit budget stays: ComputeBudget answers it again on every event.
    m_explicitBudget = budgetBytes;
    // Needs m_explicitBudget, set just above. A budgetBytes of 0 counts as no explicit budget, so
    // the budget kind decides.
    m_budget = ComputeBudget();
    m_bucketCount = BucketsForBudget(m_budget);
    m_buckets.reset(new (std::nothrow) Bucket[m_bucketCount]);
    // Short of memory, the cache still works with a single bucket, where all grids share one
    // chain.
    if (!m_buckets) {
        m_bucketCount = 1;
        m_buckets.reset(new (std::nothrow) Bucket[1]);
    }
    // Comes last because an event trims the cache, which needs the budget and the buckets in
    // place.
    CEventListener::Subscribe();
}

GridDataMgr::~GridDataMgr() {
    Unsubscribe();
    Entry* victims = nullptr;
    {
        std::lock_guard<std::mutex> write(m_writeLock);
        TakeAll(victims);
    }
    Destroy(victims);
}

uint64_t GridDataMgr::ComputeBudget() const {
    if (m_explicitBudget != 0) return m_explicitBudget;
    if (m_budgetKind == Budget::kFixed) return kFixedBudgetBytes;
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    const int32_t kb = budget ? budget->CacheBudgetKB(MemoryBudget::EGridCache) : 0;
    // Widened before the multiplication so that a large KB figure cannot overflow 32 bits. A
    // budget of 0 makes each insert evict any entry that has a cost.
    return kb > 0 ? uint64_t(kb) * kBytesPerKB : 0;
}

int32_t GridDataMgr::OnEvent(uint32_t id, CEventPayload*) {
    if (id != kMemoryPressureEvent && id != kMemoryCleanupEvent) return 0;
    const uint64_t budget = ComputeBudget();
    Entry* victims = nullptr;
    {
        std::lock_guard<std::mutex> write(m_writeLock);
        // A larger budget is simply stored; a smaller one evicts at once, down to the new limit.
        // The bucket count stays as the constructor chose it.
        m_budget = budget;
        if (m_budget < m_used) TrimLocked(victims);
    }
    Destroy(victims);
    return 0;
}

// ---- look-up ----

void GridDataMgr::Bucket::LockShared() {
    for (;;) {
        // The reader counts itself first and looks for a writer afterwards. If the writer bit was
        // set it takes its count back, since the writer waits for the count to reach 0, and tries
        // again once the bit is gone.
        if ((state.fetch_add(1, std::memory_order_acquire) & kWriter) == 0) return;
        state.fetch_sub(1, std::memory_order_relaxed);
        while (state.load(std::memory_order_relaxed) & kWriter)
            std::this_thread::yield();
    }
}

void GridDataMgr::Bucket::Lock() {
    // Setting the bit does not tell whether another writer had already set it, so callers must
    // hold m_writeLock, which admits one writer at a time. With two readers inside, the loop waits
    // until both have left; new readers back out meanwhile.
    state.fetch_or(kWriter, std::memory_order_acquire);
    while ((state.load(std::memory_order_acquire) & ~kWriter) != 0)
        std::this_thread::yield();
}

bool GridDataMgr::Lookup(uint32_t gridId, GridRef& ref) {
    Bucket& bucket = BucketOf(gridId);
    bucket.LockShared();
    bool found = false;
    for (Entry* e = bucket.head; e; e = e->chain) {
        if (e->gridId != gridId) continue;
        // Must happen before UnlockShared: after that a writer may unlink the entry and destroy
        // it.
        ref.SetBlob(e->ref.Blob());
        // A hit leaves the recency list alone, as moving the entry would need m_writeLock.
        // TrimLocked compares stamp with placed later and catches up.
        e->stamp.store(UseTicks(), std::memory_order_relaxed);
        found = true;
        break;
    }
    bucket.UnlockShared();
    return found;
}

// Counts as a use: the look-up renews the stamp of a cached grid and so delays its eviction.
bool GridDataMgr::IsCached(uint32_t gridId) {
    GridRef ref;
    return Lookup(gridId, ref);
}

uint32_t GridDataMgr::WaitingForLoads() {
    std::lock_guard<std::mutex> lock(m_loadLock);
    return m_waiting;
}

bool GridDataMgr::IsInstalledGrid(uint32_t gridId) {
    GridDataFiles* files = m_files.get();
    if (files == nullptr) return false;
    GridIndexSet* set = files->IndexSet();
    return set && set->FindGrid(gridId) >= 0;
}

// ---- GetGridHeader ----

int GridDataMgr::GetGridHeader(uint32_t gridId, GridRef& ref, bool noCache, bool force) {
    // noCache matters only on a miss; a grid already cached is returned from the cache all the
    // same.
    if (Lookup(gridId, ref)) return 1;
    ref.SetBlob(nullptr);
    if (noCache) return ReadGrid(gridId, ref, true, force);
    return LoadOnce(gridId, ref, force);
}

// The first thread to miss a grid reads it; threads missing it meanwhile wait and share its blob.
int GridDataMgr::LoadOnce(uint32_t gridId, GridRef& ref, bool force) {
    std::shared_ptr<Load> mine(new (std::nothrow) Load);
    // Without a Load there is nothing for others to wait on, so this thread reads for itself and
    // the grid is not cached.
    if (!mine) return ReadGrid(gridId, ref, false, force);
    {
        std::unique_lock<std::mutex> lock(m_loadLock);
        auto running = m_loads.find(gridId);
        if (running != m_loads.end()) {
            // The copied pointer keeps the Load alive after its loader has erased it from m_loads.
            std::shared_ptr<Load> other = running->second;
            ++m_waiting;
            // The wait gives up m_loadLock, which the loader needs to publish its result. Waiters
            // share a failed load too and then return 0.
            other->done.wait(lock, [&] { return other->finished; });
            --m_waiting;
            ref = other->result;
            return ref.HasGrid() ? 1 : 0;
        }
        // A load may have ended between the first look and this one.
        if (Lookup(gridId, ref)) return 1;
        // Registered under the same lock as the search above, so two threads cannot both become
        // the loader of one grid.
        m_loads.emplace(gridId, mine);
    }
    // Runs without any lock, so slow file reads do not hold up hits or loads of other grids.
    const int found = ReadGrid(gridId, ref, false, force);
    // Made before any lock: an allocation may send the memory-pressure event.
    Entry* entry = found ? MakeEntry(gridId, ref) : nullptr;
    Entry* victims = nullptr;
    {
        // The removal check and the insert are one step under the load lock, so a removal either
        // stops the insert or comes after it and takes the entry out again.
        std::lock_guard<std::mutex> lock(m_loadLock);
        if (entry && !mine->removed) InsertEntry(entry, victims);
        else if (entry) Discard(entry, victims);
        // Published even when the load was marked removed: threads that were already waiting still
        // get this blob.
        mine->result = ref;
        mine->finished = true;
        auto running = m_loads.find(gridId);
        // After a removal the map may hold a newer load of the same grid, started by another
        // thread. Comparing with mine keeps that one registered.
        if (running != m_loads.end() && running->second == mine) m_loads.erase(running);
    }
    Destroy(victims);
    mine->done.notify_all();
    return found;
}

int GridDataMgr::ReadGrid(uint32_t gridId, GridRef& ref, bool noCache, bool force) {
    GridDataFiles* files = m_files.get();
    if (files == nullptr) return 0;
    uint32_t size = 0;
    uint8_t* bytes = nullptr;
    if (force || IsInstalledGrid(gridId)) {
        // The plain file is asked first, the compressed one only when it brings nothing. With
        // force the index is not consulted before reading.
        bytes = files->GetAGD(gridId, &size);
        if (bytes == nullptr) bytes = files->GetCGD(gridId, &size);
    }
    GridBlob* blob = nullptr;
    if (bytes) {
        blob = GridBlob::Create(gridId, bytes, size, &files->Heap());
        if (blob == nullptr) {
            // The blob takes over the buffer only when Create succeeds; until then it must go back
            // to the heap it came from.
            files->Heap().Free(bytes);
            GridFatalMessage("%s", kHeaderMemoryMessage);
            return 0;
        }
    } else {
        // No bytes were found. A grid its level's index knows gets an empty blob and counts as
        // found; any other id is a miss.
        GridIndexSet* set = files->IndexSet();
        GridIndex* level = set ? set->ForLevel(gridId) : nullptr;
        if (level == nullptr || level->FindGrid(gridId) < 0) return 0;
        blob = GridBlob::CreateEmpty(gridId, &files->Heap());
        if (blob == nullptr) return 0;
    }
    // Applied before the blob is handed out, so other threads cannot see it half changed. A
    // noCache read returns the data without the overrides.
    if (!noCache)
        if (GridOverrideSets* sets = m_overrides.load(std::memory_order_acquire)) sets->ApplyToGrid(*blob);
    ref.Adopt(blob);
    return 1;
}

// ---- the cache ----

GridDataMgr::Entry* GridDataMgr::MakeEntry(uint32_t gridId, const GridRef& ref) {
    Entry* entry = HeapNew<Entry>();
    if (entry == nullptr) return nullptr;
    entry->gridId = gridId;
    entry->ref = ref;
    entry->cost = ref.Blob() ? ref.Blob()->Capacity() : 0;
    return entry;
}

void GridDataMgr::Discard(Entry* entry, Entry*& victims) {
    // For entries that never reached a bucket, the list or m_used, so there is nothing to unlink
    // or subtract.
    entry->chain = victims;
    victims = entry;
}

void GridDataMgr::InsertEntry(Entry* entry, Entry*& victims) {
    std::lock_guard<std::mutex> write(m_writeLock);
    Bucket& bucket = BucketOf(entry->gridId);
    bucket.Lock();
    for (Entry* e = bucket.head; e; e = e->chain) {
        if (e->gridId != entry->gridId) continue;
        bucket.Unlock();
        Discard(entry, victims); // already cached: the caller keeps its own blob
        return;
    }
    entry->chain = bucket.head;
    bucket.head = entry;
    bucket.Unlock();
    // Readers can already find the entry although it is not in the list yet. Trims and removals
    // cannot meet it in that state, because m_writeLock is still held.
    const uint64_t now = UseTicks();
    entry->stamp.store(now, std::memory_order_relaxed);
    entry->placed = now;
    PushFront(entry);
    m_used += entry->cost;
    ++m_count;
    // A grid whose cost exceeds the whole budget is evicted again right here; the caller's own
    // reference still holds its blob.
    TrimLocked(victims);
}

void GridDataMgr::PushFront(Entry* entry) {
    entry->older = m_newest;
    entry->newer = nullptr;
    if (m_newest) m_newest->newer = entry;
    m_newest = entry;
    if (m_oldest == nullptr) m_oldest = entry;
}

// The entry must be in the list. A null neighbour is read as an end of the list, so unlinking an
// entry that is not in it would overwrite m_newest and m_oldest.
void GridDataMgr::UnlinkFromList(Entry* entry) {
    if (entry->newer)
        entry->newer->older = entry->older;
    else
        m_newest = entry->older;
    if (entry->older)
        entry->older->newer = entry->newer;
    else
        m_oldest = entry->newer;
    entry->newer = entry->older = nullptr;
}

// Puts a grid used since it was placed back among the entries of its age: the list runs from the
// newest placed stamp to the oldest.
void GridDataMgr::PlaceByStamp(Entry* entry) {
    UnlinkFromList(entry);
    entry->placed = entry->stamp.load(std::memory_order_relaxed);
    Entry* after = nullptr; // the newer neighbour
    Entry* at = m_newest;
    // Example: placed stamps 90, 70, 40 from the newest, and the 40 was used again at 80. The walk
    // passes 90 and stops at 70, giving 90, 80, 70.
    while (at && at->placed > entry->placed) {
        after = at;
        at = at->older;
    }
    entry->newer = after;
    entry->older = at;
    if (after)
        after->older = entry;
    else
        m_newest = entry;
    if (at)
        at->newer = entry;
    else
        m_oldest = entry;
}

bool GridDataMgr::UnlinkFromBucket(Entry* entry) {
    Bucket& bucket = BucketOf(entry->gridId);
    bucket.Lock();
    bool unlinked = false;
    // link addresses the pointer that leads to the entry, so the head and later entries are
    // unlinked the same way.
    for (Entry** link = &bucket.head; *link; link = &(*link)->chain) {
        if (*link != entry) continue;
        *link = entry->chain;
        entry->chain = nullptr;
        unlinked = true;
        break;
    }
    bucket.Unlock();
    return unlinked;
}

void GridDataMgr::TrimLocked(Entry*& victims) {
    // Requires m_writeLock. With a budget of 100, 130 in use and a back entry of cost 40, one
    // eviction leaves 90 and the loop ends.
    while (m_used > m_budget && m_oldest) {
        Entry* back = m_oldest;
        // The list order may be out of date for entries hit since they were placed. A sole entry
        // is both oldest and newest and needs no new place.
        if (back->stamp.load(std::memory_order_relaxed) != back->placed && back != m_newest) {
            PlaceByStamp(back);
            // A grid used since it was placed moves up; the one now at the back is looked at next.
            if (m_oldest != back) continue;
        }
        UnlinkFromList(back);
        UnlinkFromBucket(back);
        m_used -= back->cost;
        --m_count;
        // chain may be reused only now: until UnlinkFromBucket had the bucket to itself, readers
        // could still be walking over this entry.
        back->chain = victims;
        victims = back;
    }
}

// Takes the entry out of its bucket only; the caller still has to unlink it from the list and
// correct m_used and m_count.
GridDataMgr::Entry* GridDataMgr::TakeFromBucket(uint32_t gridId) {
    Bucket& bucket = BucketOf(gridId);
    bucket.Lock();
    Entry* taken = nullptr;
    for (Entry** link = &bucket.head; *link; link = &(*link)->chain) {
        Entry* e = *link;
        if (e->gridId != gridId) continue;
        *link = e->chain;
        e->chain = nullptr;
        taken = e;
        break;
    }
    bucket.Unlock();
    return taken;
}

void GridDataMgr::TakeAll(Entry*& victims) {
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        Bucket& bucket = m_buckets[b];
        // Reading head without the bucket lock is enough here, since heads change only under
        // m_writeLock, which the caller holds.
        if (bucket.head == nullptr) continue;
        bucket.Lock();
        for (Entry* e = bucket.head; e;) {
            Entry* next = e->chain;
            e->chain = victims;
            victims = e;
            e = next;
        }
        bucket.head = nullptr;
        bucket.Unlock();
    }
    // The list holds the same entries as the buckets, so dropping both ends empties it; the links
    // left in the victims are not used again.
    m_newest = m_oldest = nullptr;
    m_used = 0;
    m_count = 0;
}

// Deleting an entry drops its blob reference, which may free a large buffer, so callers do this
// outside their locks. victims is null afterwards.
void GridDataMgr::Destroy(Entry*& victims) {
    while (victims) {
        Entry* next = victims->chain;
        HeapDelete(victims);
        victims = next;
    }
}

// A load of the grid still in flight read it before the change that removes it: it must neither
// cache its grid nor hand it to requests made from now on, which start a load of their own.
void GridDataMgr::MarkLoadsRemoved(uint32_t gridId) {
    std::lock_guard<std::mutex> lock(m_loadLock);
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if (gridId != kAllGrids && it->first != gridId) {
            ++it;
            continue;
        }
        it->second->removed = true;
        // Erasing drops only the map's reference; the loader and the waiting threads keep their
        // own and finish normally.
        it = m_loads.erase(it);
    }
}

int GridDataMgr::RemoveGrid(uint32_t gridId) {
    // Must precede the removal below. In the other order a running load could insert the old grid
    // after the cache had been searched.
    MarkLoadsRemoved(gridId);
    Entry* victims = nullptr;
    int removed = 0;
    {
        std::lock_guard<std::mutex> write(m_writeLock);
        if (gridId == kAllGrids) {
            TakeAll(victims);
            // Removing all grids reports 1 even from an empty cache; a single grid reports 1 only
            // if it was cached.
            removed = 1;
        } else if (Entry* e = TakeFromBucket(gridId)) {
            UnlinkFromList(e);
            m_used -= e->cost;
            --m_count;
            e->chain = victims;
            victims = e;
            removed = 1;
        }
    }
    Destroy(victims);
    return removed;
}

int GridDataMgr::SetGridData(uint32_t gridId, uint32_t size, const uint8_t* bytes) {
    RemoveGrid(gridId);
    // Null bytes ask for the removal alone, which counts as success.
    if (bytes == nullptr) return 1;
    GridDataHeap& heap = m_files ? m_files->Heap() : GetGridDataHeap();
    auto* copy = static_cast<uint8_t*>(heap.Alloc(size));
    // A heap may answer null for size 0, which is no failure.
    if (copy == nullptr && size != 0) {
        GridFatalMessage("%s", kDataMemoryMessage);
        return 0;
    }
    if (size) std::memcpy(copy, bytes, size);
    GridBlob* blob = GridBlob::Create(gridId, copy, size, &heap);
    if (blob == nullptr) {
        heap.Free(copy);
        GridFatalMessage("%s", kBlobMemoryMessage);
        return 0;
    }
    GridRef held;
    held.Adopt(blob);
    Entry* entry = MakeEntry(gridId, held);
    if (entry == nullptr) return 1;
    entry->cost = size;
    Entry* victims = nullptr;
    InsertEntry(entry, victims);
    Destroy(victims);
    return 1;
}

uint64_t GridDataMgr::BudgetBytes() {
    std::lock_guard<std::mutex> write(m_writeLock);
    return m_budget;
}

uint64_t GridDataMgr::UsedBytes() {
    std::lock_guard<std::mutex> write(m_writeLock);
    return m_used;
}

uint32_t GridDataMgr::CachedCount() {
    std::lock_guard<std::mutex> write(m_writeLock);
    return m_count;
}

void GridDataMgr::Retire() {
    // Set before the cache is emptied, so the free GetGridHeader sends new requests to the default
    // manager.
    m_retired.store(true, std::memory_order_release);
    RemoveGrid(kAllGrids);
    // Nothing here waits for reads in progress, so the caller must make sure none still uses
    // m_files. Later reads through this manager find no files and return 0.
    m_files.reset();
}

int GridDataMgr::GetGrid(GridDataMgr* manager, uint32_t gridId, GridTableView& view) {
    GridRef grid;
    // Goes through the free function, not the method, to pass the gate and be redirected from a
    // retired manager.
    if (!::GetGridHeader(manager, gridId, grid, false, false)) {
        view.Reset();
        return 0;
    }
    return grid.BindTable(view);
}

// ---- free functions ----

int GetGridHeader(GridDataMgr* manager, uint32_t gridId, GridRef& ref, bool noCache, bool force) {
    // Held until the function returns, so the retired check and the load that follows lie within
    // one passage of the gate.
    GridReloadGate::Reader inside(GridManagerGate());
    // Comes before the null check because there may be no default manager either; ref is then
    // emptied and the result is 0.
    if (manager && manager->IsRetired()) manager = Grid_DefaultDataMgr();
    if (manager == nullptr) {
        ref.SetBlob(nullptr);
        return 0;
    }
    return manager->GetGridHeader(gridId, ref, noCache, force);
}

int SetGridData(GridDataMgr* manager, uint32_t gridId, uint32_t size, const uint8_t* bytes) {
    return manager ? manager->SetGridData(gridId, size, bytes) : 0;
}
