/*
 * Runs the routing-profile page and the routing wizard's pages: profiles are chosen, loaded,
 * deleted and named, and option values move between widgets and the current trip. Handlers are
 * found by name through one table and receive the calling widget and its page. Load handlers fill
 * the widgets and set the wizard buttons; one shared save handler writes whichever known widgets
 * the page holds, then moves a running wizard on. Edits go straight into the trip, so saving
 * copies them into a profile and cancelling reloads one. WizMgr carries the new-profile flag and
 * the edited dimension from page to page.
 */
#include "app_windows/settings/RoutingProfilePages.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/settings/RouteBindings.h"
#include "config/ConfigStore.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/Translation.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripDimensions.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorTextEdit.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

using wideliteral::Wide;
using namespace WidgetState;

constexpr const char* kUserSection = "User Settings";
constexpr const char* kActiveProfileKey = "ActiveProfileName";
constexpr const char* kTruckWarningsSection = "TruckWarnings";
constexpr const char* kTruckWarningsKey = "Enabled";
constexpr const char16_t* kTextSection = u"text";
constexpr const char16_t* kRoutingWizard = u"Routing";
constexpr const char16_t* kFirstRunWizard = u"FirstRun";
constexpr const char16_t* kProfileList = u"Profile_Select";
constexpr const char16_t* kProfilePage = u"settings_routing_profile";
constexpr const char16_t* kEditPage = u"settings_routing_profile_edit";
constexpr const char16_t* kInputPage = u"routing_input_dimensions";
constexpr const char16_t* kCaption = u"Trovela";
// The same numbers as Win32's IDYES, IDNO and MB_YESNO, so a question installed through
// SetRoutingProfileQuestion has to answer with 6 or 7 as well.
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr uint32_t kYesNo = 4;
constexpr int32_t kVehicleRV = 2;
constexpr int32_t kVehicleTruck = 3;
// Besides the comma as decimal separator, this region also selects the wizard's "truck_eu" branch
// instead of "truck".
constexpr int32_t kRegionDecimalComma = 3;
// RVHeightRestr in inches for the rows 1 and 2 of the RV page (12 ft 6 in, 13 ft); row 0 none.
constexpr int32_t kRVHeightRow1 = 150;
constexpr int32_t kRVHeightRow2 = 156;
// At most this many separators are replaced in a typed decimal.
constexpr int32_t kMaxReplacements = 100;
constexpr size_t kNumberBytes = 64;

// Null means that Ask shows the real message box. The release store in SetRoutingProfileQuestion
// pairs with the acquire load in Ask.
std::atomic<RoutingProfileQuestion> g_question{nullptr};

// ---- widgets ----

QorWidget* Find(QorWidget* page, const char16_t* name) {
    // A null page gives a null widget, and the small helpers below accept null widgets. Handlers
    // can therefore name widgets that a given page does not have without testing first.
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

void Enable(QorWidget* widget, bool enabled) {
    if (widget != nullptr) widget->SetState(kDisabled, !enabled);
}

void Show(QorWidget* widget, bool shown) {
    if (widget != nullptr) widget->SetState(kVisible, shown);
}

void LoadBound(QorWidget* widget) {
    if (widget != nullptr) widget->BroadcastValue(0);
}

void SaveBound(QorWidget* widget) {
    if (widget != nullptr) widget->QueryTree(0);
}

bool HasRows(QorWidget* list) {
    // The profile, hazmat and option handlers test this before they call DataSource()->Select and
    // the like, because a list may exist without a data source.
    return list != nullptr && list->DataSource() != nullptr;
}

int32_t SelectedRow(QorWidget* list) {
    // -1 covers a missing list as well as an unselected one. Callers treat it differently:
    // ProfileAt takes the first profile, while DeleteSelected refuses.
    return HasRows(list) ? list->GetSelectedIndex() : -1;
}

GuiRoot* Root() {
    return GetGuiRoot();
}

QorWidget* OpenDialog(const char16_t* name) {
    GuiRoot* root = Root();
    // Looks the dialog up by name and gives null without a root; it does not call ShowDialog,
    // which is ShowPage's part.
    return root != nullptr ? root->FindDialog(Wide(name)) : nullptr;
}

void ShowPage(const char16_t* name) {
    if (GuiRoot* root = Root()) root->ShowDialog(Wide(name), true);
}

// ---- engines ----

WizMgr* Wizards() {
    return WizMgr::Instance();
}

bool WizardRunning() {
    WizMgr* wizards = Wizards();
    // Both wizards count, since the first-run wizard shares these pages and needs the same buttons
    // and the same step to the next page.
    return wizards != nullptr &&
           (wizards->IsRunning(Wide(kRoutingWizard)) != 0 || wizards->IsRunning(Wide(kFirstRunWizard)) != 0);
}

bool NewProfile() {
    WizMgr* wizards = Wizards();
    // The flag is set by ShowRoutingProfileNew and cleared by SaveRoutingProfileOptions or
    // CancelRoutingSettings. While it is set, the trip's settings belong to a profile that has no
    // name yet.
    return wizards != nullptr && wizards->NewRoutingProfile != 0;
}

void ClearNewProfile() {
    if (WizMgr* wizards = Wizards()) wizards->NewRoutingProfile = 0;
}

int32_t Region() {
    // The tables are asked for only after the region module reports itself initialised; until then
    // the region counts as 0, which selects the decimal point and the "truck" branch.
    region::RegionTables* tables = RegionModule::Instance().IsInitialised() ? GetRegionTables() : nullptr;
    return tables != nullptr ? tables->currentRegion.load() : 0;
}

int32_t Option(int32_t id, int32_t fallback = 0) {
    const CTrip* trip = binding::CurrentTrip();
    // Without a trip the fallback is what the page shows, so a caller has to choose one that makes
    // sense for its option; the callers here rely on 0.
    return trip != nullptr ? trip->GetOption(id) : fallback;
}

void SetOption(int32_t id, int32_t value) {
    if (CTrip* trip = binding::CurrentTrip()) trip->SetOption(id, value);
}

CWideString Translated(const CWideString& text) {
    Language* language = GetLanguage();
    return language != nullptr ? language->TranslateMarkedText(text) : text;
}

CWideString GuiText(const char16_t* key) {
    return GetGuiDataString(Wide(kTextSection), Wide(key));
}

int32_t Ask(const CWideString& text, const CWideString& caption) {
    // An installed question replaces the message box entirely and its answer is returned
    // unchanged.
    if (RoutingProfileQuestion ask = g_question.load(std::memory_order_acquire)) return ask(text, caption);
    const CWideString title = caption;
    return DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, CWideString(title).GetNarrowText(),
                                               kYesNo, true);
}

