// The driver's messages of the Live message list as items: decoded, answered, replied to and removed,
// over the SDK core's own list with a recording messenger standing for the links.
#include "qorapp/qorlivemain/LiveUserMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"
#include "msg/AmicorMessages.h"
#include "msg/MsgText.h"
#include "msg/ReceiveQueue.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts messages on the SDK core's receive list, turns them into items with CreateLiveMessage, and
// checks the decoded fields and the bytes that Respond and SendReply send. The recording messenger
// serves twice: it captures messages the SDK writes, which become test input, and then the answers
// to them. Take empties it after each send, so the next capture is the next message. The list
// belongs to the core and outlives a test, so the fixture empties it before and after each one.
std::string Narrow(const CWideString& w) {
    return w.GetNarrowText() ? w.GetNarrowText() : "";
}

class LiveUserMessagesTest : public ::testing::Test {
protected:
    // Runs once for the suite, and the notifier name is set before the core is referenced.
    static void SetUpTestSuite() {
        testsupport::UseOwnNotifierName();
        SdkCore::Instance().AddRef();
    }
    void SetUp() override {
        list = SdkCore::GetLiveQueue();
        ASSERT_NE(list, nullptr);
        while (list->Count())
            list->RemoveAt(0);
    }
    // The null check matters because TearDown still runs when the assertion in SetUp has failed.
    void TearDown() override {
        while (list && list->Count())
            list->RemoveAt(0);
    }
    Bytes LastSent() { return core.messenger.sent.empty() ? Bytes() : core.messenger.sent.back().bytes; }
    // What a send put out, taken off the recorder.
    Bytes Take(int32_t result) {
        // This check is not fatal, so after a failed send the caller may get an empty vector and
        // should check the size before reading offsets.
        EXPECT_EQ(result, 1);
        Bytes b = LastSent();
        core.messenger.sent.clear();
        return b;
    }
    // Entry 0 of the list as an item.
    LiveMessage* Item(const Bytes& message) {
        // The message goes to the back and the item is made from the last index, so entries left
        // by earlier loop passes do not matter. The caller frees the item with HeapDelete; the
        // list keeps its own entry.
        list->PushBack(message.data(), uint32_t(message.size()));
        return CreateLiveMessage(int32_t(list->Count()) - 1);
    }
    // The sender is at 16, the number at 20, and two counted strings follow. A count includes the
    // terminator, so "hi" is written as 3 and three bytes, while an empty string is a count of 0
    // with no bytes.
    Bytes Extension(const char* name, const char* text, int32_t from, int32_t number) {
        Bytes m(24, 0);
        MsgHeader(MSG_ID_FriendInvitationExtension).Write(m.data());
        msgwire::PutI32(m.data() + 16, from);
        msgwire::PutI32(m.data() + 20, number);
        for (const char* t : {name, text}) {
            // Kept as an offset, not a pointer, because the resize may move the buffer.
            const size_t at = m.size();
            const uint16_t count = *t ? uint16_t(std::strlen(t) + 1) : 0;
            m.resize(at + 2);
            msgwire::PutU16(m.data() + at, count);
            if (count) m.insert(m.end(), t, t + count);
        }
        return m;
    }
    // The bytes come from a real send taken off the recorder, not from a layout written by hand.
    // Button i is labelled "b" plus i and has the value i + 1, so "b3" has value 4.
    Bytes Text(int buttons, int32_t number, int32_t from) {
        TextMsg text;
        SetTextField(text.title, "Service");
        SetTextField(text.body, "Your trip is ready");
        text.reference = number;
        for (int i = 0; i < buttons; ++i)
            text.AddButton(i + 1, ("b" + std::to_string(i)).c_str(), 0);
        Bytes m = Take(text.Send(-1, from));
        return m;
    }

    InstalledCore core;
    // Borrowed from the core and never freed here.
    ReceiveQueue* list = nullptr;
};

