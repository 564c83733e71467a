// The shortest-path search of one level: seeds, the per-node labels and the Dijkstra pass. Each node's
// turn prices are looked up once before the main loop, which prices an edge in doubles when its node
// leaves the heap; the NodeHeap's tie rules decide which of two equal paths keeps the predecessor. The
// last level of a leg may pause once the end's choice is settled and is searched whole again for any
// other reader.
#include <algorithm>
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
constexpr double kM2MTurnScale = 0.001 * 60.0; // monument routing prices turns in minutes
constexpr int32_t kAnyJurisdiction = 256;
// Nodes above which a level's labels (4 bytes a node) no longer sit in the core's own cache.
constexpr int32_t kPrefetchNodes = 1 << 16;
// A byte repeated in each of a word's eight.
constexpr uint64_t kEachByte = 0x0101010101010101ull;

uint16_t ClampPosition(uint32_t position) {
    return uint16_t(position > SearchLevel::kFullPosition ? SearchLevel::kFullPosition : position);
}

} // namespace

RouteGraph* SearchLevel::NewGraph() {
    return NewGraph(RouteGraph::InstalledDataHasVendorRules());
}

RouteGraph* SearchLevel::NewGraph(bool vendorRules) {
    FreeGraph();
    m_graph = HeapNew<RouteGraph>(m_memory);
    if (m_graph) m_graph->SetFlags(m_levelFlags, vendorRules);
    return m_graph;
}

void SearchLevel::MirrorSeeds() {
    Finished();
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
        // ResetLabels fills them whole.
        if (!m_predecessor.ResizeForOverwrite(n) || !m_label.ResizeForOverwrite(n) ||
            !m_entryPosition.ResizeForOverwrite(n) || !m_predecessorKind.ResizeForOverwrite(n)) {
            FreeArrays();
            return kSearchNoMemory;
        }
        m_nodeCapacity = count;
    }
    ResetLabels();
    return kSearchDone;
}

void SearchLevel::ResetLabels() {
    DropPausedSearch();
    m_runKept = false;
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
    if (m_paused) Finished();
    return CostAtNow(node, position);
}

int32_t SearchLevel::CostAtNow(int32_t node, uint32_t position) const {
    if (!m_label.Data() || m_linkCount == 0 || node < 0 || node >= NodeCount() || node >= m_nodeCapacity)
        return -1;
    const int32_t label = m_label[size_t(node)];
    // Unreached, the answer is the label: the link's cost, on another line, is not read.
    if (label >= kUnreached) return label;
    return CostOnLink(label, NodeLinkCost(node), m_entryPosition[size_t(node)], position);
}

int32_t SearchLevel::Run(CTrip& trip) {
    RouteCostParams* params = trip.CostParams();
    if (!params) return kSearchNoMemory;
    return Run(*params, trip.GetOption(TripOption::kM2MRouting) != 0);
}

void SearchLevel::SetStopChoices(const StopChoice* choices, uint32_t count) {
    m_nextChoiceCount = 0;
    if (count > kMaxStopChoices) return;
    for (uint32_t i = 0; i < count; ++i)
        m_nextChoices[i] = choices[i];
    m_nextChoiceCount = count;
}

int32_t SearchLevel::PausedChoice(int32_t node, uint32_t position) const {
    for (uint32_t i = 0; i < m_choiceCount; ++i)
        if (m_choices[i].node == node && m_choices[i].position == position) return int32_t(i);
    return -1;
}

int32_t SearchLevel::StopCostAt(int32_t node, uint32_t position) const {
    if (m_paused) {
        const int32_t i = PausedChoice(node, position);
        if (i >= 0 && m_choiceSettled[i]) return CostAtNow(node, position);
        // Out of the running when the search paused: whatever it would cost, it is not the choice.
        if (i >= 0 && m_choices[i].group == 0) return kUnreached;
        Finished();
    }
    return CostAt(node, position);
}

void SearchLevel::FinishUnlessPausedFor(const StopChoice* choices, uint32_t count) const {
    if (!m_paused) return;
    uint32_t k = 0;
    bool same = true;
    for (uint32_t i = 0; i < m_choiceCount && same; ++i) {
        if (m_choices[i].group != 0) continue;
        same = k < count && choices[k].node == m_choices[i].node && choices[k].position == m_choices[i].position &&
               choices[k].extra == m_choices[i].extra && choices[k].group == 0;
        ++k;
    }
    if (!same || k != count) Finished();
}

