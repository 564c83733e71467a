// The map-browsing screens over scripted engines: taps over a sketched set of places (none, one, three,
// a recent destination), the details popup's Call and Add by the phone, the trip and the demonstration,
// the picked-location label, the warning popups, the map dialog, the pick-on-map start page and forks,
// and the failed return trip. The place list shows the real tap list source over the session's hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "MapBrowsingFakes.h"
#include "app/DataSourceMgr.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/driving/MapBrowsing.h"
#include "app_windows/driving/MapBrowsingEngines.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using uitest::W;

namespace {

using drivingtest::FakeMapEngines;
using drivingtest::kMonacoPlaces;
using drivingtest::SketchPlace;

// Drives the map-browsing screens from the outside: a case sets the scripted engines, opens a
// popup or calls a handler, and reads back widget texts, disabled states and recorded calls. The
// layouts are the real ones from the source tree, and the tapped places travel from the fake
// through a real search session to the list and the details. The session is reachable through this
// global because the data source callback is a plain function with no fixture to ask. The fixture
// must set it before any dialog opens and clear it before the session goes.
PoiSearchSession* g_session = nullptr;

// The place list's rows come from the tap list source over the session, as the factory makes it.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<DataSourceRequest*>(payload);
    // A request without a payload has nowhere to put an answer.
    if (request == nullptr) return 0;
    // Only the tap list gets the real source over the session. Any other list gets a plain one, so
    // that its dialog still has something to attach to.
    if (request->name.EqualsText(u"POIToolTipDS"))
        request->result = HeapNew<PoiToolTipDS>(PoiSession::kTappedEvent, g_session);
    else
        request->result = HeapNew<HeldRowsSource>();
    return 0;
}

std::string Text16(const char16_t* field) {
    CWideString text;
    text.Assign(field);
    return text.GetNarrowText();
}

// Cuts the text to fit and ends it with a zero, so the unit count must be the whole size of the
// field and at least 1.
void SetText16(char16_t* field, int32_t units, const char16_t* text) {
    int32_t i = 0;
    for (; text[i] != 0 && i + 1 < units; ++i)
        field[i] = text[i];
    field[i] = 0;
}

class MapBrowsingTest : public drivingtest::DrivingTest {
protected:
    MapBrowsingTest() {
        // The members are already built here. The global, the engines and the callback must all be
        // in place before the first dialog asks for its data.
        g_session = &session;
        SetMapBrowsingEngines(&map);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        // Gives both scripted stops the same blank state that the program gives its own, so a case
        // needs to set only what it cares about.
        ResetStopRecord(&map.pick);
        ResetStopRecord(&map.geocoded);
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"popup_poi_list", "popup_poi_details", "mapviewer_popup_poi_details",
                                 "popup_pickonmap", "popup_warning", "popup_routewarning", "pickonmapdlg",
                                 "pickonmap_startlocation", "mapdlg"})
            documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")});
        RootWith(documents);
        // Needs the root made just above; the layouts name handlers, and these are bound to it.
        BindDrivingUIHandlers(m_root);
    }
    // The body runs while the session and the engines still exist, so the callback and the
    // installed pointer are gone before the things they lead to.
    ~MapBrowsingTest() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        SetMapBrowsingEngines(nullptr);
        WizMgr::DeleteInstance();
        g_session = nullptr;
    }
    QorWidget* Open(const char16_t* name) { return m_root->FindDialog(W(name)); }
    // Passes a missing dialog on as null, so TextOf and Disabled can report it without a crash.
    static QorWidget* In(QorWidget* dialog, const char16_t* name) {
        return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
    }
    static std::string TextOf(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        // Keeps a widget that is not there apart from one with an empty text, which several cases
        // expect.
        return w != nullptr ? w->Text().GetNarrowText() : "<missing>";
    }
    // A missing widget answers false, the same as an enabled one.
    static bool Disabled(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        return w != nullptr && w->TestState(WidgetState::kDisabled, false);
    }
    // Takes the first hits of the sketch; the count must not pass its three places.
    void Tap(size_t hits) {
        map.underTap.assign(kMonacoPlaces, kMonacoPlaces + hits);
        ShowPoiPopupAt(200, 120);
    }

    static PoiSearchSessionSources OwnManager(POISetManager* manager) {
        PoiSearchSessionSources sources;
        sources.manager = manager;
        return sources;
    }
    // The session searches a manager of its own: the program's POI module stays down.
    POISetManager manager;
    // Must follow the manager and come before the engines, since each is built with the address of
    // the one before.
    PoiSearchSession session{OwnManager(&manager)};
    FakeMapEngines map{&session};
};

