// Every thread of the program other than the window thread: a reference-counted object that owns a
// platform thread and three manual-reset events marking its life (start, running, ended). The owner
// holds one reference and the thread one; whichever lets go last deletes the object.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/WaitObjects.h"

// The shared do-nothing operation that fills default virtual slots; answers 1.
inline int ReturnTrue() {
    return 1;
}

class CThread {
public:
    using ThreadFn = uint32_t (*)(void* arg);
    // Where notices about threads go until the log manager exists; null drops them.
    using NoticeSink = void (*)(const char* threadName, const char* text);

    static constexpr int kPriorityNormal = 2;
    static constexpr uint32_t kDefaultStackBytes = 8192;
    static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

    // The priority class is recorded as normal whatever is asked: every caller asks for normal, and
    // Linux gives unprivileged threads no higher priority anyway. The stack is raised to the platform's
    // floor when it is smaller.
    CThread(const char* name, ThreadFn fn, void* arg, int priorityClass, uint32_t stackSize,
            bool deferredStart);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual bool IsRunning() { return ReturnTrue() != 0; }
    virtual uint32_t Run() = 0;
    // Result 0 in every case; a failed creation leaves Handle() null.
    virtual int Create() = 0;
    virtual void Terminate() = 0;

    // How owners let go: with waitForEnd, waits up to timeoutMs (kNoTimeLimit: no limit) for the thread to
    // end. A thread that does not end in time is terminated. The caller's reference is gone afterwards in
    // every case; the object itself lives on while its thread still runs. unusedFlag has no effect.
    static void StopAndRelease(CThread* thread, bool waitForEnd, bool unusedFlag, uint32_t timeoutMs);

    void AddRef();
    // Drops one reference and deletes the object at the last.
    void Release();

    // Lets a deferred thread go on into its function.
    void Start() { m_startEvent.Set(); }

    const char* Name() const { return m_name; }
    int PriorityClass() const { return m_priorityClass; }
    uint32_t StackSize() const { return m_stackSize; }
    bool DeferredStart() const { return m_deferredStart; }
    uint32_t ThreadId() const { return m_threadId; }
    platform::ThreadHandle* Handle() const { return m_handle; }
    platform::KernelEvent& StartEvent() { return m_startEvent; }
    platform::KernelEvent& RunningEvent() { return m_runningEvent; }
    platform::KernelEvent& EndedEvent() { return m_endedEvent; }

    static void SetNoticeSink(NoticeSink sink);

protected:
    // The platform thread's routine; param is the CThread.
    static uint32_t ThreadProcedure(void* param);
    static void Notice(const char* threadName, const char* text);

    const char* m_name;
    ThreadFn m_fn;
    void* m_arg;
    int m_priorityClass = kPriorityNormal;
    uint32_t m_stackSize;
    bool m_deferredStart;
    int m_refCount = 1;
    platform::KernelEvent m_startEvent{true, false};
    platform::KernelEvent m_runningEvent{true, false};
    platform::KernelEvent m_endedEvent{true, false};
    CritSectionLock m_lock;
    uint32_t m_threadId = 0xFFFFFFFFu;
    platform::ThreadHandle* m_handle = nullptr;
    // Set when a terminated thread is still parked before its function: it then leaves without running it.
    bool m_abandoned = false;
};

// The thread class that StartThread and the worker threads use: runs a plain function.
class CFunctionThread : public CThread {
public:
    using CThread::CThread;
    ~CFunctionThread() override;

    bool IsRunning() override;
    uint32_t Run() override;
    int Create() override;
    // Linux has no safe way to kill one thread of a process. A thread still parked before its function
    // is let go without running it; one inside its function is reported and left running, detached.
    void Terminate() override;
};

// Creates and starts a thread for fn(arg). Result: the thread (the caller owns one reference), or null
// when it could not be allocated; a thread whose platform thread could not be created has a null Handle().
CThread* StartThread(const char* name, CThread::ThreadFn fn, void* arg, int priorityClass,
                     uint32_t stackSize);
