#include "LiveMsg/Messenger/MsgConnection.h"

#include <sys/socket.h>

#include <cstring>

#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/TransportMsgs.h"
#include "app/CHC/CHC.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgControl.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgOptions.h"
#include "msg/MsgSystem.h"
#include "msg/ReceiveQueue.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr size_t kConnectionStackBytes = 8192;
constexpr const char* kThreadName = "THREAD_StartCommunication";

bool IsLoopback(const char* address) {
    return std::strcmp(address, "127.0.0.1") == 0 || std::strcmp(address, "localhost") == 0;
}

} // namespace

MsgConnection::MsgConnection(Messenger& messenger, const ConnectionInfo& info, bool sharesSocket,
                             LinkKind kind)
    : m_messenger(messenger), m_info(info), m_id(messenger.NewConnectionId(kind == LinkKind::kListener)),
      m_handle(messenger.NewHandle()), m_sharesSocket(sharesSocket), m_kind(kind),
      m_madeTick(platform::GetTickCount()) {
    m_info.id = m_id.load();
    m_info.ClearGroups();
    m_connectOptions.asynchronous = 1;
    m_connectOptions.nonBlocking = 1;
    m_connectOptions.writeWaitSeconds = 0;
    m_connectOptions.writeWaitMicroseconds = kConnectPollWaitUs;
    m_connectOptions.pollIntervalMs = int32_t(kConnectPollPauseMs);
    m_connectOptions.pollCount = kConnectPolls;
    const int32_t highest = messenger.Acks().MaxSequence(m_info.screenName, m_info.deviceId);
    m_ackSequence = highest + 1 >= kAckSequenceCeiling ? -1 : highest + 1;
    int32_t seconds = 0, microseconds = 0;
    messenger.ReadWait(&seconds, &microseconds);
    m_channel.SetReadWait(seconds, microseconds);
    m_messenger.NotifyStatus(kStateConnected, m_info.connectionType, Id());
}

// Nothing here may reach the messenger's queue: the count is already 0.
MsgConnection::~MsgConnection() {
    CloseSocket();
    if (platform::ThreadHandle* thread = m_thread.load()) thread->Release();
}

void MsgConnection::AddRef() {
    CLockGuard guard(m_lock);
    ++m_refs;
}

void MsgConnection::Release() {
    bool last;
    {
        CLockGuard guard(m_lock);
        last = --m_refs == 0;
    }
    if (last) HeapDelete(this);
}

void MsgConnection::SetId(int32_t id) {
    CLockGuard guard(m_lock);
    m_id.store(id, std::memory_order_release);
    m_info.id = id;
}

ConnectionInfo MsgConnection::Info() {
    CLockGuard guard(m_lock);
    return m_info;
}

void MsgConnection::SetInfo(const ConnectionInfo& info) {
    CLockGuard guard(m_lock);
    m_info = info;
    m_id.store(info.id, std::memory_order_release);
}

int32_t MsgConnection::ConnectionType() {
    CLockGuard guard(m_lock);
    return m_info.connectionType;
}

void MsgConnection::SetGroups(const int32_t* groups, uint32_t count) {
    CLockGuard guard(m_lock);
    m_info.ClearGroups();
    for (uint32_t i = 0; i < count && i < kConnectionGroups; ++i)
        m_info.AddGroup(groups[i]);
}

void MsgConnection::SetReadWait(int32_t seconds, int32_t microseconds) {
    m_channel.SetReadWait(seconds, microseconds);
}

