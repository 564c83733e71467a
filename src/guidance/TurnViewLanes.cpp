// The turn view's lanes: the junction ahead with lane data, the lane numbering, whether a lane leads
// along the route, heads-up lane assist and the lane instruction list. Everything is read from the
// installed lane tables (Link LaneAssist, Lane Connectivity, Lane Marker); a link without lane data
// shows nothing, no lane is guessed.
#include <algorithm>

#include "dqorutil/GeoMath.h"
#include "grid/GridRef.h"
#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/TurnView.h"
#include "guidance/TurnViewTables.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/EquivalentLinks.h"
#include "link/LinkAttributes.h"
#include "link/LinkShape.h"
#include "trip/CTrip.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/TurnCodes.h"

namespace {

using turnview::Connection;
using turnview::HasLaneData;
using turnview::LeftHand;
using turnview::RowsOf;

constexpr uint32_t kLevelLayerShift = 28; // the top four bits of a grid id: level and layer
// Two form values count as a roundabout here, and IsRoundabout() tests for both.
constexpr uint8_t kFormRoundabout = 1;
constexpr uint8_t kFormRoundaboutToo = 4;
// The kind limits serve the junction view in FindLaneJunction(): kinds 0 to 63 pass, and above
// them those whose high four bits are 7, that is 0x70 to 0x7F. Kind 0x75 passes, 0x80 does not.
constexpr uint8_t kKindClassMask = 0xF0;
constexpr uint8_t kKindRampClass = 0x70;
constexpr uint8_t kKindMaxPlain = 63;
// The recursion follows the route one segment a step; a leg cannot hold more than this many.
constexpr int32_t kMaxDepth = 0x10000;

// Grids of one level and layer give equal values, such as 2 for both 0x20000005 and 0x2FFFFFFF.
// ConnectionOnRoute() also compares the values by size, taking the smaller as the lower one.
uint32_t LevelLayer(uint32_t gridId) {
    return gridId >> kLevelLayerShift;
}

bool IsRoundabout(const LinkBaseRecord& base) {
    const uint32_t form = base.Form();
    return form == kFormRoundabout || form == kFormRoundaboutToo;
}

// The lanes of a link in one direction of travel.
uint32_t LanesOfDirection(const LinkLaneAssistRecord& r, bool forwards) {
    // The forward count is capped at the total, as the unsigned subtraction below would wrap
    // otherwise. With 5 lanes and 2 forward the answers are 2 and 3; a record claiming 7 forward
    // of 5 gives 5 and 0.
    const uint32_t total = r.TotalLanes();
    const uint32_t forward = std::min(r.ForwardLanes(), total);
    return forwards ? forward : total - forward;
}

// There is no tolerance: shapes of different levels meet where both coordinates are identical.
bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// The shape of the lower link lies along the other's: one end on an end of the other, the other end on
// one of its points.
bool LiesAlong(const CDynArray<GeoPoint>& lower, const CDynArray<GeoPoint>& upper) {
    // Two points are needed for a shape to have two ends, and the test keeps Count() - 1 from
    // wrapping on an empty array.
    if (lower.Count() < 2 || upper.Count() < 2) return false;
    const GeoPoint l0 = lower[0];
    const GeoPoint l1 = lower[lower.Count() - 1];
    const GeoPoint u0 = upper[0];
    const GeoPoint u1 = upper[upper.Count() - 1];
    const auto onUpper = [&](GeoPoint p) {
        for (uint32_t i = 0; i < upper.Count(); ++i)
            if (Same(upper[i], p)) return true;
        return false;
    };
    // With an upper shape A, B, C, D a lower link from A to C fits: A is an end and C one of the
    // points. One from B to C does not, as neither of its ends is an end of the upper shape. The
    // lower link's inner points are not compared.
    return ((Same(l0, u0) || Same(l0, u1)) && onUpper(l1)) || ((Same(l1, u0) || Same(l1, u1)) && onUpper(l0));
}

// The first leg of the GPS manager's routed trip.
const RouteSegment* LegSegments(int32_t* count) {
    *count = 0;
    // A missing manager or trip, or one without a route, ends in null with a count of 0. The
    // pointer is handed on without copying the segments, so whoever keeps it depends on the leg
    // leaving them in place.
    const GpsManager* gps = Guidance_GetGpsManager();
    CTrip* trip = gps ? gps->GetTrip() : nullptr;
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return nullptr;
    const RouteSegment* segments = nullptr;
    *count = int32_t(leg->GetSegments(&segments));
    return segments;
}

} // namespace

