/*
 * Keeps a messenger's table of links, starts them from settings or accepted sockets, and routes
 * messages to them. Outgoing frames are copied into a queue that the transmit thread empties,
 * while the monitor thread prunes dead links, writes statistics and scans unacknowledged messages.
 * The table owns one counted reference per link under the table lock, and lookups return a
 * reference of their own, so a link can leave the table while in use. Shutdown ends both threads
 * before it drops the links, then waits for connection threads that still call in.
 */
#include "LiveMsg/Messenger/Messenger.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "LiveMsg/TransportMsgs.h"
#include "commio/Commio.h"
#include "commio/CommioSockets.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgControl.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgNames.h"
#include "msg/MsgOptions.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr size_t kMessengerStackBytes = 8192;
// A connection's thread ends within one read wait or connect poll; this is far beyond either.
constexpr uint32_t kThreadEndWaitMs = 30000;
constexpr uint32_t kMaxMessengers = 16;
constexpr uint32_t kLoginStackBytes = 512;
// The accept loop ends within 500 ms of a stop.
constexpr uint32_t kAcceptEndWaitMs = 5000;
constexpr uint32_t kAcceptPollMs = 10;

// The accept contexts whose servers may still call their messengers.
CritSectionLock& AcceptGate() {
    // A function-local static is built on first use, so the gate is ready even for a caller that
    // runs during static initialisation.
    static CritSectionLock gate;
    return gate;
}
// Ties the address of a listen record to the messenger that owns it. A null context marks a free
// slot; the address is only compared here, not read through.
struct Accepting {
    const void* context;
    Messenger* messenger;
};
// When no slot is free, registering does nothing, and an AcceptHold for that context then finds no
// messenger.
Accepting g_accepting[kMaxMessengers * kMaxListeners] = {};

void RegisterAccepting(const void* context, Messenger* messenger) {
    CLockGuard guard(AcceptGate());
    // The whole array is searched for the context before a free slot is taken, because a free slot
    // may come before the one that already holds it.
    for (Accepting& slot : g_accepting)
        if (slot.context == context) return;
    for (Accepting& slot : g_accepting)
        if (slot.context == nullptr) {
            slot = {context, messenger};
            return;
        }
}

void UnregisterAccepting(Messenger* messenger) {
    // AcceptHold keeps the gate for its whole life, so this waits until no other thread holds a
    // messenger through it. Later holds for these contexts find none.
    CLockGuard guard(AcceptGate());
    for (Accepting& slot : g_accepting)
        if (slot.messenger == messenger) slot = {nullptr, nullptr};
}

// Compares the whole of both texts whatever differs first, so that the time taken tells nothing.
bool SameSecret(const char* a, const char* b) {
    const size_t n = std::strlen(a), m = std::strlen(b);
    // The lengths go into the result first: "ab" against "abc" starts with diff at 1. Positions
    // past the end of either text count as 0, so no byte behind a terminator is read.
    uint8_t diff = n != m ? 1 : 0;
    for (size_t i = 0; i < kConnectionTextBytes; ++i) {
        const uint8_t x = i < n ? uint8_t(a[i]) : 0;
        const uint8_t y = i < m ? uint8_t(b[i]) : 0;
        diff |= uint8_t(x ^ y);
    }
    return diff == 0;
}

MessengerPort* MakeMessenger() {
    return HeapNew<Messenger>();
}
void DestroyMessenger(MessengerPort* messenger) {
    // The cast gives HeapDelete the type that HeapNew made in MakeMessenger.
    HeapDelete(static_cast<Messenger*>(messenger));
}

} // namespace

AcceptHold::AcceptHold(void* context) {
    // The gate stays locked until the destructor, so Shutdown of the messenger found here cannot
    // get past UnregisterAccepting on another thread. Keep a hold short: it also blocks
    // registration by other messengers.
    AcceptGate().Lock();
    for (const Accepting& slot : g_accepting)
        if (slot.context != nullptr && slot.context == context) m_messenger = slot.messenger;
    // A messenger that is stopping counts as not found, so the caller needs to test for null only.
    if (m_messenger && m_messenger->Stopping()) m_messenger = nullptr;
}

AcceptHold::~AcceptHold() {
    AcceptGate().Unlock();
}

TransmitItem::~TransmitItem() {
    ProgramFree(data);
    if (connection) {
        // Undoes what QueueFrame did for the item. The reservation goes back first, because the
        // Release after it may destroy the connection.
        connection->ReleasePending();
        connection->Release();
    }
}

Messenger::Messenger(const MessengerEnv* env) : m_log(&MsgIdToName) {
    // Without an env the members keep their defaults, and LocalQueue, Options and Filter fall back
    // to those of SdkCore.
    if (env) m_env = *env;
    ConnectionInfo primary;
    ConnectionInfo_Read(primary, 0, false);
    SetPrimary(primary);
    if (ConfigStore* store = GetConfigStore()) {
        m_logging = store->GetInt("ClientInfo", "Logging") == 1;
        const int32_t frequency = store->GetInt("Messenger", "PosFrequency");
        // A frequency of 0 or less is replaced by the default.
        m_posFrequency = frequency > 0 ? frequency : kDefaultPosFrequency;
        m_sdkLogging = store->GetInt("SDK", "EnableSDKMessageLogging") != 0;
    }
    {
        CLockGuard guard(m_lock);
        m_stats.WriteActivity();
    }
    // The threads start last, because they use this object at once and need the settings,
    // statistics and log in place.
    uint32_t id = 0;
    m_monitorThread = platform::CreateThread(kMessengerStackBytes, &Messenger::MonitorProc, this,
                                             "THREAD_MonitorConnections", &id);
    m_transmitThread =
        platform::CreateThread(kMessengerStackBytes, &Messenger::TransmitProc, this, "THREAD_Transmit", &id);
}

Messenger::~Messenger() {
    Shutdown();
}

