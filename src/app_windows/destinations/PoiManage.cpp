/*
 * Backs the screens that add, edit and delete places in the user's POI sets. Handlers share two
 * pieces of state: the wizard manager's PoiSet, naming the set being worked on, and the search
 * session's selected POI, present only while an existing place is edited. StartManagePOIWizard
 * sets up that state and runs the wizard, the page loaders fill their fields from the selected
 * place, and AddWizMgrStopToPOISet gathers the open pages' texts into a new record and stores it.
 * PoiSet must therefore be chosen before the place list or the wizard is used. The two list
 * sources read the set manager and feed the rows whose selection the edit and delete handlers act
 * on.
 */
#include "app_windows/destinations/PoiManage.h"

#include <atomic>
#include <cstring>
#include <string>

#include "app/WizMgr.h"
#include "app_windows/destinations/PoiCategoryPages.h"
#include "app_windows/destinations/PoiImportWizard.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiTakenSet.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISet.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using namespace PoiManage;

// Both hooks are stored with release and loaded with acquire order, so they can be replaced from
// another thread. With no popup point, adding from the map popup does nothing.
std::atomic<PoiManagePopupPoint> g_popupPoint{nullptr};
// Null means the program's own message box asks, through AskProgramBox.
std::atomic<PoiManageQuestion> g_question{nullptr};

using wideliteral::Wide;

// A null text becomes an empty string, so record fields can be passed in without a test.
CWideString WideNarrow(const char* text) {
    CWideString s;
    s.AssignNarrow(text != nullptr ? text : "");
    return s;
}

using widgetlookup::Child;

void SendBus(uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, nullptr);
}

PoiSearchSession* Session() {
    return PoiLists_Session();
}

// Null when there is no session, so every handler that needs the manager tests for it first.
POISetManager* Manager() {
    PoiSearchSession* session = Session();
    return session != nullptr ? session->Manager() : nullptr;
}

// The place being edited, or null while a new one is added. The handlers tell the two cases apart
// by this alone.
const POIRecord* CurrentRecord() {
    PoiSearchSession* session = Session();
    return session != nullptr ? session->SelectedPOI() : nullptr;
}

// Gives -1 without a wizard manager; callers treat any negative id as no set chosen.
int32_t CurrentSetId() {
    const WizMgr* wiz = WizMgr::Instance();
    return wiz != nullptr ? wiz->PoiSet : -1;
}

// The text cut to at most max bytes, never inside a character.
std::string Cut(const CWideString& text, int32_t max) {
    std::string out = text.GetNarrowText();
    if (int32_t(out.size()) <= max) return out;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) until the cut falls on the start of a
    // character. With max 4, "abcé" is 5 bytes and byte 4 is the second half of "é", so end moves
    // to 3 and "abc" remains. Reading out[end] is in range because the text is longer than max
    // here.
    size_t end = size_t(max);
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    out.resize(end);
    return out;
}

// The text of the widget of an open dialog; none when the dialog is not open.
bool OpenDialogText(const char16_t* dialogName, const char16_t* widget, CWideString& out) {
    GuiRoot* root = GetGuiRoot();
    QorWidget* dialog = root != nullptr ? root->FindDialog(Wide(dialogName)) : nullptr;
    QorWidget* edit = Child(dialog, widget);
    // False leaves out untouched. An open page with an empty field gives true and an empty text,
    // which lets the caller tell a cleared field from a page that was not opened.
    if (edit == nullptr) return false;
    out = edit->Text();
    return true;
}

// Leaves the widget as it is when a new place is being added, since there is no record to show.
void ShowRecordField(QorWidget* dialog, const char16_t* widget, char code) {
    const POIRecord* record = CurrentRecord();
    if (record == nullptr) return;
    if (QorWidget* edit = Child(dialog, widget)) edit->SetText(WideNarrow(record->GetField(code)));
}

void Fork(const char16_t* name) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(name), true);
}

// The selected row of the list, or -1.
int32_t SelectedRow(QorWidget* list) {
    // A list without a data source counts as having no selection.
    return list != nullptr && list->DataSource() != nullptr ? list->GetSelectedIndex() : -1;
}

