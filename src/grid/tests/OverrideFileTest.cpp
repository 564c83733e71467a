/*
 * Runs override sets end to end: records are saved to a set's files, the bytes on disk are
 * checked, and the set is reopened and applied to grids. The .ovr file holds a header followed by
 * blocks of records, one block per grid entry; the .oix file gives each entry a grid ID, an offset
 * and a record count, and the .osz file the size of its block in bytes. The fixture's helpers
 * open, fill and damage a set in the test device's folder. The failure tests make a write or a
 * commit fail and then compare the files, the open set and the applied values with what is
 * expected to survive. The last two tests exercise the free list by itself, without files.
 */
#include "grid/ovrdfile/OverrideFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "grid/ovrdfile/OverrideFreeList.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/OverrideTestSupport.h"

using namespace ovrtest;

namespace {

// The offsets used below follow from this layout: the table number is at byte 0, the record ID at
// 2, the group at 6 and the grid ID at 10. The size holds only for Node Coords records.
constexpr uint32_t kNodeRecordBytes = 30; // 18-byte header and 12 bytes of Node Coords
// Blocks start directly behind the header, so the first block of an empty set lands here and an
// empty set's end offset equals this value.
constexpr uint32_t kFirstBlock = OverrideFormat::kHeaderBytes;

class OverrideFileTest : public ::testing::Test {
protected:
    // Opens the set if it exists and creates it otherwise, so a test that needs a fresh set has to
    // remove the old files first. The result may be an unloaded set; callers check IsLoaded().
    SetPtr Writable(const char* name = "s.ovr", uint32_t levelMask = kLevel) {
        return SetPtr(
            OverrideFile::OpenWritable(OverrideDevice::Path(name).c_str(), name, levelMask, index, data));
    }
    SetPtr ReadOnly(const char* name = "s.ovr") {
        return SetPtr(OverrideFile::OpenReadOnly(OverrideDevice::Path(name).c_str(), index, data));
    }
    // A closed set holding the changes, each batch stored with one AppendRecords.
    void Store(const std::vector<std::vector<Change>>& batches, const char* name = "s.ovr") {
        // The set is closed when this local goes out of scope, so the files can be patched or
        // reopened as soon as Store returns. Calling it with no batches leaves a set with a header
        // and no records.
        SetPtr set = Writable(name);
        ASSERT_TRUE(set->IsLoaded());
        for (const auto& changes : batches) {
            OverrideRecordList batch;
            Fill(batch, changes);
            ASSERT_EQ(set->AppendRecords(batch), OverrideFile::kDone);
        }
    }
    // Overwrites bytes in place and keeps the file's length, so only the patched field is damaged.
    // A range that runs past the end fails the assertion before anything is written back. The set
    // should be closed when this is called, since the whole file is rewritten.
    void Patch(const char* file, uint32_t offset, const std::string& bytes) {
        std::string content = device.Read(file);
        ASSERT_LE(offset + bytes.size(), content.size());
        content.replace(offset, bytes.size(), bytes);
        device.Write(file, content);
    }
    // Gives the four bytes as StoreU32 lays them out in the files, so that a patched number reads
    // back through the same format code.
    static std::string U32(uint32_t value) {
        std::string s(4, '\0');
        StoreU32(reinterpret_cast<uint8_t*>(s.data()), value);
        return s;
    }

    // The fixture's members outlive the sets that are local to a test body, so a set can still use
    // the index, the data and the device's files while it is being closed.
    OverrideDevice device;
    TableIndex index;
    TestDataSource data;
    gridtest::RecordingSink sink;
};

} // namespace

// ---- opening ----

TEST_F(OverrideFileTest, NewWritableSetCreatesItsThreeFiles) {
    SetPtr set = Writable("new.ovr");
    ASSERT_TRUE(set->IsLoaded());
    EXPECT_EQ(set->EntryCount(), kGridsPerLevel);
    EXPECT_EQ(set->EndOffset(), kFirstBlock);

    const std::string ovr = device.Read("new.ovr");
    ASSERT_EQ(ovr.size(), OverrideFormat::kHeaderBytes);
    OverrideHeader header = HeaderIn(ovr);
    EXPECT_EQ(header.setValue, 100u);
    EXPECT_EQ(header.levelMask, kLevel);
    EXPECT_EQ(header.recordCount, 0u);
    EXPECT_STREQ(header.setName, "new.ovr");
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(header.mapStrings[i], TestDataSource::kStrings[i]);

    const std::string oix = device.Read("new.oix");
    // An entry is three 32-bit values, 12 bytes, and every grid of the level has one from the
    // start, so an entry's place in the file is its number times 12.
    ASSERT_EQ(oix.size(), kGridsPerLevel * 12);
    for (uint32_t n = 0; n < kGridsPerLevel; ++n) {
        OverrideIndexEntry e = EntryIn(oix, n);
        // An entry without records is marked by the grid ID with all bits set; offset 0 could not
        // be a real block, because the header is there.
        EXPECT_EQ(e.gridId, 0xFFFFFFFFu);
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.count, 0u);
    }
    EXPECT_EQ(device.Read("new.osz"), std::string(kGridsPerLevel * 4, '\0'));
}

