#include "dqorutil/CThread.h"

#include <atomic>

#include "dqorutil/CHeap.h"

namespace {

std::atomic<CThread::NoticeSink> g_noticeSink{nullptr};

} // namespace

CThread::CThread(const char* name, ThreadFn fn, void* arg, int /*priorityClass*/, uint32_t stackSize,
                 bool deferredStart)
    : m_name(name), m_fn(fn), m_arg(arg), m_stackSize(stackSize), m_deferredStart(deferredStart) {
    if (!m_deferredStart) m_startEvent.Set();
}

CThread::~CThread() = default;

void CThread::AddRef() {
    CLockGuard guard(m_lock);
    ++m_refCount;
}

void CThread::Release() {
    int left;
    {
        CLockGuard guard(m_lock);
        left = --m_refCount;
    }
    if (left == 0) HeapDelete(this);
}

void CThread::SetNoticeSink(NoticeSink sink) {
    g_noticeSink.store(sink, std::memory_order_release);
}

void CThread::Notice(const char* threadName, const char* text) {
    NoticeSink sink = g_noticeSink.load(std::memory_order_acquire);
    if (sink) sink(threadName ? threadName : "", text);
}

uint32_t CThread::ThreadProcedure(void* param) {
    CThread* self = static_cast<CThread*>(param);
    // The thread's reference was counted by Create before the thread existed, so an owner that lets go
    // at once cannot free the object under a thread that has not started yet.
    platform::WaitForSingleObject(&self->m_startEvent, platform::kInfinite);
    bool abandoned;
    {
        // Decided under the lock that Terminate takes, so a thread is either let go or seen running.
        CLockGuard guard(self->m_lock);
        abandoned = self->m_abandoned;
        if (!abandoned) self->m_runningEvent.Set();
    }
    uint32_t result = 0;
    if (!abandoned) result = self->Run();
    // Its owner may end the process as soon as it hears of the end: the libraries' state goes first.
    platform::RunThreadEndHook();
    self->m_endedEvent.Set();
    self->Release();
    return result;
}

void CThread::StopAndRelease(CThread* thread, bool waitForEnd, bool /*unusedFlag*/, uint32_t timeoutMs) {
    if (thread == nullptr) return;
    if (waitForEnd && thread->IsRunning()) {
        uint32_t r = platform::WaitForSingleObject(&thread->m_endedEvent, timeoutMs);
        if (r != platform::kWaitObject0) thread->Terminate();
    }
    thread->Release();
}

CFunctionThread::~CFunctionThread() {
    if (m_handle) m_handle->Release();
}

bool CFunctionThread::IsRunning() {
    return m_handle != nullptr &&
           platform::WaitForSingleObject(m_handle->Ended(), 0) == platform::kWaitTimeout;
}

uint32_t CFunctionThread::Run() {
    return m_fn ? m_fn(m_arg) : 0;
}

int CFunctionThread::Create() {
    if (m_handle) return 0;
    AddRef(); // the thread's reference
    m_handle = platform::CreateThread(m_stackSize, &CThread::ThreadProcedure, this, m_name, &m_threadId);
    if (m_handle == nullptr) {
        Release();
        Notice(m_name, "thread could not be created");
    }
    return 0;
}

void CFunctionThread::Terminate() {
    bool parked;
    {
        CLockGuard guard(m_lock);
        parked = !m_runningEvent.IsSet();
        if (parked) m_abandoned = true;
    }
    if (parked) {
        m_startEvent.Set();
    } else {
        Notice(m_name, "thread did not end in time and was left running");
    }
    if (m_handle) {
        m_handle->Release();
        m_handle = nullptr;
    }
}

CThread* StartThread(const char* name, CThread::ThreadFn fn, void* arg, int priorityClass,
                     uint32_t stackSize) {
    CThread* thread = HeapNew<CFunctionThread>(name, fn, arg, priorityClass, stackSize, false);
    if (thread) thread->Create();
    return thread;
}
