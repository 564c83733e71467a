// The fuel-cost, breaks, fuel-price, sound, device and weather pages of the project's own documents,
// driven by pointer presses: the menus' entries open them, OK saves through the page handlers and the
// settings bindings, each page opens again as saved, and each page's picture goes to the gallery. The
// fuel labels follow the units and the country; the state report lands in the saved trips' folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_windows/settings/TripOptionPages.h"
#include "app_windows/settings/tests/SettingsPageFixture.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/QorSpinBox.h"

namespace {

using namespace settingstest;

// The widgets that follow the tick of fuel_check: the fuel-cost test expects all of them disabled
// without it and enabled with it.
constexpr const char16_t* kFuelWidgets[] = {u"fuelcost_mpg_label", u"fuelcost_price_label", u"fuelcost_mpg",
                                            u"fuelcost_price", u"fuelcost_currency"};

class TripOptionPagesTest : public SettingsPageTest {
protected:
    // Names the pages the tests open, the menus that lead to them, and the shared documents such
    // as guimain and guidata that go into the same pack. A test that opens another page needs its
    // document added here, or it will not be in the pack.
    TripOptionPagesTest()
        : SettingsPageTest({"settings_routing", "settings_fuelcost", "settings_routing_break", "settings_voice",
                            "settings_sound", "menu_settings", "settings_device", "settings_fuelprices",
                            "settings_weather", "settings_dataregion_updates", "guidata", "ui_ds", "styles_datasource", "wizmgr", "guimain"}) {
        // Writing the file creates the save folder, and the setting below points the saved trips
        // at it. The state report is later looked for in this folder.
        m_dir.Write("save/.keep", "");
        CWideString save;
        save.Assign(u"\\save\\");
        GetConfigStore()->SetUserDirectory("LRSaveDir", save);
        // The program's defaults of the sound page.
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 1);
        Config_SetUserInt("User Settings", "SayWelcome", 1);
        Config_SetUserInt("Speech", "MusicPlayerVolume", 1);
        // Stored counting from 1 while the page's rows count from 0, so 1 is the first row. The
        // fuel-price test sees this again when row 1 is saved as 2.
        Config_SetUserInt("FuelPricesSettings", "SortOption", 1);
        Config_SetUserInt("FuelPricesSettings", "SearchRadius", 100);
        // A value for the device page's OK to leave alone; the device test checks that it is still
        // 2.
        Config_SetUserInt("User Settings", "Backlight", 2);
    }
    ~TripOptionPagesTest() override {
        // The speech module is a single instance shared by the process, and the sound test mutes
        // it. Both flags are cleared so that the next test starts with a voice.
        Speech::Instance().muted.store(false);
        Speech::Instance().mutedSaved.store(false);
    }
    bool Disabled(const char16_t* name) { return Child(name)->TestState(WidgetState::kDisabled, false); }
    std::string Text(const char16_t* name) { return Narrow(Child(name)->Text()); }
    // One press of the spin's step button that moves down the rows.
    void StepDown(const char16_t* name) {
        // The cast is unchecked, so the name has to be that of a spin box.
        auto* spin = static_cast<QorSpinBox*>(Child(name));
        const int32_t before = spin->GetSelectedIndex();
        Tap(spin->SecondButton());
        // The second button is tried first. If it lowered the index, the first button is the one
        // wanted, and it is pressed twice: once to undo the step and once to make it. From 2 that
        // runs 1, 2, 3.
        if (spin->GetSelectedIndex() < before) {
            Tap(spin->FirstButton());
            Tap(spin->FirstButton());
        }
    }
    // A menu entry, turning the menu's pages until it shows.
    void Enter(const char16_t* entry, const char* page) {
        // An entry counts as shown when it is visible and lies wholly inside the menu, with a
        // width above zero. In a menu from 0 to 600, an entry from 580 to 700 does not count,
        // since a press at its middle, 640, would miss the menu. The widgets are looked up on each
        // call because turning a page moves them.
        const auto shown = [&] {
            const ShortRect menu = Child(u"mainmenu")->GetAbsoluteRect();
            const ShortRect item = Child(entry)->GetAbsoluteRect();
            return Child(entry)->TestState(WidgetState::kVisible, true) && item.left >= menu.left &&
                   item.right <= menu.right && item.top >= menu.top && item.bottom <= menu.bottom &&
                   item.right > item.left;
        };
        // Stops as soon as the entry shows, and after four turns in any case, so an entry that
        // never shows ends in a failed page check below and not in an endless loop.
        for (int32_t turn = 0; turn < 4 && !shown(); ++turn)
            Tap(u"menu_next");
        Tap(entry);
        ASSERT_EQ(TopName(), page);
    }
    // The text comes back as UTF-8, which is why the currency checks compare with byte sequences.
    static std::string StoredText(const char* section, const char* key) {
        return Config_GetStringObject(section, key).GetNarrowText();
    }
};

