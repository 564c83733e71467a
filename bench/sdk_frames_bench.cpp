// SDK messages through the socket channel (SendMessage to ReadFrame, frames of 2048 bytes) on a
// loopback TCP pair, beside a plain length-prefixed write/read echo of the same bytes on a loopback
// TCP pair and on an AF_UNIX socket pair, in one run. For 64 B, 2 KB, 2049 B, 64 KB and 1 MB:
// round-trip latency (median of ping-pong rounds: the peer sends each message back) and one-way
// throughput (messages per second of a stream of messages, the best of three streams). Prints the channel's
// latency at 64 B and throughput at 1 MB over the plain TCP echo's.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PairedRatios.h"
#include "commio/SocketConnection.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/OwnSettingsStore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kSizes[] = {64, 2048, 2049, 64 * 1024, 1024 * 1024};
constexpr const char* kNames[] = {"64B", "2KB", "2049B", "64KB", "1MB"};
// Bytes moved per measurement; each size gets rounds enough for this many bytes, within bounds.
constexpr size_t kLatencyBytes = 64u << 20;
constexpr size_t kThroughputBytes = 256u << 20;
constexpr int kMinRounds = 50;
constexpr int kMaxLatencyRounds = 20000;
constexpr int kMaxThroughputMessages = 200000;
constexpr int kThroughputRuns = 3;

int Rounds(size_t bytes, size_t budget, int most) {
    return int(std::clamp<size_t>(budget / bytes, kMinRounds, size_t(most)));
}

// Both ends of one loopback TCP connection.
void TcpPair(int ends[2]) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    ends[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(ends[0], reinterpret_cast<sockaddr*>(&a), sizeof a);
    ends[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
}

// The plain reference: a 4-byte length and the bytes, written with one call, read back exactly into one
// reused buffer. Both sides hand the received bytes on without copying them.
bool PlainWrite(int s, const uint8_t* data, uint32_t n) {
    iovec parts[2] = {{&n, sizeof n}, {const_cast<uint8_t*>(data), n}};
    size_t left = sizeof n + n;
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    while (left > 0) {
        ssize_t r = sendmsg(s, &m, MSG_NOSIGNAL);
        if (r <= 0) return false;
        left -= size_t(r);
        // Step the parts past what went.
        size_t done = size_t(r);
        while (done > 0 && m.msg_iovlen > 0) {
            size_t take = std::min(done, m.msg_iov[0].iov_len);
            m.msg_iov[0].iov_base = static_cast<uint8_t*>(m.msg_iov[0].iov_base) + take;
            m.msg_iov[0].iov_len -= take;
            done -= take;
            if (m.msg_iov[0].iov_len == 0) {
                ++m.msg_iov;
                --m.msg_iovlen;
            }
        }
    }
    return true;
}

bool ReadAll(int s, void* buffer, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        ssize_t r = recv(s, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool PlainRead(int s, std::vector<uint8_t>& out) {
    uint32_t n = 0;
    if (!ReadAll(s, &n, sizeof n)) return false;
    out.resize(n);
    return ReadAll(s, out.data(), n);
}

// One kind of transport: what a measurement needs of it.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool Send(const uint8_t* data, uint32_t n) = 0;
    virtual bool Receive() = 0;
    virtual bool PeerSend(const uint8_t* data, uint32_t n) = 0;
    // The message stays readable through data and n until the next PeerReceive.
    virtual bool PeerReceive(const uint8_t** data, uint32_t* n) = 0;
    virtual void End() = 0;
};

class FrameTransport final : public Transport {
public:
    FrameTransport() {
        int ends[2];
        TcpPair(ends);
        m_near.Attach(ends[0]);
        m_far.Attach(ends[1]);
    }
    bool Send(const uint8_t* data, uint32_t n) override {
        return m_near.SendMessage(data, n, nullptr, 0, nullptr) == int32_t(n);
    }
    ~FrameTransport() override { ProgramFree(m_held); }
    bool Receive() override {
        uint8_t* message = ReadOn(m_near);
        ProgramFree(message);
        return message != nullptr;
    }
    bool PeerSend(const uint8_t* data, uint32_t n) override {
        return m_far.SendMessage(data, n, nullptr, 0, nullptr) == int32_t(n);
    }
    bool PeerReceive(const uint8_t** data, uint32_t* n) override {
        ProgramFree(m_held);
        m_held = ReadOn(m_far, &m_heldLength);
        *data = m_held;
        *n = m_heldLength;
        return m_held != nullptr;
    }
    void End() override { shutdown(m_near.Socket(), SHUT_WR); }

private:
    // The message the channel hands over (the caller's to free), or null.
    static uint8_t* ReadOn(SocketConnection& channel, uint32_t* length = nullptr) {
        for (;;) {
            uint8_t* message = nullptr;
            uint32_t n = 0, headerLength = 0, frames = 0;
            int r = channel.ReadFrame(&message, &n, &headerLength, &frames);
            if (r == kFrameComplete) {
                if (length) *length = n;
                return message;
            }
            if (r < 0 || headerLength == 0) return nullptr;
        }
    }
    SocketConnection m_near, m_far;
    uint8_t* m_held = nullptr;
    uint32_t m_heldLength = 0;
};

class PlainTransport final : public Transport {
public:
    explicit PlainTransport(bool tcp) {
        if (tcp)
            TcpPair(m_ends);
        else
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends);
    }
    ~PlainTransport() override {
        close(m_ends[0]);
        close(m_ends[1]);
    }
    bool Send(const uint8_t* data, uint32_t n) override { return PlainWrite(m_ends[0], data, n); }
    bool Receive() override { return PlainRead(m_ends[0], m_in); }
    bool PeerSend(const uint8_t* data, uint32_t n) override { return PlainWrite(m_ends[1], data, n); }
    bool PeerReceive(const uint8_t** data, uint32_t* n) override {
        if (!PlainRead(m_ends[1], m_peerIn)) return false;
        *data = m_peerIn.data();
        *n = uint32_t(m_peerIn.size());
        return true;
    }
    void End() override { shutdown(m_ends[0], SHUT_WR); }

private:
    int m_ends[2] = {-1, -1};
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_peerIn;
};

struct Figures {
    double latencyUs = 0;
    double messagesPerSecond = 0;
};

Figures Measure(Transport& t, size_t bytes) {
    std::vector<uint8_t> message(bytes);
    for (size_t i = 0; i < bytes; ++i)
        message[i] = uint8_t(i * 131 + 7);
    Figures f;

    const int rounds = Rounds(bytes, kLatencyBytes, kMaxLatencyRounds);
    std::thread echo([&] {
        const uint8_t* in = nullptr;
        uint32_t n = 0;
        for (int i = 0; i < rounds && t.PeerReceive(&in, &n); ++i)
            t.PeerSend(in, n);
    });
    std::vector<double> times;
    times.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        auto began = Clock::now();
        if (!t.Send(message.data(), uint32_t(bytes)) || !t.Receive()) break;
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    }
    echo.join();
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        f.latencyUs = times[times.size() / 2];
    }

    // The best of a few streams: on a shared machine the slowest runs measure the neighbours.
    const int messages = Rounds(bytes, kThroughputBytes, kMaxThroughputMessages);
    for (int run = 0; run < kThroughputRuns; ++run) {
        auto began = Clock::now();
        std::thread sink([&] {
            const uint8_t* in = nullptr;
            uint32_t n = 0;
            for (int i = 0; i < messages && t.PeerReceive(&in, &n); ++i) {
            }
        });
        for (int i = 0; i < messages; ++i)
            if (!t.Send(message.data(), uint32_t(bytes))) break;
        sink.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        if (seconds > 0) f.messagesPerSecond = std::max(f.messagesPerSecond, messages / seconds);
    }
    t.End();
    return f;
}

} // namespace

