// Routes a driver would take, over real data: random pairs of points of car roads (ramps aside) of the
// Monaco and the Liechtenstein extracts (MonacoFixture.h), each stop placed exactly on a node of a road.
// A route must start and end on a link that passes through its stop's node; the shortest type must keep
// to the shortest legal length (PlainDijkstra::ShortestLegal: the same level-0 links, one-ways and turn
// restrictions, length only); no route may drive through a link closed to cars; and the quickest routes
// must take no longer in all, by the routes' own times, than the shortest ones; in the shortest route's
// text every roundabout line names its exit road. Pairs far from the reference are printed with what
// the route shows of the reason, and so are the pairs whose shortest route is quicker (the quickest type
// prices turns and road classes, which its time estimate does not), and the lines of 0.00 mi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MonacoFixture.h"
#include "PlainDijkstra.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/ManeuverText.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"

namespace {

constexpr int kPairs = 300;
constexpr uint32_t kSeed = 20260501;
constexpr double kOnRoadShare = 0.98;
constexpr double kMedianTolerance = 0.001;
constexpr double kMostTolerance = 0.01;
constexpr double kMostShare = 0.95;
constexpr double kFarTolerance = 0.05;
constexpr uint32_t kFerryClass = 5;
constexpr uint32_t kRampClass = 7;
constexpr uint32_t kMajorClassLimit = 4; // classes below it: motorways and divided highways
constexpr int kSharpDegrees = 120;
constexpr uint16_t kCarBit = 0x0001;

// A node of a car road, with every link that passes through it.
struct RoadPoint {
    int32_t x, y;
    std::vector<routetest::LinkPoint> on;
};

struct PairOutcome {
    int pairs = 0;
    int ends = 0;
    int endsOnRoad = 0;             // ends of routes on a link through the stop's node
    std::vector<double> departures; // shortest type against the reference
    int unconnected = 0;            // pairs no legal route joins
    int throughClosed = 0;          // routes that drive through a link closed to cars
    int quickerShortest = 0;        // pairs whose shortest route takes less time than the quickest
    int emptyInstructions = 0;      // instruction lines of 0.00 mi
    int unnamedExits = 0;           // roundabout lines naming no exit road, not at the route's end
    int forksAfterExits = 0;        // keeps or straights along the road a roundabout line named
    double shortestHours = 0, quickestHours = 0;
};

template <typename Extract> class RoutePairsTest : public routetest::ExtractLinkTest<Extract> {
protected:
    using Base = routetest::ExtractLinkTest<Extract>;

    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        if (!Base::s_set || !Base::s_error.empty()) return;
        s_plain = new routetest::PlainDijkstra(routetest::PlainDijkstra::Level0Grids(Base::s_set->Indexes()),
                                               Base::Open);
    }
    static void TearDownTestSuite() {
        delete s_plain;
        s_plain = nullptr;
        Base::TearDownTestSuite();
    }

