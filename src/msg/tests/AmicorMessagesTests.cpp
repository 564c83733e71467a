#include "msg/AmicorMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgControl.h"
#include "msg/tests/RecordingMessenger.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The friend text the object sends, as the recording messenger took it.
Bytes Sent(FriendTextMessage& text, InstalledCore& core, int32_t destination = 7, int32_t source = 3) {
    core.messenger.sent.clear();
    EXPECT_EQ(text.Send(destination, source), 1);
    return core.messenger.sent.empty() ? Bytes() : core.messenger.sent.back().bytes;
}

std::vector<uint32_t> g_notifications;
int32_t RecordNotification(uint32_t id, CEventPayload* payload) {
    if (id == kEventToApplication && payload && payload->kind == kPayloadAppEvent)
        g_notifications.push_back(static_cast<AppEventPayload*>(payload)->code);
    return 0;
}

} // namespace

TEST(FriendTextMessages, AnEmptyTextIsTwentyEightBytesAlwaysAskedToBeAcknowledged) {
    InstalledCore core;
    FriendTextMessage text;
    text.reference = 12;
    const Bytes m = Sent(text, core);
    ASSERT_EQ(m.size(), 28u);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_FriendTextMessage);
    EXPECT_EQ(msgwire::GetI32(m.data() + 4), 3);
    EXPECT_EQ(msgwire::GetI32(m.data() + 8), 7);
    EXPECT_EQ(m[12], 0xFF);
    EXPECT_EQ(msgwire::GetI32(m.data() + 20), 12);
    EXPECT_EQ(msgwire::GetI32(m.data() + 24), -1);

    const int32_t handle = ParseFriendTextMessage(m.data(), uint32_t(m.size()));
    int32_t buttons = -5, number = 0, source = 0, destination = 0, second = 0;
    char t1[8] = "x", t2[8] = "y";
    ASSERT_EQ(FriendTextMessage_GetHeader(handle, t1, sizeof t1, t2, sizeof t2, &buttons, &number, &source,
                                          &destination, &second),
              1);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(source, 3);
    EXPECT_EQ(destination, 7);
    EXPECT_EQ(second, -1);
    EXPECT_STREQ(t1, "");
    char out[16] = "kept";
    int32_t first = 9;
    second = 9;
    EXPECT_EQ(FriendTextMessage_GetButton(handle, 0, out, sizeof out, &first, &second), 0);
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(first, 9);
    Msg_ParserDelete(handle);
    EXPECT_EQ(FriendTextMessage_GetHeader(handle, t1, sizeof t1, t2, sizeof t2, nullptr, nullptr, nullptr, nullptr,
                                          nullptr),
              0);
}

TEST(FriendTextMessages, ButtonsReadBackAndACutOneEndsTheList) {
    InstalledCore core;
    FriendTextMessage text;
    SetTextField(text.title, "alice");
    SetTextField(text.body, "Lunch?");
    text.AddButton(1, "Yes", 10);
    text.AddButton(2, "No", 20);
    const Bytes m = Sent(text, core);
    ASSERT_EQ(m.size(), 28u + 6 + 7 + (10 + 4) + (10 + 3));
    struct Case {
        const char* name;
        uint32_t length;
        int32_t buttons;
    };
    for (const Case& c : {Case{"whole", uint32_t(m.size()), 2}, Case{"the second's text cut", uint32_t(m.size() - 1), 1},
                          Case{"the second's values cut", uint32_t(m.size() - 9), 1},
                          Case{"the numbers cut", 28u + 6 + 7 - 1, 0}}) {
        SCOPED_TRACE(c.name);
        const int32_t handle = ParseFriendTextMessage(m.data(), c.length);
        int32_t buttons = -1;
        char title[4] = {};
        ASSERT_EQ(FriendTextMessage_GetHeader(handle, title, sizeof title, nullptr, 0, &buttons, nullptr, nullptr,
                                              nullptr, nullptr),
                  1);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_STREQ(title, "ali") << "cut to the buffer's size";
        if (c.buttons == 2) {
            char out[8] = {};
            int32_t first = 0, second = 0;
            ASSERT_EQ(FriendTextMessage_GetButton(handle, 1, out, sizeof out, &first, &second), 1);
            EXPECT_STREQ(out, "No");
            EXPECT_EQ(first, 2);
            EXPECT_EQ(second, 20);
        }
        Msg_ParserDelete(handle);
    }
    // Ten thousand buttons are all read, another id none.
    FriendTextMessage many;
    for (int i = 0; i < 10000; ++i)
        many.AddButton(i, "b", 0);
    const Bytes big = Sent(many, core);
    FriendTextMessage back;
    back.Read(big.data(), uint32_t(big.size()));
    EXPECT_EQ(back.buttons.Count(), 10000u);
    Bytes other = big;
    msgwire::PutU32(other.data(), MSG_ID_Text);
    back.Read(other.data(), uint32_t(other.size()));
    EXPECT_EQ(back.buttons.Count(), 0u);
}