int64_t SearchLevel::PauseBound() const {
    int64_t best = INT64_MAX;
    for (uint32_t i = 0; i < m_choiceCount; ++i) {
        if (!m_choiceSettled[i] || m_choices[i].group != 0) continue;
        const int32_t reached = CostAtNow(m_choices[i].node, m_choices[i].position);
        if (reached < 0 || reached >= kUnreached) continue;
        best = std::min(best, int64_t(reached) + m_choices[i].extra);
    }
    if (best == INT64_MAX) return INT64_MAX;
    int64_t bound = INT64_MIN;
    for (uint32_t i = 0; i < m_choiceCount; ++i) {
        if (m_choiceSettled[i] || m_choices[i].group != 0) continue;
        // Its label will be at least the heap's least, and its cost at the place that label plus the
        // share of its link from the node's entry to the place, which no label changes (a link cost of
        // -1 adds nothing; one below that would subtract and proves nothing; a place behind the entry
        // is never chosen, and is given no share).
        const int32_t node = m_choices[i].node;
        const int32_t linkCost = NodeLinkCost(node);
        if (linkCost < -1) return INT64_MAX;
        const int32_t share = CostOnLink(0, linkCost, m_entryPosition[size_t(node)], m_choices[i].position);
        // least + share + extra > best for every such place: least above best - extra - share for the
        // greatest of those.
        bound = std::max(bound, best - m_choices[i].extra - std::max(share, 0));
    }
    return bound;
}

int32_t SearchLevel::Run(RouteCostParams& params, bool m2mRouting) {
    const int32_t result = RunSeeded(params, m2mRouting);
    if (!m_paused) m_choiceCount = 0;
    return result;
}

int32_t SearchLevel::RunSeeded(RouteCostParams& params, bool m2mRouting) {
    // A second run adds to what the first settled: the first must have settled all it would.
    Finished();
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
    m_pausable = m_labelsReset;
    SearchLevel* twin = m_twin;
    m_twin = nullptr;
    m_tookOver = false;
    if (twin && twin != this && m_labelsReset && SearchesAsTwin(*twin, params, m2mRouting)) {
        TakeSearchFrom(*twin, params);
        m_pausable = false;
        return kSearchDone;
    }
    const bool fromReset = m_labelsReset;
    m_runStart = CopyOf(params);
    m_runSetCount = params.SetCount();
    m_runM2m = m2mRouting;
    m_runChoiceCount = m_nextChoiceCount;
    for (uint32_t i = 0; i < m_nextChoiceCount; ++i)
        m_runChoices[i] = m_nextChoices[i];
    SeedLabels();
    const int32_t result = Search(params, m2mRouting);
    m_pausable = false;
    if (result == kSearchDone) m_labelsReset = false;
    m_runEnd = CopyOf(params);
    m_runKept = result == kSearchDone && fromReset && m_trace == nullptr;
    return result;
}

namespace {

template <typename T> bool SameArrays(const T* a, const T* b, size_t n) {
    return a == b || n == 0 || (a && b && std::memcmp(a, b, n * sizeof(T)) == 0);
}

} // namespace

