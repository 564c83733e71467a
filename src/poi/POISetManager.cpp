/*
 * Keeps the program's POI sets and answers searches, counts and record loads by walking them under
 * one reader/writer lock. Sets found by the folder scan, imported, made for the stop lists or
 * fresh from a regrid go through RegisterSet, which files them as searchable or pending, or
 * destroys them; AddSet is the way in for a set that is taken whatever its state. Each searchable
 * set adds its categories to a merged tree, and that tree later supplies the names shown for
 * unnamed places. Pending sets are worked off on a background thread and then registered again.
 * Record memory comes from block pools, with the heap as fallback.
 */
#include "poi/POISetManager.h"

#include "poi/OTAPOISet.h"

#include <vector>

#include "dqorutil/ProgressHandle.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TextCompare.h"
#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "poi/LandmarkPOISet.h"
#include "poi/MainPOISet.h"
#include "poi/POIGridInfo.h"
#include "poi/POIModule.h"
#include "poi/POISearchWrapper.h"
#include "poi/StopListPOISet.h"
#include "poi/UserPOISet.h"

namespace {

constexpr uint32_t kSmallPage = 4096;
constexpr uint32_t kLargePage = 16384;
constexpr int32_t kTypeMain = 1;
constexpr int32_t kTypeProgramMade = 2;
constexpr int32_t kFilterAll = 0;
constexpr int32_t kFilterMainTypes = 3;
// The constructor passes the length of this list as a plain 3, so a further event needs both
// places changed.
constexpr uint32_t kManagerEvents[] = {kEventMemoryPressure, kEventReleaseCaches, kEventLanguageChanged};

struct PoolShape {
    uint32_t blockSize;
    uint32_t pageSize;
};

// The pool number is the index both here and in m_pools, so the rows must stand in the order of
// POIPool. A row out of place would give a pool blocks of another record's size.
constexpr PoolShape kPoolShapes[kPOIPoolCount] = {
    {sizeof(POIPlainRecord), kSmallPage}, {sizeof(POIDistanceRecord), kSmallPage},
    {sizeof(POINamedRecord), kSmallPage}, {sizeof(POIDetailRecord), kLargePage},
    {sizeof(POIRecord), kLargePage},      {sizeof(LandmarkRecord), kSmallPage},
    {sizeof(GridInfoRecord), kSmallPage},
};

// A place the map data left unnamed carries its category's stored name: the importer writes it so, the
// name search finds the place by it, and every set file built so far holds it. Such a place reads as
// the category pages read its category, in the driver's language; any other name is the place's own.
// Records come cell by cell and, within a cell, by type code, so the last category looked up is kept.
class CategoryNamer {
public:
    // The tree is kept by reference, so it must outlive the namer and stay unchanged meanwhile;
    // both users build the namer while holding the manager's lock.
    explicit CategoryNamer(const POICategoryRef& tree) : m_tree(tree) {}

    // If a category is stored as "Fuel" and shown as "Tankstelle", a record named "Fuel" becomes
    // "Tankstelle", while "Fuel King" stays, because the whole name has to match. Records of a
    // class without a name, and those whose name is null or empty, are passed over.
    void Apply(POIPlainRecord* plain) {
        auto* record = dynamic_cast<POINamedRecord*>(plain);
        if (record == nullptr || record->Name() == nullptr || record->Name()[0] == 0) return;
        // m_looked is needed since m_id starts at 0: without it a first record with type code 0
        // would count as already looked up.
        if (!m_looked || record->typeCode != m_id) LookUp(record->typeCode);
        if (!m_stored.empty() && m_stored == record->Name()) record->SetName(m_shown.c_str(), -1);
    }

private:
    // The texts are cleared before the search, so a failed lookup leaves m_stored empty and Apply
    // changes nothing. The failure is remembered as well, and the tree is not searched again until
    // another type code comes.
    void LookUp(uint16_t id) {
        m_looked = true;
        m_id = id;
        m_stored.clear();
        m_shown.clear();
        POICategoryRef found;
        if (!POICategory::FindById(m_tree, id, found, false) || found.IsNull()) return;
        // A copy of its own: the node is shared with other threads' searches.
        const CWideString stored(found->GetName());
        const CWideString shown = found->TranslatedName();
        // Without a language object the translation is empty and the stored name stays.
        if (shown.IsEmpty()) return;
        // Both texts are kept in narrow form because the records hold narrow names; Apply can then
        // compare and set them without converting for every record.
        m_stored = stored.GetNarrowText();
        m_shown = shown.GetNarrowText();
    }

