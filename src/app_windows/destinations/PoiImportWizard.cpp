/*
 * Turns each waiting place file into a user POI set by running the wizard once per file and
 * handling its pages. The pages share state through the wizard's PoiSet and PoiCategory: a set is
 * created first, categories are added to it, and the status page then hands it to the manager's
 * update thread. The end of that work comes back as an event, is posted on as a notification and
 * turns the page in PoiImportStepDone. g_createdSet runs alongside PoiSet so that a cancel can
 * tell a set made in this run from one the user already had.
 */
#include "app_windows/destinations/PoiImportWizard.h"

#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/PoiImages.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiTakenSet.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/settings/CommonPages.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POICategory.h"
#include "poi/POISet.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetLookup.h"

namespace {

using namespace PoiImport;
using wideliteral::Wide;
using widgetlookup::Child;

// Words of a source name that mark a file of safety cameras (letter case ignored).
const char16_t* const kCameraWords[] = {u"safetycam", u"pocketgps", u"safety_camera"};
constexpr const char16_t* kCameraImage = u"safety_camera";

// The set this run created for the current file: only that one a cancel may delete (the automatic
// path of an earlier set's file works on the user's own set).
int32_t g_createdSet = -1;

// The manager the POI screens work on (their session's), else the program's.
POISetManager* Manager() {
    // A session without a manager falls back to the program's just as a missing session does. The
    // result can still be null, so callers test it.
    PoiSearchSession* session = PoiLists_Session();
    POISetManager* manager = session != nullptr ? session->Manager() : nullptr;
    return manager != nullptr ? manager : POISetManager_Get();
}

// False without a manager or a current package; the callers then give up or go on without the
// entry's name and path.
bool CurrentEntry(UpdatePackage& out) {
    POISetManager* manager = Manager();
    return manager != nullptr && manager->CurrentPackage(out);
}

void ShowText(const char16_t* key) {
    const CWideString text = GetGuiDataString(Wide(u"text"), Wide(key));
    DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, "Trovela", kMessageExclamation, true);
}

void Fork(const char16_t* name, bool advance = true) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(name), advance);
}

void NextPage() {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->Next(1);
}

void SendCategoryChanged() {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventCategoryTreeSorted, nullptr);
}

// The id is stored before the event goes out, so a listener that reads the session sees the new
// category. The event is sent even when there is no session to store it in.
void SetSessionCategory(uint16_t id) {
    if (PoiSearchSession* session = PoiLists_Session()) session->category = id;
    SendCategoryChanged();
}

int32_t PostNotification(int32_t code) {
    AppEventPayload payload(uint32_t(code), 0, 0, 0);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventToApplication, &payload);
    return 0;
}

// A missing list, a list without a data source and a negative selection index all give an empty
// text, so a page can go on with no picture chosen.
CWideString SelectedRowText(QorWidget* list) {
    if (list == nullptr || list->DataSource() == nullptr) return CWideString();
    const int32_t row = list->GetSelectedIndex();
    return row >= 0 ? list->GetRowText(row) : CWideString();
}

CWideString TextOf(QorWidget* dialog, const char16_t* name) {
    QorWidget* edit = Child(dialog, name);
    return edit != nullptr ? edit->Text() : CWideString();
}

// Matches anywhere in the name: "My PocketGPS UK" counts because "pocketgps" is found inside it
// with letter case ignored.
bool ContainsCameraWord(const CWideString& name) {
    for (const char16_t* word : kCameraWords)
        if (name.Find(word, 0, true) >= 0) return true;
    return false;
}

// The picture beside the file installed as icons (the picture deleted); empty when none or it failed.
CWideString InstallPictureOf(const CWideString& path) {
    // The image name is released when the install fails, so callers need to test just for an empty
    // name and never see one whose icons are incomplete.
    const CWideString picture = FindImportImage(path);
    CWideString image;
    if (picture.IsEmpty() || !InstallPOIImage(picture, &image, true)) image.Release();
    return image;
}

void UnsubscribeImport() {
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&OnPOIImportDone);
}

void StartUpCheck() {
    StartPendingPOIImports();
}

} // namespace

// ---- the launcher ----

