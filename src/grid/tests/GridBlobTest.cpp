#include "grid/GridBlob.h"

#include <gtest/gtest.h>

#include "grid/GridId.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

namespace {

constexpr uint32_t kGrid = 0x40001234;
constexpr uint32_t kLinkBaseId = GridTableId::kLinkBase;
constexpr uint32_t kNodeCoordsId = GridTableId::kNodeCoords;

Bytes Counting(uint32_t n, uint8_t first = 1) {
    Bytes b(n);
    for (uint32_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

} // namespace

// Three 6-byte records take 18 bytes and 2 of padding, so the next table starts 20 bytes later.
TEST(GridBlobLayout, TablesArePaddedToFourBytes) {
    Bytes data = Counting(18);
    data.insert(data.end(), {0, 0});
    const Bytes coords = Counting(12, 100);
    data.insert(data.end(), coords.begin(), coords.end());
    GridRef ref = BlobOf(
        kGrid, RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 3, 6}, {kNodeCoordsId, 1, 12}}, data));
    GridBlob& blob = *ref.Blob();
    const uint32_t tablesStart = GridBlob::kHeaderBytes + 2 * GridBlob::kDirectoryEntryBytes;
    EXPECT_EQ(blob.GetTable(kLinkBaseId)->Records(), blob.Data() + tablesStart);
    EXPECT_EQ(blob.GetTable(kNodeCoordsId)->Records(), blob.Data() + tablesStart + 20);
    EXPECT_EQ(blob.GetTable(kNodeCoordsId)->Records()[0], 100);
    EXPECT_EQ(blob.DataSize(), tablesStart + 20 + 12);
    EXPECT_FALSE(blob.GetTable(GridTableId::kLinkInfo)->IsPresent());
    EXPECT_EQ(blob.GetTable(GridTableId::kLinkInfo)->MaxIndex(), -1);
}

TEST(GridBlobLayout, BuilderWritesTheBlobFormat) {
    GridBlobBuilder builder(kGrid);
    const Bytes links = Counting(18);
    ASSERT_TRUE(builder.AppendRecords(kLinkBaseId, links.data(), 3));
    ASSERT_TRUE(builder.ListTable(GridTableId::kLinkInfo));
    const Bytes names = {'a', 'b', 'c'};
    EXPECT_EQ(builder.AppendBytes(GridTableId::kStreetNames, names.data(), 3), 0);
    EXPECT_EQ(builder.AppendBytes(GridTableId::kStreetNames, names.data(), 2), 3);

    Bytes expected = RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 3, 6}, {14, 0, 8}, {16, 5, 1}}, links);
    expected.insert(expected.end(), {0, 0, 'a', 'b', 'c', 'a', 'b', 0, 0, 0});
    ASSERT_EQ(builder.BlobSize(), expected.size());
    Bytes written(expected.size());
    ASSERT_EQ(builder.Write(written.data(), uint32_t(written.size())), expected.size());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(builder.Write(written.data(), uint32_t(written.size()) - 1), 0u);
}

TEST(GridBlobLayout, BuilderRefusesWhatNoBlobCanHold) {
    GridBlobBuilder builder(kGrid);
    EXPECT_FALSE(builder.ListTable(0));
    EXPECT_FALSE(builder.ListTable(56));
    EXPECT_FALSE(builder.ListTable(GridTableId::kLaneMarker)); // no schema length to take
    EXPECT_TRUE(builder.ListTable(GridTableId::kLaneMarker, 4));
    EXPECT_FALSE(builder.ListTable(GridTableId::kLaneMarker, 8));
    EXPECT_EQ(builder.AppendBytes(kLinkBaseId, Counting(6).data(), 6), -1);
}

