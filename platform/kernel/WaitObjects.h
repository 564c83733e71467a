// Waitable kernel objects of one process: manual- and auto-reset events and a thread-owned, re-entrant
// mutex, with waits on one or several objects that time out. Time-outs run on the real monotonic
// clock, not on the replaceable tick clock, so a test's fake clock never stalls a wait.
#pragma once

#include <cstdint>
#include <thread>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kMaxWaitObjects = 64;

class WaitObject {
public:
    virtual ~WaitObject() = default;
    WaitObject(const WaitObject&) = delete;
    WaitObject& operator=(const WaitObject&) = delete;

protected:
    WaitObject() = default;
    friend uint32_t WaitForMultipleObjects(uint32_t, WaitObject* const*, bool, uint32_t);
    // Both run with the wait lock held.
    virtual bool IsSignalledLocked(std::thread::id waiter) const = 0;
    virtual void AcquireLocked(std::thread::id waiter) = 0;
};

class KernelEvent final : public WaitObject {
public:
    KernelEvent(bool manualReset, bool initiallySet);
    void Set();
    void Reset();
    bool IsSet() const;

private:
    bool IsSignalledLocked(std::thread::id) const override { return m_set; }
    void AcquireLocked(std::thread::id) override {
        if (!m_manualReset) m_set = false;
    }
    const bool m_manualReset;
    bool m_set;
};

class KernelMutex final : public WaitObject {
public:
    explicit KernelMutex(bool initiallyOwned = false);
    // Gives up one level of ownership; false when the caller does not own the mutex.
    bool Release();

private:
    bool IsSignalledLocked(std::thread::id waiter) const override {
        return m_depth == 0 || m_owner == waiter;
    }
    void AcquireLocked(std::thread::id waiter) override {
        m_owner = waiter;
        ++m_depth;
    }
    std::thread::id m_owner;
    uint32_t m_depth = 0;
};

// Result: kWaitObject0 + index of the object that satisfied the wait (the first, when waitAll),
// kWaitTimeout, or kWaitFailed for a bad argument.
uint32_t WaitForMultipleObjects(uint32_t count, WaitObject* const* objects, bool waitAll, uint32_t timeoutMs);

inline uint32_t WaitForSingleObject(WaitObject* object, uint32_t timeoutMs) {
    return WaitForMultipleObjects(1, &object, false, timeoutMs);
}

} // namespace platform
