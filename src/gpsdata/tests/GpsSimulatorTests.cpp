// The GPS simulation over trips whose legs are stated here point by point: the sentences it writes,
// their pace along the segments and the track file.
#include "gpsdata/GpsSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/NmeaParser.h"
#include "trip/CTrip.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

namespace {

std::string Narrow(const CWideString& text) {
    std::string s;
    for (const char16_t* p = text.GetBuffer(); *p; ++p)
        s += char(*p);
    return s;
}

StopRecord StopAt(RoutePoint p) {
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = p.x;
    stop.Latitude = p.y;
    return stop;
}

// One segment of a stated leg: its points after the segment's first (shared with the one before) and
// its speed in miles per hour.
struct Stretch {
    std::vector<RoutePoint> points;
    double mph;
};

// A trip whose legs are routed along the given stretches, without any map.
class StatedTrip {
public:
    StatedTrip(RoutePoint start, const std::vector<std::vector<Stretch>>& legs) : trip(1) {
        trip.AppendStop(StopAt(start));
        RoutePoint at = start;
        std::vector<RouteLeg*> made;
        for (const std::vector<Stretch>& stretches : legs) {
            RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
            leg->shapePoints.Append(at);
            for (const Stretch& s : stretches) {
                RouteSegment segment{};
                segment.shapeIndex = uint16_t(leg->shapePoints.Count() - 1);
                // A link of 1000 thousandths of a mile driven in 1000 / mph thousandths of an hour.
                segment.linkLength = 1000;
                segment.linkTime = 1000.0 / s.mph;
                leg->segments.Append(segment);
                for (RoutePoint p : s.points)
                    leg->shapePoints.Append(p);
                at = s.points.back();
            }
            trip.AppendStop(StopAt(at));
            made.push_back(leg);
        }
        for (size_t i = 0; i < made.size(); ++i)
            trip.SetLeg(int32_t(i), made[i]);
        trip.SetRouted(!legs.empty());
    }
    CTrip trip;
};

struct Rmc {
    int32_t time;
    double lat, lon; // signed degrees
    double knots;
    double heading;
};

// Every RMC of the simulation through the program's own parser.
std::vector<Rmc> Drive(GpsSimulator& simulator, int32_t limit = 100000) {
    std::vector<Rmc> fixes;
    GpsParseTarget target;
    target.working.Reset();
    target.working.quality.fixKind = kFix3D;
    NmeaParser parser(target);
    CWideString line;
    while (int32_t(fixes.size()) < limit && simulator.GetNextRmcSentence(line)) {
        const std::string text = Narrow(line);
        EXPECT_EQ(parser.Parse(text.c_str(), int32_t(text.size()), true), 1) << text;
        const GpsPosition& p = target.working.position;
        fixes.push_back({target.working.utcTime, SignedDegrees(p.latitude, p.latHemisphere),
                         SignedDegrees(p.longitude, p.lonHemisphere), p.speed / NmeaParser::kMphPerKnot,
                         p.course});
    }
    return fixes;
}

class GpsSimulatorTest : public gpstest::GpsFixture {};

TEST_F(GpsSimulatorTest, SentencesAreWrittenAsGiven) {
    GpsSimulator simulator(nullptr, u"\\gps\\x.gps", nullptr);
    CWideString gsa;
    simulator.GetGsaSentence(gsa);
    // Its check value is 0x0F: two hexadecimal digits, as other GPS software reads them.
    EXPECT_EQ(Narrow(gsa), "$GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41*0F\r\n");
    struct Case {
        double seconds;
        RoutePoint position;
        double mph;
        double heading;
        std::string body; // the line without its check digits
    };
    const std::vector<Case> cases = {
        {36001,
         {7428000, 43743600},
         65.0,
         52.0,
         "$GPRMC,100001.000,A,4344.6160,N,00725.6800,E,56.483,52.0,010101,13,0,W"},
        // Past midnight the clock wraps.
        {90000,
         {-122250000, -33868800},
         30.0,
         180.0,
         "$GPRMC,010000.000,A,3352.1280,S,12215.0000,W,26.069,180.0,010101,13,0,W"},
    };
    for (const Case& c : cases) {
        char line[GpsSimulator::kLineBytes];
        GpsSimulator::FormatRmc(c.seconds, c.position, c.mph, c.heading, line, sizeof line);
        const std::string text = line;
        EXPECT_EQ(text.substr(0, text.find('*')), c.body);
        unsigned sum = 0;
        for (char ch : c.body.substr(1))
            sum ^= static_cast<unsigned char>(ch);
        char digits[8];
        std::snprintf(digits, sizeof digits, "*%02X\r\n", sum);
        EXPECT_EQ(text.substr(text.find('*')), digits);
    }
}

TEST_F(GpsSimulatorTest, HeadingIsTheDirectionOnTheGround) {
    struct Case {
        RoutePoint from, to;
        double heading;
    };
    const RoutePoint monaco{7428000, 43700000};
    const double lonPerLat = 1.0 / std::cos(43.7 * M_PI / 180.0);
    const std::vector<Case> cases = {
        {monaco, {monaco.x, monaco.y + 1000}, 0.0},
        {monaco, {monaco.x + 1000, monaco.y}, 90.0},
        {monaco, {monaco.x, monaco.y - 1000}, 180.0}, // not -180
        {monaco, {monaco.x - 1000, monaco.y}, 270.0},
        // North-east on the ground: a degree of longitude is shorter than one of latitude here. From the
        // raw differences this pair would read about 54 degrees.
        {monaco, {monaco.x + int32_t(std::lround(1000 * lonPerLat)), monaco.y + 1000}, 45.0},
        {monaco, monaco, 180.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GpsSimulator::PairHeading(c.from, c.to), c.heading, 0.5) << c.to.x << "," << c.to.y;
}

TEST_F(GpsSimulatorTest, ATripOfOneStopWritesTheGsaLineOnly) {
    m_dir.Write("gps/keep", "");
    CTrip trip(1);
    trip.AppendStop(StopAt({7428000, 43743600}));
    GpsSimulator simulator(&trip, u"\\gps\\one.gps", nullptr);
    EXPECT_EQ(simulator.LegCount(), 0);
    EXPECT_EQ(simulator.WriteTrackFile(nullptr, nullptr), 1);
    EXPECT_EQ(m_dir.Read("gps/one.gps"), "$GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41*0F\r\n");
    CWideString line;
    EXPECT_EQ(simulator.GetNextRmcSentence(line), 0);
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_EQ(GpsSimulator(nullptr, nullptr, nullptr).WriteTrackFile(u"\\gps\\none.gps", nullptr), 0);
}

TEST_F(GpsSimulatorTest, TheVehicleKeepsEachSegmentsSpeedOneSecondAtATime) {
    // About 0.69 mile north at 60 mph, then as far east at 30 mph.
    const RoutePoint start{7428000, 43700000};
    const RoutePoint north{7428000, 43710000};
    const RoutePoint east{7442000, 43710000};
    StatedTrip stated(start, {{{{north}, 60.0}, {{east}, 30.0}}});
    GpsSimulator simulator(&stated.trip, nullptr, nullptr);
    const std::vector<Rmc> fixes = Drive(simulator);
    ASSERT_GT(fixes.size(), 100u);
    const double northMiles = GeoDistance(start.x, start.y, north.x, north.y, kGeoUnitMiles);
    const double eastMiles = GeoDistance(north.x, north.y, east.x, east.y, kGeoUnitMiles);
    const double seconds = northMiles / 60.0 * 3600.0 + eastMiles / 30.0 * 3600.0;
    EXPECT_NEAR(double(fixes.size()), seconds, 3.0);
    EXPECT_EQ(fixes.front().time, 100001);
    for (size_t i = 1; i < fixes.size(); ++i) {
        const int32_t t = fixes[i].time, before = fixes[i - 1].time;
        // hhmmss one second on: the seconds, or a carry into the next minute.
        EXPECT_TRUE(t == before + 1 || (before % 100 == 59 && t == before + 41)) << before << " " << t;
    }
    const Rmc& first = fixes[5];
    const Rmc& later = fixes[fixes.size() - 5];
    EXPECT_NEAR(first.knots, 60.0 * GpsSimulator::kKnotsPerMph, 0.001);
    EXPECT_NEAR(first.heading, 0.0, 0.1);
    EXPECT_NEAR(first.lon, 7.428, 1e-6);
    EXPECT_NEAR(later.knots, 30.0 * GpsSimulator::kKnotsPerMph, 0.001);
    EXPECT_NEAR(later.heading, 90.0, 0.1);
    EXPECT_NEAR(later.lat, 43.71, 1e-6);
    EXPECT_GT(later.lon, first.lon);
}

TEST_F(GpsSimulatorTest, AShapeOfManyShortPairsTakesTheTimeOfItsLength) {
    // Sixty pairs of about three seconds each at 30 mph, as the dense shapes of real roads have.
    const RoutePoint start{7428000, 43700000};
    Stretch stretch{{}, 30.0};
    for (int i = 1; i <= 60; ++i)
        stretch.points.push_back({start.x, start.y + 360 * i});
    StatedTrip stated(start, {{stretch}});
    GpsSimulator simulator(&stated.trip, nullptr, nullptr);
    const std::vector<Rmc> fixes = Drive(simulator);
    const RoutePoint end = stretch.points.back();
    const double seconds = GeoDistance(start.x, start.y, end.x, end.y, kGeoUnitMiles) / 30.0 * 3600.0;
    EXPECT_NEAR(double(fixes.size()), seconds, 3.0);
}

TEST_F(GpsSimulatorTest, LegsFollowOneAnotherAndARoundTripDrivesItsLastLeg) {
    const RoutePoint a{7428000, 43700000}, b{7428000, 43702000}, c{7430000, 43702000};
    StatedTrip stated(a, {{{{b}, 40.0}}, {{{c}, 40.0}}});
    GpsSimulator simulator(&stated.trip, nullptr, nullptr);
    EXPECT_EQ(simulator.LegCount(), 2);
    const std::vector<Rmc> fixes = Drive(simulator);
    ASSERT_FALSE(fixes.empty());
    EXPECT_NEAR(fixes.back().lat, 43.702, 1e-5);
    EXPECT_GT(fixes.back().lon, 7.429);
    stated.trip.SetOption(TripOption::kRoundTrip, 1);
    EXPECT_EQ(GpsSimulator(&stated.trip, nullptr, nullptr).LegCount(), 3);
}

TEST_F(GpsSimulatorTest, EachLegIsDrivenOnlyAlongItsRoadNotOutToItsStops) {
    // As the router shapes a leg: from its start stop to the road, along the road, out to its end stop.
    // The road runs north; the stops lie about 0.1 mile either side of it.
    const RoutePoint road[] = {{7428000, 43700000}, {7428000, 43704000}, {7428000, 43708000}};
    const RoutePoint stops[] = {{7426000, 43700000}, {7430000, 43704000}, {7426000, 43708000}};
    CTrip trip(1);
    for (RoutePoint stop : stops)
        trip.AppendStop(StopAt(stop));
    for (int32_t i = 0; i < 2; ++i) {
        RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
        leg->startStop = StopAt(stops[i]);
        leg->endStop = StopAt(stops[i + 1]);
        for (RoutePoint p : {stops[i], road[i], road[i + 1], stops[i + 1]})
            leg->shapePoints.Append(p);
        RouteSegment segment{};
        segment.shapeIndex = 1;
        segment.linkLength = 1000;
        segment.linkTime = 1000.0 / 30.0;
        leg->segments.Append(segment);
        trip.SetLeg(i, leg);
    }
    trip.SetRouted(true);
    GpsSimulator simulator(&trip, nullptr, nullptr);
    const std::vector<Rmc> fixes = Drive(simulator);
    ASSERT_FALSE(fixes.empty());
    for (const Rmc& fix : fixes)
        EXPECT_NEAR(fix.lon, 7.428, 1e-6) << fix.time << " " << fix.lat;
    EXPECT_NEAR(fixes.back().lat, 43.708, 1e-4);
    const double seconds =
        GeoDistance(road[0].x, road[0].y, road[2].x, road[2].y, kGeoUnitMiles) / 30.0 * 3600.0;
    EXPECT_NEAR(double(fixes.size()), seconds, 3.0);
}

// The caller's progress: cancelled from the given question on (0: never).
int g_cancelFromAsk = 0;
int g_asks = 0;
int32_t ProgressCallback(int32_t code, int32_t, const char16_t*) {
    if (code != kProgressAskCancelled) return 0;
    return g_cancelFromAsk > 0 && ++g_asks >= g_cancelFromAsk ? 1 : 0;
}

TEST_F(GpsSimulatorTest, TheTrackFileHoldsTheSentencesWithTheProgressOfTheSegments) {
    const RoutePoint a{7428000, 43700000}, b{7428000, 43702000}, c{7430000, 43702000};
    StatedTrip stated(a, {{{{b}, 40.0}, {{c}, 40.0}}});
    ProgressHandle progress("SimulatorTest", &ProgressCallback);
    g_cancelFromAsk = g_asks = 0;
    GpsSimulator simulator(&stated.trip, u"\\gps\\drive.gps", &progress);
    ASSERT_EQ(simulator.WriteTrackFile(nullptr, nullptr), 1);
    const std::string file = m_dir.Read("gps/drive.gps");
    GpsSimulator again(&stated.trip, nullptr, nullptr);
    std::string expected;
    CWideString line;
    again.GetGsaSentence(line);
    expected += Narrow(line);
    while (again.GetNextRmcSentence(line))
        expected += Narrow(line);
    EXPECT_EQ(file, expected);
    // Two segments: the range; one advance per sentence, held within it.
    EXPECT_EQ(progress.GetProgress()->Range(), 2);
    EXPECT_EQ(progress.GetPosition(), 2);
    EXPECT_EQ(std::u16string(progress.GetProgress()->Title().GetBuffer()), u"Creating GPS Points...");
    // Cancelled at the second question: the GSA and two RMC lines.
    g_cancelFromAsk = 2;
    GpsSimulator cancelled(&stated.trip, u"\\gps\\cut.gps", &progress);
    ASSERT_EQ(cancelled.WriteTrackFile(nullptr, nullptr), 1);
    const std::string cut = m_dir.Read("gps/cut.gps");
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 3);
}

TEST_F(GpsSimulatorTest, TripsWriteTheirTrackThroughTheSimulation) {
    const RoutePoint a{7428000, 43700000}, b{7428000, 43702000};
    StatedTrip stated(a, {{{{b}, 40.0}}});
    Store().HadFix(); // the store, once started, is the trips' track writer
    ASSERT_NE(stated.trip.GetRouteTrackWriter(u"\\gps\\trip.gps", nullptr), nullptr);
    EXPECT_EQ(stated.trip.TrackWriter()->WriteTrack(u"\\gps\\trip.gps", 1.0, nullptr), 1);
    EXPECT_EQ(m_dir.Read("gps/trip.gps").substr(0, 7), "$GPGSA,");
}

TEST_F(GpsSimulatorTest, EndSegmentBoundsAreAtLeastTheSmallestSpanEachWay) {
    const RoutePoint a{7428000, 43700000}, b{7428100, 43700100}, c{7480000, 43760000}, d{7480050, 43760020};
    StatedTrip stated(a, {{{{b}, 40.0}, {{c}, 40.0}, {{d}, 40.0}}});
    RouteLeg* leg = stated.trip.GetLeg(0);
    Rect first{}, last{};
    RouteLeg_GetEndSegmentBounds(leg, 0, &first);
    RouteLeg_GetEndSegmentBounds(leg, 1, &last);
    for (const Rect& r : {first, last}) {
        EXPECT_GE(r.right - r.left, 10138);
        EXPECT_GE(r.bottom - r.top, 10138);
    }
    // Centred on the segment's points.
    EXPECT_NEAR((first.left + first.right) / 2.0, (a.x + b.x) / 2.0, 1.0);
    EXPECT_NEAR((last.top + last.bottom) / 2.0, (c.y + d.y) / 2.0, 1.0);
    // A long segment keeps its own extent.
    StatedTrip wide(a, {{{{c}, 40.0}}});
    Rect whole{};
    RouteLeg_GetEndSegmentBounds(wide.trip.GetLeg(0), 0, &whole);
    EXPECT_EQ(whole.left, a.x);
    EXPECT_EQ(whole.right, c.x);
    EXPECT_EQ(whole.top, a.y);
    EXPECT_EQ(whole.bottom, c.y);
}

} // namespace
