#include <gtest/gtest.h>

#include "platform/kernel/VirtualMemory.h"

using namespace platform;

// Pools commit blocks that share pages with their headers, so the same page is often committed
// again while it is still committed; the count must not grow with every such call.
TEST(VirtualMemory, CommittedBytesCountEachPageOnceAndDecommitGivesThemBack) {
    void* region = VirtualReserve(1 << 20);
    ASSERT_NE(region, nullptr);
    const size_t before = ArenaCommittedBytes();
    auto* bytes = static_cast<unsigned char*>(region);
    ASSERT_TRUE(VirtualCommit(bytes, 2 * kPageSize));
    ASSERT_TRUE(VirtualCommit(bytes + kPageSize, 2 * kPageSize)); // one page again, one new
    ASSERT_TRUE(VirtualCommit(bytes + 10, 20));                   // inside the first page
    EXPECT_EQ(ArenaCommittedBytes(), before + 3 * kPageSize);
    bytes[kPageSize] = 5;
    ASSERT_TRUE(VirtualDecommit(bytes + kPageSize, kPageSize));
    EXPECT_EQ(ArenaCommittedBytes(), before + 2 * kPageSize);
    ASSERT_TRUE(VirtualCommit(bytes + kPageSize, kPageSize));
    EXPECT_EQ(bytes[kPageSize], 0) << "a decommitted page comes back zeroed";
    // Releasing the region gives back whatever it still had committed, and no more.
    ASSERT_TRUE(VirtualRelease(region));
    EXPECT_EQ(ArenaCommittedBytes(), before);
}

TEST(VirtualMemory, AReleasedRangeReservedAgainIsCommittedAfresh) {
    void* region = VirtualReserve(1 << 20);
    ASSERT_NE(region, nullptr);
    auto* bytes = static_cast<unsigned char*>(region);
    ASSERT_TRUE(VirtualCommit(bytes, kPageSize));
    bytes[0] = 9;
    ASSERT_TRUE(VirtualRelease(region));
    void* again = VirtualReserve(1 << 20);
    ASSERT_EQ(again, region);
    ASSERT_TRUE(VirtualCommit(again, kPageSize));
    EXPECT_EQ(static_cast<unsigned char*>(again)[0], 0);
    VirtualRelease(again);
}
