/*
 * Builds the grid store's index set, override sets and data manager and hands them out through
 * atomic pointers. Init makes them in the order they depend on each other, and Uninit takes them
 * down behind the closed gate. The current index set and manager can be swapped for a caller's own
 * while the defaults stay with the module. Reload replaces the default manager, and an override
 * batch ends by dropping the grids it touched from that manager's cache.
 */
#include "grid/GridModule.h"

#include <cstdio>
#include <new>

#include "compress/Compress.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "data/DataModule.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridOverrideSets.h"
#include "grid/GridPageHeap.h"
#include "grid/GridReloadGate.h"
#include "grid/ovrdfile/OverrideRecordList.h"

namespace {

constexpr const char* kGridDirKey = "LRGridDir";
constexpr const char* kCaption = "Trovela";
constexpr const char* kNoDirectoryMessage = "Unable to locate grid directory ";
constexpr uint32_t kMessageChars = 400;
constexpr uint32_t kTouchedGrowBy = 32;
// No record can name this grid (reading refuses it), so it marks an empty slot of a batch.
constexpr uint32_t kNoRecordGrid = 0xFFFFFFFF;

std::atomic<GridOverrideFactory> g_overrideFactory{nullptr};

} // namespace

void SetGridOverrideFactory(GridOverrideFactory factory) {
    g_overrideFactory.store(factory, std::memory_order_release);
}

GridOverrideFactory CurrentGridOverrideFactory() {
    GridOverrideFactory factory = g_overrideFactory.load(std::memory_order_acquire);
    return factory ? factory : MakeFileOverrideSets;
}

// Event 36 empties the default manager's cache.
class GridPressureListener final : public CEventListener {
public:
    explicit GridPressureListener(GridModule& module)
        : CEventListener(GridDataMgr::kMemoryPressureEvent, 0), m_module(module) {
        Subscribe();
    }
    ~GridPressureListener() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t id, CEventPayload*) override {
        if (id == GridDataMgr::kMemoryPressureEvent) m_module.EmptyDefaultCache();
        return 0;
    }

private:
    GridModule& m_module;
};

GridModule::~GridModule() {
    ShutDownAtExit();
}

GridModule& GridModule::Instance() {
    // Its dependencies are made first so that they outlive it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    Compress::Instance();
    DataModule::Instance();
    static GridModule module;
    return module;
}

void GridModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(Compress::Instance());
    AddDependency(DataModule::Instance());
}

bool GridModule::ReadGridDir() {
    m_gridDir[0] = 0;
    ConfigStore* store = GetConfigStore();
    // A setting that is found but empty counts as missing too.
    if (store && store->GetDirectory(kGridDirKey, m_gridDir, sizeof m_gridDir, true) && m_gridDir[0])
        return true;
    char text[kMessageChars];
    std::snprintf(text, sizeof text, "%s%s", kNoDirectoryMessage, m_gridDir);
    char16_t wide[kMessageChars];
    if (!NarrowToWide(text, -1, wide, int32_t(kMessageChars))) wide[0] = 0;
    DQorUtil::Instance().ShowMessageBox(wide, true, kCaption, DQorUtil::kMessageExclamation, false);
    return false;
}

GridDataMgr* GridModule::MakeManager() {
    GridDataMgr* manager = new (std::nothrow) GridDataMgr(m_gridDir, GridDataMgr::Budget::kDeviceMemory);
    // The override sets are attached before the manager is published, so no grid can enter its
    // cache without them. Init must therefore store m_overrides before it calls this.
    if (manager) manager->SetOverrideSets(m_overrides.load(std::memory_order_acquire));
    return manager;
}

int GridModule::Init() {
    if (!ReadGridDir()) return 0;
    m_defaultIndexes = new (std::nothrow) GridIndexSet(m_gridDir, GridIndexSet::kWorld);
    m_indexes.store(m_defaultIndexes, std::memory_order_release);
    if (GridOverrideFactory factory = CurrentGridOverrideFactory(); factory && m_defaultIndexes)
        m_overrides.store(factory(*m_defaultIndexes), std::memory_order_release);
    GridDataMgr* manager = MakeManager();
    m_defaultManager.store(manager, std::memory_order_release);
    m_manager.store(manager, std::memory_order_release);
    m_pressure = new (std::nothrow) GridPressureListener(*this);
    // Only the index set and the manager decide success: the start goes on without override sets
    // or the pressure listener.
    return m_defaultIndexes && manager ? 1 : 0;
}

int GridModule::Uninit(int, int) {
    // The listener goes first, so that a pressure event sent from here on does not reach
    // EmptyDefaultCache while the managers are being deleted.
    delete m_pressure;
    m_pressure = nullptr;
    // No reader is inside GetGridHeader while its sets and managers go.
    GridReloadGate& gate = GridManagerGate();
    gate.Close();
    delete m_overrides.exchange(nullptr);
    m_indexes.store(nullptr, std::memory_order_release);
    // Only cleared, not deleted: it points either to the default manager, which the next line
    // deletes, or to a private one that belongs to whoever swapped it in.
    m_manager.store(nullptr, std::memory_order_release);
    delete m_defaultManager.exchange(nullptr);
    for (uint32_t i = 0; i < m_retired.Count(); ++i)
        delete m_retired[i];
    m_retired.SetCount(0);
    delete m_defaultIndexes;
    m_defaultIndexes = nullptr;
    gate.Open();
    m_gridDir[0] = 0;
    return 1;
}

GridIndexSet* GridModule::Indexes() {
    EnsureInit();
    return m_indexes.load(std::memory_order_acquire);
}

GridDataMgr* GridModule::DataMgr() {
    EnsureInit();
    return m_manager.load(std::memory_order_acquire);
}