CWideString ActiveProfileName() {
    TripManager* trips = binding::Trips();
    const TripProfile* profile = trips != nullptr ? trips->GetActiveProfile() : nullptr;
    // Without a running trip module or an active profile the default profile's name stands in, so
    // titles have a name to show.
    return profile != nullptr ? profile->name : Wide(TripManager::kDefaultProfile);
}

// The profile a row of the list names: row -1 (no selection) stands for the first.
CWideString ProfileAt(int32_t row) {
    TripManager* trips = binding::Trips();
    // The negative row has to become 0 before the cast, or -1 would turn into 4294967295 and name
    // no profile.
    const TripProfile* profile = trips != nullptr ? trips->GetProfile(uint32_t(row < 0 ? 0 : row)) : nullptr;
    return profile != nullptr ? profile->name : Wide(TripManager::kDefaultProfile);
}

void ChooseActiveProfile();

// The profile loaded (one whose files do not read leaves the trips and the active profile as they were)
// and the active profile chosen in the list.
void LoadProfile(const CWideString& name) {
    TripManager* trips = binding::Trips();
    if (trips == nullptr) return;
    trips->LoadProfile(name);
    ChooseActiveProfile();
}

void SetTitle(QorWidget* page, const CWideString& name) {
    if (QorWidget* header = Find(page, u"HeaderBar")) header->SetText(RoutingPageTitle(name));
}

void WizardButtons(QorWidget* page) {
    QorWidget* buttons = Find(page, u"WizBtns");
    // A page without "WizBtns" counts as outside the wizard even while one runs, so its own
    // "Page_Controls" stay visible. Otherwise exactly one of the two button groups is shown.
    const bool inWizard = buttons != nullptr && WizardRunning();
    Show(buttons, inWizard);
    Show(Find(page, u"Page_Controls"), !inWizard);
    WizMgr* wizards = Wizards();
    // During the first run the setup cannot be cancelled from these pages, so Cancel is disabled
    // there; in the routing wizard it is left alone.
    if (buttons != nullptr && wizards != nullptr && wizards->IsRunning(Wide(kFirstRunWizard)) != 0)
        Enable(Find(buttons, u"Cancel"), false);
}

// ---- the profile list ----

QorWidget* ProfileList(QorWidget* page) {
    // Popups that have no list of their own work on the list of the profile page, so both act on
    // the same selection.
    if (QorWidget* list = Find(page, kProfileList)) return list;
    return Find(OpenDialog(kProfilePage), kProfileList);
}

void DeleteSelected(QorWidget* page, bool ask) {
    QorWidget* list = ProfileList(page);
    const int32_t row = SelectedRow(list);
    TripManager* trips = binding::Trips();
    // Row 0 cannot be deleted, and -1 for no selection fails the same test. This also guarantees
    // that the row selected after a deletion, row - 1, is at least 0.
    if (row < 1 || trips == nullptr) return;
    if (ask && Ask(GuiText(u"areyousure"), Wide(kCaption)) != kYes) return;
    if (trips->DeleteProfileAt(row) == 0) return;
    // The list is refreshed before the row above is selected, as the indexes have changed by then.
    // Deleting row 3 selects row 2; deleting row 1 selects row 0, and the update that follows
    // disables the delete button.
    list->DataSource()->Refresh();
    list->DataSource()->Select(row - 1);
    UpdateLoadProfileOptions(list, page);
}

// The profile page beneath a wizard or the edit page shows the active profile chosen again once the
// list has the saved or reloaded profile (its own show ran before).
void ChooseActiveProfile() {
    QorWidget* page = OpenDialog(kProfilePage);
    QorWidget* list = Find(page, kProfileList);
    if (!HasRows(list)) return;
    // The manager tells the list of a saved or deleted profile, not of a change of the active one.
    list->DataSource()->DataChanged();
    // This ends in Select and the button update and does not load a profile, so LoadProfile can
    // call it without calling itself again.
    ShowSettingRoutingProfile(list, page);
}

