// The driving screen's notifiers over scripted ticks and a recording alert source: the safety camera's
// announcement and colours, the truck and place alerts with event 44, the groups, the walk-mode
// warning, the live icon and the turn list's change.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include <algorithm>

#include "alert/TrafficEvent.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

// Builds the smallest section for one widget. Label("Icon") gives a section headed [Icon] with a
// 20 by 20 label; a name such as "notify_poi" works the same way, and a backslash in the name puts
// the widget under its parent.
std::string Label(const std::string& name) {
    return "[" + name + "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 20\"\n";
}

// The distance is in miles whatever the display units, while kmh tells only which unit the limit
// is in. The x coordinate is made from category and limit so that the alerts of a test can be told
// apart by place: 370 with limit 50 gives 370050, with limit 0 it gives 370000. Distance plays no
// part in it. Even the largest limit used below, 2000000000, gives 2000370000 and still fits 32
// bits.
TrafficEvent Alert(int32_t kind, double miles, int32_t limit, bool kmh, uint16_t category) {
    TrafficEvent alert;
    alert.kind = kind;
    alert.distance = miles;
    alert.speedValue = limit;
    alert.speedIsKmh = kmh ? 1 : 0;
    alert.eventCode = category;
    alert.x = int32_t(category) * 1000 + limit;
    return alert;
}

