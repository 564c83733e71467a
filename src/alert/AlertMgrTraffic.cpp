/*
 * Keeps the traffic events, tells from each position tick whether traffic lies ahead, and serves
 * the screens with lists, road groups, a history and avoid choices. Update drives the live path:
 * it checks for new traffic or only refreshes, filters the events into m_shown, then counts those
 * ahead and sends a status on a change. Entries of m_shown name their event by serial, so they
 * survive a re-sort of m_events and can outlive their event. The road methods read m_roadStarts,
 * which holds positions in m_shown and has to be rebuilt after that list changes. Methods call
 * each other with the type's lock held, so it must be re-entrant, and the worker is stopped before
 * the lock is taken.
 */
#include "alert/AlertMgrTraffic.h"

#include <algorithm>
#include <cmath>

#include "alert/AlertMgr.h"
#include "alert/AlertUnits.h"
#include "alert/PlainAlertType.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr char kSection[] = "Traffic";
constexpr int32_t kAllStates = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr int32_t kIncidentNoticeKind = 2;
constexpr int32_t kIncidentNoticeCode = 12;
constexpr int32_t kKeptNoticeKind = 1;

// Null until a request function is set; until then Live_RequestRouteTraffic answers -1, which
// CheckTraffic reports as a failure.
std::atomic<RouteTrafficRequest> g_routeTraffic{nullptr};

// Without a store the answer is 0, so the switches read through here count as off.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

int CompareFolded(const CWideString& a, const CWideString& b) {
    if (CTextConverter* converter = GetTextConverter())
        return converter->CompareFolded(a.GetBuffer(), b.GetBuffer());
    return a.Compare(b, true);
}

// Shorter road texts first, then by the folded text; 0 when equal.
int CompareRoads(const TrafficEvent& a, const TrafficEvent& b) {
    // Length goes first so that numbered roads fall in numeric order: I-5 with 3 characters comes
    // before I-10 with 4, where a plain text comparison would put I-10 first.
    if (a.roadText.GetLength() != b.roadText.GetLength())
        return a.roadText.GetLength() < b.roadText.GetLength() ? -1 : 1;
    return CompareFolded(a.roadText, b.roadText);
}

// Avoided events lead, then the road, then the higher kind. The texts are formatted only when road
// and kind are equal. Equal events must give false both ways, as the sort needs a strict order.
bool RoadOrderBefore(const TrafficEvent& a, const TrafficEvent& b) {
    const bool avoidedA = a.state == AlertState::kAvoided, avoidedB = b.state == AlertState::kAvoided;
    if (avoidedA != avoidedB) return avoidedA;
    if (const int road = CompareRoads(a, b)) return road < 0;
    if (a.kind != b.kind) return a.kind > b.kind;
    if (const int text = CompareFolded(AlertMgr_FormatEventText(a), AlertMgr_FormatEventText(b)))
        return text < 0;
    return CompareFolded(a.locationText, b.locationText) < 0;
}

bool RouteOrderBefore(const TrafficEvent& a, const TrafficEvent& b) {
    const bool avoidedA = a.state == AlertState::kAvoided, avoidedB = b.state == AlertState::kAvoided;
    if (avoidedA != avoidedB) return avoidedA;
    // Events on the route come before those off it, so distances are compared only between events
    // of the same sort.
    if (a.onRoute != b.onRoute) return a.onRoute > b.onRoute;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (const int road = CompareRoads(a, b)) return road < 0;
    return a.kind > b.kind;
}

void Send(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

} // namespace

void AlertMgr_SetRouteTrafficRequest(RouteTrafficRequest request) {
    g_routeTraffic.store(request, std::memory_order_release);
}

int32_t Live_RequestRouteTraffic(int32_t tripId, double lookAhead) {
    const RouteTrafficRequest request = g_routeTraffic.load(std::memory_order_acquire);
    return request ? request(tripId, lookAhead) : -1;
}

