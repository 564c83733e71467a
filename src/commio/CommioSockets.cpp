#include "commio/CommioSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "commio/Commio.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr const char* kAcceptThreadName = "TCPServerAccept";
constexpr uint32_t kAcceptStackBytes = 8192;
// The longest idle wait of the accept loop.
constexpr int kAcceptIdleMs = 500;
constexpr const char* kDefaultListenAddress = "127.0.0.1";
constexpr int kMaxLogNumbers = 5;
constexpr int kMicrosecondsPerMs = 1000;
constexpr int kMsPerSecond = 1000;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerDay = 86400;

int LookUpFirstIPv4(const char* host, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    int ok = 0;
    for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        ok = 1;
    }
    freeaddrinfo(found);
    return ok;
}

std::atomic<HostResolver> g_resolver{&LookUpFirstIPv4};

bool PortInRange(int32_t port) {
    return port >= 0 && port <= kLargestPort;
}

// A dotted IPv4 address, or a name the resolver finds; false for anything unusable.
bool ResolveHost(const char* host, uint32_t* address) {
    if (host == nullptr || host[0] == 0 || strnlen(host, kHostNameChars + 1) > size_t(kHostNameChars))
        return false;
    in_addr dotted{};
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        *address = dotted.s_addr;
        return true;
    }
    return g_resolver.load()(host, address) == 1;
}

bool SetBlocking(int socket, bool blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(socket, F_SETFL, flags) == 0;
}

void CloseLogged(int socket) {
    if (socket != kNoSocket) SocketClose(socket);
}

sockaddr_in IPv4(uint32_t address, int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(uint16_t(port));
    return a;
}

struct AcceptStart {
    int32_t port;
    int listener;
    AcceptCallback callback;
    void* context;
};

// The listening socket on the address and port, non-blocking; kNoSocket (logged) when the port cannot
// be had. Made by the caller's thread, so that a port another program holds is the caller's failure
// and not an accept thread that ends unseen while the caller believes it listens.
int OpenListener(uint32_t address, int32_t port) {
    int listener = SocketCreate(kSocketTcp);
    if (listener == kNoSocket) return kNoSocket;
    int on = 1;
    if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LogWinSockError("TCP Accept (setsockopt)", listener);
        CloseLogged(listener);
        return kNoSocket;
    }
    sockaddr_in local = IPv4(address, port);
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        LogWinSockError("TCP Accept (bind)", listener, port);
        CloseLogged(listener);
        return kNoSocket;
    }
    if (listen(listener, kListenBacklog) != 0) {
        LogWinSockError("TCP Accept (listen)", listener);
        CloseLogged(listener);
        return kNoSocket;
    }
    SetBlocking(listener, false);
    return listener;
}

// Waits for a connection or a stop, at most the idle time.
void WaitForConnectionOrStop(int listener, Commio& module) {
    pollfd waits[2] = {{listener, POLLIN, 0}, {module.AcceptWakeDescriptor(), POLLIN, 0}};
    int n = waits[1].fd < 0 ? 1 : 2;
    if (poll(waits, nfds_t(n), kAcceptIdleMs) <= 0) return;
    // A wake left from an earlier stop means nothing while the state is running.
    if (n == 2 && (waits[1].revents & POLLIN) && module.GetAcceptState() == Commio::kAcceptRunning)
        module.DrainAcceptWake();
}

uint32_t AcceptThread(void* arg) {
    AcceptStart start = *static_cast<AcceptStart*>(arg);
    HeapDelete(static_cast<AcceptStart*>(arg));
    Commio& module = Commio::Instance();
    const int listener = start.listener;
    CommioLog(kCommioTrace, "TCP thread listening for connections ...", start.port);
    module.SetAcceptState(Commio::kAcceptRunning);

    while (module.GetAcceptState() == Commio::kAcceptRunning) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int s = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (module.GetAcceptState() != Commio::kAcceptRunning) {
            // Nobody takes a connection that came in with the stop.
            CloseLogged(s);
            break;
        }
        if (s < 0) {
            WaitForConnectionOrStop(listener, module);
            continue;
        }
        // The listener's non-blocking mode is not the connection's.
        SetBlocking(s, true);
        SetNoDelay(s);
        const uint8_t* ip = reinterpret_cast<const uint8_t*>(&peer.sin_addr.s_addr);
        CommioLog(kCommioTrace, "TCP Accept New Socket", s, ip[0], ip[1], ip[2], ip[3]);
        if (start.callback != nullptr)
            start.callback(s, start.port, start.context);
        else
            CloseLogged(s);
    }
    // Closed before the state says so, so that a caller that sees 0 finds the port closed.
    CloseLogged(listener);
    module.SetAcceptState(Commio::kAcceptNone);
    return 0;
}

int AppendText(char* out, int at, const char* text) {
    int n = std::snprintf(out + at, size_t(kLogLineChars + 1 - at), "%s", text);
    if (n < 0) return at;
    return at + n > kLogLineChars ? kLogLineChars : at + n;
}

} // namespace

