/*
 * Keeps the events of one alert type, the shown list drawn from them, and the group that makes the
 * router avoid some of them. Events come in through AddEvent, which merges repeated reports; the
 * shown list refers to them by serial number and holds a snapshot of their state that screens can
 * change before ApplySnapshot writes it back. Searches turn the route or the vehicle's
 * surroundings into grids, look for places in grids not yet searched, and add what they find.
 * Placing an event on the route relies on the corridor that BuildCorridor last stored. Methods
 * that touch the lists take the type's lock and call each other while holding it, so the lock has
 * to be re-entrant; small helpers such as EventAt, FindSerial and AppendCopy expect the caller to
 * hold it.
 */
#include "alert/AlertType.h"

#include <algorithm>
#include <cmath>

#include "alert/AlertUnits.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/Polyline.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "region/RouteCoder.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr uint32_t kLevel0 = 0;
constexpr uint32_t kNoLayerBits = 0;
constexpr double kWholeLinkAhead = 1.0;

bool SameTexts(const TrafficEvent& a, const TrafficEvent& b) {
    return a.roadText.Equals(b.roadText) && a.locationText.Equals(b.locationText) &&
           a.descriptionText.Equals(b.descriptionText);
}

int32_t RoundedMicroDegrees(double miles) {
    return int32_t(std::lround(miles * kMicroDegreesPerMile));
}

// Null when there are no grid indexes; both callers then end with no grids found.
GridIndex* Level0Index() {
    GridIndexSet* indexes = GetGridIndexes();
    return indexes ? indexes->ForLevel(kLevel0) : nullptr;
}

// The route number a road text spells, 0 when it spells none.
int32_t DecodeRouteNumber(const CWideString& roadText) {
    if (roadText.IsEmpty()) return 0;
    region::RouteNumber number;
    if (!region::RouteCoder::ReadPlainRoute(roadText.GetNarrowText(), &number)) return 0;
    return int32_t(number.code);
}

} // namespace

AlertType::AlertType(int32_t typeIndex, const char16_t* nameKey) : m_typeIndex(typeIndex) {
    m_nameKey.Assign(nameKey);
}

AlertType::~AlertType() {
    // The store outlives this call, so the group is taken out here; otherwise the routes would go
    // on avoiding events of a type that no longer exists.
    RemoveAvoidGroup();
    if (m_poiSearch) POISearchWrapper::Release(m_poiSearch, true);
}

int32_t AlertType::FindByIncidentId(int32_t) {
    return -1;
}

void AlertType::ActOnEvent(int32_t, int32_t) {}

// RebuildAvoidGroup calls this for each avoided event. A type that does not override it ends up
// with an empty group.
void AlertType::AvoidEvent(const TrafficEvent&, int32_t) {}

bool AlertType::IsApplicable(int32_t) {
    return true;
}

// ---- the event list ----

TrafficEvent* AlertType::EventAt(uint32_t i) {
    // The pointer leads into the list itself and is good only while the type's lock is held, since
    // removing the event frees it.
    StoredEvent* stored = m_events.GetAt(i);
    return stored ? &stored->event : nullptr;
}

int32_t AlertType::FindSerial(uint32_t serial) {
    // kNoSerial is never given to an event, so it is turned away before the search.
    if (serial == kNoSerial) return -1;
    for (uint32_t i = 0; i < m_events.Count(); ++i)
        if (m_events.GetAt(i)->serial == serial) return int32_t(i);
    return -1;
}

// Null for an index outside the shown list, and also when the event has been removed since the
// list was filtered. Callers have to expect the second case even for a valid index.
TrafficEvent* AlertType::ShownEvent(uint32_t i) {
    if (i >= m_shown.Count()) return nullptr;
    const int32_t at = FindSerial(m_shown[i].serial);
    return at < 0 ? nullptr : EventAt(uint32_t(at));
}

// Returns the new number of events, or kFailed when there is no memory or the array cannot take
// the entry. The array owns the stored event only after Append has succeeded.
uint32_t AlertType::AppendCopy(const TrafficEvent& event) {
    StoredEvent* stored = HeapNew<StoredEvent>();
    if (stored == nullptr) return CPtrArray::kFailed;
    stored->event = event;
    stored->serial = m_nextSerial++;
    // When the counter wraps round, it skips the value that means "no serial".
    if (m_nextSerial == kNoSerial) m_nextSerial = 1;
    const uint32_t count = m_events.Append(stored);
    if (count == CPtrArray::kFailed) HeapDelete(stored);
    return count;
}

