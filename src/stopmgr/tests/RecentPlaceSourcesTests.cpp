// The value lists of the recent places and their list sources over stop lists of a few stops: what a
// value list keeps and in which order, the filters, the centre entry, the favourites, and two sources
// filling from one list at once.
#include "stopmgr/RecentPlaceSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StopTestSupport.h"
#include "dqorutil/EncodingConversion.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/CollectingListener.h"

namespace {

using stoptest::SetText;
using stoptest::Stop;

// Each step of `at` moves the stop by 1000 micro-degrees of longitude, so stops with different
// values lie at different positions: 1 gives -122329000 and 2 gives -122328000.
StopRecord Place(const std::u16string& name, const std::u16string& address, const std::u16string& city,
                 const std::u16string& state = u"WA", const std::u16string& county = u"", int32_t at = 1) {
    StopRecord s = Stop(name, -122330000 + at * 1000, 47600000);
    SetText(s.Address, StopRecord::kAddressUnits, address);
    SetText(s.City, StopRecord::kCityUnits, city);
    SetText(s.State, StopRecord::kStateUnits, state);
    SetText(s.County, StopRecord::kCountyUnits, county);
    return s;
}

std::string Utf8(const CWideString& text) {
    // Zero-filled, so a text without a buffer comes back as an empty string.
    char out[512] = {};
    if (text.GetBuffer()) WideToNarrow(text.GetBuffer(), -1, out, sizeof out);
    return out;
}

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

class RecentPlaceSourcesTest : public stoptest::StopFixture {
protected:
    // The base set-up runs first, before SaveDir() is asked for. No test here adds as many stops
    // as the limit of 50.
    void SetUp() override {
        StopFixture::SetUp();
        m_list = std::make_unique<StopList>(StopList::kRecents, SaveDir(), u"recents.lst", u"", false, 50);
        m_list->SetLinkSources(m_sources);
    }
    // Added oldest first: the last one added is the most recent, at the front.
    void Add(std::initializer_list<StopRecord> stops) {
        for (const StopRecord& s : stops)
            m_list->AddStop(s, true, false);
    }
    // Reads one value list back as UTF-8 texts in list order. A null filter leaves that field
    // unchecked.
    std::vector<std::string> Values(int32_t kind, const char16_t* state = nullptr,
                                    const char16_t* city = nullptr, const char16_t* county = nullptr,
                                    bool centre = false, bool postcode = false) {
        StopFieldList out{RecentPlaces::kEntriesGrowBy};
        // The postcode and centre flags go in here in the opposite order to this helper's own
        // parameters.
        const int32_t n = m_list->BuildFieldList(kind, state, city, county, postcode, centre, out);
        std::vector<std::string> texts;
        for (int32_t i = 0; i < n; ++i) {
            StopFieldEntry e;
            EXPECT_EQ(StopList_GetFieldEntry(out, uint32_t(i), &e), 1);
            texts.push_back(Utf8(e.text));
        }
        // Reading at index n must give 0, so each call also checks that the list ends where its
        // count says.
        StopFieldEntry past;
        EXPECT_EQ(StopList_GetFieldEntry(out, uint32_t(n), &past), 0);
        return texts;
    }

