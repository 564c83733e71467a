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

// A mask of 0 admits every value; otherwise value (1-based when `first` is 1) must have its bit, and 0
// or a value beyond the mask's last bit with a bit of its own fails.
bool MaskAdmits(uint32_t mask, uint32_t value, uint32_t limit, uint32_t bitOfFirst, uint32_t first,
                uint32_t usable) {
    if (mask == 0 || value > limit) return true;
    if (value < first) return false;
    const uint32_t bit = bitOfFirst + value - first;
    return bit < 32 && ((usable >> bit) & 1u) && ((mask >> bit) & 1u);
}

} // namespace

int RestrictionTime::AppliesAt(const uint8_t* record, const CalendarTime* when) {
    if (record == nullptr || when == nullptr) return kGridNotDone;
    const RestrictionTimeRecord r = RestrictionTimeRecord::Read(record);
    if (!InDateRange(r, *when)) return kGridNotDone;
    if (!MaskAdmits(r.months, when->month, kMaxMonth, 0, 1, kMonthsMask)) return kGridNotDone;
    // Day of week 7 names bit 31, which is never a weekday.
    if (!MaskAdmits(r.hoursAndWeekdays, when->dayOfWeek, kMaxDayOfWeek, kHourBits, 0, 0x7FFFFFFF))
        return kGridNotDone;
    if (!MaskAdmits(r.daysOfMonth, when->day, kMaxDay, 0, 1, kDaysOfMonthMask)) return kGridNotDone;
    if (!MaskAdmits(r.hoursAndWeekdays, when->hour, kMaxHour, 0, 0, 0xFFFFFFFF)) return kGridNotDone;
    return kGridDone;
}
