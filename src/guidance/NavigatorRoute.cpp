// Where the vehicle is on the navigator's route: the maneuver it drives, the place in the route's link
// sequence, the missed turn foreseen just after a new route, and the route's links offered to the
// matching as candidates.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dqorutil/GeoMath.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/ConnectedLinks.h"
#include "link/LinkEnds.h"
#include "link/LinkShape.h"
#include "link/MapMatch.h"
#include "trip/CTrip.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

// Ties each position fix to a place on the navigator's route and keeps the state that
// instructions, map marks and matching take from that place. Tracking clears the match state first
// and sets it to 1 only after the maneuver list has located the fix, when the stored distances and
// road number are fresh; the check for an imminent maneuver therefore answers nothing without it.
// The place in the link sequence is followed apart from the maneuvers. The missed-turn forecast
// edits a copy of the fix, and the candidate code marks or adds route links found by a rectangle
// scan that remembers where it last began to hit.
constexpr double kImminentMinSpeed = 5.0;
constexpr double kImminentDistance = 0.15;
constexpr double kImminentSeconds = 6.0;
// The time to the maneuver is compared as miles x 3600 against seconds x mph, with a hair of slack, so
// that 0.15 miles at 90 mph is the 6.0 seconds it is and not a rounding error beyond them.
constexpr double kSecondsSlack = 1e-9;
// Number of steps the segment scan may still look ahead after leaving the rectangle, so a route
// that bends back into it is still found.
constexpr int32_t kScanAfterMiss = 20;
// Grid ids above this limit have at least one of their top two bits set; route links are built as
// new candidates only for those grids.
constexpr uint32_t kLevelZeroLimit = 0x3FFFFFFF;
constexpr uint8_t kLinkTypeRoundabout = 7;

// The second match word is tested both as a plain type and as a roundabout form, so either marking
// counts.
bool IsRoundaboutLike(const PositionFix& fix) {
    const int32_t type = fix.match.words[1];
    return type == kLinkTypeRoundabout || Maneuver::IsRoundaboutForm(uint8_t(type));
}

// Null covers every reason there is nothing to follow: no trip, no route, or guidance directions
// not built. Callers need this one test before using the list.
const ManeuverList* GuidanceList(CTrip* trip) {
    if (trip == nullptr || !trip->IsRouted() || !trip->DirectionsBuilt(TripDirections::kGuidanceKind)) return nullptr;
    const TripDirections* directions = trip->Directions();
    return directions ? &directions->Maneuvers() : nullptr;
}

bool FollowRouteOn() {
    const GpsManager* gps = Guidance_GetGpsManager();
    return gps && gps->FollowingRoute();
}

NearestLinkSources MatchSources() {
    const GuidanceState* state = Guidance_GetState();
    return state ? state->matchSources : NearestLinkSources{};
}

double Degrees(GeoPoint from, GeoPoint to) { return GeoAngle(from, to) * 180.0 / std::numbers::pi; }

// The link's shape point next to the node at its start (atStart) or at its end; the link's far end
// for a link of two points.
bool PointNextToNode(const CDynArray<GeoPoint>& shape, bool atStart, GeoPoint* out) {
    // With two points, shape[1] and shape[n - 2] are each the opposite end, which still gives a
    // direction; a single point gives none, so it is refused.
    const uint32_t n = shape.Count();
    if (n < 2) return false;
    *out = atStart ? shape[1] : shape[n - 2];
    return true;
}

