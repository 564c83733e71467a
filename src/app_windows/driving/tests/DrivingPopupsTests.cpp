// The driving screen's popups and keys: the turn maps over a scripted route, the info bar's popup and
// settings page, the volume controls with and without vibration, the track wheel on a shown and a
// hidden map, and deleting the next stop of trips of two and three stops.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InfoFixture.h"
#include "app_windows/driving/DrivingKeys.h"
#include "app_windows/driving/InfoBarScreens.h"
#include "app_windows/driving/MapControls.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/driving/TurnListModel.h"
#include "app_windows/driving/TurnMaps.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorProgressBar.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using drivingtest::InfoTest;
using drivingtest::ReadSource;
using uitest::W;

namespace {

using Maneuver = drivingtest::FakeInfoEngines::ScriptedManeuver;

// A null dialog gives null instead of a crash, so the three readers below can take the result of a
// failed ShowDialog. Callers that use the returned widget directly must check it first.
QorWidget* In(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
}

// The marker keeps an absent widget apart from one whose text is empty, which matters where a test
// expects "" from an untouched popup.
std::string TextOf(QorWidget* dialog, const char16_t* name) {
    QorWidget* w = In(dialog, name);
    return w != nullptr ? w->Text().GetNarrowText() : "<missing>";
}

// A missing widget reads as not disabled, so a false result alone does not show that the widget
// exists.
bool DisabledIn(QorWidget* dialog, const char16_t* name) {
    QorWidget* w = In(dialog, name);
    return w != nullptr && w->TestState(WidgetState::kDisabled, false);
}

// A missing widget reads as hidden here, the same as one whose visible state is off.
bool ShownIn(QorWidget* dialog, const char16_t* name) {
    QorWidget* w = In(dialog, name);
    return w != nullptr && w->TestState(WidgetState::kVisible, false);
}

// Lists hold their declared rows (the program's data-source manager is not in these cases).
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    // static_cast keeps a null pointer null, so an event without a payload is passed over. Each
    // request gets a source of its own, so two lists never share a selection.
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// Answers data source requests for as long as it lives. The fixtures create it before RootWith, so
// the callback is on the bus before a dialog can ask for its rows.
struct HeldRows {
    HeldRows() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
    }
    ~HeldRows() { GetEventBus()->RemoveCallback(&AnswerSourceRequest); }
};

// An ASSERT in a helper returns from the helper only: the calling test is marked as failed but
// runs on after a null list or source.
void SelectRow(QorWidget* list, int32_t row) {
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->DataSource(), nullptr);
    list->DataSource()->Select(row);
}

// ---- turn maps ----

class TurnMapsTest : public InfoTest {
protected:
    TurnMapsTest() : InfoTest(false) {
        rows = std::make_unique<HeldRows>();
        // Two stops and three maneuvers give the four model rows, indices 0 to 3, that the tests
        // below count on. Changing either list shifts those numbers. The records are reset before
        // their latitudes are set, so the reset cannot wipe them.
        StopRecord a, b;
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        a.Latitude = 100;
        b.Latitude = 200;
        info.stops = {a, b};
        info.stopNames = {u"Casino", u"Avenue Albert II"};
        info.maneuvers = {
            {u"Place du Casino", 3, 0.3, true, 10, 20, {}},
            {u"Boulevard Princesse Charlotte", 0x25, 150.4, true, 7428000, 43740000, {}},
            {u"Avenue Albert II", 6, 2.5, true, 50, 60, {}},
        };
        // The popup and its styles come from the real configuration sources, so renaming a widget
        // there breaks the lookups here. The list's rows run from 0 to 4 and the model's from 0 to
        // 3, which makes index 4 selectable without a model row behind it.
        RootWith({{"popup_turnmaps", ReadSource("content/ui/popup_turnmaps.cfg")},
                  // The route screen's itinerary with a row more than the route has.
                  Dialog("calc", "[itinerarylist]\n\"widget\"=\"group\"\n\"rect\"=\"0 0 100 100\"\n"
                                 "\"datasource\"=\"static\"\n\"data\"=\"turns\"\n"),
                  {"ui_ds", "[turns]\n\"0\"=\"a;0\"\n\"1\"=\"b;1\"\n\"2\"=\"c;2\"\n\"3\"=\"d;3\"\n"
                            "\"4\"=\"e;4\"\n"},
                  {"guimain", ReadSource("content/ui/guimain.cfg")},
                  {"styles_group", ReadSource("content/ui/styles_group.cfg")}});
        BindDrivingUIHandlers(m_root);
    }
    // The wait is registered through free functions and not tied to this object, so one left
    // behind by a test would still be there for the next.
    ~TurnMapsTest() override { RemoveGpsFixWait(); }
    // As a member it is destroyed before the InfoTest base, so the callback leaves the bus before
    // the fixture underneath is taken down.
    std::unique_ptr<HeldRows> rows;
    // The popup's arrow, instruction, distance and buttons against the model's shown row.
    void ExpectShows(QorWidget* popup, int32_t index) {
        // The widgets are compared with the model's row rather than with literals, so this proves
        // that popup and model agree, not that the row itself is right. The tests add literal
        // names for the first and last row.
        const TurnListModel* model = TurnListModel::Get();
        ASSERT_EQ(model->LastShown(), index);
        const TurnRow* row = model->Row(index);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(TextOf(popup, u"navprompt"), row->name.GetNarrowText()) << index;
        EXPECT_EQ(TextOf(popup, u"Distance"), row->distance.GetNarrowText()) << index;
        EXPECT_EQ(TextOf(popup, u"navunit"), row->unit.GetNarrowText()) << index;
        EXPECT_EQ(In(popup, u"navarrow")->IconIndex(), row->arrow) << index;
        EXPECT_EQ(DisabledIn(popup, u"PrevTurn"), index == 0) << index;
        // The count is cast to a signed type before 1 is taken off, so an empty model would give
        // -1 and not a huge unsigned number. With four rows only index 3 disables the button.
        EXPECT_EQ(DisabledIn(popup, u"NextTurn"), index == int32_t(model->RowCount()) - 1) << index;
    }
};