int main() {
    // A store of our own, logging off: the socket layer never brings the configuration module up.
    UseOwnSettingsStore("frames-bench");
    constexpr size_t kCount = std::size(kSizes);
    Figures frames[kCount], tcp[kCount], unixPair[kCount];
    std::printf("%-6s %14s %14s %14s %16s %16s %16s\n", "size", "frames us", "tcp us", "unix us",
                "frames msg/s", "tcp msg/s", "unix msg/s");
    for (size_t i = 0; i < kCount; ++i) {
        {
            FrameTransport t;
            frames[i] = Measure(t, kSizes[i]);
        }
        {
            PlainTransport t(true);
            tcp[i] = Measure(t, kSizes[i]);
        }
        {
            PlainTransport t(false);
            unixPair[i] = Measure(t, kSizes[i]);
        }
        std::printf("%-6s %14.1f %14.1f %14.1f %16.0f %16.0f %16.0f\n", kNames[i], frames[i].latencyUs,
                    tcp[i].latencyUs, unixPair[i].latencyUs, frames[i].messagesPerSecond,
                    tcp[i].messagesPerSecond, unixPair[i].messagesPerSecond);
    }
    const size_t last = kCount - 1;
    const double latency = tcp[0].latencyUs > 0 ? frames[0].latencyUs / tcp[0].latencyUs : 0;
    const double throughput =
        tcp[last].messagesPerSecond > 0 ? frames[last].messagesPerSecond / tcp[last].messagesPerSecond : 0;
    std::printf("frames/plain latency 64B = %.2f\n", latency);
    std::printf("frames/plain throughput 1MB = %.2f\n", throughput);
    bench::PrintGoal("SDK frames, 64-byte latency / a plain socket", latency, bench::Goal::kAtMost, 2.0, " x");
    bench::PrintGoal("SDK frames, 1 MB throughput / a plain socket", throughput, bench::Goal::kAtLeast, 0.8, " x");
    return 0;
}