TEST(GridBlobHeader, VersionAndLevel) {
    struct Case {
        uint32_t version;
        const char* message;
    };
    for (const Case& c : {Case{0x80000001, nullptr}, Case{0x90000000, "Incorrect grid data version:9"},
                          Case{0x00000000, "Incorrect grid data version:0"}}) {
        RecordingSink sink;
        GridRef ref = BlobOf(0xC0000005, RawBlob(0x11111111, c.version, {}, {}));
        if (c.message)
            EXPECT_EQ(sink.fatal, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(sink.fatal.empty());
        EXPECT_EQ(ref.Blob()->GridId(), 0xC0000005u) << "the requested id, not the header's";
        EXPECT_EQ(ref.Blob()->Header()[0], 3) << "byte 0 holds the level";
        EXPECT_EQ(LoadU32(ref.Blob()->Header() + 4), 0x11111111u);
    }
}

TEST(GridBlobHeader, RecordLengthOtherThanTheSchemas) {
    RecordingSink sink;
    // Link Base with 4-byte records: reported, then absent; an empty Node Coords with length 3 takes 12.
    GridRef ref = BlobOf(
        kGrid, RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 2, 4}, {kNodeCoordsId, 0, 3}}, Counting(8)));
    EXPECT_EQ(sink.fatal,
              std::vector<std::string>{"Incorrect record length for table 2.  Expected: 6.  Found: 4"});
    EXPECT_FALSE(ref.Blob()->GetTable(kLinkBaseId)->IsPresent());
    EXPECT_EQ(ref.Blob()->GetTable(kLinkBaseId)->Count(), 0u);
    EXPECT_EQ(ref.Blob()->GetTable(kNodeCoordsId)->RecordLength(), 12u);
    EXPECT_TRUE(ref.Blob()->InsertRecord(kNodeCoordsId, 0, nullptr));
}

TEST(GridBlobHeader, UnknownTableIdsTakeTheirSpaceAndGetNoSlot) {
    RecordingSink sink;
    const Bytes data = {9, 9, 9, 0, 1, 2, 3, 4, 5, 6, 0, 0};
    GridRef ref = BlobOf(kGrid, RawBlob(kGrid, GridBlob::kVersion, {{77, 3, 1}, {kLinkBaseId, 1, 6}}, data));
    EXPECT_TRUE(sink.fatal.empty());
    EXPECT_EQ(ref.Blob()->GetTable(kLinkBaseId)->Records()[0], 1)
        << "the unknown table's 3 bytes and padding";
}

TEST(GridBlobGetTable, IdsOutsideTheBlobsTablesAreRefused) {
    GridRef ref = Build(GridBlobBuilder(kGrid));
    for (uint32_t id : {0u, 56u, 57u}) {
        RecordingSink sink;
        EXPECT_EQ(ref.Blob()->GetTable(id), nullptr);
        EXPECT_EQ(sink.fatal, std::vector<std::string>{"Requested tableID unknown: " + std::to_string(id)});
        EXPECT_FALSE(ref.Blob()->InsertRecord(id, 0, nullptr));
        EXPECT_FALSE(ref.Blob()->DeleteRecord(id, 0));
    }
    EXPECT_NE(ref.Blob()->GetTable(55), nullptr);
}

TEST(GridBlobEmpty, EmptyGridListsEveryTableWithoutRecords) {
    GridBlob* blob = GridBlob::CreateEmpty(0x40001234);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->DataSize(), 676u);
    EXPECT_EQ(LoadU32(blob->Data() + GridBlob::kTableCountOffset), 55u);
    EXPECT_EQ(LoadU32(blob->Data() + GridBlob::kVersionOffset), 0x80000000u);
    for (uint32_t id = 1; id <= 55; ++id) {
        const GridTable* table = blob->GetTable(id);
        EXPECT_TRUE(table->IsPresent()) << id;
        EXPECT_EQ(table->Count(), 0u) << id;
        EXPECT_EQ(table->RecordLength(), GridSchema::RecordLength(id)) << id;
    }
    EXPECT_TRUE(blob->InsertRecord(kLinkBaseId, 0, nullptr));
    blob->Release();
}

