// The POI lists: the truck-services rows ahead of the category list, the no-data row, the shortcuts'
// settings keys and their cap, distances and the map rows of the results, the order of the category
// pictures, and the lists over the imported Monaco extract.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "app_windows/destinations/PoiListSources.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "poi/POIImages.h"
#include "poi/POIModule.h"
#include "poi/PoiSearchSession.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using poiscreens::Text;
using uitest::Narrow;

// A DSItem reduced to plain values, so that a test can hold and compare rows after the item itself
// is gone.
struct Row {
    std::string text;
    std::string second;
    std::string icon;
    bool enabled;
    int32_t value;
    int32_t number;
};

// Each call fills a fresh DSItem, so nothing is carried over from the row before. The index is
// passed on unchecked, and one test below relies on that to ask for a row past the end.
Row Fill(UIDataSource& source, uint32_t i) {
    DSItem item;
    source.FillRow(i, item);
    return {Narrow(item.text[0]), Narrow(item.text[1]), Narrow(item.iconName),
            item.enabled != 0,    item.value,           item.iconNumber};
}

// The count is read once before the loop, so the session behind the source must not change while
// the rows are being read.
std::vector<std::string> Texts(UIDataSource& source) {
    std::vector<std::string> texts;
    const uint32_t n = source.GetCount();
    for (uint32_t i = 0; i < n; ++i)
        texts.push_back(Fill(source, i).text);
    return texts;
}

// Only index 0 of the NA keys has a text and an icon. The shortcut stored under KeyCategory_NA_0
// therefore shows "Ten" instead of the name its category has in the set.
constexpr const char* kGuiData =
    "[text]\n\"truckservices\"=\"Truck services\"\n\"keycategory_na_0\"=\"Ten\"\n"
    "[icon]\n\"keycategory_na_0\"=\"cat_poi_ten_2d\"\n";

// A manager over one set of the test's categories.
class PoiListsTest : public uitest::UICfgTest {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        WritePack({{"error", "[this]\n"}, {"guimain", uitest::kGuiMainDocument}, {"guidata", kGuiData}});
        Manager();
        POIImages_SetLookup(nullptr);
        POICategoryTree_GetRoot();
        // The set takes its id from the manager but is not registered yet. Tests add their
        // categories first, and Session() registers the finished set.
        m_set = HeapNew<poiscreens::CategorySet>(&m_manager, m_manager.TakeSetId());
    }
    void TearDown() override {
        m_session.reset();
        // m_set is still non-null only when the test never called Session(). After registration
        // the manager holds the set, and deleting it here would leave the manager with a dead
        // pointer.
        if (m_set != nullptr) HeapDelete(m_set);
        UICfgTest::TearDown();
    }
    // Registers the set with what was added, then makes the session over the manager.
    PoiSearchSession& Session() {
        // A second call skips the registration but still replaces m_session, so a reference
        // returned earlier must not be used after it.
        if (m_set != nullptr) {
            m_manager.RegisterSet(m_set);
            m_set = nullptr;
        }
        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        m_session = std::make_unique<PoiSearchSession>(sources);
        return *m_session;
    }

    // Declared before m_session, so it is destroyed after it; the session is built on a pointer to
    // this manager.
    POISetManager m_manager;
    poiscreens::CategorySet* m_set = nullptr;
    std::unique_ptr<PoiSearchSession> m_session;
};

TEST_F(PoiListsTest, TruckServicesComeFirstThenTheMainListFromItsSecondRow) {
    // The arguments are id, parent id, name, picture key and the number of POIs held directly.
    // Categories under parent 2 form the main list. Truck holds 0 itself, but its three children
    // hold 1 each.
    m_set->Add(48, 2, "Truck", "truck", 0);
    m_set->Add(60, 48, "Truck Stop", "truck_stop", 1);
    m_set->Add(61, 48, "Truck Wash", "truck_wash", 1);
    m_set->Add(62, 48, "Weigh Station", "weigh", 1);
    m_set->Add(10, 2, "Food", "food", 2);
    m_set->Add(20, 2, "Fuel", "fuel", 3);
    PoiSearchSession& session = Session();

    // The three flags are show-all (a catch-all row), show-empty and truck rows first. Here 3
    // truck rows plus the 3 main rows less the first give 5.
    PoiCategoryDS truckFirst(106, &session, false, false, true);
    EXPECT_EQ(Texts(truckFirst),
              (std::vector<std::string>{"Truck Stop", "Truck Wash", "Weigh Station", "Fuel", "Truck"}))
        << "the main list is Food, Fuel, Truck; its first row gives way to the truck rows";
    // A row's value is its category id, so 60 shows that row 0 is the real Truck Stop category and
    // can be chosen like the others.
    EXPECT_EQ(Fill(truckFirst, 0).value, 60);
    EXPECT_TRUE(Fill(truckFirst, 0).enabled);

    PoiCategoryDS plain(106, &session, true, false, false);
    const std::vector<std::string> rows = Texts(plain);
    ASSERT_EQ(rows.size(), 4u) << "the catch-all row and the three categories";
    // Row 0 is the catch-all, so the main list starts at index 1 and keeps Food, which the truck
    // variant above drops.
    EXPECT_EQ(rows[1], "Food");
    EXPECT_EQ(Fill(plain, 1).value, 10);
    EXPECT_EQ(Fill(plain, 1).icon, "cat_poi_other_2d") << "no picture of its own";
}

