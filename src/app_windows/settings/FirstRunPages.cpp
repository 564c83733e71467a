/*
 * Holds the handlers behind the first-run wizard's pages and some small settings pages, found by
 * name through the table at the end. A handler gets the widget that triggered it and its page,
 * looks up child widgets by name and mostly leaves quietly when something it needs is absent.
 * Wizard pages save their dialog first and only then move the wizard on, skip a page or take a
 * fork. The two tutorial handlers share state through the "guidata_tutorials" document: one sets
 * the category and resets the step, the other shows that step and counts it up.
 */
#include "app_windows/settings/FirstRunPages.h"

#include <string>
#include <string_view>

#include "app/AppHub.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "app_windows/settings/BoundPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/WideLiteral.h"
#include "geocode/address/StopSnap.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr const char16_t* kTutorials = u"guidata_tutorials";
constexpr const char16_t* kFailure = u"FAILURE";
constexpr const char16_t* kPageNamePlaceholder = u"[PAGENAME]";
// Scanner states of a search under way or a receiver found.
constexpr int32_t kScannerFirstBusyState = 1;
constexpr int32_t kScannerLastBusyState = 3;
// The favourites' code of a place saved from the current position.
constexpr uint8_t kSavedLocationCode = 1;
// The terminator goes after the last copied unit, so a stop's name needs room for 256 units.
constexpr uint32_t kMaxNameUnits = 255;
// The info folder's path and a file name in it.
constexpr size_t kInfoPathBytes = 260;
// How far from its road a saved location may lie, thousandths of a mile.
constexpr int32_t kSavedLocationRoadMilliMiles = 1000;

using wideliteral::Wide;

// For optional widgets: a missing page or child gives null, which callers must test.
QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

// The lookup that logs a missing widget and stands in the root pane (the handlers expect these).
QorWidget* Expect(QorWidget* page, const char16_t* name) {
    // A null page still gives null here, so a caller that uses the result directly has to test the
    // page first.
    return page != nullptr ? page->GetChildByName(Wide(name), true) : nullptr;
}

WizMgr* Wizards() {
    return WizMgr::Instance();
}

// The empty name asks about any wizard rather than a particular one.
bool AnyWizardRunning() {
    WizMgr* wizards = Wizards();
    return wizards != nullptr && wizards->IsRunning(CWideString()) != 0;
}

void AdvanceWizard() {
    if (WizMgr* wizards = Wizards()) wizards->Next(1);
}

struct LicenceCode {
    int32_t language;
    const char16_t* code;
};

// Languages that are not listed, and the -1 of a missing language module, get the English licence.
// Ids 11 and 27 share one text.
constexpr LicenceCode kLicenceCodes[] = {
    {2, u"ger"},  {3, u"fre"},  {4, u"spa"},  {5, u"ita"},  {7, u"dut"},  {8, u"swe"},  {9, u"cze"},
    {10, u"dan"}, {11, u"por"}, {27, u"por"}, {12, u"nor"}, {13, u"fin"}, {14, u"gre"}, {15, u"tur"},
    {16, u"pol"}, {17, u"rus"}, {18, u"ara"}, {19, u"hun"}, {20, u"slv"}, {21, u"cat"},
};

int32_t ProgramLanguage() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : -1;
}

// A key of the keyboard popup, known by its widget name, with the key variant and the layout
// language it switches to.
struct KeyboardChoice {
    const char16_t* source;
    const char16_t* variant;
    int32_t language; // -1: unchanged
};

// "extended" changes only the keys and keeps the layout's language, while the others set both.
constexpr KeyboardChoice kKeyboardChoices[] = {
    {u"extended", u"\u00C9\u00DC", -1}, {u"romanABC", u"", 0},    {u"arabic", u"arabic", 18},
    {u"russian", u"russian", 17},       {u"greek", u"greek", 14},
};

// An exact comparison in which letter case counts. A string without a buffer is read as empty.
bool SameText(const CWideString& a, const char16_t* b) {
    const std::u16string_view left(a.GetBuffer() != nullptr ? a.GetBuffer() : u"", a.GetLength());
    return left == std::u16string_view(b);
}

// Searches depth first, testing a child before its own children, and returns the first keyboard
// met. The starting widget itself is not tested.
QorWidget* FirstKeyboard(QorWidget* widget) {
    if (widget == nullptr) return nullptr;
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i) {
        QorWidget* child = widget->Child(i);
        if (child == nullptr) continue;
        if (child->Kind() == WidgetKind::kKeyboard) return child;
        if (QorWidget* below = FirstKeyboard(child)) return below;
    }
    return nullptr;
}