void SetDisabled(QorWidget* widget, bool off) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, off);
}

// Has the same signature as the replaceable question, so DeleteSelectedPOISet can call either one
// through the same pointer.
int32_t AskProgramBox(const char16_t* text, const char* title) {
    return DQorUtil::Instance().ShowMessageBox(text, false, title, uint32_t(kMessageBoxYesNo), true);
}

// One table holds the handlers of the manage pages and of the import pages, because both are
// installed under the same owner. A handler is tied to its screen by the text name, so renaming
// the function alone changes nothing for the screens, while changing the text does.
const UIFunctionEntry kPoiManageFunctions[] = {
    {u"AddWizMgrStopToPOISet", AddWizMgrStopToPOISet},
    {u"DeleteSelectedPOI", DeleteSelectedPOI},
    {u"DeleteSelectedPOISet", DeleteSelectedPOISet},
    {u"EditSelectedPOI", EditSelectedPOI},
    {u"EditSelectedPOISet", EditSelectedPOISet},
    {u"OnClickMapPopupAddPOI", OnClickMapPopupAddPOI},
    {u"POIIntCatListNextClicked", POIIntCatListNextClicked},
    {u"POIIntCatOnLoad", POIIntCatOnLoad},
    {u"POIIntNewCatBtnClicked", POIIntNewCatBtnClicked},
    {u"POIIntNewCatImageNext", POIIntNewCatImageNext},
    {u"POIIntNewCatNext", POIIntNewCatNext},
    {u"POIIntNewSetNext", POIIntNewSetNext},
    {u"POIIntNewTypeBtnClicked", POIIntNewTypeBtnClicked},
    {u"POIIntNewTypeImageNext", POIIntNewTypeImageNext},
    {u"POIIntNewTypeNext", POIIntNewTypeNext},
    {u"POIIntOnLoadStatus", POIIntOnLoadStatus},
    {u"POIIntOptionsNext", POIIntOptionsNext},
    {u"POIIntSetNameOnLoad", POIIntSetNameOnLoad},
    {u"POIIntStatusCancel", POIIntStatusCancel},
    {u"POIIntTypeListNextClicked", POIIntTypeListNextClicked},
    {u"POIIntTypeOnLoad", POIIntTypeOnLoad},
    {u"POIIntegrationWizardCancel", POIIntegrationWizardCancel},
    {u"POIRegridOnLoad", POIRegridOnLoad},
    {u"POIManageNameDetailsClicked", POIManageNameDetailsClicked},
    {u"POIManageNameOnLoad", POIManageNameOnLoad},
    {u"POIManageNameOnNext", POIManageNameOnNext},
    {u"POIManageNotesOnLoad", POIManageNotesOnLoad},
    {u"POIManageNotesOnNext", POIManageNotesOnNext},
    {u"POIManageOnShowPOIList", POIManageOnShowPOIList},
    {u"POIManageOnShowSetList", POIManageOnShowSetList},
    {u"POIManagePhoneOnLoad", POIManagePhoneOnLoad},
    {u"POIManageSpeedOnLoad", POIManageSpeedOnLoad},
    {u"ToggleManagePOIListButtons", ToggleManagePOIListButtons},
    {u"ToggleManagePOISetButtons", ToggleManagePOISetButtons},
    {u"UseCustomPOISet", UseCustomPOISet},
};

} // namespace

// ---- the sources ----

POISetDS::POISetDS(uint32_t eventId) : UIDataSource(eventId) {
    // The rows are loaded before subscribing, so an event that arrives at once finds a filled
    // list.
    Load();
    Subscribe();
}

POISetDS::~POISetDS() {
    // Unsubscribing here, before the members go, keeps an event from reaching a source whose rows
    // are already destroyed.
    Unsubscribe();
}

int32_t POISetDS::OnEvent(uint32_t id, CEventPayload* payload) {
    // The rows are reread before the base class handles the event, so whatever it triggers sees
    // the new list.
    Load();
    return UIDataSource::OnEvent(id, payload);
}

