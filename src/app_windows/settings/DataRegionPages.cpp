/*
 * Runs the settings page that lists the installed data regions and lets the user switch to one or
 * delete one. Row i of the drop list stands for record i of the data set info, so a selected index
 * serves directly as a record index. A region counts as active when its data folder resolves to
 * the same host folder as the configured LRGridDir. Loading rescans the records, then selects the
 * active row; deleting ends with the same two steps. An agreed switch writes the new directories
 * and quits the application.
 */
#include "app_windows/settings/DataRegionPages.h"

#include <filesystem>
#include <system_error>

#include "app/UiStartUp.h"
#include "app_windows/settings/CommonPages.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/DataModule.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using namespace WidgetState;
using wideliteral::Wide;

namespace {

constexpr const char16_t* kDrop = u"DataRegionDrop";
constexpr const char16_t* kRowText = u"region_text";
constexpr const char16_t* kRowDelete = u"delete";
constexpr const char16_t* kPageDelete = u"deleteregion";
constexpr const char16_t* kDeleteQuestion = u"DeleteDataRegionMsg";
constexpr const char16_t* kChangeQuestion = u"ChangeDataRegionMsg";
constexpr const char16_t* kCaption = u"Trovela";
constexpr const char16_t* kQuitCaption = u"Quit Trovela";
constexpr const char16_t* kDataFolderName = u"data";
// What a modal page's run ends with once the switch is agreed.
constexpr int32_t kModalResultDone = 1;
constexpr int32_t kNoSelection = -1;
// SaveDataRegionInfo returns this when the selected row has no record, and kNoSelection when no
// row is selected.
constexpr int32_t kNoRecord = 0;

// A null member means the program's own function, tested at each use, so a partly filled set of
// hooks works.
DataRegionHooks g_hooks;

void ProgramQuit() {
    QuitApplication();
}

bool DataModuleStarted() {
    return DataModule::Instance().IsInitialised();
}

DataSetInfo* ConfigDataSets() {
    return ConfigModule::Instance().GetDataSetInfo();
}

// Without a hook this runs the yes/no message popup, which gives -1 when it is closed another way
// or cannot open. Callers therefore test for kYes instead of testing for kNo.
int32_t Ask(const char16_t* key, const char16_t* caption) {
    const CWideString text = GetGuiDataString(Wide(u"text"), Wide(key));
    auto ask = g_hooks.ask != nullptr ? g_hooks.ask : &ShowMessagePopup;
    return ask(MsgPopupButtons::kYesNo, text, Wide(caption));
}

DataSetInfo* DataSets() {
    return (g_hooks.dataSets != nullptr ? g_hooks.dataSets : &ConfigDataSets)();
}

// A null page gives null, so the result of GetRowWidget or of another search can be passed in
// unchecked.
QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

// Empty without a config store. Resolved turns an empty folder into an empty path, which
// SameFolder and Below both reject.
CWideString Directory(const char* key) {
    CWideString out;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(key, out, false);
    return out;
}

// Either separator at the end of the folder is kept, so "A/" and "b" give "A/b", while "A" and "b"
// give "A\b".
CWideString Joined(const CWideString& folder, const CWideString& name) {
    CWideString out = folder;
    const uint32_t n = out.GetLength();
    if (n == 0 || (out.GetBuffer()[n - 1] != u'\\' && out.GetBuffer()[n - 1] != u'/')) out.Append(u"\\");
    out.Append(name.GetBuffer());
    return out;
}

// The host folder a device folder resolves to, with links and dots resolved and no separator at its
// end; empty when it lies outside the device.
std::string Resolved(const CWideString& folder) {
    if (folder.IsEmpty()) return std::string();
    std::string host;
    if (!platform::fs::ToHostPath(DevicePath(folder.GetBuffer()).c_str(), &host)) return std::string();
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(host, error);
    // If links cannot be resolved, the path is still tidied by its text alone, so dots do not
    // break the comparison.
    if (error) path = std::filesystem::path(host).lexically_normal();
    std::string out = path.string();
    // Callers compare these strings exactly, so "/a/b/" has to become "/a/b". The size test keeps
    // a bare "/" whole.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Two folders that both fail to resolve are not the same folder, hence the test for empty.
bool SameFolder(const CWideString& a, const CWideString& b) {
    const std::string ra = Resolved(a);
    return !ra.empty() && ra == Resolved(b);
}

// Whether inner lies below outer (strictly, or also at it).
bool Below(const std::string& inner, const std::string& outer, bool orAt) {
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return orAt;
    // The separator at the end stops "/maps/EU" from counting as below "/maps/E". For the root it
    // is left out, since nothing starts with "//".
    const std::string prefix = outer == "/" ? outer : outer + "/";
    return inner.compare(0, prefix.size(), prefix) == 0;
}

// The names accepted here are joined into paths that are configured or deleted, so each must add
// exactly one level.
bool SingleFolderName(const CWideString& name) {
    return !name.IsEmpty() && name.Find(u"\\") < 0 && name.Find(u"/") < 0 && !name.EqualsText(u".") &&
           !name.EqualsText(u"..");
}

// The record's subfolder below its code's folder: empty when its data lies in the code's folder
// itself, the record's name when it lies in RootDir\code\name. False for names that are no single
// folder and for a data folder that is neither.
bool Subfolder(const RegionRecord& region, CWideString* out) {
    if (!SingleFolderName(region.code) || !SingleFolderName(region.name)) return false;
    const CWideString codeFolder = Joined(Directory("RootDir"), region.code);
    if (SameFolder(region.dataFolder, Joined(codeFolder, Wide(kDataFolderName)))) {
        *out = CWideString();
        return true;
    }
    if (SameFolder(region.dataFolder, Joined(Joined(codeFolder, region.name), Wide(kDataFolderName)))) {
        *out = region.name;
        return true;
    }
    return false;
}

// A negative index, such as kNoSelection, is stopped before the cast would turn it into a huge
// unsigned one. The pointer is good only until the region list is rebuilt.
const RegionRecord* Record(int32_t index) {
    DataSetInfo* info = DataSets();
    return info != nullptr && index >= 0 ? info->GetRegion(uint32_t(index)) : nullptr;
}

void ShowWait(bool on) {
    GuiRoot* root = GetGuiRoot();
    if (CQorSurfaceMgr* surfaces = root != nullptr ? root->SurfaceManager() : nullptr) surfaces->ShowWaitCursor(on);
}

// The page's own delete button follows the chosen row's.
void FollowChosenRow(QorWidget* dialog, QorWidget* drop) {
    QorWidget* button = Find(dialog, kPageDelete);
    if (button == nullptr) return;
    const int32_t chosen = drop != nullptr ? drop->GetSelectedIndex() : kNoSelection;
    UIDataSource* rows = drop != nullptr ? drop->DataSource() : nullptr;
    QorWidget* row = rows != nullptr && chosen >= 0 ? rows->GetRowWidget(uint32_t(chosen)) : nullptr;
    QorWidget* rowDelete = Find(row, kRowDelete);
    const RegionRecord* record = Record(chosen);
    // The row's own delete button decides when there is one, so its state must be set before this
    // runs. Otherwise the folders are compared again. Without a record the page's button is
    // disabled.
    const bool off = record == nullptr || (rowDelete != nullptr ? rowDelete->TestState(kDisabled, false)
                                                                : IsActiveDataRegion(*record));
    button->SetState(kDisabled, off);
}

// The records are rebuilt before the rows are told of the change. Pointers obtained from Record
// earlier must not be used afterwards.
void ReadListAgain(QorWidget* drop) {
    if (DataSetInfo* info = DataSets()) info->RebuildRegionList();
    if (UIDataSource* rows = drop != nullptr ? drop->DataSource() : nullptr) rows->DataChanged();
}

} // namespace

bool IsActiveDataRegion(const RegionRecord& region) {
    return SameFolder(region.dataFolder, Directory("LRGridDir"));
}

// The target is the code's folder when the data lies directly in it, otherwise the named folder
// below it. With RootDir\EU\West\data in use, a record for RootDir\EU\data would give RootDir\EU,
// which holds the active folder, so the answer is false. On false, target is left unchanged.
bool DataRegionDeleteTarget(const RegionRecord& region, std::string* target) {
    CWideString subfolder;
    if (!Subfolder(region, &subfolder)) return false;
    const CWideString rootDir = Directory("RootDir");
    CWideString folder = Joined(rootDir, region.code);
    if (!subfolder.IsEmpty()) folder = Joined(folder, subfolder);
    const std::string resolved = Resolved(folder);
    // Strictly below: RootDir itself is refused as a target.
    if (!Below(resolved, Resolved(rootDir), false)) return false;
    // Neither the folder in use nor one that holds it.
    if (Below(Resolved(Directory("LRGridDir")), resolved, true)) return false;
    if (target != nullptr) *target = folder.GetNarrowText();
    return true;
}

// The hooks are copied, so the caller's struct may go after the call; null brings back the
// program's own functions.
void SetDataRegionHooks(const DataRegionHooks* hooks) {
    g_hooks = hooks != nullptr ? *hooks : DataRegionHooks();
}

void RefreshDataRegionList(QorWidget* dialog) {
    QorWidget* drop = Find(dialog, kDrop);
    UIDataSource* rows = drop != nullptr ? drop->DataSource() : nullptr;
    if (rows == nullptr || rows->RowCount() == 0) {
        // With no list there is no chosen record, so this disables the page's delete button.
        FollowChosenRow(dialog, nullptr);
        return;
    }
    // Row 0 is selected when no region is active.
    int32_t active = 0;
    for (uint32_t i = 0; i < rows->RowCount(); ++i) {
        const RegionRecord* record = Record(int32_t(i));
        const bool isActive = record != nullptr && IsActiveDataRegion(*record);
        if (QorWidget* button = Find(rows->GetRowWidget(i), kRowDelete)) button->SetState(kDisabled, isActive);
        if (isActive) active = int32_t(i);
    }
    rows->Select(active);
    // Comes after the loop and the selection because it reads both the chosen index and that row's
    // delete state.
    FollowChosenRow(dialog, drop);
}

int32_t ChangeDataRegion(const RegionRecord& region) {
    if (IsActiveDataRegion(region)) return DataRegionAnswer::kAlreadyActive;
    CWideString subfolder;
    // A record whose folders cannot be named switches to nothing.
    if (!Subfolder(region, &subfolder)) return DataRegionAnswer::kNo;
    const bool started = (g_hooks.dataStarted != nullptr ? g_hooks.dataStarted : &DataModuleStarted)();
    // Before the data module has started, the directories are set without a question. The answer
    // is still kNo, so SaveDataRegionInfo does not quit the program.
    if (!started) {
        Config_SetRegionDirectories(region.code.GetNarrowText(), subfolder.GetNarrowText());
        return DataRegionAnswer::kNo;
    }
    const int32_t answer = Ask(kChangeQuestion, kQuitCaption);
    if (answer == DataRegionAnswer::kYes)
        Config_SetRegionDirectories(region.code.GetNarrowText(), subfolder.GetNarrowText());
    return answer;
}

int32_t LoadDataRegionInfo(QorWidget*, QorWidget* dialog) {
    // The page's list source does not scan, and the program reads the installed data sets again only
    // when its data is reloaded: what a card or a delete changed since shows only after a new scan.
    ReadListAgain(Find(dialog, kDrop));
    RefreshDataRegionList(dialog);
    return 0;
}

int32_t OnIndexChangedDataRegionDrop(QorWidget* source, QorWidget* dialog) {
    QorWidget* drop = Find(dialog, kDrop);
    if (drop == nullptr) drop = source;
    UIDataSource* rows = drop != nullptr ? drop->DataSource() : nullptr;
    if (rows == nullptr) return 0;
    const int32_t chosen = drop->GetSelectedIndex();
    // With nothing selected, chosen is -1 and matches no row, so every row's text is untoggled.
    for (uint32_t i = 0; i < rows->RowCount(); ++i)
        if (QorWidget* text = Find(rows->GetRowWidget(i), kRowText)) text->SetState(kToggled, int32_t(i) == chosen);
    FollowChosenRow(dialog, drop);
    return 0;
}

int32_t OnClickDataRegionDelete(QorWidget*, QorWidget* dialog) {
    QorWidget* drop = Find(dialog, kDrop);
    const int32_t chosen = drop != nullptr ? drop->GetSelectedIndex() : kNoSelection;
    const RegionRecord* record = Record(chosen);
    if (record == nullptr) return 0;
    if (Ask(kDeleteQuestion, kCaption) != DataRegionAnswer::kYes) return 0;
    std::string target;
    // A refused target skips the deletion and the event, but the list is still read again below.
    if (DataRegionDeleteTarget(*record, &target)) {
        ShowWait(true);
        File_DeleteDirectory(target.c_str(), true);
        ShowWait(false);
        if (CEventBus* bus = GetEventBus()) bus->Send(kEventDataRegionDeleted, nullptr);
    }
    // The record goes with the list: nothing of it is read past here.
    ReadListAgain(drop);
    RefreshDataRegionList(dialog);
    return 0;
}

// Only kYes ends the page and quits; any other answer is returned with the page left open.
int32_t SaveDataRegionInfo(QorWidget* source, QorWidget* dialog) {
    QorWidget* drop = Find(dialog, kDrop);
    const int32_t chosen = drop != nullptr ? drop->GetSelectedIndex() : kNoSelection;
    if (chosen < 0) return kNoSelection;
    const RegionRecord* record = Record(chosen);
    if (record == nullptr) return kNoRecord;
    const int32_t answer = ChangeDataRegion(*record);
    if (answer != DataRegionAnswer::kYes) return answer;
    QorWidget* owner = source != nullptr ? source->GetDialog(0) : nullptr;
    // A modal page is told to end its run before the quit is requested, so its loop gets
    // kModalResultDone as the result.
    if (owner != nullptr && owner->TestState(kModal, false))
        if (GuiRoot* root = GetGuiRoot()) root->EndModal(owner, kModalResultDone);
    (g_hooks.quit != nullptr ? g_hooks.quit : &ProgramQuit)();
    return answer;
}

namespace {

const UIFunctionEntry kDataRegionFunctions[] = {
    {u"LoadDataRegionInfo", &LoadDataRegionInfo},
    {u"OnClickDataRegionDelete", &OnClickDataRegionDelete},
    {u"OnIndexChangedDataRegionDrop", &OnIndexChangedDataRegionDrop},
    {u"SaveDataRegionInfo", &SaveDataRegionInfo},
};

} // namespace

// The table is static, so the pointer stays good for the whole run; count may be null.
const UIFunctionEntry* DataRegionPageFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kDataRegionFunctions / sizeof kDataRegionFunctions[0];
    return kDataRegionFunctions;
}