    const POICategoryRef& m_tree;
    bool m_looked = false;
    uint16_t m_id = 0;
    std::string m_stored;
    std::string m_shown;
};

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsMainType(int32_t type) {
    return type == kTypeMain || type == kTypeProgramMade;
}

// An empty name, a separator, "..", a drive (":") or a control character would make a folder that is
// not a sub-folder of its base, or none at all.
bool NameMakesAFolder(const CWideString& name) {
    if (name.IsEmpty()) return false;
    const char16_t* t = name.GetBuffer();
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        if (IsSeparator(t[i]) || t[i] == u':' || t[i] < 0x20) return false;
        // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..",
        // while "v1.2" passes.
        if (t[i] == u'.' && i + 1 < name.GetLength() && t[i + 1] == u'.') return false;
    }
    return true;
}

// "maps" becomes "maps\", "maps/" stays as it is, and an empty text stays empty, so that a missing
// folder does not turn into the root of a drive.
void AppendSeparator(CWideString& text) {
    if (text.IsEmpty() || IsSeparator(text.GetBuffer()[text.GetLength() - 1])) return;
    text.Append(u"\\");
}

// Holds the lock for reading until the end of the scope. An ExclusiveHold must not be opened
// inside that scope on the same thread, as the lock cannot be raised; methods that read first and
// then register a set end the shared scope before they go on.
class SharedHold {
public:
    explicit SharedHold(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~SharedHold() { m_lock.Unlock(); }

private:
    CReadWriteLock& m_lock;
};

// Holds may be nested on one thread, and the code relies on it: DeleteSet calls RemoveSet, and
// FindOrCreateSet reaches RegisterSet, each taking the lock again.
class ExclusiveHold {
public:
    explicit ExclusiveHold(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~ExclusiveHold() { m_lock.Unlock(); }

private:
    CReadWriteLock& m_lock;
};

} // namespace

POISetManager::POISetManager() : CEventListener(kManagerEvents, 3) {
    m_sets.SetOwnsElements(true);
    m_pending.SetOwnsElements(true);
    POICategoryRef::InitRoot(m_categories);
    m_folderSetMaker = &CreateMainPOISet;
    // A shape with block size 0 would leave its pool null; AllocRecord then answers null and
    // POIPools_Alloc turns to the heap.
    for (uint32_t i = 0; i < kPOIPoolCount; ++i)
        if (kPoolShapes[i].blockSize)
            m_pools[i] = HeapNew<CBlockPool>(kPoolShapes[i].blockSize, CSyncLock::kCriticalSection,
                                             kPoolShapes[i].pageSize);
    // Subscribing comes last, so an event can only reach a manager whose tree and pools are in
    // place.
    Subscribe();
}

// The order matters. Events are cut off first, then the threads that work on the sets are waited
// for, and only then are the search, the sets and the tree taken down. The pools go last, so that
// none of them disappears while the objects above are still being destroyed.
POISetManager::~POISetManager() {
    Unsubscribe();
    FinishUpdates();
    if (m_regridThread) CThread::StopAndRelease(m_regridThread, true, false, CThread::kNoTimeLimit);
    m_regridThread = nullptr;
    // The member is cleared before the delete, so code that runs during the destruction and asks
    // for DefaultSearch gets null and not a half-destroyed search.
    POISearchWrapper* search = m_defaultSearch;
    m_defaultSearch = nullptr;
    delete search;
    m_sets.Clear();
    m_pending.Clear();
    m_categories.Release();
    for (uint32_t i = kPOIPoolCount; i-- > 0;)
        HeapDelete(m_pools[i]);
}

void POISetManager::Send(uint32_t id, uint32_t value, bool withValue) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    if (withValue) {
        // The payload lives on the stack and is gone once Send returns, so a listener has to read
        // the value during the call and must not keep the pointer.
        ValueEventPayload payload(value);
        bus->Send(id, &payload);
    } else {
        bus->Send(id, nullptr);
    }
}

