/*
 * Tests the list of override sets: the order in which sets apply, the indexes callers use for
 * them, and what happens while records change on another thread. The fixture writes set files into
 * a temporary override folder, and a GridOverrides then loads or opens them. Most results are read
 * from a small node grid with four values, which show which set's change came last.
 */
#include "grid/ovrdfile/GridOverrides.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "grid/tests/GridTestSupport.h"
#include "grid/tests/OverrideTestSupport.h"
#include "testsupport/PassCount.h"

using namespace ovrtest;

namespace {

// Every GridOverrides in the tests takes index and data from the fixture. As a local of the test
// it is destroyed before them.
class GridOverridesTest : public ::testing::Test {
protected:
    // A closed set file of the override folder holding the changes.
    void StoreSet(const char* name, const std::vector<Change>& changes) {
        // The set is closed when this pointer goes out of scope, so a later LoadAll finds a
        // finished file. A failed ASSERT leaves only this helper, not the test that called it.
        SetPtr set(OverrideFile::OpenWritable(OverrideDevice::Path(name).c_str(), name, kLevel, index, data));
        ASSERT_TRUE(set->IsLoaded());
        OverrideRecordList batch;
        Fill(batch, changes);
        ASSERT_EQ(set->AppendRecords(batch), OverrideFile::kDone);
    }
    // The file's last-write time, universal time.
    void SetTime(const char* name, int year, int month, int day, int hour) {
        std::tm t{};
        // tm counts years from 1900 and months from 0, so October 2009 is 109 and 9. timegm reads
        // the fields as universal time, so the result does not depend on the local time zone.
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        const timeval times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
        ASSERT_EQ(utimes(device.Host(name).c_str(), times), 0);
    }
    // Each call builds a new grid, so changes from an earlier call cannot show up in the result.
    std::vector<int> Apply(GridOverrides& sets, uint32_t gridId, int32_t expectedSets) {
        GridRef grid = NodeGrid(gridId);
        EXPECT_EQ(sets.ApplyToGrid(*grid.Blob()), expectedSets);
        return NodeValues(grid);
    }
    static std::string NameAt(GridOverrides& sets, uint32_t i) {
        OverrideFileInfo info;
        sets.GetAt(i)->GetInfo(&info);
        return info.header.setName;
    }

    OverrideDevice device;
    TableIndex index;
    TestDataSource data;
    gridtest::RecordingSink sink;
};

} // namespace

// Compared as text, "2009/10/1-..." comes before "2009/9/30-...": the sets would apply in the wrong
// order and the older change would win.
TEST_F(GridOverridesTest, StartUpSetsApplyInTheOrderOfTheirTimes) {
    // The sets overlap in pairs. Row 0 is set by September (20) and October (10), row 1 by August
    // (30) and September (20). The latest must win, which gives 10 and 20.
    StoreSet("october.ovr", {{GridOf(1), 0, 10}});
    StoreSet("september.ovr", {{GridOf(1), 0, 20}, {GridOf(1), 1, 20}});
    StoreSet("august.ovr", {{GridOf(1), 1, 30}});
    SetTime("october.ovr", 2009, 10, 1, 9);
    SetTime("september.ovr", 2009, 9, 30, 18);
    SetTime("august.ovr", 2009, 8, 31, 23);
    // An empty file is passed over, so three sets are loaded and not four.
    device.Write("empty.ovr", "");

    GridOverrides sets(index, data);
    ASSERT_EQ(sets.LoadAll(), 3);
    EXPECT_EQ(NameAt(sets, 0), "august.ovr");
    EXPECT_EQ(NameAt(sets, 1), "september.ovr");
    EXPECT_EQ(NameAt(sets, 2), "october.ovr");
    EXPECT_EQ(Apply(sets, GridOf(1), 3), (std::vector<int>{10, 20, 0, 0}));
    EXPECT_EQ(sets.LoadAll(), 3) << "a set already listed is not opened twice";
}

