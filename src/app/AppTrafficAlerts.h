// The traffic alert type as the application's traffic actions see it: the port of AppTraffic.h over
// the alert manager's traffic type, installed at the application's start and removed at its end.
//
// Threads: the actions run on the UI thread; the type locks its own lists.
#pragma once

#include "app/AppTraffic.h"

class AlertMgrTraffic;

class TrafficAlertAdapter final : public TrafficAlertPort {
public:
    // Null: the alert manager's traffic type, looked up at each call.
    explicit TrafficAlertAdapter(AlertMgrTraffic* type = nullptr) : m_type(type) {}

    // An event of any state on the route.
    bool HasRouteTraffic() override;
    // Every event in the shown list, sorted as the screens group them, road groups rebuilt.
    void FilterAndUpdate() override;
    void RestorePreDetourStates() override;
    void MarkEventsSeen() override;
    bool HasEvents() override;
    void ClearNewAlertFlag() override;
    bool RouteFlag() override;
    int32_t SearchRadius() override;

private:
    AlertMgrTraffic* Type() const;
    AlertMgrTraffic* m_type;
};

// The application's adapter, installed with AppTraffic_SetAlertPort; and taken out again.
void AppTrafficAlerts_Install();
void AppTrafficAlerts_Remove();