int32_t POISetManager::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventMemoryPressure || id == kEventReleaseCaches) {
        // Only the lock of the search list is taken here. It is held over the whole walk, so a
        // search that unregisters on another thread waits until its caches are freed and cannot
        // vanish in the middle.
        CLockGuard hold(m_searchesLock);
        for (uint32_t i = 0; i < m_searches.Count(); ++i)
            m_searches[i]->FreeCaches();
        return 0;
    }
    if (id == kEventLanguageChanged) {
        // Sorting reorders the shared tree in place, so readers must be kept out; a shared hold
        // would not do.
        ExclusiveHold hold(m_lock);
        POICategory::SortByName(m_categories);
        Send(kEventCategoryTreeChanged);
        Send(kEventCategoryTreeSorted);
    }
    return 0;
}

// Adds the top entries of the set's tree to the merged one. The callers hold the exclusive lock.
void POISetManager::MergeSet(POISet* set) {
    const POICategoryRef& tree = set->Categories();
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(tree); ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(tree, entry, i);
        POICategory::Merge(m_categories, entry);
    }
}

// Counterpart of MergeSet, driven by the set's own tree, so the set must still exist when this
// runs; RemoveSet calls it before giving the set away.
void POISetManager::UnmergeSet(POISet* set) {
    const POICategoryRef& tree = set->Categories();
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(tree); ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(tree, entry, i);
        POICategory::Unmerge(m_categories, entry);
    }
}

// Takes over the set in every case: it ends in one of the two lists or is destroyed. After an
// answer of -1 the caller cannot tell which, and must not touch the pointer again.
int32_t POISetManager::RegisterSet(POISet* set) {
    if (set == nullptr) return -1;
    ExclusiveHold hold(m_lock);
    if (set->State() == kPOISetOpen) {
        if (m_sets.Append(set) == CPtrArray::kFailed) {
            HeapDelete(set);
            return -1;
        }
        MergeSet(set);
        const uint16_t most = POICategory::GetMaxId(m_categories);
        // Keeps the counter above every id the new set brought in: with the counter at 4096 and a
        // highest id of 4200 it moves to 4201. A counter that is already higher stays.
        if (m_nextCategoryId <= most) m_nextCategoryId = uint16_t(most + 1);
        Send(kEventCategoryTreeChanged);
        Send(kEventPOISetListChanged);
        return set->GetInfo().setId;
    }
    if (set->State() == kPOISetPendingRegrid) {
        if (m_pending.Append(set) == CPtrArray::kFailed) HeapDelete(set);
        return -1;
    }
    HeapDelete(set);
    return -1;
}

void POISetManager::AddSet(POISet** set) {
    if (set == nullptr || *set == nullptr) return;
    ExclusiveHold hold(m_lock);
    (*set)->Save(false);
    // If the append fails, the caller's pointer is left as it was and the set remains the
    // caller's, unlike in RegisterSet, which destroys it.
    if (m_sets.Append(*set) == CPtrArray::kFailed) return;
    MergeSet(*set);
    Send(kEventPOISetAddedOrRemoved);
    Send(kEventCategoryTreeChanged);
    Send(kEventPOISetListChanged);
    *set = nullptr;
}

POISet* POISetManager::RemoveSet(int32_t setId) {
    ExclusiveHold hold(m_lock);
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        POISet* set = m_sets.GetAt(i);
        if (set->GetInfo().setId != setId) continue;
        // RemoveAt on an owning list would destroy the set, so ownership is switched off for this
        // one call and restored at once for the sets that remain.
        m_sets.SetOwnsElements(false);
        m_sets.RemoveAt(i);
        m_sets.SetOwnsElements(true);
        UnmergeSet(set);
        Send(kEventPOISetAddedOrRemoved);
        Send(kEventCategoryTreeChanged);
        Send(kEventPOISetListChanged);
        return set;
    }
    return nullptr;
}

int32_t POISetManager::DeleteSet(int32_t setId) {
    ExclusiveHold hold(m_lock);
    // RemoveSet sends its events before returning, so listeners learn that the set is gone while
    // its files are still on the disk. The exclusive lock is held until the files are deleted too.
    POISet* set = RemoveSet(setId);
    if (set == nullptr) return 0;
    const int32_t result = set->DeleteFiles();
    HeapDelete(set);
    return result;
}