void Messenger::SetPrimary(const ConnectionInfo& info) {
    CLockGuard guard(m_primaryLock);
    m_primary = info;
    // These two copies let ListensForSockets and the role tests run without the primary lock.
    // Writing them under the lock makes them match the description set last.
    m_primaryListens.store(info.listen);
    m_primaryRoles.store(info.roles);
}

ConnectionInfo Messenger::Primary() {
    CLockGuard guard(m_primaryLock);
    return m_primary;
}

ReceiveQueue* Messenger::LocalQueue() {
    return m_env.localQueue ? m_env.localQueue : SdkCore::GetLocalQueue();
}
MsgOptions* Messenger::Options() {
    return m_env.options ? m_env.options : SdkCore::GetOptions();
}
MsgIdFilter* Messenger::Filter() {
    return m_env.filter ? m_env.filter : SdkCore::GetFilter();
}

void Messenger::SetReadWait(int32_t seconds, int32_t microseconds) {
    m_readWaitSeconds.store(seconds);
    m_readWaitMicroseconds.store(microseconds);
}

void Messenger::ReadWait(int32_t* seconds, int32_t* microseconds) const {
    *seconds = m_readWaitSeconds.load();
    *microseconds = m_readWaitMicroseconds.load();
}

int32_t Messenger::NewConnectionId(bool listening) {
    CLockGuard guard(m_tableLock);
    // The first call fixes where the ids start, and m_firstId keeps that start for IssuedId. A
    // later call with another value of listening does not move the range.
    if (m_nextId == 0) m_firstId = m_nextId = listening ? kFirstListeningConnectionId : kFirstConnectionId;
    const int32_t id = m_nextId;
    // Bit 31 stays set.
    m_nextId = int32_t(uint32_t(m_nextId) + 1u) < 0 ? int32_t(uint32_t(m_nextId) + 1u) : kFirstConnectionId;
    return id;
}

int32_t Messenger::StartUp() {
    // The descriptions are all read before the first link starts, since StartWith replaces the
    // primary description as it goes.
    ConnectionInfo kept[kConnectionInfoMaxIndex + 1];
    uint32_t count = 0;
    for (int32_t index = 0; index <= kConnectionInfoMaxIndex; ++index) {
        ConnectionInfo info;
        if (!ConnectionInfo_Read(info, index, m_forceNamed.load() || AnonymousLoginSwitch())) break;
        if (info.enabled && (info.connectionType != kConnectionSdk || m_allowSdk.load()))
            kept[count++] = info;
        // Without permission for SDK links only index 0 is considered.
        if (!m_allowSdk.load()) break;
    }
    const int32_t made = StartWith(kept, count);
    ConnectionInfo primary;
    // Puts index 0 back as the primary even if it was not started. With index 0 disabled and index
    // 1 enabled, StartWith leaves index 1 as the primary until this point.
    ConnectionInfo_Read(primary, 0, false);
    SetPrimary(primary);
    return made;
}

int32_t Messenger::StartWith(const ConnectionInfo* descriptions, uint32_t count) {
    int32_t made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The primary is set before the link starts, so a thread that starts with the link finds
        // the matching description.
        SetPrimary(descriptions[i]);
        // The returned reference is dropped at once; the table's own keeps the link alive.
        if (AddConnection(descriptions[i])) ++made;
        // The alternative port's listener is the same description's: the same login guards it.
        if (descriptions[i].listen && descriptions[i].port2 != 0 &&
            AddConnection(descriptions[i], descriptions[i].port2))
            ++made;
    }
    // The loop leaves the last description as the primary, so the first one is restored.
    if (count > 0) SetPrimary(descriptions[0]);
    return made;
}

bool Messenger::Register(MsgConnection* c, const void* acceptContext) {
    MsgConnection* displaced = nullptr;
    bool registered = false;
    {
        CLockGuard guard(m_tableLock);
        // Tested under the table lock, because Shutdown sets m_stop before DisconnectAll takes
        // that lock. A link is thus either in the table when it is emptied or refused here.
        if (m_stop.load()) return false;
        // A listener dropped since it accepted the socket takes nothing more in.
        if (acceptContext != nullptr && !ListenerUsed(acceptContext)) return false;
        int32_t free = -1, oldest = -1;
        uint32_t waiting = 0;
        for (uint32_t i = 0; i < kMaxConnections; ++i) {
            MsgConnection* t = m_table[i];
            if (t == nullptr) {
                if (free < 0) free = int32_t(i);
                continue;
            }
            // Only accepted links that have not logged in may be displaced. The lowest handle
            // among them counts as the oldest.
            if (!t->Accepted() || t->LoggedIn()) continue;
            ++waiting;
            if (oldest < 0 || t->Handle() < m_table[oldest]->Handle()) oldest = int32_t(i);
        }
        // Only an accepted newcomer displaces another link, either when too many are waiting or
        // when the table is full. In a full table with one waiting link, the newcomer takes its
        // place; if the others have all logged in, oldest stays -1 and the newcomer is refused.
        if (c->Accepted() && oldest >= 0 && (waiting >= kMostWaitingLinks || free < 0)) {
            displaced = m_table[oldest];
            m_table[oldest] = nullptr;
            --m_live;
            if (free < 0) free = oldest;
        }
        if (free >= 0) {
            // This reference belongs to the table. Whoever clears the entry must release it, and
            // exactly once.
            c->AddRef();
            m_table[free] = c;
            ++m_live;
            registered = true;
        }
    }
    // The displaced link is released after the lock is dropped, so that its destruction does not
    // run while the table is locked.
    if (displaced) {
        displaced->Stop();
        displaced->Release();
    }
    {
        // LiveConnections takes the table lock inside m_lock. That order must hold throughout:
        // taking m_lock while holding the table lock could deadlock with this.
        CLockGuard guard(m_lock);
        m_stats.SetLiveConnections(LiveConnections());
    }
    return registered;
}

