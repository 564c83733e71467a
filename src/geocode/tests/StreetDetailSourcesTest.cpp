// The house-number, candidate and intersection list sources over Lindenweg (LindenwegStreet.h).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "geocode/address/StreetDetailSources.h"
#include "geocode/tests/LindenwegStreet.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "testsupport/CollectingListener.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "testsupport/PassCount.h"

namespace {

using namespace lindenweg;

using Collected = testsupport::CollectingListener;

// Feeds typed text straight to the list sources, with no session or list between, and reads what
// each one hands to a collecting listener. The sources form a chain: a chosen street goes into
// HouseNumberSource, which sorts its stops into groups, and one such group goes into
// SearchListSource, which serves it both as rows and as points for the map. IntersectionSource
// starts from the same choice. The tests of text reading and item order need no map, and the last
// one works on imported data and is skipped without it.
CWideString W(const char* text) {
    CWideString w;
    w.AssignNarrow(text);
    return w;
}

// When this returns, the rows are in the sink and, for house numbers, the groups are in the
// source, so tests read both at once.
void SearchFor(TypeAheadSource& source, Collected& sink, const char* text) {
    testsupport::SearchInto(source, sink, text);
}

// Adds nothing to StreetDetailTest, whose m_choice and m_installed the tests below use as the
// chosen street and its data.
class StreetChoiceSources : public StreetDetailTest {};

TEST(StreetDetailListText, TypedNumbersReadTheirLeadingDigitsAndSaturate) {
    struct Case {
        const char* text;
        uint32_t number;
    };
    // Reading stops at the first character that is not a digit. 4294967296 is one more than 32
    // bits hold and would wrap to 0, which means no number, so larger values stay at 4294967295.
    const Case cases[] = {{"", 0},          {"abc", 0},          {"0", 0},
                          {"12a", 12},      {"007", 7},          {"4294967295", 4294967295u},
                          {"4294967296", 4294967295u},            {"123456789012345678901234567890", 4294967295u}};
    for (const Case& c : cases)
        EXPECT_EQ(StreetDetailList::ReadHouseNumber(W(c.text)), c.number) << c.text;
}

TEST(StreetDetailListText, TypedTextIsFoundAnywhereWithoutCaseWithinItsFirst255Characters) {
    // The 301st character is the first of "Tail", so "xTail" lies wholly past the 255 characters
    // searched, while "xxx" is found at the start.
    const std::string longName = std::string(300, 'x') + "Tail";
    struct Case {
        std::string shown;
        const char* typed;
        bool found;
    };
    // Case is ignored for plain letters, as PLATZ shows, but Ü and ü count as different. Empty
    // text matches every name.
    const Case cases[] = {{"Rathausplatz", "PLATZ", true}, {"Rathausplatz", "", true},
                          {"Rathausplatz", "plaz", false}, {"Müllerweg", "MÜLLER", false},
                          {"Müllerweg", "Müller", true},   {longName, "xTail", false},
                          {longName, "xxx", true}};
    for (const Case& c : cases)
        EXPECT_EQ(StreetDetailList::ContainsTyped(c.shown, W(c.typed)), c.found) << c.shown << " / " << c.typed;
}

TEST_F(StreetChoiceSources, NoNumberOrZeroGivesTheStreetAsAWholeOnly) {
    // "street" has no leading digits and reads as 0, so all three inputs take the same path.
    for (const char* typed : {"", "0", "street"}) {
        HouseNumberSource source(m_choice, m_installed.sources);
        Collected sink;
        SearchFor(source, sink, typed);
        ASSERT_EQ(source.Groups().size(), 1u) << typed;
        EXPECT_EQ(source.Groups()[0].number, 0u);
        EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"No House Number"})) << typed;
    }
}

TEST_F(StreetChoiceSources, ATypedNumberOffersTheAreaAndTheExactOrNearestNumber) {
    // The number is the one the second group must hold, which can differ from the typed one: 14b
    // gives 14, and the long run of nines is cut to the largest 32-bit value, whose nearest number
    // is 45.
    struct Case {
        const char* typed;
        uint32_t number;
        const char* text;
    };
    // 32 lies between 31 and 33: a tie keeps the first of the two.
    const Case cases[] = {{"7", 7, "7 Lindenweg"},
                          {"14b", 14, "14 Lindenweg"},
                          {"32", 31, "Nearest number\n31 Lindenweg"},
                          {"99999999999999999999999999999", 45, "Nearest number\n45 Lindenweg"}};
    for (const Case& c : cases) {
        HouseNumberSource source(m_choice, m_installed.sources);
        Collected sink;
        SearchFor(source, sink, c.typed);
        // Asserted, not merely expected, because the lines below index both groups.
        ASSERT_EQ(source.Groups().size(), 2u) << c.typed << ": " << Joined(sink.Texts());
        EXPECT_EQ(source.Groups()[0].number, 0u);
        EXPECT_EQ(source.Groups()[1].number, c.number) << c.typed;
        ASSERT_EQ(sink.entries.size(), 2u);
        EXPECT_EQ(sink.Texts()[1], c.text) << c.typed;
        // The first choice ranks highest.
        EXPECT_GT(sink.entries[0]->score, sink.entries[1]->score);
        // Each entry must have a position of its own and keep the chosen street's longitude as its
        // reference.
        for (const CandidateEntry& e : source.Groups()[1].entries) {
            EXPECT_NE(e.stop.Longitude, 0) << c.typed;
            EXPECT_EQ(e.referenceLongitude, m_choice.stop.Longitude);
        }
    }
}