// Tables without a schema length (Lane Marker and others) are listed with length 0 and no records, so
// a builder listing every table writes exactly the empty grid; one of them may still be given a length.
TEST(GridBlobEmpty, BuilderListingEveryTableWritesTheEmptyGrid) {
    GridBlobBuilder builder(kGrid);
    builder.ListAllTables();
    EXPECT_EQ(builder.RecordCount(GridTableId::kLaneMarker), 0u);
    Bytes written(builder.BlobSize());
    ASSERT_EQ(builder.Write(written.data(), uint32_t(written.size())), GridBlob::kEmptyGridBytes);
    Bytes empty(GridBlob::kEmptyGridBytes);
    ASSERT_EQ(GridBlob::WriteEmptyGrid(kGrid, empty.data(), uint32_t(empty.size())), GridBlob::kEmptyGridBytes);
    EXPECT_EQ(written, empty);

    EXPECT_FALSE(builder.AppendRecords(GridTableId::kLaneMarker, Counting(4).data(), 1)) << "no length yet";
    ASSERT_TRUE(builder.ListTable(GridTableId::kLaneMarker, 4));
    ASSERT_TRUE(builder.AppendRecords(GridTableId::kLaneMarker, Counting(8).data(), 2));
    EXPECT_FALSE(builder.ListTable(GridTableId::kLaneMarker, 8));
    GridRef ref = Build(builder);
    ASSERT_TRUE(ref.HasGrid());
    EXPECT_EQ(ref.Blob()->GetTable(GridTableId::kLaneMarker)->Count(), 2u);
    EXPECT_EQ(ref.Blob()->GetTable(GridTableId::kLaneMarker)->RecordLength(), 4u);
}

TEST(GridBlobEmpty, NoBufferMeansEveryTableAbsent) {
    GridBlob* blob = GridBlob::Create(kGrid, nullptr, 0);
    EXPECT_EQ(blob->DataSize(), 0u);
    EXPECT_FALSE(blob->GetTable(kLinkBaseId)->IsPresent());
    EXPECT_FALSE(blob->InsertRecord(kLinkBaseId, 0, nullptr)) << "an unlisted table cannot grow";
    blob->Release();
}

// Blobs come from files and messages: one whose directory or tables run past its bytes is never read.
TEST(GridBlobSizeCheck, BlobsThatDoNotHoldTheirTablesAreRefused) {
    const Bytes good = RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 2, 6}}, Counting(12));
    struct Case {
        const char* what;
        Bytes bytes;
        bool refused;
    };
    Bytes lastByteCut(good.begin(), good.end() - 1);
    Bytes directoryCut(good.begin(), good.begin() + 20);
    Bytes headerCut(good.begin(), good.begin() + 15);
    Bytes hugeCount = RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 0xFFFFFFFF, 6}}, Counting(12));
    Bytes hugeLength = RawBlob(kGrid, GridBlob::kVersion, {{kLinkBaseId, 2, 0x80000000}}, Counting(12));
    Bytes manyTables = good;
    StoreU32(manyTables.data() + GridBlob::kTableCountOffset, 0x40000000);
    Bytes trailing = good;
    trailing.insert(trailing.end(), {7, 7, 7});
    const Case cases[] = {
        {"exact", good, false},
        {"trailing bytes", trailing, false},
        {"last table byte cut", lastByteCut, true},
        {"directory cut", directoryCut, true},
        {"header cut", headerCut, true},
        {"record count beyond the bytes", hugeCount, true},
        {"record length beyond the bytes", hugeLength, true},
        {"table count beyond the bytes", manyTables, true},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        GridRef ref = BlobOf(kGrid, c.bytes);
        GridBlob& blob = *ref.Blob();
        EXPECT_EQ(blob.WasRefused(), c.refused) << c.what;
        EXPECT_EQ(sink.logged.size(), c.refused ? 1u : 0u) << c.what;
        EXPECT_TRUE(sink.fatal.empty()) << c.what;
        if (!c.refused) {
            EXPECT_EQ(blob.GetTable(kLinkBaseId)->Count(), 2u) << c.what;
            continue;
        }
        EXPECT_EQ(blob.DataSize(), GridBlob::kEmptyGridBytes) << c.what;
        EXPECT_EQ(blob.GetTable(kLinkBaseId)->Count(), 0u) << c.what;
        EXPECT_TRUE(blob.GetTable(kLinkBaseId)->IsPresent()) << c.what;
        EXPECT_NE(sink.logged[0].find("Grid 40001234 refused"), std::string::npos) << sink.logged[0];
    }
}

