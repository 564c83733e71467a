// The Grid module over a data set the map-set writer installed where the data-set search finds it.
#include "grid/GridModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "GridFilesTestSupport.h"
#include "GridTestSupport.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridOverrideSets.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/ovrdfile/GridOverrides.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/TempDir.h"
#include "testsupport/PassCount.h"

namespace {

using gridtest::Grid;

// Override sets that change no grid and only count calls. The counters are static because the
// module gets its object from the factory, so a test has no pointer to it; for the same reason
// they outlive a test and must be reset at its start.
class CountingOverrides final : public GridOverrideSets {
public:
    void ApplyToGrid(GridBlob&) override { ++applied; }
    // Counts the records, leaves them in the list and reports success whatever set is named.
    int AddRecords(OverrideRecordList& records, int32_t) override {
        taken += int(records.Count());
        return 1;
    }
    bool HasOwnWritableSet() const override { return ownSet; }

    static std::atomic<int> applied;
    static std::atomic<int> taken;
    static bool ownSet;
};
std::atomic<int> CountingOverrides::applied{0};
std::atomic<int> CountingOverrides::taken{0};
bool CountingOverrides::ownSet = false;

GridOverrideSets* MakeCountingOverrides(GridIndexSet&) {
    return new CountingOverrides;
}

// The x of the first node. The grids of these tests carry their id times 100 there, so grid 5
// reads 500 and a wrong grid shows at once.
int32_t FirstLongitude(const GridRef& ref) {
    return NodeCoordsView(ref).Get(0).x;
}

// Puts a small map set on a temporary device and starts the real modules over it. The set has to
// be on disk before the modules start, and everything global that SetUp changes is put back in
// TearDown, apart from the utility reference that is kept on purpose.
class GridModuleTest : public ::testing::Test {
protected:
    static constexpr uint32_t kCells = 16;

    void SetUp() override {
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        DQorUtil::Instance().AddRef(); // stays up for the tests after this one
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        // These counters are static and would otherwise carry over from an earlier test in the
        // same process.
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        std::vector<MapSetGrid> grids;
        // Grids 0 to 15, with the last argument true for the odd ones, so both forms are read in
        // every test that walks the cells.
        for (uint32_t cell = 0; cell < kCells; ++cell)
            grids.push_back(Grid(cell, 2, 3, 1000, cell % 2 == 1));
        ASSERT_EQ(WriteMapSet(m_device.File("trovela"), grids, MapSetFileOptions{}), MapSetResult::kOk);
        // The Grid module is started after the Config module and released before it.
        ConfigModule::Instance().AddRef();
        GridModule::Instance().AddRef();
    }
    void TearDown() override {
        GridModule::Instance().Release();
        // Cleared after the module is released, so that a factory set by one test cannot reach the
        // next.
        SetGridOverrideFactory(nullptr);
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
        platform::SetClock(nullptr);
    }

    // Members are destroyed after TearDown has run, so the files are still there while the modules
    // shut down.
    testsupport::TempDir m_device;
    testsupport::TempDir m_program;
};

TEST_F(GridModuleTest, TheDataSetSearchFindsTheWrittenSetAndTheModuleServesIt) {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DataState(), DataSetInfo::kDataMatches);
    EXPECT_STREQ(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion).GetBuffer(), "1.0.0");
    info->RebuildRegionList();
    ASSERT_EQ(info->RegionCount(), 1u);
    EXPECT_EQ(info->GetRegion(0)->regionId, 1) << "from the product name";

    const std::string folder = Grid_GetLRGridDir();
    EXPECT_NE(folder.find("NA\\data\\"), std::string::npos) << folder;
    for (uint32_t cell = 0; cell < kCells; ++cell) {
        GridRef ref;
        ASSERT_EQ(ref.Open(cell), 1) << cell;
        EXPECT_EQ(FirstLongitude(ref), int32_t(cell) * 100);
    }
    GridRef none;
    // An id without a grid makes Open return 0.
    EXPECT_EQ(none.Open(0x40000000), 0);
    EXPECT_EQ(GetGridIndexes()->ForLevel(0)->GridIdAtPoint(-1, 1), 0x0u + (3u << 2));
}

