#include "msg/MsgControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveMsg/TransportMsgs.h"
#include "RecordingMessenger.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgRecords.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Word(uint32_t id, int32_t source, int32_t destination, int32_t value) {
    WordMsg m;
    m.header = MsgHeader(id, destination);
    m.header.source = source;
    m.value = value;
    Bytes b(20);
    m.Write(b.data(), 20);
    return b;
}

TEST(MsgControl, BuildersWithoutMessengerSendNothing) {
    AbsentMember<MessengerPort> none(SdkCore::SetMessenger);
    EXPECT_EQ(SendUserIds(1, -1, -1, -1, -1, 1), 0);
    EXPECT_EQ(SendDisconnect(-1, -1), 0);
    EXPECT_EQ(SendPing(-1, 0), 0);
    EXPECT_EQ(SendLogin(-1, -1, "a", "b", "c", "d", 1, 1, 2, 0, "p", true, false), 0);
}

TEST(MsgControl, UserIdsAndLogin) {
    InstalledCore core;
    ASSERT_EQ(SendUserIds(int32_t(0x80000065), 3, -1, -1, -1, int32_t(0x80000065)), 1);
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    const Bytes u = core.messenger.sent[0].bytes;
    ASSERT_EQ(u.size(), 44u);
    EXPECT_EQ(msgwire::GetU32(&u[0]), MSG_ID_UserIDs);
    EXPECT_EQ(msgwire::GetI32(&u[20]), int32_t(0x80000065));
    EXPECT_EQ(msgwire::GetI32(&u[24]), 3);
    EXPECT_EQ(msgwire::GetU32(&u[40]), 4u);

    // Without the connection held, the login goes out by destination with source -1.
    ASSERT_EQ(SendLogin(7, 9, "driver", "dev", "", "pw", kLoginTypeNamed, 1, 2, 3, "Linux", true, true), 1);
    const SentMessage l = core.messenger.sent[1];
    EXPECT_EQ(l.destination, 9);
    EXPECT_EQ(l.bytes.size(), kLoginExtFixedBytes + 7 + 4 + 0 + 3 + 6);
    EXPECT_EQ(msgwire::GetI32(&l.bytes[4]), -1);
    core.messenger.heldConnection = 7;
    ASSERT_EQ(SendLogin(7, 9, "driver", "dev", "", "pw", kLoginTypeNamed, 1, 2, 3, "Linux", true, false), 1);
    EXPECT_EQ(core.messenger.sent[2].destination, RecordingMessenger::kOnConnection - 7);
    EXPECT_EQ(msgwire::GetI32(&core.messenger.sent[2].bytes[4]), 7);

    MsgLoginRecord r;
    ASSERT_EQ(ParseLogin(r, l.bytes.data(), uint32_t(l.bytes.size())), 1);
    EXPECT_STREQ(r.screenName, "driver");
    EXPECT_STREQ(r.password, "pw");
    EXPECT_STREQ(r.platformName, "Linux");
    EXPECT_EQ(r.loginFlags, kLoginFlagFeature | kLoginFlagCompression);
    EXPECT_EQ(r.vehicleType, 3);
}

