/*
 * Keeps the warning, safety, lane and places settings pages consistent: a check box decides
 * whether the controls that depend on it can be used. A load handler with a matching update
 * handler first broadcasts to the page and then runs that update, so the dependent controls follow
 * the loaded value and later clicks take the same path. The places pages share one list whose rows
 * name categories; which dialog is open decides the type bit that is shown and saved. Missing
 * widgets are passed over, and handlers return 0.
 */
#include "app_windows/settings/WarningPages.h"

#include <cstring>

#include "alert/AlertMgr.h"
#include "app/AppHub.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/WideLiteral.h"
#include "poi/POICategory.h"
#include "poi/POISetManager.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

using namespace WidgetState;

constexpr const char* kSpeedSection = "Speed Warnings";
constexpr const char* kDisplaySpeedLimitKey = "DisplaySpeedLimit";
constexpr const char* kUserSection = "User Settings";
constexpr const char* kDistUnitsKey = "DistUnits";
constexpr int32_t kKilometres = 1;
// "DisplaySpeedLimit" above this lets the speed warning be set.
constexpr int32_t kSpeedLimitShown = 1;
// The entry of the country list that counts short distances in yards.
constexpr uint32_t kYardsCountryEntry = 3;
// Holds the current country's name with its terminator; CountsInYards compares it with the short
// codes of one country record.
constexpr size_t kCountryNameBytes = 16;
constexpr const char16_t* kDisplayPage = u"settings_poi";
constexpr const char16_t* kAlertPage = u"settings_poi_alerts";
constexpr int32_t kNoMask = 0;

using wideliteral::Wide;

QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

// Widgets carry a "disabled" state, so the flag is turned round here and callers can pass the
// condition that allows use.
void Enable(QorWidget* widget, bool enabled) {
    if (widget != nullptr) widget->SetState(kDisabled, !enabled);
}

void Redraw(QorWidget* page) {
    if (page != nullptr) page->SetState(kNeedsRedraw, true);
}

void LoadBound(QorWidget* widget) {
    if (widget != nullptr) widget->BroadcastValue(0);
}

QorWidget* CheckRow(QorWidget* list) {
    UIDataSource* source = list != nullptr ? list->DataSource() : nullptr;
    // Null for a missing or empty list, which Toggled reads as off; a page without the row
    // therefore gets its dependent controls disabled.
    return source != nullptr && source->RowCount() > 0 ? source->GetRowWidget(0) : nullptr;
}

bool Toggled(QorWidget* widget) {
    return widget != nullptr && widget->TestState(kToggled, false);
}

// A check box built as a group is read through its first child.
bool FirstChildToggled(QorWidget* group) {
    return group != nullptr && Toggled(group->Child(0));
}

// True only if kilometres are set and the current view has a trip. Each missing piece on the way,
// from the store to the trip, gives false, and the labels then fall back to miles or yards.
bool Kilometres() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt(kUserSection, kDistUnitsKey) != kKilometres) return false;
    // Only a view with a trip shows kilometres.
    AppHub* hub = GetAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    if (view == nullptr || !TripModule::Instance().IsInitialised()) return false;
    TripManager* trips = Trip_GetManager();
    return trips != nullptr && trips->GetTrip(view->tripId) != nullptr;
}

bool Same(const char* name, const char16_t* code) {
    CWideString wide;
    wide.Assign(code);
    // An empty code matches nothing, so a blank field in the country record does not equal a blank
    // name. The comparison is exact, including upper and lower case.
    return wide.GetLength() > 0 && std::strcmp(name, wide.GetNarrowText()) == 0;
}

bool CountsInYards() {
    GetAppHub();
    region::RegionTables* tables = GetRegionTables();
    // The entry at index 3 needs at least four countries in the table; with three or fewer the
    // answer is no.
    if (tables == nullptr || tables->countries.Count() <= kYardsCountryEntry) return false;
    char name[kCountryNameBytes] = {};
    // Zero means that no name was delivered, so there is nothing to compare.
    if (tables->GetCurrentCountryName(name, int32_t(sizeof name)) == 0) return false;
    const region::CountryRecord* country = tables->countries.GetAt(kYardsCountryEntry);
    // The current name may come in one of several code forms, so it is held against the four codes
    // of the record and one match is enough.
    return country != nullptr && (Same(name, country->iso2Code) || Same(name, country->iso3Code) ||
                                  Same(name, country->shortCode) || Same(name, country->regionCode));
}