RefPtr<MsgConnection> Messenger::AddConnection(const ConnectionInfo& description, uint16_t port) {
    {
        CLockGuard guard(m_lock);
        m_stats.CountConnection(LiveConnections());
    }
    ConnectionInfo info = description;
    // A port of 0 keeps the description's own; any other value replaces it in this link's copy
    // only.
    if (port != 0) info.port = port;
    const LinkKind kind = info.listen ? LinkKind::kListener : LinkKind::kConnecting;
    MsgConnection* c = HeapNew<MsgConnection>(*this, info, false, kind);
    if (c == nullptr) return RefPtr<MsgConnection>();
    // This reference is the returned pointer's; Register adds a second one for the table.
    c->AddRef();
    RefPtr<MsgConnection> result(c);
    if (!Register(c)) {
        c->Stop();
        return RefPtr<MsgConnection>();
    }
    if (kind == LinkKind::kConnecting) {
        c->StartCommunication(false);
        return result;
    }
    const void* context = nullptr;
    {
        CLockGuard guard(m_tableLock);
        for (ListenRecord& record : m_listenRecords)
            if (!record.used) {
                record.used = true;
                // The record keeps the link's description with the port actually used, and
                // AddAccepted gives it to each socket taken in. The record's address becomes the
                // accept context.
                record.info = c->Info();
                context = &record;
                break;
            }
    }
    if (context == nullptr) return result; // more listeners than descriptions can make: not served
    m_listening.store(true);
    // Registered before communication starts, so that the first accepted socket already finds its
    // messenger.
    RegisterAccepting(context, this);
    c->StartCommunication(true, const_cast<void*>(context));
    return result;
}

RefPtr<MsgConnection> Messenger::AddAccepted(int socket, const void* acceptContext) {
    {
        CLockGuard guard(m_lock);
        m_stats.CountConnection(LiveConnections());
    }
    bool found = false;
    ConnectionInfo info;
    {
        CLockGuard guard(m_tableLock);
        // The context is cast only after its address has matched a record in use. The description
        // is copied under the lock, because DisconnectAll can free the record for another
        // listener.
        if (ListenerUsed(acceptContext)) {
            info = static_cast<const ListenRecord*>(acceptContext)->info;
            found = true;
        }
    }
    MsgConnection* c = found ? HeapNew<MsgConnection>(*this, info, false, LinkKind::kAccepted) : nullptr;
    if (c == nullptr) {
        // The socket belongs to this method from the call on, so it is closed here if no
        // connection can take it over. After Attach the connection owns it.
        SocketClose(socket);
        return RefPtr<MsgConnection>();
    }
    c->AddRef();
    RefPtr<MsgConnection> result(c);
    c->Attach(socket);
    // The context is checked a second time inside Register, since the listener may have been
    // dropped after its description was copied.
    if (!Register(c, acceptContext)) {
        // A full table refuses the peer at once: its socket closes with the connection.
        c->Stop();
        return RefPtr<MsgConnection>();
    }
    c->StartCommunication(false);
    return result;
}

void Messenger::ConnectionEnded(MsgConnection* connection) {
    bool removed = false;
    {
        CLockGuard guard(m_tableLock);
        for (MsgConnection*& c : m_table)
            if (c == connection) {
                c = nullptr;
                --m_live;
                removed = true;
            }
    }
    // Only the caller that cleared the entry gives up the table's reference. If pruning,
    // DropDuplicates or DisconnectAll took the entry first, nothing is released here.
    if (removed) connection->Release();
}

bool Messenger::ListenerUsed(const void* acceptContext) const {
    // Call with the table lock held. Addresses are compared without reading through the pointer,
    // so one that is not a record of this messenger merely yields false.
    for (const ListenRecord& record : m_listenRecords)
        if (record.used && &record == acceptContext) return true;
    return false;
}

bool Messenger::IssuedId(int32_t id) {
    CLockGuard guard(m_tableLock);
    // The end is exclusive: with m_firstId at 0x80000001 and m_nextId at 0x80000004, the last
    // issued id is 0x80000003. The comparison is unsigned because these ids are negative as signed
    // numbers, and before the first id the result is false.
    return m_nextId != 0 && uint32_t(id) >= uint32_t(m_firstId) && uint32_t(id) < uint32_t(m_nextId);
}

uint32_t Messenger::LiveConnections() {
    CLockGuard guard(m_tableLock);
    return m_live;
}

RefPtr<MsgConnection> Messenger::GetConnectionAt(uint32_t slot) {
    // Walks over the table use this slot by slot, so the lock is free while a link is being worked
    // on. The table may change between slots, and a walk is therefore no snapshot.
    CLockGuard guard(m_tableLock);
    if (slot >= kMaxConnections || m_table[slot] == nullptr) return RefPtr<MsgConnection>();
    m_table[slot]->AddRef();
    return RefPtr<MsgConnection>(m_table[slot]);
}

RefPtr<MsgConnection> Messenger::FindById(int32_t id) {
    CLockGuard guard(m_tableLock);
    for (MsgConnection* c : m_table)
        if (c && c->Id() == id) {
            c->AddRef();
            return RefPtr<MsgConnection>(c);
        }
    return RefPtr<MsgConnection>();
}

RefPtr<MsgConnection> Messenger::FindServerConnection() {
    CLockGuard guard(m_tableLock);
    // The first link of this type is returned whether or not it has logged in; HasLoggedInServer
    // also asks for the log-in.
    for (MsgConnection* c : m_table)
        if (c && c->ConnectionType() == kConnectionServer) {
            c->AddRef();
            return RefPtr<MsgConnection>(c);
        }
    return RefPtr<MsgConnection>();
}

