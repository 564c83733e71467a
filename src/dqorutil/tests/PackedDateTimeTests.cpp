#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "dqorutil/PackedDateTime.h"

namespace {

PackedDateTime RealtimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    gmtime_r(&now.tv_sec, &t);
    PackedDateTime pair{};
    PackedDate_Make(&pair.date, t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    PackedTime_Make(&pair.time, t.tm_hour, t.tm_min, t.tm_sec);
    return pair;
}

} // namespace

TEST(PackedDate, PivotYearOrdersDates) {
    EXPECT_EQ(PackedDate_Year(10180), 2080);
    EXPECT_EQ(PackedDate_Year(10181), 1981);
    EXPECT_EQ(PackedDate_IsLater(10180, 10181), 1);
    EXPECT_EQ(PackedDate_IsLater(10181, 10180), 0);
    EXPECT_EQ(PackedDate_IsLater(10110, 10110), 0);
}

TEST(PackedDate, CalendarTable) {
    struct Case {
        int32_t date;
        int dayOfWeek;
        int dayOfYear;
        int daysLeft;
    } cases[] = {
        {10100, 6, 0, 366},   // 1 January 2000, a Saturday of a leap year
        {71210, 2, 340, 25},  // 7 December 2010, a Tuesday
        {10110, 5, 0, 365},   // 1 January 2010
        {311210, 5, 364, 1},  // 31 December 2010
        {311208, 3, 365, 1},  // 31 December 2008, leap year
        {290200, 2, 59, 307}, // 29 February 2000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackedDate_DayOfWeek(c.date), c.dayOfWeek) << c.date;
        EXPECT_EQ(PackedDate_DayOfYear(c.date), c.dayOfYear) << c.date;
        EXPECT_EQ(PackedDate_DaysLeftInYear(c.date), c.daysLeft) << c.date;
    }
    EXPECT_EQ(PackedDate_DayOfYear(1210), PackedDate_DayOfYear(11210)); // day 0 counts as 1
}

TEST(PackedDate, DaysBetweenAcrossYears) {
    EXPECT_EQ(PackedDate_DaysBetween(10110, 311209), 1);
    EXPECT_EQ(PackedDate_DaysBetween(311209, 10110), -1);
    EXPECT_EQ(PackedDate_DaysBetween(10112, 10108), 365 + 366 + 365 + 365 + 366 - 366 + 365 - 365);
    EXPECT_EQ(PackedDate_DaysBetween(71210, 71210), 0);
    EXPECT_EQ(PackedDate_DaysBetween(10301, 10300), 366 - 60 + 59);
    EXPECT_EQ(DaysInYearsBetween(2008, 2009), 0);
    EXPECT_EQ(DaysInYearsBetween(2007, 2010), 366 + 365);
}

TEST(PackedDate, Validity) {
    EXPECT_EQ(PackedDate_IsValid(110), 0);   // day 0
    EXPECT_EQ(PackedDate_IsValid(11310), 0); // month 13
    EXPECT_EQ(PackedDate_IsValid(-1), 0);
    EXPECT_EQ(PackedDate_IsValid(290209), 1); // no check against the month's length
    PackedDateTime ok{235959, 71210}, lateSecond{235960, 71210}, unset{-1, 71210}, noDate{120000, -1};
    EXPECT_EQ(PackedDateTime_IsValid(&ok), 1);
    EXPECT_EQ(PackedDateTime_IsValid(&lateSecond), 0);
    EXPECT_EQ(PackedDateTime_IsValid(&unset), 0);
    EXPECT_EQ(PackedDateTime_IsValid(&noDate), 0);
    EXPECT_EQ(PackedDateTime_IsValid(nullptr), 0);
}

TEST(PackedDateTime, AddCarriesAcrossMidnightMonthsAndYears) {
    struct Case {
        int32_t date, time;
        int minutes, seconds;
        int32_t wantDate, wantTime;
    } cases[] = {
        {311210, 235800, 0, 300, 10111, 300},    // +300 s across a year end
        {10310, 10000, -120, 0, 280210, 230000}, // back across February of a common year
        {10300, 3000, 0, -3600, 290200, 233000}, // back into a leap February
        {150610, 120000, 1440 * 20, 0, 50710, 120000},
        {10100, 0, -1, 0, 311299, 235900}, // two-digit year wraps below 2000
    };
    for (const Case& c : cases) {
        int32_t date = c.date, time = c.time;
        PackedDateTime_Add(&date, &time, c.minutes, c.seconds);
        EXPECT_EQ(date, c.wantDate) << c.date << " " << c.time;
        EXPECT_EQ(time, c.wantTime) << c.date << " " << c.time;
    }
    int32_t time = 235959;
    PackedDateTime_Add(nullptr, &time, 0, 2);
    EXPECT_EQ(time, 1);
}

