// The guidance panels over scripted ticks: the status message, the maneuver and notification kinds,
// the following maneuver, the GPS icon, the compass and the info bar, and the trip's distance texts.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include <cstring>

#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

std::string Label(const char* name) {
    return std::string("[") + name + "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 20\"\n";
}

class GuidancePanelsTest : public DrivingTest {
protected:
    // A driving document with the named panels (and "NoGPS" unless told otherwise).
    NavDlg* Bound(bool withNoGps) {
        std::string more;
        for (const char* name : {"TurnInstruction", "TurnArrow", "Distance", "DistUnit", "Satellite",
                                 "NextTurnGroup", "NextDistance", "NextTurn", "ETA", "navbargps", "Compass",
                                 "HeadingNumberBox", "RightSide", "IconGroup", "IconGroupBackground"})
            more += Label(name);
        if (withNoGps) more += Label("NoGPS");
        // The flat map view: no safety view takes the screen over.
        Config_SetUserInt("User Settings", "DefaultMapView", 1);
        RootWith({Dialog("navdlg_2d", more), Dialog("menu_main")});
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        // The first tick welcomes the driver.
        engines.script = {SteadyTick()};
        engines.ticksRun = 0;
        for (int i = 0; i < 3 && engines.ticksRun == 0; ++i)
            dlg->OnTick();
        EXPECT_EQ(engines.ticksRun, 1);
        return dlg;
    }
    void ExpectStatusMessage(bool withNoGps);
    QorWidget* Find(const char16_t* name) { return NavDlg::Peek()->Dialog()->FindChild(W(name), true); }
    std::string TextOf(const char16_t* name) { return Find(name)->Text().GetNarrowText(); }
    bool Shown(const char16_t* name) { return (Find(name)->State() & WidgetState::kVisible) != 0; }
    static GuidanceTick NoFix() {
        GuidanceTick tick{};
        tick.gpsStatus = 2;
        tick.noFix = 1;
        tick.changeFlags = 1;
        return tick;
    }
    static GuidanceTick Maneuver(int32_t following) {
        GuidanceTick tick = SteadyTick();
        tick.nextTurn.nextTurnCode = following;
        const char16_t road[] = u"Boulevard des Moulins";
        std::copy(road, road + sizeof road / sizeof road[0], tick.nextTurn.roadText);
        tick.nextTurn.instructionNumberText[0] = u'3';
        tick.nextTurn.instructionUnitText[0] = u'm';
        std::strcpy(tick.nextTurn.arrivalText, "12:41");
        return tick;
    }
};

void GuidancePanelsTest::ExpectStatusMessage(bool withNoGps) {
    NavDlg* dlg = Bound(withNoGps);
    engines.script = {NoFix()};
    dlg->OnTick();
    if (withNoGps) {
        EXPECT_TRUE(Shown(u"NoGPS"));
        EXPECT_EQ(TextOf(u"NoGPS"), "No GPS signal");
    } else {
        EXPECT_EQ(TextOf(u"TurnInstruction"), "No GPS signal");
    }
    // A notification hides the maneuver's panels and shows the satellites.
    EXPECT_FALSE(Shown(u"TurnArrow"));
    EXPECT_FALSE(Shown(u"Distance"));
    EXPECT_FALSE(Shown(u"DistUnit"));
    EXPECT_TRUE(Shown(u"Satellite"));
}

TEST_F(GuidancePanelsTest, TheStatusMessageShowsInNoGps) {
    ExpectStatusMessage(true);
}

TEST_F(GuidancePanelsTest, WithoutNoGpsTheStatusMessageShowsInTheInstruction) {
    ExpectStatusMessage(false);
}