// ---- the named save ----

// 1 when the trips' settings went into the profile of the typed name, which became the active one.
int32_t SaveNamedProfile(const CWideString& name) {
    TripManager* trips = binding::Trips();
    // An empty or unacceptable name is refused before any question is asked, so the user is not
    // asked about replacing a profile that could not be saved anyway.
    if (trips == nullptr || name.IsEmpty() || !TripManager::IsAcceptableProfileName(name)) return 0;
    if (trips->FindProfile(name) >= 0 &&
        Ask(GuiText(u"ProfileExistsMessage"), GuiText(u"ProfileExistsTitle")) == kNo)
        return 0;
    // The name becomes the active one only after the save succeeded; a failed save leaves the
    // active profile as it was and returns 0, which keeps the naming page open.
    if (trips->SaveProfile(name) == 0) return 0;
    trips->SetActiveProfile(name);
    ChooseActiveProfile();
    return 1;
}

bool AcceptableTypedName(QorWidget* entry) {
    return entry != nullptr && TripManager::IsAcceptableProfileName(entry->Text());
}

QorWidget* ConfirmButton(QorWidget* page) {
    // The naming page is used inside a wizard, where "Next" confirms, and on its own, where "Ok"
    // does.
    return Find(page, WizardRunning() ? u"Next" : u"Ok");
}

// ---- dimensions ----

const char16_t* DimensionName(int32_t option) {
    // These English names are passed to TranslateString for the input page's title, so changing
    // one also changes the text that is looked up for translation.
    switch (option) {
    case TripOption::kLength:
        return u"Length";
    case TripOption::kWidth:
        return u"Width";
    case TripOption::kHeight:
        return u"Height";
    case TripOption::kWeight:
        return u"Weight";
    case TripOption::kWeightPerAxle:
        return u"Weight/Axle";
    default:
        return u"";
    }
}

int32_t DimensionOfButton(const CWideString& name) {
    // The widget names are the contract with the page layout: a button renamed there matches
    // nothing here, gives -1, and ShowRoutingInputDims then opens no page.
    const std::u16string_view n(name.GetBuffer(), name.GetLength());
    if (n == u"MaxHeightButton") return TripOption::kHeight;
    if (n == u"MaxWidthButton") return TripOption::kWidth;
    if (n == u"TotalLengthButton") return TripOption::kLength;
    if (n == u"TotalWeightButton") return TripOption::kWeight;
    if (n == u"TotalWeightAxlButton") return TripOption::kWeightPerAxle;
    return -1;
}

int32_t EditedDimension() {
    WizMgr* wizards = Wizards();
    // ShowRoutingInputDims stores the option before it shows the page; the page's load and save
    // both read it here, so they work on the same dimension.
    return wizards != nullptr ? wizards->DimensionOption : -1;
}

CWideString UnitLabel(const char* unit) {
    CWideString text;
    // GetDimensionUnits may leave a unit pointer null, as the caller presets both to null; the
    // label then gets no unit text.
    if (unit != nullptr) text.AssignNarrow(unit);
    return Translated(text);
}

// Typing starts in the entry at once, at the end of its text, as after a tap behind it. (A pointer-down
// of its own, delivered at the entry's screen point, put the caret before the text and, from the
// minor entry's focus handler, ran into the focus change it caused.)
void StartTyping(QorWidget* entry) {
    GuiRoot* root = Root();
    if (entry == nullptr || root == nullptr) return;
    // Focus is set only when the entry lacks it. OnFocusMinor calls this from the focus handler,
    // where setting it again could start another focus change.
    if (root->FocusWidget() != entry) root->SetFocusWidget(entry);
    if (auto* edit = dynamic_cast<QorTextEdit*>(entry)) {
        const int32_t end = int32_t(edit->Text().GetLength());
        // With caret and anchor at the same place nothing is selected, so the first key adds to
        // the text instead of replacing it.
        edit->SetCaret(end);
        edit->SetAnchor(end);
    }
}

// ---- road speeds ----

constexpr const char16_t* kSpeedLists[] = {u"freeways_speed", u"divided_highways_speed",
                                           u"primary_highways_speed", u"secondary_roads_speed",
                                           u"local_streets_speed"};
constexpr int32_t kKmhStep = 10;

void KilometreSpeedRows(QorWidget* list) {
    UIDataSource* source = list != nullptr ? list->DataSource() : nullptr;
    if (source == nullptr) return;
    // The count has to be taken before ClearRows, since the metric list keeps as many rows as the
    // layout gave it.
    const int32_t n = list->GetRowCount();
    DataSourceUpdateGuard quiet(1, list);
    source->ClearRows();
    for (int32_t i = 0; i < n; ++i) {
        DSItem row;
        // Row 0 reads 10 and row 7 reads 80. The value stays the row index, the same index that
        // SpeedIndexFromMph and MphFromSpeedIndex work with, so only the visible text differs from
        // the mph list.
        row.text[0] = CWideString::FromInt(kKmhStep * (i + 1));
        row.value = i;
        source->AddRow(row);
    }
}

// ---- restrictions ----