TEST(MsgControl, ParseLoginKindsAndBadInput) {
    LoginMsg basic;
    basic.header.id = MSG_ID_Login;
    const std::string longName(40, 'n');
    SetTextField(basic.screenName, longName.c_str());
    // 15 two-byte letters and a third: the cut at 31 bytes does not split a character.
    SetTextField(basic.loginName,
                 "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                 "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    basic.loginType = kLoginTypeAnonymous;
    basic.loginFlags = 0xFF; // not written for "Login"
    Bytes b(basic.WireSize());
    ASSERT_EQ(basic.Write(b.data(), uint32_t(b.size())), b.size());
    MsgLoginRecord r;
    ASSERT_EQ(ParseLogin(r, b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(std::string(r.screenName), std::string(31, 'n'));
    EXPECT_EQ(std::string(r.loginName).size(), 30u);
    EXPECT_EQ(r.loginFlags, 0u);
    EXPECT_EQ(r.loginType, kLoginTypeAnonymous);

    // Cut anywhere: refused, the header kept when it is there.
    for (size_t n = 0; n < b.size(); ++n) {
        Bytes cut(b.begin(), b.begin() + long(n));
        EXPECT_EQ(ParseLogin(r, cut.data(), uint32_t(n)), 0) << n;
        EXPECT_EQ(r.screenName[0], 0);
    }
    // Another id: only the header.
    const Bytes ping = Word(MSG_ID_Ping, 4, -1, 0);
    EXPECT_EQ(ParseLogin(r, ping.data(), 20), 0);
    EXPECT_EQ(r.header.id, MSG_ID_Ping);
    EXPECT_EQ(r.header.source, 4);
}

TEST(MsgControl, PingIsAnsweredOnceAndRepliesAreNot) {
    InstalledCore core;
    const Bytes request = Word(MSG_ID_Ping, 0, int32_t(0x80000002), kPingRequest);
    OnPingMessage(request.data(), 20);
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    const Bytes reply = core.messenger.sent[0].bytes;
    EXPECT_EQ(core.messenger.sent[0].destination, 0);
    EXPECT_EQ(msgwire::GetI32(&reply[4]), int32_t(0x80000002)); // the request's destination as source
    EXPECT_EQ(msgwire::GetI32(&reply[16]), kPingReply);
    // The reply given back is consumed.
    OnPingMessage(reply.data(), 20);
    EXPECT_EQ(core.messenger.sent.size(), 1u);
    // From a non-zero source to a messenger that queues everything: no answer; short messages: none.
    core.messenger.flags = kMessengerQueueAll;
    const Bytes fromFive = Word(MSG_ID_Ping, 5, -1, kPingRequest);
    OnPingMessage(fromFive.data(), 20);
    OnPingMessage(request.data(), 19);
    EXPECT_EQ(core.messenger.sent.size(), 1u);
    OnPingMessage(request.data(), 20);
    EXPECT_EQ(core.messenger.sent.size(), 2u);
}

TEST(MsgControl, DisconnectClosesOnlyTheConnectionItCameOn) {
    InstalledCore core;
    // The receive path wrote the arriving connection's id into the destination; the value and the
    // forged source are not followed.
    const Bytes all = Word(MSG_ID_Disconnect, int32_t(0x80000003), int32_t(0x80000066), -1);
    EXPECT_EQ(OnDisconnectMessage(all.data(), 20), 0);
    const Bytes other =
        Word(MSG_ID_Disconnect, int32_t(0x80000003), int32_t(0x80000066), int32_t(0x80000003));
    OnDisconnectMessage(other.data(), 20);
    EXPECT_EQ(core.messenger.dropAll, 0);
    EXPECT_EQ(core.messenger.closed, (std::vector<int32_t>{int32_t(0x80000066), int32_t(0x80000066)}));
    OnDisconnectMessage(all.data(), 19);
    core.messenger.listens = false;
    OnDisconnectMessage(all.data(), 20);
    EXPECT_EQ(core.messenger.closed.size(), 2u);
}

TEST(MsgControl, PositionsKeepTheLatestPerSource) {
    InstalledCore core;
    Bytes p1(40), p2(40);
    PositionMsg first(8.0, 47.0, 0, 0, 0, 0), second(9.0, 48.0, 0, 0, 0, 0);
    first.header.source = second.header.source = 3;
    first.Write(p1.data(), 40);
    second.Write(p2.data(), 40);
    EXPECT_EQ(OnPositionMessage(p1.data(), 40), 0); // not acting as client
    core.messenger.flags = kMessengerActAsClient;
    EXPECT_EQ(OnPositionMessage(p1.data(), 40), 1);
    EXPECT_EQ(OnPositionMessage(p2.data(), 40), 1);
    EXPECT_EQ(OnPositionMessage(p2.data(), 39), 0);
    EXPECT_EQ(core.positions.ItemCount(), 1u);
    uint8_t kept[kPositionEntryBytes];
    ASSERT_TRUE(core.positions.Find(3, kept));
    EXPECT_EQ(Bytes(kept, kept + 40), p2);
}

std::vector<uint32_t> g_notifications;
int32_t RecordNotification(uint32_t id, CEventPayload* payload) {
    if (id == kEventToApplication && payload && payload->kind == kPayloadAppEvent)
        g_notifications.push_back(static_cast<AppEventPayload*>(payload)->code);
    return 0;
}

TEST(MsgControl, EachQueuedMessageIsAnnouncedOnce) {
    testsupport::KeepUtilityModuleUp();
    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    bus->SetAppHook(RecordNotification);
    g_notifications.clear();
    const Bytes text = Word(0xF1000502, 1, -1, 0);
    OnQueuedMessage(text.data(), 20);
    OnQueuedMessage(text.data(), 20);
    OnQueuedMessage(text.data(), 0);
    OnQueuedMessage(nullptr, 20);
    bus->SetAppHook(nullptr);
    EXPECT_EQ(g_notifications, (std::vector<uint32_t>{kAppNotifySdkQueue, kAppNotifySdkQueue}));
}

} // namespace
