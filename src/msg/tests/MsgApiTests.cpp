#include "msg/MsgApi.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingMessenger.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/SubscriptionList.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Subscription(uint32_t id, int32_t subscriber, int16_t subscribe) {
    Bytes m(kSubscriptionBytes, 0);
    MsgHeader(MSG_ID_Subscription).Write(m.data());
    msgwire::PutU32(&m[16], id);
    msgwire::PutI32(&m[20], subscriber);
    msgwire::PutU16(&m[24], uint16_t(subscribe));
    return m;
}

int Apply(uint32_t id, int32_t subscriber, int16_t subscribe) {
    const Bytes m = Subscription(id, subscriber, subscribe);
    return OnSubscription(m.data(), uint32_t(m.size()));
}

void Raise(uint32_t event, CEventPayload* payload) {
    GetEventBus()->Send(event, payload);
}

// Every test leaves the list empty and no forwarder attached.
class MsgApiTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::KeepUtilityModuleUp(); }
    void TearDown() override {
        SubscriptionList* list = SdkCore::GetSubscriptions();
        while (list->Count() > 0) {
            const ::Subscription s = list->At(0);
            Apply(s.id, s.destination, 0);
        }
        for (uint32_t id : {MSG_ID_RoutingEvent, MSG_ID_GenericEvent, MSG_ID_TmcCollision})
            EXPECT_FALSE(ForwarderAttached(id));
    }
    InstalledCore core;
};

TEST_F(MsgApiTest, ARoutingEventReachesEachSubscriberOnce) {
    ASSERT_EQ(Apply(MSG_ID_RoutingEvent, 5, 1), 1);
    CodeValueEventPayload payload(3, 7);
    Raise(40, &payload);
    EXPECT_TRUE(core.messenger.sent.empty()); // the forwarder looks for the pair with -1
    ASSERT_EQ(Apply(MSG_ID_RoutingEvent, -1, 1), 1);
    EXPECT_EQ(Apply(MSG_ID_RoutingEvent, -1, 1), 0); // held already
    Raise(40, &payload);
    ASSERT_EQ(core.messenger.sent.size(), 2u);
    std::vector<int32_t> destinations;
    for (const SentMessage& s : core.messenger.sent) {
        ASSERT_EQ(s.bytes.size(), 24u);
        EXPECT_EQ(msgwire::GetU32(s.bytes.data()), MSG_ID_RoutingEvent);
        EXPECT_EQ(msgwire::GetI32(s.bytes.data() + 16), 3);
        EXPECT_EQ(msgwire::GetI32(s.bytes.data() + 20), 7);
        destinations.push_back(s.destination);
    }
    EXPECT_EQ(destinations, (std::vector<int32_t>{5, -1}));
}

TEST_F(MsgApiTest, UnsubscribingOneIdKeepsTheOthersForwarder) {
    ASSERT_EQ(Apply(MSG_ID_RoutingEvent, -1, 1), 1);
    ASSERT_EQ(Apply(MSG_ID_GenericEvent, -1, 1), 1);
    ASSERT_EQ(Apply(MSG_ID_GenericEvent, -1, 0), 1);
    EXPECT_EQ(Apply(MSG_ID_GenericEvent, -1, 0), 0); // never held now
    EXPECT_FALSE(ForwarderAttached(MSG_ID_GenericEvent));
    EXPECT_TRUE(ForwarderAttached(MSG_ID_RoutingEvent));
    CodeValueEventPayload payload(1, 2);
    Raise(41, &payload);
    Raise(40, &payload);
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    EXPECT_EQ(msgwire::GetU32(core.messenger.sent[0].bytes.data()), MSG_ID_RoutingEvent);
}