void POISetDS::Load() {
    // Cleared before the manager is tested, so a missing manager leaves an empty list and not
    // stale rows.
    m_sets.Clear();
    POISetManager* manager = Manager();
    if (manager == nullptr) return;
    manager->ListSets(m_sets);
    // Runs from the end because a removal shifts the later entries down. Removing entry 2 of 4
    // moves entry 3 to place 2, which has already been checked, and the loop goes on with entry 1.
    // What stays are user sets whose kind is known.
    for (uint32_t i = m_sets.Count(); i-- > 0;) {
        const POISetInfo* info = m_sets.GetAt(i);
        if (info == nullptr || info->type != kUserSetType || info->kind == kPOISetKindNone)
            m_sets.RemoveAt(i);
    }
}

void POISetDS::FillRow(uint32_t index, DSItem& item) {
    const POISetInfo* info = m_sets.GetAt(index);
    if (index >= m_sets.Count() || info == nullptr) return;
    item.text[0] = info->name;
    // The row carries the set id, not its position; the set handlers read it back with
    // GetSelectedValue.
    item.value = info->setId;
}

POIListDS::POIListDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

POIListDS::~POIListDS() {
    Unsubscribe();
}

// Nothing is cached: the count follows whichever set PoiSet names at the moment of the call. No
// manager, no set or a negative count all give an empty list.
uint32_t POIListDS::GetCount() {
    POISetManager* manager = Manager();
    const int32_t setId = CurrentSetId();
    if (manager == nullptr || setId < 0) return 0;
    const int32_t count = manager->CountSetPOIs(setId);
    return count > 0 ? uint32_t(count) : 0;
}

void POIListDS::FillRow(uint32_t index, DSItem& item) {
    POISetManager* manager = Manager();
    const int32_t setId = CurrentSetId();
    if (manager == nullptr || setId < 0) return;
    // The row number is the place's index within its set. DeleteSelectedPOI and EditSelectedPOI
    // rely on this when they pass the selected row on as that index, so sorting or filtering the
    // rows here would make them act on the wrong place.
    POIRecord record(int32_t(index), setId);
    // A place that cannot be loaded leaves its row blank.
    if (manager->LoadRecord(record, 1) == 0) return;
    item.text[0] = record.Describe(true, false, false);
    item.value = int32_t(index);
    item.iconName = manager->GetCategoryIcon(record.typeCode);
}

// ---- the wizard ----

int32_t StartManagePOIWizard(const POIRecord* record) {
    // With a record the wizard edits that place; with null it adds a new one at the position held
    // in the wizard manager's Stop.
    WizMgr* wiz = WizMgr::Instance();
    PoiSearchSession* session = Session();
    if (wiz == nullptr) return WizardResult::kNotRun;
    StopRecord stop;
    ResetStopRecord(&stop);
    if (record != nullptr) {
        // Selected before the wizard starts, because the page loaders read the selected place to
        // fill their fields.
        if (session != nullptr) session->SetSelectedPOI(*record);
        POIRecord::FillStop(&stop, *record);
    } else {
        // A selection left from an earlier search would make the pages and the final store treat
        // the new place as an edit.
        if (session != nullptr) session->ClearSelectedPOI();
        // Goes through a local copy, so that Reset is not handed the manager's own stop as its
        // source.
        StopRecord_Copy(&stop, &wiz->Stop);
    }
    wiz->Reset(&stop);
    // The details pages follow the edited place's category (a camera shows its speed) until the category
    // page, at the end, chooses again.
    if (record != nullptr) wiz->PoiCategory = record->typeCode;
    const int32_t result = wiz->StartWizard_Internal(Wide(kWizardName), true, false);
    // The selection lasts only as long as the wizard, so that a later add does not find it.
    if (session != nullptr) session->ClearSelectedPOI();
    return result;
}