TEST_F(GridModuleTest, MemoryPressureEmptiesTheCacheWhileAHolderKeepsReading) {
    GridRef held;
    ASSERT_EQ(held.Open(5), 1);
    // The view is made before the cache is emptied and read afterwards, so it shows that the
    // reference alone keeps the grid's memory alive.
    NodeCoordsView nodes(held);
    GridRef other;
    other.Open(6);
    ASSERT_EQ(GetGridDataMgr()->CachedCount(), 2u);
    GetEventBus()->Send(GridDataMgr::kMemoryPressureEvent, nullptr);
    EXPECT_EQ(GetGridDataMgr()->CachedCount(), 0u);
    // A grid that is still held no longer counts towards the used bytes once the cache has let it
    // go.
    EXPECT_EQ(GetGridDataMgr()->UsedBytes(), 0u);
    EXPECT_EQ(nodes.Get(0).x, 500);
    EXPECT_EQ(nodes.RecordCount(), 3u);
}

TEST_F(GridModuleTest, ConcurrentReadersSurviveReloads) {
    // Kept across the reloads on purpose: the readers go on asking this manager for headers after
    // it has been replaced, and it must still answer.
    GridDataMgr* first = GetGridDataMgr();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    testsupport::PassCount reads;
    std::vector<std::thread> readers;
    for (uint32_t t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            // Each reader makes at least 50 passes even if stop is set early, so some reading is
            // sure to happen.
            for (uint32_t i = 0; !stop.load() || i < 50; ++i) {
                // 7 and 16 share no factor, so 16 passes in a row visit every cell. Reader 1
                // starts with cells 1, 8 and 15.
                const uint32_t cell = (i * 7 + t) % kCells;
                GridRef ref;
                if (!ref.Open(cell) || FirstLongitude(ref) != int32_t(cell) * 100) ++wrong;
                GridRef stale;
                if (!GetGridHeader(first, cell, stale, false, false)) ++wrong;
                reads.Add();
            }
        });
    // Each reload after a read, so that reads and reloads interleave.
    int seen = 0;
    int r = 0;
    // The loop ends early if no new read comes, and r then stays below 10. Only EXPECT is used
    // until the threads are joined: an ASSERT would return from the test and destroy running
    // std::thread objects, which ends the process.
    for (; r < 10 && reads.WaitPast(&seen); ++r)
        EXPECT_EQ(Grid_Reload(), 1);
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(r, 10) << "the readers stopped reading";
    EXPECT_EQ(wrong.load(), 0);
    // The reload put a new manager in place; the first one is retired but can still be called
    // through the old pointer.
    EXPECT_NE(GetGridDataMgr(), first);
    EXPECT_TRUE(first->IsRetired());
    EXPECT_EQ(GetGridDataMgr(), Grid_DefaultDataMgr());
}

TEST_F(GridModuleTest, APrivateStoreIsSwappedInAndOut) {
    const char* nowhere = "\\NeverPutDataInThisDir";
    // Declared before the store, which uses it through sources, so it is destroyed after the
    // store.
    GridIndexSet indexes(nowhere, GridRect{});
    const uint32_t id = 0x00000123;
    // Id 0x123 is entered in the index by hand with a square from 1000 to 2000, which is why the
    // point (1500, 1500) is found further down.
    indexes.ForLevel(id)->AddExtraCell(id, {1000, 1000, 2000, 2000});
    GridDataFiles::Sources sources;
    sources.indexes = &indexes;
    GridDataMgr store(nowhere, GridDataMgr::Budget::kFixed, sources);
    EXPECT_EQ(store.BudgetBytes(), GridDataMgr::kFixedBudgetBytes);
    EXPECT_EQ(store.BucketCount(), 251u);
    const std::vector<uint8_t> bytes = gridtest::GridBytes(id, 2);
    // The grid is handed over as bytes in memory, so the store can serve it although its folder
    // holds no data.
    ASSERT_EQ(SetGridData(&store, id, uint32_t(bytes.size()), bytes.data()), 1);

    GridDataMgr* defaultManager = GetGridDataMgr();
    // A swap returns the private object that was in place before, or null if the default was in
    // use. Passing null brings the default back.
    EXPECT_EQ(Grid_SwapDataMgr(&store), nullptr);
    EXPECT_EQ(Grid_SwapIndexes(&indexes), nullptr);
    GridRef ref;
    ASSERT_EQ(ref.Open(id), 1);
    // 0x123 is 291, so the value is 29100, which no cell of the written set has.
    EXPECT_EQ(FirstLongitude(ref), int32_t(id) * 100);
    EXPECT_EQ(GetGridIndexes()->ForLevel(0)->GridIdAtPoint(1500, 1500), id);
    // Both locals must be swapped out before the test ends, or the module would be left with
    // pointers to destroyed objects.
    EXPECT_EQ(Grid_SwapDataMgr(nullptr), &store);
    EXPECT_EQ(Grid_SwapIndexes(nullptr), &indexes);
    EXPECT_EQ(GetGridDataMgr(), defaultManager);
    // The same reference now opens cell 3 through the default manager.
    EXPECT_EQ(ref.Open(3), 1);
    EXPECT_EQ(FirstLongitude(ref), 300);
}

