/*
 * Holds the state of one routed leg and derives its totals, its signature and the stop candidates
 * it used. Segments are gathered through AppendSegment, and ComputeTotals then turns them into
 * distance and time, adding the way between each stop and its road. For that it asks which
 * candidate slot the first and last segments belong to, which is read off the kept search levels,
 * so the totals depend on segments and levels of the same search. ResetSearch returns the leg to
 * having no route, and RouteAsAirLeg builds on it for stops too close together to search.
 */
#include "trip/route/RouteLeg.h"

#include <cmath>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

// The smallest snap distance among a stop's candidates (slot 0 always counts, the others while set).
double SmallestSnap(const StopRecord& stop) {
    double smallest = stop.Distance[0];
    for (int i = 1; i < StopRecord::kLinkSlots; ++i)
        if (stop.Grid[i] != -1 && stop.Distance[i] < smallest) smallest = stop.Distance[i];
    return smallest;
}

double AirMiles(const StopRecord& a, const StopRecord& b) {
    return GeoDistance(a.Longitude, a.Latitude, b.Longitude, b.Latitude, kGeoUnitMiles);
}

// The turn of a ramp onto a major road is a merge, not a keep.
uint8_t RampOntoMajorCode(uint8_t code) {
    // Bits outside the direction mask are dropped, whichever direction comes back.
    const uint8_t direction = code & kTurnDirectionMask;
    if (direction == kTurnKeepRight) return kTurnMergeLeft;
    if (direction == kTurnKeepLeft) return kTurnMergeRight;
    return direction;
}

bool SameStretch(const RouteSegment& a, const RouteSegment& b) {
    return a.gridId == b.gridId && a.link == b.link && a.forward == b.forward &&
           a.entryPosition == b.entryPosition && a.exitPosition == b.exitPosition && a.m2m == b.m2m;
}

} // namespace

RouteLeg::RouteLeg(const StopRecord* start, const StopRecord* end) {
    ResetStopRecord(&startStop);
    ResetStopRecord(&endStop);
    if (start) StopRecord_Copy(&startStop, start);
    if (end) StopRecord_Copy(&endStop, end);
}

uint32_t RouteLeg::GetSegments(const RouteSegment** first) const {
    *first = segments.Count() ? segments.Data() : &segments.DefaultItem();
    return segments.Count();
}

void RouteLeg::CollectLinkRefs(LinkRefList& out) const {
    for (uint32_t i = 0; i < segments.Count(); ++i) {
        // Starting from the default record gives a value to the fields not assigned below.
        LinkRef ref = LinkRefList::DefaultRef();
        ref.gridId = static_cast<int32_t>(segments.Data()[i].gridId);
        ref.link = segments.Data()[i].link;
        ref.valueA = 0;
        ref.valueB = 0;
        out.Append(ref);
    }
}

uint32_t RouteLeg::AppendSegment(const RouteSegment& segment, bool merge) {
    const uint32_t n = segments.Count();
    // The other fields, such as the turn code, are not compared; the segment already in the list
    // keeps its own.
    if (merge && n > 0 && SameStretch(segments.Data()[n - 1], segment)) return n;
    return segments.Append(segment);
}

bool RouteLeg::CompareWithAirDistance() const {
    // Snap distances are thousandths of a mile and the share turns them into miles: snaps of 300
    // and 500 make 0.8, so stops 0.5 miles apart pass. The test is strict, so coinciding stops
    // with zero snaps do not.
    return AirMiles(startStop, endStop) <
           kAirLegSnapShare * (SmallestSnap(startStop) + SmallestSnap(endStop));
}

void RouteLeg::RouteAsAirLeg() {
    // Must come first, as it sets the distance back to kNoRoute. The time stays there, while 0.5
    // miles of air distance gives a distance of 600.
    ResetSearch(true);
    distance = RoundToInt(kAirLegFactor * AirMiles(startStop, endStop));
}

void RouteLeg::ResetSearch(bool dropLevels) {
    shapeRebuildIndex = kShapeCurrent;
    distance = kNoRoute;
    time = kNoRoute;
    rootLongitude = 0;
    rootLatitude = 0;
    directionsStale = 1;
    // Statuses run parallel to the levels, and the root flag tells how those levels were seeded,
    // so the three go together.
    if (dropLevels) {
        levelStatuses.Clear();
        searchLevels.Clear();
        rootAllCandidates = 0;
    }
    segments.ResetStorage();
    shapePoints.ResetStorage();
    changedPoints.ResetStorage();
}

uint32_t RouteLeg::GetShapePoints(const RoutePoint** first, int32_t which) {
    CDynArray<RoutePoint>& points = which == kChangedPoints ? changedPoints : shapePoints;
    // Changed points are handed out as they stand; asking for the shape may rebuild it first.
    if (which != kChangedPoints) RefreshShape();
    *first = points.Count() ? points.Data() : &points.DefaultItem();
    return points.Count();
}