// Returns the index of the stored or merged event, or -1 while the type is disabled. A report with
// the same three texts, less than kMergeMiles from a stored event, updates that event instead of
// adding another. The stored state is left alone, so an event already seen or avoided does not
// become new again when it is reported once more.
int32_t AlertType::AddEvent(const TrafficEvent& event) {
    AlertTypeLock hold(*this);
    if (!enabled.load()) return -1;
    TrafficEvent incoming = event;
    incoming.Sanitize();
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        TrafficEvent& stored = *EventAt(i);
        if (!SameTexts(stored, incoming)) continue;
        // Written as a negated "less than" so that a distance that is not a number counts as a
        // different place.
        if (!(GeoDistance(stored.x, stored.y, incoming.x, incoming.y, kGeoUnitMiles) < kMergeMiles)) continue;
        // The link is replaced only by one nearer to the event, or when none was known. With 0.2
        // miles stored, a report at 0.1 brings its own link, while one at 0.3 leaves the link as
        // it is. The distances below are taken from the latest report in both cases.
        if (incoming.onRoute && (incoming.offRouteDistance < stored.offRouteDistance || stored.gridId == 0)) {
            stored.gridId = incoming.gridId;
            stored.linkIndex = incoming.linkIndex;
            stored.offRouteDistance = incoming.offRouteDistance;
        }
        stored.onRoute = incoming.onRoute;
        stored.remainingAtEvent = incoming.remainingAtEvent;
        stored.distance = incoming.distance;
        return int32_t(i);
    }
    if (AppendCopy(incoming) == CPtrArray::kFailed) return int32_t(m_events.Count()) - 1;
    return int32_t(m_events.Count()) - 1;
}

// The index counts in the full list, while GetEvent counts in the shown list. The caller gets a
// copy it can use after the lock is released.
bool AlertType::GetEventCopy(int32_t i, TrafficEvent* out) {
    AlertTypeLock hold(*this);
    TrafficEvent* event = i >= 0 ? EventAt(uint32_t(i)) : nullptr;
    if (event == nullptr || out == nullptr) return false;
    *out = *event;
    return true;
}

void AlertType::SetEventAt(int32_t i, const TrafficEvent& event) {
    AlertTypeLock hold(*this);
    if (TrafficEvent* stored = i >= 0 ? EventAt(uint32_t(i)) : nullptr) *stored = event;
}

void AlertType::MarkNew(int32_t i) {
    AlertTypeLock hold(*this);
    if (TrafficEvent* stored = i >= 0 ? EventAt(uint32_t(i)) : nullptr) stored->state = AlertState::kNew;
}

void AlertType::UpdateDistances(double remaining) {
    AlertTypeLock hold(*this);
    for (uint32_t i = 0; i < m_events.Count(); ++i)
        EventAt(i)->UpdateRouteDistance(remaining);
}

// Removes the events with a negative distance. The counter is added to and never reset here, so
// one counter can collect the removals of several calls; it may be null.
void AlertType::PurgePassed(int32_t* removedOnRoute) {
    AlertTypeLock hold(*this);
    // Runs from the back, so that a removal does not shift entries still to be looked at.
    for (uint32_t i = m_events.Count(); i-- > 0;) {
        const TrafficEvent& event = *EventAt(i);
        // A distance that is not a number fails the first test and an infinite one the second, so
        // both are removed as well. The sort that follows needs this, because such values have no
        // proper order.
        if (event.distance >= 0 && std::isfinite(event.distance)) continue;
        if (event.onRoute && removedOnRoute) ++*removedOnRoute;
        m_events.RemoveAt(i);
    }
}

void AlertType::SortEventsByDistance() {
    // Only the pointers move, so the serial numbers in the shown list stay correct. The stable
    // sort keeps events at equal distances in their previous order.
    StoredEvent** first = reinterpret_cast<StoredEvent**>(m_events.Items().Data());
    std::stable_sort(first, first + m_events.Count(), [](const StoredEvent* a, const StoredEvent* b) {
        return a->event.distance < b->event.distance;
    });
}

void AlertType::Refresh(bool sort, double remaining, int32_t* removedOnRoute) {
    AlertTypeLock hold(*this);
    // The order matters: the new distances decide which events are passed, and the passed ones
    // have to go before the rest are sorted.
    UpdateDistances(remaining);
    PurgePassed(removedOnRoute);
    if (sort) SortEventsByDistance();
}