TEST_F(LiveUserMessagesTest, AnInvitationReadsAsAFriendRequestAndItsAnswerGoesToTheInviter) {
    // An invitation without text gets a standard sentence as its body; one with text shows that
    // text after the inviter's name.
    for (const auto& [text, body] : {std::pair{"", "<<alice>> has added you as a Trovela Live Friend."},
                                    {"hi", "<<alice>>: hi"}}) {
        LiveMessage* item = Item(Extension("alice", text, 1, 31));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Narrow(item->title), "Friend Request");
        EXPECT_EQ(Narrow(item->body), body);
        EXPECT_EQ(Narrow(item->senderName), "alice");
        ASSERT_EQ(item->ResponseCount(), 2u);
        EXPECT_EQ(Narrow(item->GetResponseText(0)), "Accept");
        EXPECT_EQ(item->ResponseValue(0), 7);
        EXPECT_EQ(item->ResponseValue(1), 8);
        // An index past the last response gives an empty text.
        EXPECT_TRUE(item->GetResponseText(2).IsEmpty());
        const Bytes answer = Take(item->Respond(kLiveResponseAccept));
        ASSERT_EQ(answer.size(), 24u);
        EXPECT_EQ(MsgId(answer.data()), MSG_ID_FriendInvitationResponse);
        // The answer is addressed to the inviter at 8, and carries the accept value 7 at 16 and
        // the invitation's own number at 20.
        EXPECT_EQ(msgwire::GetI32(answer.data() + 8), 1);
        EXPECT_EQ(msgwire::GetI32(answer.data() + 16), 7);
        EXPECT_EQ(msgwire::GetI32(answer.data() + 20), 31);
        EXPECT_EQ(item->answered, 1);
        HeapDelete(item);
    }
}

TEST_F(LiveUserMessagesTest, ATextKeepsFourResponsesAndElevenAnswersWithoutClosingIt) {
    // Six buttons are sent but an item holds four responses, so "b4" and "b5" are dropped and a
    // further AddResponse returns false.
    LiveMessage* item = Item(Text(6, 42, 5));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Narrow(item->title), "Service");
    EXPECT_EQ(item->ResponseCount(), 4u);
    EXPECT_EQ(Narrow(item->GetResponseText(3)), "b3");
    EXPECT_FALSE(item->AddResponse(CWideString(), 9));
    // The keep-open response sends 11 but leaves the item unanswered, which lets the ordinary
    // response 2 follow and close it.
    Bytes response = Take(item->Respond(kLiveResponseKeepOpen));
    ASSERT_EQ(response.size(), kResponseBytes);
    EXPECT_EQ(MsgId(response.data()), MSG_ID_Response);
    // The response names the message it answers by its id at 16 and its reference at 20; the
    // chosen value is at 24.
    EXPECT_EQ(msgwire::GetU32(response.data() + 16), MSG_ID_Text);
    EXPECT_EQ(msgwire::GetI32(response.data() + 20), 42);
    EXPECT_EQ(msgwire::GetI32(response.data() + 24), 11);
    EXPECT_EQ(item->answered, 0);
    response = Take(item->Respond(2));
    EXPECT_EQ(msgwire::GetI32(response.data() + 24), 2);
    EXPECT_EQ(item->answered, 1);
    HeapDelete(item);
}

TEST_F(LiveUserMessagesTest, AFriendTextsAnswerIsTheChosenResponsesTextToItsSender) {
    FriendTextMessage text;
    SetTextField(text.body, "Lunch?");
    text.reference = 4;
    text.AddButton(1, "Yes", 0);
    text.AddButton(2, "No", 0);
    const Bytes received = Take(text.Send(-1, 9));
    LiveMessage* item = Item(received);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sender, 9);
    ASSERT_EQ(item->ResponseCount(), 2u);
    // The argument is the button's value, not its index: value 1 is "Yes", while index 1 would be
    // "No".
    const Bytes answer = Take(item->Respond(1));
    EXPECT_EQ(MsgId(answer.data()), MSG_ID_FriendTextMessage);
    EXPECT_EQ(core.messenger.sent.size(), 0u);
    const int32_t handle = ParseFriendTextMessage(answer.data(), uint32_t(answer.size()));
    char body[16] = {};
    // The starting values differ from the expected 0, 4 and 9, so a field the parser leaves
    // unfilled fails the test.
    int32_t buttons = -1, number = 0, destination = 0;
    FriendTextMessage_GetHeader(handle, nullptr, 0, body, sizeof body, &buttons, &number, nullptr, &destination,
                                nullptr);
    Msg_ParserDelete(handle);
    EXPECT_STREQ(body, "Yes");
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(destination, 9);
    EXPECT_EQ(item->answered, 1);
    HeapDelete(item);
}

