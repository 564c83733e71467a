/*
 * Drives the grid cache end to end: grids are written to a temporary device folder, indexed,
 * loaded through a manager with a byte budget, and then evicted, removed, overridden or replaced.
 * The fixture fixes the order of calls: Write makes the files and the index set, Manager builds on
 * that set, and Get asks the current manager. Grid contents follow from the grid id, so a test
 * recognises a grid by its first longitude. The concurrent tests steer threads with a read hook,
 * an override set that waits, or counted rounds of pressure instead of fixed sleeps.
 */
#include "grid/GridDataMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GridFilesTestSupport.h"
#include "GridTestSupport.h"
#include "grid/GridIndex.h"
#include "grid/GridOverrideSets.h"
#include "grid/NodeCoordsRecord.h"
#include "testsupport/PassCount.h"

namespace {

using gridtest::Grid;
using gridtest::GridFolder;

// Two grids of 40000 bytes fit and a third would make 120000, so the third load must evict exactly
// one.
constexpr uint64_t kBudget = 100000;
constexpr uint32_t kGridBytes = 40000;
constexpr auto kPatience = std::chrono::seconds(20);

// Marks every grid it is given: the first node's longitude becomes 1.
class MarkingOverrides final : public GridOverrideSets {
public:
    // A grid with no node table or no first record stays unmarked but is still counted. The
    // longitude is the record's first four bytes.
    void ApplyToGrid(GridBlob& blob) override {
        ++applied;
        GridTable* nodes = blob.GetTable(GridTableId::kNodeCoords);
        if (uint8_t* r = nodes ? nodes->RecordAt(0) : nullptr) StoreU32(r, 1);
    }
    int AddRecords(OverrideRecordList&, int32_t) override { return 1; }
    bool HasOwnWritableSet() const override { return true; }
    std::atomic<int> applied{0};
};

int32_t FirstLongitude(const GridRef& ref) {
    NodeCoordsView nodes(ref);
    return nodes.Get(0).x;
}

class GridDataMgrTest : public ::testing::Test {
protected:
    // Replaces the index set, to which an existing manager would still point, so it has to run
    // before Manager.
    void Write(const std::vector<MapSetGrid>& grids, MapSetStorage storage = MapSetStorage::kPlain) {
        MapSetFileOptions options;
        options.storage = storage;
        ASSERT_EQ(m_folder.Write(grids, options), MapSetResult::kOk);
        m_set = std::make_unique<GridIndexSet>(GridFolder::kDeviceFolder, GridIndexSet::kWorld,
                                               GridIndexSources{4, &m_folder.Registry()});
    }
    // Every call makes a new manager with an empty cache and ends the previous one, so references
    // returned earlier are dead.
    GridDataMgr& Manager(uint64_t budget = kBudget) {
        m_manager =
            std::make_unique<GridDataMgr>(GridFolder::kDeviceFolder, budget, m_folder.Sources(m_set.get()));
        return *m_manager;
    }
    // Without `out` the local reference ends on return and the caller holds nothing. A failed
    // request still overwrites `*out`.
    bool Get(uint32_t id, GridRef* out = nullptr) {
        GridRef ref;
        const bool got = m_manager->GetGridHeader(id, ref, false, false) == 1;
        if (out) *out = ref;
        return got;
    }

