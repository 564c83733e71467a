/*
 * Keeps polygon items by key within a byte budget and drops the least recently used first. An
 * entry sits both in a hash bucket's chain and in a recency list with the newest at its head. Find
 * shares the table lock and moves its hit to the head under the list lock; Insert and Clear hold
 * the table lock exclusively. Where both locks are needed, the table lock comes first. Entries
 * that leave are chained up and released after both locks are dropped. Until Init succeeds, Find
 * and Insert return false.
 */
#include "map/PolygonCache.h"

#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"

namespace {

constexpr int kPoolLock = 1; // entries are taken outside the table lock, from any thread

// Holds a reader/writer lock for a scope.
class TableHold {
public:
    TableHold(CReadWriteLock& lock, bool exclusive) : m_lock(lock) {
        if (exclusive) {
            lock.LockExclusive();
        } else {
            lock.LockShared();
        }
    }
    ~TableHold() { m_lock.Unlock(); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

private:
    CReadWriteLock& m_lock;
};

} // namespace

// Destroys the old contents first, so a failure leaves the cache without a table. The bucket count
// is made odd: 1000000 bytes at 1000 each give 1000, then 1001. A budget below the average gives
// 1, never 0.
bool PolygonCache::Init(uint64_t budgetBytes, int32_t averageItemSize) {
    Destroy();
    const uint64_t average =
        averageItemSize > 0 ? uint64_t(averageItemSize) : uint64_t(kDefaultAverageItemSize);
    uint64_t buckets = budgetBytes / average;
    if (buckets % 2 == 0) ++buckets;
    if (buckets > UINT32_MAX) buckets = UINT32_MAX; // odd as well
    auto** table = static_cast<Entry**>(AllocBlock(size_t(buckets) * sizeof(Entry*), nullptr, true, false));
    void* poolMemory = AllocBlock(sizeof(CBlockPool), nullptr, true, false);
    if (table == nullptr || poolMemory == nullptr) {
        ProgramFree(table);
        ProgramFree(poolMemory);
        return false;
    }
    for (uint64_t i = 0; i < buckets; ++i)
        table[i] = nullptr;
    TableHold hold(m_tableLock, true);
    m_buckets = table;
    m_bucketCount = uint32_t(buckets);
    m_pool = new (poolMemory) CBlockPool(sizeof(Entry), kPoolLock, kPoolPageBytes);
    m_budgetBytes = budgetBytes;
    m_averageSaved = false;
    return true;
}

void PolygonCache::LinkAtHead(Entry* e) {
    e->older = m_lruHead;
    e->newer = nullptr;
    if (m_lruHead) m_lruHead->newer = e;
    m_lruHead = e;
    if (m_lruTail == nullptr) m_lruTail = e;
}

// At an end of the list there is no neighbour to patch, so the head or tail moves instead. The
// caller holds the list lock.
void PolygonCache::Unlink(Entry* e) {
    if (e->newer) {
        e->newer->older = e->older;
    } else if (m_lruHead == e) {
        m_lruHead = e->older;
    }
    if (e->older) {
        e->older->newer = e->newer;
    } else if (m_lruTail == e) {
        m_lruTail = e->newer;
    }
    e->newer = e->older = nullptr;
}

// Walking the links instead of the entries spares a special case for the first in the chain. The
// field next is reused for the released chain, so the bucket must take over its old value first.
void PolygonCache::RemoveFromTable(Entry* e, Entry** released) {
    for (Entry** link = Bucket(e->key); *link; link = &(*link)->next) {
        if (*link != e) continue;
        *link = e->next;
        break;
    }
    --m_entryCount;
    e->next = *released;
    *released = e;
}

void PolygonCache::GiveBack(Entry* released) {
    while (released) {
        Entry* next = released->next;
        released->item->Release();
        m_pool->Free(released);
        released = next;
    }
}

bool PolygonCache::Find(uint32_t key, PolygonRef& out) {
    out.Reset();
    if (m_buckets == nullptr) return false;
    TableHold hold(m_tableLock, false);
    for (Entry* e = *Bucket(key); e; e = e->next) {
        if (e->key != key) continue;
        // Done under the shared lock: dropping an entry needs the exclusive one, so the item
        // cannot be released in between.
        out.Set(e->item);
        CLockGuard guard(m_lruLock);
        if (m_lruHead != e) {
            Unlink(e);
            LinkAtHead(e);
        }
        return true;
    }
    return false;
}

bool PolygonCache::Insert(uint32_t key, PolygonItem* item) {
    if (m_buckets == nullptr || item == nullptr) return false;
    auto* entry = static_cast<Entry*>(m_pool->Alloc());
    if (entry == nullptr) return false;
    *entry = Entry{key, item->Size(), nullptr, nullptr, item, nullptr};
    Entry* released = nullptr;
    int32_t average = 0;
    {
        TableHold hold(m_tableLock, true);
        for (Entry* e = *Bucket(key); e; e = e->next) {
            if (e->key != key) continue;
            m_pool->Free(entry);
            return false;
        }
        // The cache takes its own reference only after the duplicate search, so a refused insert
        // leaves the item's count alone.
        item->AddRef();
        Entry** bucket = Bucket(key);
        entry->next = *bucket;
        *bucket = entry;
        ++m_entryCount;
        CLockGuard guard(m_lruLock);
        LinkAtHead(entry);
        m_heldBytes += entry->size;
        // With a budget of 100 and entries of 60 and 30, adding 40 makes 130; the oldest goes and
        // 70 remain. The newest entry always stays, even when it alone exceeds the budget. The
        // average is noted at the first overflow after Init, before anything is dropped: here 130
        // / 3 = 43.
        while (m_heldBytes > m_budgetBytes && m_lruHead != m_lruTail) {
            if (!m_averageSaved) {
                average =
                    int32_t(m_heldBytes / m_entryCount > INT32_MAX ? INT32_MAX : m_heldBytes / m_entryCount);
                m_averageSaved = true;
            }
            Entry* oldest = m_lruTail;
            m_heldBytes -= oldest->size;
            Unlink(oldest);
            RemoveFromTable(oldest, &released);
        }
    }
    GiveBack(released);
    if (average > 0) Config_SetUserInt(kSettingsSection, kAverageKey, average);
    return true;
}

void PolygonCache::Clear() {
    if (m_buckets == nullptr) return;
    Entry* released = nullptr;
    {
        TableHold hold(m_tableLock, true);
        {
            CLockGuard guard(m_lruLock);
            // The list can be dropped whole, without unlinking, because every entry is taken out
            // of the buckets below.
            m_lruHead = m_lruTail = nullptr;
            m_heldBytes = 0;
        }
        for (uint32_t b = 0; b < m_bucketCount; ++b) {
            while (Entry* e = m_buckets[b]) {
                m_buckets[b] = e->next;
                --m_entryCount;
                e->next = released;
                released = e;
            }
        }
    }
    GiveBack(released);
}

void PolygonCache::Destroy() {
    if (m_buckets == nullptr) return;
    // Clear takes the table lock itself, so it runs before the hold below, and it needs the pool
    // still alive to take the entries back.
    Clear();
    TableHold hold(m_tableLock, true);
    m_pool->~CBlockPool();
    ProgramFree(m_pool);
    m_pool = nullptr;
    ProgramFree(m_buckets);
    m_buckets = nullptr;
    m_bucketCount = 0;
}

uint32_t PolygonCache::EntryCount() {
    TableHold hold(m_tableLock, false);
    return m_entryCount;
}

uint64_t PolygonCache::HeldBytes() {
    CLockGuard guard(m_lruLock);
    return m_heldBytes;
}
