#include "commio/CommioSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A datagram socket bound to one loopback address and a free port chosen by the system.
class LoopbackReceiver {
public:
    explicit LoopbackReceiver(const char* address) {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof local;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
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

TEST(CommioSocketsTest, DatagramReachesThePeerAtTheSamePort) {
    // The peer listens on a loopback address of its own, so the datagram goes to it and not to the
    // sending socket, which is bound to the same port on every address.
    LoopbackReceiver peer("127.0.0.2");
    ASSERT_NE(SocketStartup(), 0);
    int s = UDPConnect("127.0.0.2", peer.Port());
    ASSERT_GE(s, 0);
    EXPECT_EQ(SocketWrite(s, "$GPGGA", 6, 0), 6);
    EXPECT_EQ(peer.Receive(), "$GPGGA");
    EXPECT_EQ(SocketClose(s, 0), 0);
}

TEST(CommioSocketsTest, UnusableAddressesAndPortsGiveNoSocket) {
    for (const char* address : {"", "localhost", "256.1.1.1", "127.0.0"})
        EXPECT_EQ(UDPConnect(address, 5000), kNoSocket) << address;
    EXPECT_EQ(UDPConnect(nullptr, 5000), kNoSocket);
    EXPECT_EQ(UDPConnect("127.0.0.1", -1), kNoSocket);
    EXPECT_EQ(UDPConnect("127.0.0.1", 65536), kNoSocket);
}

TEST(CommioSocketsTest, ClosedOrMissingSocketsFail) {
    EXPECT_EQ(SocketWrite(kNoSocket, "x", 1, 0), -1);
    EXPECT_EQ(SocketClose(kNoSocket, 0), -1);
}

} // namespace