TEST_F(TurnMapsTest, ThePopupStepsThroughTheRowsAndStopsAtTheEnds) {
    // A wait for the fix from the route screen is taken off while the turn maps show.
    engines.fixKind = 0;
    RegisterGpsFixWait();
    // Without this check the expectation after ShowDialog would also hold if no wait had ever been
    // registered.
    ASSERT_TRUE(GpsFixWaitRegistered());
    QorWidget* popup = m_root->ShowDialog(W(u"popup_turnmaps"), false);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(GpsFixWaitRegistered());
    const TurnListModel* model = TurnListModel::Get();
    // Build is not called in this test: showing the popup is what fills the model.
    ASSERT_EQ(model->RowCount(), 4u);
    ExpectShows(popup, 0);
    EXPECT_EQ(TextOf(popup, u"navprompt"), "Casino");
    // Previous on the first row changes nothing.
    OnClickPrevTurnMap(In(popup, u"PrevTurn"), popup);
    ExpectShows(popup, 0);
    // Starts at 1 because opening the popup already shows row 0. Three presses reach row 3, the
    // last one.
    for (int32_t i = 1; i < 4; ++i) {
        OnClickNextTurnMap(In(popup, u"NextTurn"), popup);
        ExpectShows(popup, i);
    }
    EXPECT_EQ(TextOf(popup, u"navprompt"), "Avenue Albert II");
    // Next on the last row changes nothing; back one row again.
    OnClickNextTurnMap(In(popup, u"NextTurn"), popup);
    ExpectShows(popup, 3);
    OnClickPrevTurnMap(In(popup, u"PrevTurn"), popup);
    ExpectShows(popup, 2);
}

TEST_F(TurnMapsTest, AnEmptyModelLeavesTheWidgetsAsDeclared) {
    // Set before ShowDialog, since the popup fills the model while it opens. With this id the
    // model gets no rows and the last shown row stays -1.
    engines.tripId = -1;
    QorWidget* popup = m_root->ShowDialog(W(u"popup_turnmaps"), false);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(TurnListModel::Get()->LastShown(), -1);
    EXPECT_EQ(TextOf(popup, u"navprompt"), "");
    EXPECT_FALSE(DisabledIn(popup, u"PrevTurn"));
    EXPECT_FALSE(DisabledIn(popup, u"NextTurn"));
    // With no row shown, a step forward from -1 must not land on row 0, and a null source widget
    // must be accepted.
    OnClickNextTurnMap(nullptr, popup);
    OnClickPrevTurnMap(nullptr, popup);
    EXPECT_EQ(TurnListModel::Get()->LastShown(), -1);
}

