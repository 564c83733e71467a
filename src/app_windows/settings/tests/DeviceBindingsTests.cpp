// The fuel, sound, keyboard, backlight, diagnostics, data-region and weather bindings: the rows of the
// texts they store, the music rows' player levels, the backlight's power requirement through the GPS
// manager, the speech module's mute flags, and the data region made current and shown on the current
// map only when the region tables keep it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/DeviceBindings.h"
#include "app_windows/settings/RouteBindings.h"
#include "app_windows/settings/tests/BindingCalls.h"
#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "region/RegionModule.h"
#include "region/tests/RegionTestFiles.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/TripManager.h"
#include "trip/tests/TripFixture.h"

namespace {

using triptest::W;

constexpr const char* kUser = "User Settings";

// The volume setter is a plain function pointer, so the levels it receives are collected here;
// SetUp empties the list.
std::vector<int32_t> g_levels;
void RecordLevel(int32_t level) {
    g_levels.push_back(level);
}

// One entry per call, true for taking the power requirement and false for releasing it, so the
// list shows repeated calls as well as the final state.
std::vector<bool> g_power;
void RecordPower(const char*, bool hold) {
    g_power.push_back(hold);
}

class DeviceBindingsTest : public triptest::TripTest {
protected:
    // A table built earlier would not hold the bindings installed here. It is destroyed after the
    // installation, and the next access has to build a new one.
    void SetUp() override {
        TripTest::SetUp();
        m_trips = std::make_unique<triptest::TripModuleHeld>();
        InstallSettingBindings();
        DestroySettingBindingTable();
        ASSERT_NE(GetSettingBindingTable(), nullptr);
        g_levels.clear();
        g_power.clear();
    }
    // The recorders are withdrawn before the guidance module is released, so its shutdown no
    // longer reaches them. The speech flags belong to a process-wide object and would carry over
    // into the next test.
    void TearDown() override {
        SetMusicVolumeSetter(nullptr);
        GpsManager::SetBacklightPower(nullptr);
        if (m_guidance) GuidanceModule::Instance().Release();
        Speech::Instance().muted.store(false);
        Speech::Instance().mutedSaved.store(false);
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        DeleteAppHub();
        m_trips.reset();
        TripTest::TearDown();
    }
    static std::vector<int32_t> Load(const char16_t* name) { return settingstest::LoadBinding(name); }
    static void Save(const char16_t* name, const std::vector<int32_t>& list) { settingstest::SaveBinding(name, list); }
    // Reads the configuration directly, past the binding, so that a save is checked without
    // relying on the matching load.
    static int32_t Stored(const char* section, const char* key) {
        return GetConfigStore()->GetInt(section, key);
    }
    static std::u16string Text(const char* section, const char* key) {
        return std::u16string(Config_GetStringObject(section, key).GetBuffer());
    }
    static void SetText(const char* section, const char* key, const char16_t* text) {
        Config_SetUserStringObject(section, key, W(text));
    }

