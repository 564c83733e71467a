#include "dqorutil/PackedDateTime.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/kernel/Clock.h"

namespace {

constexpr int kPivotYear = 80; // two-digit years above it are 19YY
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 86400;
constexpr int kMaxDaysForSeconds = 24854; // more days overflow 32-bit seconds
constexpr int kMaxDaysForHours = 89474400;
constexpr int kParseFields = 3;

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLongestMonthDays = 31;

int Field(int32_t value, int scale) {
    return (value / scale) % 100;
}
int High(int32_t v) {
    return Field(v, 10000);
}
int Mid(int32_t v) {
    return Field(v, 100);
}
int Low(int32_t v) {
    return v % 100;
}

int FullYear(int twoDigit) {
    return twoDigit > kPivotYear ? 1900 + twoDigit : 2000 + twoDigit;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month 1-12
int MonthLength(int month, int fullYear) {
    return month == 2 && IsLeap(fullYear) ? 29 : kMonthDays[(month + 11) % 12];
}

int FloorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
int FloorMod(int a, int b) {
    return a - FloorDiv(a, b) * b;
}

int Pack(int high, int mid, int low) {
    return high * 10000 + mid * 100 + low;
}

int SplitFields(char* text, char separator, int* fields) {
    for (int i = 0; i < kParseFields; ++i)
        fields[i] = 0;
    char* p = text;
    for (int i = 0; i < kParseFields && p; ++i) {
        char* next = std::strchr(p, separator);
        if (next) *next++ = 0;
        fields[i] = int(std::strtol(p, nullptr, 10));
        p = next;
    }
    return 1;
}

} // namespace

// The clock the file times read: time() reads the coarse clock, which trails it by up to a tick, so
// a packed stamp and a file time taken one after the other could run backwards across a second.
void GetDateTimeNumbers(int32_t* date, int32_t* time) {
    // On the replaceable clock, so that tests can set the day and hour they need.
    time_t now = time_t(platform::ReadUtcSeconds());
    struct tm t {};
    gmtime_r(&now, &t);
    if (date) *date = Pack(t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    if (time) *time = Pack(t.tm_hour, t.tm_min, t.tm_sec);
}

int PackedDateTime_NowUtc(PackedDateTime* pair) {
    if (pair == nullptr) return 0;
    GetDateTimeNumbers(&pair->date, &pair->time);
    return 1;
}

int PackedTime_Parse(char* text, int32_t* time) {
    if (text == nullptr || time == nullptr) return 0;
    int f[kParseFields];
    SplitFields(text, ':', f);
    *time = Pack(f[0], f[1], f[2]);
    return 1;
}

int PackedDate_Parse(char* text, int32_t* date) {
    if (text == nullptr || date == nullptr) return 0;
    int f[kParseFields];
    SplitFields(text, '/', f);
    *date = Pack(f[1], f[0], f[2] % 100);
    return 1;
}

int PackedDate_IsValid(int32_t date) {
    return date > 0 && High(date) % 32 != 0 && Mid(date) % 13 != 0;
}

int PackedDateTime_IsValid(const PackedDateTime* pair) {
    if (pair == nullptr) return 0;
    return pair->time < 235960 && pair->time != kPackedUnset && PackedDate_IsValid(pair->date);
}

int PackedDate_Year(int32_t date) {
    return FullYear(Low(date));
}
int PackedDate_Month(int32_t date) {
    return Mid(date) % 13;
}
int PackedDate_IsLeapYear(int32_t date) {
    return IsLeap(PackedDate_Year(date));
}
int DaysInYear(int year) {
    return IsLeap(year) ? 366 : 365;
}

int DaysInYearsBetween(int yearA, int yearB) {
    int days = 0;
    for (int y = yearA + 1; y < yearB; ++y)
        days += DaysInYear(y);
    return days;
}

int PackedDate_DayOfYear(int32_t date) {
    int year = PackedDate_Year(date);
    int month = PackedDate_Month(date);
    int day = High(date) % 32;
    int days = 0;
    for (int m = 1; m < month; ++m)
        days += MonthLength(m, year);
    return days + (day > 0 ? day - 1 : 0);
}

int PackedDate_DaysLeftInYear(int32_t date) {
    return DaysInYear(PackedDate_Year(date)) - PackedDate_DayOfYear(date);
}

int PackedDate_DayOfWeek(int32_t date) {
    int d = High(date) % 32;
    int m = PackedDate_Month(date);
    int a = (14 - m) / 12;
    int y = PackedDate_Year(date) - a;
    int mm = m + 12 * a - 2;
    return (d + y + y / 4 - y / 100 + y / 400 + 31 * mm / 12) % 7;
}

// The remainders truncate, as C's do: a month or day of 0 stays 0, so the date it gives is still one
// that PackedDate_IsValid refuses, where a floored remainder would turn month 0 into December of the
// same year. A month below 1 has no length; its day is taken against the longest month.
int PackedDate_Make(int32_t* date, int day, int month, int twoDigitYear) {
    int month0 = (month - 1) % 12;
    int year = twoDigitYear % 100;
    int length = month0 >= 0 ? MonthLength(month0 + 1, FullYear(year)) : kLongestMonthDays;
    int overflow = (day - 1) / length;
    int dayOfMonth = (day - 1) % length + 1;
    if (date) *date = Pack(dayOfMonth, month0 + 1, year);
    return overflow;
}

int PackedDate_IsLater(int32_t a, int32_t b) {
    if (PackedDate_Year(a) != PackedDate_Year(b)) return PackedDate_Year(a) > PackedDate_Year(b);
    if (PackedDate_Month(a) != PackedDate_Month(b)) return PackedDate_Month(a) > PackedDate_Month(b);
    return High(a) % 32 > High(b) % 32;
}

int PackedTime_IsLater(int32_t a, int32_t b) {
    if (High(a) % 24 != High(b) % 24) return High(a) % 24 > High(b) % 24;
    if (Mid(a) % 60 != Mid(b) % 60) return Mid(a) % 60 > Mid(b) % 60;
    return Low(a) % 60 > Low(b) % 60;
}

int PackedDateTime_IsLater(const PackedDateTime* a, const PackedDateTime* b) {
    if (a == nullptr || b == nullptr) return 0;
    if (PackedDate_IsLater(a->date, b->date)) return 1;
    if (PackedDate_IsLater(b->date, a->date)) return 0;
    return PackedTime_IsLater(a->time, b->time);
}

int PackedDateTime_IsEarlier(const PackedDateTime* a, const PackedDateTime* b) {
    return PackedDateTime_IsLater(b, a);
}

int32_t PackedDate_DaysBetween(int32_t a, int32_t b) {
    if (PackedDate_IsLater(b, a)) return -PackedDate_DaysBetween(b, a);
    if (!PackedDate_IsLater(a, b)) return 0;
    int yearA = PackedDate_Year(a);
    int yearB = PackedDate_Year(b);
    if (yearA == yearB) return PackedDate_DayOfYear(a) - PackedDate_DayOfYear(b);
    return PackedDate_DaysLeftInYear(b) + PackedDate_DayOfYear(a) + DaysInYearsBetween(yearB, yearA);
}

int32_t PackedTime_SecondsBetween(int32_t a, int32_t b) {
    if (PackedTime_IsLater(b, a)) return -PackedTime_SecondsBetween(b, a);
    if (!PackedTime_IsLater(a, b)) return 0;
    return (High(a) % 24 - High(b) % 24) * kSecondsPerHour + (Mid(a) % 60 - Mid(b) % 60) * kSecondsPerMinute +
           (Low(a) % 60 - Low(b) % 60);
}

int32_t PackedTime_MinutesBetween(int32_t a, int32_t b) {
    return PackedTime_SecondsBetween(a, b) / 60;
}
int32_t PackedTime_HoursBetween(int32_t a, int32_t b) {
    return PackedTime_MinutesBetween(a, b) / 60;
}
int32_t PackedTime_DaysBetween(int32_t a, int32_t b) {
    return PackedTime_HoursBetween(a, b) / 24;
}

namespace {

enum class Unit { Seconds, Hours, Days };

int32_t DateTimeDifference(const PackedDateTime* a, const PackedDateTime* b, Unit unit) {
    if (a == nullptr || b == nullptr) return 0;
    if (PackedDateTime_IsEarlier(a, b)) return -DateTimeDifference(b, a, unit);
    if (!PackedDateTime_IsLater(a, b)) return 0;
    int64_t n = PackedDate_DaysBetween(a->date, b->date);
    switch (unit) {
    case Unit::Seconds:
        if (n > kMaxDaysForSeconds) return kPackedDifferenceCap;
        return int32_t(PackedTime_SecondsBetween(a->time, b->time) + n * kSecondsPerDay);
    case Unit::Hours:
        if (n > kMaxDaysForHours) return kPackedDifferenceCap;
        return int32_t(PackedTime_HoursBetween(a->time, b->time) + n * 24);
    case Unit::Days:
        if (n > kMaxDaysForHours) return kPackedDifferenceCap;
        return int32_t(n + PackedTime_DaysBetween(a->time, b->time));
    }
    return 0;
}

} // namespace

int32_t PackedDateTime_SecondsBetween(const PackedDateTime* a, const PackedDateTime* b) {
    return DateTimeDifference(a, b, Unit::Seconds);
}
int32_t PackedDateTime_HoursBetween(const PackedDateTime* a, const PackedDateTime* b) {
    return DateTimeDifference(a, b, Unit::Hours);
}
int32_t PackedDateTime_DaysBetween(const PackedDateTime* a, const PackedDateTime* b) {
    return DateTimeDifference(a, b, Unit::Days);
}

int PackedTime_Make(int32_t* time, int hours, int minutes, int seconds) {
    int m = minutes + seconds / 60;
    int h = hours + m / 60;
    if (time) *time = Pack(h % 24, m % 60, seconds % 60);
    return h / 24;
}

int PackedTime_SubtractSeconds(int32_t* time, int seconds) {
    if (time == nullptr) return 0;
    int s = seconds % 60;
    int m = (seconds / 60) % 60;
    int h = (seconds / 3600) % 24;
    int d = seconds / kSecondsPerDay;
    int second = Low(*time) % 60 - s;
    int minute = Mid(*time) % 60 - m;
    int hour = High(*time) % 24 - h;
    int borrowedDay = 0;
    if (second < 0) {
        second += 60;
        --minute;
    }
    if (minute < 0) {
        minute += 60;
        --hour;
    }
    if (hour < 0) {
        hour += 24;
        borrowedDay = 1;
    }
    PackedTime_Make(time, hour, minute, second);
    return d + borrowedDay;
}

void PackedDate_SubtractDays(int32_t* date, int days) {
    if (date == nullptr) return;
    int d = High(*date) - days - 1;
    int month0 = Mid(*date) - 1;
    int year = Low(*date);
    while (d < 0) {
        if (month0 <= 0) {
            month0 = 11;
            --year;
        } else {
            --month0;
        }
        if (year < 0) return;
        d += MonthLength(month0 + 1, FullYear(year));
    }
    PackedDate_Make(date, d + 1, month0 + 1, year);
}

void NormaliseWithCarry(int* value, int* carry, int modulus, bool oneBased) {
    if (value == nullptr || carry == nullptr || modulus <= 0) return;
    int v = *value - (oneBased ? 1 : 0);
    if (v >= modulus || v < 0) {
        *carry += FloorDiv(v, modulus);
        v = FloorMod(v, modulus);
    }
    *value = v + (oneBased ? 1 : 0);
}

void PackedDateTime_Add(int32_t* date, int32_t* time, int minutes, int seconds) {
    int day = date ? High(*date) : 0;
    int month = date ? Mid(*date) : 0;
    int year = date ? PackedDate_Year(*date) : 0;
    int hour = time ? High(*time) : 0;
    int minute = (time ? Mid(*time) : 0) + minutes;
    int second = (time ? Low(*time) : 0) + seconds;
    NormaliseWithCarry(&second, &minute, 60, false);
    NormaliseWithCarry(&minute, &hour, 60, false);
    NormaliseWithCarry(&hour, &day, 24, false);
    if (date) {
        if (day > 0) {
            while (true) {
                NormaliseWithCarry(&month, &year, 12, true);
                int length = MonthLength(month, year);
                if (day <= length) break;
                day -= length;
                ++month;
            }
        } else {
            while (day <= 0) {
                --month;
                NormaliseWithCarry(&month, &year, 12, true);
                day += MonthLength(month, year);
            }
        }
        *date = Pack(day, month, FloorMod(year, 100));
    }
    if (time) *time = Pack(hour, minute, second);
}
