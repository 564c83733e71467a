/*
 * Shows a StopList as a set of POIs: its stops are listed, counted by category and searched like
 * other POIs. The set reads the list at the time of a call, so a POI index is a place in the list
 * and changes its meaning when stops are added or removed. The category counts come from Open or
 * LoadCategories. SearchNames ties both ways of reading together: it runs a search and reads each
 * hit again through FillPOI.
 */
#include "poi/StopListPOISet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISetManager.h"
#include "region/RegionTables.h"
#include "region/tests/RegionTestFiles.h"
#include "stopmgr/StopList.h"

namespace {

using poitest::W;

// The code also goes into the longitude and the first grid, so stops of different codes can be
// told apart by position and area. An ordinary stop, code 1, lies at 7420001 in grid 41.
StopRecord Stop(const std::u16string& name, uint8_t code, const std::u16string& address = u"") {
    StopRecord s;
    ResetStopRecord(&s);
    // The copies bring no terminator, so the end of the text is what ResetStopRecord left in the
    // field. The reset has to come first, and the text must be shorter than the field.
    std::memcpy(s.Name, name.data(), name.size() * sizeof(char16_t));
    std::memcpy(s.Address, address.data(), address.size() * sizeof(char16_t));
    s.Code = code;
    s.Longitude = 7420000 + code;
    s.Latitude = 43730000;
    s.Grid[0] = 40 + code;
    return s;
}

class StopListPOISetTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        // Added in another order than the tests expect them back: the list puts Home and Work in
        // front of Cafe and Odd.
        m_favorites.AddStop(Stop(u"Cafe", kStopCodeOrdinary), false, false);
        m_favorites.AddStop(Stop(u"Home", kStopCodeHome), false, false);
        m_favorites.AddStop(Stop(u"Work", kStopCodeWork), false, false);
        m_favorites.AddStop(Stop(u"Odd", 9), false, false);
    }
    // Answers -1 when the set has no such category, which differs from 0, a category without
    // stops.
    static int32_t Count(POISet& set, uint16_t id) {
        POICategoryRef* node = POICategory::FindNodeById(set.Categories(), id);
        return node ? node->Node()->GetOwnCount() : -1;
    }

    POISetManager m_manager;
    StopList m_favorites{StopList::kFavorites, W(u"\\lists\\"), u"favorites.lst", u"", true, 0};
    StopList m_recents{StopList::kRecents, W(u"\\lists\\"), u"recents.lst", u"", true, 0};
};

TEST_F(StopListPOISetTest, FavouritesAreFoundUnderTheCategoryOfTheirCode) {
    StopListPOISet set(&m_manager, StopList::kFavorites, 4);
    set.SetList(&m_favorites);
    // Opened twice on purpose, for the counts below must not double.
    set.Open(false);
    set.Open(false);
    EXPECT_EQ(set.GetInfo().name.EqualsText(u"Favorites"), true);
    EXPECT_EQ(set.GetType(), 2);
    EXPECT_EQ(set.State(), kPOISetOpen);
    ASSERT_EQ(set.GetPOICount(), 4);
    EXPECT_EQ(Count(set, kPOIHomeId), 1) << "counted once however often the set opens";
    EXPECT_EQ(Count(set, kPOIWorkId), 1);
    EXPECT_EQ(Count(set, kPOIFavoriteId), 1) << "the stop of another Code belongs to no category";
    EXPECT_EQ(Count(set, kPOIRecentId), -1);

    struct Case {
        const char* name;
        uint16_t type;
    };
    // In the order of the list. The stop of code 9 is still a POI of the set, but with type 0.
    const Case expected[] = {{"Home", kPOIHomeId}, {"Work", kPOIWorkId}, {"Cafe", kPOIFavoriteId}, {"Odd", 0}};
    for (int32_t i = 0; i < 4; ++i) {
        POIRecord record(i, -1);
        ASSERT_EQ(set.FillPOI(record, 1), 1) << i;
        EXPECT_STREQ(record.Name(), expected[i].name);
        EXPECT_EQ(record.typeCode, expected[i].type) << expected[i].name;
        EXPECT_EQ(record.setId, 4);
        EXPECT_EQ(record.poiIndex, i);
    }
}