void StartPendingPOIImports() {
    // Returning here leaves the waiting files untouched, so a later call can still pick them up.
    if (!GetStartUpEntries().DataSetReady()) return;
    POISetManager* manager = Manager();
    GuiRoot* root = GetGuiRoot();
    if (manager == nullptr) return;
    // Sets still waiting to be fitted to the grid are dealt with before new files are looked at.
    // The FindDialog test keeps a second status popup from being opened over one already showing,
    // and ClosePOIRegridStatus ends the modal run.
    if (manager->PendingCount() > 0 && root != nullptr &&
        root->FindDialog(Wide(u"poi_regrid_status")) == nullptr)
        if (QorWidget* popup = root->ShowDialog(Wide(u"poi_regrid_status"), true)) root->RunModal(popup);
    if (manager->FindUpdatePackages() > 0) {
        for (;;) {
            // The advance comes first in the loop, so it also selects the first package. With two
            // packages the wizard runs for indexes 0 and 1, and index 2 ends the loop.
            const int32_t index = manager->AdvancePackage();
            if (index >= manager->PackageCount()) break;
            WizMgr* wiz = WizMgr::Instance();
            if (wiz == nullptr) break;
            // Wizard state and g_createdSet are both cleared per file; otherwise a cancel on the
            // second file could match the set made for the first and delete it.
            wiz->Reset(nullptr);
            g_createdSet = -1;
            wiz->StartWizard_Internal(Wide(u"POIIntegration"), true, false);
            // The import the status page started ends before the next file is looked at.
            manager->WaitForUpdateThread();
        }
    }
    g_createdSet = -1;
    // Reached after a full pass, after an early break and when no package was found, so the
    // manager's update round is closed in each of these cases.
    manager->FinishUpdates();
}

// One shared bit is enough: flags 0x21 share 0x20 with the mask 0xA0 and start the imports, while
// 0x41 shares none and does nothing.
void StartPendingPOIImportsAfterContent(int32_t contentFlags) {
    if ((contentFlags & kContentFlagsWithPlaces) != 0) StartPendingPOIImports();
}

// Makes the set under the given name but takes its display name from the waiting entry.
// POIIntSetNameOnLoad searches by display name, so if the user types "Trips" for an entry named
// "Lakes", a later "Lakes" file still finds this set. A negative id means the set was not made,
// and the wizard's state is then left as it was.
bool CreateImportSet(const CWideString& name) {
    POISetManager* manager = Manager();
    WizMgr* wiz = WizMgr::Instance();
    if (manager == nullptr || wiz == nullptr) return false;
    const int32_t id = manager->CreateSetInFolder(name, CWideString());
    if (id < 0) return false;
    wiz->PoiSet = id;
    g_createdSet = id;
    TakenSet set(manager, id);
    UpdatePackage entry;
    if (set && CurrentEntry(entry)) set->SetDisplayName(entry.setName);
    return true;
}

// Builds the camera set without asking: the shared camera category goes in first because the
// file's own category is created beneath it. The session keeps the shared category's id, while the
// wizard's PoiCategory moves on to the new one.
void ImportSafetyCameraSet() {
    UpdatePackage entry;
    WizMgr* wiz = WizMgr::Instance();
    if (!CurrentEntry(entry) || wiz == nullptr || !CreateImportSet(entry.setName)) return;
    TakenSet set(Manager(), wiz->PoiSet);
    if (!set) return;
    POICategoryRef cameras;
    MakeSafetyCameraCategory(cameras);
    if (!set->AddCategory(cameras)) return;
    wiz->PoiCategory = kPOISafetyCameraId;
    if (PoiSearchSession* session = PoiLists_Session()) session->category = kPOISafetyCameraId;
    SendCategoryChanged();
    CWideString image = InstallPictureOf(entry.path);
    // Without a picture beside the file, or when its icons could not be made, the stock camera
    // image is used.
    if (image.IsEmpty()) image.Assign(kCameraImage);
    const uint16_t c = set->CreateCategory(entry.setName, image, kPOISafetyCameraId, nullptr);
    if (c == 0) return;
    // The camera bit goes on the file's own category, which then becomes the set's key category.
    // Editing is turned off last, once the categories are in place.
    set->ChangeCategoryTypeBits(c, kSafetyCameraBit, true, true);
    wiz->PoiCategory = c;
    set->SetKeyCategory(c);
    set->SetEditable(0);
}

// Prepares a set the user already has for a second import. It writes PoiSet but leaves
// g_createdSet alone, so a cancel does not delete this set.
void ReimportPOISet(int32_t setId) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return;
    wiz->PoiSet = setId;
    TakenSet set(Manager(), setId);
    if (!set) return;
    // The earlier flag is remembered and put back at the end, because a camera set is stored with
    // editing off and has to be opened for the category change.
    const uint8_t editable = set->IsEditable();
    set->SetEditable(1);
    UpdatePackage entry;
    const CWideString image = CurrentEntry(entry) ? InstallPictureOf(entry.path) : CWideString();
    POICategoryRef category;
    // The key category gets a new image key only when a picture was installed; otherwise its
    // present icon stays.
    if (!image.IsEmpty() && set->GetCategoryOrShared(set->GetKeyCategory(), category) && !category.IsNull()) {
        POICategoryRef changed = category;
        POICategory::SetKey(changed, image);
        set->ReplaceCategory(set->GetKeyCategory(), changed);
    }
    set->SetEditable(editable);
}

// ---- the set-name page ----

