#include "commio/CommioSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>

#include "CommioTestSupport.h"

using commiotest::BoundTcp;
using commiotest::CommioFixture;

namespace {

// A datagram socket bound to one loopback address and a free port chosen by the system.
class LoopbackReceiver {
public:
    explicit LoopbackReceiver(const char* address) {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local = commiotest::Loopback(0, address);
        bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        m_port = commiotest::LocalPort(m_socket);
    }
    ~LoopbackReceiver() { close(m_socket); }

    int Port() const { return m_port; }
    // The next datagram, or "" after a generous wait.
    std::string Receive() {
        pollfd p{m_socket, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return "";
        char buffer[256];
        ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

std::atomic<int> g_lookups{0};

int CountingResolverThatFinds127001(const char*, uint32_t* address) {
    g_lookups.fetch_add(1);
    *address = htonl(INADDR_LOOPBACK);
    return 1;
}

int CountingResolverThatFindsNothing(const char*, uint32_t*) {
    g_lookups.fetch_add(1);
    return 0;
}

class ResolverScope {
public:
    explicit ResolverScope(HostResolver r) : m_previous(SetHostResolver(r)) { g_lookups = 0; }
    ~ResolverScope() { SetHostResolver(m_previous); }

private:
    HostResolver m_previous;
};

class CommioSocketsTest : public CommioFixture {};

} // namespace

TEST_F(CommioSocketsTest, DatagramReachesThePeerAtTheSamePort) {
    // The peer listens on a loopback address of its own, so the datagram goes to it and not to the
    // sending socket, which is bound to the same port on every address.
    LoopbackReceiver peer("127.0.0.2");
    ASSERT_NE(SocketStartup(), 0);
    int s = UDPConnect("127.0.0.2", peer.Port());
    ASSERT_GE(s, 0);
    EXPECT_EQ(SocketWrite(s, "$GPGGA", 6), 6);
    EXPECT_EQ(peer.Receive(), "$GPGGA");
    EXPECT_EQ(SocketClose(s), 1);
}

TEST_F(CommioSocketsTest, DatagramSocketWithoutAHostIsOnlyBound) {
    int port = commiotest::FreePort();
    int s = UDPConnect(nullptr, port);
    ASSERT_GE(s, 0);
    EXPECT_EQ(commiotest::LocalPort(s), port);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    EXPECT_NE(getpeername(s, reinterpret_cast<sockaddr*>(&peer), &size), 0) << "not connected";
    EXPECT_EQ(SocketClose(s), 1);
}

TEST_F(CommioSocketsTest, UnusableAddressesAndPortsGiveNoSocket) {
    for (const char* address : {"localhost", "256.1.1.1", "127.0.0"})
        EXPECT_EQ(UDPConnect(address, 5000), kNoSocket) << address;
    EXPECT_EQ(UDPConnect("127.0.0.1", -1), kNoSocket);
    EXPECT_EQ(UDPConnect("127.0.0.1", 65536), kNoSocket);
}

TEST_F(CommioSocketsTest, ClosedOrMissingSocketsFail) {
    EXPECT_EQ(SocketWrite(kNoSocket, "x", 1), -1);
    EXPECT_EQ(SocketClose(kNoSocket), 0);
    EXPECT_EQ(SocketCreate(3), kNoSocket);
}

TEST_F(CommioSocketsTest, CreatedSocketsHaveTheLargeSendBufferAndCloseOnExec) {
    for (int kind : {kSocketUdp, kSocketTcp}) {
        int s = SocketCreate(kind);
        ASSERT_GE(s, 0);
        int bytes = 0;
        socklen_t size = sizeof bytes;
        getsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, &size);
        // Linux reports twice what was asked, for its bookkeeping.
        EXPECT_GE(bytes, kSendBufferBytes) << kind;
        EXPECT_NE(fcntl(s, F_GETFD) & FD_CLOEXEC, 0) << kind;
        SocketClose(s);
    }
}

TEST_F(CommioSocketsTest, DottedHostIsNeverLookedUpAndANameIs) {
    BoundTcp listener(true);
    ResolverScope resolver(&CountingResolverThatFinds127001);
    int s = TCPConnect("127.0.0.1", listener.Port(), nullptr);
    ASSERT_GE(s, 0);
    EXPECT_EQ(g_lookups, 0);
    SocketClose(s);
    s = TCPConnect("navigator.example", listener.Port(), nullptr);
    ASSERT_GE(s, 0);
    EXPECT_EQ(g_lookups, 1);
    SocketClose(s);
}

TEST_F(CommioSocketsTest, TheSystemLookupFindsLocalhost) {
    BoundTcp listener(true);
    int s = SocketCreate(kSocketTcp);
    EXPECT_EQ(SocketConnect(s, "localhost", listener.Port(), nullptr), 1);
    SocketClose(s);
}

TEST_F(CommioSocketsTest, UnusableHostsAndPortsConnectNothingAndAreLogged) {
    StartModule(true);
    ResolverScope resolver(&CountingResolverThatFindsNothing);
    const std::string longHost(300, 'a');
    struct Case {
        const char* host;
        int32_t port;
    } cases[] = {{nullptr, 80},           {"", 80},          {longHost.c_str(), 80},
                 {"nowhere.invalid", 80}, {"127.0.0.1", -1}, {"127.0.0.1", 65536}};
    for (const Case& c : cases) {
        int s = SocketCreate(kSocketTcp);
        EXPECT_EQ(SocketConnect(s, c.host, c.port, nullptr), 0) << (c.host ? c.host : "(null)") << c.port;
        SocketClose(s);
    }
    // Only the name is asked for: an over-long one is refused before any lookup.
    EXPECT_EQ(g_lookups, 1);
    const std::string log = LogText();
    size_t lines = 0;
    for (size_t at = log.find("WinSock Error SocketConnect (addr) "); at != std::string::npos;
         at = log.find("WinSock Error SocketConnect (addr) ", at + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(cases)) << log;
}

TEST_F(CommioSocketsTest, ConnectToAClosedPortFailsAndKeepsTheSocketOnlyWhenAsynchronous) {
    // Bound but not listening: the port refuses.
    BoundTcp refusing(false);
    SocketConnectOptions options;
    options.asynchronous = 0;
    EXPECT_EQ(TCPConnect("127.0.0.1", refusing.Port(), &options), kNoSocket);
    int s = TCPConnect("127.0.0.1", refusing.Port(), nullptr);
    EXPECT_GE(s, 0) << "the asynchronous default keeps the socket";
    if (s >= 0) SocketClose(s);
    // A blocking connect fails without the wait.
    options.nonBlocking = 0;
    s = SocketCreate(kSocketTcp);
    EXPECT_EQ(SocketConnect(s, "127.0.0.1", refusing.Port(), &options), 0);
    SocketClose(s);
}

TEST_F(CommioSocketsTest, ConnectToAListenerSucceedsWithinTheDefaultWaitAndLeavesTheSocketBlocking) {
    BoundTcp listener(true);
    for (uint8_t nonBlocking : {uint8_t(1), uint8_t(0)}) {
        SocketConnectOptions options;
        options.nonBlocking = nonBlocking;
        int s = SocketCreate(kSocketTcp);
        EXPECT_EQ(SocketConnect(s, "127.0.0.1", listener.Port(), &options), 1);
        EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
        SocketClose(s);
    }
}

TEST_F(CommioSocketsTest, SelectWithZeroTimeOnlyLooks) {
    BoundTcp listener(true);
    int s = TCPConnect("127.0.0.1", listener.Port(), nullptr);
    ASSERT_GE(s, 0);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(SocketSelect(s, kSelectRead, 0, 0), 0) << "nothing to read";
    EXPECT_EQ(SocketSelect(s, kSelectWrite, 0, 0), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    EXPECT_EQ(SocketSelect(kNoSocket, kSelectRead, 0, 0), -1);
    SocketClose(s);
}

TEST_F(CommioSocketsTest, SelectReportsDataThatArrives) {
    BoundTcp listener(true);
    int client = TCPConnect("127.0.0.1", listener.Port(), nullptr);
    ASSERT_GE(client, 0);
    int server = accept(listener.Socket(), nullptr, nullptr);
    ASSERT_EQ(SocketWrite(server, "abc", 3), 3);
    EXPECT_EQ(SocketSelect(client, kSelectRead, 20, 0), 1);
    SocketClose(server);
    SocketClose(client);
}
