/*
 * Finds out whether gpsd answers and carries its NMEA lines to the program over a non-blocking
 * stream socket. The state query and the port share the address splitting and connecting helpers,
 * but the query closes its socket after looking for the banner, while the port sends a watch
 * request and keeps the connection. Received bytes pass through a line reader that assembles one
 * line at a time and queues the finished sentences, from which reads are served. An eventfd polled
 * beside the socket lets another thread end a waiting read.
 */
#include "platform/gpsdriver/GpsDriver.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"

namespace platform::gpsdriver {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kWatchNmea = "?WATCH={\"enable\":true,\"nmea\":true}\n";
constexpr const char* kVersionBanner = "\"class\":\"VERSION\"";
constexpr size_t kReceiveBytes = 1024;
constexpr size_t kBannerBytes = 512;

// Clamped at zero because poll takes a negative time as no limit, so a deadline already passed
// would otherwise wait for good.
int RemainingMs(SteadyClock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// "host:port", "[v6 address]:port": false when the text has no such form.
bool SplitAddress(const char* address, std::string* host, std::string* port) {
    std::string text = address ? address : "";
    // The last colon separates the port, so "[::1]:2947" gives "[::1]" and "2947"; the brackets
    // come off below because getaddrinfo expects the bare address.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    *host = text.substr(0, colon);
    *port = text.substr(colon + 1);
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    for (char c : *port)
        if (c < '0' || c > '9') return false;
    return !host->empty();
}

// A connected stream socket within timeoutMs, non-blocking; -1 when there is none.
int Connect(const char* address, uint32_t timeoutMs) {
    std::string host, port;
    if (!SplitAddress(address, &host, &port)) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    // One deadline covers all the addresses found, so a host with several does not multiply the
    // wait.
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    int connected = -1;
    for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) continue;
        int r = connect(s, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            // A writable socket only says that the attempt has ended; SO_ERROR says whether it
            // succeeded.
            if (poll(&p, 1, RemainingMs(end)) == 1 &&
                getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                r = 0;
        }
        if (r == 0) {
            connected = s;
        } else {
            close(s);
        }
    }
    freeaddrinfo(found);
    return connected;
}

bool SendAll(int s, const char* text) {
    size_t length = std::strlen(text), sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error result; without it
        // SIGPIPE could end the process.
        ssize_t n = send(s, text + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{s, POLLOUT, 0};
        if (poll(&p, 1, int(kBannerWaitMs)) <= 0) return false;
    }
    return true;
}

// Whether gpsd's version banner arrives on the socket within the time.
bool BannerArrives(int s, uint32_t timeoutMs) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    char text[kBannerBytes + 1];
    size_t have = 0;
    for (;;) {
        int left = RemainingMs(end);
        pollfd p{s, POLLIN, 0};
        if (left == 0 || poll(&p, 1, left) <= 0) return false;
        // The length asked for is never zero, since a full buffer returns below; a zero-length
        // recv would answer 0 and look like the end of the connection.
        ssize_t n = recv(s, text + have, kBannerBytes - have, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n > 0) have += size_t(n);
        // recv adds no terminator and strstr needs one, hence the extra byte in the buffer. The
        // whole text is searched each time, so a banner split over two receives is still found,
        // and one that ends exactly at the last byte is seen before the buffer counts as full.
        text[have] = 0;
        if (std::strstr(text, kVersionBanner)) return true;
        // Whatever speaks without a banner in its first lines is no gpsd.
        if (have == kBannerBytes) return false;
    }
}

} // namespace

void ConfiguredAddress(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    std::string address;
    if (!registry::GetString(registry::kLocalMachine, kSettingsKey, kAddressValue, &address) ||
        address.empty())
        address = kDefaultAddress;
    std::snprintf(out, size, "%s", address.c_str());
}

// An unreachable or silent gpsd is still kStateOk, with serviceState 0. The connection and the
// banner each have their own kBannerWaitMs, so a listener that connects late and says nothing can
// hold the caller for about 4 seconds.
int GetDeviceState(DeviceState* state) {
    if (state == nullptr) return kStateFailed;
    *state = DeviceState{};
    char address[kPortNameBytes];
    ConfiguredAddress(address, sizeof address);
    std::string host, port;
    // Split here only for the verdict: Connect answers -1 both for a malformed address and for a
    // failed connection, and the two give different results.
    if (!SplitAddress(address, &host, &port)) return kStateFailed;
    int s = Connect(address, kBannerWaitMs);
    if (s < 0) return kStateOk;
    if (BannerArrives(s, kBannerWaitMs)) {
        state->serviceState = kServiceOn;
        std::snprintf(state->multiplexPort, sizeof state->multiplexPort, "%s", address);
    }
    close(s);
    return kStateOk;
}