// The label is the first child of the named group, and it gets a text key, not the text itself.
// The page must not be null; SetTurnWarningLabels tests it first.
void SetLabel(QorWidget* page, const char16_t* group, const char16_t* key) {
    QorWidget* widget = page->GetChildByName(Wide(group), true);
    if (widget != nullptr && widget->Child(0) != nullptr)
        widget->Child(0)->SetGuiDataProperty(Wide(u"text"), Wide(key));
}

// The open POI page: 1 the display page, 2 the alert page, 0 neither.
int32_t OpenPoiPage() {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return 0;
    // The display page is looked for first, so it wins if both dialogs are found.
    if (root->FindDialog(Wide(kDisplayPage)) != nullptr) return 1;
    if (root->FindDialog(Wide(kAlertPage)) != nullptr) return 2;
    return 0;
}

// The category of a row, when it names one that is not only a container: the roots (the module's and
// the tree's, which also stands for "any") hold no places of their own. A parent category's bits reach
// its subcategories.
bool RowCategory(const POICategoryRef& tree, QorWidget* group, int32_t row, POICategoryRef& out) {
    const int32_t id = group->GetRowValue(row);
    // The upper limit is tested before the id is narrowed to 16 bits. Otherwise a row value of
    // 65546 would wrap to 10 and name a different category.
    if (id <= kPOITreeRootId || id > 0xFFFF) return false;
    // Comparing the found id with the row's value refuses a lookup that ends at a category other
    // than the one asked for.
    return POICategory::FindById(tree, uint16_t(id), out, false) && !out.IsNull() && out.Id() == id;
}

const UIFunctionEntry kWarningPageFunctions[] = {
    {u"LoadLaneAssistPage", &LoadLaneAssistPage},
    {u"LoadPOIAlertSettingPage", &LoadPOIAlertSettingPage},
    {u"LoadPOISelectSettingPage", &LoadPOISelectSettingPage},
    {u"LoadSafetyViewPage", &LoadSafetyViewPage},
    {u"LoadSpeedSettingsPage", &LoadSpeedSettingsPage},
    {u"OnClickSetSpeedWarning", &OnClickSetSpeedWarning},
    {u"OnLoadSafetyAlerts", &OnLoadSafetyAlerts},
    {u"OnLoadSettingsTurnWarnings", &OnLoadSettingsTurnWarnings},
    {u"SavePOISettingsPage", &SavePOISettingsPage},
    {u"UpdateJustAheadSpin", &UpdateJustAheadSpin},
    {u"UpdateLaneAssistSetting", &UpdateLaneAssistSetting},
    {u"UpdatePOIAlertWidgets", &UpdatePOIAlertWidgets},
    {u"UpdateSafetyAlerts", &UpdateSafetyAlerts},
    {u"UpdateSafetyViewSetting", &UpdateSafetyViewSetting},
};

} // namespace

int32_t OnLoadSafetyAlerts(QorWidget* source, QorWidget* page) {
    // The broadcast comes first: the update below reads the check box, which has to show its
    // loaded value by then.
    LoadBound(page);
    return UpdateSafetyAlerts(source, page);
}

int32_t UpdateSafetyAlerts(QorWidget*, QorWidget* page) {
    QorWidget* enable = Find(page, u"EnableAlerts");
    QorWidget* ahead = Find(page, u"alerts_ahead");
    if (enable == nullptr || ahead == nullptr) return 0;
    // A missing check row reads as off and disables the distance control.
    Enable(ahead, Toggled(CheckRow(enable)));
    Redraw(page);
    return 0;
}

int32_t LoadSafetyViewPage(QorWidget* source, QorWidget* page) {
    LoadBound(page);
    return UpdateSafetyViewSetting(source, page);
}