// Lanes are numbered from 1 across both directions, display positions from 0 within one. In
// right-hand traffic position 0 is the lane next to the split between the directions, in left-hand
// traffic the outermost one. A lane of the opposite direction or out of range gives
// kOtherDirection.
uint8_t TurnView::LaneDisplayIndex(uint32_t lane, bool forwards, uint32_t total, uint32_t forward,
                                   bool leftHand) {
    // Past this test total - forward cannot wrap below zero and lane - 1 is at least 0.
    if (forward > total || lane < 1 || lane > total) return kOtherDirection;
    if (!leftHand) {
        // With 5 lanes, 3 of them forward, lanes 1, 2, 3 become 2, 1, 0 going forwards, and lanes
        // 4, 5 become 0, 1 going backwards.
        if (forwards) return lane <= forward ? uint8_t(forward - lane) : kOtherDirection;
        return lane > forward ? uint8_t(lane - forward - 1) : kOtherDirection;
    }
    // In left-hand traffic the forward lanes are the high numbers. With the same 5 and 3, lanes 3,
    // 4, 5 become 2, 1, 0, and lanes 1, 2 become 0, 1 going backwards.
    if (forwards) return lane > total - forward ? uint8_t(total - lane) : kOtherDirection;
    return lane <= total - forward ? uint8_t(lane - 1) : kOtherDirection;
}

// Follows one connection to the segment after the given one. Together with LaneOnRoute() it forms
// a recursion that moves on one segment each round, so it ends at the leg's last segment at the
// latest. A result of -1 says that this connection decides nothing or leads off the route, 0 that
// the lane is off it; other values come from LaneOnRoute().
int TurnView::ConnectionOnRoute(uint32_t grid, uint16_t link, uint32_t targetGrid, uint16_t targetLink,
                                uint32_t targetLane, int32_t segment, const RouteSegment* segments,
                                int32_t count, int32_t depth) {
    (void)grid;
    (void)link;
    // Callers may enter with any segment, so the last one is caught before segment + 1 is read.
    if (segment + 1 >= count) return -1;
    const RouteSegment& next = segments[segment + 1];
    if (targetGrid == next.gridId && targetLink == next.link) {
        const int r =
            LaneOnRoute(targetGrid, targetLink, targetLane, segment + 1, segments, count, depth + 1);
        // A 0 from further along becomes -1, because LaneOnRoute() stops at the first result that
        // is not negative. This way another connection of the same lane still gets its turn.
        return r != 0 ? r : -1;
    }
    // On the same level and layer a different link is a different road, so no shapes need
    // comparing.
    if (LevelLayer(targetGrid) == LevelLayer(next.gridId)) return -1;
    // The target and the next segment lie on other levels or layers: the same road there?
    const bool targetLower = LevelLayer(targetGrid) < LevelLayer(next.gridId);
    const uint32_t lowerGrid = targetLower ? targetGrid : next.gridId;
    const uint16_t lowerLink = targetLower ? targetLink : next.link;
    CDynArray<LinkRef> listed(8);
    // The equivalents are looked up for the link on the lower side, and its shape is the one that
    // LiesAlong() tests against each candidate's.
    Link_GetEquivalentLinks(lowerGrid, lowerLink, listed, EquivalentLinks::kAllLevels);
    CDynArray<GeoPoint> lowerShape(16);
    CDynArray<GeoPoint> shape(16);
    if (Link_GetShapePoints(lowerShape, lowerGrid, lowerLink, false) == 0) return -1;
    for (uint32_t i = 0; i < listed.Count(); ++i) {
        const LinkRef& l = listed[i];
        // Negative grid ids are dropped before the cast would turn them into large unsigned ones.
        // Candidates on another level or layer than the next segment cannot be that segment.
        if (l.gridId < 0 || LevelLayer(uint32_t(l.gridId)) != LevelLayer(next.gridId)) continue;
        // The link itself would trivially lie along its own shape.
        if (uint32_t(l.gridId) == lowerGrid && l.link == lowerLink) continue;
        // One scratch array serves all candidates, so it is emptied to keep out the points of the
        // one before.
        shape.SetCount(0);
        if (Link_GetShapePoints(shape, uint32_t(l.gridId), l.link, false) == 0 ||
            !LiesAlong(lowerShape, shape))
            continue;
        // The first candidate that lies along the lower link settles the matter: if it is not the
        // route's next segment, the lane leads elsewhere and no further candidate is looked at.
        if (uint32_t(l.gridId) != next.gridId || l.link != next.link) return 0;
        // The lane number of the target is carried over unchanged to the next segment's link.
        const int r =
            LaneOnRoute(next.gridId, next.link, targetLane, segment + 1, segments, count, depth + 1);
        if (r != 0) return r;
    }
    return -1;
}