bool RowTicked(UIDataSource* source, int32_t row) {
    // A row that has a widget is judged by the widget's toggled state; the data source's selection
    // decides only for rows without one.
    QorWidget* widget = source != nullptr ? source->GetRowWidget(uint32_t(row)) : nullptr;
    return widget != nullptr ? widget->TestState(kToggled, false)
                             : source != nullptr && source->IsSelected(row);
}

QorWidget* RestrictionList(QorWidget* source, QorWidget* page) {
    // The click handler may be called with the list itself or with some other widget; in the
    // second case the page's "routingoptions" list is used.
    if (source != nullptr && source->DataSource() != nullptr) return source;
    return Find(page, u"routingoptions");
}

// ---- the truck-warning binding ----

void LoadTruckWarnings(CDynArray<int32_t>& values) {
    // The check group has one row of value 0: warnings on gives an array holding 0, warnings off
    // leaves it empty. The save tests for that same 0.
    if (binding::Setting(kTruckWarningsSection, kTruckWarningsKey) != 0) values.Append(0);
}
void SaveTruckWarnings(const CDynArray<int32_t>& values, int32_t&) {
    Config_SetUserBool(kTruckWarningsSection, kTruckWarningsKey, binding::Contains(values, 0));
}

// RoutingProfileFunction searches this table, so a handler can be reached by name only when it is
// listed here. The comparison is exact, including upper and lower case.
const UIFunctionEntry kFunctions[] = {
    {u"ShowSettingRoutingProfile", &ShowSettingRoutingProfile},
    {u"UpdateLoadProfileOptions", &UpdateLoadProfileOptions},
    {u"LoadProfileFromList", &LoadProfileFromList},
    {u"DeleteProfileFromList", &DeleteProfileFromList},
    {u"OnClickProfileDelete", &OnClickProfileDelete},
    {u"ShowRoutingProfileEdit", &ShowRoutingProfileEdit},
    {u"ShowRoutingProfileNew", &ShowRoutingProfileNew},
    {u"OnLoadRoutingEditProfile", &OnLoadRoutingEditProfile},
    {u"OnLoadRoutingSaveProfile", &OnLoadRoutingSaveProfile},
    {u"OnChangeProfileNameText", &OnChangeProfileNameText},
    {u"SaveRoutingProfileOptions", &SaveRoutingProfileOptions},
    {u"CancelRoutingSettings", &CancelRoutingSettings},
    {u"CancelRoutingProfile", &CancelRoutingProfile},
    {u"OnClickRoutingSettingsBtn", &OnClickRoutingSettingsBtn},
    {u"ShowRoutingWizardTruck", &ShowRoutingWizardTruck},
    {u"OnLoadRoutingVehicle", &OnLoadRoutingVehicle},
    {u"OnLoadRoutingTruckDims", &OnLoadRoutingTruckDims},
    {u"ShowRoutingInputDims", &ShowRoutingInputDims},
    {u"OnLoadRoutingVehicleDims", &OnLoadRoutingVehicleDims},
    {u"OnFocusMinor", &OnFocusMinor},
    {u"SaveRoutingVehicleDims", &SaveRoutingVehicleDims},
    {u"OnLoadRoutingAvoidFavors", &OnLoadRoutingAvoidFavors},
    {u"OnLoadRoutingTruckHazmat", &OnLoadRoutingTruckHazmat},
    {u"OnLoadRoutingTolls", &OnLoadRoutingTolls},
    {u"OnLoadRoutingMoreOptions", &OnLoadRoutingMoreOptions},
    {u"OnLoadRoutingTruckWarnings", &OnLoadRoutingTruckWarnings},
    {u"OnLoadRoutingRouteOptions", &OnLoadRoutingRouteOptions},
    {u"OnLoadRoutingRVHeightRestr", &OnLoadRoutingRVHeightRestr},
    {u"SaveRoutingSettings", &SaveRoutingSettings},
    {u"OnClickProfileOptions", &OnClickProfileOptions},
    {u"OnClickRoutingMoreOptions", &OnClickRoutingMoreOptions},
};

} // namespace

// ---- the profile settings page ----

int32_t ShowSettingRoutingProfile(QorWidget* source, QorWidget* page) {
    QorWidget* list = Find(page, kProfileList);
    if (HasRows(list)) {
        // The list gives the active profile's row the value 1, so searching for 1 finds it
        // wherever it stands. Without such a row the selection stays as it is.
        const int32_t active = list->FindRowByValue(1);
        if (active >= 0) list->DataSource()->Select(active);
    }
    return UpdateLoadProfileOptions(source, page);
}

int32_t UpdateLoadProfileOptions(QorWidget* source, QorWidget* page) {
    // The handler can be called without a page; the dialog is then taken from the widget that
    // raised the call.
    QorWidget* dialog = page != nullptr ? page : (source != nullptr ? source->GetDialog(0) : nullptr);
    // This repeats DeleteSelected's rule that row 0 cannot be deleted, so the two tests must
    // change together.
    Enable(Find(dialog, u"DeleteProfile"), SelectedRow(ProfileList(dialog)) >= 1);
    return 0;
}