TEST(FriendInvitations, AnInvitationByNameCarriesKindOneTheValueAndTwoTexts) {
    InstalledCore core;
    ASSERT_EQ(SendFriendInvitationByName("carol", "hi", 0, 77), 1);
    const Bytes m = core.messenger.sent.back().bytes;
    ASSERT_EQ(m.size(), 27u + 6 + 3);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_FriendInvitationOrigination);
    EXPECT_EQ(core.messenger.sent.back().destination, -1);
    EXPECT_EQ(m[16], 1);
    EXPECT_EQ(msgwire::GetI32(m.data() + 17), 77);
    EXPECT_EQ(msgwire::GetU16(m.data() + 21), 6u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 21 + 8 + 5), 0u) << "an empty third text";
}

TEST(FriendInvitations, TheExtensionReaderFillsOnlyFromAWholeExtension) {
    Bytes extension(24, 0);
    MsgHeader(MSG_ID_FriendInvitationExtension).Write(extension.data());
    msgwire::PutI32(extension.data() + 16, 5);
    msgwire::PutI32(extension.data() + 20, 31);
    for (const char* t : {"alice", "hi"}) {
        const size_t at = extension.size();
        extension.resize(at + 2);
        msgwire::PutU16(extension.data() + at, uint16_t(std::strlen(t) + 1));
        extension.insert(extension.end(), t, t + std::strlen(t) + 1);
    }
    Bytes response(24, 0);
    MsgHeader(MSG_ID_FriendInvitationResponse).Write(response.data());
    struct Case {
        const char* name;
        const Bytes* message;
        uint32_t length;
        int32_t first, second;
        const char* text1;
    };
    for (const Case& c : {Case{"a whole extension", &extension, uint32_t(extension.size()), 5, 31, "alice"},
                          Case{"a response", &response, uint32_t(response.size()), -1, -1, ""},
                          Case{"an extension of 23 bytes", &extension, 23, -1, -1, ""},
                          Case{"its second text cut", &extension, uint32_t(extension.size() - 1), -1, -1, ""}}) {
        SCOPED_TRACE(c.name);
        char t1[16] = "x", t2[16] = "y";
        int32_t first = 0, second = 0;
        ASSERT_EQ(ParseFriendInvitationExtension(c.message->data(), c.length, t1, sizeof t1, t2, sizeof t2, &first,
                                                 &second),
                  1);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_STREQ(t1, c.text1);
    }
    EXPECT_EQ(ParseFriendInvitationExtension(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(AmicorMessageNumber(extension.data(), uint32_t(extension.size())), 31);
}

TEST(AmicorAcknowledgements, AReceivedTextIsAcknowledgedWithItsNumberThenAnnouncedAndAResponseOnlyAnnounced) {
    testsupport::KeepUtilityModuleUp();
    InstalledCore core;
    TextMsg text;
    SetTextField(text.body, "Lunch?");
    text.reference = 42;
    ASSERT_EQ(text.Send(-1, 0), 1);
    const Bytes received = core.messenger.sent.back().bytes;
    Bytes response(kResponseBytes, 0);
    MsgHeader(MSG_ID_Response).Write(response.data());

    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    g_notifications.clear();
    core.messenger.sent.clear();
    bus->SetAppHook(RecordNotification);
    OnQueuedMessage(received.data(), uint32_t(received.size()));
    ASSERT_EQ(core.messenger.sent.size(), 1u) << "acknowledged before it is announced";
    OnQueuedMessage(response.data(), uint32_t(response.size()));
    bus->SetAppHook(nullptr);
    EXPECT_EQ(g_notifications, (std::vector<uint32_t>{kAppNotifySdkQueue, kAppNotifySdkQueue}));
    ASSERT_EQ(core.messenger.sent.size(), 1u) << "a response is not acknowledged";
    const Bytes ack = core.messenger.sent[0].bytes;
    ASSERT_EQ(ack.size(), 20u);
    EXPECT_EQ(MsgId(ack.data()), MSG_ID_AmicorMsgAck);
    EXPECT_EQ(msgwire::GetI32(ack.data() + 16), 42);
    EXPECT_EQ(core.messenger.sent[0].destination, -1);

    // A friend text's number; anything else, or a message that does not read, -1.
    FriendTextMessage friendText;
    friendText.reference = 8;
    const Bytes f = Sent(friendText, core);
    EXPECT_EQ(AmicorMessageNumber(f.data(), uint32_t(f.size())), 8);
    EXPECT_EQ(AmicorMessageNumber(response.data(), uint32_t(response.size())), -1);
    EXPECT_EQ(AmicorMessageNumber(f.data(), 10), -1);
    EXPECT_EQ(SendAmicorMsgAck(f.data(), 15), 0);
}
