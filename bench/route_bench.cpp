// Route calculation end to end (CTrip::RunRoute: plan, preparation, search, read-back, checks) over two
// installed data sets: the Monaco extract imported by the map-set importer, and the map-set writer's
// lattice of 10^6 links. 1000 random pairs of points each (on Monaco the very pairs of the Routino
// benchmark, bench::RandomPairs), routed one per iteration in turn:
//   BM_Route        snapping of both points included,
//   BM_RouteSnapped the points snapped before the runs,
//   BM_Snap         the snapping alone.
// Counters: time per route, routes per second, the share of pairs that did not route, the mean route
// length (thousandths of a mile), the memory the route holds after it is made (its search levels'
// graphs, per-link and per-node arrays and seeds, and its segments), mean per route, and the leg
// searches a route took (more than one when the route checks asked for a search one level higher), and
// the level graph cache's share of hits over the run and the bytes it holds at its end, and the same
// of the link costs kept per grid beside it.
//
// Beside it Routino on the same Monaco pairs, after the same warm-up pass as ours: BM_Routino with its
// own snapping included or between points it snapped before, and BM_RoutinoSnap, its snapping alone, a
// point an iteration as BM_Snap. At the end the run prints our time over Routino's for each of the three
// (wall and processor time). BM_ByTurnsBesideRoutino routes every pair with both by turns, between the
// points snapped before, and prints our time over Routino's from each pair's best, after printing on how
// many pairs the two routes' lengths differ. BM_LengthsBesideRoutino
// routes every pair with both, shortest and quickest, and compares the lengths from the snapped points: our
// leg length less the walks from the given points to the road (printed apart) against Routino's, whose
// shortest type routes with a profile of equal road preferences.
//
// Each data set is written once into a temporary device folder and served by MapSetBench.h; its grids
// are read through the grid indexes and the grid data manager, whose cache holds every grid after a
// first pass over the pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ByTurns.h"
#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "PairedRatios.h"
#include "PlainDijkstra.h"
#include "dqorutil/CPageHeap.h"
#include "grid/GridModule.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "routino_reference.h"
#include "tools/mapset/Lattice.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraphCache.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"

namespace {

constexpr double kLatticeRouteGoalMs = 4.0;

constexpr size_t kPairs = 1000;
constexpr uint32_t kLatticeLinks = 1000000;
constexpr uint64_t kCacheBytes = 1024ull << 20;
constexpr double kMicroDegrees = 1e6;
constexpr double kMetresPerMilliMile = 1.609344;
constexpr int kMonaco = 0;
constexpr int kLattice = 1;

// A served map set with what routing over it wants beside: the pairs, and their points snapped once.
struct DataSet {
    mapbench::DataSet* map = nullptr;
    std::vector<bench::GeoPair> pairs;
    std::vector<std::pair<StopRecord, StopRecord>> snapped;
    std::vector<bool> snappedOk;
};

// What routing adds to the map sets' environment: the region tables snapping reads, and the Grid and
// Trip modules pointed at the set served last.
struct Routing {
    region::RegionTables tables;
    std::map<int, std::unique_ptr<DataSet>> sets; // null: the set is not there
    const mapbench::DataSet* installed = nullptr;

