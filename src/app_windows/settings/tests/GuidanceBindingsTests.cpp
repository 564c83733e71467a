// The guidance, warning and map-display bindings on the real trip module and GPS manager: the speed
// pair saved in page order, the display page's save that keeps the speed warning, the turn-warning
// cut-offs kept live by the manager, the safety-view rows in both units, the map rotation and the
// compass, and the live steps skipped without guidance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/RouteBindings.h"
#include "app_windows/settings/tests/BindingCalls.h"
#include "config/ConfigStore.h"
#include "grfxengine/StyleSheet.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "map/ArrowDrawer.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/tests/TripFixture.h"

namespace {

using triptest::W;

constexpr const char* kUser = "User Settings";
constexpr const char* kSpeed = "Speed Warnings";

// A check box is a group with one row: ticked is the selection of row 0, unticked is an empty
// selection.
const std::vector<int32_t> kTicked{0};
const std::vector<int32_t> kUnticked{};

// Holds the trip module and a fresh bindings table for each test. Guidance starts only in the
// tests that ask for it, so the others see the bindings without a live manager.
class GuidanceBindingsTest : public triptest::TripTest {
protected:
    // The base fixture comes first, since the trip module is built on it. The table is dropped
    // after the bindings are installed so that the next request builds a new one from them, with
    // nothing left over from an earlier test.
    void SetUp() override {
        TripTest::SetUp();
        m_trips = std::make_unique<triptest::TripModuleHeld>();
        ASSERT_NE(Trip_GetManager(), nullptr);
        InstallSettingBindings();
        DestroySettingBindingTable();
        ASSERT_NE(GetSettingBindingTable(), nullptr);
    }
    // Undoes the setup in reverse: guidance is released while the trip module is still held, and
    // the base fixture goes last.
    void TearDown() override {
        StopGuidance();
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        DeleteAppHub();
        m_trips.reset();
        TripTest::TearDown();
    }
    // Takes one reference however often it is called, so the single Release in StopGuidance
    // balances it.
    GpsManager* StartGuidance() {
        if (!m_guidance) GuidanceModule::Instance().AddRef();
        m_guidance = true;
        return Guidance_GetGpsManager();
    }
    // Does nothing when guidance was never started, so TearDown can call it for every test.
    void StopGuidance() {
        if (m_guidance) GuidanceModule::Instance().Release();
        m_guidance = false;
    }
    static std::vector<int32_t> Load(const char16_t* name) { return settingstest::LoadBinding(name); }
    static void Save(const char16_t* name, const std::vector<int32_t>& list) { settingstest::SaveBinding(name, list); }
    // The screens count in kilometres only for the trip of the current view.
    void ShowCurrentTrip(int32_t distUnits) {
        GetAppHub()->GetCurrentView()->tripId = Trip_GetManager()->CurrentTripId();
        Config_SetUserInt(kUser, "DistUnits", distUnits);
    }
    static int32_t Stored(const char* section, const char* key) {
        return GetConfigStore()->GetInt(section, key);
    }

    std::unique_ptr<triptest::TripModuleHeld> m_trips;
    // True while this fixture holds its one reference to the guidance module.
    bool m_guidance = false;
};

// One stored number holds both boxes: 0 is neither, 1 the limit alone, 2 both, 3 the warning
// alone. Saving the limit and then the warning must end at the number for the pair, whatever was
// stored before.
TEST_F(GuidanceBindingsTest, TheSpeedPairSavedInPageOrderKeepsTheWarning) {
    struct Case {
        bool limit;
        bool warning;
        int32_t stored;
    };
    const Case cases[] = {{false, true, 3}, {true, true, 2}, {true, false, 1}, {false, false, 0}};
    for (const Case& c : cases)
        for (int32_t before : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << c.limit << c.warning << " over " << before);
            Config_SetUserInt(kSpeed, "DisplaySpeedLimit", before);
            Save(u"speedlimit", c.limit ? kTicked : kUnticked);
            Save(u"speedwarning", c.warning ? kTicked : kUnticked);
            EXPECT_EQ(Stored(kSpeed, "DisplaySpeedLimit"), c.stored);
            EXPECT_EQ(Load(u"speedlimit"), c.limit ? kTicked : kUnticked);
            EXPECT_EQ(Load(u"speedwarning"), c.warning ? kTicked : kUnticked);
        }
    // A value no page writes shows neither box.
    Config_SetUserInt(kSpeed, "DisplaySpeedLimit", 7);
    EXPECT_EQ(Load(u"speedlimit"), kUnticked);
    EXPECT_EQ(Load(u"speedwarning"), kUnticked);
}

