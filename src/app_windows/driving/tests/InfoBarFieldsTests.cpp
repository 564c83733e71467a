// The info bar: the field table, the texts of the kinds, the left and right fields and their label
// choices, the time tokens, the SDK modes and the driving screen's side labels.
#include <gtest/gtest.h>

#include <cstring>

#include "InfoFixture.h"
#include "app_windows/driving/InfoBarFields.h"
#include "widgets/GuiRoot.h"

using drivingtest::ControllerPtr;
using drivingtest::InfoTest;
using uitest::W;

namespace {

// Reads the fields through a controller whose sources are the fake values in info and the user
// settings. Tests set those first and then ask for a text.
class InfoBarTest : public InfoTest {
protected:
    // Passing false leaves the root unbuilt, so a derived fixture can set one up with its own
    // documents.
    explicit InfoBarTest(bool withRoot = true) : InfoTest(withRoot) {}
    std::string Field(NavScreenController* c, int32_t kind) { return Narrow(c->GetFieldText(kind)); }
    static void Set(const char* key, int32_t value) { Config_SetUserInt("User Settings", key, value); }
    // Reads the store directly, so a test sees what the code under test has written there and not
    // just what Set put in.
    int32_t Get(const char* key) { return m_store->GetInt("User Settings", key); }
};

TEST_F(InfoBarTest, LabelsMapToKindsAndEverythingElseToTheDefault) {
    ControllerPtr c = Make();
    // The match is exact: "speed" in small letters and "Speed " with a trailing blank both give
    // -1. The empty label is no error but stands for kind 6, the elevation.
    const struct {
        const char16_t* label;
        int32_t kind;
    } cases[] = {{u"", 6},          {u"DEFAULT", -1}, {u"Destination", 0}, {u"Lat/Lon", 5},
                 {u"Distance", 12}, {u"speed", -1},   {u"Speed", 10},      {u"Speed ", -1}};
    for (const auto& k : cases)
        EXPECT_EQ(c->GetFieldKind(W(k.label)), k.kind) << Narrow(W(k.label));
    const InfoBarFieldTable* table = c->InfoBarFields();
    ASSERT_NE(table, nullptr);
    // Going from kind to label and back must return the same kind, which also proves that no two
    // kinds share a label.
    for (int32_t kind = 0; kind < InfoBarKind::kCount; ++kind)
        EXPECT_EQ(c->GetFieldKind(table->GetLabel(kind)), kind);
    // 13 is the first number past the last kind; numbers beyond either end get the default label.
    EXPECT_EQ(Narrow(table->GetLabel(13)), "DEFAULT");
    EXPECT_EQ(Narrow(table->GetLabel(-3)), "DEFAULT");
}

TEST(InfoBarFieldTableTest, AddingAPresentKindKeepsItsLabel) {
    // The text given here is the default label, returned for kinds that were not added, as kind 4
    // shows at the end.
    InfoBarFieldTable table(W(u"none"));
    const InfoBarFieldTable::Node* first = table.Add(3, W(u"Three"));
    ASSERT_NE(first, nullptr);
    // 13 shares kind 3's bucket.
    ASSERT_NE(table.Add(13, W(u"Thirteen")), nullptr);
    // The second add returns the node that is already there and drops the new label, so "Other"
    // cannot be found afterwards. Both kinds sharing the bucket must still be found with their own
    // labels.
    EXPECT_EQ(table.Add(3, W(u"Other")), first);
    EXPECT_EQ(std::string(table.GetLabel(3).GetNarrowText()), "Three");
    EXPECT_EQ(std::string(table.GetLabel(13).GetNarrowText()), "Thirteen");
    EXPECT_EQ(table.FindKind(W(u"Other")), -1);
    EXPECT_EQ(std::string(table.GetLabel(4).GetNarrowText()), "none");
}

TEST_F(InfoBarTest, EachKindTakesItsSourceAndAnEmptyOneItsLabel) {
    ControllerPtr c = Make();
    // With two stops the destination is the last name in the list; the start is not shown.
    engines.stops = 2;
    info.stopNames = {u"Start", u"Casino de Monte-Carlo"};
    info.currentRoad = u"Avenue des Spélugues";
    info.crossroad = u"Rue du Portier";
    info.majorRoad = "D6098";
    info.cityKnown = true;
    info.city = u"Monaco";
    info.state = u"MC";
    info.hasPosition = true;
    // Coordinates are cut and not rounded: 43.739720N becomes 43.73N, where rounding would give
    // 43.74.
    info.latitude = "43.739720N";
    info.longitude = "7.4277E";
    info.elevation = "52 m";
    info.localTime = u"14:05";
    info.headingText = u"123";
    info.speedText = "30 mph";
    info.timeTexts[0] = "2:41 PM";
    // The value tells whether there is a time at all, and the text is what gets shown. Entry 0
    // feeds the arrival field, kind 11, and entry 1 the travel time, kind 8.
    info.timeValues[0] = 0.5;
    info.timeTexts[1] = "15 min";
    info.timeValues[1] = 0.25;
    // Indexed by kind, so the order matters. The distance has no source set in this test and shows
    // its label even in this filled round.
    const char* expected[] = {"Casino de Monte-Carlo",
                              "Avenue des Spélugues",
                              "Rue du Portier",
                              "D6098",
                              "Monaco, MC",
                              "43.73N , 7.427E",
                              "52 m",
                              "14:05",
                              "15 min",
                              "123",
                              "30 mph",
                              "2:41 PM",
                              "Distance"};
    for (int32_t kind = 0; kind < InfoBarKind::kCount; ++kind)
        EXPECT_EQ(Field(c.get(), kind), expected[kind]) << kind;
    EXPECT_EQ(Field(c.get(), 13), "DEFAULT");
    EXPECT_EQ(Field(c.get(), -1), "DEFAULT");

    // Without values every field shows its label; a one-stop trip has no destination.
    info = drivingtest::FakeInfoEngines{};
    // Resetting info does not touch the engines, so the stop count is lowered separately.
    engines.stops = 1;
    // The destination is the exception among the labels: its fallback is "No destination" and not
    // the label "Destination" that names the kind.
    const char* labels[] = {"No destination",
                            "Current Road",
                            "Nearest Crossroad",
                            "Nearest Major Road",
                            "Nearest Town",
                            "Lat/Lon",
                            "Elevation",
                            "Current Time",
                            "ETT",
                            "Heading",
                            "Speed",
                            "ETA",
                            "Distance"};
    for (int32_t kind = 0; kind < InfoBarKind::kCount; ++kind)
        EXPECT_EQ(Field(c.get(), kind), labels[kind]) << kind;
    // Holds a full field and its terminator.
    char16_t buffer[NavScreenController::kFieldChars + 1];
    EXPECT_FALSE(c->GetDestinationText(buffer));
    // Two stops whose destination cannot be read.
    engines.stops = 2;
    // The stop count promises a destination but the list of names is empty. The call fails and
    // still leaves the fallback text in the buffer, so a caller may show the buffer either way.
    EXPECT_FALSE(c->GetDestinationText(buffer));
    EXPECT_EQ(Narrow(W(buffer)), "No destination");
}

TEST_F(InfoBarTest, TextsOfAnyLengthAreCutToTheirFields) {
    ControllerPtr c = Make();
    info.cityKnown = true;
    // Each é is one UTF-16 unit but two bytes in UTF-8, so the length below is taken from the wide
    // text. Measured in bytes, the city alone would count 62.
    info.city = std::u16string(80, u'é');
    info.state = u"ABCDEF";
    // This call also fills the controller's townText, so it must come before the length is read.
    const std::string town = Field(c.get(), InfoBarKind::kNearestTown);
    // The city's 31 characters, ", " and three of the state's.
    EXPECT_EQ(W(c->Services().townText).GetLength(), 31u + 2u + 3u);
    EXPECT_NE(town.find(", ABC"), std::string::npos);
    info.currentRoad = std::u16string(400, u'x');
    EXPECT_EQ(c->GetFieldText(InfoBarKind::kCurrentRoad).GetLength(),
              uint32_t(NavScreenController::kFieldChars));
    info.speedText = std::string(60, '9');
    // Sixty digits are cut to 19, a much lower limit than the one for road names.
    EXPECT_EQ(Field(c.get(), InfoBarKind::kSpeed).size(), 19u);
}

TEST_F(InfoBarTest, TheLatLonFieldShortensLongCoordinates) {
    ControllerPtr c = Make();
    info.hasPosition = true;
    // A long coordinate keeps its first five characters and its closing letter: 7.427700E gives
    // 7.427 and E. One of four characters, such as 1.5N, stays whole, and two empty ones leave
    // just the separator.
    const struct {
        const char* latitude;
        const char* longitude;
        const char* field;
    } cases[] = {
        {"43.739720N", "7.427700E", "43.73N , 7.427E"},
        {"1.5N", "12.3E", "1.5N , 12.3EE"},
        {"", "", " , "},
    };
    for (const auto& k : cases) {
        info.latitude = k.latitude;
        info.longitude = k.longitude;
        EXPECT_EQ(Field(c.get(), InfoBarKind::kLatLon), k.field) << k.latitude;
    }
}

TEST_F(InfoBarTest, TheHeadingIsBroughtIntoTheCircleThenRounded) {
    ControllerPtr c = Make();
    // Both flags are needed for this source: the receiver belongs to the map and its latest
    // heading is known.
    info.mapReceiver = true;
    info.latestKnown = true;
    // The order shows at the top of the circle: -0.4 becomes 359.6 and then rounds to 360.
    // Rounding first would give 0. Likewise 720.5 comes down to 0.5 and rounds up to 1.
    const struct {
        double heading;
        const char* field;
    } cases[] = {{-90, "270°"}, {359.6, "360°"}, {0.4, "0°"}, {720.5, "1°"}, {-0.4, "360°"}, {45, "45°"}};
    for (const auto& k : cases) {
        info.latestHeading = k.heading;
        EXPECT_EQ(Field(c.get(), InfoBarKind::kHeading), k.field) << k.heading;
    }
    // A turning map reads the map's heading; without one the field shows its label.
    info.mapRotates = true;
    // The value is set before its known flag, so the first read must ignore 12.5 and fall back to
    // the label.
    info.mapHeading = 12.5;
    EXPECT_EQ(Field(c.get(), InfoBarKind::kHeading), "Heading");
    info.mapHeadingKnown = true;
    EXPECT_EQ(Field(c.get(), InfoBarKind::kHeading), "13°");
    // Any other receiver reports its own heading text.
    info.mapReceiver = false;
    // This text is passed on as it stands, without a degree sign.
    info.headingText = u"87";
    EXPECT_EQ(Field(c.get(), InfoBarKind::kHeading), "87");
}

TEST_F(InfoBarTest, ElevationAndSpeedUseKilometresOnlyWithTheViewsTrip) {
    ControllerPtr c = Make();
    // Metric needs both the unit setting and a trip in the view; the middle case has the setting
    // alone and stays with miles.
    const struct {
        bool trip;
        int32_t units;
        bool metric;
    } cases[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}};
    for (const auto& k : cases) {
        info.viewTrip = k.trip;
        Set("DistUnits", k.units);
        // The returned text is of no interest; the call makes the fake engines note in metricAsked
        // which units were requested.
        Field(c.get(), InfoBarKind::kElevation);
        EXPECT_EQ(info.metricAsked, k.metric);
        // Set to the opposite answer, so the check below passes only if the speed field asks for
        // itself and does not inherit what the elevation left.
        info.metricAsked = !k.metric;
        Field(c.get(), InfoBarKind::kSpeed);
        EXPECT_EQ(info.metricAsked, k.metric);
    }
    Set("DistUnits", 0);
}