GridDataMgr* GridModule::DefaultDataMgr() {
    EnsureInit();
    return m_defaultManager.load(std::memory_order_acquire);
}

GridOverrideSets* GridModule::Overrides() {
    EnsureInit();
    return m_overrides.load(std::memory_order_acquire);
}

const char* GridModule::LRGridDir() {
    EnsureInit();
    // This is the module's own buffer, not a copy: Reload fills it again and Uninit empties it.
    return m_gridDir;
}

// With default D and a private manager P, passing P while D is current makes P current and returns
// null. Passing null later makes D current again and returns P, so the caller gets its own object
// back.
GridDataMgr* GridModule::SwapDataMgr(GridDataMgr* manager) {
    EnsureInit();
    GridDataMgr* fallback = m_defaultManager.load(std::memory_order_acquire);
    GridDataMgr* previous = m_manager.exchange(manager ? manager : fallback, std::memory_order_acq_rel);
    return previous == fallback ? nullptr : previous;
}

GridIndexSet* GridModule::SwapIndexes(GridIndexSet* indexes) {
    EnsureInit();
    GridIndexSet* previous =
        m_indexes.exchange(indexes ? indexes : m_defaultIndexes, std::memory_order_acq_rel);
    return previous == m_defaultIndexes ? nullptr : previous;
}

int GridModule::Reload() {
    EnsureInit();
    std::lock_guard<std::mutex> one(m_reloadLock);
    GridDataMgr* old = m_defaultManager.load(std::memory_order_acquire);
    if (old == nullptr) return 0;
    // The new manager opens its files before the gate closes, so readers wait only for the swap.
    ReadGridDir();
    GridDataMgr* fresh = MakeManager();
    if (fresh == nullptr) return 0;
    // The old manager gets its place in the retired list before anything is swapped. If the list
    // cannot grow, the new manager is deleted and the old one stays the default, not retired.
    if (m_retired.Append(old) == CDynArray<GridDataMgr*>::kFailed) {
        delete fresh;
        return 0;
    }
    GridReloadGate& gate = GridManagerGate();
    gate.Close();
    m_defaultManager.store(fresh, std::memory_order_release);
    GridDataMgr* expected = old;
    // Moves the current pointer only if it still is the old default. A private manager swapped in
    // stays current, and swapping back with null then gives the new default.
    m_manager.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel);
    // Comes after the new default is stored, because callers still holding the old pointer are
    // served from it.
    old->Retire();
    gate.Open();
    return 1;
}

void GridModule::EmptyDefaultCache() {
    // Reads the pointer without EnsureInit, so a pressure event does not start the module. The
    // heap is trimmed last, once the cache has been emptied.
    if (GridDataMgr* manager = m_defaultManager.load(std::memory_order_acquire))
        manager->RemoveGrid(GridDataMgr::kAllGrids);
    GetGridDataHeap().Trim();
}

int GridModule::ApplyOverrideRecords(OverrideRecordList& records, int32_t setIndex) {
    GridOverrideSets* sets = Overrides();
    if (sets == nullptr) return 0;
    // Refused before the records are touched, so the caller's batch is still whole.
    if (setIndex < 0 && !sets->HasOwnWritableSet()) return 0;
    // The set takes the records over, so the grids they touch are noted first. A batch that fails
    // part-way has still saved the grids whose records it took (their slots are empty now), and those
    // must not be served from the cache without them.
    const uint32_t count = records.Count();
    CDynArray<uint32_t> gridOf(kTouchedGrowBy);
    if (!gridOf.SetCount(count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const OverrideRecord* record = records.GetAt(i);
        gridOf[i] = record ? record->GridId() : kNoRecordGrid;
    }
    const int result = sets->AddRecords(records, setIndex);
    CDynArray<uint32_t> touched(kTouchedGrowBy);
    // Say the records name grids 5, 7 and 5. When the batch is taken, touched becomes 5, 7; when
    // it fails after the first record, only slot 0 is empty and touched is just 5.
    for (uint32_t i = 0; i < count; ++i)
        if (gridOf[i] != kNoRecordGrid && (result || records.GetAt(i) == nullptr))
            AppendUniqueInt(touched, gridOf[i]);
    // Must follow AddRecords: a grid removed earlier could be read again by another thread and
    // cached without the new records.
    Grid_RemoveGrids(touched);
    return result;
}

GridIndexSet* GetGridIndexes() {
    return GridModule::Instance().Indexes();
}

GridDataMgr* GetGridDataMgr() {
    return GridModule::Instance().DataMgr();
}

GridDataMgr* Grid_DefaultDataMgr() {
    return GridModule::Instance().DefaultDataMgr();
}

GridOverrideSets* GetGridOverrides() {
    return GridModule::Instance().Overrides();
}

const char* Grid_GetLRGridDir() {
    return GridModule::Instance().LRGridDir();
}

GridDataMgr* Grid_SwapDataMgr(GridDataMgr* manager) {
    return GridModule::Instance().SwapDataMgr(manager);
}

GridIndexSet* Grid_SwapIndexes(GridIndexSet* indexes) {
    return GridModule::Instance().SwapIndexes(indexes);
}

int Grid_Reload() {
    return GridModule::Instance().Reload();
}

int Grid_ApplyOverrideRecords(OverrideRecordList& records, int32_t setIndex) {
    return GridModule::Instance().ApplyOverrideRecords(records, setIndex);
}

// Works on the default manager even while a private one is current, so grids cached by the private
// one stay as they are.
void Grid_RemoveGrids(const CDynArray<uint32_t>& gridIds) {
    GridDataMgr* manager = Grid_DefaultDataMgr();
    if (manager == nullptr) return;
    for (uint32_t i = 0; i < gridIds.Count(); ++i)
        manager->RemoveGrid(gridIds[i]);
}