// Needs no screen: the two label functions are given the units and the country as arguments, so
// plain calls cover the choice.
TEST(FuelLabelsTest, TheUnitsAndTheCountryNameTheFigures) {
    struct Case {
        bool metric;
        int32_t jurisdiction;
        std::u16string consumption, price;
    };
    // Metric units settle both labels whatever the country. Without them the country matters: 223
    // keeps the same price label as metric but has a consumption label of its own, while 224 and 0
    // share one pair, so 0 acts as the general case.
    const Case cases[] = {{true, 0, u"fuelavgkml", u"fuelavgcpl"},
                          {true, 223, u"fuelavgkml", u"fuelavgcpl"},
                          {false, 223, u"fuelavgml", u"fuelavgcpl"},
                          {false, 224, u"fuelavgmpg", u"fuelavgcpg"},
                          {false, 0, u"fuelavgmpg", u"fuelavgcpg"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FuelConsumptionLabel(c.metric, c.jurisdiction), c.consumption) << c.jurisdiction;
        EXPECT_EQ(FuelPriceLabel(c.metric, c.jurisdiction), c.price) << c.jurisdiction;
    }
}

// Goes through the page four times: typing and saving, reopening to see the values loaded, saving
// again with the tick off, and a last look that is cancelled.
TEST_F(TripOptionPagesTest, TheFuelCostPageKeepsWhatWasTypedAndWritesTheStateReport) {
    Open(u"settings_routing");
    Enter(u"fuel_cost", "settings_fuelcost");
    EXPECT_EQ(Chosen(u"fuel_check"), std::vector<int32_t>{});
    for (const char16_t* name : kFuelWidgets)
        EXPECT_TRUE(Disabled(name)) << Narrow(W(name));
    EXPECT_EQ(Text(u"fuelcost_mpg_label"), "Miles per gallon") << "no trip: no kilometres, no country";
    EXPECT_EQ(Text(u"fuelcost_price_label"), "Price per gallon");
    // The bytes are the UTF-8 forms of the dollar, pound, euro and yen signs, in row order. Row 2,
    // chosen below, is therefore the euro.
    EXPECT_EQ(RowTexts(u"fuelcost_currency"), (std::vector<std::string>{"$", "\xC2\xA3", "\xE2\x82\xAC", "\xC2\xA5"}));
    EXPECT_EQ(Child(u"fuelcost_currency")->GetSelectedIndex(), 0);

    TapRow(u"fuel_check", 0);
    for (const char16_t* name : kFuelWidgets)
        EXPECT_FALSE(Disabled(name)) << Narrow(W(name));
    // The text is set on the widget directly; what is tested is saving it, not the keyboard.
    Child(u"fuelcost_mpg")->SetText(W(u"8.5"));
    Child(u"fuelcost_price")->SetText(W(u"1.65"));
    // Two steps down from row 0 give row 2.
    StepDown(u"fuelcost_currency");
    StepDown(u"fuelcost_currency");
    EXPECT_EQ(Child(u"fuelcost_currency")->GetSelectedIndex(), 2);
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_routing");
    // Read from the store and not from the page, which OK has closed.
    EXPECT_EQ(Stored("FuelCost", "ShowFuelCost"), 1);
    EXPECT_EQ(StoredText("FuelCost", "FuelCostMPG"), "8.5");
    EXPECT_EQ(StoredText("FuelCost", "FuelCostPerUnit"), "1.65");
    EXPECT_EQ(StoredText("FuelCost", "FuelCostCurrency"), "\xE2\x82\xAC");

    // Opening the page again builds it from the saved settings, so these checks cover loading as
    // the ones above cover saving.
    Enter(u"fuel_cost", "settings_fuelcost");
    EXPECT_EQ(Chosen(u"fuel_check"), std::vector<int32_t>{0});
    EXPECT_EQ(Text(u"fuelcost_mpg"), "8.5");
    EXPECT_EQ(Text(u"fuelcost_price"), "1.65");
    EXPECT_EQ(Child(u"fuelcost_currency")->GetSelectedIndex(), 2);
    // Pictured as reopened: a stepped spin is still sliding to its value.
    Draw("settings_fuelcost.png");
    // The button writes its file at once and leaves the page open, so the test goes on with the
    // same page.
    Tap(u"state_report");
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("save/state_report.htm")));
    EXPECT_EQ(TopName(), "settings_fuelcost");

    // Unticked: nothing shown, the figures kept as typed, cut to 127 characters.
    TapRow(u"fuel_check", 0);
    EXPECT_TRUE(Disabled(u"fuelcost_price"));
    // 200 nines go in and the first 127 are stored, so too long an entry is cut and not refused.
    // The tick is off at this point, which shows that the figures are saved even while their
    // widgets are disabled.
    Child(u"fuelcost_mpg")->SetText(W(std::u16string(200, u'9').c_str()));
    Tap(u"ok");
    EXPECT_EQ(Stored("FuelCost", "ShowFuelCost"), 0);
    EXPECT_EQ(StoredText("FuelCost", "FuelCostMPG"), std::string(127, '9'));
    Enter(u"fuel_cost", "settings_fuelcost");
    EXPECT_TRUE(Disabled(u"fuelcost_mpg"));
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "settings_routing");
}

