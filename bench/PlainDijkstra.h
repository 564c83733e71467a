// The reference search of the route benchmarks: a plain Dijkstra written here over a prepared level's
// graph, link costs and turn prices (an edge costs its source link plus its turn, as the level's search
// prices a node entered at its start), a binary heap of (label, node) pairs with stale entries skipped,
// no weight pass and no stop before the heap is empty, so that the cost of the level's own rules shows.
// Given targets, it stops when the first of them is settled: one route's work, to set beside a route.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace bench {

class PlainDijkstra {
public:
    explicit PlainDijkstra(const SearchLevel& level, RouteCostParams& params) : m_level(level) {
        const RouteGraph& g = *level.Graph();
        m_nodes = g.NodeCount();
        m_label.assign(size_t(m_nodes), SearchLevel::kUnreached);
        std::memset(m_none, 0, sizeof m_none);
        m_turns.resize(size_t(level.LinkCount()));
        for (int32_t i = 0; i < level.LinkCount(); ++i) {
            const RouteCostSet* set = params.SetForJurisdiction(level.Jurisdictions()[i]);
            m_turns[size_t(i)] = set ? set->turnCosts : m_none;
        }
    }

    int64_t Run(int32_t seed) { return Run(&seed, 1); }
    // From every seed at label 0; the nodes settled.
    int64_t Run(const int32_t* seeds, int32_t seedCount) { return Run(seeds, seedCount, nullptr, 0); }
    // The same, ending when one of the targets is settled (its label is then final).
    int64_t Run(const int32_t* seeds, int32_t seedCount, const int32_t* targets, int32_t targetCount) {
        std::fill(m_label.begin(), m_label.end(), SearchLevel::kUnreached);
        m_heap.clear();
        const RouteGraph& g = *m_level.Graph();
        const int32_t n = m_level.LinkCount();
        const int32_t* fwd = m_level.ForwardCosts();
        const int32_t* rev = m_level.ReverseCosts();
        const int32_t* offsets = g.Offsets();
        const uint32_t* edges = g.Edges();
        auto cost = [&](int32_t node) { return node < n ? fwd[node] : rev[node - n]; };
        int64_t settled = 0;
        for (int32_t s = 0; s < seedCount; ++s) {
            m_label[size_t(seeds[s])] = 0;
            Push({0, seeds[s]});
        }
        while (!m_heap.empty()) {
            const Entry top = Pop();
            if (top.key != m_label[size_t(top.node)]) continue;
            ++settled;
            if (std::find(targets, targets + targetCount, top.node) != targets + targetCount) break;
            const int32_t* turns = m_turns[size_t(top.node % n)];
            const int64_t leave = int64_t(top.key) + cost(top.node);
            for (int32_t e = offsets[top.node]; e < offsets[top.node + 1]; ++e) {
                const int32_t t = RouteGraph::EdgeTarget(edges[e]);
                const uint8_t kind = RouteGraph::EdgeKind(edges[e]);
                if (kind == kTurnNotAllowed || uint32_t(cost(t)) >= uint32_t(SearchLevel::kUnreached))
                    continue;
                const int64_t candidate = leave + (kind < kTurnCodeCount ? turns[kind] : 0);
                if (candidate < m_label[size_t(t)]) {
                    m_label[size_t(t)] = int32_t(candidate);
                    Push({int32_t(candidate), t});
                }
            }
        }
        return settled;
    }
    const std::vector<int32_t>& Labels() const { return m_label; }

private:
    struct Entry {
        int32_t key;
        int32_t node;
    };
    void Push(Entry e) {
        m_heap.push_back(e);
        size_t i = m_heap.size() - 1;
        while (i > 0 && e.key < m_heap[(i - 1) / 2].key) {
            m_heap[i] = m_heap[(i - 1) / 2];
            i = (i - 1) / 2;
        }
        m_heap[i] = e;
    }
    Entry Pop() {
        const Entry top = m_heap.front();
        const Entry last = m_heap.back();
        m_heap.pop_back();
        const size_t count = m_heap.size();
        size_t i = 0;
        while (count) {
            size_t c = 2 * i + 1;
            if (c >= count) break;
            if (c + 1 < count && m_heap[c + 1].key < m_heap[c].key) ++c;
            if (!(m_heap[c].key < last.key)) break;
            m_heap[i] = m_heap[c];
            i = c;
        }
        if (count) m_heap[i] = last;
        return top;
    }

    const SearchLevel& m_level;
    int32_t m_nodes = 0;
    std::vector<int32_t> m_label;
    std::vector<const int32_t*> m_turns;
    std::vector<Entry> m_heap;
    int32_t m_none[kTurnCodeCount];
};

} // namespace bench
