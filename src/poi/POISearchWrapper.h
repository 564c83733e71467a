// One search for places of interest across every set the manager holds: what to look for (name,
// categories, map areas, a circle, a reference point, a set type filter, a limit), run on a thread of
// its own ("POISearchWrapper") or on the caller's; each area is asked of every set in turn, nearest
// first, and what comes back is merged into one sorted list cut to the limit. A widening run grows the
// circle by 5 miles a pass until enough is found or the radius passes 250 miles; More continues a run.
//
// Locks, in this order: the start lock (threaded starts only: the previous thread is joined before the
// parameter lock is taken, since that thread's run begins by taking it), the parameter lock (held by
// a whole run and by every setter; re-entrant), the gate (one run at a time; FreeCaches skips a search
// whose run holds it), the manager's lock shared, one set's lock; the result lock only around merging
// and reading results.
//
// Events: 18 at each pass, 19 at the end of every run, the results-changed event (when not -1) after
// a clearing start, a reset, and a merge that changed the visible list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POIGridInfo.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISetManager.h"

class CThread;

constexpr uint32_t kEventPOISearchPass = 18;
constexpr uint32_t kEventPOISearchEnded = 19;

// The cell -2: the sets without a grid (the online set); searched last.
constexpr int32_t kPOIWholeSetArea = -2;

struct POISearchArea {
    int32_t cell = 0;
    int32_t state = 0; // 0 not searched, 1 to be searched again, 2 done
    int32_t originY = 0, originX = 0;
    double distance = -1.0;
};

// Where the first grid level's cells lie: the installed grid index unless a search is given another
// (tests).
class POISearchCells {
public:
    virtual ~POISearchCells() = default;
    // The first-level cells meeting the rectangle, appended.
    virtual void CellsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CDynArray<uint32_t>& out);
    // The first-level cells inside a cell of a coarser level, appended.
    virtual void CellsInCoarser(uint32_t gridId, CDynArray<uint32_t>& out);
    // The cell's rectangle; false when the level has no such cell.
    virtual bool CellRect(uint32_t gridId, int32_t* minX, int32_t* minY, int32_t* maxX, int32_t* maxY);
};

// What progress a run reports to: a handle whose callback and progress object the run takes (a new
// unnamed progress object when none).
struct POIProgressSpec {
    const ProgressHandle* progress = nullptr;
};

class POISearchWrapper : public POISearchCacheOwner {
public:
    enum class Order { kDistance, kCell };
    static constexpr int32_t kNoLimit = 2147483647;
    static constexpr double kWidenStep = 5.0;
    static constexpr double kWidenLimit = 250.0;

    // Registered with the manager. With lockedResults the result lock is a real one (searches read on
    // another thread than they run on); without, searches run inline only.
    POISearchWrapper(POISetManager* manager, Order order, bool lockedResults);
    ~POISearchWrapper() override;
    POISearchWrapper(const POISearchWrapper&) = delete;
    POISearchWrapper& operator=(const POISearchWrapper&) = delete;

    // Skipped while a run is active.
    void FreeCaches() override;
    // How users let go of a search: the manager's default search is made first when there is none; the
    // default search stays unless forced, any other is unregistered and deleted.
    static void Release(POISearchWrapper* search, bool force);

    // ---- parameters (each waits for an active run) ----
    void Reset();
    // Ids of coarser levels are expanded into their first-level cells, appended after the others.
    void SetSearchAreas(const CDynArray<uint32_t>& gridIds);
    void AddSearchArea(int32_t gridId);
    // Id 2 in the list: every category. Otherwise the ids (with expand, with their sub-categories)
    // join the ones there, sorted, each once.
    void SetCategories(const CDynArray<uint16_t>& ids, bool expand);
    void SetCategory(uint16_t id);
    // The query is cut to 10000 characters.
    void SetQuery(const CWideString& text, int32_t matchMode);
    void SetLimit(int32_t limit);
    void SetWiden(bool widen);
    void SetCircle(int32_t x, int32_t y, double radius);
    void SetReferencePoint(int32_t x, int32_t y);
    void SetSetTypeFilter(int32_t filter);
    void SetResultsChangedEvent(int32_t id);
    void SetCells(POISearchCells* cells); // tests; null: the installed grid index

    // ---- running ----
    // The full-record run; with inlineRun on the caller's thread, else on the search's thread.
    void Start(bool clear, const POIProgressSpec* spec, bool inlineRun);
    void RunSync();
    void RunNamedSync(const POIProgressSpec* spec);
    // With radius rejects in the last run: 20 more results; else 5 more miles. Then a start without
    // clear on the thread (inlineRun for callers that read on their own thread).
    void More(const POIProgressSpec* spec, bool inlineRun = false);
    bool IsRunning();
    // Waits for the thread of the last threaded start to end.
    void Wait();
    void Cancel();

    // ---- results ----
    // The search keeps the record; null past the list or for a taken slot.
    POIPlainRecord* GetResultAt(uint32_t i);
    // The caller owns the record; its slot stays, empty.
    POIPlainRecord* TakeResult(uint32_t i);
    uint32_t GetCount();
    // {0, 0} when there is no record there.
    void GetPoint(uint32_t i, int32_t* x, int32_t* y);
    void LockResults();
    void UnlockResults();

    // What the last run did (tests and the tool).
    int32_t Passes() const { return m_passes; }
    double Radius() const { return m_params.radius; }
    // The radius of the pass the last event 18 announced; any thread may read it while the run goes on.
    double PassRadius() const { return m_passRadius.load(std::memory_order_acquire); }
    int32_t Limit() const { return m_limit; }
    int32_t RadiusRejects() const { return m_params.radiusRejects; }
    const std::vector<POISearchArea>& Areas() const { return m_areas; }
    const CDynArray<uint16_t>& Categories() const { return m_categories; }
    const POISearchParams& Params() const { return m_params; }
    bool Widens() const { return m_widen; }
    int32_t ResultsChangedEvent() const { return m_resultsChangedEvent; }

private:
    enum class Kind { kFull, kNamed, kPlain };
    static uint32_t ThreadMain(void* arg);
    void InstallProgress(const POIProgressSpec* spec);
    void ClearForStart();
    void Run(Kind kind);
    void AddCircleCells();
    std::vector<POISearchArea*> PendingAreas();
    void SetProgressRange(const std::vector<POISearchArea*>& pending, const CDynArray<uint16_t>* codes);
    void Merge();
    void SortRecords(std::vector<POIPlainRecord*>& records) const;
    bool Before(const POIPlainRecord* a, const POIPlainRecord* b) const;
    void SendResultsChanged();
    void ClearResults();
    double AreaDistance(POISearchArea& area);

    POISetManager* m_manager;
    POIRecordList<POIPlainRecord> m_results{8};
    POIRecordList<POIPlainRecord> m_newResults{8};
    CDynArray<uint16_t> m_categories{8};
    std::vector<POISearchArea> m_areas;
    int32_t m_limit = kNoLimit;
    bool m_widen = false;
    Order m_order;
    int32_t m_resultsChangedEvent = -1;
    POISearchParams m_params;
    GridInfoCacheOwner m_cacheOwner;
    CThread* m_thread = nullptr;
    std::mutex m_startLock;
    std::recursive_mutex m_paramLock;
    std::recursive_mutex m_resultLock;
    bool m_lockedResults;
    std::mutex m_gate;
    ProgressHandle m_progress;
    POISearchCells m_installedCells;
    POISearchCells* m_cells = &m_installedCells;
    int32_t m_passes = 0;
    std::atomic<double> m_passRadius{0.0};
};
