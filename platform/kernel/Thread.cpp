#include "platform/kernel/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr size_t kStackAlignBytes = 4096;

// The re-entrant locks ask for the calling thread's id on every lock and unlock: a system call each
// time would cost more than the lock. A forked child runs as a new thread, so it asks again.
thread_local uint32_t t_threadId = 0;
std::atomic<ThreadEndHook> g_threadEndHook{nullptr};

void ForgetThreadId() {
    t_threadId = 0;
}

[[maybe_unused]] const int g_forkHook = pthread_atfork(nullptr, nullptr, ForgetThreadId);

} // namespace

struct ThreadStart {
    ThreadProc proc;
    void* param;
    ThreadHandle* handle;
    char name[kMaxOsThreadNameBytes + 1];
    KernelEvent idKnown{true, false};

    static void* Main(void* p) {
        ThreadStart* start = static_cast<ThreadStart*>(p);
        if (start->name[0]) pthread_setname_np(pthread_self(), start->name);
        ThreadHandle* handle = start->handle;
        ThreadProc proc = start->proc;
        void* param = start->param;
        handle->m_id = GetCurrentThreadId();
        // The creator frees the start block once it has read the id.
        start->idKnown.Set();
        handle->m_exitCode.store(proc(param), std::memory_order_release);
        RunThreadEndHook();
        static_cast<KernelEvent*>(handle->Ended())->Set();
        handle->Release();
        return nullptr;
    }
};

void ThreadHandle::Release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

size_t EffectiveStackBytes(size_t stackBytes) {
    size_t n = stackBytes < kMinThreadStackBytes ? kMinThreadStackBytes : stackBytes;
    if (n < size_t(PTHREAD_STACK_MIN)) n = PTHREAD_STACK_MIN;
    return (n + kStackAlignBytes - 1) / kStackAlignBytes * kStackAlignBytes;
}

void OsThreadName(const char* name, char* out) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > kMaxOsThreadNameBytes) {
        n = kMaxOsThreadNameBytes;
        // Back off to the start of a UTF-8 sequence so the cut name stays valid text.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n) std::memcpy(out, name, n);
    out[n] = '\0';
}

ThreadHandle* CreateThread(size_t stackBytes, ThreadProc proc, void* param, const char* name, uint32_t* id) {
    if (proc == nullptr) return nullptr;
    ThreadHandle* handle = new (std::nothrow) ThreadHandle;
    ThreadStart* start = new (std::nothrow) ThreadStart;
    if (handle == nullptr || start == nullptr) {
        delete handle;
        delete start;
        return nullptr;
    }
    start->proc = proc;
    start->param = param;
    start->handle = handle;
    OsThreadName(name, start->name);
    handle->AddRef(); // the thread's own reference

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, EffectiveStackBytes(stackBytes));
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &ThreadStart::Main, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        delete handle;
        return nullptr;
    }
    WaitForSingleObject(&start->idKnown, kInfinite);
    if (id) *id = handle->Id();
    delete start;
    return handle;
}

void SetThreadEndHook(ThreadEndHook hook) {
    g_threadEndHook.store(hook, std::memory_order_release);
}

void RunThreadEndHook() {
    if (ThreadEndHook hook = g_threadEndHook.load(std::memory_order_acquire)) hook();
}

uint32_t GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    return t_threadId;
}

} // namespace platform