int32_t OnClickMapPopupAddPOI(QorWidget*, QorWidget*) {
    StopRecord stop;
    ResetStopRecord(&stop);
    PoiManagePopupPoint point = g_popupPoint.load(std::memory_order_acquire);
    // Without a popup point there is no place to add: a wizard over an empty stop would store one at
    // (0, 0).
    if (point == nullptr || !point(&stop)) return 0;
    WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager();
    if (wiz == nullptr || manager == nullptr) return 0;
    // The set is found or created before the wizard runs, and a negative id ends the attempt, as
    // there would be nowhere to store the place.
    wiz->PoiSet = manager->FindOrCreateSet(WideNarrow(kOwnSetName));
    if (wiz->PoiSet < 0) return 0;
    // StartManagePOIWizard takes the position from this Stop when it gets no record, so the
    // popup's point must be in place before the call.
    StopRecord_Copy(&wiz->Stop, &stop);
    StartManagePOIWizard(nullptr);
    return 0;
}

int32_t UseCustomPOISet(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager();
    // A negative result is stored too; the place list then shows no rows.
    if (wiz != nullptr && manager != nullptr) wiz->PoiSet = manager->FindOrCreateSet(WideNarrow(kOwnSetName));
    return 0;
}

int32_t POIManageNameDetailsClicked(QorWidget*, QorWidget*) {
    const WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager();
    bool camera = false;
    if (wiz != nullptr && manager != nullptr) {
        // The category decides which detail pages follow: a safety camera goes to the speed
        // branch, everything else to the normal one. A missing manager or an unknown category also
        // takes the normal branch.
        POICategoryRef category;
        if (POICategory::FindById(manager->GetCategoryTree(0), wiz->PoiCategory, category, false) &&
            !category.IsNull())
            camera = POICategory::MatchesType(category, kSafetyCamTypeBit, true);
    }
    Fork(camera ? u"details_safetycam" : u"details_normal");
    return 0;
}

int32_t POIManageNameOnLoad(QorWidget* source, QorWidget* dialog) {
    const POIRecord* record = CurrentRecord();
    // When adding there is no name to show, and the OK button is left in the state it had.
    if (record == nullptr) return 0;
    QorWidget* name = Child(dialog, u"Name");
    if (name != nullptr) name->SetText(WideNarrow(record->Name()));
    (void)source;
    return EnableOKIfNotEmpty(name, dialog);
}

int32_t POIManagePhoneOnLoad(QorWidget*, QorWidget* dialog) {
    ShowRecordField(dialog, u"Phone", 'P');
    return 0;
}

int32_t POIManageNotesOnLoad(QorWidget*, QorWidget* dialog) {
    ShowRecordField(dialog, u"Notes", 'M');
    return 0;
}

int32_t POIManageSpeedOnLoad(QorWidget*, QorWidget* dialog) {
    // The speed is kept in field 'M', the same one the notes use, so a place holds either a speed
    // or notes.
    ShowRecordField(dialog, u"Speed", 'M');
    return 0;
}

int32_t POIManageNameOnNext(QorWidget*, QorWidget*) {
    Fork(u"AfterName");
    return 0;
}

int32_t POIManageNotesOnNext(QorWidget*, QorWidget*) {
    Fork(u"common");
    return 0;
}

