// The override writer over the Grid module: batches per level in level order, read back as the
// program reads grids, and lists that are empty after every flush.
#include "traffic/FlowOverrideWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridDataMgr.h"
#include "grid/GridModule.h"
#include "grid/GridOverrideSets.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "grid/ovrdfile/GridOverrides.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/MapSetFiles.h"

namespace {

// Grid 5 has zero in its top two bits, so it is a level 0 grid, and it is one of the 16 cells
// SetUp writes. Link 2 is one of the four links each of them holds, so link 3 exists too and can
// show that neighbours stay untouched.
constexpr uint32_t kGrid = 5;
constexpr uint16_t kLink = 2;

// Override sets that keep the order in which batches arrive, and refuse them when told to.
class RecordingSets final : public GridOverrideSets {
public:
    void ApplyToGrid(GridBlob&) override {}
    int AddRecords(OverrideRecordList& records, int32_t setIndex) override {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<uint32_t> grids;
        for (uint32_t i = 0; i < records.Count(); ++i)
            grids.push_back(records.GetAt(i)->GridId());
        // The batch is noted before the refusal is looked at, so refused batches count as well. A
        // refusal returns 0 and leaves the records in the list, which means that emptying it then
        // is the writer's own work.
        batches.emplace_back(setIndex, grids);
        if (refuse) return 0;
        records.Clear();
        return 1;
    }
    bool HasOwnWritableSet() const override { return false; }

    // Static because the override factory makes the object and the tests keep no pointer to it.
    // The values therefore outlive a test, and SetUp resets them.
    static std::mutex lock;
    static std::vector<std::pair<int32_t, std::vector<uint32_t>>> batches;
    static bool refuse;
};
std::mutex RecordingSets::lock;
std::vector<std::pair<int32_t, std::vector<uint32_t>>> RecordingSets::batches;
bool RecordingSets::refuse = false;

GridOverrideSets* MakeRecordingSets(GridIndexSet&) {
    return new RecordingSets;
}

MapSetGrid GridWithTravelTimes(uint32_t gridId) {
    GridBlobBuilder builder(gridId);
    for (uint16_t link = 0; link < 4; ++link) {
        LinkTravelTimeRecord r{};
        r.link = link;
        r.a1 = r.a0 = 500; // 50 km/h free flow, in tenths
        r.b1 = r.b0 = 500;
        builder.Append(r);
    }
    // The buffer is sized only after the last Append, since the blob must hold all four records.
    std::vector<uint8_t> blob(builder.BlobSize());
    builder.Write(blob.data(), uint32_t(blob.size()));
    return MapSetGrid{gridId, 2, blob};
}

// Appends one override for a link to the list of the grid's level. Speeds are passed in whole km/h
// and stored in tenths: 20 against a reference of 50 is read back as 200 against 500. The pair is
// passed twice, and both b1 and b0 receive the speed. The record is built from a view of the grid
// as it can be opened now, so the grid must exist in the map set.
OverrideRecordList& AddOverride(FlowOverrideWriter& writer, uint32_t gridId, uint16_t link, int32_t speed,
                                int32_t reference) {
    GridRef ref;
    EXPECT_EQ(ref.Open(gridId), 1);
    LinkTravelTimeView view(ref);
    OverrideRecordList& list = writer.LevelList(gridId >> 30);
    EXPECT_TRUE(TravelTime::MakeOverride(view, gridId, link, reference, speed, reference, speed, list));
    return list;
}

class FlowOverrideWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the device root are replaced before anything is written or started, so the
        // map set lands in the temporary directory.
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        std::vector<MapSetGrid> grids;
        for (uint32_t cell = 0; cell < 16; ++cell)
            grids.push_back(GridWithTravelTimes(cell));
        ASSERT_EQ(WriteMapSet(m_device.File("trovela"), grids, MapSetFileOptions{}), MapSetResult::kOk);
        RecordingSets::batches.clear();
        RecordingSets::refuse = false;
    }
    // Kept apart from SetUp so that a test can install its own override factory before the Grid
    // module comes up.
    void Start() {
        ConfigModule::Instance().AddRef();
        GridModule::Instance().AddRef();
    }
    void TearDown() override {
        // The modules are released in the reverse of the order in which they were taken, with the
        // utility module after both. The temporary directories are members of the fixture and are
        // deleted only after TearDown, when the modules have been released.
        GridModule::Instance().Release();
        // Left installed, the recording factory would carry over into a test that needs the Grid
        // module's own sets.
        SetGridOverrideFactory(nullptr);
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
        platform::SetClock(nullptr);
    }

    testsupport::TempDir m_device;
    testsupport::TempDir m_program;
};

