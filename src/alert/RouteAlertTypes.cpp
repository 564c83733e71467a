/*
 * Decides on each guidance tick whether to search again for places and restrictions ahead, keeps
 * the distances of the found events current between searches, and sends a status code while new
 * ones stand. Update drives this: a search adds events to the list of the type, Refresh follows
 * with the remaining distance, and the count of new events picks the status. Truck warnings and
 * cameras share that path and differ in their categories, status codes and the vehicle types they
 * serve. Places to approach have an update of their own and can turn a shown event into a stop.
 * Events, ranges and refresh marks are shared state, handled under AlertTypeLock during a tick.
 */
#include "alert/RouteAlertTypes.h"

#include <algorithm>

#include "alert/AlertMgr.h"
#include "alert/AlertUnits.h"
#include "alert/PlainAlertType.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "geocode/address/StopSnap.h"
#include "poi/POISetManager.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"

namespace {

constexpr char kSafetycamSection[] = "Safetycam";
constexpr char kPoiSection[] = "POIApproach";
constexpr int32_t kLevelDistances[] = {250, 500, 1000};
constexpr double kHundredths = 0.01;
// The look-ahead is kept in miles, while the trip takes its limit for restricted links in
// thousandths of a mile.
constexpr double kThousandthsPerMile = 1000.0;
constexpr char16_t kRestrictionText[] = u"cat_poi_noovertakingtrucks_2d";

// Without a store every setting reads as 0, which leaves a type disabled.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

// A missing manager or trip reads as vehicle type 0, which rules out truck warnings but not
// cameras.
int32_t VehicleTypeOf(int32_t tripId) {
    TripManager* manager = Trip_GetManager();
    const CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    return trip ? trip->GetOption(TripOption::kVehicleType) : 0;
}

// New first, then on the route, then nearer first (the shown entries of a type).
template <class Type> void SortNewOnRouteNear(Type& type, CDynArray<ShownEntry>& shown) {
    // Events are fetched by serial because the shown list holds no event data. Newness outranks
    // the rest: a new event 2 miles off comes before a seen one at 0.1 mile. The sort is stable,
    // so entries that tie keep their order.
    std::stable_sort(
        shown.Data(), shown.Data() + shown.Count(), [&](const ShownEntry& a, const ShownEntry& b) {
            TrafficEvent ea, eb;
            const bool ha = type.EventBySerial(a.serial, &ea), hb = type.EventBySerial(b.serial, &eb);
            // Entries whose event is gone go last, and two such entries count as equal, which
            // keeps the ordering consistent for the sort.
            if (!ha || !hb) return ha && !hb;
            const bool newA = ea.state == AlertState::kNew, newB = eb.state == AlertState::kNew;
            if (newA != newB) return newA;
            if (ea.onRoute != eb.onRoute) return ea.onRoute > eb.onRoute;
            return ea.distance < eb.distance;
        });
}

} // namespace

// ---- the route-search types ----

RouteSearchAlertType::RouteSearchAlertType(int32_t typeIndex, const char16_t* nameKey, const char* section)
    : AlertType(typeIndex, nameKey), m_section(section) {}

// The level is stored as given, even outside 0..2, so saving writes the same number back. The
// distance depends on the unit setting at the time of the call: level 1 gives 500 x 0.000621 =
// 0.311 mile for kilometre users and 500 x 0.000568 = 0.284 mile for yards. A later change of
// units has no effect on it until this runs again.
void RouteSearchAlertType::SetLookaheadLevel(int32_t level) {
    AlertTypeLock hold(*this);
    m_lookaheadLevel = level;
    const int32_t distance = level >= 0 && level < 2 ? kLevelDistances[level] : kLevelDistances[2];
    lookAhead = routeLookahead = distance * (AlertMgr_UnitsAreKilometres() ? kMetresToMiles : kYardsToMiles);
}

