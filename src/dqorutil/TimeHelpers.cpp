/*
 * Converts between calendar fields and 100 ns ticks since 1601, reads the clocks, and turns times
 * into text. SystemTime_ToFileTime and FileTime_ToSystemTime are the core pair: both count whole
 * days with DaysBeforeYear and MonthLength, and adding hours or shifting to local time goes fields
 * to ticks, adds, and comes back. The C library supplies the zone offset and the locale's wording.
 * No state is kept between calls, but the texts depend on the process locale and the local times
 * on its time zone.
 */
#include "dqorutil/TimeHelpers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <uchar.h>

#include "platform/kernel/Clock.h"

namespace {

constexpr int kFirstYear = 1601;
// The last year that fits whole: a signed 64-bit tick count runs out during 30828.
constexpr int kLastYear = 30827;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerDay = kSecondsPerDay * kFileTimeTicksPerSecond;
constexpr int64_t kTicksPerMillisecond = 10000;
// 1 January 1601 was a Monday.
constexpr int kFirstDayOfWeek = 1;
constexpr size_t kFormatScratchBytes = 128;

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table unchecked; callers test it first.
int MonthLength(int year, int month) {
    return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

// Leap years from year 1 through the given one. DaysBeforeYear subtracts two such counts: for 1605
// it gets 4 * 365 + 389 - 388 = 1461, the extra day being that of 1604.
int64_t LeapsThrough(int64_t year) {
    return year / 4 - year / 100 + year / 400;
}

// Days from 1 January 1601 to 1 January of the year.
int64_t DaysBeforeYear(int year) {
    return int64_t(year - kFirstYear) * 365 + LeapsThrough(year - 1) - LeapsThrough(kFirstYear - 1);
}

int64_t UnixSecondsToTicks(int64_t seconds, int64_t nanoseconds) {
    return (seconds + kSecondsFrom1601To1970) * kFileTimeTicksPerSecond + nanoseconds / 100;
}

void FillFromTm(const struct tm& t, uint16_t millisecond, CalendarTime* out) {
    out->year = uint16_t(t.tm_year + 1900);
    out->month = uint16_t(t.tm_mon + 1);
    out->dayOfWeek = uint16_t(t.tm_wday);
    out->day = uint16_t(t.tm_mday);
    out->hour = uint16_t(t.tm_hour);
    out->minute = uint16_t(t.tm_min);
    out->second = uint16_t(t.tm_sec);
    out->millisecond = millisecond;
}

struct tm ToTm(const CalendarTime& c) {
    struct tm t {};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    // The remainder keeps a day of week that nobody checked within the seven names strftime can
    // look up.
    t.tm_wday = c.dayOfWeek % 7;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    // Negative means that daylight time is unknown; the calendar fields alone do not tell.
    t.tm_isdst = -1;
    return t;
}

// The formatter works in the locale's multibyte text; the caller wants UTF-16.
int WidenFormatted(const char* text, char16_t* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    std::mbstate_t state{};
    const char* p = text;
    const char* end = text + std::strlen(text);
    int n = 0;
    while (true) {
        char16_t unit;
        // The size includes the terminating NUL, so the end of the text arrives as r == 0 instead
        // of as an incomplete character.
        size_t r = mbrtoc16(&unit, p, size_t(end - p) + 1, &state);
        if (r == size_t(-1) || r == size_t(-2)) return 0;
        // Tested before the terminator is handled too, so there is room for it after the loop:
        // "10:30" needs a length of 6. With 5 the answer is 0 and the buffer holds five units
        // without a terminator.
        if (n >= length) return 0;
        // size_t(-3) delivers the second half of a surrogate pair and consumes no input, so p must
        // stay where it is.
        if (r != size_t(-3)) {
            if (r == 0) break;
            p += r;
        }
        buffer[n++] = unit;
    }
    buffer[n] = 0;
    return n + 1;
}

} // namespace

void GetLocalTimeFields(CalendarTime* out) {
    if (out == nullptr) return;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm t {};
    time_t seconds = now.tv_sec;
    // On failure out keeps its former contents, and the caller is not told.
    if (localtime_r(&seconds, &t) == nullptr) return;
    FillFromTm(t, uint16_t(now.tv_nsec / 1000000), out);
}

void GetClockLocalTimeFields(CalendarTime* out) {
    if (out == nullptr) return;
    const time_t seconds = time_t(platform::ReadUtcSeconds());
    struct tm t {};
    if (localtime_r(&seconds, &t) == nullptr) return;
    FillFromTm(t, 0, out);
}

int FileTime_NowUtc(FileTime* out) {
    if (out == nullptr) return 0;
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    *out = FileTime::FromValue(UnixSecondsToTicks(now.tv_sec, now.tv_nsec));
    return 1;
}

int FileTime_ToSystemTime(const FileTime* in, CalendarTime* out) {
    if (in == nullptr) return 0;
    int64_t ticks = in->Value();
    // The high bit makes the value negative; such counts have no calendar date here.
    if (ticks < 0) return 0;
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    // A first guess from the average year, 146097 days in 400 years; the two loops correct it. Day
    // 365 gives 365 * 400 / 146097 = 0, so 1601, and the second loop moves on to 1602 because
    // DaysBeforeYear(1602) is exactly 365.
    int year = kFirstYear + int(days * 400 / 146097);
    while (year > kFirstYear && DaysBeforeYear(year) > days)
        --year;
    while (DaysBeforeYear(year + 1) <= days)
        ++year;
    int dayOfYear = int(days - DaysBeforeYear(year));
    int month = 1;
    // Takes whole months off the zero-based day: in a common year day 59 becomes 28 after January
    // and 0 after February, which is 1 March.
    while (dayOfYear >= MonthLength(year, month))
        dayOfYear -= MonthLength(year, month++);
    // Without out the call only tests whether the value can be converted.
    if (out == nullptr) return 1;
    out->year = uint16_t(year);
    out->month = uint16_t(month);
    out->day = uint16_t(dayOfYear + 1);
    out->dayOfWeek = uint16_t((days + kFirstDayOfWeek) % 7);
    int64_t ms = rest / kTicksPerMillisecond;
    out->millisecond = uint16_t(ms % 1000);
    out->second = uint16_t(ms / 1000 % 60);
    out->minute = uint16_t(ms / 60000 % 60);
    out->hour = uint16_t(ms / 3600000);
    return 1;
}

int SystemTime_ToFileTime(const CalendarTime* in, FileTime* out) {
    if (in == nullptr) return 0;
    const CalendarTime& c = *in;
    // The month test has to come before the day test, which looks up the month's length.
    if (c.year < kFirstYear || c.year > kLastYear || c.month < 1 || c.month > 12) return 0;
    if (c.day < 1 || c.day > MonthLength(c.year, c.month)) return 0;
    if (c.hour > 23 || c.minute > 59 || c.second > 59 || c.millisecond > 999) return 0;
    int64_t days = DaysBeforeYear(c.year) + c.day - 1;
    for (int m = 1; m < c.month; ++m)
        days += MonthLength(c.year, m);
    int64_t ms = ((int64_t(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond;
    // A null out makes this a pure check of the fields.
    if (out) *out = FileTime::FromValue(days * kTicksPerDay + ms * kTicksPerMillisecond);
    return 1;
}

// Goes through ticks so that carries reach every field: 23:30 on 31 December plus 45 minutes
// becomes 00:15 on 1 January of the next year, with the day of week worked out anew. When either
// conversion fails the answer is 0 and time is unchanged.
int SystemTime_AddHoursMinutes(CalendarTime* time, int32_t hours, int32_t minutes) {
    if (time == nullptr) return 0;
    FileTime ft;
    if (!SystemTime_ToFileTime(time, &ft)) return 0;
    int64_t v =
        ft.Value() + int64_t(hours) * kFileTimeTicksPerHour + int64_t(minutes) * kFileTimeTicksPerMinute;
    FileTime sum = FileTime::FromValue(v);
    CalendarTime result;
    if (!FileTime_ToSystemTime(&sum, &result)) return 0;
    *time = result;
    return 1;
}

// The zone's offset is taken for the instant being converted, not for the present moment, so that a
// winter time stamp converted in summer does not gain the daylight hour.
int SystemTime_UtcToLocal(const CalendarTime* utc, CalendarTime* local) {
    if (utc == nullptr || local == nullptr) return 0;
    // The present moment serves only when the fields cannot be converted.
    // SystemTime_AddHoursMinutes then refuses them as well, so local ends up as a plain copy of
    // utc and the answer is still 1.
    time_t instant = time(nullptr);
    FileTime ft;
    if (SystemTime_ToFileTime(utc, &ft))
        instant = time_t(ft.Value() / kFileTimeTicksPerSecond - kSecondsFrom1601To1970);
    struct tm zone {};
    if (localtime_r(&instant, &zone) == nullptr) return 0;
    *local = *utc;
    // tm_gmtoff is in seconds east of UTC, so a zone five hours west gives -300 and the sum moves
    // back.
    int32_t eastMinutes = int32_t(zone.tm_gmtoff / 60);
    if (eastMinutes != 0) SystemTime_AddHoursMinutes(local, 0, eastMinutes);
    return 1;
}

// Positive when to is the later time. Division drops the fraction toward zero, so 36 hours either
// way count as 1 or -1 day. A unit other than the two constants leaves the difference in ticks,
// which exceeds 32 bits after about 214 seconds.
int32_t FileTime_Difference(const FileTime* from, const FileTime* to, int unit) {
    if (from == nullptr || to == nullptr) return 0;
    int64_t d = to->Value() - from->Value();
    if (unit == kDifferenceDays) {
        d = d / 10 / 1000 / 1000 / 60 / 60 / 24;
    } else if (unit == kDifferenceSeconds) {
        d = d / 10 / 1000 / 1000;
    }
    // Too far apart either way for 32 bits: 0 rather than a truncated number.
    if (d > INT32_MAX || d < INT32_MIN) return 0;
    return int32_t(d);
}

int SystemTime_FormatShortDate(const CalendarTime* time, char16_t* buffer, int length) {
    if (time == nullptr) return 0;
    struct tm t = ToTm(*time);
    char text[kFormatScratchBytes];
    if (strftime(text, sizeof text, nl_langinfo(D_FMT), &t) == 0) return 0;
    return WidenFormatted(text, buffer, length);
}

int SystemTime_FormatTime(uint32_t flags, const CalendarTime* time, char16_t* buffer, int length) {
    if (time == nullptr) return 0;
    const char* am = nl_langinfo(AM_STR);
    // A locale without a morning marker gets the 24-hour form even when the caller did not force
    // it, as 1 and 13 o'clock would otherwise look alike.
    bool twelveHour = !(flags & kTimeForce24Hour) && am != nullptr && am[0] != 0;
    char format[32] = {0};
    std::strcat(format, twelveHour ? "%I" : "%H");
    // This flag also rules out seconds, whatever kTimeNoSeconds says. With only kTimeNoSeconds
    // set, 13:05 becomes "01:05 PM" or "13:05"; the longest format, "%I:%M:%S %p", fits the array
    // easily.
    if (!(flags & kTimeNoMinutesOrSeconds)) {
        std::strcat(format, ":%M");
        if (!(flags & kTimeNoSeconds)) std::strcat(format, ":%S");
    }
    if (twelveHour && !(flags & kTimeNoMarker)) std::strcat(format, " %p");
    struct tm t = ToTm(*time);
    char text[kFormatScratchBytes];
    if (strftime(text, sizeof text, format, &t) == 0) return 0;
    return WidenFormatted(text, buffer, length);
}

int FileTime_FormatGmt(const FileTime* time, char* buffer) {
    if (time == nullptr || buffer == nullptr) return 0;
    // Starts at zero because the conversion's answer is not looked at: a negative time prints as
    // "00/00/00 00:00:00 GMT". The count returned leaves out the terminator, unlike that of the
    // UTF-16 formatters.
    CalendarTime c{};
    FileTime_ToSystemTime(time, &c);
    return std::snprintf(buffer, kGmtTextBytes, "%02d/%02d/%02d %02d:%02d:%02d GMT", c.month, c.day, c.year,
                         c.hour, c.minute, c.second);
}
