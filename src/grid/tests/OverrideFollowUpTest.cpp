/*
 * Applies single adds and deletes to small grids and checks that whatever refers to the changed
 * table is corrected too: row numbers, byte offsets, link numbers and the tables that run parallel
 * to the links. The tests build a grid, apply a record from Make to its blob, and read columns
 * back through Column or Keys to compare them with values worked out by hand. The helpers work on
 * raw bytes, so a field has to be read at the offset at which it was written. The two tests on
 * byte offsets apply an add and then the matching delete to the same blob, so their second half
 * depends on the state left by the first.
 */
#include "grid/ovrdfile/OverrideFollowUp.h"

#include <gtest/gtest.h>

#include <memory>

#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/MonumentRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "grid/TurnDataRecord.h"
#include "grid/ovrdfile/TextOverrideRecord.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;
using Id = GridTableId;

namespace {

constexpr uint32_t kGrid = 0x10000042;
// References stamped with this id use another grid's link numbers, so a change to kGrid must leave
// them alone even where the number matches.
constexpr uint32_t kOtherGrid = 0x10000043;

// Records from CreateOverrideRecord are released with HeapDelete, so a unique_ptr with its default
// delete would not match how they were made.
struct RecordDeleter {
    void operator()(OverrideRecord* record) const { HeapDelete(record); }
};
using Record = std::unique_ptr<OverrideRecord, RecordDeleter>;

// The record gets no data or text here. A delete of a fixed-length row needs none, and an add made
// this way inserts what a new record starts with; tests that care about the contents call SetData
// or SetText before Apply.
Record Make(uint32_t tableId, uint8_t action, uint32_t index) {
    Record record(CreateOverrideRecord(tableId));
    record->SetAction(action);
    record->SetIndex(index);
    record->SetGridId(kGrid);
    return record;
}

// A width other than 1 or 2 is read as four bytes. Row and offset are not checked, so callers stay
// below Count and inside the record.
uint32_t Field(const GridTable& table, uint32_t row, uint32_t offset, uint32_t width) {
    const uint8_t* p = table.RecordAt(row) + offset;
    return width == 1 ? p[0] : width == 2 ? LoadU16(p) : LoadU32(p);
}

// Values are widened to 32 bits so that fields of all three widths compare against the same vector
// type. Reading a wider field with width 1 gives just its first byte, which is enough for the
// tests that tag rows.
std::vector<uint32_t> Column(GridBlob& blob, uint32_t tableId, uint32_t offset, uint32_t width) {
    const GridTable& table = *blob.GetTable(tableId);
    std::vector<uint32_t> values;
    for (uint32_t row = 0; row < table.Count(); ++row)
        values.push_back(Field(table, row, offset, width));
    return values;
}

// Records of a table whose field holds the given values; a keyed table gets keys 0, 1, 2 ...
int AppendWithField(GridBlobBuilder& builder, uint32_t tableId, uint32_t offset, uint32_t width,
                    const std::vector<uint32_t>& values) {
    const uint32_t length = GridSchema::RecordLength(tableId);
    for (uint32_t i = 0; i < values.size(); ++i) {
        // Records start as zeros, so just the key and the field under test carry a value. The key
        // is stored first, which means that a field at offset 0 of a keyed table would replace it.
        Bytes record(length, 0);
        if (GridSchema::IsKeyed(tableId)) StoreU16(record.data(), uint16_t(i));
        uint8_t* p = record.data() + offset;
        if (width == 1)
            p[0] = uint8_t(values[i]);
        else if (width == 2)
            StoreU16(p, uint16_t(values[i]));
        else
            StoreU32(p, values[i]);
        // The first refused append ends the loop; records appended before it stay in the builder.
        if (!builder.AppendRecords(tableId, record.data(), 1)) return 0;
    }
    return 1;
}

} // namespace

