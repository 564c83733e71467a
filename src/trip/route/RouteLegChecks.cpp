// The checks a route calculation applies to a finished leg; a leg that fails one is searched again
// starting one level higher in the road hierarchy.
#include "dqorutil/GeoMath.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

namespace {

// A detour is only judged on legs whose stops lie further apart than this (miles)...
constexpr double kDetourMinAirMiles = 25.0;
// ...and is too long beyond this many thousandths of a mile per mile of air distance.
constexpr double kDetourLimitPerAirMile = 2.0 * 1000.0;

// After the leading run that has the property, one with it followed later by one without it.
template <typename Has> bool ReentersRun(const RouteSegment* s, uint32_t n, Has has) {
    uint32_t i = 0;
    while (i < n && has(s[i]))
        ++i;
    bool inside = false;
    for (; i < n; ++i) {
        if (has(s[i]))
            inside = true;
        else if (inside)
            return true;
    }
    return false;
}

} // namespace

bool RouteLeg::ReentersClass5() const {
    return ReentersRun(segments.Data(), segments.Count(),
                       [](const RouteSegment& s) { return s.roadClass == kFerryClass; });
}

bool RouteLeg::ReentersPenalised() const {
    return ReentersRun(segments.Data(), segments.Count(),
                       [](const RouteSegment& s) { return s.penalised != 0; });
}

bool RouteLeg::AllClass8() const {
    const uint32_t n = segments.Count();
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (segments[i].roadClass != kLocalClass) return false;
    return true;
}

int32_t RouteLeg::FirstZoneEntry() const {
    const uint32_t n = segments.Count();
    if (n == 0 || segments[0].zoneFlag) return kNoZoneEntry;
    for (uint32_t i = 1; i + 1 < n; ++i)
        if (segments[i].zoneFlag)
            return segments[i].jurisdiction == kZoneJurisdiction ? kZoneEntryJurisdiction : kZoneEntryOther;
    return kNoZoneEntry;
}

bool RouteLeg::IsDetourTooLong(const CTrip* trip) const {
    if (trip &&
        (trip->GetOption(TripOption::kHazType) != 0 || trip->GetOption(TripOption::kNationalNetwork) != 0 ||
         trip->GetOption(TripOption::kFiftyThreeFootRouting) != 0))
        return false;
    const double air = GeoDistance(startStop.Longitude, startStop.Latitude, endStop.Longitude,
                                   endStop.Latitude, kGeoUnitMiles);
    return air > kDetourMinAirMiles && distance > 0 && double(distance) > kDetourLimitPerAirMile * air;
}
