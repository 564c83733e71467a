/*
 * Follows override records through creation for a table id, storage as bytes and back, and
 * application to a grid. The storage tests use Fill to give a record contents that suit its form
 * and Stored to turn it into bytes, which a second record of the same table then reads. The table
 * of limits applies each record to a newly built SmallGrid, so the count left behind is the effect
 * of that record alone. An index means different things by kind: a link or row number, a key, or a
 * byte offset into a text table.
 */
#include "grid/ovrdfile/OverrideRecord.h"

#include <gtest/gtest.h>

#include <memory>

#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/ovrdfile/OverrideKinds.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "grid/ovrdfile/TextOverrideRecord.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

namespace {

constexpr uint32_t kGrid = 0x50000123;

struct RecordDeleter {
    void operator()(OverrideRecord* record) const { HeapDelete(record); }
};
using Record = std::unique_ptr<OverrideRecord, RecordDeleter>;

Record Make(uint32_t tableId, uint8_t action, uint32_t index) {
    Record record(CreateOverrideRecord(tableId));
    // EXPECT is used because the fatal ASSERT macros of GoogleTest need a function that returns
    // void; the early return then keeps a null record from being used here.
    EXPECT_NE(record, nullptr) << tableId;
    if (!record) return record;
    record->SetAction(action);
    record->SetIndex(index);
    record->SetGridId(kGrid);
    return record;
}

// Sizes the buffer with StoredSize and expects Write to report exactly that many bytes, so each
// caller also checks that the two agree.
Bytes Stored(const OverrideRecord& record) {
    Bytes out(record.StoredSize());
    EXPECT_EQ(record.Write(out.data(), uint32_t(out.size()), 0), int64_t(out.size()));
    return out;
}

// Gives a record of any kind distinct contents: data bytes, or a text and its fields.
void Fill(OverrideRecord& record, uint8_t seed) {
    // Forms other than text have a fixed DataLength and take exactly that many bytes, here
    // counting up from the seed so that a shifted or swapped byte shows.
    if (record.Kind().form != OverrideForm::kText) {
        Bytes data(record.DataLength());
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(seed + i);
        // A keyed record carries its key in the first two data bytes as well. It is set to the low
        // 16 bits of the index, so that data and index name the same key.
        if (record.Kind().form == OverrideForm::kKeyed) StoreU16(data.data(), uint16_t(record.Index()));
        ASSERT_TRUE(record.SetData(data.data(), uint32_t(data.size())));
        return;
    }
    auto& text = static_cast<TextOverrideRecord&>(record);
    const uint8_t letters[] = {'M', 'a', 'i', 'n', uint8_t(seed)};
    ASSERT_TRUE(text.SetText(letters, sizeof letters));
    // These two text kinds store fields besides the text, and a test that left them unset could
    // miss their loss on the way through storage.
    if (record.TableId() == GridTableId::kStreetNames)
        static_cast<StreetNameOverrideRecord&>(record).SetValue(0xA1B2C3D4);
    if (record.TableId() == GridTableId::kSignPostDescription)
        static_cast<SignPostTextOverrideRecord&>(record).SetFields(0, 0x11, 0x22, 0x33);
}

// Works out the size independently of StoredSize. The header with its index takes 18 bytes, and
// keyed and link kinds add four for the second index: 12 data bytes of a keyed kind make 34.
uint32_t ExpectedStoredSize(const OverrideKind& kind, uint32_t textLength) {
    switch (kind.form) {
    case OverrideForm::kKeyed:
    case OverrideForm::kLink:
        return kind.dataLength + 22;
    case OverrideForm::kIndexed:
    case OverrideForm::kNeverApplied:
        return kind.dataLength + 18;
    case OverrideForm::kText:
        break;
    }
    // A phoneme record has its length byte at 22 and the text from 23 on. The other text kinds
    // hold four more bytes before the length, which moves the text to 27.
    return (kind.tableId == GridTableId::kPhonemeNames ? 23 : 27) + textLength;
}

} // namespace

TEST(OverrideRecordKinds, EveryOverriddenTableHasAKind) {
    uint32_t count = 0;
    const OverrideKind* kinds = OverrideKinds(&count);
    EXPECT_EQ(count, 32u);
    // The lookup and the factory must agree on every id, including those that have no kind, for
    // which the factory returns null.
    for (uint32_t id = 0; id < 64; ++id) {
        const bool listed = FindOverrideKind(id) != nullptr;
        Record record(CreateOverrideRecord(id));
        EXPECT_EQ(record != nullptr, listed) << id;
    }
    for (uint32_t id : {3u, 25u, 27u, 30u, 32u, 33u, 39u, 40u, 41u, 43u, 56u, 58u})
        EXPECT_EQ(FindOverrideKind(id), nullptr) << id;
    for (uint32_t i = 0; i < count; ++i) {
        // Text kinds have no fixed data length to compare, and Viaducts is exempt from matching
        // the schema's record length.
        if (kinds[i].form == OverrideForm::kText || kinds[i].tableId == GridTableId::kViaducts) continue;
        EXPECT_EQ(kinds[i].dataLength, GridSchema::RecordLength(kinds[i].tableId)) << int(kinds[i].tableId);
    }
}

