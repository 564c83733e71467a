/*
 * Keeps the trip's route drawn on the guidance maps and steps the speed zoom level.
 * AttachGuidanceMap puts the map's id into the shared guidance state, and the later refreshes read
 * it from there. The route drawer is looked up by map id on each call, so no drawer pointer is
 * kept between calls.
 */
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/RouteDrawer.h"

namespace {

RouteDrawer* FindRouteDrawer(int32_t mapId) {
    MapDrawer* drawer = nullptr;
    // Map ids start at 1 and a lookup result of 0 means found; a drawer of another type also comes
    // back as null.
    if (mapId < 1 || Map_GetDrawer(mapId, RouteDrawer::kName, &drawer) != 0) return nullptr;
    return dynamic_cast<RouteDrawer*>(drawer);
}

// The map's route drawer rebuilt for the trip, or given the trip when it does not hold it yet (with
// the default drawing options: markers on, from zoom level 1, the stops shown).
void ShowTripRoute(int32_t mapId, int32_t tripId, bool addOnlyWhenRefused) {
    if (tripId < 1) return;
    const TripRouteOptions options;
    RouteDrawer* drawer = FindRouteDrawer(mapId);
    const int refreshed = drawer ? drawer->UpdateTripRoute(tripId, &options) : -1;
    // Zero means the drawer already held the trip and rebuilt it. For the second map a missing
    // drawer ends the matter here.
    if (refreshed == 0 || (addOnlyWhenRefused && drawer == nullptr)) return;
    if (RouteDrawer* again = FindRouteDrawer(mapId)) again->AddTripRoute(tripId, &options);
}

} // namespace

int32_t GpsManager::AttachGuidanceMap(int32_t mapId) {
    if (GuidanceState* state = Guidance_GetState()) state->mapId = mapId;
    m_wifiMapId.store(mapId, std::memory_order_release);
    ShowTripRoute(mapId, m_tripId, false);
    return 0;
}

void Navigator::RefreshRouteDrawer() {
    const GuidanceState* state = Guidance_GetState();
    if (state == nullptr) return;
    ShowTripRoute(state->mapId, m_tripId, false);
    ShowTripRoute(state->secondMapId, m_tripId, true);
    Guidance_PublishChevronScene();
}

int GpsManager::UpdateGuidanceRouteDrawer() {
    const GuidanceState* state = Guidance_GetState();
    RouteDrawer* drawer = state ? FindRouteDrawer(state->mapId) : nullptr;
    // Zero is also the result of a successful rebuild, so callers cannot tell the two apart.
    if (drawer == nullptr) return 0;
    const TripRouteOptions options;
    return drawer->UpdateTripRoute(m_tripId, &options);
}

int32_t GpsManager::StepZoomLevel(int32_t step) {
    GuidanceState* state = Guidance_GetState();
    return state != nullptr ? state->SetSpeedZoomLevel(state->speedZoomLevel + step) : -1;
}