int32_t UpdateSafetyViewSetting(QorWidget*, QorWidget* page) {
    QorWidget* nearTurn = Find(page, u"displaymapnearturn");
    QorWidget* spin = Find(page, u"distcriteriaspin");
    if (nearTurn == nullptr || spin == nullptr) return 0;
    UIDataSource* rows = nearTurn->DataSource();
    // This list is read through its selection and not through a row widget's toggled state as on
    // the alerts page. Without a data source the distance control is disabled.
    Enable(spin, rows != nullptr && rows->IsSelected(0));
    return 0;
}

int32_t LoadLaneAssistPage(QorWidget* source, QorWidget* page) {
    LoadBound(page);
    return UpdateLaneAssistSetting(source, page);
}

int32_t UpdateLaneAssistSetting(QorWidget*, QorWidget* page) {
    // Only the check box is required. Either distance control may be absent, since Enable accepts
    // null.
    QorWidget* nearExit = Find(page, u"displayassistnearexit");
    if (nearExit == nullptr) return 0;
    const bool on = Toggled(CheckRow(nearExit));
    Enable(Find(page, u"ladistcriteriaspin"), on);
    Enable(Find(page, u"lahidedistcriteriaspin"), on);
    return 0;
}

void SetTurnWarningLabels(QorWidget* page) {
    if (page == nullptr) return;
    // The widgets keep their mile-based names in both systems and only the texts change:
    // "threetenthsmile" reads 500 m with kilometres, and 500 yards or 3/10 mile without.
    if (Kilometres()) {
        SetLabel(page, u"twomile", u"2kmCheckboxLabel");
        SetLabel(page, u"onemile", u"1kmCheckboxLabel");
        SetLabel(page, u"threetenthsmile", u"500mCheckboxLabel");
        return;
    }
    SetLabel(page, u"twomile", u"2miCheckboxLabel");
    SetLabel(page, u"onemile", u"1miCheckboxLabel");
    SetLabel(page, u"threetenthsmile", CountsInYards() ? u"500ydsCheckBoxLabel" : u"3/10miCheckboxLabel");
}

int32_t OnLoadSettingsTurnWarnings(QorWidget* source, QorWidget* page) {
    SetTurnWarningLabels(page);
    // Again before the update, so that the "just ahead" control follows the loaded check box.
    LoadBound(page);
    return UpdateJustAheadSpin(source, page);
}

int32_t UpdateJustAheadSpin(QorWidget*, QorWidget* page) {
    QorWidget* atTurn = Find(page, u"AtTurnOnly");
    QorWidget* spin = Find(page, u"justaheadspin");
    if (atTurn == nullptr || spin == nullptr) return 0;
    // This box is a group, so its state is on the first child; the row lookup used for check-box
    // lists does not apply.
    Enable(spin, FirstChildToggled(atTurn));
    Redraw(page);
    return 0;
}

int32_t LoadSpeedSettingsPage(QorWidget*, QorWidget* page) {
    ConfigStore* store = GetConfigStore();
    const bool shown =
        store != nullptr && store->GetInt(kSpeedSection, kDisplaySpeedLimitKey) > kSpeedLimitShown;
    Enable(Find(page, u"speedwarningspin"), shown);
    Enable(Find(page, u"speedwarningsound"), shown);
    LoadBound(page);
    return 0;
}

int32_t OnClickSetSpeedWarning(QorWidget*, QorWidget* page) {
    QorWidget* warning = Find(page, u"speedwarning");
    // Without the box or its first child the two controls keep their state, instead of being
    // disabled as if the box were off.
    if (warning == nullptr || warning->Child(0) == nullptr) return 0;
    const bool on = FirstChildToggled(warning);
    Enable(Find(page, u"speedwarningspin"), on);
    Enable(Find(page, u"speedwarningsound"), on);
    Redraw(page);
    return 0;
}

int32_t LoadPOIAlertSettingPage(QorWidget*, QorWidget* page) {
    LoadBound(page);
    // Runs after the broadcast and hands over the row itself, which the update takes as it is
    // because it is neither the page nor a list with a data source.
    return UpdatePOIAlertWidgets(CheckRow(Find(page, u"EnableCheckbox")), page);
}

