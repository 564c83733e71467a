#include <atomic>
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
