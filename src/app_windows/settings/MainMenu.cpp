/*
 * Prepares the main, destination and coordinates menus each time they are shown, disabling, hiding
 * or removing items that make no sense at the moment. The handlers take engine state through one
 * replaceable facts object, whose methods answer with a harmless default when an engine is not
 * running. Stored settings are read directly. Order matters in the handlers: disabling an item
 * with a false condition enables it again, so restrictions that must win are applied last.
 */
#include "app_windows/settings/MainMenu.h"

#include <string_view>

#include "app/WizMgr.h"
#include "app_windows/driving/DrivingKeys.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/settings/MenuPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "data/DataVersion.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "LiveMsg/MessengerPort.h"
#include "dqorutil/WideLiteral.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "msg/SdkCore.h"
#include "poi/POIModule.h"
#include "poi/POISetManager.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

using namespace WidgetState;

namespace {

constexpr const char* kApplicationSection = "Application";
constexpr const char* kUserSection = "User Settings";
constexpr const char* kAccessSection = "Access";
constexpr const char* kReturnTripSection = "Return Trip";
// Application\ButtonStateHide and ButtonStateQuit.
constexpr int32_t kButtonNormal = 0;
// The two settings are independent: each button has its own state, but hiding both takes a
// separate path that hides the menu items instead.
constexpr int32_t kButtonDisabled = 1;
constexpr int32_t kButtonHidden = 2;
constexpr int32_t kOptionVehicleType = 1;
constexpr int32_t kVehicleBicycle = 7;
constexpr int32_t kVehicleWalking = 8;
constexpr int32_t kPurposeNone = 0;
constexpr int32_t kPurposeAddingFavorite = 2;
// The one flag value that locks the menu for a connected SDK client; every other value leaves the
// normal menu.
constexpr int32_t kSdkMenuKept = 0;
constexpr const char16_t* kHideItem = u"hide_trovela";
constexpr const char16_t* kManagePlacesDialog = u"menu_manage_pois";

// Used whenever no replacement is set. The replacement is only pointed to, not owned, so it must
// outlive its use or be reset with null.
MenuFacts g_engineFacts;
MenuFacts* g_facts = nullptr;

// Zero stands for both a missing store and a stored zero. For the access limits this means no
// store, no limits, since LimitMenuAccess is read first.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

using wideliteral::Wide;

QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

// Works both ways: off = false clears the disabled state, even one set by an earlier step. A null
// item is ignored, so lookups can be passed in directly.
void Disable(QorWidget* item, bool off) {
    if (item != nullptr) item->SetState(kDisabled, off);
}

void Show(QorWidget* item, bool on) {
    if (item != nullptr) item->SetState(kVisible, on);
}

// A substring match, so "my_hide_trovela_2" counts as a hide item too.
bool NameHolds(const CWideString& name, const char16_t* part) {
    const std::u16string_view whole(name.GetBuffer() != nullptr ? name.GetBuffer() : u"", name.GetLength());
    return whole.find(std::u16string_view(part)) != std::u16string_view::npos;
}

// The SDK client keeps the menu: everything but the hide items goes out of reach.
void LockForSdkClient(QorWidget* page) {
    // Walks the direct children of "mainmenu" only; quit_trovela is handled by name below,
    // wherever on the page it sits.
    if (QorWidget* menu = MenuItemOrLog(page, u"mainmenu")) {
        const uint32_t n = menu->GetChildCount();
        for (uint32_t i = 0; i < n; ++i)
            if (QorWidget* item = menu->Child(i); item != nullptr && !NameHolds(item->Name(), kHideItem))
                Disable(item, true);
    }
    Disable(MenuItemOrLog(page, u"quit_trovela"), true);
}

void UpdateMuteItem(QorWidget* page, bool muted) {
    ShowMuteState(Find(page, u"mute"), muted);
}

void RemoveItem(QorWidget* item) {
    if (item != nullptr) item->Remove();
}

} // namespace

// ---- the engines ----

bool MenuFacts::SdkServerConnected() {
    // The core is asked only while it runs: asking starts it.
    if (!SdkCore::Instance().IsInitialised()) return false;
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger != nullptr && messenger->HasServerConnection();
}

// With the core not running the answer is 1, which differs from kSdkMenuKept and so never locks
// the menu.
int32_t MenuFacts::SdkMenuFlag() {
    return SdkCore::Instance().IsInitialised() ? int32_t(SdkCore::MenuFlag()) : 1;
}