bool SearchLevel::SearchesAsTwin(const SearchLevel& twin, const RouteCostParams& params,
                                 bool m2mRouting) const {
    // A paused twin is taken over paused (its heap with it), priced from the same cost parameters.
    if (!twin.m_runKept || twin.m_labelsReset || m_trace) return false;
    if (twin.m_paused && (twin.m_pausedParams != &params || !twin.m_pausedQueue.Data())) return false;
    if ((m_levelFlags & kLevelMonument) || twin.m_levelFlags != m_levelFlags ||
        twin.m_levelGridId != m_levelGridId || twin.m_linkCount != m_linkCount ||
        twin.NodeCount() != NodeCount() || twin.m_nodeCapacity < NodeCount())
        return false;
    if (twin.m_gridIds.Count() != m_gridIds.Count() ||
        !SameArrays(twin.m_gridIds.Data(), m_gridIds.Data(), m_gridIds.Count()))
        return false;
    // The selection and the sets the pricing starts from, the stop places the pause is decided on.
    if (twin.m_runM2m != m2mRouting || twin.m_runSetCount != params.SetCount() ||
        twin.m_runStart != CopyOf(params) || twin.m_runChoiceCount != m_nextChoiceCount)
        return false;
    for (uint32_t i = 0; i < m_nextChoiceCount; ++i) {
        const StopChoice& a = twin.m_runChoices[i];
        const StopChoice& b = m_nextChoices[i];
        if (a.node != b.node || a.position != b.position || a.group != b.group || a.extra != b.extra)
            return false;
    }
    // The seeds as the labels take them, in the order the heap takes them.
    if (twin.m_seeds.Count() != m_seeds.Count()) return false;
    for (size_t i = 0; i < m_seeds.Count(); ++i) {
        const SearchSeed& a = twin.m_seeds[i];
        const SearchSeed& b = m_seeds[i];
        if (a.node != b.node || a.cost != b.cost || ClampPosition(a.position) != ClampPosition(b.position))
            return false;
    }
    // The moves, their costs and the closed nodes.
    const RouteGraph* g = m_graph;
    const RouteGraph* h = twin.m_graph;
    if (!g || !h || g->NodeCount() != h->NodeCount() || g->EdgeCount() != h->EdgeCount() ||
        !SameArrays(g->Offsets(), h->Offsets(), size_t(g->NodeCount()) + 1) ||
        !SameArrays(g->Edges(), h->Edges(), size_t(g->EdgeCount())))
        return false;
    const size_t n = size_t(m_linkCount);
    return SameArrays(m_forwardCost.Data(), twin.m_forwardCost.Data(), n) &&
           SameArrays(m_reverseCost.Data(), twin.m_reverseCost.Data(), n) &&
           SameArrays(m_jurisdiction.Data(), twin.m_jurisdiction.Data(), n) &&
           twin.m_closedNodes.Count() == m_closedNodes.Count() &&
           SameArrays(twin.m_closedNodes.Data(), m_closedNodes.Data(), m_closedNodes.Count());
}

void SearchLevel::TakeSearchFrom(SearchLevel& twin, RouteCostParams& params) {
    // This level's cleared arrays go to the twin, which is left as if reset.
    m_predecessor.Swap(twin.m_predecessor);
    m_label.Swap(twin.m_label);
    m_entryPosition.Swap(twin.m_entryPosition);
    m_predecessorKind.Swap(twin.m_predecessorKind);
    std::swap(m_nodeCapacity, twin.m_nodeCapacity);
    m_stats = twin.m_stats;
    m_labelsReset = false;
    m_nextChoiceCount = 0;
    // Paused where this level's search would have paused.
    m_pausedQueue.Swap(twin.m_pausedQueue);
    m_paused = twin.m_paused;
    m_choiceCount = twin.m_choiceCount;
    for (uint32_t i = 0; i < m_choiceCount; ++i) {
        m_choices[i] = twin.m_choices[i];
        m_choiceSettled[i] = twin.m_choiceSettled[i];
    }
    m_pausedParams = twin.m_pausedParams;
    m_pausedStart = twin.m_pausedStart;
    m_pausedM2m = twin.m_pausedM2m;
    twin.DropPausedSearch();
    m_runKept = true;
    m_runM2m = twin.m_runM2m;
    m_runSetCount = twin.m_runSetCount;
    m_runStart = twin.m_runStart;
    m_runEnd = twin.m_runEnd;
    m_runChoiceCount = twin.m_runChoiceCount;
    for (uint32_t i = 0; i < m_runChoiceCount; ++i)
        m_runChoices[i] = twin.m_runChoices[i];
    m_tookOver = true;
    twin.m_runKept = false;
    twin.m_labelsReset = true;
    // Where the search would have left the selection.
    Restore(params, m_runEnd);
}

SearchLevel::SelectionCopy SearchLevel::CopyOf(const RouteCostParams& params) {
    const RouteCostParams::Selection now = params.CurrentSelection();
    return SelectionCopy{now.selected, now.setIndex, now.jurisdiction};
}

void SearchLevel::Restore(RouteCostParams& params, const SelectionCopy& copy) {
    params.RestoreSelection(RouteCostParams::Selection{copy.selected, copy.setIndex, copy.jurisdiction});
}

