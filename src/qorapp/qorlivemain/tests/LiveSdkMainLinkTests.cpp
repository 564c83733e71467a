// The router's link to the dispatcher on the hub's row: requests reach QorSdkMain::Dispatch and its
// answer comes back (a Trip New it does not take is 0, so the router gives it to the user), and the
// trip-mode flag the start/end-trip screen toggles is the dispatcher's.
#include <gtest/gtest.h>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "app/AppHub.h"
#include "qorapp/qorlivemain/LiveSdkMainLink.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"

namespace {

class LiveSdkMainLinkTest : public messengertest::MessengerFixture {
protected:
    void TearDown() override {
        DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kSdkMain, nullptr);
        MessengerFixture::TearDown();
    }
};

TEST_F(LiveSdkMainLinkTest, RequestsReachTheHubsDispatcherAndTheTripModeIsItsFlag) {
    const messengertest::Bytes unknown = messengertest::Message(0xF1000999, 24);
    const messengertest::Bytes tripNew = messengertest::Message(0xF1000284, 16);
    // Without a dispatcher nothing is taken.
    EXPECT_EQ(LiveDispatchToSdkMain(nullptr, 0xF1000999, unknown.data(), uint32_t(unknown.size())), 0);
    QorSdkMain_Register();
    AppHub* hub = GetAppHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(LiveDispatchToSdkMain(hub, 0xF1000999, unknown.data(), uint32_t(unknown.size())), 1);
    EXPECT_EQ(LiveDispatchToSdkMain(hub, 0xF1000284, tripNew.data(), uint32_t(tripNew.size())), 0);
    EXPECT_EQ(LiveDispatchToSdkMain(hub, 0xF1000115, unknown.data(), 0), 0);
    EXPECT_FALSE(LiveSdkMainTripMode(hub));
    LiveSetSdkMainTripMode(hub, true);
    EXPECT_TRUE(LiveSdkMainTripMode(hub));
    EXPECT_TRUE(dynamic_cast<QorSdkMain*>(hub->GetSdkMain())->sdkTripMode);
}

} // namespace