    // Declared before m_list and therefore destroyed after it.
    NearestLinkSources m_sources;
    std::unique_ptr<StopList> m_list;
};

using Texts = std::vector<std::string>;

TEST_F(RecentPlaceSourcesTest, ValueListsKeepOneOfEachInRecencyOrder) {
    // Newest first, these read e, d, c, b, a. Of the three Seattle stops d has no county and makes
    // an entry of its own, while c and a share King and collapse into the entry at c's place.
    Add({Place(u"a", u"12 Main St", u"Seattle", u"WA", u"King", 1),
         Place(u"b", u"5 Pine St", u"Tacoma", u"WA", u"", 2),
         Place(u"c", u"8 main st", u"Seattle", u"WA", u"King", 3),
         Place(u"d", u"Main St & 2nd Ave", u"Seattle", u"WA", u"", 4),
         Place(u"e", u"Oak Road", u"Everett", u"WA", u"", 5)});
    // Seattle in King twice: one entry, where the newer one stands (the current region writes counties
    // with their label).
    EXPECT_EQ(Values(RecentPlaces::kCityValues),
              (Texts{"Everett, WA", "Seattle, WA", "Seattle, WA, King County", "Tacoma, WA"}));
    // "main st" and "Main St" are two streets; the intersection is none; Oak Road has no number.
    EXPECT_EQ(Values(RecentPlaces::kStreetValues), (Texts{"Oak Road", "main st", "Pine St", "Main St"}));
    // The house number decides: e has none and d is an intersection, which leaves c, b and a.
    EXPECT_EQ(Values(RecentPlaces::kAddressValues), (Texts{"8 main st", "5 Pine St", "12 Main St"}));
    EXPECT_EQ(Values(RecentPlaces::kStateValues), (Texts{"WA"}));
    // Filters: folded equality; an empty filter matches only an empty field.
    EXPECT_EQ(Values(RecentPlaces::kStreetValues, nullptr, u"SEATTLE"), (Texts{"main st", "Main St"}));
    // Of the Seattle stops only d has an empty county, and as an intersection it gives no street,
    // so nothing is left.
    EXPECT_EQ(Values(RecentPlaces::kStreetValues, nullptr, u"Seattle", u""), Texts{});
    EXPECT_EQ(Values(RecentPlaces::kStreetValues, nullptr, u"Seattle", u"King"),
              (Texts{"main st", "Main St"}));
    // The centre entry first, with or without matches.
    EXPECT_EQ(Values(RecentPlaces::kStreetValues, nullptr, u"Nowhere", nullptr, true),
              (Texts{"City center"}));
    // The last flag changes the label of the centre entry; Pine St still follows because the city
    // filter matches b.
    EXPECT_EQ(Values(RecentPlaces::kStreetValues, nullptr, u"Tacoma", nullptr, true, true),
              (Texts{"Postcode center", "Pine St"}));
}

TEST_F(RecentPlaceSourcesTest, TheCountyTakesItsSuffixWhereTheCountryHasCounties) {
    region::RegionTables* tables = GetRegionTables();
    if (tables == nullptr) GTEST_SKIP() << "no region tables";
    // The tables outlive this test, so the old region is put back at the end. The checks in
    // between are EXPECT, which carry on after a failure, so the restoring line is still reached.
    const int32_t before = tables->currentRegion.load();
    Add({Place(u"a", u"1 Main St", u"Seattle", u"WA", u"King")});
    // One added stop gives two texts, which shows that the county label follows the region current
    // while the value list is built and not the one current when the stop was added.
    tables->currentRegion.store(1);
    EXPECT_EQ(Values(RecentPlaces::kCityValues), (Texts{"Seattle, WA, King County"}));
    tables->currentRegion.store(2);
    EXPECT_EQ(Values(RecentPlaces::kCityValues), (Texts{"Seattle, WA, King"}));
    tables->currentRegion.store(before);
}

TEST_F(RecentPlaceSourcesTest, SourcesOfferTheirItems) {
    Add({Place(u"a", u"12 Main St", u"Seattle"), Place(u"b", u"5 Pine St", u"Tacoma")});
    RecentCitySource cities(m_list.get());
    testsupport::CollectingListener citySink;
    testsupport::SearchInto(cities, citySink, "sea");
    // A fatal check, because the lines after it index entry 0.
    ASSERT_EQ(citySink.Texts(), (Texts{"Seattle, WA"}));
    EXPECT_EQ(citySink.entries[0]->Kind(), RecentPlaces::kRecentCityItemKind);
    EXPECT_EQ(Utf8(static_cast<RecentCityItem*>(citySink.entries[0])->city), "Seattle");
    // Tacoma is value 0 and Seattle value 1 of 2, so the score is 2 - 1 = 1. The typed text hides
    // Tacoma but does not change the rank of Seattle.
    EXPECT_EQ(citySink.entries[0]->score, 1) << "rank count - i";

    // The empty county filter fits because these stops were made without a county. The centre flag
    // puts the fixed entry ahead of the one Seattle street.
    RecentStreetSource streets(W(u"Seattle"), W(u"WA"), W(u""), true, m_list.get());
    testsupport::CollectingListener streetSink;
    testsupport::SearchInto(streets, streetSink, "");
    EXPECT_EQ(streetSink.Texts(), (Texts{"City center", "Main St"}));
    EXPECT_TRUE(streetSink.entries[0]->pinned);
    testsupport::CollectingListener typed;
    testsupport::SearchInto(streets, typed, "pine");
    // Pine St is in the list but belongs to Tacoma, which the city filter excludes, and the centre
    // entry is not offered for this typed text either.
    EXPECT_TRUE(typed.entries.empty());

    // A second list with a file name of its own, apart from the recents list of the fixture.
    StopList favourites(StopList::kFavorites, SaveDir(), u"favorites.lst", u"", false, 50);
    favourites.SetLinkSources(m_sources);
    favourites.AddStop(Place(u"Office", u"1 Main St", u"Seattle", u"WA", u"", 7), false, false);
    favourites.AddStop(Place(u"", u"2 Main St", u"Seattle", u"WA", u"", 8), false, false);
    FavoriteStopSource favs(&favourites);
    testsupport::CollectingListener favSink;
    testsupport::SearchInto(favs, favSink, "");
    ASSERT_EQ(favSink.entries.size(), 1u) << "a favourite without a name is never offered";
    EXPECT_EQ(favSink.entries[0]->Kind(), RecentPlaces::kStopItemKind);
    EXPECT_EQ(Utf8(W(static_cast<FavoriteStopItem*>(favSink.entries[0])->stop.Name)), "Office");
}

// Two sources fill from one stop list on two threads while a third adds stops: each builds its own
// value list under the stop list's lock.
TEST_F(RecentPlaceSourcesTest, ConcurrentSourcesFillFromOneList) {
    // Both stops are in before the threads start, so the lower bounds checked below hold from the
    // first round on.
    Add({Place(u"a", u"12 Main St", u"Seattle"), Place(u"b", u"5 Pine St", u"Tacoma")});
    constexpr int kRounds = 200;
    std::thread cityThread([this] {
        RecentCitySource cities(m_list.get());
        for (int i = 0; i < kRounds; ++i) {
            testsupport::CollectingListener sink;
            testsupport::SearchInto(cities, sink, "");
            // Seattle and Tacoma are there throughout, while Olympia may or may not have been
            // added yet, hence a lower bound instead of an exact count.
            EXPECT_GE(sink.entries.size(), 2u);
        }
    });
    std::thread streetThread([this] {
        // No centre entry is asked for, so the entry counted in each round has to come from a
        // stop: Main St in Seattle, which the added Olympia stops do not affect.
        RecentStreetSource streets(W(u"Seattle"), W(u"WA"), W(u""), false, m_list.get());
        for (int i = 0; i < kRounds; ++i) {
            testsupport::CollectingListener sink;
            testsupport::SearchInto(streets, sink, "");
            EXPECT_GE(sink.entries.size(), 1u);
        }
    });
    // With the two stops above this makes at most 22, below the limit of 50, so the first two are
    // not crowded out. Names run from "na" to "nt" and `at` from 100 to 119, so no two of these
    // stops are alike.
    for (int i = 0; i < 20; ++i)
        m_list->AddStop(Place(u"n" + std::u16string(1, char16_t(u'a' + i % 26)), u"3 Elm St", u"Olympia",
                              u"WA", u"", 100 + i),
                        true, false);
    // Both threads use the fixture through `this` and must end before it does; destroying a
    // std::thread that is still joinable terminates the program.
    cityThread.join();
    streetThread.join();
}

} // namespace