    // Members end in reverse order: the manager goes before the index set it was given, and both
    // go before the folder that owns the registry and the stream script.
    GridFolder m_folder;
    gridtest::RecordingSink m_sink;
    std::unique_ptr<GridIndexSet> m_set;
    std::unique_ptr<GridDataMgr> m_manager;
};

TEST(GridDataMgrBuckets, AboutOneOddBucketCountPer40KB) {
    // An odd quotient moves up too: three buckets' worth of bytes gives 5, not 3. Budgets of 0 and
    // 40959 bytes still give one bucket.
    const std::pair<uint64_t, uint32_t> cases[] = {
        {10240000, 251}, {4096000, 101}, {GridDataMgr::kBytesPerBucket * 3, 5}, {0, 1}, {40959, 1}};
    for (auto [budget, buckets] : cases)
        EXPECT_EQ(GridDataMgr::BucketsForBudget(budget), buckets) << budget;
}

TEST_F(GridDataMgrTest, TheLeastRecentlyUsedGridGoesWhenTheBytesRunOut) {
    const uint32_t a = 0x0, b = 0x1, c = 0x2;
    Write({gridtest::GridOfSize(a, 1, kGridBytes), gridtest::GridOfSize(b, 1, kGridBytes),
           gridtest::GridOfSize(c, 1, kGridBytes)});
    struct Case {
        std::vector<uint32_t> asks;
        uint32_t evicted;
    };
    // In {a, b, a, c} the second ask for a leaves b the oldest, so loading c drops b. In {a, b, a,
    // b, c} both are asked again, which makes a the oldest once more.
    const Case cases[] = {{{a, b, c}, a}, {{a, b, a, c}, b}, {{a, b, b, a, c}, b}, {{a, b, a, b, c}, a}};
    for (const Case& k : cases) {
        GridDataMgr& manager = Manager();
        for (uint32_t id : k.asks)
            ASSERT_TRUE(Get(id));
        for (uint32_t id : {a, b, c})
            EXPECT_EQ(manager.IsCached(id), id != k.evicted) << id;
        EXPECT_EQ(manager.UsedBytes(), 2 * kGridBytes);
        EXPECT_EQ(manager.CachedCount(), 2u);
    }
}

TEST_F(GridDataMgrTest, AnEvictedGridLivesOnForItsHolder) {
    Write({gridtest::GridOfSize(0x0, 1, kGridBytes), gridtest::GridOfSize(0x1, 1, kGridBytes),
           gridtest::GridOfSize(0x2, 1, kGridBytes)});
    GridDataMgr& manager = Manager();
    GridRef held;
    ASSERT_TRUE(Get(0x0, &held));
    // The view takes a reference of its own, the second of the two counted at the end.
    NodeCoordsView nodes(held);
    Get(0x1);
    Get(0x2);
    ASSERT_FALSE(manager.IsCached(0x0));
    // Equal arguments generate equal bytes, so a newly made grid tells what the evicted one must
    // still hold.
    EXPECT_EQ(nodes.Get(0).x,
              FirstLongitude(gridtest::BlobOf(0x0, gridtest::GridOfSize(0x0, 1, kGridBytes).blob)));
    manager.RemoveGrid(GridDataMgr::kAllGrids);
    EXPECT_EQ(manager.UsedBytes(), 0u);
    EXPECT_EQ(held.Blob()->RefCount(), 2) << "the handle and the view";
}

TEST_F(GridDataMgrTest, OverridesAreAppliedToCachedGridsOnly) {
    Write({Grid(0x0, 1), Grid(0x1, 1)});
    GridDataMgr& manager = Manager();
    MarkingOverrides overrides;
    manager.SetOverrideSets(&overrides);
    GridRef cached;
    // Unmarked, grid 0x0 would start at longitude 0, so the 1 can only come from the override.
    ASSERT_EQ(manager.GetGridHeader(0x0, cached, false, false), 1);
    EXPECT_EQ(FirstLongitude(cached), 1);
    GridRef again;
    ASSERT_EQ(manager.GetGridHeader(0x0, again, true, false), 1);
    EXPECT_EQ(again.Blob(), cached.Blob()) << "no-cache still takes a cached grid";
    GridRef plain;
    // Grid 0x1 starts at 1 * 100 = 100 when no override has touched it.
    ASSERT_EQ(manager.GetGridHeader(0x1, plain, true, false), 1);
    EXPECT_NE(FirstLongitude(plain), 1) << "without overrides";
    EXPECT_FALSE(manager.IsCached(0x1));
    EXPECT_EQ(overrides.applied.load(), 1);
}

TEST_F(GridDataMgrTest, GridsOnlyTheIndexKnowsAreEmptyAndUnknownOnesAreNone) {
    // The second id is cell 1 in layer 1. The index knows cells, not layers, so it also accepts
    // layer 0 of cell 1, for which no grid was written.
    Write({Grid(0x0, 1), Grid(0x10000001, 1)});
    GridDataMgr& manager = Manager();
    GridRef ref;
    ASSERT_EQ(manager.GetGridHeader(0x00000001, ref, false, false), 1)
        << "layer 0 of a cell only layer 1 has";
    EXPECT_EQ(ref.Blob()->DataSize(), GridBlob::kEmptyGridBytes);
    EXPECT_TRUE(manager.IsCached(0x00000001));
    // The reference still holds the empty grid of the request before, and a failed request must
    // let go of it.
    EXPECT_EQ(manager.GetGridHeader(0x00000002, ref, false, false), 0);
    EXPECT_FALSE(ref.HasGrid());
    EXPECT_FALSE(manager.IsInstalledGrid(0x2));
    EXPECT_TRUE(manager.IsInstalledGrid(0x1));
    EXPECT_TRUE(m_sink.fatal.empty());
}

TEST_F(GridDataMgrTest, SetGridDataCachesACopyAndWithoutBytesOnlyRemoves) {
    Write({Grid(0x0, 1)});
    GridDataMgr& manager = Manager();
    std::vector<uint8_t> bytes = gridtest::GridBytes(0x3, 2);
    ASSERT_EQ(SetGridData(&manager, 0x3, uint32_t(bytes.size()), bytes.data()), 1);
    // Zeroing the source shows that the manager kept bytes of its own: the first node of grid 3
    // still reads 3 * 100 = 300.
    bytes.assign(bytes.size(), 0);
    GridRef ref;
    ASSERT_TRUE(Get(0x3, &ref)) << "served from the cache though the index does not know it";
    EXPECT_EQ(FirstLongitude(ref), 300);
    EXPECT_EQ(manager.UsedBytes(), bytes.size());
    ASSERT_EQ(SetGridData(&manager, 0x3, 0, nullptr), 1);
    EXPECT_FALSE(manager.IsCached(0x3));
    EXPECT_EQ(manager.UsedBytes(), 0u);
}

TEST_F(GridDataMgrTest, ATableViewIsBoundThroughTheManager) {
    Write({Grid(0x0, 1, 3)});
    GridDataMgr& manager = Manager();
    NodeCoordsView nodes;
    EXPECT_EQ(GridDataMgr::GetGrid(&manager, 0x0, nodes), 1);
    EXPECT_EQ(nodes.RecordCount(), 3u);
    // The view is still bound to grid 0x0 here. A failed bind must release it, or the old records
    // would pass for those of the new id.
    EXPECT_EQ(GridDataMgr::GetGrid(&manager, 0x2, nodes), 0);
    EXPECT_FALSE(nodes.IsBound());
}

// Waits (with a generous limit) until the condition holds; false when it never did.
template <class Condition> bool Eventually(Condition condition) {
    // The clock is read only after a failed check, so a condition that already holds succeeds at
    // once.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(GridDataMgrTest, ConcurrentMissesOfOneGridReadItOnce) {
    Write({Grid(0x0, 1, 10, 5000)}, MapSetStorage::kCompressed);
    GridDataMgr& manager = Manager();
    constexpr uint32_t kThreads = 6;
    std::atomic<bool> allWaited{false};
    // The one read of the grid holds on until every other thread waits for it.
    m_folder.Script().beforeRead = [&](const std::string& name) {
        if (name == "00000000.cgd")
            allWaited = Eventually([&] { return manager.WaitingForLoads() == kThreads - 1; });
    };
    // Sized before the threads start, so each one writes its own element and no growth moves them.
    std::vector<GridRef> refs(kThreads);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { manager.GetGridHeader(0x0, refs[i], false, false); });
    for (std::thread& t : threads)
        t.join();
    // Without this check a read count of 1 could also mean that the threads ran one after another
    // and found the grid cached.
    EXPECT_TRUE(allWaited.load());
    EXPECT_EQ(m_folder.Script().ReadsOf("00000000.cgd"), 1);
    for (const GridRef& ref : refs) {
        ASSERT_TRUE(ref.HasGrid());
        EXPECT_EQ(ref.Blob(), refs[0].Blob());
    }
}