TEST_F(InfoBarTest, TheSteppingBarAdvancesTheLeftKindOnStepsOnly) {
    ControllerPtr c = Make();
    Set("InfoBarDisplayType", 2);
    Set("InfobarLeftSideIndex", 11);
    // From 11 the bar steps to 12, the last kind, then wraps to 0 and goes on to 1.
    const std::vector<int32_t> kinds = {12, 0, 1};
    for (const int32_t kind : kinds) {
        c->GetLeftFieldText(true);
        EXPECT_EQ(Get("InfoBarLeftSideIndex"), kind);
    }
    // Without the step flag the call just reads: neither this one nor the next moves the bar off
    // kind 1.
    c->GetLeftFieldText(false);
    EXPECT_EQ(Get("InfoBarLeftSideIndex"), 1);
    EXPECT_EQ(Narrow(c->GetLeftFieldText(false)), "Current Road");
    // A kind outside the table starts the round again.
    Set("InfoBarLeftSideIndex", 40);
    // The result is 0 and not a remainder: 40 taken modulo the 13 kinds would be 1.
    c->GetLeftFieldText(true);
    EXPECT_EQ(Get("InfoBarLeftSideIndex"), 0);
    // The other bars never step.
    for (const int32_t type : {0, 1}) {
        Set("InfoBarDisplayType", type);
        Set("InfoBarLeftSideIndex", 10);
        // The step is asked for but the bar type overrules it, so the stored kind stays at 10.
        c->GetLeftFieldText(true);
        EXPECT_EQ(Get("InfoBarLeftSideIndex"), 10);
    }
    Set("InfoBarDisplayType", 0);
}

