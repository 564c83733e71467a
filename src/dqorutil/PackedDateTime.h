// Dates and times as positioning receivers report them, in universal time:
//   PackedDate = day * 10000 + month * 100 + two-digit year (YY above 80 is 19YY, else 20YY: 1981-2080)
//   PackedTime = hour * 10000 + minute * 100 + second
// -1 stands for an unset value. Nothing here reports errors: callers check validity first.
#pragma once

#include <cstdint>

// The time first, then the date, as the records that carry the pair store them.
struct PackedDateTime {
    int32_t time;
    int32_t date;
};

constexpr int32_t kPackedUnset = -1;
// Difference results that do not fit in 32 bits.
constexpr int32_t kPackedDifferenceCap = 2147483647;

void GetDateTimeNumbers(int32_t* date, int32_t* time);
int PackedDateTime_NowUtc(PackedDateTime* pair);
// Both cut the text at its separators in place; 0 when an argument is null.
int PackedTime_Parse(char* text, int32_t* time);
int PackedDate_Parse(char* text, int32_t* date);

int PackedDate_IsValid(int32_t date);
int PackedDateTime_IsValid(const PackedDateTime* pair);
int PackedDate_Year(int32_t date);
int PackedDate_Month(int32_t date);
int PackedDate_IsLeapYear(int32_t date);
int DaysInYear(int year);
int DaysInYearsBetween(int yearA, int yearB);
int PackedDate_DayOfYear(int32_t date);
int PackedDate_DaysLeftInYear(int32_t date);
int PackedDate_DayOfWeek(int32_t date);
// Returns the months that did not fit the day.
int PackedDate_Make(int32_t* date, int day, int month, int twoDigitYear);

int PackedDate_IsLater(int32_t a, int32_t b);
int PackedTime_IsLater(int32_t a, int32_t b);
int PackedDateTime_IsLater(const PackedDateTime* a, const PackedDateTime* b);
int PackedDateTime_IsEarlier(const PackedDateTime* a, const PackedDateTime* b);

int32_t PackedDate_DaysBetween(int32_t a, int32_t b);
int32_t PackedTime_SecondsBetween(int32_t a, int32_t b);
int32_t PackedTime_MinutesBetween(int32_t a, int32_t b);
int32_t PackedTime_HoursBetween(int32_t a, int32_t b);
int32_t PackedTime_DaysBetween(int32_t a, int32_t b);
int32_t PackedDateTime_SecondsBetween(const PackedDateTime* a, const PackedDateTime* b);
int32_t PackedDateTime_HoursBetween(const PackedDateTime* a, const PackedDateTime* b);
int32_t PackedDateTime_DaysBetween(const PackedDateTime* a, const PackedDateTime* b);

// Returns the whole days carried.
int PackedTime_Make(int32_t* time, int hours, int minutes, int seconds);
// Returns the days to take from the date.
int PackedTime_SubtractSeconds(int32_t* time, int seconds);
// A step back before 2000 leaves the date unchanged.
void PackedDate_SubtractDays(int32_t* date, int days);
void PackedDateTime_Add(int32_t* date, int32_t* time, int minutes, int seconds);
// Brings value into 0..modulus-1 (1..modulus when one-based), moving whole moduli into carry.
void NormaliseWithCarry(int* value, int* carry, int modulus, bool oneBased);
