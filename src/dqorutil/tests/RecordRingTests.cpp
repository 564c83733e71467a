#include <gtest/gtest.h>

#include <cstring>

#include "dqorutil/ByteBuffers.h"
#include "dqorutil/RecordRing.h"

namespace {

// Stands in for the 188-byte position record: a tag and padding to its size.
struct Fix {
    char tag;
    uint8_t rest[187];
};
static_assert(sizeof(Fix) == 188);

Fix Make(char tag) {
    Fix f;
    std::memset(&f, 0, sizeof f);
    f.tag = tag;
    return f;
}

std::string Contents(const RecordRingOf<Fix>& ring) {
    std::string s;
    for (uint32_t i = 0; const Fix* f = ring.GetAt(i); ++i)
        s += f->tag;
    return s;
}

} // namespace

TEST(RecordRing, FullRingOverwritesTheOldest) {
    RecordRingOf<Fix> ring;
    ASSERT_EQ(ring.records.SetCapacity(3), 1);
    ring.ringMode = 1;
    for (char c : std::string("ABCDE")) {
        Fix f = Make(c);
        EXPECT_EQ(ring.Push(&f), 1);
    }
    EXPECT_EQ(ring.records.Count(), 3u);
    EXPECT_EQ(ring.head, 2u);
    EXPECT_EQ(Contents(ring), "CDE");
    EXPECT_EQ(ring.GetAt(3), nullptr);

    ring.records.SetCount(0);
    ring.head = 0;
    Fix f = Make('F');
    ring.Push(&f);
    EXPECT_EQ(Contents(ring), "F");
    EXPECT_EQ(ring.records.Data()[0].tag, 'F');
}

TEST(RecordRing, WithoutRingModeItGrowsAndWithoutCapacityItKeepsNothing) {
    RecordRingOf<Fix> plain;
    plain.records.SetCapacity(3);
    for (char c : std::string("ABCDE")) {
        Fix f = Make(c);
        plain.Push(&f);
    }
    EXPECT_EQ(Contents(plain), "ABCDE");
    EXPECT_EQ(plain.records.Capacity(), 8u);

    RecordRingOf<Fix> empty;
    empty.ringMode = 1;
    Fix f = Make('A');
    EXPECT_EQ(empty.Push(&f), 1);
    EXPECT_EQ(empty.records.Count(), 0u);
    EXPECT_EQ(empty.GetAt(0), nullptr);
    EXPECT_EQ(empty.records.DefaultItem().tag, 0); // the scratch copy took the record, not the default
}

TEST(ByteBuffers, TakeOverMovesStorageAndOwnership) {
    ByteBuffer source;
    const uint8_t bytes[] = {1, 2, 3};
    source.Append(bytes, 3);
    ByteBuffer target;
    target.Append(bytes, 1);
    target.TakeOver(source);
    EXPECT_EQ(target.Count(), 3u);
    EXPECT_EQ(target.Data()[2], 3);
    EXPECT_TRUE(target.OwnsStorage());
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.Count(), 0u);

    uint8_t outside[4] = {9, 9, 9, 9};
    ByteBuffer borrowing;
    borrowing.Attach(outside, 4, false);
    ByteBuffer taker;
    taker.TakeOver(borrowing);
    EXPECT_EQ(taker.Data(), outside);
    EXPECT_FALSE(taker.OwnsStorage());
    EXPECT_TRUE(borrowing.OwnsStorage());
    EXPECT_EQ(borrowing.Capacity(), 0u);
}
