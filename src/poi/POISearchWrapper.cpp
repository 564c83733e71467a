/*
 * Runs a POI search over the manager's sets, on its own thread or the caller's, and keeps a
 * sorted, limited result list that can be read while it grows. Run works through the pending areas
 * by distance; the manager appends to m_newResults, and Merge moves those records into m_results
 * after each area. With widening on, Run repeats with a larger radius until there are enough
 * results. It holds m_paramLock and m_gate meanwhile, so setters on other threads wait, while
 * readers need just m_resultLock. Locks nest in the order m_paramLock, m_gate, m_resultLock.
 */
#include "poi/POISearchWrapper.h"

#include <algorithm>
#include <cmath>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CThread.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/TextCompare.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"

namespace {

constexpr const char* kThreadName = "POISearchWrapper";
constexpr uint32_t kThreadStack = 8192;
// Stands in for the distance of the whole-set area, which has no centre to measure to, and sorts
// it behind nearer cells.
constexpr double kWholeSetDistance = 1000000.0;
// Up to 39 pending areas get a step estimate; from 40 on, progress counts areas alone.
constexpr int32_t kAreasWithoutEstimate = 39;
// This id in a list removes the category filter, because an empty list means every code.
constexpr uint16_t kEveryCategory = 2;
// An area id with one of the top four bits set is not a level 0 cell and is replaced by the level
// 0 cells it covers.
constexpr uint32_t kLevelBits = 0xF0000000u;
// User and SDK text is bounded before it is kept.
constexpr uint32_t kQueryChars = 10000;
constexpr double kPi = 3.14159265358979323846;

// Without an event bus the event is dropped.
void SendEvent(uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, nullptr);
}

GridIndex* Level(uint32_t level) {
    GridIndexSet* indexes = GetGridIndexes();
    return indexes ? indexes->ForLevel(level) : nullptr;
}

} // namespace

// ---- cells of the installed grid index ----

void POISearchCells::CellsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CDynArray<uint32_t>& out) {
    // (x1, y1) is the corner with the smaller x and the larger y. Cells are added to what out
    // already holds, and without a level 0 index nothing is added.
    GridIndex* level = Level(0);
    if (level == nullptr) return;
    CDynArray<uint32_t> found(50);
    level->GridIdsInRect(x1, y1, x2, y2, found, 0);
    for (uint32_t i = 0; i < found.Count(); ++i)
        out.Append(found[i]);
}

void POISearchCells::CellsInCoarser(uint32_t gridId, CDynArray<uint32_t>& out) {
    // The top two bits choose the level: 0x40000005 belongs to level 1.
    GridIndex* coarse = Level(gridId >> 30);
    GridRect rect;
    if (coarse == nullptr || !coarse->GetGridRect(gridId, &rect)) return;
    CellsInRect(rect.minX, rect.maxY, rect.maxX, rect.minY, out);
}

bool POISearchCells::CellRect(uint32_t gridId, int32_t* minX, int32_t* minY, int32_t* maxX, int32_t* maxY) {
    GridIndex* level = Level(0);
    GridRect rect;
    // On failure the four outputs keep the caller's values.
    if (level == nullptr || !level->GetGridRect(gridId, &rect)) return false;
    *minX = rect.minX, *minY = rect.minY, *maxX = rect.maxX, *maxY = rect.maxY;
    return true;
}

// ---- making and ending ----

POISearchWrapper::POISearchWrapper(POISetManager* manager, Order order, bool lockedResults)
    : m_manager(manager), m_order(order), m_lockedResults(lockedResults) {
    m_progress.Copy(nullptr);
    // The manager learns of the search here, and the destructor withdraws it after the thread has
    // ended.
    if (m_manager) m_manager->RegisterSearch(this);
    Reset();
}

POISearchWrapper::~POISearchWrapper() {
    // Cancelling first lets the thread stop early, so that Wait does not sit through the rest of
    // the search. The thread uses this object, so it must end before the members go.
    m_progress.Cancel();
    Wait();
    if (m_manager) m_manager->UnregisterSearch(this);
}