TEST(PackedDateTime, SubtractingTimesAndDays) {
    int32_t time = 30;
    EXPECT_EQ(PackedTime_SubtractSeconds(&time, 90), 1);
    EXPECT_EQ(time, 235900);
    time = 120000;
    EXPECT_EQ(PackedTime_SubtractSeconds(&time, 2 * 86400 + 3600 + 61), 2);
    EXPECT_EQ(time, 105859);

    int32_t date = 10100;
    PackedDate_SubtractDays(&date, 1);
    EXPECT_EQ(date, 10100);
    date = 10310;
    PackedDate_SubtractDays(&date, 1);
    EXPECT_EQ(date, 280210);
    date = 10304;
    PackedDate_SubtractDays(&date, 30);
    EXPECT_EQ(date, 310104);
}

TEST(PackedDateTime, MakeNormalises) {
    int32_t time = 0;
    EXPECT_EQ(PackedTime_Make(&time, 23, 59, 61), 1);
    EXPECT_EQ(time, 1);
    struct DateCase {
        int day, month, year;
        int32_t date;
        int monthsOver;
    };
    const DateCase dates[] = {
        {30, 2, 10, 20210, 1},
        {29, 14, 0, 290200, 0}, // month 14 is February of a leap year
        // Remainders truncate: a month or day of 0 stays 0 and the date stays invalid.
        {15, 0, 10, 150010, 0},
        {0, 3, 10, 310, 0},
    };
    for (const DateCase& c : dates) {
        int32_t date = 0;
        EXPECT_EQ(PackedDate_Make(&date, c.day, c.month, c.year), c.monthsOver) << c.date;
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(PackedDate_IsValid(date), c.month != 0 && c.day != 0 ? 1 : 0) << c.date;
    }

    int value = -61, carry = 5;
    NormaliseWithCarry(&value, &carry, 60, false);
    EXPECT_EQ(value, 59);
    EXPECT_EQ(carry, 3);
    value = 13, carry = 0;
    NormaliseWithCarry(&value, &carry, 12, true);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(carry, 1);
    value = 0, carry = 0;
    NormaliseWithCarry(&value, &carry, 12, true);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(carry, -1);
}

TEST(PackedDateTime, DifferencesAndTheirCaps) {
    PackedDateTime a{1000, 20110}, b{235000, 10110};
    EXPECT_EQ(PackedDateTime_SecondsBetween(&a, &b), 1200);
    EXPECT_EQ(PackedDateTime_SecondsBetween(&b, &a), -1200);
    EXPECT_EQ(PackedDateTime_HoursBetween(&a, &b), 24 - 23);
    EXPECT_EQ(PackedDateTime_DaysBetween(&a, &b), 1);
    EXPECT_EQ(PackedDateTime_SecondsBetween(&a, &a), 0);
    EXPECT_EQ(PackedDateTime_IsLater(&a, &b), 1);
    EXPECT_EQ(PackedDateTime_IsEarlier(&b, &a), 1);
    EXPECT_EQ(PackedDateTime_IsEarlier(&a, &a), 0);

    // 30000 days apart: past what 32-bit seconds hold, still fine in hours and days.
    PackedDateTime early{0, 10182}, late{0, 0};
    int32_t lateDate = 10182;
    PackedDateTime_Add(&lateDate, nullptr, 30000 * 1440, 0);
    late.date = lateDate;
    EXPECT_EQ(PackedDate_DaysBetween(late.date, early.date), 30000);
    EXPECT_EQ(PackedDateTime_SecondsBetween(&late, &early), kPackedDifferenceCap);
    EXPECT_EQ(PackedDateTime_HoursBetween(&late, &early), 30000 * 24);
    EXPECT_EQ(PackedTime_SecondsBetween(120000, 113030), 1770);
    EXPECT_EQ(PackedTime_MinutesBetween(113030, 120000), -29);
}

TEST(PackedDateTime, ParsingShortTexts) {
    char time[] = "7:5";
    int32_t t = -1;
    ASSERT_EQ(PackedTime_Parse(time, &t), 1);
    EXPECT_EQ(t, 70500);
    char full[] = "23:59:58:99";
    PackedTime_Parse(full, &t);
    EXPECT_EQ(t, 235958);
    char date[] = "12/7/2010";
    int32_t d = -1;
    ASSERT_EQ(PackedDate_Parse(date, &d), 1);
    EXPECT_EQ(d, 71210);
    EXPECT_EQ(PackedTime_Parse(nullptr, &t), 0);
}

TEST(PackedDateTime, NowIsAValidPairOfTheSystemClock) {
    // The packed clock reads the clock the file times read, so a stamp taken between two readings of
    // it falls between them (the coarse clock trails it by a tick across a second).
    const PackedDateTime before = RealtimeNow();
    PackedDateTime now{};
    ASSERT_EQ(PackedDateTime_NowUtc(&now), 1);
    const PackedDateTime after = RealtimeNow();
    EXPECT_EQ(PackedDateTime_IsValid(&now), 1);
    EXPECT_EQ(PackedDateTime_IsEarlier(&now, &before), 0) << now.date << " " << now.time;
    EXPECT_EQ(PackedDateTime_IsLater(&now, &after), 0) << now.date << " " << now.time;
    EXPECT_EQ(PackedDateTime_NowUtc(nullptr), 0);
}