TEST_F(StreetChoiceSources, AreaEntriesComeNearestFirst) {
    HouseNumberSource source(m_choice, m_installed.sources);
    Collected sink;
    SearchFor(source, sink, "");
    const HouseNumberGroup& g = source.Groups()[0];
    // With fewer than two entries the loop below would compare nothing and pass.
    ASSERT_GE(g.entries.size(), 2u);
    const GeoPoint from{m_choice.stop.Longitude, m_choice.stop.Latitude};
    for (size_t i = 1; i < g.entries.size(); ++i) {
        const auto& a = g.entries[i - 1].stop;
        const auto& b = g.entries[i].stop;
        // The thousandth of a mile, about 1.6 metres, lets two entries at nearly the same distance
        // stand in either order.
        EXPECT_LE(GeoOffset(from, {a.Longitude, a.Latitude}, kGeoUnitMiles),
                  GeoOffset(from, {b.Longitude, b.Latitude}, kGeoUnitMiles) + 0.001)
            << i;
    }
}

TEST(StreetDetailListItems, HouseNumberItemsCompareByNumberCountThenRows) {
    auto group = [](uint32_t number, std::vector<uint32_t> rows) {
        HouseNumberGroup g;
        g.number = number;
        for (uint32_t r : rows) {
            CandidateEntry e;
            e.row = r;
            g.entries.push_back(e);
        }
        return g;
    };
    struct Case {
        HouseNumberGroup a, b;
        int sign;
    };
    // Each case isolates one rule. Number 4 sorts before 5 although its row 9 is higher, two
    // entries sort after one when the numbers agree, and rows 1, 2 come before 1, 3 when the
    // counts agree as well.
    const Case cases[] = {{group(5, {1}), group(5, {1}), 0},        {group(4, {9}), group(5, {1}), -1},
                          {group(5, {1, 2}), group(5, {1}), 1},     {group(5, {1, 2}), group(5, {1, 3}), -1},
                          {group(0, {}), group(0, {}), 0}};
    for (const Case& c : cases) {
        // The two items get different second arguments, 1 and 2, and equal groups must still
        // compare as 0, so that value has no part in the order.
        HouseNumberItem a(CWideString(), 1, c.a), b(CWideString(), 2, c.b);
        const int got = a.IsSameAs(b);
        // IsSameAs gives an order and not a yes or no: 0 means the same. Only the sign is
        // compared, since the size of the result is not part of the rule.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.number << " / " << c.b.number;
    }
    StopRecord stop;
    ResetStopRecord(&stop);
    HouseNumberItem number(CWideString(), 1, group(1, {}));
    StopResultItem place(CWideString(), CWideString(), 1, stop);
    // Asked from either side, a house number sorts after a place. If both sides gave the same
    // sign, a sorted list would have no stable order.
    EXPECT_GT(number.IsSameAs(place), 0);
    EXPECT_LT(place.IsSameAs(number), 0);
}