RefPtr<MsgConnection> Messenger::FindByIdentity(const char* deviceId, const char* screenName) {
    CLockGuard guard(m_tableLock);
    for (MsgConnection* c : m_table) {
        if (c == nullptr) continue;
        // Info is read with the table lock held, here and in the duplicate checks. A connection
        // must therefore not wait for the table lock while it holds the lock that Info needs.
        const ConnectionInfo info = c->Info();
        if (std::strcmp(info.deviceId, deviceId) == 0 && std::strcmp(info.screenName, screenName) == 0) {
            c->AddRef();
            return RefPtr<MsgConnection>(c);
        }
    }
    return RefPtr<MsgConnection>();
}

bool Messenger::HasServerConnection() {
    CLockGuard guard(m_tableLock);
    for (MsgConnection* c : m_table)
        if (c && c->ConnectionType() == kConnectionSdk && c->LoggedIn()) return true;
    return false;
}

bool Messenger::HasDuplicate(MsgConnection* connection) {
    const ConnectionInfo mine = connection->Info();
    CLockGuard guard(m_tableLock);
    for (MsgConnection* c : m_table)
        if (c && c != connection && c->Alive() && c->LoggedIn() && c->Info().SameIdentity(mine)) return true;
    return false;
}

void Messenger::DropDuplicates(MsgConnection* connection) {
    const ConnectionInfo mine = connection->Info();
    MsgConnection* dropped[kMaxConnections] = {};
    uint32_t n = 0;
    {
        CLockGuard guard(m_tableLock);
        for (MsgConnection*& c : m_table) {
            // Only an identity that logged in counts: a peer that merely claims one drops nobody.
            if (c == nullptr || c == connection || !c->LoggedIn() || !c->Info().SameIdentity(mine)) continue;
            c->Stop();
            // The table's reference moves to the local list and is released once the lock is free.
            dropped[n++] = c;
            c = nullptr;
            --m_live;
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        dropped[i]->Release();
}

void Messenger::RemoveDeadConnections() {
    MsgConnection* dead[kMaxConnections] = {};
    uint32_t n = 0;
    {
        CLockGuard guard(m_tableLock);
        // Dead links are only collected under the lock. Their release waits until after it, as it
        // may destroy them.
        for (MsgConnection*& c : m_table)
            if (c && !c->Alive()) {
                dead[n++] = c;
                c = nullptr;
                --m_live;
            }
    }
    for (uint32_t i = 0; i < n; ++i)
        dead[i]->Release();
}

void Messenger::DisconnectAll(bool sharedOnly) {
    MsgConnection* taken[kMaxConnections] = {};
    {
        CLockGuard guard(m_tableLock);
        // Emptying the table in one step passes its references to this method. A connection thread
        // that ends meanwhile finds no entry in ConnectionEnded and releases nothing.
        for (uint32_t i = 0; i < kMaxConnections; ++i) {
            taken[i] = m_table[i];
            m_table[i] = nullptr;
        }
        m_live = 0;
        // The listeners go with their entries: a socket their accept servers still hand over is
        // closed, and a start after this one makes its listeners anew.
        if (!sharedOnly)
            for (ListenRecord& record : m_listenRecords)
                record.used = false;
    }
    // Called with the table lock free, because the thread holding the gate may be in AddAccepted
    // and waiting for that lock.
    if (!sharedOnly) UnregisterAccepting(this);
    for (MsgConnection* c : taken) {
        if (c == nullptr) continue;
        // With sharedOnly, a link that has its own socket is marked as logged out and reported,
        // but not stopped.
        if (sharedOnly && !c->SharesSocket()) {
            c->SetLoggedIn(false);
            NotifyStatus(kStateDisconnected, c->ConnectionType(), c->Id());
        } else {
            if (c->Kind() != LinkKind::kConnecting) {
                c->SetLoggedIn(false);
                NotifyStatus(kStateDisconnected, c->ConnectionType(), c->Id());
            }
            c->Stop();
            // Accepted connections too: none may outlive the messenger it calls.
            c->WaitForThread(kThreadEndWaitMs);
        }
        c->Release();
    }
}

bool Messenger::CloseConnection(int32_t connectionId) {
    RefPtr<MsgConnection> c = FindById(connectionId);
    // The listener's own entry ends with the messenger only.
    if (!c || c->IsListener()) return false;
    // Only the stop is requested here. The entry goes when the connection reports its end or when
    // pruning finds it dead.
    c->Stop();
    return true;
}

int32_t Messenger::OpenConnections() {
    int32_t n = 0;
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (c && c->IsLinked()) ++n;
    }
    return n;
}

int32_t Messenger::ConnectionTypeOf(int32_t connectionId) {
    RefPtr<MsgConnection> c = FindById(connectionId);
    return c ? c->ConnectionType() : 0;
}

namespace {
// Shared by the whole process: while it is on, StartUp of any messenger reads its descriptions
// with forceNamed.
std::atomic<bool> g_anonymousLoginSwitch{false};
} // namespace

void Messenger::SetAnonymousLoginSwitch(bool on) {
    g_anonymousLoginSwitch.store(on, std::memory_order_release);
}

bool Messenger::AnonymousLoginSwitch() {
    return g_anonymousLoginSwitch.load(std::memory_order_acquire);
}

bool Messenger::HasLoggedInServer() {
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (c && c->ConnectionType() == kConnectionServer && c->LoggedIn()) return true;
    }
    return false;
}

uint32_t Messenger::Links(MessengerLink* out, uint32_t capacity) {
    uint32_t n = 0;
    // Stops at capacity, so the count returned is the number of entries written; a null out gives
    // 0.
    for (uint32_t slot = 0; slot < kMaxConnections && n < capacity && out != nullptr; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (!c) continue;
        out[n].id = c->Id();
        out[n].type = c->ConnectionType();
        out[n].listener = c->IsListener();
        out[n].loggedIn = c->LoggedIn();
        ++n;
    }
    return n;
}

