#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dqorutil/CSyncLock.h"
#include "dqorutil/CritSectionLock.h"

namespace {

bool TryFromOtherThread(CLock& lock) {
    std::atomic<bool> got{false};
    std::thread([&] {
        got = lock.TryLock();
        if (got) lock.Unlock();
    }).join();
    return got;
}

} // namespace

TEST(CSyncLockConcurrent, LockingKindsExcludeOtherThreadsUntilFullyUnlocked) {
    for (int kind : {CSyncLock::kCriticalSection, CSyncLock::kMutex, 7}) {
        SCOPED_TRACE(kind);
        CSyncLock lock(kind);
        ASSERT_TRUE(lock.HasInnerLock());
        lock.Lock();
        EXPECT_TRUE(lock.TryLock()) << "re-entrant for the owner";
        EXPECT_FALSE(TryFromOtherThread(lock));
        lock.Unlock();
        EXPECT_FALSE(TryFromOtherThread(lock)) << "still held once";
        lock.Unlock();
        EXPECT_TRUE(TryFromOtherThread(lock));
    }
}

TEST(CSyncLockConcurrent, KindZeroNeverBlocks) {
    CSyncLock lock(CSyncLock::kNone);
    lock.Lock();
    EXPECT_TRUE(TryFromOtherThread(lock));
    lock.Unlock();
}

TEST(CSyncLockConcurrent, GuardsACounter) {
    CSyncLock lock(CSyncLock::kCriticalSection);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CLockGuard guard(lock);
                ++counter;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 40000);
}

TEST(CritSectionLockConcurrent, TryLockFailsWhileHeldElsewhere) {
    CritSectionLock cs;
    cs.Lock();
    EXPECT_FALSE(TryFromOtherThread(cs));
    cs.Unlock();
    EXPECT_TRUE(TryFromOtherThread(cs));
}
