// The SDK's message transport, one per process: the connection descriptions read from the settings,
// the table of live connections, the routing of outgoing messages, the transmit queue and its thread,
// the monitor thread (pruning, statistics, acknowledgement resends), status notifications and the
// bookkeeping of log-ins, relay duties included. The navigator and its client programs run the same
// code: the side whose description has "ListenForSockets" accepts, the other connects.
//
// The SDK core reaches it through MessengerPort; RegisterMessengerFactory makes the core create it.
// Tests may make further instances beside the core's with their own queue and options (MessengerEnv).
//
// Threads: Send and everything routing may be called on any thread and never block on a socket; the
// table lock guards only slot reads and changes, connections live on through their reference counts.
#pragma once

#include <atomic>
#include <cstdint>

#include "LiveMsg/AckStore.h"
#include "LiveMsg/MessageLog.h"
#include "LiveMsg/Messenger/ConnectionInfo.h"
#include "LiveMsg/Messenger/MsgConnection.h"
#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MessengerStats.h"
#include "dqorutil/BlockingQueue.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/RefPtr.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/WaitObjects.h"

class ReceiveQueue;
class MsgOptions;
class MsgIdFilter;

constexpr uint32_t kMaxConnections = 64;
constexpr uint32_t kMaxStatusListeners = 8;
// Accept servers of one messenger: two per description at most (its port and "Port2").
constexpr uint32_t kMaxListeners = 2 * (kConnectionInfoMaxIndex + 1);
// Accepted links that have not logged in may hold at most this many slots; a new one beyond it (or
// when the table is full) takes the place of the oldest of them, so that idle peers never keep a
// client that logs in out and the slots of logged-in links stay theirs.
constexpr uint32_t kMostWaitingLinks = 32;
constexpr int32_t kDestinationLocal = -3;
constexpr int32_t kFirstConnectionId = int32_t(0x80000001u);
constexpr int32_t kFirstListeningConnectionId = int32_t(0x80000065u);
constexpr uint32_t kMonitorWaitMs = 500;
constexpr uint32_t kPruneEveryMs = 15000;
constexpr int32_t kDefaultPosFrequency = 300;
// "Generic Data" ids a server connection takes: 0 to 3 and 19.
constexpr int32_t kServerGenericDataMax = 3;
constexpr int32_t kGenericDataPosFrequency = 1;

class MessengerStatusListener {
public:
    virtual ~MessengerStatusListener() = default;
    virtual void OnStatus(int32_t state, int32_t connectionType, int32_t reserved) = 0;
};
using MessengerStatusCallback = void (*)(int32_t state, int32_t connectionId);

// What the messenger works with; null members are the SDK core's.
struct MessengerEnv {
    ReceiveQueue* localQueue = nullptr;
    MsgOptions* options = nullptr;
    MsgIdFilter* filter = nullptr;
};

struct TransmitItem {
    TransmitItem() = default;
    ~TransmitItem();
    TransmitItem(const TransmitItem&) = delete;
    TransmitItem& operator=(const TransmitItem&) = delete;
    MsgConnection* connection = nullptr; // one reference held
    uint8_t* data = nullptr;             // owned
    uint32_t length = 0;
};

class Messenger final : public MessengerPort, public AckScanSink {
public:
    // Reads the primary description (index 0) and the logging settings and starts the monitor and
    // transmit threads. No connection is made until StartUp.
    explicit Messenger(const MessengerEnv* env = nullptr);
    ~Messenger() override;
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // Descriptions 0 to 9 from the settings, each enabled one given its connection; the count made.
    int32_t StartUp();
    // The same over descriptions the caller gives (the first is the primary one).
    int32_t StartWith(const ConnectionInfo* descriptions, uint32_t count);
    // Stops the process's accept loop when this messenger started one, and waits (up to 5 s) until it
    // has ended and closed its port, so that a start after it can listen there again.
    void StopAccepting();
    void Shutdown();

