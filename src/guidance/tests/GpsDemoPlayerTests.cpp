// The route demo: the player's sentences and queue, and guidance driving the demo's vehicle along a
// sketched route on a clock the test moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "gpsdata/NmeaParser.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/gpsmanager/GuidanceTick.h"
#include "guidance/tests/RoutedTownFixture.h"

namespace guidancetest {
namespace {

constexpr uint32_t kGenerousMs = 20000;
constexpr uint32_t kTickMs = 100;
constexpr double kMsHoursMiles = 1.0 / 3600000.0;
constexpr double kMetresPerMile = 1609.344;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

std::string ReadOne(GpsDemoPlayer& player, int32_t size = GpsDemoPlayer::kBufferBytes) {
    std::string buffer(size_t(size), '\0');
    const int32_t n = player.ReadSentence(reinterpret_cast<uint8_t*>(buffer.data()), size);
    return buffer.substr(0, size_t(n > 0 ? n : 0));
}

double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
    return GeoDistance(int32_t(std::lround(lon1 * 1e6)), int32_t(std::lround(lat1 * 1e6)),
                       int32_t(std::lround(lon2 * 1e6)), int32_t(std::lround(lat2 * 1e6)), 0) *
           kMetresPerMile;
}

class GpsDemoPlayerTest : public NavigatorMapTest {
protected:
    void SetUp() override {
        NavigatorMapTest::SetUp();
        Start();
        RouteToC();
        tripId = navigator->GetTrip()->Id();
        // Nothing left over from another test's demo.
        (void)GPSData::Instance().TakeSendOneFix();
    }
    void TearDown() override {
        GPSData::Instance().CloseType(kReceiverRouteDemo);
        platform::SetClock(nullptr);
        NavigatorMapTest::TearDown();
    }
    // The first RMC of a fresh simulation of the navigator's trip.
    std::string FirstRmc() {
        GpsSimulator simulator(navigator->GetTrip(), nullptr, nullptr);
        CWideString line;
        simulator.GetNextRmcSentence(line);
        return Narrow(line);
    }

    int32_t tripId = -1;
};

TEST_F(GpsDemoPlayerTest, WithoutARoutedTripNothingIsPrepared) {
    GpsDemoPlayer player(&GPSData::Instance());
    GpsPortConfig config;
    config.type = kReceiverRouteDemo;
    struct Case {
        const char* what;
        int32_t id;
    };
    // The navigator's own trip unrouted comes last.
    const Case cases[] = {{"no trip", -1}, {"a trip id no trip has", 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.valueA = c.id;
        EXPECT_EQ(player.Configure(&config, 1), 0);
        player.Open();
        EXPECT_FALSE(player.WaitOpened(0)) << "prepare answers -3";
        EXPECT_EQ(player.GetState(), 0);
        GPSData::Instance().RaiseSendOneFix();
        EXPECT_EQ(ReadOne(player), "");
        EXPECT_EQ(ReadOne(player), "") << "the signal queued nothing";
        player.Close();
    }
    EXPECT_EQ(player.IsConfigured(), 1) << "a trip id of 0 or more";
    config.valueA = -1;
    player.Configure(&config, 1);
    EXPECT_EQ(player.IsConfigured(), 0);
    navigator->GetTrip()->DiscardRoute(false);
    config.valueA = tripId;
    EXPECT_EQ(player.Configure(&config, 1), 0) << "an unrouted trip";
}

TEST_F(GpsDemoPlayerTest, TheSignalQueuesTheRoutesFirstSecondOnce) {
    GpsDemoPlayer player(&GPSData::Instance());
    GpsPortConfig config;
    config.type = kReceiverRouteDemo;
    config.valueA = tripId;
    ASSERT_EQ(player.Configure(&config, 1), 1);
    EXPECT_EQ(ReadOne(player), "") << "no signal, nothing";
    GPSData::Instance().RaiseSendOneFix();
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "") << "the read that takes the signal queues the pair";
    const std::string gsa = ReadOne(player);
    const std::string rmc = ReadOne(player);
    EXPECT_EQ(gsa, "$GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41*0F\r\n");
    EXPECT_EQ(rmc, FirstRmc());
    EXPECT_EQ(ReadOne(player), "") << "two signals, one pair";
    EXPECT_EQ(ReadOne(player), "");

    // The pair parses to a fix at the route's start.
    GpsParseTarget target;
    target.working.Reset();
    NmeaParser parser(target);
    ASSERT_EQ(parser.Parse(gsa.c_str(), int32_t(gsa.size()), true), 1);
    ASSERT_EQ(parser.Parse(rmc.c_str(), int32_t(rmc.size()), true), 1);
    EXPECT_EQ(target.working.quality.fixKind, kFix3D);
    EXPECT_EQ(target.working.utcTime, 100001);
    const GpsPosition& p = target.working.position;
    const StopRecord& start = navigator->GetTrip()->GetStop(0)->stop;
    EXPECT_LT(MetresBetween(SignedDegrees(p.latitude, p.latHemisphere),
                            SignedDegrees(p.longitude, p.lonHemisphere), start.Latitude * kMicro,
                            start.Longitude * kMicro),
              50.0);

    // A buffer shorter than a sentence gets its beginning; the rest of it is gone.
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "");
    EXPECT_EQ(ReadOne(player, 20), gsa.substr(0, 20));
    EXPECT_EQ(ReadOne(player), rmc);

