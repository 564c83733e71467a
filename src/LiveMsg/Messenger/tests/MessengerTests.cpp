/*
 * Drives real messengers over sockets and checks what they send, queue and report. A test starts a
 * Side's messenger with one ConnectionInfo and sets another Side, or a raw peer that builds and
 * reads the bytes itself, at the far end. The messenger works in the background, so a test waits
 * on the Side's status record, its queue or a read from the peer before it checks or sends more.
 * Tests of timing put a FakeClock in place first and move it by hand. Ports come from FreePort
 * when the messenger listens and from a RawListener when it connects.
 */
#include "LiveMsg/Messenger/Messenger.h"

#include <ifaddrs.h>

#include "MessengerTestSupport.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "testsupport/FakeClock.h"

using namespace messengertest;

namespace {

class MessengerTest : public MessengerFixture {};

// A raw client of a listening messenger that has read the handshake: its assigned id.
int32_t Handshake(RawPeer& peer, uint16_t port) {
    // Returns 0 for a failure at any stage, which callers use both as an assertion and as a reason
    // to retry while the listener is still starting. The two handshake messages are read here in
    // the order they arrive, so a later read on this peer starts with what follows them.
    if (!peer.Connect(port)) return 0;
    Bytes ids, compression;
    if (!peer.ReadId(MSG_ID_UserIDs, ids)) return 0;
    if (!peer.ReadId(MSG_ID_GenericData, compression)) return 0;
    UserIdsMsg m;
    return m.Read(ids.data(), uint32_t(ids.size())) ? m.assignedId : 0;
}

TEST_F(MessengerTest, TwoMessengersLogInAndTheQueueRecordsTheReceivingConnection) {
    const uint16_t port = FreePort();
    Side navigator, client;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RefPtr<MsgConnection> listener = navigator.messenger->GetConnectionAt(0);
    ASSERT_TRUE(listener);
    EXPECT_EQ(uint32_t(listener->Id()), 0x80000065u);
    // The probe connects and goes away at once, only to show that the listener accepts. It may use
    // up a slot and an id, which is why the checks below search several slots and ask for an id
    // above 0x80000065 instead of exactly 0x80000066.
    ASSERT_TRUE(WaitUntil([&] {
        RawPeer probe;
        return probe.Connect(port);
    }));
    const ConnectionInfo connect = Description(false, port);
    ASSERT_EQ(client.messenger->StartWith(&connect, 1), 1);

    ASSERT_TRUE(client.status.WaitFor(kStateLoggedIn));
    RefPtr<MsgConnection> accepted;
    ASSERT_TRUE(WaitUntil([&] {
        // Slot 0 holds the listener, so accepted connections start at slot 1. Moving the reference
        // out into accepted keeps the connection usable after the lambda has ended.
        for (uint32_t slot = 1; slot < 4; ++slot) {
            RefPtr<MsgConnection> c = navigator.messenger->GetConnectionAt(slot);
            if (c && c->LoggedIn()) accepted = std::move(c);
        }
        return bool(accepted);
    }));
    EXPECT_TRUE(navigator.status.Seen(kStateLoggedIn, accepted->Id()));
    EXPECT_GT(uint32_t(accepted->Id()), 0x80000065u);
    // Both ends know the link by one number: the id the navigator gave the accepted connection is
    // what the client reports as its own.
    EXPECT_EQ(client.messenger->OwnId(), accepted->Id());
    EXPECT_STREQ(accepted->Info().screenName, "Client");
    EXPECT_TRUE(client.messenger->HasServerConnection());

    // Priority: the second message overtakes the first in the navigator's queue.
    Bytes first = Message(kTestId, 24);
    // Bytes 16 to 19 hold a number, 1 here and 2 below, that tells the two otherwise equal
    // messages apart.
    msgwire::PutU32(&first[16], 1);
    ASSERT_EQ(client.messenger->Send(first.data(), 24, -1), 1);
    // The first message must be in the queue before the second is sent; otherwise finding the
    // second in front would not show that it overtook anything.
    ASSERT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 1; }));
    Bytes marker = Message(MSG_ID_PriorityMarker, kPriorityMarkerBytes);
    const int32_t link = client.messenger->OwnId();
    // The marker goes out on the same link just before the message it is meant for. It takes no
    // place in the receiving queue: the count below goes to 2, not 3.
    ASSERT_EQ(client.messenger->SendOnConnection(link, marker.data(), uint32_t(marker.size())), 1);
    Bytes second = first;
    msgwire::PutU32(&second[16], 2);
    ASSERT_EQ(client.messenger->Send(second.data(), 24, -1), 1);
    ASSERT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 2; }));
    // CopyOut returns the message's length and hands over a block that the caller frees with
    // ProgramFree. With false as the last argument the message stays queued: index 1 still finds
    // the first message after index 0 has been copied.
    uint8_t* block = nullptr;
    ASSERT_EQ(navigator.queue.CopyOut(0, &block, false), 24);
    EXPECT_EQ(msgwire::GetU32(block + 16), 2u);
    EXPECT_TRUE(block[13] & MSGFLAG_PRIORITY);
    // The receiving connection is in the destination, the sending link in the source.
    EXPECT_EQ(msgwire::GetI32(block + 8), accepted->Id());
    EXPECT_EQ(msgwire::GetI32(block + 4), accepted->Id());
    ProgramFree(block);
    ASSERT_EQ(navigator.queue.CopyOut(1, &block, false), 24);
    EXPECT_FALSE(block[13] & MSGFLAG_PRIORITY);
    ProgramFree(block);
}

