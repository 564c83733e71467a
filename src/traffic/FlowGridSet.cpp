/*
 * Requested grids sit in hash chains under one lock. Init makes the pool and the bucket array, and
 * the methods that follow chains test for the buckets first, so a set that got no memory acts as
 * an empty one. Walk hands entries to a visitor; with CollectGrids as that visitor, matching ids
 * end up in per-level lists.
 */
#include "traffic/FlowGridSet.h"

#include <ctime>
#include <new>

#include "dqorutil/CHeap.h"
#include "platform/kernel/Clock.h"

void FlowLocalNow(PackedDateTime* out) {
    if (out == nullptr) return;
    const time_t seconds = time_t(platform::ReadUtcSeconds());
    struct tm t {};
    if (localtime_r(&seconds, &t) == nullptr) {
        *out = {kPackedUnset, kPackedUnset};
        return;
    }
    // 14:05:09 packs to 140509, and 7 March 2024 to 70324. The day leads the date, so packed dates
    // do not sort as plain numbers.
    out->time = t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec;
    out->date = t.tm_mday * 10000 + (t.tm_mon + 1) * 100 + t.tm_year % 100;
}

FlowGridSet::FlowGridSet() {
    Init();
}

FlowGridSet::~FlowGridSet() {
    Lock();
    // Clear takes the lock a second time, which the re-entrant lock allows, and must run while the
    // pool still exists.
    Clear();
    HeapDelete(m_pool);
    m_pool = nullptr;
    ProgramFree(m_buckets);
    m_buckets = nullptr;
    Unlock();
}

bool FlowGridSet::Init() {
    CLockGuard hold(m_lock);
    if (m_pool && m_buckets) return true;
    if (m_pool == nullptr)
        m_pool = HeapNew<CBlockPool>(uint32_t(sizeof(FlowGridEntry)), CSyncLock::kNone, kPoolPageBytes);
    if (m_buckets == nullptr)
        m_buckets = static_cast<FlowGridEntry**>(AllocZeroed(kBuckets, sizeof(FlowGridEntry*)));
    return m_pool && m_buckets;
}

void FlowGridSet::Insert(const FlowGridEntry& record) {
    CLockGuard hold(m_lock);
    if (m_pool == nullptr || m_buckets == nullptr) return;
    void* block = m_pool->Alloc();
    if (block == nullptr) return;
    FlowGridEntry* entry = new (block) FlowGridEntry(record);
    FlowGridEntry*& head = m_buckets[BucketOf(record.gridId)];
    // The copy brought the record's own next pointer along, so it is overwritten here. Grid 205
    // goes to bucket 3 (205 % 101).
    entry->next = head;
    head = entry;
    ++m_count;
    m_changed.Set();
}

void FlowGridSet::Remove(uint32_t gridId) {
    CLockGuard hold(m_lock);
    if (m_buckets != nullptr) {
        // link points at the pointer that leads to the entry, so a bucket head and a later entry
        // unlink the same way.
        for (FlowGridEntry** link = &m_buckets[BucketOf(gridId)]; *link; link = &(*link)->next) {
            FlowGridEntry* entry = *link;
            if (entry->gridId != gridId) continue;
            *link = entry->next;
            m_pool->Free(entry);
            --m_count;
            break;
        }
    }
    m_changed.Set();
}

FlowGridEntry* FlowGridSet::Find(uint32_t gridId) {
    CLockGuard hold(m_lock);
    if (m_buckets == nullptr) return nullptr;
    for (FlowGridEntry* entry = m_buckets[BucketOf(gridId)]; entry; entry = entry->next)
        if (entry->gridId == gridId) return entry;
    return nullptr;
}

uint32_t FlowGridSet::Count() {
    CLockGuard hold(m_lock);
    return m_count;
}

void FlowGridSet::Walk(Visitor visitor, void* context) {
    CLockGuard hold(m_lock);
    if (m_buckets == nullptr || visitor == nullptr) return;
    // The next pointer is read after the visitor returns, so a visitor must not remove the entry
    // it is given.
    for (uint32_t b = 0; b < kBuckets; ++b)
        for (FlowGridEntry* entry = m_buckets[b]; entry; entry = entry->next)
            visitor(*entry, context);
}

void FlowGridSet::CollectGrids(const FlowGridEntry& entry, void* context) {
    auto* collection = static_cast<FlowGridCollection*>(context);
    if (collection == nullptr) return;
    bool take;
    if (collection->routeFlow) {
        take = entry.holdsRouteFlow != 0;
    } else {
        // A grid with both kinds of flow counts as route flow and is left out here.
        take = entry.holdsBoxFlow != 0 && entry.holdsRouteFlow == 0;
        if (take && collection->threshold)
            take = !PackedDateTime_IsLater(&entry.requestedAt, collection->threshold);
    }
    if (take) collection->levels[FlowGridLevel(entry.gridId)].Append(entry.gridId);
}

void FlowGridSet::Clear() {
    CLockGuard hold(m_lock);
    if (m_buckets == nullptr) return;
    for (uint32_t b = 0; b < kBuckets; ++b) {
        FlowGridEntry* entry = m_buckets[b];
        while (entry) {
            // Read before Free, since the block belongs to the pool afterwards.
            FlowGridEntry* next = entry->next;
            m_pool->Free(entry);
            entry = next;
        }
        m_buckets[b] = nullptr;
    }
    m_count = 0;
}
