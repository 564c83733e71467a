// The handheld's critical section: a recursive lock owned by one thread at a time, with a try-enter.
#pragma once

#include <mutex>

namespace platform {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Tries a little while before sleeping: the sections guard short work (a pool's bitmap, a list),
    // and a holder on another core is usually out again sooner than a sleep and a wake take.
    void Enter() {
        for (int i = 0; i < kSpinTries; ++i) {
            if (m_mutex.try_lock()) return;
            Relax();
        }
        m_mutex.lock();
    }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    static constexpr int kSpinTries = 64;
    static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::recursive_mutex m_mutex;
};

// Holds a critical section for the lifetime of a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionGuard() { m_cs.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_cs;
};

} // namespace platform
