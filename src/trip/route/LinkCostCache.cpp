#include "trip/route/LinkCostCache.h"

#include <utility>

size_t LinkCostCache::GridCosts::Bytes() const {
    return forward.size() * 3 * sizeof(int32_t) + jurisdiction.size() + penalty.size() +
           special.size() * sizeof(SpecialLink);
}

size_t LinkCostCache::KeyHash::operator()(const GridKey& k) const {
    uint64_t h = k.context * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.gridId) << 16) ^ (uint64_t(k.flags) << 8) ^ uint64_t(k.start.selected);
    h ^= (uint64_t(k.start.setIndex) << 48) ^ (uint64_t(uint32_t(k.start.jurisdiction)) << 20);
    h *= 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29));
}

void LinkCostCache::DropAll(std::vector<Entry>* dropped) {
    for (auto& [key, entry] : m_entries)
        dropped->push_back(std::move(entry));
    m_entries.clear();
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
    m_contexts.push_back(KnownContext{m_nextContext++, values, std::move(copy)});
    return m_contexts.back().id;
}

std::shared_ptr<const LinkCostCache::GridCosts> LinkCostCache::Find(const GridKey& key, const GridRef& routing,
                                                                    const GridRef& attribute) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->second.routing.Blob() != routing.Blob() ||
        found->second.attribute.Blob() != attribute.Blob()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    return found->second.costs;
}

void LinkCostCache::Store(const GridKey& key, const GridRef& routing, const GridRef& attribute,
                          std::shared_ptr<const GridCosts> costs) {
    if (!costs || !routing.HasGrid() || costs->Bytes() > kMaxBytes) return;
    std::vector<Entry> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    const auto old = m_entries.find(key);
    if (old != m_entries.end()) {
        m_bytes -= old->second.costs->Bytes();
        dropped.push_back(std::move(old->second));
        m_entries.erase(old);
    }
    if (m_bytes + costs->Bytes() > kMaxBytes) DropAll(&dropped);
    m_bytes += costs->Bytes();
    m_entries.emplace(key, Entry{routing, attribute, std::move(costs)});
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