uint32_t Messenger::OwnLoginName(char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    out[0] = 0;
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (!c || c->ConnectionType() != kConnectionServer || !c->LoggedIn()) continue;
        const ConnectionInfo info = c->Info();
        const size_t bytes = strnlen(info.loginName, sizeof info.loginName);
        // One byte is kept for the terminator: a 10-byte name with a capacity of 8 gives 7 bytes
        // and returns 7.
        const uint32_t kept = bytes < capacity - 1 ? uint32_t(bytes) : capacity - 1;
        std::memcpy(out, info.loginName, kept);
        out[kept] = 0;
        return kept;
    }
    return 0;
}

int32_t Messenger::AccountId() {
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (!c || c->ConnectionType() != kConnectionServer || !c->LoggedIn()) continue;
        const ConnectionInfo info = c->Info();
        // The first group id above 0 of a logged-in server link is the answer. Groups of 0 or -1
        // are passed over, and 0 is returned if none is found.
        for (uint32_t g = 0; g < info.groupCount && g < kConnectionGroups; ++g)
            if (info.groups[g] > 0) return info.groups[g];
    }
    return 0;
}

bool Messenger::ListensForSockets() {
    // The second flag is needed because StartUp restores index 0 as the primary although another
    // description may have started the listener.
    return m_primaryListens.load() || m_listening.load();
}

uint32_t Messenger::ConnectionFlags() {
    const uint16_t roles = m_primaryRoles.load();
    uint32_t flags = 0;
    if (roles & kRoleClient) flags |= kMessengerActAsClient;
    if (roles & kRoleRelayNode) flags |= kMessengerRelay;
    if (roles & kRoleRelayWatcher) flags |= kMessengerQueueAll;
    return flags;
}

RefPtr<MsgConnection> Messenger::FindConnection(const uint8_t* message, uint32_t length,
                                                int32_t destination) {
    MsgHeader header;
    // The caller has checked that the message holds a full header.
    header.Read(message, length);
    CLockGuard guard(m_tableLock);
    for (MsgConnection* c : m_table) {
        if (c == nullptr || c->IsListener()) continue;
        // A link matches by its id or by a handle equal to the message's source, and the first
        // slot that meets either wins. A destination of -1 names no link, so then only the source
        // counts.
        if ((destination != -1 && c->Id() == destination) || header.source == c->Handle()) {
            c->AddRef();
            return RefPtr<MsgConnection>(c);
        }
    }
    return RefPtr<MsgConnection>();
}

int Messenger::Send(const uint8_t* message, uint32_t length, int32_t destination) {
    if (message == nullptr || length == 0) return 0;
    if (destination == kDestinationLocal) {
        // Local delivery skips the header check and the links altogether.
        if (ReceiveQueue* queue = LocalQueue()) queue->PushBack(message, length);
        return 1;
    }
    if (length < kMsgHeaderBytes) return 0;
    // A message with a matching link goes to that one only, and the id filter below is not asked.
    if (RefPtr<MsgConnection> c = FindConnection(message, length, destination))
        return SendOn(c.Get(), message, length);
    // An answer to a link of this messenger that has gone goes nowhere: spread to every link it would
    // reach the clients that did not ask.
    if (destination != -1 && IssuedId(destination)) return 0;
    const uint32_t id = MsgId(message);
    MsgIdFilter* filter = Filter();
    // Stays 0 if no link qualifies for the message.
    int result = 0;
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        // The listener's entry has no socket; a peer that has not logged in gets no broadcast.
        if (!c || c->IsListener() || (c->Accepted() && !c->LoggedIn())) continue;
        if (filter && !filter->Accepts(c->ConnectionType(), id)) continue;
        result = SendOn(c.Get(), message, length);
    }
    return result;
}

int Messenger::SendOnConnection(int32_t connectionId, const uint8_t* message, uint32_t length) {
    RefPtr<MsgConnection> c = FindById(connectionId);
    return c ? SendOn(c.Get(), message, length) : 0;
}

bool Messenger::PassesServerFilter(MsgConnection* connection, const uint8_t* message, uint32_t length) {
    // Links of another type pass unchecked; the limits below concern server links only.
    if (connection->ConnectionType() != kConnectionServer) return true;
    if (MsgId(message) == MSG_ID_GenericData) {
        GenericDataMsg data;
        if (!data.Read(message, length)) return false;
        // Of the generic data messages, only ids from 0 to kServerGenericDataMax and the
        // compression id reach a server. An unreadable one is held back.
        if (!((data.dataId >= 0 && data.dataId <= kServerGenericDataMax) ||
              data.dataId == kGenericDataCompression))
            return false;
    }
    // As a monitor, the messenger sends to a server link only if its device id and screen name
    // equal those of the primary description.
    if (m_primaryRoles.load() & kRoleMonitor) {
        const ConnectionInfo info = connection->Info();
        const ConnectionInfo primary = Primary();
        if (std::strcmp(info.deviceId, primary.deviceId) != 0 ||
            std::strcmp(info.screenName, primary.screenName) != 0)
            return false;
    }
    return true;
}

int Messenger::SendOn(MsgConnection* connection, const uint8_t* message, uint32_t length) {
    if (connection == nullptr || message == nullptr || length < kMsgHeaderBytes) return 0;
    if (!PassesServerFilter(connection, message, length)) return 0;
    // The work is done on a copy, because the caller's message is const and Send may pass the same
    // bytes to several links.
    uint8_t* copy = static_cast<uint8_t*>(AllocBlock(length, "SendOnConnection", false, false));
    if (copy == nullptr) return 0;
    std::memcpy(copy, message, length);
    // Bytes 4 to 7 take the id of the link it goes to, which differs for each link of a broadcast.
    msgwire::PutI32(copy + 4, connection->Id());
    const int result = QueueFrame(connection, copy, length);
    // QueueFrame makes its own copy, so this one is finished with whatever the result.
    ProgramFree(copy);
    return result;
}