// Tries the connections that start in this lane until one decides. If none does, the lane counts
// as off the route (0) when the link has a connection for the travelled direction, and as on it
// (1) when the tables say nothing about that direction.
int TurnView::LaneOnRoute(uint32_t grid, uint16_t link, uint32_t lane, int32_t segment,
                          const RouteSegment* segments, int32_t count, int32_t depth) {
    GridRef ref;
    ref.Open(grid);
    // The roundabout test comes before the lane data test, so a roundabout gives kOtherDirection
    // even without lanes or segments.
    if (IsRoundabout(LinkBaseView(ref).Get(link))) return kOtherDirection;
    const LinkLaneAssistRecord r = LinkLaneAssistView(ref).Get(link);
    // The leg's last segment has no next one to lead into: nothing tells against the lane.
    if (!HasLaneData(r) || segments == nullptr || segment < 0 || segment >= count - 1 || depth > kMaxDepth)
        return 1;
    const LaneConnectivityView rows(ref);
    for (uint32_t k = 0; k < RowsOf(rows, r); ++k) {
        const LaneConnectivityRecord c = Connection(rows, r, k);
        if (c.sourceLane != lane) continue;
        const int on = ConnectionOnRoute(grid, link, c.targetGrid, c.targetLink, c.targetLane, segment,
                                         segments, count, depth);
        // A 0 ends the search as well. ConnectionOnRoute() returns it when the equivalent road on
        // the next segment's level turns out to be another link.
        if (on >= 0) return on;
    }
    const bool forwards = segments[segment].forward != 0;
    for (uint32_t k = 0; k < RowsOf(rows, r); ++k) {
        const uint32_t source = Connection(rows, r, k).sourceLane;
        // One row on the travelled side is enough: the tables do describe this direction, yet none
        // of the lane's own rows led along the route.
        if (forwards ? source <= r.ForwardLanes() : source > r.ForwardLanes()) return 0;
    }
    return 1;
}

int TurnView::IsLaneOnRoute(uint32_t grid, uint16_t link, uint32_t lane, int32_t segment,
                            const RouteSegment* segments, int32_t count) {
    // Without segments the first leg of the current trip is used, and the caller's count is
    // replaced by the leg's. If there is no such leg either, LaneOnRoute() handles the null.
    if (segments == nullptr) segments = LegSegments(&count);
    return LaneOnRoute(grid, link, lane, segment, segments, count, 0);
}

