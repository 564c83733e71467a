/*
 * Checks how the last known position is kept in save/gpssave.dat: parsed from text, reported by
 * the store, and rewritten by updates and when the store is released. The fixture sets the save
 * folder before the first Store() call, because the store reads its settings as it starts; tests
 * that begin from a file write it before that call too. ReleaseStore() followed by Store() plays a
 * restart over the same folder.
 */
#include "gpsdata/LastFix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "config/ConfigFileIo.h"

namespace {

const char* const kSydney =
    "Latitude=S33.868800\r\nLongitude=E151.209300\r\nUTCDate=140910\r\nUTCTime=083000\r\nHeading=271.5\r\n";

bool g_crashBeforeRename = false;
bool CrashBeforeRename(const char*) {
    return g_crashBeforeRename;
}

class LastFixTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        SetText("Directories", "LRSaveDir", "\\save");
    }
    std::string SavedFile() { return m_dir.Read("save/gpssave.dat"); }
    void WriteFile(const std::string& text) { m_dir.Write("save/gpssave.dat", text); }

    // Longitude comes first, in signed micro-degrees: -122250000, 45500000 becomes 122.25 W, 45.5
    // N.
    static GpsPosition Position(int32_t lon, int32_t lat, double course) {
        GpsPosition p{};
        LastFix::FromMicroDegrees(lon, lat, &p);
        p.course = course;
        return p;
    }
};

TEST_F(LastFixTest, FileIsReadIntoMicroDegreesWithItsTimestamp) {
    WriteFile(kSydney);
    GPSData& store = Store();
    int32_t lon = 0, lat = 0;
    double course = 0;
    ASSERT_EQ(store.GetLastKnownPosition(&lon, &lat, &course), 1);
    EXPECT_EQ(lat, -33868800);
    EXPECT_EQ(lon, 151209300);
    EXPECT_EQ(course, 271.5);
    PackedDateTime when{};
    store.GetLastFix()->Get(nullptr, &when);
    // Date and time are packed decimal integers, so the file's 083000 comes back without its
    // leading zero.
    EXPECT_EQ(when.date, 140910);
    EXPECT_EQ(when.time, 83000);
    EXPECT_EQ(store.HasLastKnownPosition(), 1);
}

TEST_F(LastFixTest, LinesWithoutALetterAndGarbledFilesGiveWhatCanBeFound) {
    struct Case {
        std::string text;
        double lat;
        char ns;
        double lon;
        char ew;
        int32_t date;
    };
    // Values count by their order, not their key: "a=Sx" still sets the latitude's hemisphere.
    // Without a letter, latitude is taken as north and longitude as west. An unreadable or
    // overflowing number such as 1e999 gives 0 but keeps its letter. In the last case 124 spaces
    // and "=N4" fill the 127 bytes, so the 5 is lost.
    const std::vector<Case> cases = {
        {"Latitude=45.5\r\nLongitude=122.25\r\nUTCDate=10203\r\n", 45.5, 'N', 122.25, 'W', 10203},
        {"Latitude=N12\r\n", 12.0, 'N', 0.0, 0, 0},
        {"nonsense without equals signs", 0.0, 0, 0.0, 0, 0},
        {"a=Sx\nb=E1e999\nc=zz", 0.0, 'S', 0.0, 'E', 0},
        // Only the first 127 bytes count.
        {std::string(124, ' ') + "=N45", 4.0, 'N', 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        GpsPosition p{};
        PackedDateTime when{};
        LastFix::Parse(c.text.data(), c.text.size(), &p, &when);
        EXPECT_EQ(p.latitude, c.lat) << c.text;
        EXPECT_EQ(p.latHemisphere, c.ns) << c.text;
        EXPECT_EQ(p.longitude, c.lon) << c.text;
        EXPECT_EQ(p.lonHemisphere, c.ew) << c.text;
        EXPECT_EQ(when.date, c.date) << c.text;
    }
}

TEST_F(LastFixTest, UpdatesWriteAtMostOncePerMinuteOfFixTime) {
    LastFix* last = Store().GetLastFix();
    last->Update(Position(7428000, 43743600, 10.0), PackedDateTime{120000, 140910});
    EXPECT_NE(SavedFile().find("UTCTime=120000"), std::string::npos);
    last->Update(Position(7428100, 43743700, 20.0), PackedDateTime{120030, 140910});
    EXPECT_NE(SavedFile().find("UTCTime=120000"), std::string::npos);
    // 70 seconds after the last write but only 40 after the skipped update: a skipped update does
    // not restart the minute.
    last->Update(Position(7428200, 43743800, 30.0), PackedDateTime{120110, 140910});
    EXPECT_EQ(SavedFile(), "Latitude=N43.743800\r\nLongitude=E7.428200\r\nUTCDate=140910\r\nUTCTime="
                           "120110\r\nHeading=30.000000\r\n");
}

TEST_F(LastFixTest, AnUpdateWithoutADateChangesNothing) {
    GPSData& store = Store();
    store.GetLastFix()->Update(Position(7428000, 43743600, 10.0), PackedDateTime{120000, kPackedUnset});
    // Dates are day, month, year, so this one names day 32 and is refused like an unset date.
    store.GetLastFix()->Update(Position(7428000, 43743600, 10.0), PackedDateTime{120000, 320110});
    EXPECT_EQ(store.HasLastKnownPosition(), 0);
    ReleaseStore();
    // Nothing held, so nothing is written at shut-down either.
    EXPECT_EQ(SavedFile(), "");
}

TEST_F(LastFixTest, ShutDownWritesTheFileThatTheNextRunReads) {
    Store().GetLastFix()->Update(Position(-122250000, 45500000, 90.0), PackedDateTime{120000, 140910});
    // One second after the first write, so only the release can put this fix in the file.
    Store().GetLastFix()->Update(Position(-122250001, 45500001, 91.0), PackedDateTime{120001, 140910});
    ReleaseStore();
    int32_t lon = 0, lat = 0;
    double course = 0;
    ASSERT_EQ(Store().GetLastKnownPosition(&lon, &lat, &course), 1);
    EXPECT_EQ(lon, -122250001);
    EXPECT_EQ(lat, 45500001);
    EXPECT_EQ(course, 91.0);
}

TEST_F(LastFixTest, ACrashWhileWritingLeavesTheOldFile) {
    WriteFile(kSydney);
    LastFix* last = Store().GetLastFix();
    ConfigFileIo::SetSaveFaultHook(CrashBeforeRename);
    g_crashBeforeRename = true;
    last->Update(Position(7428000, 43743600, 10.0), PackedDateTime{120000, 140910});
    // Cleared before the fixture's teardown, whose release of the store may save again; the file
    // is compared before that.
    g_crashBeforeRename = false;
    ConfigFileIo::SetSaveFaultHook(nullptr);
    EXPECT_EQ(SavedFile(), kSydney);
}

TEST_F(LastFixTest, MissingFileGivesNoPosition) {
    GpsPosition p{};
    PackedDateTime when{};
    EXPECT_EQ(Store().GetLastFix()->Get(&p, &when), 0);
    // A value other than 0 shows that a failed call leaves the caller's variable alone.
    int32_t lon = 5;
    EXPECT_EQ(Store().GetLastKnownPosition(&lon, nullptr, nullptr), 0);
    EXPECT_EQ(lon, 5);
}

} // namespace
