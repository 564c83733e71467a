// Where the vehicle is along the maneuver list and how far it is from there to the points guidance
// speaks of: the end of the current and of the next instruction, the end of the first leg, the next
// stop and the next change of route number.
#include <algorithm>

#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr double kPositionScale = 0.0001;
constexpr int32_t kFullPosition = 10000;
constexpr double kThousandth = 0.001;
constexpr double kKilometresPerMile = 1.609344;
constexpr uint8_t kUnnumberedClass = 5; // road classes from here on carry no route number to report
constexpr uint16_t kInstructionTag = 'A';
constexpr int32_t kCountryByte = 0xFF;
constexpr int32_t kRouteTextChars = 4;

// The share of a segment the vehicle still has to drive: from the position to the segment's exit,
// within 0 and the segment's share. Past the exit of a partial last segment (a destination in the
// middle of a link) the rest is 0, not negative.
double RestOfSegment(const RouteSegment& s, double fraction) {
    const double share = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * kPositionScale;
    const double entered = (s.forward ? s.entryPosition : kFullPosition - s.entryPosition) * kPositionScale;
    return std::clamp(share - (fraction - entered), 0.0, share);
}

} // namespace

int ManeuverList::MeasureToManeuverEnd(int32_t k, const RoutePosition& at, double* distance, double* time) const {
    *distance = 0;
    *time = 0;
    const Maneuver* m = Get(k);
    if (m == nullptr || m_trip == nullptr || m->legIndex < 0 || m->legIndex >= m_trip->GetLegCount()) return 0;
    const RouteLeg* leg = m_trip->GetLeg(m->legIndex);
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const int32_t n = int32_t(leg->GetSegments(&segments));
    if (m->firstSegment < 0 || m->firstSegment >= n || m->lastSegment < 0) return 0;
    const int32_t last = std::min<int32_t>(m->lastSegment, n - 1);
    const double fraction = std::clamp(at.fraction, 0.0, 1.0);
    const double unit = GetDistUnitsSetting() == 1 ? kKilometresPerMile : 1.0;
    bool matched = false;
    double d = 0, t = 0;
    for (int32_t i = m->firstSegment; i <= last; ++i) {
        const RouteSegment& s = segments[i];
        double share;
        if (matched) {
            share = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * kPositionScale;
        } else if (s.gridId == at.gridId && s.link == at.link && (s.forward != 0) == at.forward) {
            matched = true;
            share = RestOfSegment(s, fraction);
        } else {
            continue;
        }
        d += s.linkLength * unit * share;
        t += s.linkTime * share;
    }
    if (!matched) return 0;
    *distance = d * kThousandth;
    *time = t;
    return 1;
}

int ManeuverList::LocatePosition(const RoutePosition& at, DistancesAhead* ahead, int32_t* index, double* time,
                                 uint32_t* routeNumber, char* routeText, int32_t* country) const {
    *routeNumber = 0;
    *country = 0;
    if (routeText) routeText[0] = 0;
    const int32_t count = int32_t(Count());
    if (*index < 0 || *index >= count) return 0;
    int32_t j = *index;
    double rest = 0, restTime = 0;
    for (;; ++j) {
        if (j >= count) {
            ahead->toHeadingEnd = 0;
            return 0;
        }
        if (MeasureToManeuverEnd(j, at, &rest, &restTime)) break;
    }
    const Maneuver& current = *GetAt(uint32_t(j));
    *ahead = DistancesAhead{rest, rest, rest, rest, rest};
    *time = restTime;

    // The instruction after the current one: its heading line, which the report wrote (0 before).
    int32_t nextHeading = 0;
    for (int32_t k = j + 1; k < count; ++k) {
        const Maneuver& m = *GetAt(uint32_t(k));
        const bool later = m.externalIndex > current.externalIndex || m.IsRampOrRoundabout();
        const bool endsLine = k + 1 == count || GetAt(uint32_t(k + 1))->reportTag == kInstructionTag;
        if (later && !Maneuver::IsRoundaboutForm(m.linkForm) && endsLine) {
            nextHeading = m.externalIndex;
            break;
        }
    }

    bool routeChanged = false;
    for (int32_t i = j + 1; i < count && GetAt(uint32_t(i - 1))->stopNumber < 1; ++i) {
        const Maneuver& m = *GetAt(uint32_t(i));
        const double u = m.distance * kThousandth;
        if (m.legIndex == 0) ahead->toFirstLegEnd += u;
        ahead->toStop += u;
        *time += m.tripTime - GetAt(uint32_t(i - 1))->tripTime;
        if (m.externalIndex <= current.externalIndex && !current.IsRampOrRoundabout()) ahead->toHeadingEnd += u;
        if (m.externalIndex <= nextHeading) ahead->toNextHeadingEnd += u;
        if (routeChanged) continue;
        if (m.roadClass < kUnnumberedClass && m.routeNumber != 0 && m.routeNumber != current.routeNumber) {
            routeChanged = true;
            *routeNumber = m.routeNumber;
            *country = m.country & kCountryByte;
            if (routeText) {
                std::copy(m.routeText, m.routeText + kRouteTextChars, routeText);
                routeText[kRouteTextChars] = 0;
            }
        } else {
            ahead->toRouteChange += u;
        }
    }
    *index = j;
    return 1;
}
