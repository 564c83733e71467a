// The GPS manager's trip log over fixes a test states (the month's file in the save folder, named by
// the local date of a clock the test sets), and the switch of the raw logger to the day's track file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "GuidanceFixture.h"
#include "gpsdata/GPSData.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"
#include "testsupport/FakeClock.h"
#include "trip/CTrip.h"
#include "trip/MileageLog.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"
#include "guidance/Navigator.h"

using namespace guidancetest;

namespace {

// Noon on 15 May 2026, universal time: the same local date in every time zone of the tests.
constexpr int64_t kMay15Noon = 1778846400;
// Month name and two-digit year make up the name, so every day of May 2026 shares this file.
constexpr const char* kLog = "save/May26Trip.log";
// One degree of arc in miles. The tests move along a meridian, so a step of 0.01 degree must
// measure about 0.69 mile.
constexpr double kMilesPerDegree = 69.0467669318182; // of latitude, on the sphere of GeoDistance

// Three lines: two of column titles and a rule of 112 dashes. Records skips the same number of
// rows, so the two must change together.
const std::string kHeader =
    "StDate     StTime   EndDate    EndTime       StLat     EndLat      StLong     EndLong Fix Total     Total "
    "#OfObs\r\n(UTC)      (UTC)    (UTC)      (UTC)" +
    std::string(54, ' ') + "Miles     Hours\r\n" + std::string(112, '-') + "\r\n";

// The fields of a record line.
struct Line {
    std::string startDate, startTime, endDate, endTime;
    double startLat = 0, endLat = 0, startLon = 0, endLon = 0;
    // The log's kinds seen here are 0 for a gap without a fix, 1 for a segment with one, and 2 for
    // the gap since the previous run. A row that ends before this field keeps -1, which matches
    // none of them.
    int kind = -1;
    double miles = 0, hours = 0;
    int count = -1;
};

// Splits the log into rows after the header. A row that does not parse is still added, so the size
// counts rows and not good records. The CR that getline leaves at the end is white space to the
// extraction.
std::vector<Line> Records(const std::string& text) {
    std::vector<Line> out;
    std::istringstream in(text);
    std::string row;
    for (int n = 0; std::getline(in, row); ++n) {
        if (n < 3) continue; // the header
        std::istringstream f(row);
        Line l;
        f >> l.startDate >> l.startTime >> l.endDate >> l.endTime >> l.startLat >> l.endLat >> l.startLon >> l.endLon >>
            l.kind >> l.miles >> l.hours >> l.count;
        out.push_back(l);
    }
    return out;
}

class GpsManagerLogsTest : public GuidanceTest {
protected:
    // The clock is set before the base fixture starts the guidance, so a manager reading the date
    // at its start already gets 15 May.
    void SetUp() override {
        m_clock.SetUtcSeconds(kMay15Noon);
        GuidanceTest::SetUp();
        m_manager = Guidance_GetGpsManager();
        ASSERT_NE(m_manager, nullptr);
    }
    // One tick's fix: kind 0 is no fix; degrees signed.
    void Fix(int16_t kind, double latitude, double longitude, int32_t time, int32_t date = 150526,
             double speed = 30.0) {
        // Writes the manager's fix directly and runs the trip log once, with no receiver or full
        // tick between. Times are packed as hhmmss and dates as ddmmyy, so 150526 is 15 May 2026,
        // and a leading zero is lost: 70110 is 7 January 2010.
        GpsFix& f = m_manager->fix;
        f.quality.fixKind = kind;
        // The fix holds magnitudes and a hemisphere letter: -70.6 becomes 70.6 with W.
        f.position.latitude = std::fabs(latitude);
        f.position.longitude = std::fabs(longitude);
        f.position.latHemisphere = latitude < 0 ? 'S' : 'N';
        f.position.lonHemisphere = longitude < 0 ? 'W' : 'E';
        f.position.speed = speed;
        f.utcTime = time;
        f.utcDate = date;
        m_manager->UpdateTripLog();
    }
    std::string Log() { return m_dir.Read(kLog); }

