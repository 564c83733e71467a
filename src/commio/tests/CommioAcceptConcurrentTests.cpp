#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CommioTestSupport.h"

using commiotest::CommioFixture;
using commiotest::ConnectTo;
using commiotest::WaitUntil;

namespace {

// What the callback saw: the sockets it was given (closed at once) and the ports they came with.
struct Accepted {
    std::mutex lock;
    int count = 0;
    std::set<int> ports;
    std::vector<uint32_t> localAddresses;
};

void TakeConnection(int socket, int32_t port, void* context) {
    auto* accepted = static_cast<Accepted*>(context);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
    close(socket);
    std::lock_guard<std::mutex> hold(accepted->lock);
    ++accepted->count;
    accepted->ports.insert(port);
    accepted->localAddresses.push_back(ntohl(local.sin_addr.s_addr));
}

int CountOf(Accepted& accepted) {
    std::lock_guard<std::mutex> hold(accepted.lock);
    return accepted.count;
}

class CommioAcceptConcurrentTest : public CommioFixture {
protected:
    // Starts the thread and waits until it listens; the port.
    int StartListening(Accepted& accepted, const char* address = nullptr) {
        int port = commiotest::FreePort();
        EXPECT_EQ(TCPServerAccept(kSocketTcp, port, &TakeConnection, &accepted, address), 1);
        EXPECT_TRUE(WaitUntil([] { return GetAcceptState() == Commio::kAcceptRunning; }));
        return port;
    }
    // Asks the thread to stop; how long until the state read 0.
    std::chrono::milliseconds Stop() {
        auto asked = std::chrono::steady_clock::now();
        SetAcceptState(Commio::kAcceptStopping);
        EXPECT_TRUE(WaitUntil([] { return GetAcceptState() == Commio::kAcceptNone; }));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     asked);
    }
    void TearDown() override {
        // A failed test must not leave its thread to the next one.
        if (GetAcceptState() == Commio::kAcceptRunning) Stop();
        CommioFixture::TearDown();
    }
};

} // namespace

TEST_F(CommioAcceptConcurrentTest, SixtyFourClientsAtOnceAllReachTheCallback) {
    Accepted accepted;
    const int port = StartListening(accepted);
    constexpr int kClients = 64;
    std::atomic<int> connected{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&connected, port, i] {
            int s = ConnectTo(port);
            if (s < 0) return;
            ++connected;
            // Half of them vanish at once; the others speak first, as SDK clients do, and wait until
            // they are taken. (With 64 at once the backlog of 5 overflows and the system answers with
            // SYN cookies: a connection it dropped comes back with the client's next segment, so a
            // client that only waited would wait for ever.)
            if (i % 2 == 0) {
                close(s);
                return;
            }
            char byte = 'x';
            (void)send(s, &byte, 1, MSG_NOSIGNAL);
            (void)recv(s, &byte, 1, 0);
            close(s);
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(connected, kClients);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(accepted) == kClients; })) << CountOf(accepted);
    EXPECT_EQ(accepted.ports, std::set<int>{port});
    for (uint32_t address : accepted.localAddresses)
        EXPECT_EQ(address, uint32_t(INADDR_LOOPBACK));
}

TEST_F(CommioAcceptConcurrentTest, TheListenerTakesOnly127001UnlessAnotherAddressIsNamed) {
    Accepted accepted;
    int port = StartListening(accepted);
    EXPECT_EQ(ConnectTo(port, "127.0.0.2"), -1) << "not reachable on another local address";
    int s = ConnectTo(port, "127.0.0.1");
    EXPECT_GE(s, 0);
    if (s >= 0) close(s);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(accepted) == 1; }));
    Stop();

    Accepted other;
    port = StartListening(other, "127.0.0.2");
    s = ConnectTo(port, "127.0.0.2");
    EXPECT_GE(s, 0);
    if (s >= 0) close(s);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(other) == 1; }));
    EXPECT_EQ(other.localAddresses, std::vector<uint32_t>{0x7F000002u});
}

TEST_F(CommioAcceptConcurrentTest, StateTwoEndsTheThreadWithinTheIdleWaitAndClosesTheListener) {
    Accepted accepted;
    const int port = StartListening(accepted);
    // A connection taken first shows the loop is past its first wait.
    int s = ConnectTo(port);
    ASSERT_GE(s, 0);
    close(s);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(accepted) == 1; }));
    EXPECT_LT(Stop().count(), 500);
    EXPECT_EQ(GetAcceptState(), Commio::kAcceptNone);
    EXPECT_EQ(ConnectTo(port), -1) << "the listener is closed";
}

TEST_F(CommioAcceptConcurrentTest, BadKindsPortsAndAddressesStartNoThread) {
    Accepted accepted;
    EXPECT_EQ(TCPServerAccept(kSocketUdp, 9878, &TakeConnection, &accepted), 0);
    EXPECT_EQ(TCPServerAccept(kSocketTcp, 65536, &TakeConnection, &accepted), 0);
    EXPECT_EQ(TCPServerAccept(kSocketTcp, 9878, &TakeConnection, &accepted, "all"), 0);
    EXPECT_EQ(GetAcceptState(), Commio::kAcceptNone);
}

// A port another program listens on is the caller's failure: no thread starts that would end unseen
// while the caller believes it listens.
TEST_F(CommioAcceptConcurrentTest, APortAnotherProgramHoldsIsRefusedToTheCaller) {
    commiotest::BoundTcp other(true);
    Accepted accepted;
    EXPECT_EQ(TCPServerAccept(kSocketTcp, other.Port(), &TakeConnection, &accepted), 0);
    EXPECT_EQ(GetAcceptState(), Commio::kAcceptNone);
}