TEST_F(GuidancePanelsTest, AManeuverShowsItsTextsAndTheFollowingManeuverOnlyWhenThereIsOne) {
    NavDlg* dlg = Bound(true);
    engines.script = {Maneuver(-1)};
    dlg->OnTick();
    ASSERT_EQ(engines.ticksRun, 2);
    EXPECT_EQ(TextOf(u"TurnInstruction"), "Boulevard des Moulins");
    EXPECT_TRUE(Shown(u"TurnArrow"));
    EXPECT_TRUE(Shown(u"Distance"));
    EXPECT_EQ(TextOf(u"Distance"), "3");
    EXPECT_EQ(TextOf(u"DistUnit"), "m");
    EXPECT_EQ(TextOf(u"ETA"), "12:41");
    EXPECT_FALSE(Shown(u"NextTurnGroup"));
    EXPECT_FALSE(Shown(u"NoGPS"));
    engines.script = {Maneuver(5)};
    dlg->OnTick();
    EXPECT_TRUE(Shown(u"NextTurnGroup"));
    EXPECT_EQ(Find(u"NextTurn")->IconIndex(), 5);
}

TEST_F(GuidancePanelsTest, TheGpsIconShowsTheFixQualityWhileLitAndBlinksOffAfter) {
    NavDlg* dlg = Bound(true);
    const struct {
        int32_t fixKind;
        const char* icon;
    } cases[] = {
        {0, "gps_status_nofix"}, {1, "gps_status_2dfix"}, {2, "gps_status_3dfix"}, {3, "gps_status_3dfix"}};
    for (const auto& c : cases) {
        engines.fixKind = c.fixKind;
        for (int i = 0; i < 100 && dlg->GpsIndicatorLit(); ++i)
            dlg->OnTick();
        engines.script = {SteadyTick()};
        dlg->OnTick();
        ASSERT_TRUE(dlg->GpsIndicatorLit());
        EXPECT_EQ(std::string(Find(u"navbargps")->Icon().GetNarrowText()), c.icon) << c.fixKind;
    }
    // Ticks without a new fix let the light go out.
    for (int i = 0; i < 100 && dlg->GpsIndicatorLit(); ++i)
        dlg->OnTick();
    ASSERT_FALSE(dlg->GpsIndicatorLit());
    EXPECT_EQ(std::string(Find(u"navbargps")->Icon().GetNarrowText()), "gps_status_blinkoff");
}

TEST_F(GuidancePanelsTest, TheCompassFollowsTheSettingAndTheFix) {
    NavDlg* dlg = Bound(true);
    const struct {
        int32_t show;
        int32_t fixKind;
        bool compass, heading;
    } cases[] = {{0, 2, false, false}, {1, 2, true, true}, {1, 0, true, false}, {2, 1, true, true}};
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "ShowCompass", c.show);
        engines.fixKind = c.fixKind;
        dlg->OnTick();
        EXPECT_EQ(Shown(u"Compass"), c.compass) << c.show << " " << c.fixKind;
        EXPECT_EQ(Shown(u"HeadingNumberBox"), c.heading) << c.show << " " << c.fixKind;
    }
}

TEST_F(GuidancePanelsTest, TheRightSideShowsWithInfoBarTypeOne) {
    NavDlg* dlg = Bound(true);
    for (const int32_t type : {1, 0, 2}) {
        Config_SetUserInt("User Settings", "InfoBarDisplayType", type);
        engines.script = {SteadyTick()};
        dlg->OnTick();
        EXPECT_EQ(Shown(u"RightSide"), type == 1) << type;
    }
}

TEST(TripDistanceTest, TenthsOfTheTripsUnit) {
    const struct {
        double miles;
        bool km;
        const char* value;
        const char* unit;
    } cases[] = {{0.25, false, "0.2", "mi"},
                 {1.0, true, "1.6", "km"},
                 {-1, false, "", ""},
                 {0, true, "0.0", "km"},
                 {1e12, false, "99999.0", "mi"}};
    for (const auto& c : cases) {
        char16_t value[20], unit[20];
        FormatTripDistance(c.miles, c.km, value, unit, 20);
        CWideString v, u;
        v.Assign(value);
        u.Assign(unit);
        EXPECT_EQ(std::string(v.GetNarrowText()), c.value) << c.miles;
        EXPECT_EQ(std::string(u.GetNarrowText()), c.unit) << c.miles;
    }
    char16_t tiny[3], unit[3];
    FormatTripDistance(123.0, false, tiny, unit, 3);
    EXPECT_EQ(tiny[2], 0);
}

} // namespace
