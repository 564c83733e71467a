// The trip's legs, route state, directions, links and route-track writer.
#include "trip/CTrip.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "grid/MonumentRecord.h"
#include "link/LinkShape.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripEvents.h"
#include "trip/TripGrid.h"
#include "trip/TripRegions.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteBounds.h"
#include "trip/route/RouteLeg.h"

namespace {

// Icon codes of a maneuver's turn kind (the turn code's low four bits), by kind 0..11.
constexpr int32_t kTurnIcons[] = {8, 0, 7, 8, 4, 2, 6, 67, 3, 1, 5, 68};
constexpr int32_t kIconOtherTurn = 8;
// The table's codes use only bits 1, 2, 4, 8 and 64, so these three bits can be added without a
// clash: 67 on the left side gives 99.
constexpr int32_t kIconRoundabout = 16;
constexpr int32_t kIconLeftSide = 32;
constexpr int32_t kIconRampAfterMajor = 128;
constexpr uint8_t kTurnKindMask = 0x0F;
// A maneuver on a road class below this that leads onto a ramp gets the ramp bit.
constexpr uint8_t kMajorRoadClassLimit = 3;
constexpr uint8_t kRampRoadClass = 7;

// The high four bits are dropped first: 0x1B gives kind 11 and icon 68, while kinds 12 to 15 lie
// past the table and get kIconOtherTurn.
int32_t TurnIcon(uint8_t turnCode) {
    const uint8_t kind = turnCode & kTurnKindMask;
    return kind < sizeof kTurnIcons / sizeof kTurnIcons[0] ? kTurnIcons[kind] : kIconOtherTurn;
}

bool DrivesOnLeft(int32_t countryCode) {
    const TripRegionTables* regions = Trip_GetRegionTables();
    // Without region tables the answer is false, so the left-side bit is then left out.
    return regions && regions->DrivesOnLeft(countryCode);
}

// The monument row nearest the position among the rows of the grid and link.
int32_t NearestMonument(const MonumentView& view, uint32_t gridId, uint16_t link, uint16_t position,
                        bool backwards) {
    int32_t found = CTrip::kNotFound;
    // -1 means no row has qualified yet, so the first row on the wanted side is taken whatever its
    // distance.
    int32_t bestPosition = -1;
    for (int32_t row = 0; row <= view.MaxIndex(); ++row) {
        const uint8_t* bytes = view.GetItem(row);
        if (bytes == view.DefaultRecord()) continue;
        const MonumentRecord m = MonumentRecord::Read(bytes);
        if (m.grid != gridId || m.link != link) continue;
        const bool onSide = backwards ? m.position <= position : m.position >= position;
        if (!onSide) continue;
        // Ties go to the later row.
        const bool nearer =
            bestPosition < 0 || (backwards ? m.position >= bestPosition : m.position <= bestPosition);
        // Forwards from 100 with rows at 300, 150, 90 and 150, the 90 is on the wrong side and the
        // second 150 wins.
        if (!nearer) continue;
        bestPosition = m.position;
        found = m.id;
    }
    return found;
}

} // namespace

// ---- legs and route state ----

int32_t CTrip::GetLegCount() const {
    // The count follows from the stops, not from the legs held: three stops make two legs, or
    // three on a round trip, even before a route exists.
    const int32_t stops = GetStopCount();
    if (stops < 2) return 0;
    return GetOption(TripOption::kRoundTrip) != 0 ? stops : stops - 1;
}

RouteLeg* CTrip::GetLeg(int32_t index) const {
    return index < 0 ? nullptr : m_legs.GetAt(static_cast<uint32_t>(index));
}

int CTrip::SetLeg(int32_t index, RouteLeg* leg) {
    // A negative index must be caught before the cast, which would turn -1 into 4294967295.
    if (index < 0 || !m_legs.SetAt(static_cast<uint32_t>(index), leg)) {
        HeapDelete(leg);
        return 0;
    }
    return 1;
}