// The display page has two rows, 0 for the route arrow and 1 for the speed limit, and no row for
// the warning. Its save must therefore change the limit half of the stored number and carry the
// warning half over.
TEST_F(GuidanceBindingsTest, TheDisplayPageShowsTheLimitWithoutTurningTheWarningOff) {
    struct Case {
        int32_t before;
        std::vector<int32_t> rows; // empty: the page confirmed as it loaded
        int32_t after;
    };
    // With 3 stored, the warning alone, ticking row 1 gives 2, both. With 2 stored, leaving row 1
    // out gives 3. The unknown 7 counts as no warning, so ticking row 1 gives 1.
    const Case cases[] = {
        {3, {}, 3}, {3, {0, 1}, 2}, {2, {0}, 3}, {2, {}, 2}, {1, {0}, 0}, {0, {1}, 1}, {7, {1}, 1},
    };
    // The arrow starts on, so the first case loads row 0 ticked and saves it back unchanged.
    Config_SetUserInt(kUser, "DisplayRouteArrow", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.rows.size() << " rows");
        Config_SetUserInt(kSpeed, "DisplaySpeedLimit", c.before);
        const std::vector<int32_t> rows = c.rows.empty() ? Load(u"guidancecheckboxes") : c.rows;
        Save(u"guidancecheckboxes", rows);
        EXPECT_EQ(Stored(kSpeed, "DisplaySpeedLimit"), c.after);
    }
    // Row 1 alone turns the arrow off. The last case left the limit at 1, so the load gives back
    // just that row.
    Save(u"guidancecheckboxes", {1});
    EXPECT_EQ(Stored(kUser, "DisplayRouteArrow"), 0);
    EXPECT_EQ(Load(u"guidancecheckboxes"), (std::vector<int32_t>{1}));
}

// With guidance running, a save has to reach both the stored key and the manager, so each box is
// checked in the store, in the manager and through its own load.
TEST_F(GuidanceBindingsTest, TurnWarningsGoThroughTheLiveCutoffs) {
    GpsManager* gps = StartGuidance();
    ASSERT_NE(gps, nullptr);
    // Each box and the warning kind the manager keeps it under, with its stored key.
    struct Box {
        const char16_t* name;
        int32_t kind;
        const char* key;
    };
    const Box boxes[] = {{u"twomile", 12, "Cutoff4"},        {u"onemile", 10, "Cutoff3"},
                         {u"threetenthsmile", 2, "Cutoff2"}, {u"tenseconds", 16, "Cutoff6"},
                         {u"fiveseconds", 17, "Cutoff7"},    {u"chimeatturn", 18, "Cutoff8"},
                         {u"nearturn", 5, "Cutoff1"},        {u"AtTurnOnly", 8, "Cutoff0"}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.key);
        // On and then off, so both directions are seen and every cut-off is left disabled for the
        // steps below.
        for (bool on : {true, false}) {
            Save(b.name, on ? kTicked : kUnticked);
            EXPECT_EQ(Stored(kUser, b.key), on ? 1 : 0);
            EXPECT_EQ(gps->IsPromptCutoffEnabled(b.kind), on ? 1 : 0);
            EXPECT_EQ(Load(b.name), on ? kTicked : kUnticked);
        }
    }

    // Just ahead: yards without kilometres, metres with them; 0 writes 0 and keeps the live distance.
    const PromptCutoff* atTurn = gps->Cutoff(0);
    ASSERT_NE(atTurn, nullptr);
    Save(u"AtTurnOnly", kTicked);
    Save(u"justaheadspin", {160});
    EXPECT_EQ(Stored(kUser, "Cutoff0Dist"), 160);
    // The live distance is in miles: 160 yards of 1760 is about 0.091.
    EXPECT_DOUBLE_EQ(atTurn->distance, 160 / 1760.0);
    Save(u"AtTurnOnly", kUnticked);
    EXPECT_EQ(Stored(kUser, "Cutoff0Dist"), 160) << "the box leaves the distance";
    EXPECT_EQ(Load(u"justaheadspin"), (std::vector<int32_t>{160}));
    Save(u"justaheadspin", {0});
    EXPECT_EQ(Stored(kUser, "Cutoff0Dist"), 0);
    EXPECT_DOUBLE_EQ(atTurn->distance, 160 / 1760.0);
    EXPECT_EQ(gps->IsPromptCutoffEnabled(8), 0) << "the spin keeps the box's flag";
    Config_SetUserInt(kUser, "DistUnits", 1);
    Save(u"justaheadspin", {150});
    // With kilometres the same field holds kilometres: 150 metres is 0.15.
    EXPECT_DOUBLE_EQ(atTurn->distance, 0.15);
}

