// The search state of the POI screens: what it asks the search over all sets (read back from the
// search), the arrows of the results, the category lists, the destination a POI becomes, and the
// searches of the imported Monaco extract.
#include "poi/PoiSearchSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "dqorutil/CEventBus.h"
#include "dqorutil/EncodingConversion.h"
#include "language/LanguageTable.h"
#include "poi/MainPOISet.h"
#include "poi/POISetManager.h"
#include "poi/tests/POITestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

namespace PS = PoiSession;

// Despite its name this is compared with what ResultNamed returns, so it is a position in the
// result list: 0 is the first result.
constexpr int32_t kBughinPharmacyCategory = 0;
constexpr double kMicro = 1e6;

// The position and course the fake GPS store answers; no position when absent.
struct FakeGps {
    bool present = false;
    int32_t lat = 0, lon = 0;
    double course = 0;
};
// Shared with FakePosition, which reads it anew on each call. A test can therefore turn the course
// or lose the position after a search has finished; SetUp puts the start values back.
FakeGps g_gps;
int FakePosition(int32_t* lat, int32_t* lon, double* course, void*) {
    // Without a position the three outputs stay untouched, so a caller has to go by the return
    // value.
    if (!g_gps.present) return 0;
    *lat = g_gps.lat;
    *lon = g_gps.lon;
    *course = g_gps.course;
    return 1;
}
// The route cells a fake GPS manager answers.
CDynArray<uint32_t>* g_routeCells = nullptr;
// Tells two cases apart: a null g_routeCells answers false, as if there were no route, while an
// array, even an empty one, answers true. SetUp puts the pointer back to null because the array it
// points to is a local of one test.
bool FakeRouteCells(int32_t, int32_t, double lookAhead, CDynArray<uint32_t>& out, void*) {
    EXPECT_EQ(lookAhead, PS::kRouteLookAhead);
    if (g_routeCells == nullptr) return false;
    for (uint32_t i = 0; i < g_routeCells->Count(); ++i)
        out.Append(g_routeCells->AtOrDefault(i));
    return true;
}
// Counts calls of CountTapped. The test sets it to 0 just before the tap, so that the count covers
// this one call.
std::atomic<int32_t> g_tappedEvents{0};
int32_t CountTapped(uint32_t, CEventPayload*) {
    ++g_tappedEvents;
    return 0;
}

