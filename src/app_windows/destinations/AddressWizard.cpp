/*
 * Runs the wizard's city, street and house-number pages and the actions that hand over the
 * finished stop. A show handler lets AddressPageStep skip or prefill the page and, after a forward
 * move, prepares a search and then starts it; input handlers search again with the typed text,
 * click handlers apply the chosen row, and unload handlers cancel. The handlers share the wizard's
 * stop, a saved copy of it and the session's working stop, and reach the session through
 * replaceable AddressSearchSteps. The table at the end ties handler names to functions, those of
 * the choice and intersection pages included.
 */
#include "app_windows/destinations/AddressWizard.h"

#include <atomic>

#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/TypeAheadChoice.h"
#include "app/WizMgr.h"
#include "app_windows/settings/CommonPages.h"
#include "config/ConfigStore.h"
#include "dqorutil/CResultList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/SearchSession.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorTextEdit.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WizMgrBase.h"

namespace {

namespace SL = SearchSessionLists;

constexpr const char16_t* kEntry = u"AddressEntry";
constexpr const char16_t* kList = u"AddressList";
constexpr const char16_t* kChoiceGroup = u"Validation_Group";
constexpr const char16_t* kHeader = u"HeaderBar";
constexpr const char16_t* kTextSection = u"text";
constexpr const char* kLabelSection = "Application";
constexpr const char* kLabelKey = "AddressWizLabelWidget";
constexpr size_t kWidgetNameBytes = 128;
constexpr int32_t kHandled = 1;
// Returned by a show handler whose page stepped aside or that found no wizard manager; the code
// after that return, including the search, does not run.
constexpr int32_t kSkipped = 0;

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

QorWidget* Child(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(W(name), true) : nullptr;
}

// Ties the wait cursor to a scope, so that a handler with several returns cannot leave it showing.
class WaitCursor {
public:
    WaitCursor() { Show(true); }
    ~WaitCursor() { Show(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    static void Show(bool on) {
        GuiRoot* root = GetGuiRoot();
        if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ShowWaitCursor(on);
    }
};

// ---- the hub's session as the pages' steps ----

class SessionSteps final : public AddressSearchSteps {
public:
    StopRecord* WorkingStop() override {
        SearchSession* s = Session();
        return s != nullptr ? s->TargetStop() : nullptr;
    }
    void PrepareCitySearch(const CWideString& state) override {
        if (SearchSession* s = Session()) s->StartCitySearch(state);
    }
    void PrepareStreetSearch(bool withCity, bool near) override {
        if (SearchSession* s = Session()) s->StartStreetSearch(withCity, near);
    }
    // Without a session the answer is false, the same as for a street without numbers, and the
    // house-number page then disables its entry.
    bool PrepareHouseNumbers() override {
        SearchSession* s = Session();
        return s != nullptr && s->StartHouseNumberSearch() != 0;
    }
    void StartSearch(uint32_t listId, const CWideString& text) override {
        // An id that no list carries makes the call do nothing, so the pages can start and cancel
        // searches without checking for a session.
        if (CResultList* list = List(listId)) list->StartSearch(text, false, false);
    }
    void CancelSearch(uint32_t listId) override {
        if (CResultList* list = List(listId)) list->CancelSearch();
    }
    // The cached street search belongs to the job class and not to the session, so it can be
    // dropped even when there is no session.
    void DiscardLastStreetSearch() override { StreetSearchJob::DropCached(); }
    int32_t SelectResult(uint32_t index) override {
        SearchSession* s = Session();
        // No session gives 0. The pages test for exactly 1, so this counts as a selection that did
        // not settle the stop.
        return s != nullptr ? s->SelectResult(index) : 0;
    }
    void ShowExactMatches() override {
        if (SearchSession* s = Session()) s->ShowCandidates();
    }
    bool FirstExactMatch(StopRecord* out) override {
        CResultList* list = List(SL::kCandidates);
        // The out record is written only when the answer is true; an empty list, or an entry
        // without a location, leaves it as the caller had it.
        if (list == nullptr || out == nullptr || list->Items().Count() == 0) return false;
        const StopRecord* place = SearchSession_LocationOf(list->Items().GetAt(0));
        if (place == nullptr) return false;
        StopRecord_Copy(out, place);
        return true;
    }
    StopRecord* SavedStop() override { return AppHub_GetSavedStop(GetAppHub()); }
    void PrepareCrossStreets() override {
        if (SearchSession* s = Session()) s->StartIntersectionSearch();
    }
    void PrepareIntersectionStreets(const StopRecord& stop) override {
        if (SearchSession* s = Session()) s->StartStreetSearchFor(stop);
    }
    bool ExactMatchAt(uint32_t i, StopRecord* out) override {
        CResultList* list = List(SL::kCandidates);
        // The index is checked against the count before the entry is read: with three matches 0 to
        // 2 are accepted and 3 is refused.
        if (list == nullptr || out == nullptr || i >= list->Items().Count()) return false;
        const StopRecord* place = SearchSession_LocationOf(list->Items().GetAt(i));
        if (place == nullptr) return false;
        StopRecord_Copy(out, place);
        return true;
    }
    int32_t ParseStop(StopRecord* stop) override {
        SearchSession* s = Session();
        // Without a session nothing can be parsed, so the answer is the city page.
        return s != nullptr ? s->ParseStop(stop) : AddressPage::kCity;
    }
    CResultList* List(uint32_t listId) override {
        SearchSession* s = Session();
        if (s == nullptr) return nullptr;
        // Lists are numbered from 1 in the session but asked for by event id here, hence the
        // search through them.
        for (uint32_t n = 1; n <= SL::kListCount; ++n)
            if (CResultList* list = s->List(n); list != nullptr && list->EventId() == listId) return list;
        return nullptr;
    }

private:
    // Fetched anew for each step instead of being kept, so no stale session pointer is held; each
    // step has its own answer for null.
    static SearchSession* Session() { return AppHub_GetSearchSession(GetAppHub()); }
};

SessionSteps g_sessionSteps;
// In these three hooks null selects the default: the session steps above, no hand-over, and the
// stop list module's lists. Installed objects are not owned and must outlive their use.
std::atomic<AddressSearchSteps*> g_steps{nullptr};
std::atomic<WizardStopHandOver> g_handOver{nullptr};
std::atomic<AddressStopLists> g_stopLists{nullptr};

StopList* StopListOf(int32_t n) {
    AddressStopLists lists = g_stopLists.load(std::memory_order_acquire);
    return lists != nullptr ? lists(n) : StopListModule::Instance().GetList(n);
}

AddressSearchSteps& Steps() {
    return GetAddressSearchSteps();
}

int32_t HandOver(int32_t keepOut, int32_t insert) {
    WizardStopHandOver handOver = g_handOver.load(std::memory_order_acquire);
    // With no hand-over installed the stop goes nowhere and the caller gets 0.
    return handOver != nullptr ? handOver(keepOut, insert) : 0;
}

// The page closes itself and the wizard repeats its move past it.
void SkipPage(QorWidget* page, WizMgr* wizards) {
    if (page != nullptr) page->Close(0, 0);
    if (wizards != nullptr) wizards->SetSkip(true);
}

CWideString CityAndState(const StopRecord& stop) {
    CWideString text = W(stop.City);
    // The separator is added only with a state, so "Springfield" and "IL" give "Springfield, IL",
    // while a city alone stays "Springfield" with no trailing comma.
    if (stop.State[0] != 0) {
        text.Append(u", ");
        text.Append(stop.State);
    }
    return text;
}

CWideString LabelWidgetName() {
    char name[kWidgetNameBytes] = {};
    ConfigStore* store = GetConfigStore();
    // A missing store or an empty setting gives an empty name, which ApplyLabel takes to mean that
    // no widget is to be labelled.
    if (store == nullptr || store->GetString(kLabelSection, kLabelKey, name, sizeof name) == 0)
        return CWideString();
    CWideString wide;
    wide.AssignNarrow(name);
    return wide;
}

void ApplyLabel(QorWidget* page, const CWideString& label) {
    // The page is used without a null test, so the caller must have checked it, as AddressPageStep
    // does. Which widget takes the label is a matter of configuration, not fixed here.
    const CWideString name = LabelWidgetName();
    if (name.IsEmpty()) return;
    QorWidget* target = page->FindChild(name, true);
    if (target == nullptr) return;
    // This test decides more than the look: only past it is the cast to a text edit below valid.
    // Any other kind of widget simply has its text replaced.
    if (target->Kind() != WidgetKind::kTextEdit) {
        target->SetText(label);
        return;
    }
    // A text edit that holds text keeps it; an empty one shows the label as its hint, and so does the
    // page's header.
    if (!target->Text().IsEmpty()) return;
    static_cast<QorTextEdit*>(target)->SetDefaultText(label);
    if (QorWidget* header = Child(page, kHeader)) header->SetText(label);
}

CWideString EntryText(QorWidget* widget) {
    return widget != nullptr ? widget->Text() : CWideString();
}

void SelectFirstRow(QorWidget* page) {
    SelectFirstRowIfNone(Child(page, kList));
}

CResultList* ListOf(uint32_t id) {
    return Steps().List(id);
}

int32_t Choose(QorWidget* listWidget, uint32_t listId) {
    // The widget and the result list must belong together, as the row selected in one is applied
    // to the entries of the other.
    ApplyTypeAheadChoice(listWidget, ListOf(listId));
    return kHandled;
}

int32_t AddAsFavourite(uint8_t code) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    if (StopList* favourites = StopListOf(int32_t(kFavouritesList))) {
        // The list answers 0 both for a place already there (updated in place, keeping whatever Code it
        // had) and for a first stop at index 0: only the count tells them apart.
        const uint32_t before = favourites->Count();
        const int32_t at = favourites->AddStop(wizards->Stop, false, true);
        // With five favourites, a new stop placed at index 0 raises the count to six and gets the
        // code; a place already there answers 0 with the count still five, and its code is left
        // alone.
        if (at != 0 || favourites->Count() > before) favourites->SetStopCode(at, code);
    }
    // Runs even when there is no favourites list, so the finished stop is handed over either way.
    // The 1 is the keep-out flag, which the two trip actions pass as 0.
    return HandOver(1, 0);
}

} // namespace

AddressSearchSteps& GetAddressSearchSteps() {
    AddressSearchSteps* steps = g_steps.load(std::memory_order_acquire);
    return steps != nullptr ? *steps : g_sessionSteps;
}

void SetAddressSearchSteps(AddressSearchSteps* steps) {
    g_steps.store(steps, std::memory_order_release);
}

void SetAddressStopLists(AddressStopLists lists) {
    g_stopLists.store(lists, std::memory_order_release);
}

void SetWizardStopHandOver(WizardStopHandOver handOver) {
    g_handOver.store(handOver, std::memory_order_release);
}

int32_t HandOverFinishedStop(int32_t keepOut, int32_t insert) {
    // Opens the file's private hand-over to other pages, so they go through the same installed
    // function.
    return HandOver(keepOut, insert);
}

bool AddressWizardMovedForward() {
    WizMgr* wizards = WizMgr::Instance();
    WizardInstance* current = wizards != nullptr ? wizards->GetCurrent() : nullptr;
    // No wizard manager or no current wizard counts as not moving forward, and the show handlers
    // then start no search.
    return current != nullptr && current->direction == WizardInstance::kMovedForward;
}

bool AddressPageStep(QorWidget* page, int32_t pageType, const CWideString& label) {
    WaitCursor busy;
    WizMgr* wizards = WizMgr::Instance();
    const int32_t first = wizards != nullptr ? wizards->ClarifyLevel : AddressPage::kNone;
    // With a ClarifyLevel of 2 a page of type 1 steps aside, while pages of type 2 and 3 stay. A
    // negative level skips nothing. On false the page is already closed, so the caller should
    // return without searching.
    if (first >= 0 && pageType < first) {
        SkipPage(page, wizards);
        return false;
    }
    // When an address is being clarified, the entry gets the part already known. The show handlers
    // read the entry's text for their first search after this step, so calling it later would
    // search without that part.
    if (first != AddressPage::kNone && wizards != nullptr) {
        if (QorWidget* entry = Child(page, kEntry)) {
            switch (pageType) {
            case AddressPage::kCity:
                entry->SetText(CityAndState(wizards->Stop));
                break;
            case AddressPage::kStreet:
                entry->SetText(wizards->ClarifyStreet);
                break;
            case AddressPage::kHouseNumber:
                entry->SetText(wizards->ClarifyHouseNumber);
                break;
            default:
                break;
            }
        }
    }
    // The label follows the prefill because ApplyLabel leaves a text edit with text alone; the
    // other way round, it would set a hint on an entry about to be filled.
    if (!label.IsEmpty() && page != nullptr) ApplyLabel(page, label);
    return true;
}

void AddressKeyboardStep(QorWidget* page) {
    GuiRoot* root = GetGuiRoot();
    // Only a device with a soft keyboard of its own needs this step.
    if (root == nullptr || page == nullptr || root->DeviceSoftKeyboard() == 0) return;
    QorWidget* top = root->GetTopDialog(false);
    // The focus must lie in the topmost dialog. Otherwise the typing is not going to the page on
    // top, and the page's keyboard stays as it is.
    if (top == nullptr || root->FocusWidget() == nullptr || root->FocusWidget()->GetDialog(0) != top) return;
    // The device's own keyboard takes the typing: the page's keyboard folds away.
    if (auto* keyboard = dynamic_cast<QorKeyboard*>(page->FindChildByKind(WidgetKind::kKeyboard)))
        keyboard->SetMinimized(true);
}

// ---- the city page ----

int32_t AWCityShow(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return kSkipped;
    if (wizards->OtaMode == 1) {
        // The over-the-air form types the whole address on a page of its own.
        wizards->TakeFork(W(u"davod"), false);
        SkipPage(page, wizards);
        return kSkipped;
    }
    const region::RegionTables* tables = GetRegionTables();
    // Without region tables the region is -1, which matches neither named region and so gives the
    // general label.
    const int32_t region = tables != nullptr ? tables->currentRegion.load() : -1;
    const char16_t* key = region == region::kRegionNorthAmerica ? u"CityNA"
                          : region == region::kRegionOceania    ? u"CityAU"
                                                                : u"CityOther";
    // The label is looked up first because the step both decides on the skip and applies the
    // label.
    if (!AddressPageStep(page, AddressPage::kCity, GetGuiDataString(W(kTextSection), W(key))))
        return kSkipped;
    AddressKeyboardStep(page);
    if (AddressWizardMovedForward()) {
        QorWidget* entry = Child(page, kEntry);
        AddressSearchSteps& steps = Steps();
        // Preparing comes before searching, and the working stop is asked for only afterwards, as
        // without one there is nothing for a search to work on.
        steps.PrepareCitySearch(CWideString());
        if (steps.WorkingStop() != nullptr) steps.StartSearch(SL::kCities, EntryText(entry));
        SelectFirstRow(page);
    }
    return kHandled;
}

int32_t AWCityInput(QorWidget* source, QorWidget* page) {
    AddressSearchSteps& steps = Steps();
    // The search starts over with the whole text of the entry at each input, not with the last
    // character alone. A missing source counts as empty text.
    if (steps.WorkingStop() != nullptr) steps.StartSearch(SL::kCities, EntryText(source));
    SelectFirstRow(page);
    return kHandled;
}

int32_t AWCityListUpdate(QorWidget* source, QorWidget*) {
    // Search workers fill the list, so it can still be empty when the show or input handler tries
    // to select a row. This handler tries again when the list reports an update; the source is the
    // list itself.
    SelectFirstRowIfNone(source);
    return kHandled;
}

int32_t AWCityClicked(QorWidget*, QorWidget* page) {
    // The click may come from another widget than the list, so the list is found by name. The
    // recent cities differ: their source is the list, and their results are a separate one.
    return Choose(Child(page, kList), SL::kCities);
}

int32_t AWRecentCityClicked(QorWidget* source, QorWidget*) {
    return Choose(source, SL::kRecentCityPlaces);
}

int32_t AWCityUnload(QorWidget*, QorWidget*) {
    // The search is stopped with the page, so it does not go on working for a list nobody shows.
    Steps().CancelSearch(SL::kCities);
    return kHandled;
}

// ---- the street page ----

int32_t AWStreetShow(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return kSkipped;
    AddressSearchSteps& steps = Steps();
    const StopRecord* working = steps.WorkingStop();
    // Tested before the "street" fork is taken, so a postcode point leaves on its own path and
    // never has that fork set by this handler.
    if (working != nullptr && working->Type == kPostcodePointStopType) {
        wizards->TakeFork(W(u"fullpostcode"), false);
        SkipPage(page, wizards);
        return kSkipped;
    }
    // Taken before the page step, which may close the page: the wizard's repeated move then
    // already follows the street path.
    wizards->TakeFork(W(u"street"), false);
    if (!AddressPageStep(page, AddressPage::kStreet, CWideString())) return kSkipped;
    AddressKeyboardStep(page);
    if (AddressWizardMovedForward()) {
        QorWidget* entry = Child(page, kEntry);
        steps.PrepareStreetSearch(true, wizards->TypeAnythingMode != 0);
        // The stop is asked for again because the pointer above was fetched before the search was
        // prepared.
        if (steps.WorkingStop() != nullptr) steps.StartSearch(SL::kStreets, EntryText(entry));
        SelectFirstRow(page);
    }
    return kHandled;
}

int32_t AWStreetPostcodeShow(QorWidget*, QorWidget* page) {
    if (!AddressPageStep(page, AddressPage::kStreet, CWideString())) return kSkipped;
    if (AddressWizardMovedForward()) {
        AddressSearchSteps& steps = Steps();
        // Prepared without the city and without nearness, unlike AWStreetShow, and searched with
        // empty text, so what the entry holds plays no part.
        steps.PrepareStreetSearch(false, false);
        if (steps.WorkingStop() != nullptr) steps.StartSearch(SL::kStreets, CWideString());
    }
    return kHandled;
}

int32_t AWStreetInput(QorWidget* source, QorWidget*) {
    AddressSearchSteps& steps = Steps();
    if (steps.WorkingStop() != nullptr) steps.StartSearch(SL::kStreets, EntryText(source));
    return kHandled;
}

int32_t AWStreetListUpdate_PostCode(QorWidget* source, QorWidget*) {
    if (source == nullptr || source->DataSource() == nullptr) return kHandled;
    // With five rows and no selection, index 1, the second row, is selected. With a single row
    // nothing is, since there is no street after the centre, and a selection already made is kept.
    UIDataSource* rows = source->DataSource();
    // A postcode's list opens with the postcode's centre; the first street is the likelier choice.
    if (rows->RowCount() > 1 && rows->Selection().Count() == 0) rows->Select(1);
    return kHandled;
}

int32_t AWStreetClicked(QorWidget*, QorWidget* page) {
    return Choose(Child(page, kList), SL::kStreets);
}

int32_t AWRecentStreetClicked(QorWidget* source, QorWidget*) {
    return Choose(source, SL::kStreetEntry);
}

int32_t AWStreetUnload(QorWidget*, QorWidget*) {
    AddressSearchSteps& steps = Steps();
    // The running search is cancelled first and the cached one dropped after it, so the page
    // leaves neither behind.
    steps.CancelSearch(SL::kStreets);
    steps.DiscardLastStreetSearch();
    return kHandled;
}

// ---- the house-number page ----

int32_t AWHouseNumShow(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return kSkipped;
    // Resets the path on each show, so a fork such as "CrossStreet" or "PickOnMap" taken on an
    // earlier visit does not steer the next move.
    wizards->TakeFork(W(u"Default"), false);
    AddressSearchSteps& steps = Steps();
    const bool forward = AddressWizardMovedForward();
    // Coming back undoes what the later pages wrote into the stop.
    if (StopRecord* saved = steps.SavedStop()) {
        // The saved copy is refreshed on the way forward, before this page changes anything, and
        // is the source on the way back.
        if (forward)
            StopRecord_Copy(saved, &wizards->Stop);
        else
            StopRecord_Copy(&wizards->Stop, saved);
    }
    AddressPageStep(page, AddressPage::kHouseNumber, CWideString());
    if (forward) {
        // False means that the street has no house numbers to offer: the header says so and the
        // entry is disabled, but the search is still started with whatever text the entry holds.
        const bool numbered = steps.PrepareHouseNumbers();
        if (!numbered)
            if (QorWidget* header = Child(page, kHeader))
                header->SetGuiDataProperty(W(u"text"), W(u"nohousenumbers"));
        if (QorWidget* entry = Child(page, kEntry)) {
            steps.StartSearch(SL::kHouseNumbers, entry->Text());
            entry->SetState(WidgetState::kDisabled, !numbered);
        }
    }
    return kHandled;
}

int32_t AWHouseNumInput(QorWidget* source, QorWidget*) {
    Steps().StartSearch(SL::kHouseNumbers, EntryText(source));
    return kHandled;
}

int32_t AWHouseNumNext(QorWidget*, QorWidget* page) {
    QorWidget* group = Child(page, kChoiceGroup);
    const int32_t row = group != nullptr ? group->GetSelectedIndex() : -1;
    WizMgr* wizards = WizMgr::Instance();
    // With nothing selected the page stays open. The test comes before the cast below, where -1
    // would become a huge index.
    if (row < 0 || wizards == nullptr) return kHandled;
    WaitCursor busy;
    // Only 1 counts as settled and moves straight on. Any other answer, 0 included, leads to the
    // page where an exact match is chosen.
    if (Steps().SelectResult(uint32_t(row)) == 1)
        wizards->Next(1);
    else
        wizards->TakeFork(W(u"ChooseExactMatch"), true);
    return kHandled;
}

int32_t AWHouseNumPickOnMap(QorWidget*, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return kHandled;
    AddressSearchSteps& steps = Steps();
    // No row has to be selected for the map: the first result is tried. If that does not settle
    // the stop, the first exact match is copied into the working stop, which stays as it was when
    // there is none.
    if (steps.SelectResult(0) != 1) {
        steps.ShowExactMatches();
        if (StopRecord* working = steps.WorkingStop()) steps.FirstExactMatch(working);
    }
    // Taken in both cases and after the stop has been filled, so that the map page finds the best
    // place known.
    wizards->TakeFork(W(u"PickOnMap"), true);
    return kHandled;
}

int32_t AWHouseNumCrossStreet(QorWidget*, QorWidget*) {
    WaitCursor busy;
    if (WizMgr* wizards = WizMgr::Instance()) wizards->TakeFork(W(u"CrossStreet"), true);
    return kHandled;
}

int32_t AWHouseUnload(QorWidget*, QorWidget*) {
    Steps().CancelSearch(SL::kHouseNumbers);
    return kHandled;
}

// ---- the stop actions ----

int32_t AddWizMgrStopAsHome(QorWidget*, QorWidget*) {
    // Both favourites go through AddAsFavourite and differ only in the code set on the stop.
    return AddAsFavourite(AddressStopCode::kHome);
}

int32_t AddWizMgrStopAsWork(QorWidget*, QorWidget*) {
    return AddAsFavourite(AddressStopCode::kWork);
}

int32_t AddWizMgrStopToTrip(QorWidget*, QorWidget*) {
    // Adding and inserting share one hand-over: 0, 0 adds the stop to the trip, and the second
    // argument becomes 1 for inserting.
    return HandOver(0, 0);
}

int32_t InsertWizMgrStopIntoTrip(QorWidget*, QorWidget*) {
    return HandOver(0, 1);
}

namespace {

// Binds each handler by name, so renaming a function means changing its entry, while the text must
// stay as the pages use it. The choice and intersection handlers are defined in another source
// file but registered here.
const UIFunctionEntry kFunctions[] = {
    {u"AWCityShow", &AWCityShow},
    {u"AWCityInput", &AWCityInput},
    {u"AWCityClicked", &AWCityClicked},
    {u"AWCityUnload", &AWCityUnload},
    {u"AWRecentCityClicked", &AWRecentCityClicked},
    {u"AWCityListUpdate", &AWCityListUpdate},
    {u"AWHouseNumShow", &AWHouseNumShow},
    {u"AWHouseNumInput", &AWHouseNumInput},
    {u"AWHouseNumNext", &AWHouseNumNext},
    {u"AWHouseNumCrossStreet", &AWHouseNumCrossStreet},
    {u"AWHouseNumPickOnMap", &AWHouseNumPickOnMap},
    {u"AWHouseUnload", &AWHouseUnload},
    {u"AWStreetShow", &AWStreetShow},
    {u"AWStreetPostcodeShow", &AWStreetPostcodeShow},
    {u"AWStreetInput", &AWStreetInput},
    {u"AWStreetClicked", &AWStreetClicked},
    {u"AWStreetListUpdate_PostCode", &AWStreetListUpdate_PostCode},
    {u"AWStreetUnload", &AWStreetUnload},
    {u"AWRecentStreetClicked", &AWRecentStreetClicked},
    {u"AddWizMgrStopToTrip", &AddWizMgrStopToTrip},
    {u"AddWizMgrStopAsHome", &AddWizMgrStopAsHome},
    {u"AddWizMgrStopAsWork", &AddWizMgrStopAsWork},
    {u"InsertWizMgrStopIntoTrip", &InsertWizMgrStopIntoTrip},
    {u"AWChooseShow", &AWChooseShow},
    {u"AWChooseClicked", &AWChooseClicked},
    {u"AWChooseUnload", &AWChooseUnload},
    {u"AWCrossStreetShow", &AWCrossStreetShow},
    {u"AWCrossStreetClicked", &AWCrossStreetClicked},
    {u"AWCrossStreetUnload", &AWCrossStreetUnload},
    {u"AWInter1Show", &AWInter1Show},
    {u"AWInter1PostCodeShow", &AWInter1PostCodeShow},
    {u"AWInter1Input", &AWInter1Input},
    {u"AWInter1Clicked", &AWInter1Clicked},
    {u"AWInter2Show", &AWInter2Show},
    {u"AWInter2Input", &AWInter2Input},
    {u"AWInter2Clicked", &AWInter2Clicked},
};

} // namespace

const UIFunctionEntry* AddressWizardFunctions(uint32_t* count) {
    // The count is worked out from the array, so a new entry needs no second change. It is
    // optional, and the table returned is static and stays valid.
    if (count != nullptr) *count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}