int Messenger::QueueFrame(MsgConnection* connection, const uint8_t* message, uint32_t length) {
    if (m_stop.load() || connection == nullptr) return 0;
    // Reserves a place among the link's pending frames; if that is refused, nothing is queued.
    if (!connection->ReservePending()) return 0;
    TransmitItem* item = HeapNew<TransmitItem>();
    if (item == nullptr) {
        // No item exists yet to give the reservation back, so it is done by hand. From the next
        // step on, the item's destructor does it.
        connection->ReleasePending();
        return 0;
    }
    connection->AddRef();
    item->connection = connection;
    item->data = static_cast<uint8_t*>(AllocBlock(length, "QueueFrame", false, false));
    if (item->data) {
        std::memcpy(item->data, message, length);
        item->length = length;
    }
    // The queue takes over the item here, and Transmit deletes it after sending.
    return m_transmit.AppendAndSignal(item);
}

uint32_t Messenger::TransmitProc(void* self) {
    static_cast<Messenger*>(self)->Transmit();
    return 0;
}

void Messenger::Transmit() {
    while (!m_stop.load(std::memory_order_acquire)) {
        TransmitItem* item = m_transmit.Pop();
        // A null item leads back to the stop test, so a wake-up without work lets the thread end.
        if (item == nullptr) continue;
        // An item popped after a stop, or one without data, is not sent, only deleted, which
        // returns its reservation and reference.
        if (!m_stop.load() && item->connection && item->data && item->length)
            item->connection->Send(item->data, item->length);
        HeapDelete(item);
    }
}

uint32_t Messenger::MonitorProc(void* self) {
    static_cast<Messenger*>(self)->Monitor();
    return 0;
}

void Messenger::Monitor() {
    uint32_t last = platform::GetTickCount();
    uint32_t prune = 0, stats = 0, scan = 0;
    while (!m_stop.load(std::memory_order_acquire)) {
        const uint32_t now = platform::GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const uint32_t elapsed = now - last;
        last = now;
        prune += elapsed;
        stats += elapsed;
        scan += elapsed;
        if (prune >= kPruneEveryMs) {
            RemoveDeadConnections();
            // The counters restart from 0 rather than keeping the excess, so a late round is not
            // followed by extra ones to catch up.
            prune = 0;
            m_prunes.fetch_add(1);
        }
        if (stats >= kActivityWritePeriodMs) {
            CLockGuard guard(m_lock);
            m_stats.WriteActivity();
            stats = 0;
        }
        if (scan >= kAckScanPeriodMs) {
            // The scan gets this messenger as its last argument and reaches Resend and LogScan
            // through it.
            ScanAckStore(m_acks, now, kAckResendMs, kAckMaximumAgeMs, *this);
            scan = 0;
        }
        // Waiting on m_wake rather than sleeping lets Shutdown end the pause early.
        platform::WaitOnClock(&m_wake, kMonitorWaitMs);
    }
}

void Messenger::Resend(const uint8_t* message, uint32_t length, int32_t destination) {
    // A resend takes the normal route, so one addressed to a link of this messenger that has gone
    // is dropped there.
    Send(message, length, destination);
}

void Messenger::LogScan(const char* operation, const AckRecord&, const uint8_t* message, uint32_t length) {
    // The result of 1 gets the line written, since an ordinary line with neither result nor bytes
    // is left out.
    Log(operation, nullptr, 1, message, length, 0, 0);
}

void Messenger::Log(const char* operation, MsgConnection* connection, int32_t result, const uint8_t* message,
                    uint32_t length, int32_t bytes, int32_t frames, bool always) {
    if (!m_logging) return;
    int32_t group = -1;
    const int32_t* groupPointer = nullptr;
    int32_t id = OwnId();
    char name[kConnectionTextBytes] = {};
    if (connection) {
        // The description is copied before m_lock is taken, so the log lock is not held while
        // waiting for the connection's.
        const ConnectionInfo info = connection->Info();
        id = info.id;
        std::memcpy(name, info.screenName, sizeof name);
        // A null group pointer tells the log that the link has no group; group itself lives only
        // until this call returns.
        if (info.groupCount > 0) {
            group = info.groups[0];
            groupPointer = &group;
        }
    }
    CLockGuard guard(m_lock);
    m_log.LogActivity(operation, id, groupPointer, name, result, message, length, bytes, frames, 0, always);
}

bool Messenger::HandleLogin(const uint8_t* message, uint32_t length, MsgConnection* connection) {
    const ConnectionInfo primary = Primary();
    // A link a listener accepted is the listening side's, whichever description is the primary one
    // (the navigator's primary is its live server, its SDK listener another); it carries the
    // listening description.
    const bool listening = connection->Accepted();
    const ConnectionInfo own = connection->Info();
    // A messenger that neither accepted this link nor acts as relay node or monitor has nothing to
    // record and reports success.
    if (!listening && !(primary.roles & (kRoleRelayNode | kRoleMonitor))) return true;
    MsgLoginRecord login;
    if (!ParseLogin(login, message, length)) return false;
    // A listener configured with a login name and password takes only a peer that knows both.
    if (listening && own.loginName[0] != 0 && own.password[0] != 0 &&
        (!SameSecret(login.loginName, own.loginName) || !SameSecret(login.password, own.password))) {
        std::memset(login.password, 0, sizeof login.password);
        Log("LoginRefused", connection, 0, message, length, 0, 0);
        return false;
    }
    RefPtr<MsgConnection> found;
    MsgConnection* target = connection;
    if (!listening) {
        // On a relay or monitor the log-in may describe a peer that already has an entry, which is
        // then updated instead of the link it came in on. found holds the reference that keeps
        // target alive to the end.
        found = FindByIdentity(login.deviceId, login.screenName);
        if (found) target = found.Get();
    }
    // Changes are made on a copy and stored in one call, so other threads do not see a half-filled
    // identity.
    ConnectionInfo info = target->Info();
    ConnectionInfo_SetText(info.screenName, login.screenName);
    ConnectionInfo_SetText(info.deviceId, login.deviceId);
    ConnectionInfo_SetText(info.loginName, login.loginName);
    // An accepted link has checked the password and keeps none (neither the peer's nor the listener's).
    ConnectionInfo_SetText(info.password, listening ? "" : login.password);
    std::memset(login.password, 0, sizeof login.password);
    info.loginType = login.loginType;
    info.roles = login.roleWord;
    info.deviceType = login.deviceType;
    info.vehicleType = login.vehicleType;
    // The link keeps the id this messenger gave it; a peer cannot take another connection's id.
    if (!listening) info.id = login.header.source;
    info.featureFlag = (login.loginFlags & kLoginFlagFeature) != 0;
    info.compression = (login.loginFlags & kLoginFlagCompression) != 0;
    std::memcpy(info.platformName, login.platformName, sizeof login.platformName);
    // The identity is stored before the link counts as logged in, because duplicate checks on
    // other threads compare the identity of logged-in links.
    target->SetInfo(info);
    target->SetLoggedIn(true);
    NotifyStatus(kStateLoggedIn, info.connectionType, info.id);
    // Earlier links with this identity go before the announcement, so watchers are not sent their
    // descriptions as well.
    DropDuplicates(target);
    Announce(target, true);
    return true;
}