TEST_F(MapBrowsingTest, ATapOpensNothingTheDetailsOrTheListByTheHitsUnderIt) {
    // With nothing under the finger neither popup may open.
    Tap(0);
    EXPECT_EQ(Open(u"popup_poi_details"), nullptr);
    EXPECT_EQ(Open(u"popup_poi_list"), nullptr);

    Tap(1);
    QorWidget* details = Open(u"popup_poi_details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(Top(), "popup_poi_details");
    EXPECT_EQ(TextOf(details, u"PoiName"), "Musee Oceanographique");
    // The icon name is built by the fake from the place's category, 351 for the museum.
    EXPECT_EQ(In(details, u"PoiIcon")->Background().GetNarrowText(), std::string("cat_poi_351"));
    ASSERT_NE(session.SelectedPOI(), nullptr);
    EXPECT_NE(TextOf(details, u"PoiDetails").find("Avenue Saint-Martin"), std::string::npos);
    details->Close(1, 1);
    // Closing leaves the widget waiting for deletion. Flushing removes it, so the check after the
    // next tap cannot find the old details.
    m_root->FlushDeletions();

    Tap(3);
    QorWidget* list = Open(u"popup_poi_list");
    ASSERT_NE(list, nullptr);
    // Three hits are ambiguous, so the list comes first and no details are shown yet.
    EXPECT_EQ(Open(u"popup_poi_details"), nullptr);
    QorWidget* rows = In(list, u"PoiResultsList");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetRowCount(), 3);
    // No row chosen: the list stays and says so.
    EXPECT_LT(OnClickPOIToolTipDlgListbox(rows, list), 0);
    EXPECT_EQ(Top(), "popup_poi_list");
    // Rows count from 0, so this is the third place, the garden. The handler then closes the list
    // and opens the details for it.
    rows->DataSource()->Select(2);
    EXPECT_EQ(OnClickPOIToolTipDlgListbox(rows, list), 0);
    m_root->FlushDeletions();
    EXPECT_EQ(Open(u"popup_poi_list"), nullptr);
    EXPECT_EQ(TextOf(Open(u"popup_poi_details"), u"PoiName"), "Jardin Exotique");
}