TEST(GridBlobGrow, InsertPlacesRecordsAndMovesLaterTables) {
    GridBlobBuilder builder(kGrid);
    ASSERT_TRUE(builder.AppendRecords(kLinkBaseId, Counting(12).data(), 2));
    ASSERT_TRUE(builder.AppendRecords(GridTableId::kLinkInfo, Counting(8, 50).data(), 1));
    GridRef ref = Build(builder);
    GridBlob& blob = *ref.Blob();
    const Bytes inserted = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    struct Case {
        uint32_t row;
        uint32_t expectedRow;
    };
    // Row 100 appends; each insert keeps Link Info intact behind the grown table.
    for (Case c : {Case{1, 1}, Case{100, 3}, Case{0, 0}}) {
        const uint32_t before = blob.GetTable(kLinkBaseId)->Count();
        ASSERT_TRUE(blob.InsertRecord(kLinkBaseId, c.row, inserted.data()));
        const GridTable& links = *blob.GetTable(kLinkBaseId);
        EXPECT_EQ(links.Count(), before + 1);
        EXPECT_EQ(Bytes(links.RecordAt(c.expectedRow), links.RecordAt(c.expectedRow) + 6), inserted);
        EXPECT_EQ(TableBytes(*blob.GetTable(GridTableId::kLinkInfo)), Counting(8, 50));
    }
    EXPECT_EQ(blob.GetTable(kLinkBaseId)->RecordAt(1)[0], 1) << "the old first record";
    EXPECT_EQ(blob.GetTable(kLinkBaseId)->RecordAt(2)[0], 0xA);
    EXPECT_EQ(blob.GetTable(kLinkBaseId)->RecordAt(3)[0], 7) << "the old second record";
}

// After any change the buffer is a blob again: read as new, it shows the same tables.
TEST(GridBlobGrow, ChangedBytesReadBackAsTheSameBlob) {
    GridBlobBuilder builder(kGrid);
    ASSERT_TRUE(builder.AppendBytes(GridTableId::kStreetNames, Counting(5).data(), 5) == 0);
    ASSERT_TRUE(builder.AppendRecords(kLinkBaseId, Counting(6).data(), 1));
    GridRef ref = Build(builder);
    GridBlob& blob = *ref.Blob();
    GridTable* names = blob.GetTable(GridTableId::kStreetNames);
    uint32_t row = 2;
    ASSERT_NE(blob.MakeRoom(names, &row, 3), nullptr);
    blob.RemoveRecordSpace(names, 0, 1);
    ASSERT_TRUE(blob.DeleteRecord(kLinkBaseId, 0));

    GridRef reread = BlobOf(kGrid, Bytes(blob.Data(), blob.Data() + blob.DataSize()));
    EXPECT_FALSE(reread.Blob()->WasRefused());
    EXPECT_EQ(reread.Blob()->DataSize(), blob.DataSize());
    for (uint32_t id = 1; id <= 55; ++id)
        EXPECT_EQ(TableBytes(*reread.Blob()->GetTable(id)), TableBytes(*blob.GetTable(id))) << id;
    EXPECT_EQ(names->Count(), 7u);
}

TEST(GridBlobGrow, FailuresLeaveTheBlobUnchanged) {
    FailingHeap heap;
    GridBlobBuilder builder(kGrid);
    ASSERT_TRUE(builder.AppendRecords(kLinkBaseId, Counting(6).data(), 1));
    GridRef ref = Build(builder, &heap);
    GridBlob& blob = *ref.Blob();
    const Bytes before(blob.Data(), blob.Data() + blob.DataSize());
    heap.failData = true;
    uint32_t row = 0;
    EXPECT_EQ(blob.MakeRoom(blob.GetTable(kLinkBaseId), &row), nullptr);
    EXPECT_FALSE(blob.InsertRecord(kLinkBaseId, 0, nullptr));
    EXPECT_FALSE(blob.InsertRecord(GridTableId::kLinkInfo, 0, nullptr)) << "absent";
    EXPECT_FALSE(blob.DeleteRecord(kLinkBaseId, 1)) << "past the last row";
    EXPECT_EQ(Bytes(blob.Data(), blob.Data() + blob.DataSize()), before);
}
