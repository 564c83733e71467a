#include "dqorutil/CSyncLock.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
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

// Locks built one after the other lie side by side on the process heap; a line two of them shared would
// make the threads taking either wait for each other. The space after each keeps the next one off its
// line.
class SpacedCritSectionLock final : public CritSectionLock {
    [[maybe_unused]] char m_apart[64] = {};
};

CLock* MakeInnerLock(int kind) {
    switch (kind) {
    case CSyncLock::kNone:
        return HeapNew<NullLock>();
    case CSyncLock::kMutex:
        return HeapNew<MutexLock>();
    default:
        return HeapNew<SpacedCritSectionLock>();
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