TEST_F(GridModuleTest, OverrideBatchesDropTheGridsTheyTouch) {
    // Set after the module has started but before any grid is opened; the count of 2 below shows
    // that this is early enough.
    SetGridOverrideFactory(MakeCountingOverrides);
    CountingOverrides::applied = 0;
    CountingOverrides::taken = 0;
    CountingOverrides::ownSet = false;
    GridRef ref;
    ASSERT_EQ(ref.Open(2), 1);
    ref.Open(4);
    // One call for each grid as it is built.
    EXPECT_EQ(CountingOverrides::applied.load(), 2);
    OverrideRecordList records;
    OverrideRecord* record = CreateOverrideRecord(GridTableId::kNodeCoords);
    ASSERT_NE(record, nullptr);
    record->SetGridId(2);
    records.Append(record);
    // Set -1 asks for the own writable set. There is none, so the batch is refused before
    // AddRecords is reached: grid 2 stays cached, and the count of 1 after the next call includes
    // nothing from this one.
    EXPECT_EQ(Grid_ApplyOverrideRecords(records, -1), 0) << "no own writable set";
    EXPECT_TRUE(GetGridDataMgr()->IsCached(2));
    EXPECT_EQ(Grid_ApplyOverrideRecords(records, 0), 1);
    EXPECT_EQ(CountingOverrides::taken.load(), 1);
    // Only the grid named in the batch is dropped; grid 4 stays.
    EXPECT_FALSE(GetGridDataMgr()->IsCached(2));
    EXPECT_TRUE(GetGridDataMgr()->IsCached(4));
    ref.Open(2);
    EXPECT_EQ(CountingOverrides::applied.load(), 3) << "rebuilt with the sets";
}

TEST_F(GridModuleTest, ABatchSavedToAnOverrideFileChangesTheGridAsItIsReadAgain) {
    // No factory is set in this test, so the sets here are those kept in override files.
    GridOverrides* sets = GetGridOverrides()->List();
    ASSERT_NE(sets, nullptr) << "the override files are the module's sets";
    GridRef ref;
    ASSERT_EQ(ref.Open(5), 1);
    ASSERT_EQ(FirstLongitude(ref), 500);
    const CNarrowString folder = GetOverrideDirectory();
    const int32_t set = sets->OpenSet(folder.GetBuffer(), "traffic", 0);
    ASSERT_GE(set, 0);
    OverrideRecordList records;
    OverrideRecord* record = CreateOverrideRecord(GridTableId::kNodeCoords);
    ASSERT_NE(record, nullptr);
    // Grid, table and row index together address the record to change: the first node of grid 5.
    record->SetGridId(5);
    record->SetIndex(0);
    record->SetAction(1); // modify
    uint8_t node[NodeCoordsRecord::kSize] = {};
    NodeCoordsRecord{777, -5, 0, 0, 0}.Write(node); // x, y, key, border mark, spare
    ASSERT_EQ(record->SetData(node, sizeof node), 1);
    records.Append(record);
    EXPECT_EQ(Grid_ApplyOverrideRecords(records, set), 1);
    EXPECT_FALSE(GetGridDataMgr()->IsCached(5));
    EXPECT_EQ(FirstLongitude(ref), 500) << "the old grid stays as it was for its holder";
    // A second reference is needed to see the change. The first still holds the grid built before
    // the batch, while this one has it read again with the set applied, so x goes from 500 to 777.
    GridRef again;
    ASSERT_EQ(again.Open(5), 1);
    EXPECT_EQ(FirstLongitude(again), 777);
}