// Null also when the slot holds a type of another class, as after a replacement.
AlertMgrTraffic* AlertMgr_GetTrafficType() {
    return dynamic_cast<AlertMgrTraffic*>(AlertMgr_GetAlertType(AlertTypeIndex::kTraffic));
}

void AlertMgrTraffic::LoadSettings() {
    AlertTypeLock hold(*this);
    const bool kilometres = AlertMgr_UnitsAreKilometres();
    const double toMiles = kilometres ? kMilesPerKilometre : 1.0;
    // The setting is in hundredths, and the floor keeps a missing or zero setting from giving a
    // path without width.
    pathWidth = std::max(kMinPathWidth, Setting(kSection, "PathWidthx100") * kHundredths);
    searchRadius = Setting(kSection, "SearchRadius") * toMiles;
    lookAhead = alertWindow = Setting(kSection, "Lookahead") * toMiles;
    routeLookahead = Setting(kSection, "RouteLookahead");
    const int32_t mode = Setting(kSection, "AutoRoute");
    // A stored value other than the automatic mode is read as kAlertModeSeen.
    m_mode.store(mode == kAlertModeAuto ? kAlertModeAuto : kAlertModeSeen);
    updateInterval = int32_t(kDefaultUpdateInterval * toMiles);
    const int32_t interval = Setting(kSection, "UpdateInterval");
    // A missing or zero setting leaves the default in place. The result is cut to a whole number:
    // 5 kilometres are about 3.1 miles and become 3.
    if (interval > 0) updateInterval = int32_t(interval * toMiles);
    enabled.store(Setting(kSection, "Enabled") != 0);
}

void AlertMgrTraffic::SetMode(int32_t mode) {
    m_mode.store(mode);
    Config_SetUserInt(kSection, "AutoRoute", mode);
}

int32_t AlertMgrTraffic::FindByIncidentId(int32_t id) {
    // An id of 0 means that the event has no incident id, so it must not match the first such
    // event. The index returned is a place in m_events and holds only until the list is changed or
    // sorted, so callers keep the lock while using it.
    if (id == 0) return -1;
    AlertTypeLock hold(*this);
    const int32_t n = CountEvents(true, kAllStates, false, nullptr);
    for (int32_t i = 0; i < n && uint32_t(i) < m_events.Count(); ++i)
        if (EventAt(uint32_t(i))->incidentId == id) return i;
    return -1;
}

void AlertMgrTraffic::ResetAll() {
    // Done before taking the lock: a worker waiting for that lock could not finish while this
    // thread held it.
    StopWorker();
    AlertTypeLock hold(*this);
    // Named with its class to get past the override below, which can keep the events when the TMC
    // setting is on.
    AlertType::ClearEvents();
    m_selection.Clear();
    m_history.Clear();
    m_roadStarts.SetCount(0);
    ResetWork();
}

bool AlertMgrTraffic::ClearEvents() {
    // With the TMC setting on, the events themselves are kept; only the shown list and the avoid
    // group go, and the next refresh fills the list again.
    if (Setting("TMC", "Enabled") == 0) return AlertType::ClearEvents();
    AlertTypeLock hold(*this);
    RouteChanged();
    m_shown.SetCount(0);
    return RemoveAvoidGroup();
}

void AlertMgrTraffic::RouteChanged() {
    AlertTypeLock hold(*this);
    // Makes the next Update with distance remaining run the full check, however little has been
    // driven since the last one.
    needsRefresh.store(true);
    m_searchedGrids.SetCount(0);
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        TrafficEvent& event = *EventAt(i);
        if (!event.onRoute) event.listChanged = 1;
    }
}

void AlertMgrTraffic::SetAlertActive(bool on) {
    // The exchange stores and compares in one step, so a status goes out once per change and not
    // on each tick.
    if (alertActive.exchange(on) == on) return;
    SendStatus(on ? AlertCode::kTrafficAhead : AlertCode::kNoTraffic);
}