TEST_F(OverrideFileTest, SetIsAcceptedForTheInstalledDataWithinItsDays) {
    // A day of 0 means that side has no bound, and both bounds are inclusive: a set whose first
    // and last day are both today loads. Forced reading gets past an expired last day and past
    // foreign map data.
    struct Case {
        const char* what;
        uint32_t firstDay;
        uint32_t lastDay;
        bool otherData;
        bool forceRead;
        bool loaded;
    } cases[] = {
        {"no bounds", 0, 0, false, false, true},
        {"today is the first and the last day", kToday, kToday, false, false, true},
        {"starts tomorrow", kToday + 1, 0, false, false, false},
        {"ended yesterday", 0, kToday - 1, false, false, false},
        {"ended yesterday, forced", 0, kToday - 1, false, true, true},
        {"made for other map data", 0, 0, true, false, false},
        {"made for other map data, forced", 0, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the .ovr file, Store has to make the set anew, so the days and map string
        // patched for the previous case do not carry over.
        std::remove(device.Host("s.ovr").c_str());
        Store({});
        // The first and last day lie next to each other in the header, so one patch of eight bytes
        // sets both.
        Patch("s.ovr", OverrideFormat::kFirstDayAt, U32(c.firstDay) + U32(c.lastDay));
        if (c.otherData) Patch("s.ovr", OverrideFormat::kMapStringsAt, "GRD_XX");
        // Set in every case, also to false, because the value would otherwise stay on from a
        // forced case.
        Config_SetUserBool(OverrideFile::kSettingsSection, OverrideFile::kForceReadKey, c.forceRead);
        EXPECT_EQ(ReadOnly()->IsLoaded(), c.loaded);
    }
}

// An open that fails still returns a set object. It must answer calls harmlessly: applying changes
// no value and appending reports kNotDone.
TEST_F(OverrideFileTest, SetsThatCannotBeOpenedStayUnloaded) {
    struct Case {
        const char* what;
        // Runs after Store has closed a good set, so each case breaks exactly one thing. The
        // missing .ovr is tried read-only because a writable open would create the set. The
        // missing .osz is tried writable because a read-only set can do without that file.
        std::function<void()> spoil;
        bool writable;
    } cases[] = {
        {"no .ovr file (read-only)", [&] { std::remove(device.Host("s.ovr").c_str()); }, false},
        {"header cut short", [&] { device.Write("s.ovr", device.Read("s.ovr").substr(0, 535)); }, false},
        {"no .oix file", [&] { std::remove(device.Host("s.oix").c_str()); }, false},
        {"no .osz file (writable)", [&] { std::remove(device.Host("s.osz").c_str()); }, true},
        {"installed data not set up", [&] { data.ready = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have turned this off, and Store needs it to make the set.
        data.ready = true;
        Store({{{GridOf(1), 0, 5}}});
        c.spoil();
        SetPtr set = c.writable ? Writable() : ReadOnly();
        EXPECT_FALSE(set->IsLoaded());
        EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{0, 0, 0, 0}));
        OverrideRecordList batch;
        Fill(batch, {{GridOf(1), 0, 9}});
        EXPECT_EQ(set->AppendRecords(batch), OverrideFile::kNotDone);
        set.reset();
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
    }
    // Only the data set that could not be set up is logged.
    EXPECT_EQ(sink.logged, std::vector<std::string>{OverrideFile::kLoadFailedMessage});
}

// ---- writing ----

TEST_F(OverrideFileTest, TwoGridBatchIsStoredAsTwoBlocksOfOneGroup) {
    SetPtr set = Writable();
    OverrideRecordList batch;
    Fill(batch, {{GridOf(1), 0, 1}, {GridOf(1), 1, 2}, {GridOf(3), 2, 3}});
    ASSERT_EQ(set->AppendRecords(batch), OverrideFile::kDone);
    // The set took every record over.
    ASSERT_EQ(batch.Count(), 3u);
    // Taken records leave null slots behind and the list keeps its length, so a caller can tell by
    // position which records the set now owns.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(batch.GetAt(i), nullptr);
    set.reset();

    const std::string oix = device.Read("s.oix"), osz = device.Read("s.osz"), ovr = device.Read("s.ovr");
    OverrideIndexEntry one = EntryIn(oix, 1), three = EntryIn(oix, 3);
    EXPECT_EQ(one.gridId, GridOf(1));
    // Grid 1 has two records, 60 bytes, from the first block's offset; grid 3 follows 60 bytes
    // later with 30. Together with the header that makes the file size checked below.
    EXPECT_EQ(one.offset, kFirstBlock);
    EXPECT_EQ(one.count, 2u);
    EXPECT_EQ(three.gridId, GridOf(3));
    EXPECT_EQ(three.offset, kFirstBlock + 2 * kNodeRecordBytes);
    EXPECT_EQ(three.count, 1u);
    EXPECT_EQ(SizeIn(osz, 1), 2 * kNodeRecordBytes);
    EXPECT_EQ(SizeIn(osz, 3), kNodeRecordBytes);
    EXPECT_EQ(SizeIn(osz, 2), 0u);
    OverrideHeader header = HeaderIn(ovr);
    EXPECT_EQ(header.recordCount, 3u);
    // All three records carry group 0 although they belong to two grids: a group number is spent
    // per batch, not per grid, and the header holds the next one to give out.
    EXPECT_EQ(header.nextGroup, 1u);
    ASSERT_EQ(ovr.size(), kFirstBlock + 3 * kNodeRecordBytes);
    for (uint32_t i = 0; i < 3; ++i) {
        const auto* record =
            reinterpret_cast<const uint8_t*>(ovr.data()) + kFirstBlock + i * kNodeRecordBytes;
        EXPECT_EQ(record[0], GridTableId::kNodeCoords);
        // Record IDs count on through the whole set, across grid blocks, while the group stays the
        // same for the batch.
        EXPECT_EQ(LoadU32(record + 2), i) << "ID";
        EXPECT_EQ(LoadU32(record + 6), 0u) << "group";
    }

    SetPtr reread = ReadOnly();
    ASSERT_TRUE(reread->IsLoaded());
    EXPECT_EQ(Applied(*reread, GridOf(1)), (std::vector<int>{1, 2, 0, 0}));
    EXPECT_EQ(Applied(*reread, GridOf(3)), (std::vector<int>{0, 0, 3, 0}));
    EXPECT_EQ(Applied(*reread, GridOf(2)), (std::vector<int>{0, 0, 0, 0}));
    reread.reset();

    // A later batch to the same grid is the next group; the grid's block keeps its stored records.
    set = Writable();
    OverrideRecordList more;
    Fill(more, {{GridOf(1), 3, 4}, {GridOf(1), 0, 9}});
    ASSERT_EQ(set->AppendRecords(more), OverrideFile::kDone);
    // Row 0 was stored as 1 and is now 9, since the later record is applied last; row 1 keeps its
    // 2 from the first batch and row 3 gains the 4.
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{9, 2, 0, 4}));
    EXPECT_EQ(set->Header().recordCount, 5u);
    EXPECT_EQ(set->Header().nextGroup, 2u);
}

