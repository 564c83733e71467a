// Detours: the road ahead, or the road of a maneuver, put into an avoid group of the trip module's store
// and the route worked out again, with the distance and time the detour added; undoing them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/UtfConversion.h"
#include "grid/LinkBaseRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/ConnectedLinks.h"
#include "link/NearestLink.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
constexpr double kPositionScale = 0.0001; // ten-thousandths of a link
constexpr int32_t kMinutesPerHour = 60;
// Also the fallback in GroupName when a road's name converts to nothing.
constexpr const char* kDetourAheadName = "Detour";
// Road classes of the junction test.
constexpr uint8_t kMotorwayClass = 1;
constexpr uint8_t kFerryClass = 5;
constexpr uint8_t kRampClass = 7;
constexpr uint8_t kMinorClass = 6;
constexpr uint8_t kLocalClass = 8;
// Fewer connected links than this at a node and IsDetourJunction does not count it as a junction.
constexpr uint32_t kJunctionLinks = 3;

// The turn lists of the trip rebuild for its id.
void SendDetourEvent(int32_t tripId) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    ValueEventPayload payload{uint32_t(tripId)};
    bus->Send(Navigator::kEventRerouted, &payload);
}

NearestLinkSources MatchSources() {
    const GuidanceState* state = Guidance_GetState();
    return state ? state->matchSources : NearestLinkSources{};
}

// The part of the segment's link the route drives, thousandths of a mile.
int32_t DrivenLength(const RouteSegment& s) {
    // On a link driven against its direction the exit lies below the entry, hence the absolute
    // value. From 2000 to 7000 on a link of length 800 the span is 5000, half the link, which
    // gives 400.
    const int32_t span = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition));
    return int32_t(std::lround(span * kPositionScale * double(s.linkLength)));
}

// A road name as a group name: UTF-8, cut at a whole character to fit size bytes with the terminator;
// "Detour" when the road has no name.
void GroupName(const char16_t* wide, char* out, int32_t size) {
    // The size must be at least 1: this write and the size - 1 below both rely on room for the
    // terminator.
    out[0] = 0;
    int32_t length = 0;
    while (wide[length] != 0)
        ++length;
    const char16_t* source = wide;
    uint8_t* target = reinterpret_cast<uint8_t*>(out);
    // The limit handed over is one byte short of the buffer. The conversion moves target past the
    // last byte it wrote, so the terminator set next lands right behind the text and still fits.
    Utf16ToUtf8(&source, wide + length, &target, reinterpret_cast<uint8_t*>(out) + size - 1);
    *target = 0;
    if (out[0] == 0) std::snprintf(out, size_t(size), "%s", kDetourAheadName);
}

// The kept searches of every leg were priced under the avoids as they were.
void ForgetKeptSearches(CTrip& trip) {
    // Needed after a change to the store's groups and before the next search; otherwise a leg
    // could answer from a search priced under the old avoids. Legs that do not exist are passed
    // over.
    for (int32_t l = 0; l < trip.GetLegCount(); ++l)
        if (RouteLeg* leg = trip.GetLeg(l)) leg->DropKeptSearch();
}

} // namespace

// Thousandths of a mile become thousandths of a kilometre, cut toward zero: 1000 gives 1609 and
// -1000 gives -1609. The sentinel passes through unscaled, so callers can still recognise it.
int32_t Navigator::MilesToKilometres(int32_t thousandths) {
    if (thousandths == kNotComputed) return kNotComputed;
    const double km = std::trunc(double(thousandths) * kKilometresPerMile);
    // Clamped while still a double, because casting a value outside the int32_t range is
    // undefined. The lower bound stops one above INT32_MIN, so a converted distance never takes
    // that value.
    return int32_t(std::clamp(km, double(INT32_MIN + 1), double(INT32_MAX)));
}

// The member stays in thousandths of a mile and is converted at each reading, so a change of the
// unit option after the detour is followed. The figure is negative when the new route is shorter
// than the baseline.
int32_t Navigator::GetDetourAddedDistance() const {
    if (m_detourAdded == kNotComputed) return kNotComputed;
    if (GetTrip() != nullptr && TripApi_GetOption(m_tripId, TripOption::kDistUnits) == 1)
        return MilesToKilometres(m_detourAdded);
    return m_detourAdded;
}

