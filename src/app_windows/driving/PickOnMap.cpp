// The map dialogs on which a destination is confirmed or picked, the pick-on-map wizard with its start
// page, the return trip and the small page handlers the screens share.
#include "app/WizMgr.h"
#include "app_windows/driving/MapBrowsing.h"
#include "app_windows/driving/MapBrowsingEngines.h"
#include "app_windows/driving/ViewControls.h"
#include "dqorutil/WideLiteral.h"
#include "stopmgr/StopTexts.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

// Handles the pages on which a place is picked or confirmed on a map, and starts the wizards
// around them. The handlers share the wizard manager's Stop: it is seeded from the position, shown
// by OnShowMapDlg, replaced by TakePickedStop and then carried to the next page. MapShownStop
// remembers which stop the map was last moved to. The start page turns the name of the clicked
// button into the fork to take.
constexpr const char16_t* kPickOnMapWizard = u"PickOnMap";
constexpr const char16_t* kPreviewWizard = u"PreviewRoute";
constexpr const char16_t* kChangeLocationFork = u"ChangeLocation";
constexpr const char16_t* kLastLocationButton = u"MapStartLastLocation";

// Pairs a button's widget name with the wizard fork it leads to. Both must match the names used in
// the interface data, or the click does nothing.
struct StartFork {
    const char16_t* button;
    const char16_t* fork;
};

constexpr StartFork kStartForks[] = {
    {kLastLocationButton, u"ByLastLocation"}, {u"MapStartCity", u"ByCity"},
    {u"MapStartAddress", u"ByAddress"},       {u"MapStartFavorite", u"ByFavorite"},
    {u"MapStartContact", u"ByContact"},       {u"MapStartPoi", u"ByPOI"},
};

// A null dialog gives null, and Disable accepts null too, so the two can be chained without checks
// for pages that lack a button.
QorWidget* Child(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(Wide(name), true) : nullptr;
}

void Disable(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, disabled);
}

} // namespace

// The stop is seeded whatever the purpose; only sending a location changes the text of the OK
// button.
int32_t OnLoadPickOnMapDlg(QorWidget*, QorWidget* dialog) {
    SeedWizardStopWithPosition();
    WizMgr* wizards = WizMgr::Instance();
    if (wizards != nullptr && wizards->Purpose == MapBrowsing::kSendLocationPurpose)
        if (QorWidget* ok = Child(dialog, u"OK")) ok->SetText(GetGuiDataString(Wide(u"text"), Wide(u"sendbuttontext")));
    return 0;
}

int32_t OnShowMapDlg(QorWidget*, QorWidget* dialog) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    // Taps on the dialog's map pick the location while it shows.
    engines.SetPickStopMode(true);
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    // Nothing chosen yet (the pick on map of the send-location choice): the map opens at the car, where
    // the pick can start, not wherever the map was last.
    StopRecord car;
    // MapShownStop is not updated on this path, so while the stop stays empty each showing of the
    // dialog moves the map to the car again.
    if (wizards->Stop.Longitude == 0 && wizards->Stop.Latitude == 0 && engines.VehicleStop(&car)) {
        engines.ZoomToStop(car, dialog);
        return 0;
    }
    // An equal stop means the map has already been moved there, so the view is left as it is.
    if (StopRecord_Compare(&wizards->Stop, &wizards->MapShownStop) == 0) return 0;
    // An empty position gets this far only when the vehicle's stop was not available either.
    if (wizards->Stop.Longitude == 0 && wizards->Stop.Latitude == 0) engines.GeocodeStop(&wizards->Stop);
    engines.ZoomToStop(wizards->Stop, dialog);
    // Copied after geocoding, so the remembered stop includes any coordinates that were filled in
    // and compares equal next time.
    StopRecord_Copy(&wizards->MapShownStop, &wizards->Stop);
    return 0;
}