    // MessengerPort.
    int Send(const uint8_t* message, uint32_t length, int32_t destination) override;
    int SendOnConnection(int32_t connectionId, const uint8_t* message, uint32_t length) override;
    bool ListensForSockets() override;
    uint32_t ConnectionFlags() override;
    void DropAllConnections() override { DisconnectAll(false); }
    bool CloseConnection(int32_t connectionId) override;
    bool ExportLogging() override { return m_sdkLogging; }
    int32_t OpenConnections() override;
    int32_t ConnectionTypeOf(int32_t connectionId) override;
    // The anonymous-login switch of the process, kept across messengers (a restart makes a new one):
    // while set, an "Anon" description of the messengers started from then on logs in with its name.
    static void SetAnonymousLoginSwitch(bool on);
    static bool AnonymousLoginSwitch();
    bool HasLoggedInServer() override;
    uint32_t Links(MessengerLink* out, uint32_t capacity) override;
    int32_t AccountId() override;
    uint32_t OwnLoginName(char* out, uint32_t capacity) override;

    // Stamps the source, applies the server filter and queues a copy; 1 queued, 0 not.
    int SendOn(MsgConnection* connection, const uint8_t* message, uint32_t length);
    int QueueFrame(MsgConnection* connection, const uint8_t* message, uint32_t length);

    // The link of a description: its accept server when it listens, else a connecting link; a non-zero
    // port replaces the description's.
    RefPtr<MsgConnection> AddConnection(const ConnectionInfo& description, uint16_t port = 0);
    // A socket an accept server took: the link gets the description of the listener whose accept
    // context it is (none: the socket is closed), and its thread starts.
    RefPtr<MsgConnection> AddAccepted(int socket, const void* acceptContext);
    // A connection's thread has ended: its slot is free at once.
    void ConnectionEnded(MsgConnection* connection);
    RefPtr<MsgConnection> GetConnectionAt(uint32_t slot);
    RefPtr<MsgConnection> FindById(int32_t id);
    RefPtr<MsgConnection> FindServerConnection();
    RefPtr<MsgConnection> FindByIdentity(const char* deviceId, const char* screenName);
    bool HasServerConnection() override;
    bool HasDuplicate(MsgConnection* connection);
    void DropDuplicates(MsgConnection* connection);
    void RemoveDeadConnections();
    void DisconnectAll(bool sharedOnly);
    // False when the log-in is refused (the caller closes the connection).
    bool HandleLogin(const uint8_t* message, uint32_t length, MsgConnection* connection);
    void Announce(MsgConnection* connection, bool announce);
    // accepted: the link that closed was one a listener took.
    void NotifyDisconnect(const ConnectionInfo& info, bool accepted);
    void Relay(const uint8_t* message, uint32_t length, const ConnectionInfo& source);
    // "UserIDs" on a relay node.
    void RelayUserIds(const uint8_t* message, uint32_t length);

    void NotifyStatus(int32_t state, int32_t connectionType, int32_t connectionId);
    bool AddListener(MessengerStatusListener* listener);
    void RemoveListener(MessengerStatusListener* listener);
    // Kinds 0 to 2 call it; any other disables it.
    void SetStatusCallback(MessengerStatusCallback callback, int32_t kind);
    void SetAllowSdkConnections(bool allow) { m_allowSdk.store(allow); }
    void SetForceNamedLogin(bool force) { m_forceNamed.store(force); }

    ConnectionInfo Primary();
    // StartWith sets it to each description in turn; tests and the fuzz target set it directly.
    void SetPrimary(const ConnectionInfo& info);
    int32_t OwnId() { return m_ownId.load(); }
    void SetOwnId(int32_t id) { m_ownId.store(id); }
    int32_t NewConnectionId(bool listening);
    int32_t NewHandle() { return m_nextHandle.fetch_add(1); }
    int32_t PosFrequency() const { return m_posFrequency; }
    bool Stopping() const { return m_stop.load(std::memory_order_acquire); }
    // Every connection thread counts itself in before it starts and out after its last use of the
    // messenger; the shutdown waits for the count to come back to 0, whatever the table still holds
    // (a thread not yet known to its connection, a connection dropped from the table, still ending).
    void ConnectionThreadStarting() { m_connectionThreads.fetch_add(1, std::memory_order_acq_rel); }
    void ConnectionThreadEnded() { m_connectionThreads.fetch_sub(1, std::memory_order_acq_rel); }

    AckStore& Acks() { return m_acks; }
    MessengerStats& Stats() { return m_stats; }
    MessengerStats* ActivityStats() override { return &m_stats; }
    void Log(const char* operation, MsgConnection* connection, int32_t result, const uint8_t* message,
             uint32_t length, int32_t bytes, int32_t frames, bool always = true);
    ReceiveQueue* LocalQueue();
    MsgOptions* Options();
    MsgIdFilter* Filter();

