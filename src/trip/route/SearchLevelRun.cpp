// The shortest-path search of one level: seeds, the per-node labels and the Dijkstra pass. The pass
// prices every edge once, in doubles, before the main loop, which then runs on integers only; the
// NodeHeap's tie rules decide which of two equal paths keeps the predecessor.
#include <climits>
#include <cstring>

#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/NodeHeap.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

constexpr int32_t kStartJurisdiction = 224; // the search starts on the set of this code
constexpr double kPositionScale = 0.0001;
constexpr double kM2MTurnScale = 0.001 * 60.0; // monument routing prices turns in minutes
constexpr int32_t kAnyJurisdiction = 256;

uint16_t ClampPosition(uint32_t position) {
    return uint16_t(position > SearchLevel::kFullPosition ? SearchLevel::kFullPosition : position);
}

// A weight computed in doubles as an integer; values no int32 holds are clamped rather than converted.
int32_t WeightOf(double value) {
    const double rounded = value + 0.5;
    if (rounded >= double(SearchLevel::kUnreached)) return SearchLevel::kUnreached;
    if (rounded <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(rounded);
}

} // namespace

int32_t SearchLevel::NodeCount() const {
    return (m_levelFlags & kLevelMonument) ? m_linkCount : 2 * m_linkCount;
}

int32_t SearchLevel::NodeLinkCost(int32_t node) const {
    return node < m_linkCount ? m_forwardCost[size_t(node)] : m_reverseCost[size_t(node - m_linkCount)];
}

RouteGraph* SearchLevel::NewGraph() {
    FreeGraph();
    m_graph = HeapNew<RouteGraph>(m_memory);
    if (m_graph) m_graph->SetFlags(m_levelFlags);
    return m_graph;
}

bool SearchLevel::AddSeed(const SearchSeed& seed) {
    // Most levels get a few seeds: the first room is small, the array's growth does the rest.
    if (m_seeds.Capacity() == 0 && !m_seeds.Reserve(kFirstSeeds)) return false;
    return m_seeds.Append(seed, kSeedGrowBy);
}

void SearchLevel::MirrorSeeds() {
    const int32_t n = m_linkCount;
    if (n <= 0) return;
    const size_t present = m_seeds.Count();
    for (size_t i = 0; i < present; ++i) {
        if (m_seeds[i].kind != kSeedBothWays) continue;
        m_seeds[i].kind = kSeedOneWay;
        const SearchSeed& seed = m_seeds[i];
        if (seed.node < 0 || seed.node >= 2 * n) continue;
        SearchSeed mirror = seed;
        mirror.position = uint16_t(kFullPosition - ClampPosition(seed.position));
        mirror.secondPosition = uint16_t(kFullPosition - ClampPosition(seed.secondPosition));
        mirror.node = (seed.node + n) % (2 * n);
        if (!AddSeed(mirror)) return;
    }
}

int32_t SearchLevel::ReserveNodes() {
    const int32_t count = NodeCount();
    if (count > m_nodeCapacity) {
        const size_t n = size_t(count);
        if (!m_predecessor.Resize(n) || !m_label.Resize(n) || !m_entryPosition.Resize(n) ||
            !m_predecessorKind.Resize(n)) {
            FreeArrays();
            return kSearchNoMemory;
        }
        m_nodeCapacity = count;
    }
    ResetLabels();
    return kSearchDone;
}

void SearchLevel::ResetLabels() {
    const size_t n = size_t(m_nodeCapacity);
    if (n) {
        std::memset(m_predecessor.Data(), 0xFF, n * sizeof(int32_t));
        std::memset(m_label.Data(), 0x7F, n * sizeof(int32_t));
        std::memset(m_entryPosition.Data(), 0, n * sizeof(uint16_t));
        std::memset(m_predecessorKind.Data(), 0, n * sizeof(int8_t));
    }
    m_labelsReset = true;
}