int32_t OnShowAddressWizPickOnMapDlg(QorWidget* source, QorWidget* dialog) {
    // Called first because it moves the map to the stop; the zoom and the tooltip at the centre
    // rely on that.
    OnShowMapDlg(source, dialog);
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    engines.ZoomAboutCentre(MapBrowsing::kAddressMapZoom);
    QorWidget* map = Child(dialog, u"Map");
    WizMgr* wizards = WizMgr::Instance();
    if (map == nullptr || wizards == nullptr) return 0;
    // One character more than the text limit, for the terminating zero.
    char16_t text[MapBrowsing::kShortTextChars + 1] = {};
    StopRecord_GetShortText(&wizards->Stop, text, int32_t(MapBrowsing::kShortTextChars + 1));
    // The map's own points: its view starts at the widget's corner.
    const ShortRect rect = map->GetRect();
    // Half the width and height, without the widget's own offset: a map from 100 to 500 across
    // gets its tip at 200, not 300.
    engines.ShowToolTip((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2, Wide(text));
    return 0;
}

int32_t StartPickOnMapWizard(QorWidget*, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    wizards->Reset(nullptr);
    wizards->StartWizard_Internal(Wide(kPickOnMapWizard), false, false);
    return 0;
}

// Buttons whose source has nothing to offer are disabled: no last fix, or no places. Contacts stay
// available without a check.
int32_t OnLoadPickOnMapStartLocation(QorWidget*, QorWidget* dialog) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    Disable(Child(dialog, kLastLocationButton), !engines.HasLastFix());
    Disable(Child(dialog, u"MapStartPoi"), engines.PlaceCount() <= 0);
    Disable(Child(dialog, u"MapStartContact"), false);
    return 0;
}

int32_t OnClickPickOnMapChangeLocation(QorWidget*, QorWidget*) {
    if (WizMgr* wizards = WizMgr::Instance()) wizards->TakeFork(Wide(kChangeLocationFork), true);
    return 0;
}

// Returns null for a button that is not in the table; ChangePickOnMapLocation then stays on the
// page.
const char16_t* PickOnMapFork(const CWideString& button) {
    for (const StartFork& entry : kStartForks)
        if (button.EqualsText(entry.button)) return entry.fork;
    return nullptr;
}

int32_t ChangePickOnMapLocation(QorWidget* source, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (source == nullptr || wizards == nullptr) return 0;
    const char16_t* fork = PickOnMapFork(source->Name());
    if (fork == nullptr) return 0;
    // Only the last-location button fills the stop here, and it does so before the fork is taken
    // so that the next page finds it.
    if (source->Name().EqualsText(kLastLocationButton)) SeedWizardStopWithPosition();
    wizards->TakeFork(Wide(fork), true);
    return 0;
}

// The stop is stored before the wizard moves on, since the next page reads it from there.
void TakePickedStop(const StopRecord& stop) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return;
    StopRecord_Copy(&wizards->Stop, &stop);
    wizards->Next(1);
}

int32_t PickOnMapOk(QorWidget*, QorWidget*) {
    StopRecord stop;
    // Without a map there is no pick: the page stays.
    if (GetMapBrowsingEngines().PickStop(&stop, true)) TakePickedStop(stop);
    return 0;
}

int32_t ReturnTripHandler(QorWidget*, QorWidget*) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    // Only a result of 1 counts as success. On anything else the message is shown and the wizard
    // is neither reset nor started.
    if (engines.BuildReturnTrip() != 1) {
        engines.ShowMessage(GetGuiDataString(Wide(u"text"), Wide(u"ReturnTripFailed")));
        return 0;
    }
    if (WizMgr* wizards = WizMgr::Instance()) {
        wizards->Reset(nullptr);
        wizards->StartWizard_Internal(Wide(kPreviewWizard), false, false);
    }
    return 0;
}

// The page stays only for North American map data with flow traffic off. Otherwise it closes
// itself and tells the wizard to skip it.
int32_t OnLoadSetupTraffic(QorWidget*, QorWidget* dialog) {
    MapBrowsingEngines& engines = GetMapBrowsingEngines();
    if (engines.NorthAmericanMapData() && !engines.FlowTrafficEnabled()) return 0;
    if (dialog != nullptr) dialog->Close(0, 0);
    if (WizMgr* wizards = WizMgr::Instance()) wizards->SetSkip(true);
    return 0;
}

int32_t TripLoadEntrySelected(QorWidget* source, QorWidget* dialog) {
    QorWidget* open = Child(dialog, u"Open");
    QorWidget* erase = Child(dialog, u"Delete");
    // Both buttons must exist before either is changed. Without a selection they keep their
    // current state; they are not disabled here.
    if (source == nullptr || source->GetSelectedIndex() < 0 || open == nullptr || erase == nullptr) return 0;
    for (QorWidget* button : {open, erase}) {
        button->SetState(WidgetState::kDisabled, false);
        button->SetState(WidgetState::kNeedsRedraw, true);
    }
    return 0;
}