void RouteSearchAlertType::LoadSettings() {
    AlertTypeLock hold(*this);
    enabled.store(Setting(m_section, "Enabled") != 0);
    // Takes the lock a second time on the same thread, so AlertTypeLock has to allow nesting.
    SetLookaheadLevel(Setting(m_section, "LookaheadLevel"));
    // The clamp also covers an absent setting: 0 becomes 0.1 mile, 30 becomes 0.3 and 80 becomes
    // 0.5.
    pathWidth =
        std::clamp(Setting(kSafetycamSection, "PathWidthx100") * kHundredths, kMinPathWidth, kMaxPathWidth);
}

void RouteSearchAlertType::SaveSettings() {
    Config_SetUserInt(m_section, "Enabled", enabled.load() ? 1 : 0);
    Config_SetUserInt(m_section, "LookaheadLevel", m_lookaheadLevel);
}

void RouteSearchAlertType::SortShown(int32_t) {
    AlertTypeLock hold(*this);
    SortNewOnRouteNear(*this, m_shown);
}

void RouteSearchAlertType::SetAlertActive(bool on) {
    SendStatus(on ? CodeOn() : CodeOff());
}

// Events are cleared only on the tick where the vehicle type changes to one that does not apply;
// later ticks just return false. The remembered type starts as kVehicleNone, so the first real
// vehicle type counts as a change.
bool RouteSearchAlertType::ApplicableFor(int32_t tripId, bool (*applies)(int32_t vehicleType)) {
    const int32_t vehicle = VehicleTypeOf(tripId);
    const bool applicable = applies(vehicle);
    if (vehicle != m_lastVehicleType) {
        m_lastVehicleType = vehicle;
        if (!applicable) ClearEvents();
    }
    return applicable;
}

void RouteSearchAlertType::Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex,
                                  double fractionAhead, int32_t x, int32_t y, int32_t heading) {
    if (!enabled.load()) return;
    AlertTypeLock hold(*this);
    if (!IsApplicable(tripId)) return;
    int32_t removed = 0;
    bool changed = false;
    if (remaining > 0) {
        // The remaining distance shrinks as the vehicle drives. With a look-ahead of 0.62 mile the
        // next search comes after more than 0.31 mile, while half of the searched stretch is still
        // ahead. If the remaining distance grows, the difference is negative and only needsRefresh
        // brings on a search.
        if (needsRefresh.load() || remainingAtLastRefresh - remaining > kSearchEvery * lookAhead) {
            // Cleared before the search, so a request raised while the search runs survives for
            // the next tick.
            needsRefresh.store(false);
            SearchAlongRoute(tripId, gridId, linkIndex, fractionAhead, x, y);
            remainingAtLastRefresh = remaining;
            Refresh(true, remaining, &removed);
        } else {
            Refresh(false, remaining, &removed);
        }
    } else {
        SearchAroundVehicle(TypeIndex(), x, y, heading, &removed, &changed);
    }
    // The "on" status is repeated on each tick while a new event stands. The "off" status needs an
    // event removed or changed in this tick, so a tick where nothing happens sends nothing.
    if (CountEvents(false, AlertState::kNew, true, nullptr) >= 1)
        SetAlertActive(true);
    else if (removed > 0 || changed)
        SetAlertActive(false);
}

int32_t RouteSearchAlertType::SearchAlongRoute(int32_t tripId, int32_t gridId, uint16_t linkIndex,
                                               double fractionAhead, int32_t x, int32_t y) {
    CDynArray<uint16_t> categories;
    Categories(categories);
    return SearchPlacesAlongRoute(categories, tripId, gridId, linkIndex, fractionAhead, x, y, true);
}

// ---- truck warnings ----

TruckWarningAlerts::TruckWarningAlerts()
    : RouteSearchAlertType(AlertTypeIndex::kTruck, AlertType_NameKey(AlertTypeIndex::kTruck),
                           AlertType_Section(AlertTypeIndex::kTruck)) {}

// ApplicableFor takes a plain function pointer, so the test must be a lambda without captures.
bool TruckWarningAlerts::IsApplicable(int32_t tripId) {
    return ApplicableFor(tripId, [](int32_t vehicle) { return vehicle == kVehicleTruck; });
}

void TruckWarningAlerts::Categories(CDynArray<uint16_t>& out) {
    out.Append(kTruckWarningCategory);
}

