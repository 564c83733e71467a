// The one registry of POI sets of the program. It holds the searchable sets (in registration order),
// the sets waiting for a regrid, the merged category tree of all registered sets, and the block pools
// every POI record comes from. Set ids are counted from 0 in the order sets are made during one run,
// spent also when a set then fails, and never stored: a record carries the id of its set, by which the
// manager routes it back.
//
// Events, all sent synchronously while the lock is held: 23 a set was added or taken out, 106 the
// category tree changed, 107 it was sorted for a new language, 109 the set list changed, 22 category
// type bits changed (the bits as value).
//
// Locks: the reader/writer lock guards the set lists and the tree; shared for reading, exclusive for
// every change; re-entrant, so listeners of the events may call back on the same thread. A set's own
// lock is taken while this one is held. The live searches have a lock of their own, since they come
// and go on other threads. The pools lock themselves.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CReadWriteLock.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISet.h"
#include "poi/POIUpdatePackages.h"

class CThread;
class GridInfoCacheOwner;
class POISearchWrapper;

// Events of the manager.
constexpr uint32_t kEventCategoryBitsChanged = 22;
constexpr uint32_t kEventPOISetAddedOrRemoved = 23;
constexpr uint32_t kEventCategoryTreeChanged = 106;
constexpr uint32_t kEventCategoryTreeSorted = 107;
constexpr uint32_t kEventPOISetListChanged = 109;

// What the manager asks of a live search on memory pressure.
class POISearchCacheOwner {
public:
    virtual ~POISearchCacheOwner() = default;
    virtual void FreeCaches() = 0;
};

// Makes the set of a folder: name, id, folder; none when the folder holds no set. The main set's
// creator is the default.
using POIFolderSetMaker = POISet* (*)(const CWideString& name, int32_t setId, const CWideString& folder,
                                      POISetManager* manager);

class POISetManager : public CEventListener {
public:
    static constexpr uint32_t kSetsGrowBy = 8;

    POISetManager();
    ~POISetManager() override;
    POISetManager(const POISetManager&) = delete;
    POISetManager& operator=(const POISetManager&) = delete;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // The id the next set receives; the counter moves on at once.
    int32_t TakeSetId() { return m_nextSetId.fetch_add(1, std::memory_order_acq_rel); }

