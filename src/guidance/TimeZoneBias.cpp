#include "guidance/TimeZoneBias.h"

#include <tuple>

namespace guidance {

namespace {

// The date's place in a year, from the month down to the millisecond.
auto InYear(const CalendarTime& t) {
    return std::make_tuple(t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

} // namespace

int32_t TimeZoneRecord::GetBiasAt(const CalendarTime& now) const {
    if (startDate.month == 0) return bias;
    const auto at = InYear(now), start = InYear(startDate), end = InYear(endDate);
    const bool daylight = start <= end ? (start <= at && at < end) : (at >= start || at < end);
    return daylight ? bias + daylightBias : bias;
}

int32_t TimeZoneRecord::GetCurrentBias() const {
    CalendarTime now{};
    GetLocalTimeFields(&now);
    return GetBiasAt(now);
}

} // namespace guidance