TEST_F(StopListPOISetTest, RecentsReadTheListAsItIsNow) {
    StopListPOISet set(&m_manager, StopList::kRecents, 0);
    set.SetList(&m_recents);
    // Asked before any Open or LoadCategories: the POI count is taken from the list itself.
    EXPECT_EQ(set.GetPOICount(), 0);
    CDynArray<uint32_t> areas(4);
    areas.Append(1);
    areas.Append(2);
    EXPECT_EQ(set.EstimateSearchSteps(&areas, nullptr, nullptr), 0) << "nothing to search";

    m_recents.AddStop(Stop(u"", kStopCodeOrdinary, u"12 Rue Grimaldi"), false, false);
    m_recents.AddStop(Stop(u"Port", kStopCodeOrdinary), false, false);
    // The categories are counted here, after the stops were added.
    set.LoadCategories();
    EXPECT_EQ(Count(set, kPOIRecentId), 2);
    EXPECT_EQ(set.EstimateSearchSteps(&areas, nullptr, nullptr), 2);

    POIRecord unnamed(0, -1);
    ASSERT_EQ(set.FillPOI(unnamed, 1), 1);
    EXPECT_STREQ(unnamed.Name(), "12 Rue Grimaldi") << "an unnamed stop goes by its display name";
    EXPECT_STREQ(unnamed.GetField('A'), "12 Rue Grimaldi");
    EXPECT_EQ(unnamed.typeCode, kPOIRecentId);
    EXPECT_EQ(unnamed.x, 7420001);
    EXPECT_EQ(unnamed.gridId, 41);

    // Index 2 is just past the two stops. The record must keep what it held, which the name "kept"
    // shows.
    POIRecord past(2, -1);
    past.SetName("kept", -1);
    EXPECT_EQ(set.FillPOI(past, 1), 0);
    EXPECT_STREQ(past.Name(), "kept");

    POIDetailRecord detail(1, -1);
    ASSERT_EQ(set.ReadPOI(detail, 1), 1);
    ASSERT_EQ(detail.names.Count(), 1u);
    EXPECT_STREQ(detail.names.GetAt(0)->text, "Port");

    POIRecordList<POIRecord> brief;
    POIRecordList<POIDetailRecord> full;
    EXPECT_EQ(set.ListPOIsBrief(brief), 2);
    EXPECT_EQ(set.ListPOIs(full), 2);
    // Changes only the listed record; reading the same index again still gives the name in the
    // list.
    brief.GetAt(1)->SetName("changed", -1);
    POIRecord again(1, -1);
    set.FillPOI(again, 1);
    EXPECT_STREQ(again.Name(), "Port") << "listed records are copies";

    // Port moves from index 1 to 0, so an index kept from before the removal would now mean
    // another stop or none.
    m_recents.RemoveStop(0);
    POIRecord moved(0, -1);
    ASSERT_EQ(set.FillPOI(moved, 1), 1);
    EXPECT_STREQ(moved.Name(), "Port") << "an index names the stop at that place now";
}

// The names a search of the set finds, in list order.
std::vector<std::string> SearchNames(POISet& set, int slot, POISearchParams& params,
                                     const std::vector<uint32_t>& areas = {}, const std::vector<uint16_t>& codes = {}) {
    // The hits carry index, type and position; their names are fetched by index below, so the list
    // must not change in between.
    POIRecordList<POIPlainRecord> found;
    const int32_t count = poitest::SearchSet(set, slot, params, areas, codes, found);
    EXPECT_EQ(count, int32_t(found.Count()));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < found.Count(); ++i) {
        POIRecord read(found.GetAt(i)->poiIndex, -1);
        EXPECT_EQ(set.FillPOI(read, 1), 1);
        EXPECT_EQ(found.GetAt(i)->typeCode, read.typeCode);
        EXPECT_EQ(found.GetAt(i)->x, read.x);
        names.push_back(read.Name());
    }
    return names;
}

TEST_F(StopListPOISetTest, SearchesFilterByGridCategoryNameAndRadius) {
    StopListPOISet set(&m_manager, StopList::kFavorites, 4);
    set.SetList(&m_favorites);
    set.Open(false);
    using Names = std::vector<std::string>;
    POISearchParams params;
    EXPECT_EQ(SearchNames(set, 46, params), (Names{"Home", "Work", "Cafe", "Odd"}));
    // Home is in grid 42 and Cafe in 41. The result follows the order of the list, not the order
    // of the areas.
    EXPECT_EQ(SearchNames(set, 46, params, {42, 41}), (Names{"Home", "Cafe"})) << "by the stops' first grid";
    EXPECT_EQ(SearchNames(set, 45, params, {}, {kPOIWorkId}), Names{"Work"});
    params.query.Assign(u"or");
    EXPECT_EQ(SearchNames(set, 44, params), Names{"Work"}) << "anywhere";
    // Only the mode changes: "or" stands inside "Work" but at the start of no name.
    params.matchMode = kPOIMatchPrefixWithBuckets;
    EXPECT_EQ(SearchNames(set, 44, params), Names{}) << "from the start only";
    // The comparison ignores case, so "CA" finds "Cafe".
    params.query.Assign(u"CA");
    EXPECT_EQ(SearchNames(set, 45, params), Names{"Cafe"});
    // The stops lie 1 to 9 micro-degrees apart: only Home lies within a millionth of a mile of the
    // circle's centre, the others count as outside.
    params.query.Assign(u"");
    // Exactly the place of Home, whose code 2 gives 7420000 + 2.
    params.centreX = 7420002;
    params.centreY = 43730000;
    params.radius = 0.000001;
    EXPECT_EQ(SearchNames(set, 46, params), Names{"Home"});
    // Each stop outside the circle is counted once: Work, Cafe and Odd.
    EXPECT_EQ(params.radiusRejects, 3);
}

