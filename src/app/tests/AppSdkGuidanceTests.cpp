/*
 * Joins guidance to the SDK core over a recording messenger and checks both directions: what
 * guidance reports becomes message bytes, and what a client sends reaches guidance's handlers.
 * JoinAndLeave is one long sequence on shared state: a checked send adds an entry to
 * core.messenger.sent and the following checks read it by its fixed index, so an extra or moved
 * send shifts the later indexes. Leaving the SDK comes last, because it clears the function
 * pointers that the earlier steps call. The test runs the sequence in a child process and learns
 * of its failures through the exit code alone.
 */
#include "app/AppSdkGuidance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/AppContainerRoot.h"
#include "app/QorAppContainer.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSdk.h"
#include "msg/MsgApi.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTurnData.h"
#include "msg/SubscriptionList.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"

namespace {

// The application's own answer whether an SDK client takes the guidance map.
struct MapSubscriptionProbe final : QorAppContainer {
    using QorAppContainer::GuidanceMapSubscribed;
};

// The offset counts bytes from the start of the message, header included, and is not checked
// against the size here.
int32_t I32(const std::vector<uint8_t>& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}

// Returns void because the ASSERT macros need that; a failed one leaves only this function, so the
// caller has to ask for failures itself.
void JoinAndLeave() {
    testsupport::UseOwnNotifierName();
    InstalledCore core;
    App_JoinGuidanceToSdk();
    for (uint32_t id : {kSdkMsgNmea, kSdkMsgResizeGuidanceMap, kSdkMsgGpsRequest}) {
        MsgOptionEntry* entry = core.options.Find(id);
        ASSERT_NE(entry, nullptr) << std::hex << id;
        EXPECT_NE(entry->Callback(), nullptr) << std::hex << id;
    }

    // South and west give negative coordinates, so the sign has to survive the conversion to
    // integers.
    SdkGpsReport r;
    r.latitude = -33.8688;
    r.longitude = -70.5;
    r.altitude = 13;
    r.speed = 31.0;
    r.course = 270.0;
    r.time = 101500;
    r.date = 10524;
    r.quality.fixKind = 3;
    r.quality.satellitesUsed = 8;
    r.quality.hdop = 1.2;
    r.quality.pdop = 2.0;
    Guidance_Peers().sendGpsData(r);
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    // A copy, so that later sends, which may move the recorded messages, cannot invalidate it.
    const std::vector<uint8_t> report = core.messenger.sent[0].bytes;
    ASSERT_EQ(report.size(), PositionReportMsg::kBytes);
    EXPECT_EQ(msgwire::GetU32(report.data()), MSG_ID_PositionReport);
    EXPECT_EQ(core.messenger.sent[0].destination, -1);
    // Degrees travel as millionths with the longitude first: -70.5 becomes -70500000 at offset 16,
    // and -33.8688 becomes -33868800 at offset 20.
    const int32_t words[] = {-70500000, -33868800};
    EXPECT_EQ(I32(report, 16), words[0]);
    EXPECT_EQ(I32(report, 20), words[1]);
    // Speed and course travel as tenths in 16 bits: 31.0 becomes 310 and 270.0 becomes 2700.
    EXPECT_EQ(msgwire::GetU16(report.data() + 24), 310);
    EXPECT_EQ(msgwire::GetU16(report.data() + 26), 2700);
    // Altitude, time and date go unscaled, the two dilutions in tenths (1.2 as 12, 2.0 as 20).
    // Five words of four bytes from offset 28 end at 48, where the 16-bit fix kind and satellite
    // count follow.
    const int32_t values[] = {13, 101500, 10524, 12, 20};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(I32(report, 28 + 4 * i), values[i]) << i;
    EXPECT_EQ(msgwire::GetI16(report.data() + 48), 3);
    EXPECT_EQ(msgwire::GetI16(report.data() + 50), 8);

    Guidance_Peers().sendGenericData(kSdkDataGuidanceMapResized, 320, 240, -1);
    ASSERT_EQ(core.messenger.sent.size(), 2u);
    EXPECT_EQ(core.messenger.sent[1].bytes.size(), 28u);
    EXPECT_EQ(I32(core.messenger.sent[1].bytes, 16), int32_t(kSdkDataGuidanceMapResized));
    EXPECT_EQ(I32(core.messenger.sent[1].bytes, 20), 320);

    // A client's position request reaches guidance's handler, which answers with the store's fix.
    GpsFix fix;
    fix.Reset();
    fix.position.latitude = 43.7384;
    fix.position.latHemisphere = 'N';
    fix.position.longitude = 7.4246;
    fix.position.lonHemisphere = 'E';
    fix.position.speed = 20.0;
    fix.position.course = 90.0;
    fix.changeFlags = GPSFIX_POSITION;
    GPSData::Instance().SubmitFix(fix);
    // The request is a bare header; the zeroed rest carries nothing.
    uint8_t request[kRequestBytes] = {};
    MsgHeader(MSG_ID_GpsPositionRequest).Write(request);
    MsgOptions::Dispatch(core.options.Find(kSdkMsgGpsRequest), request, sizeof request);
    ASSERT_EQ(core.messenger.sent.size(), 3u);
    const std::vector<uint8_t> answer = core.messenger.sent[2].bytes;
    ASSERT_EQ(answer.size(), PositionReportMsg::kBytes);
    // North and east give positive values, in the same layout as the report above: latitude at 20,
    // longitude at 16.
    EXPECT_EQ(I32(answer, 20), 43738400);
    EXPECT_EQ(I32(answer, 16), 7424600);
    EXPECT_EQ(msgwire::GetU16(answer.data() + 24), 200);

    // The turn data go to their subscribers; a client's subscription of the turn instructions asks for
    // them once.
    const GuidancePeers& peers = Guidance_Peers();
    EXPECT_EQ(peers.turnInstructionsSubscribed(), 0);
    EXPECT_EQ(peers.sdkSubscribed(kSdkMsgTurnDistances, -1), 0);
    // After the header come the message asked for at 16, the client at 20 and a 16-bit value at
    // 24. Client 5 turns up again below as the destination of the turn instructions.
    uint8_t subscription[kSubscriptionBytes] = {};
    MsgHeader(MSG_ID_Subscription).Write(subscription);
    msgwire::PutU32(subscription + 16, MSG_ID_TurnInstructions);
    msgwire::PutI32(subscription + 20, 5);
    msgwire::PutU16(subscription + 24, 1);
    ASSERT_EQ(OnSubscription(subscription, sizeof subscription), 1);
    EXPECT_EQ(peers.turnInstructionsSubscribed(), 1);
    // Taking the request also clears it, so the second call finds none.
    EXPECT_EQ(peers.takeTurnInstructionsRequest(), 1);
    EXPECT_EQ(peers.takeTurnInstructionsRequest(), 0);
    TurnInstructionsReport turn;
    // The counts include the terminating zero: nine letters and one, then four and one.
    std::copy_n(u"Turn left", 10, turn.instruction);
    std::copy_n(u"Quai", 5, turn.signText);
    turn.iconKind = 3;
    turn.nextTurnCode = 17;
    turn.roadClass = 2;
    turn.speedLimit = 50;
    turn.truckLimit = 1;
    peers.sendTurnInstructions(turn);
    ASSERT_EQ(core.messenger.sent.size(), 4u);
    EXPECT_EQ(core.messenger.sent[3].destination, 5);
    const std::vector<uint8_t>& sentTurn = core.messenger.sent[3].bytes;
    char text1[16], text5[16];
    int16_t v[5] = {};
    // The numbers come out as icon, road class, speed limit, next turn code and truck limit. The
    // shuffled indexes put them back in the order in which the report was filled, giving 3, 17, 2,
    // 50, 1.
    Msg_GetTurnInstructionsEx(sentTurn.data(), uint32_t(sentTurn.size()), text1, sizeof text1, nullptr, 0,
                              nullptr, 0, nullptr, 0, text5, sizeof text5, &v[0], &v[2], &v[3], &v[1], &v[4]);
    EXPECT_STREQ(text1, "Turn left");
    EXPECT_STREQ(text5, "Quai");
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3], v[4]}), (std::vector<int>{3, 17, 2, 50, 1}));

    SdkCore::GetSubscriptions()->Add({kSdkMsgTurnDistances, -1});
    EXPECT_EQ(peers.sdkSubscribed(kSdkMsgTurnDistances, -1), 1);
    peers.sendTurnDistances({0.4, 1.2, 3.5, -1.0, 754.0});
    ASSERT_EQ(core.messenger.sent.size(), 5u);
    double d[5] = {};
    // 56 bytes are the 16 of the header and five doubles of 8.
    EXPECT_EQ(
        Msg_GetTurnDistances(core.messenger.sent[4].bytes.data(), 56, &d[0], &d[1], &d[2], &d[3], &d[4]), 1);
    EXPECT_EQ(d[2], 3.5);
    EXPECT_EQ(d[4], 754.0);

    // The root's services tell every client with the core running: generic data 13 as the window hides.
    AppRootServices services;
    services.SendGenericData(kGenericDataWindowHidden, 0);
    ASSERT_EQ(core.messenger.sent.size(), 6u);
    EXPECT_EQ(core.messenger.sent[5].destination, -1);
    EXPECT_EQ(I32(core.messenger.sent[5].bytes, 16), kGenericDataWindowHidden);
    EXPECT_EQ(I32(core.messenger.sent[5].bytes, 20), 0);
    // A client of the guidance map through the shared memory (destination -2) keeps the screens running.
    MapSubscriptionProbe probe;
    EXPECT_FALSE(probe.GuidanceMapSubscribed());
    SdkCore::GetSubscriptions()->Add({MSG_ID_GuidanceMap, -2});
    EXPECT_TRUE(probe.GuidanceMapSubscribed());

    App_LeaveGuidanceSdk();
    EXPECT_EQ(Guidance_Peers().sendGpsData, nullptr);
    // The option entry outlives the leaving; only its callback is gone.
    EXPECT_EQ(core.options.Find(kSdkMsgGpsRequest)->Callback(), nullptr);
}

// The SDK core starts once per process and stays: in a process of its own, so that the application
// tests after it start their modules afresh.
TEST(AppSdkGuidanceDeathTest, GuidanceHandlersAndPeersGoThroughTheSdk) {
    // The threadsafe style runs the test binary anew for the child instead of going on from a fork
    // of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            JoinAndLeave();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
