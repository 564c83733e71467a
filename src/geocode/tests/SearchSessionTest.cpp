// The step-by-step address search over Testburg (the street type-ahead's town, with the places of
// AddressTown.h): the city, street, house-number and candidate steps, the centre entries, whole
// addresses, the lists' waiting and cancelling, and the steps on the Liechtenstein extract.
#include "geocode/address/SearchSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoModule.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/StreetDetailSources.h"
#include "geocode/tests/AddressTown.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/OsmAddressList.h"
#include "stopmgr/StopList.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Utf8;

// Walks a SearchSession through its steps the way a user would: a step call fills a numbered list
// (1 cities, 2 streets, 3 house numbers, 5 candidates), StartSearch runs typed text on that list,
// and a take, apply or select call turns a row into a choice. The choices gather in one working
// StopRecord that the session reaches by pointer, so a test reads each result straight from its
// own record. The order matters: a street is looked up in the city already in the record, and
// house numbers need a chosen street. The fixture shares one built map among its tests but gives
// each a new session, while the last test makes its own over imported data.
CWideString W(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

// What the session handed to the map as numbered points, in order (null: cleared).
std::vector<NumberedPointSource*> g_points;
// Matches the session's setNumberedPoints callback. The pointers are kept for comparison and not
// followed, so an entry may outlast the source it names.
void RecordPoints(NumberedPointSource* source, void*) {
    g_points.push_back(source);
}

// The map is built once for the suite, because every test here reads the same town. The session,
// the installed sources and the working record are new for each test.
class SearchSessionTest : public ::testing::Test {
protected:
    // Both pointers are set before the build is checked, so TearDownTestSuite can free them even
    // when the assertion leaves this function early.
    static void SetUpTestSuite() {
        testsupport::KeepUtilityModuleUp();
        s_world = new addresstown::World;
        s_build = new MapSetBuild;
        ASSERT_EQ(BuildMapSetGrids(s_world->town.network, streettown::GeoBuildOptions(), s_build),
                  MapSetBuildResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_build;
        delete s_world;
    }
    // The order counts: settings are written and the shared street cache emptied before the
    // session exists, so nothing left by an earlier test reaches its first search. g_points is
    // global and needs the same clearing.
    void SetUp() override {
        ASSERT_TRUE(m_installed.Install(*s_build));
        ConfigStore* store = GetConfigStore();
        store->SetInt("user\\User Settings", "MaxTypeAhead", 50);
        store->SetInt("user\\Geocoding", "MidStringGeocoding", 0);
        store->SetInt("user\\Geocoding", "UseCityLink", 1);
        StreetSearchJob::DropCached();
        g_points.clear();
        SearchSessionSources sources;
        sources.geo = m_installed.sources;
        sources.setNumberedPoints = RecordPoints;
        m_session = std::make_unique<SearchSession>(sources);
        ResetStopRecord(&m_working);
        // The session gets the address of the record, not a copy. Tests change m_working directly
        // between steps and see the session's writes there.
        m_session->SetTargetStop(&m_working);
    }
    // Members are destroyed in reverse order, which would end m_working before m_session.
    // Resetting the session here lets it go while its record and sources still exist, and the
    // cache is then emptied before the installed sources go.
    void TearDown() override {
        m_session.reset();
        StreetSearchJob::DropCached();
    }

    // The working record as the city step leaves it for a typed place.
    void ChooseCity(const char* typed) {
        m_session->StartPlaceNameSearch(W(""));
        CResultList& cities = *m_session->List(1);
        // With true as the second argument the rows are in place when the call returns, and the
        // Count below relies on that. The test with a blocking source passes false to get control
        // back at once.
        cities.StartSearch(W(typed), true, false);
        ASSERT_GT(cities.Items().Count(), 0u) << typed;
        ASSERT_EQ(m_session->TakeCityResult(0), 1);
    }
    // The street item of that name in list 2 (after a street search for it).
    CResultEntry* Street(const char* typed, const char* name) {
        // Refills list 2 on each call and returns a row without adding a reference, so callers use
        // the row before they search for the next street.
        m_session->StartStreetSearch(false, false);
        CResultList& streets = *m_session->List(2);
        streets.StartSearch(W(typed), true, false);
        for (uint32_t i = 0; i < streets.Items().Count(); ++i)
            if (Utf8(streets.Items().GetAt(i)->text.GetBuffer()) == name) return streets.Items().GetAt(i);
        // The whole row text must equal the name. A row that merely starts with it does not count,
        // and the caller gets null.
        return nullptr;
    }

    static inline addresstown::World* s_world = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    streettown::InstalledSources m_installed;
    std::unique_ptr<SearchSession> m_session;
    StopRecord m_working{};
};

TEST_F(SearchSessionTest, TheCityStepCopiesOnlyLocationItems) {
    m_session->StartCitySearch(W(""));
    CResultList& cities = *m_session->List(1);
    cities.StartSearch(W("Otherton"), true, false);
    ASSERT_GT(cities.Items().Count(), 0u);
    // Comparing the whole record byte by byte catches a write to any field, not just the city.
    const StopRecord before = m_working;
    // Count() is the first index past the end. The answer is still 1 there, so a 1 by itself does
    // not prove that a place was copied; the comparison below does.
    EXPECT_EQ(m_session->TakeCityResult(cities.Items().Count()), 1) << "past the end: nothing copied";
    EXPECT_EQ(std::memcmp(&before, &m_working, sizeof before), 0);
    EXPECT_EQ(m_session->TakeCityResult(0), 1);
    EXPECT_EQ(Utf8(m_working.City), "Otherton");

    // A street item is no location: nothing copied.
    ChooseCity("Testburg, WA");
    CResultEntry* main = Street("Main", "Main Street");
    ASSERT_NE(main, nullptr);
    const StopRecord chosen = m_working;
    // Without a target the step answers 0 even for index 0, and the record used before must stay
    // as it was.
    m_session->SetTargetStop(nullptr);
    EXPECT_EQ(m_session->TakeCityResult(0), 0) << "no working record";
    m_session->SetTargetStop(&m_working);
    EXPECT_EQ(std::memcmp(&chosen, &m_working, sizeof chosen), 0);
}

TEST_F(SearchSessionTest, CentreEntriesSnapTheRecord) {
    ChooseCity("Testburg, WA");
    CResultEntry* centre = Street("", "City center");
    ASSERT_NE(centre, nullptr);
    // The city step leaves the record without a road link. This check makes sure that the link
    // found after ApplyChoice comes from the centre entry.
    EXPECT_EQ(m_working.Link[0], -1);
    EXPECT_EQ(m_session->ApplyChoice(centre), SearchSessionLists::kCentre);
    EXPECT_NE(m_working.Link[0], -1) << "snapped to a road";
    EXPECT_EQ(m_session->ChosenEntry(), centre);
    // The postcode centre (its row shows the key's text) also names the place of its road.
    ResetStopRecord(&m_working);
    // The record was just reset and gets nothing but a position. The city and state expected below
    // can therefore come only from the road that the position snaps to.
    m_working.Longitude = streettown::Deg(-122.40, 47.5001).x;
    m_working.Latitude = streettown::Deg(-122.40, 47.5001).y;
    StreetResultEntry postcodeCentre;
    postcodeCentre.name.Assign("Postcode center");
    auto* item = HeapNew<StreetResultItem>(W("Postcode center"), 1, true, postcodeCentre);
    // The test holds its own reference, so the item stays valid after CancelAll has made the
    // session forget it. Release comes last for that reason.
    item->AddRef();
    EXPECT_EQ(m_session->ApplyChoice(item), SearchSessionLists::kCentre);
    EXPECT_NE(m_working.Link[0], -1);
    EXPECT_EQ(Utf8(m_working.City), "Otherton");
    EXPECT_EQ(Utf8(m_working.State), "WA");
    m_session->CancelAll();
    EXPECT_EQ(m_session->ChosenEntry(), nullptr);
    item->Release();
}

// The street step with the stop lists, before anything is typed: the centre row comes once, first.
TEST_F(SearchSessionTest, TheStreetListWithTheRecentStreetsOffersTheCentreOnce) {
    // Declared before the session that points to it, so it is destroyed after the session. The
    // fixture's session has no recents, which is why this test makes its own.
    StopList recents(StopList::kRecents, CWideString(), u"recent.lst", u"", false, 50);
    SearchSessionSources sources;
    sources.geo = m_installed.sources;
    sources.recents = &recents;
    SearchSession session(sources);
    StopRecord working{};
    ResetStopRecord(&working);
    session.SetTargetStop(&working);
    session.StartPlaceNameSearch(W(""));
    session.List(1)->StartSearch(W("Testburg, WA"), true, false);
    ASSERT_GT(session.List(1)->Items().Count(), 0u);
    ASSERT_EQ(session.TakeCityResult(0), 1);
    // The first argument is true here and false in the fixture's Street(); this is the call that
    // brings in the stop lists.
    session.StartStreetSearch(true, false);
    CResultList& streets = *session.List(2);
    streets.StartSearch(W(""), true, false);
    std::vector<std::string> rows;
    for (uint32_t i = 0; i < streets.Items().Count(); ++i)
        rows.push_back(Utf8(streets.Items().GetAt(i)->text.GetBuffer()));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "City center");
    // The check of rows[0] would also pass if the centre came again further down. The count rules
    // that out.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "City center"), 1) << testing::PrintToString(rows);
    session.CancelAll();
}

TEST_F(SearchSessionTest, HouseNumbersGiveOneStopOrCandidates) {
    ChooseCity("Testburg, WA");
    EXPECT_EQ(m_session->ApplyChoice(Street("Far", "Far Road")), SearchSessionLists::kChosen);
    // A street can be chosen and still have no number step: the 0 tells the caller that there is
    // no list 3 to show.
    EXPECT_EQ(m_session->StartHouseNumberSearch(), 0) << "Far Road has no numbers";

    EXPECT_EQ(m_session->ApplyChoice(Street("Main", "Main Street")), SearchSessionLists::kChosen);
    ASSERT_EQ(m_session->StartHouseNumberSearch(), 1);
    CResultList& numbers = *m_session->List(3);
    numbers.StartSearch(W("5"), true, false);
    // Row 0 is the street as a whole and row 1 the typed number, so SelectResult(1) below picks
    // the 5.
    ASSERT_EQ(numbers.Items().Count(), 2u);
    EXPECT_EQ(m_session->SelectResult(1), 1) << "one link holds 5";
    // strtoul reads the leading digits and gives 0 if there are none, so this shows that the
    // address starts with a house number.
    EXPECT_NE(std::strtoul(Utf8(m_working.Address).c_str(), nullptr, 10), 0ul);
    EXPECT_EQ(m_session->SelectResult(7), 0) << "no such item";

    // Market runs through two postcode areas: the street as a whole has two candidates.
    EXPECT_EQ(m_session->ApplyChoice(Street("Market", "Market")), SearchSessionLists::kChosen);
    ASSERT_EQ(m_session->StartHouseNumberSearch(), 1);
    // A typed 0 stands for no number, which leaves the whole street in row 0.
    numbers.StartSearch(W("0"), true, false);
    ASSERT_GE(numbers.Items().Count(), 1u);
    const auto* group = ResultListItems::GetHouseNumberItem(numbers, 0);
    ASSERT_NE(group, nullptr);
    ASSERT_GE(group->group.entries.size(), 2u);
    // Drops the calls of the earlier steps, so that the count of two below covers just
    // SelectResult and ShowCandidates.
    g_points.clear();
    // With two or more entries in the group the row does not settle on one stop. The 0 sends the
    // caller on to ShowCandidates, which puts one row per entry into list 5.
    EXPECT_EQ(m_session->SelectResult(0), 0);
    m_session->ShowCandidates();
    EXPECT_EQ(m_session->List(5)->Items().Count(), group->group.entries.size());
    ASSERT_EQ(g_points.size(), 2u);
    EXPECT_EQ(g_points[0], nullptr) << "cleared first";
    EXPECT_NE(g_points[1], nullptr);
    // The map must get the very source that list 5 holds, so that the numbered points and the rows
    // come from the same entries.
    EXPECT_EQ(g_points[1], SearchSession::FindCandidateSource(*m_session->List(5)));
    m_session->CancelAll();
    // Cancelling hands the map a null, so it is not left with a pointer to the candidate source.
    EXPECT_EQ(g_points.back(), nullptr);
    EXPECT_EQ(m_session->ChosenEntry(), nullptr);
    // CancelAll also dropped the chosen street, and without one the number step answers 0 as it
    // did for Far Road.
    EXPECT_EQ(m_session->StartHouseNumberSearch(), 0) << "no chosen street";
}

TEST_F(SearchSessionTest, ApplyingAStreetEntryFindsTheStreetOfTheRecord) {
    ChooseCity("Testburg, WA");
    // The entry carries typed text and a record with the city, but no street item.
    // ApplyStreetEntry has to look the street up, and "Main St" ends on the item shown as "Main
    // Street".
    auto* typed = HeapNew<StopResultItem>(W("Main St"), W(""), 1, m_working);
    typed->AddRef();
    EXPECT_EQ(m_session->ApplyStreetEntry(typed), SearchSessionLists::kChosen);
    ASSERT_NE(m_session->ChosenEntry(), nullptr);
    EXPECT_EQ(Utf8(m_session->ChosenEntry()->text.GetBuffer()), "Main Street");
    // "Ma" begins both Main Street and Market, and no street is chosen for it.
    auto* vague = HeapNew<StopResultItem>(W("Ma"), W(""), 1, m_working);
    vague->AddRef();
    EXPECT_EQ(m_session->ApplyStreetEntry(vague), SearchSessionLists::kNotResolved);
    m_session->SetTargetStop(nullptr);
    // The same entry was resolved above, so the different answer is due to the missing target
    // alone.
    EXPECT_EQ(m_session->ApplyStreetEntry(typed), SearchSessionLists::kNoRecord);
    m_session->CancelAll();
    typed->Release();
    vague->Release();
}

TEST_F(SearchSessionTest, ResolveAddressAnswersByWhatWasFound) {
    struct Case {
        const char* address;
        const char* city;
        int32_t answer;
    };
    // The answer falls with what is found: 5 for city, street and number, 2 when Main Street is
    // found but not number 50, 1 for the city alone, 0 when the city is unknown.
    const Case cases[] = {{"5 Main St", "Testburg", 5},
                          {"50 Main St", "Testburg", 2},
                          {"", "Otherton", 1},
                          {"5 Main St", "Nowhere", 0}};
    for (const Case& c : cases) {
        StopRecord record;
        ResetStopRecord(&record);
        NarrowToWide(c.address, -1, record.Address, StopRecord::kAddressUnits);
        NarrowToWide(c.city, -1, record.City, StopRecord::kCityUnits);
        NarrowToWide("WA", -1, record.State, StopRecord::kStateUnits);
        // Resolving works on the caller's own record, so the name is filled in to show that it
        // survives every answer, including 0.
        NarrowToWide("Saved place", -1, record.Name, StopRecord::kNameUnits);
        EXPECT_EQ(m_session->ResolveAddress(&record), c.answer) << c.address << " " << c.city;
        EXPECT_EQ(Utf8(record.Name), "Saved place") << "the caller's name stays";
    }
    EXPECT_EQ(m_session->ResolveAddress(nullptr), 0);
}

TEST_F(SearchSessionTest, ParseStopAnswersTheFirstPartTheUserOwes) {
    struct Case {
        const char* address;
        const char* city;
        int32_t answer;
    };
    // The parts are judged in the order city, street, number, and the first gap decides. "5 Main
    // St" in Nowhere therefore asks for the city although Testburg has that address, and number
    // 50, which Main Street lacks, counts like no number at all.
    const Case cases[] = {{"5 Main St", "Testburg", SearchSessionLists::kParseComplete},
                          {"Main St", "Testburg", SearchSessionLists::kParseHouseNumber},
                          {"50 Main St", "Testburg", SearchSessionLists::kParseHouseNumber},
                          {"5 Nosuch Rd", "Testburg", SearchSessionLists::kParseStreet},
                          {"", "Otherton", SearchSessionLists::kParseStreet},
                          {"5 Main St", "Nowhere", SearchSessionLists::kParseCity},
                          {"", "", SearchSessionLists::kParseCity}};
    for (const Case& c : cases) {
        StopRecord record;
        ResetStopRecord(&record);
        NarrowToWide(c.address, -1, record.Address, StopRecord::kAddressUnits);
        NarrowToWide(c.city, -1, record.City, StopRecord::kCityUnits);
        NarrowToWide("WA", -1, record.State, StopRecord::kStateUnits);
        EXPECT_EQ(m_session->ParseStop(&record), c.answer) << c.address << " " << c.city;
        if (c.answer == SearchSessionLists::kParseComplete) EXPECT_EQ(Utf8(record.City), "Testburg");
    }
    // A null record is answered like an empty one: the city is still owed.
    EXPECT_EQ(m_session->ParseStop(nullptr), SearchSessionLists::kParseCity);
}

// A one-shot signal between the test and a source on the list's worker.
struct Signal {
    // The flag stays set, so a Wait that starts after Set returns at once and no wake-up can be
    // lost.
    void Set() {
        std::lock_guard<std::mutex> lock(mutex);
        set = true;
        changed.notify_all();
    }
    // Gives false after 30 seconds, so a source that does not start fails the test instead of
    // hanging it. The predicate also covers spurious wake-ups.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return set; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
};

// A source that blocks in its search until told to finish; what it saw outlives it.
class SlowSource final : public TypeAheadSource {
public:
    SlowSource(Signal* running, Signal* release, std::atomic<bool>* finished)
        : m_running(running), m_release(release), m_finished(finished) {
        // Preload does nothing here, so the flag is set by hand.
        preloaded.store(true);
    }
    // Has to match the HeapNew that made the object; a plain delete would use the wrong heap.
    void Destroy() override { HeapDelete(this); }
    void Preload() override {}
    void Search(const CWideString&) override {
        // The order carries the proof: running is signalled before the block and finished is
        // stored last, so a true finished means that Search ran to its end.
        m_running->Set();
        m_release->Wait();
        m_finished->store(true);
    }

private:
    // The three targets belong to the test's stack and are not freed here, so they can still be
    // read once the list has destroyed the source.
    Signal* m_running;
    Signal* m_release;
    std::atomic<bool>* m_finished;
};

TEST_F(SearchSessionTest, ARefilledListWaitsForItsRunningSource) {
    Signal running, release;
    std::atomic<bool> finished{false};
    CResultList& list = *m_session->List(1);
    list.AddSource(HeapNew<SlowSource>(&running, &release, &finished));
    // The false is needed: a call that waited for its rows would sit here while Search waits for a
    // release that comes further down.
    list.StartSearch(W("x"), false, false);
    // The search must be inside the source before the refill. Cancelled earlier, it might not run
    // at all, and finished would prove nothing.
    ASSERT_TRUE(running.Wait());
    // The release comes from a second thread because StartCitySearch blocks this one until the
    // source returns.
    std::thread releaser([&release] { release.Set(); });
    // The refill cancels the list, which returns only once the running source has returned.
    m_session->StartCitySearch(W(""));
    EXPECT_TRUE(finished.load());
    releaser.join();
    // Six would mean that the slow source was still in the list beside the new ones.
    EXPECT_EQ(list.Sources().Count(), 5u) << "the city step's five sources";
}

// Without the fixture, this test has to bring up the utility module, set the type-ahead limit and
// empty the street cache itself.
TEST(SearchSessionImported, LiechtensteinStepsEndOnTheStreet) {
    testsupport::KeepUtilityModuleUp();
    ASSERT_NE(Geo_GetContextList(), nullptr);
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet set;
    ASSERT_TRUE(set.Open(path));
    GetConfigStore()->SetInt("user\\User Settings", "MaxTypeAhead", 50);
    std::vector<geotest::OsmAddress> addresses;
    std::string error;
    ASSERT_TRUE(geotest::ReadOsmAddresses(path, &addresses, &error)) << error;
    // The expected position is read from the same extract, so no coordinates need to be written
    // down here.
    const geotest::OsmAddress osm = geotest::FindOsmAddress(addresses, "Feldkircher Strasse", "13");
    ASSERT_FALSE(osm.street.empty());
    StreetSearchJob::DropCached();
    {
        // The session lives in an inner block so that it ends before the cache is emptied and the
        // imported set is closed.
        SearchSessionSources sources;
        sources.geo = set.sources;
        SearchSession session(sources);
        StopRecord working;
        ResetStopRecord(&working);
        session.SetTargetStop(&working);
        session.StartCitySearch(W(""));
        session.List(1)->StartSearch(W("Schaan"), true, false);
        ASSERT_EQ(session.TakeCityResult(0), 1);
        ASSERT_EQ(Utf8(working.City), "Schaan");
        session.StartStreetSearch(false, false);
        CResultList& streets = *session.List(2);
        streets.StartSearch(W("Feldkircher Strasse"), true, false);
        CResultEntry* street = nullptr;
        for (uint32_t i = 0; i < streets.Items().Count() && !street; ++i)
            if (Utf8(streets.Items().GetAt(i)->text.GetBuffer()) == "Feldkircher Strasse")
                street = streets.Items().GetAt(i);
        ASSERT_NE(street, nullptr);
        EXPECT_EQ(session.ApplyChoice(street), SearchSessionLists::kChosen);
        ASSERT_EQ(session.StartHouseNumberSearch(), 1);
        session.List(3)->StartSearch(W("13"), true, false);
        ASSERT_EQ(session.SelectResult(1), 1);
        // The position from the number step and the mapped address point come by different ways,
        // so they need to agree only within 150 metres.
        EXPECT_LE(GeoDistance(working.Longitude, working.Latitude, osm.x, osm.y, kGeoUnitMetres), 150.0);
        EXPECT_NE(Utf8(working.Address).find("Feldkircher Strasse"), std::string::npos);

        StopRecord record;
        ResetStopRecord(&record);
        // Unlike the Testburg cases, the number follows the street name and a postcode is given in
        // place of a state.
        NarrowToWide("Landstrasse 117", -1, record.Address, StopRecord::kAddressUnits);
        NarrowToWide("Vaduz", -1, record.City, StopRecord::kCityUnits);
        NarrowToWide("9490", -1, record.Zip, StopRecord::kZipUnits);
        EXPECT_EQ(session.ResolveAddress(&record), SearchSessionLists::kResolvedExactly);
    }
    StreetSearchJob::DropCached();
}

} // namespace
