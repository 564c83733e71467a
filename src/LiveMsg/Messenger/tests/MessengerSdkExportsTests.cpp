// The SDK exports of texts, generic data and fixed messages over real links: what a peer sends short
// never reaches a queue, a text crosses whole, and the compression request reaches the other side.
#include <gtest/gtest.h>

#include "MessengerTestSupport.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgRecords.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgText.h"
#include "msg/SdkCore.h"

using namespace messengertest;

namespace {

class MessengerSdkExportsTest : public MessengerFixture {};

// A navigator and a client messenger, linked.
struct Linked {
    // Members go in reverse order: the accepted link's reference is dropped first, then the client
    // shuts down, then the navigator.
    Side navigator, client;
    RefPtr<MsgConnection> accepted;
    // Brings both ends up in order and returns false at the first step that fails. It returns true
    // only once the navigator's own end of the client's link is logged in and held in accepted.
    bool Link() {
        const uint16_t port = FreePort();
        const ConnectionInfo listen = Description(true, port);
        if (navigator.messenger->StartWith(&listen, 1) != 1) return false;
        // Each try is a real connection, closed again when the probe goes out of scope. The client
        // starts only after one succeeds, so its first connect finds the port listening.
        if (!WaitUntil([&] {
                RawPeer probe;
                return probe.Connect(port);
            }))
            return false;
        const ConnectionInfo connect = Description(false, port);
        if (client.messenger->StartWith(&connect, 1) != 1) return false;
        if (!client.status.WaitFor(kStateLoggedIn)) return false;
        // The client's log-in status says nothing about when the navigator marks its end, so that
        // end is polled for separately.
        return WaitUntil([&] {
            // Slot 0 is the listener, the navigator's single description. A probe's link may still
            // hold a slot, so the client can sit beyond slot 1; the probes never log in, so
            // LoggedIn() picks the right link.
            for (uint32_t slot = 1; slot < 4; ++slot) {
                RefPtr<MsgConnection> c = navigator.messenger->GetConnectionAt(slot);
                if (c && c->LoggedIn()) accepted = std::move(c);
            }
            return bool(accepted);
        });
    }
};

// Copies a queued message and leaves it in the queue, so indexes stay put: reading 0 and then 1
// gives two different messages. A count of zero or less gives empty Bytes.
Bytes Take(ReceiveQueue& queue, int32_t index) {
    uint8_t* block = nullptr;
    const int32_t n = queue.CopyOut(index, &block, false);
    Bytes out(block, block + (n > 0 ? n : 0));
    ProgramFree(block);
    return out;
}

TEST_F(MessengerSdkExportsTest, MessagesShorterThanTheirGettersReadNeverReachTheQueue) {
    RawListener server;
    server.Listen();
    Side side;
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    // The raw peer plays the navigator here. With flag 1 this message alone has to bring the side
    // to logged in, as the peer sends no other answer.
    ASSERT_TRUE(peer.Send(UserIds(0x80000080, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    // The counter belongs to no single messenger, so the test compares against its value before
    // the sends.
    const uint64_t dropped = MsgShortMessagesDropped();
    // Each id is sent one byte under its minimum and then exactly at it: 27 and 28 bytes, 51 and
    // 52.
    ASSERT_TRUE(peer.Send(Message(MSG_ID_Response, 27)));
    ASSERT_TRUE(peer.Send(Message(MSG_ID_PositionReport, 51)));
    ASSERT_TRUE(peer.Send(Message(MSG_ID_Response, 28)));
    ASSERT_TRUE(peer.Send(Message(MSG_ID_PositionReport, 52)));
    // One link keeps its order: once the whole ones are there, the short ones were judged.
    ASSERT_TRUE(WaitUntil([&] { return side.queue.Count() == 2; }));
    EXPECT_EQ(Take(side.queue, 0).size(), 28u);
    EXPECT_EQ(Take(side.queue, 1).size(), 52u);
    EXPECT_EQ(MsgShortMessagesDropped(), dropped + 2);
}

TEST_F(MessengerSdkExportsTest, ATextCrossesWholeAndTheCompressionRequestIsHeard) {
    Linked link;
    ASSERT_TRUE(link.Link());
    if (MsgOptionEntry* e = link.navigator.options.FindOrAdd(MSG_ID_Text)) e->queue = true;
    // The Msg_ calls name no messenger; they send through the one set here, so the client becomes
    // the sender.
    MessengerPort* kept = SdkCore::SetMessenger(link.client.messenger.get());

    const int32_t h = Msg_TextLoad("Stop", "Take the next exit?", 31);
    Msg_TextAddButton(h, 1, "Yes", 10);
    Msg_TextAddButton(h, 2, "No", 20);
    ASSERT_EQ(Msg_SendText(h, -1, -1), 1);
    Msg_ParserDelete(h);
    ASSERT_TRUE(WaitUntil([&] { return link.navigator.queue.Count() >= 1; }));
    const Bytes text = Take(link.navigator.queue, 0);
    ASSERT_GE(text.size(), 16u);
    EXPECT_EQ(msgwire::GetU32(text.data()), MSG_ID_Text);
    // The client's link to the navigator is logged in: no acknowledgement asked.
    EXPECT_EQ(text[12], 0);
    const int32_t r = Msg_TextParse(text.data(), uint32_t(text.size()));
    char title[16], body[32], button[kTextButtonBufferBytes];
    int32_t reference = 0, count = 0, value = 0, tag = 0;
    ASSERT_EQ(Msg_TextGet(r, title, sizeof title, body, sizeof body, &reference, &count, nullptr, nullptr),
              1);
    EXPECT_STREQ(title, "Stop");
    EXPECT_STREQ(body, "Take the next exit?");
    EXPECT_EQ(reference, 31);
    ASSERT_EQ(count, 2);
    // Button indexes start at 0, so index 1 is the second one added: "No", value 2, tag 20.
    ASSERT_EQ(TextMsg::GetButton(r, 1, button, sizeof button, &value, &tag), 1);
    EXPECT_STREQ(button, "No");
    EXPECT_EQ(value, 2);
    EXPECT_EQ(tag, 20);
    Msg_ParserDelete(r);

    // Generic data 19: the navigator compresses what it sends to this client from now on.
    EXPECT_FALSE(link.accepted->PeerWantsCompression());
    // The flag was checked as false just before, so a later true comes from this request. The
    // navigator reads it on another thread, hence the wait.
    ASSERT_EQ(Msg_SendGenericData(kGenericDataCompression, 1, 0, -1), 1);
    EXPECT_TRUE(WaitUntil([&] { return link.accepted->PeerWantsCompression(); }));
    // Put back before link is destroyed, so the SDK core is not left pointing at a messenger that
    // is gone.
    SdkCore::SetMessenger(kept);
}

// Through the client's own queue (-3): 0, 1 and 100 rows of UTF-8 texts come back as they were built.
TEST_F(MessengerSdkExportsTest, GenericInformationRoundTripsThroughTheLocalQueue) {
    // Never started: no connection is needed for the local queue.
    Side side;
    MessengerPort* kept = SdkCore::SetMessenger(side.messenger.get());
    if (MsgOptionEntry* e = side.options.FindOrAdd(MSG_ID_GenericInformation)) e->queue = true;
    for (int32_t rows : {0, 1, 100}) {
        SCOPED_TRACE(rows);
        const int32_t h = Msg_CreateGenericInformation(9);
        for (int32_t i = 0; i < rows; ++i)
            Msg_GenericInformationAddDetail(h, i, -i, 3, 4, 5, 6, "Boulevard d'Italie",
                                            i % 2 ? "Genève" : nullptr);
        ASSERT_EQ(Msg_SendGenericInformation(h, kDestinationLocal, 77), 1);
        Msg_ParserDelete(h);
        // No wait here: the message must already be queued when the send returns.
        ASSERT_EQ(side.queue.Count(), 1u);
        uint8_t* block = nullptr;
        // Passing true takes the message out, so the next round again finds exactly one.
        const int32_t n = side.queue.CopyOut(0, &block, true);
        ASSERT_GT(n, 0);
        const int32_t r = Msg_GenericInformationParse(block, uint32_t(n));
        // The block is freed before any getter runs, so the parsed handle must not depend on it.
        ProgramFree(block);
        uint32_t info = 0;
        // Starts at -1 so that the round with 0 rows fails if the count is never written.
        int32_t count = -1;
        ASSERT_EQ(Msg_GenericInformationGetHeader(r, &info, nullptr, &count), 1);
        EXPECT_EQ(info, 9u);
        ASSERT_EQ(count, rows);
        // Row 3, for example, must give 3, -3 and "Genève"; row 2 was built with a null second
        // text, which reads back as an empty string.
        for (int32_t i = 0; i < rows; ++i) {
            int32_t a = 0, b = 0;
            char t1[32], t2[32];
            ASSERT_EQ(Msg_GenericInformationGetDetails(r, i, &a, &b, nullptr, nullptr, t1, sizeof t1, t2,
                                                       sizeof t2),
                      1);
            EXPECT_EQ(a, i);
            EXPECT_EQ(b, -i);
            EXPECT_STREQ(t1, "Boulevard d'Italie");
            EXPECT_STREQ(t2, i % 2 ? "Genève" : "");
        }
        Msg_ParserDelete(r);
    }
    SdkCore::SetMessenger(kept);
}

} // namespace