    Routing() {
        mapbench::Env();
        tables.Load(region::RegionSettings::FromConfigStore());
    }
    ~Routing() {
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
    }
};

// Made after the map sets' environment, so gone before it.
Routing& Route() {
    static Routing routing;
    return routing;
}

bool Snap(DataSet& set, double lat, double lon, StopRecord* out) {
    ResetStopRecord(out);
    out->Latitude = int32_t(std::lround(lat * kMicroDegrees));
    out->Longitude = int32_t(std::lround(lon * kMicroDegrees));
    const NearestLinkSources sources{set.map->indexes.get(), set.map->manager.get(), &Route().tables};
    return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
           NearestLink::kFound;
}

// The set of that name served, its grid budget raised to kCacheBytes, and the modules switched to it
// when another was served before; null when it cannot be made.
mapbench::DataSet* ServeRouted(const std::string& name,
                               const std::function<std::unique_ptr<mapbench::DataSet>()>& make) {
    mapbench::DataSet* map = mapbench::Serve(name, [&] {
        std::unique_ptr<mapbench::DataSet> set = make();
        if (set) set->cacheBytes = kCacheBytes;
        return set;
    });
    Routing& routing = Route();
    if (map == nullptr || routing.installed == map) return map;
    routing.installed = map;
    Grid_SwapIndexes(map->indexes.get());
    Grid_SwapDataMgr(map->manager.get());
    Trip_SetGridOpener(mapbench::OpenServed);
    return map;
}

// Random pairs over the lattice's nodes, kept a few streets inside its edges (its last row is partly
// filled).
std::vector<bench::GeoPair> LatticePairs(const GridRect& nodes) {
    const double marginLat = 3.0 * LatticeOptions{}.spacingMetres / 111320.0;
    const double marginLon = marginLat / std::cos(nodes.minY / kMicroDegrees * M_PI / 180.0);
    const bench::GeoBox box{nodes.minY / kMicroDegrees + marginLat, nodes.minX / kMicroDegrees + marginLon,
                            nodes.maxY / kMicroDegrees - marginLat, nodes.maxX / kMicroDegrees - marginLon};
    return bench::RandomPairs(kPairs, box);
}

DataSet* SetOf(int which) {
    Routing& routing = Route();
    mapbench::DataSet* map = nullptr;
    if (which == kMonaco) {
        map = ServeRouted("monaco", [] {
            std::string error;
            std::unique_ptr<mapbench::DataSet> set = mapbench::ImportMonaco("monaco", &error);
            if (!set) std::fprintf(stderr, "route_bench: Monaco not imported: %s\n", error.c_str());
            return set;
        });
    } else {
        map = ServeRouted("lattice", [] { return mapbench::WriteLattice(kLatticeLinks, "lattice"); });
    }
    std::unique_ptr<DataSet>& found = routing.sets[which];
    if (map == nullptr || found) return found.get();
    found = std::make_unique<DataSet>();
    DataSet& s = *found;
    s.map = map;
    s.pairs = which == kMonaco ? bench::RandomPairs(kPairs) : LatticePairs(map->bounds);
    s.snapped.resize(kPairs);
    s.snappedOk.resize(kPairs);
    for (size_t i = 0; i < kPairs; ++i)
        s.snappedOk[i] = Snap(s, s.pairs[i].lat1, s.pairs[i].lon1, &s.snapped[i].first) &&
                         Snap(s, s.pairs[i].lat2, s.pairs[i].lon2, &s.snapped[i].second);
    return &s;
}

// What the route holds once made: its levels' graphs and arrays (with the heap a paused search keeps
// to be taken up again) and its segments. A graph read from the graph cache counts what it owns only
// (its marked kinds): its other arrays are the cache's, counted in graph_cache_bytes.
size_t RouteBytes(const CTrip& trip) {
    size_t bytes = 0;
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        const RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        bytes += leg->segments.Capacity() * sizeof(RouteSegment);
        for (uint32_t i = 0; i < leg->searchLevels.Count(); ++i) {
            const SearchLevel* level = leg->searchLevels.GetAt(i);
            if (level == nullptr) continue;
            if (level->Graph()) bytes += level->Graph()->Bytes();
            bytes += size_t(level->LinkCount()) * (3 * sizeof(int32_t) + 2);
            bytes += size_t(level->NodeCapacity()) * (2 * sizeof(int32_t) + sizeof(uint16_t) + 2);
            bytes += size_t(level->SeedCount()) * sizeof(SearchSeed);
            bytes += level->PausedBytes();
        }
    }
    return bytes;
}

// Leg searches run, counted through the leg's search steps: the checks' retries show as more than one
// a leg.
size_t g_legRuns = 0;
int32_t CountedRun(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel) {
    ++g_legRuns;
    return leg.Run(trip, progress, raise, keepLevel);
}
const RouteLeg::SearchSteps kCountedSteps = {CountedRun, nullptr, nullptr};