void SearchLevel::SeedLabels() {
    const int32_t nodes = NodeCount();
    for (size_t i = 0; i < m_seeds.Count(); ++i) {
        const SearchSeed& seed = m_seeds[i];
        if (seed.node < 0 || seed.node >= nodes) continue;
        const size_t n = size_t(seed.node);
        m_predecessor[n] = kSeedNode;
        m_label[n] = seed.cost;
        m_entryPosition[n] = ClampPosition(seed.position);
    }
}

int32_t SearchLevel::Search(CTrip& trip) {
    RouteCostParams* params = trip.CostParams();
    if (!params) return kSearchNoMemory;
    return Search(*params, trip.GetOption(TripOption::kM2MRouting) != 0);
}

int32_t SearchLevel::Search(RouteCostParams& params, bool m2mRouting) {
    Finished();
    m_stats = SearchStats{};
    // The places set for this search; any that name no node of the level leave it whole.
    m_choiceCount = 0;
    bool choicesUsable = m_nextChoiceCount > 0;
    for (uint32_t i = 0; i < m_nextChoiceCount; ++i) {
        m_choices[i] = m_nextChoices[i];
        m_choiceSettled[i] = false;
        if (m_choices[i].node < 0 || m_choices[i].node >= NodeCount()) choicesUsable = false;
    }
    // Only a run from cleared labels may pause: finishing it searches again from its seeds.
    if (choicesUsable && m_pausable) m_choiceCount = m_nextChoiceCount;
    m_nextChoiceCount = 0;
    if (!m_graph) return kSearchNoMemory;
    const int32_t edges = m_graph->EdgeCount();
    const int32_t n = m_linkCount;
    if (edges <= 0 || n == 0) return kSearchDone;
    const int32_t nodes = NodeCount();
    // Labels, costs and graph must describe the same nodes, or the loop would read past an array.
    if (m_graph->NodeCount() != nodes || nodes > m_nodeCapacity || !m_label.Data()) return kSearchNoMemory;

    // Which sets the pricing picks depends on the selection it starts from: a finish starts from it.
    m_pausedStart = CopyOf(params);
    m_pausedParams = &params;
    m_pausedM2m = m2mRouting;
    return SearchSeeded(params, m2mRouting, m_choiceCount > 0) ? kSearchDone : kSearchNoMemory;
}

bool SearchLevel::SearchSeeded(RouteCostParams& params, bool m2mRouting, bool mayPause) {
    const int32_t nodes = NodeCount();
    TurnPrices turns(m_memory);
    bool negative = false;
    if (!PriceTurns(params, m2mRouting, turns, &negative)) return false;

    NodeHeap heap(m_memory);
    if (!heap.Init(nodes)) return false;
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
    // Only with no weight below 0 is a node's label final when it leaves the heap.
    Settle(turns, heap, mayPause && !negative);
    return true;
}

