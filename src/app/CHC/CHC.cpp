#include "app/CHC/CHC.h"

#include "app/CHC/ConnMgrConnection.h"
#include "dqorutil/CHeap.h"

// The module's request: the handlers keep the module's state.
class CHCConnection final : public ConnMgrConnection {
public:
    explicit CHCConnection(CHC& module) : m_module(module) {}
    // The derived handlers must not run while this object is taken down: Shutdown first.
    ~CHCConnection() override { Shutdown(); }

    int32_t OnBegin() override {
        m_module.SetState(CHC::kStateConnecting, int32_t(LastStatus()));
        return 0;
    }
    int32_t OnFailed() override {
        m_module.SetState(CHC::kStateFailed, int32_t(LastStatus()));
        return platform::connmgr::kFail;
    }
    int32_t OnConnected() override {
        m_module.SetState(CHC::kStateConnected, CHC::kNoCode);
        return 0;
    }
    int32_t OnDisconnected() override {
        m_module.SetState(CHC::kStateDisconnected, int32_t(LastStatus()));
        return platform::connmgr::kFail;
    }
    int32_t OnWaiting() override {
        m_module.SetState(CHC::kStateConnecting, int32_t(LastStatus()));
        return 0;
    }
    int32_t OnEnd() override {
        if (LastStatus() == CHC::kStatusEnded)
            m_module.SetState(CHC::kStateEnded, CHC::kNoCode);
        else
            m_module.SetState(CHC::kStateDisconnected, int32_t(LastStatus()));
        return 0;
    }

private:
    CHC& m_module;
};

CHC::~CHC() {
    ShutDownAtExit();
}

CHC& CHC::Instance() {
    static CHC module;
    return module;
}

void CHC::SetState(int32_t state, int32_t code) {
    m_code.store(code, std::memory_order_release);
    m_state.store(state, std::memory_order_release);
    if (StateListener listener = m_listener.load(std::memory_order_acquire)) listener(state, code);
}

ConnMgrConnection* CHC::Request() {
    CLockGuard guard(m_lock);
    return m_request;
}

int32_t CHC::Establish(bool sync) {
    CLockGuard guard(m_lock);
    if (m_request == nullptr) {
        m_request = HeapNew<CHCConnection>(*this);
        if (m_request == nullptr) return platform::connmgr::kOutOfMemory;
    }
    m_mode.store(kModeConnectionManager, std::memory_order_release);
    const int32_t r = m_request->Connect(kDestinationAddress, sync);
    if (r >= 0) return 0;
    const uint32_t status = m_request->LastStatus();
    if (status == kStatusEnded) SetState(kStateEnded, kNoCode);
    return status != 0 ? int32_t(status) : r;
}

int32_t CHC::ReleaseConnection(int dropCache) {
    CLockGuard guard(m_lock);
    if (m_request == nullptr) return 0;
    m_request->SetKeepCached(dropCache == 0 ? 1 : 0);
    // The destructor stops the watcher, which releases its connection with the flag just set.
    HeapDelete(m_request);
    m_request = nullptr;
    m_mode.store(kModeNone, std::memory_order_release);
    return 1;
}

void CHC::Reset() {
    CLockGuard guard(m_lock);
    ReleaseConnection(0);
    SetState(kStateDisconnected, kNoCode);
}

int CHC::Uninit(int, int) {
    Reset();
    return 1;
}

CHC* CHC::Initialised() {
    EnsureInit();
    return this;
}

CHC* CHC_GetModule() {
    return CHC::Instance().Initialised();
}

int32_t CHC_EstablishConnection(const char*, int sync) {
    return CHC::Instance().Establish(sync != 0);
}

int CHC_Connect(const char*, int sync) {
    CHC& module = CHC::Instance();
    CLockGuard guard(module.Lock());
    const int32_t r = CHC_EstablishConnection(CHC::kName, sync);
    if (r == 0) return 1;
    module.SetState(CHC::kStateFailed, r);
    return 0;
}

int32_t CHC_ReleaseConnection(int dropCache) {
    return CHC::Instance().ReleaseConnection(dropCache);
}

void CHC_Reset() {
    CHC::Instance().Reset();
}