// 0 stands for no trip; being neither 7 nor 8, it leaves the detour item enabled.
int32_t MenuFacts::CurrentTripVehicle() {
    // Engines are asked only when running: asking starts them.
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    CTrip* trip = trips != nullptr ? trips->GetTrip(TripManager::kCurrentTrip) : nullptr;
    return trip != nullptr ? trip->GetOption(kOptionVehicleType) : 0;
}

// Checks the trip being guided, not the current one. Without a GPS manager the id is kNoTrip and
// no lookup is made.
bool MenuFacts::GuidedTripHasStops() {
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    const int32_t guided = gps != nullptr ? gps->TripId() : TripManager::kNoTrip;
    CTrip* trip = trips != nullptr && guided != TripManager::kNoTrip ? trips->GetTrip(guided) : nullptr;
    return trip != nullptr && trip->GetStopCount() > 0;
}

bool MenuFacts::RouteDemoActive() {
    return IsRouteDemoActive();
}

bool MenuFacts::SpeechMuted() {
    return Speech::Instance().muted.load();
}

bool MenuFacts::HasLastFix() {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return false;
    LastFix* last = gps.GetLastFix();
    return last != nullptr && last->Get(nullptr, nullptr) != 0;
}

bool MenuFacts::PositionKnown() {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return false;
    int32_t lon = 0, lat = 0;
    return gps.GetPositionOrLast(&lon, &lat, nullptr, 1) != 0;
}

// A missing guidance module, state or position gives 0.0, which reads as standing still, so the
// in-motion limits stay off.
double MenuFacts::CurrentSpeedMph() {
    if (!GuidanceModule::Instance().IsInitialised()) return 0.0;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* latest = state != nullptr ? state->GetLatestPosition() : nullptr;
    return latest != nullptr ? latest->speed : 0.0;
}

// The threshold for the comparison with CurrentSpeedMph; without a guidance state the vehicle
// minimum serves.
double MenuFacts::MovingSpeedMph() {
    const GuidanceState* state = GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
    return state != nullptr ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
}

// Reads the fix status the driving screen displays. With no such screen it is 0, and the in-motion
// limits are then skipped.
int32_t MenuFacts::DrivingFixStatus() {
    NavDlg* driving = NavDlg::GetInstance();
    return driving != nullptr ? driving->Display().fixQuality : 0;
}

int32_t MenuFacts::SearchablePlaces() {
    // The module starts on first use: nothing may have searched places before the menu asks.
    POISetManager* places = POISetManager_Get();
    return places != nullptr ? places->CountPOIs() : 0;
}

bool MenuFacts::HasLastKnownPosition() {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return false;
    int32_t lon = 0, lat = 0;
    return gps.GetLastKnownPosition(&lon, &lat, nullptr) != 0;
}

int32_t MenuFacts::CurrentFixKind() {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return 0;
    GpsQuality quality{};
    gps.GetFixQuality(&quality);
    return quality.fixKind;
}

// Without region tables the data counts as North American, so the coordinates menu drops its grid
// item in that case too.
int32_t MenuFacts::DataRegion() {
    region::RegionTables* tables = GetRegionTables();
    return tables != nullptr ? tables->currentRegion.load() : region::kRegionNorthAmerica;
}

int32_t MenuFacts::MapDataVendor() {
    DataVersionInfo version;
    DataVersion::GetCurrent(version);
    return VendorCodeToEnum(version.parts[DataVersionInfo::kVendor]);
}

// Asks for the category list narrowed to one id and tests whether anything came back.
bool MenuFacts::HasPoiCategory(uint16_t id, int32_t typeMask) {
    POISetManager* places = POISetManager_Get();
    if (places == nullptr) return false;
    CDynArray<uint16_t> ids{8};
    places->CollectCategoryIds(typeMask, ids, id);
    return ids.Count() > 0;
}

int32_t MenuFacts::ProgramLanguage() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : -1;
}

// True only when a time zone service exists and says no; a missing service is not reported as
// unsupported.
bool MenuFacts::TimeZonesUnsupported() {
    CTimeZoneService* zones = GetTimeZoneService();
    return zones != nullptr && !zones->IsSupported();
}

// Null returns to the engine-backed facts.
void SetMenuFacts(MenuFacts* facts) {
    g_facts = facts;
}

MenuFacts& GetMenuFacts() {
    return g_facts != nullptr ? *g_facts : g_engineFacts;
}