// Places come first, then restrictions; the result is the sum of both counts.
int32_t TruckWarningAlerts::SearchAlongRoute(int32_t tripId, int32_t gridId, uint16_t linkIndex,
                                             double fractionAhead, int32_t x, int32_t y) {
    const int32_t places =
        RouteSearchAlertType::SearchAlongRoute(tripId, gridId, linkIndex, fractionAhead, x, y);
    return places + AddRestrictions(tripId, gridId, linkIndex);
}

int32_t TruckWarningAlerts::AddRestrictions(int32_t tripId, int32_t gridId, uint16_t linkIndex) {
    AlertTypeLock hold(*this);
    CTrip* trip = RoutedTrip(tripId);
    // The sign is checked here because the grid id is cast to unsigned below, where a negative one
    // would become a huge id.
    if (trip == nullptr || gridId < 0) return 0;
    CDynArray<RestrictedLink> restricted;
    trip->CollectRestrictedLinks(restricted, lookAhead * kThousandthsPerMile, uint32_t(gridId), linkIndex);
    int32_t added = 0;
    for (uint32_t r = 0; r < restricted.Count(); ++r) {
        const RestrictedLink& link = restricted[r];
        bool held = false;
        // Compares with everything in the list, including what this loop has just appended, so a
        // link that occurs twice in the result is added once, and a repeated search does not add
        // it again.
        for (uint32_t i = 0; i < m_events.Count() && !held; ++i) {
            const TrafficEvent& event = *EventAt(i);
            held = uint32_t(event.gridId) == link.gridId && event.linkIndex == link.link;
        }
        if (held) continue;
        // A fresh record for each link, so no distance or route flag carries over from the one
        // before.
        TrafficEvent event;
        event.kind = AlertKind::kTruckRestriction;
        event.gridId = int32_t(link.gridId);
        event.linkIndex = link.link;
        event.descriptionText.Assign(kRestrictionText);
        event.onRoute = link.continued ? 0 : 1; // the byte marks a link off the route
        if (event.onRoute) {
            event.remainingAtEvent = trip->RemainingDistanceFrom(event.gridId, link.link, kRestrictionPosition, 0);
            // A link the route does not know (past its grid's links) has no place ahead.
            if (event.remainingAtEvent < 0) event.onRoute = 0;
        }
        // The list gets its own copy; one that could not be stored is left out of the count.
        if (AppendCopy(event) != CPtrArray::kFailed) ++added;
    }
    return added;
}

// ---- safety cameras ----

SafetyCamAlerts::SafetyCamAlerts()
    : RouteSearchAlertType(AlertTypeIndex::kSafetyCamera, AlertType_NameKey(AlertTypeIndex::kSafetyCamera),
                           AlertType_Section(AlertTypeIndex::kSafetyCamera)) {}

// Any type but the two excluded ones gets cameras, including 0 for a missing trip.
bool SafetyCamAlerts::IsApplicable(int32_t tripId) {
    return ApplicableFor(tripId, [](int32_t vehicle) {
        return vehicle != kVehicleNoCameras1 && vehicle != kVehicleNoCameras2;
    });
}

// Without a manager the list stays as it was passed in.
void SafetyCamAlerts::Categories(CDynArray<uint16_t>& out) {
    if (POISetManager* manager = POISetManager_Get())
        manager->CollectCategoryIds(kSafetyCameraTypeBits, out, kPOITreeRootId);
}

// ---- places to approach ----

PoiApproachAlerts::PoiApproachAlerts()
    : AlertType(AlertTypeIndex::kPoiApproach, AlertType_NameKey(AlertTypeIndex::kPoiApproach)) {}

void PoiApproachAlerts::LoadSettings() {
    AlertTypeLock hold(*this);
    enabled.store(Setting(kPoiSection, "Enabled") != 0);
    // Only level 1 selects the wide path; other values, and a missing setting, give the narrow
    // one.
    pathWidth = Setting(kPoiSection, "PathWidthLevel") == 1 ? kWidePath : kNarrowPath;
    lookAhead = routeLookahead = Setting(kPoiSection, "Lookaheadx100") * kHundredths;
}