bool SearchLevel::PriceTurns(RouteCostParams& params, bool m2mRouting, TurnPrices& turns, bool* negative) {
    const int32_t n = m_linkCount;
    const int32_t nodes = NodeCount();
    // One past the last node, for the end of its edges.
    if (!turns.nodes.ResizeForOverwrite(size_t(nodes) + 1)) return false;
    SettleNode* out = turns.nodes.Data();

    if (params.CurrentJurisdiction() != kStartJurisdiction) params.SelectForJurisdiction(kStartJurisdiction);
    // Above level 0 a straight move costs nothing: the links of an upper level are long chains already.
    const bool freeStraight = (m_levelGridId >> 30) != 0;

    // Per kind, the turn price of a cost set; the sets are taken up node by node in node order, each
    // time the jurisdiction changes, as they were when every edge was priced before the search.
    const RouteCostSet* sets[kClosedNode];
    uint32_t setCount = 0;
    bool below = false;
    // A set's table in straight passes the compiler runs many kinds a step: kinds past the turn codes
    // cost nothing, and a price times 1 (turns not scaled) is the price itself.
    const double scale = m2mRouting ? kM2MTurnScale : 1.0;
    auto addPrices = [&](const RouteCostSet* set) -> int32_t {
        for (uint32_t i = 0; i < setCount; ++i)
            if (sets[i] == set) return int32_t(i);
        if (setCount == kClosedNode || !turns.prices.Resize(size_t(setCount + 1) * 256)) return -1;
        double* price = turns.prices.Data() + size_t(setCount) * 256;
        std::fill(price, price + 256, 0.0);
        if (set) {
            const int32_t* costs = set->turnCosts;
            for (uint32_t kind = 0; kind < kTurnCodeCount; ++kind)
                price[kind] = double(costs[kind]) * scale;
            if (freeStraight) price[kTurnStraight] = 0.0;
            int32_t signs = 0;
            for (uint32_t kind = 0; kind < kTurnCodeCount; ++kind)
                signs |= (freeStraight && kind == kTurnStraight) ? 0 : costs[kind];
            below = below || signs < 0;
        }
        sets[setCount] = set;
        return int32_t(setCount++);
    };
    const RouteCostSet* set = nullptr;
    int32_t current = addPrices(nullptr);
    // With every group's set there and the current one its code's, each code's set is its group's
    // whatever was looked up before: one look-up per code, the sets numbered as the walk below numbers
    // them (in node order of first use), and the selection left at the last node's code as it leaves it.
    const bool direct = current >= 0 && n > 0 && params.CurrentSet() && params.SetCount() >= kCostGroupCount &&
                        params.CurrentSetIndex() == RouteCostGroupOf(params.CurrentJurisdiction());
    if (direct) {
        int32_t ofCode[256];
        std::fill(ofCode, ofCode + 256, -1);
        const uint8_t* codes = m_jurisdiction.Data();
        // Links of one code lie in long runs (a level is mostly one country): each run is found eight
        // codes a step and its set looked up once for all of it.
        for (int32_t j = 0; j < n;) {
            const uint8_t code = codes[j];
            int32_t& index = ofCode[code];
            if (index < 0 && (index = addPrices(params.Set(RouteCostGroupOf(code)))) < 0) return false;
            int32_t end = j + 1;
            const uint64_t eight = uint64_t(code) * kEachByte;
            for (uint64_t word; end + 8 <= n; end += 8) {
                std::memcpy(&word, codes + end, sizeof word);
                if (word != eight) break;
            }
            while (end < n && codes[end] == code)
                ++end;
            for (int32_t k = j; k < end; ++k)
                out[k].set = uint8_t(index);
            j = end;
        }
        // The second direction's nodes lie on the same links in the same order.
        for (int32_t j = n; j < nodes; ++j)
            out[j].set = out[j - n].set;
        params.SelectForJurisdiction(codes[(nodes - 1) % n]);
    }
    int32_t setJurisdiction = kAnyJurisdiction;
    // link: j % n, stepped rather than divided for every node.
    for (int32_t j = 0, link = 0; !direct && j < nodes && current >= 0; ++j, link = link + 1 == n ? 0 : link + 1) {
        const int32_t jurisdiction = m_jurisdiction[size_t(link)];
        if (jurisdiction != setJurisdiction) {
            const RouteCostSet* next = params.SetForJurisdiction(jurisdiction);
            setJurisdiction = jurisdiction;
            if (next != set || set == nullptr) {
                set = next;
                current = addPrices(set);
            }
        }
        out[j].set = uint8_t(current);
    }
    if (current < 0) return false;
    for (uint32_t i = 0; i < m_closedNodes.Count(); ++i) {
        const int32_t j = m_closedNodes[i];
        if (j >= 0 && j < nodes) out[j].set = kClosedNode;
    }
    // A weight adds a turn price to non-negative shares of link costs, unless a link's own cost (the
    // share of the node left) is below 0.
    // The sign bits of all costs together, a loop the compiler runs many links a step.
    if (!below) {
        const int32_t* forward = m_forwardCost.Data();
        const int32_t* reverse = m_reverseCost.Data();
        int32_t signs = 0;
        for (int32_t i = 0; i < n; ++i)
            signs |= forward[i] | reverse[i];
        below = signs < 0;
    }
    *negative = below;
    return true;
}