int32_t LoadProfileFromList(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    if (QorWidget* list = ProfileList(page)) {
        // The route of the viewed trip was computed with the old settings and is dropped before
        // the profile brings in new ones.
        if (CTrip* view = binding::ViewTrip()) view->DiscardRoute(true);
        LoadProfile(ProfileAt(SelectedRow(list)));
    }
    // The page may close itself here and is not touched afterwards; the route calculation screen
    // is looked up separately by name.
    if (OpenDialog(u"popup_loadprofileoptions") != nullptr) page->Close(1, 1);
    QorWidget* routeCalc = OpenDialog(u"route_calc");
    if (routeCalc != nullptr && OpenDialog(u"popup_routing_profile") != nullptr)
        OnLoadRouteCalcDlg(nullptr, routeCalc);
    return 0;
}

int32_t DeleteProfileFromList(QorWidget*, QorWidget* page) {
    DeleteSelected(page, false);
    return 0;
}

int32_t OnClickProfileDelete(QorWidget*, QorWidget* page) {
    DeleteSelected(page, true);
    return 0;
}

int32_t ShowRoutingProfileEdit(QorWidget*, QorWidget* page) {
    // The profile is loaded before the edit page is shown, because that page's title names the
    // active profile and its option pages read the trip.
    LoadProfile(ProfileAt(SelectedRow(ProfileList(page))));
    ShowPage(kEditPage);
    return 0;
}

int32_t ShowRoutingProfileNew(QorWidget* source, QorWidget* page) {
    WizMgr* wizards = Wizards();
    if (wizards == nullptr) return 0;
    // Set before the wizard starts, because the vehicle page reads it while loading to choose
    // between the general title and the active profile's name.
    wizards->NewRoutingProfile = 1;
    return OnClickRoutingSettingsBtn(source, page);
}

int32_t OnLoadRoutingEditProfile(QorWidget*, QorWidget* page) {
    SetTitle(page, ActiveProfileName());
    return 0;
}

int32_t OnLoadRoutingSaveProfile(QorWidget*, QorWidget* page) {
    // A name already in the entry counts at once, so the button is right before the first key is
    // typed.
    Enable(ConfirmButton(page), AcceptableTypedName(Find(page, u"profilename")));
    WizardButtons(page);
    return 0;
}

int32_t OnChangeProfileNameText(QorWidget* source, QorWidget* page) {
    QorWidget* dialog = page != nullptr ? page : (source != nullptr ? source->GetDialog(0) : nullptr);
    QorWidget* entry = Find(dialog, u"profilename");
    // When the page has no "profilename" entry, the widget that raised the change is judged
    // instead. Both buttons are set, so it does not matter whether a wizard runs.
    const bool acceptable = AcceptableTypedName(entry != nullptr ? entry : source);
    Enable(Find(dialog, u"Next"), acceptable);
    Enable(Find(dialog, u"Ok"), acceptable);
    return 0;
}

int32_t SaveRoutingProfileOptions(QorWidget*, QorWidget*) {
    TripManager* trips = binding::Trips();
    // A new profile must not be written into the active one, which is a different profile;
    // SaveNamedProfile stores it under its own name. The flag is read first and then cleared in
    // either case.
    if (!NewProfile() && trips != nullptr) trips->SaveActiveProfile();
    ClearNewProfile();
    return 0;
}

int32_t CancelRoutingSettings(QorWidget*, QorWidget*) {
    // The pages have already written their changes into the trip, so cancelling means loading the
    // profile named in the store over them.
    LoadProfile(Config_GetStringObject(kUserSection, kActiveProfileKey));
    ClearNewProfile();
    return 0;
}

int32_t CancelRoutingProfile(QorWidget*, QorWidget*) {
    QorWidget* list = Find(OpenDialog(kProfilePage), kProfileList);
    // Here the profile to return to is the one the list marks as active, not the name in the
    // store; without a marked row the default profile is loaded.
    const int32_t active = HasRows(list) ? list->FindRowByValue(1) : -1;
    LoadProfile(active < 0 ? Wide(TripManager::kDefaultProfile) : ProfileAt(active));
    return 0;
}

// ---- the wizard's pages ----

int32_t OnClickRoutingSettingsBtn(QorWidget*, QorWidget*) {
    WizMgr* wizards = Wizards();
    if (wizards == nullptr) return 0;
    wizards->Reset(nullptr);
    wizards->StartWizard_Internal(Wide(kRoutingWizard), false, false);
    return 0;
}

int32_t ShowRoutingWizardTruck(QorWidget*, QorWidget*) {
    WizMgr* wizards = Wizards();
    if (wizards == nullptr) return 0;
    // The vehicle type is set first because this path skips the vehicle page, where it would
    // otherwise be chosen. The branch can be taken only once the wizard runs, hence the test after
    // the start.
    SetOption(TripOption::kVehicleType, kVehicleTruck);
    wizards->Reset(nullptr);
    wizards->StartWizard_Internal(Wide(kRoutingWizard), false, false);
    if (wizards->IsRunning(Wide(kRoutingWizard)) != 0)
        wizards->TakeFork(Wide(Region() == kRegionDecimalComma ? u"truck_eu" : u"truck"), true);
    return 0;
}