TEST(OverrideRecordKinds, NewRecordsStartUnset) {
    Record signPost(CreateOverrideRecord(GridTableId::kLinkSignPost));
    EXPECT_EQ(signPost->Action(), kOverrideVoid);
    EXPECT_EQ(signPost->Id(), OverrideRecord::kUnset);
    EXPECT_EQ(signPost->GridId(), OverrideRecord::kUnset);
    // A new record does not start as plain zeros: the fields at 2 and 8 are all ones. An add
    // without SetData would put these bytes into the table.
    EXPECT_EQ(Bytes(signPost->GetData(), signPost->GetData() + 12),
              Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    Record names(CreateOverrideRecord(GridTableId::kStreetNames));
    EXPECT_EQ(names->GetData(), nullptr);
    EXPECT_FALSE(names->SetData(Bytes(5).data(), 5)) << "text kinds take a text";
    EXPECT_FALSE(signPost->SetData(Bytes(11).data(), 11)) << "a fixed kind takes exactly its length";
}

// Every kind writes what it reads: header, index, data, text and text fields.
TEST(OverrideRecordStorage, EveryKindRoundTrips) {
    uint32_t count = 0;
    const OverrideKind* kinds = OverrideKinds(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = kinds[i].tableId;
        // The index is larger than 16 bits, so storing it in two bytes would be noticed. Adding i
        // to the index, id and group keeps the kinds distinct and exposes fields that are mixed
        // up.
        Record original = Make(id, kOverrideAdd, 0x00010203 + i);
        original->SetId(7 + i);
        original->SetGroup(40 + i);
        Fill(*original, uint8_t(i));
        const Bytes stored = Stored(*original);
        EXPECT_EQ(stored.size(), ExpectedStoredSize(kinds[i], original->DataLength())) << id;
        EXPECT_EQ(stored[0], id);
        EXPECT_EQ(LoadU32(stored.data() + 10), kGrid);

        Record copy(CreateOverrideRecord(id));
        const uint8_t* cursor = stored.data();
        uint32_t remaining = uint32_t(stored.size());
        ASSERT_TRUE(copy->Read(&cursor, &remaining)) << id;
        // Read has to consume the whole record, since whatever follows it in a longer buffer
        // starts where the cursor stops.
        EXPECT_EQ(remaining, 0u) << id;
        EXPECT_EQ(copy->Action(), kOverrideAdd);
        EXPECT_EQ(copy->Id(), 7 + i);
        EXPECT_EQ(copy->Group(), 40 + i);
        EXPECT_EQ(copy->GridId(), kGrid);
        EXPECT_EQ(copy->Index(), 0x00010203 + i);
        EXPECT_EQ(Bytes(copy->GetData(), copy->GetData() + copy->DataLength()),
                  Bytes(original->GetData(), original->GetData() + original->DataLength()))
            << id;
        // Storing the copy again also covers the text fields, which the comparisons above do not
        // look at.
        EXPECT_EQ(Stored(*copy), stored) << id;
    }
}

// Keyed and link kinds store their index again behind the header; the payload's value is the one read.
TEST(OverrideRecordStorage, PayloadIndexReplacesTheHeaders) {
    Record truck = Make(GridTableId::kLinkTruck, kOverrideModify, 5);
    Bytes stored = Stored(*truck);
    // Offset 14 is the header's index, now 99. The second one, at 18, still holds 5 and has to
    // win.
    StoreU32(stored.data() + 14, 99);
    Record copy(CreateOverrideRecord(GridTableId::kLinkTruck));
    const uint8_t* cursor = stored.data();
    uint32_t remaining = uint32_t(stored.size());
    ASSERT_TRUE(copy->Read(&cursor, &remaining));
    EXPECT_EQ(copy->Index(), 5u);
}

TEST(OverrideRecordStorage, BadStoredRecordsAreRefused) {
    struct Case {
        const char* what;
        uint32_t tableId;
        // Changes a well-formed stored record in one place, so the refusal can be put down to that
        // change.
        void (*damage)(Bytes&);
    };
    // The offsets follow the stored layout: table id at 0, grid id at 10, text length at 22 for a
    // phoneme and at 26 for a street name. The 200 claims far more than the five letters that
    // follow it.
    const Case cases[] = {
        {"another kind's table id", GridTableId::kLinkShape,
         [](Bytes& b) { b[0] = GridTableId::kLinkRouting; }},
        {"grid id 0xFFFFFFFF", GridTableId::kNodeCoords,
         [](Bytes& b) { StoreU32(b.data() + 10, 0xFFFFFFFF); }},
        {"text length 0", GridTableId::kPhonemeNames, [](Bytes& b) { b[22] = 0; }},
        {"text longer than the bytes", GridTableId::kStreetNames, [](Bytes& b) { b[26] = 200; }},
    };
    for (const Case& c : cases) {
        Record record = Make(c.tableId, kOverrideAdd, 1);
        Fill(*record, 3);
        Bytes stored = Stored(*record);
        c.damage(stored);
        Record copy(CreateOverrideRecord(c.tableId));
        const uint8_t* cursor = stored.data();
        uint32_t remaining = uint32_t(stored.size());
        EXPECT_FALSE(copy->Read(&cursor, &remaining)) << c.what;
    }
    // Every cut short of the whole record fails, whatever the form.
    for (uint32_t id : {1u, 8u, 16u, 17u, 37u, 57u}) {
        Record record = Make(id, kOverrideAdd, 1);
        Fill(*record, 3);
        const Bytes stored = Stored(*record);
        // The loop includes a cut of 0 and stops one byte before the full size, at which Read
        // would succeed.
        for (uint32_t cut = 0; cut < stored.size(); ++cut) {
            Record copy(CreateOverrideRecord(id));
            const uint8_t* cursor = stored.data();
            // Only the remaining count is shortened; the buffer still holds the full record. A
            // Read that looked past its count would find good bytes and succeed, which this loop
            // would report.
            uint32_t remaining = cut;
            EXPECT_FALSE(copy->Read(&cursor, &remaining)) << id << " cut at " << cut;
        }
    }
    Record record = Make(GridTableId::kLinkAngle, kOverrideModify, 1);
    // One byte too few must give kNoRoom and not a shorter count that could pass for a complete
    // record.
    Bytes small(record->StoredSize() - 1);
    EXPECT_EQ(record->Write(small.data(), uint32_t(small.size()), 0), OverrideRecord::kNoRoom);
}

namespace {

// Three links, keyed Link Routing rows for links 0 and 2, parallel tables, names and a description.
GridRef SmallGrid() {
    GridBlobBuilder builder(kGrid);
    for (uint16_t i = 0; i < 3; ++i)
        builder.Append(LinkBaseRecord{i, uint16_t(i + 1), 0x30, 0x18});
    // Eight bytes for each of the three links, then four and two for the next tables. Adding or
    // deleting a link needs these parallel tables; Link Tiger is absent, and the link cases still
    // apply.
    builder.AppendRecords(GridTableId::kLinkInfo, Bytes(24, 0).data(), 3);
    builder.AppendRecords(GridTableId::kLinkJurisdiction, Bytes(12, 0).data(), 3);
    builder.AppendRecords(GridTableId::kLinkAngle, Bytes(6, 0).data(), 3);
    AppendKeyed(builder, GridTableId::kLinkRouting, {0, 2});
    builder.AppendBytes(GridTableId::kStreetNames, Bytes(10, 'x').data(), 10);
    builder.AppendBytes(GridTableId::kSignPostDescription, Bytes(10, 'y').data(), 10);
    // Phoneme Names is listed but empty, unlike Route Num, which the grid does not list. An add at
    // 0 works in the first and is refused in the second.
    builder.ListTable(GridTableId::kPhonemeNames);
    return Build(builder);
}

} // namespace

TEST(OverrideRecordApply, ActionsTargetsAndLimits) {
    struct Case {
        const char* what;
        uint32_t tableId;
        uint8_t action;
        uint32_t index;
        int applied;
        uint32_t countAfter;
    };
    // Modify and delete need an existing place, while an add may also use the place just behind
    // the last: with three links, 3 is accepted and 4 is not. For keyed tables the index is a key,
    // so adding 2 fails because that key exists. For text tables index and count are in bytes: the
    // five letters make a street name entry of 10, so a delete at 0 empties the table, and one at
    // 1 would need 11 bytes.
    const Case cases[] = {
        {"link modify at the link count", GridTableId::kLinkBase, kOverrideModify, 3, 0, 3},
        {"link add at the link count appends", GridTableId::kLinkBase, kOverrideAdd, 3, 1, 4},
        {"link add past the link count", GridTableId::kLinkBase, kOverrideAdd, 4, 0, 3},
        {"link delete", GridTableId::kLinkBase, kOverrideDelete, 1, 1, 2},
        {"Link Info allows only modify: add", GridTableId::kLinkInfo, kOverrideAdd, 1, 0, 3},
        {"Link Info allows only modify: delete", GridTableId::kLinkInfo, kOverrideDelete, 1, 0, 3},
        {"Link Info modify", GridTableId::kLinkInfo, kOverrideModify, 2, 1, 3},
        {"Link Angle delete", GridTableId::kLinkAngle, kOverrideDelete, 0, 0, 3},
        {"Link Tiger modify of a missing table", GridTableId::kLinkTiger, kOverrideModify, 0, 0, 0},
        {"keyed add of a key that has a record", GridTableId::kLinkRouting, kOverrideAdd, 2, 0, 2},
        {"keyed add of a new key", GridTableId::kLinkRouting, kOverrideAdd, 1, 1, 3},
        {"keyed modify of a key without a record", GridTableId::kLinkRouting, kOverrideModify, 1, 0, 2},
        {"keyed delete", GridTableId::kLinkRouting, kOverrideDelete, 0, 1, 1},
        {"keyed action void", GridTableId::kLinkRouting, kOverrideVoid, 0, 0, 2},
        {"indexed add past the end", GridTableId::kNodeCoords, kOverrideAdd, 1, 0, 0},
        {"indexed add into an absent table", GridTableId::kRouteNum, kOverrideAdd, 0, 0, 0},
        {"text modify", GridTableId::kStreetNames, kOverrideModify, 0, 0, 10},
        {"text add", GridTableId::kStreetNames, kOverrideAdd, 10, 1, 20},
        {"text delete", GridTableId::kStreetNames, kOverrideDelete, 0, 1, 0},
        {"text delete running past the table", GridTableId::kStreetNames, kOverrideDelete, 1, 0, 10},
        {"phoneme add into an empty table", GridTableId::kPhonemeNames, kOverrideAdd, 0, 1, 6},
    };
    for (const Case& c : cases) {
        GridRef ref = SmallGrid();
        Record record = Make(c.tableId, c.action, c.index);
        // Text actions need a text, and its length also sets how much a delete removes.
        Fill(*record, 1);
        EXPECT_EQ(record->Apply(*ref.Blob()), c.applied) << c.what;
        // A refused action must leave the count as it was; for a table the grid lacks, the count
        // reads as 0.
        EXPECT_EQ(ref.Blob()->GetTable(c.tableId)->Count(), c.countAfter) << c.what;
    }
}

TEST(OverrideRecordApply, KeyedAddLandsAfterTheLargestSmallerKey) {
    GridBlobBuilder builder(kGrid);
    AppendKeyed(builder, GridTableId::kLinkTruck, {2, 6, 9});
    GridRef ref = Build(builder);
    // The grid is shared by the three adds: 7 goes between 6 and 9, 0 has no smaller key and goes
    // first, and 12 goes last.
    for (uint32_t key : {7u, 0u, 12u}) {
        // Only the low 16 bits of the index are the key, so 0xABCD0007 adds key 7.
        Record record = Make(GridTableId::kLinkTruck, kOverrideAdd, 0xABCD0000 | key);
        const Bytes data = KeyedRecord(key, 12);
        record->SetData(data.data(), 12);
        ASSERT_TRUE(record->Apply(*ref.Blob())) << key;
    }
    const GridTable& trucks = *ref.Blob()->GetTable(GridTableId::kLinkTruck);
    std::vector<uint32_t> keys;
    for (uint32_t row = 0; row < trucks.Count(); ++row)
        keys.push_back(LoadU16(trucks.RecordAt(row)));
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 2, 6, 7, 9, 12}));
    // Key 12 is in the last of six rows, so lookup by key has kept up with all three inserts.
    EXPECT_EQ(trucks.RowOfKey(12), 5);
}

TEST(OverrideRecordApply, NothingWithoutDataAndNeverForViaducts) {
    GridRef ref = SmallGrid();
    Record names = Make(GridTableId::kStreetNames, kOverrideAdd, 0);
    EXPECT_FALSE(names->Apply(*ref.Blob())) << "a text record without a text";
    for (uint8_t action : {kOverrideAdd, kOverrideDelete, kOverrideModify}) {
        Record viaduct = Make(GridTableId::kViaducts, action, 0);
        // The target is already -1 for each of the three actions, so there is no row for Apply to
        // work on.
        EXPECT_EQ(viaduct->TargetIndex(*ref.Blob()), -1);
        EXPECT_FALSE(viaduct->Apply(*ref.Blob()));
    }
}

TEST(OverrideRecordApply, ListsOwnTheirRecords) {
    OverrideRecordList list;
    // The records are handed over as plain pointers, without a Record around them. The list
    // releases them, and a second owner would release them again.
    list.Append(CreateOverrideRecord(GridTableId::kLinkBase));
    list.Append(CreateOverrideRecord(GridTableId::kSignPostDescription));
    EXPECT_EQ(list.Count(), 2u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}