    testsupport::FakeClock m_clock;
    // Replaced by every restart of the guidance, so a test that calls StartGuidance must fetch it
    // again.
    GpsManager* m_manager = nullptr;
};

} // namespace

TEST_F(GpsManagerLogsTest, ALostFixEndsTheSegmentAndTheRegainWritesTheGap) {
    Fix(2, 43.70, 7.40, 120000);
    Fix(2, 43.71, 7.40, 120010);
    Fix(2, 43.72, 7.40, 120020);
    // Thirty ticks stamped 12:00:21 to 12:00:50. The gap's record later gives this number of ticks
    // as its count.
    for (int n = 0; n < 30; ++n)
        Fix(0, 0.0, 0.0, 120021 + n % 30);
    EXPECT_EQ(m_manager->TripLog().ticksWithoutFix, 30);
    // This one fix both ends the gap and opens the next segment.
    Fix(2, 43.73, 7.40, 120100);
    const std::string text = Log();
    ASSERT_EQ(text.substr(0, kHeader.size()), kHeader) << "a new log starts with its header";
    const std::vector<Line> lines = Records(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    const Line& segment = lines[0];
    EXPECT_EQ(segment.kind, 1);
    EXPECT_EQ(segment.startDate + " " + segment.startTime, "05/15/26 12:00:00");
    EXPECT_EQ(segment.endTime, "12:00:20");
    EXPECT_DOUBLE_EQ(segment.startLat, 43.70);
    EXPECT_DOUBLE_EQ(segment.endLat, 43.72);
    // 0.02 degree is 1.38 miles. The tolerances here and on the hours allow for the log's rounding
    // to two and three decimals: 20 s is 0.00556 h, written 0.006.
    EXPECT_NEAR(segment.miles, 0.02 * kMilesPerDegree, 0.01);
    EXPECT_NEAR(segment.hours, 20.0 / 3600, 0.001);
    EXPECT_EQ(segment.count, 3);
    const Line& gap = lines[1];
    EXPECT_EQ(gap.kind, 0);
    EXPECT_EQ(gap.startTime, "12:00:20") << "from where the fix was lost";
    EXPECT_EQ(gap.endTime, "12:01:00");
    EXPECT_DOUBLE_EQ(gap.endLat, 43.73);
    EXPECT_NEAR(gap.miles, 0.01 * kMilesPerDegree, 0.01);
    EXPECT_EQ(gap.count, 30);
    // Finds the first LF after the header and expects a CR just before it; a bare LF would come
    // earlier than any CR LF pair.
    EXPECT_EQ(text.find("\n", kHeader.size()) - 1, text.find("\r\n", kHeader.size())) << "CR LF line ends";

    // The manager's end writes the segment still open.
    Fix(2, 43.74, 7.40, 120110);
    // m_manager must not be used after this; the log is read from the folder.
    StopGuidance();
    const std::vector<Line> after = Records(Log());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].kind, 1);
    // The segment starts at the regain, not at the fix after it, hence the count of 2 for 43.73
    // and 43.74.
    EXPECT_DOUBLE_EQ(after[2].startLat, 43.73);
    EXPECT_EQ(after[2].count, 2);
}

TEST_F(GpsManagerLogsTest, SouthAndWestAreLoggedNegativeAndZeroZeroStartsNothing) {
    Fix(2, 0.0, 0.0, 120000);
    Fix(2, 0.0, 0.0, 120001);
    // Losing the fix would write an open segment, so a log still empty shows that none was open.
    Fix(0, 0.0, 0.0, 120002);
    EXPECT_EQ(Log(), "") << "a fix at 0,0 never starts a segment";
    Fix(2, -33.5, -70.6, 120010);
    Fix(2, -33.5, -70.6, 120020);
    Fix(0, 0.0, 0.0, 120021);
    const std::string text = Log();
    // Compared as text to hold the column widths too. Ten seconds are 0.0028 h, written 0.003, and
    // the two equal positions give 0.00 miles.
    EXPECT_NE(text.find(" -33.500000 -33.500000  -70.600000  -70.600000 1    0.00     0.003      2\r\n"),
              std::string::npos)
        << text;
}