class DrivingAlertsTest : public DrivingTest {
protected:
    // Makes a flat driving document that holds a bare label for each notifier widget the tests
    // read, then shows it and binds it straight to the dialog instance, without going through the
    // controller's choice of view. A test may call it again after deleting the instance; the
    // pointer from the earlier call is then no longer usable.
    NavDlg* Bound() {
        std::string more;
        for (const char* name :
             {"notify_speedwarning", "notify_speedwarning\\SpeedLimit", "notify_speedwarning\\SpeedUnlimited",
              "notify_speedwarning\\CurrentSpeed", "notifiers", "TopGroup", "BottomGroup", "notify_safetycam",
              "notify_safetycam\\speed_circle_white_center", "notify_safetycam\\Speed",
              "notify_safetycam\\SafetyCam_Distance", "notify_poi", "notify_truckwarning",
              "notify_truckwarning\\Icon", "notify_truckwarning\\Distance", "notify_message", "notify_friend",
              "navbarlive"})
            more += Label(name);
        Config_SetUserInt("User Settings", "DefaultMapView", 1);
        RootWith({Dialog("navdlg_2d", more),
                  Dialog("menu_main"),
                  {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
                  {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")}});
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        return dlg;
    }
    // Replaces the script with a single tick and runs it, so each call is one round of the
    // notifiers over whatever the test has put into the engines just before.
    void Tick(NavDlg* dlg) {
        GuidanceTick tick = SteadyTick();
        tick.fixRegained = 1; // an event: the alerts are checked
        engines.script = {tick};
        dlg->OnTick();
    }
    QorWidget* Find(const char16_t* name) { return NavDlg::Peek()->Dialog()->FindChild(W(name), true); }
    std::string TextOf(const char16_t* name) { return Find(name)->Text().GetNarrowText(); }
    std::string StyleOf(const char16_t* name) { return Find(name)->DrawType().GetNarrowText(); }
    std::string IconOf(const char16_t* name) { return Find(name)->Icon().GetNarrowText(); }
    // Looks at the widget's own visible bit, so a notifier, its group and the enclosing
    // "notifiers" widget have to be asked for one by one.
    bool Shown(const char16_t* name) { return (Find(name)->State() & WidgetState::kVisible) != 0; }
    // Counts the recorded events that begin with the prefix: rfind with position 0 can match only
    // at the start, so "44 50" does not count an event that merely contains it. The count runs
    // over everything since the list was last cleared, hence tests compare totals or clear first.
    int Sent(const std::string& prefix) const {
        return int(std::count_if(engines.events.begin(), engines.events.end(),
                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

TEST_F(DrivingAlertsTest, ACloseCameraIsAnnouncedOnceShownAndRemovedAndAnAnnouncedOneSkipped) {
    NavDlg* dlg = Bound();
    // The index of the camera list in shownAlerts; the tests below put truck alerts at 0 and place
    // alerts at 3.
    constexpr int32_t kCameras = 1;
    // 0.05 mi is 88 yards: under the announcement distance.
    const TrafficEvent close = Alert(AlertKind::kSafetyCamera, 0.05, 50, false, 370);
    engines.shownAlerts[kCameras] = {close};
    Tick(dlg);
    EXPECT_EQ(engines.sounds, std::vector<std::string>{"message"});
    EXPECT_TRUE(Shown(u"notify_safetycam"));
    EXPECT_TRUE(Shown(u"TopGroup"));
    EXPECT_TRUE(Shown(u"notifiers"));
    EXPECT_EQ(TextOf(u"SafetyCam_Distance"), "88 YDS");
    EXPECT_EQ(engines.removedAlerts, 1);
    // The list without it: the notifier goes.
    Tick(dlg);
    EXPECT_FALSE(Shown(u"notify_safetycam"));
    EXPECT_FALSE(dlg->Alerts().safetyCamShown);
    // Listed again while still close: already announced, so neither said nor shown.
    engines.shownAlerts[kCameras] = {close};
    Tick(dlg);
    EXPECT_EQ(engines.sounds.size(), 1u);
    EXPECT_FALSE(Shown(u"notify_safetycam"));
    // Still 1 from the first tick: the skipped camera is not removed a second time.
    EXPECT_EQ(engines.removedAlerts, 1);
    // Behind the announced one a farther camera is the one shown.
    engines.shownAlerts[kCameras] = {close, Alert(AlertKind::kSafetyCamera, 0.5, 0, false, 370)};
    Tick(dlg);
    EXPECT_TRUE(Shown(u"notify_safetycam"));
    EXPECT_EQ(TextOf(u"SafetyCam_Distance"), "880 YDS");
}

TEST_F(DrivingAlertsTest, TheCameraBoxShowsItsLimitInTheUsersUnitsAndTurnsRedWhenSpeeding) {
    NavDlg* dlg = Bound();
    // The camera's limit comes in its own unit and the current speed in mph; both are shown in the
    // user's units, 0 for miles and 1 for kilometres. A limit of zero or less means none: "--" on
    // gray, however fast the drive. Otherwise the box is red above the limit and green below: 30
    // mph against 50 km/h is 30 against 31, green, while 40 mph against it is 64 against 50, red.
    // In the last row 1e12 miles would be 1.76e15 yards, too much for 32 bits, so the cut has to
    // come before such a number is stored.
    const struct {
        int32_t limit;
        bool kmh;
        int32_t units;
        double mph;
        double miles;
        const char *circle, *speed, *distance, *box, *text;
    } cases[] = {
        {0, false, 0, 30, 0.5, "--", "30", "880 YDS", "warning_box_gray", "black_text"},
        {-5, false, 0, 30, 0.5, "--", "30", "880 YDS", "warning_box_gray", "black_text"},
        {40, false, 0, 30, 0.5, "40", "30", "880 YDS", "warning_box_green", "black_text"},
        {30, false, 0, 40, 0.5, "30", "40", "880 YDS", "warning_box_red", "white_text"},
        // 50 km/h to a mile user: 31; 40 mph to a kilometre user: 64 km/h, 0.5 mi is 805 m.
        {50, true, 0, 30, 0.5, "31", "30", "880 YDS", "warning_box_green", "black_text"},
        {50, true, 1, 40, 0.5, "50", "64", "805 m", "warning_box_red", "white_text"},
        {30, false, 1, 20, 0.5, "48", "32", "805 m", "warning_box_green", "black_text"},
        // Far beyond any road: the text is cut, nothing breaks.
        {2000000000, false, 0, 1e9, 1e12, "9999", "9999", "999999 YDS", "warning_box_green", "black_text"},
    };
    for (const auto& c : cases) {
        engines.alertUnits = c.units;
        engines.speedMph = c.mph;
        // Half a mile keeps the ordinary rows beyond the announcement distance, so the camera is
        // not used up by one row and skipped in the next. Assigning the list replaces the previous
        // row's camera.
        engines.shownAlerts[1] = {Alert(AlertKind::kSafetyCamera, c.miles, c.limit, c.kmh, 370)};
        Tick(dlg);
        SCOPED_TRACE(std::to_string(c.limit) + (c.kmh ? " km/h" : " mph"));
        EXPECT_TRUE(Shown(u"notify_safetycam"));
        EXPECT_EQ(TextOf(u"speed_circle_white_center"), c.circle);
        EXPECT_EQ(TextOf(u"Speed"), c.speed);
        EXPECT_EQ(TextOf(u"SafetyCam_Distance"), c.distance);
        EXPECT_EQ(StyleOf(u"notify_safetycam"), c.box);
        EXPECT_EQ(StyleOf(u"SafetyCam_Distance"), c.text);
        // The speed label has a white style of its own, unlike the distance label, but both switch
        // together with the box.
        EXPECT_EQ(StyleOf(u"Speed"), std::string(c.text) == "white_text" ? "TextLeftWhite" : "black_text");
    }
}

TEST_F(DrivingAlertsTest, TruckAlertsSendEvent44AndShowUnlessTheyGoToTheSdkOnly) {
    NavDlg* dlg = Bound();
    // The notifier needs this flag as well as an alert in the list; it stays set for the whole
    // test.
    dlg->Alerts().truckWarningPending = true;
    engines.shownAlerts[0] = {Alert(AlertKind::kPlace, 0.1, 0, false, 50)};
    Tick(dlg);
    EXPECT_TRUE(Shown(u"notify_truckwarning"));
    EXPECT_EQ(IconOf(u"Icon"), "cat_poi_50");
    EXPECT_EQ(TextOf(u"Distance"), "176 YDS");
    EXPECT_TRUE(Shown(u"BottomGroup"));
    EXPECT_TRUE(Shown(u"notifiers"));
    // A lower bound: the test asks that the alert's category was sent, not how often.
    EXPECT_GE(Sent("44 50"), 1);

    // To the SDK only: still event 44, the notifier hidden...
    Config_SetUserInt("TruckWarnings", "TruckAlertsToSDKOnly", 1);
    // Cleared so that the event of the first tick cannot satisfy the check after the second.
    engines.events.clear();
    Tick(dlg);
    EXPECT_FALSE(Shown(u"notify_truckwarning"));
    EXPECT_FALSE(Shown(u"BottomGroup"));
    EXPECT_GE(Sent("44 50"), 1);
    // ...unless overtaking is forbidden for trucks.
    engines.noOvertaking = true;
    Tick(dlg);
    EXPECT_TRUE(Shown(u"notify_truckwarning"));
    // Without an alert under no-overtaking: its own icon and the current road's.
    engines.shownAlerts[0].clear();
    Tick(dlg);
    EXPECT_TRUE(Shown(u"notify_truckwarning"));
    EXPECT_EQ(IconOf(u"Icon"), "cat_poi_noovertakingtrucks_2d");
    EXPECT_EQ(IconOf(u"Distance"), "custom_current_road");
    EXPECT_EQ(TextOf(u"Distance"), "");
    // A truck-restriction alert also has the no-overtaking icon; metric distances.
    engines.shownAlerts[0] = {Alert(AlertKind::kTruckRestriction, 0.1, 0, false, 60)};
    engines.alertUnits = 1;
    Tick(dlg);
    EXPECT_EQ(IconOf(u"Icon"), "cat_poi_noovertakingtrucks_2d");
    // The same 0.1 mile that read 176 yards above: 160.9 metres, rounded to 161.
    EXPECT_EQ(TextOf(u"Distance"), "161 m");
}

TEST_F(DrivingAlertsTest, PlaceAlertsAndMessagesShowOnlyWhilePending) {
    NavDlg* dlg = Bound();
    // The alert stays listed through all three ticks; only the pending flags change, so they alone
    // decide what is shown.
    engines.shownAlerts[3] = {Alert(AlertKind::kPlace, 0.3, 0, false, 7)};
    Tick(dlg);
    EXPECT_FALSE(Shown(u"notify_poi"));
    EXPECT_FALSE(Shown(u"notifiers"));
    dlg->Alerts().poiAlertPending = true;
    Tick(dlg);
    EXPECT_TRUE(Shown(u"notify_poi"));
    EXPECT_EQ(IconOf(u"notify_poi"), "cat_poi_7");
    EXPECT_TRUE(Shown(u"BottomGroup"));
    dlg->Alerts().poiAlertPending = false;
    dlg->Alerts().messagePending = true;
    Tick(dlg);
    EXPECT_FALSE(Shown(u"notify_poi"));
    EXPECT_TRUE(Shown(u"notify_message"));
    EXPECT_FALSE(Shown(u"notify_friend"));
    // The enclosing widget stays visible because the message has taken the place alert's turn; it
    // is hidden only when, as in the first tick, no notifier is pending.
    EXPECT_TRUE(Shown(u"notifiers"));
    // No alert at all: the truck notifier stays hidden and no event 44 goes out.
    EXPECT_EQ(Sent("44"), 0);
    EXPECT_FALSE(Shown(u"notify_truckwarning"));
}

TEST_F(DrivingAlertsTest, TheWalkModeWarningFiresOnceOnASlowTripWithAFix) {
    NavDlg* dlg = Bound();
    Config_SetUserInt("User Settings", "MaxWalkModeSpeed", 0);
    const struct {
        int32_t confirm, vehicle, fix;
        size_t popups;
    } cases[] = {{0, 8, 2, 0}, {1, 0, 2, 0}, {1, 8, 0, 0}, {1, 7, 2, 1}};
    for (const auto& c : cases) {
        // A new instance for each row, since the dialog remembers that it has warned; without it a
        // warning in one row would silence the rows after it.
        NavDlg::DeleteInstance();
        dlg = Bound();
        engines.popups.clear();
        Config_SetUserInt("User Settings", "ConfirmWalkModeRouting", c.confirm);
        engines.vehicle = c.vehicle;
        engines.fixKind = c.fix;
        // Three ticks, so that a warning repeated on every tick would give three popups instead of
        // one.
        for (int i = 0; i < 3; ++i)
            Tick(dlg);
        EXPECT_EQ(engines.popups.size(), c.popups) << c.vehicle;
        EXPECT_EQ(dlg->WalkWarningShown(), c.popups > 0) << c.vehicle;
    }
    // The popups were cleared at the start of each row, so this is the one of the last row; the
    // sounds have been gathered over all rows.
    EXPECT_EQ(engines.popups.front(), "popup_routewarning");
    EXPECT_NE(std::find(engines.sounds.begin(), engines.sounds.end(), "message"), engines.sounds.end());
}

TEST_F(DrivingAlertsTest, TheLiveIconAndTheTurnListsChange) {
    NavDlg* dlg = Bound();
    Tick(dlg);
    EXPECT_TRUE(Shown(u"navbarlive"));
    EXPECT_EQ(Find(u"navbarlive")->IconIndex(), 0);
    engines.liveConnected = true;
    Tick(dlg);
    EXPECT_EQ(Find(u"navbarlive")->IconIndex(), 2);
    // A new first row of the turn list is told once.
    engines.turnRow = "Boulevard des Moulins";
    Tick(dlg);
    // The second tick finds the same row and must send nothing, which keeps the count at 1. The
    // count is a running total, so the next street brings it to 2.
    Tick(dlg);
    EXPECT_EQ(Sent("114"), 1);
    engines.turnRow = "Avenue d'Ostende";
    Tick(dlg);
    EXPECT_EQ(Sent("114"), 2);
}

} // namespace
