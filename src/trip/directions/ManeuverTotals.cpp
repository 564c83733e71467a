// The running totals of the maneuvers: distance and time from the start of their leg and of the trip,
// with the time spent at stops, at borders and in the driver breaks of the on-duty rules.
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"

namespace {

constexpr double kMinutesToThousandthsOfHour = 1000.0 / 60.0;

// On-duty time since the last driver break, thousandths of an hour. One clock for the program: lists
// built one after the other go on from each other's value.
double g_breakClock = 0.0;

} // namespace

void ManeuverList::AccumulateTotals(uint32_t from) {
    const uint32_t count = Count();
    if (from >= count) return;
    const CTrip* trip = m_trip;
    auto option = [trip](int32_t id) { return trip ? trip->GetOption(id) : 0; };
    const double breakPeriod = option(TripOption::kBreakTime) * kMinutesToThousandthsOfHour;
    const double breakWait = option(TripOption::kBreakWaitTime) * kMinutesToThousandthsOfHour;
    const double borderWait = option(TripOption::kBorderWaitTime) * kMinutesToThousandthsOfHour;
    const bool ferryMiles = option(TripOption::kFerryMiles) != 0;
    const bool firstStop = option(TripOption::kFirstStop) != 0;

    int32_t previousLeg = from > 0 ? GetAt(from - 1)->legIndex : -1;
    for (uint32_t i = from; i < count; ++i) {
        Maneuver* m = GetAt(i);
        const Maneuver* before = i > 0 ? GetAt(i - 1) : nullptr;
        const int32_t leg = m->legIndex;
        const bool newLeg = leg != previousLeg;
        m->legDistance = !newLeg && before ? before->legDistance : 0.0;
        m->legTime = !newLeg && before ? before->legTime : 0.0;
        m->tripDistance = before ? before->tripDistance : 0.0;
        if (ferryMiles || m->roadClass != Maneuver::kFerryClass) {
            m->tripDistance += m->distance;
            m->legDistance += m->distance;
        }
        m->tripTime = before ? before->tripTime : 0.0;
        if (before == nullptr) g_breakClock = 0.0;
        m->tripTime += m->time;
        m->legTime += m->time;
        g_breakClock += m->time;
        if (m->reasons & ManeuverReason::kAfterBreak) {
            m->tripTime += breakWait;
            m->legTime += breakWait;
            g_breakClock = 0.0;
        }
        if (borderWait > 0 && i > 0 && (m->reasons & ManeuverReason::kCountry)) {
            m->tripTime += borderWait;
            m->legTime += borderWait;
        }
        if (newLeg && (firstStop || leg != 0)) {
            const TripStop* stop = trip ? trip->GetStop(leg) : nullptr;
            if (stop && stop->Time != 0) {
                const double wait = stop->Time * kMinutesToThousandthsOfHour;
                m->tripTime += wait;
                if (stop->OnDuty) g_breakClock += wait;
            }
            if (breakPeriod > 0) {
                while (g_breakClock > breakPeriod) {
                    g_breakClock -= breakPeriod;
                    m->tripTime += breakWait;
                }
            }
        }
        if (newLeg) previousLeg = leg;
    }
}
