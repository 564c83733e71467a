// The navigator's SDK listener against peers on the same machine that do not play by the rules. The
// navigator runs as it is installed: description 0 its live server (a connecting link, here to a port
// nobody listens on), description 1 the SDK listener with a login name and password.
#include <unistd.h>

#include <string>

#include "LiveMsg/Messenger/Messenger.h"
#include "MessengerTestSupport.h"
#include "msg/SdkCore.h"
#include "commio/SocketConnection.h"
#include "config/ConfigModule.h"
#include "dqorutil/CWideString.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FakeClock.h"

using namespace messengertest;

namespace {

constexpr const char* kLoginName = "fleet";
constexpr const char* kPassword = "s3cret";
constexpr int kShortMs = 300;

class MessengerListenerTest : public MessengerFixture {};

struct Navigator {
    Navigator() {
        ConnectionInfo d[2] = {Description(false, m_liveServer.Port(), kConnectionServer), Description(true, port)};
        ConnectionInfo_SetText(d[1].loginName, kLoginName);
        ConnectionInfo_SetText(d[1].password, kPassword);
        EXPECT_EQ(side.messenger->StartWith(d, 2), 2);
        listener = side.messenger->GetConnectionAt(1);
        // Linked once the accept server takes connections.
        EXPECT_TRUE(WaitUntil([&] {
            RawPeer probe;
            return probe.Connect(port);
        }));
    }
    Messenger& M() { return *side.messenger; }

    const RawListener m_liveServer; // bound, never listening: the live link keeps trying
    const uint16_t port = FreePort();
    Side side;
    RefPtr<MsgConnection> listener;
};

// A raw client that read its handshake: the id it was given, 0 when refused.
int32_t Handshake(RawPeer& peer, uint16_t port, int timeoutMs = kWaitMs) {
    if (!peer.Connect(port)) return 0;
    Bytes ids;
    if (!peer.ReadId(MSG_ID_UserIDs, ids, timeoutMs)) return 0;
    UserIdsMsg m;
    return m.Read(ids.data(), uint32_t(ids.size())) ? m.assignedId : 0;
}

// Every message until the peer closes the stream (or the wait runs out).
std::vector<Bytes> ReadToTheEnd(RawPeer& peer) {
    std::vector<Bytes> all;
    Bytes m;
    while (peer.Read(m))
        all.push_back(m);
    return all;
}

bool Has(const std::vector<Bytes>& messages, uint32_t id) {
    for (const Bytes& m : messages)
        if (m.size() >= kMsgHeaderBytes && msgwire::GetU32(m.data()) == id) return true;
    return false;
}

// Login refused: the link closes without a log-in; let in: state 1 for it.
bool LogsIn(Navigator& nav, RawPeer& peer, const char* password) {
    const int32_t id = Handshake(peer, nav.port);
    if (id == 0 || !peer.Send(Login("A", "dev-a", kLoginName, password, id))) return false;
    return nav.side.status.WaitFor(kStateLoggedIn, id, password == std::string(kPassword) ? kWaitMs : kShortMs);
}

TEST_F(MessengerListenerTest, TheLoginHoldsAfterABroadcastAndAPrune) {
    testsupport::FakeClock clock;
    Navigator nav;
    ASSERT_TRUE(nav.listener && nav.listener->IsListener());
    RawPeer good;
    ASSERT_TRUE(LogsIn(nav, good, kPassword));
    // What a setting's answer or a trip's result did: a message to every client.
    Bytes broadcast = GenericData(18, 1);
    EXPECT_EQ(nav.M().Send(broadcast.data(), uint32_t(broadcast.size()), -1), 1);
    Bytes got;
    ASSERT_TRUE(good.ReadId(MSG_ID_GenericData, got));
    const uint32_t prunes = nav.M().Prunes();
    clock.Advance(kPruneEveryMs);
    ASSERT_TRUE(WaitUntil([&] { return nav.M().Prunes() > prunes; }));

    EXPECT_TRUE(nav.listener->Alive());
    EXPECT_EQ(nav.M().GetConnectionAt(1).Get(), nav.listener.Get());
    RawPeer wrong, none, right;
    EXPECT_FALSE(LogsIn(nav, wrong, "guess"));
    EXPECT_TRUE(wrong.Closed());
    EXPECT_FALSE(LogsIn(nav, none, ""));
    EXPECT_TRUE(LogsIn(nav, right, kPassword));
    // An accepted link is answered as one: a message to its id reaches it.
    Bytes m = Message(kTestId);
    ASSERT_TRUE(right.Send(m));
    EXPECT_TRUE(WaitUntil([&] { return nav.side.queue.Count() == 1; }));
}

TEST_F(MessengerListenerTest, AHundredShortVisitsLeaveTheTableAsItWas) {
    testsupport::FakeClock clock; // no prune runs: each slot is freed by its own link's end
    Navigator nav;
    Bytes broadcast = GenericData(18, 1);
    nav.M().Send(broadcast.data(), uint32_t(broadcast.size()), -1);
    const uint32_t before = 2; // the live link and the listener
    ASSERT_TRUE(WaitUntil([&] { return nav.M().LiveConnections() == before; }));
    for (int visit = 0; visit < 100; ++visit) {
        RawPeer peer;
        if (visit % 2 == 0)
            ASSERT_TRUE(LogsIn(nav, peer, kPassword)) << visit;
        else
            ASSERT_NE(Handshake(peer, nav.port), 0) << visit;
    }
    EXPECT_TRUE(WaitUntil([&] { return nav.M().LiveConnections() == before; }));
    EXPECT_EQ(nav.M().GetConnectionAt(1).Get(), nav.listener.Get());
    // Nothing tries to reach the clients that left.
    EXPECT_EQ(nav.M().LiveConnections(), before);
}

TEST_F(MessengerListenerTest, UserIdsFromAPeerThatDidNotLogInGetsNothing) {
    Navigator nav;
    const int32_t ownId = nav.M().OwnId();
    RawPeer peer;
    const int32_t id = Handshake(peer, nav.port);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(peer.Send(UserIds(0x12345, 0)));
    ASSERT_TRUE(peer.Send(Message(kTestId)));
    // Its log-in refused, the link closes: everything before it was taken (or not) by then.
    ASSERT_TRUE(peer.Send(Login("A", "dev-a", kLoginName, "guess", id)));
    const std::vector<Bytes> answers = ReadToTheEnd(peer);
    EXPECT_FALSE(Has(answers, MSG_ID_LoginExt));
    EXPECT_FALSE(Has(answers, MSG_ID_Login));
    EXPECT_FALSE(nav.side.status.Seen(kStateLoggedIn));
    EXPECT_EQ(nav.M().OwnId(), ownId);
    EXPECT_EQ(nav.side.queue.Count(), 0u);
}

TEST_F(MessengerListenerTest, APingBeforeTheLogInIsAnsweredToItsSenderOnly) {
    Navigator nav;
    MessengerPort* kept = SdkCore::SetMessenger(nav.side.messenger.get());
    RawPeer victim, pinger;
    ASSERT_TRUE(LogsIn(nav, victim, kPassword));
    RefPtr<MsgConnection> victimLink;
    for (uint32_t slot = 0; slot < kMaxConnections && !victimLink; ++slot)
        if (RefPtr<MsgConnection> c = nav.M().GetConnectionAt(slot); c && c->Accepted() && c->LoggedIn())
            victimLink = std::move(c);
    ASSERT_TRUE(victimLink);
    const int32_t pingerId = Handshake(pinger, nav.port);
    ASSERT_NE(pingerId, 0);
    Bytes ping(kPingBytes);
    WordMsg request = MakePingMsg(-1);
    request.header.source = victimLink->Id(); // a forged sender
    request.Write(ping.data(), kPingBytes);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(pinger.Send(ping));
    Bytes got;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pinger.ReadId(MSG_ID_Ping, got)) << i;
        EXPECT_EQ(msgwire::GetI32(got.data() + 8), pingerId);
    }
    EXPECT_FALSE(victim.ReadId(MSG_ID_Ping, got, kShortMs));
    SdkCore::SetMessenger(kept);
}

