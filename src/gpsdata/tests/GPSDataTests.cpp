#include "gpsdata/GPSData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GpsTestSupport.h"
#include "dqorutil/MessageBoxHandler.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/GpsRawLogger.h"
#include "platform/loader/LibraryLoader.h"
#include "testsupport/PassCount.h"

namespace {

using gpstest::Line;

const char* const kGsa3d = "GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1";

// An RMC at hhmmss on 14 Sep 2010 with the coordinates and speed given.
std::string Rmc(int time, const char* lat, const char* ns, const char* lon, const char* ew,
                double knots = 26.1) {
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,%06d,A,%s,%s,%s,%s,%.1f,52.0,140910,,,A", time, lat, ns, lon, ew,
                  knots);
    return body;
}

std::string Gga(int time) {
    char body[160];
    std::snprintf(body, sizeof body, "GPGGA,%06d,4344.6160,N,00725.6800,E,1,05,1.3,52.0,M,47.6,M,,", time);
    return body;
}

const char* const kGsv = "GPGSV,1,1,03,04,40,083,46,05,17,308,41,09,07,344,39";

class GPSDataTest : public gpstest::GpsFixture {};

TEST_F(GPSDataTest, PositionsInMicroDegreesAndTheirOrders) {
    GPSData& store = Store();
    FeedLines({kGsa3d, Rmc(120000, "4530.000", "N", "12215.000", "W")});
    int32_t lat = 0, lon = 0;
    double course = 0;
    EXPECT_EQ(store.GetPosition(&lat, &lon, &course), 1);
    EXPECT_EQ(lat, 45500000);
    EXPECT_EQ(lon, -122250000);
    EXPECT_EQ(course, 52.0);

    // No last position yet; then one given in the southern and eastern hemispheres.
    EXPECT_EQ(store.GetLastKnownPosition(&lon, &lat, nullptr), 0);
    EXPECT_EQ(store.HasLastKnownPosition(), 0);
    GpsPosition last{};
    LastFix::FromMicroDegrees(151209300, -33868800, &last);
    store.GetLastFix()->Update(last, PackedDateTime{83000, 140910});
    EXPECT_EQ(store.GetLastKnownPosition(&lon, &lat, nullptr), 1);
    EXPECT_EQ(lon, 151209300);
    EXPECT_EQ(lat, -33868800);

    // Current first when asked; the last known position otherwise. Both answer longitude first.
    EXPECT_EQ(store.GetPositionOrLast(&lon, &lat, nullptr, 1), 1);
    EXPECT_EQ(lon, -122250000);
    EXPECT_EQ(store.GetPositionOrLast(&lon, &lat, nullptr, 0), 1);
    EXPECT_EQ(lon, 151209300);
}

TEST_F(GPSDataTest, ZeroPositionGivesNoAnswerEvenWithAFixKind) {
    GPSData& store = Store();
    FeedLines({kGsa3d});
    GpsFix record;
    store.TakeFix(&record, 0);
    record.changeFlags = GPSFIX_POSITION | GPSFIX_QUALITY;
    store.SubmitFix(record);
    int32_t lat = 7, lon = 7;
    EXPECT_EQ(store.GetPosition(&lat, &lon, nullptr), 0);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    // Without a current position the last known one is used, and there is none either.
    EXPECT_EQ(store.GetPositionOrLast(&lon, &lat, nullptr, 1), 0);
}

TEST_F(GPSDataTest, FlagsAccumulateUntilATakeClearsThem) {
    GPSData& store = Store();
    GpsFix fix;
    FeedLines({kGsa3d});
    store.TakeFix(&fix, 0);
    EXPECT_EQ(fix.changeFlags, GPSFIX_QUALITY | GPSFIX_SOURCE);
    FeedLines({Rmc(120000, "4530.000", "N", "12215.000", "W")});
    store.TakeFix(&fix, 1);
    // The RMC came while no position was pending.
    EXPECT_EQ(fix.changeFlags,
              GPSFIX_QUALITY | GPSFIX_SOURCE | GPSFIX_TIME | GPSFIX_POSITION | GPSFIX_RMC_NO_POSITION);
    EXPECT_EQ(fix.utcTime, 120000);
    EXPECT_EQ(fix.quality.fixKind, kFix3D);
    FeedLines({kGsv});
    store.TakeFix(&fix, 1);
    EXPECT_EQ(fix.changeFlags, GPSFIX_SATELLITES);
    EXPECT_EQ(fix.satellites[2].prn, 9);
}

