/*
 * Keeps the pairs in arrival order, repeats included, behind the object's own lock, and releases
 * the change event once for each pair that Add stores.
 */
#include "msg/SubscriptionList.h"

int32_t SubscriptionList::Find(Subscription pair) {
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_pairs.Count(); ++i) {
        const Subscription& s = m_pairs[i];
        if (s.id == pair.id && s.destination == pair.destination) return int32_t(i);
    }
    return kSubscriptionNotFound;
}

void SubscriptionList::Add(Subscription pair) {
    CLockGuard guard(*this);
    // A failed append returns before the release, so it signals no change.
    if (m_pairs.Append(pair) == CDynArray<Subscription>::kFailed) return;
    m_changes.Release(1);
}

uint32_t SubscriptionList::Count() {
    CLockGuard guard(*this);
    return m_pairs.Count();
}

Subscription SubscriptionList::At(uint32_t index) {
    CLockGuard guard(*this);
    if (index >= m_pairs.Count()) return {0, 0};
    return m_pairs[index];
}