bool MsgConnection::ReservePending() {
    if (m_pending.fetch_add(1, std::memory_order_acq_rel) >= kMaxPendingPerConnection) {
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

bool MsgConnection::IsOpen() {
    CLockGuard guard(m_socketLock);
    return m_channel.Socket() != kNoSocket;
}

void MsgConnection::Attach(int socket) {
    CLockGuard guard(m_socketLock);
    m_channel.Attach(socket);
}

void MsgConnection::CloseSocket() {
    CLockGuard guard(m_socketLock);
    if (m_sharesSocket)
        m_channel.Attach(kNoSocket); // forgets only when the socket is already none
    else
        m_channel.Close();
}

void MsgConnection::Stop() {
    m_alive.store(false, std::memory_order_release);
    m_event.Set();
}

bool MsgConnection::WaitForThread(uint32_t timeoutMs) {
    platform::ThreadHandle* thread = m_thread.load();
    if (thread == nullptr) return !m_threadRunning.load();
    // A connection's own callback that drops every connection must not wait for itself.
    if (thread->Id() == platform::GetCurrentThreadId()) return false;
    return platform::WaitForSingleObject(thread->Ended(), timeoutMs) == platform::kWaitObject0;
}

uint32_t MsgConnection::ThreadProc(void* self) {
    MsgConnection* connection = static_cast<MsgConnection*>(self);
    Messenger& messenger = connection->m_messenger;
    connection->Run();
    // Its slot is free now, not at the next prune.
    messenger.ConnectionEnded(connection);
    connection->m_threadRunning.store(false, std::memory_order_release);
    connection->Release();
    // Last: the messenger may be destroyed from here on.
    messenger.ConnectionThreadEnded();
    return 0;
}

bool MsgConnection::StartCommunication(bool listen, void* acceptContext) {
    if (listen) {
        const ConnectionInfo info = Info();
        return TCPServerAccept(kSocketTcp, info.port, MsgConnection_OnAccept, acceptContext, info.address) == 1;
    }
    AddRef(); // the thread's
    m_threadRunning.store(true, std::memory_order_release);
    m_messenger.ConnectionThreadStarting();
    uint32_t threadId = 0;
    platform::ThreadHandle* thread = platform::CreateThread(kConnectionStackBytes, &MsgConnection::ThreadProc,
                                                            this, kThreadName, &threadId);
    m_thread.store(thread);
    if (thread == nullptr) {
        m_threadRunning.store(false, std::memory_order_release);
        m_messenger.ConnectionThreadEnded();
        Release();
        return false;
    }
    return true;
}

void MsgConnection::SendPing() {
    WordMsg ping = MakePingMsg(-1);
    ping.header.source = Accepted() ? m_messenger.OwnId() : Id();
    uint8_t bytes[kPingBytes];
    if (ping.Write(bytes, sizeof bytes)) m_messenger.QueueFrame(this, bytes, sizeof bytes);
}

bool MsgConnection::LoginOverdue() const {
    return Accepted() && !LoggedIn() && platform::GetTickCount() - m_madeTick >= m_messenger.LoginDeadline();
}

void MsgConnection::Run() {
    int32_t reconnect = kReconnectCounterStart;
    int32_t attempts = 0;
    bool swapped = false;
    uint32_t heard = platform::GetTickCount();
    uint32_t pinged = heard;
    int32_t pings = 0;
    bool linked = false;
    uint32_t linkedAt = 0;
    uint32_t backoff = kReconnectWaitMs;
    while (m_alive.load(std::memory_order_acquire)) {
        if (IsOpen()) {
            reconnect = kReconnectCounterStart;
            if (LoginOverdue()) {
                m_messenger.Log("LoginDeadline", this, 0, nullptr, 0, 0, 0);
                Close();
                continue;
            }
            uint8_t* message = nullptr;
            uint32_t length = 0, headerLength = 0;
            const int result = ReadMessage(&message, &length, &headerLength);
            if (!m_alive.load(std::memory_order_acquire)) {
                ProgramFree(message);
                continue;
            }
            if (result > 0 && message != nullptr) {
                heard = pinged = platform::GetTickCount();
                pings = 0;
                Receive(message, length);
                ProgramFree(message);
            } else if (result == 0) {
                const uint32_t now = platform::GetTickCount();
                const uint32_t silence = now - heard;
                if (silence < kCloseSilenceMs && now - pinged >= kPingSilenceMs) {
                    SendPing();
                    pinged = now;
                    ++pings;
                    if (!Accepted() && pings >= kUnansweredPings)
                        m_messenger.NotifyStatus(kStateConnected, ConnectionType(), Id());
                }
                // A listener keeps a silent link it accepted.
                if (silence >= kCloseSilenceMs && !Accepted()) {
                    Close();
                    if (m_messenger.ListensForSockets())
                        m_messenger.Log("ForceDisconnect", this, 0, nullptr, 0, 0, 0);
                }
            } else {
                ProgramFree(message);
                Close();
            }
            continue;
        }
        if (m_kind != LinkKind::kConnecting) {
            // An accepted connection has nothing to reconnect to.
            m_alive.store(false, std::memory_order_release);
            m_event.Set();
            break;
        }
        if (linked) {
            linked = false;
            // Closed right after it was made: the peer refused it. Each such link waits longer.
            if (platform::GetTickCount() - linkedAt < kShortLinkMs) {
                platform::WaitOnClock(&m_event, backoff);
                backoff = backoff * 2 < kMostReconnectWaitMs ? backoff * 2 : kMostReconnectWaitMs;
                continue;
            }
            backoff = kReconnectWaitMs;
        }
        ConnectionInfo info = Info();
        if ((info.deviceType == kDevicePhone || info.deviceType == kDevicePocket) &&
            reconnect >= kReconnectCounterPeriod) {
            if (!IsLoopback(info.address)) {
                if (CHC* chc = CHC_GetModule()) {
                    CLockGuard guard(chc->Lock());
                    CHC_EstablishConnection(kConnectionManagerEntry, 1);
                }
            }
            reconnect = 0;
        }
        if (!swapped && attempts > kPortSwapAttempts && info.port2 != 0) {
            CLockGuard guard(m_lock);
            const uint16_t port = m_info.port;
            m_info.port = m_info.port2;
            m_info.port2 = port;
            swapped = true;
        }
        const bool connected = Connect();
        ++attempts;
        if (connected) {
            heard = pinged = linkedAt = platform::GetTickCount();
            pings = 0;
            linked = true;
            continue;
        }
        m_loggedIn.store(false, std::memory_order_release);
        m_messenger.NotifyStatus(kStateDisconnected, info.connectionType, Id());
        platform::WaitOnClock(&m_event, kReconnectWaitMs);
        ++reconnect;
    }
    // While the thread's reference still holds the connection, so the notices can be queued.
    if (IsOpen()) Close();
    m_alive.store(false, std::memory_order_release);
    m_event.Set();
}

bool MsgConnection::Connect() {
    const ConnectionInfo info = Info();
    if (info.protocol == kConnectionUdp) {
        CLockGuard guard(m_socketLock);
        m_channel.Open(kProtocolUdp, "", info.port, nullptr);
        return m_channel.Socket() != kNoSocket;
    }
    int socket;
    struct Connecting {
        std::atomic<bool>& flag;
        explicit Connecting(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
        ~Connecting() { flag.store(false, std::memory_order_release); }
    } connecting(m_connecting);
    {
        CLockGuard guard(m_socketLock);
        m_channel.Open(kProtocolTcp, info.address, info.port, &m_connectOptions);
        socket = m_channel.Socket();
    }
    if (socket == kNoSocket) {
        m_failedConnects.fetch_add(1);
        return false;
    }
    for (int32_t poll = 0; poll < kConnectPolls && m_alive.load(std::memory_order_acquire); ++poll) {
        if (SocketSelect(socket, kSelectWrite, 0, kConnectPollWaitUs) == 1) {
            // A refused connect is writable too (its error maybe taken already): only a socket with a
            // peer is connected.
            int error = 0;
            socklen_t size = sizeof error;
            sockaddr_storage peer{};
            socklen_t peerSize = sizeof peer;
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 &&
                getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) {
                SetNoDelay(socket);
                return true;
            }
            break;
        }
        platform::WaitForSingleObject(&m_event, kConnectPollPauseMs);
    }
    {
        CLockGuard guard(m_socketLock);
        m_channel.Close();
    }
    m_failedConnects.fetch_add(1);
    return false;
}

void MsgConnection::Close() {
    const ConnectionInfo info = Info();
    if (!m_sharesSocket && IsOpen() && !m_messenger.HasDuplicate(this)) {
        WordMsg notice = MakeDisconnectMsg(Id(), Id());
        uint8_t bytes[kDisconnectBytes];
        if (notice.Write(bytes, sizeof bytes)) Send(bytes, sizeof bytes);
        m_messenger.NotifyDisconnect(info, Accepted());
    }
    m_loggedIn.store(false, std::memory_order_release);
    m_messenger.NotifyStatus(kStateDisconnected, info.connectionType, Id());
    CloseSocket();
    m_failedConnects.store(0);
}

int MsgConnection::Send(uint8_t* msg, uint32_t length) {
    // The listener's entry stands for its accept server: nothing is written on it and it never ends.
    if (msg == nullptr || length < kMsgHeaderBytes || IsListener()) return 0;
    MsgHeader header;
    header.Read(msg, length);
    if (header.id == MSG_ID_PriorityMarker) {
        m_priorityPending.store(true, std::memory_order_release);
        return 0;
    }
    if (m_priorityPending.exchange(false, std::memory_order_acq_rel)) {
        header.flags |= MSGFLAG_PRIORITY;
        msg[13] = header.flags;
    }
    const ConnectionInfo info = Info();
    if (MsgIdFilter* filter = m_messenger.Filter()) {
        if (!filter->Allows(info.connectionType, 0, header.id)) return 0;
    }
    if (m_writeFailed.load(std::memory_order_acquire)) return kFrameSendFailed;
    m_messenger.NotifyStatus(kStateSending, info.connectionType, Id());

    const bool wantsAck = msg[12] == kAckWanted;
    if (wantsAck && m_ackSequence >= 0 && m_ackSequence <= kAckSequenceLimit) {
        msg[12] = uint8_t(m_ackSequence + 1);
        // The stored copy names this connection by its handle, so that a resend finds it again.
        msgwire::PutI32(msg + 4, m_handle);
        m_messenger.Acks().Put(msg, length, info.screenName, info.deviceId, m_ackSequence);
        msgwire::PutI32(msg + 4, Id());
        m_messenger.Log("PutAckQue", this, 1, msg, length, 0, 0);
        if (++m_ackSequence >= kAckSequenceCeiling) {
            const int32_t highest = m_messenger.Acks().MaxSequence(info.screenName, info.deviceId);
            m_ackSequence = highest + 1 >= kAckSequenceCeiling ? -1 : highest + 1;
        }
    }

    uint8_t* transformed = nullptr;
    uint32_t sendLength = length;
    if (PeerWantsCompression()) {
        if (MsgShouldCompress(true, msg, length)) transformed = CompressMessage(msg, &sendLength);
    } else if (msg[13] & MSGFLAG_COMPRESSED) {
        transformed = DecompressMessage(msg, &sendLength);
        if (transformed == nullptr) return 0;
    }
    const uint8_t* out = transformed ? transformed : msg;
    if (transformed == nullptr) sendLength = length;

    int32_t result;
    uint32_t frames = 0;
    {
        CLockGuard guard(m_socketLock);
        // A link without its socket writes nothing (no stray datagram on its port).
        if (m_channel.Socket() == kNoSocket && info.protocol != kConnectionUdp)
            result = kFrameSendFailed;
        else
            result = m_channel.SendMessage(out, sendLength, info.address, info.port, &frames);
    }
    // An accepted link never reconnects: one whose write failed is ended (a connecting one reconnects
    // through its read loop as before).
    if (result == kFrameSendFailed && info.protocol != kConnectionUdp && Accepted()) {
        m_writeFailed.store(true, std::memory_order_release);
        Stop();
    }
    ProgramFree(transformed);
    if (msg[12] != 0 && wantsAck) msg[12] = kAckWanted;
    if (result > 0) {
        m_bytesOut.fetch_add(uint64_t(result));
        m_messenger.Stats().CountSend(uint32_t(result));
    }
    m_messenger.Log("Send", this, result, msg, length, result, int32_t(frames));
    return result;
}

int MsgConnection::ReadMessage(uint8_t** msg, uint32_t* length, uint32_t* headerLength) {
    uint32_t frames = 0;
    // Before its log-in a peer's frame larger than a handshake message is refused unread.
    m_channel.SetMessageLimit(LoggedIn() ? kMaxSdkMessageBytes : kPreLoginMaxBytes);
    // Nor does a frame it never finishes hold the link past its deadline.
    m_channel.SetGiveUpTick(Accepted() && !LoggedIn(), m_madeTick + m_messenger.LoginDeadline());
    const int result = m_channel.ReadFrame(msg, length, headerLength, &frames);
    if (result > 0 || *headerLength != 0) {
        const uint32_t bytes = *length + *headerLength;
        m_bytesIn.fetch_add(bytes);
        if (result > 0) m_messagesIn.fetch_add(uint64_t(result));
        m_messenger.Stats().CountRead(bytes, result);
    }
    if (result > 0) m_messenger.Log("Read", this, result, *msg, *length, int32_t(*length), int32_t(frames));
    return result;
}

bool MsgConnection::AllowedBeforeLogin(const uint8_t* msg, uint32_t length) const {
    if (length > kPreLoginMaxBytes) return false;
    switch (MsgId(msg)) {
    case MSG_ID_UserIDs:
        // The connecting side's log-in answers it; a peer that connected to us logs in instead.
        return !Accepted();
    case MSG_ID_Login:
    case MSG_ID_LoginExt:
    case MSG_ID_Ack:
    case MSG_ID_Ping:
        return true;
    case MSG_ID_GenericData: {
        GenericDataMsg data;
        return data.Read(msg, length) && data.dataId == kGenericDataCompression;
    }
    default:
        return false;
    }
}

void MsgConnection::Receive(uint8_t* msg, uint32_t length) {
    if (msg == nullptr || length < kMsgHeaderBytes) return;
    const ConnectionInfo info = Info();
    const bool sdk = info.connectionType == kConnectionSdk;
    m_messenger.NotifyStatus(kStateMessageArrived, info.connectionType, Id());
    // An unauthenticated peer gets only the handshake; one that connected to us speaks only for its own
    // link: whatever source it names, replies (a Ping's among them) go back to it alone.
    if (!LoggedIn()) {
        if (!AllowedBeforeLogin(msg, length)) return;
        if (Accepted()) msgwire::PutI32(msg + 4, Id());
    }

    MsgHeader header;
    header.Read(msg, length);
    if (header.ackByte != kAckNone) {
        // Answered on this link whatever source the message names, so no peer can aim it elsewhere.
        WordMsg ack = MakeAckMsg(header.ackByte, header.source);
        uint8_t bytes[kAckBytes];
        if (ack.Write(bytes, sizeof bytes)) m_messenger.SendOn(this, bytes, sizeof bytes);
        m_messenger.Log("SendAck", this, 1, msg, length, 0, 0);
    }
    const int32_t destination = header.destination;
    // Replies and the Disconnect handler find the receiving connection through it.
    msgwire::PutI32(msg + 8, Id());

    const uint16_t roles = m_messenger.Primary().roles;
    const bool relayNode = (roles & kRoleRelayNode) != 0;
    bool transport = false; // queue and relay only as the options say
    bool handshake = false;
    switch (header.id) {
    case MSG_ID_Ack: {
        WordMsg ack;
        transport = true;
        if (ack.Read(msg, length)) {
            m_messenger.Log("GetAck", this, 1, msg, length, 0, 0);
            const int32_t sequence = int32_t(uint8_t(ack.value)) - 1;
            const int32_t index = m_messenger.Acks().Find(info.screenName, info.deviceId, sequence);
            if (index >= 0 && m_messenger.Acks().Remove(index))
                m_messenger.Log("DelAck", this, 1, msg, length, 0, 0);
        }
        break;
    }
    case MSG_ID_GenericData: {
        GenericDataMsg data;
        if (data.Read(msg, length) && data.dataId == kGenericDataCompression) {
            m_peerWantsCompression.store(data.value != 0, std::memory_order_release);
            transport = true;
        }
        break;
    }
    case MSG_ID_UserIDs:
        // Only the side that connected takes its id from its peer (and answers with its log-in).
        if (!Accepted() && relayNode)
            m_messenger.RelayUserIds(msg, length);
        else if (!Accepted())
            OnUserIds(msg, length);
        handshake = true;
        break;
    case MSG_ID_Login:
    case MSG_ID_LoginExt:
        handshake = true;
        if (!m_messenger.HandleLogin(msg, length, this)) {
            Close();
            return;
        }
        if (sdk && !Accepted()) m_messenger.NotifyStatus(kStateLoggedIn, info.connectionType, Id());
        break;
    default:
        break;
    }

    MsgOptions* options = m_messenger.Options();
    MsgOptionEntry* entry = options ? options->Find(header.id) : nullptr;
    MsgReceiveRoute route =
        MsgRouteReceived(m_messenger.ConnectionFlags(), info.connectionType, entry, header.flags);
    if (transport) {
        // The transport's own messages start unqueued; only their entry may ask otherwise.
        route.relay = entry && relayNode && route.relay;
        route.queue = entry && entry->enabled.load() && entry->queue.load();
        route.atFront = route.queue && (header.flags & MSGFLAG_PRIORITY) != 0;
    }
    // A log-in carries its password: it goes to no queue and no other peer.
    if (handshake) route.relay = route.queue = false;
    if (route.queue) {
        if (ReceiveQueue* queue = m_messenger.LocalQueue()) {
            if (route.atFront)
                queue->InsertAt(0, msg, length);
            else
                queue->PushBack(msg, length);
        }
    }
    if (route.relay) {
        msgwire::PutI32(msg + 8, destination);
        m_messenger.Relay(msg, length, info);
        msgwire::PutI32(msg + 8, Id());
    }
    if (route.dispatch) MsgOptions::Dispatch(entry, msg, length);
}

void MsgConnection::OnUserIds(const uint8_t* msg, uint32_t length) {
    UserIdsMsg ids;
    if (length != kUserIdsBytes || !ids.Read(msg, length)) return;
    SetId(ids.assignedId);
    {
        CLockGuard guard(m_lock);
        m_info.ClearGroups();
        for (uint32_t i = 0; i < ids.groupCount && i < kUserIdsGroups; ++i)
            if (ids.groups[i] >= 0) m_info.AddGroup(ids.groups[i]);
    }
    const ConnectionInfo info = Info();
    if (ids.flag == 0) {
        LoginMsg login;
        login.header.id = MSG_ID_LoginExt;
        login.header.destination = ids.assignedId;
        SetTextField(login.screenName, info.screenName);
        SetTextField(login.deviceId, info.deviceId);
        SetTextField(login.loginName, info.loginName);
        SetTextField(login.password, info.password);
        login.loginType = info.loginType;
        login.roleWord = info.roles;
        login.deviceType = info.deviceType;
        login.vehicleType = info.vehicleType;
        login.loginFlags =
            (info.featureFlag ? kLoginFlagFeature : 0) | (info.compression ? kLoginFlagCompression : 0);
        SetTextField(login.platformName, info.platformName);
        const uint32_t size = login.WireSize();
        uint8_t* bytes = static_cast<uint8_t*>(AllocBlock(size, "OnUserIds", true, false));
        if (bytes) {
            const uint32_t n = login.Write(bytes, size);
            if (n) m_messenger.SendOn(this, bytes, n);
            std::memset(bytes, 0, size); // the password
            ProgramFree(bytes);
        }
    }
    m_messenger.SetOwnId(ids.assignedId);
    m_loggedIn.store(true, std::memory_order_release);
    m_messenger.NotifyStatus(kStateLoggedIn, info.connectionType, Id());
    if ((m_messenger.Primary().roles & kRoleClient) && ids.assignedId >= 1) {
        GenericDataMsg frequency;
        frequency.header.destination = ids.assignedId;
        frequency.dataId = kGenericDataPosFrequency;
        frequency.value = m_messenger.PosFrequency();
        uint8_t bytes[kGenericDataBytes];
        if (frequency.Write(bytes, sizeof bytes)) m_messenger.SendOn(this, bytes, sizeof bytes);
    }
}

void MsgConnection_OnAccept(int socket, int32_t, void* context) {
    // Held to the end: the messenger is not destroyed while its accept thread hands it a socket.
    AcceptHold hold(context);
    Messenger* messenger = hold.Get();
    if (messenger == nullptr) {
        SocketClose(socket);
        return;
    }
    // The context names the listener, whose description the link takes.
    RefPtr<MsgConnection> c = messenger->AddAccepted(socket, context);
    if (!c) return;
    const int32_t none[kConnectionGroups] = {-1, -1, -1, -1};
    c->SetGroups(none, kConnectionGroups);
    UserIdsMsg ids;
    ids.assignedId = c->Id();
    ids.header.destination = c->Id();
    uint8_t bytes[kUserIdsBytes];
    if (ids.Write(bytes, sizeof bytes)) messenger->SendOn(c.Get(), bytes, sizeof bytes);
    GenericDataMsg compression;
    compression.header.destination = c->Id();
    compression.dataId = kGenericDataCompression;
    compression.value = c->Info().compression ? 1 : 0;
    uint8_t data[kGenericDataBytes];
    if (compression.Write(data, sizeof data)) messenger->SendOn(c.Get(), data, sizeof data);
    messenger->NotifyStatus(kStateConnected, c->ConnectionType(), c->Id());
}