RouteSignature RouteLeg::GetSignature() {
    const RoutePoint* points = nullptr;
    const uint32_t count = GetShapePoints(&points, kShapePoints);
    uint32_t sum = 0; // wraps as the signed 32-bit sum it stands for
    for (uint32_t i = 0; i < count; ++i)
        sum += uint32_t(points[i].x) + uint32_t(points[i].y);
    return RouteSignature{distance, int32_t(count), int32_t(sum), 0};
}

int32_t RouteLeg::CandidateUsed(const StopRecord& stop, const RouteSegment& segment,
                                int32_t levelIndex) const {
    // Without kept levels the grid alone decides, and the first slot in the segment's grid is
    // taken. With levels the slot's link must also map to the segment's node.
    const SearchLevel* level = searchLevels.Count() ? searchLevels.GetAt(uint32_t(levelIndex)) : nullptr;
    // The end mark is tested as -1 and not as any negative value, because grid ids of the upper
    // levels have the top bit set and are negative in a signed field.
    for (int slot = 0; slot < StopRecord::kLinkSlots && stop.Grid[slot] != -1; ++slot) {
        const uint32_t grid = uint32_t(stop.Grid[slot]);
        if (GridWithoutLayer(grid) != GridWithoutLayer(segment.gridId)) continue;
        if (searchLevels.Count() && (!level || level->NodeOfLink(grid, stop.Link[slot]) != segment.node))
            continue;
        return slot;
    }
    return kNoCandidate;
}

int32_t RouteLeg::StartCandidateUsed(uint32_t searchMode) const {
    if (segments.Count() == 0) return kNoCandidate;
    const int32_t last = int32_t(searchLevels.Count()) - 1;
    // Levels run from the root stop outwards. A backward search is rooted at the end stop, so the
    // start stop lies on the last level; otherwise it lies on level index 0. With no levels the
    // index would be -1, but CandidateUsed then does not look it up.
    return CandidateUsed(startStop, segments[0], searchMode == RouteCostParams::kSearchBackward ? last : 0);
}

int32_t RouteLeg::EndCandidateUsed(uint32_t searchMode) const {
    if (segments.Count() == 0) return kNoCandidate;
    const int32_t last = int32_t(searchLevels.Count()) - 1;
    return CandidateUsed(endStop, segments[segments.Count() - 1],
                         searchMode == RouteCostParams::kSearchBackward ? 0 : last);
}

void RouteLeg::ComputeTotals(const CTrip& trip) {
    double distanceSum = 0, timeSum = 0;
    const uint32_t n = segments.Count();
    RouteSegment* s = segments.Data();
    for (uint32_t i = 0; i < n; ++i) {
        if (!s[i].complete) {
            s[i].complete = 1;
            s[i].shapeIndex = 0;
        }
        // The share of the link driven, in either direction: from 7500 to 2500 gives 0.5, so half
        // the link's length and time count.
        const double f = std::abs(int32_t(s[i].exitPosition) - int32_t(s[i].entryPosition)) * kPositionScale;
        distanceSum += f * s[i].linkLength;
        timeSum += f * s[i].linkTime;
    }
    // Written as i + 1 < n because n - 1 would wrap around for an empty list.
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (s[i].roadClass == kRampClass && s[i + 1].roadClass <= kMajorClassLimit)
            s[i].turnCode = RampOntoMajorCode(s[i].turnCode);

    const RouteCostParams* params = trip.CostParams();
    const uint32_t searchMode = params ? params->SearchMode() : RouteCostParams::kSearchBackward;
    const double localSpeed = trip.RoadSpeed1(trip.GetOption(TripOption::kVehicleType), kLocalClass);
    auto addStub = [&](const StopRecord& stop, int32_t slot) {
        if (slot < 0) return;
        const double stub = kSnapDetourFactor * stop.Distance[slot];
        // The limit applies after the detour factor: a snap of 40 becomes 48 and is left out, one
        // of 50 becomes 60 and counts. At a speed of 30 those 60 add 2 thousandths of an hour.
        if (stub < kMinSnapStub) return;
        distanceSum += stub;
        // Speeds are at least 1 wherever they are stored; a missing table adds no time rather than
        // dividing by zero.
        if (localSpeed > 0) timeSum += stub / localSpeed;
    };
    addStub(startStop, StartCandidateUsed(searchMode));
    addStub(endStop, EndCandidateUsed(searchMode));
    // Rounded once at the end, so fractions of single segments are not lost along a long leg.
    distance = RoundToInt(distanceSum);
    time = RoundToInt(timeSum);
}