int32_t AlertType::CountEvents(bool allDistances, int32_t stateMask, bool onRouteOnly, TrafficEvent* first) {
    AlertTypeLock hold(*this);
    int32_t count = 0;
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        const TrafficEvent& event = *EventAt(i);
        // Stops at the first event beyond the look-ahead, which is right only for a list sorted by
        // distance. FilterEvents skips such events instead and needs no order.
        if (!allDistances && event.distance > lookAhead) break;
        if (onRouteOnly && !event.onRoute) continue;
        if (!(event.state & stateMask)) continue;
        // Only the first match is copied out; without a match the caller's event is left
        // unchanged.
        if (count == 0 && first) *first = event;
        ++count;
    }
    return count;
}

int32_t AlertType::EventCount() {
    AlertTypeLock hold(*this);
    return int32_t(m_events.Count());
}

bool AlertType::RemoveEventAt(int32_t i) {
    AlertTypeLock hold(*this);
    if (i < 0 || uint32_t(i) >= m_events.Count()) return false;
    m_events.RemoveAt(uint32_t(i));
    return true;
}

// ---- the shown list ----

int32_t AlertType::FilterEvents(bool allDistances, int32_t stateMask, bool onRouteOnly) {
    AlertTypeLock hold(*this);
    m_shown.SetCount(0);
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        const StoredEvent& stored = *m_events.GetAt(i);
        const TrafficEvent& event = stored.event;
        if (!allDistances && event.distance > lookAhead) continue;
        if (onRouteOnly && !event.onRoute) continue;
        if (!(event.state & stateMask)) continue;
        m_shown.Append(ShownEntry{stored.serial, event.state, event.onRoute, event.listChanged});
    }
    return int32_t(m_shown.Count());
}

int32_t AlertType::ShownCount() {
    AlertTypeLock hold(*this);
    return int32_t(m_shown.Count());
}

bool AlertType::GetEvent(int32_t i, TrafficEvent* out) {
    AlertTypeLock hold(*this);
    const TrafficEvent* event = i >= 0 ? ShownEvent(uint32_t(i)) : nullptr;
    if (event == nullptr || out == nullptr) return false;
    *out = *event;
    return true;
}

// An index without an event also gives kNew, so the result alone does not tell whether the event
// exists.
int32_t AlertType::GetEventState(int32_t i) {
    AlertTypeLock hold(*this);
    const TrafficEvent* event = i >= 0 ? ShownEvent(uint32_t(i)) : nullptr;
    return event ? event->state : AlertState::kNew;
}

// Changes the event but not its snapshot. The two then differ until the list is filtered again or
// a preview is made.
void AlertType::SetEventState(int32_t i, int32_t state) {
    AlertTypeLock hold(*this);
    if (TrafficEvent* event = i >= 0 ? ShownEvent(uint32_t(i)) : nullptr) event->state = state;
}

// Takes the entry off the shown list only; the event itself stays in the event list.
bool AlertType::RemoveShownAt(int32_t i) {
    AlertTypeLock hold(*this);
    if (i < 0 || uint32_t(i) >= m_shown.Count()) return false;
    for (uint32_t at = uint32_t(i); at + 1 < m_shown.Count(); ++at)
        m_shown[at] = m_shown[at + 1];
    m_shown.SetCount(m_shown.Count() - 1);
    return true;
}

bool AlertType::GetShownEntry(int32_t i, ShownEntry* out) {
    AlertTypeLock hold(*this);
    if (i < 0 || uint32_t(i) >= m_shown.Count() || out == nullptr) return false;
    *out = m_shown[uint32_t(i)];
    return true;
}

// Shows what MarkEventsSeen would do in automatic mode, but writes it only to the snapshots, so
// nothing takes effect before ApplySnapshot. In the other modes the snapshots go back to the
// events' own states. In automatic mode, a kind not named here keeps the snapshot it has.
void AlertType::PreviewMarks() {
    AlertTypeLock hold(*this);
    const bool automatic = m_mode.load() == kAlertModeAuto;
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        const TrafficEvent* event = ShownEvent(i);
        if (event == nullptr) continue;
        ShownEntry& entry = m_shown[i];
        if (!automatic) {
            entry.stateSnapshot = event->state;
        } else if (event->kind == AlertKind::kTrafficInfo || event->kind == AlertKind::kTrafficGraded) {
            entry.stateSnapshot = AlertState::kSeen;
        } else if (event->kind == AlertKind::kObstructing || event->kind == AlertKind::kBlocking) {
            entry.stateSnapshot = AlertState::kAvoided;
        }
    }
}