int SocketStartup() {
    Commio& module = Commio::Instance();
    if (module.GetStarted()) return 1;
    module.SetStarted(1);
    CommioLog(kCommioTrace, "SocketStartup");
    return module.GetStarted();
}

int SocketCreate(int kind) {
    int s = kNoSocket;
    if (kind == kSocketUdp)
        s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    else if (kind == kSocketTcp)
        s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    else
        errno = EINVAL;
    if (s < 0) {
        LogWinSockError("SocketCreate", kind);
        return kNoSocket;
    }
    int bytes = kSendBufferBytes;
    if (setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0)
        LogWinSockError("SocketCreate (sndbuf)", s);
    CommioLog(kCommioTrace, "SocketCreate", s, kind);
    return s;
}

int SocketConnect(int socket, const char* host, int32_t port, const SocketConnectOptions* options) {
    uint32_t address = 0;
    if (!PortInRange(port) || !ResolveHost(host, &address)) {
        errno = EINVAL;
        LogWinSockError("SocketConnect (addr)", socket, port);
        return 0;
    }
    const SocketConnectOptions defaults;
    const SocketConnectOptions& o = options ? *options : defaults;
    if (o.nonBlocking && !SetBlocking(socket, false)) {
        LogWinSockError("SocketConnect (ioctl)", socket);
        return 0;
    }
    sockaddr_in peer = IPv4(address, port);
    int r = connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    bool pending = r != 0 && o.nonBlocking && (errno == EINPROGRESS || errno == EAGAIN);
    int connected = 0;
    if (r == 0 || pending) {
        if (SocketSelect(socket, kSelectWrite, o.writeWaitSeconds, o.writeWaitMicroseconds) == 1) {
            // A refused connect reports writable too: only a socket without a pending error counts.
            int error = 0;
            socklen_t size = sizeof error;
            connected = getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    if (connected) CommioLog(kCommioTrace, "SocketConnect", socket, port);
    if (o.nonBlocking) SetBlocking(socket, true);
    return connected;
}

int TCPConnect(const char* host, int32_t port, const SocketConnectOptions* options) {
    int s = SocketCreate(kSocketTcp);
    if (s == kNoSocket) return kNoSocket;
    const bool asynchronous = options == nullptr || options->asynchronous;
    if (!SocketConnect(s, host, port, options) && !asynchronous) {
        CloseLogged(s);
        return kNoSocket;
    }
    return s;
}

int UDPConnect(const char* host, int32_t port) {
    const bool hasHost = host != nullptr && host[0] != 0;
    in_addr peer{};
    if (!PortInRange(port) || (hasHost && inet_pton(AF_INET, host, &peer) != 1)) {
        errno = EINVAL;
        LogWinSockError("UDP Connect (address)", port);
        return kNoSocket;
    }
    int s = SocketCreate(kSocketUdp);
    if (s == kNoSocket) return kNoSocket;
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LogWinSockError("UDP Connect (reuseaddr)", s);
        CloseLogged(s);
        return kNoSocket;
    }
    sockaddr_in local = IPv4(htonl(INADDR_ANY), port);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        int error = errno;
        CloseLogged(s);
        errno = error;
        LogWinSockError("UDP Connect (bind)", s, port);
        return kNoSocket;
    }
    if (hasHost) {
        sockaddr_in to = IPv4(peer.s_addr, port);
        if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            LogWinSockError("UDP Connect", s, port);
            CloseLogged(s);
            return kNoSocket;
        }
    }
    CommioLog(kCommioTrace, "UDP Connect", s);
    return s;
}

int TCPServerAccept(int kind, int32_t port, AcceptCallback callback, void* context, const char* address) {
    if (SocketStartup() == 0) return 0;
    in_addr listenOn{};
    const char* text = address != nullptr && address[0] != 0 ? address : kDefaultListenAddress;
    if (kind != kSocketTcp || !PortInRange(port) || inet_pton(AF_INET, text, &listenOn) != 1) {
        errno = EINVAL;
        LogWinSockError("TCP Accept (addr)", kind, port);
        return 0;
    }
    const int listener = OpenListener(listenOn.s_addr, port);
    if (listener == kNoSocket) return 0;
    AcceptStart* start = HeapNew<AcceptStart>(AcceptStart{port, listener, callback, context});
    if (start == nullptr) {
        CloseLogged(listener);
        return 0;
    }
    CThread* thread =
        StartThread(kAcceptThreadName, &AcceptThread, start, CThread::kPriorityNormal, kAcceptStackBytes);
    if (thread == nullptr || thread->Handle() == nullptr) {
        // The thread never ran, so the start record and the listener are still ours.
        if (thread != nullptr) thread->Release();
        HeapDelete(start);
        CloseLogged(listener);
        return 0;
    }
    // Detached: the thread holds the reference it needs.
    thread->Release();
    return 1;
}

