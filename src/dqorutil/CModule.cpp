#include "dqorutil/CModule.h"

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr int kUninitReason = 1;
constexpr int kUninitFlags = 0;
constexpr uint32_t kFirstConstructionNumber = 1;

// Constant-initialised: modules are made by the static initialisers of other files, in any order
// against this one, and destroyed after it may have been.
std::atomic<uint32_t> g_nextConstructionNumber{kFirstConstructionNumber};
std::atomic<CModule::ExitObserver> g_exitObserver{nullptr};

// The category id the log manager gives the module's name.
int RegisterLogCategory(CLogMgr* logMgr, const char* name) {
    if (logMgr == nullptr || name == nullptr) return CModule::kNoLogCategory;
    return logMgr->GetCategory(name);
}

} // namespace

void CModule::AddRef() {
    bool first;
    {
        CLockGuard guard(m_lock);
        first = m_refCount++ == 0;
        if (first) {
            m_shutDown.store(false, std::memory_order_release);
            AddDependencies();
        }
    }
    if (!first) return;
    // Outside the lock: asking for the log manager initialises the utility module, which may take
    // references of its own.
    const char* name = GetName();
    m_logCategory.store(RegisterLogCategory(GetLogMgr(), name), std::memory_order_release);
}

void CModule::Release() {
    CLockGuard guard(m_lock);
    // A release without a reference would drive the count negative and shut the module down while its
    // users still hold it.
    if (m_refCount <= 0) return;
    if (--m_refCount != 0) return;
    ShutDownLocked();
    ReleaseDependencies();
}

int CModule::RefCount() const {
    CLockGuard guard(m_lock);
    return m_refCount;
}

uint32_t CModule::DependencyCount() const {
    CLockGuard guard(m_lock);
    return m_dependencies.Count();
}

CModule* CModule::Dependency(uint32_t i) const {
    CLockGuard guard(m_lock);
    return i < m_dependencies.Count() ? m_dependencies.Data()[i] : nullptr;
}

uint32_t CModule::NextConstructionNumber() {
    return g_nextConstructionNumber.load(std::memory_order_acquire);
}

uint32_t CModule::TakeConstructionNumber() {
    return g_nextConstructionNumber.fetch_add(1, std::memory_order_acq_rel);
}

void CModule::SetExitObserver(ExitObserver observer) {
    g_exitObserver.store(observer, std::memory_order_release);
}

void CModule::EnsureInit() {
    if (m_initialised.load(std::memory_order_acquire) || m_shutDown.load(std::memory_order_acquire)) return;
    CLockGuard guard(m_lock);
    // The initialising flag stops an accessor that Init itself reaches on this thread (the lock is
    // re-entrant, so only the flag can).
    if (m_initialised.load(std::memory_order_relaxed) || m_shutDown.load(std::memory_order_relaxed) ||
        m_initialising)
        return;
    m_initialising = true;
    Init();
    m_initialising = false;
    m_initialised.store(true, std::memory_order_release);
}

void CModule::AddDependency(CModule& module) {
    CLockGuard guard(m_lock);
    module.AddRef();
    CModule* entry = &module;
    // A dependency we cannot list would never be released.
    if (m_dependencies.Append(entry) == CDynArray<CModule*>::kFailed) module.Release();
}

void CModule::ReleaseDependencies() {
    CLockGuard guard(m_lock);
    // The count is read again at each step: a release may reach back into this list.
    for (uint32_t i = 0; i < m_dependencies.Count(); ++i) {
        CModule* dependency = m_dependencies.Data()[i];
        m_dependencies.Data()[i] = nullptr;
        if (dependency) dependency->Release();
    }
    m_dependencies.ResetStorage();
}

void CModule::ShutDownAtExit() {
    if (!m_initialised.load(std::memory_order_acquire)) return;
    CLockGuard guard(m_lock);
    ShutDownLocked();
}

bool CModule::ShutDownLocked() {
    if (!m_initialised.load(std::memory_order_relaxed)) return false;
    m_initialised.store(false, std::memory_order_release);
    m_shutDown.store(true, std::memory_order_release);
    // Told as the shut-down begins, so that modules its Uninit shuts down in turn come after it. From a
    // destructor this is still the derived object: the destructor calls ShutDownAtExit first.
    if (ExitObserver observer = g_exitObserver.load(std::memory_order_acquire)) observer(GetName());
    Uninit(kUninitReason, kUninitFlags);
    return true;
}

DepHolder::DepHolder() {
    AddRef();
    EnsureInit();
}

DepHolder::~DepHolder() {
    Release();
    ShutDownAtExit();
}