void Messenger::SendLoginDescribing(MsgConnection* on, const ConnectionInfo& d) {
    LoginMsg login;
    // QueueFrame sends the bytes as they are, without the filter and the id stamp of SendOn, so
    // the destination is filled in here.
    login.header.destination = on->Id();
    SetTextField(login.screenName, d.screenName);
    SetTextField(login.deviceId, d.deviceId);
    SetTextField(login.loginName, d.loginName);
    // Another peer's password is never passed on.
    login.loginType = d.loginType;
    login.roleWord = d.roles;
    login.deviceType = d.deviceType;
    login.vehicleType = d.vehicleType;
    login.loginFlags = (d.featureFlag ? kLoginFlagFeature : 0) | (d.compression ? kLoginFlagCompression : 0);
    SetTextField(login.platformName, d.platformName);
    uint8_t bytes[kLoginStackBytes];
    // A log-in that does not fit the stack buffer gives n = 0 and is not sent.
    const uint32_t n = login.WireSize() <= sizeof bytes ? login.Write(bytes, sizeof bytes) : 0;
    if (n) QueueFrame(on, bytes, n);
}

void Messenger::Announce(MsgConnection* q, bool announce) {
    if (!(m_primaryRoles.load() & kRoleRelayNode) || !announce) return;
    const ConnectionInfo qi = q->Info();
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (!c || c.Get() == q) continue;
        const ConnectionInfo ci = c->Info();
        if (ci.id == qi.id || (ci.roles & kRoleRelayNode)) continue;
        // News goes both ways: a watcher that has just logged in learns of each link present, and
        // watchers already present learn of the new link. If client A is linked when watcher W
        // arrives, W gets A's log-in; when B follows, W gets B's.
        if (qi.roles & kRoleRelayWatcher) SendLoginDescribing(q, ci);
        if (ci.roles & kRoleRelayWatcher) SendLoginDescribing(c.Get(), qi);
    }
}

void Messenger::NotifyDisconnect(const ConnectionInfo& d, bool accepted) {
    const uint16_t roles = m_primaryRoles.load();
    if (roles & kRoleRelayNode) {
        // A relay node that has gone is reported as -1 instead of by its own id.
        const int32_t named = (d.roles & kRoleRelayNode) ? -1 : d.id;
        for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
            RefPtr<MsgConnection> c = GetConnectionAt(slot);
            if (!c || c->Id() == d.id) continue;
            const ConnectionInfo ci = c->Info();
            const bool dClient = (d.roles & kRoleClient) != 0;
            // Told are watchers in any case, links with kRoleRelay80 if a client has gone, and
            // monitors if that client shared a group with them.
            if ((ci.roles & kRoleRelayWatcher) || ((ci.roles & kRoleRelay80) && dClient) ||
                (ci.SharesGroupWith(d) && (ci.roles & kRoleMonitor) && dClient)) {
                WordMsg notice = MakeDisconnectMsg(named, ci.id);
                uint8_t bytes[kDisconnectBytes];
                if (notice.Write(bytes, sizeof bytes)) QueueFrame(c.Get(), bytes, sizeof bytes);
            }
        }
    }
    if (roles & (kRoleClient | kRoleMonitor | kRoleRelayWatcher)) {
        WordMsg notice = MakeDisconnectMsg(accepted ? -1 : d.id, d.id);
        uint8_t bytes[kDisconnectBytes];
        // Send looks the link up by id. If that id was issued here and its link is no longer in
        // the table, the notice is dropped rather than spread to the others.
        if (notice.Write(bytes, sizeof bytes)) Send(bytes, sizeof bytes, d.id);
    }
}

void Messenger::Relay(const uint8_t* message, uint32_t length, const ConnectionInfo& s) {
    if (!(m_primaryRoles.load() & kRoleRelayNode)) return;
    MsgHeader header;
    header.Read(message, length);
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        if (!c) continue;
        const ConnectionInfo ci = c->Info();
        if (ci.id == s.id || (ci.roles & kRoleRelayNode)) continue;
        // Pings reach watchers only and skip the routing rules below.
        if (header.id == MSG_ID_Ping) {
            if (ci.roles & kRoleRelayWatcher) QueueFrame(c.Get(), message, length);
            continue;
        }
        bool pass = false;
        // A link with one of these roles gets what a sender without that role sends. A watcher
        // thus sees a client's message, while between two links that are only watchers this rule
        // passes nothing.
        for (uint16_t bit : {kRoleRelay80, kRoleRelayWatcher, kRoleRelay40, kRoleRelay20})
            if ((ci.roles & bit) && !(s.roles & bit)) pass = true;
        if (!pass && header.destination != -1 && ci.id == header.destination) pass = true;
        // A message without a destination crosses between client and monitor, in either direction,
        // if they share a group or the sender is a watcher. Two plain clients in one group do not
        // receive each other's messages.
        if (!pass && header.destination == -1 && (ci.SharesGroupWith(s) || (s.roles & kRoleRelayWatcher)))
            pass = ((s.roles & kRoleClient) && (ci.roles & kRoleMonitor)) ||
                   ((s.roles & kRoleMonitor) && (ci.roles & kRoleClient));
        // The frame goes out as received, with its source and destination unchanged.
        if (pass) QueueFrame(c.Get(), message, length);
    }
}

