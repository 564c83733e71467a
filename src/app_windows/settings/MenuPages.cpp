/*
 * Keeps a paged menu's title, page indicator and arrows in step with its grid, and switches the
 * map between day and night. The update handlers read the page state from the grid at each call
 * and store none of their own; a root without a touch screen sends UpdateMenuPage to the keypad
 * form. The driving-views part gathers trip, guidance and settings facts in UpdateDrivingViewsMenu
 * and passes them to ApplyDrivingViewsRules, which touches only widgets. A table at the end offers
 * the page handlers by name.
 */
#include "app_windows/settings/MenuPages.h"

#include "app_windows/settings/BoundPages.h"
#include "app_windows/settings/MapStylePages.h"
#include "app_windows/settings/SkinPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapModule.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorGrid.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using namespace WidgetState;

namespace {

constexpr const char16_t* kMenuTitles = u"Menu_Page_Titles";
constexpr const char* kDayNightSection = "User Settings";
constexpr const char* kDayNightKey = "DayNightMode";
// These two are the values stored under DayNightMode, so changing them would change the meaning of
// settings already saved.
constexpr int32_t kDayMap = 0;
constexpr int32_t kNightMap = 1;

QorWidget* Find(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    CWideString key;
    key.Assign(name);
    return page->FindChild(key, true);
}

// Takes the wanted enabled state and writes its opposite to kDisabled; Disable further down takes
// the disabled state itself.
void Enable(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(kDisabled, !on);
}

// The indicator holds one empty row a page, and none for a single page.
void RebuildIndicator(QorGrid* indicator, int32_t pages) {
    // Nothing to do when the rows already match, or when a single page already has none. Going
    // from three pages to one passes this test and empties the indicator.
    if (indicator->GetRowCount() == pages || (pages <= 1 && indicator->GetRowCount() == 0)) return;
    if (indicator->DataSource() == nullptr) indicator->CreateDataSource();
    UIDataSource* source = indicator->DataSource();
    if (source == nullptr) return;
    {
        // The inner block ends the guard once the rows are in, before the grid's rows and columns
        // are set.
        DataSourceUpdateGuard batch(1, indicator);
        source->ClearRows();
        for (int32_t i = 0; pages > 1 && i < pages; ++i)
            source->AddRow(DSItem());
    }
    indicator->SetRows(1);
    indicator->SetColumns(pages);
}

} // namespace

QorGrid* FindMenuGrid(QorWidget* page, const char16_t* name) {
    QorWidget* widget = Find(page, name);
    // The kind is checked before the cast, since a static_cast of another widget kind to QorGrid
    // would be undefined behaviour.
    if (widget == nullptr || widget->Kind() != WidgetKind::kGrid) return nullptr;
    auto* grid = static_cast<QorGrid*>(widget);
    // The page count is read from the cells: a stale layout is brought up to date first.
    ShortRect content;
    grid->GetContentBounds(&content);
    return grid;
}

// The page's own name is the key of its title; without a page the lookup runs with an empty name.
CWideString MenuPageTitle(QorWidget* page) {
    CWideString section, name;
    section.Assign(kMenuTitles);
    if (page != nullptr) name = page->Name();
    return GetGuiDataString(section, name);
}

int32_t UpdateMenuPage(QorWidget* source, QorWidget* page) {
    GuiRoot* root = GetGuiRoot();
    // With no root at all the touch form is used.
    if (root != nullptr && root->touchScreen == 0) return UpdateSPMenuPage(source, page);
    QorGrid* menu = FindMenuGrid(page, u"mainmenu");
    if (menu == nullptr) return 0;
    if (QorWidget* footer = Find(page, u"footer")) footer->SetText(MenuPageTitle(page));
    const int32_t current = menu->CurrentPage(), pages = menu->PageCount();
    QorGrid* indicator = FindMenuGrid(page, u"page_icon_group");
    if (indicator != nullptr) RebuildIndicator(indicator, pages);
    if (QorWidget* controls = Find(page, u"menu_controls");
        controls != nullptr && (controls->Kind() == WidgetKind::kGrid || controls->Kind() == WidgetKind::kPagedGroup)) {
        // The arrows depend on the number of pages alone, not on the current one, so with two or
        // more both stay enabled on the first and last page too.
        Enable(Find(page, u"menu_next"), pages >= 2);
        Enable(Find(page, u"menu_back"), pages >= 2);
    }
    // Pages count from 1 and indicator rows from 0: page 3 selects row 2. The range test also
    // skips the selection when a single page has left the indicator without rows.
    if (indicator != nullptr && current >= 1 && current - 1 < indicator->GetRowCount() && indicator->DataSource())
        indicator->DataSource()->Select(current - 1);
    return 0;
}

int32_t UpdateSPMenuPage(QorWidget*, QorWidget* page) {
    QorGrid* menu = FindMenuGrid(page, u"mainmenu");
    QorWidget* header = Find(page, u"header");
    // Both the menu and the header are needed: without a header the "more" button is not updated
    // either.
    if (menu == nullptr || header == nullptr) return 0;
    header->SetText(MenuPageTitle(page));
    Enable(Find(page, u"more"), menu->PageCount() >= 2);
    return 0;
}