// The first position after the start joins the log's last place to it: the end of a segment, or the
// start of a gap; nothing from a line of another kind, a header alone or a damaged line.
TEST_F(GpsManagerLogsTest, TheGapSinceThePreviousRunStartsWhereTheOldLogEnds) {
    // fromLat shows which end of the old line is taken: 43.70 ends the segment, 43.60 starts the
    // gap. Columns run start latitude, end latitude, start longitude, so the short line ending in
    // 7.35 still has a whole start position, while the one cut after 43.65 has none.
    struct Case {
        const char* what;
        std::string lastLine;
        bool written;
        double fromLat;
    } const cases[] = {
        {"a segment", "05/14/26 10:00:00 05/14/26 11:00:00  43.600000  43.700000    7.300000    7.400000 1   "
                      "12.00     1.000    100\r\n",
         true, 43.70},
        {"a gap", "05/14/26 10:00:00 05/14/26 11:00:00  43.600000  43.700000    7.300000    7.400000 0    "
                  "1.00     1.000     30\r\n",
         true, 43.60},
        {"the last gap since a run", "05/14/26 10:00:00 05/14/26 11:00:00  43.600000  43.700000    7.300000    "
                                     "7.400000 2    1.00     1.000      0\r\n",
         false, 0},
        {"the header alone", "", false, 0},
        {"a line cut short", "05/14/26 10:00:00 05/14/26 11:00:00  43.650000\r\n", false, 0},
        {"a short line with its start", "05/14/26 10:00:00 05/14/26 11:00:00  43.650000  43.700000 7.35\r\n",
         true, 43.65},
        {"letters for numbers", "05/14/26 10:00:00 05/14/26 11:00:00  north  43.700000    east    7.400000 x "
                                "y z w\r\n",
         false, 0},
        {"no line end and a NaN", "05/14/26 10:00:00 05/14/26 11:00:00  nan  43.7 7.3 7.4 0 1 1 1", false, 0},
    };
    for (const Case& c : cases) {
        // Stopping comes before the write because the manager's end adds the segment still open
        // from the previous case, which would otherwise land in the new file.
        StopGuidance();
        m_dir.Write(kLog, kHeader + c.lastLine);
        StartGuidance();
        m_manager = Guidance_GetGpsManager();
        ASSERT_NE(m_manager, nullptr);
        Fix(2, 43.73, 7.42, 120000);
        const std::vector<Line> lines = Records(Log());
        const size_t old = c.lastLine.empty() ? 0 : 1;
        // The segment opened by this fix is not in the file yet, so at most one record joins the
        // old line.
        ASSERT_EQ(lines.size(), old + (c.written ? 1 : 0)) << c.what << "\n" << Log();
        if (!c.written) continue;
        const Line& since = lines.back();
        EXPECT_EQ(since.kind, 2) << c.what;
        EXPECT_DOUBLE_EQ(since.startLat, c.fromLat) << c.what;
        EXPECT_DOUBLE_EQ(since.endLat, 43.73) << c.what;
        EXPECT_EQ(since.count, 0) << c.what;
        // The nearest start, 43.70, is already about 2 miles away.
        EXPECT_GT(since.miles, 0.5) << c.what;
        EXPECT_EQ(since.endDate + " " + since.endTime, "05/15/26 12:00:00") << c.what;
        Fix(2, 43.74, 7.42, 120010);
        EXPECT_EQ(Records(Log()).size(), lines.size()) << c.what << ": once a run";
    }
}