    // Close empties the queue and clears the store's playback mark.
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "");
    GPSData::Instance().SetPlaybackOpen(true);
    player.Close();
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_NE(GPSData::Instance().HadFix(), kFixPlayback);
    EXPECT_EQ(ReadOne(player), "");
}

TEST_F(GpsDemoPlayerTest, ARerouteOrADeletedTripLeavesNoStaleSentence) {
    GpsDemoPlayer player(&GPSData::Instance());
    GpsPortConfig config;
    config.type = kReceiverRouteDemo;
    config.valueA = tripId;
    ASSERT_EQ(player.Configure(&config, 1), 1);
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "");
    // The trip starts elsewhere now: what was queued goes, the next signal gives the new start.
    CTrip* trip = navigator->GetTrip();
    trip->DeleteStop(0);
    trip->InsertStop(0, StopOn("AB", 0.6));
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    const std::string moved = FirstRmc();
    EXPECT_EQ(player.Resynchronise(), 1);
    EXPECT_EQ(ReadOne(player), "");
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "");
    (void)ReadOne(player);
    EXPECT_EQ(ReadOne(player), moved);
    // Without the trip, nothing at all.
    Trip_GetManager()->DeleteTrip(999);
    config.valueA = 999;
    player.Configure(&config, 1);
    GPSData::Instance().RaiseSendOneFix();
    EXPECT_EQ(ReadOne(player), "");
    EXPECT_EQ(ReadOne(player), "");
}