POISearchWrapper* POISetManager::CreateSearch() {
    return new POISearchWrapper(this, POISearchWrapper::Order::kDistance, true);
}

void POISearchWrapper::Release(POISearchWrapper* search, bool force) {
    if (search == nullptr) return;
    // Run keeps m_paramLock until it ends, so cancelling first shortens the wait for that lock
    // below.
    search->m_progress.Cancel();
    POISetManager* manager = search->m_manager;
    {
        std::lock_guard<std::recursive_mutex> hold(search->m_paramLock);
        // The manager is given a default search when it has none. Without force the default search
        // itself is kept and has merely been cancelled.
        if (manager && manager->DefaultSearch() == nullptr) manager->SetDefaultSearch(manager->CreateSearch());
        if (manager && manager->DefaultSearch() == search && !force) return;
    }
    // The lock is released by now, since it is a member of the object being deleted. The manager's
    // pointer is reset first so that it does not keep a deleted search.
    if (manager && manager->DefaultSearch() == search) manager->SetDefaultSearch(nullptr);
    delete search;
}

void POISearchWrapper::FreeCaches() {
    // A running search holds the gate and is using the caches, so they are left as they are
    // instead of waiting for its end.
    if (!m_gate.try_lock()) return;
    m_cacheOwner.ClearAll();
    m_gate.unlock();
}

// ---- parameters ----

void POISearchWrapper::Reset() {
    // Limit, widening, event id and cell source are not touched and carry over to the next search.
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    ClearResults();
    SendResultsChanged();
    m_areas.clear();
    m_categories.SetCount(0);
    m_params = POISearchParams();
    std::lock_guard<std::mutex> gate(m_gate);
    m_cacheOwner.ClearAll();
}

void POISearchWrapper::SetSearchAreas(const CDynArray<uint32_t>& gridIds) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    CDynArray<uint32_t> expanded(50);
    // Adds to the areas already set. Level 0 ids go in directly; the cells of coarser ones are
    // gathered and added after them.
    for (uint32_t i = 0; i < gridIds.Count(); ++i) {
        if (gridIds[i] & kLevelBits)
            m_cells->CellsInCoarser(gridIds[i], expanded);
        else
            m_areas.push_back(POISearchArea{int32_t(gridIds[i])});
    }
    for (uint32_t i = 0; i < expanded.Count(); ++i)
        m_areas.push_back(POISearchArea{int32_t(expanded[i])});
}

void POISearchWrapper::AddSearchArea(int32_t gridId) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // Takes the id as it stands, without expansion, which is how the whole-set area can be added.
    m_areas.push_back(POISearchArea{gridId});
}

void POISearchWrapper::SetCategories(const CDynArray<uint16_t>& ids, bool expand) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // Looked for before anything else, so a list that mixes this id with others also ends up
    // without a filter.
    for (uint32_t i = 0; i < ids.Count(); ++i)
        if (ids[i] == kEveryCategory) {
            m_categories.SetCount(0);
            return;
        }
    // The ids join those already set: {7} followed by {5, 7} without expansion gives {5, 7}.
    std::vector<uint16_t> all(m_categories.Data(), m_categories.Data() + m_categories.Count());
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        POICategoryRef category;
        // The id check guards against a lookup that answers with another category. An id that
        // cannot be expanded is still added by itself below.
        if (expand && m_manager && m_manager->GetCategory(ids[i], category) && category.Id() == ids[i]) {
            CDynArray<uint16_t> subtree(8);
            POICategory::CollectIds(category, subtree);
            for (uint32_t k = 0; k < subtree.Count(); ++k)
                all.push_back(subtree[k]);
        }
        all.push_back(ids[i]);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    m_categories.SetCount(0);
    for (uint16_t id : all)
        m_categories.Append(id);
}