    // AckScanSink.
    void Resend(const uint8_t* message, uint32_t length, int32_t destination) override;
    void LogScan(const char* operation, const AckRecord& record, const uint8_t* message,
                 uint32_t length) override;

    // Tests: the read wait of connections made from now on, and a look at the table.
    void SetReadWait(int32_t seconds, int32_t microseconds);
    void ReadWait(int32_t* seconds, int32_t* microseconds) const;
    uint32_t LiveConnections();
    // Tests: the log-in deadline of accepted links (tick milliseconds), and the prunes done so far.
    void SetLoginDeadline(uint32_t ms) { m_loginDeadlineMs.store(ms); }
    uint32_t LoginDeadline() const { return m_loginDeadlineMs.load(); }
    uint32_t Prunes() const { return m_prunes.load(); }

private:
    static uint32_t TransmitProc(void* self);
    static uint32_t MonitorProc(void* self);
    void Transmit();
    void Monitor();
    RefPtr<MsgConnection> FindConnection(const uint8_t* message, uint32_t length, int32_t destination);
    bool PassesServerFilter(MsgConnection* connection, const uint8_t* message, uint32_t length);
    // Puts the connection into a free slot (an accepted one may take a waiting link's place); false
    // when the table has none, the messenger stops or the accepting listener has been dropped.
    bool Register(MsgConnection* connection, const void* acceptContext = nullptr);
    // Under the table lock: the accept context is a listener's still in use.
    bool ListenerUsed(const void* acceptContext) const;
    // An id this messenger gave one of its links (gone ones too).
    bool IssuedId(int32_t id);
    void SendLoginDescribing(MsgConnection* on, const ConnectionInfo& described);

    MessengerEnv m_env;
    CritSectionLock m_primaryLock;
    ConnectionInfo m_primary;
    std::atomic<bool> m_primaryListens{false};
    std::atomic<uint16_t> m_primaryRoles{kRoleClient};
    std::atomic<int32_t> m_ownId{0};

    CritSectionLock m_tableLock;
    MsgConnection* m_table[kMaxConnections] = {};
    uint32_t m_live = 0;
    int32_t m_nextId = 0; // under the table lock; 0 until the first connection
    int32_t m_firstId = 0;
    // The descriptions of the accept servers; an element's address is its server's accept context.
    struct ListenRecord {
        bool used = false;
        ConnectionInfo info;
    };
    ListenRecord m_listenRecords[kMaxListeners]; // under the table lock
    std::atomic<int32_t> m_nextHandle{0x40000001};

    CritSectionLock m_listenerLock;
    MessengerStatusListener* m_listeners[kMaxStatusListeners] = {};
    MessengerStatusCallback m_callback = nullptr;
    int32_t m_callbackKind = 0;

    BlockingQueue<TransmitItem> m_transmit;
    AckStore m_acks;
    MessengerStats m_stats;
    MessageLog m_log;
    CritSectionLock m_lock; // statistics and log
    bool m_logging = false;
    int32_t m_posFrequency = kDefaultPosFrequency;
    bool m_sdkLogging = false;

    std::atomic<bool> m_allowSdk{true};
    std::atomic<bool> m_forceNamed{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_shutDown{false};
    std::atomic<int32_t> m_connectionThreads{0};
    platform::KernelEvent m_wake{false, false};
    platform::ThreadHandle* m_transmitThread = nullptr;
    platform::ThreadHandle* m_monitorThread = nullptr;
    std::atomic<int32_t> m_readWaitSeconds{SocketConnection::kReadWaitSeconds};
    std::atomic<int32_t> m_readWaitMicroseconds{0};
    std::atomic<bool> m_listening{false}; // an accept server was started
    std::atomic<uint32_t> m_loginDeadlineMs{kLoginDeadlineMs};
    std::atomic<uint32_t> m_prunes{0};
};

// The accept server's hold on the messenger it was started for: while held, that messenger is not
// destroyed (Get answers null once it has begun to shut down).
class AcceptHold {
public:
    explicit AcceptHold(void* context);
    ~AcceptHold();
    AcceptHold(const AcceptHold&) = delete;
    AcceptHold& operator=(const AcceptHold&) = delete;
    Messenger* Get() const { return m_messenger; }

private:
    Messenger* m_messenger = nullptr;
};

// Makes the SDK core create a Messenger (and destroy it at its shut-down).
void RegisterMessengerFactory();