// The demo on the real reader thread, ticked on the test's clock: the vehicle starts at the route's
// start and moves each tick by the road's speed times the playback factor, matched to the route.
TEST_F(GpsDemoPlayerTest, GuidanceDrivesTheDemoAlongTheRoute) {
    testsupport::FakeClock clock(50000);
    platform::SetClock(&clock);
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    CTrip* trip = navigator->GetTrip();
    trip->SetGuidanceFlag(true);
    manager->SetGuidanceMode(GpsManager::kModeFollow);
    const StopRecord start = trip->GetStop(0)->stop;
    GpsDemoPlayer* player = Guidance_GetDemoPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(GPSData::Instance().StartRouteDemo(tripId, 0), 1);
    ASSERT_EQ(GPSData::Instance().GetActiveType(), kReceiverRouteDemo);
    ASSERT_TRUE(player->WaitDelivered(1, kGenerousMs));
    GuidanceTick report{};
    clock.Advance(kTickMs);
    manager->Update(&report);
    const PositionFix* first = state->GetLatestPosition();
    ASSERT_NE(first, nullptr);
    EXPECT_LT(
        MetresBetween(first->latitude, first->longitude, start.Latitude * kMicro, start.Longitude * kMicro),
        50.0);

    const double factor = GPSData::Instance().GetPlaybackSpeedFactor();
    EXPECT_EQ(factor, 3.0);
    double before = navigator->RouteDistance(Navigator::kNextStopDistance);
    int32_t steps = 0;
    // On Main Street, a straight run: the distance to go shrinks by speed x factor x tick.
    for (int n = 0; n < 10; ++n) {
        clock.Advance(kTickMs);
        manager->Update(&report);
        const PositionFix* newest = state->GetLatestPosition();
        ASSERT_NE(newest, nullptr);
        ASSERT_NE(newest->match.gridId, GpsRoadMatch::kNoGrid) << n;
        const int32_t roadClass = newest->match.words[0] % CTrip::kRoadClasses;
        const double mph = navigator->GetTrip()->GetRoadSpeed(CTrip::kRoadSpeed1Kind, roadClass) * factor;
        const double after = navigator->RouteDistance(Navigator::kNextStopDistance);
        EXPECT_NEAR(before - after, mph * kTickMs * kMsHoursMiles, 0.0005) << n;
        before = after;
        ++steps;
    }
    EXPECT_EQ(steps, 10);

    // A pause: the first step after it moves nothing.
    clock.Advance(10000);
    manager->Update(&report);
    EXPECT_NEAR(navigator->RouteDistance(Navigator::kNextStopDistance), before, 1e-6);

    // To the end of the route: every fix on the route, the trip's start kept, no re-route.
    ProgressHandle* progress = GPSData::Instance().GetPlaybackProgress();
    ASSERT_NE(progress, nullptr);
    int32_t ticks = 0;
    while (progress->GetPosition() < 100 && ticks < 2000) {
        clock.Advance(kTickMs);
        manager->Update(&report);
        const PositionFix* newest = state->GetLatestPosition();
        ASSERT_NE(newest, nullptr);
        ASSERT_NE(newest->match.gridId, GpsRoadMatch::kNoGrid) << ticks;
        ++ticks;
    }
    EXPECT_EQ(progress->GetPosition(), 100);
    EXPECT_LT(navigator->RouteDistance(Navigator::kNextStopDistance), 0.02);
    EXPECT_EQ(navigator->RerouteCount(), 0);
    const StopRecord& kept = navigator->GetTrip()->GetStop(0)->stop;
    EXPECT_EQ(kept.Latitude, start.Latitude);
    EXPECT_EQ(kept.Longitude, start.Longitude);

    // The beginning control puts it back at the start.
    EXPECT_EQ(state->MoveAlongRoute(0, 0.0, true), 1);
    ASSERT_TRUE(player->WaitDelivered(1, kGenerousMs));
    clock.Advance(kTickMs);
    manager->Update(&report);
    const PositionFix* again = state->GetLatestPosition();
    ASSERT_NE(again, nullptr);
    EXPECT_LT(
        MetresBetween(again->latitude, again->longitude, start.Latitude * kMicro, start.Longitude * kMicro),
        50.0);
}

// The recorder's moves of a played track go to the store as a seek, and only while a track plays.
TEST_F(GpsDemoPlayerTest, TrackMovesAreSeeksOnlyWhileATrackPlays) {
    (void)GPSData::Instance().TakePlaybackSeek();
    for (int32_t command : {1, 2, 3, 4})
        EXPECT_EQ(state->MoveAlongRoute(command, 10.0, true), 0) << command;
    EXPECT_EQ(GPSData::Instance().TakePlaybackSeek(), 0);
    EXPECT_EQ(state->MoveAlongRoute(7, 10.0, true), 0);
}

// The reader thread reads while the UI thread raises the signal, makes the sentences again and closes
// and reopens the player.
using GpsDemoPlayerConcurrentTest = GpsDemoPlayerTest;

TEST_F(GpsDemoPlayerConcurrentTest, TheUiThreadSignalsResynchronisesAndClosesWhileTheReaderReads) {
    GpsDemoPlayer* player = Guidance_GetDemoPlayer();
    ASSERT_NE(player, nullptr);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(GPSData::Instance().StartRouteDemo(tripId, 0), 1);
        for (int i = 0; i < 60; ++i) {
            if (i % 15 == 0) EXPECT_EQ(player->Resynchronise(), 1);
            GPSData::Instance().RaiseSendOneFix();
        }
        EXPECT_TRUE(player->WaitDelivered(1, kGenerousMs));
        EXPECT_EQ(player->GetState(), kReceiverRouteDemo);
        GPSData::Instance().CloseType(kReceiverRouteDemo);
        EXPECT_EQ(player->GetState(), 0);
    }
}

} // namespace
} // namespace guidancetest
