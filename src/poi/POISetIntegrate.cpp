// POIs moving from one set into another: the integration of a source's POIs (all, or those of given
// cells), a main set taking over every POI of another set, and the update of a main set from a package
// file of places read into a user set. Every add goes through the target's one-pass build.
#include <algorithm>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/kernel/Clock.h"
#include "dqorutil/CLogMgr.h"
#include "poi/MainPOISet.h"
#include "poi/POIModule.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISetManager.h"

namespace {

// Added to the counted steps so the bar does not fill before the work after the adds; ImportSet
// uses up whatever is left of the range.
constexpr int32_t kProgressTail = 7;
// Stands for no limit: ImportSet takes the smaller of this and the source's count when there is no
// config store.
constexpr int32_t kAllPOIs = 2147483647;
// A user set imported with this data version is handed to DeleteSet by ImportUpdateSet once its
// POIs have been taken over.
constexpr char16_t kDeletingVersion[] = u"0.0.0.1";
constexpr char16_t kImportFolderSuffix[] = u".import";
constexpr char16_t kOldFolderSuffix[] = u".old";
constexpr int kVersionNumbers = 4;
constexpr const char* kFullCellsTitle = "Trovela";

// A 32-bit millisecond count that wraps after about 49.7 days; unsigned subtraction still gives
// the right interval across one wrap.
uint32_t ProgramTicks() {
    return platform::GetTickCount();
}

void Detail(ProgressHandle* progress, const std::string& text) {
    if (progress == nullptr) return;
    // Each byte becomes one UTF-16 unit, which is right only for ASCII, so texts passed here must
    // stay ASCII.
    const std::u16string wide(text.begin(), text.end());
    progress->SetDetail(wide.c_str());
}

// (n - 1) / 100 as the steps count them; no POIs count as none.
int32_t Hundreds(int32_t n) {
    // With a step of 100, 1 to 100 POIs give 0, 101 give 1 and 250 give 2.
    return n > 0 ? (n - 1) / kIntegrationStep : 0;
}

// The folder without its last separator, with the suffix and a separator.
CWideString SiblingFolder(const CWideString& folder, const char16_t* suffix) {
    CWideString out = folder;
    // Every trailing separator goes, not just one, so the suffix joins the folder's own name:
    // "C:\sets\main\" with ".import" gives "C:\sets\main.import". The result ends with the suffix
    // itself, and an empty suffix yields the bare folder name that the renames use.
    while (!out.IsEmpty() &&
           (out.GetBuffer()[out.GetLength() - 1] == u'\\' || out.GetBuffer()[out.GetLength() - 1] == u'/'))
        out.SetLength(int32_t(out.GetLength()) - 1);
    out.Append(suffix);
    return out;
}

const char* Narrow(const CWideString& text) {
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

// The numbers of a dotted version text, missing ones 0.
void VersionNumbers(const CWideString& text, uint64_t out[kVersionNumbers]) {
    // "2.10" gives 2, 10, 0, 0. Characters other than digits and dots are skipped, and a fifth
    // number or later is ignored.
    for (int i = 0; i < kVersionNumbers; ++i)
        out[i] = 0;
    const char16_t* t = text.GetBuffer();
    int part = 0;
    for (uint32_t i = 0; t && i < text.GetLength() && part < kVersionNumbers; ++i) {
        if (t[i] == u'.')
            ++part;
        else if (t[i] >= u'0' && t[i] <= u'9' && out[part] < 1000000000ull)
            out[part] = out[part] * 10 + (t[i] - u'0');
    }
}

// Said once per integration: the log keeps the count, the user is told how many places stayed out.
void ReportFullCells(uint32_t refused, ProgressHandle* progress) {
    const std::string text = std::to_string(refused) +
                             " places were not imported: one map area holds at most 65535 places.";
    LogPrintf(POIModule::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__, "%s", text.c_str());
    Detail(progress, text);
    const std::u16string wide(text.begin(), text.end());
    DQorUtil::Instance().ShowMessageBox(wide.c_str(), false, kFullCellsTitle, DQorUtil::kMessageExclamation, true);
}

} // namespace

// Null is allowed and brings back the program's own tick count.
void POISet::SetTickSource(POITickSource tick) {
    m_tick = tick;
}

void POISet::LogIntegrationProgress(POITickSource tick, uint32_t start, uint32_t& last, int32_t count,
                                    ProgressHandle* progress) {
    // With start 0, last 4000 and now 6500 the text says 2500ms and 6s, as whole seconds are cut,
    // not rounded.
    const uint32_t now = tick ? tick() : ProgramTicks();
    Detail(progress, "Added " + std::to_string(count) + " POIs. " + std::to_string(now - last) +
                         "ms for last 100K. " + std::to_string((now - start) / 1000) + "s total.");
    // The caller's variable moves on, so the next report covers only its own interval.
    last = now;
}

bool POISet::Integrate(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                       ProgressHandle* progress) {
    // The last argument picks the record type: false moves POIRecord through AddPOIRecord, while
    // the main set's override passes true and moves POIDetailRecord through AddPOI.
    return RunIntegration(source, count, gridIds, progress, false);
}

bool MainPOISet::Integrate(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                           ProgressHandle* progress) {
    return RunIntegration(source, count, gridIds, progress, true);
}

// Adds up to n POIs of the source to this set, either from the listed cells or by index from 0,
// inside one bulk add. The first add that fails for a reason other than a full cell stops further
// adds. True means that no such failure came up and that the bulk add, if one was open, ended
// well.
bool POISet::RunIntegration(POISet* source, int32_t n, const CDynArray<uint32_t>* gridIds,
                            ProgressHandle* progress, bool whole) {
    POISetLockGuard guard(*this);
    if (source == nullptr) return false;
    const int32_t steps = BulkAddSteps(n) + BuildSteps(n) + Hundreds(n) * kIntegrationStepAdvance;
    if (progress && steps + kProgressTail > 0) progress->SetRange(steps + kProgressTail);
    // A bulk add that is already open is joined, and it is also ended below. If none can be
    // started, the adds go on without it.
    if (!m_bulkAdding && IsEditable() && BeginBulkAdd(n, progress)) m_bulkAdding = 1;
    (void)BulkAddSteps(n);
    const POITickSource tick = m_tick ? m_tick : ProgramTicks;
    const uint32_t start = tick();
    uint32_t last = start;
    Detail(progress, "Integrating " + std::to_string(n) + " POIs");
    // Index 0 already advances the bar but writes no timing, as there is no interval to report
    // yet.
    auto step = [&](int32_t i) {
        if (i % kIntegrationStep == 0 && progress) {
            progress->Advance(kIntegrationStepAdvance);
            (void)progress->IsCancelled(); // polled; an integration always runs to its end
        }
        if (i != 0 && i % kIntegrationTimingEvery == 0)
            LogIntegrationProgress(tick, start, last, i, progress);
    };
    bool result = true;
    // A record refused because its cell is full is one row the set cannot hold, not a failed
    // integration: the others still go in, and the refusals are reported once at the end.
    const uint32_t fullBefore = m_fullCellRefusals;
    // An add that returns 0 counts as a failure only if the refusal counter did not move during
    // that very call. The counter is therefore sampled before each add; fullBefore serves only the
    // total at the end.
    const auto add = [this, &result](auto&& addOne) {
        const uint32_t full = m_fullCellRefusals;
        if (addOne() == 0 && m_fullCellRefusals == full) result = false;
    };
    if (gridIds) {
        // Runs on across the cells, so n limits the whole integration: with n = 100 and cells of
        // 80 and 50 POIs, the second cell gives 20.
        int32_t i = 0;
        for (uint32_t c = 0; c < gridIds->Count(); ++c) {
            POIRecordList<POIPlainRecord> found(64);
            CDynArray<uint32_t> area(1);
            area.Append((*gridIds)[c]);
            CDynArray<uint16_t> noCodes(1);
            POISearchParams params;
            params.matchMode = kPOIMatchAnywhere;
            params.radiusOn = 1;
            params.detailFlag = 0;
            params.reportProgress = 1;
            POISearchRequest request;
            request.results = &found;
            request.areas = &area;
            request.typeCodes = &noCodes;
            request.wantName = request.wantDistance = 1;
            request.params = &params;
            // The source is locked for the search alone; the adds afterwards work from the result
            // list.
            source->Lock();
            // The search must match the unchecked casts below: SearchDetailed for POIDetailRecord,
            // SearchFull for POIRecord. Changing one side alone would make the casts read the
            // wrong type.
            if (whole)
                source->SearchDetailed(&request);
            else
                source->SearchFull(&request);
            source->Unlock();
            for (uint32_t k = 0; result && k < found.Count() && i < n; ++k, ++i) {
                POIPlainRecord* poi = found.GetAt(k);
                add([&] {
                    return whole ? AddPOI(*static_cast<POIDetailRecord*>(poi))
                                 : AddPOIRecord(*static_cast<POIRecord*>(poi));
                });
                step(i);
            }
        }
    } else {
        // Here n must not exceed the source's count if each index is to name a POI; ImportSet
        // limits it before the call.
        for (int32_t i = 0; i < n && result; ++i) {
            if (whole) {
                POIDetailRecord* record = new POIDetailRecord(i, source->GetInfo().setId);
                // A POI that cannot be read is passed over without failing the integration, yet
                // its index still counts as a step.
                if (record && source->ReadPOI(*record, 0)) add([&] { return AddPOI(*record); });
                delete record;
            } else {
                POIRecord* record = new POIRecord(i, source->GetInfo().setId);
                if (record && source->FillPOI(*record, 0)) add([&] { return AddPOIRecord(*record); });
                delete record;
            }
            step(i);
        }
    }
    if (const uint32_t refused = m_fullCellRefusals - fullBefore; refused > 0) ReportFullCells(refused, progress);
    if (m_bulkAdding && IsEditable()) {
        // The POIs accepted so far are written also after a failed add.
        if (!EndBulkAdd(progress)) result = false;
        // Cleared also when ending failed, so a later integration starts a bulk add of its own.
        m_bulkAdding = 0;
    }
    return result;
}

// ---- taking over another set ----

bool MainPOISet::ImportSet(POISet* source, ProgressHandle* progress) {
    // Works in three stages: build a complete new set in a side folder, exchange the two folders
    // by renaming, then reopen this object on the result. Importing a set into itself is refused
    // because the source has to stay readable throughout the build.
    POISetLockGuard guard(*this);
    if (source == nullptr || source == this || !IsEditable()) return false;
    ProgressHandle handle;
    // The calls below get the address of this local handle, so their null checks on progress pass
    // even when the caller gave none.
    handle.Copy(progress);

    // The new POIs are built in a folder beside the set's; the set's own files stay until that build
    // is on disk, so a failed import leaves the set as it was.
    const CWideString folder = m_info.directory;
    const CWideString building = SiblingFolder(folder, kImportFolderSuffix);
    // Removes what an interrupted import may have left, so that old files do not mix with the new
    // build.
    File_DeleteDirectory(Narrow(building), true);
    MainPOISet* fresh = HeapNew<MainPOISet>(m_info.name, m_info.setId, building, true, m_manager);
    if (fresh == nullptr) return false;
    bool result = fresh->State() == kPOISetOpen;
    if (result) {
        // The set's own identity and settings are carried over from this object; the POIs, the
        // category tree and the product and data versions come from the source.
        fresh->m_info.type = m_info.type;
        fresh->m_info.auxFlag = m_info.auxFlag;
        fresh->m_info.displayName = m_info.displayName;
        fresh->m_info.keyCategory = m_info.keyCategory;
        fresh->m_info.storedValue = m_info.storedValue;
        fresh->SetOvdEnabled(m_info.ovdEnabled);
        fresh->m_gridLocator = m_gridLocator;
        fresh->m_gridLocatorContext = m_gridLocatorContext;
        if (m_levelGridIdsKnown) fresh->SetLevelGridIds(m_levelGridIds);
        fresh->SetPlaceSources(m_placeSources);
        fresh->m_tick = m_tick;
        fresh->m_categories = source->Categories();
        // Must come before Integrate, so the source's counts are not taken along into the new set.
        POICategory::ClearCounts(fresh->m_categories);
        fresh->m_categoriesSaved = 0;
        fresh->MarkModified();

        int32_t n = kAllPOIs;
        if (ConfigStore* store = GetConfigStore()) n = store->GetInt("POI", "MaxNumPOIsToImport");
        // With a setting of 5000 and 12000 POIs in the source, the 5000 with the lowest indexes
        // are taken.
        n = std::min(n, source->GetPOICount());
        result = fresh->Integrate(source, n, nullptr, &handle);
        fresh->SetProductName(source->GetProductName());
        fresh->SetDataVersion(source->GetDataVersion());
        if (result) {
            Detail(&handle, "Writing set to disk");
            result = fresh->Save(false);
        }
    }
    handle.Advance(1);
    // Fills the bar on success and failure alike: at position 43 of 50 it advances by the
    // remaining 7.
    if (CProgress* p = handle.GetProgress()) {
        const int32_t rest = p->Range() - p->Position();
        if (rest > 0) handle.Advance(rest);
    }
    if (!result) {
        // Nothing of the failed build is kept, and nothing of it is saved on the way out.
        fresh->ResetState();
        HeapDelete(fresh);
        File_DeleteDirectory(Narrow(building), true);
        return false;
    }
    // The new set must be closed and gone before the swap, because Windows does not rename a
    // folder while files in it are open.
    fresh->Close();
    fresh->ResetState();
    HeapDelete(fresh);

    // The swap: the old folder aside, the new one in its place, the old one gone.
    ResetState();
    CFileSystem* fs = GetFileSystem();
    const CWideString current = SiblingFolder(folder, u"");
    const CWideString old = SiblingFolder(folder, kOldFolderSuffix);
    // A leftover folder of this name would make the first rename fail.
    File_DeleteDirectory(Narrow(old), true);
    // If this rename fails, the current folder is untouched. If the second one fails, the old
    // folder is moved back under its name, so the set returns to its former content.
    bool swapped = fs && fs->RenameFile(Narrow(current), Narrow(old));
    if (swapped && !fs->RenameFile(Narrow(SiblingFolder(building, u"")), Narrow(current))) {
        fs->RenameFile(Narrow(old), Narrow(current));
        swapped = false;
    }
    if (swapped)
        File_DeleteDirectory(Narrow(old), true);
    else
        File_DeleteDirectory(Narrow(building), true);
    // Done after a failed swap too: the description is read again from whichever folder now holds
    // the set's name.
    ForgetFiles();
    m_info.ReadSetFile();
    m_info.ReadVersionFile();
    // The deletion marks named the old POIs' indexes.
    if (swapped && m_deleted.IsWritable() && m_deleted.Clear()) m_deleted.Save(false);
    ResetGridCursor();
    Open(false);
    // After a failed swap the set may be open again with its old POIs, but the result is still
    // false.
    return swapped && m_state == kPOISetOpen;
}

// ---- updates from packages ----

bool MainPOISet::IsUpdateNewer(const CWideString& version) {
    // With either version unknown there is nothing to compare, and the update is let through.
    if (version.IsEmpty() || m_info.dataVersion.IsEmpty()) return true;
    uint64_t package[kVersionNumbers], set[kVersionNumbers];
    VersionNumbers(version, package);
    VersionNumbers(m_info.dataVersion, set);
    // The first differing number decides, so 1.10 is newer than 1.9, which a comparison as text
    // would get wrong. Equal versions are not newer.
    for (int i = 0; i < kVersionNumbers; ++i)
        if (package[i] != set[i]) return package[i] > set[i];
    return false;
}

void MainPOISet::ApplyUpdate(const UpdateJob& job) {
    POISetLockGuard guard(*this);
    const CWideString shown = GetDisplayName();
    // The package is matched by display name, and a set without one never matches, even when the
    // job's name is empty too.
    if (shown.IsEmpty() || !shown.Equals(job.setName) || !IsUpdateNewer(job.dataVersion)) return;
    const uint8_t editable = IsEditable();
    // ImportSet refuses a set that is not editable, so editing is switched on for the update. The
    // old value is put back last, because the import reads the flag anew from "poi.set".
    SetEditable(1);
    const uint16_t k = GetKeyCategory();
    if (EnsureCategory(k)) {
        POICategoryRef* category = POICategory::FindNodeById(m_categories, k);
        POICategoryRef* parent =
            category ? POICategory::FindNodeById(m_categories, (*category)->GetParentId()) : nullptr;
        // A category whose parent is not found in the tree is treated as lying directly under the
        // root.
        if (category && parent == nullptr) parent = &m_categories;
        if (category) {
            // Copies: the import replaces this set's tree, which the two references point into.
            const POICategoryRef c = *category, p = *parent;
            ImportUpdateSet(job, p, c);
        }
    }
    SetEditable(editable);
}

int32_t MainPOISet::ImportUpdateSet(const UpdateJob& job, const POICategoryRef& parent,
                                    const POICategoryRef& category) {
    // ApplyUpdate already holds this set's lock when it calls here, so the lock has to be one that
    // the same thread can take again.
    POISetLockGuard guard(*this);
    CFileSystem* fs = GetFileSystem();
    if (m_manager == nullptr || fs == nullptr || job.path.IsEmpty() || !fs->IsFile(job.path.GetBuffer()) ||
        !IsEditable())
        return 0;
    // The package becomes a temporary user set first, which then serves as an ordinary source for
    // ImportSet. The result of this method is the set's POI count after the import, and 0 for
    // every failure.
    const int32_t id = m_manager->CreateUserSet(job.setName, job.dataVersion, job.path, parent, category);
    if (id == -1) return 0;
    int32_t result = 0;
    bool imported = false;
    // Out of the manager, the user set belongs to this block while it is being read.
    if (POISet* user = m_manager->RemoveSet(id)) {
        imported = ImportSet(user, job.progress);
        if (imported) result = GetPOICount();
        m_manager->AddSet(&user);
        // A pointer still set after AddSet was not taken over by the manager, so it is deleted
        // here.
        if (user) HeapDelete(user);
    }
    // ImportSet has carried the package's version into this set, so this tests the version of the
    // package. In other cases, a failed import included, the user set is taken from the manager
    // and its object freed.
    if (imported && GetDataVersion().EqualsText(kDeletingVersion)) {
        m_manager->DeleteSet(id);
    } else if (POISet* again = m_manager->RemoveSet(id)) {
        HeapDelete(again);
    }
    return result;
}

// ---- categories ----

void MakeSafetyCameraCategory(POICategoryRef& out) {
    CWideString name, key;
    name.Assign(u"Safety Cameras");
    key.Assign(u"safety_camera");
    POICategory::CreateForType(out, kPOISafetyCameraId, kPOITreeRootId, name, key);
}

bool POISet::ReplaceCategory(uint16_t id, const POICategoryRef& category) {
    POISetLockGuard guard(*this);
    if (!HasCategory(id) || !IsEditable()) return false;
    if (!POICategory::RemoveById(m_categories, id)) return false;
    // Set between the two calls, because the removal has already changed the tree even if the add
    // then fails.
    m_modified = 1;
    m_categoriesSaved = 0;
    return AddCategory(category);
}

uint16_t POISet::CreateCategory(const CWideString& name, const CWideString& key, uint16_t parentId,
                                const POIMapLevel* levelRank) {
    POISetLockGuard guard(*this);
    if (m_manager == nullptr) return 0;
    // The id comes from the manager, not from this set's tree. 0 means that none was given, which
    // is why it can also serve as this method's failure result.
    const uint16_t id = m_manager->TakeCategoryId();
    if (id == 0) return 0;
    CWideString k = key;
    if (k.IsEmpty()) k.Assign(u"other");
    POICategoryRef made;
    // A given level is stored as it is; with null, CreateForType makes the category without one
    // from the caller.
    if (levelRank)
        POICategory::Create(made, id, parentId, name, k, *levelRank, 0);
    else
        POICategory::CreateForType(made, id, parentId, name, k);
    return AddCategory(made) ? id : 0;
}

int32_t POISet::ChangeCategoryTypeBits(uint16_t id, int32_t bits, bool on, bool permanent) {
    POISetLockGuard guard(*this);
    MarkModified();
    POICategoryRef* node = POICategory::FindNodeById(m_categories, id);
    // The id is compared as well, so a node with another id is never changed.
    if (node == nullptr || node->Id() != id) return 0;
    POICategory::SetTypeBits(*node, bits, on, permanent);
    return 1;
}