// A mark mode other than the two known ones is replaced by the type's own mode. Unless all is set,
// only new events change, which protects choices already made. The avoid group is not touched, so
// a caller that marks events as avoided also has to rebuild it.
void AlertType::MarkEventsSeen(int32_t markMode, bool all) {
    AlertTypeLock hold(*this);
    if (markMode != kAlertModeSeen && markMode != kAlertModeAuto) markMode = m_mode.load();
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        TrafficEvent* event = ShownEvent(i);
        if (event == nullptr || (!all && event->state != AlertState::kNew)) continue;
        if (markMode != kAlertModeAuto)
            event->state = AlertState::kSeen;
        else if (event->kind == AlertKind::kTrafficInfo || event->kind == AlertKind::kTrafficGraded)
            event->state = AlertState::kSeen;
        else if (event->kind == AlertKind::kObstructing || event->kind == AlertKind::kBlocking)
            event->state = AlertState::kAvoided;
    }
}

void AlertType::ApplySnapshot() {
    AlertTypeLock hold(*this);
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        TrafficEvent* event = ShownEvent(i);
        if (event == nullptr) continue;
        const ShownEntry& entry = m_shown[i];
        // Once the list has been confirmed nothing in it counts as new, so a snapshot still marked
        // new becomes seen.
        event->state = entry.stateSnapshot == AlertState::kNew ? AlertState::kSeen : entry.stateSnapshot;
        event->onRoute = entry.onRoute;
        event->listChanged = entry.listChanged;
    }
    // Done once at the end, because the group is made from the final states of all events.
    RebuildAvoidGroup();
}

// Tells whether ApplySnapshot would change what is avoided on the route. Going from seen to
// avoided or back counts; going from new to seen does not, as neither side is avoided. Entries off
// the route are ignored, unlike in AvoidDecisionChanged.
bool AlertType::SnapshotChangesAvoid() {
    AlertTypeLock hold(*this);
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        const TrafficEvent* event = ShownEvent(i);
        const ShownEntry& entry = m_shown[i];
        if (event == nullptr || !entry.onRoute || event->state == entry.stateSnapshot) continue;
        if (event->state == AlertState::kAvoided || entry.stateSnapshot == AlertState::kAvoided) return true;
    }
    return false;
}

bool AlertType::AvoidDecisionChanged() {
    AlertTypeLock hold(*this);
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        const TrafficEvent* event = ShownEvent(i);
        const ShownEntry& entry = m_shown[i];
        if (event == nullptr || event->state == entry.stateSnapshot) continue;
        if (event->state == AlertState::kAvoided || entry.stateSnapshot == AlertState::kAvoided) return true;
    }
    return false;
}

// True when there was a group. The id is forgotten even if the store is no longer there.
bool AlertType::RemoveAvoidGroup() {
    AlertTypeLock hold(*this);
    if (m_avoidGroupId < 0) return false;
    if (AvoidFavorStore* store = Trip_GetAvoidFavorStore()) store->RemoveGroup(m_avoidGroupId);
    m_avoidGroupId = -1;
    return true;
}

int32_t AlertType::AvoidGroupId() {
    AlertTypeLock hold(*this);
    return m_avoidGroupId;
}

// Starts from an empty group each time, so events that are no longer avoided drop out without
// being tracked. The result is true when an old group was removed or at least one event is
// avoided. Without a store the id stays -1 and no event is handed on.
bool AlertType::RebuildAvoidGroup() {
    AlertTypeLock hold(*this);
    const bool removed = RemoveAvoidGroup();
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    if (store) m_avoidGroupId = store->NewGroup(m_nameKey.GetNarrowText());
    bool avoided = false;
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        const TrafficEvent& event = *EventAt(i);
        if (event.state != AlertState::kAvoided) continue;
        avoided = true;
        if (m_avoidGroupId >= 0) AvoidEvent(event, m_avoidGroupId);
    }
    return removed || avoided;
}

void AlertType::RouteChanged() {
    AlertTypeLock hold(*this);
    needsRefresh.store(true);
    // The grids were searched for the old route. Forgetting them lets the next search cover them
    // again for the new one.
    m_searchedGrids.SetCount(0);
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        TrafficEvent& event = *EventAt(i);
        if (!event.onRoute) continue;
        event.onRoute = 0;
        // The old distance means nothing on the new route. A new event gets -1, which PurgePassed
        // removes; one already seen or avoided gets 0, which passes that test and keeps the user's
        // choice.
        event.distance = event.state == AlertState::kNew ? -1.0 : 0.0;
    }
}