    // Every node and shape point of the level-0 links open to cars, in a fixed order. Snapping never
    // offers a ramp (every caller leaves class 7 out), so no stop is put on one.
    static std::vector<RoadPoint> CarRoadPoints() {
        std::map<std::pair<int32_t, int32_t>, RoadPoint> points;
        for (uint32_t gridId : routetest::PlainDijkstra::Level0Grids(Base::s_set->Indexes())) {
            const GridRef grid = Base::s_set->Grid(gridId);
            const LinkBaseView bases(grid);
            const LinkRoutingView routing(grid);
            CDynArray<GeoPoint> shape;
            for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
                const LinkBaseRecord base = bases.Get(int32_t(l));
                if (base.Directions() == 0 || base.RoadClass() == kFerryClass ||
                    base.RoadClass() == kRampClass)
                    continue;
                if ((routing.Get(int32_t(l)).access & kCarBit) == 0) continue;
                const int32_t n = Link_GetPolyline(gridId, int32_t(l), shape);
                if (n < 2) continue;
                std::vector<double> along(size_t(n), 0.0);
                for (int32_t i = 1; i < n; ++i) {
                    const double dx =
                        (shape[i].x - shape[i - 1].x) * std::cos(shape[i].y * 1e-6 * M_PI / 180);
                    along[size_t(i)] =
                        along[size_t(i - 1)] + std::hypot(dx, double(shape[i].y - shape[i - 1].y));
                }
                for (int32_t i = 0; i < n; ++i) {
                    const double f = along.back() > 0 ? along[size_t(i)] / along.back() : 0.0;
                    RoadPoint& p = points[{shape[i].x, shape[i].y}];
                    p.x = shape[i].x;
                    p.y = shape[i].y;
                    p.on.push_back({gridId, int32_t(l), uint16_t(std::lround(f * 10000))});
                }
            }
        }
        std::vector<RoadPoint> out;
        for (auto& [key, p] : points)
            out.push_back(std::move(p));
        return out;
    }

    static bool Snap(const RoadPoint& p, StopRecord* out) {
        ResetStopRecord(out);
        out->Longitude = p.x;
        out->Latitude = p.y;
        const NearestLinkSources sources{&Base::s_set->Indexes(), &Base::s_set->Manager(), Base::s_tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    static bool Through(const RoadPoint& p, const RouteSegment& s) {
        for (const routetest::LinkPoint& l : p.on)
            if (l.gridId == s.gridId && l.link == int32_t(s.link)) return true;
        return false;
    }

    static bool ClosedToCars(const RouteSegment& s) {
        return (LinkRoutingView(Base::s_set->Grid(s.gridId)).Get(int32_t(s.link)).access & kCarBit) == 0;
    }

    // The first segment between the route's first and last links whose link is closed to cars, or -1;
    // a route may start or end on such roads, so the runs of them at its ends are left out.
    static int32_t ClosedInside(const RouteLeg& leg) {
        uint32_t first = 0, last = leg.segments.Count();
        while (first < last && ClosedToCars(leg.segments[first]))
            ++first;
        while (last > first && ClosedToCars(leg.segments[last - 1]))
            --last;
        for (uint32_t i = first; i < last; ++i)
            if (ClosedToCars(leg.segments[i])) return int32_t(i);
        return -1;
    }

    // Thousandths of a mile driven on links (the walks from the stops to the road left out).
    static double LinkDistance(const RouteLeg& leg) {
        double d = 0;
        for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
            const RouteSegment& s = leg.segments[i];
            d += std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * 0.0001 * s.linkLength;
        }
        return d;
    }

    // Why a shortest route is far from the reference, as far as the route and the reference show it:
    // where it starts and ends, its level plan, and the sharp moves of the reference at ramps and
    // between major roads, which the costs mark as restricted.
    static std::string Reason(const RouteLeg& leg, const std::vector<routetest::PlainLinkKey>& path,
                              const std::vector<bool>& along, bool startOn, bool endOn) {
        std::string why;
        if (!startOn) why += "starts on another road; ";
        if (!endOn) why += "ends on another road; ";
        int marked = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            const GridRef g0 = Base::s_set->Grid(path[k - 1].gridId), g1 = Base::s_set->Grid(path[k].gridId);
            const LinkAngleRecord a0 = LinkAngleView(g0).Get(path[k - 1].link);
            const LinkAngleRecord a1 = LinkAngleView(g1).Get(path[k].link);
            const int arriving = along[k - 1] ? 2 * a0.toHeading : (2 * a0.fromHeading + 180) % 360;
            const int leaving = along[k] ? 2 * a1.fromHeading : (2 * a1.toHeading + 180) % 360;
            const int turn = std::abs((leaving - arriving + 540) % 360 - 180);
            const uint32_t c0 = LinkBaseView(g0).Get(path[k - 1].link).RoadClass();
            const uint32_t c1 = LinkBaseView(g1).Get(path[k].link).RoadClass();
            const bool rampOrMajor =
                c0 == kRampClass || c1 == kRampClass || (c0 < kMajorClassLimit && c1 < kMajorClassLimit);
            if (turn >= kSharpDegrees && rampOrMajor) ++marked;
        }
        const SearchLevel* base = leg.searchLevels.Count() ? leg.searchLevels.GetAt(0) : nullptr;
        int outside = 0;
        for (const routetest::PlainLinkKey& k : path)
            if (base && base->NodeOfLink(k.gridId, k.link) < 0) ++outside;
        char text[200];
        std::snprintf(
            text, sizeof text,
            "%d sharp moves of the reference at a ramp or between major roads; a plan of %u levels, "
            "%d links of the reference outside its level 0",
            marked, leg.searchLevels.Count(), outside);
        return why + text;
    }

    static RouteLeg* Route(CTrip& trip, uint32_t type, const StopRecord& a, const StopRecord& b) {
        trip.SetOption(TripOption::kRouteType, int32_t(type));
        trip.AppendStop(a);
        trip.AppendStop(b);
        if (trip.RunRoute(nullptr, false, false) != 0) return nullptr;
        return trip.GetLeg(0);
    }

    // The shortest route's text. A roundabout line must name its exit road, unless the route ends on
    // the ring: a roundabout line followed by a line of its own onto the exit road said it twice. Lines
    // of 0.00 mi, and lines that go on along the road a roundabout's line just named by a keep or
    // straight ahead (a fork past the exit link's first 50 thousandths, or a real one), are printed.
    static void CheckInstructions(CTrip& trip, int pair, PairOutcome* out) {
        if (trip.BuildDirections(0) != 1) return;
        CWideString text;
        if (ManeuverText_FormatLeg(trip.Directions()->Maneuvers(), 0, false, nullptr, text) <= 0) return;
        const std::u16string lines(text.GetBuffer());
        int empty = 0, unnamedExits = 0, forks = 0;
        std::u16string exitRoad;
        for (size_t begin = 0, end; (end = lines.find(u'\n', begin)) != std::u16string::npos; begin = end + 1) {
            const std::u16string line = lines.substr(begin, end - begin);
            if (line.find(u" 0.00 mi") != std::u16string::npos) ++empty;
            if (!exitRoad.empty())
                for (const char16_t* on : {u"Keep right ", u"Keep left ", u"Straight "})
                    if (line.rfind(on + exitRoad + u"  ", 0) == 0) ++forks;
            exitRoad.clear();
            if (line.find(u"Roundabout") == std::u16string::npos) continue;
            const size_t onto = line.find(u" onto ");
            if (onto == std::u16string::npos) {
                if (lines.find(u" mi ", end) != std::u16string::npos) ++unnamedExits;
                continue;
            }
            exitRoad = line.substr(onto + 6, line.find(u"  ", onto) - onto - 6);
            if (exitRoad == u"Unnamed Road") exitRoad.clear(); // two in a row are often two roads
        }
        out->emptyInstructions += empty;
        out->unnamedExits += unnamedExits;
        out->forksAfterExits += forks;
        if (empty || unnamedExits || forks)
            std::printf("pair %3d: %d lines of 0.00 mi, %d roundabouts naming no exit, %d forks after an exit in\n%s",
                        pair, empty, unnamedExits, forks, std::string(lines.begin(), lines.end()).c_str());
    }

    void RunPairs() {
        const std::vector<RoadPoint> points = CarRoadPoints();
        ASSERT_GT(points.size(), 2u * kPairs);
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
        PairOutcome out;
        int far = 0;
        for (int i = 0; i < kPairs; ++i) {
            const RoadPoint& pa = points[pick(random)];
            const RoadPoint& pb = points[pick(random)];
            StopRecord a, b;
            ASSERT_TRUE(Snap(pa, &a) && Snap(pb, &b)) << "pair " << i;
            std::vector<routetest::PlainLinkKey> path;
            std::vector<bool> along;
            const double reference = s_plain->ShortestLegal(pa.on, pb.on, &path, &along);
            if (reference < 0) {
                // A node no car can leave or reach (a one-way street cut off at the extract's edge).
                ++out.unconnected;
                continue;
            }
            CTrip shortestTrip(1), quickestTrip(1);
            const RouteLeg* shortest = Route(shortestTrip, TripRouteType::kShortest, a, b);
            const RouteLeg* quickest = Route(quickestTrip, TripRouteType::kQuickest, a, b);
            ASSERT_NE(shortest, nullptr) << "pair " << i;
            ASSERT_NE(quickest, nullptr) << "pair " << i;
            if (shortest->segments.Count() == 0 || quickest->segments.Count() == 0)
                continue; // next to each other
            ++out.pairs;
            bool shortestOn[2] = {};
            for (const RouteLeg* leg : {shortest, quickest}) {
                const bool startOn = Through(pa, leg->segments[0]);
                const bool endOn = Through(pb, leg->segments[leg->segments.Count() - 1]);
                out.ends += 2;
                out.endsOnRoad += int(startOn) + int(endOn);
                if (leg == shortest) shortestOn[0] = startOn, shortestOn[1] = endOn;
                const int32_t closed = ClosedInside(*leg);
                if (closed < 0) continue;
                ++out.throughClosed;
                const RouteSegment& s = leg->segments[uint32_t(closed)];
                std::printf("pair %3d: the %s route drives through link %u of grid %08x, closed to cars\n", i,
                            leg == shortest ? "shortest" : "quickest", s.link, s.gridId);
            }
            CheckInstructions(shortestTrip, i, &out);
            out.shortestHours += shortest->time * 0.001;
            out.quickestHours += quickest->time * 0.001;
            if (shortest->time < quickest->time) {
                ++out.quickerShortest;
                std::printf(
                    "pair %3d %.6f,%.6f %.6f,%.6f: the shortest route takes %d, the quickest %d thousandths "
                    "of an hour (%d and %d thousandths of a mile)\n",
                    i, pa.y * 1e-6, pa.x * 1e-6, pb.y * 1e-6, pb.x * 1e-6, shortest->time, quickest->time,
                    shortest->distance, quickest->distance);
            }

            const double routed = LinkDistance(*shortest);
            const double departure = reference > 0 ? (routed - reference) / reference : 0;
            out.departures.push_back(departure);
            if (departure > kFarTolerance) {
                ++far;
                std::printf(
                    "pair %3d %.6f,%.6f %.6f,%.6f: %.0f against %.0f thousandths of a mile (%+.1f %%): %s\n",
                    i, pa.y * 1e-6, pa.x * 1e-6, pb.y * 1e-6, pb.x * 1e-6, routed, reference, 100 * departure,
                    Reason(*shortest, path, along, shortestOn[0], shortestOn[1]).c_str());
            }
        }
        ASSERT_GT(out.pairs, kPairs / 2);
        std::vector<double> sorted = out.departures;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        const double within = double(std::count_if(sorted.begin(), sorted.end(),
                                                   [](double d) { return d <= kMostTolerance; })) /
                              double(sorted.size());
        const double onRoad = double(out.endsOnRoad) / double(out.ends);
        std::printf(
            "%d pairs routed (%d not connected): %.1f %% of the ends on the stop's road; shortest type "
            "against the reference: median %+.3f %%, %.1f %% within 1 %%, %d over 5 %%, worst %+.1f %%; "
            "quickest routes %.2f h in all, shortest %.2f h, %d shortest routes quicker; %d instructions of "
            "0.00 mi, %d roundabouts naming no exit, %d forks after an exit\n",
            out.pairs, out.unconnected, 100 * onRoad, 100 * median, 100 * within, far, 100 * sorted.back(),
            out.quickestHours, out.shortestHours, out.quickerShortest, out.emptyInstructions,
            out.unnamedExits, out.forksAfterExits);
        EXPECT_GE(onRoad, kOnRoadShare);
        EXPECT_LE(median, kMedianTolerance);
        EXPECT_GE(within, kMostShare);
        EXPECT_EQ(out.throughClosed, 0);
        EXPECT_EQ(out.unnamedExits, 0);
        EXPECT_LE(out.quickestHours, out.shortestHours);
    }

    static inline routetest::PlainDijkstra* s_plain = nullptr;
};