// Writes the version of the sets as they stand when a grid arrives into its first node's longitude;
// the first grid it is given waits there until released, as a slow set would.
class SlowVersionOverrides final : public GridOverrideSets {
public:
    void ApplyToGrid(GridBlob& blob) override {
        // Must be read before the wait: the held grid then carries the version from before the
        // change. Read after the release, it would be 2 and no stale grid would exist to test
        // with.
        const int32_t seen = version.load();
        // The exchange makes one caller wait. Later loads pass straight through, so a second load
        // can finish while the first is held.
        if (!held.exchange(true)) {
            inside = true;
            Eventually([&] { return release.load(); });
        }
        GridTable* nodes = blob.GetTable(GridTableId::kNodeCoords);
        if (uint8_t* r = nodes ? nodes->RecordAt(0) : nullptr) StoreU32(r, uint32_t(seen));
    }
    int AddRecords(OverrideRecordList&, int32_t) override { return 1; }
    bool HasOwnWritableSet() const override { return true; }

    std::atomic<int32_t> version{1};
    std::atomic<bool> held{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
};

// Records are saved and the grid removed while a load of it is applying the sets as they were: the
// grid that load made must not be cached, and a request after the removal must not share it.
TEST_F(GridDataMgrTest, ConcurrentRemovalDuringALoadWins) {
    Write({Grid(0x0, 1, 3, 1000)});
    GridDataMgr& manager = Manager();
    SlowVersionOverrides sets;
    manager.SetOverrideSets(&sets);
    GridRef early, late;
    std::thread loader([&] { manager.GetGridHeader(0x0, early, false, false); });
    // Not an ASSERT: returning here would destroy a thread that is still joinable, which ends the
    // process.
    EXPECT_TRUE(Eventually([&] { return sets.inside.load(); }));
    // The version changes before the removal, so a load begun after the removal reads 2, while the
    // held load has already taken 1.
    sets.version = 2;
    manager.RemoveGrid(0x0);
    std::atomic<bool> lateDone{false};
    std::thread asker([&] {
        manager.GetGridHeader(0x0, late, false, false);
        lateDone = true;
    });
    // Either it read the grid itself or it waits for the stale load: both are let through.
    EXPECT_TRUE(Eventually([&] { return lateDone.load() || manager.WaitingForLoads() == 1; }));
    sets.release = true;
    loader.join();
    asker.join();
    EXPECT_EQ(FirstLongitude(early), 1) << "begun before the save";
    EXPECT_EQ(FirstLongitude(late), 2) << "asked after the removal";
    GridRef again;
    ASSERT_TRUE(Get(0x0, &again));
    EXPECT_EQ(FirstLongitude(again), 2) << "the cache holds the grid with the saved records";
    // The sets end with the test body, before the fixture's manager, so the manager's pointer to
    // them is withdrawn first.
    manager.SetOverrideSets(nullptr);
}

TEST_F(GridDataMgrTest, ConcurrentReadersSeeWholeGridsWhileTheCacheIsTrimmedAndEmptied) {
    std::vector<MapSetGrid> grids;
    // The texts alone come to 16 * 3000 + 500 * 120 = 108000 bytes against a budget of 32768, so
    // plain loading already has to evict.
    for (uint32_t cell = 0; cell < 16; ++cell)
        grids.push_back(Grid(cell, 2, 4, 3000 + 500 * cell, cell % 3 == 0));
    Write(grids, MapSetStorage::kCompressed);
    GridDataMgr& manager = Manager(4 * 8192);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    testsupport::PassCount pressed;
    std::vector<std::thread> readers;
    // Every hundredth read waits for another round of pressure, so that reads and evictions interleave.
    for (uint32_t t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            uint32_t state = t + 1;
            int seen = 0;
            // Read 0 waits as well, which makes 15 waits per thread. A wait that fails ends the
            // loop early, and the total then falls short of 6000.
            for (int i = 0; i < 1500 && (i % 100 != 0 || pressed.WaitPast(&seen)); ++i, ++reads) {
                state = state * 1103515245u + 12345u;
                // The cell comes from higher bits because the low bits of such a generator repeat
                // after a short period.
                const uint32_t cell = (state >> 16) % 16;
                GridRef ref;
                if (manager.GetGridHeader(cell, ref, (i % 11) == 0, false) != 1 ||
                    FirstLongitude(ref) != int32_t(cell) * 100 || NodeCoordsView(ref).RecordCount() != 4)
                    ++wrong;
            }
        });
    std::thread pressure([&] {
        while (!stop.load()) {
            manager.OnEvent(GridDataMgr::kMemoryPressureEvent, nullptr);
            manager.RemoveGrid(GridDataMgr::kAllGrids);
            // Right after the full removal this finds either nothing or a grid that a reader has
            // just loaded again.
            manager.RemoveGrid(3);
            pressed.Add();
        }
    });
    for (std::thread& t : readers)
        t.join();
    // Set only once the readers are done, since they wait for further rounds of pressure and would
    // stall without them.
    stop = true;
    pressure.join();
    EXPECT_EQ(reads.load(), 4 * 1500) << "the pressure stopped";
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(manager.UsedBytes(), manager.BudgetBytes());
}

} // namespace