TEST_F(OverrideFileTest, RemovedGridsRangeIsReusedByTheNextBlockThatFits) {
    Store({{{GridOf(1), 0, 1}, {GridOf(1), 1, 1}, {GridOf(2), 0, 2}}});
    SetPtr set = Writable();
    const uint32_t end = set->EndOffset();
    EXPECT_EQ(set->RemoveGrid(1), OverrideFile::kDone);
    // The files are read while the set is still open, so the removal must already have reached
    // them and not wait for the close.
    EXPECT_EQ(EntryIn(device.Read("s.oix"), 1).gridId, 0xFFFFFFFFu);
    EXPECT_EQ(EntryIn(device.Read("s.oix"), 1).count, 0u);
    EXPECT_EQ(SizeIn(device.Read("s.osz"), 1), 0u);
    EXPECT_EQ(HeaderIn(device.Read("s.ovr")).recordCount, 1u);
    ASSERT_EQ(set->FreeRanges().Count(), 1u);
    EXPECT_EQ(set->FreeRanges().At(0).offset, kFirstBlock);
    EXPECT_EQ(set->FreeRanges().At(0).size, 2 * kNodeRecordBytes);
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{0, 0, 0, 0}));

    OverrideRecordList batch;
    Fill(batch, {{GridOf(4), 3, 4}});
    ASSERT_EQ(set->AppendRecords(batch), OverrideFile::kDone);
    // The new block needs 30 bytes and the freed range has 60. The block takes the front, the
    // other 30 bytes stay free behind it, and the end offset does not move.
    EXPECT_EQ(EntryIn(device.Read("s.oix"), 4).offset, kFirstBlock);
    EXPECT_EQ(set->EndOffset(), end);
    ASSERT_EQ(set->FreeRanges().Count(), 1u);
    EXPECT_EQ(set->FreeRanges().At(0).offset, kFirstBlock + kNodeRecordBytes);
    EXPECT_EQ(Applied(*set, GridOf(4)), (std::vector<int>{0, 0, 0, 4}));
    EXPECT_EQ(Applied(*set, GridOf(2)), (std::vector<int>{2, 0, 0, 0}));

    EXPECT_EQ(set->RemoveGrid(5), OverrideFile::kDone) << "an entry without records";
    // Entries are numbered from 0, so kGridsPerLevel is the first number outside the index.
    EXPECT_EQ(set->RemoveGrid(kGridsPerLevel), OverrideFile::kNotDone) << "beyond the index";
    EXPECT_EQ(ReadOnly()->RemoveGrid(2), OverrideFile::kNotDone) << "a read-only set";
}

