// The abstract base of every POI set (a folder of poi.* files, a user's file of places, the favourites
// and recent destinations, a landmark set, the online set). The set manager holds sets only as this
// base and calls them only through its virtual operations, listed here in slot order; each slot without
// a body here is supplied by every class, the others answer the base value until a class overrides
// them.
//
// Locks: the set manager calls sets under its own reader/writer lock, which gives the mutual exclusion
// between threads. A set also brackets its data operations and setters with its own lock hook
// (POISetLock), which does nothing by default so that a class may put a real lock there. OnEvent (the
// language change) runs on the sending thread and touches only the set's category tree.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"
#include "poi/POICategory.h"
#include "poi/POICategoryRecord.h"
#include "poi/POISetInfo.h"
#include "poi/POIUsrRecord.h"
#include "poi/RecordArrayFile.h"

class POISetManager;
class POIRecord;
class POIDetailRecord;
class LandmarkRecord;
class ProgressHandle;
struct POISearchRequest; // the search's parameters (the set search brings them)

// Set states.
constexpr int32_t kPOISetClosed = 0;
constexpr int32_t kPOISetOpen = 1;
constexpr int32_t kPOISetPendingRegrid = 2;

constexpr uint32_t kEventLanguageChanged = 51;

// The category and override files are read through a window of this many records.
constexpr uint32_t kPOICategoryWindow = 20;

// The integration's timing text comes every this many POIs; the progress every kIntegrationStep.
constexpr int32_t kIntegrationTimingEvery = 100000;
constexpr int32_t kIntegrationStep = 100;
constexpr int32_t kIntegrationStepAdvance = 6;

// Milliseconds of a tick count that wraps; the integration's timing reads it.
using POITickSource = uint32_t (*)();

// What applying an update package reads: the package's file, the set it is for, its data version and
// the progress the user interface shows.
struct UpdateJob {
    CWideString path;
    CWideString setName;
    CWideString dataVersion;
    ProgressHandle* progress = nullptr;
};

// Category 93, "Safety Cameras" (key "safety_camera") under the root.
void MakeSafetyCameraCategory(POICategoryRef& out);
constexpr uint16_t kPOISafetyCameraId = 93;
// User categories take ids from here up.
constexpr uint16_t kPOIFirstUserCategoryId = 4096;

// The lock hook of a set: destructor, Lock, TryLock, Unlock, forwarding to the lock object.
class POISetLockObject {
public:
    virtual ~POISetLockObject() = default;
    virtual void Lock(int32_t, int32_t, int32_t) {}
    virtual int32_t TryLock() { return 1; }
    virtual void Unlock() {}
};

class POISetLock {
public:
    POISetLock();
    virtual ~POISetLock();
    POISetLock(const POISetLock&) = delete;
    POISetLock& operator=(const POISetLock&) = delete;

    virtual void Lock(int32_t a = 0, int32_t b = 0, int32_t c = 0) {
        if (m_lock) m_lock->Lock(a, b, c);
    }
    virtual int32_t TryLock() { return m_lock ? m_lock->TryLock() : 1; }
    virtual void Unlock() {
        if (m_lock) m_lock->Unlock();
    }

private:
    POISetLockObject* m_lock;
};

// Holds a set's lock hook for a scope.
class POISetLockGuard {
public:
    explicit POISetLockGuard(POISetLock& set) : m_set(set) { m_set.Lock(); }
    ~POISetLockGuard() { m_set.Unlock(); }
    POISetLockGuard(const POISetLockGuard&) = delete;
    POISetLockGuard& operator=(const POISetLockGuard&) = delete;

private:
    POISetLock& m_set;
};

class POISet : public CEventListener, public POISetLock {
public:
    explicit POISet(POISetManager* manager);
    ~POISet() override;

