// The guidance tick over the program's fix store, fed whole NMEA sentences as an SDK client feeds them;
// ticks run on a clock that moves only when told (sleeps of the modules pass at once).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "DirtyMapPort.h"
#include "GuidanceFixture.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/LastFix.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/ReproInput.h"

using namespace guidancetest;

namespace {

// The sentence with its check digits (XOR of the characters between "$" and "*") and CR LF.
std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void Feed(const std::string& body) {
    const std::string s = Nmea(body);
    GPSData::Instance().FeedSentence(s.c_str(), int32_t(s.size()));
}

void FeedFix(int second) {
    char rmc[120];
    std::snprintf(rmc, sizeof rmc, "GPRMC,1000%02d,A,4343.8000,N,00725.0000,E,020.0,090.0,010101,,", second % 60);
    Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
    Feed(rmc);
}

class GuidanceTickTest : public GuidanceTest {
protected:
    void SetUp() override {
        GuidanceTest::SetUp();
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        GPSData::Instance().MarkSdkFed();
        m_manager = Guidance_GetGpsManager();
        ASSERT_NE(m_manager, nullptr);
        m_manager->tick.reopenReceiver = 0; // no receiver to open here
        // Whatever earlier tests left in the store goes with this tick.
        Tick();
        m_manager->tick = GpsTickState{};
        m_manager->tick.reopenReceiver = 0;
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        GuidanceTest::TearDown();
    }
    const GuidanceTick& Tick() {
        testsupport::NoWaitClock::Instance().SleepMs(100);
        m_manager->Update(&m_report);
        return m_report;
    }