void POISearchWrapper::SetCategory(uint16_t id) {
    CDynArray<uint16_t> one(1);
    // Adds the category and its subtree to the filter instead of replacing it.
    one.Append(id);
    SetCategories(one, true);
}

void POISearchWrapper::SetQuery(const CWideString& text, int32_t matchMode) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    if (text.GetLength() > kQueryChars) {
        // Not inside a surrogate pair.
        uint32_t n = kQueryChars;
        const char16_t* buffer = text.GetBuffer();
        // A high surrogate as the last kept unit would lose its other half to the cut, so 9,999
        // units are kept in that case.
        if (buffer[n - 1] >= 0xD800 && buffer[n - 1] <= 0xDBFF) --n;
        m_params.query.Assign(buffer, int32_t(n));
    } else {
        m_params.query = text;
    }
    m_params.matchMode = matchMode;
}

void POISearchWrapper::SetLimit(int32_t limit) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // 0 keeps all results and also ends a widening search after its first pass.
    m_limit = limit;
}

void POISearchWrapper::SetWiden(bool widen) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    m_widen = widen;
}

void POISearchWrapper::SetCircle(int32_t x, int32_t y, double radius) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // Coordinates are micro-degrees. A centre of (0, 0) counts as no circle in Run.
    m_params.centreX = x;
    m_params.centreY = y;
    m_params.radius = radius;
}

void POISearchWrapper::SetReferencePoint(int32_t x, int32_t y) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // Takes effect at the next pass, where PendingAreas drops distances measured from another
    // point. (0, 0) counts as no reference point.
    m_params.originX = x;
    m_params.originY = y;
}

void POISearchWrapper::SetSetTypeFilter(int32_t filter) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    m_params.setTypeFilter = filter;
}

void POISearchWrapper::SetResultsChangedEvent(int32_t id) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    m_resultsChangedEvent = id;
}

void POISearchWrapper::SetCells(POISearchCells* cells) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    // The pointer is kept, so a caller's object must outlive its use here; null goes back to the
    // installed grid index.
    m_cells = cells ? cells : &m_installedCells;
}

// ---- running ----

void POISearchWrapper::InstallProgress(const POIProgressSpec* spec) {
    // Replaces the handle of the previous run, which is why the callers hold m_paramLock: no Run
    // can be using it then.
    ProgressHandle next;
    next.Copy(spec ? spec->progress : nullptr);
    m_progress = next;
}

void POISearchWrapper::ClearForStart() {
    {
        // The block ends the hold on the gate before Run takes it again; std::mutex is not
        // recursive, and an inline run would lock itself out.
        std::lock_guard<std::mutex> gate(m_gate);
        m_cacheOwner.ClearAll();
    }
    // Areas finished by an earlier run count as pending again.
    for (POISearchArea& a : m_areas)
        a.state = 0;
    ClearResults();
    SendResultsChanged();
}

uint32_t POISearchWrapper::ThreadMain(void* arg) {
    // Start still holds m_paramLock when the thread begins, so Run waits until Start has stored
    // m_thread and returned.
    static_cast<POISearchWrapper*>(arg)->Run(Kind::kFull);
    return 0;
}

void POISearchWrapper::Start(bool clear, const POIProgressSpec* spec, bool inlineRun) {
    // The previous thread's run begins by taking the parameter lock: it is joined before that lock is
    // taken here, or a start that follows closely would wait for a thread that waits for it.
    std::unique_lock<std::mutex> starting(m_startLock, std::defer_lock);
    // An inline run leaves m_thread alone and waits for a running search at m_paramLock instead.
    if (!inlineRun) {
        starting.lock();
        Wait();
    }
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    InstallProgress(spec);
    if (clear) ClearForStart();
    if (inlineRun) {
        Run(Kind::kFull);
        return;
    }
    m_thread = StartThread(kThreadName, &POISearchWrapper::ThreadMain, this, CThread::kPriorityNormal, kThreadStack);
    // An object without a handle has no running thread behind it. Dropping it lets IsRunning and
    // Wait see that there is nothing to wait for.
    if (m_thread && m_thread->Handle() == nullptr) {
        CThread::StopAndRelease(m_thread, false, false, 0);
        m_thread = nullptr;
    }
}