TEST_F(TripOptionPagesTest, TheBreakTickEnablesHowOftenAndHowLong) {
    Open(u"settings_routing");
    Enter(u"break", "settings_routing_break");
    EXPECT_EQ(Chosen(u"take_break"), std::vector<int32_t>{});
    EXPECT_TRUE(Disabled(u"break_every"));
    EXPECT_TRUE(Disabled(u"break_for"));
    // The two spins are enabled by the tick itself, before anything is saved; the test leaves with
    // Cancel and looks only at the page.
    TapRow(u"take_break", 0);
    EXPECT_FALSE(Disabled(u"break_every"));
    EXPECT_FALSE(Disabled(u"break_for"));
    Draw("settings_routing_break.png");
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "settings_routing");
}

TEST_F(TripOptionPagesTest, TheSoundPageMutesTheVoiceAndKeepsTheClicks) {
    Open(u"settings_voice");
    Enter(u"sounds", "settings_sound");
    // Clicks, welcome and volume start from the values the constructor stored. Mute was never set,
    // so its box starts empty.
    EXPECT_EQ(Chosen(u"FeedbackSound"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"Mute"), std::vector<int32_t>{});
    EXPECT_EQ(Chosen(u"SayWelcome"), std::vector<int32_t>{0});
    EXPECT_EQ(Child(u"musicplayer_volume")->GetSelectedIndex(), 1);
    // A tap turns a box over: Mute goes on and SayWelcome, which was on, goes off. One test thus
    // covers saving a 1 and saving a 0.
    TapRow(u"Mute", 0);
    TapRow(u"SayWelcome", 0);
    StepDown(u"musicplayer_volume");
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_voice");
    EXPECT_TRUE(Speech::Instance().muted.load()) << "the voice is silent at once";
    EXPECT_EQ(Stored("Speech", "Mute"), 1);
    EXPECT_EQ(Stored("User Settings", "SayWelcome"), 0);
    // The volume is stored as the row number: one step from row 1 gives row 2 and the value 2.
    EXPECT_EQ(Stored("Speech", "MusicPlayerVolume"), 2);
    Enter(u"sounds", "settings_sound");
    EXPECT_EQ(Chosen(u"Mute"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"SayWelcome"), std::vector<int32_t>{});
    EXPECT_EQ(Child(u"musicplayer_volume")->GetSelectedIndex(), 2);
    Draw("settings_sound.png");
    Tap(u"cancel");
}

