#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "dqorutil/CReadWriteLock.h"

namespace {

// Polls a condition that another thread brings about; false if it never does.
bool Eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(CReadWriteLock, ReentrantHoldsNestAndAWritersSharedRequestIsOneMoreExclusiveLevel) {
    CReadWriteLock lock;
    lock.LockExclusive();
    lock.LockExclusive();
    EXPECT_EQ(lock.State(), -2);
    lock.LockShared();
    EXPECT_EQ(lock.State(), -3);
    for (int32_t expected : {-2, -1, 0}) {
        lock.Unlock();
        EXPECT_EQ(lock.State(), expected);
    }
    lock.LockShared();
    lock.LockShared();
    EXPECT_EQ(lock.State(), 2);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.State(), 0);
}

TEST(CReadWriteLockConcurrent, ReaderQueuesBehindAWaitingWriter) {
    CReadWriteLock lock;
    lock.LockShared();
    lock.LockShared();
    std::atomic<bool> writerIn{false}, writerOut{false}, readerSawWriterDone{false};
    std::thread writer([&] {
        lock.LockExclusive();
        writerIn = true;
        // Hold until the reader is known to wait behind us.
        Eventually([&] { return lock.WaitingReaders() == 1; });
        writerOut = true;
        lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 1; }));
    std::thread reader([&] {
        lock.LockShared();
        readerSawWriterDone = writerOut.load();
        lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.WaitingReaders() == 1; }))
        << "a new reader waits behind the writer";
    EXPECT_FALSE(writerIn.load()) << "the writer waits for both shared holds";
    lock.Unlock();
    EXPECT_FALSE(writerIn.load());
    lock.Unlock();
    writer.join();
    reader.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_TRUE(readerSawWriterDone.load());
    EXPECT_EQ(lock.State(), 0);
}

TEST(CReadWriteLockConcurrent, ThreeReadersWaitingBehindAWriterAreReleasedTogether) {
    constexpr int kReaders = 3;
    CReadWriteLock lock;
    lock.LockExclusive();
    std::atomic<int> holding{0};
    std::atomic<bool> letGo{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            lock.LockShared();
            ++holding;
            // Every reader keeps its hold until all of them hold at once.
            Eventually([&] { return letGo.load(); });
            lock.Unlock();
        });
    }
    ASSERT_TRUE(Eventually([&] { return lock.WaitingReaders() == uint32_t(kReaders); }));
    EXPECT_EQ(holding.load(), 0);
    lock.Unlock();
    ASSERT_TRUE(Eventually([&] { return holding.load() == kReaders; }));
    EXPECT_EQ(lock.State(), kReaders);
    EXPECT_EQ(lock.WaitingReaders(), 0u);
    letGo = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(lock.State(), 0);
}