TEST_F(MessengerTest, LocalDestinationNeedsNoConnection) {
    Side side;
    // No StartWith has been called, so the messenger has no connection at all and only the local
    // destination can accept the message.
    Bytes m = Message(kTestId);
    EXPECT_EQ(side.messenger->Send(m.data(), uint32_t(m.size()), kDestinationLocal), 1);
    EXPECT_EQ(side.queue.Count(), 1u);
    // A length of 0 is refused even for the local destination.
    EXPECT_EQ(side.messenger->Send(m.data(), 0, kDestinationLocal), 0);
    EXPECT_EQ(side.messenger->Send(m.data(), uint32_t(m.size()), -1), 0); // nobody takes it
}

TEST_F(MessengerTest, AnUnknownDestinationReachesEveryLoggedInPeerWithItsOwnSource) {
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer a, b, silent;
    int32_t idA = 0, idB = 0;
    // Only the first handshake needs the retry loop. Once it succeeds the listener is known to
    // accept, so the next two peers get a single try.
    ASSERT_TRUE(WaitUntil([&] { return (idA = Handshake(a, port)) != 0; }));
    ASSERT_NE(idB = Handshake(b, port), 0);
    ASSERT_NE(Handshake(silent, port), 0); // never logs in
    ASSERT_TRUE(a.Send(Login("A", "dev-a", "", "", idA)));
    ASSERT_TRUE(b.Send(Login("B", "dev-b", "", "", idB)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, idA));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, idB));

    // 0x12345 matches no id handed out here, so the send goes to both logged-in peers. Each copy
    // carries the id of the connection it travels on as its source: a reads idA and b reads idB
    // from the same call.
    Bytes m = Message(kTestId, 24, 0x12345);
    ASSERT_EQ(navigator.messenger->Send(m.data(), 24, 0x12345), 1);
    Bytes got;
    ASSERT_TRUE(a.ReadId(kTestId, got));
    EXPECT_EQ(Source(got), idA);
    ASSERT_TRUE(b.ReadId(kTestId, got));
    EXPECT_EQ(Source(got), idB);
    // A check that nothing arrives has to wait its time out, so it passes a short limit of 300 to
    // keep the test quick.
    EXPECT_FALSE(silent.ReadId(kTestId, got, 300));
    // Named: only that connection.
    ASSERT_EQ(navigator.messenger->Send(m.data(), 24, idB), 1);
    ASSERT_TRUE(b.ReadId(kTestId, got));
    EXPECT_FALSE(a.ReadId(kTestId, got, 300));
}

