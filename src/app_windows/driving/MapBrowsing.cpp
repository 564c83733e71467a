/*
 * Drives the popups that follow a tap on the map, a picked location or a route warning, and binds
 * the handlers by name in the UI root. A tap comes in two steps: the map's report callback stores
 * its point, then the application notification takes it, collects the places there and opens a
 * list or the details. Showing the details makes that place the session's selected one, which the
 * call, more-details, add and OK handlers then read. Stops leave through the wizard manager, and
 * engine work goes through GetMapBrowsingEngines().
 */
#include "app_windows/driving/MapBrowsing.h"

#include <cstdio>

#include "app/AppEventHandler.h"
#include "app/WizMgr.h"
#include "app_windows/driving/MapBrowsingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/WideLiteral.h"
#include "language/Translation.h"
#include "map/MapControl.h"
#include "map/MapInteraction.h"
#include "map/MapModule.h"
#include "poi/POIRecords.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

constexpr const char16_t* kListPopup = u"popup_poi_list";
constexpr const char16_t* kDetailsPopup = u"popup_poi_details";
constexpr const char16_t* kMapViewerPrefix = u"mapviewer_";
constexpr const char16_t* kPickOnMapDialog = u"pickonmapdlg";
constexpr const char16_t* kPoiWizardDetails = u"poi_details";
constexpr const char16_t* kRestrictedSound = u"restricted";
constexpr char kPhoneField = 'P';
constexpr char kMoreDetailsField = 'M';
// Popups close themselves with result 1.
constexpr int32_t kClosed = 1;

// Gives null for a null dialog as well as for a missing widget. SetText and Disable accept that
// null, so a dialog may leave out a widget the handlers would fill.
QorWidget* Child(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(Wide(name), true) : nullptr;
}

void SetText(QorWidget* dialog, const char16_t* name, const CWideString& text) {
    if (QorWidget* w = Child(dialog, name)) w->SetText(text);
}

void Disable(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, disabled);
}

CWideString FromUtf8(const char* text) {
    CWideString out;
    // The places' texts are UTF-8, as the program's narrow texts are.
    if (text != nullptr) out.AssignNarrow(text);
    return out;
}

// A key of the UI texts ("text" or "Text"), translated.
CWideString GuiText(const char16_t* section, const CWideString& key) {
    const CWideString text = GetGuiDataString(Wide(section), key);
    // Empty text goes back untranslated; OnShowWarningsPopup takes it as having nothing to say.
    if (text.IsEmpty()) return text;
    // A language without the key (or none yet) leaves the English text.
    const CWideString translated = TranslateString(text.GetNarrowText(), 0);
    return translated.IsEmpty() ? text : translated;
}

CWideString GuiText(const char16_t* section, const char16_t* key) {
    return GuiText(section, Wide(key));
}

GuiRoot* Root() {
    return GetGuiRoot();
}

// Neither a demonstration of the route plays nor one waits paused.
bool NoDemonstration(MapBrowsingEngines& engines) {
    const int32_t state = engines.DemoState();
    return state != DemoState::kRunning && state != DemoState::kPaused;
}

// The hit row the details show: the list popup's selection while it is open, else the only hit.
int32_t DetailsRow() {
    GuiRoot* root = Root();
    QorWidget* list = root != nullptr ? root->FindDialog(Wide(kListPopup)) : nullptr;
    // Without the list popup the details were opened for a single hit, which is row 0. An open
    // list that lacks its rows widget gives -1, and OnShowPopupPOIDetails then fills in no place.
    if (list == nullptr) return 0;
    QorWidget* rows = Child(list, u"PoiResultsList");
    return rows != nullptr ? rows->GetSelectedIndex() : -1;
}

// The place the map's report last found under a finger, for the notification that follows it.
struct PlaceTap {
    int32_t x = 0;
    int32_t y = 0;
    bool pending = false;
};
// Holds one tap: a newer place report overwrites an older one that has not been taken yet.
// OnMapReport sets pending and OnPlaceTapped clears it, so a notification without a fresh report
// does nothing.
PlaceTap g_tap;

int OnMapReport(void*, const MapInteractionReport& report) {
    // The point is stored before the report is passed on, so it is already there if the forwarding
    // leads to the notification.
    if (report.code == kMapReportPlace) g_tap = PlaceTap{report.x, report.y, true};
    // Every report goes on to the map widget's callback, as it does without this watch.
    return Map_ReportMouse(report.code, static_cast<const int32_t*>(report.data));
}