void AlertMgrTraffic::AvoidEvent(const TrafficEvent& event, int32_t groupId) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    if (store == nullptr) return;
    for (uint32_t i = 0; i < event.linkSpan.Count(); ++i) {
        const LinkRef& link = event.linkSpan[i];
        if (link.gridId == LinkRef::kNoGrid) continue;
        // The place in the span is passed on as it is, so skipped links leave gaps: with no grid
        // at place 1, the links are added as 0 and 2.
        store->AddLink(groupId, int32_t(i), uint32_t(link.gridId), link.link, kAvoidFlag, kAvoidFlag, false);
    }
}

void AlertMgrTraffic::Update(int32_t trip, double remaining, int32_t, uint16_t, double, int32_t, int32_t,
                             int32_t) {
    if (!enabled.load()) return;
    AlertTypeLock hold(*this);
    tripId.store(trip);
    // Negative after a check that did not fail, and then not counted. A failed check sets it to 0,
    // and it climbs by one per update until kRetryUpdates brings the next try.
    if (checkCounter.load() >= 0) ++checkCounter;
    if (remaining > 0) {
        // The full check waits for a route change, a due retry, or more than updateInterval miles
        // driven. With 50 miles left at the last check and an interval of 5, it runs at 44.9 left
        // but not at 45.
        if (!needsRefresh.load() && checkCounter.load() < kRetryUpdates &&
            !(remainingAtLastRefresh - remaining > updateInterval)) {
            Refresh(false, remaining, nullptr);
        } else {
            // Cleared before the work, so a request raised while it runs is left for the next
            // update.
            needsRefresh.store(false);
            remainingAtLastRefresh = remaining;
            checkCounter.store(CheckTraffic(trip) < 0 ? 0 : -1);
            Refresh(true, remaining, nullptr);
        }
    }
    FilterEvents(true, kAllStates, false);
    // Traffic past the destination must not raise the alert: with a look-ahead of 10 miles and 3
    // remaining, the window is 3.
    alertWindow = std::min(lookAhead, remaining);
    int32_t ahead = 0;
    for (uint32_t i = 0; i < m_shown.Count(); ++i)
        if (const TrafficEvent* event = ShownEvent(i);
            event && event->distance > 0 && event->distance < alertWindow)
            ++ahead;
    // The alert goes on only when the count rises and off only at zero. Going from 2 events to 1
    // sends nothing.
    if (ahead > 0 && ahead > lastAheadCount)
        SetAlertActive(true);
    else if (ahead == 0 && alertActive.load())
        SetAlertActive(false);
    // Taking the flag with an exchange turns several blocking events since the last tick into one
    // reroute status.
    if (rerouteWanted.exchange(false)) SendStatus(AlertCode::kReroute);
    lastAheadCount = ahead;
}

int32_t AlertMgrTraffic::CountEventsAhead() {
    // Uses the window left by the last Update and stops at kMaxAhead, so the answer is a capped
    // count. Unlike the count in Update, it also asks for the event to be on the route.
    AlertTypeLock hold(*this);
    int32_t n = 0;
    for (uint32_t i = 0; i < m_shown.Count() && n < kMaxAhead; ++i)
        if (const TrafficEvent* event = ShownEvent(i);
            event && event->onRoute && event->distance > 0 && event->distance < alertWindow)
            ++n;
    return n;
}

void AlertMgrTraffic::SortEvents(bool routeOrder) {
    // The list stores pointers, so sorting moves these and leaves the events where they are.
    // Indexes into m_events change, serials do not. No lock is taken here, so the caller must hold
    // it.
    StoredEvent** first = reinterpret_cast<StoredEvent**>(m_events.Items().Data());
    std::stable_sort(
        first, first + m_events.Count(), [routeOrder](const StoredEvent* a, const StoredEvent* b) {
            return routeOrder ? RouteOrderBefore(a->event, b->event) : RoadOrderBefore(a->event, b->event);
        });
}

