// Routes over real data: OpenStreetMap data of Monaco (monaco.osm.pbf in the project's shared data, as
// published in the test data of a public routing engine; OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0), imported with the map-set importer, installed and read back
// through the grid readers, the stops snapped by the Link module. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "MonacoFixture.h"
#include "PlainDijkstra.h"
#include "TripFixture.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridModule.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"

namespace {

// Monte Carlo, La Condamine, Monaco-Ville and Fontvieille with their neighbours (micro-degrees).
constexpr int32_t kWest = 7400000;
constexpr int32_t kEast = 7440000;
constexpr int32_t kSouth = 43727000;
constexpr int32_t kNorth = 43752000;
constexpr int kPairs = 200;
constexpr uint32_t kSeed = 20261215;
constexpr double kShortestTolerance = 0.01;

// The extract imported and installed once for the suite, with the plain search over its level-0 grids.
class MonacoRouteTest : public routetest::MonacoTest {
protected:
    static void SetUpTestSuite() {
        routetest::MonacoTest::SetUpTestSuite();
        if (!s_set || !s_error.empty()) return;
        s_plain = new routetest::PlainDijkstra(routetest::PlainDijkstra::Level0Grids(s_set->Indexes()), Open);
    }
    static void TearDownTestSuite() {
        delete s_plain;
        s_plain = nullptr;
        routetest::MonacoTest::TearDownTestSuite();
    }

    static bool Snap(int32_t x, int32_t y, StopRecord* out) {
        ResetStopRecord(out);
        out->Longitude = x;
        out->Latitude = y;
        const NearestLinkSources sources{&s_set->Indexes(), &s_set->Manager(), s_tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    // Random pairs of snapped points in the built-up box, the same on every run.
    static std::vector<std::pair<StopRecord, StopRecord>> Pairs(int n) {
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<int32_t> x(kWest, kEast), y(kSouth, kNorth);
        std::vector<std::pair<StopRecord, StopRecord>> pairs;
        while (int(pairs.size()) < n) {
            StopRecord a, b;
            const int32_t ax = x(random), ay = y(random), bx = x(random), by = y(random);
            if (Snap(ax, ay, &a) && Snap(bx, by, &b)) pairs.emplace_back(a, b);
        }
        return pairs;
    }

    // The route's links from their rows: each segment must leave its link where the next one enters
    // its own, and only the ends may stop inside a link.
    static void ExpectConnected(const RouteLeg& leg, int pair) {
        CDynArray<GeoPoint> points;
        GeoPoint previousExit{0, 0};
        for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
            const RouteSegment& s = leg.segments[i];
            ASSERT_EQ(s.gridId >> 30, 0u) << "pair " << pair << " segment " << i << " is a level-0 link";
            ASSERT_GT(Link_GetPolyline(s.gridId, s.link, points), 0) << "pair " << pair;
            const GeoPoint first = points[0], last = points[points.Count() - 1];
            const GeoPoint entry = s.forward ? first : last;
            const GeoPoint exit = s.forward ? last : first;
            if (i > 0) {
                EXPECT_EQ(s.entryPosition, s.forward ? 0 : 10000) << "pair " << pair << " segment " << i;
                EXPECT_TRUE(entry.x == previousExit.x && entry.y == previousExit.y)
                    << "pair " << pair << ": segment " << i << " does not begin where segment " << i - 1 << " ends";
            }
            if (i + 1 < leg.segments.Count()) {
                EXPECT_EQ(s.exitPosition, s.forward ? 10000 : 0) << "pair " << pair << " segment " << i;
            }
            previousExit = exit;
        }
    }

    // Thousandths of a mile driven on links (the stops' snap stubs left out).
    static double LinkDistance(const RouteLeg& leg) {
        double d = 0;
        for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
            const RouteSegment& s = leg.segments[i];
            d += std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * 0.0001 * s.linkLength;
        }
        return d;
    }

    static inline routetest::PlainDijkstra* s_plain = nullptr;
};

TEST_F(MonacoRouteTest, RandomPairsAllRouteOverConnectedLinks) {
    const auto pairs = Pairs(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        CTrip trip(1);
        trip.AppendStop(pairs[size_t(i)].first);
        trip.AppendStop(pairs[size_t(i)].second);
        ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0) << "pair " << i;
        ASSERT_TRUE(trip.IsRouted());
        const RouteLeg* leg = trip.GetLeg(0);
        ASSERT_NE(leg, nullptr);
        if (leg->CompareWithAirDistance()) continue; // the stops are next to each other
        ASSERT_GT(leg->segments.Count(), 0u) << "pair " << i;
        EXPECT_GT(leg->distance, 0) << "pair " << i;
        EXPECT_GT(leg->time, 0) << "pair " << i;
        ExpectConnected(*leg, i);
    }
}

