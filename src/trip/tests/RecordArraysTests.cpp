#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TripFixture.h"
#include "grid/GridBlobBuilder.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "grid/RestrictionTimeRecord.h"
#include "trip/CTrip.h"
#include "trip/RecordArrays.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripApi.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

using namespace triptest;

namespace {

RouteSegment Segment(uint16_t link) {
    RouteSegment s{};
    s.link = link;
    return s;
}

std::vector<uint16_t> Links(const RouteSegmentList& list) {
    std::vector<uint16_t> links;
    for (uint32_t i = 0; i < list.Count(); ++i)
        links.push_back(list[i].link);
    return links;
}

} // namespace

TEST(RouteSegmentList, AppendingItsOwnSecondHalfDoublesIt) {
    RouteSegmentList list(4);
    for (uint16_t l = 1; l <= 4; ++l)
        list.Append(Segment(l));
    ASSERT_EQ(list.Capacity(), 4u) << "full: the append must grow while reading its own storage";
    EXPECT_EQ(list.Append(list.Data() + 2, 2), 6u);
    EXPECT_EQ(Links(list), (std::vector<uint16_t>{1, 2, 3, 4, 3, 4}));
    EXPECT_TRUE(list.OwnsStorage());
}

TEST(RouteSegmentList, BorrowedStorageIsSharedAndNeverGrows) {
    RouteSegment storage[3] = {Segment(1), Segment(2), Segment(3)};
    RouteSegmentList borrowed;
    borrowed.Attach(storage, 3, false);
    RouteSegmentList copy(borrowed);
    copy.Data()[0].link = 9;
    EXPECT_EQ(borrowed[0].link, 9) << "one storage seen through both";
    EXPECT_EQ(borrowed.Append(Segment(4)), RouteSegmentList::kFailed);
    EXPECT_EQ(borrowed.Count(), 3u);

    RouteSegmentList owned;
    owned.Append(Segment(5));
    RouteSegmentList ownCopy(owned);
    ownCopy.Data()[0].link = 6;
    EXPECT_EQ(owned[0].link, 5);
    EXPECT_EQ(ownCopy.Capacity(), 1u) << "exactly its count";
}

TEST(RouteSegmentList, ReverseKeepsTheMiddle) {
    for (int n : {0, 1, 5}) {
        RouteSegmentList list;
        for (uint16_t l = 1; l <= n; ++l)
            list.Append(Segment(l));
        ReverseSegments(list);
        std::vector<uint16_t> expected;
        for (int l = n; l >= 1; --l)
            expected.push_back(uint16_t(l));
        EXPECT_EQ(Links(list), expected);
    }
}

TEST(TurnTransitionList, BorrowedListCannotGrowItsCount) {
    TurnTransition storage[2] = {};
    TurnTransitionList list;
    list.Attach(storage, 2, false);
    EXPECT_EQ(list.SetCount(3), 0);
    EXPECT_EQ(list.Count(), 2u);
    TurnTransitionList own;
    EXPECT_EQ(own.SetCount(3), 1);
    EXPECT_EQ(own.GrowBy(), 8u);
}

TEST(RecordLists, FillValuesAndLinkRefDefaults) {
    CDynArray<int32_t> values;
    for (int32_t v : {1, 2, 3, 4})
        values.Append(v);
    values.SetDefaultItem(-1);
    values.SetFillBytewise(false);
    FillValues(values, 1, 10);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[3], -1);
    EXPECT_EQ(values.Count(), 4u) << "nothing past the end";

    LinkRefList refs;
    refs.SetCount(2);
    EXPECT_EQ(refs[1].gridId, -1);
    EXPECT_EQ(refs[1].link, 8191);
    EXPECT_EQ(refs[1].flag, 1);
}

TEST(StatusArray, OwningArraysKeepCopiesInCellsOfTheirOwn) {
    StatusArray owned;
    int32_t value = 2;
    EXPECT_EQ(owned.SetValueAt(3, &value), 1);
    value = 7;
    EXPECT_EQ(owned.ValueAt(3, 0), 2);
    EXPECT_EQ(owned.ValueAt(1, -5), -5);
    EXPECT_EQ(owned.SetValueAt(3, &value), 1) << "the old cell is released";
    EXPECT_EQ(owned.ValueAt(3, 0), 7);

    StatusArray borrowed;
    borrowed.SetOwnsElements(false);
    borrowed.SetValueAt(0, &value);
    value = 9;
    EXPECT_EQ(borrowed.ValueAt(0, 0), 9);
}