TEST_F(GPSDataTest, GettersCopyTheirGroups) {
    GPSData& store = Store();
    FeedLines({kGsa3d, Rmc(120001, "4530.000", "S", "12215.000", "E"), kGsv});
    GpsPosition pos{};
    pos.positionTick = 77;
    store.GetFix(&pos);
    EXPECT_EQ(pos.latHemisphere, 'S');
    EXPECT_EQ(pos.positionTick, 77u);
    GpsQuality q{};
    store.GetFixQuality(&q);
    EXPECT_DOUBLE_EQ(q.pdop, 2.5);
    int32_t stamp[2];
    store.GetFixTimestamp(stamp);
    EXPECT_EQ(stamp[0], 120001);
    EXPECT_EQ(stamp[1], 140910);
    GpsSatellite sats[kSatelliteSlots];
    store.GetSatellites(sats);
    EXPECT_EQ(sats[1].prn, 5);
    EXPECT_EQ(sats[1].snr, 41);
}

TEST_F(GPSDataTest, NotifierPostsTheGuidanceTickUntilThePositionIsTaken) {
    GPSData& store = Store();
    EXPECT_EQ(store.InstallPositionNotifier(), nullptr);
    FeedLines({kGsa3d});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 0u);
    FeedLines({Rmc(120000, "4530.000", "N", "12215.000", "W")});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 1u);
    // Nobody took the position: a later GSV publishes it again.
    FeedLines({kGsv});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 2u);
    GpsFix fix;
    store.TakeFix(&fix, 1);
    FeedLines({kGsv});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 2u);
    EXPECT_EQ(store.InstallPositionNotifier(), &PostGuidanceTickEvent);
}

TEST_F(GPSDataTest, NoNotifierWhileATrackPlays) {
    GPSData& store = Store();
    store.InstallPositionNotifier();
    store.SetPlaybackOpen(true);
    EXPECT_EQ(store.HadFix(), kFixPlayback);
    FeedLines({kGsa3d, Rmc(120000, "4530.000", "N", "12215.000", "W")});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 0u);
    store.SetPlaybackOpen(false);
    EXPECT_EQ(store.HadFix(), kFixNotSeen);
    FeedLines({kGsv});
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 1u);
    // The first fix with a valid time and date since then.
    EXPECT_EQ(store.HadFix(), kFixSeen);
}

// The optional library of the SDK, in memory: "sdk" loads, its export counts the calls.
class FakeSdkLoader final : public platform::LibraryLoader {
public:
    platform::LibraryHandle Load(const char16_t* key) override {
        if (std::u16string(key) != u"SDK.DLL") return nullptr;
        ++loads;
        return present ? this : nullptr;
    }
    void* FindEntry(platform::LibraryHandle, const char* entry) override {
        return std::string(entry) == GPSData::kSdkExport ? reinterpret_cast<void*>(&Post) : nullptr;
    }
    bool Unload(platform::LibraryHandle) override { return true; }
    static void Post() { ++posts; }

    bool present = true;
    int loads = 0;
    static inline std::atomic<int> posts{0};
};

class CountingMessageBox final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override {
        ++shown;
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    int shown = 0;
};

class GPSDataSdkTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        LetTheStoreEndTheUtilityModule();
        FakeSdkLoader::posts = 0;
        platform::SetLibraryLoader(&m_loader);
        SetMessageBoxHandler(&m_box);
    }
    // The library registry unloads through the loader when the utility module goes with the store.
    void TearDown() override {
        GpsFixture::TearDown();
        SetMessageBoxHandler(nullptr);
        platform::SetLibraryLoader(nullptr);
    }
    FakeSdkLoader m_loader;
    CountingMessageBox m_box;
};

