/*
 * Runs the break and fuel-cost option pages and starts the state report. Loading a page fills its
 * widgets, lets the bound ones load through a broadcast and ends in the page's update handler,
 * which enables the dependent widgets from the tick. The fuel labels follow from a chain: the trip
 * in use gives a jurisdiction, and that together with the distance units picks the text keys.
 * Saving writes the typed figures and the tick directly, then queries the tree for the bound
 * widgets. Nothing is cached here between calls.
 */
#include "app_windows/settings/TripOptionPages.h"

#include <string>

#include "app/AppHub.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/CleanupMatches.h"
#include "region/LinkJurisdiction.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr const char* kFuelSection = "FuelCost";
constexpr const char* kShowFuelCostKey = "ShowFuelCost";
constexpr const char* kConsumptionKey = "FuelCostMPG";
constexpr const char* kPriceKey = "FuelCostPerUnit";
constexpr const char16_t* kReportFile = u"state_report.htm";
constexpr int32_t kGuidancePlanMode = 1;
// The one jurisdiction that shows consumption in miles per litre.
constexpr int32_t kLitresPerMileJurisdiction = 223;
// Typed figures are kept to this many characters.
constexpr uint32_t kFigureChars = 127;
// A row's value is its position in this array, so another order would change which symbol a value
// stands for.
constexpr const char16_t* kCurrencyRows[] = {u"\u0024", u"\u00A3", u"\u20AC", u"\u00A5"};
// UpdateFuelCheck enables and disables these together; a widget that should depend on the fuel
// tick belongs in this list.
constexpr const char16_t* kFuelWidgets[] = {u"fuelcost_mpg_label", u"fuelcost_price_label", u"fuelcost_mpg",
                                            u"fuelcost_price", u"fuelcost_currency"};
// The value the framework's broadcast and query pass down; the bound widgets do not read it.
constexpr int32_t kBoundSettingsPass = 0;

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

void Enable(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, !on);
}

// Whether row 0 of a one-row check group is ticked: its row widget's toggle, which a press flips
// before the group's handler runs (the selection follows after it).
bool RowZeroTicked(QorWidget* group) {
    // A missing group or data source counts as not ticked. The selection is asked only when row 0
    // has no widget whose toggle could be read.
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    if (rows == nullptr) return false;
    QorWidget* row = rows->GetRowWidget(0);
    return row != nullptr ? row->TestState(WidgetState::kToggled, false) : rows->IsSelected(0);
}

// Gives null while the guidance module is not initialised, which TripInUse takes as "no guided
// trip".
GpsManager* Gps() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

// The jurisdiction of the trip's first stop, else of the car's position; 0 off the road network.
// Modules that are not running are not asked: asking would start them.
int32_t JurisdictionOfTrip(int32_t tripId) {
    StopRecord point;
    ResetStopRecord(&point);
    // The order of the two tests matters: the stop is asked for only when the trip module runs. A
    // result of 0, as for a trip without a first stop, leads on to the car's position.
    if (!TripModule::Instance().IsInitialised() || TripApi_GetStop(tripId, 0, &point) == 0) {
        int32_t lon = 0, lat = 0;
        if (!GPSData::Instance().IsInitialised() || GpsData_GetPositionOrLast(&lon, &lat, nullptr, 1) <= 0)
            return 0;
        // Cleared a second time so that nothing the stop lookup may have written stays beside the
        // car's coordinates.
        ResetStopRecord(&point);
        point.Latitude = lat;
        point.Longitude = lon;
    }
    // The match has to come first, since the lookup below reads the record's grid and link. Any
    // result but 1 ends with jurisdiction 0.
    if (Geo_CleanupMatches(&point, nullptr, kCleanupModeLiveResult, 1, 1) != 1) return 0;
    return Link_GetJurisdiction(uint32_t(point.Grid[0]), point.Link[0]);
}

// The limit holds on loading as well as on saving: a stored text of 130 characters is shown with
// its first 127.
CWideString Figure(const char* key) {
    CWideString text = Config_GetStringObject(kFuelSection, key);
    if (text.GetLength() > kFigureChars) text.SetLength(int32_t(kFigureChars));
    return text;
}

// A page without the edit keeps the stored figure, whereas an edit that is present but empty
// stores an empty text. The text is not checked for being a number.
void SaveFigure(QorWidget* edit, const char* key) {
    if (edit == nullptr) return;
    CWideString text = edit->Text();
    if (text.GetLength() > kFigureChars) text.SetLength(int32_t(kFigureChars));
    Config_SetUserString(kFuelSection, key, text.GetNarrowText());
}

// The registry finds these functions by exact, case-sensitive name, so a name changed here must
// change in the handler tables too.
const UIFunctionEntry kTripOptionPageFunctions[] = {
    {u"LoadBreakTripOptions", &LoadBreakTripOptions},
    {u"UpdateBreakEvery", &UpdateBreakEvery},
    {u"LoadFuelTripOptions", &LoadFuelTripOptions},
    {u"UpdateFuelCheck", &UpdateFuelCheck},
    {u"SaveFuelTripOptions", &SaveFuelTripOptions},
    {u"CreateStateReport", &CreateStateReport},
};

} // namespace

// In plan mode the view decides, and a missing hub or view falls back to the current trip. In the
// other modes the manager's trip is returned without a further check.
int32_t TripInUse() {
    GpsManager* gps = Gps();
    if (gps == nullptr) return TripManager::kCurrentTrip;
    if (gps->GuidanceMode() == kGuidancePlanMode) {
        AppHub* hub = PeekAppHub();
        HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
        return view != nullptr ? view->tripId : TripManager::kCurrentTrip;
    }
    return gps->TripId();
}

