/*
 * Fills the wizard's stop from a shortcut, shows it on the confirmation page and acts on that
 * page's buttons. The handlers pass data to each other through the one WizMgr object: the
 * shortcuts set its Stop, DestSource or OtaMode, the page reads them back together with Purpose
 * and PoiCategory, and the Go and save buttons work on the same fields afterwards. DestSource
 * therefore has to be right before the page is shown, since both the icon and the save button
 * follow from it. Positions, favourites and stop lists are reached through RouteScreenEngines.
 */
#include "app_windows/driving/DestinationConfirm.h"

#include "app/WizMgr.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteScreenEngines.h"
#include "dqorutil/WideLiteral.h"
#include "stopmgr/StopList.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char16_t* kAddressGroup = u"AddressGroup";
constexpr const char16_t* kLabel = u"Label";
constexpr const char16_t* kAddress = u"Address";
constexpr const char16_t* kIcon = u"Icon";
constexpr const char16_t* kButtonGroup = u"WizBtns";
constexpr const char16_t* kShowRoute = u"ShowRoute";
constexpr const char16_t* kSaveFavourite = u"SaveFavorite";
constexpr const char16_t* kSaveFavouriteCheck = u"SaveFavoriteCheck";
constexpr const char16_t* kSavedIcon = u"icon_ok";
constexpr const char16_t* kNotSavedIcon = u"icon_close";
constexpr const char16_t* kNamelessKey = u"confirm_address";

using wideliteral::Wide;

// A null parent gives null, so a handler may pass on the page it was given without testing it
// first.
QorWidget* Find(QorWidget* parent, const char16_t* name) {
    return parent != nullptr ? parent->FindChild(Wide(name), true) : nullptr;
}

// The favourite of that code confirmed, or the wizard that lets the user choose the place first.
int32_t AddFavouritePlace(uint8_t code, int32_t kind, const char16_t* chooser) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    StopRecord favourite;
    ResetStopRecord(&favourite);
    // With the home favourite found, DestSource becomes 1 and the confirmation wizard opens on
    // that stop. Otherwise the chooser wizard opens with no stop, and OtaMode goes to 0 so that a
    // later save lands in StopList::kFavorites.
    if (GetRouteScreenEngines().FindFavourite(code, &favourite)) {
        wizards->DestSource = kind;
        wizards->Reset(&favourite);
        wizards->StartWizard_Internal(Wide(kConfirmDestinationWizard), false, false);
    } else {
        wizards->OtaMode = 0;
        wizards->Reset(nullptr);
        wizards->StartWizard_Internal(Wide(chooser), false, false);
    }
    return 0;
}

} // namespace

// The category matters for kPlace alone. kAddress has no case of its own: it takes the flag of the
// default branch, as does a number outside the listed kinds.
CWideString DestinationIcon(int32_t kind, uint16_t category) {
    switch (kind) {
    case DestinationKind::kHome:
        return Wide(u"favorite_home");
    case DestinationKind::kWork:
        return Wide(u"favorite_work");
    case DestinationKind::kPlace:
        return GetRouteScreenEngines().CategoryIcon(category);
    case DestinationKind::kContact:
        return Wide(u"destination_contact");
    case DestinationKind::kFavourite:
        return Wide(u"favorite_favorite");
    case DestinationKind::kRecent:
        return Wide(u"cat_poi_recent_2d");
    case DestinationKind::kPhoto:
        return Wide(u"photo_location");
    default:
        return Wide(u"flag_destination");
    }
}

// The position is snapped into a local record and copied to the wizard only after both engine
// calls succeeded, so a failure leaves the wizard's earlier stop as it was.
int32_t AddCurrentLocation(QorWidget*, QorWidget*) {
    RouteScreenEngines& engines = GetRouteScreenEngines();
    int32_t longitude = 0;
    int32_t latitude = 0;
    if (!engines.CurrentPosition(&longitude, &latitude)) return 0;
    StopRecord here;
    ResetStopRecord(&here);
    if (!engines.SnapAndNameStreet(longitude, latitude, &here)) return 0;
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    StopRecord_Copy(&wizards->Stop, &here);
    // GoToWizardStop is handed no stop, so the wizard's Stop has to be filled before this call.
    engines.GoToWizardStop(false, false);
    return 0;
}