void POISearchWrapper::RunSync() {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    InstallProgress(nullptr);
    ClearForStart();
    // The kind changes nothing but the slot number that Run hands to the manager.
    Run(Kind::kPlain);
}

void POISearchWrapper::RunNamedSync(const POIProgressSpec* spec) {
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    InstallProgress(spec);
    ClearForStart();
    Run(Kind::kNamed);
}

void POISearchWrapper::More(const POIProgressSpec* spec, bool inlineRun) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_paramLock);
        // If the last pass turned records down for their radius, the limit grows by 20, say from
        // 20 to 40, held at kNoLimit against overflow. Otherwise the radius grows and the
        // whole-set area becomes pending again, so that it is asked with the new radius.
        if (m_params.radiusRejects > 0) {
            m_limit = m_limit > kNoLimit - 20 ? kNoLimit : m_limit + 20;
        } else {
            m_params.radius += kWidenStep;
            for (POISearchArea& a : m_areas)
                if (a.cell == kPOIWholeSetArea) a.state = 1;
        }
    }
    // Called after the lock is given up, because Start may join a thread that still needs it.
    // Passing false keeps the results and the finished areas.
    Start(false, spec, inlineRun);
}

bool POISearchWrapper::IsRunning() {
    CThread* thread = m_thread;
    return thread && thread->IsRunning();
}

void POISearchWrapper::Wait() {
    if (m_thread == nullptr) return;
    // Has no time limit. The caller must not hold m_paramLock, since the thread may be waiting for
    // it in Run and would not end.
    CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
    m_thread = nullptr;
}

void POISearchWrapper::Cancel() {
    // Just marks the handle; Run notices it between steps and keeps what it has merged so far.
    m_progress.Cancel();
}

double POISearchWrapper::AreaDistance(POISearchArea& area) {
    if (area.cell == kPOIWholeSetArea) return kWholeSetDistance;
    // A negative distance means not measured yet. A cell whose rectangle is not found keeps it,
    // sorts ahead of the measured ones and is looked up again next time.
    if (area.distance < 0) {
        int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
        // The corners are added in 64 bits, so the sum cannot overflow before it is halved.
        if (m_cells->CellRect(uint32_t(area.cell), &minX, &minY, &maxX, &maxY))
            area.distance = GeoDistance(area.originX, area.originY, int32_t((int64_t(minX) + maxX) / 2),
                                        int32_t((int64_t(minY) + maxY) / 2), 0);
    }
    return area.distance;
}

void POISearchWrapper::AddCircleCells() {
    const int32_t x = m_params.centreX, y = m_params.centreY;
    const int32_t w = LongitudeScale(m_params.radius, y);
    // A degree of longitude shrinks with the cosine of the latitude, so the same length spans
    // fewer units of latitude: at 60 degrees a w of 200,000 gives an h of about 100,000.
    const int32_t h = int32_t(double(w) * std::cos(double(y) * kPi / 180000000.0));
    CDynArray<uint32_t> cells(50);
    const int64_t x1 = int64_t(x) - w, x2 = int64_t(x) + w, y1 = int64_t(y) + h, y2 = int64_t(y) - h;
    // Near the int32_t limits the box would wrap round to the other side, so it is computed in 64
    // bits and clamped.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    m_cells->CellsInRect(clamp(x1), clamp(y1), clamp(x2), clamp(y2), cells);
    for (uint32_t i = 0; i < cells.Count(); ++i)
        m_areas.push_back(POISearchArea{int32_t(cells[i])});
    // Each cell once, keeping the state of the one already searched.
    std::stable_sort(m_areas.begin(), m_areas.end(), [](const POISearchArea& a, const POISearchArea& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.state > b.state;
    });
    // unique keeps the first of equal cells, and the sort put the highest state there. If cell 17
    // is at state 2 and the wider circle adds it again, it stays finished and is not searched
    // twice.
    m_areas.erase(std::unique(m_areas.begin(), m_areas.end(),
                              [](const POISearchArea& a, const POISearchArea& b) { return a.cell == b.cell; }),
                  m_areas.end());
}

