// A live server of our own for the messenger's server connections: it listens on a free 127.0.0.1 port,
// speaks the frames (whole messages and fragments), gives every link the listening side's handshake
// ("UserIDs" with a fresh id, then "Generic Data" 19 without compression), counts the log-ins, records
// every message it reads and sends the scripted replies after each log-in, or a message when told.
//
// Threads: one accept thread and one reader per link; every call is safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class LiveServerStandIn {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int32_t kFirstLinkId = int32_t(0x80000065u);

    LiveServerStandIn();
    ~LiveServerStandIn();
    LiveServerStandIn(const LiveServerStandIn&) = delete;
    LiveServerStandIn& operator=(const LiveServerStandIn&) = delete;

    uint16_t Port() const { return m_port; }
    // Sent on a link as soon as its peer logged in, in this order.
    void ScriptAfterLogin(const Bytes& message);
    // To the newest open link; false when there is none or the write failed.
    bool Send(const Bytes& message);

    int Logins();
    int ClosedLinks();
    // Real-time waits, bounded.
    bool WaitForLogins(int count, int timeoutMs);
    bool WaitForClosedLinks(int count, int timeoutMs);
    // The first message of that id read since the start (or since Clear), copied into out.
    bool WaitForMessage(uint32_t id, int timeoutMs, Bytes* out = nullptr);
    void Clear();

    // A message of the header alone and a body of zeros (length at least 16), id little-endian first,
    // source and destination -1.
    static Bytes Message(uint32_t id, uint32_t length);

private:
    struct Link {
        int socket = -1;
        int32_t id = 0;
        std::thread reader;
        std::atomic<bool> open{true};
    };
    void AcceptLoop();
    void ReadLoop(Link* link);
    bool Write(int socket, const Bytes& message);
    bool ReadMessage(int socket, Bytes& out);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<Bytes> m_script;
    std::vector<Bytes> m_received;
    int m_logins = 0;
    int m_closed = 0;
    std::mutex m_writeLock;
};

} // namespace testsupport