// Truck has no children here, so no truck rows go ahead and Food keeps its place. Truck is added
// first, yet the list comes out by name.
TEST_F(PoiListsTest, ATruckCategoryOfOneRowLeavesTheMainListWhole) {
    m_set->Add(48, 2, "Truck", "truck", 1);
    m_set->Add(10, 2, "Food", "food", 2);
    PoiCategoryDS list(106, &Session(), false, false, true);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Food", "Truck"}));
}

TEST_F(PoiListsTest, WithoutPOIDataTheListHasOneDisabledRow) {
    struct Case {
        bool showAll, showEmpty;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    // The set is registered with no categories added, so the tree has nothing to list.
    PoiSearchSession& session = Session();
    for (const Case& c : cases) {
        // The trace prints the two flags as digits: show-all without show-empty reads "10".
        SCOPED_TRACE(std::to_string(c.showAll) + std::to_string(c.showEmpty));
        PoiCategoryDS list(106, &session, c.showAll, c.showEmpty, false);
        ASSERT_EQ(list.GetCount(), 1u) << "the catch-all row alone does not count";
        const Row row = Fill(list, 0);
        EXPECT_EQ(row.text, "No POI data found.");
        EXPECT_FALSE(row.enabled);
    }
}

TEST_F(PoiListsTest, BrandsAreTheChosenCategorysSubCategories) {
    m_set->Add(48, 2, "Truck", "truck", 0);
    m_set->Add(60, 48, "Truck Stop", "truck_stop", 1);
    m_set->Add(61, 48, "Truck Wash", "truck_wash", 1);
    PoiSearchSession& session = Session();
    session.category = 48;
    PoiBrandDS brands(107, &session, true, false);
    // One catch-all row plus the two children, so Truck Wash is at index 2.
    ASSERT_EQ(brands.GetCount(), 3u);
    EXPECT_EQ(Fill(brands, 0).value, 48) << "the catch-all row stands for the whole category";
    EXPECT_EQ(Fill(brands, 2).text, "Truck Wash");
    // The list object is kept and only the session's category changes. The new count shows that
    // the source reads the category when asked, not when it is built.
    session.category = 10;
    EXPECT_EQ(brands.GetCount(), 1u) << "a category the tree lacks lists nothing real";
    EXPECT_FALSE(Fill(brands, 0).enabled);
}

TEST_F(PoiListsTest, ShortcutsReadTheCountrysKeysKeepSixAndSkipIdsNotInTheData) {
    m_set->Add(48, 2, "Truck", "truck", 0);
    m_set->Add(60, 48, "Truck Stop", "truck_stop", 1);
    // Ids 10 to 16 hold one POI each except 12, which holds none and so gives a disabled shortcut.
    for (uint16_t id : {10, 11, 12, 13, 14, 15, 16})
        m_set->Add(id, 2, ("C" + std::to_string(id)).c_str(), "c", id == 12 ? 0 : 1);
    PoiSearchSession& session = Session();
    const std::vector<int32_t> ids = {10, 999, 11, 12, 13, 14, 15, 16};
    // The count includes the truck entry, which has no id key of its own: 8 ids plus 1 makes 9,
    // with the ids under _0 to _7.
    Config_SetUserInt("POI", "KeyCategory_NA_Count", int32_t(ids.size()) + 1);
    for (size_t i = 0; i < ids.size(); ++i)
        Config_SetUserInt("POI", ("KeyCategory_NA_" + std::to_string(i)).c_str(), ids[i]);

    PoiShortcutDS na(106, session.Manager(), "KeyCategory", true, "NA");
    EXPECT_EQ(Narrow(na.Base()), "KeyCategory_NA");
    ASSERT_EQ(na.GetCount(), 6u) << "never more than six";
    // Truck comes first, then 10, then 999 is skipped, then 11 to 14 fill the six places. Ids 15
    // and 16 are never reached. A skipped id uses up no place.
    const std::vector<int32_t> expected = {48, 10, 11, 12, 13, 14};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Fill(na, i).value, expected[i]) << i << ": 999 is not in the data and is left out";
    EXPECT_EQ(Fill(na, 0).icon, "cat_poi_truck_2d");
    EXPECT_EQ(Fill(na, 0).text, "Truck services");
    // Row 1 comes from key index 0, because the truck row shifts the rows by one; the text follows
    // the key, not the row number.
    EXPECT_EQ(Fill(na, 1).text, "Ten") << "the text and icon of the settings key";
    EXPECT_EQ(Fill(na, 1).icon, "cat_poi_ten_2d");
    EXPECT_TRUE(Fill(na, 0).enabled) << "the truck category holds POIs below it";
    EXPECT_FALSE(Fill(na, 3).enabled) << "category 12 holds none";

    PoiShortcutDS other(106, session.Manager(), "KeyCategory", true, "MC");
    EXPECT_EQ(Narrow(other.Base()), "KeyCategory") << "a country not overridden";
    // With a count of 1 the truck entry is the whole list, so no id key needs to be set.
    Config_SetUserInt("POI", "QuickStop_Count", 1);
    PoiShortcutDS quick(106, session.Manager(), "QuickStop", true, "NA");
    EXPECT_EQ(quick.GetCount(), 1u) << "the truck entry takes one of the count";
}