// Whether the route search of the first leg settled the link driven that way: such a link already
// has its way to the destination, a straight-on link the search never reached is the one to re-route
// from.
bool SettledBySearch(const CTrip& trip, uint32_t gridId, uint16_t link, bool along) {
    // A missing leg, level or label table counts as not settled, which leaves the link eligible in
    // PredictMissedTurn.
    const RouteLeg* leg = trip.GetLeg(0);
    if (leg == nullptr || leg->searchLevels.Count() == 0) return false;
    const SearchLevel* level = leg->searchLevels.GetAt(leg->searchLevels.Count() - 1);
    if (level == nullptr || level->Labels() == nullptr) return false;
    int32_t node = level->NodeOfLink(gridId, link);
    if (node < 0) return false;
    // The labels of links driven against their own direction follow those driven along it. With
    // 500 links, node 12 stands for the link driven along and node 512 for the same link driven
    // against.
    if (!along) node += level->LinkCount();
    if (node >= level->NodeCount()) return false;
    return level->Label(node) != SearchLevel::kUnreached;
}

} // namespace

// Locates the fix in the maneuver list and refreshes the stored state only on success. On a failed
// search the old distances and maneuver index stay in place, so readers must check the match state
// before using them.
uint8_t Navigator::TrackManeuvers(const PositionFix& fix) {
    m_matchState = 0;
    const ManeuverList* list = GuidanceList(GetTrip());
    if (list == nullptr) return 0;
    // Counts consecutive fixes on a roundabout and falls back to 0 at the first fix off it.
    // GetNextInstruction tests this count for being above zero.
    m_roundaboutFixes = IsRoundaboutLike(fix) ? m_roundaboutFixes + 1 : 0;
    m_onRoundabout = 0;
    if (m_currentManeuver < 0) m_currentManeuver = 0;
    ManeuverList::RoutePosition at;
    at.gridId = uint32_t(fix.match.gridId);
    at.link = fix.match.link;
    at.forward = fix.match.direction != 0;
    // The match measures its fraction from the link's own start, while the list wants the share
    // already driven. Against the link's direction, 0.3 therefore becomes 0.7.
    at.fraction = fix.match.direction == 0 ? 1.0 - fix.match.fraction : fix.match.fraction;
    ManeuverList::DistancesAhead ahead;
    int32_t index = m_currentManeuver;
    double time = 0.0;
    uint32_t routeNumber = 0;
    char routeText[5] = {};
    int32_t country = 0;
    int found = list->LocatePosition(at, &ahead, &index, &time, &routeNumber, routeText, &country);
    // The first search starts at the maneuver already reached. Only a fix flagged as handled gets
    // a second search from the list's beginning, which can set the current maneuver back to an
    // earlier one.
    if (!found && fix.match.handled) {
        index = 0;
        found = list->LocatePosition(at, &ahead, &index, &time, &routeNumber, routeText, &country);
    }
    if (found) {
        m_currentManeuver = index;
        m_routeDistances[0] = ahead.toHeadingEnd;
        m_routeDistances[1] = ahead.toNextHeadingEnd;
        m_routeDistances[2] = ahead.toFirstLegEnd;
        m_routeDistances[3] = ahead.toStop;
        m_routeDistances[4] = ahead.toRouteChange;
        m_timeAhead = time;
        m_roadNumber = routeNumber;
        m_roadNumberKind = country;
        std::copy(routeText, routeText + sizeof routeText, m_roadNumberText);
        m_matchState = 1;
        // Holds on each located fix until GetNextInstruction has recorded this index as handed
        // out, not just on the first fix of a new maneuver. Clearing the arrows here lets
        // UpdateManeuverMarkers below draw them for the new maneuver.
        if (index != m_lastHandedOut && FollowRouteOn()) {
            m_maneuverChanged = 1;
            ResetManeuverMarkers();
        }
        if (FollowRouteOn()) UpdateManeuverMarkers(*list, fix);
    }
    m_onRoundabout = IsRoundaboutLike(fix) ? 1 : 0;
    return m_matchState;
}

