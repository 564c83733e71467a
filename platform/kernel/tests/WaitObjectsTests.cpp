#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/VirtualMemory.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/FakeClock.h"

using namespace platform;

TEST(KernelEvent, WaitTimesOutWhenNotSet) {
    KernelEvent ev(true, false);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(&ev, 30), kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
    EXPECT_EQ(WaitForSingleObject(&ev, 0), kWaitTimeout);
}

TEST(KernelEvent, ManualResetStaysSetAutoResetAdmitsOne) {
    KernelEvent manual(true, true);
    EXPECT_EQ(WaitForSingleObject(&manual, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(&manual, 0), kWaitObject0);
    manual.Reset();
    EXPECT_EQ(WaitForSingleObject(&manual, 0), kWaitTimeout);

    KernelEvent automatic(false, true);
    EXPECT_EQ(WaitForSingleObject(&automatic, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(&automatic, 0), kWaitTimeout);
}

TEST(KernelEventConcurrent, SetFromAnotherThreadWakesWaiter) {
    KernelEvent ev(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ev.Set();
    });
    EXPECT_EQ(WaitForSingleObject(&ev, 10000), kWaitObject0);
    setter.join();
}

TEST(WaitForMultiple, AnyReportsTheSignalledIndexAllNeedsEvery) {
    KernelEvent a(true, false), b(true, true);
    WaitObject* both[] = {&a, &b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), kWaitObject0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), kWaitTimeout);
    a.Set();
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), kWaitObject0);
    EXPECT_EQ(WaitForMultipleObjects(0, both, false, 0), kWaitFailed);
}

TEST(KernelMutexConcurrent, ReentrantForOwnerExcludesOthers) {
    KernelMutex m;
    ASSERT_EQ(WaitForSingleObject(&m, 0), kWaitObject0);
    ASSERT_EQ(WaitForSingleObject(&m, 0), kWaitObject0);
    std::atomic<uint32_t> other{0};
    std::thread([&] { other = WaitForSingleObject(&m, 0); }).join();
    EXPECT_EQ(other.load(), kWaitTimeout);
    EXPECT_TRUE(m.Release());
    std::thread([&] { other = WaitForSingleObject(&m, 0); }).join();
    EXPECT_EQ(other.load(), kWaitTimeout);
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release());
    std::thread([&] {
        other = WaitForSingleObject(&m, 0);
        // Ownership dies with the thread in our model only by release; give it back.
        m.Release();
    }).join();
    EXPECT_EQ(other.load(), kWaitObject0);
}

TEST(Clock, FakeClockReplacesTickAndWakesSleepers) {
    testsupport::FakeClock clock(5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    std::atomic<uint32_t> wokeAt{0};
    std::thread sleeper([&] {
        Sleep(100);
        wokeAt = GetTickCount();
    });
    // The sleep is in place with its deadline exactly 100 ms on; a shorter one would end early.
    ASSERT_TRUE(clock.WaitForSleeperUntil(5100));
    clock.Advance(99);
    EXPECT_EQ(wokeAt.load(), 0u);
    clock.Advance(1);
    sleeper.join();
    EXPECT_EQ(wokeAt.load(), 5100u) << "woke at its deadline, not before";
}

TEST(Clock, MonotonicClockAdvances) {
    uint32_t a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(uint32_t(GetTickCount() - a), 4u);
}

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
    const size_t size = 2 << 20;
    void* region = VirtualReserve(size);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kReserveGranularity, 0u);
    EXPECT_TRUE(ArenaContains(region));
    EXPECT_TRUE(ArenaContains(static_cast<char*>(region) + size - 1));
    int local = 0;
    EXPECT_FALSE(ArenaContains(&local));

    ASSERT_TRUE(VirtualCommit(region, 3 * kPageSize));
    auto* bytes = static_cast<unsigned char*>(region);
    bytes[0] = 7;
    bytes[3 * kPageSize - 1] = 9;
    ASSERT_TRUE(VirtualDecommit(region, 3 * kPageSize));
    ASSERT_TRUE(VirtualCommit(region, kPageSize));
    EXPECT_EQ(bytes[0], 0) << "decommitted pages come back zeroed";
    EXPECT_TRUE(VirtualRelease(region));
    EXPECT_FALSE(VirtualRelease(region));
    EXPECT_FALSE(VirtualCommit(&local, 1));
}

TEST(VirtualMemory, ReleasedRangesAreReused) {
    void* a = VirtualReserve(4 << 20);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(VirtualRelease(a));
    void* b = VirtualReserve(4 << 20);
    EXPECT_EQ(a, b);
    VirtualRelease(b);
}

namespace {
bool RefuseEverything(size_t) { return false; }
} // namespace

TEST(VirtualMemory, FaultHookMakesCallsFail) {
    void* region = VirtualReserve(1 << 20);
    ASSERT_NE(region, nullptr);
    SetVirtualFaultHook(RefuseEverything);
    EXPECT_EQ(VirtualReserve(1 << 20), nullptr);
    EXPECT_FALSE(VirtualCommit(region, kPageSize));
    SetVirtualFaultHook(nullptr);
    EXPECT_TRUE(VirtualCommit(region, kPageSize));
    VirtualRelease(region);
}