int32_t OnPlaceTapped(uint32_t, CEventPayload*) {
    if (!g_tap.pending) return 0;
    // The tap is copied and cleared before any popup opens, so a notification arriving meanwhile
    // cannot open it twice. It is also cleared when popups are switched off, which keeps an old
    // tap from showing up later.
    const PlaceTap tap = g_tap;
    g_tap.pending = false;
    ConfigStore* store = GetConfigStore();
    // Without a settings store the popups count as enabled; with one, only a stored 0 turns them
    // off.
    const bool popups = store == nullptr || store->GetInt("Mouse", "EnableMousePopups") != 0;
    if (popups) ShowPoiPopupAt(tap.x, tap.y);
    return 0;
}

} // namespace

// ---- places on the map ----

void ShowPoiPopupAt(int32_t x, int32_t y) {
    // This call also refills the session's list of hits, which the popups read by row, so it has
    // to come before either of them is shown. With 1 hit the details open at once, with 3 the list
    // does.
    const int32_t hits = GetMapBrowsingEngines().CollectPlacesAt(x, y);
    if (hits <= 0) return;
    if (hits == 1) {
        ShowPoiDetailsPopup();
        return;
    }
    if (GuiRoot* root = Root()) root->ShowDialog(Wide(kListPopup), true);
}

void ShowPoiDetailsPopup() {
    GuiRoot* root = Root();
    if (root == nullptr) return;
    CWideString name = Wide(kDetailsPopup);
    if (GetMapBrowsingEngines().ViewState() == MapBrowsing::kMapViewerState)
        name = CWideString::ConcatText(kMapViewerPrefix, name);
    root->ShowDialog(name, true);
}

int32_t OnClickPOIToolTipDlgListbox(QorWidget*, QorWidget* dialog) {
    QorWidget* rows = Child(dialog, u"PoiResultsList");
    const int32_t row = rows != nullptr ? rows->GetSelectedIndex() : -1;
    if (row < 0) return row;
    // The details open while the list is still there, because DetailsRow reads the selected row
    // from the open list popup. Closed first, the list would be gone and row 0 would be taken
    // whatever the user chose.
    ShowPoiDetailsPopup();
    if (dialog != nullptr) dialog->Close(1, kClosed);
    return 0;
}

int32_t OnShowPopupPOIDetails(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    // Set before the early returns below, so the button's state is right even when no place can be
    // shown.
    Disable(Child(dialog, u"AddStop"), !(engines.CanAddStop() && NoDemonstration(engines)));
    PoiSearchSession* session = engines.PoiSession();
    const int32_t row = DetailsRow();
    // The sign is tested before the cast, since -1 as unsigned would be a huge index. Row 0 with
    // an empty hit list is refused too, as 0 >= 0.
    if (session == nullptr || row < 0 || uint32_t(row) >= session->TappedPOIs().Count()) return 0;
    const POINamedRecord* hit = session->TappedPOIs().GetAt(uint32_t(row));
    if (hit == nullptr) return 0;
    // Recent destinations, category 2005, show a common label from the UI texts in place of the
    // record's own name.
    const CWideString name = hit->typeCode == MapBrowsing::kRecentDestinationCategory
                                 ? GetGuiDataString(Wide(u"text"), Wide(u"RecentDestination"))
                                 : FromUtf8(hit->Name());
    SetText(dialog, u"PoiName", name);
    if (QorWidget* icon = Child(dialog, u"PoiIcon")) icon->SetBackground(engines.CategoryIcon(hit->typeCode));
    // The hit row carries only the basics; a full record is built from its place index and set id,
    // the two values LoadPlace needs to find the rest.
    POIRecord* record = new POIRecord(hit->poiIndex, hit->setId);
    if (record == nullptr) return 0;
    record->ClearFields();
    if (!engines.LoadPlace(record)) {
        // A place no set holds any more keeps what the hit list knew of it.
        record->typeCode = hit->typeCode;
        record->x = hit->x;
        record->y = hit->y;
        record->SetName(hit->Name(), -1);
    }
    // From here on Call, more details, Add and OK work on this place through the session. It is
    // set after the load, so the record handed over has its phone and detail fields where the set
    // supplies them.
    session->SetSelectedPOI(*record);
    const char* phone = record->GetField(kPhoneField);
    // Call needs both a non-empty number and a phone to dial with; the number is read while the
    // record still exists.
    Disable(Child(dialog, u"Call"), phone == nullptr || phone[0] == 0 || !engines.PhoneAvailable());
    SetText(dialog, u"PoiDetails", record->Describe(false, true, true));
    delete record;
    return 0;
}