int32_t AddHome(QorWidget*, QorWidget*) {
    return AddFavouritePlace(kStopCodeHome, DestinationKind::kHome, kHomeWizard);
}

int32_t AddWork(QorWidget*, QorWidget*) {
    return AddFavouritePlace(kStopCodeWork, DestinationKind::kWork, kWorkWizard);
}

int32_t OnShowDestinationConfirm(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr || page == nullptr) return 0;
    if (wizards->Purpose != WizardPurpose::kDrive) {
        // Chosen for something other than driving: the wizard goes straight on past this page.
        page->Close(0, 0);
        wizards->SetSkip(true);
        return 0;
    }
    if (QorWidget* group = Find(page, kAddressGroup)) {
        if (QorWidget* label = Find(group, kLabel)) {
            CWideString name;
            name.Assign(wizards->Stop.Name);
            // A stop without a name still gets a heading: the interface text stored under
            // "confirm_address".
            label->SetText(name.IsEmpty() ? GetGuiDataString(Wide(u"text"), Wide(kNamelessKey)) : name);
        }
        if (QorWidget* address = Find(group, kAddress))
            address->SetText(GetRouteScreenEngines().DescribeStop(wizards->Stop));
        if (QorWidget* icon = Find(group, kIcon))
            icon->SetIcon(DestinationIcon(wizards->DestSource, wizards->PoiCategory), 0);
    }
    if (QorWidget* buttons = Find(page, kButtonGroup))
        if (QorWidget* showRoute = Find(buttons, kShowRoute)) {
            const NavScreenController* controller = NavScreenController::Get();
            // Without a controller the screen does not count as the map viewer, so the button
            // stays visible; it is hidden in the MapViewer state alone.
            const bool viewer =
                controller != nullptr && controller->ViewState() == int32_t(NavViewState::MapViewer);
            showRoute->SetState(WidgetState::kVisible, !viewer);
        }
    if (QorWidget* save = Find(page, kSaveFavourite)) {
        const int32_t kind = wizards->DestSource;
        // These three kinds came out of the favourites, so saving them again is blocked. A place
        // (3) or a recent destination (6) leaves the button enabled.
        save->SetState(WidgetState::kDisabled, kind == DestinationKind::kHome ||
                                                   kind == DestinationKind::kWork ||
                                                   kind == DestinationKind::kFavourite);
    }
    return 0;
}

int32_t OnStartWizMgrAddress(QorWidget*, QorWidget*) {
    // Without this a kind would carry over: after Home (1), an address entered next would show the
    // home icon and a disabled save button.
    if (WizMgr* wizards = WizMgr::Instance()) wizards->DestSource = DestinationKind::kAddress;
    return 0;
}

int32_t OnClickSetAsFavorite(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    RouteScreenEngines& engines = GetRouteScreenEngines();
    // Over the air the favourites are the service's, newest first.
    const bool overTheAir = wizards->OtaMode == 1;
    const int32_t list = overTheAir ? StopList::kDavodFavorites : StopList::kFavorites;
    const int32_t position = engines.AddToStopList(list, wizards->Stop, overTheAir);
    // Position 0 and up shows the saved icon, but the code is set from position 1 up; a negative
    // position means nothing was added and shows icon_close.
    if (position > 0) engines.SetStopListCode(list, position, kStopCodeOrdinary);
    if (QorWidget* check = Find(page, kSaveFavouriteCheck)) {
        check->SetIcon(Wide(position >= 0 ? kSavedIcon : kNotSavedIcon), 0);
        check->SetState(WidgetState::kVisible, true);
    }
    return 0;
}

int32_t OnClickConfirmDestGo(QorWidget*, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    // Go drives at once; the route preview is the "ShowRoute" button's.
    wizards->PreviewOnAdd = 0;
    // PreviewOnAdd is cleared before this and before Next, so whatever these calls run already
    // finds it at 0.
    GetRouteScreenEngines().AddActiveRouteToMap();
    wizards->Next(1);
    return 0;
}
