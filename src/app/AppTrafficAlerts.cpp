/*
 * Forwards each call of the traffic alert port to the alert manager's traffic type, or to the one
 * given to the constructor. A single static adapter is installed, and it looks the type up on each
 * call, so it can be installed before the type exists. While there is no type, queries answer
 * false or 0 and actions do nothing.
 */
#include "app/AppTrafficAlerts.h"

#include "alert/AlertMgrTraffic.h"

namespace {

constexpr int32_t kAllStates = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;

TrafficAlertAdapter g_adapter;

} // namespace

AlertMgrTraffic* TrafficAlertAdapter::Type() const {
    return m_type ? m_type : AlertMgr_GetTrafficType();
}

bool TrafficAlertAdapter::HasRouteTraffic() {
    AlertMgrTraffic* type = Type();
    return type && type->CountEvents(true, kAllStates, true, nullptr) > 0;
}

// One lock spans all three steps, so no other holder of it sees the list filtered but not yet
// sorted or grouped. The sort order follows groupByRoute, the same flag that RouteFlag reports.
void TrafficAlertAdapter::FilterAndUpdate() {
    AlertMgrTraffic* type = Type();
    if (type == nullptr) return;
    AlertTypeLock hold(*type);
    type->FilterEvents(true, kAllStates, false);
    type->SortShown(type->groupByRoute.load() ? AlertMgrTraffic::kRouteOrder : AlertMgrTraffic::kRoadOrder);
    type->BuildRoadGroups();
}

void TrafficAlertAdapter::RestorePreDetourStates() {
    if (AlertMgrTraffic* type = Type()) type->ApplySnapshot();
}

void TrafficAlertAdapter::MarkEventsSeen() {
    if (AlertMgrTraffic* type = Type()) type->MarkEventsSeen(type->Mode(), false);
}

bool TrafficAlertAdapter::HasEvents() {
    AlertMgrTraffic* type = Type();
    return type && type->EventCount() > 0;
}

void TrafficAlertAdapter::ClearNewAlertFlag() {
    if (AlertMgrTraffic* type = Type()) type->alertActive.store(false);
}

bool TrafficAlertAdapter::RouteFlag() {
    AlertMgrTraffic* type = Type();
    return type && type->groupByRoute.load();
}

int32_t TrafficAlertAdapter::SearchRadius() {
    AlertMgrTraffic* type = Type();
    if (type == nullptr) return 0;
    // Held while the radius is read and converted to a whole number.
    AlertTypeLock hold(*type);
    return int32_t(type->searchRadius);
}

void AppTrafficAlerts_Install() {
    AppTraffic_SetAlertPort(&g_adapter);
}

void AppTrafficAlerts_Remove() {
    AppTraffic_SetAlertPort(nullptr);
}