// Plans the baseline a detour is measured against, and replaces the trip's current route in doing
// so. Returns the length of the asked leg, or -1 with legTime left at -1. A null fix is accepted:
// the start is then left as the trip has it.
int32_t Navigator::RouteFromPosition(const PositionFix* fix, int32_t legIndex, int32_t* legTime) {
    if (legTime) *legTime = -1;
    CTrip* trip = GetTrip();
    if (trip == nullptr) return -1;
    const GuidanceState* state = Guidance_GetState();
    // The route engine starts from the vehicle's place on its road, as a re-route does.
    if (fix && fix->match.gridId != GpsRoadMatch::kNoGrid && state && state->IsOnMatchedLink(*fix))
        SetStartFromFix(*fix);
    if (trip->RunRoute(nullptr, fix != nullptr, true) < 0) return -1;
    // Looked up after the run, so that the length and time are those of the route just planned and
    // a leg index the trip does not have ends in -1.
    RouteLeg* leg = legIndex >= 0 && legIndex < trip->GetLegCount() ? trip->GetLeg(legIndex) : nullptr;
    if (leg == nullptr || leg->distance < 0) return -1;
    leg->RefreshShape();
    if (legTime) *legTime = leg->time;
    return leg->distance;
}

// Each link is recorded twice: in the store's group under its own grid and link, and on the first
// leg under the core link it maps to. A link without a core counterpart goes to the store alone.
// Nothing is re-planned here; the callers do that through RerunAroundGroup.
void Navigator::AddDetourAvoids(int32_t groupId, const LinkRefList& links) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    CTrip* trip = GetTrip();
    RouteLeg* first = trip && trip->GetLegCount() > 0 ? trip->GetLeg(0) : nullptr;
    const NearestLinkSources sources = MatchSources();
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const LinkRef& ref = links[i];
        if (store) store->AddLink(groupId, 0, uint32_t(ref.gridId), ref.link, kDetourFlag, kDetourFlag, true);
        uint32_t coreGrid = 0;
        uint16_t coreLink = 0;
        if (first && Link_MapToCoreLink(uint32_t(ref.gridId), ref.link, &coreGrid, &coreLink, sources))
            first->MarkAvoided(coreGrid, coreLink);
    }
}

int32_t Navigator::RerunRouteWithAvoids(int32_t* legTime) {
    return RerunLegWithAvoids(0, legTime);
}

// Searches one leg again under the avoids now in the store, then renews what hangs on the route:
// the drawer, the directions, the maneuver state and the alerts. Returns the leg's new length, or
// -1 if the leg is missing or its search fails.
int32_t Navigator::RerunLegWithAvoids(int32_t legIndex, int32_t* legTime) {
    if (legTime) *legTime = -1;
    CTrip* trip = GetTrip();
    RouteLeg* leg =
        trip && legIndex >= 0 && legIndex < trip->GetLegCount() ? trip->GetLeg(legIndex) : nullptr;
    if (leg == nullptr) return -1;
    // Copies, since Reroute works on the leg these records belong to.
    StopRecord start = leg->startStop;
    StopRecord end = leg->endStop;
    // The first leg takes its ends from the trip's first two stops rather than from the leg's own
    // records; without both stops there is nothing to search between.
    if (legIndex == 0) {
        const TripStop* first = trip->GetStop(0);
        const TripStop* second = trip->GetStop(1);
        if (first == nullptr || second == nullptr) return -1;
        start = first->stop;
        end = second->stop;
    }
    // Reroute takes the end before the start. A failure returns before the drawer, directions and
    // alerts are touched, so the callers decide what becomes of the route.
    if (leg->Reroute(*trip, end, start) != 0 || leg->distance < 0) return -1;
    RefreshRouteDrawer();
    trip->DropDirections();
    // The markers below are indexes into the maneuver list and the segments. Once the list has
    // been rebuilt they would point at other maneuvers, so guidance starts matching from the
    // beginning again.
    if (trip->BuildDirections(TripDirections::kGuidanceKind) == 1) {
        m_matchState = 0;
        m_firstSegment = 0;
        m_currentManeuver = -1;
        m_lastHandedOut = -1;
        ResetManeuverMarkers();
    }
    AlertMgr_UpdateAll();
    if (legTime) *legTime = leg->time;
    return leg->distance;
}