TEST_F(GPSDataSdkTest, ExportReceivesEveryPublishedPosition) {
    SetInt("GPS", "SendGPSPosition", 1);
    FeedLines({kGsa3d, Rmc(120000, "4530.000", "N", "12215.000", "W"), kGsv});
    EXPECT_EQ(FakeSdkLoader::posts.load(), 2);
    EXPECT_EQ(m_loader.loads, 1);
}

TEST_F(GPSDataSdkTest, WithoutTheLibraryNothingIsShownOrTriedAgain) {
    SetInt("GPS", "SendGPSPosition", 1);
    m_loader.present = false;
    FeedLines({kGsa3d, Rmc(120000, "4530.000", "N", "12215.000", "W"), kGsv, kGsv});
    EXPECT_EQ(m_box.shown, 0);
    EXPECT_EQ(m_loader.loads, 1);
}

TEST_F(GPSDataSdkTest, SettingOffLeavesTheLibraryAlone) {
    FeedLines({kGsa3d, Rmc(120000, "4530.000", "N", "12215.000", "W")});
    EXPECT_EQ(m_loader.loads, 0);
}

class GPSDataRawLogTest : public gpstest::GpsFixture {
protected:
    // Ten seconds of RMC, GGA, GSA and GSV at the speed given; the seconds whose sentences were logged
    // and whether any GSV was.
    std::string Drive(double knots) {
        GPSData& store = Store();
        EXPECT_EQ(store.OpenRawLog("\\logs\\track.gps"), 1);
        EXPECT_EQ(store.IsRawLogOpen("\\LOGS\\TRACK.GPS"), 1);
        EXPECT_EQ(store.IsRawLogOpen("\\logs\\other.gps"), 0);
        FeedLines({kGsa3d});
        for (int s = 0; s < 10; ++s) {
            int time = 120000 + s;
            FeedLines({Rmc(time, "4530.000", "N", "12215.000", "W", knots), Gga(time), kGsa3d, kGsv});
        }
        ReleaseStore();
        return m_dir.Read("logs/track.gps");
    }
    // The lines of one second as they were fed.
    static std::string Second(int s, bool withGsv, double knots) {
        int time = 120000 + s;
        std::string lines =
            Line(Rmc(time, "4530.000", "N", "12215.000", "W", knots)) + Line(Gga(time)) + Line(kGsa3d);
        if (withGsv) lines += Line(kGsv);
        return lines;
    }
};

TEST_F(GPSDataRawLogTest, DefaultSettingsLogOneSecondInThreeWithoutSatellites) {
    const double knots = 26.1;
    EXPECT_EQ(Drive(knots), Second(0, false, knots) + Second(3, false, knots) + Second(6, false, knots) +
                                Second(9, false, knots));
}

TEST_F(GPSDataRawLogTest, NothingAtOrBelowTheMinimumSpeed) {
    // 4.3 knots is 4.95 mph.
    EXPECT_EQ(Drive(4.3), "");
}

TEST_F(GPSDataRawLogTest, FrequencyZeroLogsEverySentenceWithATime) {
    SetInt("GPS", "Frequency", 0);
    std::string expected;
    for (int s = 0; s < 10; ++s)
        expected += Second(s, true, 4.3);
    EXPECT_EQ(Drive(4.3), expected);
}

TEST_F(GPSDataRawLogTest, MessagesChooseTheSentences) {
    // Only positions: the GGA and GSA of the open seconds stay out.
    SetInt("GPS", "Messages", int32_t(GPSFIX_POSITION));
    std::string expected;
    for (int s : {0, 3, 6, 9})
        expected += Line(Rmc(120000 + s, "4530.000", "N", "12215.000", "W"));
    EXPECT_EQ(Drive(26.1), expected);
}