TEST_F(MessengerTest, ServerConnectionsTakeOnlyTheirGenericData) {
    RawListener server;
    server.Listen();
    Side side;
    const ConnectionInfo connect = Description(false, server.Port(), kConnectionServer);
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    // The raw peer plays the server: it assigns the id 0x80000070, and the flag of 1 lets the
    // messenger count as logged in without sending a log-in of its own.
    ASSERT_TRUE(peer.Send(UserIds(0x80000070, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    // The order matters. Data id 4 is sent first, so if it were let through it would be the first
    // generic data the peer reads, and the check for 19 below would fail.
    for (int32_t dataId : {4, 19}) {
        Bytes m = GenericData(dataId, 7);
        side.messenger->SendOnConnection(0x80000070, m.data(), uint32_t(m.size()));
    }
    Bytes got;
    ASSERT_TRUE(peer.ReadId(MSG_ID_GenericData, got));
    EXPECT_EQ(msgwire::GetI32(got.data() + 16), 19);
}

TEST_F(MessengerTest, UserIdsWithFlagIsTakenUnansweredAndCompressionFollowsTheAnnouncement) {
    RawListener server;
    server.Listen();
    Side side;
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    // One byte short of the full 44. Its id ends in 71 and that of the complete message in 72, so
    // the own id checked below tells which of the two was taken.
    Bytes shortIds = UserIds(0x80000071, 0);
    shortIds.pop_back();
    ASSERT_TRUE(peer.Send(shortIds)); // 43 bytes: ignored
    ASSERT_TRUE(peer.Send(UserIds(0x80000072, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    EXPECT_EQ(uint32_t(side.messenger->OwnId()), 0x80000072u);

    // The peer has not asked for compression yet, so these 200 bytes must arrive at their full
    // size.
    Bytes plain = Message(kTestId, 200);
    ASSERT_EQ(side.messenger->Send(plain.data(), 200, -1), 1);
    Bytes got;
    // ReadNotPing hands back the first message that is no ping. A log-in sent in answer to the
    // user ids would turn up here in place of the test message.
    ASSERT_TRUE(peer.ReadNotPing(got));
    EXPECT_EQ(msgwire::GetU32(got.data()), kTestId); // no log-in came first
    EXPECT_EQ(got.size(), 200u);

    ASSERT_TRUE(peer.Send(GenericData(kGenericDataCompression, 1)));
    // Once the announcement is read, what follows goes compressed.
    ASSERT_TRUE(WaitUntil([&] {
        RefPtr<MsgConnection> c = side.messenger->GetConnectionAt(0);
        return c && c->PeerWantsCompression();
    }));
    ASSERT_EQ(side.messenger->Send(plain.data(), 200, -1), 1);
    ASSERT_TRUE(peer.ReadNotPing(got));
    // Byte 13 of the header holds the flags; the compressed flag tells the receiver that the body
    // must be unpacked.
    EXPECT_TRUE(got[13] & MSGFLAG_COMPRESSED);
    EXPECT_LT(got.size(), 200u);
}

// The client's exports over this messenger, as the SDK core's.
TEST_F(MessengerTest, ThePriorityExportMarksOnlyTheNextRequest) {
    RawListener server;
    server.Listen();
    Side side;
    // The exported functions work on the messenger set in the SDK core, not on one passed to them.
    // The previous one is kept and put back at the end, because this one is gone once side is
    // destroyed.
    MessengerPort* kept = SdkCore::SetMessenger(side.messenger.get());
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    ASSERT_TRUE(peer.Send(UserIds(0x80000075, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    // A request to the local destination lands in the program's own queue and never reaches the
    // peer, so the first message the peer reads below is the later request.
    EXPECT_EQ(Msg_RequestVersionInfo(kDestinationLocal), 1);
    EXPECT_EQ(side.queue.IdAt(0), MSG_ID_VersionInfo);
    // This sends nothing by itself: it marks the next request, and that request uses the mark up.
    // Of the two that follow, the version request carries the flag and the routing profile request
    // does not.
    EXPECT_EQ(Msg_SendPriorityMessage(), 1);
    EXPECT_EQ(Msg_RequestVersionInfo(-1), 1);
    EXPECT_EQ(Msg_RequestRoutingProfile(-1), 1);
    Bytes got;
    ASSERT_TRUE(peer.ReadNotPing(got));
    EXPECT_EQ(msgwire::GetU32(got.data()), MSG_ID_VersionInfo); // the marker itself never travels
    EXPECT_EQ(got.size(), 16u);
    EXPECT_TRUE(got[13] & MSGFLAG_PRIORITY);
    ASSERT_TRUE(peer.ReadNotPing(got));
    EXPECT_EQ(msgwire::GetU32(got.data()), MSG_ID_RequestRoutingProfile);
    EXPECT_FALSE(got[13] & MSGFLAG_PRIORITY);
    SdkCore::SetMessenger(kept);
}

TEST_F(MessengerTest, KeepAlivePingsTwiceThenCloses) {
    // Declared before the Side, so the clock is in place when the messenger starts and is
    // destroyed after it.
    testsupport::FakeClock clock;
    RawListener server;
    server.Listen();
    Side side;
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    ASSERT_TRUE(peer.Send(UserIds(0x80000073, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    // Drops the states recorded during log-in; otherwise the connected state looked for below
    // could be one left over from the start.
    side.status.Clear();
    Bytes got;
    // The peer stays silent from here on. The first period of silence brings a ping and leaves the
    // state alone, the second brings another ping and falls back to connected, and the third
    // closes the link. Reading each ping before moving the clock again makes sure the step has
    // been carried out.
    clock.Advance(kPingSilenceMs);
    ASSERT_TRUE(peer.ReadId(MSG_ID_Ping, got));
    EXPECT_FALSE(side.status.Seen(kStateConnected));
    clock.Advance(kPingSilenceMs);
    ASSERT_TRUE(peer.ReadId(MSG_ID_Ping, got));
    EXPECT_TRUE(side.status.WaitFor(kStateConnected));
    EXPECT_FALSE(side.status.Seen(kStateDisconnected));
    clock.Advance(kPingSilenceMs);
    EXPECT_TRUE(side.status.WaitFor(kStateDisconnected));
    EXPECT_TRUE(peer.Closed());
}

TEST_F(MessengerTest, TheListenerKeepsASilentAcceptedConnection) {
    testsupport::FakeClock clock;
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer peer;
    int32_t id = 0;
    ASSERT_TRUE(WaitUntil([&] { return (id = Handshake(peer, port)) != 0; }));
    ASSERT_TRUE(peer.Send(Login("A", "dev-a", "", "", id)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, id));
    // This is longer than the silence after which a connecting side gives up. The accepting side
    // does not close such a link, so the message sent next must still arrive.
    clock.Advance(kCloseSilenceMs + kPingSilenceMs);
    // Still served.
    ASSERT_TRUE(peer.Send(Message(kTestId)));
    EXPECT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 1; }));
    EXPECT_FALSE(navigator.status.Seen(kStateDisconnected, id));
}

TEST_F(MessengerTest, AnAcknowledgedMessageSentWhileDownGoesOutAtTheScanAndLeavesOnItsAck) {
    testsupport::FakeClock clock;
    RawListener server; // bound, not listening yet: connects are refused
    Side side;
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    Bytes m = Message(kTestId, 24);
    // Byte 12 asks for an acknowledgement. That is what makes the messenger keep the message while
    // the link is down, so Send returns 1 although nothing can go out yet.
    m[12] = kAckWanted;
    ASSERT_EQ(side.messenger->Send(m.data(), 24, -1), 1);
    ASSERT_TRUE(WaitUntil([&] { return side.messenger->Acks().Count() == 1; }));

    server.Listen();
    // Listening alone is not enough: the messenger waits out its pause after the refused connect,
    // and with the fake clock that pause ends only when the test moves the time.
    clock.Advance(kReconnectWaitMs);
    RawPeer peer(server.Accept());
    ASSERT_GE(peer.Socket(), 0);
    ASSERT_TRUE(peer.Send(UserIds(0x80000074, 1)));
    ASSERT_TRUE(side.status.WaitFor(kStateLoggedIn));
    Bytes got;
    // Logging in does not send the kept message; only the resend scan, reached by the next move of
    // the clock, does.
    EXPECT_FALSE(peer.ReadId(kTestId, got, 300)); // not before the scan
    clock.Advance(kAckResendMs);
    ASSERT_TRUE(peer.ReadId(kTestId, got));
    EXPECT_EQ(got[12], 1); // sequence 0 + 1
    // The acknowledgement repeats the sequence byte and the source exactly as received. The
    // messenger then matches it to the kept message and drops that from its list.
    WordMsg ack = MakeAckMsg(got[12], Source(got));
    Bytes ackBytes(kAckBytes);
    ack.Write(ackBytes.data(), kAckBytes);
    ASSERT_TRUE(peer.Send(ackBytes));
    EXPECT_TRUE(WaitUntil([&] { return side.messenger->Acks().Count() == 0; }));
}

TEST_F(MessengerTest, LogInsAreCheckedAndAnIdentityKeepsOneConnection) {
    const uint16_t port = FreePort();
    Side navigator;
    ConnectionInfo listen = Description(true, port);
    // The name and password set on the listening side are what it checks every log-in against.
    ConnectionInfo_SetText(listen.loginName, "fleet");
    ConnectionInfo_SetText(listen.password, "s3cret");
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);

    RawPeer wrong;
    int32_t id = 0;
    ASSERT_TRUE(WaitUntil([&] { return (id = Handshake(wrong, port)) != 0; }));
    ASSERT_TRUE(wrong.Send(Login("A", "dev-a", "fleet", "guess", id)));
    EXPECT_TRUE(wrong.Closed());
    EXPECT_FALSE(navigator.status.Seen(kStateLoggedIn, id));

    RawPeer first, impostor, second;
    const int32_t firstId = Handshake(first, port);
    ASSERT_TRUE(first.Send(Login("A", "dev-a", "fleet", "s3cret", firstId)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, firstId));
    // The same identity without the password drops nobody.
    const int32_t impostorId = Handshake(impostor, port);
    ASSERT_TRUE(impostor.Send(Login("A", "dev-a", "fleet", "nope", impostorId)));
    EXPECT_TRUE(impostor.Closed());
    EXPECT_FALSE(first.Closed(300));
    // Logged in, it takes the older one's place.
    const int32_t secondId = Handshake(second, port);
    // The same identity with the right password replaces the older connection: first is closed and
    // second stays open.
    ASSERT_TRUE(second.Send(Login("A", "dev-a", "fleet", "s3cret", secondId)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, secondId));
    EXPECT_TRUE(first.Closed());
    EXPECT_FALSE(second.Closed(300));
}

TEST_F(MessengerTest, BeforeItsLogInAPeerGetsOnlyTheHandshake) {
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer peer;
    int32_t id = 0;
    ASSERT_TRUE(WaitUntil([&] { return (id = Handshake(peer, port)) != 0; }));
    Bytes m = Message(kTestId);
    // Sent between the handshake and the log-in, this message is dropped, not kept for later.
    ASSERT_TRUE(peer.Send(m));
    Bytes disconnect(kDisconnectBytes);
    // A disconnect request before the log-in is ignored as well: the log-in that follows on the
    // same connection still succeeds.
    MakeDisconnectMsg(-1, -1).Write(disconnect.data(), kDisconnectBytes);
    ASSERT_TRUE(peer.Send(disconnect));
    ASSERT_TRUE(peer.Send(Login("A", "dev-a", "", "", id)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, id));
    // One connection delivers its bytes in order, so once the log-in has been seen the earlier
    // message has been dealt with and an empty queue is a firm result.
    EXPECT_EQ(navigator.queue.Count(), 0u);
    ASSERT_TRUE(peer.Send(m));
    EXPECT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 1; }));
}

TEST_F(MessengerTest, BrokenFramesCloseOnlyTheirConnection) {
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer good, bad;
    int32_t goodId = 0;
    ASSERT_TRUE(WaitUntil([&] { return (goodId = Handshake(good, port)) != 0; }));
    ASSERT_TRUE(good.Send(Login("G", "dev-g", "", "", goodId)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, goodId));
    ASSERT_NE(Handshake(bad, port), 0);
    const uint8_t garbage[12] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8};
    // These bytes form no valid message. The peer sends nothing more and does not hang up itself,
    // so the close checked next must be the messenger's answer to them.
    ASSERT_TRUE(bad.WriteRaw(garbage, sizeof garbage));
    EXPECT_TRUE(bad.Closed());
    Bytes m = Message(kTestId);
    ASSERT_TRUE(good.Send(m));
    EXPECT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 1; }));
}

TEST_F(MessengerTest, APingFloodLeavesOtherConnectionsServed) {
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer flood, other;
    int32_t floodId = 0;
    ASSERT_TRUE(WaitUntil([&] { return (floodId = Handshake(flood, port)) != 0; }));
    const int32_t otherId = Handshake(other, port);
    ASSERT_TRUE(other.Send(Login("O", "dev-o", "", "", otherId)));
    ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, otherId));
    Bytes ping(kPingBytes);
    // The flooding peer has finished the handshake but never logs in, so this also covers traffic
    // from a link that is not yet entitled to anything.
    MakePingMsg(-1).Write(ping.data(), kPingBytes);
    std::thread flooding([&] {
        // A failed send ends the loop early, so the test does not depend on whether the messenger
        // keeps the flooding link or closes it.
        for (int i = 0; i < 5000; ++i)
            if (!flood.Send(ping)) break;
    });
    Bytes m = Message(kTestId);
    ASSERT_TRUE(other.Send(m));
    EXPECT_TRUE(WaitUntil([&] { return navigator.queue.Count() == 1; }));
    // The flood must not hold up the other direction either: a message to the logged-in peer has
    // to go out while pings are still coming in.
    ASSERT_EQ(navigator.messenger->Send(m.data(), 24, otherId), 1);
    Bytes got;
    EXPECT_TRUE(other.ReadId(kTestId, got));
    flooding.join();
}