// Walks the leg in three phases: up to the segment with the vehicle, on to the first junction,
// then collecting links behind it. Returns the collected length. The list stays empty when the
// vehicle's link is not on the leg, when no junction follows, or when no junction test is given.
int32_t Navigator::CollectStretchAhead(const RouteSegment* segments, uint32_t count, int32_t gridId,
                                       uint16_t link, int32_t remaining, JunctionTest isJunction,
                                       void* context, LinkRefList& out) {
    int32_t limit = kDetourAheadLimit;
    int32_t collected = 0;
    bool atFix = false;
    bool pastJunction = false;
    for (uint32_t i = 0; i < count; ++i) {
        const RouteSegment& s = segments[i];
        const int32_t length = DrivenLength(s);
        if (!atFix) {
            // Taken off for the vehicle's own segment as well, so remaining ends up as the length
            // of the leg behind that segment. It is not reduced further on the way to the
            // junction.
            remaining -= length;
            if (int32_t(s.gridId) != gridId || s.link != link) continue;
            atFix = true;
        } else if (pastJunction) {
            // Tested before a link is added, so the last one may overshoot. With a limit of 1000
            // and links of 600 each, two are taken (0 and 600 are below the limit) and the walk
            // ends at 1200.
            if (collected >= limit) break;
            LinkRef ref = LinkRefList::DefaultRef();
            ref.gridId = int32_t(s.gridId);
            ref.link = s.link;
            ref.valueA = ref.valueB = 0;
            out.Append(ref);
            collected += length;
            continue;
        }
        // The vehicle's own segment is tested too, as its far end may already be the junction. The
        // segment that leads to the junction is not collected: the vehicle needs it to get to the
        // turn-off.
        if (isJunction && isJunction(s, context)) {
            pastJunction = true;
            // A share of what is left of the leg caps the stretch, so that a detour near the stop
            // does not avoid the whole rest of the way. A negative remainder, possible through
            // rounding of the lengths, counts as zero and nothing is collected.
            limit = std::min(limit, int32_t(std::max(remaining, 0) * kDetourAheadShare));
        }
    }
    return collected;
}

// Tells whether the driver could leave the route at the far end of the segment. Ferries never
// count, minor and local roads count without a look at the map data, a motorway needs a ramp at
// the node, and the other classes need enough connected links. The context is the link sources, or
// null for default ones.
bool Navigator::IsDetourJunction(const RouteSegment& segment, void* context) {
    if (segment.roadClass == kFerryClass) return false;
    if (segment.roadClass == kMinorClass || segment.roadClass == kLocalClass) return true;
    const NearestLinkSources sources =
        context ? *static_cast<const NearestLinkSources*>(context) : NearestLinkSources{};
    const GridRef grid = Link_OpenGrid(sources, segment.gridId);
    const LinkBaseView links(grid);
    // The record is read only once the grid is open and the link number lies within it; a segment
    // that cannot be looked up is no junction.
    if (!grid.HasGrid() || !links.IsBound() || segment.link >= links.RecordCount()) return false;
    const LinkBaseRecord base = links.Get(segment.link);
    // The node the vehicle reaches last on this link: the link's to-node when driven forward, its
    // from-node when driven the other way.
    const uint16_t node = segment.forward ? base.toNode : base.fromNode;
    ConnectedLinkArray connected;
    if (Link_GetConnectedLinks(grid, segment.link, node, connected, false, sources) < kJunctionLinks)
        return false;
    // On a motorway a node with several links may offer no way off, so a ramp must be among them.
    if (segment.roadClass != kMotorwayClass) return true;
    for (uint32_t i = 0; i < connected.Count(); ++i)
        if (connected.At(i).roadClass == kRampClass) return true;
    return false;
}