// A route whose checks (a penalised or ferry stretch entered again) fail at every level higher falls
// back to the plain route: the leg then holds what a plain search of its own gives, segment for segment,
// with its totals and its single level, and none of the higher plans' levels.
TEST_F(MonacoRouteTest, AFallBackToThePlainRouteIsWhatThePlainSearchGives) {
    const auto pairs = Pairs(kPairs);
    int fellBack = 0;
    for (int i = 0; i < kPairs; ++i) {
        const StopRecord& a = pairs[size_t(i)].first;
        const StopRecord& b = pairs[size_t(i)].second;
        CTrip trip(1);
        trip.AppendStop(a);
        trip.AppendStop(b);
        ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0) << "pair " << i;
        const RouteLeg* leg = trip.GetLeg(0);
        ASSERT_NE(leg, nullptr);
        if (!leg->ReentersPenalised() && !leg->ReentersClass5()) continue;
        ++fellBack;

        CTrip alone(1);
        alone.AppendStop(a);
        alone.AppendStop(b);
        RouteLeg plain(&a, &b);
        ASSERT_EQ(plain.Run(alone, nullptr, false, false), RouteLeg::kRunDone) << "pair " << i;
        ASSERT_EQ(leg->segments.Count(), plain.segments.Count()) << "pair " << i;
        for (uint32_t k = 0; k < plain.segments.Count(); ++k) {
            const RouteSegment& got = leg->segments[k];
            const RouteSegment& want = plain.segments[k];
            EXPECT_TRUE(got.gridId == want.gridId && got.link == want.link && got.forward == want.forward &&
                        got.node == want.node && got.entryPosition == want.entryPosition &&
                        got.exitPosition == want.exitPosition && got.turnCode == want.turnCode &&
                        got.linkTime == want.linkTime && got.penalised == want.penalised &&
                        got.complete == want.complete)
                << "pair " << i << " segment " << k;
        }
        EXPECT_EQ(leg->distance, plain.distance) << "pair " << i;
        EXPECT_EQ(leg->time, plain.time) << "pair " << i;
        EXPECT_EQ(leg->lowestLevel, 0u) << "pair " << i;
        ASSERT_EQ(leg->searchLevels.Count(), 1u) << "pair " << i;
        EXPECT_EQ(leg->levelStatuses.ValueAt(0, 0), RouteLeg::kLevelFalling) << "pair " << i;
        EXPECT_EQ(leg->searchLevels.GetAt(0)->GridIds().Count(),
                  plain.searchLevels.GetAt(0)->GridIds().Count())
            << "pair " << i;
    }
    std::printf("%d of %d routes fell back to the plain route\n", fellBack, kPairs);
    EXPECT_GT(fellBack, 0);
}

// A leg judged walled in by a penalised stretch is one no search higher up can route past the check:
// each search the retries would make, one level higher at a time and once more at the top, still
// enters the penalised stretch again. Monaco-Ville's streets behind their restricted entries give such
// legs.
TEST_F(MonacoRouteTest, AWalledInLegFailsThePenalisedCheckAtEveryLevel) {
    // Few legs are walled in: more pairs than the other tests take.
    constexpr int kWalledPairs = 5 * kPairs;
    const auto pairs = Pairs(kWalledPairs);
    // The verdict reads the graphs a search leaves, which the trip manager keeps.
    const triptest::TripModuleHeld held;
    ASSERT_NE(Trip_GetManager(), nullptr);
    int walled = 0, failing = 0;
    for (int i = 0; i < kWalledPairs; ++i) {
        const StopRecord& a = pairs[size_t(i)].first;
        const StopRecord& b = pairs[size_t(i)].second;
        CTrip trip(1);
        trip.AppendStop(a);
        trip.AppendStop(b);
        RouteLeg leg(&a, &b);
        if (leg.Run(trip, nullptr, false, false) != RouteLeg::kRunDone) continue; // stops side by side
        if (!leg.ReentersPenalised() || leg.ReentersClass5()) continue;
        ++failing;
        if (!leg.PenalisedStretchUnavoidable(trip)) continue;
        ++walled;
        for (bool keepLevel = false;;) {
            const int32_t r = leg.Run(trip, nullptr, true, keepLevel);
            if (r != RouteLeg::kRunDone) break;
            EXPECT_TRUE(leg.ReentersPenalised()) << "pair " << i << " level " << std::hex << leg.lowestLevel;
            if (leg.lowestLevel >= RouteLeg::kTopLevel) {
                if (keepLevel) break;
                keepLevel = true;
            }
        }
    }
    std::printf("%d of the %d legs failing the penalised check are walled in\n", walled, failing);
    EXPECT_GT(walled, 0);
}

