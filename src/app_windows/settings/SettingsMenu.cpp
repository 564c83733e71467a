/*
 * Handlers for page and menu events take a source widget and a page, look entries up by name and
 * remove, disable or relabel them. State is not kept here: it is read from the configuration
 * store, MenuFacts and the navigation controller on each call, so a changed setting shows once a
 * handler runs again. The menu handler applies the device's rules first, then the short form, then
 * refreshes the page. The view handlers all end in one switch function, and the orientation
 * handlers go through the surface manager. Two tables at the end tie handler names to functions
 * for the registry.
 */
#include "app_windows/settings/SettingsMenu.h"

#include "app/WizMgr.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/MenuPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "data/DataVersion.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorGrid.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using namespace WidgetState;

namespace {

constexpr const char* kUserSection = "User Settings";
constexpr const char* kGraphicsSection = "Graphics";
constexpr int32_t kLanguageArabic = 18;
constexpr int32_t kRegionMiddleEast = 2;
// The safety cameras' category and the type mask of the sets that hold them.
constexpr uint16_t kSafetyCameraCategory = 64;
constexpr int32_t kSafetyCameraTypeMask = 2;
constexpr int32_t kPurposeManagingPlaces = 1;
// The view modes the switches set (NavViewState).
constexpr int32_t kViewSafety = 0;
constexpr int32_t kViewWhereAmI = 1;
constexpr int32_t kViewNextTurn = 2;
constexpr int32_t kView3D = 4;
constexpr int32_t kViewDestination = 7;
constexpr int32_t kViewItinerary = 8;
constexpr int32_t kViewHybrid = 10;
constexpr int32_t kViewCursor = 13;
// The hybrid pane's content: the itinerary, else the safety view.
constexpr int32_t kPaneItinerary = 8;

// Without a store each setting reads as 0, so callers fall to their zero case: the menu takes its
// short form, and routing stays enabled because the access limit reads as off.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

using wideliteral::Wide;

// A null page gives null, and the helpers below accept a null widget, so a layout that lacks an
// entry needs no check at the call.
QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

// With off false this clears the disabled state, so the rules also use it to enable an entry the
// layout may have disabled.
void Disable(QorWidget* item, bool off) {
    if (item != nullptr) item->SetState(kDisabled, off);
}

void RemoveItem(QorWidget* item) {
    if (item != nullptr) item->Remove();
}

CWideString Text(const char16_t* key) {
    return GetGuiDataString(Wide(u"text"), Wide(key));
}

// The map data, the device, the language and the fleet settings leave these entries.
void ApplyMenuRules(QorWidget* page) {
    // Two outcomes are used: an entry that cannot apply is removed, while one that is merely
    // unavailable stays visible but disabled.
    MenuFacts& facts = GetMenuFacts();
    const bool ownData = facts.MapDataVendor() == DataVendor::kOwn;
    if (ownData) {
        RemoveItem(Find(page, u"safety_alerts"));
    } else {
        // Disabled when the map data has no category 64 set under type mask 2; evaluated on each
        // showing, so the entry is enabled again once such a set is present.
        Disable(Find(page, u"safety_alerts"),
                !facts.HasPoiCategory(kSafetyCameraCategory, kSafetyCameraTypeMask));
    }
    if (facts.TimeZonesUnsupported()) RemoveItem(Find(page, u"timezone"));
    // Both settings must agree: LimitMenuAccess 1 with Routing 0 disables the entry, while
    // LimitMenuAccess 0 leaves it alone whatever Routing holds.
    if (Setting(kUserSection, "LimitMenuAccess") != 0 && Setting("Access", "Routing") == 0)
        Disable(Find(page, u"routing"), true);
    if (Setting("Internal", "DisplayInternalSettings") == 0) RemoveItem(Find(page, u"internal"));
    RemoveItem(Find(page, u"multitasking_settings"));
    // Either condition keeps the entry: language 18 in any region, or region 2 in any language. It
    // goes only when both differ.
    if (facts.ProgramLanguage() != kLanguageArabic && facts.DataRegion() != kRegionMiddleEast)
        RemoveItem(Find(page, u"qiblat_mainmenu"));
    Disable(Find(page, u"lane_assist"), false);
    if (ownData) {
        RemoveItem(Find(page, u"speed"));
    } else {
        Disable(Find(page, u"speed"), false);
    }
    Disable(Find(page, u"voice"), false);
    // This entry is also in the short form's list, so the full form shows it only if downloads are
    // allowed.
    if (GetConfigStore() == nullptr || Setting(kUserSection, "AllowDataDownload") == 0)
        RemoveItem(Find(page, u"dataregion"));
}

void ShowSettingsMoreOrFewer(QorWidget* page) {
    // The label names what a press will do, not the present state: in the full form it offers
    // fewer entries, in the short form more.
    const bool all = Setting(kUserSection, "ShowAllSettings") != 0;
    SetTextOrAltText(Find(page, u"show_hide"), Text(all ? u"settingsshowfewer" : u"settingsshowmore"));
    if (all) return;
    for (const char16_t* name : kShortFormRemovals) {
        QorWidget* entry = Find(page, name);
        // An entry the rules already took off may not be found here, hence the null test; the
        // comparison with the page keeps the menu itself from being removed should a name resolve
        // to it.
        if (entry != nullptr && entry != page) RemoveItem(entry);
    }
}

// ---- the view switches ----

NavScreenController* Controller() {
    return NavScreenController::Get();
}

// The controller must not be null, which callers check first. A missing preference counts as flat.
bool Is3D(NavScreenController* controller) {
    return controller->Preference() != nullptr && controller->Preference()->threeDimensional;
}

// The controller's common step keeps the preference as each mode asks (a flat view clears the 3D flag,
// the safety and itinerary views set the pane), writes "HybridView" and keeps the previous mode.
// The view is the driving screen's: the menus above it go, or the switch happens where no one sees it.
int32_t SwitchView(int32_t mode) {
    // Returns 1 when the mode was set and 0 without a controller, in which case the menus stay
    // open.
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    controller->SetViewMode(mode);
    CloseOutToNavDlg(nullptr, nullptr);
    return 1;
}

} // namespace

