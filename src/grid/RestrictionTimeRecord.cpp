#include "grid/RestrictionTimeRecord.h"

namespace {

// A date yyyymmdd splits into year, month and day; each bound is compared in 16 bits.
constexpr int32_t kYearDivisor = 10000;
constexpr int32_t kMonthDivisor = 100;
constexpr uint32_t kHourBits = 24;
constexpr uint32_t kMaxMonth = 12;
constexpr uint32_t kMaxDayOfWeek = 7;
constexpr uint32_t kMaxDay = 31;
constexpr uint32_t kMaxHour = 23;
constexpr uint32_t kDaysOfMonthMask = 0x7FFFFFFF; // bits 0-30
constexpr uint32_t kMonthsMask = 0x0FFF;          // bits 0-11
constexpr uint32_t kHoursMask = 0x00FFFFFF;       // bits 0-23
constexpr uint32_t kWeekdaysMask = 0x7F000000;    // bits 24-30

uint16_t Year(int32_t date) {
    return uint16_t(date / kYearDivisor);
}
uint16_t Month(int32_t date) {
    return uint16_t(date % kYearDivisor / kMonthDivisor);
}
uint16_t Day(int32_t date) {
    return uint16_t(date % kMonthDivisor);
}

bool Within(uint16_t value, uint16_t low, uint16_t high) {
    return value >= low && value <= high;
}

// Months are compared only inside a range that starts and ends in the asked year, days only inside a
// range of the asked month.
bool InDateRange(const RestrictionTimeRecord& r, const CalendarTime& when) {
    if (r.startDate <= 0 || r.endDate <= 0) return true;
    if (!Within(when.year, Year(r.startDate), Year(r.endDate))) return false;
    if (when.year != Year(r.startDate) || when.year != Year(r.endDate)) return true;
    if (!Within(when.month, Month(r.startDate), Month(r.endDate))) return false;
    if (when.month != Month(r.startDate) || when.month != Month(r.endDate)) return true;
    return Within(when.day, Day(r.startDate), Day(r.endDate));
}

// One mask of the record: which bit stands for which value of the clock, and which bits can be set.
struct MaskRule {
    uint32_t lastValue;  // larger values are not tested
    uint32_t firstValue; // smaller values fail
    uint32_t firstBit;   // the bit of firstValue
    uint32_t usableBits;
};

constexpr MaskRule kMonthRule = {kMaxMonth, 1, 0, kMonthsMask};
// Day of week 7 would be bit 31, which is no weekday: it fails.
constexpr MaskRule kWeekdayRule = {kMaxDayOfWeek, 0, kHourBits, kWeekdaysMask};
constexpr MaskRule kDayRule = {kMaxDay, 1, 0, kDaysOfMonthMask};
constexpr MaskRule kHourRule = {kMaxHour, 0, 0, kHoursMask};

// A mask of 0 admits every value.
bool Admits(uint32_t mask, uint32_t value, const MaskRule& rule) {
    if (mask == 0 || value > rule.lastValue) return true;
    if (value < rule.firstValue) return false;
    const uint32_t bit = rule.firstBit + value - rule.firstValue;
    return ((rule.usableBits & mask) >> bit) & 1u;
}

} // namespace

int RestrictionTime::AppliesAt(const uint8_t* record, const CalendarTime* when) {
    if (record == nullptr || when == nullptr) return kGridNotDone;
    const RestrictionTimeRecord r = RestrictionTimeRecord::Read(record);
    if (!InDateRange(r, *when)) return kGridNotDone;
    if (!Admits(r.months, when->month, kMonthRule)) return kGridNotDone;
    if (!Admits(r.hoursAndWeekdays, when->dayOfWeek, kWeekdayRule)) return kGridNotDone;
    if (!Admits(r.daysOfMonth, when->day, kDayRule)) return kGridNotDone;
    if (!Admits(r.hoursAndWeekdays, when->hour, kHourRule)) return kGridNotDone;
    return kGridDone;
}