TEST_F(OverrideFileTest, EveryRecordOfABatchMustBeOfTheSetsLevel) {
    Store({{{GridOf(1), 0, 1}}});
    // Taken before the set is opened, so the comparison also shows that opening and refusing write
    // nothing that changes the files.
    const std::string before = device.Read("s.ovr") + device.Read("s.oix") + device.Read("s.osz");
    SetPtr set = Writable();
    OverrideRecordList batch;
    // The first record is valid by itself. It must still be refused with the second, which means
    // the levels are checked for the whole batch before anything is saved.
    Fill(batch, {{GridOf(1), 1, 2}, {GridOf(2, 0, kOtherLevel), 0, 3}});
    EXPECT_EQ(set->AppendRecords(batch), OverrideFile::kNotDone);
    EXPECT_NE(batch.GetAt(0), nullptr) << "nothing was taken";
    EXPECT_NE(batch.GetAt(1), nullptr);
    EXPECT_EQ(device.Read("s.ovr") + device.Read("s.oix") + device.Read("s.osz"), before);
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 0, 0, 0}));
}

// The new block of grid 1 would fit in the range of grid 2's released block joined with grid 1's own:
// were the old block released before the new one is written, a write that fails part-way would have
// destroyed it while the index still names it.
TEST_F(OverrideFileTest, FailedSaveLeavesTheSetAsItWas) {
    struct Case {
        // 70 bytes get through in the second case, two whole records and part of the third, so the
        // new block of 90 bytes is cut in its last record.
        const char* file;
        uint64_t bytesBefore;
    } cases[] = {{".ovr", 0}, {".ovr", 2 * kNodeRecordBytes + 10}, {".oix", 0}, {".osz", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " fails after " + std::to_string(c.bytesBefore) + " bytes");
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
        // Declared before the set, so the set is destroyed first and its closing writes still go
        // through this object.
        FaultyFiles files;
        SetPtr set = Writable();
        OverrideRecordList first;
        Fill(first, {{GridOf(2), 0, 2}, {GridOf(2), 1, 2}, {GridOf(1), 0, 1}, {GridOf(1), 1, 1}});
        ASSERT_EQ(set->AppendRecords(first), OverrideFile::kDone);
        // Grid 2 was stored first, so this frees 60 bytes right in front of grid 1's 60. Grid 1's
        // next block needs 90: too much for the free range alone, but within the 120 of both
        // together.
        ASSERT_EQ(set->RemoveGrid(2), OverrideFile::kDone);
        const std::string oix = device.Read("s.oix"), osz = device.Read("s.osz");
        const uint32_t records = set->Header().recordCount, end = set->EndOffset();
        const uint32_t ranges = set->FreeRanges().Count();

        files.FailWrites(c.file, c.bytesBefore);
        OverrideRecordList more;
        Fill(more, {{GridOf(1), 2, 7}});
        EXPECT_EQ(set->AppendRecords(more), OverrideFile::kNotDone);
        files.Heal();

        EXPECT_EQ(device.Read("s.oix"), oix);
        EXPECT_EQ(device.Read("s.osz"), osz);
        // Only the header's count is compared for the .ovr file, as a failed save may leave bytes
        // of a block there that no index entry names.
        EXPECT_EQ(HeaderIn(device.Read("s.ovr")).recordCount, records);
        EXPECT_EQ(set->Header().recordCount, records);
        EXPECT_EQ(set->EndOffset(), end);
        EXPECT_EQ(set->FreeRanges().Count(), ranges);
        EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 1, 0, 0}));
        EXPECT_TRUE(sink.warnings.empty());

        // The set goes on working.
        OverrideRecordList again;
        Fill(again, {{GridOf(1), 3, 8}});
        EXPECT_EQ(set->AppendRecords(again), OverrideFile::kDone);
        // Row 2 is still 0: the value 7 from the failed batch must not turn up with the next
        // successful save.
        EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 1, 0, 8}));
    }
}