TEST_F(GPSDataTest, RawLoggerWritesOutPastItsSizeOrAfterTwoMinutes) {
    Store();
    GpsRawLogger logger;
    ASSERT_EQ(logger.Open("raw.txt"), 1);
    const std::string line = Line(kGsv);
    ASSERT_EQ(logger.Append(line.data(), int32_t(line.size())), 1);
    EXPECT_EQ(m_dir.Read("raw.txt"), "");
    m_clock.Advance(GpsRawLogger::kFlushAfterMs);
    logger.Append(line.data(), int32_t(line.size()));
    EXPECT_EQ(m_dir.Read("raw.txt"), "");
    m_clock.Advance(1);
    logger.Append(line.data(), int32_t(line.size()));
    EXPECT_EQ(m_dir.Read("raw.txt"), line + line + line);
    const std::string block(GpsRawLogger::kFlushAboveBytes, 'x');
    logger.Append(block.data(), int32_t(block.size()));
    EXPECT_EQ(m_dir.Read("raw.txt").size(), 3 * line.size());
    logger.Append("y", 1);
    EXPECT_EQ(m_dir.Read("raw.txt").size(), 3 * line.size() + block.size() + 1);
    GpsRawLogger closed;
    EXPECT_EQ(closed.Append("z", 1), 0);
}

TEST_F(GPSDataTest, SignalLevelFromTheSatellitesWhileThereIsNoFix) {
    GPSData& store = Store();
    EXPECT_EQ(store.GetSignalLevel(), 0);
    // A time but no fix kind: RMC with coordinates gives time and date only.
    FeedLines({Rmc(120000, "4530.000", "N", "12215.000", "W")});
    EXPECT_EQ(store.GetSignalLevel(), 1);
    struct Step {
        int time;
        const char* gsv;
        int32_t level;
    };
    const std::vector<Step> steps = {
        {120001, "GPGSV,1,1,01,04,40,083,20", 2},                           // one weak
        {120002, "GPGSV,1,1,02,04,40,083,28,05,17,308,28", 3},              // two good
        {120003, "GPGSV,1,1,03,04,40,083,31,05,17,308,32,09,07,344,33", 4}, // three strong
        {120004, "GPGSV,1,1,04,04,40,083,31,05,17,308,32,09,07,344,20,12,22,228,15", 3},
        // Two of four strong since 120003 for five seconds: steady.
        {120008, "GPGSV,1,1,04,04,40,083,31,05,17,308,32,09,07,344,20,12,22,228,15", 4},
    };
    for (const Step& s : steps) {
        FeedLines({Rmc(s.time, "4530.000", "N", "12215.000", "W"), s.gsv});
        EXPECT_EQ(store.GetSignalLevel(), s.level) << s.time;
    }
    EXPECT_EQ(SatelliteHistory().StrongSince(4).time, -1);
    FeedLines({kGsa3d, Rmc(120009, "4530.000", "N", "12215.000", "W")});
    EXPECT_EQ(store.GetSignalLevel(), kSignalLevelFix);
}

TEST_F(GPSDataTest, ThreeStrongSatellitesAreNotPromisingWithAnOldLastPosition) {
    GPSData& store = Store();
    GpsPosition last{};
    LastFix::FromMicroDegrees(7428000, 43743600, &last);
    // Five hours before the fix time below.
    store.GetLastFix()->Update(last, PackedDateTime{70000, 140910});
    FeedLines({Rmc(120000, "4530.000", "N", "12215.000", "W"),
               "GPGSV,1,1,03,04,40,083,31,05,17,308,32,09,07,344,33"});
    EXPECT_EQ(store.GetSignalLevel(), 3);
}