    // ---- the registry ----
    // State 1: searchable, its id; state 2: pending, -1; otherwise deleted, -1.
    int32_t RegisterSet(POISet* set);
    // Saves and appends the set whatever its state; the caller's pointer becomes null.
    void AddSet(POISet** set);
    // The set, out of the list and the caller's now; null for an unknown id.
    POISet* RemoveSet(int32_t setId);
    // DeleteFiles of the set, then the set goes; 0 for an unknown id.
    int32_t DeleteSet(int32_t setId);
    // Callers hold the lock.
    POISet* FindSetById(int32_t setId);
    int32_t FindSetIdByDisplayName(const CWideString& text);
    // The id of the set of that name, made in the user places folder when none exists; -1 when the name
    // cannot name a folder or the set cannot be made.
    int32_t FindOrCreateSet(const CWideString& name);
    int32_t CreateSetInFolder(const CWideString& name, const CWideString& baseFolder);
    // The user set of an import file, read at once and registered: its id, or -1 when it read no POI
    // (the set is destroyed, its file kept). Its POIs take the own category, shown under the parent.
    int32_t CreateUserSet(const CWideString& name, const CWideString& dataVersion, const CWideString& path,
                          const POICategoryRef& parent, const POICategoryRef& own);
    // The set over stop list 0 ("Recent Destinations") or 1 ("Favorites"), registered; its id or -1.
    int32_t CreateStopListSet(int32_t listNumber);
    // The over-the-air set "OTA" (OTAPOISet.h), made and registered the first time; its id or -1.
    int32_t CreateOTASet();
    // base (or the user places folder when empty) + separator + name + separator. False, out empty,
    // for a name that is empty or holds '\', '/', ".." or a drive: the folder it makes is later deleted
    // whole.
    bool MakeSetPath(const CWideString& name, const CWideString& baseFolder, CWideString& out) const;
    // Owning lists get copies, borrowing lists the sets' own records.
    void ListSets(OwnedPtrArray<POISetInfo>& out);
    POISetInfo* GetSetInfo(int32_t setId);
    int32_t CountSetPOIs(int32_t setId);
    // Sets of type 1 or 2.
    int32_t CountPOIs();
    // filter 0 every set, 3 types 1 and 2, otherwise that type.
    int32_t EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                int32_t typeFilter, void* cacheOwner);
    // The request over every set passing the type filter (as EstimateSearchSteps), set by set under the
    // set's lock, through slot 44 (full), 45 (named) or 46 (plain) with its flags; stops when the
    // progress is cancelled. The number of records in out. A name that is its category's stored name
    // (a place without one of its own) comes as the category's translated name.
    int32_t SearchSets(int32_t slot, CPtrArray& out, const CDynArray<uint32_t>* areas,
                       const CDynArray<uint16_t>* typeCodes, POISearchParams& params, GridInfoCacheOwner* owner,
                       ProgressHandle* progress);
    // SearchSets over the one grid cell; the progress handed in is a reference of the caller's own,
    // released when the search is done.
    int32_t SearchSetsInArea(int32_t slot, CPtrArray& out, uint32_t gridId, const CDynArray<uint16_t>* typeCodes,
                             POISearchParams& params, GridInfoCacheOwner* owner, ProgressHandle progress);
    // A search in the distance order with a real result lock, registered (the caller deletes it or
    // hands it to POISearchWrapper::Release).
    POISearchWrapper* CreateSearch();
    // The search the POI screens share, made by the first release of any search; deleted with the
    // manager.
    POISearchWrapper* DefaultSearch() const { return m_defaultSearch; }
    void SetDefaultSearch(POISearchWrapper* search) { m_defaultSearch = search; }
    // Operation 18 of the record's set, the name as SearchSets gives it; 0 when no set has its id.
    int32_t LoadRecord(POIRecord& record, int32_t flag);
    int32_t LoadLandmark(LandmarkRecord& record);
    POISet* SetAt(uint32_t i) { return m_sets.GetAt(i); }
    uint32_t SetCount() { return m_sets.Count(); }
    uint32_t PendingCount() { return m_pending.Count(); }

    // ---- the regrid ----
    // The thread "POISetManager_RegridPOIs" over the pending sets, with its own copy of the progress
    // handle; the running one when it still runs. The manager keeps the thread; null when none could be
    // started.
    CThread* StartRegridPOIs(ProgressHandle* progress);
    // Told of each set once its regrid answered (before it is registered or deleted).
    using RegridReport = void (*)(POISet* set, int32_t result, void* context);
    // Every pending set regridded, the last first: one that answers nonzero is registered (its state
    // decides), one that answers 0 is deleted (its files stay). The pending sets are taken out under the
    // exclusive lock first, so sets that come pending meanwhile wait for the next run.
    void RegridPendingSets(ProgressHandle* progress, RegridReport report = nullptr, void* context = nullptr);

    // ---- update packages (POIUpdatePackages.h); the list is the user interface's ----
    // The list rebuilt from the update folders, the index -1; the number found. An older file than its
    // set's is deleted, an equal one left alone.
    int32_t FindUpdatePackages();
    void AddUpdatePackage(const UpdatePackage& package);
    int32_t PackageCount();
    // One step on (not past the count); the new index.
    int32_t AdvancePackage();
    int32_t PackageIndex() {
        CLockGuard hold(m_packagesLock);
        return m_packageIndex;
    }
    // The package at the index; false when the index is out of the list.
    bool CurrentPackage(UpdatePackage& out);
    // The update thread's: the package of that path was read into its set.
    void MarkPackageApplied(const CWideString& path);
    // The unversioned package files whose import completed are deleted.
    void DeleteConsumedPackages();
    // Waits for a running update, empties and removes the temporary folders, deletes the consumed
    // files, empties the list; the index becomes kPackageIndexIdle.
    void FinishUpdates();
    // The thread "POISetManager_UpdateSets": the current package applied to the set (taken out and
    // handed back), then event 20. The running one when it still runs; null when none started.
    CThread* StartUpdateSets(int32_t setId, ProgressHandle* progress);
    void WaitForUpdateThread();
    static constexpr int32_t kPackageIndexIdle = INT32_MAX;

    // ---- categories ----
    POICategoryRef GetCategoryTree(uint8_t anyFilter);
    bool GetCategory(uint16_t id, POICategoryRef& out);
    CWideString GetCategoryIcon(uint16_t id);
    // "cat_poi_" + name + "_2d" when the image cache has it, else "cat_poi_other_2d".
    static CWideString GetCategoryIconByName(const CWideString& name);
    bool HasCategoryNamed(const CWideString& name);
    void SetCategoryTypeBits(uint16_t id, int32_t bits, bool on);
    void CollectCategoryIds(int32_t bits, CDynArray<uint16_t>& out, uint16_t id);
    uint16_t NextCategoryId() const { return m_nextCategoryId; }
    // A new user category id: above every id of the tree and from 4096 up; 0 when the ids are spent.
    uint16_t TakeCategoryId();

    // ---- searches ----
    void RegisterSearch(POISearchCacheOwner* search);
    void UnregisterSearch(POISearchCacheOwner* search);

    // ---- folders ----
    const CWideString& GeoFolder() const { return m_geoFolder; }
    const CWideString& UserPlacesFolder() const { return m_userPlacesFolder; }
    void SetFolders(const CWideString& geoFolder, const CWideString& userPlacesFolder);
    void SetFolderSetMaker(POIFolderSetMaker maker) { m_folderSetMaker = maker; }
    // Once: the folders of LRGeoDir and of LRSaveDir + "user_places", each sub-folder probed. 1.
    int32_t ScanSetFolders();
    // The number of sets made ready from the sub-folders of the folder.
    int32_t ScanFolder(const CWideString& folder);
    // The set of one sub-folder by the kind its poi.set names, or -1.
    int32_t ProbeSetFolder(const CWideString& name, const CWideString& scannedFolder);

    // ---- record pools ----
    void* AllocRecord(POIPool pool);
    // False when the block is not one of the pool's.
    bool FreeRecord(POIPool pool, void* block);

    CReadWriteLock& Lock() { return m_lock; }