void Messenger::RelayUserIds(const uint8_t* message, uint32_t length) {
    UserIdsMsg ids;
    if (length != kUserIdsBytes || !ids.Read(message, length)) return;
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = GetConnectionAt(slot);
        // The message names its link by handle in the source field, so the search does not depend
        // on the id that is about to change.
        if (!c || c->Handle() != ids.header.source) continue;
        if (ids.assignedId >= 0) {
            c->SetId(ids.assignedId);
            int32_t kept[kUserIdsGroups];
            uint32_t n = 0;
            // Negative entries are removed and the rest move up: 5, -1, 7 is kept as 5, 7.
            for (uint32_t i = 0; i < ids.groupCount && i < kUserIdsGroups; ++i)
                if (ids.groups[i] >= 0) kept[n++] = ids.groups[i];
            c->SetGroups(kept, n);
        }
        // The message is passed on even when assignedId is negative and nothing was stored. The id
        // is set before the link's peer can learn of it.
        QueueFrame(c.Get(), message, length);
        return;
    }
}

void Messenger::NotifyStatus(int32_t state, int32_t connectionType, int32_t connectionId) {
    MessengerStatusListener* listeners[kMaxStatusListeners];
    MessengerStatusCallback callback;
    int32_t kind;
    {
        CLockGuard guard(m_listenerLock);
        // Listeners are called from this snapshot with the lock free, so a listener may add or
        // remove listeners from within its call. Changes made meanwhile count from the next
        // notice.
        std::memcpy(listeners, m_listeners, sizeof listeners);
        callback = m_callback;
        kind = m_callbackKind;
    }
    if (callback && kind >= 0 && kind <= kMsgCallKindMax) callback(state, connectionId);
    for (MessengerStatusListener* l : listeners)
        if (l) l->OnStatus(state, connectionType, connectionId);
}

bool Messenger::AddListener(MessengerStatusListener* listener) {
    CLockGuard guard(m_listenerLock);
    // Returns false if no slot is free. A listener added twice takes two slots and is called
    // twice, and RemoveListener clears both.
    for (MessengerStatusListener*& slot : m_listeners)
        if (slot == nullptr) {
            slot = listener;
            return true;
        }
    return false;
}

void Messenger::RemoveListener(MessengerStatusListener* listener) {
    CLockGuard guard(m_listenerLock);
    for (MessengerStatusListener*& slot : m_listeners)
        if (slot == listener) slot = nullptr;
}

void Messenger::SetStatusCallback(MessengerStatusCallback callback, int32_t kind) {
    CLockGuard guard(m_listenerLock);
    m_callback = callback;
    m_callbackKind = kind;
}

void Messenger::StopAccepting() {
    // A messenger that started no listener leaves the accept loop alone, as it may be serving
    // another messenger.
    if (!m_listening.load() || GetAcceptState() != Commio::kAcceptRunning) return;
    SetAcceptState(Commio::kAcceptStopping);
    // The accept state is the socket layer's, one per process: a listener started after this one
    // must not find it still running and keep the old loop alive with it, nor its port still bound.
    for (uint32_t waited = 0; GetAcceptState() != Commio::kAcceptNone && waited < kAcceptEndWaitMs;
         waited += kAcceptPollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
}

void Messenger::Shutdown() {
    // Only the first call does the work, so the destructor may follow an explicit Shutdown.
    if (m_shutDown.exchange(true)) return;
    // Comes first, so that no accept callback on another thread still holds this messenger while
    // it is being taken down.
    UnregisterAccepting(this);
    m_stop.store(true, std::memory_order_release);
    m_wake.Set();
    if (m_monitorThread) {
        // The wait has no limit, so Shutdown must not run on the monitor or the transmit thread:
        // it would wait for itself.
        platform::WaitForSingleObject(m_monitorThread->Ended(), platform::kInfinite);
        m_monitorThread->Release();
        m_monitorThread = nullptr;
    }
    // Wakes the transmit thread so that it sees m_stop, which was set before.
    m_transmit.ClearAndWake();
    if (m_transmitThread) {
        platform::WaitForSingleObject(m_transmitThread->Ended(), platform::kInfinite);
        m_transmitThread->Release();
        m_transmitThread = nullptr;
    }
    // Accepting ends before the links are dropped, so the accept loop does not bring in new ones
    // while the table is emptied.
    StopAccepting();
    {
        CLockGuard guard(m_lock);
        m_stats.WriteActivity();
    }
    DisconnectAll(false);
    // Every connection was told to stop; a thread that DisconnectAll could not wait for (dropped from
    // the table before, or started while the table was taken) still reaches the messenger as it ends.
    for (uint32_t waited = 0;
         m_connectionThreads.load(std::memory_order_acquire) > 0 && waited < kThreadEndWaitMs;
         waited += kAcceptPollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
    // Connections closed above may have queued their last notices.
    m_transmit.ClearAndWake();
    m_acks.Clear();
    CLockGuard guard(m_lock);
    // The log closes last, because connections still write lines as they end.
    m_log.Close();
}

void RegisterMessengerFactory() {
    MessengerFactory factory;
    factory.make = &MakeMessenger;
    factory.destroy = &DestroyMessenger;
    SdkCore::SetMessengerFactory(factory);
}