// Gathers links from the given maneuver onward, across later maneuvers, until the mileage is
// passed, the list ends or a new stretch begins. Returns the index of the maneuver to name the
// detour after, or -1 if the given one does not exist.
int32_t Navigator::CollectManeuverLinks(const ManeuverList& list, int32_t index, LinkRefList& out) {
    if (list.Get(index) == nullptr) return -1;
    // The links' lengths are in the unit the directions were built in.
    const double toMiles = GetDistUnitsSetting() == 1 ? 1.0 / kKilometresPerMile : 1.0;
    double miles = 0.0;
    for (int32_t k = index;; ++k) {
        // Never null: the first index was checked on entry, and the loop goes on to k + 1 only
        // after finding that maneuver present.
        const Maneuver* m = list.Get(k);
        for (uint32_t i = 0; i < m->links.Count(); ++i) {
            // Checked before a link is added, so the link that passes the limit is still in the
            // list and the next one is not.
            if (miles > kDetourManeuverMiles) return k;
            LinkRef ref = LinkRefList::DefaultRef();
            ref.gridId = int32_t(m->links[i].gridId);
            ref.link = m->links[i].link;
            ref.valueA = ref.valueB = 0;
            out.Append(ref);
            miles += m->links[i].distance * toMiles;
        }
        if (miles > kDetourManeuverMiles || list.Get(k + 1) == nullptr) return k;
        // The walk stops in front of the new stretch yet returns its index. None of that
        // maneuver's links are collected; the caller uses the index for the name alone.
        if (list.IsNewStretch(k + 1)) return k + 1;
    }
}

namespace {

// Whether the group holds the segment's link.
bool GroupHolds(AvoidFavorStore& store, int32_t groupId, const RouteSegment& s) {
    // A link can carry avoid or favor flags from another group. The holder is compared as well, so
    // such a link is not taken for part of this detour.
    int32_t holder = Navigator::kNoGroup;
    return store.GetLinkFlags(s.gridId, s.link, kAvoidFavorCostingMask, &holder) != 0 && holder == groupId;
}

} // namespace

// Tightens the group's links that the leg still drives and returns how many segments that
// concerned. A link driven twice counts twice; RerunAroundGroup asks only whether the result is
// zero. Links the route already avoids keep their detour flag.
int32_t Navigator::CloseDrivenDetourLinks(int32_t groupId, const RouteLeg& leg) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    if (store == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg.GetSegments(&segments);
    int32_t closed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!GroupHolds(*store, groupId, segments[i])) continue;
        // The entry's flags become an avoid's: the search then goes round the link wherever it can.
        store->AddLink(groupId, 0, segments[i].gridId, segments[i].link, kAvoidFlag, kAvoidFlag, false);
        ++closed;
    }
    return closed;
}

// Says why a route still uses the detour's links. The start is tested before the stop, so a leg of
// a single segment reports the start. A held segment in between means the search found no other
// way.
Navigator::DetourKept Navigator::DrivenDetourReason(int32_t groupId, const RouteLeg& leg) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg.GetSegments(&segments);
    // This return also keeps the count - 1 below from wrapping round at zero segments.
    if (store == nullptr || count == 0) return kKeptNone;
    if (GroupHolds(*store, groupId, segments[0])) return kKeptStart;
    if (GroupHolds(*store, groupId, segments[count - 1])) return kKeptStop;
    for (uint32_t i = 1; i + 1 < count; ++i)
        if (GroupHolds(*store, groupId, segments[i])) return kKeptNoWayRound;
    return kKeptNone;
}

// Works in up to two passes. The first search runs with the detour flags, and if the leg then
// drives none of the group's links, it stands. Otherwise those links become full avoids and the
// leg is searched again; what it still drives after that is explained in m_detourKept. The return
// value and legTime are those of the last pass, so a failed second search is reported as a
// failure.
int32_t Navigator::RerunAroundGroup(int32_t groupId, int32_t legIndex, int32_t* legTime) {
    m_detourKept = kKeptNone;
    int32_t now = RerunLegWithAvoids(legIndex, legTime);
    CTrip* trip = GetTrip();
    RouteLeg* leg = now >= 0 && trip ? trip->GetLeg(legIndex) : nullptr;
    if (leg == nullptr || CloseDrivenDetourLinks(groupId, *leg) == 0) return now;
    // The flags have just changed, so searches kept from the first pass no longer fit.
    ForgetKeptSearches(*trip);
    now = RerunLegWithAvoids(legIndex, legTime);
    leg = now >= 0 ? trip->GetLeg(legIndex) : nullptr;
    if (leg) m_detourKept = DrivenDetourReason(groupId, *leg);
    return now;
}