int32_t SearchLevel::CostAt(int32_t node, uint32_t position) const {
    if (!m_label.Data() || m_linkCount == 0 || node < 0 || node >= NodeCount() || node >= m_nodeCapacity)
        return -1;
    const int32_t label = m_label[size_t(node)];
    const int32_t cost = NodeLinkCost(node);
    if (label >= kUnreached || cost == -1) return label;
    const int32_t d = int32_t(ClampPosition(position)) - int32_t(m_entryPosition[size_t(node)]);
    if (d < 0) return -1;
    const int64_t total = int64_t(label) + int64_t(WeightOf(double(d) * double(cost) * kPositionScale));
    return total >= kUnreached ? kUnreached : int32_t(total);
}

int32_t SearchLevel::Run(CTrip& trip) {
    RouteCostParams* params = trip.CostParams();
    if (!params) return kSearchNoMemory;
    return Run(*params, trip.GetOption(TripOption::kM2MRouting) != 0);
}

int32_t SearchLevel::Run(RouteCostParams& params, bool m2mRouting) {
    if (!m_graph) {
        if (!m_builder) return kSearchNoBuilder;
        if (!BuildGraph(true)) return kSearchNoMemory;
    }
    if (m_seeds.Count() == 0) return kSearchNoSeeds;
    if (!(m_levelFlags & kLevelMonument)) MirrorSeeds();
    const int32_t nodes = NodeCount();
    if (!m_label.Data() || nodes > m_nodeCapacity) {
        if (ReserveNodes() != kSearchDone) return kSearchNoMemory;
    }
    for (size_t i = 0; i < m_seeds.Count(); ++i) {
        const SearchSeed& seed = m_seeds[i];
        if (seed.node < 0 || seed.node >= nodes) continue;
        const size_t n = size_t(seed.node);
        m_predecessor[n] = kSeedNode;
        m_label[n] = seed.cost;
        m_entryPosition[n] = ClampPosition(seed.position);
    }
    const int32_t result = Search(params, m2mRouting);
    if (result == kSearchDone) m_labelsReset = false;
    return result;
}

int32_t SearchLevel::Search(CTrip& trip) {
    RouteCostParams* params = trip.CostParams();
    if (!params) return kSearchNoMemory;
    return Search(*params, trip.GetOption(TripOption::kM2MRouting) != 0);
}