int32_t AddWizMgrStopToPOISet(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // Null when adding; otherwise the place that the new record is to replace.
    const POIRecord* current = CurrentRecord();
    const int32_t setId = wiz->PoiSet;
    POIRecord record(0, setId, wiz->Stop, wiz->PoiCategory);

    CWideString name, phone, notes, speed;
    OpenDialogText(u"poi_manage_name", u"Name", name);
    // If the phone page is not open, the edited place keeps its number; if it is open and empty,
    // the number is dropped. The notes below follow the same rule.
    if (!OpenDialogText(u"poi_manage_phone", u"Phone", phone) && current != nullptr)
        phone = WideNarrow(current->GetField('P'));
    if (!OpenDialogText(u"poi_manage_notes", u"Notes", notes) && current != nullptr)
        notes = WideNarrow(current->GetField('M'));
    // Needs no fallback of its own: an edited camera's speed sits in 'M', so the notes fallback
    // above has already picked it up when neither page is open.
    OpenDialogText(u"poi_manage_speed", u"Speed", speed);

    const std::string name8 = Cut(name, kNameBytes);
    const std::string phone8 = Cut(phone, kFieldBytes);
    // A speed wins over notes because both go to 'M': speed "50" with notes "by the bridge" stores
    // "50".
    const std::string notes8 = Cut(speed.IsEmpty() ? notes : speed, kFieldBytes);
    // Empty texts are not written, so the record keeps whatever its construction from the stop
    // gave it.
    if (!name8.empty()) record.SetName(name8.c_str(), int32_t(name8.size()));
    if (!phone8.empty()) record.SetField('P', phone8.c_str(), int32_t(phone8.size()));
    if (!notes8.empty()) record.SetField('M', notes8.c_str(), int32_t(notes8.size()));

    TakenSet set(Manager(), setId);
    if (!set) return 0;
    // An edited place leaves the set only once its new form is stored: a store that fails (or keeps
    // nothing, as a place outside every installed cell) leaves it where it was.
    const int32_t before = set->GetPOICount();
    // The old place is deleted only if it lies in the set just written to. Its index counts within
    // its own set and would hit an unrelated place in another one.
    if (set->AddPOIRecord(record) == 0 || current == nullptr || current->setId != setId) return 0;
    if (set->GetPOICount() <= before) return 0;
    // If the edited place was at 5 and the new one went in at 3, the old one is now at 6 and that
    // is what must be deleted. Had the new one gone in at 7, index 5 would still be right. For a
    // set that is not a main set the index is used unchanged.
    int32_t old = current->poiIndex;
    // A main set puts the new place at its cell's place: the places from there on moved up by one.
    if (auto* main = dynamic_cast<MainPOISet*>(set.get());
        main != nullptr && main->LastInsertIndex() >= 0 && main->LastInsertIndex() <= old)
        ++old;
    set->DeletePOI(old, 0);
    return 0;
}

// ---- the lists ----

int32_t ToggleManagePOIListButtons(QorWidget* source, QorWidget* dialog) {
    QorWidget* edit = Child(dialog, u"edit");
    QorWidget* remove = Child(dialog, u"delete");
    // Both buttons follow the selection alone: without a selected row they are disabled.
    const bool off = SelectedRow(source) < 0;
    bool changed = false;
    for (QorWidget* button : {edit, remove}) {
        // Buttons already in the wanted state are skipped, so the dialog is redrawn only when
        // something changed.
        if (button == nullptr || button->TestState(WidgetState::kDisabled, false) == off) continue;
        button->SetState(WidgetState::kDisabled, off);
        changed = true;
    }
    if (changed && dialog != nullptr) dialog->SetState(WidgetState::kNeedsRedraw, true);
    return 0;
}

int32_t POIManageOnShowPOIList(QorWidget*, QorWidget* dialog) {
    // The list is passed as the source because the toggle reads the selection from there, whereas
    // on showing the event does not supply it.
    ToggleManagePOIListButtons(Child(dialog, u"poi_list"), dialog);
    // The set may have changed since the page was last shown, so sources listening for this event
    // are told to refresh.
    SendBus(kEventPlacesChanged);
    return 0;
}

int32_t POIManageOnShowSetList(QorWidget*, QorWidget* dialog) {
    ToggleManagePOIListButtons(Child(dialog, u"set_list"), dialog);
    return 0;
}

int32_t ToggleManagePOISetButtons(QorWidget* source, QorWidget* dialog) {
    QorWidget* edit = Child(dialog, u"edit");
    QorWidget* remove = Child(dialog, u"delete");
    if (SelectedRow(source) < 0) {
        SetDisabled(edit, true);
        SetDisabled(remove, true);
        return 0;
    }
    QorWidget* sets = Child(dialog, u"set_list");
    POISetManager* manager = Manager();
    // The selected value is the set id that POISetDS put in the row.
    const POISetInfo* info =
        manager != nullptr && sets != nullptr ? manager->GetSetInfo(sets->GetSelectedValue()) : nullptr;
    // A selected row whose set information cannot be found leaves both buttons enabled.
    if (info == nullptr) {
        SetDisabled(edit, false);
        SetDisabled(remove, false);
        return 0;
    }
    // A locked set can be neither deleted nor edited. An unlocked set that is not editable can
    // still be deleted: its delete button is on and its edit button off.
    SetDisabled(remove, info->type == kLockedSetType);
    SetDisabled(edit, info->type == kLockedSetType || info->editable == 0);
    return 0;
}