void AlertMgrTraffic::SortShown(int32_t order) {
    AlertTypeLock hold(*this);
    const bool routeOrder = order != kRoadOrder;
    std::stable_sort(m_shown.Data(), m_shown.Data() + m_shown.Count(),
                     [&](const ShownEntry& a, const ShownEntry& b) {
                         const int32_t ia = FindSerial(a.serial), ib = FindSerial(b.serial);
                         // Entries whose event is gone go to the end and count as equal among
                         // themselves, which keeps the order consistent for the sort.
                         if (ia < 0 || ib < 0) return ia >= 0 && ib < 0;
                         const TrafficEvent& ea = *EventAt(uint32_t(ia));
                         const TrafficEvent& eb = *EventAt(uint32_t(ib));
                         return routeOrder ? RouteOrderBefore(ea, eb) : RoadOrderBefore(ea, eb);
                     });
}

// ---- road groups ----

void AlertMgrTraffic::BuildRoadGroups() {
    AlertTypeLock hold(*this);
    m_roadStarts.SetCount(0);
    // The first group starts at 0 even when nothing is shown, which is why RoadGroupCount and
    // GetRoadGroupRange test m_shown as well.
    m_roadStarts.Append(0);
    CWideString previous;
    for (uint32_t i = 0; i < m_shown.Count(); ++i) {
        const TrafficEvent* event = ShownEvent(i);
        const CWideString road = event ? event->roadText : CWideString();
        // Only neighbours are joined, so m_shown has to be in road order first. The roads A, A, B,
        // B, B give the starts 0 and 2.
        if (i > 0 && !road.Equals(previous)) m_roadStarts.Append(int32_t(i));
        previous = road;
    }
}

int32_t AlertMgrTraffic::RoadGroupCount() {
    AlertTypeLock hold(*this);
    return m_shown.Count() == 0 ? 0 : int32_t(m_roadStarts.Count());
}

void AlertMgrTraffic::GetRoadGroupRange(int32_t road, int32_t* first, int32_t* last) {
    AlertTypeLock hold(*this);
    *first = -1;
    *last = -1;
    // Both ends stay -1 for a road that does not exist, and callers test the first. With starts 0
    // and 2 and five entries shown, road 0 covers 0 to 1 and road 1 covers 2 to 4.
    if (road < 0 || uint32_t(road) >= m_roadStarts.Count() || m_shown.Count() == 0) return;
    *first = m_roadStarts[uint32_t(road)];
    *last = uint32_t(road) + 1 < m_roadStarts.Count() ? m_roadStarts[uint32_t(road) + 1] - 1
                                                      : int32_t(m_shown.Count()) - 1;
}

bool AlertMgrTraffic::GetRoadSummary(int32_t road, TrafficIncidentSummary* out) {
    AlertTypeLock hold(*this);
    int32_t first = 0, last = 0;
    GetRoadGroupRange(road, &first, &last);
    if (first < 0 || out == nullptr) return false;
    TrafficIncidentSummary summary;
    bool allAvoided = true;
    for (int32_t i = first; i <= last; ++i) {
        const TrafficEvent* event = ShownEvent(uint32_t(i));
        if (event == nullptr) {
            // An entry without its event is not counted, but it keeps the road from being reported
            // as avoided as a whole.
            allAvoided = false;
            continue;
        }
        if (summary.incidentCount == 0) summary.event.roadText = event->roadText;
        // The highest kind and the highest code are taken separately, so they can come from two
        // different events of the road.
        summary.event.kind = std::max(summary.event.kind, event->kind);
        summary.event.eventCode = std::max(summary.event.eventCode, event->eventCode);
        if (event->state != AlertState::kAvoided) allAvoided = false;
        ++summary.incidentCount;
    }
    summary.event.state = allAvoided && summary.incidentCount > 0 ? AlertState::kAvoided : AlertState::kNew;
    *out = summary;
    return true;
}