struct Tally {
    Tally() {
        RouteLeg::SetSearchSteps(&kCountedSteps);
        g_legRuns = 0;
        if (RouteGraphCache* cache = RouteGraphCache::Shared()) {
            hits0 = cache->Hits();
            misses0 = cache->Misses();
            costHits0 = cache->Costs().Hits();
            costMisses0 = cache->Costs().Misses();
        }
    }
    uint64_t hits0 = 0, misses0 = 0, costHits0 = 0, costMisses0 = 0;
    ~Tally() { RouteLeg::SetSearchSteps(nullptr); }
    size_t routes = 0, failed = 0;
    double milliMiles = 0;
    double bytes = 0;

    void Add(int32_t result, const CTrip& trip) {
        ++routes;
        if (result != 0) {
            ++failed;
            return;
        }
        milliMiles += trip.SumLegTotals();
        bytes += double(RouteBytes(trip));
    }
    void Report(benchmark::State& state) const {
        const size_t found = routes - failed;
        state.SetItemsProcessed(int64_t(routes));
        state.counters["route"] =
            benchmark::Counter(double(routes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["failed"] = double(failed) / double(routes ? routes : 1);
        state.counters["mean_mmi"] = found ? milliMiles / double(found) : 0.0;
        state.counters["bytes/route"] = found ? bytes / double(found) : 0.0;
        state.counters["runs/route"] = double(g_legRuns) / double(routes ? routes : 1);
        // The level graphs kept between routes (held once for all routes, not per route).
        if (RouteGraphCache* cache = RouteGraphCache::Shared()) {
            const uint64_t hits = cache->Hits() - hits0, misses = cache->Misses() - misses0;
            state.counters["graph_hits"] = hits + misses ? double(hits) / double(hits + misses) : 0.0;
            state.counters["graph_cache_bytes"] = double(cache->Bytes());
            // The grids' link costs kept beside the graphs, also held once for all routes.
            LinkCostCache& costs = cache->Costs();
            const uint64_t costHits = costs.Hits() - costHits0, costMisses = costs.Misses() - costMisses0;
            state.counters["cost_hits"] =
                costHits + costMisses ? double(costHits) / double(costHits + costMisses) : 0.0;
            state.counters["cost_cache_bytes"] = double(costs.Bytes());
        }
    }
};

// With ROUTE_BENCH_DUMP naming a file, the first pass of BM_RouteSnapped writes every pair's result,
// length, time and the links it takes (grid, link, direction, positions), one line a pair, so that two
// builds can be compared route by route.
void DumpRoute(std::FILE* out, size_t pair, uint32_t routeType, int32_t result, const CTrip& trip) {
    std::fprintf(out, "%zu %u %d %d", pair, routeType, result, result == 0 ? trip.SumLegTotals() : 0);
    for (int32_t l = 0; result == 0 && l < trip.GetLegCount(); ++l) {
        const RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        for (uint32_t s = 0; s < leg->segments.Count(); ++s) {
            const RouteSegment& g = leg->segments[s];
            std::fprintf(out, " %08x:%u:%u:%u-%u:%.3f", g.gridId, g.link, g.forward, g.entryPosition,
                         g.exitPosition, g.linkTime);
        }
    }
    std::fputc('\n', out);
}

// The length the legs drive on roads, from the snapped points (thousandths of a mile): the leg totals
// also hold the walks from the given points to the road.
double RoadMilliMiles(const CTrip& trip) {
    double length = 0;
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        const RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        for (uint32_t i = 0; i < leg->segments.Count(); ++i) {
            const RouteSegment& g = leg->segments[i];
            length += std::abs(int32_t(g.exitPosition) - int32_t(g.entryPosition)) * 1e-4 * g.linkLength;
        }
    }
    return length;
}

int32_t RouteOne(const StopRecord& a, const StopRecord& b, uint32_t routeType, CTrip& trip) {
    trip.SetOption(TripOption::kRouteType, int32_t(routeType));
    trip.AppendStop(a);
    trip.AppendStop(b);
    return trip.RunRoute(nullptr, false, false);
}

// A first pass over the pairs fills the grid cache and starts the Trip module.
void Warm(DataSet& set) {
    static std::map<DataSet*, bool> warmed;
    if (warmed[&set]) return;
    warmed[&set] = true;
    Trip_GetManager();
    for (size_t i = 0; i < kPairs; ++i) {
        if (!set.snappedOk[i]) continue;
        CTrip trip(1);
        RouteOne(set.snapped[i].first, set.snapped[i].second, TripRouteType::kQuickest, trip);
    }
}

void BM_Route(benchmark::State& state) {
    DataSet* set = SetOf(int(state.range(0)));
    if (!set) {
        state.SkipWithError("the data set is not there");
        return;
    }
    Warm(*set);
    Tally tally;
    size_t i = 0;
    for (auto _ : state) {
        const bench::GeoPair& p = set->pairs[i++ % kPairs];
        StopRecord a, b;
        CTrip trip(1);
        int32_t r = -1;
        if (Snap(*set, p.lat1, p.lon1, &a) && Snap(*set, p.lat2, p.lon2, &b))
            r = RouteOne(a, b, TripRouteType::kQuickest, trip);
        tally.Add(r, trip);
    }
    tally.Report(state);
}

void BM_RouteSnapped(benchmark::State& state) {
    DataSet* set = SetOf(int(state.range(0)));
    if (!set) {
        state.SkipWithError("the data set is not there");
        return;
    }
    Warm(*set);
    const uint32_t routeType = state.range(1) ? TripRouteType::kShortest : TripRouteType::kQuickest;
    const char* dumpName = std::getenv("ROUTE_BENCH_DUMP");
    std::FILE* dump = dumpName ? std::fopen(dumpName, "a") : nullptr;
    Tally tally;
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ % kPairs;
        CTrip trip(1);
        const int32_t r =
            set->snappedOk[k] ? RouteOne(set->snapped[k].first, set->snapped[k].second, routeType, trip) : -1;
        if (dump && i <= kPairs) DumpRoute(dump, k, routeType, r, trip);
        if (r != 0 && std::getenv("ROUTE_BENCH_DEBUG"))
            std::fprintf(stderr, "pair %zu: %d (snapped %d) %.6f,%.6f %.6f,%.6f\n", k, r,
                         int(set->snappedOk[k]), set->pairs[k].lat1, set->pairs[k].lon1, set->pairs[k].lat2,
                         set->pairs[k].lon2);
        tally.Add(r, trip);
    }
    if (dump) std::fclose(dump);
    tally.Report(state);
}