// ---- the settings menu ----

int32_t OnShowSettingsMenu(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    // The rules come before the short form, and the page update last, so that it works on the
    // entries that remain.
    ApplyMenuRules(page);
    ShowSettingsMoreOrFewer(page);
    UpdateMenuPage(source, page);
    return 0;
}

int32_t OnShowMenuManagePOIs(QorWidget* source, QorWidget* page) {
    OnShowSettingsMenu(source, page);
    // Set after the menu is prepared, and even when the page is null, since the purpose belongs to
    // the shared wizard manager and not to the page.
    if (WizMgr* wizards = WizMgr::Instance()) wizards->Purpose = kPurposeManagingPlaces;
    return 0;
}

int32_t OnClickToggleShowHideSettings(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    const bool all = Setting(kUserSection, "ShowAllSettings") != 0;
    // Written before the menu is shown again, because its show handler reads this value to pick
    // the form. Any nonzero value counts as full: 0 becomes 1, and 1 or 5 becomes 0.
    Config_SetUserInt(kUserSection, "ShowAllSettings", all ? 0 : 1);
    // Copied before Close, since the page must not be relied on afterwards. The menu is reopened
    // rather than edited in place because entries removed for the short form cannot be brought
    // back on the same page.
    const CWideString name = page->Name();
    page->Close(1, 0);
    GuiRoot* root = GetGuiRoot();
    QorWidget* again = root != nullptr ? root->ShowDialog(name, true) : nullptr;
    QorWidget* menu = Find(again, u"mainmenu");
    // The kind test makes the static_cast valid; it also covers a failed reopening, where the
    // lookup gives null.
    if (menu != nullptr && menu->Kind() == WidgetKind::kGrid) static_cast<QorGrid*>(menu)->PrevPage();
    return 0;
}

int32_t OnShowSettingsMap(QorWidget* source, QorWidget* page) {
    // Only the language decides here, unlike the settings menu's qiblat entry, which region 2
    // keeps as well.
    if (QorWidget* compass = Find(page, u"compass"))
        compass->SetText(
            Text(GetMenuFacts().ProgramLanguage() == kLanguageArabic ? u"DiaplayQibla" : u"DisplayCompass"));
    // Its items fit one page: the page arrows are offered only when there is another page.
    UpdateMenuPage(source, page);
    return 0;
}

int32_t OnShowDrivingViewsMenu(QorWidget* source, QorWidget* page) {
    UpdateMenuPage(source, page);
    UpdateDrivingViewsMenu(page);
    return 0;
}

// ---- the view switches ----

int32_t MenuViewSafety(QorWidget*, QorWidget*) {
    return SwitchView(kViewSafety);
}
int32_t MenuViewWhereAmI(QorWidget*, QorWidget*) {
    return SwitchView(kViewWhereAmI);
}
int32_t MenuViewNextTurn(QorWidget*, QorWidget*) {
    return SwitchView(kViewNextTurn);
}
int32_t MenuView3D(QorWidget*, QorWidget*) {
    return SwitchView(kView3D);
}
int32_t MenuViewDestination(QorWidget*, QorWidget*) {
    return SwitchView(kViewDestination);
}
int32_t MenuViewItinerary(QorWidget*, QorWidget*) {
    return SwitchView(kViewItinerary);
}
int32_t MenuViewHybrid(QorWidget*, QorWidget*) {
    return SwitchView(kViewHybrid);
}
int32_t EnterCursorView(QorWidget*, QorWidget*) {
    return SwitchView(kViewCursor);
}

