// When a restriction holds: a date range and masks of months, days of the month, weekdays and hours. A mask
// of 0 does not restrict.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "dqorutil/TimeHelpers.h"
#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct RestrictionTimeRecord {
    static constexpr uint32_t kTableId = GridTableId::kRestrictionTime;
    static constexpr uint32_t kSize = 20;
    static constexpr uint32_t kStartDateAt = 0;
    static constexpr uint32_t kHoursAndWeekdaysAt = 4;
    static constexpr uint32_t kDaysOfMonthAt = 8;
    static constexpr uint32_t kMonthsAt = 12;
    static constexpr uint32_t kSpareAt = 14;
    static constexpr uint32_t kEndDateAt = 16;

    int32_t startDate; // 0: yyyymmdd; 0 or below: no date range
    // 4: bits 0-23 hours 0-23; bits 24-30 days of the week, Sunday first; bit 31 not read
    uint32_t hoursAndWeekdays;
    uint32_t daysOfMonth; // 8: bits 0-30: the 1st to the 31st
    uint16_t months;      // 12: bits 0-11: January to December
    uint16_t spare;       // 14: not read
    int32_t endDate;      // 16: yyyymmdd; 0 or below: no date range

    static RestrictionTimeRecord Read(const uint8_t* p) {
        RestrictionTimeRecord r;
        r.startDate = LoadI32(p + kStartDateAt);
        r.hoursAndWeekdays = LoadU32(p + kHoursAndWeekdaysAt);
        r.daysOfMonth = LoadU32(p + kDaysOfMonthAt);
        r.months = LoadU16(p + kMonthsAt);
        r.spare = LoadU16(p + kSpareAt);
        r.endDate = LoadI32(p + kEndDateAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreI32(p + kStartDateAt, startDate);
        StoreU32(p + kHoursAndWeekdaysAt, hoursAndWeekdays);
        StoreU32(p + kDaysOfMonthAt, daysOfMonth);
        StoreU16(p + kMonthsAt, months);
        StoreU16(p + kSpareAt, spare);
        StoreI32(p + kEndDateAt, endDate);
    }
};
static_assert(sizeof(RestrictionTimeRecord) == RestrictionTimeRecord::kSize,
              "a record struct has the stored size");

using RestrictionTimeView = GridTableViewOf<RestrictionTimeRecord>;

// The time test of restrictions.
class RestrictionTime {
public:
    // kGridDone when the restriction of the record applies at the local time (day of week 0 = Sunday),
    // else kGridNotDone, also without a time. The default record applies at every time.
    static int AppliesAt(const uint8_t* record, const CalendarTime* when);
};