void BM_Snap(benchmark::State& state) {
    DataSet* set = SetOf(int(state.range(0)));
    if (!set) {
        state.SkipWithError("the data set is not there");
        return;
    }
    Warm(*set);
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        const bench::GeoPair& p = set->pairs[i++ % kPairs];
        StopRecord a;
        if (!Snap(*set, p.lat1, p.lon1, &a)) ++failed;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["snap"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed"] = double(failed) / double(state.iterations() ? state.iterations() : 1);
}

BENCHMARK(BM_Route)->ArgName("set")->Arg(kMonaco)->Arg(kLattice)->Iterations(kPairs)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_RouteSnapped)
    ->ArgNames({"set", "shortest"})
    ->Args({kMonaco, 0})
    ->Args({kMonaco, 1})
    ->Args({kLattice, 0})
    ->Iterations(kPairs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snap)->ArgName("set")->Arg(kMonaco)->Arg(kLattice)->Iterations(kPairs)->Unit(
    benchmark::kMicrosecond);

// The reference on the lattice: the plain Dijkstra's full search (PlainDijkstra.h) over the level-0
// graph of every lattice grid, costed for a car trip and built once outside the timed loop, from both
// directions of the first point's snapped link to the first settled direction of the second point's,
// a pair an iteration, the pairs of BM_RouteSnapped in turn: one route's search, the same work as ours.
// The label it leaves on the second point's link is not compared: our route searches levels above level
// 0 too.
void BM_PlainDijkstraBetweenPairs(benchmark::State& state) {
    DataSet* set = SetOf(kLattice);
    if (!set) {
        state.SkipWithError("the data set is not there");
        return;
    }
    Warm(*set);
    static CPageHeap pages(TripModule::kSearchHeapPageBytes, CSyncLock::kCriticalSection, false);
    static LevelDescriptor description;
    static CTrip trip(1);
    static std::unique_ptr<SearchLevel> level;
    if (!level) {
        set->map->Load(set->map->level0);
        description.Init(set->map->level0.data(), uint32_t(set->map->level0.size()), 0, true, false, false,
                         [](uint32_t, int32_t*) { return false; });
        level =
            std::make_unique<SearchLevel>(&description, false, SearchMemory(&pages), mapbench::OpenServed);
        if (level->Prepare(&trip) != SearchLevel::kSearchDone) level.reset();
    }
    if (!level) {
        state.SkipWithError("the lattice's level 0 was not prepared");
        return;
    }
    bench::PlainDijkstra plain(*level, *trip.CostParams());
    size_t i = 0, unseeded = 0;
    int64_t settled = 0;
    for (auto _ : state) {
        const auto& [from, to] = set->snapped[i++ % kPairs];
        const int32_t node = level->NodeOfLink(uint32_t(from.Grid[0]), from.Link[0]);
        const int32_t target = level->NodeOfLink(uint32_t(to.Grid[0]), to.Link[0]);
        if (node < 0 || target < 0) {
            ++unseeded;
            continue;
        }
        const int32_t seeds[2] = {node, node + level->LinkCount()};
        const int32_t targets[2] = {target, target + level->LinkCount()};
        settled += plain.Run(seeds, 2, targets, 2);
    }
    state.counters["route"] = benchmark::Counter(double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["settled/search"] = double(settled) / double(state.iterations());
    state.counters["unseeded"] = double(unseeded) / double(state.iterations());
}
BENCHMARK(BM_PlainDijkstraBetweenPairs)->Iterations(kPairs)->Unit(benchmark::kMicrosecond);

bench::RoutinoReference* Routino() {
    static std::unique_ptr<bench::RoutinoReference> reference = [] {
        auto r = std::make_unique<bench::RoutinoReference>(mapbench::MonacoExtract());
        if (!r->Ready()) std::fprintf(stderr, "Routino: %s\n", r->Error().c_str());
        return r;
    }();
    return reference->Ready() ? reference.get() : nullptr;
}

// Routino's waypoints for the pairs, snapped once, and a first pass of routes over them, so that it
// starts timed as warm as ours (its database pages read, its allocations made once).
struct RoutinoPoints {
    std::vector<std::pair<void*, void*>> points;
    ~RoutinoPoints() {
        for (auto& [a, b] : points) {
            Routino()->FreeWaypoint(a);
            Routino()->FreeWaypoint(b);
        }
    }
};

const RoutinoPoints& WarmRoutino(bench::RoutinoReference& r) {
    static const RoutinoPoints warmed = [&r] {
        RoutinoPoints p;
        for (const bench::GeoPair& pair : bench::RandomPairs(kPairs))
            p.points.emplace_back(r.Snap(pair.lat1, pair.lon1), r.Snap(pair.lat2, pair.lon2));
        for (const auto& [a, b] : p.points)
            for (const auto kind :
                 {bench::RoutinoReference::Kind::kQuickest, bench::RoutinoReference::Kind::kShortest})
                r.Calculate(a, b, kind);
        return p;
    }();
    return warmed;
}

void BM_Routino(benchmark::State& state) {
    bench::RoutinoReference* r = Routino();
    if (!r) {
        state.SkipWithError("Routino is not available");
        return;
    }
    const RoutinoPoints& snapped = WarmRoutino(*r);
    const std::vector<bench::GeoPair> pairs = bench::RandomPairs(kPairs);
    const auto kind =
        state.range(0) ? bench::RoutinoReference::Kind::kShortest : bench::RoutinoReference::Kind::kQuickest;
    const bool beforehand = state.range(1) != 0;
    size_t i = 0, failed = 0;
    double metres = 0;
    for (auto _ : state) {
        const size_t k = i++ % kPairs;
        const bench::RoutinoReference::Route route =
            beforehand ? r->Calculate(snapped.points[k].first, snapped.points[k].second, kind)
                       : r->Calculate(pairs[k], kind);
        if (route.found)
            metres += route.metres;
        else
            ++failed;
    }
    const size_t found = state.iterations() - failed;
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["route"] = benchmark::Counter(double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed"] = double(failed) / double(state.iterations());
    state.counters["mean_mmi"] = found ? metres / double(found) / kMetresPerMilliMile : 0.0;
}
BENCHMARK(BM_Routino)
    ->ArgNames({"shortest", "snapped"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(kPairs)
    ->Unit(benchmark::kMicrosecond);

// Routino's snapping alone, one point an iteration, the first points of the pairs in turn.
void BM_RoutinoSnap(benchmark::State& state) {
    bench::RoutinoReference* r = Routino();
    if (!r) {
        state.SkipWithError("Routino is not available");
        return;
    }
    WarmRoutino(*r);
    const std::vector<bench::GeoPair> pairs = bench::RandomPairs(kPairs);
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        const bench::GeoPair& p = pairs[i++ % kPairs];
        void* a = r->Snap(p.lat1, p.lon1);
        if (!a) ++failed;
        r->FreeWaypoint(a);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["snap"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["failed"] = double(failed) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_RoutinoSnap)->Iterations(kPairs)->Unit(benchmark::kMicrosecond);

// Every Monaco pair with both routers: mean lengths over the pairs both routed, and how often ours is
// the shorter (within a metre counts as equal).
void BM_LengthsBesideRoutino(benchmark::State& state) {
    bench::RoutinoReference* r = Routino();
    DataSet* set = SetOf(kMonaco);
    if (!r || !set) {
        state.SkipWithError("Routino or the Monaco data set is not available");
        return;
    }
    const bool shortest = state.range(0) != 0;
    const auto kind =
        shortest ? bench::RoutinoReference::Kind::kShortest : bench::RoutinoReference::Kind::kQuickest;
    double ours = 0, walks = 0, theirs = 0;
    size_t both = 0, shorterOrEqual = 0;
    for (auto _ : state) {
        ours = walks = theirs = 0;
        both = shorterOrEqual = 0;
        for (size_t i = 0; i < kPairs; ++i) {
            if (!set->snappedOk[i]) continue;
            CTrip trip(1);
            const int32_t result =
                RouteOne(set->snapped[i].first, set->snapped[i].second,
                         shortest ? TripRouteType::kShortest : TripRouteType::kQuickest, trip);
            const bench::RoutinoReference::Route route = r->Calculate(set->pairs[i], kind);
            if (result != 0 || !route.found) continue;
            const double mine = RoadMilliMiles(trip) * kMetresPerMilliMile;
            ours += mine;
            walks += trip.SumLegTotals() * kMetresPerMilliMile - mine;
            theirs += route.metres;
            ++both;
            if (mine <= route.metres + 1.0) ++shorterOrEqual;
        }
    }
    state.counters["pairs"] = double(both);
    state.counters["ours_m"] = both ? ours / double(both) : 0.0;
    state.counters["ours_walk_m"] = both ? walks / double(both) : 0.0;
    state.counters["routino_m"] = both ? theirs / double(both) : 0.0;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["ours_not_longer"] = both ? double(shorterOrEqual) / double(both) : 0.0;
}
BENCHMARK(BM_LengthsBesideRoutino)
    ->ArgName("shortest")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Ours and Routino's between the points snapped before, by turns: every pair routed by both, who goes
// first changing from pair to pair and from pass to pass, and each pair's best time of kTurnPasses kept
// for each. Run one after the other, 1000 routes of ours and then 1000 of Routino's, the ratio moved
// with the shared machine's speed between the two runs (0.54 to 0.68 in one afternoon); by turns both
// meet the same moments of the machine, and a pair's best time leaves out the moments it was slowed.
constexpr int kTurnPasses = 5;
// Two lengths closer than this count as the same route (the routers' rounding and snapped positions).
constexpr double kSameLengthMetres = 1.0;

void BM_ByTurnsBesideRoutino(benchmark::State& state) {
    bench::RoutinoReference* r = Routino();
    DataSet* set = SetOf(kMonaco);
    if (!r || !set) {
        state.SkipWithError("Routino or the Monaco data set is not available");
        return;
    }
    Warm(*set);
    const RoutinoPoints& snapped = WarmRoutino(*r);
    const bool shortest = state.range(0) != 0;
    const auto kind =
        shortest ? bench::RoutinoReference::Kind::kShortest : bench::RoutinoReference::Kind::kQuickest;
    const uint32_t routeType = shortest ? TripRouteType::kShortest : TripRouteType::kQuickest;
    // Before any timing, both answers of every pair: the lengths driven on roads from each one's snapped
    // points. A pair whose lengths differ by more than kSameLengthMetres is reported, not hidden: a
    // longer route of ours is work the timing does not show.
    std::vector<double> ratios;
    size_t longer = 0, shorter = 0;
    for (size_t k = 0; k < kPairs; ++k) {
        if (!set->snappedOk[k] || !snapped.points[k].first || !snapped.points[k].second) continue;
        CTrip trip(1);
        const int32_t result = RouteOne(set->snapped[k].first, set->snapped[k].second, routeType, trip);
        const bench::RoutinoReference::Route route =
            r->Calculate(snapped.points[k].first, snapped.points[k].second, kind);
        if (result != 0 || !route.found || route.metres <= 0) continue;
        const double mine = RoadMilliMiles(trip) * kMetresPerMilliMile;
        ratios.push_back(mine / route.metres);
        if (mine > route.metres + kSameLengthMetres) ++longer;
        if (mine + kSameLengthMetres < route.metres) ++shorter;
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    std::printf("Monaco route (%s), lengths before timing: %zu pairs routed by both, ours longer on %zu, "
                "shorter on %zu (beyond %.0f m), median ours / Routino %.3f%s\n",
                shortest ? "shortest" : "quickest", ratios.size(), longer, shorter, kSameLengthMetres, median,
                longer + shorter > 0 ? ": the routes differ, the times below compare unequal work" : "");
    state.counters["longer_pairs"] = double(longer);
    state.counters["shorter_pairs"] = double(shorter);
    state.counters["median_length_ratio"] = median;
    // Each pair's best seconds: ours, then Routino's.
    std::vector<std::array<double, 2>> best(kPairs, {bench::kNoTime, bench::kNoTime});
    for (auto _ : state)
        for (int pass = 0; pass < kTurnPasses; ++pass)
            for (size_t k = 0; k < kPairs; ++k) {
                if (!set->snappedOk[k] || !snapped.points[k].first || !snapped.points[k].second) continue;
                bench::TakeTurn(2, size_t(pass) + k, best[k].data(), [&](size_t who) {
                    if (who == 0) {
                        CTrip trip(1);
                        RouteOne(set->snapped[k].first, set->snapped[k].second, routeType, trip);
                    } else {
                        r->Calculate(snapped.points[k].first, snapped.points[k].second, kind);
                    }
                });
            }
    double sumOurs = 0, sumTheirs = 0;
    size_t pairs = 0;
    for (size_t k = 0; k < kPairs; ++k) {
        if (best[k][0] >= bench::kNoTime || best[k][1] >= bench::kNoTime) continue;
        sumOurs += best[k][0];
        sumTheirs += best[k][1];
        ++pairs;
    }
    state.counters["pairs"] = double(pairs);
    state.counters["ours_us"] = pairs ? sumOurs / double(pairs) * 1e6 : 0.0;
    state.counters["routino_us"] = pairs ? sumTheirs / double(pairs) * 1e6 : 0.0;
    state.counters["ratio"] = sumTheirs > 0 ? sumOurs / sumTheirs : 0.0;
    std::printf(
        "Monaco route, points snapped before (%s), by turns, best of %d a pair: ours %.1f us, Routino "
        "%.1f us, ours / Routino %.2f\n",
        shortest ? "shortest" : "quickest", kTurnPasses, state.counters["ours_us"].value,
        state.counters["routino_us"].value, state.counters["ratio"].value);
}
BENCHMARK(BM_ByTurnsBesideRoutino)
    ->ArgName("shortest")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The contests of the run by the benchmarks' names: the data set, the reference, what is compared, ours,
// the reference's.
constexpr const char* kContests[][5] = {
    {"Monaco", "Routino", "route, snapping included (quickest)", "BM_Route/set:0",
     "BM_Routino/shortest:0/snapped:0"},
    {"Monaco", "Routino", "route, points snapped before (quickest)", "BM_RouteSnapped/set:0/shortest:0",
     "BM_Routino/shortest:0/snapped:1"},
    {"Monaco", "Routino", "route, points snapped before (shortest)", "BM_RouteSnapped/set:0/shortest:1",
     "BM_Routino/shortest:1/snapped:1"},
    {"Monaco", "Routino", "snapping, per point", "BM_Snap/set:0", "BM_RoutinoSnap"},
    {"10^6-link lattice", "plain Dijkstra", "route, points snapped before (quickest)",
     "BM_RouteSnapped/set:1/shortest:0", "BM_PlainDijkstraBetweenPairs"},
};

// Keeps each run's time per iteration, and prints at the end our time over the reference's in each
// contest.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations != 0 && !run.error_occurred) {
                m_micros[Plain(run.benchmark_name())] =
                    run.real_accumulated_time / double(run.iterations) * 1e6;
                m_cpuMicros[Plain(run.benchmark_name())] =
                    run.cpu_accumulated_time / double(run.iterations) * 1e6;
            }
    }

    // Wall time and processor time: on a machine busier than its cores, a single-threaded run waits for
    // a core, and only its processor time still compares the work.
    void PrintRatios() const {
        for (const auto& [where, reference, what, ours, theirs] : kContests) {
            const auto a = m_micros.find(ours), b = m_micros.find(theirs);
            const auto ac = m_cpuMicros.find(ours), bc = m_cpuMicros.find(theirs);
            if (a == m_micros.end() || b == m_micros.end() || b->second <= 0 || bc->second <= 0) continue;
            std::printf("%s %s: wall ours %.1f us, %s %.1f us, ours / %s %.2f; processor ours %.1f us, %s "
                        "%.1f us, ours / %s %.2f\n",
                        where, what, a->second, reference, b->second, reference, a->second / b->second,
                        ac->second, reference, bc->second, reference, ac->second / bc->second);
        }
    }

    // A run's wall time per iteration, microseconds; 0 when it did not run.
    double Micros(const std::string& name) const {
        const auto it = m_micros.find(name);
        return it == m_micros.end() ? 0.0 : it->second;
    }

private:
    // The name without the fixed iteration count.
    static std::string Plain(std::string name) {
        const size_t at = name.find("/iterations:");
        if (at != std::string::npos) name.erase(at, name.find('/', at + 1) - at);
        return name;
    }

    std::map<std::string, double> m_micros, m_cpuMicros;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    bench::PrintGoal("route on the 10^6-link lattice, points snapped before",
                     reporter.Micros("BM_RouteSnapped/set:1/shortest:0") / 1000.0, bench::Goal::kAtMost,
                     kLatticeRouteGoalMs, " ms");
    benchmark::Shutdown();
    return 0;
}
