// One link of the messenger to one peer: a TCP connection it made or accepted, a UDP endpoint, or on a
// relay node a logical connection sharing another one's socket. A connection that owns its socket runs
// "THREAD_StartCommunication": it connects and reconnects, reads frames, runs the receive path, pings
// a silent peer and closes the link after long silence. Sending happens on the messenger's transmit
// thread (MsgConnection::Send).
//
// Reference counted: the messenger's table, transmit items and the connection's own thread hold
// counted references; the last Release deletes it.
//
// Threads: the receive path and every change of the socket run on the connection's thread; Send runs on
// the transmit thread (and on the connection's thread for the disconnect notice). The socket lock keeps
// a send and a close of the same socket apart, so no frame goes to a descriptor that was closed and
// handed out again. The description is read and changed under the connection's lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "LiveMsg/Messenger/ConnectionInfo.h"
#include "commio/SocketConnection.h"
#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/WaitObjects.h"

class Messenger;

// Silence rules of the receive loop, milliseconds of the tick clock.
constexpr uint32_t kPingSilenceMs = 120000;
constexpr uint32_t kCloseSilenceMs = 360000;
// A connecting side that sent this many pings without hearing anything reports state 0.
constexpr int32_t kUnansweredPings = 2;
constexpr uint32_t kReconnectWaitMs = 1000;
// The first connection-manager request comes on the fourth failed attempt, then every 60.
constexpr int32_t kReconnectCounterStart = 57;
constexpr int32_t kReconnectCounterPeriod = 60;
// Attempts after which a description with an alternative port tries it instead.
constexpr int32_t kPortSwapAttempts = 360;
constexpr int32_t kConnectPolls = 20;
constexpr uint32_t kConnectPollPauseMs = 150;
constexpr int32_t kConnectPollWaitUs = 100000;
// Before its log-in a peer may send only the handshake's messages, none longer than this; its frames
// are refused above it before anything is allocated for them.
constexpr uint32_t kPreLoginMaxBytes = 1024;
// An accepted link that has not logged in by then is closed: a peer that never logs in holds its slot
// and its thread only this long.
constexpr uint32_t kLoginDeadlineMs = 5000;
// A connecting link whose peer closed it sooner than this after it was made (a refused log-in) waits
// before it connects again, from kReconnectWaitMs doubling up to kMostReconnectWaitMs, so that a client
// the navigator refuses does not come back a thousand times a second.
constexpr uint32_t kShortLinkMs = 2000;
constexpr uint32_t kMostReconnectWaitMs = 30000;
// Messages of one connection waiting for the transmit thread; more are refused, so that a flood from
// one peer (each Ping answered) cannot take the memory or the thread from the others.
constexpr int32_t kMaxPendingPerConnection = 256;
constexpr int32_t kAckSequenceLimit = 127;
constexpr int32_t kAckSequenceCeiling = 255;
constexpr const char* kConnectionManagerEntry = "Connection Manager";

// Connection states reported through the messenger.
constexpr int32_t kStateConnected = 0;
constexpr int32_t kStateLoggedIn = 1;
constexpr int32_t kStateShutDown = 2;
constexpr int32_t kStateDisconnected = 3;
constexpr int32_t kStateMessageArrived = 4;
constexpr int32_t kStateSending = 5;

// How a link was made, which alone decides its part: the side that connected answers "UserIDs" with
// its log-in and reconnects; the side that accepted checks the peer's log-in and never reconnects; the
// listener's own entry only stands for its accept server and carries no traffic.
enum class LinkKind : uint8_t { kConnecting, kListener, kAccepted };

class MsgConnection {
public:
    MsgConnection(Messenger& messenger, const ConnectionInfo& info, bool sharesSocket, LinkKind kind);
    virtual ~MsgConnection();
    MsgConnection(const MsgConnection&) = delete;
    MsgConnection& operator=(const MsgConnection&) = delete;

    void AddRef();
    void Release();

