/*
 * Ties the flow-traffic service to the application's event entries and to guidance. Installing
 * hooks the entries and the status line's loading source; removing takes back the entries that are
 * still its own. Each callback looks the service up afresh and leaves its work undone while there
 * is none, so the hooks can be in place whether or not the service was made.
 */
#include "app/AppFlowTraffic.h"

#include <atomic>

#include "app/AppCustomWidgets.h"
#include "app/AppEventHandler.h"
#include "app/AppTripOps.h"
#include "config/ConfigStore.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficModule.h"
#include "trip/CTrip.h"

namespace {

constexpr uint32_t kOneSecondTick = 4;
constexpr uint32_t kFlowAtPosition = 157;
constexpr uint32_t kFlowGridsChanged = 158;

std::atomic<AppEventEntry> g_previousTick{nullptr};
std::atomic<bool> g_installed{false};

// The service once it exists; the entries never make it (they run on the timer's and the position's
// threads, where no module is to be started).
FlowTrafficService* Service() {
    return Traffic_PeekService();
}

// The driving screen's flow status line reads "loading" while the service has a request out.
bool FlowLoading() {
    FlowTrafficService* service = Service();
    return service != nullptr && service->Busy();
}

// The earlier entry runs first and its answer is the one returned, so the sender gets the same
// result whether or not a service exists.
int32_t OnTick(uint32_t id, CEventPayload* payload) {
    int32_t result = 0;
    if (AppEventEntry previous = g_previousTick.load(std::memory_order_acquire))
        result = previous(id, payload);
    if (FlowTrafficService* service = Service()) service->OnTick();
    return result;
}

int32_t OnFlowAtPosition(uint32_t, CEventPayload*) {
    FlowTrafficService* service = Service();
    GpsManager* gps = AppTrip_RunningGpsManager();
    // The running GPS manager and its trip can each be missing; without either, or without a
    // service, the answer is 0 and nothing is requested.
    CTrip* trip = gps != nullptr ? gps->GetTrip() : nullptr;
    if (service == nullptr || trip == nullptr) return 0;
    return service->RequestTrafficAtPosition(trip->Id());
}

int32_t OnFlowGridsChanged(uint32_t, CEventPayload*) {
    if (FlowTrafficService* service = Service()) service->RefreshChangedGrids();
    return 0;
}

} // namespace

void AppFlowTraffic_Install() {
    // A second install must stop here: it would read back OnTick as the previous entry, and OnTick
    // would then call itself without end.
    if (g_installed.exchange(true)) return;
    // Switched on: the service is made now, on the user-interface thread, and starts with its
    // construction.
    if (ConfigStore* store = GetConfigStore();
        store && store->GetInt(FlowTrafficService::kSection, "FlowTrafficEnabled"))
        Traffic_GetService();
    // Stored before OnTick is put in place, so a tick that arrives at once already finds the entry
    // it has to call.
    g_previousTick.store(GetAppEventEntry(kOneSecondTick), std::memory_order_release);
    SetAppEventEntry(kOneSecondTick, &OnTick);
    SetAppEventEntry(kFlowAtPosition, &OnFlowAtPosition);
    SetAppEventEntry(kFlowGridsChanged, &OnFlowGridsChanged);
    FlowTrafficStatusWidget::SetLoadingSource(&FlowLoading);
}

void AppFlowTraffic_Remove() {
    if (!g_installed.exchange(false)) return;
    // Entries installed after ours stay.
    AppEventEntry previous = g_previousTick.exchange(nullptr);
    if (GetAppEventEntry(kOneSecondTick) == &OnTick) SetAppEventEntry(kOneSecondTick, previous);
    if (GetAppEventEntry(kFlowAtPosition) == &OnFlowAtPosition) SetAppEventEntry(kFlowAtPosition, nullptr);
    if (GetAppEventEntry(kFlowGridsChanged) == &OnFlowGridsChanged)
        SetAppEventEntry(kFlowGridsChanged, nullptr);
    FlowTrafficStatusWidget::SetLoadingSource(nullptr);
}

void AppFlowTraffic_RouteChanged(int32_t tripId, int32_t gridId, uint16_t link, float fractionAhead,
                                 bool positionKnown) {
    FlowTrafficService* service = Service();
    if (service == nullptr) return;
    if (positionKnown) {
        service->BuildRouteFlowBars(tripId, gridId, link, fractionAhead);
    } else {
        // The bars are built from a grid, link and fraction, which mean nothing without a
        // position, so the shown flag goes down and the trip's traffic is requested instead.
        service->routeFlowShown.store(false);
        service->RequestTrafficAtPosition(tripId);
    }
    service->SetRouteRerequestCountdown(0);
}

void AppFlowTraffic_PositionMoved(double remainingMiles) {
    if (FlowTrafficService* service = Service()) service->TrimPassedBarsAt(remainingMiles);
}