// Logged-in links keep their slots; those still waiting to log in take at most their share, the newest
// in place of the oldest, and a full table of logged-in links refuses the next peer at once.
TEST_F(MessengerTest, AHundredConnectionsAtOnceFillTheTableAndNoMore) {
    const uint16_t port = FreePort();
    Side navigator;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    std::vector<std::unique_ptr<RawPeer>> peers;
    const uint32_t loggedIn = kMaxConnections - 1; // the listener holds one slot
    for (uint32_t i = 0; i < loggedIn; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        int32_t id = 0;
        ASSERT_TRUE(WaitUntil([&] { return (id = Handshake(*peers.back(), port)) != 0; })) << i;
        // Each peer needs its own device name. With the same name and the same device, every
        // log-in would take the place of the one before and the table would never fill.
        const std::string device = "dev-" + std::to_string(i);
        ASSERT_TRUE(peers.back()->Send(Login("A", device.c_str(), "", "", id)));
        ASSERT_TRUE(navigator.status.WaitFor(kStateLoggedIn, id)) << i;
    }
    EXPECT_EQ(navigator.messenger->LiveConnections(), kMaxConnections);
    for (int i = 0; i < 36; ++i) {
        RawPeer late;
        // The connect itself succeeds even when the table is full, because the listener first
        // accepts the socket and then closes it. The refusal therefore shows as a close, not as a
        // failed connect.
        ASSERT_TRUE(late.Connect(port));
        EXPECT_TRUE(late.Closed()) << i;
    }
    EXPECT_EQ(navigator.messenger->LiveConnections(), kMaxConnections); // none was displaced
}

