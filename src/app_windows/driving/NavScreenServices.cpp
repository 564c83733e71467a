// The controller's services for other screens: detours and avoided itinerary rows, whether a traffic
// action can run, whether the map was dragged, and the qibla bearing with its cache.
#include <cmath>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"

namespace {

// Mecca, the point the boxes are measured from.
constexpr double kMeccaLatitude = 21.42333;
constexpr double kMeccaLongitude = 39.823333;
// Guidance mode 1: planning on the map.
constexpr int32_t kPlanMode = 1;
// The actions IsTrafficActionAvailable knows; any other value is answered with false.
constexpr int32_t kActionCheckRoute = 0;
constexpr int32_t kActionAroundHere = 1;
constexpr int32_t kActionFind = 2;

int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

// The size is half the box's side in degrees, edges included. With size 1, latitude 20.5 is about
// 0.92 away and inside, while 20.4 is about 1.02 away and outside.
bool InsideBox(double latitude, double longitude, double size) {
    return std::fabs(latitude - kMeccaLatitude) <= size && std::fabs(longitude - kMeccaLongitude) <= size;
}

} // namespace

bool NavScreenController::TripFollowed() {
    DrivingEngines& engines = GetDrivingEngines();
    return engines.GuidanceMode() == 0 && engines.NavigatorTripRouted();
}

void NavScreenController::StartDetour() {
    if (!TripFollowed()) return;
    DrivingEngines& engines = GetDrivingEngines();
    engines.ClearGpsDetourState();
    engines.RequestDetour();
}

// A negative road number means there is no detour to drop, so no recalculation is made and
// guidance is only refreshed.
void NavScreenController::EndDetour() {
    DrivingEngines& engines = GetDrivingEngines();
    if (!TripFollowed() || !engines.HasGpsManager()) return;
    if (engines.NavigatorDetourRoad() >= 0) {
        engines.DropDetourRoad();
        engines.RecalculateRoute(false);
    }
    if (engines.GuidanceMode() == 0) engines.RefreshGuidance();
}

// A row without a segment changes nothing, not even the counter. The kind matters only while
// planning; the guidance call does not take it.
void NavScreenController::AvoidItineraryRow(int32_t row, int32_t kind) {
    DrivingEngines& engines = GetDrivingEngines();
    const int32_t segment = engines.ItineraryRowSegment(row);
    if (segment < 0) return;
    m_services.detourOffered = true;
    engines.ClearGpsDetourState();
    if (engines.GuidanceMode() == kPlanMode)
        engines.NavigatorAvoidSegment(segment, kind);
    else
        engines.GuidanceAvoidSegment(segment);
    // Counts the avoids since the last reset so that UndoAvoidedRows can drop just those: after
    // three rows it drops the last three.
    ++m_services.detourCounter;
}

// The offer and the counter are reset before the manager is checked, so they are cleared even when
// there is no manager.
void NavScreenController::AllowAvoidedRows() {
    m_services.detourOffered = false;
    m_services.detourCounter = 0;
    DrivingEngines& engines = GetDrivingEngines();
    if (!engines.HasGpsManager()) return;
    engines.ClearDetourAvoids(true);
    if (engines.GuidanceMode() == 0) engines.RefreshGuidance();
}

// Takes back only the counted avoids and leaves detourOffered as it is, unlike AllowAvoidedRows.
void NavScreenController::UndoAvoidedRows() {
    DrivingEngines& engines = GetDrivingEngines();
    if (m_services.detourCounter > 0) engines.DropLastDetourAvoids(m_services.detourCounter);
    if (engines.GuidanceMode() == 0) engines.RefreshGuidance();
    m_services.detourCounter = 0;
}

// Drops the detour road first, then the avoids, with guidance refreshed after each step when mode
// 0 is on. The route is recalculated only if there was a detour road.
void NavScreenController::ResetDetours() {
    m_services.detourOffered = false;
    DrivingEngines& engines = GetDrivingEngines();
    if (engines.HasGpsManager()) {
        if (engines.NavigatorDetourRoad() >= 0) {
            engines.DropDetourRoad();
            engines.RecalculateRoute(engines.GuidanceMode() == kPlanMode);
        }
        if (engines.GuidanceMode() == 0) engines.RefreshGuidance();
        engines.ClearDetourAvoids(false);
        if (engines.GuidanceMode() == 0) engines.RefreshGuidance();
    }
    m_services.detourCounter = 0;
}