// Hours come from valid stamps only: a receiver's 24:00:00 or a date 000000 measure no time.
TEST_F(GpsManagerLogsTest, InvalidStampsMeasureNoTime) {
    TripLogPosition a, b;
    a.latitude = 43.7, a.longitude = 7.4;
    b.latitude = 43.8, b.longitude = 7.4;
    // The second case crosses midnight: 23:00 on the 15th to 01:00 on the 16th is 2 hours. The
    // last three each have an unusable start stamp.
    struct Case {
        PackedDateTime from, to;
        double hours;
    } const cases[] = {
        {{120000, 150526}, {130000, 150526}, 1.0},
        {{230000, 150526}, {10000, 160526}, 2.0},
        {{240000, 150526}, {130000, 150526}, 0.0},
        {{120000, 0}, {130000, 150526}, 0.0},
        {{-1, -1}, {130000, 150526}, 0.0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both results are written, the hours as 0 when a stamp is
        // invalid. The miles depend on the positions alone.
        double miles = -1, hours = -1;
        GpsManager::MeasureLeg(c.from, c.to, a, b, &miles, &hours);
        EXPECT_NEAR(hours, c.hours, 1e-9) << c.from.time << " " << c.from.date;
        EXPECT_NEAR(miles, 0.1 * kMilesPerDegree, 0.01);
    }
}

TEST_F(GpsManagerLogsTest, TheTripTotalsCountMovingMilesAndHoursWithAFix) {
    Fix(2, 43.70, 7.40, 120000);
    Fix(2, 43.71, 7.40, 120100, 150526, 30.0);
    Fix(2, 43.71, 7.40, 120200, 150526, 0.0); // standing: hours, no moving miles
    EXPECT_NEAR(m_manager->TripLog().movingMiles, 0.01 * kMilesPerDegree, 0.01);
    // Two legs of one minute each; the first fix has no leg before it.
    EXPECT_NEAR(m_manager->TripLog().totalHours, 2.0 / 60, 1e-9);
}

// The mileage log hears of the miles a truck drives (truck logging is on by default in region 4, the
// region of tables that name none), on the navigator's current maneuver; not of a car's, nor of a
// track played back.
TEST_F(GpsManagerLogsTest, ATrucksMovingMilesGoToTheMileageLog) {
    EXPECT_EQ(m_manager->Settings().truckLogging, 1);
    CTrip* trip = m_manager->GetTrip();
    ASSERT_NE(trip, nullptr);
    // A changed vehicle drops the directions: the maneuver comes after it.
    const auto directionsOf = [trip](uint32_t vehicle) {
        trip->SetOption(TripOption::kVehicleType, int32_t(vehicle));
        Maneuver* m = HeapNew<Maneuver>();
        // With toll set, the miles are expected in the record's toll field, under state 12.
        m->country = 224, m->state = 12, m->toll = 1;
        trip->GetDirections()->Maneuvers().Append(m);
        // The directions were just dropped, so the appended maneuver is at index 0.
        Guidance_GetNavigator()->SetCurrentManeuverIndex(0);
    };
    MileageLog* log = Trip_GetMileageLog();
    ASSERT_NE(log, nullptr);
    log->DeleteAll();

    directionsOf(TripVehicle::kAuto);
    Fix(2, 43.70, 7.40, 120000);
    Fix(2, 43.71, 7.40, 120100);
    EXPECT_EQ(log->Count(), 0u) << "a car";
    directionsOf(TripVehicle::kTruck);
    Fix(2, 43.72, 7.40, 120200);
    // The position moves another 0.01 degree, but at speed 0. The toll miles must stay at 0.69 and
    // not reach 1.38, so the speed decides and not the distance.
    Fix(2, 43.73, 7.40, 120300, 150526, 0.0); // standing
    ASSERT_EQ(log->Count(), 1u);
    EXPECT_NEAR(log->Record(0)->toll, 0.01 * kMilesPerDegree, 0.01);
    EXPECT_EQ(log->Record(0)->state, 12);
    EXPECT_EQ(log->Record(0)->day, 15);

    ScriptedReceiver* playback = AddReceiver(kReceiverTrackPlayback, true);
    ASSERT_NE(playback, nullptr);
    ASSERT_EQ(GPSData::Instance().Activate(playback), 1);
    // This leg has the default speed of 30 and would add 0.69 mile if the active receiver were not
    // a playback.
    Fix(2, 43.74, 7.40, 120400);
    EXPECT_NEAR(log->Record(0)->toll, 0.01 * kMilesPerDegree, 0.01) << "a track played back";
    log->DeleteAll();
}

namespace {

// Counts the questions about free space, which tells an attempt to open a file from a call that
// does nothing. Both globals outlive a test, so the test sets them first.
int g_freeAsked = 0;
double g_free = 100.0;
double FakeFree(const char*) {
    ++g_freeAsked;
    return g_free;
}

} // namespace

TEST_F(GpsManagerLogsTest, TheTrackFileFollowsTheFixDateAndKeepsTheOldOneWhenFull) {
    m_manager->freeSpaceReader = FakeFree;
    g_free = 100.0;
    g_freeAsked = 0;
    GPSData& store = GPSData::Instance();
    char path[256];

    m_manager->fix.utcTime = kFixUnknown;
    m_manager->fix.utcDate = kFixUnknown;
    m_manager->TrackLogPath(path, sizeof path);
    EXPECT_STREQ(path, "\\gps\\May1526.gps") << "no fix date: the local date";
    // The date alone is good here, yet 24:00:00 makes the whole stamp unusable and the name comes
    // from the clock.
    m_manager->fix.utcTime = 240000;
    m_manager->fix.utcDate = 70110;
    m_manager->TrackLogPath(path, sizeof path);
    EXPECT_STREQ(path, "\\gps\\May1526.gps") << "no valid fix time";
    m_manager->fix.utcTime = 235959;
    m_manager->fix.utcDate = 0;
    m_manager->TrackLogPath(path, sizeof path);
    EXPECT_STREQ(path, "\\gps\\May1526.gps") << "a date of 000000";

    m_manager->fix.utcTime = 101500;
    m_manager->fix.utcDate = 70110; // 7 January 2010
    m_manager->LogGpsTrack();
    EXPECT_EQ(store.IsRawLogOpen("\\gps\\Jan0710.gps"), 1);
    EXPECT_EQ(g_freeAsked, 1);
    m_manager->LogGpsTrack();
    EXPECT_EQ(g_freeAsked, 1) << "the same day reopens nothing";

    m_manager->fix.utcDate = 80110;
    g_free = 1.0;
    m_manager->LogGpsTrack();
    EXPECT_EQ(store.IsRawLogOpen("\\gps\\Jan0710.gps"), 1) << "1 MB free keeps the previous file";
    g_free = 1.5;
    // The refused switch is tried again on the next call: the day's file still differs from the
    // open one, and 1.5 MB is enough.
    m_manager->LogGpsTrack();
    EXPECT_EQ(store.IsRawLogOpen("\\gps\\Jan0810.gps"), 1);

    SetUser("GPSInfo", "LogGPSTracks", 0);
    // A new day that would switch to another file if logging were still on.
    m_manager->fix.utcDate = 90110;
    m_manager->LogGpsTrack();
    EXPECT_EQ(store.IsRawLogOpen("\\gps\\Jan0810.gps"), 1) << "track logging off";
    store.OpenRawLog("");
}

TEST_F(GpsManagerLogsTest, TheFixDateTimeIsAReceiversValidStamp) {
    PackedDateTime out{0, 0};
    m_manager->fix.quality.fixKind = 2;
    m_manager->fix.utcTime = 101500;
    m_manager->fix.utcDate = 70110;
    EXPECT_EQ(m_manager->GetFixDateTime(&out), 1);
    EXPECT_EQ(out.time, 101500);
    EXPECT_EQ(out.date, 70110);
    m_manager->fix.utcTime = 240000;
    EXPECT_EQ(m_manager->GetFixDateTime(&out), 0);
    // The good time is put back so that the missing fix is the sole reason for the 0.
    m_manager->fix.utcTime = 101500;
    m_manager->fix.quality.fixKind = 0;
    EXPECT_EQ(m_manager->GetFixDateTime(&out), 0) << "no fix";
}