namespace {

// What a detour added, from the baseline and the new route (lengths and times of one leg).
struct DetourFigures {
    // New length minus baseline: 5600 against 5000 gives 600, and a shorter new route gives a
    // negative number.
    int32_t added;
    int32_t minutes; // kNotComputed unless both times are known
};

// Expects both lengths to be valid, which the callers check first. An unknown time spoils the
// minutes alone, not the distance.
DetourFigures Figures(int32_t base, int32_t baseTime, int32_t now, int32_t nowTime) {
    DetourFigures f{now - base, Navigator::kNotComputed};
    if (baseTime >= 0 && nowTime >= 0) {
        int32_t hours = 0, minutes = 0;
        SplitHoursMinutes(nowTime - baseTime, &hours, &minutes);
        // The split into hours and minutes is folded back into minutes: 1 hour and 5 minutes
        // become 65.
        f.minutes = minutes + hours * kMinutesPerHour;
    }
    return f;
}

} // namespace

// Avoids the road behind the next junction. One such detour exists at a time. The order matters:
// the old detour goes first, then the baseline is planned, then the new group is filled and the
// leg searched again. Returns the added distance in the driver's unit, or -1.
int32_t Navigator::MakeDetourAhead(const PositionFix* fix, int32_t* minutes) {
    if (minutes) *minutes = -1;
    CTrip* trip = GetTrip();
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    // Without the vehicle's road there is no road ahead; without a store nothing could be avoided.
    if (fix == nullptr || fix->match.gridId == GpsRoadMatch::kNoGrid || trip == nullptr || store == nullptr ||
        trip->GetLegCount() == 0 || trip->GetLeg(0) == nullptr)
        return -1;
    trip->ClearDetourPreview();
    // Has to happen before the baseline is planned, or the old detour would be priced into it and
    // the difference would come out wrong.
    if (m_detourAheadGroup != kNoGroup) RemoveDetourAhead();
    LinkRefList preview;
    // Taken before the re-plan replaces the route. The new route's links are appended at the end,
    // so the preview covers the old way and the new one.
    trip->CollectAllLegLinks(preview);

    int32_t baseTime = -1;
    const int32_t base = RouteFromPosition(fix, 0, &baseTime);
    if (base < 0) return -1;
    // What is left of the first leg is the route from the vehicle just planned.
    RouteLeg* leg = trip->GetLeg(0);
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    NearestLinkSources sources = MatchSources();
    LinkRefList avoid;
    CollectStretchAhead(segments, count, fix->match.gridId, fix->match.link, leg->distance, IsDetourJunction,
                        &sources, avoid);
    // No junction ahead, or the vehicle's road is not on the leg: a detour would avoid nothing.
    if (avoid.Count() == 0) return -1;

    const int32_t group = store->NewGroup(kDetourAheadName);
    if (group == kNoGroup) return -1;
    // Stored before the search, because RemoveDetourAhead finds the group through this member if
    // the search fails.
    m_detourAheadGroup = group;
    AddDetourAvoids(group, avoid);
    int32_t nowTime = -1;
    const int32_t now = RerunAroundGroup(group, 0, &nowTime);
    if (now < 0) {
        // The route goes back to the one without the detour: a group left behind would be avoided by
        // every later route.
        RemoveDetourAhead();
        // If even the route without the detour cannot be restored, the trip is marked as not
        // routed.
        if (RerunRouteWithAvoids(nullptr) < 0) trip->SetRouted(false);
        return -1;
    }
    const DetourFigures figures = Figures(base, baseTime, now, nowTime);
    m_detourAdded = figures.added;
    m_detourMinutes = figures.minutes;
    if (minutes && figures.minutes != kNotComputed) *minutes = figures.minutes;
    for (int32_t l = 0; l < trip->GetLegCount(); ++l)
        trip->CollectRouteLinks(l, preview);
    trip->RouteLinksToPoints(preview);
    SendDetourEvent(m_tripId);
    return GetDetourAddedDistance();
}