TEST_F(StreetChoiceSources, IntersectionsListEveryCrossStreetOnceAndMatchAnywhere) {
    IntersectionSource source(m_choice, m_installed.sources);
    struct Case {
        const char* typed;
        std::vector<std::string> texts;
    };
    // The unnamed crossing has no text: it sorts first and matches only the empty text.
    const Case cases[] = {{"", {"", "Birch Street", "Cedar Street"}},
                          {"CEDAR", {"Cedar Street"}},
                          {"reet", {"Birch Street", "Cedar Street"}},
                          {"Lindenweg", {}}};
    // One source serves all the searches in turn, so rows of an earlier text must not show up in a
    // later one. "Lindenweg" finds nothing because the street is not its own cross street.
    for (const Case& c : cases) {
        Collected sink;
        SearchFor(source, sink, c.typed);
        EXPECT_EQ(sink.Texts(), c.texts) << c.typed << ": " << Joined(sink.Texts());
        for (CResultEntry* e : sink.entries) {
            // All rows share one value, so it cannot rank one crossing above another.
            EXPECT_EQ(e->score, StreetDetailList::kIntersectionValue);
            EXPECT_EQ(e->Kind(), StreetDetailList::kStopItemKind);
        }
    }
    // A choice without a street must give an empty list and not fail.
    StreetChoice none;
    ResetStopRecord(&none.stop);
    IntersectionSource empty(none, m_installed.sources);
    Collected sink;
    SearchFor(empty, sink, "");
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(StreetChoiceSources, CandidatesListAndServeTheGroupsLocations) {
    HouseNumberSource numbers(m_choice, m_installed.sources);
    Collected ignored;
    SearchFor(numbers, ignored, "");
    const HouseNumberGroup& g = numbers.Groups()[0];
    SearchListSource candidates(g);
    ASSERT_EQ(candidates.PointCount(), uint32_t(g.entries.size()));
    EXPECT_EQ(candidates.PointAt(0).x, g.entries[0].stop.Longitude);
    // PointCount() is one past the last point. Reading there gives 0, 0, which the map loop in the
    // next test relies on.
    EXPECT_EQ(candidates.PointAt(candidates.PointCount()).x, 0);
    EXPECT_EQ(candidates.PointAt(candidates.PointCount()).y, 0);
    Collected all, some;
    SearchFor(candidates, all, "");
    ASSERT_EQ(all.entries.size(), g.entries.size());
    // The first row scores the number of entries, so a group of three would start at 3.
    EXPECT_EQ(all.entries[0]->score, int32_t(g.entries.size()));
    SearchFor(candidates, some, "98102");
    for (const std::string& t : some.Texts())
        EXPECT_NE(t.find("98102"), std::string::npos) << t;
    // The loop above would also hold if every row contained the postcode; the smaller count shows
    // that the filter left some out.
    EXPECT_LT(some.entries.size(), all.entries.size());
}

TEST_F(StreetChoiceSources, ConcurrentCandidateSearchAndMapReads) {
    HouseNumberSource numbers(m_choice, m_installed.sources);
    Collected ignored;
    SearchFor(numbers, ignored, "");
    SearchListSource candidates(numbers.Groups()[0]);
    std::atomic<bool> done{false};
    testsupport::PassCount reads;
    // Plays the map: it reads the points again and again under the lock while the main thread
    // searches the same source.
    std::thread map([&] {
        while (!done.load()) {
            candidates.LockPoints();
            int64_t sum = 0;
            // The loop goes one index past the end on purpose, and that read adds 0 to the sum.
            for (uint32_t i = 0; i <= candidates.PointCount(); ++i)
                sum += candidates.PointAt(i).x;
            candidates.UnlockPoints();
            // A sum of 0 would mean that a running search had emptied the points under the reader.
            EXPECT_NE(sum, 0);
            reads.Add();
        }
    });
    // Each search after a read of the map, so that searches and reads interleave.
    int seen = 0;
    int i = 0;
    // Stops early if no further read arrives, which leaves i below 20 for the check at the end.
    for (; i < 20 && reads.WaitPast(&seen); ++i) {
        Collected sink;
        SearchFor(candidates, sink, i % 2 ? "" : "Linden");
        // Both texts match every row, so each search must return them all. An assertion that
        // returned from here would destroy a thread still running and end the program, so this one
        // lets the loop go on to the join.
        EXPECT_EQ(sink.entries.size(), candidates.PointCount());
    }
    // Must come before the join, as the reader leaves its loop only when it sees this flag.
    done = true;
    map.join();
    EXPECT_EQ(i, 20) << "the map stopped reading";
}

TEST(ImportedStreetChoices, ANumberOfSchaanComesAfterTheStreetsAreaEntryInLocalOrder) {
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet imported;
    ASSERT_TRUE(imported.Open(path));
    StreetSearchJob::DropCached();
    StreetChoice choice;
    ASSERT_TRUE(ChooseStreet("Schaan", "Feldkircher Strasse", imported.sources, &choice));
    {
        // The source sits in an inner block so that it is gone before the cache is emptied and the
        // imported set closes.
        HouseNumberSource source(choice, imported.sources);
        Collected sink;
        SearchFor(source, sink, "13");
        // The number follows the name here, where the Lindenweg rows above put it first. The text
        // has no "Nearest number" line, so 13 itself was found.
        EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"No House Number", "Feldkircher Strasse 13"}));
    }
    StreetSearchJob::DropCached();
}

} // namespace
