// The turn-warning, speed-warning, map-display and compass pages of the project's own documents on an
// 800 x 480 screen, driven by pointer presses as the window delivers them: the map menu's entries open
// their pages, OK saves through the settings bindings, and each page opens again with its rows as saved.
// Each page's picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_windows/settings/tests/SettingsPageFixture.h"

namespace {

using namespace settingstest;

class DisplayPagesTest : public SettingsPageTest {
protected:
    DisplayPagesTest()
        : SettingsPageTest({"settings_map", "settings_mapdisplay", "settings_compass", "settings_guidance",
                            "settings_speed", "guidata", "ui_ds", "styles_datasource", "wizmgr", "guimain"}) {}
};

TEST_F(DisplayPagesTest, TheMapDisplayPageSavesNorthUpAndNightAndKeepsTheSpeedWarning) {
    Open(u"settings_map");
    Tap(u"display");
    ASSERT_EQ(TopName(), "settings_mapdisplay") << "the map menu's Display entry";
    EXPECT_EQ(RowTexts(u"maprotation"), (std::vector<std::string>{"Heading up", "North up"}));
    EXPECT_EQ(RowTexts(u"daynightmode"), (std::vector<std::string>{"Day", "Night", "Automatic"}));
    // The defaults: heading up, by the time of day, places and route arrows shown, the limit not
    // shown but warned.
    EXPECT_EQ(Chosen(u"maprotation"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"daynightmode"), std::vector<int32_t>{2});
    EXPECT_EQ(Chosen(u"showpoisdrop"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"guidancecheckboxes"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"landmarks"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"Breadcrumb"), std::vector<int32_t>{});
    EXPECT_EQ(Child(u"TurnAfterTurnSpin")->GetSelectedValue(), 3);
    Draw("settings_mapdisplay.png");
    TapRow(u"maprotation", 1);
    TapRow(u"daynightmode", 1);
    TapRow(u"Breadcrumb", 0);
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 0);
    EXPECT_EQ(Stored("User Settings", "DayNightMode"), 1);
    EXPECT_EQ(Stored("User Settings", "DisplayBreadcrumbTrail"), 1);
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 3) << "confirming the page keeps the warning";

    Tap(u"display");
    ASSERT_EQ(TopName(), "settings_mapdisplay");
    EXPECT_EQ(Chosen(u"maprotation"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"daynightmode"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"Breadcrumb"), std::vector<int32_t>{0});
    TapRow(u"guidancecheckboxes", 1);
    Tap(u"ok");
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 2) << "the limit shown beside the warning";
    // Cancel leaves what was saved.
    Tap(u"display");
    TapRow(u"maprotation", 0);
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 0);
}

TEST_F(DisplayPagesTest, TheCompassEntryOpensItsPageAndTheBoxIsSaved) {
    Open(u"settings_map");
    Tap(u"compass");
    ASSERT_EQ(TopName(), "settings_compass");
    EXPECT_EQ(RowTexts(u"qiblat"), std::vector<std::string>{"Show the compass"});
    EXPECT_EQ(Chosen(u"qiblat"), std::vector<int32_t>{});
    TapRow(u"qiblat", 0);
    Draw("settings_compass.png");
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("User Settings", "ShowCompass"), 1);
    Tap(u"compass");
    EXPECT_EQ(Chosen(u"qiblat"), std::vector<int32_t>{0});
}

TEST_F(DisplayPagesTest, TheTurnAndSpeedWarningPagesSaveWhatWasTicked) {
    Open(u"settings_guidance");
    EXPECT_EQ(Chosen(u"onemile"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"nearturn"), std::vector<int32_t>{});
    EXPECT_EQ(Child(u"justaheadspin")->GetSelectedValue(), 80);
    TapRow(u"onemile", 0);
    TapRow(u"nearturn", 0);
    TapRow(u"chimeatturn", 0);
    Draw("settings_guidance.png");
    Tap(u"ok");
    EXPECT_EQ(Stored("User Settings", "Cutoff3"), 0);
    EXPECT_EQ(Stored("User Settings", "Cutoff1"), 1);
    EXPECT_EQ(Stored("User Settings", "Cutoff8"), 1);
    EXPECT_EQ(Stored("User Settings", "Cutoff4"), 1) << "a box left alone keeps its warning";
    Open(u"settings_guidance");
    EXPECT_EQ(Chosen(u"onemile"), std::vector<int32_t>{});
    EXPECT_EQ(Chosen(u"nearturn"), std::vector<int32_t>{0});
    m_root->CloseDialog(Top(), 0, 1);

    // The limit ticked on the page of a warning only: limit and warning.
    Open(u"settings_speed");
    EXPECT_EQ(Chosen(u"speedlimit"), std::vector<int32_t>{});
    EXPECT_EQ(Chosen(u"speedwarning"), std::vector<int32_t>{0});
    EXPECT_EQ(Child(u"speedwarningspin")->GetSelectedValue(), 10);
    TapRow(u"speedlimit", 0);
    Draw("settings_speed_limit.png");
    Tap(u"ok");
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 2);
    Open(u"settings_speed");
    EXPECT_EQ(Chosen(u"speedlimit"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"speedwarning"), std::vector<int32_t>{0});
}

} // namespace