int32_t POIIntSetNameOnLoad(QorWidget*, QorWidget* dialog) {
    // Picks one of three ways. A set with the same display name wins over the camera words, so a
    // camera file imported a second time goes into its existing set instead of making another. If
    // neither applies, the name is offered in the edit field and the page stays open.
    UpdatePackage entry;
    POISetManager* manager = Manager();
    WizMgr* wiz = WizMgr::Instance();
    if (!CurrentEntry(entry) || manager == nullptr || wiz == nullptr) return 0;
    int32_t earlier = -1;
    {
        // The shared lock covers just the lookup and is released before ReimportPOISet takes the
        // set from the same manager.
        manager->Lock().LockShared();
        earlier = manager->FindSetIdByDisplayName(entry.setName);
        manager->Lock().Unlock();
    }
    if (earlier >= 0) {
        ReimportPOISet(earlier);
    } else if (ContainsCameraWord(entry.setName)) {
        ImportSafetyCameraSet();
    } else {
        if (QorWidget* edit = Child(dialog, u"SetNameText")) edit->SetText(entry.setName);
        return 0;
    }
    // Both automatic ways join here: the fork is chosen without advancing, then the dialog is
    // closed and the wizard told to skip the page.
    wiz->TakeFork(Wide(u"automatic"), false);
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && dialog != nullptr) root->CloseDialog(dialog, 0, 0);
    wiz->SetSkip(true);
    return 0;
}

// When the set cannot be created the message is shown and the page stays, so the user can type
// another name.
int32_t POIIntNewSetNext(QorWidget*, QorWidget* dialog) {
    if (CreateImportSet(TextOf(dialog, u"SetNameText")))
        NextPage();
    else
        ShowText(u"BadPOISetName");
    return 0;
}

// ---- new category and type ----

int32_t POIIntNewCatBtnClicked(QorWidget*, QorWidget*) {
    Fork(u"NewCat");
    return 0;
}

int32_t POIIntNewTypeBtnClicked(QorWidget*, QorWidget*) {
    Fork(u"NewType");
    return 0;
}

namespace {
// Shared by the category and the type page. An empty name gets the same message as one in use, and
// without a manager any name that is not empty passes.
int32_t RefuseNameInUse(QorWidget* dialog, const char16_t* field, const char16_t* message) {
    POISetManager* manager = Manager();
    const CWideString name = TextOf(dialog, field);
    if (name.IsEmpty() || (manager != nullptr && manager->HasCategoryNamed(name)))
        ShowText(message);
    else
        NextPage();
    return 0;
}
} // namespace

int32_t POIIntNewCatNext(QorWidget*, QorWidget* dialog) {
    return RefuseNameInUse(dialog, u"CatNameText", u"CatNameInUse");
}

int32_t POIIntNewTypeNext(QorWidget*, QorWidget* dialog) {
    return RefuseNameInUse(dialog, u"TypeNameText", u"TypeNameInUse");
}

// Makes two levels with the same name and image: a category below the root, and one beneath it
// that becomes the set's key category. The name is read from the earlier name page, which
// therefore must still be open. PoiCategory and the session get the upper category's id.
int32_t POIIntNewCatImageNext(QorWidget*, QorWidget* dialog) {
    GuiRoot* root = GetGuiRoot();
    WizMgr* wiz = WizMgr::Instance();
    QorWidget* namePage = root != nullptr ? root->FindDialog(Wide(u"poi_integrate_newcat_name")) : nullptr;
    if (namePage == nullptr || wiz == nullptr) return 0;
    const CWideString name = TextOf(namePage, u"CatNameText");
    const CWideString image = SelectedRowText(Child(dialog, u"ImageList"));
    uint16_t b = 0;
    {
        // The inner block ends the TakenSet before the category event is sent and the page is
        // turned.
        TakenSet set(Manager(), wiz->PoiSet);
        if (!set) return 0;
        const POIMapLevel level = {kNewCategoryCodes[0], kNewCategoryCodes[1]};
        b = set->CreateCategory(name, image, kPOITreeRootId, &level);
        if (b == 0) return 0;
        const uint16_t c = set->CreateCategory(name, image, b, nullptr);
        if (c != 0) set->SetKeyCategory(c);
    }
    wiz->PoiCategory = b;
    SetSessionCategory(b);
    Fork(u"common");
    return 0;
}