TEST_F(MessengerTest, TheDefaultListenerTakesNoConnectionFromAnotherAddress) {
    char other[INET_ADDRSTRLEN] = {};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface may have no address at all, so the null check must come before the
            // family is read. Only IPv4 addresses are of use here.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            const in_addr address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
            if ((ntohl(address.s_addr) >> 24) == 127) continue;
            inet_ntop(AF_INET, &address, other, sizeof other);
            break;
        }
        freeifaddrs(list);
    }
    if (other[0] == 0) GTEST_SKIP() << "no address besides loopback";
    const uint16_t port = FreePort();
    Side navigator;
    ConnectionInfo listen = Description(true, port);
    // An empty address selects the default, which listens on loopback only.
    listen.address[0] = 0;
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    RawPeer local;
    // The local handshake shows that the listener is up, so the failed connect below is due to the
    // address and not to a late start.
    ASSERT_TRUE(WaitUntil([&] { return Handshake(local, port) != 0; }));
    RawPeer outside;
    EXPECT_FALSE(outside.Connect(port, other));
}

TEST_F(MessengerTest, ThePortSwapsToTheAlternativeAfter360Attempts) {
    testsupport::FakeClock clock;
    // Both ports are bound, but only the alternative listens, so each connect to the first is
    // refused at once.
    RawListener refusing, alternative;
    alternative.Listen();
    Side side;
    ConnectionInfo connect = Description(false, refusing.Port());
    connect.port2 = alternative.Port();
    ASSERT_EQ(side.messenger->StartWith(&connect, 1), 1);
    RefPtr<MsgConnection> c = side.messenger->GetConnectionAt(0);
    ASSERT_TRUE(c);
    // Attempt n + 1 follows the n-th failed one's wait of a second; after 361 failures the port swaps.
    for (int32_t failed = 1; failed <= kPortSwapAttempts + 1; ++failed) {
        // Wait until the messenger sleeps for its next attempt before moving the clock. Moving it
        // earlier would let the new pause begin from the later time, and the loop would lose count
        // of the attempts.
        ASSERT_TRUE(clock.WaitForSleeperUntil(uint64_t(clock.NowMs()) + kReconnectWaitMs)) << failed;
        // A limit of 0 looks without waiting; -1 means that no connect has reached the alternative
        // port yet. The last pass is number 361, and its move of the clock starts attempt 362, the
        // first on the new port.
        ASSERT_EQ(alternative.Accept(0), -1) << failed;
        clock.Advance(kReconnectWaitMs);
    }
    RawPeer peer(alternative.Accept());
    EXPECT_GE(peer.Socket(), 0);
    // The swap changes the connection's own description, so Info shows the port now in use.
    EXPECT_EQ(c->Info().port, alternative.Port());
}