POISet* POISetManager::FindSetById(int32_t setId) {
    for (uint32_t i = 0; i < m_sets.Count(); ++i)
        if (m_sets.GetAt(i)->GetInfo().setId == setId) return m_sets.GetAt(i);
    return nullptr;
}

int32_t POISetManager::FindSetIdByDisplayName(const CWideString& text) {
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        POISet* set = m_sets.GetAt(i);
        const CWideString shown = set->GetDisplayName();
        // Sets without a display name are skipped, so an empty text finds nothing. The comparison
        // ignores case.
        if (!shown.IsEmpty() && CompareWideFoldedCounted(shown.GetBuffer(), int32_t(shown.GetLength()),
                                                         text.GetBuffer(), int32_t(text.GetLength())) == 0)
            return set->GetInfo().setId;
    }
    return -1;
}

// With the name "trip" and the base "D:\maps" the result is "D:\maps\trip\". The output is emptied
// first, so a refused name leaves no old path behind.
bool POISetManager::MakeSetPath(const CWideString& name, const CWideString& baseFolder, CWideString& out) const {
    out.Release();
    if (!NameMakesAFolder(name)) return false;
    out = baseFolder.IsEmpty() ? m_userPlacesFolder : baseFolder;
    AppendSeparator(out);
    out.Append(name);
    AppendSeparator(out);
    return true;
}

int32_t POISetManager::CreateInFolder(const CWideString& name, const CWideString& folder) {
    if (m_folderSetMaker == nullptr) return -1;
    // The id is spent even if the maker returns no set; RegisterSet then receives null and answers
    // -1. Gaps in the ids are therefore normal.
    const int32_t id = TakeSetId();
    POISet* set = m_folderSetMaker(name, id, folder, this);
    return RegisterSet(set);
}

int32_t POISetManager::CreateStopListSet(int32_t listNumber) {
    const int32_t id = TakeSetId();
    POISet* set = HeapNew<StopListPOISet>(this, listNumber, id);
    if (set) {
        // All three calls must come before RegisterSet: it merges the categories as they are at
        // that moment, and it destroys a set whose state is neither open nor pending. Type 2 makes
        // the set count as a main type in CountPOIs and under filter 3.
        set->LoadCategories();
        set->SetState(kPOISetOpen);
        set->SetType(kTypeProgramMade);
    }
    return RegisterSet(set);
}

int32_t POISetManager::CreateOTASet() {
    CWideString name;
    name.Assign(u"OTA");
    {
        // The shared hold ends with this block because RegisterSet below needs the exclusive one.
        // Type and name must both match, so an ordinary set that happens to be called "OTA" is not
        // taken for this one.
        SharedHold hold(m_lock);
        for (uint32_t i = 0; i < m_sets.Count(); ++i)
            if (POISet* set = m_sets.GetAt(i); set && set->GetType() == kPOISetTypeOverTheAir &&
                                               set->GetInfo().name.Equals(name))
                return set->GetInfo().setId;
    }
    return RegisterSet(HeapNew<OTAPOISet>(name, TakeSetId(), this));
}

int32_t POISetManager::CreateUserSet(const CWideString& name, const CWideString& dataVersion,
                                     const CWideString& path, const POICategoryRef& parent,
                                     const POICategoryRef& own) {
    const int32_t id = TakeSetId();
    UserPOISet* set = HeapNew<UserPOISet>(name, dataVersion, id, path, this, parent, own);
    // The import runs before the manager's lock is taken, so reading a large file does not hold up
    // searches. The state it leaves decides what RegisterSet does with the set.
    if (set) set->Import();
    return RegisterSet(set);
}

uint16_t POISetManager::TakeCategoryId() {
    ExclusiveHold hold(m_lock);
    // The sum is done in 32 bits, so a highest id of 65535 gives 65536 and is caught below; in 16
    // bits it would wrap to 0. The tree is asked again here because AddSet merges categories
    // without moving the counter.
    uint32_t id = m_nextCategoryId;
    const uint32_t most = POICategory::GetMaxId(m_categories);
    if (id <= most) id = most + 1;
    if (id < kPOIFirstUserCategoryId) id = kPOIFirstUserCategoryId;
    // 65535 stays unused: the next id after it would wrap to the root's.
    if (id >= 0xFFFFu) return 0;
    m_nextCategoryId = uint16_t(id + 1);
    return uint16_t(id);
}

