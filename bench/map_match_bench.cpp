// Map matching of a noisy drive across Monaco (the extract imported by the map-set importer; skipped
// without it): a car route from La Condamine to Monte Carlo's east end, driven one sample a second at
// its links' speeds, with 10 m and 5 degrees of Gaussian noise (seed 1), every grid in the cache.
// - ours: the fixes matched in order as guidance matches them (Link_CollectMatchCandidates with the
//   previous fix, then Link_ChooseMatch with the restrict, slow and fast rules);
// - the reference: Boost.Geometry's R-tree over every level-0 segment (packed once, outside the timing),
//   answering the 8 nearest segments of each fix, of which the one with the best sum of the same heading
//   term and distance term (one-way links only their way) is taken.
// Both are judged alike (tools/matchdrive/SimulatedDrive.h). Reported: microseconds a fix and the share on
// the true link, and "match/rtree time = <x>, share <ours> vs <rtree>".
//
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "BenchGoals.h"
#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "dqorutil/Polyline.h"
#include "grid/LinkBaseRecord.h"
#include "link/LinkShape.h"
#include "link/MapMatch.h"
#include "region/RegionTables.h"
#include "tools/matchdrive/SimulatedDrive.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;
using Entry = std::pair<Segment, uint32_t>;

constexpr GeoPoint kStops[] = {{7415500, 43727600}, {7433500, 43744500}};
constexpr double kNoiseMetres = 10.0;
constexpr double kNoiseDegrees = 5.0;
constexpr uint32_t kSeed = 1;
constexpr uint32_t kNearest = 8;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

struct SegmentInfo {
    GeoPoint a, b;
    uint32_t gridId;
    uint16_t link;
    uint32_t directions; // 1 along, 2 against
};

struct Drive {
    mapbench::DataSet* set = nullptr;
    region::RegionTables tables;
    NearestLinkSources sources;
    std::vector<DriveSegment> segments;
    std::vector<DriveSample> samples;
    std::vector<SegmentInfo> info;
    bgi::rtree<Entry, bgi::rstar<16>>* tree = nullptr;
    std::string error;
};

void Make(Drive& d) {
    d.set = mapbench::Serve("monaco", [&] { return mapbench::ImportMonaco("monaco", &d.error); });
    if (d.set == nullptr) return;
    d.set->Load(d.set->grids);
    d.tables.Load(region::RegionSettings::FromConfigStore());
    d.sources = {d.set->indexes.get(), d.set->manager.get(), &d.tables};
    if (RouteDrive({kStops[0], kStops[1]}, d.sources, &d.segments, &d.error) != 0) {
        d.set = nullptr;
        return;
    }
    d.samples = SampleDrive(d.segments, d.sources);
    AddDriveNoise(d.samples, kNoiseMetres, kNoiseDegrees, kSeed);
    // Every level-0 segment, packed.
    std::vector<Entry> entries;
    CDynArray<GeoPoint> line;
    for (uint32_t gridId : d.set->level0) {
        const GridRef grid = Link_OpenGrid(d.sources, gridId);
        const LinkBaseView links(grid);
        for (uint32_t l = 0; l < links.RecordCount(); ++l) {
            const uint32_t directions = links.Get(int32_t(l)).Directions();
            if (directions == 0 || Link_GetPolyline(grid, int32_t(l), line) < 2) continue;
            for (uint32_t i = 0; i + 1 < line.Count(); ++i) {
                const GeoPoint a = line[i];
                const GeoPoint b = line[i + 1];
                entries.push_back({Segment(Point(a.x, a.y), Point(b.x, b.y)), uint32_t(d.info.size())});
                d.info.push_back({a, b, gridId, uint16_t(l), directions});
            }
        }
    }
    d.tree = new bgi::rtree<Entry, bgi::rstar<16>>(entries.begin(), entries.end());
}

Drive& TheDrive() {
    static Drive drive;
    static const bool made = (Make(drive), true);
    (void)made;
    return drive;
}

