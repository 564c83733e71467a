// The guidance panels over scripted ticks: the status message, the maneuver and notification kinds,
// the following maneuver, the GPS icon, the compass and the info bar, and the trip's distance texts.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include <algorithm>
#include <cstring>

#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

// Builds the config text of one label section. Each label gets the same small rectangle, because
// the tests read texts, icons and visibility and no positions.
std::string Label(const char* name) {
    return std::string("[") + name + "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 20\"\n";
}

// Binds the driving screen to a document made of plain labels, feeds it scripted ticks and reads
// the widgets back by name. Bound has to run before Find, TextOf or Shown, since those go through
// the dialog that it binds.
class GuidancePanelsTest : public DrivingTest {
protected:
    // A driving document with the named panels (and "NoGPS" unless told otherwise).
    NavDlg* Bound(bool withNoGps) {
        std::string more;
        for (const char* name : {"TurnInstruction", "TurnArrow", "Distance", "DistUnit", "Satellite",
                                 "NextTurnGroup", "NextDistance", "NextTurn", "ETA", "navbargps", "Compass",
                                 "HeadingNumberBox", "RightSide", "IconGroup", "IconGroupBackground"})
            more += Label(name);
        // Leaving this label out decides where the status message ends up: with it the text goes
        // to NoGPS, without it to TurnInstruction.
        if (withNoGps) more += Label("NoGPS");
        // The flat map view: no safety view takes the screen over.
        Config_SetUserInt("User Settings", "DefaultMapView", 1);
        RootWith({Dialog("navdlg_2d", more), Dialog("menu_main")});
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        // The first tick welcomes the driver.
        engines.script = {SteadyTick()};
        // Zeroed so that the count covers this binding alone; a test can then tell its own ticks
        // from the first one.
        engines.ticksRun = 0;
        // A call of OnTick need not run an engine tick, so up to three calls are tried and the
        // loop stops at the first that does. Callers rely on exactly one tick having run when
        // Bound returns.
        for (int i = 0; i < 3 && engines.ticksRun == 0; ++i)
            dlg->OnTick();
        EXPECT_EQ(engines.ticksRun, 1);
        return dlg;
    }
    void ExpectStatusMessage(bool withNoGps);
    // Looks the widget up afresh on each call. TextOf and Shown use the result unchecked, so the
    // name must belong to the bound document.
    QorWidget* Find(const char16_t* name) { return NavDlg::Peek()->Dialog()->FindChild(W(name), true); }
    std::string TextOf(const char16_t* name) { return Find(name)->Text().GetNarrowText(); }
    // The state is a set of flags; the mask picks out the visible one, so other flags don't
    // disturb the answer.
    bool Shown(const char16_t* name) { return (Find(name)->State() & WidgetState::kVisible) != 0; }
    // Starts from an all-zero tick instead of SteadyTick, so the three fields set here are the
    // whole message: no fix, and a change to report.
    static GuidanceTick NoFix() {
        GuidanceTick tick{};
        tick.gpsStatus = 2;
        tick.noFix = 1;
        tick.changeFlags = 1;
        return tick;
    }
    // A steady tick with a maneuver's texts. The argument is the code of the maneuver after it: -1
    // stands for none, and any other value used here doubles as the icon index that the test
    // expects.
    static GuidanceTick Maneuver(int32_t following) {
        GuidanceTick tick = SteadyTick();
        tick.nextTurn.nextTurnCode = following;
        const char16_t road[] = u"Boulevard des Moulins";
        // The array's size counts its terminator, so 22 units are copied for the 21 visible
        // characters and the road text ends properly.
        std::copy(road, road + sizeof road / sizeof road[0], tick.nextTurn.nextRoadText);
        // Just the first unit is written here and in the line below; the texts end after it as
        // long as SteadyTick leaves the rest of both arrays zero.
        tick.nextTurn.instructionNumberText[0] = u'3';
        tick.nextTurn.instructionUnitText[0] = u'm';
        std::strcpy(tick.nextTurn.arrivalText, "12:41");
        return tick;
    }
};