// On a level whose labels outgrow the core's own cache, the labels the next node's edges compare are
// asked for while this node's edges are relaxed: the next root is most often the next node settled,
// and the frontier's labels lie scattered. On a small level the lines are at hand, and the loop is
// kept apart so that it carries nothing of the asking. Before either, each node's link cost in its
// direction, entry position and first edge go beside its cost set: a target's cost is then read from
// the line its entry is read from, with no pick between the forward and reverse arrays, and a settled
// node's edges are found from the line it is read from, not from one more load of the offsets.
void SearchLevel::Settle(TurnPrices& turns, NodeHeap& heap, bool mayPause) {
    const int32_t nodes = NodeCount();
    const int32_t n = m_linkCount;
    SettleNode* node = turns.nodes.Data();
    const uint16_t* entryPosition = m_entryPosition.Data();
    const int32_t* offsets = m_graph->Offsets();
    const int32_t forwardNodes = std::min(nodes, n);
    for (int32_t i = 0; i < forwardNodes; ++i) {
        node[i].linkCost = m_forwardCost[size_t(i)];
        node[i].entry = entryPosition[i];
        node[i].firstEdge = offsets[i];
    }
    for (int32_t i = forwardNodes; i < nodes; ++i) {
        node[i].linkCost = m_reverseCost[size_t(i - n)];
        node[i].entry = entryPosition[i];
        node[i].firstEdge = offsets[i];
    }
    // Past the last node, only the end of its edges.
    node[nodes].firstEdge = offsets[nodes];

    if (nodes > kPrefetchNodes)
        SettleLoop<true>(node, turns.prices.Data(), heap, mayPause);
    else
        SettleLoop<false>(node, turns.prices.Data(), heap, mayPause);
}

template <bool kPrefetchNext>
void SearchLevel::SettleLoop(SettleNode* node, const double* prices, NodeHeap& heap, bool mayPause) {
    const uint32_t* edges = m_graph->Edges();
    int32_t* label = m_label.Data();
    int32_t* predecessor = m_predecessor.Data();
    int8_t* predecessorKind = m_predecessorKind.Data();
    const SearchTraceFn trace = m_trace;
    // Counted in registers: the byte stores of the loop would make the compiler reload members.
    int64_t settled = 0, improved = 0;
    // The least heap label above which the search may pause: it moves only when a stop place is
    // settled, as the labels it is made of are final then.
    int64_t pauseAbove = INT64_MAX;
    // A bit for each stop place's node modulo 64: most nodes leave the heap without a look at the places.
    uint64_t choiceNodeBits = 0;
    for (uint32_t i = 0; i < m_choiceCount; ++i)
        choiceNodeBits |= uint64_t(1) << (uint32_t(m_choices[i].node) & 63);
    NodeHeap::Loop queue(heap);
    while (!queue.Empty()) {
        const int32_t u = queue.PopRoot(label);
        const SettleNode settledNode = node[u];
        const int32_t lu = label[u];
        ++settled;
        if (kPrefetchNext && !queue.Empty()) {
            const int32_t next = queue.RootNode();
            const int32_t nextEnd = node[next + 1].firstEdge;
            for (int32_t e = node[next].firstEdge; e < nextEnd; ++e)
                __builtin_prefetch(label + RouteGraph::EdgeTarget(edges[e]));
        }
        if (trace) trace(m_traceContext, u, lu);
        if (settledNode.set != kClosedNode) {
            const double* turn = prices + size_t(settledNode.set) * 256;
            // The node's cost from where the search enters its link to its end, and its share of a
            // weight onto a node entered at its start (most of them), the sum with 0.0 being the same
            // double.
            const double source = double(kFullPosition - settledNode.entry) * double(settledNode.linkCost);
            const double sourceShare = source * kPositionScale;
            const int32_t end = node[u + 1].firstEdge;
            for (int32_t e = settledNode.firstEdge; e < end; ++e) {
                const uint32_t edge = edges[e];
                const uint8_t kind = RouteGraph::EdgeKind(edge);
                if (kind == kTurnNotAllowed) continue; // a forbidden move
                const int32_t t = RouteGraph::EdgeTarget(edge);
                // A target no cheaper this way is passed before its link's cost is read.
                const int32_t lt = label[t];
                if (!(lu < lt)) continue;
                const SettleNode& target = node[t];
                const int32_t targetCost = target.linkCost;
                if (uint32_t(targetCost) >= uint32_t(kUnreached)) continue; // a link that cannot be entered
                const uint16_t targetEntry = target.entry;
                const double share = targetEntry == 0
                                         ? sourceShare
                                         : (source + double(targetEntry) * double(targetCost)) * kPositionScale;
                const int32_t weight = WeightOf(turn[kind] + share);
                if (weight >= kUnreached) continue;
                const int64_t sum = int64_t(lu) + int64_t(weight);
                const int32_t candidate = (sum < 0 || sum > INT32_MAX) ? kUnreached : int32_t(sum);
                if (candidate < lt) {
                    label[t] = candidate;
                    predecessor[t] = u;
                    predecessorKind[t] = int8_t(kind);
                    ++improved;
                    if (!queue.Contains(t))
                        queue.Push(t, label);
                    else
                        queue.SiftUp(t, label);
                }
            }
        }
        // Paused once u is settled with its edges relaxed: going on from the same heap later takes the
        // very steps the search would have taken now.
        if (!mayPause) continue;
        if ((choiceNodeBits >> (uint32_t(u) & 63)) & 1) {
            bool choiceSettled = false;
            for (uint32_t i = 0; i < m_choiceCount; ++i)
                if (m_choices[i].node == u) m_choiceSettled[i] = choiceSettled = true;
            if (choiceSettled) pauseAbove = PauseBound();
        }
        if (queue.Empty() || !(int64_t(queue.LeastKey()) > pauseAbove)) continue;
        m_paused = true;
        queue.Close(heap);
        KeepPausedQueue(heap);
        break;
    }
    queue.Close(heap);
    m_stats.settled += settled;
    m_stats.improved += improved;
}

