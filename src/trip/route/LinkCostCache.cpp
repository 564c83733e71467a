/*
 * Keeps priced link costs per grid so that a later request with equal pricing can reuse them.
 * Context turns pricing values and parameters into an id that goes into the GridKey; Find looks
 * the key up, and Store adds costs. One mutex guards the contexts, the open-addressed slot table
 * and the counters. Going over the byte limit empties the whole table instead of evicting single
 * entries.
 */
#include "trip/route/LinkCostCache.h"

#include <utility>

size_t LinkCostCache::GridCosts::Bytes() const {
    return forward.size() * 3 * sizeof(int32_t) + jurisdiction.size() + penalty.size() +
           special.size() * sizeof(SpecialLink);
}

uint64_t LinkCostCache::HashOf(const GridKey& k) {
    uint64_t h = k.context * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.gridId) << 16) ^ (uint64_t(k.flags) << 8) ^ uint64_t(k.start.selected);
    h ^= (uint64_t(k.start.setIndex) << 48) ^ (uint64_t(uint32_t(k.start.jurisdiction)) << 20);
    h *= 0xC2B2AE3D27D4EB4Full;
    // The low bit is forced on because a hash of 0 marks a free slot.
    return (h ^ (h >> 29)) | 1;
}

// Returns the key's slot or the free one where it belongs. The mask needs a non-empty table with a
// power-of-two size, and the probe needs a free slot to end on; Store keeps at least half of them
// free.
LinkCostCache::Slot& LinkCostCache::SlotOf(const GridKey& key, uint64_t hash) {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (s.hash == 0 || (s.hash == hash && s.key == key)) return s;
    }
}

void LinkCostCache::Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? kFirstSlots : 2 * old.size());
    for (Slot& s : old)
        if (s.hash != 0) SlotOf(s.key, s.hash) = std::move(s);
}

// The caller holds m_lock and declares the dropped vector before the guard, so the entries are
// released after unlocking.
void LinkCostCache::DropAll(std::vector<Entry>* dropped) {
    for (Slot& s : m_slots) {
        if (s.hash == 0) continue;
        dropped->push_back(std::move(s.entry));
        s = Slot{};
    }
    m_used = 0;
    m_bytes = 0;
}

uint64_t LinkCostCache::Context(const std::vector<int64_t>& values, const RouteCostParams& params) {
    std::vector<Entry> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    for (const KnownContext& c : m_contexts)
        if (c.values == values && c.params->PricesAs(params)) return c.id;
    if (m_contexts.size() >= kMaxContexts) {
        // Entries of a forgotten context could never be found again.
        m_contexts.clear();
        DropAll(&dropped);
    }
    auto copy = std::make_unique<RouteCostParams>(params.VehicleType(), params.RouteType());
    copy->CopyFrom(params);
    if (!copy->PricesAs(params)) return 0;
    // Ids are not restarted when contexts are cleared, so an old key cannot match a newer context.
    m_contexts.push_back(KnownContext{m_nextContext++, values, std::move(copy)});
    return m_contexts.back().id;
}

std::shared_ptr<const LinkCostCache::GridCosts> LinkCostCache::Find(const GridKey& key, const GridRef& routing,
                                                                    const GridRef& attribute) {
    const uint64_t hash = HashOf(key);
    std::lock_guard<std::mutex> hold(m_lock);
    const Slot* found = m_slots.empty() ? nullptr : &SlotOf(key, hash);
    // A matching key is not enough: both blobs must be the ones the costs were priced from. A
    // stale entry counts as a miss and stays until Store replaces it.
    if (!found || found->hash == 0 || found->entry.routing.Blob() != routing.Blob() ||
        found->entry.attribute.Blob() != attribute.Blob()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    return found->entry.costs;
}

void LinkCostCache::Store(const GridKey& key, const GridRef& routing, const GridRef& attribute,
                          std::shared_ptr<const GridCosts> costs) {
    if (!costs || !routing.HasGrid() || costs->Bytes() > kMaxBytes) return;
    const uint64_t hash = HashOf(key);
    std::vector<Entry> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = m_slots.empty() ? nullptr : &SlotOf(key, hash);
    if (slot && slot->hash != 0) {
        // Priced again: the slot keeps its key and takes the new entry.
        m_bytes -= slot->entry.costs->Bytes();
        dropped.push_back(std::move(slot->entry));
    }
    if (m_bytes + costs->Bytes() > kMaxBytes) {
        DropAll(&dropped);
        slot = nullptr;
    }
    if (!slot || slot->hash == 0) {
        // At 16 slots the ninth entry doubles the table. Growing moves the slots, hence the fresh
        // look-up after it.
        if (2 * (m_used + 1) > m_slots.size()) Grow();
        slot = &SlotOf(key, hash);
        slot->hash = hash;
        slot->key = key;
        ++m_used;
    }
    slot->entry = Entry{routing, attribute, std::move(costs)};
    m_bytes += slot->entry.costs->Bytes();
}

void LinkCostCache::Clear() {
    std::vector<Entry> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    m_contexts.clear();
    DropAll(&dropped);
}

size_t LinkCostCache::Bytes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bytes;
}

uint64_t LinkCostCache::Hits() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hits;
}

uint64_t LinkCostCache::Misses() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_misses;
}