int32_t DeleteSelectedPOI(QorWidget*, QorWidget* dialog) {
    const int32_t row = SelectedRow(Child(dialog, u"poi_list"));
    if (row < 0) return 0;
    {
        // The inner block ends the hold on the set before the event goes out, since the place list
        // answers by counting and loading from the same set.
        TakenSet set(Manager(), CurrentSetId());
        if (!set) return 0;
        set->DeletePOI(row, 0);
    }
    SendBus(kEventPlacesChanged);
    return 0;
}

int32_t EditSelectedPOI(QorWidget*, QorWidget* dialog) {
    const int32_t row = SelectedRow(Child(dialog, u"poi_list"));
    POISetManager* manager = Manager();
    const int32_t setId = CurrentSetId();
    if (row < 0 || manager == nullptr || setId < 0) return 0;
    POIRecord record(row, setId);
    // A place that can no longer be loaded ends the edit before the wizard opens.
    if (manager->LoadRecord(record, 0) == 0) return 0;
    // The place stays in its set while the wizard runs; the wizard's end replaces it.
    StartManagePOIWizard(&record);
    // Sent whatever the wizard's result, so the list is also refreshed after a cancelled edit.
    SendBus(kEventPlacesChanged);
    return 0;
}

int32_t EditSelectedPOISet(QorWidget*, QorWidget* dialog) {
    QorWidget* sets = Child(dialog, u"set_list");
    WizMgr* wiz = WizMgr::Instance();
    if (sets == nullptr || wiz == nullptr || SelectedRow(sets) < 0) return 0;
    // Editing a set means making it the current one; the event then lets the place list follow, as
    // it reads PoiSet on each call.
    wiz->PoiSet = sets->GetSelectedValue();
    SendBus(kEventPlacesChanged);
    return 0;
}

int32_t DeleteSelectedPOISet(QorWidget*, QorWidget* dialog) {
    QorWidget* sets = Child(dialog, u"set_list");
    POISetManager* manager = Manager();
    if (sets == nullptr || manager == nullptr || SelectedRow(sets) < 0) return 0;
    // The id is taken before the question is asked, so the set deleted is the one that was
    // selected then, even if the selection moves while the box is open.
    const int32_t setId = sets->GetSelectedValue();
    const CWideString text = GetGuiDataString(Wide(u"text"), Wide(u"ConfirmDeletePOISet"));
    PoiManageQuestion ask = g_question.load(std::memory_order_acquire);
    // Any answer other than yes leaves the set alone.
    if ((ask != nullptr ? ask : &AskProgramBox)(text.GetBuffer(), "Trovela") != kMessageBoxYes) return 0;
    // Taken out, its files deleted and destroyed under the exclusive lock; a set deleted meanwhile is
    // skipped.
    manager->DeleteSet(setId);
    sets->SetState(WidgetState::kNeedsRedraw, true);
    return 0;
}

void PoiManage_SetPopupPoint(PoiManagePopupPoint source) {
    g_popupPoint.store(source, std::memory_order_release);
}

// Passing null brings the program's own message box back.
void PoiManage_SetQuestion(PoiManageQuestion ask) {
    g_question.store(ask, std::memory_order_release);
}

// Must run before the screens look up their handlers by name. The count is computed from the
// table, so new entries need no other change here.
void RegisterPoiManageScreens() {
    RegisterPoiImportWizard();
    SetOwnerUIFunctions(UIOwner::kPoiImport, kPoiManageFunctions,
                        uint32_t(sizeof kPoiManageFunctions / sizeof kPoiManageFunctions[0]));
}