// The stored distance is in tenths of the current unit, while the spin shows rows, and each unit
// has its own rows. In miles the row is 10 minus the tenths; in kilometres rows 0, 1 and 2 stand
// for 12, 7 and 3 tenths.
TEST_F(GuidanceBindingsTest, TheSafetyViewRowsStandForTenthsInEitherUnit) {
    GpsManager* gps = StartGuidance();
    ASSERT_NE(gps, nullptr);
    struct Shown {
        int32_t units;
        int32_t stored;
        int32_t row;
    };
    // In miles 7 tenths is row 10 - 7 = 3. A value without a row in the current unit, such as 12
    // or 2 in miles or 5 in kilometres, shows the row for 7 tenths: 3 in miles, 1 in kilometres.
    const Shown loads[] = {{0, 10, 0}, {0, 7, 3},  {0, 3, 7}, {0, 12, 3}, {0, 99, 3}, {0, 2, 3},
                           {1, 7, 1},  {1, 12, 0}, {1, 3, 2}, {1, 99, 1}, {1, 5, 1}};
    for (const Shown& l : loads) {
        SCOPED_TRACE(testing::Message() << "units " << l.units << " stored " << l.stored);
        ShowCurrentTrip(l.units);
        Config_SetUserInt("SafetyView", "SafetyViewDist", l.stored);
        EXPECT_EQ(Load(u"distcriteriaspin"), std::vector<int32_t>{l.row});
    }
    struct Saved {
        int32_t units;
        int32_t row;
        int32_t tenths;
    };
    // The way back: row 7 in miles stores 10 - 7 = 3. Row 5 does not exist in kilometres and
    // stores the default 7.
    const Saved saves[] = {{1, 0, 12}, {1, 2, 3}, {1, 1, 7}, {1, 5, 7}, {0, 0, 10}, {0, 7, 3}};
    for (const Saved& s : saves) {
        SCOPED_TRACE(testing::Message() << "units " << s.units << " row " << s.row);
        // The units are set before each save because the row's meaning depends on them: row 0 is
        // 12 tenths in kilometres but 10 in miles.
        ShowCurrentTrip(s.units);
        Save(u"distcriteriaspin", {s.row});
        EXPECT_EQ(Stored("SafetyView", "SafetyViewDist"), s.tenths);
        // The manager takes the distance in whole units, so 3 stored tenths become 0.3.
        EXPECT_DOUBLE_EQ(gps->Settings().safetyViewDistance, s.tenths * 0.1);
    }
}

// Row 0 of the rotation list means heading up, so the stored flag is 1 for row 0 and 0 for row 1.
// The compass box stores 1 or 2 depending on the language at the time of the save.
TEST_F(GuidanceBindingsTest, TheMapRotationIsTheInverseOfHeadingUpAndTheQiblaStaysAfterALanguageSwitch) {
    Config_SetUserInt("GPSInfo", "MapHeadingUp", 1);
    EXPECT_EQ(Load(u"maprotation"), std::vector<int32_t>{0});
    Save(u"maprotation", {1});
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 0);
    EXPECT_EQ(Load(u"maprotation"), std::vector<int32_t>{1});
    Save(u"maprotation", {0});
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 1);

    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    language->SetLanguage(kLanguageUsEnglish, true);
    Save(u"qiblat", kTicked);
    EXPECT_EQ(Stored(kUser, "ShowCompass"), 1);
    language->SetLanguage(kLanguageArabic, true);
    ASSERT_EQ(language->CurrentLanguageId(), kLanguageArabic);
    // The same tick that stored 1 under English stores 2 under Arabic.
    Save(u"qiblat", kTicked);
    EXPECT_EQ(Stored(kUser, "ShowCompass"), 2);
    language->SetLanguage(kLanguageUsEnglish, true);
    EXPECT_EQ(Stored(kUser, "ShowCompass"), 2) << "the switch leaves the stored compass";
    // The box loads as ticked for 2 as well as 1, so the language now in use does not hide the
    // choice.
    EXPECT_EQ(Load(u"qiblat"), kTicked);
    Save(u"qiblat", kUnticked);
    EXPECT_EQ(Stored(kUser, "ShowCompass"), 0);
}