    GpsManager* m_manager = nullptr;
    GuidanceTick m_report{};
};

// Without data: the ten-second mark on ticks 100 and 200, the fix lost long after 80 ticks and timed
// out after 100; the first data afterwards regains the fix once.
TEST_F(GuidanceTickTest, LostAndRegainedOnTheTickCount) {
    for (int n = 1; n <= 200; ++n) {
        const GuidanceTick& r = Tick();
        EXPECT_EQ(r.tenSecondMark, n == 100 || n == 200 ? 1 : 0) << n;
        EXPECT_EQ(r.changeFlags, 0u) << n;
        EXPECT_EQ(m_manager->tick.lostForLong, n >= 80 ? 1 : 0) << n;
        if (n == 99) m_manager->tick.fixLost = 0; // as if a fix had come before
        if (n == 100) {
            EXPECT_EQ(r.noFix, 1);
        }
    }
    EXPECT_EQ(m_manager->tick.fixLost, 1);
    FeedFix(1);
    const GuidanceTick& back = Tick();
    EXPECT_EQ(back.fixRegained, 1);
    EXPECT_EQ(back.noFix, 0);
    EXPECT_EQ(back.positionChanged, 1);
    EXPECT_EQ(back.noDestination, 1) << "the navigator's trip has no stops";
    FeedFix(2);
    EXPECT_EQ(Tick().fixRegained, 0) << "once";
    EXPECT_EQ(m_manager->tick.fixLost, 0);
}

// A position whose fix kind has gone to 0 by the time of the tick reports no position.
TEST_F(GuidanceTickTest, AKindZeroFixNeverLeavesPositionChanged) {
    FeedFix(3);
    Feed("GPGSA,A,1,,,,,,,,,,,,,,,");
    const GuidanceTick& r = Tick();
    EXPECT_TRUE(r.changeFlags & GPSFIX_POSITION);
    EXPECT_EQ(r.positionChanged, 0);
    EXPECT_EQ(r.positionWithoutFix, 1);
}

// A place reader answering one fixed offset (or nothing when the offset is negative infinity).
float g_zoneHours = 0.0f;
int g_zoneReads = 0;
int FixedZone(int32_t, int32_t, char16_t* state, int32_t capacity, float* hours) {
    ++g_zoneReads;
    if (capacity > 2) {
        state[0] = u'M';
        state[1] = u'C';
        state[2] = 0;
    }
    if (std::isinf(g_zoneHours) && g_zoneHours < 0) return 0;
    *hours = g_zoneHours;
    return 1;
}

// The zone is looked up on the forced first check, then once every 256 positions; without map data
// the geocoder finds no place (-1).
TEST_F(GuidanceTickTest, TheTimeZoneIsCheckedOnTheFirstAndThe257thPosition) {
    EXPECT_EQ(m_manager->UpdateCurrentTimeZone(true), -1);
    for (int n = 2; n <= 256; ++n)
        ASSERT_EQ(m_manager->UpdateCurrentTimeZone(false), 0) << n;
    EXPECT_EQ(m_manager->UpdateCurrentTimeZone(false), -1) << "the 257th";
    EXPECT_EQ(m_manager->UpdateCurrentTimeZone(false), 0);
    EXPECT_EQ(m_manager->GetDestinationTimeOffset(), 0) << "unknown zones shift nothing";

    m_manager->zoneReader = FixedZone;
    g_zoneHours = 1.0f;
    g_zoneReads = 0;
    EXPECT_EQ(m_manager->UpdateCurrentTimeZone(true), 1);
    EXPECT_EQ(m_manager->timeZone.currentOffset, 60);
    for (int n = 2; n <= 256; ++n)
        ASSERT_EQ(m_manager->UpdateCurrentTimeZone(false), 0) << n;
    EXPECT_EQ(g_zoneReads, 1) << "no look-up between the checks";
    m_manager->zoneReader = Guidance_ReadPlaceZone;
}

TEST_F(GuidanceTickTest, APlaceOffsetBecomesMinutesUnlessItIsOutOfRange) {
    struct Case {
        float hours;
        int32_t minutes;
    } const cases[] = {
        {1.0f, 60},
        {-5.5f, -330},
        {5.75f, 345},
        {0.0f, 0},
        {13.9f, 834},
        {14.0f, 1440},
        {99.0f, 1440},
        {std::nanf(""), 1440},
        {-std::numeric_limits<float>::infinity(), 1440}, // no place found
    };
    m_manager->zoneReader = FixedZone;
    for (const Case& c : cases) {
        g_zoneHours = c.hours;
        EXPECT_EQ(m_manager->GetTimeZoneAt(7424000, 43737000, false), c.minutes) << c.hours;
    }
    m_manager->zoneReader = Guidance_ReadPlaceZone;
}

TEST_F(GuidanceTickTest, TheReturnTripOriginIsNotSavedAtZeroZero) {
    m_manager->SetReturnTripPending(true);
    m_manager->fix.position.latitude = 0.0;
    m_manager->fix.position.longitude = 0.0;
    m_manager->SaveReturnTripOrigin();
    EXPECT_EQ(m_manager->tick.returnTripPending, 1);
    EXPECT_EQ(UserInt("Return Trip", "Lat"), 0);
    m_manager->fix.position.latitude = 43.73;
    m_manager->fix.position.latHemisphere = 'N';
    m_manager->fix.position.longitude = 7.42;
    m_manager->fix.position.lonHemisphere = 'W';
    m_manager->SaveReturnTripOrigin();
    EXPECT_EQ(m_manager->tick.returnTripPending, 0);
    EXPECT_EQ(UserInt("Return Trip", "Lat"), 43730000);
    EXPECT_EQ(UserInt("Return Trip", "Lon"), -7420000);
}

TEST_F(GuidanceTickTest, NextTurnThresholdsBySetting) {
    const struct {
        int32_t setting;
        double miles;
    } cases[] = {{-1, 0.7}, {0, 0.2}, {1, 0.3}, {2, 0.5}, {3, 0.7}, {4, 1.0}, {5, 0.7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NextTurnThreshold(c.setting), c.miles) << c.setting;
}

// The same link and direction again answers from the cache, without looking at the map (there is none
// here); a real position or another link does not.
TEST_F(GuidanceTickTest, TheTunnelTestAnswersTheSameLinkFromItsCache) {
    GuidanceState* state = Guidance_GetState();
    PositionFix record(43.73, 7.42, 20.0, 90.0, 10101, 100000, nullptr);
    record.match.gridId = 0x1234;
    record.match.link = 5;
    record.match.direction = 1;
    state->positions.Push(&record);
    m_manager->fix.quality.fixKind = 0;
    m_manager->tunnel.gridId = 0x1234;
    m_manager->tunnel.link = 5;
    m_manager->tunnel.direction = 1;
    m_manager->tunnel.result = 1;
    EXPECT_EQ(m_manager->IsTunnelAhead(), 1);
    m_manager->fix.quality.fixKind = kFix3D;
    EXPECT_EQ(m_manager->IsTunnelAhead(), 0) << "a real fix";
    m_manager->fix.quality.fixKind = 0;
    m_manager->tunnel.direction = 0;
    EXPECT_EQ(m_manager->IsTunnelAhead(), 0) << "the other direction is looked up: no map, no tunnel";
    EXPECT_EQ(m_manager->tunnel.direction, 1) << "and cached";
}

// Fixes as any receiver may send them, while the route is followed: 0,0, speeds far over 200 mph,
// jumps of hundreds of kilometres, time going backwards and over midnight, an RMC without a position.
// Each tick reports a position with a fix kind or none, and the newest record is the fix's.
TEST_F(GuidanceTickTest, OddFixesGiveWholeReports) {
    m_manager->SetGuidanceMode(GpsManager::kModeFollow);
    const char* rmcs[] = {
        "GPRMC,120000,A,0000.0000,N,00000.0000,E,000.0,000.0,010101,,",
        "GPRMC,120001,A,4343.8000,N,00725.0000,E,900.0,090.0,010101,,",
        "GPRMC,120002,A,4843.8000,N,00225.0000,E,020.0,315.0,010101,,",
        "GPRMC,115900,A,4843.8010,N,00225.0010,E,020.0,045.0,010101,,",
        "GPRMC,235959,A,4843.8020,N,00225.0020,E,020.0,045.0,010101,,",
        "GPRMC,000001,A,4843.8030,N,00225.0030,E,020.0,045.0,020101,,",
        "GPRMC,000002,V,,,,,,,020101,,",
    };
    for (const char* rmc : rmcs) {
        SCOPED_TRACE(rmc);
        Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
        Feed(rmc);
        const GuidanceTick& r = Tick();
        EXPECT_EQ(r.anyChange, 1);
        if (r.positionChanged) {
            EXPECT_GT(r.nextTurn.fixKind, 0);
            const PositionFix* newest = Guidance_GetState()->GetLatestPosition();
            ASSERT_NE(newest, nullptr);
            EXPECT_EQ(newest->time, m_manager->fix.utcTime);
        }
        for (int t = 0; t < 9; ++t)
            EXPECT_EQ(Tick().positionChanged, 0);
    }
}

// A drive whose third RMC says 1e30 knots: the speed overflowed the cursor's dead reckoning (an int32
// sum, then a rounding of a double out of range; the cursor stood at longitude -2140). Such a speed
// is no speed, and the reckoning stays within the world whatever distance it is given.
TEST_F(GuidanceTickTest, AnAbsurdSpeedIsRefusedAndTheReckonedCursorStaysOnEarth) {
    m_manager->SetGuidanceMode(GpsManager::kModeFollow);
    std::string sentences = testsupport::ReadReproText(TROVELA_REPRO_DIR, "nmea_speed_1e30.nmea");
    if (sentences.empty()) sentences = Nmea("GPRMC,100003.000,A,4343.6883,N,00724.8562,E,1e30,44.9,010101,,");
    size_t rmcs = 0;
    for (size_t at = 0; at < sentences.size();) {
        size_t end = sentences.find('\n', at);
        if (end == std::string::npos) end = sentences.size();
        std::string line = sentences.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        line += "\r\n";
        GPSData::Instance().FeedSentence(line.c_str(), int32_t(line.size()));
        if (line.find("RMC") == std::string::npos) continue;
        ++rmcs;
        SCOPED_TRACE(line);
        Tick();
        const double speed = m_manager->fix.position.speed;
        EXPECT_TRUE(std::isfinite(speed) && speed >= 0.0 && speed <= 500.0) << speed;
        if (const PositionFix* newest = Guidance_GetState()->GetLatestPosition())
            EXPECT_TRUE(std::isfinite(newest->speed) && newest->speed <= 500.0) << newest->speed;
    }
    EXPECT_GE(rmcs, 1u);

    GuidanceState* state = Guidance_GetState();
    PositionFix fix;
    fix.match.x = 7414000;
    fix.match.y = 43728000;
    for (double heading : {0.0, 45.0, 180.0, 300.0}) {
        for (double miles : {1e30, -1e30, std::numeric_limits<double>::infinity(), std::nan("")}) {
            fix.match.heading = heading;
            GeoPoint out{0, 0};
            state->DeadReckon(&out, fix, miles);
            EXPECT_LE(std::abs(int64_t(out.x)), 180000000) << heading << " " << miles;
            EXPECT_LE(std::abs(int64_t(out.y)), 90000000) << heading << " " << miles;
        }
    }
}

} // namespace

namespace {

// While the route demo plays, ticks without data are no lost fix however many; once it stops, the
// next such tick says the receiver is lost and has the guidance map drawn again.
TEST_F(GuidanceTickTest, ARunningRouteDemoIsNotDeclaredLost) {
    ScriptedReceiver* demo = ScriptedRouteDemo();
    ASSERT_NE(demo, nullptr);
    m_manager = Guidance_GetGpsManager();
    m_manager->tick.reopenReceiver = 0;
    demo->SetOpen(true);
    ASSERT_EQ(GPSData::Instance().Activate(demo), 1);
    DirtyPort port;
    Guidance_SetMapPort(&port);
    Guidance_GetState()->mapId = 3;
    m_manager->tick.fixLost = 0;
    for (int n = 1; n <= 250; ++n) {
        const GuidanceTick& r = Tick();
        ASSERT_EQ(r.noFix, 0) << n;
        ASSERT_EQ(r.receiverLost, 0) << n;
    }
    EXPECT_EQ(m_manager->tick.fixLost, 0);
    EXPECT_TRUE(port.dirty.empty());
    demo->SetOpen(false);
    const GuidanceTick& lost = Tick();
    EXPECT_EQ(lost.receiverLost, 1);
    EXPECT_EQ(lost.noFix, 1);
    EXPECT_EQ(port.dirty, std::vector<int32_t>{3});
    Guidance_SetMapPort(nullptr);
    GPSData::Instance().CloseActive();
}

// Data that comes while the route demo is the active receiver counts as a fix even though no receiver
// is open and no client feeds the store: the demo is a simulated receiver.
TEST_F(GuidanceTickTest, ASimulatedReceiversDataClearsTheLostFix) {
    ScriptedReceiver* demo = ScriptedRouteDemo();
    ASSERT_NE(demo, nullptr);
    m_manager = Guidance_GetGpsManager();
    m_manager->tick.reopenReceiver = 0;
    ASSERT_EQ(GPSData::Instance().Activate(demo), 1);
    demo->SetOpen(false);
    GPSData::Instance().ForgetSdkFeed();
    m_manager->tick.fixLost = 1;
    FeedFix(5);
    const GuidanceTick& r = Tick();
    GPSData::Instance().MarkSdkFed();
    GPSData::Instance().CloseActive();
    EXPECT_NE(r.changeFlags, 0u);
    EXPECT_EQ(r.noFix, 0);
    EXPECT_EQ(m_manager->tick.fixLost, 0);
}

// The tick clock of the tests, at noon universal time of 2026-12-19.
class NoonClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return testsupport::NoWaitClock::Instance().NowMs(); }
    void SleepMs(uint32_t ms) override { testsupport::NoWaitClock::Instance().SleepMs(ms); }
    int64_t UtcSeconds() override { return kNoon; }

private:
    static constexpr int64_t kNoon = 1797681600;
};