RouteLeg* CTrip::EnsureFirstLeg() {
    if (RouteLeg* first = GetLeg(0)) return first;
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    // SetLeg has already deleted the leg when it fails, so it must not be deleted again here.
    if (leg == nullptr || !SetLeg(0, leg)) return nullptr;
    return leg;
}

int32_t CTrip::SumLegTotals() const {
    if (!m_routed) return -1;
    int32_t sum = 0;
    for (int32_t i = 0; i < GetLegCount(); ++i)
        if (const RouteLeg* leg = GetLeg(i)) sum += leg->distance;
    return sum;
}

// Without notice only the legs and directions go; "routed" and the change flags keep their values
// and no event is sent.
void CTrip::DiscardRoute(bool notify) {
    m_legs.Clear();
    DropDirections();
    if (!notify) return;
    m_stopsChanged = 1;
    m_routeChanged = 1;
    m_routed = 0;
    // Sent last, so that a handler which looks at the trip finds the route gone and the flags set.
    Trip_SendEvent(kEventTripChanged);
}

void CTrip::DropDirections() {
    HeapDelete(m_directions);
    m_directions = nullptr;
    // The flags must fall with the object: BuildDirections answers from a flag alone and would
    // otherwise report directions that no longer exist.
    ClearDirectionsBuilt();
}

void CTrip::Invalidate(int32_t mask) {
    // Only the weightiest change acts: a discarded route takes the directions with it.
    if (mask & kChangeRoute) {
        m_routed = 0;
        ClearDirectionsBuilt();
        DiscardRoute(true);
    } else if (mask & kChangeDirections) {
        DropDirections();
    } else if (mask & kChangeGuidance) {
        m_guidanceFlag = 0;
    }
}

void CTrip::CopySegmentTimes() {
    // Runs over the stored slots rather than GetLegCount, so it does not depend on the stops or
    // the round-trip option. Each call overwrites the delays saved before.
    for (uint32_t i = 0; i < m_legs.Count(); ++i) {
        RouteLeg* leg = m_legs.GetAt(i);
        if (leg == nullptr) continue;
        RouteSegment* segments = leg->segments.Data();
        for (uint32_t s = 0; s < leg->segments.Count(); ++s)
            segments[s].savedDelay = segments[s].travelTimeDelay;
    }
}

// ---- directions ----

TripDirections* CTrip::GetDirections() {
    // After a failed allocation the pointer stays null and the next call tries again.
    if (m_directions == nullptr) m_directions = HeapNew<TripDirections>(this);
    return m_directions;
}

int CTrip::GetManeuverText(int32_t n, char16_t* text, int32_t textLimit, char16_t* road, int32_t roadLimit,
                           int32_t* icon, double* distance) {
    if (icon) *icon = 0;
    // Nothing is built here, so BuildDirections has to come first; until then the text, road and
    // distance are left untouched.
    if (m_directions == nullptr) return 0;
    const ManeuverList& list = m_directions->Maneuvers();
    int32_t turnCode = 0;
    int32_t roundabout = 0;
    const int result = list.GetInstructionSummary(n, text, textLimit, road, roadLimit, &turnCode, &roundabout,
                                                  distance, false, false, nullptr);
    // The sign is tested before the cast, as in SetLeg; without a maneuver the icon keeps the 0
    // set above.
    const Maneuver* maneuver = n >= 0 ? list.GetAt(static_cast<uint32_t>(n)) : nullptr;
    if (icon == nullptr || maneuver == nullptr) return result;
    int32_t code = TurnIcon(maneuver->turnCode);
    if (roundabout) code += kIconRoundabout;
    // The ramp and left-side bits are added only when another maneuver follows. Icon 4 on road
    // class 2 before a ramp becomes 132, or 164 where traffic drives on the left; in a roundabout
    // the ramp bit is left out.
    if (const Maneuver* next = list.GetAt(static_cast<uint32_t>(n) + 1)) {
        if (maneuver->roadClass < kMajorRoadClassLimit && next->roadClass == kRampRoadClass && !roundabout)
            code += kIconRampAfterMajor;
        if (DrivesOnLeft(maneuver->country)) code += kIconLeftSide;
    }
    *icon = code;
    return result;
}