TEST_F(MapBrowsingTest, TheMapViewerOpensItsOwnDetailsAndARecentDestinationShowsItsText) {
    // The view state alone decides which of the two details popups a tap opens.
    map.view = MapBrowsing::kMapViewerState;
    // The place has a name of its own, but its category makes the popup show the fixed text
    // instead, as checked below.
    map.underTap = {{"Home of a friend", MapBrowsing::kRecentDestinationCategory, ""}};
    ShowPoiPopupAt(10, 10);
    EXPECT_EQ(Open(u"popup_poi_details"), nullptr);
    QorWidget* details = Open(u"mapviewer_popup_poi_details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(TextOf(details, u"PoiName"), "Recent destination");
}

TEST_F(MapBrowsingTest, CallNeedsAPhoneTextAndThePhoneAndAddNeedsRoomAndNoDemonstration) {
    struct Case {
        const char* phoneText;
        bool phone;
        bool canAdd;
        int32_t demo;
        bool callDisabled;
        bool addDisabled;
    };
    // The first row is the plain case with both buttons enabled. Each later row changes one thing:
    // no phone text, no phone, no room for a stop, and the demonstration running or paused. A
    // wrong button therefore points at one condition.
    const Case cases[] = {
        {"+377 93 15 36 00", true, true, DemoState::kNone, false, false},
        {"", true, true, DemoState::kNone, true, false},
        {"+377 93 15 36 00", false, true, DemoState::kNone, true, false},
        {"+377 93 15 36 00", true, false, DemoState::kNone, false, true},
        {"+377 93 15 36 00", true, true, DemoState::kRunning, false, true},
        {"+377 93 15 36 00", true, true, DemoState::kPaused, false, true},
    };
    // The engines are set before the popup opens, and the popup is closed and flushed at the end
    // of the round, so every row is judged on a new one.
    for (const Case& c : cases) {
        map.underTap = {{"Musee Oceanographique", 351, c.phoneText}};
        map.phone = c.phone;
        map.canAdd = c.canAdd;
        map.demo = c.demo;
        ShowPoiPopupAt(0, 0);
        QorWidget* details = Open(u"popup_poi_details");
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(Disabled(details, u"Call"), c.callDisabled) << c.phoneText << " " << c.phone;
        EXPECT_EQ(Disabled(details, u"AddStop"), c.addDisabled) << c.canAdd << " " << c.demo;
        details->Close(1, 1);
        m_root->FlushDeletions();
    }
    // Call dials the current place's number.
    map.underTap = {{"Musee Oceanographique", 351, "+377 93 15 36 00"}};
    ShowPoiPopupAt(0, 0);
    // The last row left the demonstration paused, and the call goes out all the same: it blocks
    // adding a stop, not calling.
    OnClickPOIToolTipDetailsCall(nullptr, Open(u"popup_poi_details"));
    EXPECT_EQ(map.calls, (std::vector<std::string>{"call +377 93 15 36 00"}));
}

TEST_F(MapBrowsingTest, ARowPastTheHitsFillsNothingAndAddTakesTheCurrentPlace) {
    map.underTap.assign(kMonacoPlaces, kMonacoPlaces + 2);
    // The list is opened by hand and then filled by the tap below, so that it stays up while its
    // hits are taken away.
    ASSERT_NE(m_root->ShowDialog(W(u"popup_poi_list"), true), nullptr);
    ShowPoiPopupAt(0, 0);
    // The list shows the two hits; a selection beyond them (the list was changed under it) is no place.
    QorWidget* rows = In(Open(u"popup_poi_list"), u"PoiResultsList");
    ASSERT_NE(rows, nullptr);
    map.underTap.clear();
    // Collecting again with an empty underTap empties the session's hits behind the open list.
    map.CollectPlacesAt(0, 0);
    QorWidget* details = m_root->ShowDialog(W(u"popup_poi_details"), true);
    EXPECT_EQ(TextOf(details, u"PoiName"), "");
    // The details found no place to load, so nothing may be left selected from before.
    EXPECT_EQ(session.SelectedPOI(), nullptr);
    // Add with no current place hands an empty stop to the preview.
    AddCurrentPOIToTrip(nullptr, details);
    EXPECT_EQ(map.previews, 1);
    // The stop handed over is blank, not left from an earlier place.
    EXPECT_EQ(WizMgr::Instance()->Stop.Latitude, 0);

    for (const char16_t* name : {u"popup_poi_details", u"popup_poi_list"})
        m_root->CloseDialog(Open(name), 1, 1);
    m_root->FlushDeletions();
    map.underTap = {kMonacoPlaces[0]};
    ShowPoiPopupAt(0, 0);
    AddCurrentPOIToTrip(nullptr, Open(u"popup_poi_details"));
    // The counter runs on through the case, so this is the second preview and not two new ones.
    EXPECT_EQ(map.previews, 2);
    EXPECT_EQ(Text16(WizMgr::Instance()->Stop.Name), std::string("Musee Oceanographique"));
}

TEST_F(MapBrowsingTest, ThePickedLocationLabelJoinsTheAddressOrShowsTheCoordinates) {
    struct Case {
        const char16_t* address;
        const char16_t* city;
        const char16_t* state;
        const char16_t* zip;
        int32_t lat;
        int32_t lon;
        const char* label;
    };
    // The parts are joined in the order address, city, state, zip, and empty ones are skipped
    // without a stray comma: Monaco and 98000 give "Monaco, 98000". Any part wins over the
    // coordinates, as the first row shows. Coordinates are in millionths, so 43739300 reads
    // 43.739300 and -33868800 keeps its sign. A zero in either one counts as no position and gives
    // an empty label.
    const Case cases[] = {
        {u"", u"Monaco", u"", u"98000", 43739300, 7427700, "Monaco, 98000"},
        {u"7 Avenue Albert II", u"Monaco", u"MC", u"98000", 0, 0, "7 Avenue Albert II, Monaco, MC, 98000"},
        {u"", u"", u"", u"", 43739300, 7427700, "43.739300, 7.427700"},
        {u"", u"", u"", u"", -33868800, 151209300, "-33.868800, 151.209300"},
        {u"", u"", u"", u"", 43739300, 0, ""},
        {u"", u"", u"", u"", 0, 7427700, ""},
    };
    for (const Case& c : cases) {
        StopRecord stop;
        // The record is a local, so it is reset before the four texts are set.
        ResetStopRecord(&stop);
        SetText16(stop.Address, StopRecord::kAddressUnits, c.address);
        SetText16(stop.City, StopRecord::kCityUnits, c.city);
        SetText16(stop.State, StopRecord::kStateUnits, c.state);
        SetText16(stop.Zip, StopRecord::kZipUnits, c.zip);
        stop.Latitude = c.lat;
        stop.Longitude = c.lon;
        EXPECT_EQ(PickedLocationLabel(stop).GetNarrowText(), std::string(c.label)) << c.label;
    }
}

TEST_F(MapBrowsingTest, ThePickedLocationPopupShowsThePickAndAddWaitsForTheDemonstrationToStop) {
    map.pick.Latitude = 43739300;
    map.pick.Longitude = 7427700;
    // Shown again for each state with the same pick: the location text must stay while the Add
    // button follows the demonstration.
    for (int32_t demo : {DemoState::kNone, DemoState::kRunning, DemoState::kPaused}) {
        map.demo = demo;
        QorWidget* popup = m_root->ShowDialog(W(u"popup_pickonmap"), true);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(TextOf(popup, u"PickMap_Location"), "43.739300, 7.427700");
        EXPECT_EQ(Disabled(popup, u"PickMap_AddStop"), demo != DemoState::kNone) << demo;
        popup->Close(1, 1);
        m_root->FlushDeletions();
    }
    // With no demonstration left to blame, this shows that a trip without room disables the button
    // by itself.
    map.canAdd = false;
    map.demo = DemoState::kNone;
    EXPECT_TRUE(Disabled(m_root->ShowDialog(W(u"popup_pickonmap"), true), u"PickMap_AddStop"));
}

TEST_F(MapBrowsingTest, TheWarningPopupsShowTheTextOfTheWarningAndOfTheVehicle) {
    // The engine gives only the warning's name; the popup finds the text, the sound and the spoken
    // words for it.
    map.warning.Assign(u"Restricted");
    QorWidget* warning = m_root->ShowDialog(W(u"popup_warning"), true);
    EXPECT_EQ(TextOf(warning, u"MsgDescription"), "Restricted road ahead");
    // Comparing the whole vector also proves that the sound was played just once; the next line
    // does so for the speech.
    EXPECT_EQ(map.sounds, (std::vector<std::string>{"restricted"}));
    EXPECT_EQ(map.said, (std::vector<std::string>{"Restricted road ahead"}));

    struct Case {
        int32_t vehicle;
        bool tooFast;
        const char* text;
    };
    // Going too fast replaces the vehicle's own text, for walking and cycling alike. Vehicles 0
    // and 3 have no warning, and for 0 this holds even with the speed flag set.
    const Case cases[] = {
        {MapBrowsing::kVehicleBicycle, false, "Cycling routes may use roads without cycle lanes. Take care."},
        {MapBrowsing::kVehicleWalking, false, "Walking routes may use roads without pavements. Take care."},
        {MapBrowsing::kVehicleWalking, true,
         "You are moving faster than walking speed. Walking routes may not suit a vehicle."},
        {MapBrowsing::kVehicleBicycle, true,
         "You are moving faster than walking speed. Walking routes may not suit a vehicle."},
        {0, true, ""},
        {3, false, ""},
    };
    for (const Case& c : cases) {
        map.vehicle = c.vehicle;
        map.tooFast = c.tooFast;
        QorWidget* popup = m_root->ShowDialog(W(u"popup_routewarning"), true);
        EXPECT_EQ(TextOf(popup, u"MsgDescription"), std::string(c.text)) << c.vehicle << " " << c.tooFast;
        popup->Close(1, 1);
        m_root->FlushDeletions();
    }
}

TEST_F(MapBrowsingTest, TheMapDialogMovesOnceForAStopAndGeocodesOneWithoutCoordinates) {
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    // The wizard manager is shared, so it is reset before the stop is set to keep other values
    // out.
    wizards->Reset(nullptr);
    wizards->Stop.Latitude = 43730000;
    wizards->Stop.Longitude = 7420000;
    QorWidget* dialog = m_root->ShowDialog(W(u"pickonmapdlg"), true);
    ASSERT_NE(dialog, nullptr);
    // Opening the dialog is what puts the map into picking mode; the case never sets it.
    EXPECT_TRUE(map.pickMode);
    OnShowMapDlg(nullptr, dialog);
    // One zoom in total after the dialog was shown and its handler run, so the map is not moved
    // twice for the same stop.
    EXPECT_EQ(map.zooms, (std::vector<std::string>{"43730000,7420000"}));
    // A stop that has coordinates is not looked up.
    EXPECT_TRUE(map.calls.empty());

    // An address without a position is placed first.
    wizards->Stop.Latitude = 0;
    wizards->Stop.Longitude = 0;
    // A city with both coordinates at 0 is what calls for a lookup.
    SetText16(wizards->Stop.City, StopRecord::kCityUnits, u"Monaco");
    map.geocoded.Latitude = 43731000;
    map.geocoded.Longitude = 7421000;
    OnShowMapDlg(nullptr, dialog);
    EXPECT_EQ(map.calls, (std::vector<std::string>{"geocode"}));
    // The zoom carries the looked-up position, which shows that the geocoding came before the
    // move; the other way round it would read "0,0".
    EXPECT_EQ(map.zooms.back(), "43731000,7421000");
    EXPECT_EQ(map.zooms.size(), 2u);
}

TEST_F(MapBrowsingTest, TheStartPageAndItsButtonsChooseTheForks) {
    struct Case {
        bool lastFix;
        int32_t places;
    };
    // One plain case, one without a last fix and one without places, so each button is tied to its
    // own condition. The city button needs neither and stays enabled.
    for (const Case c : {Case{true, 10}, Case{false, 10}, Case{true, 0}}) {
        map.lastFix = c.lastFix;
        map.places = c.places;
        QorWidget* page = m_root->ShowDialog(W(u"pickonmap_startlocation"), true);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Disabled(page, u"MapStartLastLocation"), !c.lastFix);
        EXPECT_EQ(Disabled(page, u"MapStartPoi"), c.places == 0);
        EXPECT_FALSE(Disabled(page, u"MapStartCity"));
        page->Close(1, 1);
        m_root->FlushDeletions();
    }
    // Each start button leads to one fork. The last two rows are not buttons: an unknown name
    // gives null, and "mapstartcity" shows that the letter case must match.
    const std::pair<const char16_t*, const char16_t*> forks[] = {
        {u"MapStartLastLocation", u"ByLastLocation"}, {u"MapStartCity", u"ByCity"},
        {u"MapStartAddress", u"ByAddress"},           {u"MapStartFavorite", u"ByFavorite"},
        {u"MapStartContact", u"ByContact"},           {u"MapStartPoi", u"ByPOI"},
        {u"Other", nullptr},                          {u"mapstartcity", nullptr},
    };
    for (const auto& [button, fork] : forks) {
        const char16_t* taken = PickOnMapFork(W(button));
        if (fork == nullptr)
            EXPECT_EQ(taken, nullptr) << W(button).GetNarrowText();
        else
            EXPECT_EQ(std::string(W(taken ? taken : u"").GetNarrowText()), W(fork).GetNarrowText());
    }
}