namespace {

constexpr int32_t kNoMarkerGrid = -1;
constexpr uint16_t kNoMarkerLink = 0x1FFF;
constexpr int32_t kTurnCodeUTurn = 2;

bool IsRoundaboutManeuver(const Maneuver* m) {
    return m && (m->linkForm == kLinkTypeRoundabout || Maneuver::IsRoundaboutForm(m->linkForm));
}

void GuidanceMaps(int32_t maps[2]) {
    const GuidanceState* state = Guidance_GetState();
    // Without guidance state both ids are -1, and the port calls are still made with them.
    maps[0] = state ? state->mapId : -1;
    maps[1] = state ? state->secondMapId : -1;
}

} // namespace

void Navigator::ResetManeuverMarkers() {
    GuidanceMapPort& port = Guidance_MapPort();
    int32_t maps[2];
    GuidanceMaps(maps);
    for (int32_t id : maps) {
        port.ClearArrows(id);
        port.SetDistMarkerPosition(id, m_tripId, 0, kNoMarkerGrid, kNoMarkerLink);
    }
}

// Draws the arrow only while neither map has one, so an existing arrow stays until
// ResetManeuverMarkers clears it. The distance marker, by contrast, is moved on every call.
void Navigator::UpdateManeuverMarkers(const ManeuverList& list, const PositionFix& fix) {
    GuidanceMapPort& port = Guidance_MapPort();
    int32_t maps[2];
    GuidanceMaps(maps);
    const int32_t k = m_currentManeuver;
    const Maneuver* at = list.Get(k);
    // The maneuver list keeps no merge marks: the arrow stands on the current maneuver.
    if (port.ArrowCount(maps[0]) == 0 && port.ArrowCount(maps[1]) == 0 && at != nullptr && at->links.Count() > 0) {
        ResetManeuverMarkers();
        for (int32_t id : maps) port.SetArrowTrip(id, m_tripId);
        const double first = m_routeDistances[0], second = m_routeDistances[1];
        // The difference of the two distances is the stretch between the next two heading ends.
        // With 0.20 and 0.25 it is 0.05, so a tolerance of 0.1 lets the arrow run on through the
        // following maneuver. A roundabout coming next has the same effect whatever the distance.
        bool through =
            (second > 0 && GetManeuverTolerance() >= second - first) || IsRoundaboutManeuver(list.Get(k + 1));
        // Running on into a U-turn would point the arrow back the way it came.
        if (const Maneuver* after = list.Get(k + 2))
            through = through && (after->turnCode & 0xF) != kTurnCodeUTurn;
        for (int32_t id : maps) port.AddArrowManeuver(id, k, through);
    }
    // After the arrow's reset, which sends the marks back to the trip's start.
    for (int32_t id : maps)
        port.SetDistMarkerPosition(id, m_tripId, m_currentManeuver, fix.match.gridId, fix.match.link);
}

int32_t Navigator::UpdateRouteLinkIndex(const PositionFix& fix) {
    const CTrip* trip = GetTrip();
    if (trip == nullptr || fix.match.gridId == GpsRoadMatch::kNoGrid) return 0;
    // Turns the fraction into ten-thousandths, with half a unit added so that the cast rounds
    // instead of cutting: 0.25 gives 2500 and 1.0 gives 10000.
    const uint16_t percent = uint16_t((double(fix.match.fraction) + 0.00005) * 10000.0);
    const int32_t index =
        trip->FindRouteLinkIndex(fix.match.link, uint32_t(fix.match.gridId), percent, fix.match.direction == 1);
    // Staying at the same place changes nothing, so the stored percent and time stamp belong to
    // the first fix seen there, not to the newest one.
    if (index < 0 || index == m_routeLinkIndex) return 0;
    // The old values must be moved aside before the new ones are written; otherwise previous and
    // current would be equal.
    m_previousRouteLinkIndex = m_routeLinkIndex;
    m_previousLinkPercent = m_linkPercent;
    m_previousFixStamp[0] = m_fixStamp[0];
    m_previousFixStamp[1] = m_fixStamp[1];
    m_routeLinkIndex = index;
    m_linkPercent = percent;
    m_fixStamp[0] = fix.date;
    m_fixStamp[1] = fix.time;
    m_routeLinkChanged = 1;
    return kNextRouteLink;
}