// A service that is absent and one that is not supported look the same to callers, so one null
// test covers both.
CTimeZoneService* ZonesIfSupported() {
    CTimeZoneService* zones = GetTimeZoneService();
    return zones != nullptr && zones->IsSupported() ? zones : nullptr;
}

} // namespace

CWideString LicenceFileName(int32_t languageId) {
    // English is the starting value and a match replaces it: language 8 gives
    // "pocket_lic_swe.txt", an unlisted 99 gives "pocket_lic_eng.txt".
    const char16_t* code = u"eng";
    for (const LicenceCode& c : kLicenceCodes)
        if (c.language == languageId) code = c.code;
    CWideString name = Wide(u"pocket_lic_");
    name.Append(code);
    name.Append(u".txt");
    return name;
}

int32_t TutorialSetCategory(QorWidget* source, QorWidget*) {
    if (source == nullptr) return 0;
    // The visible text names the category, and the alternative text is used only when the visible
    // one is empty.
    const CWideString category = source->Text().IsEmpty() ? source->AltText() : source->Text();
    UICfgDecl* tutorials = UICfgMgr::Instance().FindDecl(kTutorials, false, true);
    // A lookup may answer with the shared default declaration. Writing the category there would
    // change it for everyone else, so it counts as not found.
    if (tutorials == nullptr || tutorials == UICfgMgr::Instance().DefaultDecl()) return 0;
    tutorials->SetString(Wide(u"category"), category, true);
    // The step goes back to 0 with each choice, otherwise the new category would start where the
    // last one stopped.
    tutorials->SetInt(Wide(u"page"), 0, true);
    return 0;
}

int32_t TutorialPageStep(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    UICfgMgr& configs = UICfgMgr::Instance();
    UICfgDecl* tutorials = configs.FindDecl(kTutorials, false, true);
    // Turning the default declaration into null lets the lines below use a single test for a
    // missing document.
    if (tutorials == configs.DefaultDecl()) tutorials = nullptr;
    const CWideString category =
        tutorials != nullptr ? tutorials->GetString(Wide(u"category"), Wide(kFailure)) : Wide(kFailure);
    const int32_t step = tutorials != nullptr ? tutorials->GetInt(Wide(u"page"), -1) : -1;
    CWideString path = Wide(kTutorials);
    path.Append(u"\\");
    path.Append(category);
    UICfgDecl* steps = configs.FindDecl(path, false, true);
    const uint32_t count = steps != nullptr && steps != configs.DefaultDecl() ? steps->ChildCount() : 0;
    // The end of a tutorial is found here: with three steps, the calls show 0, 1 and 2, and the
    // fourth finds step 3 and closes the page. A missing document gives step -1 and closes it at
    // once, as does a category without steps.
    if (step < 0 || uint32_t(step) >= count) {
        page->Close(1, 0);
        return 0;
    }
    UICfgDecl* shown = steps->Child(uint32_t(step));
    if (shown == nullptr) return 0;
    Expect(page, u"Tutorial_Text")->SetText(shown->GetString(Wide(u"text"), Wide(kFailure)));
    Expect(page, u"Tutorial_Image")->SetIcon(shown->GetString(Wide(u"image"), CWideString()), 0);
    // Counted up only after the step is shown, ready for the next call. The document cannot be
    // null here, because without it the step is -1 and the page was already closed.
    tutorials->SetInt(Wide(u"page"), step + 1, true);
    return 0;
}

// Puts the page's own name in place of the first "[PAGENAME]" in the label. On a page named "Map",
// "No [PAGENAME] here" becomes "No Map here". Once replaced, the placeholder is gone and another
// load leaves the text alone.
int32_t LoadErrorPage(QorWidget*, QorWidget* page) {
    QorWidget* label = Find(page, u"failure_label");
    // A label is found only on a page that is not null, so the page's name can be read below
    // without another test.
    if (label == nullptr) return 0;
    // This local string must outlive the view made from it on the next line.
    const CWideString text = label->Text();
    const std::u16string_view whole(text.GetBuffer() != nullptr ? text.GetBuffer() : u"", text.GetLength());
    const size_t at = whole.find(kPageNamePlaceholder);
    if (at == std::u16string_view::npos) return 0;
    std::u16string replaced(whole.substr(0, at));
    replaced.append(page->Name().GetBuffer() != nullptr ? page->Name().GetBuffer() : u"",
                    page->Name().GetLength());
    replaced.append(whole.substr(at + std::u16string_view(kPageNamePlaceholder).size()));
    label->SetText(Wide(replaced.c_str()));
    return 0;
}

