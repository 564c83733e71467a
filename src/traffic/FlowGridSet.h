// Which grids the flow-traffic service asked flow for, with which road classes, when, and whether the
// grid now holds box flow or route flow. It keeps a grid from being asked for again while its flow is
// fresh and tells the expiry which grids to clear.
//
// Entries come from a block pool (no heap block per grid) and chain in 101 buckets by grid id. Insert
// does not look for an entry of the same grid: the replace pattern is Find, Remove, Insert, with the
// re-entrant lock held around all three. Every insertion and removal sets `changed`, which the set
// never resets.
#pragma once

#include <cstdint>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PackedDateTime.h"
#include "platform/kernel/WaitObjects.h"

struct FlowGridEntry {
    uint32_t gridId = 0xFFFFFFFFu;
    // Bit n: functional road class n; 127 all seven.
    uint16_t frcMask = 0;
    uint8_t holdsRouteFlow = 0;
    uint8_t holdsBoxFlow = 0;
    // Local time of the last request: time of day then date; both kPackedUnset when not set.
    PackedDateTime requestedAt{kPackedUnset, kPackedUnset};
    FlowGridEntry* next = nullptr;
};

// The grid level is the top two bits of the id.
inline uint32_t FlowGridLevel(uint32_t gridId) {
    return gridId >> 30;
}

constexpr uint32_t kFlowGridLevels = 4;

// The local date and time of the replaceable clock, as request times are kept.
void FlowLocalNow(PackedDateTime* out);

// What CollectGrids gathers: per level the grid ids taken; route flow, or box flow no newer than the
// threshold (none: every box-flow grid).
struct FlowGridCollection {
    CDynArray<uint32_t> levels[kFlowGridLevels];
    bool routeFlow = false;
    const PackedDateTime* threshold = nullptr;
};

class FlowGridSet : public CLock {
public:
    static constexpr uint32_t kBuckets = 101;
    static constexpr uint32_t kPoolPageBytes = 4096;

    using Visitor = void (*)(const FlowGridEntry& entry, void* context);

    FlowGridSet();
    ~FlowGridSet() override;
    FlowGridSet(const FlowGridSet&) = delete;
    FlowGridSet& operator=(const FlowGridSet&) = delete;

    void Lock() override { m_lock.Lock(); }
    bool TryLock() override { return m_lock.TryLock(); }
    void Unlock() override { m_lock.Unlock(); }

    // Makes the pool and the buckets once; false when they could not be had.
    bool Init();
    // A copy of the record at the head of its bucket; nothing when no entry can be had.
    void Insert(const FlowGridEntry& record);
    // Unlinks the first entry of the grid; `changed` is set whether or not there was one.
    void Remove(uint32_t gridId);
    // The newest entry of the grid, valid while the caller holds the lock and removes nothing.
    FlowGridEntry* Find(uint32_t gridId);
    uint32_t Count();
    // Every entry, bucket by bucket in chain order, under the lock.
    void Walk(Visitor visitor, void* context);
    // The visitor that fills a FlowGridCollection.
    static void CollectGrids(const FlowGridEntry& entry, void* collection);
    // Every entry back to the pool; callers hold the lock and set `changed` themselves.
    void Clear();

    platform::KernelEvent& Changed() { return m_changed; }

private:
    static uint32_t BucketOf(uint32_t gridId) { return gridId % kBuckets; }

    CritSectionLock m_lock;
    platform::KernelEvent m_changed{true, false};
    CBlockPool* m_pool = nullptr;
    FlowGridEntry** m_buckets = nullptr;
    uint32_t m_count = 0;
};