bool AlertType::ClearEvents() {
    AlertTypeLock hold(*this);
    m_events.Clear();
    m_shown.SetCount(0);
    m_searchedGrids.SetCount(0);
    // The result tells whether an avoid group went away with the events. The serial counter goes
    // on, so a serial kept from before does not match an event added next.
    return RemoveAvoidGroup();
}

// ---- the route ----

CTrip* AlertType::RoutedTrip(int32_t tripId) {
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    // A trip without a calculated route is treated like a missing one, so callers need only one
    // null test.
    return trip && trip->IsRouted() ? trip : nullptr;
}

uint32_t AlertType::CorridorPointCount() {
    AlertTypeLock hold(*this);
    return m_corridorPoints.Count();
}

// Collects the shape of the trip's first leg from the given link onwards, and the grids that lie
// within the path width of it. The points stay in m_corridorPoints for PlaceOnRoute; the grids go
// to the caller. Returns the number of grids, which is 0 when the link is not on the leg.
int32_t AlertType::BuildCorridor(int32_t tripId, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                                 CDynArray<uint32_t>& grids) {
    AlertTypeLock hold(*this);
    grids.SetCount(0);
    m_corridorPoints.SetCount(0);
    m_corridorRect = CorridorRect{};
    CTrip* trip = RoutedTrip(tripId);
    RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return 0;
    const RoutePoint* shape = nullptr;
    const uint32_t pointCount = leg->GetShapePoints(&shape, RouteLeg::kShapePoints);
    const RouteSegment* segments = nullptr;
    const uint32_t segmentCount = leg->GetSegments(&segments);
    // PlaceOnRoute compares these two values with the trip's current ones to see whether the
    // corridor still belongs to its route.
    m_cachedRouteTotal = trip->SumLegTotals();
    m_cachedSegmentCount = int32_t(segmentCount);

    // A route look-ahead of 0 means that the type's general look-ahead is used.
    const double reach = routeLookahead == 0 ? lookAhead : routeLookahead;
    const double extentMiles = kCorridorLookaheads * reach;
    const double stopMiles = extentMiles + kCorridorPathWidths * pathWidth;
    GridIndex* index = Level0Index();
    bool found = false;
    bool extentSet = false;
    bool stopping = false;
    uint32_t extent = 0;
    uint32_t stopCell = GridIndex::kNoGrid;
    double running = 0;
    const auto append = [&](const RoutePoint& p) {
        const GeoPoint point{p.x, p.y};
        const uint32_t n = m_corridorPoints.Count();
        // Neighbouring segments share a point, and it is kept only once.
        if (n && m_corridorPoints[n - 1].x == p.x && m_corridorPoints[n - 1].y == p.y) return;
        if (n == 0) {
            m_corridorRect = CorridorRect{p.x, p.y, p.x, p.y};
        } else {
            m_corridorRect.minX = std::min(m_corridorRect.minX, p.x);
            m_corridorRect.minY = std::min(m_corridorRect.minY, p.y);
            m_corridorRect.maxX = std::max(m_corridorRect.maxX, p.x);
            m_corridorRect.maxY = std::max(m_corridorRect.maxY, p.y);
        }
        m_corridorPoints.Append(point);
    };
    // Without a cell to leave there is nothing to wait for, so the loop ends as soon as stopping
    // is set.
    for (uint32_t s = 0; s < segmentCount && !(stopping && stopCell == GridIndex::kNoGrid); ++s) {
        const RouteSegment& segment = segments[s];
        bool own = false;
        if (!found) {
            // Segments before the vehicle's own are already driven and are skipped.
            if (int32_t(segment.gridId) != gridId || segment.link != linkIndex) continue;
            found = own = true;
        }
        const uint32_t first = segment.shapeIndex;
        // Takes in the first point of the next segment, so the line has no gap between segments.
        // If this segment starts at 10 and the next at 14, points 10 to 14 are added.
        const uint32_t end = s + 1 < segmentCount ? uint32_t(segments[s + 1].shapeIndex) + 1 : pointCount;
        bool leave = false;
        for (uint32_t i = first; i < end && i < pointCount; ++i) {
            if (stopping) {
                const uint32_t cell =
                    index ? index->GridIdAtPoint(shape[i].x, shape[i].y) : GridIndex::kNoGrid;
                // Past the stop distance, points are still added until the route leaves the grid
                // cell it was in, so the corridor does not break off in the middle of a cell.
                if (cell != stopCell) {
                    leave = true;
                    break;
                }
            }
            append(shape[i]);
        }
        if (leave) break;
        // The vehicle's own segment counts only with the share of it still ahead.
        running += double(segment.linkLength) * kThousandthsToMiles * (own ? fractionAhead : 1.0);
        own = false;
        if (!extentSet && running > extentMiles) {
            extentSet = true;
            // Points up to here contribute grids to search. Those added later only lengthen the
            // line on which events can be placed.
            extent = m_corridorPoints.Count();
        }
        if (extentSet && !stopping && running > stopMiles) {
            stopping = true;
            const uint32_t n = m_corridorPoints.Count();
            stopCell = index && n ? index->GridIdAtPoint(m_corridorPoints[n - 1].x, m_corridorPoints[n - 1].y)
                                  : GridIndex::kNoGrid;
        }
    }
    if (!found) return 0;
    if (!extentSet) extent = std::min(segmentCount, m_corridorPoints.Count());
    if (index == nullptr) return 0;
    const int32_t half = RoundedMicroDegrees(pathWidth);
    CDynArray<uint32_t> met;
    for (uint32_t i = 0; i < extent; ++i) {
        const GeoPoint& p = m_corridorPoints[i];
        // A square around each point, reaching the path width to either side. Squares of nearby
        // points meet the same grids, hence the check for duplicates below.
        index->GridIdsInRect(p.x - half, p.y - half, p.x + half, p.y + half, met, kNoLayerBits);
        for (uint32_t k = 0; k < met.Count(); ++k)
            if (grids.Find(met[k]) < 0) grids.Append(met[k]);
    }
    return int32_t(grids.Count());
}