int32_t SaveCurrentLocation(QorWidget*, QorWidget* page) {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return 0;
    int32_t lat = 0, lon = 0;
    // The last known position is asked for only when there is no current one. If neither is
    // available, nothing is saved.
    if (gps.GetPosition(&lat, &lon, nullptr) == 0 && gps.GetLastKnownPosition(&lon, &lat, nullptr) == 0)
        return 0;
    StopRecord stop;
    // The record is reset before any field is set, as a reset afterwards would wipe the position.
    ResetStopRecord(&stop);
    stop.Longitude = lon;
    stop.Latitude = lat;
    // The snap takes the nearest road however far: a fix beyond a walk from any road is no place to keep.
    if (Geo_SnapStopToRoad(lon, lat, 0, &stop) == 0 || stop.Distance[0] < 0 ||
        stop.Distance[0] > kSavedLocationRoadMilliMiles)
        return 0;
    // The name is written after the snap, so a typed name wins over anything the snap put there.
    // Without one, the record's name stays as it is.
    if (QorWidget* entry = Find(page, u"NameEntry"); entry != nullptr && !entry->Text().IsEmpty()) {
        const CWideString& name = entry->Text();
        // Longer names are cut: of 300 units, 255 are copied and the terminator goes to index 255.
        const uint32_t units = name.GetLength() < kMaxNameUnits ? name.GetLength() : kMaxNameUnits;
        for (uint32_t i = 0; i < units; ++i)
            stop.Name[i] = name.GetBuffer()[i];
        stop.Name[units] = 0;
    }
    StopList* favourites = StopListModule::Instance().GetList(StopList::kFavorites);
    if (favourites == nullptr) return 0;
    // The insertion index is 0 both for a first favourite and for nothing added: the count tells.
    const uint32_t before = favourites->Count();
    const int32_t index = favourites->AddStop(stop, false, true);
    // The code is set only when the list has grown. Otherwise index 0 could mean an older
    // favourite, which would wrongly get the code.
    if (favourites->Count() > before) favourites->SetStopCode(index, kSavedLocationCode);
    return 0;
}

int32_t SetLanguageKeyboard(QorWidget* source, QorWidget*) {
    if (source == nullptr) return 0;
    GuiRoot* root = GetGuiRoot();
    // The cast is sound because FirstKeyboard returns only widgets of the keyboard kind, or null.
    auto* keyboard =
        static_cast<QorKeyboard*>(FirstKeyboard(root != nullptr ? root->GetTopDialog(false) : nullptr));
    if (keyboard != nullptr) {
        for (const KeyboardChoice& c : kKeyboardChoices) {
            // A source name that is not in the table leaves the keyboard unchanged, but the popup
            // still closes below.
            if (!SameText(source->Name(), c.source)) continue;
            if (c.language >= 0) keyboard->SetLanguageLayout(c.language);
            keyboard->ConfigureKeys(Wide(c.variant));
            break;
        }
    }
    // Climbs from the pressed key to the nearest dialog, which may be the source itself, and
    // closes that one.
    QorWidget* popup = source;
    while (popup != nullptr && popup->Kind() != WidgetKind::kDialog)
        popup = popup->Parent();
    if (popup != nullptr) popup->Close(1, 0);
    return 0;
}

int32_t ShowFirstRunSetupGpsPage(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    SaveDialog(source, page);
    if (AppHub* hub = GetAppHub()) hub->GetProgress();
    GPSData& gps = GPSData::Instance();
    CGpsDeviceScanner* scanner = gps.IsInitialised() ? gps.GetDeviceScanner() : nullptr;
    // Without a running GPS module or a scanner the state counts as 0, so the page stays open for
    // the user to set up a receiver.
    const int32_t state = scanner != nullptr ? scanner->GetState() : 0;
    if (state >= kScannerFirstBusyState && state <= kScannerLastBusyState) {
        page->Close(1, 0);
        // The page is closed and the wizard told to skip, since a search under way or a found
        // receiver leaves nothing to ask.
        if (WizMgr* wizards = Wizards()) wizards->SetSkip(true);
    }
    return 0;
}

int32_t SaveUnitsFirstRun(QorWidget* source, QorWidget* page) {
    SaveDialog(source, page);
    WizMgr* wizards = Wizards();
    if (wizards == nullptr) return 0;
    // The time-zone fork is taken only where zones are supported. Elsewhere the wizard goes
    // straight to its next page.
    if (ZonesIfSupported() == nullptr) {
        wizards->Next(1);
    } else {
        wizards->TakeFork(Wide(u"setuptimezone"), true);
    }
    return 0;
}

int32_t SaveTrafficFirstRun(QorWidget* source, QorWidget* page) {
    // The page's choices are saved before the first run is completed, and the result of that
    // completion is handed back.
    SaveDialog(source, page);
    return FirstRunComplete(source, page);
}