TEST_F(MsgApiTest, PayloadRulesOfTheForwarders) {
    for (uint32_t id : {MSG_ID_OverSpeedLimitEvent, MSG_ID_TruckWarning, MSG_ID_TmcCollision,
                        MSG_ID_TmcMessage, MSG_ID_VoiceEvent})
        ASSERT_EQ(Apply(id, -1, 1), 1);
    core.messenger.open = 1;
    ValueEventPayload one(9);
    Raise(42, &one); // speed limit only for two values
    CodeValueEventPayload two(50, 60);
    Raise(42, &two);
    Raise(44, &one);
    Raise(43, nullptr);
    CWideString a1, bern, a2, thun;
    a1.Assign(u"A1");
    bern.Assign(u"Bern");
    a2.Assign(u"A2");
    thun.Assign(u"Thun");
    ValuesTextsPayload offRoute(101, 0, 3, 0, a1, bern);
    ValuesTextsPayload onRoute(102, 1, 3, 1, a2, thun);
    Raise(48, &offRoute); // a collision only on the route
    Raise(48, &onRoute);
    Raise(47, &offRoute);
    const auto& sent = core.messenger.sent;
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(msgwire::GetU32(sent[0].bytes.data()), MSG_ID_OverSpeedLimitEvent);
    EXPECT_EQ(msgwire::GetI32(sent[0].bytes.data() + 20), 60);
    EXPECT_EQ(sent[1].bytes.size(), 20u);
    EXPECT_EQ(msgwire::GetI32(sent[1].bytes.data() + 16), 9);
    EXPECT_EQ(msgwire::GetU32(sent[2].bytes.data()), MSG_ID_VoiceEvent);
    EXPECT_EQ(msgwire::GetI32(sent[2].bytes.data() + 16), 1);
    EXPECT_EQ(msgwire::GetU32(sent[3].bytes.data()), MSG_ID_TmcCollision);
    int32_t v[3];
    char road[8], place[8];
    ASSERT_EQ(Msg_GetTMCMessage(sent[3].bytes.data(), uint32_t(sent[3].bytes.size()), &v[0], &v[1], &v[2],
                                road, 8, place, 8),
              1);
    EXPECT_EQ(v[0], 102);
    EXPECT_STREQ(place, "Thun");
    EXPECT_EQ(msgwire::GetU32(sent[4].bytes.data()), MSG_ID_TmcMessage);
}

TEST_F(MsgApiTest, MalformedSubscriptionsAreIgnored) {
    Bytes m = Subscription(MSG_ID_RoutingEvent, -1, 1);
    EXPECT_EQ(OnSubscription(m.data(), 27), 0);
    EXPECT_EQ(OnSubscription(nullptr, 28), 0);
    m.push_back(0);
    EXPECT_EQ(OnSubscription(m.data(), 29), 0);
    EXPECT_EQ(Apply(MSG_ID_RoutingEvent, -1, 2), 0);
    EXPECT_EQ(Apply(MSG_ID_RoutingEvent, -1, -1), 0);
    EXPECT_EQ(SdkCore::GetSubscriptions()->Count(), 0u);
    EXPECT_EQ(Apply(0xF1000F00, 3, 1), 1); // an unknown id is only listed
    EXPECT_EQ(Apply(MSG_ID_RoutingEvent, -2, 1), 1);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(Apply(MSG_ID_GenericEvent, i, 1), 1);
    EXPECT_TRUE(ForwarderAttached(MSG_ID_GenericEvent));
}

TEST_F(MsgApiTest, GuidanceMapAndTurnInstructions) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    static std::vector<std::pair<uint32_t, uint32_t>>* g_seen;
    g_seen = &seen;
    auto record = [](uint32_t id, CEventPayload* p) -> int32_t {
        g_seen->push_back({id, static_cast<ValueEventPayload*>(p)->value});
        return 0;
    };
    const uint32_t events[] = {kEventGuidanceMapShared, kEventGuidanceMapState};
    GetEventBus()->AddCallback(record, events, 2);
    ASSERT_EQ(Apply(MSG_ID_GuidanceMap, -2, 1), 1);
    ASSERT_EQ(Apply(MSG_ID_GuidanceMap, -2, 0), 1);
    GetEventBus()->RemoveCallback(record);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{50, 2}, {81, 0}, {81, 1}}));
    NamedEvent* turnData = SdkCore::GetTurnDataEvent();
    turnData->Reset();
    ASSERT_EQ(Apply(MSG_ID_TurnInstructions, -1, 1), 1);
    EXPECT_EQ(turnData->Wait(0), platform::kWaitObject0);
    turnData->Reset();
}

TEST_F(MsgApiTest, SubscribeSendsTheRequest) {
    EXPECT_EQ(Msg_Subscribe(MSG_ID_RoutingEvent, 4, -1), 1);
    EXPECT_EQ(Msg_Unsubscribe(MSG_ID_RoutingEvent, 4, -1), 1);
    const auto& sent = core.messenger.sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, Subscription(MSG_ID_RoutingEvent, -1, 1));
    EXPECT_EQ(sent[1].bytes, Subscription(MSG_ID_RoutingEvent, -1, 0));
    EXPECT_EQ(sent[0].destination, 4);
}

} // namespace