bool SearchLevel::KeepPausedQueue(const NodeHeap& heap) {
    const size_t count = size_t(heap.Count());
    if (!m_pausedQueue.ResizeForOverwrite(count)) {
        m_pausedQueue.Free();
        return false;
    }
    const NodeHeap::Entry* entries = heap.Entries();
    for (size_t i = 0; i < count; ++i)
        m_pausedQueue[i] = entries[i].node;
    return true;
}

bool SearchLevel::SearchResumed(RouteCostParams& params, bool m2mRouting) {
    TurnPrices turns(m_memory);
    bool negative = false;
    if (!PriceTurns(params, m2mRouting, turns, &negative)) return false;
    // Every queued node's key is its label: the search changes a queued label only to push or sift it.
    NodeHeap heap(m_memory);
    if (!heap.Restore(NodeCount(), m_pausedQueue.Data(), int32_t(m_pausedQueue.Count()), m_label.Data()))
        return false;
    m_pausedQueue.Free();
    Settle(turns, heap, false);
    return true;
}

void SearchLevel::FinishSearch() {
    if (!m_paused) return;
    // The search taken up again from its heap: it runs over the same graph, costs, seeds and closed
    // nodes (whatever changes them finishes it first), priced from the selection it started from, so
    // it takes the steps it would have taken had it never paused. Without the heap kept, the search
    // again from its seeds, whole, takes the same steps from the start. The caller's selection is kept.
    m_paused = false;
    m_choiceCount = 0;
    const SearchStats before = m_stats;
    bool finished = false;
    if (m_graph && m_pausedParams && m_label.Data()) {
        const RouteCostParams::Selection now = m_pausedParams->CurrentSelection();
        Restore(*m_pausedParams, m_pausedStart);
        if (m_pausedQueue.Data()) finished = SearchResumed(*m_pausedParams, m_pausedM2m);
        m_pausedQueue.Free();
        if (!finished) {
            Restore(*m_pausedParams, m_pausedStart);
            ResetLabels();
            SeedLabels();
            m_stats = SearchStats{};
            finished = SearchSeeded(*m_pausedParams, m_pausedM2m, false);
        }
        m_pausedParams->RestoreSelection(now);
    }
    m_pausedQueue.Free();
    // Half a search must not pass for a whole one: without memory to finish it, the labels go.
    if (!finished) {
        ResetLabels();
        m_stats = before;
        return;
    }
    m_labelsReset = false;
}

void SearchLevel::DropPausedSearch() {
    m_paused = false;
    m_pausedQueue.Free();
    m_choiceCount = 0;
}