TEST_F(InfoBarTest, TheRightFieldShowsOnlyWithTwoFields) {
    ControllerPtr c = Make();
    Set("InfoBarRightSideIndex", 10);
    info.speedText = "30 mph";
    // The right kind and its value stay the same throughout; the type alone decides whether the
    // text appears.
    for (const int32_t type : {0, 1, 2}) {
        Set("InfoBarDisplayType", type);
        EXPECT_EQ(Narrow(c->GetRightFieldText()), type == 1 ? "30 mph" : "") << type;
    }
    Set("InfoBarDisplayType", 0);
}

TEST_F(InfoBarTest, TheLabelChoicesKeepTheTwoFieldsNarrowAndApart) {
    ControllerPtr c = Make();
    Set("InfoBarLeftSideIndex", 3);
    Set("InfoBarRightSideIndex", 2);
    // An empty choice means the stored kind, here 3. The flag says that two fields share the bar:
    // the road name is then too wide and gives way to the elevation, as does an unknown label,
    // while ETA may stay.
    EXPECT_EQ(Narrow(c->GetLeftLabelChoice(W(u""), false)), "Nearest Major Road");
    EXPECT_EQ(Narrow(c->GetLeftLabelChoice(W(u""), true)), "Elevation");
    EXPECT_EQ(Narrow(c->GetLeftLabelChoice(W(u"ETA"), true)), "ETA");
    EXPECT_EQ(Narrow(c->GetLeftLabelChoice(W(u"Nonsense"), true)), "Elevation");
    // A right choice stands if it is narrow and differs from the left. Otherwise the elevation
    // replaces it, or the current time when the left field already shows the elevation. Two
    // Distance fields end in the default label.
    const struct {
        const char16_t* left;
        const char16_t* right;
        const char* choice;
    } cases[] = {
        {u"Distance", u"Distance", "DEFAULT"},
        {u"ETA", u"Speed", "Speed"},
        {u"ETA", u"Destination", "Elevation"},
        {u"Elevation", u"Elevation", "Current Time"},
        {u"", u"", "Elevation"},
        {u"Elevation", u"", "Current Time"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Narrow(c->GetRightLabelChoice(W(k.left), W(k.right))), k.choice)
            << Narrow(W(k.left)) << " / " << Narrow(W(k.right));
}

TEST_F(InfoBarTest, SdkModesReadAndWriteTheTable) {
    // Mode numbers are not kinds: mode 5 is kind 7 and mode 9 is kind 6. Rows of type 0 have one
    // field; those of type 1 are fixed pairs in which both kinds count.
    const struct {
        int32_t mode, type, left, right;
    } table[] = {{0, 0, 0, 0},  {1, 0, 1, 0},   {2, 0, 2, 0},  {3, 0, 3, 0},   {4, 0, 4, 0},
                 {5, 0, 7, 0},  {6, 1, 11, 12}, {7, 0, 10, 0}, {8, 1, 10, 12}, {9, 0, 6, 0},
                 {10, 0, 9, 0}, {14, 1, 11, 8}, {15, 0, 5, 0}};
    for (const auto& m : table) {
        Set("InfoBarDisplayType", m.type);
        Set("InfoBarLeftSideIndex", m.left);
        Set("InfoBarRightSideIndex", m.right);
        EXPECT_EQ(InfoBarGetSdkMode(), m.mode) << m.mode;
    }
    // Combinations that have no mode: kinds 8, 11 and 12 alone, pairs outside the table, and the
    // bar types 2 and 5.
    const struct {
        int32_t type, left, right;
    } unnamed[] = {{0, 8, 0}, {0, 11, 0}, {0, 12, 0}, {1, 10, 8}, {1, 0, 12}, {2, 0, 0}, {5, 0, 0}};
    for (const auto& u : unnamed) {
        Set("InfoBarDisplayType", u.type);
        Set("InfoBarLeftSideIndex", u.left);
        Set("InfoBarRightSideIndex", u.right);
        EXPECT_EQ(InfoBarGetSdkMode(), -1) << u.type << " " << u.left << " " << u.right;
    }

    // Writing: a mode of one field keeps the right kind as it was.
    for (const auto& m : table) {
        // Mode 6 can be read but not written; it is among the ignored modes further down.
        if (m.mode == 6) continue;
        // No mode in the table uses type 2, left kind 12 or right kind 9, so a value that was not
        // written shows up at once.
        Set("InfoBarDisplayType", 2);
        Set("InfoBarLeftSideIndex", 12);
        Set("InfoBarRightSideIndex", 9);
        InfoBarSetSdkMode(m.mode);
        EXPECT_EQ(Get("InfoBarDisplayType"), m.type) << m.mode;
        EXPECT_EQ(Get("InfoBarLeftSideIndex"), m.left) << m.mode;
        EXPECT_EQ(Get("InfoBarRightSideIndex"), m.type == 0 ? 9 : m.right) << m.mode;
    }
    // The pair that reads as mode 6 is written with 13, so reading does not give back the number
    // that was set.
    InfoBarSetSdkMode(13);
    EXPECT_EQ(InfoBarGetSdkMode(), 6);
    // Unknown modes must leave all three settings alone; a half-applied mode would mix the old bar
    // with the new one.
    for (const int32_t mode : {6, 11, 12, 16, -1, 1000}) {
        Set("InfoBarDisplayType", 2);
        Set("InfoBarLeftSideIndex", 12);
        Set("InfoBarRightSideIndex", 9);
        InfoBarSetSdkMode(mode);
        EXPECT_EQ(Get("InfoBarDisplayType"), 2) << mode;
        EXPECT_EQ(Get("InfoBarLeftSideIndex"), 12) << mode;
        EXPECT_EQ(Get("InfoBarRightSideIndex"), 9) << mode;
    }
    Set("InfoBarDisplayType", 0);
    Set("InfoBarLeftSideIndex", 0);
    Set("InfoBarRightSideIndex", 0);
}

TEST_F(InfoBarTest, TimeTokensTakeTheUsersTexts) {
    ControllerPtr c = Make();
    info.timeTexts[0] = "10:05 AM";
    info.timeValues[0] = 1.0;
    info.timeTexts[1] = "1 hr 5 min";
    info.timeValues[1] = 1.1;
    // The program's own tokens leave the texts as they are.
    EXPECT_EQ(Narrow(c->GetTimeText(0)), "10:05 AM");
    EXPECT_EQ(Narrow(c->GetTimeText(1)), "1 hr 5 min");
    // No time: empty, and the field shows its label.
    info.timeValues[0] = 0;
    // The text is still "10:05 AM" here, so it is the value that decides. Zero and negative values
    // both mean that there is no time.
    EXPECT_EQ(Narrow(c->GetTimeText(0)), "");
    EXPECT_EQ(Field(c.get(), InfoBarKind::kArrivalTime), "ETA");
    info.timeValues[0] = -1;
    EXPECT_EQ(Narrow(c->GetTimeText(0)), "");
}

// A root whose texts give their own time tokens.
class TimeTokensTest : public InfoBarTest {
protected:
    // The base is told not to build a root, because the texts have to be edited before a root
    // reads them.
    TimeTokensTest() : InfoBarTest(false) {
        std::string texts = drivingtest::ReadSource("content/ui/guidata.cfg");
        // A lambda, since ASSERT returns from the function it stands in and cannot be used
        // directly in a constructor. It fails if the content file no longer holds the expected
        // line, so a change there is noticed instead of silently testing the old tokens.
        auto replace = [&](const std::string& from, const std::string& to) {
            const size_t at = texts.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            texts.replace(at, from.size(), to);
        };
        replace("\"custometa_am\"=\"AM\"", "\"custometa_am\"=\"\"");
        replace("\"custometa_pm\"=\"PM\"", "\"custometa_pm\"=\"nachm.\"");
        replace("\"customett_hr\"=\"hr\"", "\"customett_hr\"=\"h\"");
        replace("\"customett_min\"=\"min\"", "\"customett_min\"=\"\"");
        // Comes last: the root is built from the edited copy, and the file on disk stays as it is.
        Root({{"guidata", texts}});
    }
};

TEST_F(TimeTokensTest, AnEmptyTokenLeavesTheBlankBeforeIt) {
    ControllerPtr c = Make();
    info.timeValues[0] = info.timeValues[1] = 1.0;
    // Just the token is exchanged: "10:05 AM" loses AM but keeps the blank before it, and "1 hr 5
    // min" becomes "1 h 5 " in the same way. A 24-hour time contains no token and passes
    // unchanged.
    const struct {
        int32_t kind;
        const char* text;
        const char* shown;
    } cases[] = {{0, "10:05 AM", "10:05 "},
                 {0, "2:41 PM", "2:41 nachm."},
                 {1, "1 hr 5 min", "1 h 5 "},
                 {0, "14:05", "14:05"}};
    for (const auto& k : cases) {
        info.timeTexts[k.kind] = k.text;
        EXPECT_EQ(Narrow(c->GetTimeText(k.kind)), k.shown) << k.text;
    }
}

TEST_F(TimeTokensTest, ThePanelsArrivalTextTakesTheTokensAndIsCutAtACharacter) {
    ControllerPtr c = Make();
    NextTurnInfo next{};
    next.fixKind = 2;
    NavPanelInfo panel;
    info.timeValues[0] = 1.0;
    info.timeTexts[0] = "2:41 PM";
    // The record's time kind is left at its default here, which selects the arrival time.
    c->FillGuidance(next, &panel);
    EXPECT_STREQ(panel.eta, "2:41 nachm.");
    // Fifteen two-byte characters and one more: the record keeps 31 bytes, whole characters only.
    std::string wide;
    for (int i = 0; i < 16; ++i)
        wide += "\xC3\xA9";
    info.timeTexts[0] = wide;
    c->FillGuidance(next, &panel);
    // Sixteen characters make 32 bytes, one too many. A plain cut at 31 would leave half of the
    // last character, so the text ends after fifteen, at 30 bytes.
    EXPECT_EQ(std::strlen(panel.eta), 30u);
    // The travel time for a record that asks for it.
    panel.timeKind = 1;
    info.timeTexts[1] = "1 hr 5 min";
    info.timeValues[1] = 1.0;
    // The same record is filled again, so the shorter travel time has to replace the 30 bytes left
    // from before, terminator included.
    c->FillGuidance(next, &panel);
    EXPECT_STREQ(panel.eta, "1 h 5 ");
}

class SideLabelsTest : public InfoBarTest {
protected:
    // The root is left to the test, which builds it from a document that contains the side labels.
    SideLabelsTest() : InfoBarTest(false) {}
};

TEST_F(SideLabelsTest, TheSideLabelsShowTheFieldsAndTheSteppingBarMovesWhenTheCountdownRunsOut) {
    std::string labels;
    for (const char* name : {"LeftSideLabel", "RightSideLabel", "RightSide"})
        labels += std::string("[") + name + "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 20\"\n";
    Set("DefaultMapView", 1);
    // Two points a second: the side labels' countdown runs over ten ticks.
    Config_SetUserInt("GPS", "NumExtrapolationPts", 2);
    engines.wantsTick = true;
    RootWith({Dialog("navdlg_2d", labels), Dialog("menu_main")});
    info.speedText = "30 mph";
    Set("InfoBarDisplayType", 1);
    Set("InfoBarLeftSideIndex", 10);
    Set("InfoBarRightSideIndex", 12);
    NavDlg* dlg = NavDlg::GetInstance();
    dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
    engines.script = {drivingtest::SteadyTick()};
    // Keeps delivering the steady tick, so the long loop below needs no script of its own.
    engines.repeatLast = true;
    // Stops at the first call that runs an engine tick; a call may pass without one.
    for (int i = 0; i < 3 && engines.ticksRun == 0; ++i)
        dlg->OnTick();
    ASSERT_EQ(engines.ticksRun, 1);
    QorWidget* dialog = dlg->Dialog();
    auto text = [&](const char16_t* name) { return Narrow(dialog->FindChild(W(name), true)->Text()); };
    EXPECT_EQ(text(u"LeftSideLabel"), "30 mph");
    // The right field is set to the distance, which has no value here and so shows its label.
    EXPECT_EQ(text(u"RightSideLabel"), "Distance");

    // The stepping bar moves on once per run of the side-label countdown.
    Set("InfoBarDisplayType", 2);
    // The first tick with the stepping bar must not step yet, as the countdown is still running.
    // The right label empties at once, because that bar has one field.
    dlg->OnTick();
    EXPECT_EQ(Get("InfoBarLeftSideIndex"), 10);
    EXPECT_EQ(text(u"RightSideLabel"), "");
    int ticks = 0;
    // Ends at the first change of the kind, so a jump of more than one would be caught below. The
    // limit of 40 makes a bar that stands still fail instead of looping forever.
    while (Get("InfoBarLeftSideIndex") == 10 && ticks < 40) {
        dlg->OnTick();
        ++ticks;
    }
    EXPECT_EQ(Get("InfoBarLeftSideIndex"), 11);
    // No arrival time is set, so the new field shows its label.
    EXPECT_EQ(text(u"LeftSideLabel"), "ETA");
    // More than one tick proves that the bar waits for the countdown, and fewer than 40 that the
    // step ended the loop and not its limit.
    EXPECT_GT(ticks, 1);
    EXPECT_LT(ticks, 40);
    Set("InfoBarDisplayType", 0);
}

} // namespace