// Turns the selected place into a stop, hands it to the wizard manager and shows it on the map.
// The copy has to precede PreviewWizardStop, which takes no stop and works from the wizard's.
int32_t AddCurrentPOIToTrip(QorWidget*, QorWidget*) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    StopRecord stop;
    ResetStopRecord(&stop);
    PoiSearchSession* session = engines.PoiSession();
    if (session != nullptr && session->SelectedPOI() != nullptr) engines.MakeStop(*session->SelectedPOI(), &stop);
    if (WizMgr* wizards = WizMgr::Instance()) StopRecord_Copy(&wizards->Stop, &stop);
    engines.PreviewWizardStop();
    GuiRoot* root = Root();
    QorWidget* pick = root != nullptr ? root->FindDialog(Wide(kPickOnMapDialog)) : nullptr;
    // The pick dialog is closed only if it is visible.
    if (pick != nullptr && pick->TestState(WidgetState::kVisible, true)) pick->Close(1, kClosed);
    return 0;
}

int32_t OnClickMapPopupAddStop(QorWidget*, QorWidget*) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    GuiRoot* root = Root();
    // The place search's details page ends its wizard: the picked location replaces its place.
    if (root != nullptr && root->FindDialog(Wide(kPoiWizardDetails)) != nullptr) wizards->Cancel();
    StopRecord stop;
    // A failed pick leaves the wizard's stop as it was and previews nothing. The stop needs no
    // reset here, because PickStop resets it before filling it and it is not read after a failure.
    if (!engines.PickStop(&stop, true)) return 0;
    StopRecord_Copy(&wizards->Stop, &stop);
    engines.PreviewWizardStop();
    return 0;
}

int32_t OnClickPOIToolTipDetailsCall(QorWidget*, QorWidget*) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    PoiSearchSession* session = engines.PoiSession();
    const POIRecord* place = session != nullptr ? session->SelectedPOI() : nullptr;
    if (place != nullptr) engines.PlaceCall(FromUtf8(place->GetField(kPhoneField)));
    return 0;
}

int32_t OnShowPOIMoreDetails(QorWidget*, QorWidget* dialog) {
    PoiSearchSession* session = GetMapBrowsingEngines().PoiSession();
    const POIRecord* place = session != nullptr ? session->SelectedPOI() : nullptr;
    if (place != nullptr) SetText(dialog, u"Details", FromUtf8(place->GetField(kMoreDetailsField)));
    return 0;
}

int32_t OnClickPopupPOIDetailsOK(QorWidget*, QorWidget*) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    // Outside the pick-stop mode OK merely dismisses the popup, so there is nothing to hand on.
    if (!engines.PickStopMode()) return 0;
    // On a map dialog the tapped place is the pick: the wizard takes it as the cross hairs' location.
    PoiSearchSession* session = engines.PoiSession();
    StopRecord stop;
    // The reset gives the zero test below a defined value when no place is selected: with both
    // coordinates 0 the pick falls back to PickOnMapOk, otherwise the place's own stop is taken.
    ResetStopRecord(&stop);
    if (session != nullptr && session->SelectedPOI() != nullptr) engines.MakeStop(*session->SelectedPOI(), &stop);
    // The button's own close takes the popup away afterwards.
    if (stop.Longitude == 0 && stop.Latitude == 0) return PickOnMapOk(nullptr, nullptr);
    TakePickedStop(stop);
    return 0;
}

// ---- picked location and warnings ----

CWideString PickedLocationLabel(const StopRecord& stop) {
    // A stop with the city "Dover" and the state "NH" but no address or zip gives "Dover, NH": the
    // separator is added only once the label has text, so skipped parts leave no stray comma.
    CWideString label;
    for (const char16_t* part : {stop.Address, stop.City, stop.State, stop.Zip}) {
        if (part[0] == 0) continue;
        if (!label.IsEmpty()) label.Append(u", ");
        label.Append(part);
    }
    if (!label.IsEmpty() || stop.Latitude == 0 || stop.Longitude == 0) return label;
    char latitude[MapBrowsing::kDegreeChars + 1] = {};
    char longitude[MapBrowsing::kDegreeChars + 1] = {};
    // Coordinates are whole millionths of a degree: 43070000 prints as "43.070000" and -70760000
    // as "-70.760000", joined to "43.070000, -70.760000". The division is done in double to keep
    // the decimals, and snprintf cuts at the buffer's size.
    std::snprintf(latitude, sizeof latitude, "%f", double(stop.Latitude) / MapBrowsing::kMicroDegrees);
    std::snprintf(longitude, sizeof longitude, "%f", double(stop.Longitude) / MapBrowsing::kMicroDegrees);
    label.AssignNarrow(latitude);
    label.Append(u", ");
    CWideString second;
    second.AssignNarrow(longitude);
    label.Append(second);
    return label;
}

