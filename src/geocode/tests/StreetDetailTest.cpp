// The street detail engine over Lindenweg (LindenwegStreet.h) and over the imported extracts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/StreetDetail.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/StreetTown.h"
#include "tools/mapset/tests/OsmExtracts.h"

#include "geocode/tests/LindenwegStreet.h"

namespace {

using namespace lindenweg;

// Runs the street detail engine over a small synthetic street and, at the end, over an imported
// extract, checking its three stages in the order they must run. Constructing a StreetDetail from
// a StreetChoice collects link records, BuildRows turns them into rows for a typed number (0 for
// none), and MakeStop writes one row out as a stop with address, position and link. Rows point
// back at the engine's records, so the engine has to stay alive while they are read. Most cases
// use the fixture's m_choice, and some of them edit it or copy parts of it before building.
TEST_F(StreetDetailTest, CollectsEveryLinkOfTheStreetWithItsRangesInPostcodeOrder) {
    auto d = Detail(StreetDetail::kHouseNumberMode);
    ASSERT_EQ(d->RecordCount(), 5u);
    const uint32_t lowest[] = {41, 1, 11, 21, 33}, highest[] = {45, 10, 20, 31, 33};
    for (uint32_t i = 0; i < 5; ++i) {
        // Postcodes sort as 55555, 98101, 98101, 98102, 98102, which is why the link with the
        // highest numbers, 41 to 45, comes first. It is also the one record that must not carry
        // kInPlace.
        const StreetLinkRecord* r = d->Record(i);
        EXPECT_EQ(r->lowest, lowest[i]) << i;
        EXPECT_EQ(r->highest, highest[i]) << i;
        EXPECT_EQ(r->flags & StreetDetailFlags::kInPlace, i == 0 ? 0 : StreetDetailFlags::kInPlace) << i;
        EXPECT_EQ(r->streetName, "Lindenweg");
    }
    EXPECT_EQ(d->Record(2)->reversed, 1);
    // The record's own lowest is 11 while its right side starts at 12, so lowest and highest span
    // both sides and the per-side fields keep the separate ranges.
    EXPECT_EQ(d->Record(2)->rightLowest, 12u);
    EXPECT_EQ(d->Record(2)->rightHighest, 20u);
    EXPECT_STREQ(d->Record(3)->leftPostcode, "98102");
    // Past the town's postcodes the place text is the one of the link's postcode, shown with its state.
    const StreetLinkRecord* past = d->Record(0);
    EXPECT_EQ(past->placeText, "Lindau");
    EXPECT_STREQ(past->state, "WA");
}

TEST_F(StreetDetailTest, WithoutNumberOneRowPerNamedCrossingPlusOneAreaRowPerPostcode) {
    auto d = Detail(StreetDetail::kHouseNumberMode);
    d->BuildRows(0);
    // Three area rows come first, one for each of 98101, 98102 and 55555, followed by the two
    // named crossings. Only the row outside the town spells out place and state.
    EXPECT_EQ(Texts(*d), (std::vector<std::string>{"Lindenweg, 98101", "Lindenweg, 98102",
                                                   "Lindenweg, Lindau, WA, 55555", "Birch Street, 98101",
                                                   "Cedar Street, 98102"}))
        << Joined(Texts(*d));
    // A record without a named crossing gets no row; its unnamed crossing is still recorded.
    const StreetLinkRecord* third = d->Record(3);
    // The assertion stops the test before cross[1] is read if fewer crossings were recorded. The
    // unnamed crossing is kept in slot 0, so crossing indexes do not match the rows shown.
    ASSERT_EQ(third->crossCount, 2u);
    EXPECT_EQ(third->cross[0].displayName, "");
    EXPECT_EQ(third->cross[0].atStart, 1);
    EXPECT_EQ(third->cross[1].displayName, "Cedar Street");
}

TEST_F(StreetDetailTest, TypedNumbersGiveTheirRowsTextsAndPositions) {
    struct Case {
        uint32_t number;
        uint16_t flags;
        uint32_t side, lowest, highest;
        const char* text;
        const char* address;
        int32_t percent;
    };
    // Percent counts in ten-thousandths of the link: 7 on 1 to 9 is 6/8, giving 7500. The 0x12
    // rows belong to no side, so side is 0, the range spans both sides (21-31), and the percent
    // column is just a filler that is not compared.
    const Case cases[] = {
        // Left side, odd: (7 - 1) / 8 of the link.
        {7, 0x11, 1, 1, 9, "7 Lindenweg, 98101", "7 Lindenweg", 7500},
        // Right side stated downwards: 2500 turned.
        {14, 0x11, 2, 12, 20, "14 Lindenweg, 98101", "14 Lindenweg", 7500},
        // The middle of the third link's odd side.
        {23, 0x11, 1, 21, 25, "23 Lindenweg, 98102", "23 Lindenweg", 5000},
        // A single number: its text is the number, its position is not computed from it.
        {33, 0x11, 1, 33, 33, "33 Lindenweg, 98102", "33 Lindenweg", 5000},
        // Wrong parity on both sides: between 25 and 27, a tie goes to the right side's lowest.
        {26, 0x12, 0, 21, 31, "21-31 Lindenweg, 98102", "27 Lindenweg", 0},
        // Within the left range but of neither side's parity, not between the sides: one less.
        {24, 0x12, 0, 21, 31, "21-31 Lindenweg, 98102", "23 Lindenweg", 0},
    };
    for (const Case& c : cases) {
        // A new engine for each number keeps the rows of one case out of the next.
        auto d = Detail(StreetDetail::kHouseNumberMode);
        d->BuildRows(c.number);
        std::string text;
        StopRecord stop;
        // Starting at RowCount() marks "not found". The loop has no break, so the last matching
        // row wins, and the ASSERT_LT below ends the test before an index past the end reaches
        // Row.
        uint32_t found = d->RowCount();
        for (uint32_t i = 0; i < d->RowCount(); ++i)
            if (d->Row(i).flags & (StreetDetailFlags::kExact | StreetDetailFlags::kWrongParity)) found = i;
        ASSERT_LT(found, d->RowCount()) << c.number << ": " << Joined(Texts(*d));
        const StreetDetailRow& row = d->Row(found);
        EXPECT_EQ(row.flags, c.flags) << c.number;
        EXPECT_EQ(row.side, c.side) << c.number;
        EXPECT_EQ(row.lowest, c.lowest) << c.number;
        EXPECT_EQ(row.highest, c.highest) << c.number;
        ASSERT_EQ(d->MakeStop(found, &text, &stop), 1);
        // The row text and the stop address differ for a wrong-parity number: typing 26 shows the
        // range 21-31, while the stop gets one real number, 27.
        EXPECT_EQ(text, c.text) << c.number;
        EXPECT_EQ(Utf8(stop.Address), c.address) << c.number;
        if (c.flags == 0x11) {
            EXPECT_EQ(stop.Percent[0], c.percent) << c.number;
        }
        EXPECT_EQ(stop.Type, 4);
        EXPECT_EQ(Utf8(stop.City), "Lindau") << c.number;
        EXPECT_EQ(stop.Grid[0], int32_t(row.record->gridId));
    }
}

TEST_F(StreetDetailTest, NumberInNoRangeGivesTheTwoNearestEndsPlacedAtTheirEndOfTheLink) {
    auto d = Detail(StreetDetail::kHouseNumberMode);
    // 32 falls in the gap between the range ending at 31 and the single number 33, so no row can
    // be exact and the nearest number on either side is offered instead.
    d->BuildRows(32);
    std::vector<uint32_t> nearest;
    for (uint32_t i = 0; i < d->RowCount(); ++i) {
        const StreetDetailRow& row = d->Row(i);
        if (!(row.flags & StreetDetailFlags::kNearest)) continue;
        nearest.push_back(row.lowest);
        EXPECT_EQ(row.lowest, row.highest);
        StopRecord stop;
        // Here 33 sits at 0, the start of its link, although the same number typed exactly is
        // placed at 5000: a nearest row is placed by the end it stands for.
        ASSERT_EQ(d->MakeStop(i, nullptr, &stop), 1);
        // 31 ends the third link's right range at its far end; 33 starts the fourth link.
        EXPECT_EQ(stop.Percent[0], row.lowest == 31 ? 10000 : 0) << row.lowest;
        EXPECT_EQ(Utf8(stop.Address), std::to_string(row.lowest) + " Lindenweg");
    }
    EXPECT_EQ(nearest, (std::vector<uint32_t>{31, 33})) << Joined(Texts(*d));
    // Past the last number only the end below remains.
    auto past = Detail(StreetDetail::kHouseNumberMode);
    // The largest uint32_t value leaves no room for a number above it, so the search must cope
    // without an upper end. The 45 comes from the link outside the town, so nearest ends are not
    // limited to kInPlace records.
    past->BuildRows(4294967295u);
    uint32_t rows = 0;
    for (uint32_t i = 0; i < past->RowCount(); ++i)
        if (past->Row(i).flags & StreetDetailFlags::kNearest) {
            ++rows;
            EXPECT_EQ(past->Row(i).lowest, 45u);
        }
    EXPECT_EQ(rows, 1u);
}

TEST_F(StreetDetailTest, IntersectionsNameBothStreetsAndSitAtTheNodeTheyMeet) {
    auto d = Detail(StreetDetail::kIntersectionMode);
    d->BuildRows(0);
    ASSERT_EQ(Texts(*d), (std::vector<std::string>{"Birch Street", "Cedar Street"})) << Joined(Texts(*d));
    StopRecord stop;
    ASSERT_EQ(d->MakeStop(0, nullptr, &stop), 1);
    EXPECT_EQ(Utf8(stop.Address), "Lindenweg & Birch Street");
    // Birch Street meets the first link at its end node.
    EXPECT_EQ(stop.Percent[0], 10000);
    EXPECT_EQ(stop.Longitude, Deg(kLon + kStep, kLat).x);
    // The third link's unnamed crossing, at its start node.
    ASSERT_EQ(d->Row(1).record, d->Record(3));
    // The last argument picks the crossing within the record. Row 1 is listed as Cedar Street,
    // which is cross[1]; passing 0 selects the unnamed cross[0] of the same record and yields the
    // substitute name.
    ASSERT_EQ(d->MakeStop(1, nullptr, &stop, 0), 1);
    EXPECT_EQ(Utf8(stop.Address), "Lindenweg & Unnamed Road");
    EXPECT_EQ(stop.Percent[0], 0);
    // Two rows exist, so index 2 is one past the end and MakeStop reports failure with 0.
    EXPECT_EQ(d->MakeStop(2, nullptr, &stop), 0);
}

TEST_F(StreetDetailTest, APostcodePointKeepsOnlyNearLinksOfItsPostcode) {
    // The full engine supplies the grid and link ids of the record for 33. It must outlive the
    // pointer taken from it on the next line.
    const auto whole = Detail(StreetDetail::kHouseNumberMode);
    const StreetLinkRecord* last = whole->Record(4);
    ASSERT_EQ(last->lowest, 33u);
    // The request is assembled piece by piece: segments, name and jurisdiction are assigned and
    // the stop goes through StopRecord_Copy. Then type, postcode, position and link are
    // overwritten to turn it into a postcode point.
    StreetChoice point;
    point.segments = m_choice.segments;
    point.streetName = m_choice.streetName;
    point.jurisdiction = m_choice.jurisdiction;
    StopRecord_Copy(&point.stop, &m_choice.stop);
    point.stop.Type = 8;
    streettown::SetWide(point.stop.Zip, StopRecord::kZipUnits, "98102");
    // 2000 micro-degrees beyond the street's east end: the fourth link passes within the limit, the third
    // (3000 away) does not; the first two have another postcode.
    point.stop.Longitude = Deg(kLon + kStep * 6, kLat).x;
    point.stop.Latitude = Deg(kLon, kLat).y;
    point.stop.Grid[0] = int32_t(last->gridId);
    point.stop.Link[0] = last->link;
    StreetDetail d(point, StreetDetail::kHouseNumberMode, m_installed.sources);
    ASSERT_EQ(d.RecordCount(), 1u);
    EXPECT_EQ(d.Record(0)->lowest, 33u);
    EXPECT_EQ(d.Record(0)->flags & StreetDetailFlags::kInPlace, StreetDetailFlags::kInPlace);
    d.BuildRows(33);
    uint32_t exact = 0;
    for (uint32_t i = 0; i < d.RowCount(); ++i)
        if ((d.Row(i).flags & 0x11) == 0x11) ++exact;
    EXPECT_EQ(exact, 1u);
}

TEST_F(StreetDetailTest, AreaRestrictionScansOnlyTheLinkRangesOfTheRequestedAreas) {
    struct Case {
        std::vector<uint32_t> areas;
        uint32_t records;
    };
    // The town's one area holds every link; the request's areas may come in any order.
    const Case cases[] = {{{1}, 5}, {{7}, 0}, {{7, 1}, 5}, {{}, 0}};
    for (const Case& c : cases) {
        m_choice.cityLink = 1;
        // m_choice is shared by the cases, so the list is emptied first; otherwise area 1 from the
        // first case would still match in the second.
        m_choice.cityAreas.SetCount(0);
        for (uint32_t a : c.areas)
            m_choice.cityAreas.Append(a);
        EXPECT_EQ(Detail(StreetDetail::kHouseNumberMode)->RecordCount(), c.records) << c.areas.size();
    }
}

TEST(StreetDetailRules, ARequestWithoutPiecesBuildsNothing) {
    StreetChoice empty;
    ResetStopRecord(&empty.stop);
    StreetDetail d(empty, StreetDetail::kHouseNumberMode);
    EXPECT_EQ(d.RecordCount(), 0u);
    EXPECT_EQ(d.BuildRows(5), 0u);
    // The stop pointer may be null here because an index without a row is refused before anything
    // is written.
    EXPECT_EQ(d.MakeStop(0, nullptr, nullptr), 0);
}

TEST(StreetDetailRules, ClampBringsAWrongParityNumberToTheCloserSide) {
    StreetLinkRecord r;
    r.leftLowest = 1;
    r.leftHighest = 9;
    r.rightLowest = 13;
    r.rightHighest = 21;
    r.lowest = 1;
    r.highest = 21;
    StreetDetailRow row;
    row.record = &r;
    row.flags = StreetDetailFlags::kWrongParity;
    row.lowest = 1;
    row.highest = 21;
    // Below 1 gives 1 and above 21 gives 21. Between the sides the nearer end wins: 10 is 1 from 9
    // but 3 from 13, and 12 is 1 from 13. 11 is 2 from both, and the tie goes to the right side's
    // 13.
    const uint32_t cases[][2] = {{0, 1}, {25, 21}, {10, 9}, {12, 13}, {11, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampHouseNumber(row, c[0]), c[1]) << c[0];
    // With the exact flag the number passes through unchanged, even 10, which lies on neither
    // side.
    row.flags = StreetDetailFlags::kExact;
    EXPECT_EQ(ClampHouseNumber(row, 10), 10u);
}

// Opens an imported extract for each test and skips when the extract is not on disk.
// StreetSearchJob's cache is static and outlives a fixture, so it is dropped after opening, to
// forget earlier map sets, and again in TearDown, while m_imported still exists.
class ImportedStreetDetail : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        ASSERT_TRUE(m_imported.Open(path));
        StreetSearchJob::DropCached();
    }
    void TearDown() override { StreetSearchJob::DropCached(); }
    geotest::ImportedGeoSet m_imported;
};

TEST_F(ImportedStreetDetail, ANumberOfAStreetOfSchaanIsFoundInPlace) {
    StreetChoice choice;
    ASSERT_TRUE(ChooseStreet("Schaan", "Feldkircher Strasse", m_imported.sources, &choice));
    StreetDetail d(choice, StreetDetail::kHouseNumberMode, m_imported.sources);
    ASSERT_GT(d.RecordCount(), 0u);
    d.BuildRows(13);
    // The flag shows that the loop really met an exact row; without it, an empty result would pass
    // all the checks inside. In this extract the address puts the number after the street name,
    // unlike the "7 Lindenweg" form above.
    bool exact = false;
    for (uint32_t i = 0; i < d.RowCount(); ++i) {
        if ((d.Row(i).flags & 0x11) != 0x11) continue;
        exact = true;
        StopRecord stop;
        std::string text;
        ASSERT_EQ(d.MakeStop(i, &text, &stop), 1);
        EXPECT_EQ(Utf8(stop.Address), "Feldkircher Strasse 13") << text;
        EXPECT_EQ(Utf8(stop.City), "Schaan") << text;
    }
    EXPECT_TRUE(exact);
}

} // namespace