private:
    int32_t CreateInFolder(const CWideString& name, const CWideString& folder);
    void MergeSet(POISet* set);
    void UnmergeSet(POISet* set);
    void Send(uint32_t id, uint32_t value = 0, bool withValue = false);

    CReadWriteLock m_lock;
    OwnedPtrArray<POISet> m_sets{kSetsGrowBy};
    OwnedPtrArray<POISet> m_pending{kSetsGrowBy};
    std::atomic<int32_t> m_nextSetId{0};
    CritSectionLock m_searchesLock;
    CDynArray<POISearchCacheOwner*> m_searches{kSetsGrowBy};
    CWideString m_geoFolder;
    CWideString m_userPlacesFolder;
    POICategoryRef m_categories;
    uint16_t m_nextCategoryId = 0;
    CBlockPool* m_pools[kPOIPoolCount] = {};
    POIFolderSetMaker m_folderSetMaker = nullptr;
    bool m_scanned = false;
    POISearchWrapper* m_defaultSearch = nullptr;
    CThread* m_regridThread = nullptr;
    CThread* m_updateThread = nullptr;
    CritSectionLock m_packagesLock;
    std::vector<UpdatePackage> m_packages;
    int32_t m_packageIndex = kPackageIndexIdle;
    CritSectionLock m_threadLock;
    friend class POIModule;
};

// The program's manager (starting the POI module on first use); null after shut-down.
POISetManager* POISetManager_Get();

// The record pools: the manager's when it exists, else the program heap.
void* POIPools_Alloc(POIPool pool, size_t size);
void POIPools_Free(POIPool pool, void* block);