// The result is limited to a buffer of 512 bytes, enough for the short names, towns and postcodes
// compared here.
std::string Utf8(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

CWideString W(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

// The Monaco extract imported once, its POI sets scanned by a manager of the suite.
class PoiSearchSessionTest : public ::testing::Test {
protected:
    // Importing is slow, so one import serves the whole suite. Each early return leaves s_ready
    // false, which makes SetUp skip the tests; what was allocated by then stays in the static
    // pointers for TearDownTestSuite to delete.
    static void SetUpTestSuite() {
        testsupport::KeepUtilityModuleUp();
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        // A machine without the extract gets skipped tests and no failure, unlike a failed import
        // or a data set without grids, which are reported.
        if (!mapsettest::HaveOsmExtract(path)) return;
        s_dir = new testsupport::TempDir;
        std::string error;
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        if (!testsupport::ImportOsmExtractShared(path, options, s_dir->Path(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        s_data = new ToolDataSet(ToolDataFolder(s_dir->Path()));
        s_manager = new POISetManager;
        CWideString places;
        places.AssignNarrow("\\places");
        // Because of the short circuit the folder is scanned only when the grids are there.
        if (!s_data->HasGrids() || s_manager->ScanFolder(places) == 0) {
            ADD_FAILURE() << "grids " << s_data->HasGrids() << ", no POI sets in " << s_dir->Path();
            return;
        }
        // These are addresses of objects inside s_data, so nothing may use s_places once s_data is
        // deleted.
        s_places.registry = &s_data->Registry();
        s_places.links = {&s_data->Indexes(), &s_data->Manager(), nullptr};
        // Only sets of the type MainPOISet take the place sources; the cast gives null for others
        // and they are passed over.
        for (uint32_t i = 0; i < s_manager->SetCount(); ++i)
            if (auto* set = dynamic_cast<MainPOISet*>(s_manager->SetAt(i))) set->SetPlaceSources(s_places);
        // Set last, so that no test runs on a half-built suite.
        s_ready = true;
    }
    // The order matters: the sets of the manager were given pointers into s_data, so the manager
    // goes first, and the folder goes after the data set that was built on it. After an early
    // return some pointers are still null, which delete accepts.
    static void TearDownTestSuite() {
        delete s_manager;
        delete s_data;
        delete s_dir;
        s_manager = nullptr;
        s_data = nullptr;
        s_dir = nullptr;
        s_ready = false;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no imported Monaco extract";
        // The position is in millionths of a degree: 43739300 is 43.7393 north and 7427700 is
        // 7.4277 east. The course 0 is due north, so a relative bearing equals the compass bearing
        // until a test changes the course.
        g_gps = FakeGps{true, 43739300, 7427700, 0.0};
        g_routeCells = nullptr;
        PoiSearchSessionSources sources;
        sources.manager = s_manager;
        sources.geo = s_places;
        sources.getPosition = FakePosition;
        sources.collectRouteCells = FakeRouteCells;
        m_session = std::make_unique<PoiSearchSession>(sources);
    }
    // The session holds the suite's manager by pointer, so it ends with its test, before
    // TearDownTestSuite deletes the manager.
    void TearDown() override { m_session.reset(); }

    // Finds the id by walking the category tree and comparing keys, so the tests depend on the key
    // "pharmacy" and not on a number. Answers 0 when no category has that key.
    uint16_t Pharmacy() {
        CDynArray<uint16_t> ids(64);
        POICategory::CollectIds(s_manager->GetCategoryTree(0), ids);
        for (uint32_t i = 0; i < ids.Count(); ++i) {
            POICategoryRef category;
            if (s_manager->GetCategory(ids[i], category) && category->GetKey().Compare(W("pharmacy")) == 0)
                return ids[i];
        }
        return 0;
    }
    // The index of the result of that name, -1 none.
    int32_t ResultNamed(const char* name) {
        // Reads the results of the latest search, so the caller must have waited for it. Null
        // results are passed over and the first match wins.
        POISearchWrapper* search = m_session->SearchObject();
        for (uint32_t i = 0; i < search->GetCount(); ++i)
            if (const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
                r && std::string(r->Name()) == name)
                return int32_t(i);
        return -1;
    }

    // Static, because the fixture object is made anew for each test while the import has to
    // outlive them all.
    static inline testsupport::TempDir* s_dir = nullptr;
    static inline ToolDataSet* s_data = nullptr;
    static inline POISetManager* s_manager = nullptr;
    static inline GeoPlaceSources s_places;
    static inline bool s_ready = false;
    std::unique_ptr<PoiSearchSession> m_session;
};

TEST_F(PoiSearchSessionTest, TheSearchIsAskedAsTheScreensAskIt) {
    POISearchWrapper* search = m_session->SearchObject();
    ASSERT_NE(search, nullptr);
    // The fourth argument separates this search from the next one: with false it widens and uses
    // the standard filter, with true it keeps its extent and uses the over-the-air filter.
    m_session->SearchNearPosition(Pharmacy(), CWideString(), kPOIMatchAnywhere, false, nullptr);
    // The search may still be running when the call returns, so its results and parameters are
    // read only after Wait.
    search->Wait();
    // At least the start radius and not exactly that: a search that widens may have grown it by
    // now.
    EXPECT_EQ(search->Radius() >= PS::kNearRadiusMiles, true);
    EXPECT_TRUE(search->Widens());
    EXPECT_EQ(search->Params().setTypeFilter, PS::kStandardFilter);
    // X is the longitude and Y the latitude.
    EXPECT_EQ(search->Params().centreX, g_gps.lon);
    EXPECT_EQ(search->Params().centreY, g_gps.lat);
    EXPECT_EQ(search->Params().originX, g_gps.lon) << "the reference point is the centre";
    EXPECT_EQ(search->Limit(), PS::kDefaultResultsLimit);
    EXPECT_EQ(search->ResultsChangedEvent(), PS::kResultsChangedEvent);
    EXPECT_GT(search->GetCount(), 0u);
    for (uint32_t i = 0; i < search->Categories().Count(); ++i)
        EXPECT_NE(search->Categories().AtOrDefault(i), 2u) << "only the offered categories";

    m_session->SearchNearPosition(Pharmacy(), CWideString(), kPOIMatchAnywhere, true, nullptr);
    search->Wait();
    EXPECT_FALSE(search->Widens());
    EXPECT_EQ(search->Params().setTypeFilter, PS::kOverTheAirFilter);
    bool wholeSet = false;
    // One area standing for the whole set is enough, whatever else is in the list.
    for (const POISearchArea& area : search->Areas())
        wholeSet = wholeSet || area.cell == kPOIWholeSetArea;
    EXPECT_TRUE(wholeSet);

    // Along the route: no GPS manager, no cells, nothing started.
    m_session->SearchAlongRoute(Pharmacy(), CWideString(), kPOIMatchAnywhere, nullptr);
    search->Wait();
    // Nothing of the two searches before may show through: a search that could not start leaves
    // neither results nor areas.
    EXPECT_EQ(search->GetCount(), 0u);
    EXPECT_TRUE(search->Areas().empty());
    // The number has no meaning of its own; it only has to be recognised again among the areas.
    constexpr uint32_t kRouteCell = 77;
    CDynArray<uint32_t> cells(4);
    cells.Append(kRouteCell);
    g_routeCells = &cells;
    m_session->SearchAlongRoute(Pharmacy(), CWideString(), kPOIMatchAnywhere, nullptr);
    search->Wait();
    bool routeCell = false;
    for (const POISearchArea& area : search->Areas())
        routeCell = routeCell || area.cell == int32_t(kRouteCell);
    EXPECT_TRUE(routeCell) << "the cells along the route are the areas";
    EXPECT_EQ(search->Params().centreX, 0) << "no circle along the route";
    // The circle is gone but the reference point is still the GPS position.
    EXPECT_EQ(search->Params().originX, g_gps.lon);
}

TEST_F(PoiSearchSessionTest, ArrowsPointFromTheCourseToTheResult) {
    POISearchWrapper* search = m_session->SearchObject();
    m_session->SearchNearPosition(Pharmacy(), CWideString(), kPOIMatchAnywhere, false, nullptr);
    search->Wait();
    const int32_t bughin = ResultNamed("Bughin"), moulins = ResultNamed("Pharmacie des Moulins");
    ASSERT_EQ(bughin, kBughinPharmacyCategory) << "Bughin is the nearest";
    ASSERT_GE(moulins, 0);
    // Taken at course 0, this is the compass bearing and the base for the expected values below.
    // West is 270, so 281 lies 11 degrees to the north of west.
    const double westish = m_session->GetRelativeBearing(bughin);
    EXPECT_NEAR(westish, 281.0, 3.0);
    EXPECT_NEAR(m_session->GetRelativeBearing(moulins), 7.0, 3.0);
    EXPECT_NEAR(static_cast<const POIRecord*>(search->GetResultAt(uint32_t(bughin)))->distance, 0.18, 0.01);
    // The arrow turns against the course; any course comes back into [0, 360).
    for (double course : {90.0, 1000.0, -30.0, 359.999, 1e12}) {
        // No new search is needed: the bearing is worked out from the GPS answer at the time of
        // the call.
        g_gps.course = course;
        const double b = m_session->GetRelativeBearing(bughin);
        EXPECT_GE(b, 0.0) << course;
        EXPECT_LT(b, 360.0) << course;
        // At 1e12 neighbouring doubles lie about 0.0001 apart, far more than the tolerance of
        // 1e-6, so for that course only the range is checked.
        if (std::fabs(course) < 2000) {
            // The inner fmod keeps the sign, hence the added 360. With a bearing of 281 and a
            // course of 1000: -719 becomes -359, then 1.
            const double expected = std::fmod(std::fmod(westish - course, 360.0) + 360.0, 360.0);
            // Compares around the circle, so that 359.9999999 and 0 count as close: 359.9999999 +
            // 540 leaves 179.9999999 after fmod, and minus 180 that is -0.0000001.
            EXPECT_NEAR(std::fmod(b - expected + 540.0, 360.0) - 180.0, 0.0, 1e-6) << course;
        }
    }
    // The indexes just outside both ends of the list, -1 and the count, have no bearing.
    EXPECT_EQ(m_session->GetRelativeBearing(-1), PS::kNoBearing);
    EXPECT_EQ(m_session->GetRelativeBearing(int32_t(search->GetCount())), PS::kNoBearing);
    // The results are still there, but without a position there is no point to measure from.
    g_gps.present = false;
    EXPECT_EQ(m_session->GetRelativeBearing(bughin), PS::kNoBearing);
}

TEST_F(PoiSearchSessionTest, CategoryListsRebuildOnlyForANewKey) {
    m_session->RefreshCategoryList(1, 0, 0);
    // The address of the node serves as the mark of a rebuild: it has to stay the same when the
    // same three arguments come again.
    const POICategory* first = m_session->CategoryList().Node();
    const uint32_t shown = POICategoryRef::GetEntryCount(m_session->CategoryList());
    ASSERT_GT(shown, 0u);
    m_session->RefreshCategoryList(1, 0, 0);
    EXPECT_EQ(m_session->CategoryList().Node(), first) << "the same key: not rebuilt";
    for (uint32_t i = 0; i < shown; ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(m_session->CategoryList(), entry, i);
        EXPECT_GT(POICategory::GetCount(entry, true), 0) << "no empty subtree without keep-empty";
    }
    // The third argument is the keep-empty switch. It belongs to the key, so changing it alone
    // must bring a new list.
    m_session->RefreshCategoryList(1, 0, 1);
    EXPECT_GE(POICategoryRef::GetEntryCount(m_session->CategoryList()), shown)
        << "keep-empty lists more or as many";

    // The sub-category list takes its root from this public field, which has to be set before the
    // refresh.
    m_session->category = Pharmacy();
    m_session->RefreshSubCategoryList(1, 0, 1);
    EXPECT_EQ(m_session->SubCategoryList().Id(), Pharmacy());
    m_session->category = 0xFFFE;
    m_session->RefreshSubCategoryList(1, 0, 1);
    EXPECT_EQ(m_session->SubCategoryList().Id(), 0) << "an unknown category: the module's root";
}

TEST_F(PoiSearchSessionTest, AFoundPOIBecomesADestinationOnItsRoad) {
    POISearchWrapper* search = m_session->SearchObject();
    m_session->SearchNearPosition(Pharmacy(), CWideString(), kPOIMatchAnywhere, false, nullptr);
    search->Wait();
    ASSERT_GT(search->GetCount(), 0u);
    StopRecord stop;
    // The answer is the same for a found POI and for null, so a caller learns only from the stop
    // itself whether it was filled.
    EXPECT_EQ(m_session->MakeStopFromPOI(search->GetResultAt(0), &stop), PS::kMakeStopAnswer);
    EXPECT_EQ(Utf8(stop.Name), "Bughin");
    EXPECT_EQ(Utf8(stop.City), "Monaco");
    EXPECT_EQ(Utf8(stop.Zip), "98000");
    EXPECT_NE(stop.Link[0], -1);
    // The stop filled above is passed again on purpose: its old name and link must be gone
    // afterwards.
    EXPECT_EQ(m_session->MakeStopFromPOI(nullptr, &stop), PS::kMakeStopAnswer);
    EXPECT_EQ(stop.Name[0], 0) << "a reset stop";
    EXPECT_EQ(stop.Link[0], -1);

    // A POI far from every road keeps its own texts.
    POIRecord lonely(0, 0);
    // Latitude and longitude 0 lie in the sea off West Africa, out of reach of the Monaco roads,
    // so no road can replace the town and postcode.
    lonely.x = 0;
    lonely.y = 0;
    lonely.SetName("Buoy", -1);
    lonely.SetField('C', "Open Sea", -1);
    lonely.SetField('Z', "00000", -1);
    StopRecord made;
    m_session->MakeStop(lonely, &made);
    EXPECT_EQ(Utf8(made.City), "Open Sea");
    EXPECT_EQ(Utf8(made.Zip), "00000");

    m_session->SetSelectedPOI(lonely);
    ASSERT_NE(m_session->SelectedPOI(), nullptr);
    EXPECT_EQ(std::string(m_session->SelectedPOI()->Name()), "Buoy");
}

// In German no place of Monaco reads as an English category name: one without a name of its own
// reads as its category does on the category pages.
TEST_F(PoiSearchSessionTest, MonacosUnnamedPlacesReadInGerman) {
    poitest::ShippedLanguage language;
    ASSERT_TRUE(language.Use(kLanguageGerman, "de.txt"));
    POIRecordList<POIPlainRecord> found(64);
    POISearchParams params;
    params.detailFlag = 0;
    CDynArray<uint32_t> everywhere(1);
    // This asks the manager directly, without the session. The empty list of areas and the missing
    // category list leave the search unrestricted.
    s_manager->SearchSets(45, found, &everywhere, nullptr, params, nullptr, nullptr);
    ASSERT_GT(found.Count(), 0u);
    uint32_t translated = 0;
    for (uint32_t i = 0; i < found.Count(); ++i) {
        const auto* row = dynamic_cast<const POINamedRecord*>(found.GetAt(i));
        ASSERT_NE(row, nullptr);
        POICategoryRef category;
        ASSERT_TRUE(s_manager->GetCategory(row->typeCode, category)) << row->typeCode;
        const std::string stored = Utf8(category->GetName().GetBuffer());
        const std::string shown = Utf8(category->TranslatedName().GetBuffer());
        // A category that reads the same in both languages cannot show which of them was used, so
        // its places prove nothing.
        if (stored == shown) continue;
        EXPECT_NE(row->Name(), stored) << "place " << row->poiIndex;
        if (row->Name() == shown) ++translated;
    }
    // Keeps the test from passing when no place took its name from a translated category.
    EXPECT_GT(translated, 0u) << "Monaco has places without a name";
}

TEST(PoiSearchSessionRules, WithoutSourcesNothingIsFoundOrTapped) {
    testsupport::KeepUtilityModuleUp();
    POISetManager manager;
    PoiSearchSessionSources sources;
    sources.manager = &manager;
    // Only the manager is given, so position, route cells and place sources are all absent. As a
    // plain TEST this runs without the extract too.
    PoiSearchSession session(sources);
    EXPECT_FALSE(session.CanSearchAlongRoute());
    EXPECT_EQ(session.GetRelativeBearing(0), PS::kNoBearing);
    static const uint32_t ids[] = {PS::kTappedEvent};
    GetEventBus()->AddCallback(CountTapped, ids, 1);
    g_tappedEvents = 0;
    // The two checks belong together: 0 POIs are collected, yet the tapped event is still sent,
    // exactly once.
    EXPECT_EQ(session.CollectTappedPOIs(3), 0) << "no place drawer: the list stays";
    EXPECT_EQ(g_tappedEvents.load(), 1);
    // The bus lives on after this test, so the callback has to be taken off it again.
    GetEventBus()->RemoveCallback(CountTapped);
    StopRecord stop;
    EXPECT_EQ(session.MakeStopFromPOI(nullptr, &stop), PS::kMakeStopAnswer);
}

} // namespace