int32_t SearchLevel::Search(RouteCostParams& params, bool m2mRouting) {
    m_stats = SearchStats{};
    if (!m_graph) return kSearchNoMemory;
    const int32_t edges = m_graph->EdgeCount();
    const int32_t n = m_linkCount;
    if (edges <= 0 || n == 0) return kSearchDone;
    const int32_t nodes = NodeCount();
    // Labels, costs and graph must describe the same nodes, or the loop would read past an array.
    if (m_graph->NodeCount() != nodes || nodes > m_nodeCapacity || !m_label.Data()) return kSearchNoMemory;

    // Each edge's target beside its weight, so that the main loop reads one line per edge.
    struct PricedEdge {
        int32_t target;
        int32_t weight;
    };
    SearchArray<PricedEdge> priced(m_memory);
    if (!priced.ResizeForOverwrite(size_t(edges))) return kSearchNoMemory;

    if (params.CurrentJurisdiction() != kStartJurisdiction) params.SelectForJurisdiction(kStartJurisdiction);
    // Above level 0 a straight move costs nothing: the links of an upper level are long chains already.
    const bool freeStraight = (m_levelGridId >> 30) != 0;

    const int32_t* offsets = m_graph->Offsets();
    const int32_t* successors = m_graph->Successors();
    const uint8_t* kinds = m_graph->Kinds();
    const int32_t* linkForward = m_forwardCost.Data();
    const int32_t* linkReverse = m_reverseCost.Data();
    const uint16_t* entryPosition = m_entryPosition.Data();
    PricedEdge* w = priced.Data();

    // Per edge, the target's cost from its link's start to where the search enters it (0 but on seeds),
    // and whether its link may be entered at all; per kind, the turn price of the cost set in use.
    double turns[256];
    const RouteCostSet* set = nullptr;
    int32_t setJurisdiction = kAnyJurisdiction;
    auto priceTurns = [&] {
        for (uint32_t kind = 0; kind < 256; ++kind) {
            double turn = 0.0;
            if (set && kind < kTurnCodeCount && !(freeStraight && kind == kTurnStraight))
                turn = double(set->turnCosts[kind]);
            if (m2mRouting) turn *= kM2MTurnScale;
            turns[kind] = turn;
        }
    };
    priceTurns();
    for (int32_t j = 0; j < nodes; ++j) {
        const int32_t link = j % n;
        const int32_t jurisdiction = m_jurisdiction[size_t(link)];
        if (jurisdiction != setJurisdiction) {
            const RouteCostSet* next = params.SetForJurisdiction(jurisdiction);
            setJurisdiction = jurisdiction;
            if (next != set || set == nullptr) {
                set = next;
                priceTurns();
            }
        }
        const double source = double(kFullPosition - m_entryPosition[size_t(j)]) * double(NodeLinkCost(j));
        for (int32_t e = offsets[j]; e < offsets[j + 1]; ++e) {
            const int32_t t = successors[e];
            const uint8_t kind = kinds[e];
            const int32_t targetCost = t < n ? linkForward[t] : linkReverse[t - n];
            w[e].target = t;
            // An edge the search may not take (a forbidden move, a link that cannot be entered) weighs
            // kUnreached, which the main loop passes over as it did the move and the link.
            if (kind == kTurnNotAllowed || uint32_t(targetCost) >= uint32_t(kUnreached)) {
                w[e].weight = kUnreached;
                continue;
            }
            const double entered = double(entryPosition[t]) * double(targetCost);
            w[e].weight = WeightOf(turns[kind] + (source + entered) * kPositionScale);
        }
    }
    for (uint32_t i = 0; i < m_closedNodes.Count(); ++i) {
        const int32_t j = m_closedNodes[i];
        if (j < 0 || j >= nodes) continue;
        for (int32_t e = offsets[j]; e < offsets[j + 1]; ++e)
            w[e].weight = kUnreached;
    }

    NodeHeap heap(m_memory);
    if (!heap.Init(nodes)) return kSearchNoMemory;
    int32_t* label = m_label.Data();
    for (size_t i = 0; i < m_seeds.Count(); ++i) {
        const int32_t node = m_seeds[i].node;
        if (node < 0 || node >= nodes) continue;
        const int32_t before = label[node];
        label[node] = m_seeds[i].cost;
        if (!heap.Contains(node)) {
            heap.Push(node, label);
        } else {
            heap.SiftUp(node, label);
            // A later, dearer seed on a queued node: it must go down, or the heap's order breaks.
            if (label[node] > before) heap.SiftDown(node, label);
        }
    }

    while (!heap.Empty()) {
        const int32_t u = heap.PopRoot(label);
        const int32_t lu = label[u];
        ++m_stats.settled;
        if (m_trace) m_trace(m_traceContext, u, lu);
        const int32_t end = offsets[u + 1];
        for (int32_t e = offsets[u]; e < end; ++e) {
            const PricedEdge edge = w[e];
            if (edge.weight >= kUnreached) continue;
            const int32_t t = edge.target;
            const int32_t lt = label[t];
            if (!(lu < lt)) continue;
            const int64_t sum = int64_t(lu) + int64_t(edge.weight);
            const int32_t candidate = (sum < 0 || sum > INT32_MAX) ? kUnreached : int32_t(sum);
            if (candidate < lt) {
                label[t] = candidate;
                m_predecessor[size_t(t)] = u;
                m_predecessorKind[size_t(t)] = int8_t(kinds[e]);
                ++m_stats.improved;
                if (!heap.Contains(t))
                    heap.Push(t, label);
                else
                    heap.SiftUp(t, label);
            }
        }
    }
    return kSearchDone;
}