int32_t POISetManager::FindOrCreateSet(const CWideString& name) {
    // Reads the list without a lock of its own, so it may only be called while one of the holds
    // below is in force.
    auto find = [&]() -> int32_t {
        for (uint32_t i = 0; i < m_sets.Count(); ++i)
            if (m_sets.GetAt(i)->GetInfo().name.Equals(name)) return m_sets.GetAt(i)->GetInfo().setId;
        return -1;
    };
    {
        SharedHold hold(m_lock);
        const int32_t id = find();
        if (id >= 0) return id;
    }
    // The lock cannot be raised from shared to exclusive: let go and look again, so that two callers
    // never make two sets of one name.
    ExclusiveHold hold(m_lock);
    const int32_t id = find();
    if (id >= 0) return id;
    CWideString folder;
    if (!MakeSetPath(name, CWideString(), folder)) return -1;
    return CreateInFolder(name, folder);
}

// Unlike FindOrCreateSet this does not look for an existing set, so a second call with the same
// name makes a second set.
int32_t POISetManager::CreateSetInFolder(const CWideString& name, const CWideString& baseFolder) {
    CWideString folder;
    if (!MakeSetPath(name, baseFolder, folder)) return -1;
    ExclusiveHold hold(m_lock);
    return CreateInFolder(name, folder);
}

void POISetManager::ListSets(OwnedPtrArray<POISetInfo>& out) {
    SharedHold hold(m_lock);
    out.Clear();
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        // In a borrowing list the pointers lead into the sets themselves and are good only as long
        // as those sets exist.
        POISetInfo& info = m_sets.GetAt(i)->GetInfo();
        if (out.OwnsElements())
            out.AppendCopy(&info);
        else
            out.Append(&info);
    }
}

POISetInfo* POISetManager::GetSetInfo(int32_t setId) {
    SharedHold hold(m_lock);
    POISet* set = FindSetById(setId);
    return set ? &set->GetInfo() : nullptr;
}

int32_t POISetManager::CountSetPOIs(int32_t setId) {
    SharedHold hold(m_lock);
    POISet* set = FindSetById(setId);
    return set ? set->GetPOICount() : 0;
}

int32_t POISetManager::CountPOIs() {
    SharedHold hold(m_lock);
    int32_t total = 0;
    for (uint32_t i = 0; i < m_sets.Count(); ++i)
        if (IsMainType(m_sets.GetAt(i)->GetType())) total += m_sets.GetAt(i)->GetPOICount();
    return total;
}

int32_t POISetManager::EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                           int32_t typeFilter, void* cacheOwner) {
    SharedHold hold(m_lock);
    int32_t total = 0;
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        POISet* set = m_sets.GetAt(i);
        const int32_t type = set->GetType();
        const bool chosen = typeFilter == kFilterAll || (typeFilter == kFilterMainTypes ? IsMainType(type)
                                                                                         : type == typeFilter);
        if (chosen) total += set->EstimateSearchSteps(areas, typeCodes, cacheOwner);
    }
    return total;
}

int32_t POISetManager::SearchSetsInArea(int32_t slot, CPtrArray& out, uint32_t gridId,
                                        const CDynArray<uint16_t>* typeCodes, POISearchParams& params,
                                        GridInfoCacheOwner* owner, ProgressHandle progress) {
    CDynArray<uint32_t> one(1);
    one.Append(gridId);
    return SearchSets(slot, out, &one, typeCodes, params, owner, &progress);
}

int32_t POISetManager::SearchSets(int32_t slot, CPtrArray& out, const CDynArray<uint32_t>* areas,
                                  const CDynArray<uint16_t>* typeCodes, POISearchParams& params,
                                  GridInfoCacheOwner* owner, ProgressHandle* progress) {
    POISearchRequest request;
    request.results = &out;
    request.areas = areas;
    request.typeCodes = typeCodes;
    // Slot 44 asks for details, name and distance, slot 45 for name and distance only, slot 46 for
    // none of the three.
    request.fillDetails = slot == 44;
    request.wantName = request.wantDistance = slot != 46;
    request.params = &params;
    request.cacheOwner = owner;
    request.progress = progress;
    SharedHold hold(m_lock);
    // The caller's list may already hold records. If it holds 5, the naming pass starts at index 5
    // and leaves those alone, yet the returned count includes them.
    const uint32_t before = out.Count();
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        // Cancelling is checked between sets. Records found up to then stay in the list and still
        // get their names.
        if (progress && progress->IsCancelled()) break;
        POISet* set = m_sets.GetAt(i);
        const int32_t type = set->GetType();
        const int32_t filter = params.setTypeFilter;
        if (!(filter == kFilterAll || (filter == kFilterMainTypes ? IsMainType(type) : type == filter))) continue;
        set->Lock();
        if (slot == 44) set->SearchFull(&request);
        else if (slot == 45) set->SearchNamed(&request);
        else set->SearchPlain(&request);
        set->Unlock();
    }
    CategoryNamer namer(m_categories);
    for (uint32_t i = before; i < out.Count(); ++i)
        namer.Apply(static_cast<POIPlainRecord*>(out.GetAt(i)));
    return int32_t(out.Count());
}