// Finds the segment whose lanes are to be shown and describes the step from it to the next one.
// Returns 1 with all of *out filled, otherwise 0 with *out at its defaults, save for the distance
// when the route ends there.
int TurnView::FindLaneJunction(int32_t mode, LaneJunction* out) {
    *out = LaneJunction();
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* fix = state ? state->GetLatestPosition() : nullptr;
    if (fix == nullptr || fix->match.gridId == GpsRoadMatch::kNoGrid) return 0;
    // Off the matched link a position still counts while the vehicle moves.
    if (!state->IsOnMatchedLink(*fix) && fix->speed <= 0.0) return 0;
    const GpsManager* gps = Guidance_GetGpsManager();
    CTrip* trip = gps ? gps->GetTrip() : nullptr;
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    int32_t count = 0;
    const RouteSegment* segments = LegSegments(&count);
    if (directions == nullptr || segments == nullptr || count == 0) return 0;
    const ManeuverList& maneuvers = directions->Maneuvers();
    const Navigator* navigator = Guidance_GetNavigator();
    const int32_t index = navigator ? navigator->CurrentManeuverIndex() : -1;
    const auto laneRecord = [&](int32_t i) {
        GridRef ref;
        ref.Open(segments[i].gridId);
        return LinkLaneAssistView(ref).Get(segments[i].link);
    };

    int32_t junction = -1;
    if (mode == kModeInstructions) {
        const Maneuver* current = maneuvers.Get(index);
        // The range is tested here, as an index of -1, meaning no navigator, also passes through
        // this branch.
        const Maneuver* next = index + 1 < int32_t(maneuvers.Count()) ? maneuvers.Get(index + 1) : nullptr;
        const int32_t d = current ? current->firstSegment : -1;
        const int32_t f = current && next && count >= 2 ? next->firstSegment : -1;
        // When the segment right before the next maneuver has no lane data, earlier junctions are
        // not offered either.
        if (1 < f && f < count && !HasLaneData(laneRecord(f - 1))) return 0;
        // Runs backwards from the segment before the next maneuver to the first one of the current
        // maneuver. With d = 4, f = 9 and 20 segments, i goes from 8 down to 4. The cap of count -
        // 2 keeps segments[i + 1] inside the leg, and f = -1 leaves the loop empty.
        for (int32_t i = std::min(f - 1, count - 2); i >= std::max(d, 0); --i) {
            const RouteSegment& s = segments[i];
            GridRef ref;
            ref.Open(s.gridId);
            const LinkLaneAssistRecord r = LinkLaneAssistView(ref).Get(s.link);
            const bool matched = int32_t(s.gridId) == fix->match.gridId && s.link == fix->match.link;
            if (!matched && !HasLaneData(r)) continue;
            const LaneConnectivityView rows(ref);
            for (uint32_t k = 0; k < RowsOf(rows, r) && HasLaneData(r); ++k) {
                const LaneConnectivityRecord c = Connection(rows, r, k);
                if (c.targetGrid == segments[i + 1].gridId && c.targetLink == segments[i + 1].link) {
                    // The break leaves just the loop over the rows. The outer loop goes on and
                    // overwrites the result, so the earliest segment with a connection to its
                    // successor wins.
                    junction = i;
                    break;
                }
            }
        }
    } else {
        // Without a valid current maneuver the first one of the list is taken as the next.
        const int32_t after = index >= 0 && index < int32_t(maneuvers.Count()) ? index + 1 : 0;
        const Maneuver* next = maneuvers.Get(after);
        const int32_t c = next ? next->firstSegment : 0;
        // The segment wanted is c - 1, the last before the maneuver, so a maneuver on segment 0
        // has none. c may equal count, which the test for the route's end below deals with.
        if (c <= 0 || c > count) return 0;
        GridRef ref;
        ref.Open(segments[c - 1].gridId);
        const LinkBaseRecord base = LinkBaseView(ref).Get(segments[c - 1].link);
        if (mode == kModeJunctionView) {
            if (base.kind > kKindMaxPlain && (base.kind & kKindClassMask) != kKindRampClass) return 0;
            if (IsRoundabout(base)) return 0;
        }
        if (!HasLaneData(LinkLaneAssistView(ref).Get(segments[c - 1].link))) return 0;
        junction = c - 1;
    }
    if (junction < 0) return 0;
    // At the last segment there is no next link to describe. With 10 segments and c = 10 the
    // junction is 9: the distance is set to kFarDistance, beyond reach, and the result is 0.
    if (junction >= count - 1) {
        out->distance = kFarDistance;
        return 0;
    }
    const RouteSegment& s = segments[junction];
    const RouteSegment& n = segments[junction + 1];
    out->grid = s.gridId;
    out->link = s.link;
    out->forward = s.forward;
    out->turnCode = s.turnCode;
    out->nextGrid = n.gridId;
    out->nextLink = n.link;
    out->nextForward = n.forward;
    // The distance is measured to the link after the junction, not to the one whose lanes are
    // shown.
    out->distance = state->GetRouteDistanceToLink(int32_t(n.gridId), n.link, n.forward != 0);
    // These three let ConnectionOnRoute() and BuildLaneInstructions() go on from this segment
    // without fetching the leg again.
    out->index = junction;
    out->segments = segments;
    out->count = count;
    return 1;
}