// The batch's second grid is not in the index, so the set saves grid 5 and then refuses the rest: grid
// 5 must be read again with its new record, and the refused record stays the caller's.
TEST_F(GridModuleTest, ABatchThatFailsPartWayStillDropsTheGridsItSaved) {
    GridOverrides* sets = GetGridOverrides()->List();
    ASSERT_NE(sets, nullptr);
    GridRef ref;
    ASSERT_EQ(ref.Open(5), 1);
    ASSERT_EQ(FirstLongitude(ref), 500);
    const int32_t set = sets->OpenSet(GetOverrideDirectory().GetBuffer(), "traffic", 0);
    ASSERT_GE(set, 0);
    OverrideRecordList records;
    // The written cells end at 15, so kCells + 3, which is 19, has no grid. The order matters: the
    // good grid has to come first for the batch to fail after a save.
    for (uint32_t grid : {5u, kCells + 3}) {
        OverrideRecord* record = CreateOverrideRecord(GridTableId::kNodeCoords);
        ASSERT_NE(record, nullptr);
        record->SetGridId(grid);
        record->SetIndex(0);
        record->SetAction(1); // modify
        uint8_t node[NodeCoordsRecord::kSize] = {};
        NodeCoordsRecord{777, -5, 0, 0, 0}.Write(node);
        ASSERT_EQ(record->SetData(node, sizeof node), 1);
        records.Append(record);
    }
    EXPECT_EQ(Grid_ApplyOverrideRecords(records, set), 0);
    // A saved record leaves an empty slot and the later ones keep their positions, so the refused
    // record is still at 1.
    EXPECT_EQ(records.GetAt(0), nullptr) << "grid 5 was saved";
    EXPECT_NE(records.GetAt(1), nullptr);
    EXPECT_FALSE(GetGridDataMgr()->IsCached(5));
    GridRef again;
    ASSERT_EQ(again.Open(5), 1);
    EXPECT_EQ(FirstLongitude(again), 777);
}

TEST_F(GridModuleTest, FilesTellWhetherTheyWereWrittenForTheInstalledData) {
    const std::string folder = Grid_GetLRGridDir();
    // Writes the text as UTF-16 with the low byte first behind a byte order mark, or as plain
    // 8-bit text, and opens it. The caller has to close the stream.
    auto textFile = [&](const std::string& name, const std::u16string& text, bool bom) {
        std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        // The 8-bit form narrows each character to one byte, which is enough for the ASCII texts
        // used here.
        m_device.Write(name, bom ? bytes : std::string(text.begin(), text.end()));
        return File_OpenA(name.c_str(), kOpenRead, 1);
    };
    struct Case {
        std::u16string text;
        bool bom;
        bool changed;
    };
    // The installed version is 1.0.0. Only the first case counts as unchanged, and it shows that
    // the version line need not come first. Another version, no version, or one in 8-bit text all
    // count as changed.
    const Case cases[] = {
        {u"Stops\r\nData Version:1.0.0\r\nmore", true, false},
        {u"Data Version:0.9.0\r\n", true, true},
        {u"Data Version:1.0.0\r\n", false, true}, // 8-bit text: no version found
        {u"nothing here\r\n", true, true},
    };
    for (const Case& c : cases) {
        CFileStream* stream = textFile("stops.txt", c.text, c.bom);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(GridData_HasChanged(stream), c.changed) << std::string(c.text.begin(), c.text.end());
        File_Close(stream);
    }
    // The block index written later than the time recorded at the first check.
    std::string host;
    // The time is set through the host's file system, so the device path has to be translated
    // first.
    ASSERT_TRUE(platform::fs::ToHostPath((folder + "00000000.cix").c_str(), &host));
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::hours(1));
    CFileStream* stream = textFile("stops.txt", u"Data Version:1.0.0\r\n", true);
    // The version matches here, so only the later file time can make the answer true. The same
    // check records that time, which is why the next one answers false.
    EXPECT_TRUE(GridData_HasChanged(stream));
    File_Close(stream);
    stream = textFile("stops.txt", u"Data Version:1.0.0\r\n", true);
    EXPECT_FALSE(GridData_HasChanged(stream)) << "the new time was recorded";
    File_Close(stream);
}

TEST_F(GridModuleTest, AFileTimeThatDoesNotParseCountsAsAbsent) {
    const std::string path = std::string(Grid_GetLRGridDir()) + "version.dat";
    // A stored value that holds no numbers is treated like a missing one: the first check reports
    // no change and writes the current time over it.
    Config_SetUserString("FileDateTime", path.c_str(), "abc");
    EXPECT_FALSE(FileDateTime_Changed(path.c_str()));
    char stored[64] = "";
    GetConfigStore()->GetString("FileDateTime", path.c_str(), stored, sizeof stored);
    int high = 0, low = 0;
    // The replaced value must read as two numbers with a comma between them. The buffer starts
    // empty, so a value that was never stored fails here too.
    EXPECT_EQ(std::sscanf(stored, "%d,%d", &high, &low), 2) << stored;
    EXPECT_FALSE(FileDateTime_Changed(path.c_str()));
    // A file that does not exist is not reported as changed.
    EXPECT_FALSE(FileDateTime_Changed("\\no\\such\\file"));
}

} // namespace
