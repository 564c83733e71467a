#include "testsupport/LiveServerStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace testsupport {

namespace {

constexpr uint32_t kWholeFrame = 0xF1FFFFF1u;
constexpr uint32_t kFragmentFrame = 0xF9FFFFF1u;
constexpr uint32_t kIdUserIds = 0xF1000101u;
constexpr uint32_t kIdLogin = 0xF1000102u;
constexpr uint32_t kIdLoginExt = 0xF1000129u;
constexpr uint32_t kIdGenericData = 0xF1000115u;
constexpr uint32_t kUserIdsBytes = 44;
constexpr uint32_t kGenericDataBytes = 28;
constexpr int32_t kCompressionDataId = 19;
constexpr uint32_t kHeaderBytes = 16;
// Far above what a test sends; a stream announcing more is broken.
constexpr uint32_t kMaxMessageBytes = 1u << 24;
constexpr int kPollMs = 50;
constexpr int kReadStallMs = 20000;

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool ReadExact(int socket, uint8_t* out, size_t n, const std::atomic<bool>& stop) {
    size_t got = 0;
    int waited = 0;
    while (got < n) {
        if (stop.load()) return false;
        pollfd p{socket, POLLIN, 0};
        const int ready = poll(&p, 1, kPollMs);
        if (ready < 0) return false;
        if (ready == 0) {
            // Between messages a link may stay quiet for ever; inside one it may not.
            if (got > 0 && (waited += kPollMs) > kReadStallMs) return false;
            continue;
        }
        const ssize_t r = recv(socket, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

} // namespace

LiveServerStandIn::Bytes LiveServerStandIn::Message(uint32_t id, uint32_t length) {
    Bytes m(length < kHeaderBytes ? kHeaderBytes : length, 0);
    Put32(m.data(), id);
    Put32(m.data() + 4, 0xFFFFFFFFu);
    Put32(m.data() + 8, 0xFFFFFFFFu);
    return m;
}

LiveServerStandIn::LiveServerStandIn() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listener, 16) != 0)
        return;
    socklen_t size = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LiveServerStandIn::~LiveServerStandIn() {
    m_stop = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (auto& link : m_links) {
        if (link->reader.joinable()) link->reader.join();
        close(link->socket);
    }
    if (m_listener >= 0) close(m_listener);
}

void LiveServerStandIn::AcceptLoop() {
    int32_t next = kFirstLinkId;
    while (!m_stop.load()) {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, kPollMs) != 1) continue;
        const int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        auto link = std::make_unique<Link>();
        link->socket = s;
        link->id = next++;
        // The listening side's handshake: the link's id, then no compression.
        Bytes ids(kUserIdsBytes, 0);
        Put32(ids.data(), kIdUserIds);
        Put32(ids.data() + 4, 0xFFFFFFFFu);
        Put32(ids.data() + 8, uint32_t(link->id));
        Put32(ids.data() + 20, uint32_t(link->id));
        for (int g = 0; g < 4; ++g)
            Put32(ids.data() + 24 + 4 * g, 0xFFFFFFFFu);
        Put32(ids.data() + 40, 4);
        Bytes compression = Message(kIdGenericData, kGenericDataBytes);
        Put32(compression.data() + 8, uint32_t(link->id));
        Put32(compression.data() + 16, uint32_t(kCompressionDataId));
        Write(s, ids);
        Write(s, compression);
        Link* raw = link.get();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_links.push_back(std::move(link));
        }
        raw->reader = std::thread([this, raw] { ReadLoop(raw); });
    }
}

void LiveServerStandIn::ReadLoop(Link* link) {
    Bytes message;
    while (ReadMessage(link->socket, message)) {
        if (message.size() < kHeaderBytes) continue;
        const uint32_t id = Get32(message.data());
        std::vector<Bytes> replies;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_received.push_back(message);
            if (id == kIdLogin || id == kIdLoginExt) {
                ++m_logins;
                replies = m_script;
            }
            m_changed.notify_all();
        }
        for (const Bytes& reply : replies)
            Write(link->socket, reply);
    }
    link->open = false;
    shutdown(link->socket, SHUT_RDWR);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_closed;
    m_changed.notify_all();
}

bool LiveServerStandIn::ReadMessage(int socket, Bytes& out) {
    uint8_t head[8];
    if (!ReadExact(socket, head, sizeof head, m_stop)) return false;
    const uint32_t magic = Get32(head), length = Get32(head + 4);
    if (magic == kWholeFrame) {
        if (length > kMaxMessageBytes) return false;
        out.assign(length, 0);
        return ReadExact(socket, out.data(), length, m_stop);
    }
    if (magic != kFragmentFrame) return false;
    // Fragments of one message in order of offset, as the messenger sends them.
    uint8_t more[12];
    if (!ReadExact(socket, more, sizeof more, m_stop)) return false;
    const uint32_t total = Get32(more), offset = Get32(more + 4);
    if (total > kMaxMessageBytes || offset > total || length > total - offset) return false;
    if (offset == 0) out.assign(total, 0);
    if (out.size() != total) return false;
    if (!ReadExact(socket, out.data() + offset, length, m_stop)) return false;
    return offset + length == total ? true : ReadMessage(socket, out);
}

bool LiveServerStandIn::Write(int socket, const Bytes& message) {
    uint8_t head[8];
    Put32(head, kWholeFrame);
    Put32(head + 4, uint32_t(message.size()));
    std::lock_guard<std::mutex> guard(m_writeLock);
    return send(socket, head, sizeof head, MSG_NOSIGNAL) == ssize_t(sizeof head) &&
           send(socket, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());
}

void LiveServerStandIn::ScriptAfterLogin(const Bytes& message) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_script.push_back(message);
}

bool LiveServerStandIn::Send(const Bytes& message) {
    int socket = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_links.rbegin(); it != m_links.rend(); ++it)
            if ((*it)->open.load()) {
                socket = (*it)->socket;
                break;
            }
    }
    return socket >= 0 && Write(socket, message);
}

int LiveServerStandIn::Logins() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logins;
}

int LiveServerStandIn::ClosedLinks() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
}

bool LiveServerStandIn::WaitForLogins(int count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_logins >= count; });
}

bool LiveServerStandIn::WaitForClosedLinks(int count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_closed >= count; });
}

bool LiveServerStandIn::WaitForMessage(uint32_t id, int timeoutMs, Bytes* out) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Bytes& m : m_received)
            if (m.size() >= kHeaderBytes && Get32(m.data()) == id) {
                if (out) *out = m;
                return true;
            }
        return false;
    });
}

void LiveServerStandIn::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.clear();
}

} // namespace testsupport
