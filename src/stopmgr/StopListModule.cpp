/*
 * Builds the four stop lists from disk, publishes them through atomic slots and routes the free
 * StopList_* functions to them. A request goes from such a function through Instance and GetList,
 * which brings the module up on first use, to the list in the slot. GetList gives null for a bad
 * number or an unfilled slot, so the functions that use a list test the pointer first. Init fills
 * the slots through MakeList and Uninit empties them again.
 */
#include "stopmgr/StopListModule.h"

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"

namespace {

struct ListFiles {
    const char16_t* mainFile;
    const char16_t* dropInFile;
    const char* directoryKey;
    bool noReattach;
};

// Row n belongs to list n, since MakeList indexes this table by the list number. An empty drop-in
// name switches the drop-in step off for that row.
constexpr ListFiles kLists[StopList::kListCount] = {
    {u"recents.lst", u"recents_d.lst", "LRSaveDir", false},
    {u"favorites.lst", u"favorites_d.lst", "LRSaveDir", false},
    {u"davod_recents.lst", u"", "DavodCacheDir", true},
    {u"davod_favorites.lst", u"", "DavodCacheDir", true},
};

constexpr const char* kMaxStopSection = "Geocoding";
constexpr const char* kMaxStopKey = "MaxStopList";
constexpr int32_t kDefaultMaxStops = 50;

struct Rename {
    const char16_t* from;
    const char16_t* to;
};
constexpr Rename kRenames[] = {{u"favorite.lst", u"recents.lst"}, {u"stopfavs.lst", u"favorites.lst"}};

} // namespace

StopListModule::~StopListModule() {
    ShutDownAtExit();
}

StopListModule& StopListModule::Instance() {
    // Touching the dependencies first completes their statics before this one. Statics are
    // destroyed in reverse order, so the dependencies still exist when this module's destructor
    // shuts it down.
    DQorUtil::Instance();
    ConfigModule::Instance();
    GridModule::Instance();
    LanguageModule::Instance();
    LinkModule::Instance();
    RegionModule::Instance();
    static StopListModule module;
    return module;
}

void StopListModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(RegionModule::Instance());
}

void StopListModule::MigrateOldFiles(const CWideString& folder) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return;
    for (const Rename& r : kRenames) {
        CWideString from = folder, to = folder;
        from.Append(r.from);
        to.Append(r.to);
        // A file already under the new name is not replaced, and once a rename has worked the old
        // name is gone, so a repeated call does nothing.
        if (fs->IsFile(from.GetBuffer()) && !fs->IsFile(to.GetBuffer()))
            fs->RenameFile(from.GetNarrowText(), to.GetNarrowText());
    }
}

StopList* StopListModule::MakeList(int32_t n) {
    const ListFiles& files = kLists[n];
    CWideString directory;
    ConfigStore* store = GetConfigStore();
    if (store) store->GetDirectoryString(files.directoryKey, directory, true);
    CFileSystem* fs = GetFileSystem();
    if (!directory.IsEmpty() && fs && !DirectoryExists(directory.GetBuffer()))
        fs->CreateDirectoryTree(directory.GetBuffer());
    int32_t maximum = kDefaultMaxStops;
    // The default of 50 stands only when there is no settings store; otherwise whatever GetInt
    // returns is used.
    if (store) maximum = store->GetInt(kMaxStopSection, kMaxStopKey);
    StopList* list = HeapNew<StopList>(n, directory, files.mainFile, files.dropInFile, files.noReattach, maximum);
    if (list == nullptr) return nullptr;
    list->SetLinkSources(m_sources);
    bool fromDropIn = false;
    // Both a positive load result and a stop in the list are needed, so a drop-in that gave
    // nothing stays on disk.
    if (!list->DropInFile().IsEmpty()) fromDropIn = list->Load(list->DropInFile(), false) > 0 && list->Count() > 0;
    list->Load(list->MainFile(), true);
    // The drop-in is deleted only after Save succeeded; when saving fails the file is still there
    // for the next start.
    if (fromDropIn && list->Save() && fs) {
        CWideString dropIn = CWideString::Concat(directory, list->DropInFile());
        fs->DeleteFile(dropIn.GetBuffer());
    }
    return list;
}

int StopListModule::Init() {
    if (Config_IsOutOfBoxFirstRun()) {
        CWideString saveDir;
        if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", saveDir, true);
        // Renaming comes before the loop below because MakeList loads by the new names.
        if (!saveDir.IsEmpty()) MigrateOldFiles(saveDir);
    }
    // The release store pairs with the acquire load in GetList, so a thread that sees the pointer
    // also sees the loaded list. A list that could not be made leaves null in its slot, and Init
    // still returns 1.
    for (int32_t n = 0; n < StopList::kListCount; ++n)
        m_lists[n].store(MakeList(n), std::memory_order_release);
    return 1;
}

int StopListModule::Uninit(int, int) {
    for (auto& slot : m_lists) {
        // Null goes in before the list is closed, so a load from the slot after this point no
        // longer yields the old list.
        StopList* list = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (list) list->Close();
        HeapDelete(list);
    }
    return 1;
}

StopList* StopListModule::GetList(int32_t n) {
    EnsureInit();
    if (n < 0 || n >= StopList::kListCount) return nullptr;
    return m_lists[n].load(std::memory_order_acquire);
}

StopList* StopList_Get(int32_t n) {
    return StopListModule::Instance().GetList(n);
}

int StopList_GetStop(int32_t n, int32_t i, StopRecord* out) {
    StopList* list = StopList_Get(n);
    return list ? list->GetStop(i, out) : 0;
}

int StopList_GetByCode(uint8_t code, StopRecord* out) {
    StopList* list = StopList_Get(StopList::kFavorites);
    if (list == nullptr) return 0;
    const int32_t i = list->FindByCode(code);
    return i >= 0 ? list->GetStop(i, out) : 0;
}

void StopList_RemoveStop(int32_t n, int32_t i) {
    if (StopList* list = StopList_Get(n)) list->RemoveStop(i);
}

void StopList_Clear(int32_t n) {
    if (StopList* list = StopList_Get(n)) list->RemoveAll();
}

int32_t StopList_ReplaceFavorite(int32_t i, const StopRecord& stop) {
    StopList* list = StopList_Get(StopList::kFavorites);
    if (list == nullptr) return -1;
    list->RemoveStop(i);
    const int32_t at = list->AddStop(stop, false, true);
    if (at != 0) list->SetStopCode(at, kStopCodeOrdinary);
    return at;
}

void StopList_MoveToFront(int32_t n, int32_t i) {
    if (StopList* list = StopList_Get(n)) list->MoveToFront(i);
}

void StopList_SetFavoriteCode(int32_t i, uint8_t code) {
    if (StopList* list = StopList_Get(StopList::kFavorites)) list->SetStopCode(i, code);
}
