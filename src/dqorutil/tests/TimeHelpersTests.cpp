/*
 * Checks the time helpers that convert between calendar fields and 64-bit tick counts, shift and
 * format times, take differences and read the clock. Small builders make calendar times and tick
 * counts from plain numbers, and nearly all expectations are fixed dates worked out beforehand.
 * The local-time conversion runs under a time zone pinned for that test and restored afterwards.
 * The clock check instead compares against system clock readings taken around the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "dqorutil/TimeHelpers.h"

namespace {

int64_t RealtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec);
}

// Pins the process's zone for one test: a POSIX rule needs no zone database.
class ZoneGuard {
public:
    // The old value is copied into a string before setenv, since changing the environment may
    // invalidate the pointer from getenv. tzset then makes the C library read the new rule.
    explicit ZoneGuard(const char* rule) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    // Running in the destructor restores the zone even when an ASSERT leaves the test early. A
    // variable that was not set before is removed again, because an empty TZ is not the same as
    // none.
    ~ZoneGuard() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Central Europe: one hour east of universal time, two in summer.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// The day of the week stays 0, so a correct weekday seen later was computed by the code under
// test.
CalendarTime Cal(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    CalendarTime c{};
    c.year = uint16_t(y);
    c.month = uint16_t(mo);
    c.day = uint16_t(d);
    c.hour = uint16_t(h);
    c.minute = uint16_t(mi);
    c.second = uint16_t(s);
    c.millisecond = uint16_t(ms);
    return c;
}

// Uses EXPECT because ASSERT needs a function returning void; after a failed conversion the caller
// goes on with whatever the zeroed result holds.
FileTime ToFt(const CalendarTime& c) {
    FileTime ft{};
    EXPECT_EQ(SystemTime_ToFileTime(&c, &ft), 1);
    return ft;
}

// Weekday and milliseconds are left out, so callers that care check them separately.
void ExpectFields(const CalendarTime& c, int y, int mo, int d, int h, int mi, int s) {
    EXPECT_EQ(c.year, y);
    EXPECT_EQ(c.month, mo);
    EXPECT_EQ(c.day, d);
    EXPECT_EQ(c.hour, h);
    EXPECT_EQ(c.minute, mi);
    EXPECT_EQ(c.second, s);
}

} // namespace

// The Unix epoch lies 11644473600 s after the start of 1601 (the platform convention for these counts).
TEST(TimeHelpers, ConversionsRoundTripAndKnowTheEpoch) {
    FileTime epoch = ToFt(Cal(1970, 1, 1, 0, 0, 0));
    // Ticks are 100 ns long: 11644473600 s times 10000000 gives this value.
    EXPECT_EQ(epoch.Value(), 116444736000000000LL);

    // Weekdays count from Sunday as 0, and -1 skips that check. The rows take in the first day of
    // the range, a leap day in 2000, and 1 March 2100, a century year without one.
    struct Case {
        CalendarTime in;
        int dayOfWeek;
    } cases[] = {
        {Cal(1601, 1, 1, 0, 0, 0), 1},        {Cal(2000, 2, 29, 23, 59, 59, 999), 2},
        {Cal(2010, 12, 7, 14, 5, 9), 2},      {Cal(2100, 3, 1, 12, 0, 0), 1},
        {Cal(30827, 12, 31, 23, 59, 59), -1},
    };
    for (const Case& c : cases) {
        FileTime ft = ToFt(c.in);
        CalendarTime back{};
        ASSERT_EQ(FileTime_ToSystemTime(&ft, &back), 1);
        ExpectFields(back, c.in.year, c.in.month, c.in.day, c.in.hour, c.in.minute, c.in.second);
        EXPECT_EQ(back.millisecond, c.in.millisecond);
        if (c.dayOfWeek >= 0) {
            EXPECT_EQ(back.dayOfWeek, c.dayOfWeek) << c.in.year;
        }
    }
}

TEST(TimeHelpers, ConversionsRefuseWhatIsNotACalendarTime) {
    // One fault per entry: 29 February in a common year, month 13, a year before 1601, hour 24,
    // day 0.
    CalendarTime bad[] = {Cal(2010, 2, 29, 0, 0, 0), Cal(2010, 13, 1, 0, 0, 0), Cal(1600, 12, 31, 0, 0, 0),
                          Cal(2010, 1, 1, 24, 0, 0), Cal(2010, 1, 0, 0, 0, 0)};
    for (const CalendarTime& c : bad) {
        // The 7s show whether a refused conversion wrote to its output.
        FileTime out{7, 7};
        EXPECT_EQ(SystemTime_ToFileTime(&c, &out), 0);
        EXPECT_EQ(out.low, 7u);
    }
    FileTime negative = FileTime::FromValue(-1);
    CalendarTime untouched = Cal(1, 1, 1, 1, 1, 1);
    EXPECT_EQ(FileTime_ToSystemTime(&negative, &untouched), 0);
    EXPECT_EQ(untouched.year, 1);
}

TEST(TimeHelpers, AddHoursMinutesCarriesAcrossTheYear) {
    CalendarTime t = Cal(2010, 1, 1, 0, 10, 0);
    // 00:10 less 30 minutes is 23:40 the day before, which here is also the previous year. That
    // day was a Thursday, 4.
    ASSERT_EQ(SystemTime_AddHoursMinutes(&t, 0, -30), 1);
    ExpectFields(t, 2009, 12, 31, 23, 40, 0);
    EXPECT_EQ(t.dayOfWeek, 4);

    // Starts from the result above: 23:40 on 31 December plus 48 hours 20 minutes is midnight on 3
    // January.
    ASSERT_EQ(SystemTime_AddHoursMinutes(&t, 48, 20), 1);
    ExpectFields(t, 2010, 1, 3, 0, 0, 0);

    CalendarTime invalid = Cal(2010, 2, 30, 0, 0, 0);
    EXPECT_EQ(SystemTime_AddHoursMinutes(&invalid, 1, 0), 0);
    EXPECT_EQ(SystemTime_AddHoursMinutes(nullptr, 1, 0), 0);
}

// July gets two hours and December one, whatever the date on which the test runs; the December
// case also carries into the next year.
TEST(TimeHelpers, UtcToLocalUsesTheOffsetOfTheInstant) {
    ZoneGuard zone(kCentralEurope);
    CalendarTime local{};
    CalendarTime summer = Cal(2010, 7, 1, 12, 0, 0);
    ASSERT_EQ(SystemTime_UtcToLocal(&summer, &local), 1);
    ExpectFields(local, 2010, 7, 1, 14, 0, 0);

    CalendarTime winterNight = Cal(2010, 12, 31, 23, 30, 0);
    ASSERT_EQ(SystemTime_UtcToLocal(&winterNight, &local), 1);
    ExpectFields(local, 2011, 1, 1, 0, 30, 0);
}

TEST(TimeHelpers, DifferenceInUnitsAndItsCap) {
    FileTime a = ToFt(Cal(2010, 3, 5, 7, 8, 9));
    FileTime b = ToFt(Cal(2010, 3, 5, 7, 9, 39));
    // The result is the second time minus the first, so swapping them flips the sign. A unit of 1
    // gives raw ticks: 90 s is 900000000.
    EXPECT_EQ(FileTime_Difference(&a, &b, kDifferenceSeconds), 90);
    EXPECT_EQ(FileTime_Difference(&b, &a, kDifferenceSeconds), -90);
    EXPECT_EQ(FileTime_Difference(&a, &b, 1), 900000000);

    FileTime c = ToFt(Cal(2010, 3, 7, 6, 8, 9));
    // Parts of a unit are dropped: 47 hours is one whole day.
    EXPECT_EQ(FileTime_Difference(&a, &c, kDifferenceDays), 1); // 47 hours

    // Seventy years are 2209075200 s, more than a signed 32-bit integer holds, and the answer is
    // then 0 in both directions. Callers can't tell that 0 from equal times.
    FileTime far = ToFt(Cal(2080, 3, 5, 7, 8, 9));
    EXPECT_EQ(FileTime_Difference(&a, &far, kDifferenceSeconds), 0);
    EXPECT_EQ(FileTime_Difference(&far, &a, kDifferenceSeconds), 0);
}

TEST(TimeHelpers, GmtTextHasAFourDigitYear) {
    FileTime t = ToFt(Cal(2010, 3, 5, 7, 8, 9));
    char text[kGmtTextBytes];
    // The count leaves out the terminating zero, unlike that of the UTF-16 formatters below.
    EXPECT_EQ(FileTime_FormatGmt(&t, text), 23);
    EXPECT_STREQ(text, "03/05/2010 07:08:09 GMT");
}

TEST(TimeHelpers, FormattersWriteUtf16AndRefuseSmallBuffers) {
    CalendarTime t = Cal(2010, 3, 5, 17, 8, 9);
    char16_t text[32];
    int n = SystemTime_FormatTime(kTimeForce24Hour, &t, text, 32);
    // Eight characters and the terminating zero make 9, so the buffer of 8 further down is one
    // short and gets 0.
    EXPECT_EQ(n, 9);
    EXPECT_EQ(std::u16string(text), u"17:08:09");
    EXPECT_EQ(SystemTime_FormatTime(kTimeForce24Hour | kTimeNoSeconds, &t, text, 32), 6);
    EXPECT_EQ(std::u16string(text), u"17:08");
    EXPECT_EQ(SystemTime_FormatTime(kTimeForce24Hour, &t, text, 8), 0);

    // A result above 1 means at least one character besides the terminator. The check looks just
    // for "05", so it fixes neither the order nor the separators of the date.
    ASSERT_GT(SystemTime_FormatShortDate(&t, text, 32), 1);
    EXPECT_NE(std::u16string(text).find(u"05"), std::u16string::npos);
}

TEST(TimeHelpers, ClocksAgreeWithTheSystemClock) {
    // Bracketed by the system clock read before and after, so that however long the thread waits
    // between the calls the answer must fall between the two. The bracket reads the same clock as
    // the code: time() reads the coarse clock, which trails it by up to a tick across a second.
    const int64_t before = RealtimeSeconds();
    FileTime now{};
    ASSERT_EQ(FileTime_NowUtc(&now), 1);
    const int64_t after = RealtimeSeconds();
    // Ticks become whole seconds since 1601, then the offset moves them to the Unix epoch for
    // comparison with the bracket.
    int64_t unixSeconds = now.Value() / kFileTimeTicksPerSecond - kSecondsFrom1601To1970;
    EXPECT_GE(unixSeconds, before);
    EXPECT_LE(unixSeconds, after);
    CalendarTime local{};
    GetLocalTimeFields(&local);
    EXPECT_GE(local.year, 2020);
    // A null output must simply return.
    GetLocalTimeFields(nullptr);
}