// Finds the place on the stored corridor nearest to the point and, if it is within the path width,
// the link and the remaining distance there. False leaves the event off the route; nearRoute may
// still be set when the corridor is close but the trip cannot locate the place.
bool AlertType::PlaceOnRoute(int32_t tripId, int32_t x, int32_t y, TrafficEvent& event) {
    AlertTypeLock hold(*this);
    event.onRoute = event.nearRoute = event.listChanged = 0;
    event.gridId = 0;
    event.linkIndex = 0;
    event.offRouteDistance = event.remainingAtEvent = 0;
    CTrip* trip = RoutedTrip(tripId);
    RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return false;
    const RouteSegment* segments = nullptr;
    const uint32_t segmentCount = leg->GetSegments(&segments);
    int32_t routeNumber = 0;
    // After a route change, or when there is no corridor yet, a new one is built from the start of
    // the route with the first link counted in full.
    if (trip->SumLegTotals() != m_cachedRouteTotal || int32_t(segmentCount) != m_cachedSegmentCount ||
        m_corridorPoints.Count() == 0) {
        if (segmentCount == 0) return false;
        CDynArray<uint32_t> grids;
        BuildCorridor(tripId, int32_t(segments[0].gridId), segments[0].link, kWholeLinkAhead, grids);
        routeNumber = DecodeRouteNumber(event.roadText);
    }
    const uint32_t n = m_corridorPoints.Count();
    const int32_t grow = RoundedMicroDegrees(kCorridorPathWidths * pathWidth);
    // Looks for the first piece of the line whose box, widened by grow, holds the point. This is a
    // cheap way to rule out distant events, and the exact search below then starts at that piece.
    // The value n means that no piece was found.
    uint32_t start = n;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const GeoPoint& a = m_corridorPoints[i];
        const GeoPoint& b = m_corridorPoints[i + 1];
        if (x >= std::min(a.x, b.x) - grow && x <= std::max(a.x, b.x) + grow &&
            y >= std::min(a.y, b.y) - grow && y <= std::max(a.y, b.y) + grow) {
            start = i;
            break;
        }
    }
    if (start >= n) return false;
    GeoPoint nearest{};
    double fraction = 0;
    int32_t beyond = 0;
    const double squared = NearestPointOnPolyline(m_corridorPoints.Data() + start, int32_t(n - start), x, y,
                                                  &nearest, &fraction, &beyond);
    const double miles = std::sqrt(squared) * kMilesPerMicroDegree;
    // A fraction of exactly 0 or 1 means that the nearest place is an end of the line, so the
    // event may lie before or beyond it and is not accepted. The negated tests also reject values
    // that are not numbers.
    if (!(fraction > 0.0 && fraction < 1.0) || !(miles <= pathWidth)) return false;
    event.nearRoute = 1;
    int32_t grid = 0;
    uint16_t link = 0;
    uint16_t position = 0;
    if (trip->LocateOnRoute(nearest.x, nearest.y, &grid, &link, &position, routeNumber) < 1) return false;
    event.onRoute = 1;
    event.gridId = grid;
    event.linkIndex = link;
    event.offRouteDistance = miles;
    event.remainingAtEvent = trip->RemainingDistanceFrom(grid, link, position, 0);
    event.UpdateRouteDistance(trip->SumLegTotals() * kThousandthsToMiles);
    return true;
}