int32_t POISetManager::LoadRecord(POIRecord& record, int32_t flag) {
    SharedHold hold(m_lock);
    int32_t result = 0;
    for (uint32_t i = 0; i < m_sets.Count(); ++i)
        if (m_sets.GetAt(i)->GetInfo().setId == record.setId) result = m_sets.GetAt(i)->FillPOI(record, flag);
    // Only a positive result counts as a filled record; otherwise the name is left alone.
    if (result > 0) CategoryNamer(m_categories).Apply(&record);
    return result;
}

int32_t POISetManager::LoadLandmark(LandmarkRecord& record) {
    SharedHold hold(m_lock);
    // An unknown set id gives -1 here, while LoadRecord gives 0 for it.
    int32_t result = -1;
    for (uint32_t i = 0; i < m_sets.Count(); ++i)
        if (m_sets.GetAt(i)->GetInfo().setId == record.setId) result = m_sets.GetAt(i)->ReadLandmark(record);
    return result;
}

// ---- categories ----

POICategoryRef POISetManager::GetCategoryTree(uint8_t anyFilter) {
    SharedHold hold(m_lock);
    POICategoryRef tree = m_categories;
    POICategory::SetAnyFlag(tree, anyFilter);
    return tree;
}

bool POISetManager::GetCategory(uint16_t id, POICategoryRef& out) {
    // The module root serves as the mark for "not found": if the search leaves it in place, the
    // answer is false. Asking for the root's own id is therefore false too.
    POICategoryRef::SetToModuleRoot(out);
    POICategory::FindById(m_categories, id, out, false);
    return out.Id() != kPOIModuleRootId;
}

CWideString POISetManager::GetCategoryIcon(uint16_t id) {
    POICategoryRef found;
    GetCategory(id, found);
    return found.IsNull() ? CWideString() : POICategory::GetListIconName(found->GetIconKey());
}

CWideString POISetManager::GetCategoryIconByName(const CWideString& name) {
    if (!name.IsEmpty()) return POICategory::GetListIconName(name);
    CWideString other;
    other.Assign(u"cat_poi_other_2d");
    return other;
}

bool POISetManager::HasCategoryNamed(const CWideString& name) {
    SharedHold hold(m_lock);
    POICategoryRef found;
    return POICategory::FindByName(m_categories, name, found, false);
}

void POISetManager::SetCategoryTypeBits(uint16_t id, int32_t bits, bool on) {
    ExclusiveHold hold(m_lock);
    // The bits are set in the merged tree and in the tree of each set that knows the id. Each
    // set's lock is taken inside the manager's, the same order as in SearchSets; the reverse order
    // could deadlock.
    if (POICategoryRef* node = POICategory::FindNodeById(m_categories, id)) {
        if (POICategory::SetTypeBits(*node, bits, on, false)) Send(kEventCategoryBitsChanged, uint32_t(bits), true);
    }
    for (uint32_t i = 0; i < m_sets.Count(); ++i) {
        POISet* set = m_sets.GetAt(i);
        POISetLockGuard setHold(*set);
        set->MarkModified();
        if (POICategoryRef* node = POICategory::FindNodeById(set->Categories(), id))
            POICategory::SetTypeBits(*node, bits, on, false);
    }
}

void POISetManager::CollectCategoryIds(int32_t bits, CDynArray<uint16_t>& out, uint16_t id) {
    SharedHold hold(m_lock);
    POICategoryRef found;
    POICategoryRef::SetToModuleRoot(found);
    POICategory::FindById(m_categories, id, found, false);
    POICategory::CollectMatchingIds(found, out, bits);
}