// Metric is tested first, so jurisdiction 223 with metric units still gives "fuelavgkml".
const char16_t* FuelConsumptionLabel(bool metric, int32_t jurisdiction) {
    if (metric) return u"fuelavgkml";
    return jurisdiction == kLitresPerMileJurisdiction ? u"fuelavgml" : u"fuelavgmpg";
}

// Unlike consumption, price has two keys: metric units and jurisdiction 223 share "fuelavgcpl".
// Miles with the unknown jurisdiction 0 give "fuelavgcpg".
const char16_t* FuelPriceLabel(bool metric, int32_t jurisdiction) {
    return metric || jurisdiction == kLitresPerMileJurisdiction ? u"fuelavgcpl" : u"fuelavgcpg";
}

int32_t LoadBreakTripOptions(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    // The broadcast comes before the update below, which reads the tick that the bound group has
    // loaded by then.
    page->BroadcastValue(kBoundSettingsPass);
    QorWidget* group = Find(page, u"take_break");
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    // Without a data source the row widget is looked up by its name. If there is no row either,
    // the group itself is passed on as the source.
    QorWidget* row = rows != nullptr ? rows->GetRowWidget(0) : Find(page, u"take_break_data_wid_0");
    return UpdateBreakEvery(row != nullptr ? row : group, page);
}

// The tick of the break reminder enables how often and how long. The group's own selection says
// whether it is ticked: the handler runs for the group as well as for its row.
int32_t UpdateBreakEvery(QorWidget* source, QorWidget* page) {
    QorWidget* group = Find(page, u"take_break");
    // The source's own toggle counts only on a page where the group cannot be found.
    const bool on = group != nullptr ? RowZeroTicked(group)
                                     : source != nullptr && source->TestState(WidgetState::kToggled, false);
    Enable(Find(page, u"break_every"), on);
    Enable(Find(page, u"break_for"), on);
    return 0;
}

int32_t LoadFuelTripOptions(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    const int32_t tripId = TripInUse();
    const int32_t jurisdiction = JurisdictionOfTrip(tripId);
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    // Metric needs a trip the manager knows as well as a nonzero "DistUnits". If either is
    // lacking, the jurisdiction alone picks the labels.
    const bool metric = trips != nullptr && trips->GetTrip(tripId) != nullptr &&
                        GetConfigStore() != nullptr && GetConfigStore()->GetInt("User Settings", "DistUnits") != 0;
    if (QorWidget* label = Find(page, u"fuelcost_mpg_label"))
        label->SetGuiDataProperty(Wide(u"text"), Wide(FuelConsumptionLabel(metric, jurisdiction)));
    if (QorWidget* label = Find(page, u"fuelcost_price_label"))
        label->SetGuiDataProperty(Wide(u"text"), Wide(FuelPriceLabel(metric, jurisdiction)));
    if (QorWidget* edit = Find(page, u"fuelcost_mpg")) edit->SetText(Figure(kConsumptionKey));
    if (QorWidget* edit = Find(page, u"fuelcost_price")) edit->SetText(Figure(kPriceKey));
    if (QorWidget* check = Find(page, u"fuel_check")) {
        // The tick is set from the store here, before UpdateFuelCheck at the end reads it back to
        // enable the widgets.
        if (UIDataSource* rows = check->DataSource()) {
            if (GetConfigStore() != nullptr && GetConfigStore()->GetInt(kFuelSection, kShowFuelCostKey) != 0)
                rows->Select(0);
            else
                rows->Deselect(0);
        }
    }
    // The rows first: filling them afterwards would drop the row the currency's binding chose.
    FillCurrencyList(Find(page, u"fuelcost_currency"));
    page->BroadcastValue(kBoundSettingsPass);
    return UpdateFuelCheck(nullptr, page);
}

int32_t UpdateFuelCheck(QorWidget*, QorWidget* page) {
    // A page without the group counts as unticked, so the dependent widgets found on it are
    // disabled.
    const bool on = RowZeroTicked(Find(page, u"fuel_check"));
    for (const char16_t* name : kFuelWidgets)
        Enable(Find(page, name), on);
    return 0;
}

int32_t SaveFuelTripOptions(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    SaveFigure(Find(page, u"fuelcost_mpg"), kConsumptionKey);
    SaveFigure(Find(page, u"fuelcost_price"), kPriceKey);
    QorWidget* check = Find(page, u"fuel_check");
    // Selected index 0 stores 1; no selection or a missing group stores 0.
    Config_SetUserInt(kFuelSection, kShowFuelCostKey, check != nullptr && check->GetSelectedIndex() == 0 ? 1 : 0);
    page->QueryTree(kBoundSettingsPass);
    return 0;
}

int32_t CreateStateReport(QorWidget*, QorWidget*) {
    CWideString path;
    // Without a store the path stays empty, and the report's path is then the bare file name.
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", path, true);
    path.Append(kReportFile);
    TripApi_WriteStateReport(TripInUse(), path.GetNarrowText());
    return 0;
}

void FillCurrencyList(QorWidget* currency) {
    if (currency == nullptr) return;
    if (currency->DataSource() == nullptr) currency->CreateDataSource();
    UIDataSource* source = currency->DataSource();
    if (source == nullptr) return;
    // The guard lives to the end of the function, so clearing and refilling count as one update.
    DataSourceUpdateGuard batch(1, currency);
    source->ClearRows();
    int32_t value = 0;
    for (const char16_t* text : kCurrencyRows) {
        DSItem item;
        item.text[0].Assign(text);
        item.value = value++;
        source->AddRow(item);
    }
}

// The count is optional. The table is a constant of static duration, so the pointer stays valid
// while the program runs.
const UIFunctionEntry* TripOptionPageFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kTripOptionPageFunctions / sizeof kTripOptionPageFunctions[0];
    return kTripOptionPageFunctions;
}
