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

// A thread's further shared hold goes past a waiting writer (the writer waits for its first one
// anyway), also for a thread that already holds so many other locks that its own count of holds is full.
TEST(CReadWriteLockConcurrent, AHoldersFurtherSharedHoldPassesAWaitingWriter) {
    for (int othersHeld : {0, 12}) {
        SCOPED_TRACE(othersHeld);
        std::vector<CReadWriteLock> others(othersHeld);
        for (auto& other : others)
            other.LockShared();
        CReadWriteLock lock;
        lock.LockShared();
        std::atomic<bool> writerIn{false};
        std::thread writer([&] {
            lock.LockExclusive();
            writerIn = true;
            lock.Unlock();
        });
        ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 1; }));
        lock.LockShared();
        EXPECT_EQ(lock.State(), 2);
        EXPECT_EQ(lock.WaitingReaders(), 0u);
        lock.Unlock();
        EXPECT_FALSE(writerIn.load());
        lock.Unlock();
        writer.join();
        EXPECT_TRUE(writerIn.load());
        EXPECT_EQ(lock.State(), 0);
        for (auto& other : others) {
            other.Unlock();
            EXPECT_EQ(other.State(), 0);
        }
    }
}

// Readers and writers on four threads, with nested holds of both kinds: a writer is alone, readers see
// only whole writes, and what a writer wrote is seen by the readers after it.
TEST(CReadWriteLockConcurrent, WritersAreAloneAndReadersSeeWholeWrites) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    CReadWriteLock lock;
    std::atomic<int> readersIn{0}, writersIn{0}, faults{0};
    // Plain data: only the lock orders it.
    uint64_t first = 0, second = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 7 == 0) {
                    lock.LockExclusive();
                    if (i % 2) lock.LockShared(); // one more exclusive level
                    if (++writersIn != 1 || readersIn.load() != 0) ++faults;
                    ++first;
                    ++second;
                    --writersIn;
                    if (i % 2) lock.Unlock();
                    lock.Unlock();
                } else {
                    lock.LockShared();
                    if (i % 3 == 0) lock.LockShared();
                    ++readersIn;
                    if (writersIn.load() != 0 || first != second) ++faults;
                    --readersIn;
                    if (i % 3 == 0) lock.Unlock();
                    lock.Unlock();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(lock.State(), 0);
    EXPECT_EQ(lock.WaitingReaders(), 0u);
    EXPECT_EQ(lock.WaitingWriters(), 0u);
}
