/*
 * Checks a table that keeps one position message per key and hands it back as raw bytes. Position
 * builds the bytes to store and Found decodes what the table returns. One test walks through
 * adding, replacing and removing with either constructor flag; the other lets four writers and a
 * reader share a table.
 */
#include "msg/PositionTable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "msg/MsgRecords.h"

namespace {

// Degrees go in and whole millionths of a degree come back: 8.0 reads as 8000000. The message is
// written in full first and cut to length afterwards, so a short one has a good start and a
// missing end.
std::vector<uint8_t> Position(int32_t source, double longitude, double latitude, uint32_t length = 40) {
    PositionMsg p(longitude, latitude, 10, 90, 0, 0);
    p.header.source = source;
    std::vector<uint8_t> b(40);
    p.Write(b.data(), 40);
    b.resize(length);
    return b;
}

// A missing key gives a default PositionMsg, so the fields mean something only when *found is
// true.
PositionMsg Found(PositionTable& table, uint32_t key, bool* found) {
    uint8_t bytes[kPositionEntryBytes];
    *found = table.Find(key, bytes);
    PositionMsg p;
    if (*found) p.Read(bytes, kPositionEntryBytes);
    return p;
}

class PositionTableTest : public ::testing::TestWithParam<bool> {};

TEST_P(PositionTableTest, KeepsTheLatestPositionPerSource) {
    PositionTable table(GetParam());
    const auto first = Position(3, 8.0, 47.0);
    const auto second = Position(3, 9.0, 48.0);
    ASSERT_TRUE(table.Add(3, first.data(), 40));
    // Add of a present key answers none and keeps the old values.
    EXPECT_FALSE(table.Add(3, second.data(), 40));
    bool found = false;
    EXPECT_EQ(Found(table, 3, &found).longitude, 8000000);
    ASSERT_TRUE(table.Replace(3, second.data(), 40));
    EXPECT_EQ(table.ItemCount(), 1u);
    const PositionMsg now = Found(table, 3, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(now.longitude, 9000000);
    EXPECT_EQ(now.latitude, 48000000);

    // 3 and 14 share a bucket.
    const auto other = Position(14, 1.0, 2.0);
    ASSERT_TRUE(table.Add(14, other.data(), 40));
    EXPECT_EQ(Found(table, 14, &found).longitude, 1000000);
    EXPECT_EQ(Found(table, 3, &found).longitude, 9000000);
    // Key 14 sits in the same bucket, so taking 3 out must leave it reachable. The second Remove
    // finds nothing and answers false.
    EXPECT_TRUE(table.Remove(3));
    EXPECT_FALSE(table.Remove(3));
    Found(table, 3, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Found(table, 14, &found).longitude, 1000000);
    EXPECT_EQ(table.ItemCount(), 1u);

    // A message under 40 bytes is not stored and leaves the old entry.
    const auto cut = Position(14, 5.0, 5.0, 39);
    EXPECT_FALSE(table.Replace(14, cut.data(), 39));
    EXPECT_FALSE(table.Add(20, cut.data(), 39));
    EXPECT_EQ(Found(table, 14, &found).longitude, 1000000);
    EXPECT_EQ(table.ItemCount(), 1u);
}

// Runs the test once with false and once with true as the table's constructor argument.
INSTANTIATE_TEST_SUITE_P(PoolAndHeap, PositionTableTest, ::testing::Bool());

TEST(PositionTableConcurrent, FourWritersAndAReader) {
    PositionTable table;
    constexpr int kRounds = 2000;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&table, w] {
            for (int i = 0; i < kRounds; ++i) {
                // Each writer uses its own number as key and as source, so a reader can tell whose
                // entry it got. The remainder keeps the latitude between 0 and 89.
                const auto p = Position(w, w, i % 90);
                table.Replace(uint32_t(w), p.data(), 40);
            }
        });
    }
    std::thread reader([&table] {
        uint8_t bytes[kPositionEntryBytes];
        for (int i = 0; i < kRounds; ++i) {
            for (uint32_t k = 0; k < 4; ++k) {
                // The reader may get here before a writer's first Replace, so a missing key is no
                // error.
                if (!table.Find(k, bytes)) continue;
                PositionMsg p;
                p.Read(bytes, kPositionEntryBytes);
                EXPECT_EQ(p.header.source, int32_t(k));
            }
        }
    });
    for (std::thread& t : writers)
        t.join();
    reader.join();
    EXPECT_EQ(table.ItemCount(), 4u);
    bool found = false;
    // Only writer 2 touches key 2, so its last round decides: 1999 % 90 is 19, hence 19000000.
    EXPECT_EQ(Found(table, 2, &found).latitude, ((kRounds - 1) % 90) * 1000000);
}

} // namespace