// Records that point into a changed table by row number move with it: those at or above the changed
// row, by one.
TEST(OverrideFollowUp, RowReferencesMoveWithTheirTable) {
    // The row at index in the changed table is added or deleted; before and after list, row by
    // row, the field found at offset in the referencing table.
    struct Case {
        const char* what;
        uint32_t changed;
        uint8_t action;
        uint32_t index;
        uint32_t referencing;
        uint32_t offset;
        uint32_t width;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    // A delete at 1 turns {0, 1, 2} into {0, 0, 1}: a reference to the deleted row itself also
    // drops by one and ends on the row before it. When row 0 goes there is no such row, and a
    // two-byte 0 wraps to 0xFFFF. An add at 2 turns {1, 2, 3} into {1, 3, 4}, so the reference to
    // the row that stood at 2 follows it to 3. In Lane Connectivity references 0xFFFF already
    // means none and must not be counted down.
    const Case cases[] = {
        {"Node Coords delete: from nodes",
         Id::kNodeCoords,
         kOverrideDelete,
         0,
         Id::kLinkBase,
         0,
         2,
         {0, 1, 5},
         {0xFFFF, 0, 4}},
        {"Node Coords delete: to nodes",
         Id::kNodeCoords,
         kOverrideDelete,
         2,
         Id::kLinkBase,
         2,
         2,
         {1, 2, 3},
         {1, 1, 2}},
        {"Node Coords add moves nothing",
         Id::kNodeCoords,
         kOverrideAdd,
         0,
         Id::kLinkBase,
         0,
         2,
         {0, 1},
         {0, 1}},
        {"Shape Points add", Id::kShapePoints, kOverrideAdd, 2, Id::kLinkShape, 4, 4, {1, 2, 3}, {1, 3, 4}},
        {"Shape Points delete",
         Id::kShapePoints,
         kOverrideDelete,
         2,
         Id::kLinkShape,
         4,
         4,
         {1, 2, 3},
         {1, 1, 2}},
        {"Restriction Time delete: SpecRestr",
         Id::kRestrictionTime,
         kOverrideDelete,
         1,
         Id::kSpecRestr,
         6,
         2,
         {0, 1, 2},
         {0, 0, 1}},
        {"Restriction Time delete: Turn Data",
         Id::kRestrictionTime,
         kOverrideDelete,
         1,
         Id::kTurnData,
         10,
         1,
         {0, 1, 2},
         {0, 0, 1}},
        {"Name Info add", Id::kNameInfo, kOverrideAdd, 1, Id::kLinkInfo, 0, 2, {0, 1, 2}, {0, 2, 3}},
        {"Name Info delete", Id::kNameInfo, kOverrideDelete, 1, Id::kLinkInfo, 0, 2, {0, 1, 2}, {0, 0, 1}},
        {"Route Num delete: second route",
         Id::kRouteNum,
         kOverrideDelete,
         1,
         Id::kLinkRouteNum,
         4,
         2,
         {0, 1, 2},
         {0, 0, 1}},
        {"Route Num delete: third route",
         Id::kRouteNum,
         kOverrideDelete,
         1,
         Id::kLinkRouteNum,
         6,
         2,
         {0, 2},
         {0, 1}},
        {"Postal Code delete: first side",
         Id::kPostalCode,
         kOverrideDelete,
         1,
         Id::kLinkJurisdiction,
         2,
         1,
         {0, 1, 2},
         {0, 0, 1}},
        {"Postal Code delete: second side stays",
         Id::kPostalCode,
         kOverrideDelete,
         1,
         Id::kLinkJurisdiction,
         3,
         1,
         {0, 1, 2},
         {0, 1, 2}},
        {"SpecRestr delete",
         Id::kSpecRestr,
         kOverrideDelete,
         1,
         Id::kLinkSpecialRestr,
         2,
         1,
         {0, 1, 3},
         {0, 0, 2}},
        {"Lane Connectivity add, none stays",
         Id::kLaneConnectivity,
         kOverrideAdd,
         1,
         Id::kLinkLaneAssist,
         4,
         2,
         {0, 1, 0xFFFF},
         {0, 2, 0xFFFF}},
        {"Lane Connectivity delete",
         Id::kLaneConnectivity,
         kOverrideDelete,
         1,
         Id::kLinkLaneAssist,
         4,
         2,
         {0, 2, 0xFFFF},
         {0, 1, 0xFFFF}},
        {"Weight Per Axle delete",
         Id::kWeightPerAxle,
         kOverrideDelete,
         0,
         Id::kLinkTruck,
         8,
         2,
         {0, 3},
         {0xFFFF, 2}},
    };
    // Apply changes the blob in place, so each case builds its own grid.
    for (const Case& c : cases) {
        GridBlobBuilder builder(kGrid);
        // Four zeroed rows cover every index used above, the largest being 2. References may name
        // rows beyond them, like the 5 in the first case, since what is checked is the arithmetic
        // on the stored number.
        ASSERT_TRUE(
            builder.AppendRecords(c.changed, Bytes(GridSchema::RecordLength(c.changed) * 4).data(), 4));
        ASSERT_TRUE(AppendWithField(builder, c.referencing, c.offset, c.width, c.before));
        GridRef ref = Build(builder);
        Record record = Make(c.changed, c.action, c.index);
        ASSERT_TRUE(record->Apply(*ref.Blob())) << c.what;
        EXPECT_EQ(Column(*ref.Blob(), c.referencing, c.offset, c.width), c.after) << c.what;
    }
}

// Name offsets below 0x800000 point into the grid's own byte table and move by the entry's length;
// from 0x800000 on they point into the global file and stay, as do the language bits above them.
TEST(OverrideFollowUp, NameOffsetsMoveByTheEntryLength) {
    // Offset 2 lies before the new entry and stays. Offset 3 is the insertion place itself and has
    // to move, because the bytes it named now start behind the entry.
    constexpr uint32_t kAt = 3;
    // The low 24 bits decide: 0x85000002 is offset 2, while 0x858000FF is 0x8000FF and so already
    // global. 0x00800000 is the first global value and guards the boundary.
    const std::vector<uint32_t> before = {0x85000002, 0x85000003, 0x00000006, 0x00800000, 0x858000FF};
    struct Case {
        uint32_t changed;
        uint32_t offset;
        uint32_t entryLength;
    };
    // The entry is the four letters plus the bytes stored with them, five for a street name and
    // one for a phoneme, giving 9 and 5.
    for (Case c : {Case{Id::kStreetNames, NameInfoRecord::kNameAt, 4 + 5},
                   Case{Id::kPhonemeNames, NameInfoRecord::kPhonemeAt, 4 + 1}}) {
        GridBlobBuilder builder(kGrid);
        builder.AppendBytes(c.changed, Bytes(8, 'n').data(), 8);
        AppendWithField(builder, Id::kNameInfo, c.offset, 4, before);
        GridRef ref = Build(builder);
        Record add = Make(c.changed, kOverrideAdd, kAt);
        const uint8_t text[] = {'R', 'o', 'm', 'a'};
        static_cast<TextOverrideRecord&>(*add).SetText(text, 4);
        ASSERT_TRUE(add->Apply(*ref.Blob()));
        EXPECT_EQ(ref.Blob()->GetTable(c.changed)->Count(), 8 + c.entryLength);
        // With a street name of 9 bytes 0x85000003 becomes 0x8500000C and 6 becomes 15; the top
        // byte is carried over unchanged.
        EXPECT_EQ(Column(*ref.Blob(), Id::kNameInfo, c.offset, 4),
                  (std::vector<uint32_t>{0x85000002, 0x85000003 + c.entryLength, 0x00000006 + c.entryLength,
                                         0x00800000, 0x858000FF}));
        // The same record is turned into a delete because the number of bytes to remove comes from
        // its own text. Offsets 12 and 15 of the street name case then return to 3 and 6.
        add->SetAction(kOverrideDelete);
        ASSERT_TRUE(add->Apply(*ref.Blob()));
        EXPECT_EQ(Column(*ref.Blob(), Id::kNameInfo, c.offset, 4), before);
        EXPECT_EQ(TableBytes(*ref.Blob()->GetTable(c.changed)), Bytes(8, 'n'));
    }
}

// A signpost entry with flag 0 carries a lead byte: it is inserted, removed and counted with it, so the
// offsets behind it come back where they were.
TEST(OverrideFollowUp, SignPostEntriesUseTheLengthTheyWrite) {
    for (uint8_t flag : {0, 1}) {
        // Three letters and four further bytes make 7 with the lead byte, 6 without it.
        const uint32_t entryLength = flag == 0 ? 3 + 4 : 3 + 3;
        GridBlobBuilder builder(kGrid);
        builder.AppendBytes(Id::kSignPostDescription, Bytes(6, 's').data(), 6);
        AppendWithField(builder, Id::kLinkSignPost, LinkSignPostRecord::kDescriptionOffsetAt, 4,
                        {1, 2, 0xFFFFFFFF});
        GridRef ref = Build(builder);
        Record record = Make(Id::kSignPostDescription, kOverrideAdd, 2);
        auto& text = static_cast<SignPostTextOverrideRecord&>(*record);
        const uint8_t letters[] = {'A', '8', 'N'};
        text.SetText(letters, 3);
        // The flag itself does not appear in the table entry; it decides whether 0x77 is written
        // in front of 0x10 and 0x20.
        text.SetFields(flag, 0x77, 0x10, 0x20);
        ASSERT_TRUE(record->Apply(*ref.Blob()));
        const Bytes entry =
            flag == 0 ? Bytes{0x77, 0x10, 0x20, 3, 'A', '8', 'N'} : Bytes{0x10, 0x20, 3, 'A', '8', 'N'};
        Bytes expected = {'s', 's'};
        expected.insert(expected.end(), entry.begin(), entry.end());
        expected.insert(expected.end(), 4, 's');
        EXPECT_EQ(TableBytes(*ref.Blob()->GetTable(Id::kSignPostDescription)), expected) << int(flag);
        // Offset 2 is the insertion place and becomes 9 with flag 0 or 8 with flag 1. 0xFFFFFFFF
        // names no entry, and shifting it would turn it into a small, valid-looking offset.
        EXPECT_EQ(Column(*ref.Blob(), Id::kLinkSignPost, LinkSignPostRecord::kDescriptionOffsetAt, 4),
                  (std::vector<uint32_t>{1, 2 + entryLength, 0xFFFFFFFF}));

        // Add and delete must agree on the length. Were 7 bytes inserted but 6 removed, a byte of
        // the entry would remain and the offset would come back as 3 instead of 2.
        record->SetAction(kOverrideDelete);
        ASSERT_TRUE(record->Apply(*ref.Blob()));
        EXPECT_EQ(TableBytes(*ref.Blob()->GetTable(Id::kSignPostDescription)), Bytes(6, 's')) << int(flag);
        EXPECT_EQ(Column(*ref.Blob(), Id::kLinkSignPost, LinkSignPostRecord::kDescriptionOffsetAt, 4),
                  (std::vector<uint32_t>{1, 2, 0xFFFFFFFF}));
    }
}

namespace {

constexpr uint16_t kNone = kNoLink;

// Four links with per-link tables, keyed tables and every kind of link reference, some into another
// grid, one already naming no link.
GridRef LinkGrid() {
    GridBlobBuilder b(kGrid);
    for (uint16_t i = 0; i < 4; ++i) {
        // Link i runs from node i to node i + 1, so the first field still tells which link a row
        // belonged to after rows have moved.
        b.Append(LinkBaseRecord{i, uint16_t(i + 1), 0x30, 0x18});
        // Rows of the parallel tables are tagged 10 to 13 by link, so a row that ends up beside
        // the wrong link shows in its first byte.
        const uint8_t perLink[16] = {uint8_t(10 + i), uint8_t(10 + i), uint8_t(10 + i), uint8_t(10 + i),
                                     uint8_t(10 + i), uint8_t(10 + i), uint8_t(10 + i), uint8_t(10 + i)};
        b.AppendRecords(Id::kLinkJurisdiction, perLink, 1);
        b.AppendRecords(Id::kLinkInfo, perLink, 1);
        b.AppendRecords(Id::kLinkAngle, perLink, 1);
        b.AppendRecords(Id::kLinkTiger, perLink, 1);
    }
    // Link 1 has a routing record but no shape record. Deleting it thus covers both cases: a keyed
    // record that must go, and a table where just the later keys move.
    AppendKeyed(b, Id::kLinkRouting, {0, 1, 3});
    AppendKeyed(b, Id::kLinkShape, {2, 3});
    b.Append(SignPostConnectivityRecord{1, 2, kGrid});
    // The grid id governs the second link only: 3 is a link of this grid and is renumbered, while
    // 1 counts in kOtherGrid and stays.
    b.Append(SignPostConnectivityRecord{3, 1, kOtherGrid});
    b.Append(SignPostConnectivityRecord{2, 3, kGrid});
    b.Append(SignPostConnectivityRecord{int16_t(kNone), kNone, kGrid});
    b.Append(LaneConnectivityRecord{1, 1, 3, kGrid});
    // Same link number as the row before but in the other grid, so a renumbering that ignored the
    // grid id would change both.
    b.Append(LaneConnectivityRecord{1, 1, 3, kOtherGrid});
    b.Append(LaneConnectivityRecord{1, 1, 1, kGrid});
    MonumentRecord monument{};
    for (auto [link, grid] : {std::pair{3, kGrid}, std::pair{3, kOtherGrid}, std::pair{1, kGrid}}) {
        monument.link = uint16_t(link);
        monument.grid = grid;
        b.Append(monument);
    }
    // The second value holds a link number in its low 12 bits and four separate bits above: 0x1002
    // is link 2 with a 1 above it.
    b.Append(TurnDataRecord{3, 0x1002, kGrid, 0x313F, 0, 0});
    b.Append(TurnDataRecord{0, 0x0001, kOtherGrid, 0x313F, 0, 0});
    b.Append(TurnDataRecord{1, 0x0003, kGrid, 0x313F, 0, 0});
    b.Append(TurnDataRecord{2, 0x2001, kGrid, 0x313F, 0, 0});
    return Build(b);
}

// The key of a keyed record is its first two bytes.
std::vector<uint32_t> Keys(GridBlob& blob, uint32_t tableId) {
    return Column(blob, tableId, 0, 2);
}

} // namespace

TEST(OverrideFollowUp, LinkDeleteRenumbersAndInvalidatesTheLinksReferences) {
    GridRef ref = LinkGrid();
    GridBlob& blob = *ref.Blob();
    Record remove = Make(Id::kLinkBase, kOverrideDelete, 1);
    ASSERT_TRUE(remove->Apply(blob));

    // Link Base shows its from nodes 0, 2, 3 and the other tables their tags 10, 12, 13: all five
    // lose the row of link 1 together, which keeps row n of each describing link n.
    for (uint32_t id : {Id::kLinkBase, Id::kLinkJurisdiction, Id::kLinkInfo, Id::kLinkAngle, Id::kLinkTiger})
        EXPECT_EQ(Column(blob, id, 0, 1),
                  (std::vector<uint32_t>{id == Id::kLinkBase ? 0u : 10u, id == Id::kLinkBase ? 2u : 12u,
                                         id == Id::kLinkBase ? 3u : 13u}))
            << id;
    EXPECT_EQ(Keys(blob, Id::kLinkRouting), (std::vector<uint32_t>{0, 2}));
    // Key 3 was in row 2 before. Lookup by key has to find it as key 2 in row 1, so changing the
    // stored keys alone would not do.
    EXPECT_EQ(blob.GetTable(Id::kLinkRouting)->RowOfKey(2), 1) << "maps rebuilt";
    EXPECT_EQ(Keys(blob, Id::kLinkShape), (std::vector<uint32_t>{1, 2}))
        << "no record of link 1, keys still move";
    // Row by row over both columns, (1, 2) becomes (none, 1), (3, 1) becomes (2, 1) because its
    // second link is in the other grid, and (2, 3) becomes (1, 2).
    EXPECT_EQ(Column(blob, Id::kSignPostConnectivity, 0, 2), (std::vector<uint32_t>{kNone, 2, 1, kNone}));
    EXPECT_EQ(Column(blob, Id::kSignPostConnectivity, 2, 2), (std::vector<uint32_t>{1, 1, 2, kNone}));
    EXPECT_EQ(Column(blob, Id::kLaneConnectivity, 2, 2), (std::vector<uint32_t>{2, 3, kNone}));
    EXPECT_EQ(Column(blob, Id::kMonument, 8, 2), (std::vector<uint32_t>{2, 3, kNone}));
    EXPECT_EQ(Column(blob, Id::kTurnData, 0, 2), (std::vector<uint32_t>{2, 0, kNone, 1}));
    // A deleted link leaves all ones in the low 12 bits and keeps the four bits above, so 0x2001
    // becomes 0x2FFF. 0x1002 only counts down to 0x1001.
    EXPECT_EQ(Column(blob, Id::kTurnData, 2, 2), (std::vector<uint32_t>{0x1001, 0x0001, 0x0002, 0x2FFF}));
}

TEST(OverrideFollowUp, LinkAddInTheMiddleRenumbersWhatComesAfter) {
    GridRef ref = LinkGrid();
    GridBlob& blob = *ref.Blob();
    Record add = Make(Id::kLinkBase, kOverrideAdd, 1);
    // No other link starts at node 7, so the inserted row can be told from the ones that moved.
    const LinkBaseRecord link{7, 8, 0x30, 0x18};
    uint8_t bytes[6];
    link.Write(bytes);
    add->SetData(bytes, 6);
    ASSERT_TRUE(add->Apply(blob));

    EXPECT_EQ(Column(blob, Id::kLinkBase, 0, 2), (std::vector<uint32_t>{0, 7, 1, 2, 3}));
    // The new link gets a zeroed row in each parallel table. Without it the rows tagged 11 to 13
    // would sit one link too low.
    for (uint32_t id : {Id::kLinkJurisdiction, Id::kLinkInfo, Id::kLinkAngle, Id::kLinkTiger})
        EXPECT_EQ(Column(blob, id, 0, 1), (std::vector<uint32_t>{10, 0, 11, 12, 13})) << id;
    EXPECT_EQ(Keys(blob, Id::kLinkRouting), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(blob.GetTable(Id::kLinkRouting)->RowOfKey(4), 2);
    EXPECT_EQ(blob.GetTable(Id::kLinkRouting)->RowOfKey(1), -1) << "the new link has no record";
    EXPECT_EQ(Keys(blob, Id::kLinkShape), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(Column(blob, Id::kSignPostConnectivity, 0, 2), (std::vector<uint32_t>{2, 4, 3, kNone}));
    EXPECT_EQ(Column(blob, Id::kSignPostConnectivity, 2, 2), (std::vector<uint32_t>{3, 1, 4, kNone}));
    EXPECT_EQ(Column(blob, Id::kLaneConnectivity, 2, 2), (std::vector<uint32_t>{4, 3, 2}));
    EXPECT_EQ(Column(blob, Id::kMonument, 8, 2), (std::vector<uint32_t>{4, 3, 2}));
    EXPECT_EQ(Column(blob, Id::kTurnData, 0, 2), (std::vector<uint32_t>{4, 0, 2, 3}));
    // An add leaves no reference without a link: those to link 1 or above in this grid go up by
    // one and keep their upper four bits, as 0x2001 becomes 0x2002.
    EXPECT_EQ(Column(blob, Id::kTurnData, 2, 2), (std::vector<uint32_t>{0x1003, 0x0001, 0x0004, 0x2002}));
}

TEST(OverrideFollowUp, LinkAddAtTheEndRenumbersNothing) {
    GridRef ref = LinkGrid();
    GridBlob& blob = *ref.Blob();
    // Both columns are copied before the add, because Apply works on this same blob.
    const std::vector<uint32_t> turns = Column(blob, Id::kTurnData, 2, 2);
    const std::vector<uint32_t> routing = Keys(blob, Id::kLinkRouting);
    // Index 4 equals the link count, the highest place an add accepts, and no reference in the
    // grid reaches it.
    Record add = Make(Id::kLinkBase, kOverrideAdd, 4);
    ASSERT_TRUE(add->Apply(blob));
    EXPECT_EQ(blob.GetTable(Id::kLinkBase)->Count(), 5u);
    // The parallel tables still grow by a zeroed row, although no number changes, to keep one row
    // for each link.
    EXPECT_EQ(Column(blob, Id::kLinkAngle, 0, 1), (std::vector<uint32_t>{10, 11, 12, 13, 0}));
    EXPECT_EQ(blob.GetTable(Id::kLinkTiger)->Count(), 5u);
    EXPECT_EQ(Column(blob, Id::kTurnData, 2, 2), turns);
    EXPECT_EQ(Keys(blob, Id::kLinkRouting), routing);
}

TEST(OverrideFollowUp, CascadeStopsWhereAParallelTableIsMissing) {
    GridBlobBuilder builder(kGrid);
    builder.Append(LinkBaseRecord{0, 1, 0x30, 0x18});
    builder.Append(LinkBaseRecord{1, 2, 0x30, 0x18});
    builder.AppendRecords(Id::kLinkJurisdiction, Bytes(8).data(), 2);
    GridRef ref = Build(builder);
    Record remove = Make(Id::kLinkBase, kOverrideDelete, 0);
    // The delete has already gone through Link Base and Link Jurisdiction when it fails at Link
    // Info, and those steps are not undone: both tables have dropped from two rows to one. A false
    // result therefore does not mean that the grid is unchanged.
    EXPECT_FALSE(remove->Apply(*ref.Blob())) << "Link Info is not there to delete from";
    EXPECT_EQ(ref.Blob()->GetTable(Id::kLinkBase)->Count(), 1u);
    EXPECT_EQ(ref.Blob()->GetTable(Id::kLinkJurisdiction)->Count(), 1u);
}