// Avoids the road of one maneuver and keeps the detour in m_detours, so several can stand side by
// side and be undone later. The links and the name are read first, then the baseline is planned,
// then the group is made and the leg searched again.
int32_t Navigator::MakeDetourAtManeuver(const PositionFix* fix, int32_t maneuver) {
    CTrip* trip = GetTrip();
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    TripDirections* directions = trip ? trip->Directions() : nullptr;
    if (directions == nullptr || store == nullptr || !trip->DirectionsBuilt(TripDirections::kGuidanceKind))
        return -1;
    const ManeuverList& list = directions->Maneuvers();
    const Maneuver* m = list.Get(maneuver);
    if (m == nullptr || m->legIndex < 0 || m->legIndex >= trip->GetLegCount() ||
        trip->GetLeg(m->legIndex) == nullptr)
        return -1;
    // Copied out because m points into the directions, which are rebuilt further down.
    const int32_t legIndex = m->legIndex;
    // The walk reads the directions as they are; the baseline below re-plans the route under them.
    LinkRefList avoid;
    const int32_t named = CollectManeuverLinks(list, maneuver, avoid);
    if (avoid.Count() == 0) return -1;
    // One character longer than the length passed on and zeroed, so GroupName finds a terminator
    // even behind a name of full length.
    char16_t road[kDetourNameChars + 1] = {};
    list.GetDetourName(named, road, kDetourNameChars, true);
    DetourRecord record{};
    GroupName(road, record.name, kDetourNameBytes);
    trip->ClearDetourPreview();

    int32_t result = -1;
    int32_t baseTime = -1;
    const int32_t base = RouteFromPosition(fix, legIndex, &baseTime);
    if (base >= 0) record.groupId = store->NewGroup(record.name);
    // Both steps must succeed before a link is avoided: the record holds the group id that
    // RemoveDetours needs to undo the detour.
    if (base >= 0 && record.groupId != kNoGroup &&
        m_detours.Append(record) != CDynArray<DetourRecord>::kFailed) {
        AddDetourAvoids(record.groupId, avoid);
        LinkRefList preview;
        // Taken after the baseline run, so the preview sets the leg's baseline against its detour.
        if (RouteLeg* leg = trip->GetLeg(legIndex)) leg->CollectSegmentLinks(preview);
        int32_t nowTime = -1;
        const int32_t now = RerunAroundGroup(record.groupId, legIndex, &nowTime);
        if (now >= 0) {
            const DetourFigures figures = Figures(base, baseTime, now, nowTime);
            m_detourAdded = figures.added;
            m_detourMinutes = figures.minutes;
            result = GetDetourAddedDistance();
            trip->CollectRouteLinks(legIndex, preview);
            trip->RouteLinksToPoints(preview);
        } else {
            // Undone at once, so that a failure changes nothing.
            store->RemoveGroup(record.groupId);
            // The record appended above is the last one, so shortening the list by one removes
            // exactly that.
            m_detours.SetCount(m_detours.Count() - 1);
            ForgetKeptSearches(*trip);
            if (RerunLegWithAvoids(legIndex, nullptr) < 0) trip->SetRouted(false);
        }
    } else if (base >= 0 && record.groupId != kNoGroup) {
        // The group exists but its record could not be kept. Without the record nothing could
        // remove it later, so it goes now.
        store->RemoveGroup(record.groupId);
    }
    // Sent after a failure too, as the baseline run may already have replaced the route the turn
    // lists were built for.
    SendDetourEvent(m_tripId);
    return result;
}

// Failures return kNotComputed here, not -1 as in the other two detours. The avoids come from the
// traffic alerts instead of from links collected on the route.
int32_t Navigator::ReplanAroundTraffic(const PositionFix* fix, int32_t* out) {
    if (out) *out = kNotComputed;
    CTrip* trip = GetTrip();
    if (trip == nullptr || trip->GetLegCount() == 0 || trip->GetLeg(0) == nullptr) return kNotComputed;
    // Without traffic on the route to go round, a re-plan would report a detour that is none.
    AlertMgrTraffic* traffic = AlertMgr_GetTrafficType();
    if (traffic == nullptr || traffic->CountRouteTrafficToAvoid(m_tripId) == 0) return kNotComputed;
    trip->ClearDetourPreview();
    LinkRefList preview;
    trip->CollectAllLegLinks(preview);

    int32_t baseTime = -1;
    // Planned before the traffic is avoided, so the difference to the second run is what going
    // round it costs.
    const int32_t base = RouteFromPosition(fix, 0, &baseTime);
    if (base < 0) return kNotComputed;
    // Nothing was put under avoid, so the route just planned stays as it is.
    if (traffic->AvoidRouteTraffic(m_tripId) == 0) return kNotComputed;
    ForgetKeptSearches(*trip);
    int32_t nowTime = -1;
    const int32_t now = RerunRouteWithAvoids(&nowTime);
    if (now < 0) {
        // The group is the driver's (or the automatic mode's) avoid decisions and stays; the route could
        // not be worked out under it, so the next fix routes again.
        trip->SetRouted(false);
        return kNotComputed;
    }
    const DetourFigures figures = Figures(base, baseTime, now, nowTime);
    m_detourAdded = figures.added;
    m_detourMinutes = figures.minutes;
    for (int32_t l = 0; l < trip->GetLegCount(); ++l)
        trip->CollectRouteLinks(l, preview);
    trip->RouteLinksToPoints(preview);
    SendDetourEvent(m_tripId);
    return GetDetourAddedDistance();
}

