#include "qorsdk/MsgStartUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "../../msg/tests/OwnNotifierName.h"
#include "NotifierChild.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgApi.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "testsupport/ChildProcess.h"

#include <unistd.h>

using namespace messengertest;

namespace {

[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

std::atomic<int> g_first{0};
std::atomic<int> g_second{0};
void First(int32_t, int32_t) {
    ++g_first;
}
void Second(int32_t, int32_t) {
    ++g_second;
}

class MsgStartUpTest : public MessengerFixture {
protected:
    void SetUp() override {
        MessengerFixture::SetUp();
        m_port = m_portHold.Port();
        Set("ConnectionInfo0", "Enabled", 1);
        Set("ConnectionInfo0", "ListenForSockets", 1);
        Set("ConnectionInfo0", "Port", m_port);
        Set("ConnectionInfo0", "Port2", 0);
        ASSERT_EQ(Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK"), 1);
        ASSERT_EQ(Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1"), 1);
        ASSERT_EQ(Config_SetUserString("ClientInfo", "DeviceType", "Other"), 1);
    }
    void TearDown() override {
        Msg_ShutDown();
        MessengerFixture::TearDown();
    }
    void Set(const char* section, const char* key, int32_t value) {
        ASSERT_EQ(Config_SetUserInt(section, key, value), 1);
    }
    Messenger* Core() { return dynamic_cast<Messenger*>(SdkCore::GetMessenger()); }
    // Held bound for the whole test: a port merely free a moment ago may be handed to the test's own
    // second port, or to another test running beside it, before the messenger binds it.
    RawListener m_portHold;
    uint16_t m_port = 0;
};

TEST_F(MsgStartUpTest, StartsOnceAndAgainAfterItsShutDown) {
    g_first = g_second = 0;
    EXPECT_EQ(Msg_StartUp(First, nullptr, 0, 1, 0, 0), 1);
    EXPECT_EQ(Msg_HasStarted(), 0);
    EXPECT_EQ(Msg_StartUp(First, nullptr, 0, 1, 1, 0), 1);
    EXPECT_EQ(Msg_HasStarted(), 1);
    EXPECT_EQ(Msg_IsConnected(), 0); // a listener holds no socket of its own
    EXPECT_EQ(Msg_StartUp(Second, nullptr, 0, 0, 1, 0), 0);
    RawPeer peer;
    ASSERT_TRUE(WaitUntil([&] { return peer.Connect(m_port); }));
    ASSERT_TRUE(WaitUntil([&] { return Msg_IsConnected() == 1; }));
    EXPECT_GT(g_first.load(), 0);
    EXPECT_EQ(g_second.load(), 0);
    EXPECT_EQ(Msg_ShutDown(), 1);
    EXPECT_TRUE(peer.Closed());
    EXPECT_EQ(Msg_HasStarted(), 0);
    EXPECT_EQ(Msg_ShutDown(), 1); // twice: nothing more
    EXPECT_EQ(Msg_StartUp(nullptr, nullptr, 0, 1, 1, 0), 1);
    RawPeer again;
    EXPECT_TRUE(WaitUntil([&] { return again.Connect(m_port); }));
    // Many times over, each start's listener serves its clients, also while the core (and with it the
    // messenger) stays up between them, as in the navigator.
    SdkCore::Instance().AddRef();
    for (int cycle = 0; cycle < 24; ++cycle) {
        ASSERT_EQ(Msg_ShutDown(), 1);
        ASSERT_EQ(Msg_StartUp(nullptr, nullptr, 0, 1, 1, 0), 1) << cycle;
        RawPeer client;
        Bytes ids;
        ASSERT_TRUE(WaitUntil([&] { return client.Connect(m_port) && client.ReadId(MSG_ID_UserIDs, ids, 2000); }))
            << cycle;
    }
    SdkCore::Instance().Release();
}

TEST_F(MsgStartUpTest, WithoutThePermissionOnlyDescriptionZeroIsRead) {
    EXPECT_EQ(Msg_StartUp(nullptr, nullptr, 0, 0, 1, 0), 0); // description 0 is an SDK one
    EXPECT_EQ(Msg_HasStarted(), 0);
}

TEST_F(MsgStartUpTest, APort2ListensTooAndKindThreeIsSilent) {
    const RawListener secondHold;
    const uint16_t second = secondHold.Port();
    Set("ConnectionInfo0", "Port2", second);
    g_first = 0;
    ASSERT_EQ(Msg_StartUp(First, nullptr, 0, 1, 1, 3), 1);
    ASSERT_NE(Core(), nullptr);
    EXPECT_EQ(Core()->LiveConnections(), 2u);
    RawPeer a, b;
    EXPECT_TRUE(WaitUntil([&] { return a.Connect(m_port); }));
    EXPECT_TRUE(WaitUntil([&] { return b.Connect(second); }));
    EXPECT_EQ(g_first.load(), 0);
}

TEST_F(MsgStartUpTest, AClientsSubscriptionBringsItTheRoutingEventOnce) {
    ASSERT_EQ(Msg_StartUp(nullptr, nullptr, 0, 1, 1, 0), 1);
    RawPeer peer;
    int32_t id = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (!peer.Connect(m_port)) return false;
        Bytes ids;
        if (!peer.ReadId(MSG_ID_UserIDs, ids)) return false;
        id = msgwire::GetI32(ids.data() + 20);
        return true;
    }));
    ASSERT_TRUE(peer.Send(Login("C", "dev-c", "", "", id)));
    Bytes subscription(kSubscriptionBytes, 0);
    MsgHeader(MSG_ID_Subscription).Write(subscription.data());
    msgwire::PutU32(&subscription[16], MSG_ID_RoutingEvent);
    msgwire::PutI32(&subscription[20], -1);
    msgwire::PutU16(&subscription[24], 1);
    Bytes cut(subscription.begin(), subscription.end() - 1);
    ASSERT_TRUE(peer.Send(cut)); // 27 bytes: ignored
    ASSERT_TRUE(peer.Send(subscription));
    ASSERT_TRUE(WaitUntil([] { return ForwarderAttached(MSG_ID_RoutingEvent); }));
    CodeValueEventPayload payload(3, 7);
    GetEventBus()->Send(kEventRoutingEvent, &payload);
    Bytes got;
    ASSERT_TRUE(peer.ReadId(MSG_ID_RoutingEvent, got));
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(msgwire::GetI32(got.data() + 16), 3);
    EXPECT_EQ(msgwire::GetI32(got.data() + 20), 7);
    EXPECT_FALSE(peer.ReadId(MSG_ID_RoutingEvent, got, 300));
    msgwire::PutU16(&subscription[24], 0);
    ASSERT_TRUE(peer.Send(subscription));
    EXPECT_TRUE(WaitUntil([] { return !ForwarderAttached(MSG_ID_RoutingEvent); }));
}

TEST_F(MsgStartUpTest, TheNotifierWaitAndItsWakeAtShutDown) {
    ASSERT_EQ(Msg_StartUp(nullptr, nullptr, 0, 1, 1, 0), 1);
    Msg_SharedMemNotifierClearEvent();
    EXPECT_EQ(Msg_SharedMemNotifierWaitForEvent(0), 0);
    // The core and its event stay while the waiter may still be on its way to the wait; the event is
    // manual-reset, so the wake holds whenever the wait begins.
    SdkCore::Instance().AddRef();
    std::atomic<int32_t> woke{-5};
    // A finite wait: a waiter killed inside a wait on the shared event would leave it unusable for
    // every later process.
    std::thread waiter([&] { woke = Msg_SharedMemNotifierWaitForEvent(kWaitMs); });
    Msg_ShutDown();
    waiter.join();
    EXPECT_EQ(woke.load(), 1);
    Msg_SharedMemNotifierClearEvent();
    SdkCore::Instance().Release();
}

TEST_F(MsgStartUpTest, AnotherProcessWakesTheNotifierWait) {
    ASSERT_EQ(Msg_StartUp(nullptr, nullptr, 0, 1, 0, 0), 1);
    Msg_SharedMemNotifierClearEvent();
    EXPECT_EQ(Msg_SharedMemNotifierWaitForEvent(0), 0);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    testsupport::ChildProcess child;
    // Another process of the device sets the event: this program as its child.
    ASSERT_TRUE(child.Start(self, {qorsdktest::kSetNotifierEventArgument}));
    EXPECT_EQ(child.WaitForExit(kWaitMs), 0) << child.Output();
    EXPECT_EQ(Msg_SharedMemNotifierWaitForEvent(kWaitMs), 1);
    Msg_SharedMemNotifierClearEvent();
}

} // namespace