// The better of the two directions of a segment for the fix, by the same heading and distance terms.
double ReferenceScore(const SegmentInfo& s, bool along, const DriveSample& fix, const MatchParams& params,
                      GeoPoint* foot) {
    const GeoPoint from = along ? s.a : s.b;
    const GeoPoint to = along ? s.b : s.a;
    const double dx = double(to.x - from.x) * std::cos(from.y * 1e-6 * kRadiansPerDegree);
    const double dy = double(to.y - from.y);
    const double angle = std::atan2(dy, dx);
    const double agreement =
        std::cos(3.14159265358979323846 / 2 - fix.seenHeading * kRadiansPerDegree - angle);
    const double distance =
        std::sqrt(NearestPointOnSegment(s.a.x, s.a.y, s.b.x, s.b.y, fix.seen.x, fix.seen.y, foot));
    const double ratio = (params.distanceRange - distance) / params.distanceRange;
    return params.headingWeight * agreement + (ratio > 0 ? params.distanceWeight * ratio : 0.0);
}

MatchTally MatchWithTree(const Drive& d) {
    using Clock = std::chrono::steady_clock;
    MatchTally tally;
    std::vector<Entry> nearest;
    for (const DriveSample& fix : d.samples) {
        const auto start = Clock::now();
        const MatchParams params = Link_GetMatchParams(fix.mph, 0);
        nearest.clear();
        d.tree->query(bgi::nearest(Point(fix.seen.x, fix.seen.y), kNearest), std::back_inserter(nearest));
        DriveMatch match;
        double best = -1e30;
        for (const Entry& e : nearest) {
            const SegmentInfo& s = d.info[e.second];
            for (bool along : {true, false}) {
                if ((s.directions & (along ? 1u : 2u)) == 0) continue;
                GeoPoint foot;
                const double score = ReferenceScore(s, along, fix, params, &foot);
                if (score <= best) continue;
                best = score;
                match = {true, s.gridId, s.link, along, foot};
            }
        }
        tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        TallyMatch(fix, d.segments, match, d.sources, &tally);
    }
    return tally;
}

struct Figures {
    double micros = 0;
    double share = 0;
};
Figures g_ours, g_tree;

void Report(benchmark::State& state, const MatchTally& t, Figures* figures) {
    state.counters["us/fix"] = t.MicrosPerFix();
    state.counters["true %"] = t.SharePercent();
    state.counters["fixes"] = t.fixes;
    figures->micros = t.MicrosPerFix();
    figures->share = t.SharePercent();
}

void BM_MatchOurs(benchmark::State& state) {
    const Drive& d = TheDrive();
    if (d.set == nullptr) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    MatchTally total;
    for (auto _ : state) {
        const MatchTally t = MatchDrive(d.samples, d.segments, d.sources, false);
        total.fixes += t.fixes;
        total.onTrueLink += t.onTrueLink;
        total.seconds += t.seconds;
    }
    Report(state, total, &g_ours);
}

void BM_MatchRtree(benchmark::State& state) {
    const Drive& d = TheDrive();
    if (d.set == nullptr) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    MatchTally total;
    for (auto _ : state) {
        const MatchTally t = MatchWithTree(d);
        total.fixes += t.fixes;
        total.onTrueLink += t.onTrueLink;
        total.seconds += t.seconds;
    }
    Report(state, total, &g_tree);
}

} // namespace

BENCHMARK(BM_MatchOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchRtree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_tree.micros > 0 && g_ours.micros > 0) {
        std::printf("ours %.2f us a fix, %.1f %% on the true link; R-tree %.2f us a fix, %.1f %%\n",
                    g_ours.micros, g_ours.share, g_tree.micros, g_tree.share);
        std::printf("match/rtree time = %.2f, share %.1f vs %.1f (goal: time at most 3, share at least the "
                    "R-tree's)\n",
                    g_ours.micros / g_tree.micros, g_ours.share, g_tree.share);
        bench::PrintGoal("match/rtree time", g_ours.micros / g_tree.micros, bench::Goal::kAtMost, 3.0);
        bench::PrintGoal("share on the true link over the R-tree's", g_ours.share - g_tree.share,
                         bench::Goal::kAtLeast, 0.0, " points");
    }
    benchmark::Shutdown();
    return 0;
}