TEST(GridHelpers, TravelTimeRowsEmptyByTheSixValueBytes) {
    uint8_t row[20] = {};
    for (int ignored : {0, 1, 6, 7, 12, 13, 16, 19})
        row[ignored] = 0xAB;
    EXPECT_EQ(LinkTravelTime_IsEmpty(row), 1);
    uint8_t marked[20] = {};
    marked[15] = 255;
    EXPECT_EQ(LinkTravelTime_IsEmpty(marked), 0);
    uint8_t speed[20] = {};
    speed[8] = 1;
    EXPECT_EQ(LinkTravelTime_IsEmpty(speed), 0);
}

TEST(GridHelpers, MappedArraysReadRowsOfTheirLength) {
    GridBlobBuilder builder(0x12);
    for (uint8_t i = 0; i < 4; ++i) {
        RestrictionTimeRecord r{};
        r.startDate = 20000000u + i;
        ASSERT_EQ(builder.Append(r), kGridDone);
    }
    GridRef grid;
    grid.Adopt(builder.Build());
    RestrictionTimeView times(grid);
    ASSERT_TRUE(times.IsBound());
    EXPECT_EQ(MappedArray20::At(times, 3) - MappedArray20::At(times, 0), 60);
    EXPECT_EQ(MappedArray20::At(times, 4), times.DefaultRecord());
    EXPECT_EQ(MappedArray20::At(times, -1), times.DefaultRecord());
    EXPECT_EQ(MappedArray12::At(times, 0), times.DefaultRecord()) << "rows of another length";

    LinkRoutingView routing;
    EXPECT_EQ(GridTableView_BindLinkRouting(routing, grid), kGridDone);
    EXPECT_EQ(GridTableView_BindNameInfo(routing, grid), kGridNotDone) << "a view of another table";
    LinkRoutingView unbound;
    EXPECT_EQ(GridTableView_BindLinkRouting(unbound, GridRef()), kGridNotDone);
}

TEST(SecondsToHhmmss, TimeOfDayAsDigits) {
    EXPECT_EQ(SecondsToHhmmss(3725.5), 10205.0);
    EXPECT_EQ(SecondsToHhmmss(36000.0), 100000.0);
    EXPECT_EQ(SecondsToHhmmss(90000.0), 10000.0) << "wraps at 24 hours";
    EXPECT_EQ(SecondsToHhmmss(0.0), 0.0);
}

namespace {

class RouteTrackTest : public TripTest {};

std::atomic<int> g_otherThreadGotLock{-1};
std::u16string g_writtenPath;

int32_t WriteUnderLock(RouteTrackWriter& writer, ProgressHandle*) {
    std::thread([&] {
        const bool got = writer.TryLock();
        if (got) writer.Unlock();
        g_otherThreadGotLock = got ? 1 : 0;
    }).join();
    g_writtenPath = U(writer.Path());
    return 1;
}

} // namespace

TEST_F(RouteTrackTest, ConcurrentWritingHoldsTheWritersLock) {
    CTrip trip(0);
    RouteTrackWriter* writer = trip.GetRouteTrackWriter(nullptr, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(U(writer->Path()), u"\\gps\\test.gps");
    EXPECT_EQ(writer->WriteTrack(u"\\gps\\mine.gps", 1.0, nullptr), 0) << "no track function";
    RouteTrackWriter::SetTrackFunction(WriteUnderLock);
    EXPECT_EQ(writer->WriteTrack(u"\\gps\\mine.gps", 1.0, nullptr), 1);
    RouteTrackWriter::SetTrackFunction(nullptr);
    EXPECT_EQ(g_otherThreadGotLock, 0);
    EXPECT_EQ(g_writtenPath, u"\\gps\\mine.gps");
    EXPECT_EQ(trip.GetRouteTrackWriter(u"x.gps", nullptr), writer) << "kept, set up again";
    EXPECT_EQ(U(writer->Path()), u"x.gps");
}

TEST_F(RouteTrackTest, MakeRouteTrackByTripId) {
    TripModule::Instance().AddRef();
    RouteTrackWriter::SetTrackFunction(WriteUnderLock);
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(TripApi_MakeRouteTrack(-1, nullptr, nullptr), 1);
    EXPECT_EQ(TripApi_MakeRouteTrack(42, nullptr, nullptr), 0) << "no such trip";
    RouteTrackWriter::SetTrackFunction(nullptr);
    TripModule::Instance().Release();
}