// A batch of two grids whose save fails at the first or at the second grid: the records of every grid
// not saved stay in the caller's batch, whole, and can be stored again once writing works.
TEST_F(OverrideFileTest, RecordsOfAGridThatWasNotSavedStayTheCallers) {
    struct Case {
        // Grids are saved one after the other, each with its block and then the header. In the
        // second case the limit is one record of 30 bytes plus one header, just enough for grid 1.
        uint64_t ovrBytesBefore; // .ovr bytes written before the failure
        std::vector<bool> taken;
    } cases[] = {
        {0, {false, false, false}},
        // Grid 1's block and the header with its raised count get through, grid 2's block does not.
        {kNodeRecordBytes + OverrideFormat::kHeaderBytes, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ovrBytesBefore);
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
        FaultyFiles files;
        SetPtr set = Writable();
        OverrideRecordList batch;
        Fill(batch, {{GridOf(1), 0, 1}, {GridOf(2), 1, 2}, {GridOf(2), 2, 3}});
        files.FailWrites(".ovr", c.ovrBytesBefore);
        EXPECT_EQ(set->AppendRecords(batch), OverrideFile::kNotDone);
        files.Heal();
        OverrideRecordList retry;
        for (uint32_t i = 0; i < batch.Count(); ++i) {
            EXPECT_EQ(batch.GetAt(i) == nullptr, bool(c.taken[i])) << "record " << i;
            if (batch.GetAt(i) == nullptr) continue;
            EXPECT_EQ(batch.GetAt(i)->Index(), i);
            retry.Append(batch.GetAt(i));
            // Clearing the slot moves the record to the retry list, as AppendRecords does with the
            // records it takes; otherwise two lists would hold the same pointer.
            batch.Items()[i] = nullptr;
        }
        EXPECT_EQ(set->AppendRecords(retry), OverrideFile::kDone);
        // In the second case grid 1 is not part of the retry, so its value must come from the save
        // that got through before the failure.
        EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 0, 0, 0}));
        EXPECT_EQ(Applied(*set, GridOf(2)), (std::vector<int>{0, 2, 3, 0}));
    }
}

// The child process stores two batches and ends without closing the set, as a killed program would:
// no destructor runs and nothing held in the C library's buffers reaches the files.
TEST_F(OverrideFileTest, SetDroppedWithoutCloseKeepsEverySavedGrid) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A raw pointer, because nothing in the child may close the set.
        OverrideFile* set =
            OverrideFile::OpenWritable(OverrideDevice::Path("s.ovr").c_str(), "s.ovr", kLevel, index, data);
        OverrideRecordList first, second;
        Fill(first, {{GridOf(1), 0, 1}});
        Fill(second, {{GridOf(2), 1, 2}, {GridOf(1), 2, 3}});
        // The child reports through its exit status. A failed test assertion there would be
        // recorded only in the child's own memory and be lost to the parent.
        const bool stored = set->IsLoaded() && set->AppendRecords(first) && set->AppendRecords(second);
        _exit(stored ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    SetPtr set = ReadOnly();
    ASSERT_TRUE(set->IsLoaded());
    EXPECT_EQ(set->Header().recordCount, 3u);
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 0, 3, 0}));
    EXPECT_EQ(Applied(*set, GridOf(2)), (std::vector<int>{0, 2, 0, 0}));
    set.reset();
    set = Writable();
    OverrideRecordList third;
    Fill(third, {{GridOf(2), 3, 4}});
    ASSERT_EQ(set->AppendRecords(third), OverrideFile::kDone);
    // The two batches of the child used groups 0 and 1 and this one takes 2, so the header now
    // says 3. The spent group therefore has to be in the file after each batch, not only after a
    // close.
    EXPECT_EQ(set->Header().nextGroup, 3u) << "the groups of the lost run are not handed out again";
}