// The input is in miles whatever the unit: 2.26 miles is about 3.637 km and shows as 3.6. In the
// last case the number keeps only its first seven digits before the unit.
TEST(PoiListTexts, DistancesInTheUsersUnits) {
    struct Case {
        double miles;
        bool kilometres;
        const char* text;
    } cases[] = {{2.26, false, "2.3 mi"},
                 {2.26, true, "3.6 km"},
                 {0.18, false, "0.2 mi"},
                 {0.0, false, "0.0 mi"},
                 {123456789.0, false, "1234567 mi"}};
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(PoiLists_DistanceText(c.miles, c.kilometres)), c.text)
            << c.miles << " " << c.kilometres;
}

// A name is kept when it has the cat_poi_ prefix, the _2d ending and something between them. So
// poi_x_2d, cat_poi_c_3d and cat_poi__2d drop out, and four of the seven remain, cut down to the
// middle part.
TEST(PoiListTexts, UserPicturesListFirstThenByText) {
    OwnedPtrArray<CWideString> images(8), names(8);
    for (const char* name : {"cat_poi_a_2d", "cat_poi_usr_b_2d", "poi_x_2d", "cat_poi_c_3d", "cat_poi_b_2d",
                             "cat_poi__2d", "cat_poi_usr_a_2d"}) {
        auto* text = HeapNew<CWideString>();
        text->AssignNarrow(name);
        // The array takes over the heap string; the test frees none of them itself.
        images.Append(text);
    }
    PoiImagesDS::SelectNames(images, names);
    std::vector<std::string> listed;
    for (uint32_t i = 0; i < names.Count(); ++i)
        listed.push_back(Narrow(*names.GetAt(i)));
    EXPECT_EQ(listed, (std::vector<std::string>{"usr_a", "usr_b", "a", "b"}));
}

// ---- the imported Monaco extract ----

int FromTheCasino(int32_t* lat, int32_t* lon, double* course, void*) {
    *lat = 43739300;
    *lon = 7427700;
    *course = 0;
    // The position is fixed, in millionths of a degree (43739300 is 43.7393 north), so the
    // distances in the results are the same on every run.
    return 1;
}

// The shortcut ids content/product.cfg gives, into the user layer of the test's store.
void ApplyProductShortcuts() {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/product.cfg");
    // Group 1 is the whole key and group 3 the digits; group 2 only serves the alternation. Lines
    // whose value is quoted or negative do not match and are passed over. If the file cannot be
    // opened the loop does not run and no setting is written.
    const std::regex line("^\"((KeyCategory|QuickStop)[A-Za-z_0-9]*)\"=([0-9]+)");
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_search(text, m, line))
            Config_SetUserInt("POI", m[1].str().c_str(), std::stoi(m[3].str()));
}