void SetNoDelay(int socket) {
    int on = 1;
    // A socket that is no TCP socket refuses, and needs nothing.
    (void)setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int SocketClose(int socket) {
    if (close(socket) == 0) return 1;
    LogWinSockError("SocketClose", socket);
    return 0;
}

int32_t SocketWrite(int socket, const void* buffer, int32_t length) {
    ssize_t sent = -1;
    if (buffer == nullptr || length < 0)
        errno = EFAULT;
    else
        sent = send(socket, buffer, size_t(length), MSG_NOSIGNAL);
    if (sent < 0) {
        LogWinSockError("Write", socket, -1, length);
        return -1;
    }
    CommioLog(kCommioTrace, "Write", socket, long(sent));
    return int32_t(sent);
}

int SocketSelect(int socket, int mode, int32_t seconds, int32_t microseconds) {
    int64_t waitUs = int64_t(seconds < 0 ? 0 : seconds) * kMsPerSecond * kMicrosecondsPerMs +
                     (microseconds < 0 ? 0 : microseconds);
    // Rounded up, so that a short wait does not become no wait at all.
    int64_t waitMs = (waitUs + kMicrosecondsPerMs - 1) / kMicrosecondsPerMs;
    if (waitMs > INT32_MAX) waitMs = INT32_MAX;
    pollfd p{socket, short(mode == kSelectWrite ? POLLOUT : POLLIN), 0};
    int r = -1;
    // poll passes over a negative descriptor as if it were idle.
    if (socket < 0) {
        errno = EBADF;
        waitMs = -1;
    }
    timespec began{};
    clock_gettime(CLOCK_MONOTONIC, &began);
    while (waitMs >= 0) {
        r = poll(&p, 1, int(waitMs));
        if (r >= 0 || errno != EINTR) break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t spent = (now.tv_sec - began.tv_sec) * kMsPerSecond + (now.tv_nsec - began.tv_nsec) / 1000000;
        waitMs = spent >= waitMs ? 0 : waitMs - spent;
        began = now;
    }
    int result;
    if (r < 0 || (p.revents & POLLNVAL)) {
        if (r >= 0) errno = EBADF;
        LogWinSockError("Select", socket, mode);
        result = -1;
    } else {
        // An error or a hang-up makes the socket ready: the next call on it reports what happened.
        result = r > 0 ? 1 : 0;
    }
    CommioLog(kCommioTrace, "Select", socket, result, mode);
    return result;
}

int WinSockCode(int error) {
    switch (error) {
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case EAGAIN:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EBADF:
    case ENOTSOCK:
        return 10038;
    case ENOPROTOOPT:
        return 10042;
    case EOPNOTSUPP:
        return 10045;
    case ENETDOWN:
        return 10050;
    case ENETRESET:
        return 10052;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    default:
        return 0;
    }
}

int LogWinSockError(const char* operation, long first, long second, long third) {
    const int error = errno;
    const int code = WinSockCode(error);
    char text[kErrorTextChars + 1];
    std::snprintf(text, sizeof text, "WinSock Error %s", operation ? operation : "");
    CommioLog(kCommioError, text, code != 0 ? code : error, first, second, third);
    errno = error;
    return code;
}

int FormatCommioLine(char* buffer, int level, int64_t utcSeconds, const char* text, const long* numbers,
                     int count) {
    int64_t day = utcSeconds % kSecondsPerDay;
    if (day < 0) day += kSecondsPerDay;
    const int hour = int(day / kSecondsPerHour);
    const int minute = int(day % kSecondsPerHour / kSecondsPerMinute);
    const int second = int(day % kSecondsPerMinute);
    int at = std::snprintf(buffer, size_t(kLogLineChars + 1), "%-5.5s %2d:%02d:%02d ",
                           level == kCommioError ? "Error" : "Warn", hour, minute, second);
    at = AppendText(buffer, at, text ? text : "");
    for (int i = 0; i < count; ++i) {
        if (numbers[i] == kNoLogNumber) continue;
        char number[32];
        std::snprintf(number, sizeof number, " %ld", numbers[i]);
        at = AppendText(buffer, at, number);
    }
    buffer[at++] = '\n';
    buffer[at] = 0;
    return at;
}

void CommioLog(int level, const char* text, long n1, long n2, long n3, long n4, long n5) {
    Commio& module = Commio::Instance();
    if (level < module.GetThreshold() || !module.IsLoggingOn()) return;
    const long numbers[kMaxLogNumbers] = {n1, n2, n3, n4, n5};
    char line[kLogLineChars + 2];
    int length = FormatCommioLine(line, level, platform::ReadUtcSeconds(), text, numbers, kMaxLogNumbers);
    module.WriteLine(line, size_t(length));
}

int GetAcceptState() {
    return Commio::Instance().GetAcceptState();
}

void SetAcceptState(int state) {
    Commio::Instance().SetAcceptState(state);
}

HostResolver SetHostResolver(HostResolver resolver) {
    return g_resolver.exchange(resolver ? resolver : &LookUpFirstIPv4);
}