// The order of the writes keeps a set readable only if each step is on the medium before the next
// begins: a write to one file is committed before any other file is written, and a new set's folder is
// committed before its first record is saved (without its .osz name the set could never open again).
TEST_F(OverrideFileTest, EveryStepIsCommittedBeforeTheNextFileIsWritten) {
    FaultyFiles files;
    CommitLog log;
    SetPtr set = Writable();
    ASSERT_TRUE(set->IsLoaded());
    // Files are logged by name and the folder as "ovr", so this event is the commit of the folder
    // and not of s.ovr.
    const auto created = std::find(log.events.begin(), log.events.end(), "commit ovr");
    ASSERT_NE(created, log.events.end()) << "the folder of the new files is committed";
    // The events of creating the set end here; the check below covers only the two saves and the
    // removal.
    const size_t firstSave = log.events.size();
    OverrideRecordList first, second;
    Fill(first, {{GridOf(1), 0, 1}, {GridOf(2), 1, 2}});
    Fill(second, {{GridOf(1), 2, 3}});
    ASSERT_EQ(set->AppendRecords(first), OverrideFile::kDone);
    ASSERT_EQ(set->AppendRecords(second), OverrideFile::kDone);
    ASSERT_EQ(set->RemoveGrid(2), OverrideFile::kDone);
    // Several writes to one file may share a commit. "write s.ovr, write s.ovr, commit s.ovr,
    // write s.oix" passes, while "write s.ovr, write s.oix" fails at the second event.
    std::string pending; // the file written and not yet committed
    for (size_t i = firstSave; i < log.events.size(); ++i) {
        const std::string& e = log.events[i];
        if (e.rfind("write ", 0) == 0) {
            const std::string file = e.substr(6);
            EXPECT_TRUE(pending.empty() || pending == file) << pending << " not committed before " << e;
            pending = file;
        } else if (e == "commit " + pending) {
            pending.clear();
        }
    }
    EXPECT_TRUE(pending.empty()) << pending << " is left uncommitted";
}

// A commit that fails is a failure: a new set whose header or folder never reached the medium is not
// made (its files go), and a set whose last header does not reach it does not close as done.
TEST_F(OverrideFileTest, ACommitThatFailsIsReported) {
    struct Case {
        // "s.ovr" makes the commit of the file fail, "ovr" that of the folder.
        const char* failing;
        bool atCreation;
    } cases[] = {{"s.ovr", true}, {"ovr", true}, {"s.ovr", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.atCreation ? " at creation" : " at closing"));
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
        CommitLog log;
        if (c.atCreation) log.failing = c.failing;
        SetPtr set = Writable();
        if (c.atCreation) {
            EXPECT_FALSE(set->IsLoaded());
            for (const char* name : {"s.ovr", "s.oix", "s.osz"})
                EXPECT_FALSE(std::ifstream(device.Host(name)).good()) << name;
            continue;
        }
        ASSERT_TRUE(set->IsLoaded());
        // Set only after the open has succeeded, so the failure hits the commit made by Close.
        // That commit takes place even though no record was added.
        log.failing = c.failing;
        EXPECT_EQ(set->Close(), OverrideFile::kNotDone);
        log.failing.clear();
        // The failed Close has closed the set all the same: a second call does not try again but
        // finds nothing to do.
        EXPECT_EQ(set->Close(), OverrideFile::kDone) << "a closed set has nothing left to fail";
    }
}

TEST_F(OverrideFileTest, RecordsGoOutThroughTheWriteBuffer) {
    struct Case {
        int32_t settingKB;
        uint32_t records;
        // Writes needed for the block alone. With 1024 bytes, 34 records make 1020 and the buffer
        // is not yet full; the 35th takes it to 1050 and it goes out, leaving 5 of the 40 for a
        // second write.
        int blockWrites;
    } cases[] = {
        {0, 5, 5},   // no buffer: one write per record
        {8, 5, 1},   // the default holds them all
        {-1, 40, 2}, // the absolute value: 1024 bytes take 35 whole records (1050 bytes)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingKB);
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
        Config_SetUserInt(OverrideFile::kSettingsSection, OverrideFile::kBufferWriteSizeKey, c.settingKB);
        FaultyFiles files;
        SetPtr set = Writable();
        std::vector<Change> changes;
        for (uint32_t i = 0; i < c.records; ++i)
            changes.push_back({GridOf(1), i % kNodeRows, uint8_t(i)});
        OverrideRecordList batch;
        Fill(batch, changes);
        // Drops the writes made while creating the set, so that only those of this save are
        // counted.
        files.writes.clear();
        ASSERT_EQ(set->AppendRecords(batch), OverrideFile::kDone);
        // Besides the block: the header with the saved grid and again with the spent group.
        EXPECT_EQ(files.writes[".ovr"], c.blockWrites + 2);
        EXPECT_EQ(device.Read("s.ovr").size(), kFirstBlock + c.records * kNodeRecordBytes);
    }
}

// ---- reading ----