    // 1: the language changed, the tree is sorted again.
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // 2 - 13
    virtual POISetInfo& GetInfo() = 0;
    virtual int32_t GetType() = 0;
    virtual uint8_t GetAuxFlag() = 0;
    virtual void SetAuxFlag(uint8_t value) = 0;
    virtual void SetProductName(const CWideString& text) = 0;
    virtual CWideString GetProductName() = 0;
    virtual void SetDataVersion(const CWideString& text) = 0;
    virtual CWideString GetDataVersion() = 0;
    virtual void SetDataFormat(const CWideString& text) = 0;
    virtual CWideString GetDataFormat() = 0;
    virtual void SetGridData(const CWideString& text) = 0;
    virtual CWideString GetGridData() = 0;
    // 14 - 18
    virtual int32_t GetPOICount() = 0;
    virtual int32_t EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                        void* cacheOwner) {
        (void)areas, (void)typeCodes, (void)cacheOwner;
        return 0;
    }
    virtual int32_t ReadLandmark(LandmarkRecord& record) {
        (void)record;
        return 0;
    }
    virtual int32_t ReadPOI(POIDetailRecord& record, int32_t flag) {
        (void)record, (void)flag;
        return 0;
    }
    virtual int32_t FillPOI(POIRecord& record, int32_t flag) {
        (void)record, (void)flag;
        return 0;
    }
    // 19 - 27: the lists own what they are given.
    virtual int32_t ListLandmarks(CPtrArray& out) {
        (void)out;
        return -1;
    }
    virtual int32_t ListPOIs(CPtrArray& out) {
        (void)out;
        return -1;
    }
    virtual int32_t ListPOIsBrief(CPtrArray& out) {
        (void)out;
        return -1;
    }
    virtual int32_t AddLandmark(const LandmarkRecord& record) {
        (void)record;
        return 0;
    }
    virtual int32_t AddPOI(const POIDetailRecord& record) {
        (void)record;
        return 0;
    }
    virtual int32_t AddPOIRecord(const POIRecord& record) {
        (void)record;
        return 0;
    }
    virtual int32_t AddLandmarks(CPtrArray& records) {
        (void)records;
        return 0;
    }
    virtual int32_t AddPOIs(CPtrArray& records) {
        (void)records;
        return 0;
    }
    // DeletePOI(index, mode), then AddPOIRecord of the record when the delete succeeded; 0 otherwise.
    virtual int32_t ReplacePOI(int32_t index, const POIRecord& record, int32_t mode) {
        if (DeletePOI(index, mode) == 0) return 0;
        return AddPOIRecord(record);
    }
    // 28 - 34
    // mode non-zero: marked deleted; 0: removed.
    virtual int32_t DeletePOI(int32_t index, int32_t mode) = 0;
    virtual int32_t Clear() = 0;
    virtual int32_t DeleteFiles() = 0;
    virtual void SetKeyCategory(uint16_t id) = 0;
    virtual uint16_t GetKeyCategory() = 0;
    virtual void SetDisplayName(const CWideString& text) = 0;
    virtual CWideString GetDisplayName() = 0;
    // 35 - 43
    virtual int32_t Regrid(ProgressHandle* progress) {
        (void)progress;
        return 0;
    }
    virtual void SetEditable(uint8_t value) = 0;
    virtual uint8_t IsEditable() = 0;
    virtual bool Open(bool create) = 0;
    virtual bool Close() = 0;
    virtual bool Save(bool close) = 0;
    virtual void SetOvdEnabled(uint8_t value) = 0;
    virtual uint8_t IsOvdEnabled() = 0;
    virtual void SetType(int32_t type) = 0;
    // 44 - 48
    virtual int32_t SearchFull(POISearchRequest* request) {
        (void)request;
        return 0;
    }
    virtual int32_t SearchNamed(POISearchRequest* request) {
        (void)request;
        return 0;
    }
    virtual int32_t SearchPlain(POISearchRequest* request) {
        (void)request;
        return 0;
    }
    virtual int32_t SearchLandmarks(POISearchRequest* request) {
        (void)request;
        return 0;
    }
    virtual int32_t SearchDetailed(POISearchRequest* request) {
        (void)request;
        return 0;
    }
    // 49 - 55
    virtual void LoadCategories() = 0;
    virtual bool SaveCategories() = 0;
    virtual bool BeginBulkAdd(int32_t count, ProgressHandle* progress) = 0;
    virtual int32_t EndBulkAdd(ProgressHandle* progress) = 0;
    virtual int32_t BulkAddSteps(int32_t count) = 0;
    virtual int32_t BuildSteps(int32_t count) = 0;
    // Adds count POIs of the source: the first ones by index, or with grid ids those of the cells in
    // the list's order, until count. The first add that fails stops the adds (the build still ends)
    // and the answer is false. The base reads records through FillPOI and SearchFull and adds them
    // through AddPOIRecord; the main set reads and adds whole POIs.
    virtual bool Integrate(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                           ProgressHandle* progress);
    // The main set takes over every POI of the source (at most "POI\MaxNumPOIsToImport"), its
    // categories and versions; other sets refuse.
    virtual bool ImportSet(POISet* source, ProgressHandle* progress) {
        (void)source, (void)progress;
        return false;
    }
    // The main set replaces its POIs by the package's when the package is for it and newer.
    virtual void ApplyUpdate(const UpdateJob& job) { (void)job; }
    // "Added <count> POIs. <ms>ms for last 100K. <s>s total." as the progress detail; last becomes now.
    static void LogIntegrationProgress(POITickSource tick, uint32_t start, uint32_t& last, int32_t count,
                                       ProgressHandle* progress);
    // The integration's clock (the program's tick count unless set).
    void SetTickSource(POITickSource tick);

    // The set's tree holds the category.
    bool HasCategory(uint16_t id);
    // From the set's tree, else from the shared one.
    bool GetCategoryOrShared(uint16_t id, POICategoryRef& out);
    // The category (alone, counts cleared) under its parent, missing ancestors from the shared tree
    // first; true when the set holds it afterwards.
    bool AddCategory(const POICategoryRef& category);
    // The set holds the category, taken from the shared tree when it did not.
    bool EnsureCategory(uint16_t id);
    // The set's category of the id out and the given one in; false when the set is not editable or
    // does not hold the id.
    bool ReplaceCategory(uint16_t id, const POICategoryRef& category);
    // A new category under the parent with an id of the manager's from 4096 up (spent also when the
    // add fails); an empty key is "other". The id, 0 when it could not be added.
    uint16_t CreateCategory(const CWideString& name, const CWideString& key, uint16_t parentId,
                            const POIMapLevel* levelRank);
    // The set is marked modified whatever happens; 0 when it does not hold the id.
    int32_t ChangeCategoryTypeBits(uint16_t id, int32_t bits, bool on, bool permanent);

    POISetManager* Manager() const { return m_manager; }
    POICategoryRef& Categories() { return m_categories; }
    int32_t State() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    bool IsModified() const { return m_modified != 0; }
    void MarkModified() { m_modified = 1; }
    // Records refused since the last bulk add began because their cell already held 65535.
    uint32_t FullCellRefusals() const { return m_fullCellRefusals; }

protected:
    // Into the emptied tree: the category records merged in file order (one whose parent is not there
    // is left out), then each override record's mask given to its category exactly.
    void LoadCategoryFiles(RecordArrayFile<POICategoryRecord>& categories, RecordArrayFile<POIUsrRecord>& overrides);

    POISetManager* m_manager;
    POICategoryRef m_categories;
    int32_t m_state = kPOISetClosed;
    uint8_t m_modified = 0;
    uint8_t m_categoriesSaved = 0;
    uint8_t m_bulkAdding = 0;
    POITickSource m_tick = nullptr;
    uint32_t m_fullCellRefusals = 0;

private:
    bool RunIntegration(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                        ProgressHandle* progress, bool whole);
    friend class MainPOISet;
};