// Counts the different lanes of one direction that lead into the target link. Several rows from
// the same lane count once.
int32_t TurnView::LanesInto(uint32_t grid, uint16_t link, bool forwards, uint32_t targetGrid,
                            uint16_t targetLink) {
    constexpr int32_t kMostLanes = 127;
    GridRef ref;
    ref.Open(grid);
    const LinkLaneAssistRecord r = LinkLaneAssistView(ref).Get(link);
    if (!HasLaneData(r)) return 0;
    const uint32_t n = LanesOfDirection(r, forwards);
    const bool leftHand = LeftHand();
    uint32_t seen[4] = {}; // the lanes counted, a bit each (at most 128)
    int32_t lanes = 0;
    const LaneConnectivityView rows(ref);
    for (uint32_t k = 0; k < RowsOf(rows, r); ++k) {
        const LaneConnectivityRecord c = Connection(rows, r, k);
        if (c.targetGrid != targetGrid || c.targetLink != targetLink) continue;
        const uint8_t p =
            LaneDisplayIndex(c.sourceLane, forwards, r.TotalLanes(), r.ForwardLanes(), leftHand);
        // The limit of 127 matches the four words of 32 bits: position 127 is bit 31 of seen[3],
        // and a higher one would write past the array.
        if (p == kOtherDirection || p >= n || p > kMostLanes) continue;
        if ((seen[p / 32] & (1u << (p % 32))) != 0) continue;
        seen[p / 32] |= 1u << (p % 32);
        ++lanes;
    }
    return lanes;
}

// Fills one arrow set per lane for the route and one for everything else, by display position. The
// result is true when at least one lane is to be taken and at least one is not.
bool TurnView::UpdateLaneAssist(CDynArray<uint16_t>& route, CDynArray<uint16_t>& other,
                                CDynArray<int32_t>& lanes) {
    // lanes: the dividers between adjacent lanes.
    const double limit = GuidanceSetting("User Settings", "HeadsUpLaneAssistDistance") * kTenthMile;
    // Emptied before the first return, so a junction that is missing or too far away leaves no
    // lanes of the previous one behind.
    route.SetCount(0);
    other.SetCount(0);
    lanes.SetCount(0);
    LaneJunction j;
    if (!FindLaneJunction(kModeHeadsUp, &j)) return false;
    if (j.distance < 0.0 || j.distance >= limit) return false;
    GridRef ref;
    ref.Open(j.grid);
    const LinkLaneAssistRecord r = LinkLaneAssistView(ref).Get(j.link);
    if (!HasLaneData(r) || r.ConnectivityCount() == 0) return false;
    const bool forwards = j.forward != 0;
    const uint32_t n = LanesOfDirection(r, forwards);
    // With no lanes, n - 1 below would wrap to a huge size.
    if (n == 0) return false;
    // Four lanes have three dividers between them.
    if (!route.SetCount(n) || !other.SetCount(n) || !lanes.SetCount(n - 1)) return false;
    route.FillDefault(0, n);
    other.FillDefault(0, n);
    for (uint32_t k = 0; k + 1 < n; ++k)
        lanes[k] = 0;
    const bool leftHand = LeftHand();
    // Markers are optional: without them, or without memory for the scratch array, the dividers
    // keep the 0 set above.
    if (r.HasMarkers()) {
        markerScratch.SetCount(0);
        if (markerScratch.SetCount(kMarkerSlots)) {
            for (uint32_t k = 0; k < kMarkerSlots; ++k)
                markerScratch[k] = 0;
            Link_GetLaneMarkers(ref, j.link, markerScratch, forwards ? 0 : 1, uint8_t(r.TotalLanes()),
                                uint8_t(r.ForwardLanes()), leftHand ? 1 : 0);
            // Divider k is read from slot k + 1, so slot 0 is passed over. Four lanes take slots
            // 1, 2 and 3.
            for (uint32_t k = 0; k + 1 < n && k + 1 < kMarkerSlots; ++k)
                lanes[k] = markerScratch[k + 1];
        }
    }
    const bool roundabout = IsRoundabout(LinkBaseView(ref).Get(j.link));
    const LaneConnectivityView rows(ref);
    for (uint32_t k = 0; k < RowsOf(rows, r); ++k) {
        const LaneConnectivityRecord c = Connection(rows, r, k);
        const uint8_t p =
            LaneDisplayIndex(c.sourceLane, forwards, r.TotalLanes(), r.ForwardLanes(), leftHand);
        if (p == kOtherDirection || p >= n) continue;
        int16_t in = 0;
        int16_t out = 0;
        Link_GetTurnAngle(j.grid, j.link, j.forward, c.targetGrid, c.targetLink, nullptr, &in, &out);
        // On a roundabout every connection counts as on the route and the lookup is skipped.
        // Elsewhere both 0 and -1 mean off it.
        const bool onRoute =
            roundabout || ConnectionOnRoute(j.grid, j.link, c.targetGrid, c.targetLink, c.targetLane, j.index,
                                            j.segments, j.count, 0) > 0;
        uint16_t arrow = 0;
        if (onRoute) {
            // Lanes on the route show the maneuver's own turn code, the others an arrow worked out
            // from the geometry of their connection.
            arrow = uint16_t(TurnCodeToLaneBits(j.turnCode));
            route[p] = uint16_t(route[p] | arrow);
        } else {
            arrow = uint16_t(TurnCodeToLaneBits(ClassifyTurnAngle(in, out, 0, kTurnAngleDefault)));
            other[p] = uint16_t(other[p] | arrow);
        }
        // Bits left after removing this arrow and the mark itself come from a different arrow seen
        // earlier. A lane with arrow A that now gets B leaves A, so both sets are marked; A a
        // second time leaves nothing.
        if (((route[p] | other[p]) & ~(arrow | kTwoArrows)) != 0) {
            route[p] = uint16_t(route[p] | kTwoArrows);
            other[p] = uint16_t(other[p] | kTwoArrows);
        }
    }
    bool some = false;
    bool none = false;
    for (uint32_t k = 0; k < n; ++k) {
        // A lane with two arrows off the route carries the bare kTwoArrows mark in route too, so
        // that value alone does not make it one to take.
        const bool take = route[k] != 0 && route[k] != kTwoArrows;
        some = some || take;
        none = none || !take;
    }
    // If all lanes fit the route, or none does, there is no advice to give.
    return some && none;
}