std::vector<POISearchArea*> POISearchWrapper::PendingAreas() {
    // The pointers lead into m_areas, so areas must not be added or removed while the list is in
    // use; Run adds the circle's cells before calling this.
    std::vector<POISearchArea*> pending;
    for (POISearchArea& a : m_areas)
        if (a.state != 2) pending.push_back(&a);
    if (m_params.originX != 0 || m_params.originY != 0)
        for (POISearchArea* a : pending)
            if (a->originX != m_params.originX || a->originY != m_params.originY) {
                a->originX = m_params.originX;
                a->originY = m_params.originY;
                // The stored distance was measured from the old point, so AreaDistance has to
                // measure it again.
                a->distance = -1.0;
            }
    if (pending.size() > 1)
        std::stable_sort(pending.begin(), pending.end(), [this](POISearchArea* a, POISearchArea* b) {
            return int64_t((AreaDistance(*a) - AreaDistance(*b)) * 1000) < 0;
        });
    return pending;
}

void POISearchWrapper::SetProgressRange(const std::vector<POISearchArea*>& pending,
                                        const CDynArray<uint16_t>* codes) {
    const int32_t n = int32_t(pending.size());
    if (n == 0) return;
    // One step for each area, which Run advances itself, plus the steps estimated for the sets: 3
    // areas and an estimate of 12 give 15.
    int32_t range = n;
    if (n > kAreasWithoutEstimate) {
        // Without an estimate the range covers areas alone, so the sets are told not to report
        // steps of their own.
        m_params.reportProgress = 0;
    } else {
        CDynArray<uint32_t> cells(8);
        for (const POISearchArea* a : pending)
            if (a->cell != kPOIWholeSetArea) cells.Append(uint32_t(a->cell));
        if (m_manager) range += m_manager->EstimateSearchSteps(&cells, codes, m_params.setTypeFilter, &m_cacheOwner);
        m_params.reportProgress = 1;
    }
    if (!m_progress.IsCancelled() && range > 0) m_progress.SetRange(range);
}