// Peeks at the controller, so asking does not create one; no controller means no demonstration.
bool IsRouteDemoActive() {
    NavScreenController* controller = NavScreenController::Peek();
    return controller != nullptr && controller->IsDemonstrationActive();
}

// ---- the main menu ----

QorWidget* MenuItemOrLog(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    if (QorWidget* item = Find(page, name)) return item;
    // Logs the missing name; what it stands in (the root pane) is not the item.
    page->GetChildByName(Wide(name), true);
    return nullptr;
}

// When both settings are normal the page is left untouched, so any state set elsewhere survives.
// With hide 1 and quit 2, the hide button is visible but disabled, and the quit button is hidden
// and not disabled.
void UpdateQuitHideButtons(QorWidget* page) {
    const int32_t hide = Setting(kApplicationSection, "ButtonStateHide");
    const int32_t quit = Setting(kApplicationSection, "ButtonStateQuit");
    if (hide == kButtonNormal && quit == kButtonNormal) return;
    QorWidget* hideButton = MenuItemOrLog(page, u"hide_button");
    QorWidget* quitButton = MenuItemOrLog(page, u"quit_button");
    Disable(hideButton, hide == kButtonDisabled);
    Disable(quitButton, quit == kButtonDisabled);
    // Both hidden: the two whole menu items go, so the buttons themselves need no change.
    if (hide == kButtonHidden && quit == kButtonHidden) {
        Show(MenuItemOrLog(page, kHideItem), false);
        Show(MenuItemOrLog(page, u"quit_trovela"), false);
        return;
    }
    Show(hideButton, hide != kButtonHidden);
    Show(quitButton, quit != kButtonHidden);
}

// A nearby search needs a place to search around, hence the last fix; it is also closed during a
// route demonstration. Shared by the main and destination menus.
void UpdateNearbyPoiItem(QorWidget* page, bool demoActive) {
    Disable(Find(page, u"AddStopNearbyPoi"), !GetMenuFacts().HasLastFix() || demoActive);
}

// Each Access key set to 0 withdraws its item; nonzero allows it. Must run after the other steps,
// since their Disable calls could otherwise enable an item again.
void ApplyMenuAccessLimits(QorWidget* page) {
    if (Setting(kUserSection, "LimitMenuAccess") == 0) return;
    // The limits only take away: what the steps before left disabled stays so.
    if (Setting(kAccessSection, "Planning") == 0) Disable(MenuItemOrLog(page, u"plan_trip"), true);
    if (Setting(kAccessSection, "Exit") == 0) Disable(MenuItemOrLog(page, u"quit_trovela"), true);
    // A nonzero value permits use while driving, which ends the work before any speed is read.
    if (Setting(kAccessSection, "InMotion") != 0) return;
    MenuFacts& facts = GetMenuFacts();
    // A speed that is no number is no movement.
    const bool moving = facts.CurrentSpeedMph() > facts.MovingSpeedMph();
    // Both are needed: a speed strictly above the threshold and a positive fix status. With a
    // threshold of 5, a speed of 5 is not moving and 5.1 is.
    if (!moving || facts.DrivingFixStatus() <= 0) return;
    for (const char16_t* name :
         {u"pick_destination", u"AddStopNearbyPoi", u"driving_views", u"LargeButtons_more"})
        Disable(MenuItemOrLog(page, name), true);
}

// The button settings apply in every case, but a connected SDK client that keeps the menu ends the
// handler right after the lock, so no later step can enable an item again.
int32_t OnShowMainMenu(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    UpdateQuitHideButtons(page);
    MenuFacts& facts = GetMenuFacts();
    if (facts.SdkServerConnected() && facts.SdkMenuFlag() == kSdkMenuKept) {
        LockForSdkClient(page);
        return 0;
    }
    const int32_t vehicle = facts.CurrentTripVehicle();
    // Detours are withheld for cycling (7) and walking (8) on the current trip; any other vehicle
    // type enables the item again.
    Disable(MenuItemOrLog(page, u"detour"), vehicle == kVehicleBicycle || vehicle == kVehicleWalking);
    const bool demo = facts.RouteDemoActive();
    // Needs a stop to delete and no demonstration running.
    Disable(Find(page, u"delete_next_stop"), demo || !facts.GuidedTripHasStops());
    for (const char16_t* name : {u"pick_destination", u"MyPlaces", u"plan_trip"})
        Disable(Find(page, name), demo);
    UpdateMuteItem(page, facts.SpeechMuted());
    // The trip planner's menu comes with its screens: until its function is there the item is not offered.
    if (QorWidget* plan = Find(page, u"plan_trip");
        plan != nullptr && (plan->OnClickFunction() == nullptr || plan->OnClickFunction() == &UINoOperation))
        RemoveItem(plan);
    // Downloads and the data region are the settings menu's.
    RemoveItem(Find(page, u"DataDownload"));
    RemoveItem(Find(page, u"dataregion"));
    UpdateNearbyPoiItem(page, demo);
    UpdateMenuPage(source, page);
    // Set after UpdateMenuPage and before the access limits, which keep the last word.
    Disable(Find(page, u"CurrentLocation"), !facts.PositionKnown() || demo);
    ApplyMenuAccessLimits(page);
    return 0;
}