// Closing the popup registers the wait again only if there is no fix at that moment. Kinds 0 and
// -1 count as no fix, 1 and 2 as a fix.
TEST_F(TurnMapsTest, ClosingWithoutAFixWaitsForOneAgain) {
    const struct {
        int32_t fixKind;
        bool waits;
    } cases[] = {{0, true}, {-1, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        // Each round begins without a wait, so whatever is registered at its end was put there by
        // this round's close.
        RemoveGpsFixWait();
        engines.fixKind = c.fixKind;
        QorWidget* popup = m_root->ShowDialog(W(u"popup_turnmaps"), false);
        ASSERT_NE(popup, nullptr);
        m_root->CloseDialog(popup, 1, 1);
        // Carries out the deletion that CloseDialog leaves pending, so the check sees the finished
        // close and the next round opens a new popup.
        m_root->FlushDeletions();
        EXPECT_EQ(GpsFixWaitRegistered(), c.waits) << c.fixKind;
    }
}

TEST_F(TurnMapsTest, ATapOnTheItineraryShowsItsRowOrTheWholeRoute) {
    QorWidget* calc = m_root->ShowDialog(W(u"calc"), false);
    ASSERT_NE(calc, nullptr);
    QorWidget* list = In(calc, u"itinerarylist");
    ASSERT_NE(list, nullptr);
    TurnListModel* model = TurnListModel::Get();
    // Called by hand because the turn maps popup, which would fill the model, is not opened until
    // the end of this test.
    model->Build();
    ASSERT_EQ(model->RowCount(), 4u);
    // A row of the list: shown, no zoom to the route.
    SelectRow(list, 2);
    // Empties the log, so calls made while the screen was opened or the model built do not count
    // as made by the tap.
    engines.TakeCalls();
    OnClickRouteCalcItinerary(list, calc);
    EXPECT_EQ(model->LastShown(), 2);
    EXPECT_TRUE(engines.TakeCalls().empty());
    // Below the last row (nothing selected) and past the model's rows: the whole route.
    list->DataSource()->ClearSelection();
    OnClickRouteCalcItinerary(list, calc);
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>{"zoom route"});
    // Row 4 exists in the list but not in the model, so a valid selection alone is not enough: the
    // index is also held against the model's row count.
    SelectRow(list, 4);
    OnClickRouteCalcItinerary(list, calc);
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>{"zoom route"});
    // Zooming to the whole route does not touch the last shown row; it is still 2 from the first
    // tap.
    EXPECT_EQ(model->LastShown(), 2);
    // A screen without the list: nothing.
    EXPECT_EQ(OnClickRouteCalcItinerary(nullptr, m_root->ShowDialog(W(u"popup_turnmaps"), false)), 0);
}

// ---- the info bar ----

class InfoBarScreensTest : public InfoTest {
protected:
    InfoBarScreensTest() : InfoTest(false) {
        rows = std::make_unique<HeldRows>();
        RootWith({Dialog("navdlg_2d"),
                  {"popup_infobar", ReadSource("content/ui/popup_infobar.cfg")},
                  {"settings_infobar", ReadSource("content/ui/settings_infobar.cfg")},
                  {"ui_ds", ReadSource("content/ui/ui_ds.cfg")},
                  {"styles_datasource", ReadSource("content/ui/styles_datasource.cfg")},
                  {"guimain", ReadSource("content/ui/guimain.cfg")},
                  {"styles_group", ReadSource("content/ui/styles_group.cfg")}});
        BindDrivingUIHandlers(m_root);
    }
    // Writes go through the program's configuration call while Get reads the fixture's store
    // directly, so a value a handler saves is checked where it ends up.
    static void Set(const char* key, int32_t value) { Config_SetUserInt("User Settings", key, value); }
    int32_t Get(const char* key) { return m_store->GetInt("User Settings", key); }
    std::unique_ptr<HeldRows> rows;
};

