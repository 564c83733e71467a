// The (message id, destination) pairs clients subscribed to, in the order they came; destination -2 is
// the shared memory of the guidance map. The lock is held for a whole scan of SendToSubscribers.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"

constexpr uint32_t kSubscriptionGrowBy = 256;
constexpr int32_t kSubscriptionNotFound = 0x7FFFFFFF;
constexpr int32_t kDestinationSharedMemory = -2;

struct Subscription {
    uint32_t id;
    int32_t destination;
};

class SubscriptionList : public CritSectionLock {
public:
    SubscriptionList() = default;
    // The index of the first equal pair, kSubscriptionNotFound when none.
    int32_t Find(Subscription pair);
    void Add(Subscription pair);
    uint32_t Count();
    // {0, 0} past the end.
    Subscription At(uint32_t index);
    // Raised on every change.
    CEventHandle& Changes() { return m_changes; }

private:
    CDynArray<Subscription> m_pairs{kSubscriptionGrowBy};
    CEventHandle m_changes{0, CEventHandle::kNoBound};
};