// Whether the info folder holds the file (the widget empties its text for a missing one).
bool InfoFileExists(const CWideString& fileName) {
    // Zero-filled, so that without a config store the directory is an empty string and the file
    // name is tested alone.
    char directory[kInfoPathBytes] = {};
    if (ConfigStore* store = GetConfigStore())
        store->GetDirectory("LRInfoDir", directory, sizeof directory, true);
    CWideString path;
    // The two parts are joined as they are, so the directory has to end in a separator.
    path.AssignNarrow((std::string(directory) + fileName.GetNarrowText()).c_str());
    return FileExistsWide(path) != 0;
}

int32_t ShowEULAFirstRun(QorWidget*, QorWidget* page) {
    const CWideString file = LicenceFileName(ProgramLanguage());
    // Without the language's licence the page's own text stays.
    if (QorWidget* view = Find(page, u"eula_text_view"); view != nullptr && InfoFileExists(file))
        view->SetTextFromFile(file);
    return 0;
}

int32_t ShowSettingsTimeZone(QorWidget*, QorWidget* page) {
    // With zones supported, the page stays open and the current zone is preselected. It is left
    // unselected when it is -1 or lies beyond the rows, for example zone 40 in a list of 40.
    if (CTimeZoneService* zones = ZonesIfSupported()) {
        QorWidget* list = Find(page, u"timezonelist");
        UIDataSource* rows = list != nullptr ? list->DataSource() : nullptr;
        const int32_t current = zones->GetSelectedZone();
        if (rows != nullptr && current != -1 && current < int32_t(rows->RowCount())) rows->Select(current);
        return 0;
    }
    // Without zone support there is nothing to choose, so a running wizard moves past the page.
    // Outside a wizard the page simply stays.
    if (AnyWizardRunning()) AdvanceWizard();
    return 0;
}

int32_t SaveTimeZoneInfo(QorWidget*, QorWidget* page) {
    QorWidget* list = Find(page, u"timezonelist");
    const int32_t selected = list != nullptr ? list->GetSelectedIndex() : -1;
    // With no row chosen the current zone is kept, and a running wizard still moves on.
    if (selected != -1) {
        if (CTimeZoneService* zones = GetTimeZoneService()) zones->SelectZone(selected);
    }
    if (AnyWizardRunning()) AdvanceWizard();
    return 0;
}

int32_t OnLoadSettingsMultitasking(QorWidget*, QorWidget* page) {
    QorWidget* group = Expect(page, u"BgNavigation");
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    if (rows == nullptr) return 0;
    ConfigStore* store = GetConfigStore();
    // The single row 0 mirrors the setting. A missing store counts as off, so the row is
    // deselected rather than left as it was.
    if (store != nullptr && store->GetInt("User Settings", "EnableBackgroundNav") != 0) {
        rows->Select(0);
    } else {
        rows->Deselect(0);
    }
    return 0;
}

int32_t OnSaveSettingsMultitasking(QorWidget*, QorWidget* page) {
    QorWidget* group = Find(page, u"BgNavigation");
    UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
    // Without the group's rows nothing is written, so the stored choice is not mistaken for off.
    if (rows == nullptr) return 0;
    Config_SetUserInt("User Settings", "EnableBackgroundNav", rows->IsSelected(0) ? 1 : 0);
    return 0;
}

namespace {

// The names are what a page refers to, so renaming a function here must not change its text.
const UIFunctionEntry kFirstRunPageFunctions[] = {
    {u"LoadErrorPage", &LoadErrorPage},
    {u"OnLoadSettingsMultitasking", &OnLoadSettingsMultitasking},
    {u"OnSaveSettingsMultitasking", &OnSaveSettingsMultitasking},
    {u"SaveCurrentLocation", &SaveCurrentLocation},
    {u"SaveTimeZoneInfo", &SaveTimeZoneInfo},
    {u"SaveTrafficFirstRun", &SaveTrafficFirstRun},
    {u"SaveUnitsFirstRun", &SaveUnitsFirstRun},
    {u"SetLanguageKeyboard", &SetLanguageKeyboard},
    {u"ShowEULAFirstRun", &ShowEULAFirstRun},
    {u"ShowFirstRunSetupGpsPage", &ShowFirstRunSetupGpsPage},
    {u"ShowSettingsTimeZone", &ShowSettingsTimeZone},
    {u"TutorialPageStep", &TutorialPageStep},
    {u"TutorialSetCategory", &TutorialSetCategory},
};

} // namespace

const UIFunctionEntry* FirstRunPageFunctions(uint32_t* count) {
    // The count comes from the array itself and follows added entries. A caller that passes null
    // gets the table alone.
    if (count != nullptr) *count = sizeof kFirstRunPageFunctions / sizeof kFirstRunPageFunctions[0];
    return kFirstRunPageFunctions;
}