// Keeps a lane's connections in ascending order of angle. Among equal angles a target travelled
// forwards is sorted by descending target position, while one travelled backwards goes behind its
// equals.
uint32_t LaneInstruction::InsertPosition(const LaneInstructionLane& lane, bool forwards, int16_t angle,
                                         uint8_t targetPosition) {
    const uint32_t n = lane.angles.Count();
    uint32_t j = 0;
    while (j < n && lane.angles[j] < angle)
        ++j;
    uint32_t i = j;
    while (i < n && lane.angles[i] == angle)
        ++i;
    // j to i is the run of equal angles; an empty run means a new angle, and i is its place.
    if (i == j || !forwards) return i;
    // Reads lanes[k] as the partner of angles[k], so the lists must stay parallel. If equal angles
    // hold positions 3 and 1, a new 2 goes before the 1.
    for (uint32_t k = j; k < i; ++k)
        if (LaneInstructionLane::TargetPosition(lane.lanes[k]) <= targetPosition) return k;
    return i;
}

// Lists the lanes of the junction and of the segments after it. True means that a junction lies
// within the view distance; the list can still be shorter than the lanes if memory runs out.
bool TurnView::BuildLaneInstructions(OwnedPtrArray<LaneInstruction>& list) {
    LaneJunction j;
    if (!FindLaneJunction(kModeInstructions, &j)) return false;
    // Cleared after the search, so a failed search leaves the caller's earlier list as it was,
    // while a junction out of range empties it.
    list.ClearFrom(0);
    const double limit = GuidanceSetting("User Settings", "LumivraViewDistance") * kTenthMile;
    if (j.distance < 0.0 || j.distance >= limit) return false;
    const bool leftHand = LeftHand();
    for (int32_t i = j.index; i < j.count; ++i) {
        const RouteSegment& s = j.segments[i];
        GridRef ref;
        ref.Open(s.gridId);
        const LinkLaneAssistRecord r = LinkLaneAssistView(ref).Get(s.link);
        // The list covers one unbroken stretch: the first segment without lane data ends it.
        if (!HasLaneData(r)) break;
        const bool forwards = s.forward != 0;
        const uint32_t n = LanesOfDirection(r, forwards);
        LaneInstruction* junction = HeapNew<LaneInstruction>();
        if (junction == nullptr) break;
        // The list owns the entry once Append() succeeds; until then it must be freed here.
        if (list.Append(junction) == CPtrArray::kFailed) {
            HeapDelete(junction);
            break;
        }
        // Lanes are appended in order of position, so GetAt(p) below finds position p. A failure
        // ends the loop, as skipping one lane would shift those after it.
        for (uint32_t p = 0; p < n; ++p) {
            LaneInstructionLane* lane = HeapNew<LaneInstructionLane>();
            if (lane == nullptr) break;
            lane->position = uint8_t(p);
            lane->link = s.link;
            lane->grid = s.gridId;
            if (junction->lanes.Append(lane) == CPtrArray::kFailed) {
                HeapDelete(lane);
                break;
            }
        }
        const LaneConnectivityView rows(ref);
        const bool hasNext = i + 1 < j.count;
        for (uint32_t k = 0; k < RowsOf(rows, r); ++k) {
            const LaneConnectivityRecord c = Connection(rows, r, k);
            const uint8_t p =
                LaneDisplayIndex(c.sourceLane, forwards, r.TotalLanes(), r.ForwardLanes(), leftHand);
            // Compared with the lanes really present, which are fewer than n after a failed
            // allocation.
            if (p == kOtherDirection || p >= junction->lanes.Count()) continue;
            LaneInstructionLane* lane = junction->lanes.GetAt(p);
            uint8_t leavesFromStart = 0;
            // leavesFromStart tells which way the target link is travelled, and the target lane's
            // position is worked out for that direction.
            const int16_t angle = Link_GetTurnAngle(s.gridId, s.link, s.forward, c.targetGrid, c.targetLink,
                                                    &leavesFromStart, nullptr, nullptr);
            GridRef target;
            target.Open(c.targetGrid);
            const LinkLaneAssistRecord t = LinkLaneAssistView(target).Get(c.targetLink);
            const uint8_t at = LaneDisplayIndex(c.targetLane, leavesFromStart != 0, t.TotalLanes(),
                                                t.ForwardLanes(), leftHand);
            // Positions are stored from 1, leaving 0 for a target lane that has none. The lane's
            // own position p is stored as p + 1 as well.
            const uint8_t targetPosition = at == kOtherDirection ? 0 : uint8_t(at + 1);
            // The route is followed for connections into the next segment; all others keep 0.
            uint8_t onRoute = 0;
            if (hasNext && c.targetGrid == j.segments[i + 1].gridId && c.targetLink == j.segments[i + 1].link)
                onRoute = uint8_t(
                    IsLaneOnRoute(c.targetGrid, c.targetLink, c.targetLane, i + 1, j.segments, j.count));
            // One slot serves all four lists, since entry k of each describes the same connection.
            const uint32_t slot =
                LaneInstruction::InsertPosition(*lane, leavesFromStart != 0, angle, targetPosition);
            const uint32_t entry = LaneInstructionLane::LaneEntry(targetPosition, uint8_t(p + 1), onRoute);
            const uint32_t targetGrid = c.targetGrid;
            const uint16_t targetLink = c.targetLink;
            if (lane->angles.Insert(&angle, slot, 1) == CDynArray<int16_t>::kFailed ||
                lane->lanes.Insert(&entry, slot, 1) == CDynArray<uint32_t>::kFailed ||
                lane->targetGrids.Insert(&targetGrid, slot, 1) == CDynArray<uint32_t>::kFailed ||
                lane->targetLinks.Insert(&targetLink, slot, 1) == CDynArray<uint16_t>::kFailed) {
                // Out of memory: the lane loses its connections rather than its four lists their order.
                lane->angles.SetCount(0);
                lane->lanes.SetCount(0);
                lane->targetGrids.SetCount(0);
                lane->targetLinks.SetCount(0);
            }
        }
    }
    return true;
}
