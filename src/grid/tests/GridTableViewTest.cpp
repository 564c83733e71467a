/*
 * Checks how typed views read a grid's tables, by row or by key, with a default record standing in
 * for whatever is missing, and how references keep the blob alive. Each grid is made in memory,
 * mostly by a builder and once from raw bytes, then held by a GridRef to which a view is bound.
 * The view takes a reference of its own, so it stays readable after the ref is gone.
 */
#include <gtest/gtest.h>

#include "grid/FormConIndexRecord.h"
#include "grid/LaneMarkerRecord.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/StreetNamesRecord.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

namespace {

constexpr uint32_t kGrid = 0x40000007;

} // namespace

TEST(GridTableView, MissingTableReadsTheDefaultRecord) {
    GridRef ref = Build(GridBlobBuilder(kGrid));
    LinkAngleView angles(ref);
    EXPECT_FALSE(angles.IsBound());
    EXPECT_EQ(angles.MaxIndex(), -1);
    EXPECT_EQ(angles.GetItem(0), angles.DefaultRecord());
    EXPECT_EQ(angles.Get(0).fromHeading, 0);
    // The defaults of the schema: a link that is not there reads both ways, open to every vehicle.
    EXPECT_EQ(LinkBaseView(ref).Get(3).Directions(), 3u);
    EXPECT_EQ(LinkRoutingView(ref).Get(3).access, LinkRoutingRecord::kAllVehicles);
    EXPECT_EQ(LinkSignPostView(ref).Get(3).exitNumber, -1);
    EXPECT_EQ(NameInfoView(ref).Get(0).NameReference(), NameInfoRecord::kGlobalReference);
}

TEST(GridTableView, KeyedTableReadsByKey) {
    GridBlobBuilder builder(kGrid);
    LinkRoutingRecord first{3, 0x0001, 0, 0};
    LinkRoutingRecord second{7, 0x0010, 2, 0};
    ASSERT_TRUE(builder.Append(first));
    ASSERT_TRUE(builder.Append(second));
    GridRef ref = Build(builder);
    LinkRoutingView routing(ref);
    // In a keyed table this is the largest key, 7, not the last row, which would be 1.
    EXPECT_EQ(routing.MaxIndex(), 7);
    EXPECT_EQ(routing.RecordCount(), 2u);
    EXPECT_EQ(routing.Get(7).access, 0x0010);
    EXPECT_EQ(routing.Get(3).access, 0x0001);
    // A gap between keys, a key past the largest, a negative one and one below the first all fall
    // back to the default record, as a missing table does.
    for (int32_t key : {5, 8, -1, 0})
        EXPECT_EQ(routing.Get(key).access, 12607) << key;
}

TEST(GridTableView, RowsPastTheEndReadTheDefault) {
    GridBlobBuilder builder(kGrid);
    ASSERT_TRUE(builder.Append(LinkBaseRecord{4, 5, 0x70, 0x08}));
    GridRef ref = Build(builder);
    LinkBaseView links(ref);
    // This table is addressed by row: index 0 finds the only record, and 1 and -5 lie outside on
    // either side.
    EXPECT_EQ(links.Get(0).toNode, 5);
    EXPECT_EQ(links.Get(0).RoadClass(), 7u);
    EXPECT_EQ(links.Get(0).Directions(), 1u);
    EXPECT_EQ(links.GetItem(1), links.DefaultRecord());
    EXPECT_EQ(links.GetItem(-5), links.DefaultRecord());
}

TEST(GridTableView, BindAnswersWhetherAGridIsHeld) {
    FormConIndexView view;
    EXPECT_FALSE(GridRef::BindTable(GridRef(), view));
    EXPECT_FALSE(view.IsBound());
    EXPECT_EQ(view.MaxIndex(), -1);
    GridRef ref = Build(GridBlobBuilder(kGrid));
    EXPECT_TRUE(GridRef::BindTable(ref, view)) << "the slot exists although the grid lacks the table";
    EXPECT_EQ(view.MaxIndex(), -1);
}