void POISearchWrapper::Run(Kind kind) {
    // Both locks are held until the search is over. m_paramLock is recursive because the inline
    // and synchronous starts already hold it on this thread.
    std::lock_guard<std::recursive_mutex> hold(m_paramLock);
    {
        std::lock_guard<std::mutex> gate(m_gate);
        const int32_t slot = kind == Kind::kFull ? 44 : kind == Kind::kNamed ? 45 : 46;
        const CDynArray<uint16_t>* codes = &m_categories;
        m_passes = 0;
        // Without a manager nothing is searched, but the ended event below is still sent.
        if (m_manager == nullptr) {
        } else if (m_areas.empty() && m_params.centreX == 0 && m_params.centreY == 0) {
            // Neither areas nor a circle: an empty list stands for every cell, so a single call
            // covers the sets.
            CDynArray<uint32_t> none(1);
            m_manager->SearchSets(slot, m_newResults, &none, codes, m_params, &m_cacheOwner, &m_progress);
            Merge();
        } else {
            m_progress.SetPosition(0);
            for (;;) {
                if (m_widen) m_params.radiusOn = 0;
                // Repeated in each pass, since a larger radius reaches more cells. Finished cells
                // keep their state and are not searched again.
                if (m_params.centreX != 0 || m_params.centreY != 0) AddCircleCells();
                const std::vector<POISearchArea*> pending = PendingAreas();
                if (m_progress.IsCancelled()) break;
                SetProgressRange(pending, codes);
                if (m_progress.IsCancelled()) break;
                // Counts afresh in each pass, so that after the run More can tell whether the last
                // pass met records outside the radius.
                m_params.radiusRejects = 0;
                ++m_passes;
                // Stored before the event so that a listener finds the radius of the new pass;
                // being atomic, it can be read without m_paramLock, which is held here.
                m_passRadius.store(m_params.radius, std::memory_order_release);
                SendEvent(kEventPOISearchPass);
                for (POISearchArea* area : pending) {
                    // The count grows over the whole pass, so the value before the call shows what
                    // this one area adds.
                    const int32_t rejects = m_params.radiusRejects;
                    if (area->cell != kPOIWholeSetArea) {
                        m_manager->SearchSetsInArea(slot, m_newResults, uint32_t(area->cell), codes, m_params,
                                                    &m_cacheOwner, ProgressHandle(m_progress));
                    } else if (m_manager->CreateOTASet() >= 0) {
                        // The whole-set area is the online set's: it asks the server once per pass.
                        CDynArray<uint32_t> online(1);
                        online.Append(uint32_t(kPOIWholeSetArea));
                        m_manager->SearchSets(slot, m_newResults, &online, codes, m_params, &m_cacheOwner,
                                              &m_progress);
                    }
                    const bool cancelled = m_progress.IsCancelled();
                    // An area is finished (2) if it turned nothing down for the radius. If the
                    // count goes from 4 to 6, it stays at 1 and the next, wider pass searches it
                    // again, as it does after a cancellation.
                    area->state = m_params.radiusRejects == rejects && !cancelled ? 2 : 1;
                    // Comes before the cancel test below, so records found up to a cancellation
                    // are kept.
                    Merge();
                    m_progress.Advance(1);
                    if (cancelled) break;
                }
                if (m_progress.IsCancelled() || !m_widen) break;
                std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
                if (m_lockedResults) results.lock();
                // A limit of 0 counts as enough, so such a search makes a single pass.
                const bool enough = m_limit == 0 || int64_t(m_results.Count()) >= m_limit;
                if (results.owns_lock()) results.unlock();
                // The radius is tested before it grows, so a pass at exactly kWidenLimit is still
                // followed by one more.
                if (enough || m_params.radius > kWidenLimit) break;
                m_params.radius += kWidenStep;
            }
        }
    }
    // The gate is free again by now, but m_paramLock is not: a listener on another thread that
    // calls a setter waits until Run returns.
    SendEvent(kEventPOISearchEnded);
}

// ---- merging ----

bool POISearchWrapper::Before(const POIPlainRecord* a, const POIPlainRecord* b) const {
    // Cell order needs just the plain part of a record. Distance order casts down, so such a
    // search must receive POINamedRecord objects or classes derived from it.
    if (m_order == Order::kCell) {
        if (a->gridId != b->gridId) return a->gridId < b->gridId;
        return a->typeCode < b->typeCode;
    }
    const auto* da = static_cast<const POINamedRecord*>(a);
    const auto* db = static_cast<const POINamedRecord*>(b);
    if (da->distance != db->distance) return da->distance < db->distance;
    // Ties in distance go by name without regard to case, then by type code.
    const int names = CompareUtf8NoCase(da->Name() ? da->Name() : "", db->Name() ? db->Name() : "");
    if (names != 0) return names < 0;
    return a->typeCode < b->typeCode;
}

void POISearchWrapper::SortRecords(std::vector<POIPlainRecord*>& records) const {
    // Stable, so records that compare equal keep their order; Merge puts the older ones first.
    std::stable_sort(records.begin(), records.end(),
                     [this](const POIPlainRecord* a, const POIPlainRecord* b) { return Before(a, b); });
}