bool AlertType::IsAheadOnRoute(const TrafficEvent& place, int32_t vehicleX, int32_t vehicleY) {
    // A place without a direction of its own applies to traffic either way.
    if (place.bearing < 0) return true;
    // Compares the direction from the vehicle to the place with the direction the place applies
    // to. When no bearing can be worked out, the -1 passed as the fallback fails the next test and
    // the place does not count as ahead.
    const double bearing = GeoBearing(GeoPoint{vehicleX, vehicleY}, GeoPoint{place.x, place.y}, -1.0);
    if (!(bearing > kValidBearingAbove)) return false;
    return HeadingDifference(int32_t(std::lround(bearing)), place.bearing % TrafficEvent::kDegreesInCircle) <=
           DirectionTolerance();
}

int32_t AlertType::SearchAroundVehicle(int32_t typeIndex, int32_t x, int32_t y, int32_t heading,
                                       int32_t* removedOnRoute, bool* changed) {
    if (changed) *changed = false;
    if (!enabled.load() || !(lookAhead > 0)) return 0;
    int32_t bits = 0;
    if (typeIndex == AlertTypeIndex::kSafetyCamera) bits = kSafetyCameraTypeBits;
    if (typeIndex == AlertTypeIndex::kPoiApproach) bits = kApproachTypeBits;
    POISetManager* manager = bits ? POISetManager_Get() : nullptr;
    // Types other than the two above have no category bits, so they end here without a search.
    if (manager == nullptr) return 0;
    CDynArray<uint16_t> categories;
    manager->CollectCategoryIds(bits, categories, kPOITreeRootId);
    if (categories.Count() == 0) return 0;

    AlertTypeLock hold(*this);
    GridIndex* index = Level0Index();
    if (index == nullptr) return 0;
    if (m_poiSearch == nullptr) m_poiSearch = manager->CreateSearch();
    if (m_poiSearch == nullptr) return 0;
    m_poiSearch->Reset();
    // The square reaches twice the look-ahead to each side: 5 miles give 10. It is then widened to
    // hold at least the vehicle's whole cell and a margin.
    const int32_t half = RoundedMicroDegrees(2.0 * lookAhead);
    int32_t x1 = x - half, y1 = y - half, x2 = x + half, y2 = y + half;
    GridRect cell{};
    if (index->GetGridRect(index->GridIdAtPoint(x, y), &cell)) {
        const GridRect ordered = cell.Ordered();
        x1 = std::min(x1, ordered.minX - kCellMargin);
        y1 = std::min(y1, ordered.minY - kCellMargin);
        x2 = std::max(x2, ordered.maxX + kCellMargin);
        y2 = std::max(y2, ordered.maxY + kCellMargin);
    }
    CDynArray<uint32_t> met;
    index->GridIdsInRect(x1, y1, x2, y2, met, kNoLayerBits);
    bool added = false;
    for (uint32_t i = 0; i < met.Count(); ++i) {
        // Only grids that exist and were not searched before are added. While the vehicle stays
        // among known grids, no search is run.
        if (index->FindGrid(met[i]) < 0 || m_searchedGrids.Find(met[i]) >= 0) continue;
        m_searchedGrids.Append(met[i]);
        m_poiSearch->AddSearchArea(int32_t(met[i]));
        added = true;
    }
    int32_t found = 0;
    if (added) {
        m_poiSearch->SetCategories(categories, true);
        m_poiSearch->Start(true, nullptr, true);
        for (uint32_t i = 0; i < m_poiSearch->GetCount(); ++i) {
            const POIPlainRecord* place = m_poiSearch->GetResultAt(i);
            if (place == nullptr) continue;
            TrafficEvent event;
            event.FromPlace(*place);
            event.distance = GeoDistance(x, y, event.x, event.y, kGeoUnitMiles);
            // Counts merged places too, so the result can be higher than the number of events
            // added.
            if (AddEvent(event) >= 0) ++found;
        }
    }
    // Grids that have dropped out of the area lose their events and are forgotten, so they are
    // searched afresh if the vehicle comes back.
    for (uint32_t g = m_searchedGrids.Count(); g-- > 0;) {
        const uint32_t grid = m_searchedGrids[g];
        if (met.Find(grid) >= 0) continue;
        for (uint32_t i = m_events.Count(); i-- > 0;) {
            const TrafficEvent& event = *EventAt(i);
            if (uint32_t(event.gridId) != grid) continue;
            if (event.onRoute && removedOnRoute) ++*removedOnRoute;
            m_events.RemoveAt(i);
        }
        // Fills the gap with the last entry. As the loop runs backwards, that entry has been
        // checked already.
        m_searchedGrids.Data()[g] = m_searchedGrids[m_searchedGrids.Count() - 1];
        m_searchedGrids.SetCount(m_searchedGrids.Count() - 1);
    }
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        bool flipped = false;
        EventAt(i)->UpdateDirectDistance(x, y, heading, &flipped);
        // The flag is only ever raised here, so one event that flips is enough to report a change.
        if (flipped && changed) *changed = true;
    }
    PurgePassed(removedOnRoute);
    SortEventsByDistance();
    return found;
}