TEST_F(TripOptionPagesTest, TheDeviceFuelPriceAndWeatherPagesOfTheSettingsMenu) {
    Open(u"menu_settings");
    Enter(u"device", "settings_device");
    EXPECT_EQ(Child(u"keyboard_dropdown")->GetSelectedIndex(), 0);
    // Two steps from row 0 reach row 2, whose layout is saved by its text, "AZE", and not by its
    // number.
    StepDown(u"keyboard_dropdown");
    StepDown(u"keyboard_dropdown");
    TapRow(u"MinimizedKeyboards", 0);
    Tap(u"ok");
    EXPECT_EQ(TopName(), "menu_settings");
    EXPECT_EQ(StoredText("Application", "PreferredKeyLayout"), "AZE");
    EXPECT_EQ(Stored("Application", "MinimizedKeyboards"), 1);
    EXPECT_EQ(Stored("User Settings", "Backlight"), 2) << "no guidance: the backlight is left alone";
    Enter(u"device", "settings_device");
    EXPECT_EQ(Child(u"keyboard_dropdown")->GetSelectedIndex(), 2);
    EXPECT_EQ(Chosen(u"MinimizedKeyboards"), std::vector<int32_t>{0});
    Draw("settings_device.png");
    Tap(u"cancel");

    Enter(u"fuel_prices", "settings_fuelprices");
    EXPECT_EQ(Chosen(u"fuelprices_sortoption"), std::vector<int32_t>{0});
    // The radius is compared by the row's value, 100, and not by its position, so the test does
    // not depend on which other distances are offered.
    EXPECT_EQ(Child(u"fuelprices_searchradius")->GetSelectedValue(), 100);
    TapRow(u"fuelprices_sortoption", 1);
    Draw("settings_fuelprices.png");
    Tap(u"ok");
    // Row 1 is saved as 2, because the sort option counts from 1.
    EXPECT_EQ(Stored("FuelPricesSettings", "SortOption"), 2);
    Enter(u"fuel_prices", "settings_fuelprices");
    EXPECT_EQ(Chosen(u"fuelprices_sortoption"), std::vector<int32_t>{1});
    Tap(u"cancel");

    Enter(u"weather", "settings_weather");
    EXPECT_EQ(Chosen(u"temperature_units"), std::vector<int32_t>{0});
    TapRow(u"temperature_units", 1);
    Draw("settings_weather.png");
    Tap(u"ok");
    // Unlike the sort option, the temperature unit is stored as the row itself, so row 1 is saved
    // as 1.
    EXPECT_EQ(Stored("WeatherSettings", "TempUnits"), 1);
    Enter(u"weather", "settings_weather");
    EXPECT_EQ(Chosen(u"temperature_units"), std::vector<int32_t>{1});
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "menu_settings");
}

TEST_F(TripOptionPagesTest, TheContentUpdatesPageKeepsItsRegionAndTheStartCheck) {
    // Set before the page opens, because the page picks up its region when it is shown.
    Config_SetUserInt("User Settings", "OTADataRegion", 4);
    Open(u"settings_dataregion_updates");
    EXPECT_EQ(Child(u"OTADataRegionDrop")->GetSelectedValue(), 4);
    EXPECT_EQ(Chosen(u"otaupdateonstartcheck"), std::vector<int32_t>{});
    // Only the tick is changed, so OK has to write the new start check and still leave the region
    // at 4.
    TapRow(u"otaupdateonstartcheck", 0);
    Draw("settings_dataregion_updates.png");
    Tap(u"ok");
    EXPECT_EQ(Stored("User Settings", "UpdateContentOnStart"), 1);
    EXPECT_EQ(Stored("User Settings", "OTADataRegion"), 4) << "no region tables: the setting only";
    // The second opening shows the tick read back from the store.
    Open(u"settings_dataregion_updates");
    EXPECT_EQ(Chosen(u"otaupdateonstartcheck"), std::vector<int32_t>{0});
    Tap(u"cancel");
}

} // namespace