TEST_F(LiveUserMessagesTest, ATripIsDecidedByAcceptAndARepliedTripSendsAFriendTextWithItsNumber) {
    // Both kinds of trip take the same path, but the response to a new trip names MSG_ID_Trip,
    // while a friend's trip is answered under its own id.
    for (uint32_t id : {MSG_ID_TripNew, MSG_ID_FriendTrip}) {
        SCOPED_TRACE(id);
        const int32_t handle = Msg_TripLoad(2, 17, id);
        ASSERT_GE(handle, 0);
        Msg_TripAddStop(handle, "Casino", "Place du Casino", "Monaco", "", "98000", "", 43739300, 7427700, 0, "", "",
                        "");
        const Bytes trip = Take(Msg_SendTrip(handle, -1, 6));
        // The handle can go now, because Take has already copied the sent bytes.
        Msg_ParserDelete(handle);
        LiveMessage* item = Item(trip);
        ASSERT_NE(item, nullptr);
        auto* asTrip = dynamic_cast<LiveTripMessage*>(item);
        ASSERT_NE(asTrip, nullptr);
        EXPECT_EQ(item->number, 17);
        EXPECT_EQ(asTrip->stops.Count(), 1u);
        const Bytes response = Take(item->Respond(kLiveResponseAccept));
        EXPECT_EQ(msgwire::GetU32(response.data() + 16), id == MSG_ID_TripNew ? MSG_ID_Trip : id);
        // Accepting marks the trip as decided but not as answered, so a written reply can still
        // follow; that reply is what sets answered.
        EXPECT_EQ(asTrip->decided, 1);
        EXPECT_EQ(item->answered, 0);
        CWideString words;
        words.Assign(u"On my way");
        const Bytes reply = Take(item->SendReply(words));
        EXPECT_EQ(MsgId(reply.data()), MSG_ID_FriendTextMessage);
        // The reply goes back to 6, the sender of the trip, and carries the trip's number 17 so
        // that it can be matched to it.
        EXPECT_EQ(msgwire::GetI32(reply.data() + 8), 6);
        const int32_t parsed = ParseFriendTextMessage(reply.data(), uint32_t(reply.size()));
        int32_t number = 0;
        FriendTextMessage_GetHeader(parsed, nullptr, 0, nullptr, 0, nullptr, &number, nullptr, nullptr, nullptr);
        Msg_ParserDelete(parsed);
        EXPECT_EQ(number, 17);
        EXPECT_EQ(item->answered, 1);
        HeapDelete(item);
    }
}

TEST_F(LiveUserMessagesTest, AnItemRemovesItsOwnEntryWhereverItMovedAndOneOfIndexMinusOneNone) {
    // The texts differ only in their reference number, which is enough to tell their entries
    // apart.
    const Bytes first = Text(0, 1, 5), second = Text(0, 2, 5);
    list->PushBack(first.data(), uint32_t(first.size()));
    list->PushBack(second.data(), uint32_t(second.size()));
    LiveMessage* item = CreateLiveMessage(1);
    ASSERT_NE(item, nullptr);
    // A message put in front makes the item's index stale.
    const Bytes newer = Text(0, 3, 5);
    // The list is now newer, first, second. The item still holds index 1, where "first" now
    // stands, so removal by index alone would take the wrong message.
    list->InsertAt(0, newer.data(), uint32_t(newer.size()));
    item->RemoveFromList();
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_EQ(list->IdAt(0), MSG_ID_Text);
    uint8_t* block = nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        // With false the entry stays in the list; the block is a copy that must be freed on each
        // pass.
        const int32_t n = list->CopyOut(i, &block, false);
        EXPECT_NE(Bytes(block, block + n), second) << "the item's own message went";
        ProgramFree(block);
    }
    item->RemoveFromList();
    EXPECT_EQ(list->Count(), 2u) << "nothing equal left: none removed";
    HeapDelete(item);

    // "first" is still in the list with the same bytes, yet an item of index -1 stands for no
    // entry and removes nothing.
    LiveTextMessage detached(-1);
    detached.Load(first.data(), uint32_t(first.size()));
    detached.RemoveFromList();
    EXPECT_EQ(list->Count(), 2u);
    // A negative index, one past the end and the int32 maximum all give null.
    for (int32_t index : {-1, 50, 2147483647})
        EXPECT_EQ(CreateLiveMessage(index), nullptr) << index;
}

} // namespace

namespace {

// One item that was never in the list is sent once per recipient, in the order they were added;
// the destination is read at offset 8 of each message.
TEST_F(LiveUserMessagesTest, TheFriendsEngineSendsAnItemToEachChosenFriend) {
    AmicorMessaging engine(nullptr);
    engine.AddRecipient(2);
    engine.AddRecipient(5);
    LiveTextMessage text(-1);
    text.body.Assign(u"Lunch?");
    EXPECT_TRUE(engine.SendToRecipients(&text));
    ASSERT_EQ(core.messenger.sent.size(), 2u);
    EXPECT_EQ(msgwire::GetI32(core.messenger.sent[0].bytes.data() + 8), 2);
    EXPECT_EQ(msgwire::GetI32(core.messenger.sent[1].bytes.data() + 8), 5);
}

} // namespace