void GuidancePanelsTest::ExpectStatusMessage(bool withNoGps) {
    NavDlg* dlg = Bound(withNoGps);
    // Replaces the steady tick that Bound used, so the next OnTick moves the screen from a good
    // fix to none.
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
    // The same 12:41 stands in Maneuver's arrival text; change the two together or the ETA check
    // loses its meaning.
    drivingtest::ArrivalClockEngines clock("12:41");
    NavDlg* dlg = Bound(true);
    engines.script = {Maneuver(-1)};
    dlg->OnTick();
    // One tick from Bound and one from this test. If the second had not run, the checks below
    // would be reading the panels of the steady tick.
    ASSERT_EQ(engines.ticksRun, 2);
    EXPECT_EQ(TextOf(u"TurnInstruction"), "Boulevard des Moulins");
    EXPECT_TRUE(Shown(u"TurnArrow"));
    EXPECT_TRUE(Shown(u"Distance"));
    EXPECT_EQ(TextOf(u"Distance"), "3");
    EXPECT_EQ(TextOf(u"DistUnit"), "m");
    EXPECT_EQ(TextOf(u"ETA"), "12:41");
    EXPECT_FALSE(Shown(u"NextTurnGroup"));
    EXPECT_FALSE(Shown(u"NoGPS"));
    // The same dialog goes from no following maneuver to one, so the group hidden by the previous
    // tick has to be shown again. The icon index is the maneuver's code itself.
    engines.script = {Maneuver(5)};
    dlg->OnTick();
    EXPECT_TRUE(Shown(u"NextTurnGroup"));
    EXPECT_EQ(Find(u"NextTurn")->IconIndex(), 5);
}

TEST_F(GuidancePanelsTest, TheGpsIconShowsTheFixQualityWhileLitAndBlinksOffAfter) {
    NavDlg* dlg = Bound(true);
    // Kinds 2 and 3 share one icon, so the table needs both to pin down the upper end of the
    // mapping.
    const struct {
        int32_t fixKind;
        const char* icon;
    } cases[] = {
        {0, "gps_status_nofix"}, {1, "gps_status_2dfix"}, {2, "gps_status_3dfix"}, {3, "gps_status_3dfix"}};
    for (const auto& c : cases) {
        engines.fixKind = c.fixKind;
        // Runs the light out before each case, so that the steady tick below lights it anew and
        // the icon comes from this case's fix kind. The limit of 100 keeps a light that stays on
        // from hanging the test.
        for (int i = 0; i < 100 && dlg->GpsIndicatorLit(); ++i)
            dlg->OnTick();
        engines.script = {SteadyTick()};
        dlg->OnTick();
        ASSERT_TRUE(dlg->GpsIndicatorLit());
        EXPECT_EQ(std::string(Find(u"navbargps")->Icon().GetNarrowText()), c.icon) << c.fixKind;
    }
    // A fix on every other tick keeps the light on for many times its countdown.
    const int32_t ticks = 20 * dlg->LitCountdown();
    for (int32_t i = 0; i < ticks; ++i) {
        // Even ticks bring a fix and odd ticks run without one, so the light has to bridge a gap
        // of one tick each time.
        if (i % 2 == 0) engines.script = {SteadyTick()};
        dlg->OnTick();
        ASSERT_TRUE(dlg->GpsIndicatorLit()) << "out at tick " << i << " of a steady feed";
    }
    // Ticks without a new fix let the light go out.
    for (int i = 0; i < 100 && dlg->GpsIndicatorLit(); ++i)
        dlg->OnTick();
    // The loop above may also end at its limit, so the light is checked before the icon is.
    ASSERT_FALSE(dlg->GpsIndicatorLit());
    EXPECT_EQ(std::string(Find(u"navbargps")->Icon().GetNarrowText()), "gps_status_blinkoff");
}

TEST_F(GuidancePanelsTest, TheCompassFollowsTheSettingAndTheFix) {
    NavDlg* dlg = Bound(true);
    // Setting 0 hides both widgets even with a fix. Settings 1 and 2 show the compass, but the
    // heading number also needs a fix: the pair 1 and 0 gives a compass without a number.
    const struct {
        int32_t show;
        int32_t fixKind;
        bool compass, heading;
    } cases[] = {{0, 2, false, false}, {1, 2, true, true}, {1, 0, true, false}, {2, 1, true, true}};
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "ShowCompass", c.show);
        engines.fixKind = c.fixKind;
        // No new tick is scripted, so the setting and the fix kind must be taken up by a plain
        // OnTick.
        dlg->OnTick();
        EXPECT_EQ(Shown(u"Compass"), c.compass) << c.show << " " << c.fixKind;
        EXPECT_EQ(Shown(u"HeadingNumberBox"), c.heading) << c.show << " " << c.fixKind;
    }
}

