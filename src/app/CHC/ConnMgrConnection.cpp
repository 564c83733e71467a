#include "app/CHC/ConnMgrConnection.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"

using namespace platform::connmgr;

namespace {

// The provider's first word: 1 when asked, and still 1 when it answered.
constexpr uint32_t kProviderRequest = 1;

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

const Guid ConnMgrConnection::kProvider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

ConnMgrConnection::ConnMgrConnection() : m_stopEvent(HeapNew<platform::KernelEvent>(false, false)) {}

ConnMgrConnection::~ConnMgrConnection() {
    Shutdown();
    HeapDelete(m_stopEvent);
}

void ConnMgrConnection::Shutdown() {
    m_baseOperations.store(true, std::memory_order_release);
    StopWatcher();
    ReleaseHandle();
}

ConnectionInfo ConnMgrConnection::Info() const {
    ConnectionInfo info;
    info.params = ConnectionInfo::kDestinationGiven;
    info.priority = ConnectionInfo::kPriorityUserInteractive;
    info.destination = m_destination;
    return info;
}

int32_t ConnMgrConnection::Connect(const char16_t* url, bool sync) {
    if (!m_url.Assign(url ? url : u"")) return kOutOfMemory;
    const int32_t mapped = ConnMgrMapURL(m_url.GetBuffer(), &m_destination, nullptr);
    if (m_stopEvent == nullptr) return kInvalidArgument;
    if (mapped < 0) return mapped;
    StopWatcher();
    if (sync) {
        ReleaseHandle();
        const ConnectionInfo info = Info();
        Connection* handle = nullptr;
        uint32_t status = kStatusUnknown;
        ConnMgrEstablishConnectionSync(&info, &handle, kSyncTimeoutMs, &status);
        m_lastStatus.store(status, std::memory_order_release);
        m_handle = handle;
        return status == kStatusConnected ? kOk : kFail;
    }
    // A stop left from the watcher before is cleared here, before the new watcher starts: cleared by
    // the watcher itself, a stop set before it got there would be lost and the stop would wait for ever.
    m_stopEvent->Reset();
    m_watcher = StartThread(kWatcherName, WatcherMain, this, CThread::kPriorityNormal, 0);
    if (m_watcher != nullptr && m_watcher->Handle() != nullptr) return kOk;
    if (m_watcher) m_watcher->Release();
    m_watcher = nullptr;
    return kFail;
}

void ConnMgrConnection::StopWatcher() {
    if (m_watcher == nullptr) return;
    m_stopEvent->Set();
    CThread::StopAndRelease(m_watcher, true, false, CThread::kNoTimeLimit);
    m_watcher = nullptr;
}

void ConnMgrConnection::ReleaseHandle() {
    if (m_handle == nullptr) return;
    ConnMgrReleaseConnection(m_handle, KeepCached());
    m_handle = nullptr;
}

uint32_t ConnMgrConnection::WatcherMain(void* self) {
    return static_cast<ConnMgrConnection*>(self)->Watch();
}

uint32_t ConnMgrConnection::Watch() {
    const ConnectionInfo info = Info();
    Connection* handle = nullptr;
    if (ConnMgrEstablishConnection(&info, &handle) < 0 || handle == nullptr) {
        Call(Handler::kFailed);
        SetKeepCached(0);
    } else {
        m_handle = handle;
        Call(Handler::kBegin);
        platform::WaitObject* objects[] = {handle->StatusChanged(), m_stopEvent};
        for (;;) {
            if (platform::WaitForMultipleObjects(2, objects, false, platform::kInfinite) != platform::kWaitObject0)
                break;
            uint32_t status = kStatusUnknown;
            const int32_t queried = ConnMgrConnectionStatus(handle, &status);
            if (queried < 0) {
                m_lastStatus.store(uint32_t(queried), std::memory_order_release);
                break;
            }
            m_lastStatus.store(status, std::memory_order_release);
            if (Call(Handler::kStatus, status) != 0) break;
        }
    }
    Call(Handler::kEnd);
    ReleaseHandle();
    return LastStatus();
}

int32_t ConnMgrConnection::Call(Handler handler, uint32_t status) {
    // Once Shutdown has begun the derived object is being taken down: its handlers are not called.
    const bool base = m_baseOperations.load(std::memory_order_acquire);
    switch (handler) {
    case Handler::kStatus:
        return base ? ConnMgrConnection::OnStatus(status) : OnStatus(status);
    case Handler::kBegin:
        return base ? ConnMgrConnection::OnBegin() : OnBegin();
    case Handler::kFailed:
        return base ? ConnMgrConnection::OnFailed() : OnFailed();
    case Handler::kConnected:
        return base ? ConnMgrConnection::OnConnected() : OnConnected();
    case Handler::kDisconnected:
        return base ? ConnMgrConnection::OnDisconnected() : OnDisconnected();
    case Handler::kWaiting:
        return base ? ConnMgrConnection::OnWaiting() : OnWaiting();
    case Handler::kEnd:
        return base ? ConnMgrConnection::OnEnd() : OnEnd();
    }
    return 0;
}

int32_t ConnMgrConnection::OnStatus(uint32_t status) {
    if (status == kStatusConnected) return Call(Handler::kConnected);
    if (status & kStatusDisconnected) {
        // A plain disconnect may keep the link for later users; a failure must not.
        if (status == kStatusDisconnected) {
            SetKeepCached(1);
            return Call(Handler::kDisconnected);
        }
        SetKeepCached(0);
        return Call(Handler::kFailed);
    }
    if (status & kStatusWaitingConnection) return Call(Handler::kWaiting);
    return 0;
}

int32_t ConnMgrConnection::OnBegin() {
    return 0;
}

int32_t ConnMgrConnection::OnFailed() {
    ReportNetworkError(LastStatus());
    return kFail;
}

int32_t ConnMgrConnection::OnConnected() {
    uint8_t buffer[kProviderBufferBytes] = {};
    PutU32(buffer, kProviderRequest);
    if (ConnMgrProviderMessage(m_handle, &kProvider, buffer, kProviderBufferBytes) >= 0 &&
        GetU32(buffer) == kProviderRequest) {
        m_providerAnswered.store(true, std::memory_order_release);
        std::memset(m_providerArea, 0, sizeof m_providerArea);
    }
    return 0;
}

int32_t ConnMgrConnection::OnDisconnected() {
    return 0;
}

int32_t ConnMgrConnection::OnWaiting() {
    return 0;
}

int32_t ConnMgrConnection::OnEnd() {
    return 0;
}