    // listen false: starts the connection's thread; true: the accept server on the description's port
    // and "ListenerIP" (127.0.0.1 when empty), handing each socket to the messenger with the context.
    // True when started.
    bool StartCommunication(bool listen, void* acceptContext = nullptr);
    void Run();
    // One connect attempt; true when connected.
    bool Connect();
    void Close();
    // The message bytes written, 0 when not sent, or a negative channel result. msg may be changed
    // (priority flag, sequence number) and is given back with ackByte 0xFF where it had one.
    int Send(uint8_t* msg, uint32_t length);
    int ReadMessage(uint8_t** msg, uint32_t* length, uint32_t* headerLength);
    void Receive(uint8_t* msg, uint32_t length);
    void OnUserIds(const uint8_t* msg, uint32_t length);
    bool IsOpen();
    // Open with a peer: a connect still waiting for its answer holds a socket but is no link yet.
    bool IsLinked() { return !m_connecting.load(std::memory_order_acquire) && IsOpen(); }

    // Takes a socket the accept thread handed over.
    void Attach(int socket);
    // Clears alive and wakes the thread; it ends within one read wait or connect poll.
    void Stop();
    // Waits (real time) for the thread to end; true when it has or none was started.
    bool WaitForThread(uint32_t timeoutMs);
    bool ThreadRunning() const { return m_threadRunning.load(std::memory_order_acquire); }

    int32_t Id() const { return m_id.load(std::memory_order_acquire); }
    void SetId(int32_t id);
    // The process-local handle: stored copies of acknowledged messages carry it as their source.
    int32_t Handle() const { return m_handle; }
    ConnectionInfo Info();
    void SetInfo(const ConnectionInfo& info);
    int32_t ConnectionType();
    LinkKind Kind() const { return m_kind; }
    bool Accepted() const { return m_kind == LinkKind::kAccepted; }
    bool IsListener() const { return m_kind == LinkKind::kListener; }
    bool SharesSocket() const { return m_sharesSocket; }
    bool Alive() const { return m_alive.load(std::memory_order_acquire); }
    bool LoggedIn() const { return m_loggedIn.load(std::memory_order_acquire); }
    void SetLoggedIn(bool on) { m_loggedIn.store(on, std::memory_order_release); }
    bool PeerWantsCompression() const { return m_peerWantsCompression.load(std::memory_order_acquire); }
    void SetGroups(const int32_t* groups, uint32_t count);
    void SetReadWait(int32_t seconds, int32_t microseconds);
    int32_t FailedConnects() const { return m_failedConnects.load(); }

    // Transmit items of this connection waiting in the queue.
    bool ReservePending();
    void ReleasePending() { m_pending.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t Pending() const { return m_pending.load(std::memory_order_acquire); }

private:
    static uint32_t ThreadProc(void* self);
    bool AllowedBeforeLogin(const uint8_t* msg, uint32_t length) const;
    void SendPing();
    // Accepted and not logged in past the deadline.
    bool LoginOverdue() const;
    // The socket is changed only under the socket lock.
    void CloseSocket();

    Messenger& m_messenger;
    CritSectionLock m_lock;
    int32_t m_refs = 0;
    ConnectionInfo m_info;
    std::atomic<int32_t> m_id;
    const int32_t m_handle;
    CritSectionLock m_socketLock;
    SocketConnection m_channel;
    const bool m_sharesSocket;
    const LinkKind m_kind;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_peerWantsCompression{false};
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_priorityPending{false};
    // Set when a TCP write on an accepted link failed (a peer that took nothing for the whole write
    // wait, or an error): the link is ending, and nothing more is written on it, so that one such peer
    // costs the transmit thread one write wait rather than one per message queued for it.
    std::atomic<bool> m_writeFailed{false};
    std::atomic<bool> m_threadRunning{false};
    std::atomic<int32_t> m_pending{0};
    std::atomic<int32_t> m_failedConnects{0};
    std::atomic<bool> m_connecting{false};
    // Tick of the link's making (accepted links: the log-in deadline counts from it).
    const uint32_t m_madeTick;
    platform::KernelEvent m_event{false, false};
    // Transmit thread only.
    int32_t m_ackSequence = -1;
    SocketConnectOptions m_connectOptions;
    std::atomic<platform::ThreadHandle*> m_thread{nullptr};
    std::atomic<uint64_t> m_bytesIn{0};
    std::atomic<uint64_t> m_messagesIn{0};
    std::atomic<uint64_t> m_bytesOut{0};
};

// The accept server's callback: context is the listener's accept context (Messenger::AddAccepted).
void MsgConnection_OnAccept(int socket, int32_t port, void* context);