// The extract and its manager are shared through MonacoPlaces::Get(); the fixture owns only the
// session it builds over them.
class MonacoPoiListsTest : public uitest::UICfgTest {
protected:
    void SetUp() override {
        WritePack({{"error", "[this]\n"}, {"guimain", uitest::kGuiMainDocument}, {"guidata", kGuiData}});
        Manager();
        poiscreens::MonacoPlaces& monaco = poiscreens::MonacoPlaces::Get();
        // Set after Get(), so that this test's own store and folder are in force whatever the
        // shared extract used.
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        // Skipping leaves SetUp at once, but gtest still runs TearDown, which then meets a null
        // m_session; resetting that does nothing.
        if (!monaco.ready) GTEST_SKIP() << "no imported Monaco extract";
        POIImages_SetLookup(nullptr);
        monaco.LinkInto(m_dir.Path());
        PoiSearchSessionSources sources;
        sources.manager = monaco.manager;
        sources.geo = monaco.places;
        sources.getPosition = FromTheCasino;
        m_session = std::make_unique<PoiSearchSession>(sources);
    }
    void TearDown() override {
        m_session.reset();
        // The names a test adds are not held by the fixture and would otherwise still be there for
        // the next test.
        POIImages_ClearNames();
        UICfgTest::TearDown();
    }
    std::unique_ptr<PoiSearchSession> m_session;
};

TEST_F(MonacoPoiListsTest, CategoriesResultsAndShortcutsOfTheImportedSet) {
    poiscreens::MonacoPlaces& monaco = poiscreens::MonacoPlaces::Get();
    const uint16_t pharmacy = monaco.CategoryKeyed("pharmacy");
    ASSERT_NE(pharmacy, 0);
    // With this name known, Health gets its own picture instead of the cat_poi_other_2d that Food
    // falls back to in the test above.
    POIImages_AddName(u"cat_poi_health_2d");

    PoiCategoryDS categories(106, m_session.get(), true, false, false);
    const std::vector<std::string> rows = Texts(categories);
    EXPECT_GT(rows.size(), 3u);
    bool health = false;
    // Starts at 1 to step over the catch-all row, and finds Health by its text so that the order
    // of the imported categories does not matter.
    for (uint32_t i = 1; i < rows.size(); ++i) {
        const Row row = Fill(categories, i);
        if (row.text != "Health") continue;
        health = true;
        EXPECT_EQ(row.icon, "cat_poi_health_2d");
    }
    EXPECT_TRUE(health) << "the imported top categories";

    PoiResultsDS results(108, m_session.get());
    // Both lists are made before any search and serve the two searches below, since they read the
    // session's results when asked.
    PoiMapAllDS mapAll(108, m_session.get(), PoiMapAllDS::LimitSetting());
    m_session->locationMode = PoiSession::kNearPosition;
    m_session->SearchNearPosition(pharmacy, CWideString(), kPOIMatchAnywhere, false, nullptr);
    // The results may only be read once the search has ended; without the wait the counts could be
    // those of an unfinished list.
    m_session->SearchObject()->Wait();
    ASSERT_GT(results.GetCount(), 1u);
    const Row first = Fill(results, 0);
    EXPECT_EQ(first.text, "Bughin");
    EXPECT_EQ(first.second, "0.2 mi");
    // The count itself is one past the last index, so this checks that the source answers such a
    // request with an empty row.
    EXPECT_EQ(Fill(results, results.GetCount()).text, "") << "past the list: an empty row";

    // Category 2 is the parent of the top categories, so this search takes in far more than the
    // pharmacies. The result list reaches 25 or more while the map list stops at 10.
    m_session->SearchNearPosition(2, CWideString(), kPOIMatchAnywhere, false, nullptr);
    m_session->SearchObject()->Wait();
    ASSERT_GE(results.GetCount(), 25u);
    ASSERT_EQ(mapAll.GetCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        const Row row = Fill(mapAll, i);
        // The map numbers start at 1: row 0 carries 1 and row 9 carries 10, all with the same
        // icon.
        EXPECT_EQ(row.number, int32_t(i) + 1);
        EXPECT_EQ(row.icon, "numbered_dots_sm");
    }

    ApplyProductShortcuts();
    // MC has no keys of its own, so the plain KeyCategory ones written just above are read.
    PoiShortcutDS keys(106, monaco.manager, "KeyCategory", true, "MC");
    ASSERT_EQ(keys.GetCount(), 6u);
    EXPECT_FALSE(Fill(keys, 0).enabled) << "Monaco has no truck services";
    for (uint32_t i = 1; i < keys.GetCount(); ++i)
        EXPECT_TRUE(Fill(keys, i).enabled) << i << " " << Fill(keys, i).value;
}

} // namespace