TEST_F(MessengerListenerTest, SeventyIdleLinksLeaveRoomForAClientAndGoAtTheirDeadline) {
    testsupport::FakeClock clock;
    Navigator nav;
    // One after the other, each taken in before the next comes: the listener's backlog of five
    // would otherwise make the kernel hold the late ones back for seconds.
    const size_t known = nav.side.status.Connections(kStateConnected);
    std::vector<std::unique_ptr<RawPeer>> idle;
    const uint8_t start[4] = {0xF1, 0xFF, 0xFF, 0xF1}; // half a frame header, never finished
    for (size_t i = 0; i < 70; ++i) {
        idle.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(idle.back()->Connect(nav.port));
        ASSERT_TRUE(idle.back()->WriteRaw(start, sizeof start));
        ASSERT_TRUE(WaitUntil([&] { return nav.side.status.Connections(kStateConnected) > known + i; }));
    }
    RawPeer good;
    ASSERT_TRUE(LogsIn(nav, good, kPassword));
    EXPECT_LE(nav.M().LiveConnections(), 2u + 1u + kMostWaitingLinks);
    clock.Advance(kLoginDeadlineMs);
    for (auto& p : idle)
        EXPECT_TRUE(p->Closed());
    EXPECT_TRUE(WaitUntil([&] { return nav.M().LiveConnections() == 3u; }));
    EXPECT_FALSE(good.Closed(kShortMs));
    ASSERT_TRUE(good.Send(Message(kTestId)));
    EXPECT_TRUE(WaitUntil([&] { return nav.side.queue.Count() == 1; }));
}