void POISearchWrapper::Merge() {
    if (m_newResults.Count() == 0) return;
    bool changed = false;
    {
        std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
        if (m_lockedResults) results.lock();
        std::vector<POIPlainRecord*> fresh;
        for (uint32_t i = 0; i < m_newResults.Count(); ++i)
            fresh.push_back(m_newResults.GetAt(i));
        // The records now belong to the local vector. With ownership switched off, Clear empties
        // the list without deleting them.
        m_newResults.SetOwnsElements(false);
        m_newResults.Clear();
        m_newResults.SetOwnsElements(true);
        // Slots emptied by TakeResult go before anything is sorted.
        std::vector<POIPlainRecord*> all;
        for (uint32_t i = 0; i < m_results.Count(); ++i)
            if (POIPlainRecord* r = m_results.GetAt(i)) all.push_back(r);
        if (m_resultsChangedEvent != -1) {
            // Below the limit a new record is sure to appear in the list, so the change is
            // certain.
            if (int64_t(all.size()) < m_limit || all.empty()) {
                changed = true;
            } else {
                SortRecords(fresh);
                // The held records are sorted, so the best new one is compared with the last of
                // them. With a limit of 20, 20 records held and the last at 5.0, a best newcomer
                // at 6.1 is cut off below and nothing visible changes.
                changed = Before(fresh.front(), all.back());
            }
        }
        all.insert(all.end(), fresh.begin(), fresh.end());
        if (all.size() > 1) SortRecords(all);
        m_results.SetOwnsElements(false);
        m_results.Clear();
        m_results.SetOwnsElements(true);
        // A record that the list cannot take has no other owner left, so it is deleted here.
        for (POIPlainRecord* r : all)
            if (m_results.Append(r) == CPtrArray::kFailed) delete r;
        // Ownership is on again, so the surplus is deleted as well: 18 held and 5 new under a
        // limit of 20 drop indexes 20 to 22.
        if (m_limit != 0 && int64_t(m_results.Count()) > m_limit) m_results.ClearFrom(uint32_t(m_limit));
    }
    // Sent after the result lock is released, so a listener on another thread can read the list at
    // once.
    if (changed && !m_progress.IsCancelled()) SendResultsChanged();
}

void POISearchWrapper::SendResultsChanged() {
    // -1 means that nobody asked for this event.
    if (m_resultsChangedEvent != -1) SendEvent(uint32_t(m_resultsChangedEvent));
}

void POISearchWrapper::ClearResults() {
    std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
    if (m_lockedResults) results.lock();
    m_results.Clear();
    m_newResults.Clear();
}

// ---- results ----

POIPlainRecord* POISearchWrapper::GetResultAt(uint32_t i) {
    std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
    if (m_lockedResults) results.lock();
    // The list still owns the record and the lock ends with this call. While a search may be
    // merging, the caller must hold LockResults for as long as it uses the pointer.
    return m_results.GetAt(i);
}

POIPlainRecord* POISearchWrapper::TakeResult(uint32_t i) {
    std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
    if (m_lockedResults) results.lock();
    if (i >= m_results.Count()) return nullptr;
    POIPlainRecord* record = m_results.GetAt(i);
    // The caller now owns the record. The slot stays as null, so the indexes of the other results
    // do not shift until the next Merge removes it.
    m_results.Items()[i] = nullptr;
    return record;
}

uint32_t POISearchWrapper::GetCount() {
    std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
    if (m_lockedResults) results.lock();
    // Slots emptied by TakeResult still count until the next Merge.
    return m_results.Count();
}

void POISearchWrapper::GetPoint(uint32_t i, int32_t* x, int32_t* y) {
    std::unique_lock<std::recursive_mutex> results(m_resultLock, std::defer_lock);
    if (m_lockedResults) results.lock();
    // An emptied slot gives the point (0, 0).
    const POIPlainRecord* r = m_results.GetAt(i);
    *x = r ? r->x : 0;
    *y = r ? r->y : 0;
}

void POISearchWrapper::LockResults() {
    // Keeps the list unchanged over several calls. The mutex is recursive, so the getters still
    // work on the thread that holds it, and each call needs its UnlockResults on that same thread.
    if (m_lockedResults) m_resultLock.lock();
}

void POISearchWrapper::UnlockResults() {
    if (m_lockedResults) m_resultLock.unlock();
}
