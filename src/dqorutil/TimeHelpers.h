// The two time forms of the program: calendar fields and a 64-bit count of 100 ns intervals since the
// start of 1601, with the conversions, local time, sums, differences and texts built on them.
#pragma once

#include <cstddef>
#include <cstdint>

struct CalendarTime {
    uint16_t year;      // four digits
    uint16_t month;     // 1-12
    uint16_t dayOfWeek; // 0 Sunday
    uint16_t day;       // 1-31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
};

// Kept as two halves, as stored records carry it; arithmetic treats it as one signed 64-bit number.
struct FileTime {
    uint32_t low;
    uint32_t high;

    int64_t Value() const { return int64_t((uint64_t(high) << 32) | low); }
    static FileTime FromValue(int64_t v) { return {uint32_t(uint64_t(v)), uint32_t(uint64_t(v) >> 32)}; }
};

constexpr int64_t kFileTimeTicksPerSecond = 10000000; // 100 ns intervals
constexpr int64_t kFileTimeTicksPerMinute = 600000000;
constexpr int64_t kFileTimeTicksPerHour = 36000000000;
// Seconds from the start of 1601 to the start of 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Units of FileTime_Difference.
constexpr int kDifferenceDays = 0;
constexpr int kDifferenceSeconds = 3;

// Flags of SystemTime_FormatTime.
constexpr uint32_t kTimeNoMinutesOrSeconds = 0x1;
constexpr uint32_t kTimeNoSeconds = 0x2;
constexpr uint32_t kTimeNoMarker = 0x4;
constexpr uint32_t kTimeForce24Hour = 0x8;

// Size of the buffer FileTime_FormatGmt needs.
constexpr size_t kGmtTextBytes = 255;

void GetLocalTimeFields(CalendarTime* out);
// The local time of the program's clock (platform::ReadUtcSeconds, which a test clock may set), whole
// seconds: for the dates that name files and records.
void GetClockLocalTimeFields(CalendarTime* out);
int FileTime_NowUtc(FileTime* out);
// 0 when the value is beyond the calendar (negative as a signed number).
int FileTime_ToSystemTime(const FileTime* in, CalendarTime* out);
// 0 for fields outside the calendar (years 1601-30827, a day that the month has, and so on); the day
// of week is not read.
int SystemTime_ToFileTime(const CalendarTime* in, FileTime* out);
int SystemTime_AddHoursMinutes(CalendarTime* time, int32_t hours, int32_t minutes);
int SystemTime_UtcToLocal(const CalendarTime* utc, CalendarTime* local);
int32_t FileTime_Difference(const FileTime* from, const FileTime* to, int unit);
// Both return the characters written including the terminator, 0 when the text does not fit.
int SystemTime_FormatShortDate(const CalendarTime* time, char16_t* buffer, int length);
int SystemTime_FormatTime(uint32_t flags, const CalendarTime* time, char16_t* buffer, int length);
// "MM/DD/YYYY hh:mm:ss GMT" into a buffer of at least kGmtTextBytes; the formatter's count.
int FileTime_FormatGmt(const FileTime* time, char* buffer);