// Needs a live controller or TMC, and TMC's rules win when both exist. Planning with a single
// stop, checking the route is possible with TMC if alerts are on, but not with the live service,
// which needs two stops.
bool NavScreenController::IsTrafficActionAvailable(int32_t action) {
    DrivingEngines& engines = GetDrivingEngines();
    const bool tmc = Setting("TMC", "Enabled") != 0;
    if (!engines.HasLiveController() && !tmc) return false;
    bool ready = false;
    if (action == kActionCheckRoute)
        ready = TripFollowed();
    else if (action == kActionAroundHere)
        ready = engines.PositionKnown();
    const bool alertsOn = engines.TrafficAlertsOn();
    const bool planning = engines.GuidanceMode() == kPlanMode;
    if (tmc) {
        if (action == kActionCheckRoute) return alertsOn && (ready || planning);
        if (action == kActionAroundHere) return alertsOn;
        return false;
    }
    const bool usable = engines.LiveCanRequestFlow() && alertsOn;
    switch (action) {
    case kActionCheckRoute:
        if (ready) return usable;
        return planning && engines.GpsTripStopCount() >= 2 && usable;
    case kActionAroundHere:
        return ready && usable;
    case kActionFind:
        return usable;
    default:
        return false;
    }
}

bool NavScreenController::IsMapDragged() {
    DrivingEngines& engines = GetDrivingEngines();
    return engines.MapDragged() && (Setting("User Settings", "AllowNavDrag") != 0 || engines.DragMode() == 1);
}

// Tries three places in turn: the map's centre when zoomed in far enough, the position fix, then
// the centre of a wider map outside the near box. With none of them it returns false and leaves
// the output untouched.
bool NavScreenController::GetQiblaBearing(double* bearing) {
    DrivingEngines& engines = GetDrivingEngines();
    NavServiceState& q = m_services;
    double mapLat = 0.0, mapLon = 0.0, width = 0.0, height = 0.0;
    bool haveMap = false;
    bool found = false;
    double lat = 0.0, lon = 0.0;
    if (m_viewState != int32_t(NavViewState::Safety) && m_viewState != int32_t(NavViewState::Itinerary)) {
        haveMap = engines.MapViewFrame(&mapLat, &mapLon, &width, &height);
        if (haveMap) {
            // The limit on the map's size depends on whether its centre lies in the near box; both
            // height and width must stay below it.
            const double limit =
                InsideBox(mapLat, mapLon, q.qiblaNearBox) ? q.qiblaNearExtent : q.qiblaFarExtent;
            if (height < limit && width < limit) {
                lat = mapLat;
                lon = mapLon;
                found = true;
            }
        }
    }
    if (!found) found = engines.FixPosition(&lat, &lon);
    // A coordinate of exactly 0 counts as no map position here.
    if (!found && haveMap && !InsideBox(mapLat, mapLon, q.qiblaNearBox) && mapLon != 0.0 && mapLat != 0.0) {
        lat = mapLat;
        lon = mapLon;
        found = true;
    }
    if (!found) return false;
    bool recompute = q.qiblaInvalid;
    if (!recompute) {
        // The near box is tested first, so it takes precedence where the boxes overlap. Outside
        // both, the near extent serves as the step.
        const double step = InsideBox(lat, lon, q.qiblaNearBox)    ? q.qiblaNearStep
                            : InsideBox(lat, lon, q.qiblaOuterBox) ? q.qiblaOuterStep
                                                                   : q.qiblaNearExtent;
        // Compares with the place of the last calculation, not of the last call, so small moves
        // add up: with a step of 0.1 and moves of 0.04, the third call recalculates.
        recompute = std::fabs(lat - q.qiblaLatitude) > step || std::fabs(lon - q.qiblaLongitude) > step;
    }
    if (recompute) {
        q.qiblaLatitude = lat;
        q.qiblaLongitude = lon;
        q.qiblaInvalid = false;
        q.qiblaBearing = QiblaBearing(lat, lon);
    }
    // A caller may pass null just to bring the cache up to date.
    if (bearing != nullptr) *bearing = q.qiblaBearing;
    return true;
}