int32_t OnLoadRoutingVehicle(QorWidget*, QorWidget* page) {
    SetTitle(page, NewProfile() ? Translated(GuiText(u"routingprofile")) : ActiveProfileName());
    LoadBound(page);
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingTruckDims(QorWidget*, QorWidget* page) {
    WizardButtons(page);
    return 0;
}

int32_t ShowRoutingInputDims(QorWidget* source, QorWidget*) {
    WizMgr* wizards = Wizards();
    const int32_t option = source != nullptr ? DimensionOfButton(source->Name()) : -1;
    if (wizards == nullptr || option < 0) return 0;
    // Must come before ShowPage: the input page reads the option while loading to pick its title,
    // values and units.
    wizards->DimensionOption = option;
    ShowPage(kInputPage);
    return 0;
}

int32_t OnLoadRoutingVehicleDims(QorWidget*, QorWidget* page) {
    const int32_t option = EditedDimension();
    if (QorWidget* header = Find(page, u"HeaderBar")) {
        CWideString title = Translated(GuiText(u"RoutingTitle"));
        title.Append(u" - ");
        title.Append(TranslateString(CWideString(Wide(DimensionName(option))).GetNarrowText(), 0));
        header->SetText(title);
    }
    QorWidget* major = Find(page, u"InputMajor");
    QorWidget* minor = Find(page, u"InputMinor");
    QorWidget* majorLabel = Find(page, u"LabelMajor");
    QorWidget* minorLabel = Find(page, u"LabelMinor");
    const CTrip* trip = binding::CurrentTrip();
    if (major == nullptr || minor == nullptr || majorLabel == nullptr || minorLabel == nullptr ||
        trip == nullptr)
        return 0;
    int32_t majorPart = 0, minorPart = 0;
    // The mode decides the layout: decimal uses the major entry alone, minor-only hides the major
    // entry, and any other mode shows both.
    const int32_t mode = trip->GetDimension(option, &majorPart, &minorPart);
    if (mode == kDimensionDecimal) {
        CWideString text = CWideString::FromInt(majorPart);
        // Parts 12 and 5 show as "12.5", or "12,5" in region 3; with a minor part of 0 the text is
        // just "12", without a separator.
        if (minorPart > 0) {
            text.Append(Region() == kRegionDecimalComma ? u"," : u".");
            text.Append(CWideString::FromInt(minorPart));
        }
        major->SetText(text);
        if (auto* entry = dynamic_cast<QorTextEdit*>(major)) {
            // Both separators are allowed in either region, which ReadDimensionDecimal matches by
            // turning commas into points.
            entry->EnableKey(Wide(u"."));
            entry->EnableKey(Wide(u","));
        }
    } else {
        major->SetText(CWideString::FromInt(majorPart));
        minor->SetText(CWideString::FromInt(minorPart));
    }
    const char* majorUnit = nullptr;
    const char* minorUnit = nullptr;
    GetDimensionUnits(option, &majorUnit, &minorUnit);
    majorLabel->SetText(UnitLabel(majorUnit));
    minorLabel->SetText(UnitLabel(minorUnit));
    if (mode == kDimensionDecimal) {
        Show(minor, false);
        Show(minorLabel, false);
    } else if (mode == kDimensionMinorOnly) {
        Show(major, false);
        Show(majorLabel, false);
    }
    // Comes after the hiding above, so typing starts in an entry that is visible, and OnFocusMinor
    // can tell the modes apart by whether the major entry shows.
    StartTyping(mode == kDimensionMinorOnly ? minor : major);
    WizardButtons(page);
    return 0;
}

int32_t OnFocusMinor(QorWidget* source, QorWidget* page) {
    QorWidget* major =
        Find(page != nullptr ? page : (source != nullptr ? source->GetDialog(0) : nullptr), u"InputMajor");
    // With the major entry hidden, the page load has already started typing in the minor one and
    // the handler stays out of it. With both shown, moving to the minor entry puts the caret at
    // its end.
    if (major != nullptr && major->TestState(kVisible, true) && source != nullptr &&
        source->Kind() == WidgetKind::kTextEdit)
        StartTyping(source);
    return 0;
}

int32_t SaveRoutingVehicleDims(QorWidget*, QorWidget* page) {
    QorWidget* major = Find(page, u"InputMajor");
    QorWidget* minor = Find(page, u"InputMinor");
    CTrip* trip = binding::CurrentTrip();
    const int32_t option = EditedDimension();
    if (major == nullptr || minor == nullptr || trip == nullptr) return 0;
    // A text that is no number keeps the stored value; the trip refuses negatives and overflows.
    if (trip->GetDimensionStyle(option) == kDimensionDecimal) {
        double value = 0;
        if (ReadDimensionDecimal(major->Text(), &value)) trip->SetDimensionDecimal(option, value);
        return 0;
    }
    int32_t majorPart = 0, minorPart = 0;
    const bool majorRead = ReadDimensionInteger(major->Text(), &majorPart);
    const bool minorRead = ReadDimensionInteger(minor->Text(), &minorPart);
    // One readable entry is enough and the other counts as 0: "12" beside an empty entry stores 12
    // and 0. Nothing is written when neither can be read.
    if (!majorRead && !minorRead) return 0;
    trip->SetDimension(option, majorPart, minorPart);
    return 0;
}

int32_t OnLoadRoutingAvoidFavors(QorWidget*, QorWidget* page) {
    // The rows have to be replaced before LoadBound, which sets the stored speeds in the lists;
    // clearing rows afterwards would take the selected row away.
    if (binding::Metric())
        for (const char16_t* name : kSpeedLists)
            KilometreSpeedRows(Find(page, name));
    LoadBound(page);
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingTruckHazmat(QorWidget*, QorWidget* page) {
    QorWidget* list = Find(page, u"hazmat");
    if (HasRows(list)) {
        // The row is found by its value, not its position, so the list may leave out or reorder
        // types. A stored type without a row selects nothing new.
        const int32_t row = list->FindRowByValue(Option(TripOption::kHazType));
        if (row >= 0) list->DataSource()->Select(row);
    }
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingTolls(QorWidget*, QorWidget* page) {
    LoadBound(Find(page, u"routingtollroad"));
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingMoreOptions(QorWidget*, QorWidget* page) {
    QorWidget* list = Find(page, u"routingoptions");
    if (HasRows(list)) {
        UIDataSource* rows = list->DataSource();
        for (int32_t i = 0; i < list->GetRowCount(); ++i) {
            const int32_t option = list->GetRowValue(i);
            // The truck restriction is stored the other way round from the other rows: ticked
            // means 0. Without a trip the options read as 0, so this row shows ticked and the
            // others do not.
            const bool on = Option(option) == (option == TripOption::kRestrTrucks ? 0 : 1);
            if (on && !rows->IsSelected(i)) rows->Select(i);
            if (!on && rows->IsSelected(i)) rows->Deselect(i);
        }
        // Applied once after the rows are set, so that the dependent 53-foot row starts out
        // enabled or disabled to match.
        OnClickRoutingMoreOptions(list, page);
    }
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingTruckWarnings(QorWidget*, QorWidget* page) {
    LoadBound(page);
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingRouteOptions(QorWidget*, QorWidget* page) {
    WizMgr* wizards = Wizards();
    // A new profile still needs a name, so the wizard is sent to the "save" branch; an existing
    // profile goes on without it.
    if (NewProfile() && wizards != nullptr && WizardRunning()) wizards->TakeFork(Wide(u"save"), false);
    LoadBound(page);
    WizardButtons(page);
    return 0;
}

int32_t OnLoadRoutingRVHeightRestr(QorWidget*, QorWidget* page) {
    QorWidget* list = Find(page, u"rvheightrestriction");
    if (HasRows(list)) {
        const int32_t height = Option(TripOption::kRVHeightRestr);
        // Stored inches become row values: 150 gives 1, 156 gives 2, and any other height shows as
        // no restriction.
        const int32_t value = height == kRVHeightRow1 ? 1 : height == kRVHeightRow2 ? 2 : 0;
        const int32_t row = list->FindRowByValue(value);
        if (row >= 0) list->DataSource()->Select(row);
    }
    WizardButtons(page);
    return 0;
}

int32_t SaveRoutingSettings(QorWidget*, QorWidget* page) {
    // Taken once at the start, so the branch and the step to the next page rest on the same answer
    // even though the saves in between run other code.
    const bool running = WizardRunning();
    WizMgr* wizards = Wizards();
    if (QorWidget* vehicle = Find(page, u"vehicletype")) {
        SaveBound(vehicle);
        if (running && wizards != nullptr) {
            // The branch is chosen from the selected vehicle before Next is called at the end.
            // Types other than RV and truck, and a missing list (-1), lead to "basic".
            const int32_t type = HasRows(vehicle) ? vehicle->GetSelectedValue() : -1;
            const char16_t* fork = type == kVehicleRV ? u"rv"
                                   : type == kVehicleTruck
                                       ? (Region() == kRegionDecimalComma ? u"truck_eu" : u"truck")
                                       : u"basic";
            wizards->TakeFork(Wide(fork), false);
        }
    }
    // Without a selected row the stored type stays, instead of being overwritten by whatever value
    // an empty selection gives.
    if (QorWidget* hazmat = Find(page, u"hazmat"); HasRows(hazmat) && hazmat->GetSelectedIndex() >= 0)
        SetOption(TripOption::kHazType, hazmat->GetSelectedValue());
    SaveBound(Find(page, u"routingtollroad"));
    if (QorWidget* list = Find(page, u"routingoptions"); HasRows(list)) {
        for (int32_t i = 0; i < list->GetRowCount(); ++i) {
            const int32_t option = list->GetRowValue(i);
            const bool ticked = RowTicked(list->DataSource(), i);
            // Mirrors OnLoadRoutingMoreOptions: a ticked truck restriction stores 0 and an
            // unticked one 1, while other options store 1 when ticked. The two places must change
            // together.
            SetOption(option, option == TripOption::kRestrTrucks ? (ticked ? 0 : 1) : (ticked ? 1 : 0));
        }
    }
    if (QorWidget* rv = Find(page, u"rvheightrestriction"); HasRows(rv)) {
        const int32_t value = rv->GetSelectedValue();
        SetOption(TripOption::kRVHeightRestr, value == 1 ? kRVHeightRow1 : value == 2 ? kRVHeightRow2 : 0);
    }
    SaveBound(Find(page, u"truckwarnings"));
    SaveBound(page);
    SaveBound(Find(page, u"routingtype"));
    // The name comes last because SaveProfile takes the trips' settings as they are; an option
    // written after it would be missing from the profile.
    if (QorWidget* name = Find(page, u"profilename")) {
        // Nothing saved: the page stays, so that another name can be typed.
        if (SaveNamedProfile(name->Text()) == 0) return 0;
    }
    if (running && wizards != nullptr) wizards->Next(1);
    return 0;
}

int32_t OnClickProfileOptions(QorWidget* source, QorWidget* page) {
    // The menu's values are indexes into this list, so its order must match the values in the
    // layout.
    static constexpr const char16_t* kPages[] = {
        u"routing_tolls",         u"routing_more_options",  u"routing_truck_dimensions",
        u"routing_rv_dimensions", u"routing_truck_hazmat",  u"routing_truck_warnings",
        u"routing_avoid_favor",   u"routing_route_options",
    };
    QorWidget* menu = HasRows(source) ? source : Find(page, u"ProfileOptions");
    if (!HasRows(menu) || menu->GetSelectedIndex() < 0) return 0;
    const int32_t value = menu->GetSelectedValue();
    // The value is read before this line clears the selection, which leaves no entry marked when
    // the user comes back to the menu.
    menu->DataSource()->ClearSelection();
    if (value >= 0 && value < int32_t(std::size(kPages))) ShowPage(kPages[value]);
    return 0;
}

int32_t OnClickRoutingMoreOptions(QorWidget* source, QorWidget* page) {
    QorWidget* list = RestrictionList(source, page);
    if (!HasRows(list)) return 0;
    // The 53-foot row is usable only while the national-network row is selected. A list without
    // the 53-foot row needs nothing; one without the network row counts the network as off.
    const int32_t footRow = list->FindRowByValue(TripOption::kFiftyThreeFootRouting);
    if (footRow < 0) return 0;
    UIDataSource* rows = list->DataSource();
    const int32_t networkRow = list->FindRowByValue(TripOption::kNationalNetwork);
    const bool network = networkRow >= 0 && rows->IsSelected(networkRow);
    Enable(rows->GetRowWidget(uint32_t(footRow)), network);
    // A disabled row must not stay ticked, or the save would store an option the user can no
    // longer switch off.
    if (!network && rows->IsSelected(footRow)) rows->Deselect(footRow);
    return 0;
}

// ---- shared ----

CWideString RoutingPageTitle(const CWideString& name) {
    CWideString title = Translated(GuiText(u"RoutingTitle"));
    title.Append(u" - ");
    // The default profile's stored name is replaced by the translated word "Default"; names typed
    // by users are shown unchanged.
    title.Append(name.EqualsText(TripManager::kDefaultProfile) ? TranslateString("Default", 0) : name);
    return title;
}

namespace {

// The text as 8-bit digits, cut at the room; false when it does not start with a number.
bool NumberText(const CWideString& text, char (&out)[kNumberBytes]) {
    CWideString copy = text;
    const char* narrow = copy.GetNarrowText();
    // Up to 63 characters are kept. strncpy writes no terminator when the text fills the room, so
    // the last byte is set by hand.
    std::strncpy(out, narrow != nullptr ? narrow : "", kNumberBytes - 1);
    out[kNumberBytes - 1] = '\0';
    // Only an empty text is refused here; text such as "abc" passes, and the callers reject it by
    // comparing the end pointer with the start.
    return out[0] != '\0';
}

} // namespace

bool ReadDimensionDecimal(const CWideString& text, double* value) {
    CWideString dotted = text;
    // Both separators are accepted whatever the region: "12,5" and "12.5" both read as 12.5.
    dotted.ReplaceAll(u",", u".", kMaxReplacements);
    char digits[kNumberBytes];
    if (value == nullptr || !NumberText(dotted, digits)) return false;
    char* end = nullptr;
    const double read = std::strtod(digits, &end);
    // strtod reads as far as it can, so "3.5 m" gives 3.5, while text that does not begin with a
    // number leaves end at the start. *value is untouched on failure, so a caller keeps its
    // preset.
    if (end == digits) return false;
    *value = read;
    return true;
}

bool ReadDimensionInteger(const CWideString& text, int32_t* value) {
    char digits[kNumberBytes];
    if (value == nullptr || !NumberText(text, digits)) return false;
    char* end = nullptr;
    // Reading stops at the first character that is not a digit, so "12.5" gives 12. Numbers beyond
    // 32 bits are held at the limit: "99999999999" becomes 2147483647, whether long has 32 or 64
    // bits.
    const long read = std::strtol(digits, &end, 10);
    if (end == digits) return false;
    *value = read > INT32_MAX ? INT32_MAX : read < INT32_MIN ? INT32_MIN : int32_t(read);
    return true;
}

UIFunction RoutingProfileFunction(const char16_t* name) {
    // A string_view must not be built from a null pointer, so this test has to come first. An
    // unknown name gives null too, and the caller must check before calling.
    if (name == nullptr) return nullptr;
    const std::u16string_view wanted(name);
    for (const UIFunctionEntry& entry : kFunctions)
        if (wanted == entry.name) return entry.function;
    return nullptr;
}

void RegisterRoutingProfileBindings(SettingBindingTable& table) {
    // The name is the one SaveRoutingSettings looks up as a widget, so layout, binding and save
    // have to agree on it.
    table.Insert(u"truckwarnings", &LoadTruckWarnings, &SaveTruckWarnings);
}

void SetRoutingProfileQuestion(RoutingProfileQuestion ask) {
    // Passing null brings the message box back. The function is kept as a bare pointer, so it must
    // stay callable for as long as it is installed.
    g_question.store(ask, std::memory_order_release);
}
