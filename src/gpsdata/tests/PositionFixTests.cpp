/*
 * Checks how a fix is turned into micro-degrees, display texts and calendar values. The text tests
 * put a full record into the store with SubmitFix and read it back through the store's text
 * functions, so they cover the way through the store as well as the formatting. The calendar tests
 * call static functions and need no store.
 */
#include "gpsdata/PositionFix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpsTestSupport.h"

namespace {

TEST(PositionFixTest, MicroDegreesRoundHalfAwayFromZero) {
    struct Case {
        double lat, lon;
        int32_t y, x;
    };
    // Here y is the latitude and x the longitude. 0.0000005 degrees is half a micro-degree and
    // becomes 1, its negative -1, while 0.0000004 falls to 0.
    for (const Case& c : std::vector<Case>{{-33.8688, 151.2093, -33868800, 151209300},
                                           {0.0000005, -0.0000005, 1, -1},
                                           {0.0000004, -0.0000004, 0, 0},
                                           {45.5, -122.25, 45500000, -122250000}}) {
        PositionFix fix(c.lat, c.lon, 30.0, 90.0, 140910, 83000, nullptr);
        EXPECT_EQ(fix.y, c.y) << c.lat;
        EXPECT_EQ(fix.x, c.x) << c.lon;
    }
}

TEST(PositionFixTest, QualityIsCopiedAndRoadAttachmentsStartEmpty) {
    GpsQuality q{kFix3D, 7, 1.8, 1.0, 1.5, {}};
    PositionFix fix(1.0, 2.0, 3.0, 4.0, 140910, 83000, &q);
    EXPECT_EQ(fix.quality.satellitesUsed, 7);
    EXPECT_EQ(fix.quality.pdop, 1.8);
    EXPECT_EQ(fix.date, 140910);
    EXPECT_EQ(fix.time, 83000);
    // These values stand for "no road yet"; a link of 8191 is therefore not a match.
    EXPECT_EQ(fix.match.gridId, -1);
    EXPECT_EQ(fix.match.link, 8191);
    EXPECT_EQ(fix.previousMatch.direction, 2);
    // Without a quality record the fix reports no fix kind.
    EXPECT_EQ(PositionFix(1.0, 2.0, 3.0, 4.0, 0, 0, nullptr).quality.fixKind, kFixNone);
}

class FixTextTest : public gpstest::GpsFixture {
protected:
    // The current fix with these fields, as a merge would leave it.
    void SetFix(double altitude, double speed, double course, int32_t time, int32_t date) {
        GpsFix record;
        record.Reset();
        record.position.altitude = altitude;
        record.position.speed = speed;
        record.position.course = course;
        record.position.latitude = 45.5;
        record.position.latHemisphere = 'N';
        // The longitude is a positive magnitude; the letter alone says that it lies in the west.
        record.position.longitude = 122.25;
        record.position.lonHemisphere = 'W';
        record.quality.pdop = 1.84;
        record.utcTime = time;
        record.utcDate = date;
        record.changeFlags = GPSFIX_POSITION | GPSFIX_TIME | GPSFIX_QUALITY;
        Store().SubmitFix(record);
    }
    std::string Altitude(bool metric) {
        char text[64];
        Store().GetAltitudeText(metric, text, sizeof text);
        return text;
    }
    std::string Speed(bool metric) {
        char text[64];
        Store().GetSpeedText(metric, text, sizeof text);
        return text;
    }
};

TEST_F(FixTextTest, AltitudeAndSpeedAroundTheirThresholds) {
    struct Case {
        double altitude;
        double mph;
        const char* metres;
        const char* feet;
        const char* kmh;
        const char* miles;
    };
    // Units change the text but not the limit: 4.9 mph is 7.9 km/h, which would round to 8, yet it
    // shows as "< 8 km/h". For feet, 30.4 m is 99.7 ft and 30.5 m is 100.1 ft. Halves differ too:
    // 30.5 m shows as 30 but 62.5 mph as 63.
    const std::vector<Case> cases = {
        {29.9, 4.9, "< 30 m", "< 100 ft", "< 8 km/h", "< 5 mph"},
        {30.0, 5.0, "30 m", "< 100 ft", "8 km/h", "5 mph"},
        {30.4, 5.4, "30 m", "< 100 ft", "9 km/h", "5 mph"},
        {30.5, 62.5, "30 m", "100 ft", "101 km/h", "63 mph"},
    };
    for (const Case& c : cases) {
        SetFix(c.altitude, c.mph, 0.0, 120000, 140910);
        EXPECT_EQ(Altitude(true), c.metres) << c.altitude;
        EXPECT_EQ(Altitude(false), c.feet) << c.altitude;
        EXPECT_EQ(Speed(true), c.kmh) << c.mph;
        EXPECT_EQ(Speed(false), c.miles) << c.mph;
    }
}

TEST_F(FixTextTest, CoordinateCourseAndPdopTexts) {
    SetFix(100.0, 30.0, 271.46, 120000, 140910);
    char lat[32], lon[32], course[16];
    // One size serves all three buffers, so it has to be that of the smallest, course.
    EXPECT_EQ(Store().GetPositionTexts(lat, lon, course, sizeof course), 1);
    EXPECT_STREQ(lat, "45.500000N");
    EXPECT_STREQ(lon, "122.250000W");
    EXPECT_STREQ(course, "271.5");
    // A missing buffer makes the whole call return 0.
    EXPECT_EQ(Store().GetPositionTexts(lat, nullptr, course, sizeof course), 0);
    char16_t wide[16];
    // The size counts char16_t units, not bytes; sizeof would give twice the room there is.
    Store().GetCourseText(wide, 16);
    EXPECT_EQ(std::u16string(wide), u"271\u00B0");
    char pdop[16];
    Store().GetPdopText(pdop, sizeof pdop);
    EXPECT_STREQ(pdop, "1.8");
}

TEST_F(FixTextTest, TimeAndDateTextsNeedValidValues) {
    char16_t text[64];
    SetFix(0.0, 0.0, 0.0, kFixUnknown, kFixUnknown);
    Store().GetFixTimeText(text, 64);
    // The buffer was never initialised, so this zero must have been written by the call: an
    // unknown time gives an empty text.
    EXPECT_EQ(text[0], 0);
    Store().GetFixDateText(text, 64);
    EXPECT_EQ(text[0], 0);
    SetFix(0.0, 0.0, 0.0, 83005, 140910);
    Store().GetFixTimeText(text, 64);
    // Only minutes and seconds are looked for, which leaves the form of the hour open.
    EXPECT_NE(std::u16string(text).find(u"30:05"), std::u16string::npos);
    Store().GetFixDateText(text, 64);
    EXPECT_NE(text[0], 0);
}

TEST(FixCalendarTest, TwoDigitYearsBelow81AreThisCentury) {
    CalendarTime t;
    // Dates are day, month and year in one number: 10180 is 01 01 80, its leading zero lost.
    ASSERT_TRUE(GPSData::FixDateToCalendar(10180, &t));
    EXPECT_EQ(t.year, 2080);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    ASSERT_TRUE(GPSData::FixDateToCalendar(10181, &t));
    EXPECT_EQ(t.year, 1981);
    // 1 January 1981 was a Thursday.
    EXPECT_EQ(t.dayOfWeek, 4);
    // Day 32 of month 13.
    EXPECT_FALSE(GPSData::FixDateToCalendar(321310, &t));
    EXPECT_FALSE(GPSData::FixTimeToCalendar(-1, &t));
    // Second 60 is refused, so 235959 is the last time of a day.
    EXPECT_FALSE(GPSData::FixTimeToCalendar(235960, &t));
    ASSERT_TRUE(GPSData::FixTimeToCalendar(235959, &t));
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
}

} // namespace
