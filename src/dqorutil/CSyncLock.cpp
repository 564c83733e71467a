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

CLock* MakeInnerLock(int kind) {
    switch (kind) {
    case CSyncLock::kNone:
        return HeapNew<NullLock>();
    case CSyncLock::kMutex:
        return HeapNew<MutexLock>();
    default:
        return HeapNew<CritSectionLock>();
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