TEST_F(GridOverridesTest, ListingTimesOrderAsTimes) {
    // As text, the first, third and fourth pairs would come out the wrong way round, because 9 or
    // 5 sorts after the 1 of 10. Text that is no time gets a key below that of the year 1601.
    struct Case {
        const char* earlier;
        const char* later;
    } cases[] = {
        {"2009/9/30-23:59:59", "2009/10/1-0:0:0"}, {"2009/12/31-0:0:0", "2010/1/1-0:0:0"},
        {"2009/10/1-9:0:0", "2009/10/1-10:0:0"},   {"2009/10/1-9:5:0", "2009/10/1-9:10:0"},
        {"not a time", "1601/1/1-0:0:0"},
    };
    for (const Case& c : cases)
        EXPECT_LT(GridOverrides::TimeKey(c.earlier), GridOverrides::TimeKey(c.later)) << c.earlier;
}

TEST_F(GridOverridesTest, SetIndexesStayWhatTheyWere) {
    GridOverrides sets(index, data);
    const char* folder = kFolder;
    EXPECT_EQ(sets.OpenSet(folder, "flow1", kLevel), 0);
    EXPECT_EQ(sets.OpenSet(folder, "flow2", kOtherLevel), 1);
    EXPECT_EQ(sets.OpenSet(folder, "flow1", kLevel), 0) << "found by name";
    EXPECT_EQ(sets.OpenSet(folder, "flow1", kOtherLevel), GridOverrides::kNoSet) << "another level";

    OverrideRecordList batch;
    Fill(batch, {{GridOf(2), 0, 5}});
    EXPECT_EQ(sets.AddRecords(batch, 0), OverrideFile::kDone);
    // The count is 2 although flow2 has no change for this grid: every loaded set counts.
    EXPECT_EQ(Apply(sets, GridOf(2), 2), (std::vector<int>{5, 0, 0, 0}));

    // Deleting takes the full path, removes all three files of the set and leaves slot 0 empty.
    EXPECT_EQ(sets.DeleteSet("\\ovr\\flow1"), OverrideFile::kDone);
    for (const char* name : {"flow1", "flow1.oix", "flow1.osz"})
        EXPECT_EQ(access(device.Host(name).c_str(), F_OK), -1) << name;
    EXPECT_EQ(sets.DeleteSet("\\ovr\\flow1"), OverrideFile::kNotDone);
    // A caller that still holds index 0 would otherwise write into flow3.
    EXPECT_EQ(sets.OpenSet(folder, "flow3", kLevel), 2) << "the emptied slot is not handed out again";
    EXPECT_EQ(sets.GetAt(0), nullptr);
    EXPECT_EQ(Apply(sets, GridOf(2), 2), (std::vector<int>{0, 0, 0, 0}));

    OverrideRecordList more;
    Fill(more, {{GridOf(2), 0, 6}});
    // An emptied slot, an index past the end and a negative one are all refused.
    for (int32_t at : {0, 3, -1})
        EXPECT_EQ(sets.AddRecords(more, at), OverrideFile::kNotDone) << at;
    EXPECT_EQ(sets.RemoveGrid(2, 0), OverrideFile::kNotDone);
    EXPECT_EQ(sets.AddRecords(more, 2), OverrideFile::kDone);
    // The first 2 is the grid and the second is the set.
    EXPECT_EQ(sets.RemoveGrid(2, 2), OverrideFile::kDone);
    EXPECT_EQ(Apply(sets, GridOf(2), 2), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(GridOverridesTest, StartUpSetAnswersItsNameButTakesNoRecords) {
    StoreSet("flow.ovr", {{GridOf(1), 2, 4}});
    GridOverrides sets(index, data);
    ASSERT_EQ(sets.LoadAll(), 1);
    EXPECT_EQ(sets.OpenSet(kFolder, "flow.ovr", kLevel), 0);
    OverrideRecordList batch;
    Fill(batch, {{GridOf(1), 0, 9}});
    // A set loaded at start-up can be found by name and still applies, but it cannot be written
    // to.
    EXPECT_EQ(sets.AddRecords(batch, 0), OverrideFile::kNotDone);
    EXPECT_EQ(sets.RemoveGrid(1, 0), OverrideFile::kNotDone);
    EXPECT_EQ(Apply(sets, GridOf(1), 1), (std::vector<int>{0, 0, 4, 0}));
}

TEST_F(GridOverridesTest, UnloadedSetKeepsItsSlotAndTakesNoPart) {
    StoreSet("old.ovr", {{GridOf(1), 0, 1}});
    StoreSet("new.ovr", {{GridOf(1), 1, 2}});
    data.today = 20091015;
    std::string header = device.Read("old.ovr");
    header[OverrideFormat::kLastDayAt] = 1; // last day 1: long over
    // The file is changed before LoadAll, which is when the set would be loaded.
    device.Write("old.ovr", header);

    GridOverrides sets(index, data);
    ASSERT_EQ(sets.LoadAll(), 2);
    // Both files are listed but only one set is applied, so row 0 stays 0.
    EXPECT_EQ(Apply(sets, GridOf(1), 1), (std::vector<int>{0, 2, 0, 0}));
    // Only checked for being found: no file times are set here, so its place in the list is left
    // open.
    EXPECT_NE(sets.OpenSet(kFolder, "old.ovr", kLevel), GridOverrides::kNoSet);
}

TEST_F(GridOverridesTest, WritableSetThatCannotBeCreatedIsNotListed) {
    GridOverrides sets(index, data);
    data.ready = false;
    EXPECT_EQ(sets.OpenSet(kFolder, "flow", kLevel), GridOverrides::kNoSet);
    EXPECT_EQ(sets.Count(), 0u);
    data.ready = true;
    // The failed attempt used up no slot, so the first set that opens gets index 0.
    EXPECT_EQ(sets.OpenSet(kFolder, "flow", kLevel), 0);
}

TEST_F(GridOverridesTest, OverrideDirectoryIsTheFolderOfTheNamedKey) {
    EXPECT_STREQ(GetOverrideDirectory().GetBuffer(), kFolder);
    CWideString elsewhere;
    elsewhere.AssignNarrow("\\elsewhere");
    device.Store().SetUserDirectory("MyOverrides", elsewhere);
    // The setting holds the name of a key, not a path; the folder is stored under that name. The
    // returned path ends with a backslash even though the stored one does not.
    Config_SetUserString("Directories", "Overrides", "MyOverrides");
    EXPECT_STREQ(GetOverrideDirectory().GetBuffer(), "\\elsewhere\\");
}

// Grids are built and given the sets on any thread while the flow-traffic worker adds and removes
// records: every grid must see a set either before or after a change, never half of one.
TEST_F(GridOverridesTest, ConcurrentApplyWhileRecordsChange) {
    // Must not be a multiple of 4. The last removal is in round 40, so rounds 41 and 42 leave the
    // value 42 behind; with 44 rounds the final grid would be all zeros. It must also stay below
    // 256 to fit the record's byte.
    constexpr int kRounds = 42;
    constexpr int kReaders = 3;
    GridOverrides sets(index, data);
    const int32_t flow = sets.OpenSet(kFolder, "flow", kLevel);
    ASSERT_EQ(flow, 0);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    testsupport::PassCount reads;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                // Each reader has its own grid, so the sets are all that the threads share.
                GridRef grid = NodeGrid(GridOf(3));
                sets.ApplyToGrid(*grid.Blob());
                std::vector<int> v = NodeValues(grid);
                // Each batch sets rows 0 and 1 to the same value.
                if (v[0] != v[1]) ++torn;
                reads.Add();
            }
        });
    // Each batch after a read, so that reads and batches interleave.
    int seen = 0;
    int round = 1;
    // If the readers stall, the loop stops and round ends below 43.
    for (; round <= kRounds && reads.WaitPast(&seen); ++round) {
        OverrideRecordList batch;
        Fill(batch, {{GridOf(3), 0, uint8_t(round)}, {GridOf(3), 1, uint8_t(round)}});
        EXPECT_EQ(sets.AddRecords(batch, flow), OverrideFile::kDone);
        if (round % 4 == 0) {
            EXPECT_EQ(sets.RemoveGrid(3, flow), OverrideFile::kDone);
        }
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    // Fatal only now that the threads are joined; the final values mean nothing if rounds were cut
    // short.
    ASSERT_EQ(round, kRounds + 1) << "the readers stopped reading";
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(Apply(sets, GridOf(3), 1), (std::vector<int>{42, 42, 0, 0}))
        << "the rounds after the last removal";
}