bool Navigator::IsImminent(double miles, double mph, int32_t turnCode) {
    if (mph < kImminentMinSpeed || miles > kImminentDistance) return false;
    if (miles * 3600.0 > kImminentSeconds * mph + kSecondsSlack) return false;
    // Only the low four bits carry the turn. Going straight or keeping to a side is not a turn
    // that can be missed here.
    const int32_t code = turnCode & 0xF;
    return code != kTurnStraight && code != kTurnKeepRight && code != kTurnKeepLeft;
}

int Navigator::IsManeuverImminent(const PositionFix& fix) const {
    if (m_matchState != 1) return 0;
    const ManeuverList* list = GuidanceList(GetTrip());
    if (list == nullptr) return 0;
    int32_t heading = 0, turn = 0, roundabout = 0, exitNumber = 0, index = -1;
    if (!list->GetTurnInfo(std::max(m_currentManeuver, 0), &heading, &turn, &roundabout, &exitNumber, &index, 1, true))
        return 0;
    // The turn comes from the maneuver list and the distance from the last TrackManeuvers call,
    // which is why the match state is tested first.
    return IsImminent(m_routeDistances[kNextManeuverDistance], fix.speed, turn) ? 1 : 0;
}

// Supposes that the driver misses the coming turn and moves the copied fix to the start of the
// link that goes straight on. The copy and the remembered link are written only after a branch is
// chosen, so an answer of 0 leaves both untouched.
int Navigator::PredictMissedTurn(PositionFix& copy) {
    CTrip* trip = GetTrip();
    const ManeuverList* list = GuidanceList(trip);
    if (list == nullptr || copy.match.gridId == GpsRoadMatch::kNoGrid || copy.match.link == GpsRoadMatch::kNoLink)
        return 0;
    const NearestLinkSources sources = MatchSources();
    const uint32_t gridId = uint32_t(copy.match.gridId);
    const GridRef grid = Link_OpenGrid(sources, gridId);
    GeoPoint from{0, 0}, to{0, 0};
    if (!Link_GetEndPoints(grid, copy.match.link, &from, &to, nullptr, nullptr)) return 0;
    const bool ahead = copy.match.direction == 1;
    const GeoPoint node = ahead ? to : from;
    // The junction by its row in the grid, not by its key (which names it across a grid border).
    const LinkBaseRecord base = LinkBaseView(grid).Get(copy.match.link);
    ConnectedLinkArray connected;
    Link_GetConnectedLinks(grid, copy.match.link, ahead ? base.toNode : base.fromNode, connected, false, sources);

    const Maneuver* next = list->Get(list->FindNextAnnounced(std::max(m_currentManeuver, 0), 1, true));
    if (next == nullptr || next->links.Count() == 0) return 0;
    // The first link of the next announced maneuver is the one the vehicle ought to turn onto.
    const ManeuverLink exit = next->links[0];
    int32_t own = -1, exitAt = -1;
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        const ConnectedLink& c = connected[i];
        if (uint32_t(c.grid) == gridId && c.link == copy.match.link) own = int32_t(i);
        if (uint32_t(c.grid) == exit.gridId && c.link == exit.link) exitAt = int32_t(i);
    }
    // Both the driven link and the exit must meet at this junction. If the exit is missing, the
    // announced turn lies further on and nothing is predicted.
    if (own < 0 || exitAt < 0) return 0;
    const uint8_t current = connected[uint32_t(own)].roadClass;
    const uint8_t leaving = connected[uint32_t(exitAt)].roadClass;
    const auto major = [](uint8_t c) { return c == 1 || c == 2 || c == 5; };
    if (major(current) || major(leaving)) return 0;
    // Which exits qualify depends on the class driven: from 3 or 4 the exit may be 4, 6 or 8, from
    // 6, 7 or 8 only 6 or 8. So 3 to 4 passes and 6 to 4 is refused.
    if (current == 7 || current == 6 || current == 8) {
        if (leaving != 6 && leaving != 8) return 0;
    } else if (current == 3 || current == 4) {
        if (leaving != 4 && leaving != 6 && leaving != 8) return 0;
    } else {
        return 0;
    }

    CDynArray<GeoPoint> shape;
    if (Link_GetShapePoints(shape, grid, copy.match.link, nullptr) == 0) return 0;
    GeoPoint approach{0, 0};
    if (!PointNextToNode(shape, !ahead, &approach)) return 0;
    // The remainder folds a rounded full circle back to zero: 359.6 rounds to 360 and becomes 0.
    const int32_t arriving = int32_t(std::lround(Degrees(approach, node))) % 360;

    int32_t chosen = -1;
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        if (int32_t(i) == own) continue;
        const ConnectedLink& c = connected[i];
        if (Link_GetShapePoints(shape, Link_OpenGrid(sources, uint32_t(c.grid)), c.link, nullptr) == 0) continue;
        GeoPoint away{0, 0};
        if (!PointNextToNode(shape, c.startsHere != 0, &away)) continue;
        const int32_t leavingHeading = int32_t(std::lround(Degrees(node, away))) % 360;
        if ((ClassifyTurnAngle(arriving, leavingHeading, 0, kTurnAngleDefault) & 0xF) != kTurnStraight) continue;
        // A link the search has settled already has a way to the destination, so it is no place to
        // start a new route.
        if (SettledBySearch(*trip, uint32_t(c.grid), c.link, c.startsHere != 0)) continue;
        chosen = int32_t(i);
        // A straight-on link of the driven road's class ends the search. Without one, the last
        // acceptable link of another class remains chosen.
        if (c.roadClass == current) break;
    }
    if (chosen < 0) return 0;
    const ConnectedLink& c = connected[uint32_t(chosen)];
    m_rememberedLink = m_rerouteStart;
    copy.match.gridId = c.grid;
    copy.match.link = c.link;
    copy.match.x = node.x;
    copy.match.y = node.y;
    copy.match.direction = c.startsHere ? 1 : 0;
    // The new position is the junction itself: fraction 0 where the link starts there, 1 where it
    // ends there and is driven backwards.
    copy.match.fraction = c.startsHere ? 0.0f : 1.0f;
    return 1;
}