// The published low-precision sunrise and sunset (civil twilight), universal time: London at the
// solstices, and the midnight sun at 70 N.
TEST_F(GuidanceTickTest, SunriseAndSunsetOfThePublishedAlgorithm) {
    const struct {
        int32_t month, day;
        double lat, lon;
        int result;
        double sunrise, sunset;
    } cases[] = {
        {6, 21, 51.5, 0.0, 0, 2.87, 21.19},
        {12, 21, 51.5, 0.0, 0, 7.35, 16.59},
        {6, 21, 70.0, 25.0, 1, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " " << c.lat << "," << c.lon);
        double rise = 0.0, set = 0.0;
        EXPECT_EQ(ComputeSunriseSunset(2010, c.month, c.day, c.lon, c.lat, &rise, &set), c.result);
        if (c.result != 0) continue;
        EXPECT_NEAR(rise, c.sunrise, 0.02);
        EXPECT_NEAR(set, c.sunset, 0.02);
    }
    // Without a fix the device's clock gives the hour: at noon universal time it is day, at the last
    // known position of any test before (in Europe) or without one (every hour is day then).
    NoonClock noon;
    platform::SetClock(&noon);
    m_manager->fix = GpsFix{};
    m_manager->Sun().computed = 0;
    EXPECT_EQ(m_manager->IsDaytime(), 1);
    platform::SetClock(&testsupport::NoWaitClock::Instance());
}

} // namespace