TEST(GridTableView, ViewKeepsTheBlobAliveAfterTheRef) {
    GridBlobBuilder builder(kGrid);
    const uint8_t name[] = {1, 2, 3, 4, 3, 'R', 'u', 'e'};
    ASSERT_EQ(builder.AppendBytes(GridTableId::kStreetNames, name, sizeof name), 0);
    StreetNamesView names;
    GridBlob* blob = nullptr;
    {
        GridRef ref = Build(builder);
        blob = ref.Blob();
        names = StreetNamesView(ref);
        // One reference belongs to ref and one to the view.
        EXPECT_EQ(blob->RefCount(), 2);
    }
    // The raw pointer counts for nothing; blob is valid here only because the view still holds it,
    // and must not be used after the Reset below.
    EXPECT_EQ(blob->RefCount(), 1);
    // In a byte table the index is the byte offset. The eight bytes have offsets 0 to 7, so 8 is
    // the first one past the end.
    EXPECT_EQ(names.Get(5).value, 'R');
    EXPECT_EQ(names.Get(8).value, 0) << "past the end of a byte table";
    names.Reset();
    EXPECT_FALSE(names.IsBound());
}

// Lane Marker has no schema entry: its rows are read with the directory's length when that is the
// record's, and a table of another length reads as empty rather than past its records.
TEST(GridTableView, TableWithoutSchemaEntry) {
    GridBlobBuilder four(kGrid);
    // The link is in the low bits (0x11), the lane in the third byte (2), the marker in the top
    // byte (5), and the highest bit means all lanes.
    ASSERT_TRUE(four.Append(LaneMarkerRecord{0x85020011u}));
    GridRef ref = Build(four);
    LaneMarkerView markers(ref);
    EXPECT_EQ(markers.Get(0).Link(), 0x11);
    EXPECT_EQ(markers.Get(0).Lane(), 2u);
    EXPECT_EQ(markers.Get(0).Marker(), 5u);
    EXPECT_TRUE(markers.Get(0).AllLanes());
    EXPECT_EQ(markers.Get(1).value, 0u) << "zeros, not nothing";

    // Two rows of 2 bytes fill exactly one 4-byte record, so a check of the total size alone would
    // let this table through.
    GridRef two =
        BlobOf(kGrid, RawBlob(kGrid, GridBlob::kVersion, {{GridTableId::kLaneMarker, 2, 2}}, Bytes(4, 9)));
    LaneMarkerView shortRecords(two);
    EXPECT_FALSE(shortRecords.IsBound());
    EXPECT_EQ(shortRecords.Get(0).value, 0u);
}

TEST(GridTableView, GetValueReadsFourByteRecords) {
    GridBlobBuilder builder(kGrid);
    ASSERT_TRUE(builder.Append(FormConIndexRecord{-2}));
    GridRef ref = Build(builder);
    EXPECT_EQ(FormConIndexView(ref).GetValue(0), 0xFFFFFFFEu);
}

TEST(GridRef, CopiesAndMovesCountReferences) {
    GridRef a = Build(GridBlobBuilder(kGrid));
    GridBlob* blob = a.Blob();
    GridRef b = a;
    EXPECT_EQ(blob->RefCount(), 2);
    // A move hands b's reference over: b ends up empty and the count stays at 2.
    GridRef c = std::move(b);
    EXPECT_FALSE(b.HasGrid());
    EXPECT_EQ(blob->RefCount(), 2);
    c = GridRef();
    EXPECT_EQ(blob->RefCount(), 1);
    // This is the last reference. Releasing the old blob before taking the new one would bring the
    // count to 0 and destroy the blob being set.
    a.SetBlob(a.Blob());
    EXPECT_EQ(blob->RefCount(), 1) << "setting the blob it holds changes nothing";
    EXPECT_EQ(a.GridId(), kGrid);
    EXPECT_EQ(GridRef().GridId(), GridRef::kNoGrid);
}
