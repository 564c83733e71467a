// One level-0 shortest-path search over the map-set writer's lattices of 10^4, 10^5 and 10^6 links
// (MapSetBench.h writes and serves them): the level's links costed for a car trip and its reversed graph
// built once per data set (outside the timed loop), then each iteration clears the labels, seeds one
// random node and runs the level's search (the weight pass in doubles, the integer main loop over the
// level's own node heap). Reported: time per search and settled nodes per second.
//
// The reference beside it is a plain binary-heap Dijkstra written here over the same graph, costs and
// turn prices (an edge costs its source link plus its turn, as the level's search prices a node entered
// at its start), with lazy deletion and no weight pass, so that the cost of the level's rules shows.
// Before timing, both searches run from the same seed and must give the same labels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "MapSetBench.h"
#include "dqorutil/CPageHeap.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

constexpr uint32_t kRandomSeed = 20261215;
constexpr size_t kSearchRegionBytes = 2u << 20; // the Trip module's search heap regions

bool NoRect(uint32_t, int32_t*) {
    return false;
}

// A level prepared once per data set (costs, graph, cleared node arrays), as a leg's first level is.
struct PreparedLevel {
    std::unique_ptr<CPageHeap> heap;
    LevelDescriptor description;
    std::unique_ptr<CTrip> trip;
    std::unique_ptr<SearchLevel> level;
    bool ok = false;
};

// The lattice served (every level-0 grid cached) and its level, prepared on first use.
PreparedLevel& LevelOf(uint32_t links) {
    static std::map<uint32_t, std::unique_ptr<PreparedLevel>> levels;
    mapbench::DataSet& set = mapbench::ServeLattice(links);
    set.Load(set.level0);
    Trip_SetGridOpener(mapbench::OpenServed);
    std::unique_ptr<PreparedLevel>& p = levels[links];
    if (p) return *p;
    p = std::make_unique<PreparedLevel>();
    p->heap = std::make_unique<CPageHeap>(kSearchRegionBytes, CSyncLock::kCriticalSection, false);
    p->description.Init(set.level0.data(), uint32_t(set.level0.size()), 0, true, false, false, NoRect);
    p->trip = std::make_unique<CTrip>(1);
    p->level = std::make_unique<SearchLevel>(&p->description, false, SearchMemory(p->heap.get()),
                                             mapbench::OpenServed);
    p->ok = p->level->Prepare(p->trip.get()) == SearchLevel::kSearchDone;
    return *p;
}

void SeedAt(SearchLevel& level, int32_t node) {
    level.ResetLabels();
    level.ClearSeeds();
    level.AddSeed(SearchSeed{SearchLevel::kSeedOneWay, SearchLevel::kSeedFromStop, 0, 0, node, -1, 0});
}

// The plain search: a binary heap of (label, node) pairs written here, stale entries skipped.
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

    int64_t Run(int32_t seed) {
        std::fill(m_label.begin(), m_label.end(), SearchLevel::kUnreached);
        m_heap.clear();
        const RouteGraph& g = *m_level.Graph();
        const int32_t n = m_level.LinkCount();
        const int32_t* fwd = m_level.ForwardCosts();
        const int32_t* rev = m_level.ReverseCosts();
        const int32_t* offsets = g.Offsets();
        const int32_t* successors = g.Successors();
        const uint8_t* kinds = g.Kinds();
        auto cost = [&](int32_t node) { return node < n ? fwd[node] : rev[node - n]; };
        int64_t settled = 0;
        m_label[size_t(seed)] = 0;
        Push({0, seed});
        while (!m_heap.empty()) {
            const Entry top = Pop();
            if (top.key != m_label[size_t(top.node)]) continue;
            ++settled;
            const int32_t* turns = m_turns[size_t(top.node % n)];
            const int64_t leave = int64_t(top.key) + cost(top.node);
            for (int32_t e = offsets[top.node]; e < offsets[top.node + 1]; ++e) {
                const int32_t t = successors[e];
                if (kinds[e] == kTurnNotAllowed || uint32_t(cost(t)) >= uint32_t(SearchLevel::kUnreached))
                    continue;
                const int64_t candidate = leave + (kinds[e] < kTurnCodeCount ? turns[kinds[e]] : 0);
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

// Time per search is the Time column (one search an iteration).
void Report(benchmark::State& state, int64_t settled, int32_t nodes) {
    state.counters["settled/s"] = benchmark::Counter(double(settled), benchmark::Counter::kIsRate);
    state.counters["settled/search"] = double(settled) / double(state.iterations());
    state.counters["nodes"] = double(nodes);
}

void BM_LevelSearch(benchmark::State& state) {
    PreparedLevel& p = LevelOf(uint32_t(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("the level was not prepared");
        return;
    }
    SearchLevel& level = *p.level;
    RouteCostParams& params = *p.trip->CostParams();
    const int32_t nodes = level.NodeCount();
    std::mt19937 random(kRandomSeed);

    // The two searches must agree before either is timed (a seed of its own, so that both timed loops
    // draw the same seeds).
    {
        const int32_t seed = nodes / 2;
        SeedAt(level, seed);
        PlainDijkstra plain(level, params);
        plain.Run(seed);
        if (level.Run(params, false) != SearchLevel::kSearchDone ||
            std::memcmp(level.Labels(), plain.Labels().data(), size_t(nodes) * sizeof(int32_t)) != 0) {
            state.SkipWithError("the level's labels differ from the plain search's");
            return;
        }
    }
    int64_t settled = 0;
    for (auto _ : state) {
        SeedAt(level, int32_t(random() % uint32_t(nodes)));
        if (level.Run(params, false) != SearchLevel::kSearchDone) {
            state.SkipWithError("the search failed");
            return;
        }
        settled += level.Stats().settled;
    }
    Report(state, settled, nodes);
}

void BM_PlainDijkstra(benchmark::State& state) {
    PreparedLevel& p = LevelOf(uint32_t(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("the level was not prepared");
        return;
    }
    PlainDijkstra plain(*p.level, *p.trip->CostParams());
    const int32_t nodes = p.level->NodeCount();
    std::mt19937 random(kRandomSeed);
    int64_t settled = 0;
    for (auto _ : state)
        settled += plain.Run(int32_t(random() % uint32_t(nodes)));
    Report(state, settled, nodes);
}

} // namespace

// Fixed iteration counts, so that both searches run from the same seeds.
void SearchSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(10000)->Iterations(400);
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(100000)->Iterations(40);
BENCHMARK(BM_LevelSearch)->Apply(SearchSizes)->Arg(1000000)->Iterations(4);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(10000)->Iterations(400);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(100000)->Iterations(40);
BENCHMARK(BM_PlainDijkstra)->Apply(SearchSizes)->Arg(1000000)->Iterations(4);

BENCHMARK_MAIN();