// The state filter names a jurisdiction: the stop's State read as a state or country of the current
// region (North America here, whose states are Texas 44 and California 5).
TEST_F(StopListPOISetTest, TheStateFilterKeepsTheStopsWhoseStateIsThatJurisdiction) {
    // The tables are read from these files, so all three must be written before Load.
    m_dir.Write("grid/region.dat", regiontest::SmallRegions());
    m_dir.Write("grid/country.dat", regiontest::SmallCountries());
    m_dir.Write("grid/jurisdiction.dat", regiontest::SmallStates());
    region::RegionTables tables;
    tables.Load(regiontest::RegionFolder::Settings());
    StopList list{StopList::kFavorites, W(u"\\lists2\\"), u"favorites.lst", u"", true, 0};
    // Dallas has its state in lower case and must still count as Texas; Nowhere has none and
    // passes no filter but 0.
    for (const auto& [name, state] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"Austin", u"TX"}, {u"Fresno", u"CA"}, {u"Nowhere", u""}, {u"Dallas", u"tx"}}) {
        StopRecord stop = Stop(name, kStopCodeOrdinary);
        std::memcpy(stop.State, state.data(), state.size() * sizeof(char16_t));
        list.AddStop(stop, false, false);
    }
    StopListPOISet set(&m_manager, StopList::kFavorites, 4);
    // The set is given only pointers to the list and the tables. Both are declared before it and
    // so outlive it.
    set.SetList(&list);
    set.SetRegionTables(&tables);
    set.Open(false);
    using Names = std::vector<std::string>;
    POISearchParams params;
    params.stateFilter = 44;
    EXPECT_EQ(SearchNames(set, 45, params), (Names{"Austin", "Dallas"}));
    params.stateFilter = 5;
    EXPECT_EQ(SearchNames(set, 46, params), Names{"Fresno"});
    // A number that is no state or country of these tables finds nothing, not even the stop
    // without a state.
    params.stateFilter = 256;
    EXPECT_EQ(SearchNames(set, 44, params), Names{});
    params.stateFilter = 0;
    EXPECT_EQ(SearchNames(set, 46, params).size(), 4u) << "no filter";
}

TEST_F(StopListPOISetTest, AnUnnamedRecentIsFoundByItsDisplayNameOnlyWhenNamesAreWanted) {
    StopListPOISet set(&m_manager, StopList::kRecents, 0);
    set.SetList(&m_recents);
    m_recents.AddStop(Stop(u"", kStopCodeOrdinary, u"12 Rue Grimaldi"), false, false);
    POISearchParams params;
    params.query.Assign(u"Grimaldi");
    // The stop shows its address as a name, but its own name is empty, and the query is compared
    // with that.
    EXPECT_EQ(SearchNames(set, 46, params).size(), 0u);
    EXPECT_EQ(SearchNames(set, 45, params).size(), 0u) << "the filter reads the stop's own name";
    params.query.Assign(u"");
    // Without a query nothing is filtered out, and reading the hit gives the display name.
    EXPECT_EQ(SearchNames(set, 45, params), std::vector<std::string>{"12 Rue Grimaldi"});
}

TEST_F(StopListPOISetTest, TheManagerRegistersBothListsAsOpenSets) {
    const int32_t recents = m_manager.CreateStopListSet(StopList::kRecents);
    const int32_t favorites = m_manager.CreateStopListSet(StopList::kFavorites);
    // The ids are handed out one after the other, in the order in which the sets are created.
    EXPECT_EQ(favorites, recents + 1);
    POISetInfo* info = m_manager.GetSetInfo(favorites);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->name.EqualsText(u"Favorites"));
    EXPECT_EQ(info->kind, kPOISetKindNone);
    EXPECT_EQ(info->type, 2);
    POICategoryRef node;
    // Creating the sets is enough: their categories are in the tree of the manager without a call
    // to Open here.
    EXPECT_TRUE(m_manager.GetCategory(kPOIHomeId, node)) << "merged into the manager's tree";
    EXPECT_TRUE(m_manager.GetCategory(kPOIRecentId, node));
}

} // namespace