// Kinds run from 0 to 12 with one field and from 6 to 12 with two, and stepping wraps within that
// range. A kind held by the other side is skipped, even with one field: 3 up with 4 taken gives 5.
// Wrapping comes before skipping: 0 down wraps to 12, and with 12 taken ends on 11. With two
// fields 99 up enters at 6, which is taken, and gives 7.
TEST(InfoBarStepTest, StepsRoundAndPastTheOtherSide) {
    const struct {
        int32_t kind, other;
        bool forward, twoFields;
        int32_t to;
    } cases[] = {
        {12, -1, true, true, 6},
        {12, 6, true, true, 7},
        {12, -1, true, false, 0},
        {0, -1, false, false, 12},
        {0, 12, false, false, 11},
        {6, -1, false, true, 12},
        {3, 4, true, false, 5},
        {6, 5, false, false, 4},
        // A label naming no field (-1) steps from the end it leaves by.
        {-1, -1, true, false, 0},
        {-1, -1, false, true, 12},
        {99, 6, true, true, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepInfoBarKind(c.kind, c.other, c.forward, c.twoFields), c.to)
            << c.kind << " " << c.other << (c.forward ? " up" : " down") << (c.twoFields ? " two" : " one");
}

TEST_F(InfoBarScreensTest, ThePopupsRowsChooseTheLayout) {
    // Row, display type, left and right kinds (one field: the right one is not compared).
    const struct {
        // Rows 3 to 5 choose two fields, the others one. Row 6 and no selection (-1) both fall
        // back to the layout of row 0, so a bad index still stores a valid one.
        int32_t row, type, left, right;
    } cases[] = {{0, 0, 0, -1}, {1, 0, 1, -1},  {2, 0, 4, -1}, {3, 1, 11, 12},
                 {4, 1, 11, 8}, {5, 1, 10, 12}, {6, 0, 0, -1}, {-1, 0, 0, -1}};
    for (const auto& c : cases) {
        // Type 2 and kind 7 are expected by no row of the table, so a handler that stored nothing
        // would fail in every round.
        Set("InfoBarDisplayType", 2);
        Set("InfoBarLeftSideIndex", 7);
        QorWidget* popup = m_root->ShowDialog(W(u"popup_infobar"), false);
        ASSERT_NE(popup, nullptr);
        QorWidget* list = In(popup, u"infobarmenu");
        ASSERT_NE(list, nullptr);
        list->DataSource()->Select(c.row);
        HandleInfoBarMenu(list, popup);
        EXPECT_EQ(Get("InfoBarDisplayType"), c.type) << c.row;
        EXPECT_EQ(Get("InfoBarLeftSideIndex"), c.left) << c.row;
        if (c.right >= 0) EXPECT_EQ(Get("InfoBarRightSideIndex"), c.right) << c.row;
        m_root->CloseDialog(popup, 1, 1);
        m_root->FlushDeletions();
    }
    // A tap on the info bar opens the popup on top.
    OnClickInfoBar(nullptr, nullptr);
    EXPECT_EQ(m_root->GetTopDialog(true), m_root->FindDialog(W(u"popup_infobar")));
}

TEST_F(InfoBarScreensTest, TheSettingsPageShowsStepsAndStoresTheFields) {
    // The page reads the stored type while it opens, so it has to be set before ShowDialog.
    Set("InfoBarDisplayType", 1);
    QorWidget* page = m_root->ShowDialog(W(u"settings_infobar"), false);
    ASSERT_NE(page, nullptr);
    QorWidget* types = In(page, u"displaytype_infobar");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetSelectedIndex(), 1);
    EXPECT_TRUE(ShownIn(page, u"LeftSide"));
    EXPECT_TRUE(ShownIn(page, u"RightSide"));

    // Two fields: forward from Distance gives Elevation, or Current Time with Elevation on the other side.
    QorWidget* leftLabel = In(page, u"LeftSideLabel");
    QorWidget* rightLabel = In(page, u"RightSideLabel");
    // The labels hold the page's current kinds: the step handler reads both texts, moves the side
    // whose button was the source and writes the new name back. Setting a text is therefore enough
    // to choose a starting point.
    leftLabel->SetText(W(u"Distance"));
    rightLabel->SetText(W(u"ETA"));
    OnClickInfoBarChangeSelection(In(page, u"LeftUp"), page);
    EXPECT_EQ(TextOf(page, u"LeftSideLabel"), "Elevation");
    // Depends on the step before it: the left label now reads Elevation, so the right side,
    // starting from the same Distance, has to pass over it.
    rightLabel->SetText(W(u"Distance"));
    OnClickInfoBarChangeSelection(In(page, u"RightUp"), page);
    EXPECT_EQ(TextOf(page, u"RightSideLabel"), "Current Time");

    // One field: back from Destination gives Distance; the right side is hidden.
    types->DataSource()->Select(0);
    OnClickInfobarSetting_DisplayType(types, page);
    EXPECT_TRUE(ShownIn(page, u"LeftSide"));
    EXPECT_FALSE(ShownIn(page, u"RightSide"));
    leftLabel->SetText(W(u"Destination"));
    OnClickInfoBarChangeSelection(In(page, u"LeftDown"), page);
    EXPECT_EQ(TextOf(page, u"LeftSideLabel"), "Distance");

    // The stepping field hides the preview.
    types->DataSource()->Select(2);
    OnClickInfobarSetting_DisplayType(types, page);
    EXPECT_FALSE(ShownIn(page, u"InfoBar"));
    EXPECT_FALSE(ShownIn(page, u"LeftSide"));

    // Confirming stores both kinds and the type; a label naming no field stores -1.
    types->DataSource()->Select(1);
    leftLabel->SetText(W(u"DEFAULT"));
    rightLabel->SetText(W(u"Speed"));
    UpdateInfobar(In(page, u"ok"), page);
    // The stored -1 is no dead end: StepInfoBarKind accepts it and goes on from the end of the
    // range, as its own table shows.
    EXPECT_EQ(Get("InfoBarLeftSideIndex"), -1);
    EXPECT_EQ(Get("InfoBarRightSideIndex"), 10);
    EXPECT_EQ(Get("InfoBarDisplayType"), 1);
}

