// A simulated drive over real data: a trip routed across Monaco (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0; monaco.osm.pbf of the project's shared data, imported once
// for the suite), its track written by the GPS simulation, read back by the NMEA parser and played back
// through the store. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "gpsdata/NmeaParser.h"
#include "link/NearestLink.h"
#include "testsupport/FakeClock.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"
#include "trip/tests/MonacoFixture.h"

namespace {

using platform::kWaitObject0;

constexpr uint32_t kGenerousMs = 20000;
// Where a simulated position may lie from the leg's shape: the steps are whole micro-degrees.
constexpr double kOnRouteMetres = 10.0;

struct Fix {
    int32_t time;
    RoutePoint position;
};

// Metres from p to the polyline, on a plane tangent at p (short distances only).
double MetresFromShape(RoutePoint p, const RoutePoint* shape, uint32_t count) {
    const double metresPerMicro = 0.111195;
    const double cosLat = std::cos(p.y * 1e-6 * M_PI / 180.0);
    double best = 1e12;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const double ax = (shape[i].x - p.x) * cosLat, ay = shape[i].y - p.y;
        const double bx = (shape[i + 1].x - p.x) * cosLat, by = shape[i + 1].y - p.y;
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? -(ax * dx + ay * dy) / length2 : 0.0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best * metresPerMicro;
}

// The map set's device folder and settings serve the GPS store as well: the track goes to its
// "\tracks\" folder.
class MonacoSimulationTest : public routetest::MonacoTest {
protected:
    void SetUp() override {
        routetest::MonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_trip = std::make_unique<CTrip>(1);
        // Fontvieille to the Casino of Monte Carlo.
        for (RoutePoint p : {RoutePoint{7415500, 43727600}, RoutePoint{7427700, 43739300}}) {
            StopRecord stop;
            ResetStopRecord(&stop);
            stop.Longitude = p.x;
            stop.Latitude = p.y;
            const NearestLinkSources sources{&s_set->Indexes(), &s_set->Manager(), s_tables};
            ASSERT_EQ(Link_GetNearestGridAndLinkDefault(stop, NearestLink::kLevel0, false, 0, false, sources),
                      NearestLink::kFound);
            m_trip->AppendStop(stop);
        }
        ASSERT_EQ(m_trip->RunRoute(nullptr, false, false), 0);
        m_leg = m_trip->GetLeg(0);
        ASSERT_NE(m_leg, nullptr);
        m_shapeCount = m_leg->GetShapePoints(&m_shape, RouteLeg::kShapePoints);
        ASSERT_GT(m_shapeCount, 10u);
        m_store = std::make_unique<GPSData>();
        m_store->AddRef();
        m_store->HadFix();
        // Set once the modules are up: starting them sets the data set's folders.
        CWideString folder;
        folder.AssignNarrow("\\tracks\\");
        ASSERT_EQ(GetConfigStore()->SetUserDirectory("LRGPSSaveDir", folder), 1);
        // Only now: starting the modules waits for the data set on the clock, which must be the real one.
        m_clock = std::make_unique<testsupport::FakeClock>(100000);
    }
    void TearDown() override {
        if (m_store) m_store->Release();
        m_store.reset();
        m_trip.reset();
        m_clock.reset();
        routetest::MonacoTest::TearDown();
    }
    GPSData& Store() { return *m_store; }
    static std::string ReadHost(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The fixes of a track file's RMC lines through the program's parser.
    std::vector<Fix> ParseTrack(const std::string& text) {
        GpsParseTarget target;
        target.working.Reset();
        target.working.quality.fixKind = kFix3D;
        NmeaParser parser(target);
        std::vector<Fix> fixes;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start + 1);
            start = end == std::string::npos ? text.size() : end + 1;
            if (line.compare(0, 6, "$GPRMC") != 0) continue;
            target.epochFlags = 0;
            EXPECT_EQ(parser.Parse(line.c_str(), int32_t(line.size()), true), 1) << line;
            const GpsPosition& p = target.working.position;
            fixes.push_back({target.working.utcTime,
                             {DegreesToMicro(SignedDegrees(p.longitude, p.lonHemisphere)),
                              DegreesToMicro(SignedDegrees(p.latitude, p.latHemisphere))}});
        }
        return fixes;
    }

    std::unique_ptr<testsupport::FakeClock> m_clock;
    std::unique_ptr<CTrip> m_trip;
    std::unique_ptr<GPSData> m_store;
    RouteLeg* m_leg = nullptr;
    const RoutePoint* m_shape = nullptr;
    uint32_t m_shapeCount = 0;
};

int32_t SecondsOfDay(int32_t hhmmss) {
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
}

TEST_F(MonacoSimulationTest, TheTrackFollowsTheRouteAndPlaysBackInOrder) {
    GpsSimulator simulator(m_trip.get(), u"\\tracks\\monaco.gps", nullptr);
    ASSERT_EQ(simulator.WriteTrackFile(nullptr, nullptr), 1);
    const std::vector<Fix> fixes = ParseTrack(ReadHost(s_set->Root() + "/tracks/monaco.gps"));
    ASSERT_GT(fixes.size(), 60u);
    // One fix a second for as long as the route's segments take (thousandths of an hour); the leg's own
    // time also counts the way from each stop to its road, which the vehicle does not drive.
    const RouteSegment* segments = nullptr;
    const uint32_t count = m_leg->GetSegments(&segments);
    double routeSeconds = 0.0;
    for (uint32_t i = 0; i < count; ++i)
        routeSeconds += std::abs(int32_t(segments[i].exitPosition) - int32_t(segments[i].entryPosition)) /
                        10000.0 * segments[i].linkTime * 3.6;
    EXPECT_NEAR(double(fixes.size()), routeSeconds, routeSeconds * 0.02);
    for (size_t i = 0; i < fixes.size(); ++i) {
        EXPECT_EQ(SecondsOfDay(fixes[i].time), 36001 + int32_t(i)) << i;
        EXPECT_LT(MetresFromShape(fixes[i].position, m_shape, m_shapeCount), kOnRouteMetres) << i;
    }

    // Played through the store, each RMC waits a third of a second at the default factor: at each wait
    // the fix is the one before, so the positions come out one by one, in order.
    GpsReceiver* playback = Store().FindReceiver(kReceiverTrackPlayback);
    ASSERT_NE(playback, nullptr);
    ASSERT_EQ(Store().StartTrackPlayback("monaco.gps"), 1);
    ASSERT_EQ(Store().GetReceiverState(kReceiverTrackPlayback), 2);
    std::vector<RoutePoint> played;
    while (played.size() + 1 < fixes.size()) {
        ASSERT_TRUE(m_clock->WaitForSleeperUntil(m_clock->NowMs() + 333, kGenerousMs)) << played.size();
        int32_t lat = 0, lon = 0;
        ASSERT_EQ(Store().GetPosition(&lat, &lon, nullptr), 1);
        played.push_back({lon, lat});
        m_clock->Advance(333);
    }
    Store().CloseGps();
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_NEAR(played[i].x, fixes[i].position.x, 1) << i;
        EXPECT_NEAR(played[i].y, fixes[i].position.y, 1) << i;
    }
}

} // namespace