// Whatever it stated, sends up to a mebibyte of it (the chunk sixteen times) without waiting; false
// once the peer is gone.
bool Flood(RawPeer& peer, const uint8_t* header, size_t headerBytes, const std::vector<uint8_t>& chunk) {
    if (!peer.WriteRaw(header, headerBytes)) return false;
    for (int i = 0; i < 16; ++i)
        if (send(peer.Socket(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
    return true;
}

uint64_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

TEST_F(MessengerListenerTest, OversizeFramesBeforeTheLogInTakeNoMemory) {
    Navigator nav;
    RawPeer warm;
    ASSERT_TRUE(LogsIn(nav, warm, kPassword));
    const std::vector<uint8_t> chunk(64 * 1024, 0x5A); // the test's own bytes, made before measuring
    const uint64_t before = ResidentBytes();
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 62; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_NE(Handshake(*peers.back(), nav.port), 0) << i;
        uint8_t header[kFragmentFrameHeaderBytes];
        FrameHeader h;
        if (i % 2 == 0) {
            h.length = kMaxSdkMessageBytes; // one whole message of the cap
        } else {
            h.magic = kFragmentFrameMagic; // the first fragment of one
            h.total = kMaxSdkMessageBytes;
            h.length = kFrameDataBytes;
            h.count = uint16_t((kMaxSdkMessageBytes + kFrameDataBytes - 1) / kFrameDataBytes);
        }
        Flood(*peers.back(), header, EncodeFrameHeader(h, header), chunk);
    }
    for (auto& p : peers)
        EXPECT_TRUE(p->Closed());
    const uint64_t after = ResidentBytes();
    EXPECT_LT(after, before + 8u * 1024u * 1024u) << before << " -> " << after;
    EXPECT_EQ(SocketConnection::ReceivingBytesAll(), 0u);
    // The client that logged in still sends a large message.
    Bytes large = Message(kTestId, 64 * 1024);
    ASSERT_TRUE(warm.Send(large));
    EXPECT_TRUE(WaitUntil([&] { return nav.side.queue.Count() == 1; }));
}

TEST_F(MessengerListenerTest, ALinkClosedRightAfterItsLogInWaitsLongerEachTime) {
    testsupport::FakeClock clock;
    RawListener server;
    server.Listen();
    Side client;
    const ConnectionInfo connect = Description(false, server.Port());
    ASSERT_EQ(client.messenger->StartWith(&connect, 1), 1);
    // The peer takes the log-in and closes the link, as a navigator refusing it does.
    auto refuse = [&](int socket) {
        RawPeer peer(socket);
        Bytes login;
        return socket >= 0 && peer.Send(UserIds(0x80000070)) && peer.ReadId(MSG_ID_LoginExt, login);
    };
    ASSERT_TRUE(refuse(server.Accept()));
    // Asleep on the clock for the first wait, not connecting again.
    ASSERT_TRUE(clock.WaitForSleeperUntil(uint64_t(clock.NowMs()) + kReconnectWaitMs));
    EXPECT_EQ(server.Accept(kShortMs), -1) << "came back at once";
    clock.Advance(kReconnectWaitMs);
    ASSERT_TRUE(refuse(server.Accept()));
    ASSERT_TRUE(clock.WaitForSleeperUntil(uint64_t(clock.NowMs()) + 2 * kReconnectWaitMs));
    clock.Advance(kReconnectWaitMs);
    EXPECT_EQ(server.Accept(kShortMs), -1) << "waited no longer the second time";
    clock.Advance(kReconnectWaitMs);
    RawPeer kept(server.Accept());
    ASSERT_GE(kept.Socket(), 0);
}

// sdkclient with a login in its settings folder logs in to a navigator that asks for it.
TEST_F(MessengerListenerTest, AClientWithALoginInItsSettingsLogsIn) {
    Navigator nav;
    testsupport::TempDir clientDir;
    platform::fs::SetDeviceRoot(clientDir.Path());
    {
        ConfigStore store(&m_defaults, "/");
        SetConfigStoreInstance(&store);
        Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
        Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
        Config_SetUserInt("ConnectionInfo0", "Port", nav.port);
        Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK");
        Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
        Config_SetUserString("ClientInfo", "LoginName", kLoginName);
        CWideString password;
        password.AssignNarrow(kPassword);
        ASSERT_EQ(ConfigModule::Instance().SetLoginPassword(password), 1);
        SetConfigStoreInstance(m_config.get());
    }
    platform::fs::SetDeviceRoot(m_dir.Path());
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM, {"--settings", clientDir.Path(), "--wait", "20", "status"}));
    EXPECT_TRUE(nav.side.status.WaitFor(kStateLoggedIn)) << client.Output();
    EXPECT_EQ(client.WaitForExit(kWaitMs), 0) << client.Output();
}

} // namespace