TEST_F(GPSDataTest, FramingSurvivesNoiseCutsAndBinaryFrames) {
    GPSData& store = Store();
    std::string bytes;
    bytes += std::string("\x01\x02\xFF\x00 noise ", 12);
    bytes += Line(kGsa3d);
    // A line without "$" is dropped; a sentence cut short spoils nothing: the next "$" starts anew.
    bytes += "no dollar here\r\n";
    bytes += "$GPRMC,1200";
    bytes += Line(Rmc(120000, "4530.000", "N", "12215.000", "W"));
    // Binary frames of both kinds are framed and dropped.
    bytes += std::string("\x10\x20\x30\xB0\xB3", 5);
    bytes += std::string("\x40\x50\xFF\x81", 4);
    bytes += std::string(300, 'A');
    bytes += Line(Rmc(120001, "4530.000", "N", "12215.000", "W"));
    EXPECT_EQ(Feed(bytes), 3);
    GpsFix fix;
    store.TakeFix(&fix, 0);
    EXPECT_EQ(fix.utcTime, 120001);
    EXPECT_EQ(fix.quality.fixKind, kFix3D);
}

TEST_F(GPSDataTest, FeedSentenceTakesOneWholeSentence) {
    GPSData& store = Store();
    const std::string gsa = Line(kGsa3d);
    EXPECT_EQ(store.FeedSentence(gsa.c_str(), int32_t(gsa.size())), 1);
    const std::string tooLong = "$" + std::string(600, 'G');
    EXPECT_EQ(store.FeedSentence(tooLong.c_str(), int32_t(tooLong.size())), 0);
    GpsQuality q{};
    store.GetFixQuality(&q);
    EXPECT_EQ(q.fixKind, kFix3D);
}

TEST_F(GPSDataTest, RecordedDriveGivesItsPositionsInOrder) {
    // Written by hand for a drive north-east along Avenue Princesse Grace, Monaco, one fix a second.
    std::ifstream file(std::string(GPS_TEST_DATA_DIR) + "/monaco_drive.nmea", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<std::pair<int32_t, int32_t>> positions = FedPositions(text.str());
    const std::vector<std::pair<int32_t, int32_t>> expected = {{43743600, 7428000},
                                                               {43743700, 7428150},
                                                               {43743800, 7428300},
                                                               {43743900, 7428450},
                                                               {43744000, 7428600}};
    ASSERT_EQ(positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Minutes in ten-thousandths convert with a rounding residue of at most one micro-degree.
        EXPECT_NEAR(positions[i].first, expected[i].first, 1) << i;
        EXPECT_NEAR(positions[i].second, expected[i].second, 1) << i;
    }
}

// Two receivers feed sentences at once while the UI thread takes fixes: every fix taken holds a
// latitude and longitude from the same sentence.
TEST_F(GPSDataTest, ConcurrentFeedsNeverMixTwoPositions) {
    GPSData& store = Store();
    FeedLines({kGsa3d});
    const std::string north = Line(Rmc(120000, "4530.000", "N", "12215.000", "W"));
    const std::string south = Line(Rmc(120000, "3352.128", "S", "15112.558", "E"));
    std::atomic<bool> stop{false};
    testsupport::PassCount passes;
    std::atomic<int> fed{0};
    // Each feeder feeds a sentence after each of the reader's takes, so that feeds and takes interleave
    // (and the two feeders, woken by the same take, feed side by side).
    auto feeder = [&](const std::string& sentence) {
        gpstest::ByteFeeder bytes;
        int seen = 0;
        for (int i = 0; i < 300 && passes.WaitPast(&seen); ++i) {
            bytes.Feed(*store.GetListener(), sentence);
            ++fed;
        }
    };
    std::thread a(feeder, north);
    std::thread b(feeder, south);
    int mixed = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            int32_t lat = 0, lon = 0;
            store.GetPosition(&lat, &lon, nullptr);
            if ((lat > 0) != (lon < 0) && lat != 0) ++mixed;
            GpsFix fix;
            store.TakeFix(&fix, 1);
            passes.Add();
        }
    });
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(fed.load(), 600) << "the reader stopped taking fixes";
    EXPECT_EQ(mixed, 0);
}

} // namespace