// Only turns the grid's page; the title, indicator and arrows are left to the update handlers.
int32_t MenuNext(QorWidget*, QorWidget* page) {
    if (QorGrid* menu = FindMenuGrid(page, u"mainmenu")) menu->NextPage();
    return 0;
}

int32_t MenuBack(QorWidget*, QorWidget* page) {
    if (QorGrid* menu = FindMenuGrid(page, u"mainmenu")) menu->PrevPage();
    return 0;
}

int32_t TurnSPMenuPage(QorWidget* source, QorWidget* page) {
    // The turn comes first, so that the refresh after it reads the new page.
    MenuNext(source, page);
    return UpdateSPMenuPage(source, page);
}

int32_t ToggleDayNightMap(QorWidget* source, QorWidget*) {
    // Any source but "day_map", a missing one included, selects night.
    const bool day = source != nullptr && source->Name().EqualsText(u"day_map");
    Config_SetUserInt(kDayNightSection, kDayNightKey, day ? kDayMap : kNightMap);
    // Without a map there is no style to select; the setting holds the choice for the map's start.
    MapModule& map = MapModule::Instance();
    // The true forces the choice, where UpdateMapStyle passes false and lets a fixed mode stand.
    if (map.IsInitialised()) map.SelectDayNightStyle(day, true);
    return 0;
}

namespace {

constexpr int32_t kOptionVehicleType = 1;
constexpr int32_t kVehicleBicycle = 7;
constexpr int32_t kVehicleWalking = 8;
constexpr int32_t kVehicleStraightLine = 9;
// Both bits are set and cleared together, so a view that is not chosen loses kToggleable as well
// as kToggled.
constexpr uint32_t kChosenBits = kToggled | kToggleable;

QorWidget* Child(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    CWideString key;
    key.Assign(name);
    return page->GetChildByName(key, true);
}

void Disable(QorWidget* page, const char16_t* name, bool off) {
    if (QorWidget* w = Child(page, name)) w->SetState(kDisabled, off);
}

void Chosen(QorWidget* page, const char16_t* name, bool on) {
    if (QorWidget* w = Child(page, name)) w->SetState(kChosenBits, on);
}

} // namespace

// Walking (8) with a route disables only "driver_safety"; straight line (9) disables all four view
// buttons, route or not; another vehicle without a route loses "driver_safety" and "itinerary". A
// day/night mode other than 0 or 1 leaves neither map button chosen.
void ApplyDrivingViewsRules(QorWidget* page, int32_t vehicleType, bool hasRoute, int32_t dayNightMode) {
    const bool straight = vehicleType == kVehicleStraightLine;
    const bool onFoot = vehicleType == kVehicleBicycle || vehicleType == kVehicleWalking;
    Disable(page, u"driver_safety", straight || onFoot || !hasRoute);
    Disable(page, u"3D", straight);
    Disable(page, u"2D_next_turn", straight);
    Disable(page, u"itinerary", straight || !hasRoute);
    Chosen(page, u"day_map", dayNightMode == kDayMap);
    Chosen(page, u"night_map", dayNightMode == kNightMap);
}

void UpdateDrivingViewsMenu(QorWidget* page) {
    GetAppHub();
    // Engines are asked only when running: asking starts them.
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    // Two trips may be involved: the route test looks at the trip being guided, the vehicle type
    // comes from the current trip.
    const int32_t guided = gps != nullptr ? gps->TripId() : TripManager::kNoTrip;
    CTrip* trip = trips != nullptr && guided != TripManager::kNoTrip ? trips->GetTrip(guided) : nullptr;
    const bool hasRoute = trip != nullptr && trip->GetStopCount() > 0;
    CTrip* current = trips != nullptr ? trips->GetTrip(TripManager::kCurrentTrip) : nullptr;
    // Without a trip the type is 0, which counts as neither straight line nor on foot.
    const int32_t vehicle = current != nullptr ? current->GetOption(kOptionVehicleType) : 0;
    ConfigStore* store = GetConfigStore();
    const int32_t mode = store != nullptr ? store->GetInt(kDayNightSection, kDayNightKey) : kDayMap;
    ApplyDrivingViewsRules(page, vehicle, hasRoute, mode);
}

namespace {

const UIFunctionEntry kSettingsPageFunctions[] = {
    {u"ApplySkin", &ApplySkin},
    {u"MenuBack", &MenuBack},
    {u"MenuNext", &MenuNext},
    {u"PopulateMapStylesPage", &PopulateMapStylesPage},
    {u"PopulateSkinList", &PopulateSkinList},
    {u"SaveDialog", &SaveDialog},
    {u"ToggleDayNightMap", &ToggleDayNightMap},
    {u"TurnSPMenuPage", &TurnSPMenuPage},
    {u"UpdateMapDayStyle", &UpdateMapDayStyle},
    {u"UpdateMapNightStyle", &UpdateMapNightStyle},
    {u"UpdateMapStyle", &UpdateMapStyle},
    {u"UpdateMenuPage", &UpdateMenuPage},
    {u"UpdateSPMenuPage", &UpdateSPMenuPage},
};

} // namespace

const UIFunctionEntry* SettingsPageFunctions(uint32_t* count) {
    // Counted from the array itself, so a new entry needs no other change. The table is static and
    // the returned pointer stays valid.
    if (count != nullptr) *count = sizeof kSettingsPageFunctions / sizeof kSettingsPageFunctions[0];
    return kSettingsPageFunctions;
}