using MonacoPairsTest = RoutePairsTest<routetest::MonacoExtract>;
using LiechtensteinPairsTest = RoutePairsTest<routetest::LiechtensteinExtract>;

TEST_F(MonacoPairsTest, RoutesKeepToTheStopsRoadsAndTheShortestLegalLength) {
    RunPairs();
}

TEST_F(LiechtensteinPairsTest, RoutesKeepToTheStopsRoadsAndTheShortestLegalLength) {
    RunPairs();
}

// The two crossings of Monaco that drove through France: the shortest legal way is 3.74 km through
// Boulevard d'Italie and Rue Victor Hugo, and 2.86 km for the second.
TEST_F(MonacoPairsTest, CrossingsOfMonacoStayInMonaco) {
    struct Case {
        RoadPoint from, to;
        double kilometres;
    } cases[] = {
        {{7430320, 43746811, {}}, {7412112, 43740313, {}}, 4.0},
        {{7436434, 43750384, {}}, {7423520, 43744227, {}}, 3.1},
    };
    for (const Case& c : cases) {
        StopRecord a, b;
        ASSERT_TRUE(Snap(c.from, &a) && Snap(c.to, &b));
        for (const uint32_t type : {TripRouteType::kShortest, TripRouteType::kQuickest}) {
            CTrip trip(1);
            const RouteLeg* leg = Route(trip, type, a, b);
            ASSERT_NE(leg, nullptr);
            EXPECT_LT(LinkDistance(*leg) * 1.609344 * 0.001, c.kilometres) << "route type " << type;
        }
    }
}

} // namespace
