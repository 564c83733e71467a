#include "dqorutil/CSyncLock.h"

#include <atomic>
#include <cstdint>

#include "dqorutil/CHeap.h"
#include "platform/kernel/WaitObjects.h"

namespace {

class NullLock final : public CLock {
public:
    void Lock() override {}
    bool TryLock() override { return true; }
    void Unlock() override {}
};

class MutexLock final : public CLock {
public:
    void Lock() override { platform::WaitForSingleObject(&m_mutex, platform::kInfinite); }
    bool TryLock() override { return platform::WaitForSingleObject(&m_mutex, 0) == platform::kWaitObject0; }
    void Unlock() override { m_mutex.Release(); }

private:
    platform::KernelMutex m_mutex;
};

// The critical section of the locking kinds: re-entrant for its owner, with a try-lock, as the platform's
// is, but taken and given back with one atomic operation each when nobody waits (pools take theirs for
// every block). Contended, it spins a little, then sleeps on its state word until the holder leaves.
class RecursiveLock final : public CLock {
public:
    void Lock() override {
        const void* self = Self();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        uint32_t expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) Wait();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    bool TryLock() override {
        const void* self = Self();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return true;
        }
        uint32_t expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) return false;
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }

    void Unlock() override {
        if (--m_depth != 0) return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) m_state.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0, kHeld = 1, kHeldWithWaiters = 2;
    static constexpr int kSpins = 64;

    // Any address that is the calling thread's own names it.
    static const void* Self() {
        static thread_local char marker;
        return &marker;
    }

    void Wait() {
        for (int i = 0; i < kSpins; ++i) {
            uint32_t expected = kFree;
            if (m_state.load(std::memory_order_relaxed) == kFree &&
                m_state.compare_exchange_weak(expected, kHeld, std::memory_order_acquire))
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        // From here on the state says that someone waits, so that the holder's Unlock wakes one.
        while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
            m_state.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_state{kFree};
    std::atomic<const void*> m_owner{nullptr};
    uint32_t m_depth = 0; // the owner's alone
    // Locks built one after the other lie side by side on the process heap; a line two of them shared
    // would make the threads taking either wait for each other.
    [[maybe_unused]] char m_apart[64] = {};
};

CLock* MakeInnerLock(int kind) {
    switch (kind) {
    case CSyncLock::kNone:
        return HeapNew<NullLock>();
    case CSyncLock::kMutex:
        return HeapNew<MutexLock>();
    default:
        return HeapNew<RecursiveLock>();
    }
}

} // namespace

CSyncLock::CSyncLock(int kind) : m_kind(kind), m_inner(MakeInnerLock(kind)) {}

CSyncLock::~CSyncLock() { HeapDelete(m_inner); }

void CSyncLock::Lock() {
    if (m_inner) m_inner->Lock();
}

bool CSyncLock::TryLock() { return m_inner ? m_inner->TryLock() : false; }

void CSyncLock::Unlock() {
    if (m_inner) m_inner->Unlock();
}