TEST_F(GuidancePanelsTest, TheRightSideShowsWithInfoBarTypeOne) {
    NavDlg* dlg = Bound(true);
    // Type 1 comes first so that type 0 has to hide a panel that is showing; type 2 then has to
    // keep it hidden.
    for (const int32_t type : {1, 0, 2}) {
        Config_SetUserInt("User Settings", "InfoBarDisplayType", type);
        engines.script = {SteadyTick()};
        dlg->OnTick();
        EXPECT_EQ(Shown(u"RightSide"), type == 1) << type;
    }
}

TEST(TripDistanceTest, TenthsOfTheTripsUnit) {
    // One mile is 1.609 km and reads 1.6. Zero is a real distance and gives 0.0, while a negative
    // one empties both texts, unit included. Huge values stop at 99999.0, which keeps the text
    // short.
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
    // With its terminator "123.0" needs six units and gets three, so it must be cut. The last unit
    // has to be zero, or whoever reads the text would run past the array.
    char16_t tiny[3], unit[3];
    FormatTripDistance(123.0, false, tiny, unit, 3);
    EXPECT_EQ(tiny[2], 0);
}

} // namespace

namespace {

// Uses a document with the speed panel in place of the guidance panels, and its own way of
// binding; the inherited Find, TextOf and Shown work on it unchanged. No first tick is run here,
// so a test's own Tick is the first.
class SpeedWarningTest : public GuidancePanelsTest {
protected:
    NavDlg* BoundWithPanel() {
        std::string more = "[notify_speedwarning]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 60 60\"\n";
        more += Label("notify_safetycam");
        // The backslash in the section name puts these labels inside notify_speedwarning, so they
        // belong to the panel and not directly to the dialog.
        for (const char* name : {"SpeedLimit", "SpeedUnlimited", "CurrentSpeed"})
            more += std::string("[notify_speedwarning\\") + name +
                    "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 20\"\n";
        Config_SetUserInt("User Settings", "DefaultMapView", 1);
        // The main and style documents are read from the content folder, so edits to those two
        // files reach these tests.
        RootWith({Dialog("navdlg_2d", more),
                  Dialog("menu_main"),
                  {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
                  {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")}});
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        return dlg;
    }
    // Speed, limit and units are taken from the engines and not from the tick, so a test must set
    // them before calling this.
    void Tick(NavDlg* dlg) {
        GuidanceTick tick = SteadyTick();
        tick.fixRegained = 1; // an event: the warning is checked
        engines.script = {tick};
        dlg->OnTick();
    }
    // Counts the events whose text begins with "42 ". Searching backwards from position 0 makes it
    // a prefix test, and the blank keeps numbers such as 420 out.
    int Speeding() const {
        return int(std::count_if(engines.events.begin(), engines.events.end(),
                                 [](const std::string& e) { return e.rfind("42 ", 0) == 0; }));
    }
};

TEST_F(SpeedWarningTest, TheLimitInTheTripsUnitsAndUnlimitedRoads) {
    NavDlg* dlg = BoundWithPanel();
    Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 1);
    // Limits are given in miles per hour: 55 is 88.5 km/h and shows as 90, 30 is 48.3 and shows as
    // 50. The values 255 and 300 count as unlimited, which swaps the limit label for the other one
    // in either unit.
    const struct {
        int32_t limit;
        bool km;
        const char* text;
        bool limitShown, unlimitedShown;
    } cases[] = {{55, false, "55", true, false},
                 {55, true, "90", true, false},
                 {30, true, "50", true, false},
                 {255, false, "", false, true},
                 {300, true, "", false, true}};
    for (const auto& c : cases) {
        engines.speedLimit = c.limit;
        engines.kilometres = c.km;
        // Wipes the text of the case before. The unlimited roads expect an empty limit, which a
        // leftover number would spoil.
        Find(u"SpeedLimit")->SetText(W(u""));
        Tick(dlg);
        EXPECT_EQ(TextOf(u"SpeedLimit"), c.text) << c.limit;
        EXPECT_EQ(Shown(u"SpeedLimit"), c.limitShown) << c.limit;
        EXPECT_EQ(Shown(u"SpeedUnlimited"), c.unlimitedShown) << c.limit;
        EXPECT_TRUE(Shown(u"notify_speedwarning")) << c.limit;
    }
    // Showing the limit alone never warns.
    engines.speedLimit = 30;
    engines.kilometres = false;
    // Fifty over the limit, yet with display setting 1 there is neither an event nor a current
    // speed.
    engines.speedMph = 80;
    Tick(dlg);
    EXPECT_EQ(Speeding(), 0);
    EXPECT_FALSE(Shown(u"CurrentSpeed"));
}

TEST_F(SpeedWarningTest, WarnOnlyShowsThePanelWhileSpeedingAndSoundsOnceWhenCrossing) {
    NavDlg* dlg = BoundWithPanel();
    Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 3);
    Config_SetUserInt("Speed Warnings", "SpeedWarningThreshold", 5);
    Config_SetUserInt("Speed Warnings", "EnableWarningSound", 1);
    engines.speedLimit = 50;
    // Whole miles over the threshold count: 55.9 is 5.9 over the limit and stays quiet, 56 is 6
    // over and warns. At 70 the driver is still speeding, so the sound count stays at 1; dropping
    // to 40 arms it again, and 60 brings the second sound.
    const struct {
        double speed;
        bool shown;
        int sounds;
    } steps[] = {{50, false, 0}, {55.9, false, 0}, {56, true, 1},
                 {70, true, 1},  {40, false, 1},   {60, true, 2}};
    int warnings = 0;
    for (const auto& s : steps) {
        engines.speedMph = s.speed;
        Tick(dlg);
        EXPECT_EQ(Shown(u"notify_speedwarning"), s.shown) << s.speed;
        EXPECT_EQ(int(engines.sounds.size()), s.sounds) << s.speed;
        warnings += s.shown ? 1 : 0;
        // The speed is the first line of the text, without its fraction. Including the line break
        // in the comparison stops 56 from matching a longer number.
        if (s.shown) EXPECT_EQ(TextOf(u"CurrentSpeed").rfind(std::to_string(int(s.speed)) + "\n", 0), 0u);
    }
    // The event goes out on every warned tick, the sound just at a crossing: the speeds 56, 70 and
    // 60 give three events but two sounds.
    EXPECT_EQ(Speeding(), warnings);
    EXPECT_EQ(engines.sounds.front(), "speedwarning");
    // A shown camera hides the speed panel.
    TrafficEvent camera;
    camera.kind = AlertKind::kSafetyCamera;
    camera.distance = 0.5;
    // The speed is still 60 against a limit of 50, so the panel would stay up if the camera did
    // not take precedence.
    engines.shownAlerts[1] = {camera};
    Tick(dlg);
    EXPECT_TRUE(dlg->Alerts().safetyCamShown);
    EXPECT_FALSE(Shown(u"notify_speedwarning"));
}

TEST_F(GuidancePanelsTest, TheVehicleIconFollowsTheTripsVehicle) {
    std::string more = Label("navbartruck") + Label("navbarhazmat");
    Config_SetUserInt("User Settings", "DefaultMapView", 1);
    RootWith({Dialog("navdlg_2d", more), Dialog("menu_main")});
    NavDlg* dlg = NavDlg::GetInstance();
    dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
    // Indexed by the vehicle type. Types 0, 4, 5, 9 and 10 share the car icon; a new type needs an
    // entry here and a higher loop limit.
    const char* icons[] = {"vehicle_auto_routing",       "vehicle_van_routing",     "vehicle_rv_routing",
                           "vehicle_truck_routing",      "vehicle_auto_routing",    "vehicle_auto_routing",
                           "vehicle_motorcycle_routing", "vehicle_bicycle_routing", "vehicle_walking_routing",
                           "vehicle_auto_routing",       "vehicle_auto_routing"};
    for (int32_t type = 0; type <= 10; ++type) {
        engines.vehicle = type;
        // No tick is scripted: the icon follows the engines' vehicle on a plain OnTick.
        dlg->OnTick();
        EXPECT_EQ(std::string(Find(u"navbartruck")->Icon().GetNarrowText()), icons[type]) << type;
    }
}

} // namespace