// Appends the indexes of segments whose bounding box touches the rectangle, and returns how many.
// Box overlap is only a coarse test, so a slanting segment may be reported although its line
// passes outside.
int32_t Navigator::FindRouteSegmentsInRect(const GridRect& rect, CDynArray<int32_t>& out) {
    CTrip* trip = GetTrip();
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg->GetSegments(&segments));
    const RoutePoint* points = nullptr;
    const int32_t pointCount = int32_t(leg->GetShapePoints(&points, RouteLeg::kShapePoints));
    if (count == 0 || pointCount == 0) return 0;
    const GridRect r = rect.Ordered();
    int32_t end = count;
    bool hit = false, pulled = false;
    int32_t hits = 0;
    // Starts at the first hit of an earlier call instead of the route's beginning; segments before
    // it are not looked at. The clamp keeps the remembered index usable when the route now has
    // fewer segments.
    for (int32_t i = std::clamp(m_firstSegment, 0, count - 1); i < end; ++i) {
        const int32_t first = std::min<int32_t>(segments[i].shapeIndex, pointCount - 1);
        // A segment runs up to and including the first point of the next one: with shape indexes
        // 10 and 14 its box covers points 10 to 14. The last segment runs to the final point.
        const int32_t last = i + 1 < count ? std::min<int32_t>(segments[i + 1].shapeIndex, pointCount - 1) : pointCount - 1;
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int32_t p = first; p <= std::max(first, last); ++p) {
            minX = std::min(minX, points[p].x);
            maxX = std::max(maxX, points[p].x);
            minY = std::min(minY, points[p].y);
            maxY = std::max(maxY, points[p].y);
        }
        if (minX <= r.maxX && maxX >= r.minX && minY <= r.maxY && maxY >= r.minY) {
            out.Append(i);
            if (!hit) m_firstSegment = i;
            hit = true;
            ++hits;
            if (pulled) {
                end = count;
                pulled = false;
            }
        } else if (hit && !pulled) {
            // The first miss after a hit shortens the scan: after a miss at 42 it ends before 62.
            // A new hit within that window opens it to the whole route again.
            end = std::min(count, i + kScanAfterMiss);
            pulled = true;
        }
    }
    return hits;
}

