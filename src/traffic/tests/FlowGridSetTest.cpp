// The grid set of requested flow and the two list functions.
#include "traffic/FlowGridSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/Clock.h"
#include "testsupport/FakeClock.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "traffic/FlowOverrideWriter.h"

namespace {

// Left out, the time is {-1, -1}, the unset value, which the expiry test relies on to be no later
// than any threshold.
FlowGridEntry Entry(uint32_t grid, uint16_t mask, uint8_t route, uint8_t box, PackedDateTime at = {-1, -1}) {
    FlowGridEntry e;
    e.gridId = grid;
    e.frcMask = mask;
    e.holdsRouteFlow = route;
    e.holdsBoxFlow = box;
    e.requestedAt = at;
    return e;
}

TEST(FlowGridSet, GridsOfOneBucketAreFoundAndTheNewerOfTwoEntriesWins) {
    FlowGridSet set;
    set.Insert(Entry(5, 1, 0, 0));
    set.Insert(Entry(106, 2, 0, 0)); // 106 % 101 == 5
    ASSERT_NE(set.Find(5), nullptr);
    ASSERT_NE(set.Find(106), nullptr);
    EXPECT_EQ(set.Find(5)->frcMask, 1);
    EXPECT_EQ(set.Find(106)->frcMask, 2);
    // 207 % 101 is 5 as well, so this lookup meets the two entries of that bucket and must still
    // answer null, because ids are compared and not just buckets.
    EXPECT_EQ(set.Find(207), nullptr);

    set.Insert(Entry(5, 7, 0, 0));
    EXPECT_EQ(set.Count(), 3u) << "Insert does not look for the grid";
    EXPECT_EQ(set.Find(5)->frcMask, 7);
    set.Remove(5);
    ASSERT_NE(set.Find(5), nullptr);
    EXPECT_EQ(set.Find(5)->frcMask, 1) << "the older entry comes back";
    EXPECT_EQ(set.Count(), 2u);
}

TEST(FlowGridSet, RemovingAnAbsentGridOnlySetsChanged) {
    FlowGridSet set;
    set.Insert(Entry(9, 1, 0, 0));
    // Cleared after the insert, so that the flag seen below can come only from the two removals.
    set.Changed().Reset();
    set.Remove(0xFFFFFFFFu);
    set.Remove(0);
    EXPECT_TRUE(set.Changed().IsSet());
    EXPECT_EQ(set.Count(), 1u);
    ASSERT_NE(set.Find(9), nullptr);
}

TEST(FlowGridSet, ManyEntriesComeFromThePoolAndGoBack) {
    FlowGridSet set;
    // The largest id, 99999 * 7919 = 791892081, fits in 32 bits, so no product wraps and all
    // 100000 ids differ.
    for (uint32_t g = 0; g < 100000; ++g)
        set.Insert(Entry(g * 7919u, 1, 0, 1));
    EXPECT_EQ(set.Count(), 100000u);
    EXPECT_NE(set.Find(99999u * 7919u), nullptr);
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(set.Find(7919u), nullptr);
}

TEST(FlowGridSet, CollectGridsTakesRouteFlowOrBoxFlowNoNewerThanTheThreshold) {
    testsupport::FakeClock clock;
    platform::SetClock(&clock);
    clock.SetUtcSeconds(1798000000); // a Saturday afternoon in December 2026
    PackedDateTime at{}, later{};
    FlowLocalNow(&at);
    clock.Advance(1000);
    FlowLocalNow(&later);
    // The fake clock is a local of this test. It is needed only for the two readings above and is
    // taken out before it goes out of scope.
    platform::SetClock(nullptr);

    FlowGridSet set;
    set.Insert(Entry(1, 7, 0, 1, at));                // box flow, exactly at the threshold
    set.Insert(Entry(2, 7, 0, 1, later));             // box flow, a second later
    set.Insert(Entry(0x40000003, 7, 1, 0, at));       // route flow, level 1
    set.Insert(Entry(0x80000004, 7, 1, 1, at));       // both: never expired as box flow
    set.Insert(Entry(0xC0000005, 7, 0, 1, {-1, -1})); // box flow, level 3, no request time
    set.Insert(Entry(6, 7, 0, 0, at));                // asked, never answered

    FlowGridCollection expiry;
    // The collection holds a pointer to the threshold, so the time must outlive the walk.
    expiry.threshold = &at;
    set.Walk(&FlowGridSet::CollectGrids, &expiry);
    ASSERT_EQ(expiry.levels[0].Count(), 1u);
    EXPECT_EQ(expiry.levels[0][0], 1u);
    EXPECT_EQ(expiry.levels[1].Count(), 0u);
    EXPECT_EQ(expiry.levels[2].Count(), 0u);
    ASSERT_EQ(expiry.levels[3].Count(), 1u) << "an unset time is no later than any";
    EXPECT_EQ(expiry.levels[3][0], 0xC0000005u);

    FlowGridCollection all;
    // Without a threshold the request time does not matter: grids 1 and 2 are both taken, while
    // grid 6, with neither flag, is still left out.
    set.Walk(&FlowGridSet::CollectGrids, &all);
    EXPECT_EQ(all.levels[0].Count(), 2u);

    FlowGridCollection route;
    // Route mode takes each grid that holds route flow, including 0x80000004, which holds box flow
    // too. The lists are indexed by the top two bits of the id: 0x40000003 goes to level 1 and
    // 0x80000004 to level 2.
    route.routeFlow = true;
    set.Walk(&FlowGridSet::CollectGrids, &route);
    ASSERT_EQ(route.levels[1].Count(), 1u);
    EXPECT_EQ(route.levels[1][0], 0x40000003u);
    ASSERT_EQ(route.levels[2].Count(), 1u);
    EXPECT_EQ(route.levels[2][0], 0x80000004u);
    EXPECT_EQ(route.levels[0].Count() + route.levels[3].Count(), 0u);
}

FlowTmcCode Code(const char* text, size_t n) {
    FlowTmcCode c;
    // The zero fill ends a code shorter than the array, such as the nine characters of 208P04567.
    // A ten-byte code fills its array and has no terminator, and n must not exceed the array.
    std::memset(c.text, 0, sizeof c.text);
    std::memcpy(c.text, text, n);
    return c;
}

std::string TextOf(const FlowTmcCode& c) {
    // The bounded length keeps a code without a terminator from being read past its array.
    return std::string(c.text, strnlen(c.text, FlowTmcCode::kBytes));
}

TEST(FlowLists, TmcCodesSortWithoutCaseAndKeepOneOfEach) {
    testsupport::KeepUtilityModuleUp();
    CDynArray<FlowTmcCode> codes;
    codes.Append(Code("208p04567", 9));
    codes.Append(Code("208+04567", 9));
    codes.Append(Code("208P04567", 9));
    SortUniqueTmcCodes(codes);
    ASSERT_EQ(codes.Count(), 2u);
    // The plus sign sorts before the letter P in either case, so this code comes first.
    EXPECT_EQ(TextOf(codes[0]), "208+04567");
    // Which of the two spellings, p or P, survives is left open, so only the length is compared.
    EXPECT_EQ(std::string("208P04567").size(), TextOf(codes[1]).size());

    // Ten bytes without a terminator are compared on their ten bytes and no further.
    CDynArray<FlowTmcCode> unterminated;
    unterminated.Append(Code("ABCDEFGHIJ", 10));
    unterminated.Append(Code("abcdefghij", 10));
    unterminated.Append(Code("ABCDEFGHIK", 10));
    SortUniqueTmcCodes(unterminated);
    // The first two are equal without case. The third differs only in its tenth byte, so the
    // comparison must reach that byte to keep two.
    EXPECT_EQ(unterminated.Count(), 2u);

    CDynArray<FlowTmcCode> empty;
    SortUniqueTmcCodes(empty);
    EXPECT_EQ(empty.Count(), 0u);
}

struct GridRecord {
    uint32_t gridId;
    uint8_t rest[20];
};

TEST(FlowLists, GridRecordsSortUnsignedAndKeepOnePerGrid) {
    CDynArray<GridRecord> records;
    // Five records with 7 twice leave four. In a signed comparison 0xFFFFFFFF would be -1 and come
    // first instead of last.
    for (uint32_t g : {7u, 3u, 7u, 0xFFFFFFFFu, 0u})
        records.Append(GridRecord{g, {}});
    SortUniqueGridRecords(records);
    ASSERT_EQ(records.Count(), 4u);
    EXPECT_EQ(records[0].gridId, 0u);
    EXPECT_EQ(records[1].gridId, 3u);
    EXPECT_EQ(records[2].gridId, 7u);
    EXPECT_EQ(records[3].gridId, 0xFFFFFFFFu) << "compared unsigned";

    CDynArray<GridRecord> many;
    for (uint32_t i = 0; i < 100000; ++i)
        many.Append(GridRecord{i % 1000, {}});
    SortUniqueGridRecords(many);
    EXPECT_EQ(many.Count(), 1000u);
}

} // namespace