TEST_F(InfoBarScreensTest, AStoredTypeOutsideTheListSelectsNothing) {
    // 3 is the first index past the list's rows 0 to 2. Out of range values are not clamped to the
    // nearest row; the selection is -1 for all three.
    for (const int32_t type : {3, -1, 1000}) {
        Set("InfoBarDisplayType", type);
        QorWidget* page = m_root->ShowDialog(W(u"settings_infobar"), false);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(In(page, u"displaytype_infobar")->GetSelectedIndex(), -1) << type;
        m_root->CloseDialog(page, 1, 1);
        m_root->FlushDeletions();
    }
}

// ---- volume, mute, the track wheel and the next stop ----

class RecordingKeys final : public DrivingKeyOps {
public:
    int32_t vibration = 0; // -1 no player
    int32_t levels = 5;
    int32_t position = 0;
    // -1 is a level that no case expects, so a handler that never passes one on is noticed.
    int32_t speechLevel = -1;
    bool muted = false, pickStop = false;
    int32_t tripId = 7, stops = 3;
    std::vector<std::string> calls;

    int32_t VibrationSupported() override { return vibration; }
    int32_t VolumeLevelCount() override { return levels; }
    void SetMuted(bool on) override { muted = on; }
    void SetVolumeWithVibrate(int32_t level) override { speechLevel = level; }
    bool RepeatInstruction() override {
        calls.push_back("repeat");
        return true;
    }
    // Through the volume's own progress, as the program keeps it, instead of the field.
    bool throughProgress = false;
    int32_t VolumeCtrlPosition() override {
        return throughProgress ? DrivingKeyOps::VolumeCtrlPosition() : position;
    }
    // The field is updated in both modes, so position can be read whichever way the level is kept.
    // The highest level matters only to the base class.
    void SetVolumeCtrlPosition(int32_t level, int32_t highest) override {
        if (throughProgress) DrivingKeyOps::SetVolumeCtrlPosition(level, highest);
        position = level;
    }
    int32_t HubMapId() override { return 3; }
    int32_t ActiveTripId() override { return tripId; }
    int32_t TripStopCount(int32_t) override { return stops; }
    // Lowers the count as a real deletion would, so a handler that asks for it again afterwards
    // sees one stop fewer.
    void DeleteTripStop(int32_t id, int32_t index) override {
        calls.push_back("delete " + std::to_string(id) + " " + std::to_string(index));
        --stops;
    }
    void ClearTripStops(int32_t id) override {
        calls.push_back("clear " + std::to_string(id));
        stops = 0;
    }
    void RouteTrip(int32_t id) override { calls.push_back("route " + std::to_string(id)); }
    void DrawTripRoute(int32_t map, int32_t id) override {
        calls.push_back("draw " + std::to_string(map) + " " + std::to_string(id));
    }
    void RemoveTripRoute(int32_t map, int32_t id) override {
        calls.push_back("remove " + std::to_string(map) + " " + std::to_string(id));
    }
    void RedrawMapFully(int32_t map) override { calls.push_back("redraw " + std::to_string(map)); }
    bool PickStopMode() override { return pickStop; }
    void SaveAsGpsTrip(int32_t id) override { calls.push_back("save gps trip " + std::to_string(id)); }
    // Hands over the log and leaves it empty, so each check covers only the calls since the one
    // before.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

class WheelMap final : public MapControlOps {
public:
    bool threeD = false;
    std::vector<std::string> calls;
    int32_t MainMapId() override { return 3; }
    bool Is3D(int32_t) override { return threeD; }
    // The number is cut, not rounded, to three characters: 0.5 becomes "0.500000" and then "0.5",
    // and 0.59 would read the same.
    void Zoom(int32_t, double f) override { calls.push_back("zoom " + std::to_string(f).substr(0, 3)); }
    void StepZoomLevel(int32_t step) override { calls.push_back("step " + std::to_string(step)); }
    // Four characters keep two decimals, enough to tell the normal fraction 0.20 from the 0.05
    // used while a stop is being picked.
    void Pan(int32_t, uint32_t directions, float fraction) override {
        calls.push_back("pan " + std::to_string(directions) + " " + std::to_string(fraction).substr(0, 4));
    }
    float PanFraction() override { return 0.2f; }
    bool UsesOpenGL() override { return false; }
};

class DrivingKeysTest : public drivingtest::DrivingTest {
protected:
    DrivingKeysTest() {
        rows = std::make_unique<HeldRows>();
        // The volume bar's segments.
        m_graphics.SetImageSize("progress_on", 15, 12);
        m_graphics.SetImageSize("progress_off", 15, 12);
        // Only the addresses of the members are handed over, and this is done before a dialog is
        // opened, so every handler run by the tests reaches the recorders.
        SetDrivingKeyOps(&keys);
        SetMapControlOps(&map);
        RootWith(
            {{"navdlg_2d", ReadSource("content/ui/navdlg_2d.cfg")},
             {"popup_volume", ReadSource("content/ui/popup_volume.cfg")},
             {"settings_volume", ReadSource("content/ui/settings_volume.cfg")},
             Dialog("menu_main"),
             Dialog("list_page", "[row]\n\"widget\"=\"button\"\n\"rect\"=\"100 0 40 20\"\n[row2]\n"
                                 "\"widget\"=\"button\"\n\"rect\"=\"150 0 40 20\"\n"),
             Dialog("mute_page", "[mute_list]\n"
                                 "\"widget\"=\"group\"\n\"rect\"=\"0 40 90 40\"\n\"datasource\"=\"static\"\n"
                                 "\"data\"=\"mute_rows\"\n"),
             {"ui_ds", "[mute_rows]\n\"0\"=\"Mute;0\"\n\"1\"=\"Sound;1\"\n"},
             {"guimain", ReadSource("content/ui/guimain.cfg")},
             {"styles_group", ReadSource("content/ui/styles_group.cfg")}});
        BindDrivingUIHandlers(m_root);
    }
    ~DrivingKeysTest() override {
        // keys and map are destroyed after this body, so their pointers are taken back first;
        // otherwise later code could call into dead objects.
        SetDrivingKeyOps(nullptr);
        SetMapControlOps(nullptr);
    }
    std::unique_ptr<HeldRows> rows;
    RecordingKeys keys;
    WheelMap map;
};

// With five levels the position runs from 0 to 5. Vibration adds one position, 0 to 6, and makes
// position 1 the vibrating one: only there are the three vibrate widgets shown. So 2 down gives 1
// in both modes, with the widgets hidden in one and shown in the other. Positions outside the
// range are pulled in: 99 up gives 5, -4 down gives 0.
TEST_F(DrivingKeysTest, TheVolumeStepsWithinItsLevelsWithAndWithoutVibration) {
    QorWidget* popup = m_root->ShowDialog(W(u"popup_volume"), false);
    ASSERT_NE(popup, nullptr);
    QorWidget* up = In(popup, u"VolumeIncrease");
    QorWidget* down = In(popup, u"VolumeDecrease");
    // The order of the rows matters: the one with vibration -1 relies on the answer kept from the
    // row just before it, where vibration was 1.
    const struct {
        int32_t vibration, from;
        bool upward;
        int32_t to, speech;
        bool vibrateShown;
    } cases[] = {
        {0, 0, false, 0, 0, false},
        {0, 5, true, 5, 5, false},
        {0, 2, false, 1, 1, false},
        {1, 2, false, 1, 1, true},
        {1, 6, true, 6, 6, false},
        {1, 1, true, 2, 2, false},
        {1, 0, true, 1, 1, true},
        // No vibration player: the answer cached from before (vibration) holds.
        {-1, 2, false, 1, 1, true},
        {0, 99, true, 5, 5, false},
        {0, -4, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        keys.vibration = c.vibration;
        keys.position = c.from;
        // The handler tells the direction by which of the popup's two buttons is the source, so
        // the real widgets have to be passed.
        UpdateVolumeCtrl(c.upward ? up : down, popup);
        EXPECT_EQ(keys.position, c.to) << c.vibration << " " << c.from;
        // The speech module is handed the level; its own step maps level 1 to vibration only.
        EXPECT_EQ(keys.speechLevel, c.speech) << c.vibration << " " << c.from;
        for (const char16_t* name : {u"VolumeVibrate", u"VolumeVibrateLine", u"Vibratelabel"})
            EXPECT_EQ(ShownIn(popup, name), c.vibrateShown) << c.vibration << " " << c.from;
    }
    // Another source only refreshes.
    keys.vibration = 0;
    keys.position = 3;
    UpdateVolumeCtrl(nullptr, popup);
    EXPECT_EQ(keys.position, 3);
    EXPECT_EQ(TextOf(popup, u"VolumeLevel"), "3 / 5");
}

TEST_F(DrivingKeysTest, EachPlusFillsOneMoreSegmentOfTheVolumeBar) {
    // Switched on before the popup opens, so the bar and the handler work from the same progress
    // from the start.
    keys.throughProgress = true;
    QorWidget* popup = m_root->ShowDialog(W(u"popup_volume"), false);
    ASSERT_NE(popup, nullptr);
    // The cast is unchecked: it relies on the popup's configuration declaring VolumeBar as a
    // progress bar, and the assertion below only catches a missing widget.
    auto* bar = static_cast<QorProgressBar*>(In(popup, u"VolumeBar"));
    ASSERT_NE(bar, nullptr);
    QorWidget* up = In(popup, u"VolumeIncrease");
    QorWidget* down = In(popup, u"VolumeDecrease");
    // The starting level is not set here. Without vibration the highest is 5, so six steps down
    // reach 0 from any level and also press once against the lower end.
    for (int i = 0; i < 6; ++i)
        UpdateVolumeCtrl(down, popup);
    m_root->UpdateScreen();
    EXPECT_EQ(bar->Segments(), 5);
    EXPECT_EQ(bar->Filled(), 0);
    for (int32_t level = 1; level <= 5; ++level) {
        UpdateVolumeCtrl(up, popup);
        EXPECT_EQ(bar->Filled(), level);
        // No screen update runs between the presses, yet the motion left is 15 each time and does
        // not add up to 30 or more: each step starts its own reveal.
        EXPECT_EQ(bar->PendingMotion().remaining[0], 15) << "one segment revealed";
    }
    EXPECT_TRUE(bar->Shown()) << "the full bar stays";
    UpdateVolumeCtrl(down, popup);
    EXPECT_EQ(bar->Filled(), 4);
    // A negative width means that the segment is being taken away: one step down from the full bar
    // hides 15.
    EXPECT_EQ(bar->PendingMotion().remaining[0], -15);
}

TEST_F(DrivingKeysTest, TheVolumeKeysStepTheVolumePageOrOpenThePopup) {
    keys.position = 2;
    // Another page on top: the popup opens and steps.
    m_root->ShowDialog(W(u"menu_main"), false);
    HWButtonVolumeUp(nullptr, nullptr);
    EXPECT_EQ(keys.position, 3);
    EXPECT_EQ(m_root->GetTopDialog(true), m_root->FindDialog(W(u"popup_volume")));
    // The popup has to be gone before the second half, which checks that the keys do not open it
    // again.
    m_root->CloseDialog(m_root->FindDialog(W(u"popup_volume")), 1, 1);
    m_root->FlushDeletions();
    // The volume page on top: that page steps, no popup.
    QorWidget* page = m_root->ShowDialog(W(u"settings_volume"), false);
    // Two presses take the position from 3 to 1, so both must have reached the page on top.
    HWButtonVolumeDown(nullptr, nullptr);
    HWButtonVolumeDown(nullptr, nullptr);
    EXPECT_EQ(keys.position, 1);
    EXPECT_EQ(m_root->FindDialog(W(u"popup_volume")), nullptr);
    EXPECT_EQ(TextOf(page, u"VolumeLevel"), "1 / 5");
}

TEST_F(DrivingKeysTest, MuteRepeatAndTheTurnInstructionsPopup) {
    // The mute selector: row 0 mutes, any other row or none sounds.
    QorWidget* page = m_root->ShowDialog(W(u"mute_page"), false);
    QorWidget* selector = In(page, u"mute_list");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(selector->DataSource(), nullptr);
    // The expected values alternate, starting from an unmuted state, so every round has to change
    // the flag and a handler that does nothing fails at once.
    const struct {
        int32_t row;
        bool muted;
    } cases[] = {{0, true}, {1, false}, {0, true}, {-1, false}};
    for (const auto& c : cases) {
        // Clearing first is what makes the -1 case real; otherwise row 0 would still be selected
        // from the round before.
        selector->DataSource()->ClearSelection();
        if (c.row >= 0) selector->DataSource()->Select(c.row);
        OnClickToggleMute(selector, nullptr);
        EXPECT_EQ(keys.muted, c.muted) << c.row;
    }
    // Muted beforehand, so the false below can only come from the handler treating a missing
    // selector as sound on.
    keys.muted = true;
    OnClickToggleMute(nullptr, nullptr);
    EXPECT_FALSE(keys.muted);
    RepeatTurnInstruction(nullptr, nullptr);
    EXPECT_EQ(keys.Take(), std::vector<std::string>{"repeat"});
    OnClickTurnInstruction(nullptr, nullptr);
    EXPECT_EQ(m_root->GetTopDialog(true), m_root->FindDialog(W(u"popup_volume")));
}

TEST_F(DrivingKeysTest, TheTrackWheelZoomsAndPansAShownMapElseMovesTheFocus) {
    QorWidget* screen = m_root->ShowDialog(W(u"navdlg_2d"), false);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(In(screen, u"Map")->Kind(), WidgetKind::kMap);
    // A flat map is zoomed by a factor, a 3D one by whole steps. Panning passes one bit per
    // direction: 16 up, 32 down, 64 right, 128 left. While a stop is being picked the distance
    // drops to a quarter, from 0.2 to 0.05, for finer aiming.
    const struct {
        UIFunction key;
        bool threeD, pickStop;
        std::string call;
    } cases[] = {
        {&TrackWheelClockwise, false, false, "zoom 0.5"},
        {&TrackWheelCounterclockwise, false, false, "zoom 0.5"},
        {&TrackWheelClockwise, true, false, "step 1"},
        {&TrackWheelUp, false, false, "pan 16 0.20"},
        {&TrackWheelDown, false, false, "pan 32 0.20"},
        {&TrackWheelRight, false, false, "pan 64 0.20"},
        {&TrackWheelLeft, false, false, "pan 128 0.20"},
        {&TrackWheelLeft, false, true, "pan 128 0.05"},
    };
    for (const auto& c : cases) {
        map.threeD = c.threeD;
        keys.pickStop = c.pickStop;
        // Cleared before the key, so finding the flag set afterwards proves that this key asked
        // for the redraw.
        screen->SetState(WidgetState::kNeedsRedraw, false);
        c.key(nullptr, screen);
        EXPECT_EQ(std::exchange(map.calls, {}), std::vector<std::string>{c.call}) << c.call;
        EXPECT_TRUE(screen->TestState(WidgetState::kNeedsRedraw, false)) << c.call;
    }
    // The map hidden: the focus moves instead, and the map is left alone.
    In(screen, u"Map")->SetState(WidgetState::kVisible, false);
    TrackWheelUp(nullptr, screen);
    TrackWheelClockwise(nullptr, screen);
    EXPECT_TRUE(map.calls.empty());
    // A page without a map: right moves the focus from the first button to the second.
    QorWidget* page = m_root->ShowDialog(W(u"list_page"), false);
    // The buttons lie side by side at x 100 and 150, so right has a clear target. The focus must
    // really start on the first one for the two moves below to mean anything.
    ASSERT_TRUE(m_root->SetFocusWidget(In(page, u"row")));
    TrackWheelRight(nullptr, page);
    EXPECT_EQ(m_root->FocusWidget(), In(page, u"row2"));
    TrackWheelCounterclockwise(nullptr, page);
    EXPECT_EQ(m_root->FocusWidget(), In(page, u"row")) << m_root->FocusWidget()->Name().GetNarrowText();
    EXPECT_TRUE(map.calls.empty());
}

// Only answer 6 goes ahead. With three stops or more the stop at index 1 is deleted, index 0 being
// the start, and the trip is routed, drawn and saved again. With two or fewer too little would
// remain for a route, so the whole trip is cleared and its drawing removed instead.
TEST_F(DrivingKeysTest, DeletingTheNextStopAsksThenKeepsTheRouteOrClearsTheTrip) {
    const struct {
        int32_t answer, stops;
        std::vector<std::string> calls;
    } cases[] = {
        {7, 3, {}},
        {2, 3, {}},
        {6, 3, {"delete 7 1", "route 7", "draw 3 7", "redraw 3", "save gps trip 7"}},
        {6, 4, {"delete 7 1", "route 7", "draw 3 7", "redraw 3", "save gps trip 7"}},
        {6, 2, {"clear 7", "remove 3 7", "redraw 3", "save gps trip 7"}},
        {6, 1, {"clear 7", "remove 3 7", "redraw 3", "save gps trip 7"}},
        {6, 0, {"clear 7", "remove 3 7", "redraw 3", "save gps trip 7"}},
    };
    for (const auto& c : cases) {
        engines.answer = c.answer;
        engines.messages.clear();
        // Set anew each round, because the recorder lowers or zeroes the count when the handler
        // deletes or clears.
        keys.stops = c.stops;
        OnClickDeleteNextStop(nullptr, nullptr);
        EXPECT_EQ(keys.Take(), c.calls) << c.answer << " " << c.stops;
        EXPECT_EQ(engines.messages, std::vector<std::string>{"Delete next stop 4 Are you sure?"});
    }
    // No active trip: asked, nothing done.
    engines.answer = 6;
    keys.tripId = -1;
    OnClickDeleteNextStop(nullptr, nullptr);
    EXPECT_TRUE(keys.Take().empty());
}

} // namespace