void PoiApproachAlerts::SaveSettings() {
    double width, ahead;
    {
        // Width and look-ahead are copied together under the lock, so they belong to the same
        // state, and the settings are written after it is released.
        AlertTypeLock hold(*this);
        width = pathWidth;
        ahead = lookAhead;
    }
    Config_SetUserInt(kPoiSection, "Enabled", enabled.load() ? 1 : 0);
    // The exact comparison works because LoadSettings assigns this very constant.
    Config_SetUserInt(kPoiSection, "PathWidthLevel", width == kWidePath ? 1 : 0);
    Config_SetUserInt(kPoiSection, "Lookaheadx100", int32_t(ahead * 100));
}

void PoiApproachAlerts::SortShown(int32_t) {
    AlertTypeLock hold(*this);
    SortNewOnRouteNear(*this, m_shown);
}

void PoiApproachAlerts::SetAlertActive(bool on) {
    SendStatus(on ? AlertCode::kPlacesAhead : AlertCode::kNoPlaces);
}

// Unlike the route-search types, this one does not look at the vehicle type and does nothing
// around the vehicle: with no remaining distance it neither searches nor refreshes, though events
// still marked new are reported. It does not send kNoPlaces itself; that code goes out through
// SetAlertActive(false).
void PoiApproachAlerts::Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex,
                               double fractionAhead, int32_t, int32_t, int32_t) {
    if (!enabled.load()) return;
    AlertTypeLock hold(*this);
    if (remaining > 0) {
        if (needsRefresh.load() ||
            remainingAtLastRefresh - remaining > RouteSearchAlertType::kSearchEvery * lookAhead) {
            needsRefresh.store(false);
            remainingAtLastRefresh = remaining;
            CDynArray<uint16_t> categories;
            if (POISetManager* manager = POISetManager_Get())
                manager->CollectCategoryIds(kApproachTypeBits, categories, kPOITreeRootId);
            SearchPlacesAlongRoute(categories, tripId, gridId, linkIndex, fractionAhead, 0, 0, false);
            Refresh(true, remaining, nullptr);
        } else {
            Refresh(false, remaining, nullptr);
        }
    }
    if (CountEvents(false, AlertState::kNew, true, nullptr) > 0) SendStatus(AlertCode::kPlacesAhead);
}

void PoiApproachAlerts::ActOnEvent(int32_t tripId, int32_t index) {
    AlertTypeLock hold(*this);
    TrafficEvent event;
    // Works on a copy; an index without an event ends the call before anything is changed.
    if (!GetEvent(index, &event)) return;
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = event.x;
    stop.Latitude = event.y;
    Geo_SnapStopAndNameStreet(event.x, event.y, &stop);
    // The snap found a road when the stop is attached to a link near it (the snap takes the nearest
    // link however far it lies).
    const bool snapped = stop.Grid[0] >= 0 && stop.Link[0] >= 0 && stop.Distance[0] <= kNearRoadThousandths;
    // One character is kept for the terminator, so a description of 300 characters is cut to 255.
    const uint32_t n = std::min<uint32_t>(event.descriptionText.GetLength(), kStopNameChars - 1);
    for (uint32_t i = 0; i < n; ++i)
        stop.Name[i] = event.descriptionText.GetBuffer()[i];
    stop.Name[n] = 0;
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    // Both conditions are needed to touch the trip, and the route is reported as changed only
    // after an insertion. Marking the event seen lies outside, so a place with no road near it
    // stops counting as new too.
    if (snapped && trip) {
        trip->InsertStop(1, stop);
        RouteChanged();
    }
    SetEventState(index, AlertState::kSeen);
}

void AlertMgr_SetTruckLookaheadLevel(int32_t level) {
    // The cast gives null when the index holds another type, such as a PlainAlertType, and the
    // call then does nothing.
    auto* truck = dynamic_cast<TruckWarningAlerts*>(AlertMgr_GetAlertType(AlertTypeIndex::kTruck));
    if (truck == nullptr) return;
    truck->SetLookaheadLevel(level);
    truck->SaveSettings();
}