void AlertMgrTraffic::SetRoadAvoid(int32_t road, bool avoid) {
    AlertTypeLock hold(*this);
    int32_t first = 0, last = 0;
    GetRoadGroupRange(road, &first, &last);
    // The test of first is needed because a missing road gives -1 to -1, which would otherwise run
    // the loop once with a negative index.
    for (int32_t i = first; first >= 0 && i <= last; ++i)
        if (TrafficEvent* event = ShownEvent(uint32_t(i)))
            event->state = avoid ? AlertState::kAvoided : AlertState::kNew;
}

int32_t AlertMgrTraffic::ShownIndexInRoad(int32_t i) {
    int32_t first = 0, last = 0;
    GetRoadGroupRange(m_selectedRoad, &first, &last);
    // With the selected road covering 2 to 4, i = 1 gives 3, while i = 3 would give 5 and is
    // refused with -1.
    if (first < 0 || i < 0 || first + i > last) return -1;
    return first + i;
}

void AlertMgrTraffic::ToggleIncidentAvoid(int32_t i) {
    AlertTypeLock hold(*this);
    // The index counts over the whole shown list when grouped by route, otherwise inside the
    // selected road.
    const int32_t at = groupByRoute.load() ? i : ShownIndexInRoad(i);
    TrafficEvent* event = at >= 0 ? ShownEvent(uint32_t(at)) : nullptr;
    if (event == nullptr) return;
    // Leaving the avoided state gives new, even if the event had been seen before it was avoided.
    event->state = event->state == AlertState::kAvoided ? AlertState::kNew : AlertState::kAvoided;
}

bool AlertMgrTraffic::GetEventFromCurrent(int32_t i, TrafficEvent* out) {
    AlertTypeLock hold(*this);
    const int32_t at = ShownIndexInRoad(i);
    return at >= 0 && GetEvent(at, out);
}

int32_t AlertMgrTraffic::SelectedRoadEventCount() {
    AlertTypeLock hold(*this);
    int32_t first = 0, last = 0;
    GetRoadGroupRange(m_selectedRoad, &first, &last);
    return first < 0 ? 0 : last - first + 1;
}

// ---- history and selection ----

TrafficEvent* AlertMgrTraffic::Intern(const TrafficEvent& event) {
    // An equal event is overwritten in place, so its address stays the same and pointers to it now
    // read the newer data.
    for (uint32_t i = 0; i < m_history.Count(); ++i)
        if (m_history.GetAt(i)->Equals(event)) {
            *m_history.GetAt(i) = event;
            return m_history.GetAt(i);
        }
    if (m_history.Count() >= kHistoryLimit) {
        // The older half goes; the screens' work is stopped first, as it may hold none of them.
        const uint32_t drop = m_history.Count() / 2;
        for (uint32_t k = 0; k < drop; ++k)
            m_history.RemoveAt(0);
    }
    TrafficEvent* copy = HeapNew<TrafficEvent>(event);
    if (copy == nullptr) return nullptr;
    // The list did not take the copy, so nothing else would free it.
    if (m_history.Append(copy) == CPtrArray::kFailed) {
        HeapDelete(copy);
        return nullptr;
    }
    return copy;
}

bool AlertMgrTraffic::GetHistoryEvent(int32_t i, TrafficEvent* out) {
    AlertTypeLock hold(*this);
    if (i < 0 || uint32_t(i) >= m_history.Count() || out == nullptr) return false;
    *out = *m_history.GetAt(uint32_t(i));
    return true;
}

int32_t AlertMgrTraffic::HistoryCount() {
    AlertTypeLock hold(*this);
    return int32_t(m_history.Count());
}

void AlertMgrTraffic::SelectEvent(int32_t i) {
    AlertTypeLock hold(*this);
    const TrafficEvent* event = i >= 0 ? ShownEvent(uint32_t(i)) : nullptr;
    if (event == nullptr) return;
    // The selection refers to the history's record and not to the one in m_events, so it does not
    // depend on that event staying in the list.
    if (const TrafficEvent* interned = Intern(*event))
        m_selection.AppendCopy(const_cast<TrafficEvent*>(interned));
}