int32_t UpdatePOIAlertWidgets(QorWidget* source, QorWidget* page) {
    // The load passes the box's row; a click comes from the box's list (or, bound on the page, the page).
    QorWidget* row = source;
    if (source == nullptr || source == page)
        row = CheckRow(Find(page, u"EnableCheckbox"));
    else if (source->DataSource() != nullptr)
        row = CheckRow(source);
    // A row that cannot be found counts as off, so the alert controls are disabled.
    const bool disabled = !Toggled(row);
    for (const char16_t* name : {u"ReportPoiSpin", u"PoiLocation"}) {
        QorWidget* widget = Find(page, name);
        if (widget == nullptr) continue;
        widget->SetState(kDisabled, disabled);
        // These two get a fresh broadcast on each call, clicks included; "SelectPOIs" below only
        // changes its state.
        LoadBound(widget);
    }
    if (QorWidget* select = Find(page, u"SelectPOIs")) select->SetState(kDisabled, disabled);
    Redraw(page);
    return 0;
}

void LoadPOITypeGroup(QorWidget* group, int32_t enableMask, int32_t selectMask) {
    POISetManager* places = POISetManager_Get();
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    if (places == nullptr || rows == nullptr) return;
    POICategoryRef tree = places->GetCategoryTree(0);
    for (int32_t i = 0; i < group->GetRowCount(); ++i) {
        POICategoryRef category;
        // Rows that stand for containers are skipped and keep the selection and state they already
        // have.
        if (!RowCategory(tree, group, i, category)) continue;
        // Selection is only added: a category without the bit is not deselected, so the result
        // builds on the rows as the list presents them.
        if (POICategory::MatchesType(category, selectMask, true)) rows->Select(i);
        if (QorWidget* widget = rows->GetRowWidget(uint32_t(i)))
            widget->SetState(kDisabled, !POICategory::MatchesType(category, enableMask, true));
    }
}

// The counterpart of LoadPOITypeGroup: writes one type bit for each category row from its toggle,
// clearing it for rows that are off as well as setting it for rows that are on.
void SavePOITypeGroup(QorWidget* group, int32_t bit) {
    POISetManager* places = POISetManager_Get();
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    if (places == nullptr || rows == nullptr) return;
    POICategoryRef tree = places->GetCategoryTree(0);
    for (int32_t i = 0; i < group->GetRowCount(); ++i) {
        POICategoryRef category;
        // The skip matters more here than at load: a bit written to a container would reach its
        // subcategories and could overwrite the choices of the other rows.
        if (!RowCategory(tree, group, i, category)) continue;
        places->SetCategoryTypeBits(category.Id(), bit, Toggled(rows->GetRowWidget(uint32_t(i))));
    }
    // The approach alerts found under the old choice go; the next tick finds them anew.
    if (AlertType* approach = AlertMgr_GetAlertType(AlertTypeIndex::kPoiApproach)) approach->ClearEvents();
}

int32_t LoadPOISelectSettingPage(QorWidget*, QorWidget* page) {
    QorWidget* group = page != nullptr ? page->GetChildByName(Wide(u"PoiTypeGroup"), true) : nullptr;
    // Both dialogs use the same list name, so the open one tells which bit the rows stand for. For
    // the alert page, rows are also enabled by whether their category may alert at all.
    switch (OpenPoiPage()) {
    case 1:
        LoadPOITypeGroup(group, kNoMask, POITypeBits::kDrawn);
        break;
    case 2:
        LoadPOITypeGroup(group, POITypeBits::kMayAlert, POITypeBits::kApproachAlert);
        break;
    default:
        break;
    }
    return 0;
}

int32_t SavePOISettingsPage(QorWidget*, QorWidget* page) {
    QorWidget* group = page != nullptr ? page->GetChildByName(Wide(u"PoiTypeGroup"), true) : nullptr;
    // The bit in each case has to be the one selected on in LoadPOISelectSettingPage, or a choice
    // shown from one setting would be stored in the other. The dialog must still be open when this
    // runs; with neither open, nothing is saved.
    switch (OpenPoiPage()) {
    case 1:
        SavePOITypeGroup(group, POITypeBits::kDrawn);
        break;
    case 2:
        SavePOITypeGroup(group, POITypeBits::kApproachAlert);
        break;
    default:
        break;
    }
    return 0;
}

// Hands out the static table, which the caller must not free; count may be null.
const UIFunctionEntry* WarningPageFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kWarningPageFunctions / sizeof kWarningPageFunctions[0];
    return kWarningPageFunctions;
}
