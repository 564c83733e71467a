/*
 * Checks the key map of a keyed grid table: a list indexed by key that holds the row of each key,
 * or -1 where no row has it. The tests build a small grid with chosen keys, change it through the
 * blob or the table, and compare the whole map with an expected one. A long random run uses a full
 * rebuild as the measure of what the step-by-step upkeep should have produced. The last test has
 * threads race to bind one shared blob.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

namespace {

constexpr uint32_t kGrid = 0x00000001;
constexpr uint32_t kRouting = GridTableId::kLinkRouting;

// The table is listed before its rows are appended, so an empty key list still gives a grid with a
// routing table that has no rows. The checks are EXPECT because gtest's ASSERT cannot be used in a
// function that returns a value.
GridRef KeyedGrid(const std::vector<uint32_t>& keys, GridDataHeap* heap = nullptr) {
    GridBlobBuilder builder(kGrid);
    EXPECT_TRUE(builder.ListTable(kRouting));
    EXPECT_TRUE(AppendKeyed(builder, kRouting, keys));
    return Build(builder, heap);
}

// Expected map: length is the highest key plus one, and keys not given stay -1. {{2, 0}, {5, 1}}
// with length 6 gives -1, -1, 0, -1, -1, 1. Keys must be below length, as the write is unchecked.
std::vector<int32_t> Map(std::initializer_list<std::pair<uint32_t, int32_t>> rows, uint32_t length) {
    std::vector<int32_t> map(length, -1);
    for (auto [key, row] : rows)
        map[key] = row;
    return map;
}

} // namespace

TEST(GridKeyMap, BuiltFromTheRowsOnFirstUse) {
    GridRef ref = KeyedGrid({2, 5, 9});
    GridTable& table = *ref.Blob()->GetTable(kRouting);
    EXPECT_EQ(KeyMapOf(table), Map({{2, 0}, {5, 1}, {9, 2}}, 10));
    EXPECT_EQ(table.MaxIndex(), 9);
}

TEST(GridKeyMap, InsertAndDeleteKeepTheMap) {
    GridRef ref = KeyedGrid({2, 5, 9});
    GridBlob& blob = *ref.Blob();
    ASSERT_TRUE(blob.InsertRecord(kRouting, 3, KeyedRecord(12, 6).data()));
    EXPECT_EQ(KeyMapOf(*blob.GetTable(kRouting)), Map({{2, 0}, {5, 1}, {9, 2}, {12, 3}}, 13));
    EXPECT_EQ(blob.GetTable(kRouting)->MaxIndex(), 12);

    // Removing row 0 clears key 2 and moves the later rows down by one, but the map keeps its 13
    // entries.
    ASSERT_TRUE(blob.DeleteRecord(kRouting, 0));
    EXPECT_EQ(KeyMapOf(*blob.GetTable(kRouting)), Map({{5, 0}, {9, 1}, {12, 2}}, 13));

    ASSERT_TRUE(blob.InsertRecord(kRouting, 0, KeyedRecord(1, 6).data()));
    EXPECT_EQ(KeyMapOf(*blob.GetTable(kRouting)), Map({{1, 0}, {5, 1}, {9, 2}, {12, 3}}, 13));
}

TEST(GridKeyMap, RowsOutOfKeyOrderAreLeftOut) {
    GridRef ref = KeyedGrid({2, 9, 5});
    // The map ends at 5, the key of the last row. Key 9 in row 1 lies beyond that end and has no
    // entry, while key 5 keeps its true row 2.
    EXPECT_EQ(KeyMapOf(*ref.Blob()->GetTable(kRouting)), Map({{2, 0}, {5, 2}}, 6));
}

TEST(GridKeyMap, EmptyAndUnkeyedTablesHaveNoMap) {
    GridBlobBuilder builder(kGrid);
    builder.ListTable(kRouting);
    builder.AppendRecords(GridTableId::kLinkBase, Bytes(12).data(), 2);
    GridRef ref = Build(builder);
    EXPECT_EQ(ref.Blob()->GetTable(kRouting)->KeyMap(), nullptr);
    EXPECT_EQ(ref.Blob()->GetTable(kRouting)->MaxIndex(), -1);
    EXPECT_EQ(ref.Blob()->GetTable(GridTableId::kLinkBase)->KeyMap(), nullptr);
    // Without keys the highest index is the last row, 1 for two records; an empty keyed table
    // answers -1.
    EXPECT_EQ(ref.Blob()->GetTable(GridTableId::kLinkBase)->MaxIndex(), 1);
    ASSERT_TRUE(ref.Blob()->InsertRecord(kRouting, 0, KeyedRecord(4, 6).data()));
    EXPECT_EQ(KeyMapOf(*ref.Blob()->GetTable(kRouting)), Map({{4, 0}}, 5));
}

TEST(GridKeyMap, KeyChangeMovesTheEntry) {
    GridRef ref = KeyedGrid({2, 5});
    GridTable& table = *ref.Blob()->GetTable(kRouting);
    const Bytes changed = KeyedRecord(7, 6);
    // The call gets the row with its old and new bytes; the test never writes the record itself.
    // Key 5 goes back to -1, key 7 gets row 1, and the map grows from 6 to 8 entries.
    table.OnKeyChange(1, table.RecordAt(1), changed.data());
    EXPECT_EQ(KeyMapOf(table), Map({{2, 0}, {7, 1}}, 8));
}

// A map that cannot grow stays as it was, and the store says so.
TEST(GridKeyMap, NoMemoryToExpand) {
    FailingHeap heap;
    GridRef ref = KeyedGrid({2, 5}, &heap);
    // Asking for the highest key makes the map exist before the heap starts to fail, so the
    // failure hits the growth and not the first build.
    ASSERT_EQ(ref.Blob()->GetTable(kRouting)->MaxIndex(), 5);
    heap.failIndex = true;
    RecordingSink sink;
    ASSERT_TRUE(ref.Blob()->InsertRecord(kRouting, 2, KeyedRecord(300, 6).data()));
    EXPECT_EQ(sink.fatal,
              std::vector<std::string>{"ExpandSparseIndexTable: insufficient memory for maxIndex 300"});
    EXPECT_EQ(KeyMapOf(*ref.Blob()->GetTable(kRouting)), Map({{2, 0}, {5, 1}}, 6));
}

// Any mix of inserts at a key's place and deletes anywhere leaves the map a fresh build would make.
TEST(GridKeyMap, RandomChangesMatchARebuild) {
    // A fixed seed repeats the same changes on every run.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20; ++round) {
        GridRef ref = KeyedGrid({});
        GridBlob& blob = *ref.Blob();
        std::vector<uint32_t> keys;
        for (int step = 0; step < 60; ++step) {
            // An empty table must take an insert, which also keeps the modulo by keys.size() below
            // from dividing by zero.
            if (keys.empty() || rng() % 3 != 0) {
                const uint32_t key = rng() % 200;
                auto at = std::lower_bound(keys.begin(), keys.end(), key);
                if (at != keys.end() && *at == key) continue;
                const uint32_t row = uint32_t(at - keys.begin());
                keys.insert(at, key);
                ASSERT_TRUE(blob.InsertRecord(kRouting, row, KeyedRecord(key, 6).data()));
            } else {
                const uint32_t row = rng() % keys.size();
                keys.erase(keys.begin() + row);
                ASSERT_TRUE(blob.DeleteRecord(kRouting, row));
            }
            GridTable& table = *blob.GetTable(kRouting);
            // Copied before the rebuild replaces it. The next step then goes on from the rebuilt
            // map.
            const std::vector<int32_t> kept = KeyMapOf(table);
            table.RebuildKeyMap();
            const std::vector<int32_t> rebuilt = KeyMapOf(table);
            // A rebuild ends the map at the last key; the kept map may reach further with -1 entries.
            ASSERT_GE(kept.size(), rebuilt.size());
            for (size_t k = 0; k < kept.size(); ++k)
                ASSERT_EQ(kept[k], k < rebuilt.size() ? rebuilt[k] : -1) << "round " << round << " key " << k;
        }
    }
}

// Readers on many threads bind the same keyed table of a shared blob for the first time at once; one
// map is installed and every reader sees the same rows.
TEST(GridKeyMapConcurrent, FirstBindsRaceToInstallOneMap) {
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < 500; k += 3)
        keys.push_back(k);
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // A new blob each round, since only its first bind builds the map.
        GridRef shared = KeyedGrid(keys);
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                GridRef mine = shared;
                GridTableView view(kRouting, 6);
                ready.fetch_add(1);
                // Spinning until all eight threads are ready makes their first binds fall close
                // together.
                while (ready.load() < kThreads) {
                }
                mine.BindTable(view);
                for (uint32_t k = 0; k < 500; ++k) {
                    const uint8_t* record = view.GetItem(int32_t(k));
                    const bool has = k % 3 == 0;
                    // Key 4 must give the default record; key 6 must give a record that starts
                    // with 6.
                    if (has != (record != view.DefaultRecord()) || (has && LoadU16(record) != k))
                        wrong.fetch_add(1);
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}