    std::unique_ptr<triptest::TripModuleHeld> m_trips;
    // Set by a test that has taken a reference to the guidance module; TearDown releases it only
    // then, which keeps the count balanced.
    bool m_guidance = false;
};

TEST_F(DeviceBindingsTest, StoredTextsShowTheirRowsAndRowsStoreTheirTexts) {
    struct Case {
        const char* key;
        const char16_t* stored;
        int32_t row;
        int32_t saved;
        const char16_t* written;
    };
    // Each case loads the stored text as a row, then saves another row and reads the text back.
    // "EUR" shows row 2, and saving row 2 writes the euro sign, not "EUR" again. Rows beyond the
    // list fall back: 7 stores "$" for the currency and 5 stores an empty layout. Layout names are
    // matched with case, so "qwe" shows row 0.
    const Case cases[] = {
        {"FuelCostCurrency", u"EUR", 2, 2, u"\u20AC"},
        {"FuelCostCurrency", u"$", 0, 0, u"$"},
        {"FuelCostCurrency", u"\u00A3", 1, 3, u"\u00A5"},
        {"FuelCostCurrency", u"\u00A5", 3, 7, u"$"},
        {"FuelCostCurrency", u"", 2, 1, u"\u00A3"},
        {"PreferredKeyLayout", u"", 0, 1, u"QWE"},
        {"PreferredKeyLayout", u"AZE", 2, 2, u"AZE"},
        {"PreferredKeyLayout", u"DVO", 0, 0, u""},
        {"PreferredKeyLayout", u"qwe", 0, 5, u""},
    };
    for (const Case& c : cases) {
        // The key alone decides which configuration section and which binding a case uses, so a
        // new key needs this choice extended.
        const bool currency = std::string(c.key) == "FuelCostCurrency";
        const char* section = currency ? "FuelCost" : "Application";
        const char16_t* binding = currency ? u"fuelcost_currency" : u"keyboard_dropdown";
        SCOPED_TRACE(testing::Message() << c.key << " row " << c.row);
        SetText(section, c.key, c.stored);
        EXPECT_EQ(Load(binding), std::vector<int32_t>{c.row});
        Save(binding, {c.saved});
        EXPECT_EQ(Text(section, c.key), c.written);
    }
}

TEST_F(DeviceBindingsTest, TheSortRowsTheMusicLevelsAndTheMirroredSettings) {
    // Stored values are one higher than their rows: 2 shows row 1 and 1 shows row 0. Values
    // outside the list fall back in both directions, as 7 shows row 0 and row 5 stores 1.
    for (auto [stored, row] : {std::pair{2, 1}, {1, 0}, {7, 0}}) {
        Config_SetUserInt("FuelPricesSettings", "SortOption", stored);
        EXPECT_EQ(Load(u"fuelprices_sortoption"), std::vector<int32_t>{row}) << stored;
    }
    for (auto [row, stored] : {std::pair{1, 2}, {0, 1}, {5, 1}}) {
        Save(u"fuelprices_sortoption", {row});
        EXPECT_EQ(Stored("FuelPricesSettings", "SortOption"), stored) << row;
    }

    Save(u"musicplayer_volume", {0});
    EXPECT_EQ(Stored("Speech", "MusicPlayerVolume"), 0) << "stored without a player too";
    SetMusicVolumeSetter(&RecordLevel);
    // Five rows are saved but four levels arrive. Rows 0 to 3 give 2, 1, 0 and 3, and row 4 is
    // only written to the configuration, so the level in force stays as it was.
    for (int32_t row : {0, 1, 2, 3, 4})
        Save(u"musicplayer_volume", {row});
    EXPECT_EQ(g_levels, (std::vector<int32_t>{2, 1, 0, 3})) << "row 4 sets no level";
    EXPECT_EQ(Stored("Speech", "MusicPlayerVolume"), 4);
    EXPECT_EQ(Load(u"musicplayer_volume"), std::vector<int32_t>{4});

    // Check boxes ticked by their row (0) or by any row, and lists of their value.
    struct Mirror {
        const char16_t* binding;
        const char* section;
        const char* key;
        std::vector<int32_t> saved;
        int32_t stored;
    };
    // A box tied to its row counts only row 0, so SayWelcome saved with {1} stores 0.
    // MinimizedKeyboards accepts any row, so {3} stores 1. The value lists store the number
    // itself, such as 25 for the radius. The entries run in order, and the second fuel_check entry
    // leaves the box unticked for the load further down.
    const Mirror mirrors[] = {
        {u"fuel_check", "FuelCost", "ShowFuelCost", {0}, 1},
        {u"fuel_check", "FuelCost", "ShowFuelCost", {}, 0},
        {u"FeedbackSound", kUser, "FeedbackSoundEnabled", {}, 0},
        {u"MinimizedKeyboards", "Application", "MinimizedKeyboards", {3}, 1},
        {u"SayWelcome", kUser, "SayWelcome", {1}, 0},
        {u"DisplayDemoButtons", "Internal", "DisplayDemoButtons", {0}, 1},
        {u"otaupdateonstartcheck", kUser, "UpdateContentOnStart", {0}, 1},
        {u"temperature_units", "WeatherSettings", "TempUnits", {1}, 1},
        {u"fuelprices_searchradius", "FuelPricesSettings", "SearchRadius", {25}, 25},
    };
    for (const Mirror& m : mirrors) {
        SCOPED_TRACE(m.key);
        Save(m.binding, m.saved);
        EXPECT_EQ(Stored(m.section, m.key), m.stored);
    }
    EXPECT_EQ(Load(u"fuelprices_searchradius"), std::vector<int32_t>{25});
    EXPECT_EQ(Load(u"fuel_check"), std::vector<int32_t>{});
    EXPECT_EQ(Load(u"MinimizedKeyboards"), std::vector<int32_t>{0});

    // Several boxes share one binding, one flag per row: {0, 2} sets the first and third flags and
    // must write 0 for the second, not leave it alone.
    Save(u"ScreenCapture", {0, 2});
    EXPECT_EQ(Stored("ScreenCapture", "EnableHotKey"), 1);
    EXPECT_EQ(Stored("ScreenCapture", "CaptureOnPageShow"), 0);
    EXPECT_EQ(Stored("ScreenCapture", "TimedCapture"), 1);
    EXPECT_EQ(Load(u"ScreenCapture"), (std::vector<int32_t>{0, 2}));
    Save(u"DeviceInfo", {1});
    EXPECT_EQ(Load(u"DeviceInfo"), std::vector<int32_t>{1});
    EXPECT_EQ(Stored("Internal", "DisplayMemoryDiagnostics"), 0);
}

TEST_F(DeviceBindingsTest, MuteSetsAndClearsBothFlagsOfTheSpeechModule) {
    Speech& speech = Speech::Instance();
    EXPECT_EQ(Load(u"Mute"), std::vector<int32_t>{});
    // Ticking has three effects that must stay in step: the two flags in the speech module and the
    // stored setting.
    Save(u"Mute", {0});
    EXPECT_TRUE(speech.muted.load());
    EXPECT_TRUE(speech.mutedSaved.load());
    EXPECT_EQ(Stored("Speech", "Mute"), 1);
    EXPECT_EQ(Load(u"Mute"), std::vector<int32_t>{0});
    // Only one flag set (a call silenced the voice): unticking clears both.
    speech.muted.store(false);
    // Here muted is false while mutedSaved is still true from the tick above. If unticking cleared
    // only the flag in force, the saved one could bring the silence back.
    Save(u"Mute", {});
    EXPECT_FALSE(speech.muted.load());
    EXPECT_FALSE(speech.mutedSaved.load());
    EXPECT_EQ(Stored("Speech", "Mute"), 0);
}

TEST_F(DeviceBindingsTest, TheBacklightGoesThroughTheGpsManagerAndItsPowerRequirement) {
    EXPECT_EQ(Load(u"backlight_dropdown"), std::vector<int32_t>{-1}) << "without guidance";
    // A value other than the one saved next, so that a write would be noticed.
    Config_SetUserInt(kUser, "Backlight", 2);
    Save(u"backlight_dropdown", {0});
    EXPECT_EQ(Stored(kUser, "Backlight"), 2) << "nothing written without guidance";
    // Loading and saving must not start the guidance module as a side effect.
    EXPECT_FALSE(GuidanceModule::Instance().IsInitialised());

    GpsManager::SetBacklightPower(&RecordPower);
    GuidanceModule::Instance().AddRef();
    m_guidance = true;
    GpsManager* gps = Guidance_GetGpsManager();
    ASSERT_NE(gps, nullptr);
    // Brings the backlight into the mode that holds nothing. The record is cleared afterwards, so
    // the calls counted below start from that known state.
    Save(u"backlight_dropdown", {2});
    EXPECT_FALSE(gps->BacklightHeld());
    g_power.clear();
    Save(u"backlight_dropdown", {0});
    EXPECT_EQ(Stored(kUser, "Backlight"), 0);
    EXPECT_EQ(Load(u"backlight_dropdown"), std::vector<int32_t>{0});
    EXPECT_TRUE(gps->BacklightHeld());
    Save(u"backlight_dropdown", {1});
    EXPECT_TRUE(gps->BacklightHeld()) << "mode 1 keeps the display lit too";
    Save(u"backlight_dropdown", {2});
    EXPECT_FALSE(gps->BacklightHeld());
    EXPECT_EQ(Load(u"backlight_dropdown"), std::vector<int32_t>{2});
    // Modes 0 and 1 both hold the power requirement, so the step from 0 to 1 makes no call. Going
    // 2, 0, 1, 2 therefore gives one true and one false.
    EXPECT_EQ(g_power, (std::vector<bool>{true, false})) << "taken once, released once";
}

// The module's tables, filled with two regions (Europe with data; North America with or without) and
// countries without data flags, read again from the fixture's empty grid folder afterwards.
class DataRegionBindingTest : public DeviceBindingsTest {
protected:
    // The binding acts on the map the hub calls current, so a map is created and registered there
    // last. The layer settings are written under the map's name before Map_Create is called with
    // that name.
    void SetUp() override {
        DeviceBindingsTest::SetUp();
        RegionModule::Instance().AddRef();
        m_tables = GetRegionTables();
        ASSERT_NE(m_tables, nullptr);
        MapModule::Instance().AddRef();
        GetConfigStore()->SetString("testmap\\Arrow", "Module", "map");
        GetConfigStore()->SetInt("testmap\\Arrow", "Order", 1);
        m_map = Map_Create("testmap");
        ASSERT_GT(m_map, 0);
        GetAppHub()->SetCurrentMapId(m_map);
    }
    // The map is destroyed before its module is released. The tables are loaded again while the
    // region module is still referenced, so the regions added by hand do not stay in them.
    void TearDown() override {
        Map_Destroy(m_map);
        MapModule::Instance().Release();
        m_tables->Load(region::RegionSettings::FromConfigStore());
        RegionModule::Instance().Release();
        DeviceBindingsTest::TearDown();
    }
    // Starts from freshly loaded tables, so a second call replaces the first set of regions.
    // Europe is 3 and always has data; North America is 4 and has it only on request. The country
    // count and the current region are set last, after the members have been computed.
    void Regions(bool northAmericaData) {
        m_tables->Load(region::RegionSettings::FromConfigStore());
        const std::string regions = regiontest::RegionLine("Europe", "EU", 3, 1, 1) +
                                    regiontest::RegionLine("North America", "NA", 4, northAmericaData ? 1 : 0, 0);
        m_tables->AddRegionData(regions.data(), regions.size());
        m_tables->ComputeMembers();
        m_tables->presentCountryCount = 0;
        m_tables->currentRegion.store(3);
    }
    // Acquiring the instance takes a reference that has to be given back, also when the map has no
    // view. The bounds are copied out before the release, and a missing map or view gives an empty
    // rectangle.
    Rect Bounds() {
        MapInstance* map = Map_AcquireInstance(m_map);
        Rect bounds = map != nullptr && map->View() != nullptr ? map->View()->WorldBounds() : Rect{};
        if (map != nullptr) map->Release();
        return bounds;
    }
    static Rect Preset(int32_t region) {
        Rect rect{};
        MapInstance::GetRegionPreset(region, &rect);
        return rect;
    }
    static bool Same(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    region::RegionTables* m_tables = nullptr;
    int32_t m_map = 0;
};

TEST_F(DataRegionBindingTest, OnlyARegionTheTablesKeepLimitsTheMap) {
    Regions(false);
    // Regions changes only the tables, so the map is limited to Europe by hand to give the later
    // comparisons a starting point.
    Map_SetRegionLimits(m_map, 3);
    const Rect europe = Bounds();
    ASSERT_TRUE(Same(europe, Preset(3)));
    // The row comes from the setting and not from the tables, whose current region is 3 at this
    // point.
    EXPECT_EQ(Load(u"OTADataRegionDrop"), std::vector<int32_t>{4}) << "the default";

    // The current region again: the setting only.
    Save(u"OTADataRegionDrop", {3});
    EXPECT_EQ(Stored(kUser, "OTADataRegion"), 3);
    EXPECT_EQ(m_tables->currentRegion.load(), 3);
    EXPECT_TRUE(Same(Bounds(), europe));

    // A region without data stays out: the map keeps showing Europe.
    Save(u"OTADataRegionDrop", {4});
    EXPECT_EQ(Stored(kUser, "OTADataRegion"), 4);
    EXPECT_EQ(m_tables->currentRegion.load(), 3);
    EXPECT_TRUE(Same(Bounds(), europe));
    // Nor does a region without a record.
    Save(u"OTADataRegionDrop", {7});
    EXPECT_EQ(m_tables->currentRegion.load(), 3);
    EXPECT_TRUE(Same(Bounds(), europe));

    // With data for North America the same choice is now kept. The call also puts the current
    // region back to 3, so the change to 4 below is a real one.
    Regions(true);
    Save(u"OTADataRegionDrop", {4});
    EXPECT_EQ(m_tables->currentRegion.load(), 4);
    EXPECT_TRUE(Same(Bounds(), Preset(4)));

    // Tables whose countries carry data flags show the whole world and keep their region.
    m_tables->presentCountryCount = 1;
    // Europe has data, yet with a country count of 1 the choice does not replace region 4. The map
    // moves all the same, to preset 0 and not to Europe's bounds.
    Save(u"OTADataRegionDrop", {3});
    EXPECT_EQ(m_tables->currentRegion.load(), 4);
    EXPECT_TRUE(Same(Bounds(), Preset(0)));
}

} // namespace