// The shortest route against the plain shortest distance between the same two link points (the
// candidates the route starts and ends on). The route's costs are not its length alone: each turn has
// its price, local and ferry links theirs, and a link closed to the trip's vehicle a penalty of a
// million, while the reference drives every open link and turn alike. So the route may be longer, but
// never shorter; the reference's path must lie inside the grids the plan gave the search; and most
// routes are within one per cent of it. Each departure is printed with its kind.
TEST_F(MonacoRouteTest, ShortestRoutesKeepToThePlainShortestDistance) {
    const auto pairs = Pairs(kPairs);
    std::vector<double> departures;
    int penalised = 0;
    for (int i = 0; i < kPairs; ++i) {
        const StopRecord& a = pairs[size_t(i)].first;
        const StopRecord& b = pairs[size_t(i)].second;
        CTrip trip(1);
        trip.SetOption(TripOption::kRouteType, int32_t(TripRouteType::kShortest));
        trip.AppendStop(a);
        trip.AppendStop(b);
        ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0) << "pair " << i;
        const RouteLeg* leg = trip.GetLeg(0);
        if (leg->segments.Count() == 0) continue;
        const int32_t from = leg->StartCandidateUsed(RouteCostParams::kSearchBackward);
        const int32_t to = leg->EndCandidateUsed(RouteCostParams::kSearchBackward);
        ASSERT_GE(from, 0) << "pair " << i;
        ASSERT_GE(to, 0) << "pair " << i;
        std::vector<routetest::PlainLinkKey> path;
        const double plain = s_plain->Shortest({uint32_t(a.Grid[from]), a.Link[from], a.Percent[from]},
                                               {uint32_t(b.Grid[to]), b.Link[to], b.Percent[to]}, &path);
        ASSERT_GE(plain, 0) << "pair " << i << " is connected for the reference too";
        const double routed = LinkDistance(*leg);
        EXPECT_GE(routed, plain - 0.5) << "pair " << i << " is shorter than the shortest";

        // The reference's links on the level the route was searched on, and what the route pays for them.
        const SearchLevel* level = leg->searchLevels.GetAt(0);
        ASSERT_NE(level, nullptr);
        bool pricedAbove = false;
        for (const routetest::PlainLinkKey& k : path) {
            const int32_t node = level->NodeOfLink(k.gridId, k.link);
            ASSERT_GE(node, 0) << "pair " << i << ": the plan left out link " << k.link << " of grid " << k.gridId;
            const int32_t length = std::max(1, level->LinkLengths()[node]);
            if (level->PenaltyBits()[node] != 0 || level->ForwardCosts()[node] > 2 * length + 1 ||
                level->ReverseCosts()[node] > 2 * length + 1)
                pricedAbove = true;
        }
        penalised += pricedAbove;
        const double departure = plain > 0 ? (routed - plain) / plain : 0;
        departures.push_back(departure);
        if (departure > 1e-6)
            std::printf("pair %3d: %7.1f against %7.1f thousandths of a mile, %+7.3f %%: %s\n", i, routed, plain,
                        100 * departure,
                        pricedAbove ? "the shortest path crosses a penalised or ferry link"
                                    : "turn prices, class factors or a forbidden turn");
    }
    ASSERT_FALSE(departures.empty());
    std::vector<double> sorted = departures;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto within = std::count_if(sorted.begin(), sorted.end(), [](double d) { return d <= kShortestTolerance; });
    std::printf("%zu routes: %td within 1 %%, median %+.3f %%, worst %+.3f %%; %d cross a penalised link\n",
                sorted.size(), within, 100 * median, 100 * sorted.back(), penalised);
    EXPECT_LE(median, kShortestTolerance);
}

} // namespace