// ---- searches, folders, pools ----

void POISetManager::RegisterSearch(POISearchCacheOwner* search) {
    CLockGuard hold(m_searchesLock);
    m_searches.Append(search);
}

void POISetManager::UnregisterSearch(POISearchCacheOwner* search) {
    CLockGuard hold(m_searchesLock);
    for (uint32_t i = 0; i < m_searches.Count(); ++i) {
        if (m_searches[i] != search) continue;
        POISearchCacheOwner** data = m_searches.Data();
        // Closes the gap by moving the later entries down one place: from a, b, c without b, c
        // moves to index 1 and the count becomes 2. Only the first match is taken out, and an
        // unknown search changes nothing.
        for (uint32_t k = i + 1; k < m_searches.Count(); ++k)
            data[k - 1] = data[k];
        m_searches.SetCount(m_searches.Count() - 1);
        return;
    }
}

void POISetManager::SetFolders(const CWideString& geoFolder, const CWideString& userPlacesFolder) {
    m_geoFolder = geoFolder;
    m_userPlacesFolder = userPlacesFolder;
}

void* POISetManager::AllocRecord(POIPool pool) {
    CBlockPool* p = m_pools[uint32_t(pool)];
    return p ? p->Alloc() : nullptr;
}

bool POISetManager::FreeRecord(POIPool pool, void* block) {
    CBlockPool* p = m_pools[uint32_t(pool)];
    // The answer false tells POIPools_Free that the block came from the heap, which happens
    // whenever POIPools_Alloc had to fall back.
    if (p == nullptr || !p->HoldsBlock(block)) return false;
    p->Free(block);
    return true;
}

void* POIPools_Alloc(POIPool pool, size_t size) {
    POISetManager* manager = POISetManager_Get();
    // A larger class derived from a pool's record would overrun the block, so anything above the
    // block size goes to the heap. A pool that has no block to give ends there too.
    if (manager && size <= kPoolShapes[uint32_t(pool)].blockSize) {
        if (void* block = manager->AllocRecord(pool)) return block;
    }
    return AllocBlock(size, nullptr, true, false);
}

void POIPools_Free(POIPool pool, void* block) {
    if (block == nullptr) return;
    POISetManager* manager = POISetManager_Get();
    // Nothing in the block says where it came from, so the pool is asked first. The caller must
    // name the same pool as at allocation.
    if (manager && manager->FreeRecord(pool, block)) return;
    ProgramFree(block);
}

// ---- the folder scan ----

int32_t POISetManager::ScanSetFolders() {
    if (m_scanned) return 1;
    CWideString geo, save;
    if (ConfigStore* store = GetConfigStore()) {
        store->GetDirectoryString("LRGeoDir", geo, true);
        store->GetDirectoryString("LRSaveDir", save, true);
    }
    CWideString user;
    if (!save.IsEmpty()) {
        user = save;
        AppendSeparator(user);
        user.Append(u"user_places");
        AppendSeparator(user);
    }
    SetFolders(geo, user);
    ScanFolder(m_geoFolder);
    ScanFolder(m_userPlacesFolder);
    CreateStopListSet(0);
    CreateStopListSet(1);
    // Set whatever the scans found, so a later call does not register the folder sets and the stop
    // lists a second time.
    m_scanned = true;
    return 1;
}

int32_t POISetManager::ScanFolder(const CWideString& folder) {
    if (folder.IsEmpty()) return 0;
    OwnedPtrArray<CWideString> names(kSetsGrowBy);
    File_FindFiles(folder, CWideString(), CWideString(), names, nullptr, kFindDirectories, nullptr);
    int32_t ready = 0;
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const CWideString& name = *names.GetAt(i);
        if (name.EqualsText(u".svn") || name.EqualsText(u"_svn")) continue;
        // A set waiting for a regrid also answers -1, so the result counts only the sets that can
        // be searched at once.
        if (ProbeSetFolder(name, folder) != -1) ++ready;
    }
    return ready;
}