// The boxes that mirror one stored value, the near-turn boxes that only their own row turns on, and the
// lists that write the row's value.
TEST_F(GuidanceBindingsTest, MirroredSettingsLoadAndSaveTheirValue) {
    struct Box {
        const char16_t* name;
        const char* section;
        const char* key;
    };
    const Box boxes[] = {{u"speedwarningsound", kSpeed, "EnableWarningSound"},
                         {u"Breadcrumb", kUser, "DisplayBreadcrumbTrail"},
                         {u"mapsettingcheckboxes", kUser, "DisplayTurnRestrictions"},
                         {u"landmarks", kUser, "Display3DLandmarks"},
                         {u"displaymapnearturn", "SafetyView", "ShowMapNearTurn"},
                         {u"displayassistnearexit", kUser, "ShowRealityView"}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.key);
        Save(b.name, kTicked);
        EXPECT_EQ(Stored(b.section, b.key), 1);
        EXPECT_EQ(Load(b.name), kTicked);
        Save(b.name, kUnticked);
        EXPECT_EQ(Stored(b.section, b.key), 0);
        EXPECT_EQ(Load(b.name), kUnticked);
    }
    // A row other than its own leaves the near-turn boxes alone.
    Config_SetUserInt("SafetyView", "ShowMapNearTurn", 1);
    // Row 4 is neither a tick nor an untick here; only an empty selection turns the box off.
    Save(u"displaymapnearturn", {4});
    EXPECT_EQ(Stored("SafetyView", "ShowMapNearTurn"), 1);

    struct List {
        const char16_t* name;
        const char* section;
        const char* key;
        int32_t value;
    };
    const List lists[] = {{u"speedwarningspin", kSpeed, "SpeedWarningThreshold", 20},
                          {u"TurnAfterTurnSpin", kUser, "DisplayNextTurnDistance", 4},
                          {u"ladistcriteriaspin", kUser, "LumivraViewDistance", 10},
                          {u"lahidedistcriteriaspin", kUser, "LumivraViewHideDistance", 2},
                          {u"showpoisdrop", kUser, "DisplayPOIs", 0},
                          {u"daynightmode", kUser, "DayNightMode", 1}};
    for (const List& l : lists) {
        SCOPED_TRACE(l.key);
        // The number saved is the value itself and not a row index: 20 for the speed threshold is
        // stored as 20 and loads as 20.
        Save(l.name, {l.value});
        EXPECT_EQ(Stored(l.section, l.key), l.value);
        EXPECT_EQ(Load(l.name), std::vector<int32_t>{l.value});
    }
    // An empty selection is the first value: 0.
    Save(u"TurnAfterTurnSpin", {});
    EXPECT_EQ(Stored(kUser, "DisplayNextTurnDistance"), 0);
    Config_SetUserInt(kUser, "DisplayPOIsGroup", 1);
    EXPECT_EQ(Load(u"displaypoisdrop"), std::vector<int32_t>{1});
    Save(u"displaypoisdrop", {2});
    EXPECT_EQ(Stored(kUser, "DisplayPOIsGroup"), 1) << "the list only shows";
    // These two lists load row 0 although the test stores nothing for them.
    EXPECT_EQ(Load(u"style_selection_group"), std::vector<int32_t>{0});
    EXPECT_EQ(Load(u"CheckGroup"), std::vector<int32_t>{0});
}