// Marks candidates already lying on the route in its direction, and builds new ones only for route
// links that got no mark. A non-zero hit count also proves that the trip and its first leg exist,
// so they are used below without another test.
void Navigator::AddRouteLinkCandidates(const GridRect& rect, MatchCandidateArray& candidates, bool bothDirections) {
    CDynArray<int32_t> hits;
    if (FindRouteSegmentsInRect(rect, hits) == 0) return;
    RouteLeg* leg = GetTrip()->GetLeg(0);
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    const RoutePoint* points = nullptr;
    const uint32_t pointCount = leg->GetShapePoints(&points, RouteLeg::kShapePoints);
    const NearestLinkSources sources = MatchSources();
    GridRef grid;
    uint32_t openGrid = 0;
    bool opened = false;
    for (uint32_t h = 0; h < hits.Count(); ++h) {
        const uint32_t s = uint32_t(hits[h]);
        const RouteSegment& seg = segments[s];
        const int32_t wanted = seg.forward ? 1 : 0;
        bool marked = false;
        // Read and marked without building the candidates' records.
        for (uint32_t i = 0; i < candidates.Count(); ++i) {
            if (uint32_t(candidates.GridOf(i)) != seg.gridId || candidates.LinkOf(i) != seg.link) continue;
            // The link's candidates stand together: the search ends with their run.
            for (uint32_t j = i; j < candidates.Count() && uint32_t(candidates.GridOf(j)) == seg.gridId &&
                                 candidates.LinkOf(j) == seg.link;
                 ++j) {
                // A candidate for the opposite direction of the same link stays unmarked, since
                // the route does not drive it that way.
                if (candidates.DirectionOf(j) != wanted) continue;
                candidates.SetRouteMark(j, 1);
                marked = true;
            }
            break;
        }
        if (marked || seg.gridId <= kLevelZeroLimit) continue;
        const uint32_t first = std::min<uint32_t>(seg.shapeIndex, pointCount);
        const uint32_t last = s + 1 < count ? std::min<uint32_t>(segments[s + 1].shapeIndex, pointCount - 1)
                                            : pointCount - 1;
        // A line needs two points. This also drops a segment whose first index was cut to the
        // point count.
        if (last <= first) continue;
        CDynArray<GeoPoint> shape(last - first + 1);
        for (uint32_t p = first; p <= last; ++p) shape.Append(GeoPoint{points[p].x, points[p].y});
        // The candidates are made from the link's own order of points.
        if (!seg.forward) std::reverse(shape.Data(), shape.Data() + shape.Count());
        // Neighbouring hits often share a grid, so the open one is kept until the id changes. The
        // flag is needed because the initial id of 0 alone would not show whether a grid was
        // opened.
        if (!opened || openGrid != seg.gridId) {
            grid = Link_OpenGrid(sources, seg.gridId);
            openGrid = seg.gridId;
            opened = true;
        }
        Link_AddSegmentCandidates(candidates, seg.gridId, seg.link, seg.forward ? MapMatch::kAlong : MapMatch::kAgainst,
                                  shape.Data(), shape.Count(), grid, MapMatch::kRouteMark, -1, bothDirections);
    }
}