// Drops the group and the searches priced with it, but plans nothing: the caller has to route
// again. Calling it without a detour ahead does nothing.
void Navigator::RemoveDetourAhead() {
    if (m_detourAheadGroup == kNoGroup) return;
    if (AvoidFavorStore* store = Trip_GetAvoidFavorStore()) store->RemoveGroup(m_detourAheadGroup);
    m_detourAheadGroup = kNoGroup;
    if (CTrip* trip = GetTrip()) ForgetKeptSearches(*trip);
}

// Covers the detours kept in m_detours; the one ahead has its own group and is undone by
// RemoveDetourAhead.
void Navigator::ClearDetourAvoids(bool recalculate) {
    RemoveDetours(int32_t(m_detours.Count()), recalculate);
}

// Removes the newest detours first: with A, B and C made in that order, n = 2 removes C and then
// B. A larger n stops at the empty list. Even when none is removed, the figures are reset, the
// recalculation is called and the event is sent.
void Navigator::RemoveDetours(int32_t n, bool recalculate) {
    m_detourAdded = kNotComputed;
    m_detourMinutes = kNotComputed;
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    for (int32_t i = 0; i < n && m_detours.Count() > 0; ++i) {
        const uint32_t last = m_detours.Count() - 1;
        if (store) store->RemoveGroup(m_detours[last].groupId);
        m_detours.SetCount(last);
    }
    // Comes before the recalculation, which could otherwise reuse searches made with the removed
    // groups.
    if (CTrip* trip = GetTrip()) ForgetKeptSearches(*trip);
    RecalculateRoute(recalculate);
    SendDetourEvent(m_tripId);
}

// ---- the guidance state's and the module's detour calls ----

namespace {

// busyPlanning while the navigator works: the GPS manager does not count the ticks without a fix.
template <typename F> int32_t WhilePlanning(GuidanceState& state, F&& plan) {
    // The flag is set back to 0, not to its former value, so calls must not be nested: the inner
    // one would clear it while the outer one still plans.
    state.busyPlanning = 1;
    const int32_t result = plan();
    state.busyPlanning = 0;
    return result;
}

} // namespace

int32_t GuidanceState::PlanDetourForFix(int32_t* out) {
    Navigator* navigator = Guidance_GetNavigator();
    if (out) *out = -1;
    if (navigator == nullptr) return -1;
    return WhilePlanning(*this, [&] { return navigator->MakeDetourAhead(GetLatestPosition(), out); });
}

int32_t GuidanceState::PlanDetourByIndex(int32_t index) {
    Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr) return -1;
    // A missing position is no obstacle here: MakeDetourAtManeuver passes it on to
    // RouteFromPosition, which accepts null. MakeDetourAhead gives up without one.
    return WhilePlanning(*this, [&] { return navigator->MakeDetourAtManeuver(GetLatestPosition(), index); });
}

int32_t GuidanceState::PlanDetour(int32_t* out) {
    Navigator* navigator = Guidance_GetNavigator();
    if (out) *out = Navigator::kNotComputed;
    if (navigator == nullptr) return Navigator::kNotComputed;
    return WhilePlanning(*this, [&] { return navigator->ReplanAroundTraffic(GetLatestPosition(), out); });
}

int32_t Guidance_ReplanAroundTraffic(int32_t* out) {
    if (out) *out = Navigator::kNotComputed;
    GpsManager* manager = Guidance_GetGpsManager();
    GuidanceState* state = Guidance_GetState();
    if (manager == nullptr || state == nullptr) return Navigator::kNotComputed;
    manager->ForgetStopApproach();
    // Set before the plan starts, so that the option applies to the baseline and the re-plan
    // alike. It is not set back afterwards, whatever the outcome.
    if (CTrip* trip = manager->GetTrip()) trip->SetOption(TripOption::kFavorAvoid, 1);
    return state->PlanDetour(out);
}
