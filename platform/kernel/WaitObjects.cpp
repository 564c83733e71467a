#include "platform/kernel/WaitObjects.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

// One lock and one condition for every waitable object of the process. Waits are rare next to the
// work they guard, and a single lock makes waiting on several objects at once atomic without a
// registry of waiters per object.
// Never destroyed: a detached thread may still be signalling an event while the process exits.
std::mutex& WaitLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& WaitCondition() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}

} // namespace

KernelEvent::KernelEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {}

void KernelEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(WaitLock());
        m_set = true;
    }
    WaitCondition().notify_all();
}

void KernelEvent::Reset() {
    std::lock_guard<std::mutex> lock(WaitLock());
    m_set = false;
}

bool KernelEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(WaitLock());
    return m_set;
}

KernelMutex::KernelMutex(bool initiallyOwned) {
    if (initiallyOwned) {
        m_owner = std::this_thread::get_id();
        m_depth = 1;
    }
}

bool KernelMutex::Release() {
    {
        std::lock_guard<std::mutex> lock(WaitLock());
        if (m_depth == 0 || m_owner != std::this_thread::get_id()) return false;
        if (--m_depth == 0) m_owner = std::thread::id();
    }
    WaitCondition().notify_all();
    return true;
}

uint32_t WaitForMultipleObjects(uint32_t count, WaitObject* const* objects, bool waitAll, uint32_t timeoutMs) {
    if (count == 0 || count > kMaxWaitObjects || objects == nullptr) return kWaitFailed;
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i] == nullptr) return kWaitFailed;

    const std::thread::id self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(WaitLock());
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (uint32_t i = 0; i < count && all; ++i) all = objects[i]->IsSignalledLocked(self);
            if (all) {
                for (uint32_t i = 0; i < count; ++i) objects[i]->AcquireLocked(self);
                return kWaitObject0;
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                if (objects[i]->IsSignalledLocked(self)) {
                    objects[i]->AcquireLocked(self);
                    return kWaitObject0 + i;
                }
            }
        }
        if (timeoutMs == 0) return kWaitTimeout;
        if (timeoutMs == kInfinite) {
            WaitCondition().wait(lock);
        } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the object may have been signalled just as the time ran out.
            timeoutMs = 0;
        }
    }
}

} // namespace platform
