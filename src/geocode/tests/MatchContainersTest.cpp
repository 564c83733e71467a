/*
 * Pins down how match records are stored, grown and ordered. Records go into an array by value or
 * into a result list by pointer, and are then read back by index. The comparators are called
 * directly, or handed to `SortElements`, which passes them pointers to the array slots. A negative
 * answer puts the first argument first.
 */
#include "geocode/MatchContainers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/SafeSort.h"

namespace {

TEST(MatchArray, GrowsByItsStepThenByHalves) {
    MatchArray matches(100);
    MatchRecord r;
    r.link = 7;
    std::vector<uint32_t> capacities;
    // The 101st append exceeds 100 and adds half, 50; the 151st exceeds 150 and adds 75.
    for (uint32_t i = 0; i < 151; ++i) {
        ASSERT_NE(matches.Append(&r, 1), MatchArray::kFailed);
        if (capacities.empty() || capacities.back() != matches.Capacity()) capacities.push_back(matches.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{100, 150, 225}));
}

TEST(MatchArray, AppendingItsOwnRecordWhileFull) {
    MatchArray matches(2);
    MatchRecord r;
    for (uint16_t link : {1, 2}) {
        r.link = link;
        std::strcpy(r.streetText, link == 1 ? "One" : "Two");
        r.crossStreets[0].fullName.Assign(link == 1 ? u"First" : u"Second");
        matches.Append(&r, 1);
    }
    // A full array must move its storage to grow, while the records being appended still lie in
    // the old storage. Without this precondition the next append would not exercise that case.
    ASSERT_EQ(matches.Count(), matches.Capacity());
    ASSERT_EQ(matches.Append(&matches.At(0), 2), 4u);
    EXPECT_EQ(matches.At(2).link, 1);
    EXPECT_STREQ(matches.At(3).streetText, "Two");
    EXPECT_EQ(std::u16string(matches.At(3).crossStreets[0].fullName.GetBuffer()), u"Second");
    EXPECT_EQ(matches.At(99).link, 65535) << "out of range: the default record";
    ASSERT_EQ(matches.SetCount(6), 1);
    EXPECT_EQ(matches.At(5).grid, -1);
    EXPECT_EQ(matches.At(5).position, 5000);
}

TEST(GeoResultList, ResultsOfOneLinkAndStreetAreOne) {
    GeoResultList results;
    auto make = [](int32_t grid, uint16_t link, uint16_t street) {
        GeoResult* r = HeapNew<GeoResult>();
        r->match = HeapNew<MatchRecord>();
        r->match->grid = grid;
        r->match->link = link;
        r->match->streetIndex = street;
        return r;
    };
    GeoResult* first = make(5, 1, 2);
    results.Append(first);
    // Same grid, link and street index but another address, so a comparison of pointers would miss
    // it.
    GeoResult* same = make(5, 1, 2);
    GeoResult* other = make(5, 1, 3);
    EXPECT_TRUE(results.Contains(*first));
    EXPECT_TRUE(results.Contains(*same)) << "another record of the same link and street";
    EXPECT_FALSE(results.Contains(*other));
    results.Append(same);
    results.Append(other);
}

TEST(SortOrders, CityCandidatesByExactnessSizeAndTexts) {
    CityCandidate a, b;
    a.state.Assign(u"A");
    b.state.Assign(u"B");
    a.sizeClassLow = 2;
    b.sizeClassLow = 3;
    const CityCandidate* pa = &a;
    const CityCandidate* pb = &b;
    EXPECT_EQ(CompareCityCandidate(&pa, &pb), -1) << "2 and 3: the state decides";
    b.sizeClassLow = 6;
    EXPECT_EQ(CompareCityCandidate(&pa, &pb), 1) << "2 and 6: the size-6 city first";
    // Exactness outranks size: `a` now comes first although `b` still has size 6.
    b.exactName = 0;
    a.exactName = 1;
    EXPECT_EQ(CompareCityCandidate(&pa, &pb), -1);
    EXPECT_EQ(CompareCityCandidate(&pa, &pa), 0);
}

TEST(SortOrders, TypeAheadCitiesAndStops) {
    DQorUtil::Instance().AddRef();
    StopRecord plain, numbered, big;
    for (StopRecord* s : {&plain, &numbered, &big})
        ResetStopRecord(s);
    // Byte counts include the terminator: (3 + 1) x 2 = 8 for this name.
    std::memcpy(plain.City, u"Zug", 8);
    std::memcpy(numbered.City, u"3 Eichen", 18);
    std::memcpy(big.City, u"Zurich", 14);
    big.Size = 6;
    std::vector<const StopRecord*> list = {&numbered, &plain, &big};
    SortElements(list.data(), list.size(), sizeof(void*), [](const void* a, const void* b) {
        return CompareTypeAheadCity(static_cast<const StopRecord* const*>(a), static_cast<const StopRecord* const*>(b));
    });
    EXPECT_EQ(list, (std::vector<const StopRecord*>{&big, &plain, &numbered})) << "size 6, then unnumbered";
    StopRecord x = plain, y = plain;
    EXPECT_EQ(CompareStopIdentity(x, y), 0);
    y.Latitude = x.Latitude + 5;
    EXPECT_EQ(CompareStopIdentity(x, y), -5);
    y = x;
    y.Zip[0] = u'1';
    EXPECT_EQ(CompareStopIdentity(x, y), -1);
    // Read as signed, 0x90000000 would be negative and sort first.
    uint32_t ids[] = {0x90000000u, 5, 0x10000000u};
    SortElements(ids, 3, sizeof(uint32_t), CompareUnsigned32);
    EXPECT_EQ(ids[2], 0x90000000u) << "unsigned";
}

TEST(SafeSort, StaysWithinTheArrayWhateverTheComparatorAnswers) {
    std::vector<int> values(1000);
    // 7919 and 1000 share no factor, so the values are 0 to 999, once each, in mixed order.
    for (int i = 0; i < 1000; ++i)
        values[i] = (i * 7919) % 1000;
    int calls = 0;
    // The comparator lambda captures nothing, so it reaches the count through a static pointer.
    static int* counter;
    counter = &calls;
    EXPECT_TRUE(SortElements(values.data(), values.size(), sizeof(int), [](const void*, const void*) {
        // The answers cycle through 0, 1 and -1 whatever the elements are.
        ++*counter;
        return (*counter % 3) - 1; // contradicts itself
    }));
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(1000);
    for (int i = 0; i < 1000; ++i)
        expected[i] = i;
    EXPECT_EQ(sorted, expected) << "the same elements, merely reordered";
    // A merge of 1000 elements needs about 10 rounds, so 11 calls an element leaves little slack.
    EXPECT_LT(calls, 1000 * 11);
}

} // namespace