TEST_F(OverrideFileTest, ReadOnlySetWithoutSizeFileMeasuresBlocksByTheNextUsedEntry) {
    // Grid 1's size comes out as grid 4's offset minus its own, 60 bytes. Entries 2 and 3 lie
    // between them without records and must be skipped, since their offset is 0. Grid 4 has no
    // used entry behind it and must still be read.
    Store({{{GridOf(1), 0, 1}, {GridOf(1), 1, 1}, {GridOf(4), 3, 4}}});
    std::remove(device.Host("s.osz").c_str());
    SetPtr set = ReadOnly();
    ASSERT_TRUE(set->IsLoaded());
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(Applied(*set, GridOf(4)), (std::vector<int>{0, 0, 0, 4}));
}

// A writable set places blocks in the order grids arrive, not in entry order; read back as a read-only
// set at the next start it must still find each block's size.
TEST_F(OverrideFileTest, ReadOnlySetTakesBlockSizesFromTheSizeFile) {
    // Grid 4's block comes first and grid 1's lies 30 bytes behind it. Measured by the next used
    // entry, grid 1's size would be minus 30, so only the .osz file gives the right one.
    Store({{{GridOf(4), 3, 4}}, {{GridOf(1), 0, 1}, {GridOf(1), 1, 1}}});
    SetPtr set = ReadOnly();
    ASSERT_TRUE(set->IsLoaded());
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(Applied(*set, GridOf(4)), (std::vector<int>{0, 0, 0, 4}));
}