// ---- links ----

void CTrip::CollectAllLegLinks(LinkRefList& out) const {
    for (int32_t i = 0; i < GetLegCount(); ++i)
        if (const RouteLeg* leg = GetLeg(i)) leg->CollectLinkRefs(out);
}

void CTrip::CollectRouteLinks(int32_t legIndex, LinkRefList& out) const {
    // Checked against the leg count, so a leg still stored beyond what the stops call for adds
    // nothing.
    if (legIndex < 0 || legIndex >= GetLegCount()) return;
    if (const RouteLeg* leg = GetLeg(legIndex)) leg->CollectSegmentLinks(out);
}

void CTrip::RouteLinksToPoints(const LinkRefList& links) {
    CDynArray<GeoPoint> shape;
    CDynArray<RoutePoint> points;
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const LinkRef& ref = links[i];
        if (ref.gridId == LinkRef::kNoGrid) continue;
        // Both arrays are reused from link to link and emptied first, so no point of the previous
        // link is carried over.
        shape.SetCount(0);
        if (Link_GetPolyline(uint32_t(ref.gridId), ref.link, shape) == 0) continue;
        points.SetCount(0);
        for (uint32_t p = 0; p < shape.Count(); ++p)
            points.Append(RoutePoint{shape[p].x, shape[p].y});
        // The box only grows here; without ClearDetourPreview beforehand it would still cover the
        // previous detour.
        ExtendBounds(m_linkBounds, points.Data(), points.Count());
    }
}

void CTrip::ClearDetourPreview() {
    for (int32_t& value : m_linkBounds)
        value = 0;
}

// With A and B in the target, a leg over B and C leaves A and C. A link the leg lists twice is
// toggled twice.
void CTrip::ToggleRouteLinks(LinkRefList& target, const RouteLeg* leg) const {
    if (!leg) return;
    LinkRefList links;
    leg->CollectLinkRefs(links);
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const LinkRef& ref = links[i];
        uint32_t at = 0;
        while (at < target.Count() && !(target[at].gridId == ref.gridId && target[at].link == ref.link))
            ++at;
        if (at == target.Count()) {
            target.Append(ref);
            continue;
        }
        LinkRef* data = target.Data();
        // Closes the gap and keeps the order; memmove because the ranges overlap. With five
        // entries and a match at 1, three move down. This copies raw bytes, so LinkRef must stay a
        // type that allows it.
        std::memmove(static_cast<void*>(data + at), data + at + 1,
                     (target.Count() - at - 1) * sizeof(LinkRef));
        target.SetCount(target.Count() - 1);
    }
}

int32_t CTrip::GetWeightClass() const {
    const double weight = GetOption(TripOption::kWeight);
    // A weight of 0 or less counts as heavy, as does one at the limit or above: 1653 is light,
    // 1654 heavy.
    return weight > 0 && weight < kHeavyWeightLimit ? kWeightClassLight : kWeightClassHeavy;
}

int32_t CTrip::FindMonument(uint16_t link, uint32_t gridId, uint16_t position, bool backwards) const {
    GridRef grid;
    // A grid that cannot be opened or has no such table to bind gives the same answer as a link
    // without monuments.
    if (Trip_OpenGrid(gridId, grid) != kGridDone) return kNotFound;
    MonumentView view;
    if (grid.BindTable(view) != kGridDone) return kNotFound;
    return NearestMonument(view, gridId, link, position, backwards);
}

// ---- the route-track writer ----

RouteTrackWriter* CTrip::GetRouteTrackWriter(const char16_t* path, const ProgressHandle* progress) {
    if (m_trackWriter == nullptr) {
        m_trackWriter =
            HeapNew<RouteTrackWriter>(this, path, RouteTrackWriter::kDefaultSpeedFactor, progress);
        return m_trackWriter;
    }
    // The same object is set up again, so a pointer from an earlier call stays valid but now works
    // with the new path and progress.
    m_trackWriter->Setup(path, RouteTrackWriter::kDefaultSpeedFactor, progress);
    return m_trackWriter;
}