int32_t POISetManager::ProbeSetFolder(const CWideString& name, const CWideString& scannedFolder) {
    CWideString folder;
    if (!MakeSetPath(name, scannedFolder, folder)) return -1;
    POISetInfo probe(kPOISetKindNone, -1);
    probe.SetDirectory(folder);
    probe.ReadSetFile();
    uint32_t kind = probe.kind;
    // A sub-folder whose set file names no kind is taken for a main set, unless the scanned folder
    // itself, not the sub-folder, holds poi.gnx or poi.tst. In that case its unmarked sub-folders
    // are passed over.
    if (kind == kPOISetKindNone) {
        CFileSystem* fs = GetFileSystem();
        CWideString base = scannedFolder;
        AppendSeparator(base);
        CWideString gnx = base;
        gnx.Append(u"poi.gnx");
        CWideString tst = base;
        tst.Append(u"poi.tst");
        if (fs && (fs->IsFile(gnx.GetBuffer()) || fs->IsFile(tst.GetBuffer()))) return -1;
        kind = kPOISetKindMain;
    }
    if (kind == kPOISetKindMain) return RegisterSet(OpenMainPOISet(name, TakeSetId(), folder, this));
    if (kind == kPOISetKindLandmarks) return RegisterSet(OpenLandmarkPOISet(name, TakeSetId(), folder, this));
    return -1;
}

// ---- the regrid ----

namespace {

constexpr const char* kRegridThreadName = "POISetManager_RegridPOIs";

// Belongs to the thread once it runs, and RegridThreadProc deletes it; the starter deletes it only
// when no thread came about.
struct RegridJob {
    POISetManager* manager;
    ProgressHandle progress;
};

uint32_t RegridThreadProc(void* arg) {
    RegridJob* job = static_cast<RegridJob*>(arg);
    if (job) job->manager->RegridPendingSets(&job->progress);
    HeapDelete(job);
    return 0;
}

} // namespace

CThread* POISetManager::StartRegridPOIs(ProgressHandle* progress) {
    CLockGuard hold(m_threadLock);
    if (m_regridThread) {
        // The pointer is kept after the thread has ended, so a non-null value does not mean it is
        // running; the ended event decides. A finished thread is released before a new one takes
        // its place.
        if (!m_regridThread->EndedEvent().IsSet()) return m_regridThread;
        CThread::StopAndRelease(m_regridThread, true, false, CThread::kNoTimeLimit);
        m_regridThread = nullptr;
    }
    RegridJob* job = HeapNew<RegridJob>();
    if (job == nullptr) return nullptr;
    job->manager = this;
    // The thread may outlive the caller's handle, so it works with a copy of its own.
    job->progress.Copy(progress);
    m_regridThread = StartThread(kRegridThreadName, &RegridThreadProc, job, CThread::kPriorityNormal,
                                 CThread::kDefaultStackBytes);
    if (m_regridThread && m_regridThread->Handle() == nullptr) {
        // No platform thread: the job never runs.
        m_regridThread->Release();
        m_regridThread = nullptr;
    }
    // Reached with null both when no thread object was made and when it had no platform thread; in
    // neither case will the thread procedure free the job.
    if (m_regridThread == nullptr) HeapDelete(job);
    return m_regridThread;
}

void POISetManager::RegridPendingSets(ProgressHandle* progress, RegridReport report, void* context) {
    // Taken out at once: the walk then needs no lock, and sets registered meanwhile go to the list.
    std::vector<POISet*> sets;
    {
        ExclusiveHold hold(m_lock);
        // Clear would destroy the sets of an owning list. Ownership passes to the local vector
        // here and is switched on again for sets that come later.
        m_pending.SetOwnsElements(false);
        for (uint32_t i = 0; i < m_pending.Count(); ++i)
            sets.push_back(m_pending.GetAt(i));
        m_pending.Clear();
        m_pending.SetOwnsElements(true);
    }
    // The test comes before the decrement, so the unsigned index ends at 0 without wrapping: three
    // sets are visited as 2, 1, 0.
    for (size_t i = sets.size(); i-- > 0;) {
        POISet* set = sets[i];
        // Runs without the manager's lock, so searches over the registered sets go on during a
        // long regrid.
        const int32_t result = set->Regrid(progress);
        if (report) report(set, result, context);
        // RegisterSet takes the exclusive lock itself. A set that is still pending goes back to
        // m_pending and is not visited again in this run. The pointer must not be used after
        // either branch.
        if (result)
            RegisterSet(set);
        else
            HeapDelete(set);
    }
}
