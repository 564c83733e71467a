#include "commio/CommioSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "commio/Commio.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"

namespace {

int FailAndClose(const char* operation, int socket) {
    LogWinSockError(operation, socket, errno, 0);
    if (socket != kNoSocket) close(socket);
    return kNoSocket;
}

} // namespace

int SocketStartup() {
    return 1;
}

int UDPConnect(const char* address, int32_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (address == nullptr || port < 0 || port > kLargestPort ||
        inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
        errno = EINVAL;
        return FailAndClose("UDP Connect (address)", kNoSocket);
    }
    peer.sin_port = htons(uint16_t(port));

    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return FailAndClose("UDP Connect", kNoSocket);
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return FailAndClose("UDP Connect (reuseaddr)", s);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(uint16_t(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return FailAndClose("UDP Connect (bind)", s);
    if (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
        return FailAndClose("UDP Connect", s);
    return s;
}

int32_t SocketWrite(int socket, const void* buffer, int32_t length, int flags) {
    if (socket < 0 || buffer == nullptr || length < 0) {
        LogWinSockError("Write", socket, EINVAL, 0);
        return -1;
    }
    ssize_t sent = send(socket, buffer, size_t(length), flags | MSG_NOSIGNAL);
    if (sent < 0) {
        LogWinSockError("Write", socket, errno, 0);
        return -1;
    }
    return int32_t(sent);
}

int SocketClose(int socket, int /*flags*/) {
    if (socket < 0) return -1;
    return close(socket) == 0 ? 0 : -1;
}

void LogWinSockError(const char* operation, int socket, int code, int detail) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return;
    log->Printf(Commio::Instance().LogCategory(), kLogError, __FILE__, __LINE__,
                "WinSock Error %s (socket %d, %d, %d)", operation ? operation : "", socket, code, detail);
}