TEST_F(MapBrowsingTest, OkTakesThePickAndAFailedReturnTripSaysSoAndStartsNothing) {
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    wizards->Reset(nullptr);
    map.pick.Latitude = 43731500;
    map.pick.Longitude = 7425500;
    SetText16(map.pick.Address, StopRecord::kAddressUnits, u"Avenue Saint-Martin");
    // The handler is called without widgets, as it needs only the wizard's stop and the map's
    // pick.
    PickOnMapOk(nullptr, nullptr);
    EXPECT_EQ(wizards->Stop.Latitude, 43731500);
    EXPECT_EQ(Text16(wizards->Stop.Address), std::string("Avenue Saint-Martin"));
    // Without a map the stop stays.
    map.mapThere = false;
    // A value unlike the first pick, so a copy made in spite of the missing map would show in the
    // stop.
    map.pick.Latitude = 1;
    PickOnMapOk(nullptr, nullptr);
    EXPECT_EQ(wizards->Stop.Latitude, 43731500);

    // A result of 0 means that no return trip could be built. The handler must then show exactly
    // one message and leave no wizard running.
    map.returnTrip = 0;
    ReturnTripHandler(nullptr, nullptr);
    ASSERT_EQ(map.messages.size(), 1u);
    EXPECT_NE(map.messages[0].find("No return trip"), std::string::npos);
    EXPECT_EQ(wizards->IsRunning(CWideString()), 0);
}

TEST_F(MapBrowsingTest, TheDetailsOkOnAMapDialogTakesThePlaceAsThePick) {
    WizMgr* wizards = WizMgr::Instance();
    wizards->Reset(nullptr);
    map.underTap = {kMonacoPlaces[0]};
    ShowPoiPopupAt(0, 0);
    QorWidget* details = Open(u"popup_poi_details");
    // Off a map dialog OK only closes the popup.
    OnClickPopupPOIDetailsOK(nullptr, details);
    // Picking mode is still off, so the wizard's stop keeps its reset longitude.
    EXPECT_EQ(wizards->Stop.Longitude, 0);
    // The same details widget is used again, so no FlushDeletions may come between the two calls.
    map.pickMode = true;
    OnClickPopupPOIDetailsOK(nullptr, details);
    // The first hit has index 0, so its longitude is 7425000 + 0. The name checked next shows that
    // the whole place was taken, not just its position.
    EXPECT_EQ(wizards->Stop.Longitude, 7425000);
    EXPECT_EQ(Text16(wizards->Stop.Name), std::string("Musee Oceanographique"));
}

} // namespace