TEST_F(MessengerTest, DescriptionsComeFromTheSettingsAndIndexTwoEndsTheList) {
    ConnectionInfo info;
    ASSERT_TRUE(ConnectionInfo_Read(info, 1, false));
    // Index 1 is the SDK connection as the settings give it before the test changes anything.
    EXPECT_EQ(info.port, 9878);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.connectionType, kConnectionSdk);
    EXPECT_FALSE(info.listen);
    EXPECT_EQ(info.loginType, kLoginTypeAnonymous);
    EXPECT_EQ(info.deviceType, kDevicePocket);
    EXPECT_STREQ(info.screenName, "My Trovela");
    EXPECT_EQ(info.roles, kRoleClient);
    EXPECT_TRUE(info.featureFlag);
    EXPECT_FALSE(ConnectionInfo_Read(info, 2, false));
    ASSERT_TRUE(ConnectionInfo_Read(info, 0, true));
    EXPECT_EQ(info.loginType, kLoginTypeNamed);
    EXPECT_EQ(info.port2, 80);

    // The section name ends in the index, so a user value stored in ConnectionInfo1 shows at the
    // next read of index 1. ConnectionInfo_Read looks the settings up anew each time.
    ASSERT_EQ(Config_SetUserInt("ConnectionInfo1", "ListenForSockets", 1), 1);
    ASSERT_EQ(Config_SetUserString("ConnectionInfo1", "CommProtocol", "udp"), 1);
    ASSERT_TRUE(ConnectionInfo_Read(info, 1, false));
    EXPECT_TRUE(info.listen);
    EXPECT_EQ(info.protocol, kConnectionUdp);

    // The two sections exclude each other: turning the server connections on enables section 0 and
    // disables section 1.
    SetServerConnectionsEnabled(true);
    EXPECT_EQ(GetConfigStore()->GetInt("ConnectionInfo0", "Enabled"), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("ConnectionInfo1", "Enabled"), 0);
}

} // namespace