// ---- the destination menus ----

int32_t OnShowMenuDestination(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    MenuFacts& facts = GetMenuFacts();
    UpdateNearbyPoiItem(page, facts.RouteDemoActive());
    WizMgr* wizards = WizMgr::Instance();
    // While a favourite is being added, picking from the user's places or entering coordinates is
    // closed; with no wizard manager both stay open.
    const bool addingFavorite = wizards != nullptr && wizards->Purpose == kPurposeAddingFavorite;
    Disable(Find(page, u"MyPlaces"), addingFavorite);
    Disable(Find(page, u"Coordinates"), addingFavorite);
    Disable(Find(page, u"AddStopPOISearch"), facts.SearchablePlaces() <= 0);
    // Either coordinate being nonzero marks a stored point, so one lying exactly on the equator or
    // the zero meridian still counts, while 0 and 0 together mean none. The item also needs a last
    // known position.
    const bool returnPoint =
        Setting(kReturnTripSection, "Lat") != 0 || Setting(kReturnTripSection, "Lon") != 0;
    Disable(Find(page, u"ReturnTrip"), !(returnPoint && facts.HasLastKnownPosition()));
    UpdateMenuPage(source, page);
    return 0;
}

int32_t OnShowMenuDestinationWithCurLoc(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    GuiRoot* root = GetGuiRoot();
    // The open manage-places dialog is the sign that this menu was reached from it.
    if (root != nullptr && root->FindDialog(Wide(kManagePlacesDialog)) != nullptr) {
        // A place for the user's own set: searches and the user's places are no source of one.
        RemoveItem(MenuItemOrLog(page, u"AddStopPOISearch"));
        RemoveItem(MenuItemOrLog(page, u"MyPlaces"));
    }
    // The shared handler runs after the removals; its lookups of the removed items then find
    // nothing, and Disable ignores null.
    OnShowMenuDestination(source, page);
    // Judged by the present fix kind, where the main menu accepts any position it can obtain.
    Disable(MenuItemOrLog(page, u"CurrentLocation"), GetMenuFacts().CurrentFixKind() <= 0);
    return 0;
}

int32_t OnShowMenuCoordinates(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    if (GetMenuFacts().DataRegion() == region::kRegionNorthAmerica) {
        // The grid references are Britain's: there is no use for them on a North American map.
        if (QorWidget* grid = Find(page, u"OSGrid")) {
            // The parent is fetched while the item is still attached, then marked for layout
            // because its content has changed.
            QorWidget* parent = grid->Parent();
            grid->Remove();
            if (parent != nullptr) {
                parent->SetRectFromRect(parent->GetRect());
                parent->SetState(kNeedsLayout, true);
            }
        }
    }
    UpdateMenuPage(source, page);
    return 0;
}

// Clears the wizard's purpose; otherwise the next destination menu would still disable MyPlaces
// and Coordinates.
int32_t CancelAddingNewFavorite(QorWidget*, QorWidget*) {
    if (WizMgr* wizards = WizMgr::Instance()) wizards->Purpose = kPurposeNone;
    return 0;
}

namespace {

const UIFunctionEntry kMenuFunctions[] = {
    {u"CancelAddingNewFavorite", &CancelAddingNewFavorite},
    {u"OnShowMainMenu", &OnShowMainMenu},
    {u"OnShowMenuCoordinates", &OnShowMenuCoordinates},
    {u"OnShowMenuDestination", &OnShowMenuDestination},
    {u"OnShowMenuDestinationWithCurLoc", &OnShowMenuDestinationWithCurLoc},
};

} // namespace

// Hands out the static table of handler names, which stays valid for the whole run; a caller that
// passes null for the count simply does not get it.
const UIFunctionEntry* MenuFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kMenuFunctions / sizeof kMenuFunctions[0];
    return kMenuFunctions;
}