TEST_F(OverrideFileTest, BlockThatDoesNotReadGivesNoRecords) {
    // Offset of the second record; 10 bytes further is its grid ID.
    const uint32_t second = kFirstBlock + kNodeRecordBytes;
    struct Case {
        const char* what;
        const char* file;
        // For the .osz case, byte 4 is the size of entry 1. A size of 59 instead of 60 leaves the
        // second record one byte short.
        uint32_t at;
        std::string bytes;
        int result;
        // A bad grid ID or a cut record discards the whole block, including the good record before
        // it. A table without a kind only ends the reading: records before it are still applied,
        // and if there are none the result is kNotDone. That case gives no warning.
        std::vector<int> values;
        const char* warning;
    } cases[] = {
        {"second record names no grid",
         "s.ovr",
         second + 10,
         U32(0xFFFFFFFF),
         OverrideFile::kNotDone,
         {0, 0, 0, 0},
         "Bad Override Read in Grid 1073741825 Override Index 1"},
        {"block ends inside the second record",
         "s.osz",
         4,
         U32(2 * kNodeRecordBytes - 1),
         OverrideFile::kNotDone,
         {0, 0, 0, 0},
         "Bad Override Read in Grid 1073741825 Override Index 1"},
        {"second record of a table without a kind",
         "s.ovr",
         second,
         std::string(1, char(3)),
         OverrideFile::kDone,
         {1, 0, 0, 0},
         nullptr},
        {"first record of a table without a kind",
         "s.ovr",
         kFirstBlock,
         std::string(1, char(3)),
         OverrideFile::kNotDone,
         {0, 0, 0, 0},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"s.ovr", "s.oix", "s.osz"})
            std::remove(device.Host(name).c_str());
        sink.warnings.clear();
        Store({{{GridOf(1), 0, 1}, {GridOf(1), 1, 2}}});
        Patch(c.file, c.at, c.bytes);
        SetPtr set = ReadOnly();
        GridRef grid = NodeGrid(GridOf(1));
        // Called directly, not through Applied, because the return value is checked along with the
        // node values.
        EXPECT_EQ(set->ApplyToGrid(*grid.Blob()), c.result);
        EXPECT_EQ(NodeValues(grid), c.values);
        EXPECT_EQ(sink.warnings,
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

// A damaged size is neither read, nor kept with new records, nor handed out again as free room.
TEST_F(OverrideFileTest, SizeThatRunsPastTheFileIsNeverUsed) {
    Store({{{GridOf(1), 0, 1}}});
    Patch("s.osz", 4, U32(0x7FFFFFF0));
    // This read-only set is a temporary and is gone at the end of the statement, before the
    // writable one opens the same files.
    EXPECT_EQ(Applied(*ReadOnly(), GridOf(1)), (std::vector<int>{0, 0, 0, 0}));

    SetPtr set = Writable();
    OverrideRecordList batch;
    Fill(batch, {{GridOf(1), 1, 2}});
    // Adding to a grid means writing its stored records again with the new ones, which is
    // impossible when the old block's size cannot be believed.
    EXPECT_EQ(set->AppendRecords(batch), OverrideFile::kNotDone);
    EXPECT_EQ(set->RemoveGrid(1), OverrideFile::kDone);
    // The entry can be removed, but its range is not released: a later block placed in it could
    // lie past the end of the file.
    EXPECT_EQ(set->FreeRanges().Count(), 0u);
}

// ---- applying ----

TEST_F(OverrideFileTest, RecordsApplyOnlyToTheirOwnLayerInTheOrderAdded) {
    // Both layers of tile 1 share one index entry and one block, so the records are told apart by
    // their full grid ID when applied. Row 1 of layer 0 is set to 8 and then 9, and the last one
    // stays.
    Store({{{GridOf(1, 1), 0, 7}, {GridOf(1, 0), 1, 8}, {GridOf(1, 0), 1, 9}}});
    SetPtr set = ReadOnly();
    EXPECT_EQ(Applied(*set, GridOf(1, 0)), (std::vector<int>{0, 9, 0, 0}));
    EXPECT_EQ(Applied(*set, GridOf(1, 1)), (std::vector<int>{7, 0, 0, 0}));
    GridRef other = NodeGrid(GridOf(1, 0, kOtherLevel));
    EXPECT_EQ(set->ApplyToGrid(*other.Blob()), OverrideFile::kNotDone) << "another level";
}

TEST_F(OverrideFileTest, SameGridAskedTwiceIsReadOnce) {
    Store({{{GridOf(1), 0, 1}, {GridOf(2), 0, 2}}});
    SetPtr set = ReadOnly();
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(Applied(*set, GridOf(1, 2)), (std::vector<int>{0, 0, 0, 0})) << "another layer, same block";
    EXPECT_EQ(Applied(*set, GridOf(1)), (std::vector<int>{1, 0, 0, 0}));
    // The set keeps the last block it read, found by entry and not by layer. The three requests so
    // far cost one read; going to grid 2 and back costs two more, because only one block is kept.
    EXPECT_EQ(set->BlockReads(), 1u);
    Applied(*set, GridOf(2));
    Applied(*set, GridOf(1));
    EXPECT_EQ(set->BlockReads(), 3u);
}

TEST_F(OverrideFileTest, DeleteFilesRemovesAllThree) {
    Store({{{GridOf(1), 0, 1}}});
    SetPtr set = ReadOnly();
    EXPECT_EQ(set->DeleteFiles(), OverrideFile::kDone);
    EXPECT_FALSE(set->IsLoaded());
    for (const char* name : {"s.ovr", "s.oix", "s.osz"})
        EXPECT_EQ(access(device.Host(name).c_str(), F_OK), -1) << name;
}

// ---- the free list ----

TEST(OverrideFreeList, BestFitTakesTheSmallestLeftOverAndTheLowestOffsetOnATie) {
    OverrideFreeList list;
    list.Release(1000, 50);
    list.Release(600, 40);
    list.Release(200, 40);
    list.Release(2000, 100);
    EXPECT_EQ(list.BestFit(40), 0) << "200 and 600 fit exactly; 200 comes first";
    EXPECT_EQ(list.BestFit(45), 2) << "1000 (50)";
    EXPECT_EQ(list.BestFit(60), 3);
    EXPECT_EQ(list.BestFit(101), OverrideFreeList::kNoRange);

    list.TakeFront(3, 30);
    EXPECT_EQ(list.At(3).offset, 2030u);
    EXPECT_EQ(list.At(3).size, 70u);
    // Uses up the range completely, so it leaves the list and the later ones move down by one.
    // Positions from an earlier BestFit are no longer valid after this.
    list.TakeFront(0, 40);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(0).offset, 600u);
}

// A released range is joined to at most one neighbour. Filling the gap 150 to 300 gives 100 (200)
// and 300 (50), which touch but stay two ranges, so a block of 250 bytes would not find room
// there.
TEST(OverrideFreeList, ReleaseJoinsOneNeighbour) {
    struct Case {
        const char* what;
        uint32_t offset, size;
        std::vector<OverrideFreeRange> after;
    } cases[] = {
        {"behind a range", 150, 10, {{100, 60}, {300, 50}}},
        {"in front of a range", 280, 20, {{100, 50}, {280, 70}}},
        {"between, touching both: only the first grows", 150, 150, {{100, 200}, {300, 50}}},
        {"apart from both", 200, 10, {{100, 50}, {200, 10}, {300, 50}}},
        {"after all", 500, 10, {{100, 50}, {300, 50}, {500, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverrideFreeList list;
        list.Release(100, 50);
        list.Release(300, 50);
        list.Release(c.offset, c.size);
        ASSERT_EQ(list.Count(), c.after.size());
        for (uint32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.At(i).offset, c.after[i].offset);
            EXPECT_EQ(list.At(i).size, c.after[i].size);
        }
    }
}