int32_t MenuViewSafetyItin(QorWidget*, QorWidget*) {
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    // The pane value 8 selects the itinerary; any other value, or no preference, gives the safety
    // view. With 8 stored, the call is SwitchView(8).
    const bool itinerary =
        controller->Preference() != nullptr && controller->Preference()->preferredPanelView == kPaneItinerary;
    return SwitchView(itinerary ? kViewItinerary : kViewSafety);
}

int32_t MenuViewMap(QorWidget*, QorWidget*) {
    NavScreenController* controller = Controller();
    if (controller == nullptr) return 0;
    // Returns to the map in the user's last 2D or 3D choice: mode 4 when the preference is
    // three-dimensional, else mode 1.
    return SwitchView(Is3D(controller) ? kView3D : kViewWhereAmI);
}

// ---- the screen orientation ----

namespace {

QorWidget* OrientationList(QorWidget* page) {
    QorWidget* list = Find(page, u"orientation_radio");
    // A widget of another kind is treated like a missing list, so both callers below leave the
    // setting and the selection untouched.
    if (list == nullptr || (list->Kind() != WidgetKind::kGrid && list->Kind() != WidgetKind::kPagedGroup))
        return nullptr;
    return list;
}

CQorSurfaceMgr* Surfaces() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->SurfaceManager() : nullptr;
}

} // namespace

int32_t OnShowSettingsScreenOrientation(QorWidget*, QorWidget* page) {
    QorWidget* list = OrientationList(page);
    UIDataSource* rows = list != nullptr ? list->DataSource() : nullptr;
    if (rows == nullptr) return 0;
    const int32_t row = list->FindRowByValue(Setting(kGraphicsSection, "ForceOrientation"));
    // The row is found by its value, not by its position. With 3 rows, row 2 is selected and row 3
    // is ignored; the cast keeps the comparison signed.
    if (row < int32_t(rows->RowCount())) rows->Select(row);
    return 0;
}

int32_t SetScreenOrientation(QorWidget*, QorWidget* page) {
    QorWidget* list = OrientationList(page);
    if (list == nullptr) return 0;
    // This is the selected row's value, the same number the show handler searches for, so rows can
    // be reordered without changing what is stored.
    const int32_t value = list->GetSelectedValue();
    // The surface manager writes the setting with drawing held and sends event 38 only when the
    // layout's orientation changed.
    if (CQorSurfaceMgr* surfaces = Surfaces()) {
        surfaces->SetForceOrientation(value);
    } else {
        // With no surface manager only the stored setting changes; the layout is not touched here.
        Config_SetUserInt(kGraphicsSection, "ForceOrientation", value);
    }
    return 0;
}

int32_t ToggleScreenOrientation(QorWidget*, QorWidget*) {
    // Unlike setting a chosen orientation, this has no fallback: without a surface manager nothing
    // changes or is stored.
    if (CQorSurfaceMgr* surfaces = Surfaces()) surfaces->ToggleOrientation();
    return 0;
}

namespace {

// The names are the keys by which handlers are bound, so renaming one here breaks whatever refers
// to it.
const UIFunctionEntry kSettingsMenuFunctions[] = {
    {u"MenuView3D", &MenuView3D},
    {u"MenuViewDestination", &MenuViewDestination},
    {u"MenuViewHybrid", &MenuViewHybrid},
    {u"MenuViewItinerary", &MenuViewItinerary},
    {u"MenuViewMap", &MenuViewMap},
    {u"MenuViewNextTurn", &MenuViewNextTurn},
    {u"MenuViewSafety", &MenuViewSafety},
    {u"MenuViewSafetyItin", &MenuViewSafetyItin},
    {u"MenuViewWhereAmI", &MenuViewWhereAmI},
    {u"OnShowDrivingViewsMenu", &OnShowDrivingViewsMenu},
    {u"OnShowMenuManagePOIs", &OnShowMenuManagePOIs},
    {u"OnShowSettingsMap", &OnShowSettingsMap},
    {u"OnShowSettingsMenu", &OnShowSettingsMenu},
};

const UIFunctionEntry kOtherScreenFunctions[] = {
    {u"OnClickToggleShowHideSettings", &OnClickToggleShowHideSettings},
    {u"OnShowSettingsScreenOrientation", &OnShowSettingsScreenOrientation},
    {u"SetScreenOrientation", &SetScreenOrientation},
    {u"ToggleScreenOrientation", &ToggleScreenOrientation},
};

} // namespace

const UIFunctionEntry* SettingsMenuFunctions(uint32_t* count) {
    // Computed from the array, so a new row needs no other change. A null count is allowed, and
    // the returned table has static storage and must not be freed.
    if (count != nullptr) *count = sizeof kSettingsMenuFunctions / sizeof kSettingsMenuFunctions[0];
    return kSettingsMenuFunctions;
}

const UIFunctionEntry* OtherScreenFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kOtherScreenFunctions / sizeof kOtherScreenFunctions[0];
    return kOtherScreenFunctions;
}
