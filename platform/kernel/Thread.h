// Platform threads as the program expects them: created with a stack size and a start routine, known by
// a 32-bit id, and waitable until they have returned. Threads are detached at creation; the handle, not
// a join, tells when one has ended, so a thread may outlive every owner that gave it up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/WaitObjects.h"

namespace platform {

// The handheld's threads get 8 KiB stacks and the program asks for such sizes; here its threads call
// into outside libraries (speech synthesis, fonts, image decoding, downloads) that need far more, so
// smaller requests are raised to this floor. It is the same in every build, so that the sanitizer
// trees, whose frames are larger still, run on the stacks a release gives and their tests see what
// users get. The pages are only reserved until touched.
constexpr size_t kMinThreadStackBytes = size_t(1) << 20;
// Linux keeps at most 15 bytes of a thread name (16 with the terminator).
constexpr size_t kMaxOsThreadNameBytes = 15;

using ThreadProc = uint32_t (*)(void* param);

class ThreadHandle {
public:
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the handle (the thread itself holds one while it runs).
    void Release();

    // Signalled once the thread's routine has returned.
    WaitObject* Ended() { return &m_ended; }
    uint32_t Id() const { return m_id; }
    uint32_t ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

private:
    friend ThreadHandle* CreateThread(size_t, ThreadProc, void*, const char*, uint32_t*);
    friend struct ThreadStart;
    ThreadHandle() = default;

    std::atomic<int> m_refs{1};
    KernelEvent m_ended{true, false};
    uint32_t m_id = 0;
    std::atomic<uint32_t> m_exitCode{0};
};

// Starts proc(param) on a new thread with at least stackBytes of stack, named after name for debuggers
// (cut to what the OS keeps). Result: the handle with one reference for the caller, and the id in *id;
// null when the thread could not be created.
ThreadHandle* CreateThread(size_t stackBytes, ThreadProc proc, void* param, const char* name, uint32_t* id);

// The stack a thread gets for a request of stackBytes.
size_t EffectiveStackBytes(size_t stackBytes);

// Copies at most kMaxOsThreadNameBytes of name into out (kMaxOsThreadNameBytes + 1 bytes), never
// splitting a UTF-8 sequence.
void OsThreadName(const char* name, char* out);

// The kernel's id of the calling thread.
uint32_t GetCurrentThreadId();

// Called on each thread this layer created, after its procedure returned and before its end is
// signalled: the libraries a thread used free their per-thread state there, since a waiter told of the
// end may end the process before the thread's own exit would have freed it. Set once, at first use of
// such a library; null (the default) calls nothing.
using ThreadEndHook = void (*)();
void SetThreadEndHook(ThreadEndHook hook);
// Runs the hook on the calling thread now: for a thread object that signals its own end before its
// procedure returns here (calling it twice is harmless).
void RunThreadEndHook();

} // namespace platform
