#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessengerTestSupport.h"

using namespace messengertest;

namespace {

class Counter final : public MsgHandler {
public:
    int OnMessage(const uint8_t*, uint32_t) override {
        count.fetch_add(1);
        return 0;
    }
    std::atomic<int> count{0};
};

class MessengerConcurrent : public MessengerFixture {};

// Senders on several threads while peers come, log in and go: every message of the client reaches the
// navigator once, and no connection is used after it went.
TEST_F(MessengerConcurrent, SendersAndChurningPeers) {
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    const uint16_t port = FreePort();
    Side navigator, client;
    Counter counter;
    navigator.options.FindOrAdd(kTestId)->SetHandler(&counter);
    navigator.options.FindOrAdd(kTestId)->queue = false;
    const ConnectionInfo listen = Description(true, port);
    ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
    ASSERT_TRUE(WaitUntil([&] {
        RawPeer probe;
        return probe.Connect(port);
    }));
    const ConnectionInfo connect = Description(false, port);
    ASSERT_EQ(client.messenger->StartWith(&connect, 1), 1);
    ASSERT_TRUE(client.status.WaitFor(kStateLoggedIn));
    ASSERT_TRUE(WaitUntil([&] { return navigator.messenger->LiveConnections() >= 2; }));

    std::atomic<bool> churn{true};
    std::thread churning([&] {
        for (int i = 0; churn.load() && i < 50; ++i) {
            RawPeer peer;
            if (!peer.Connect(port)) continue;
            Bytes ids;
            if (peer.ReadId(MSG_ID_UserIDs, ids, 2000)) {
                UserIdsMsg m;
                m.Read(ids.data(), uint32_t(ids.size()));
                peer.Send(Login("churn", "dev-c", "", "", m.assignedId));
            }
            // Broadcasts meet connections that are going.
            Bytes b = Message(kTestId + 1);
            navigator.messenger->Send(b.data(), uint32_t(b.size()), -1);
            navigator.messenger->RemoveDeadConnections();
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&] {
            Bytes m = Message(kTestId);
            for (int i = 0; i < kEach; ++i)
                // A full transmit queue refuses; the sender tries again.
                while (client.messenger->Send(m.data(), uint32_t(m.size()), -1) == 0)
                    std::this_thread::yield();
        });
    for (std::thread& s : senders)
        s.join();
    EXPECT_TRUE(WaitUntil([&] { return counter.count.load() == kThreads * kEach; }));
    churn = false;
    churning.join();
    navigator.messenger->Shutdown();
    navigator.options.FindOrAdd(kTestId)->SetHandler(nullptr);
}

// Idle peers arrive without end while clients log in and broadcasts go out: the idle ones take turns
// in their share of the table, every client gets in (a client displaced before its log-in tries again),
// the listener's entry stays, and the table never holds more than it has.
TEST_F(MessengerConcurrent, IdlePeersTakeTurnsWhileClientsLogIn) {
    constexpr int kClients = 12;
    const RawListener liveServer; // never listening
    const uint16_t port = FreePort();
    Side navigator;
    Counter counter;
    navigator.options.FindOrAdd(kTestId)->SetHandler(&counter);
    navigator.options.FindOrAdd(kTestId)->queue = false;
    ConnectionInfo d[2] = {Description(false, liveServer.Port(), kConnectionServer), Description(true, port)};
    ASSERT_EQ(navigator.messenger->StartWith(d, 2), 2);
    RefPtr<MsgConnection> listener = navigator.messenger->GetConnectionAt(1);
    ASSERT_TRUE(WaitUntil([&] {
        RawPeer probe;
        return probe.Connect(port);
    }));
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const uint8_t start[4] = {0xF1, 0xFF, 0xFF, 0xF1};
        std::vector<std::unique_ptr<RawPeer>> idle;
        while (flooding.load() && idle.size() < 400) {
            idle.push_back(std::make_unique<RawPeer>());
            if (idle.back()->Connect(port)) idle.back()->WriteRaw(start, sizeof start);
        }
    });
    std::thread broadcasts([&] {
        Bytes b = GenericData(18, 1);
        while (flooding.load()) {
            navigator.messenger->Send(b.data(), uint32_t(b.size()), -1);
            EXPECT_LE(navigator.messenger->LiveConnections(), kMaxConnections);
            std::this_thread::yield();
        }
    });
    // Kept open to the end: a socket closed with broadcasts unread resets the link, and the message
    // with it.
    std::vector<std::unique_ptr<RawPeer>> clients;
    int in = 0;
    for (int client = 0; client < kClients; ++client) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            clients.push_back(std::make_unique<RawPeer>());
            RawPeer& peer = *clients.back();
            Bytes ids;
            UserIdsMsg m;
            if (!peer.Connect(port) || !peer.ReadId(MSG_ID_UserIDs, ids, 2000) ||
                !m.Read(ids.data(), uint32_t(ids.size())))
                continue;
            const std::string device = "dev-" + std::to_string(client);
            if (!peer.Send(Login("C", device.c_str(), "", "", m.assignedId)) ||
                !navigator.status.WaitFor(kStateLoggedIn, m.assignedId, 2000))
                continue;
            if (peer.Send(Message(kTestId))) ++in;
            break;
        }
    }
    EXPECT_EQ(in, kClients);
    EXPECT_TRUE(WaitUntil([&] { return counter.count.load() == kClients; }));
    flooding = false;
    flood.join();
    broadcasts.join();
    EXPECT_TRUE(listener->Alive());
    EXPECT_EQ(navigator.messenger->GetConnectionAt(1).Get(), listener.Get());
    navigator.messenger->Shutdown();
    navigator.options.FindOrAdd(kTestId)->SetHandler(nullptr);
}

// A messenger destroyed while peers keep arriving: the connection threads of the last peers may still
// be starting, or ending outside the table, as the shutdown runs; none may reach the messenger after it
// is gone (AddressSanitizer and ThreadSanitizer watch).
TEST_F(MessengerConcurrent, AShutDownWhilePeersArriveWaitsForEveryConnectionThread) {
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const RawListener hold;
        const uint16_t port = hold.Port();
        auto navigator = std::make_unique<Side>();
        const ConnectionInfo listen = Description(true, port);
        ASSERT_EQ(navigator->messenger->StartWith(&listen, 1), 1);
        std::atomic<bool> arriving{true};
        std::atomic<int> reached{0};
        std::thread peers([&] {
            while (arriving.load()) {
                RawPeer peer;
                if (peer.Connect(port)) reached.fetch_add(1);
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return reached.load() >= 3; }));
        navigator.reset();
        arriving = false;
        peers.join();
    }
}

} // namespace