// The map the screens show: its route arrows follow the display page at once, and the day and night
// choice selects the style sheet (an installed sheet is taken by its name).
TEST_F(GuidanceBindingsTest, TheMapBindingsChangeTheCurrentMapAtOnce) {
    // Filler bytes are enough here, since the test compares only the names of the sheets. The
    // files are written before any style is chosen.
    for (const char* sheet : {"maps/international.stb", "maps/autumn.stb"})
        m_dir.Write(sheet, std::string(600, 'x'));
    Config_SetUserString("Styles", "DayStyle", "international");
    Config_SetUserString("Styles", "NightStyle", "autumn");
    MapModule& module = MapModule::Instance();
    module.AddRef();
    // The arrow layer is configured before the map is created, as the checks below need its bit
    // among the map's draw flags.
    GetConfigStore()->SetString("testmap\\Arrow", "Module", "map");
    GetConfigStore()->SetInt("testmap\\Arrow", "Order", 1);
    const int32_t id = Map_Create("testmap");
    ASSERT_GT(id, 0);
    MapInstance* map = Map_AcquireInstance(id);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->View(), nullptr);
    MapView& view = *map->View();
    // Row 1 without row 0 asks for no arrows, yet this map keeps them, because the hub does not
    // name it as the current one yet.
    Save(u"guidancecheckboxes", {1});
    EXPECT_NE(view.DrawFlags() & ArrowDrawer::kFeatureBit, 0u) << "not the map the screens show";
    // From here the same save reaches this map, and its arrow bit goes off and on with row 0.
    GetAppHub()->SetCurrentMapId(id);
    Save(u"guidancecheckboxes", {1});
    EXPECT_EQ(view.DrawFlags() & ArrowDrawer::kFeatureBit, 0u);
    EXPECT_NE(view.DrawFlags(), 0u) << "the other layers stay";
    Save(u"guidancecheckboxes", {0});
    EXPECT_NE(view.DrawFlags() & ArrowDrawer::kFeatureBit, 0u);

    // Gives the name of the sheet in use, or an empty string when there is none, so a missing
    // sheet shows as a failed comparison.
    const auto sheet = [&module] {
        const StyleTable* table = module.GetStyleSheet();
        return table != nullptr ? std::string(table->Name().GetNarrowText()) : std::string();
    };
    // The modes are 0 for day, 1 for night and 2 for automatic.
    Save(u"daynightmode", {1});
    EXPECT_EQ(Stored(kUser, "DayNightMode"), 1);
    EXPECT_EQ(sheet(), "autumn");
    Save(u"daynightmode", {0});
    EXPECT_EQ(sheet(), "international");
    // Automatic: the sun at the position, day without guidance.
    Save(u"daynightmode", {1});
    Save(u"daynightmode", {2});
    EXPECT_EQ(sheet(), "international");
    // Released in the reverse order of acquiring: the instance, the map, then the module. The view
    // reference is not used after this point.
    map->Release();
    Map_Destroy(id);
    module.Release();
}

// Without a manager each save still writes its key, and none may start guidance to reach one. The
// first check makes sure that no earlier test left the module running.
TEST_F(GuidanceBindingsTest, WithoutGuidanceTheSettingsAreWrittenAndTheLiveStepSkipped) {
    ASSERT_FALSE(GuidanceModule::Instance().IsInitialised());
    Save(u"nearturn", kTicked);
    EXPECT_EQ(Stored(kUser, "Cutoff1"), 1);
    EXPECT_EQ(Load(u"nearturn"), kTicked) << "the stored key stands in for the manager";
    Save(u"justaheadspin", {300});
    EXPECT_EQ(Stored(kUser, "Cutoff0Dist"), 300);
    Save(u"distcriteriaspin", {2});
    // Row 2 in miles is 10 - 2 = 8 tenths.
    EXPECT_EQ(Stored("SafetyView", "SafetyViewDist"), 8);
    // An empty selection unticks both rows of the page, so the arrow is stored as 0.
    Save(u"guidancecheckboxes", {});
    EXPECT_EQ(Stored(kUser, "DisplayRouteArrow"), 0);
    EXPECT_FALSE(GuidanceModule::Instance().IsInitialised()) << "no save starts guidance";
}

} // namespace
