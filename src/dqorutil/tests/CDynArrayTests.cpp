#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dqorutil/CDynArray.h"

namespace {

std::vector<uint32_t> CapacitiesWhileAppending(uint32_t growBy, uint32_t items) {
    CDynArray<uint32_t> a(growBy);
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < items; ++i) {
        a.Append(i);
        if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
    }
    return seen;
}

template <class T> std::vector<T> Items(const CDynArray<T>& a) {
    return std::vector<T>(a.Data(), a.Data() + a.Count());
}

} // namespace

TEST(CDynArray, GrowthSequences) {
    EXPECT_EQ(CDynArray<int>(0).GrowBy(), 8u);
    EXPECT_EQ(CapacitiesWhileAppending(0, 19), (std::vector<uint32_t>{8, 12, 18, 27}));
    EXPECT_EQ(CapacitiesWhileAppending(1, 12), (std::vector<uint32_t>{1, 2, 3, 5, 8, 12}));

    CDynArray<uint8_t> bulk;
    std::vector<uint8_t> hundred(100, 5);
    EXPECT_EQ(bulk.Append(hundred.data(), 100), 100u);
    EXPECT_EQ(bulk.Capacity(), 140u);
}

TEST(CDynArray, SetCountIsExactAndShrinkKeepsStorage) {
    CDynArray<uint16_t> a;
    a.SetDefaultItem(0x0707);
    ASSERT_EQ(a.SetCount(100), 1);
    EXPECT_EQ(a.Capacity(), 100u);
    EXPECT_EQ(a[99], 0x0707);
    a[50] = 1234;
    ASSERT_EQ(a.SetCount(10), 1);
    EXPECT_EQ(a.Capacity(), 100u);
    ASSERT_EQ(a.SetCount(60), 1);
    EXPECT_EQ(a[50], 0x0707) << "slots coming back into use are filled again";
    EXPECT_EQ(a.SetCapacity(0), 1);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(CDynArray, OutOfRangeGivesDefaultAndScratchWritesAreHarmless) {
    CDynArray<int32_t> a;
    a.SetDefaultItem(-1);
    a.Append(10);
    EXPECT_EQ(a.AtOrDefault(0), 10);
    EXPECT_EQ(a.AtOrDefault(1), -1);
    int32_t& slot = a.GetAtOrDefault(5);
    EXPECT_EQ(slot, -1);
    slot = 42;
    EXPECT_EQ(a.DefaultItem(), -1);
    EXPECT_EQ(a.GetAtOrDefault(7), -1);
    EXPECT_EQ(a.Count(), 1u);
}

TEST(CDynArray, SelfAppendWithAndWithoutGrowth) {
    for (uint32_t growBy : {5u, 16u}) {
        CDynArray<uint32_t> a(growBy);
        for (uint32_t i = 0; i < 5; ++i)
            a.Append(i);
        ASSERT_EQ(a.Append(a.Data(), 5), 10u) << "growBy " << growBy;
        EXPECT_EQ(Items(a), (std::vector<uint32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
        EXPECT_TRUE(a.OwnsStorage());
    }
}

TEST(CDynArray, SelfInsertThroughCopy) {
    CDynArray<uint32_t> a(4);
    for (uint32_t i = 0; i < 4; ++i)
        a.Append(i);
    ASSERT_EQ(a.Insert(a.Data() + 2, 1, 2), 1u);
    EXPECT_EQ(Items(a), (std::vector<uint32_t>{0, 2, 3, 1, 2, 3}));
}

TEST(CDynArray, InsertBeyondCountFillsDefaults) {
    CDynArray<uint32_t> a;
    a.SetFillBytewise(false);
    a.SetDefaultItem(9);
    a.Append(1);
    uint32_t src[2] = {7, 8};
    ASSERT_EQ(a.Insert(src, 4, 2), 4u);
    EXPECT_EQ(Items(a), (std::vector<uint32_t>{1, 9, 9, 9, 7, 8}));
    uint32_t mid = 5;
    ASSERT_EQ(a.Insert(&mid, 1, 1), 1u);
    EXPECT_EQ(Items(a), (std::vector<uint32_t>{1, 5, 9, 9, 9, 7, 8}));
}

TEST(CDynArray, BorrowedStorageRefusesToGrowAndIsNeverFreed) {
    uint32_t buffer[4] = {1, 2, 3, 4};
    {
        CDynArray<uint32_t> a;
        a.Attach(buffer, 4, false);
        EXPECT_EQ(a.Count(), 4u);
        uint32_t extra = 5;
        EXPECT_EQ(a.Append(extra), CDynArray<uint32_t>::kFailed);
        EXPECT_EQ(a.SetCapacity(8), 0);
        EXPECT_EQ(a.SetCount(5), 0);
        ASSERT_EQ(a.SetCount(2), 1);
        EXPECT_EQ(a.Append(extra), 3u);
        EXPECT_EQ(a.Append(extra), 4u);
        EXPECT_EQ(a.Append(extra), CDynArray<uint32_t>::kFailed);
        EXPECT_EQ(a.Insert(&extra, 0, 1), CDynArray<uint32_t>::kFailed);

        CDynArray<uint32_t> copy(a);
        EXPECT_EQ(copy.Data(), buffer);
        EXPECT_FALSE(copy.OwnsStorage());
        a.ResetStorage();
        EXPECT_TRUE(a.OwnsStorage());
        EXPECT_EQ(a.Data(), nullptr);
    }
    EXPECT_EQ(buffer[2], 5u);
    EXPECT_EQ(buffer[3], 5u);
}

TEST(CDynArray, BytewiseFillUsesFirstByteOfDefault) {
    CDynArray<uint32_t> a;
    a.SetDefaultItem(1);
    a.SetCount(2);
    EXPECT_EQ(a[1], 0x01010101u);

    CDynArray<uint32_t> b;
    b.SetDefaultItem(1);
    b.SetFillBytewise(false);
    b.SetCount(2);
    EXPECT_EQ(b[1], 1u);
}

TEST(CDynArray, CopyAndAssignTakeExactStorage) {
    CDynArray<uint32_t> a(16);
    a.SetName("source");
    for (uint32_t i = 0; i < 3; ++i)
        a.Append(i);
    CDynArray<uint32_t> copy(a);
    EXPECT_EQ(copy.Capacity(), 3u);
    EXPECT_EQ(Items(copy), Items(a));
    EXPECT_STREQ(copy.Name(), "source");
    EXPECT_NE(copy.Data(), a.Data());

    CDynArray<uint32_t> target(2);
    target.SetName("target");
    target.Append(99);
    target.Assign(a);
    EXPECT_EQ(Items(target), Items(a));
    EXPECT_STREQ(target.Name(), "target") << "assignment keeps the target's own name";
    EXPECT_EQ(target.GrowBy(), 2u);
    target.Assign(target);
    EXPECT_EQ(Items(target), Items(a));

    CDynArray<uint32_t> empty;
    CDynArray<uint32_t> fromEmpty(empty);
    EXPECT_EQ(fromEmpty.Data(), nullptr);
    EXPECT_EQ(fromEmpty.Capacity(), 0u);
}

TEST(CDynArray, FindAndRecordItems) {
    struct Point {
        int32_t x, y;
    };
    CDynArray<Point> a;
    a.Append(Point{1, 2});
    a.Append(Point{3, 4});
    EXPECT_EQ(a.Find(Point{3, 4}), 1);
    EXPECT_EQ(a.Find(Point{4, 3}), -1);
    EXPECT_EQ(a[5].x, 0);
}