int32_t OnShowPopupPickOnMap(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    if (QorWidget* location = Child(dialog, u"PickMap_Location")) {
        StopRecord stop;
        ResetStopRecord(&stop);
        // The result can be ignored: the stop was reset just before, so a pick that fails early
        // leaves a blank record to label.
        engines.PickStop(&stop, true);
        location->SetText(PickedLocationLabel(stop));
    }
    // Stricter than the details popup: here a demonstration state other than kNone disables the
    // button, not just running or paused.
    Disable(Child(dialog, u"PickMap_AddStop"), !(engines.CanAddStop() && engines.DemoState() == DemoState::kNone));
    return 0;
}

int32_t OnShowWarningsPopup(QorWidget*, QorWidget* dialog) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    // The sound comes first and does not depend on the warning having a name or a text.
    engines.PlaySound(kRestrictedSound);
    const CWideString text = GuiText(u"text", engines.LastWarningName());
    // Without a warning's name the popup keeps its declared notice, and says nothing.
    if (text.IsEmpty()) return 0;
    engines.Say(text);
    SetText(dialog, u"MsgDescription", text);
    return 0;
}

CWideString RouteWarningText(int32_t vehicleType, bool walkingTooFast) {
    // Type 8 with walkingTooFast gives the speed warning; type 7 without it gives the cycling
    // distance warning. A type such as 1 gives empty text, which the popup's handler then writes
    // as it is.
    const bool slow = vehicleType == MapBrowsing::kVehicleBicycle || vehicleType == MapBrowsing::kVehicleWalking;
    if (!slow) return CWideString();
    if (walkingTooFast) return GuiText(u"text", u"walkmodespeedwarning");
    return GuiText(u"text", vehicleType == MapBrowsing::kVehicleBicycle ? u"bikemodedistwarning"
                                                                         : u"walkmodedistwarning");
}

int32_t OnShowRouteWarningPopup(QorWidget*, QorWidget* dialog) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    SetText(dialog, u"MsgDescription", RouteWarningText(engines.VehicleType(), engines.WalkingTooFast()));
    return 0;
}

// ---- registration ----

namespace {

struct NamedFunction {
    const char16_t* name;
    UIFunction function;
};

// The names are the keys under which the root finds the handlers, so a name changed here must
// change wherever the UI refers to it. Handlers defined elsewhere, such as PickOnMapOk, are bound
// here as well.
constexpr NamedFunction kMapBrowsingFunctions[] = {
    {u"OnClickPOIToolTipDlgListbox", &OnClickPOIToolTipDlgListbox},
    {u"OnShowPopupPOIDetails", &OnShowPopupPOIDetails},
    {u"AddCurrentPOIToTrip", &AddCurrentPOIToTrip},
    {u"OnClickMapPopupAddStop", &OnClickMapPopupAddStop},
    {u"OnClickPOIToolTipDetailsCall", &OnClickPOIToolTipDetailsCall},
    {u"OnShowPOIMoreDetails", &OnShowPOIMoreDetails},
    {u"OnClickPopupPOIDetailsOK", &OnClickPopupPOIDetailsOK},
    {u"OnShowPopupPickOnMap", &OnShowPopupPickOnMap},
    {u"OnShowWarningsPopup", &OnShowWarningsPopup},
    {u"OnShowRouteWarningPopup", &OnShowRouteWarningPopup},
    {u"OnLoadPickOnMapDlg", &OnLoadPickOnMapDlg},
    {u"OnShowMapDlg", &OnShowMapDlg},
    {u"OnShowAddressWizPickOnMapDlg", &OnShowAddressWizPickOnMapDlg},
    {u"StartPickOnMapWizard", &StartPickOnMapWizard},
    {u"OnLoadPickOnMapStartLocation", &OnLoadPickOnMapStartLocation},
    {u"OnClickPickOnMapChangeLocation", &OnClickPickOnMapChangeLocation},
    {u"ChangePickOnMapLocation", &ChangePickOnMapLocation},
    {u"PickOnMapOk", &PickOnMapOk},
    {u"ReturnTrip", &ReturnTripHandler},
    {u"OnLoadSetupTraffic", &OnLoadSetupTraffic},
    {u"TripLoadEntrySelected", &TripLoadEntrySelected},
};

} // namespace

void BindMapBrowsingHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    for (const NamedFunction& f : kMapBrowsingFunctions)
        root->RegisterUIFunction(Wide(f.name), f.function);
    // This installs the half that stores taps; RegisterMapBrowsing installs the half that takes
    // them. Popups on a tap need both, and WatchPlaceTaps does nothing until the map module is
    // initialised.
    GetMapBrowsingEngines().WatchPlaceTaps(&OnMapReport);
}

void RegisterMapBrowsing() {
    SetAppEventEntry(MapBrowsing::kPlaceTappedEvent, &OnPlaceTapped);
}