void AlertMgrTraffic::SelectRoadGroup() {
    AlertTypeLock hold(*this);
    int32_t first = 0, last = 0;
    GetRoadGroupRange(m_selectedRoad, &first, &last);
    for (int32_t i = first; first >= 0 && i <= last; ++i)
        SelectEvent(i);
}

void AlertMgrTraffic::SelectAll() {
    AlertTypeLock hold(*this);
    for (uint32_t i = 0; i < m_shown.Count(); ++i)
        SelectEvent(int32_t(i));
}

int32_t AlertMgrTraffic::SelectionCount() {
    AlertTypeLock hold(*this);
    return int32_t(m_selection.Count());
}

// ---- the screens' work ----

void AlertMgrTraffic::ShowOnMap() {
    StopWorker();
    AlertTypeLock hold(*this);
    ResetWork();
    // Without a selection, everything shown is queued. The queue is filled before the worker
    // starts.
    if (m_selection.Count()) {
        for (uint32_t i = 0; i < m_selection.Count(); ++i)
            Queue(*m_selection.GetAt(i));
    } else {
        for (uint32_t i = 0; i < m_shown.Count(); ++i)
            if (const TrafficEvent* event = ShownEvent(i))
                if (const TrafficEvent* interned = Intern(*event)) Queue(*interned);
    }
    StartWorker();
}

void AlertMgrTraffic::ApplyAvoidChoices(const ProgressHandle* progress) {
    StopWorker();
    AlertTypeLock hold(*this);
    ResetWork();
    for (uint32_t i = 0; i < m_shown.Count(); ++i)
        if (const TrafficEvent* event = ShownEvent(i)) Queue(*event);
    // Set between ResetWork and StartWorker, so the worker begins with this task and its progress
    // handle in place.
    workState.store(kWorkAvoidChoices);
    if (progress) m_progress = *progress;
    StartWorker();
}

namespace {

bool Obstructing(const TrafficEvent& event) {
    return event.kind == AlertKind::kObstructing || event.kind == AlertKind::kBlocking;
}

// One of the event's road links is driven by the first leg. The event's own placement can lie on the
// route while its road runs beside it; only its links tell what the route engine could go round.
bool SpanOnLeg(const TrafficEvent& event, const RouteSegment* segments, uint32_t count) {
    for (uint32_t i = 0; i < event.linkSpan.Count(); ++i) {
        const LinkRef& link = event.linkSpan[i];
        if (link.gridId == LinkRef::kNoGrid) continue;
        // Grid and link must both match, since the same link number can occur in another grid.
        for (uint32_t s = 0; s < count; ++s)
            if (int32_t(segments[s].gridId) == link.gridId && segments[s].link == link.link) return true;
    }
    return false;
}

} // namespace

// Counts the events worth avoiding whose road the first leg drives, and with mark also sets them
// to avoided. In automatic mode, obstructing and blocking events qualify whatever their state.
int32_t AlertMgrTraffic::RouteTrafficToAvoid(int32_t trip, bool mark) {
    AlertTypeLock hold(*this);
    CTrip* routed = RoutedTrip(trip);
    RouteLeg* leg = routed ? routed->GetLeg(0) : nullptr;
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    const bool automatic = Mode() == kAlertModeAuto;
    int32_t found = 0;
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        TrafficEvent& event = *EventAt(i);
        if (!(event.state == AlertState::kAvoided || (automatic && Obstructing(event)))) continue;
        if (!SpanOnLeg(event, segments, count)) continue;
        ++found;
        // Avoided, so that the group keeps it once the new route has left it behind.
        if (mark) event.state = AlertState::kAvoided;
    }
    return found;
}

int32_t AlertMgrTraffic::CountRouteTrafficToAvoid(int32_t trip) {
    return RouteTrafficToAvoid(trip, false);
}