void GpsdLineReader::Push(const uint8_t* data, size_t size) {
    for (size_t i = 0; data && i < size; ++i) {
        uint8_t c = data[i];
        if (c == '\n') {
            EndLine();
            continue;
        }
        // One place is kept back for the line feed: at most 254 bytes are stored, which makes 255
        // with the feed.
        if (m_lineLength + 1 >= kMaxLine) {
            // No room for this byte and the line feed: the line is dropped whole when it ends.
            m_overlong = true;
            continue;
        }
        m_line[m_lineLength++] = c;
    }
}

void GpsdLineReader::EndLine() {
    const bool nmea = m_lineLength > 0 && (m_line[0] == '$' || m_line[0] == '!');
    const size_t length = m_lineLength + 1;
    // The move happens only when the tail is too short. With m_readyStart 100 and m_readyEnd 4050,
    // a 70-byte line finds 46 bytes free; after the move the end is 3950 and 146 are free.
    if (nmea && !m_overlong && kReadyBytes - m_readyEnd < length && m_readyStart > 0) {
        // Move what waits to the front to make room.
        std::memmove(m_ready, m_ready + m_readyStart, m_readyEnd - m_readyStart);
        m_readyEnd -= m_readyStart;
        m_readyStart = 0;
    }
    // A full queue drops the newest line: the reader is not keeping up and old positions come first.
    if (nmea && !m_overlong && kReadyBytes - m_readyEnd >= length) {
        std::memcpy(m_ready + m_readyEnd, m_line, m_lineLength);
        m_readyEnd += m_lineLength;
        m_ready[m_readyEnd++] = '\n';
    }
    // Cleared for dropped lines too, so that an overlong line does not spoil the next one.
    m_lineLength = 0;
    m_overlong = false;
}

// Works on bytes, not lines: a small buffer gets part of a line and the next call continues there.
// Emptying the queue rewinds both ends, which gives the full room back without a move.
size_t GpsdLineReader::Pop(uint8_t* out, size_t size) {
    size_t n = Ready() < size ? Ready() : size;
    if (out == nullptr || n == 0) return 0;
    std::memcpy(out, m_ready + m_readyStart, n);
    m_readyStart += n;
    if (m_readyStart == m_readyEnd) m_readyStart = m_readyEnd = 0;
    return n;
}

void GpsdLineReader::Reset() {
    m_lineLength = 0;
    m_overlong = false;
    m_readyStart = m_readyEnd = 0;
}

MultiplexPort::~MultiplexPort() {
    Close();
}

int MultiplexPort::Open(const char* portName) {
    Close();
    // A half line or unread sentences of the previous connection must not mix with the new one's.
    m_lines.Reset();
    int s = Connect(portName, kConnectWaitMs);
    if (s < 0) return kOpenFailed;
    if (!SendAll(s, kWatchNmea)) {
        close(s);
        return kOpenFailed;
    }
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        close(s);
        return kOpenFailed;
    }
    // Stored before the socket, so a thread that sees IsOpen() true also finds the eventfd for
    // Wake.
    m_wake.store(wake);
    m_socket.store(s);
    return kOpened;
}

// A result of 0 does not mean the connection ended: it also comes when the bytes received
// completed no NMEA line, so callers have to read again. Sentences already queued are handed out
// before the socket is looked at.
int32_t MultiplexPort::Read(uint8_t* buffer, int32_t size, uint32_t timeoutMs) {
    if (buffer == nullptr || size <= 0) return 0;
    if (m_lines.Ready()) return int32_t(m_lines.Pop(buffer, size_t(size)));
    int s = m_socket.load();
    if (s < 0) return kLost;
    // Nothing reads the eventfd's counter back, so after one Wake it stays readable and later
    // waits end at once too.
    pollfd fds[2] = {{s, POLLIN, 0}, {m_wake.load(), POLLIN, 0}};
    int r = poll(fds, 2, int(timeoutMs));
    if (r < 0) return errno == EINTR ? 0 : kLost;
    // What the connection says (its end included) comes before a wake.
    if (r == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    uint8_t received[kReceiveBytes];
    ssize_t n = recv(s, received, sizeof received, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // What the connection cut off is no sentence.
        m_lines.Reset();
        return kLost;
    }
    if (n > 0) m_lines.Push(received, size_t(n));
    return int32_t(m_lines.Pop(buffer, size_t(size)));
}

void MultiplexPort::Wake() {
    int wake = m_wake.load();
    if (wake < 0) return;
    uint64_t one = 1;
    // The eventfd is non-blocking, so a write that finds the counter full fails without waiting;
    // the descriptor is readable then anyway, which is why the result does not matter.
    ssize_t ignored = write(wake, &one, sizeof one);
    (void)ignored;
}

void MultiplexPort::Close() {
    // The exchange gives each descriptor to a single caller, so a repeated Close cannot close a
    // number that has since been given to something else.
    int s = m_socket.exchange(-1);
    if (s >= 0) close(s);
    int wake = m_wake.exchange(-1);
    if (wake >= 0) close(wake);
}

} // namespace platform::gpsdriver