TEST_F(FlowOverrideWriterTest, LevelsReachTheirSetsInLevelOrderAndTheListsEmpty) {
    SetGridOverrideFactory(MakeRecordingSets);
    Start();
    FlowOverrideWriter writer;
    // The handles are given by level: level 0 writes to set 10 and level 2 to set 12.
    writer.Setup({10, 11, 12, 13});
    // The level 2 grid is appended before the level 0 grid, so the batches below can come out as
    // 10, then 12, only if Flush goes by level and not by time of arrival.
    for (uint32_t grid : {0x80000001u, 3u}) {
        OverrideRecord* record = CreateOverrideRecord(GridTableId::kLinkTravelTime);
        ASSERT_NE(record, nullptr);
        record->SetGridId(grid);
        writer.LevelList(grid >> 30).Append(record);
    }
    EXPECT_EQ(writer.Flush(), 2);
    ASSERT_EQ(RecordingSets::batches.size(), 2u) << "empty levels send nothing";
    EXPECT_EQ(RecordingSets::batches[0], (std::pair<int32_t, std::vector<uint32_t>>{10, {3u}}));
    EXPECT_EQ(RecordingSets::batches[1], (std::pair<int32_t, std::vector<uint32_t>>{12, {0x80000001u}}));
    for (uint32_t level = 0; level < kFlowGridLevels; ++level)
        EXPECT_EQ(writer.LevelList(level).Count(), 0u);

    // A set that refuses its batch leaves the lists empty as well: nothing is written twice.
    RecordingSets::refuse = true;
    writer.LevelList(0).Append(CreateOverrideRecord(GridTableId::kLinkTravelTime));
    EXPECT_EQ(writer.Flush(), 0);
    EXPECT_EQ(writer.LevelList(0).Count(), 0u);
    EXPECT_EQ(writer.Flush(), 0);
    // Two batches from the first flush and the refused one make three. The last Flush found empty
    // lists and sent nothing.
    EXPECT_EQ(RecordingSets::batches.size(), 3u);

    // Setup empties the lists and takes new handles.
    writer.LevelList(1).Append(CreateOverrideRecord(GridTableId::kLinkTravelTime));
    writer.Setup({-1, -1, -1, -1});
    EXPECT_EQ(writer.LevelList(1).Count(), 0u);
    EXPECT_EQ(writer.Handle(2), FlowOverrideWriter::kNoSet);
}

TEST_F(FlowOverrideWriterTest, FlushedFlowIsReadBackThroughTheGridModule) {
    Start();
    GridOverrides* sets = GetGridOverrides()->List();
    ASSERT_NE(sets, nullptr);
    const CNarrowString folder = GetOverrideDirectory();
    int32_t handles[kFlowGridLevels];
    const char* names[kFlowGridLevels] = {"flow0.ovr", "flow1.ovr", "flow2.ovr", "flow3.ovr"};
    for (uint32_t level = 0; level < kFlowGridLevels; ++level) {
        // The level goes into the top two bits, as in grid ids: level 3 gives 0xC0000000.
        handles[level] = sets->OpenSet(folder.GetBuffer(), names[level], level << 30); // the level's id bits
        ASSERT_GE(handles[level], 0) << names[level];
    }
    FlowOverrideWriter writer;
    writer.Setup(handles);

    // Opened before the flush, so that this reference can be compared with one opened after it:
    // the old one must go on reading 500 while the new one reads 200.
    GridRef before;
    ASSERT_EQ(before.Open(kGrid), 1);
    AddOverride(writer, kGrid, kLink, 20, 50);
    EXPECT_EQ(writer.Flush(), 1);
    EXPECT_EQ(writer.LevelList(0).Count(), 0u);
    EXPECT_EQ(LinkTravelTimeView(before).Get(kLink).b0, 500) << "a holder keeps the grid it had";

    GridRef after;
    ASSERT_EQ(after.Open(kGrid), 1);
    const LinkTravelTimeRecord r = LinkTravelTimeView(after).Get(kLink);
    EXPECT_EQ(r.b0, 200);
    EXPECT_EQ(r.b1, 200);
    EXPECT_EQ(r.a0, 500);
    int32_t flowClass = -1;
    uint8_t bytes[LinkTravelTimeRecord::kSize];
    // The class is worked out from the record's stored bytes and not from the struct, so the
    // record is written out first.
    r.Write(bytes);
    ASSERT_EQ(TravelTime::GetFlowClass(bytes, 0, &flowClass), kGridDone);
    // A speed of 200 against a free flow of 500 is 40 per cent.
    EXPECT_EQ(flowClass, TravelTime::kClassLight) << "40 per cent of free flow";
    EXPECT_EQ(LinkTravelTimeView(after).Get(kLink + 1).b0, 500) << "other links untouched";
}

} // namespace