// Adds one category under the wizard's current PoiCategory and then puts its id there, so the
// parent must have been chosen before this page. Id 0 means it was not created, and the page
// stays.
int32_t POIIntNewTypeImageNext(QorWidget*, QorWidget* dialog) {
    GuiRoot* root = GetGuiRoot();
    WizMgr* wiz = WizMgr::Instance();
    QorWidget* namePage = root != nullptr ? root->FindDialog(Wide(u"poi_integrate_newtype_name")) : nullptr;
    if (namePage == nullptr || wiz == nullptr) return 0;
    const CWideString name = TextOf(namePage, u"TypeNameText");
    const CWideString image = SelectedRowText(Child(dialog, u"ImageList"));
    {
        TakenSet set(Manager(), wiz->PoiSet);
        if (!set) return 0;
        const uint16_t c = set->CreateCategory(name, image, wiz->PoiCategory, nullptr);
        if (c == 0) return 0;
        wiz->PoiCategory = c;
        set->SetKeyCategory(c);
    }
    Fork(u"Common");
    return 0;
}

// ---- options and status ----

int32_t POIIntOptionsNext(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    {
        TakenSet set(Manager(), wiz->PoiSet);
        if (!set) return 0;
        // A missing list or row counts as not ticked, and the bit is then passed as off for the
        // chosen category.
        bool on = false;
        if (QorWidget* list = Child(dialog, u"SafetyCameras");
            list != nullptr && list->DataSource() != nullptr)
            if (QorWidget* row = list->DataSource()->GetRowWidget(0))
                on = (row->State() & WidgetState::kToggled) != 0;
        set->ChangeCategoryTypeBits(wiz->PoiCategory, kSafetyCameraBit, on, true);
    }
    NextPage();
    return 0;
}

int32_t POIIntOnLoadStatus(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager();
    if (wiz == nullptr || manager == nullptr) return 0;
    if (CEventBus* bus = GetEventBus()) {
        const uint32_t id = kEventImportEnded;
        // Removing the listener first keeps it from being registered twice if the page loads
        // again. It is added before the import starts, so even a very short import cannot end
        // unheard.
        bus->RemoveCallback(&OnPOIImportDone);
        bus->AddCallback(&OnPOIImportDone, &id, 1);
    }
    ProgressHandle progress(kImportProgress);
    manager->StartUpdateSets(wiz->PoiSet, &progress);
    // The set is the running import's now: a later cancel leaves it.
    wiz->PoiSet = -1;
    g_createdSet = -1;
    return 0;
}

int32_t OnPOIImportDone(uint32_t, CEventPayload*) {
    return PostNotification(kNotifyImportEnded);
}

// The listener goes before the page turns, so a further end event cannot push the wizard on a
// second time.
void PoiImportStepDone() {
    UnsubscribeImport();
    NextPage();
}

// Opens the progress by the same name the status page used, which is how the cancel reaches the
// running import. The listener is removed before the wizard is cancelled, so the import's end no
// longer posts a page turn.
int32_t POIIntStatusCancel(QorWidget*, QorWidget*) {
    ProgressHandle progress(kImportProgress);
    progress.Cancel();
    UnsubscribeImport();
    WizMgrCancel(nullptr, nullptr);
    return 0;
}

int32_t POIIntegrationWizardCancel(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager();
    if (wiz == nullptr) return 0;
    // The test for a valid id matters because both values are -1 when nothing was created, and -1
    // would equal -1.
    if (manager != nullptr && wiz->PoiSet >= 0 && wiz->PoiSet == g_createdSet) {
        manager->Lock().LockExclusive();
        // RemoveSet hands the set over, so its files are deleted first and the object freed after,
        // all under the exclusive lock.
        if (POISet* set = manager->RemoveSet(wiz->PoiSet)) {
            set->DeleteFiles();
            HeapDelete(set);
        }
        manager->Lock().Unlock();
    }
    g_createdSet = -1;
    wiz->PoiSet = -1;
    return 0;
}

// ---- regridding ----

int32_t POIRegridOnLoad(QorWidget*, QorWidget*) {
    POISetManager* manager = Manager();
    // Listener before start, as on the import's status page, so a quick end is not missed.
    if (CEventBus* bus = GetEventBus()) {
        const uint32_t id = kEventRegridEnded;
        bus->RemoveCallback(&OnPOIRegridDone);
        bus->AddCallback(&OnPOIRegridDone, &id, 1);
    }
    ProgressHandle progress(kRegridProgress);
    if (manager != nullptr) manager->StartRegridPOIs(&progress);
    return 0;
}

int32_t OnPOIRegridDone(uint32_t, CEventPayload*) {
    return PostNotification(kNotifyRegridEnded);
}

// The listener is removed even when there is no root or popup left to close.
void ClosePOIRegridStatus() {
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&OnPOIRegridDone);
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    if (QorWidget* popup = root->FindDialog(Wide(u"poi_regrid_status"))) root->EndModal(popup, 0);
}

// Hands over the functions that the notifications and the start-up check call; until this has run,
// nothing here connects an import's end to the next page.
void RegisterPoiImportWizard() {
    SetPlaceImportRows(&PoiImportStepDone, &ClosePOIRegridStatus);
    SetPoiStartCheck(&StartUpCheck);
}