int32_t AlertType::SearchPlacesAlongRoute(const CDynArray<uint16_t>& categories, int32_t tripId,
                                          int32_t gridId, uint16_t linkIndex, double fractionAhead, int32_t x,
                                          int32_t y, bool checkDirection) {
    if (!enabled.load() || !(lookAhead > 0) || !(pathWidth > 0) || categories.Count() == 0) return 0;
    POISetManager* manager = POISetManager_Get();
    GridIndexSet* indexes = GetGridIndexes();
    if (manager == nullptr || indexes == nullptr) return 0;
    AlertTypeLock hold(*this);
    if (m_poiSearch == nullptr) m_poiSearch = manager->CreateSearch();
    if (m_poiSearch == nullptr) return 0;
    m_poiSearch->Reset();
    CDynArray<uint32_t> grids;
    // Also stores the corridor of the current route, so PlaceOnRoute can use it below without
    // building its own.
    BuildCorridor(tripId, gridId, linkIndex, fractionAhead, grids);
    bool added = false;
    for (uint32_t i = 0; i < grids.Count(); ++i) {
        if (indexes->FindGrid(grids[i]) < 0 || m_searchedGrids.Find(grids[i]) >= 0) continue;
        m_searchedGrids.Append(grids[i]);
        m_poiSearch->AddSearchArea(int32_t(grids[i]));
        added = true;
    }
    // Nothing new to search. The 0 says that no place was added this time, not that there are none
    // on the route.
    if (!added) return 0;
    m_poiSearch->SetCategories(categories, true);
    m_poiSearch->Start(true, nullptr, true);
    int32_t found = 0;
    for (uint32_t i = 0; i < m_poiSearch->GetCount(); ++i) {
        const POIPlainRecord* place = m_poiSearch->GetResultAt(i);
        if (place == nullptr) continue;
        TrafficEvent event;
        event.FromPlace(*place);
        // Grids are much coarser than the corridor, so a place found in one still has to prove
        // that it lies on the route.
        if (!PlaceOnRoute(tripId, place->x, place->y, event)) continue;
        if (checkDirection && event.bearing >= 0 && !IsAheadOnRoute(event, x, y)) continue;
        if (AddEvent(event) >= 0) ++found;
    }
    return found;
}

// A serial taken from a shown entry still finds its event after sorting; it fails once the event
// is removed.
bool AlertType::EventBySerial(uint32_t serial, TrafficEvent* out) {
    AlertTypeLock hold(*this);
    const int32_t at = FindSerial(serial);
    if (at < 0 || out == nullptr) return false;
    *out = *EventAt(uint32_t(at));
    return true;
}

void AlertType::SendStatus(int32_t code) {
    if (CEventBus* bus = GetEventBus()) {
        // The payload lives only for the duration of this call, so a receiver that needs the code
        // later has to copy it. Without a bus the status is dropped.
        ValueEventPayload payload{uint32_t(code)};
        bus->Send(kEventAlertStatus, &payload);
    }
}