int32_t AlertMgrTraffic::AvoidRouteTraffic(int32_t trip) {
    AlertTypeLock hold(*this);
    // A first pass only counts, so no event is marked when there is no store or nothing to avoid.
    // The lock is held over both passes, so they see the same events.
    if (Trip_GetAvoidFavorStore() == nullptr || RouteTrafficToAvoid(trip, false) == 0) return 0;
    const int32_t found = RouteTrafficToAvoid(trip, true);
    RebuildAvoidGroup();
    // A negative group id after the rebuild means there is no group, so 0 is reported.
    return AvoidGroupId() < 0 ? 0 : found;
}

void AlertMgrTraffic::Recheck() {
    StopWorker();
    AlertTypeLock hold(*this);
    ResetWork();
    const int32_t trip = tripId.load();
    for (uint32_t i = 0; i < m_events.Count(); ++i) {
        TrafficEvent& event = *EventAt(i);
        if (event.incidentId == 0) continue;
        // Placed against the current trip before queueing, so the event goes to the worker with
        // its fresh position.
        PlaceOnRoute(trip, event.x, event.y, event);
        Queue(event);
    }
    workState.store(kWorkRecheck);
    StartWorker();
}

bool AlertMgrTraffic::RemoveByIncidentId(int32_t id) {
    AlertTypeLock hold(*this);
    const int32_t at = FindByIncidentId(id);
    if (at < 0) return false;
    const TrafficEvent& event = *EventAt(uint32_t(at));
    // An avoided incident on the route stays in the list. Two notices go out instead, and the
    // false result tells the caller that nothing was removed.
    if (event.state == AlertState::kAvoided && event.onRoute) {
        ValuesTextsPayload notice(kIncidentNoticeKind, kIncidentNoticeCode, uint32_t(event.incidentId), 0,
                                  CWideString(), CWideString());
        Send(kEventIncidentNotice, &notice);
        CodeValueEventPayload kept(kKeptNoticeKind, uint32_t(at));
        Send(kEventAvoidedIncidentKept, &kept);
        return false;
    }
    if (suspended.load()) return false;
    m_events.RemoveAt(uint32_t(at));
    return true;
}

// A negative result makes Update try again after some ticks. The early returns give 0, so a
// switched-off check is not retried.
int32_t AlertMgrTraffic::CheckTraffic(int32_t trip) {
    if (Setting(kSection, "CheckTraffic") == 0) return 0;
    const bool radio = Setting("TMC", "Enabled") != 0;
    if (!radio && Setting("Messenger", "EnabledServices") == 0) return 0;
    if (!enabled.load() || !(lookAhead > 0) || !(pathWidth > 0)) return 0;
    if (Setting("TMC", "Enabled") == 1) {
        AlertTypeLock hold(*this);
        for (uint32_t i = 0; i < m_events.Count(); ++i) {
            TrafficEvent& event = *EventAt(i);
            for (uint32_t h = 0; h < m_history.Count(); ++h) {
                const TrafficEvent& kept = *m_history.GetAt(h);
                if (!kept.Equals(event)) continue;
                // Only an event without links borrows them from its equal in the history; links of
                // its own are kept. The placement that follows then has a road to work with.
                if (event.linkSpan.Count() == 0 && kept.linkSpan.Count() != 0) {
                    event.linkSpan = kept.linkSpan;
                    event.shapePoints = kept.shapePoints;
                }
                EvaluateOnRoute(trip, event.x, event.y, event);
                break;
            }
            // Seen events become new again at each such check, while the user's avoid choice is
            // kept.
            if (event.state != AlertState::kAvoided) event.state = AlertState::kNew;
        }
        return 0;
    }
    const int32_t result = Live_RequestRouteTraffic(trip, lookAhead);
    // A request that answers 0 counts as failed, the same as a negative one, and leads to a retry.
    return result < 1 ? -1 : result;
}
