// A time zone's offsets as the system keeps them: the bias in minutes (UTC = local + bias), the extra
// bias of daylight time and the dates daylight time starts and ends, each as calendar fields of which
// month, day, hour, minute, second and millisecond count (the year is the current one).
//
// In its own namespace: the zone list of the utility library has a record of the same name.
#pragma once

#include <cstdint>

#include "dqorutil/TimeHelpers.h"

namespace guidance {

struct TimeZoneRecord {
    int32_t bias = 0;
    int32_t daylightBias = 0;
    CalendarTime endDate{};
    CalendarTime startDate{};

    // The bias now in local time: bias + daylight bias from the start date up to the end date
    // (across the turn of the year when the start comes later in the year), else the bias. A start
    // month of 0 means the zone has no daylight time.
    int32_t GetCurrentBias() const;
    int32_t GetBiasAt(const CalendarTime& localNow) const;
};

} // namespace guidance
