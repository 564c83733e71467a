// The application's port onto the traffic alert type: the traffic actions see the type's events
// through it, and without it they take the no-traffic path.
#include <gtest/gtest.h>

#include "alert/AlertMgrTraffic.h"
#include "app/AppTraffic.h"
#include "app/AppTrafficAlerts.h"
#include "dqorutil/DQorUtil.h"

namespace {

TEST(AppTrafficAlertsTest, TheTrafficActionsSeeTheTrafficTypeThroughThePort) {
    DQorUtil::Instance();
    AlertMgrTraffic type;
    type.enabled.store(true);
    type.searchRadius = 30.4;
    TrafficEvent jam;
    jam.descriptionText.AssignNarrow("queue");
    jam.onRoute = 1;
    jam.distance = 2.0;
    ASSERT_EQ(type.AddEvent(jam), 0);
    TrafficAlertAdapter adapter(&type);
    EXPECT_TRUE(adapter.HasRouteTraffic());
    EXPECT_TRUE(adapter.HasEvents());
    EXPECT_TRUE(adapter.RouteFlag());
    EXPECT_EQ(adapter.SearchRadius(), 30);

    AppTraffic_SetAlertPort(&adapter);
    EXPECT_EQ(ResetRouteForTraffic(), 0);
    EXPECT_EQ(type.ShownCount(), 1) << "filtered and brought up to date";
    adapter.MarkEventsSeen();
    EXPECT_EQ(type.GetEventState(0), AlertState::kSeen);

    AppTraffic_SetAlertPort(nullptr);
    type.ClearEvents();
    EXPECT_EQ(ResetRouteForTraffic(), 0);
    EXPECT_EQ(type.ShownCount(), 0) << "no port: nothing asked of the type";
    EXPECT_FALSE(adapter.HasRouteTraffic());
}

} // namespace