namespace {

// Without a fix while the fix counts as lost for long, the block calls the last known position stale
// once it is 15 minutes older than the fix time of the same day (checked every 5 s of empty blocks).
TEST_F(GuidanceTickTest, TheLastPositionIsStaleAfterFifteenMinutes) {
    LastFix* last = GPSData::Instance().GetLastFix();
    ASSERT_NE(last, nullptr);
    GpsPosition place{};
    place.latitude = 43.73;
    place.longitude = 7.42;
    place.latHemisphere = 'N';
    place.lonHemisphere = 'E';
    last->Update(place, PackedDateTime{100000, 10101});
    const struct {
        int32_t now;
        uint8_t stale;
    } cases[] = {{101400, 0}, {101500, 1}, {95900, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        m_manager->fix = GpsFix{};
        m_manager->fix.utcTime = c.now;
        m_manager->fix.utcDate = 10101;
        m_manager->tick.fixLost = 1;
        m_manager->tick.lostForLong = 1;
        EXPECT_EQ(m_manager->IsLastFixOld(), c.stale);
        // The block asks on its 50th fill without a fix.
        m_manager->tick.lostFixTicks = 48;
        NextTurnInfo block;
        m_manager->FillNextTurnInfo(&block);
        EXPECT_EQ(block.positionStale, 0) << "the 49th";
        m_manager->FillNextTurnInfo(&block);
        EXPECT_EQ(block.positionStale, c.stale) << "the 50th";
    }
    m_manager->tick.lostForLong = 0;
    EXPECT_EQ(m_manager->IsLastFixOld(), 0) << "not lost for long";
}

} // namespace
