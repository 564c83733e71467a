// The module "Grid": owner of the grid store's shared objects. Its Init reads the grid folder
// (Directories\LRGridDir) and makes the index set, the grid data manager with its data files, and the
// override sets (through the installed factory); the schema is a constant object and the grid data
// heap a process-wide page heap (GridPageHeap.h). The accessors bring the module up on first use.
//
// Current and default objects: a subsystem with grids of its own (received in messages) makes a
// private manager and index set and swaps them in as current for a while; swapping back with null
// restores the defaults. Grid_Reload replaces the default manager after the data changed.
//
// Reload safety: GetGridHeader runs inside the managers' gate (GridReloadGate.h); Grid_Reload closes
// the gate, so no thread is inside when the old manager is retired. A retired manager is not deleted
// until the module shuts down: a caller still holding its pointer gets the new default's grids.
//
// Threads: the accessors read atomic pointers; Init and Uninit run under the module lock, reloads one
// at a time under a lock of their own. Event 36 (memory pressure) empties the default manager's cache
// on the sending thread.
//
// Failure: without the settings store or the folder setting, the fatal message "Unable to locate grid
// directory " and nothing is made (the accessors answer null).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CModule.h"

class GridDataMgr;
class GridIndexSet;
class GridOverrideSets;
class OverrideRecordList;
class GridPressureListener;

class GridModule final : public CModule {
public:
    static constexpr uint32_t kDirectoryBytes = 260;

    GridModule() = default;
    ~GridModule() override;

    static GridModule& Instance();

    const char* GetName() const override { return "Grid"; }

    GridIndexSet* Indexes();
    GridDataMgr* DataMgr();
    GridDataMgr* DefaultDataMgr();
    GridOverrideSets* Overrides();
    // The grid folder with its trailing separator; empty when the module could not find it.
    const char* LRGridDir();

    GridDataMgr* SwapDataMgr(GridDataMgr* manager);
    GridIndexSet* SwapIndexes(GridIndexSet* indexes);
    // 1 when a new default manager is in place.
    int Reload();
    int ApplyOverrideRecords(OverrideRecordList& records, int32_t setIndex);
    void EmptyDefaultCache();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    bool ReadGridDir();
    GridDataMgr* MakeManager();

    char m_gridDir[kDirectoryBytes] = {};
    std::atomic<GridIndexSet*> m_indexes{nullptr};
    GridIndexSet* m_defaultIndexes = nullptr;
    std::atomic<GridDataMgr*> m_manager{nullptr};
    std::atomic<GridDataMgr*> m_defaultManager{nullptr};
    std::atomic<GridOverrideSets*> m_overrides{nullptr};
    GridPressureListener* m_pressure = nullptr;
    // Managers replaced by Grid_Reload, deleted at Uninit.
    CDynArray<GridDataMgr*> m_retired;
    std::mutex m_reloadLock;
};

GridIndexSet* GetGridIndexes();
GridDataMgr* GetGridDataMgr();
GridDataMgr* Grid_DefaultDataMgr();
GridOverrideSets* GetGridOverrides();
const char* Grid_GetLRGridDir();
// The previous current object when it was not the default, else null.
GridDataMgr* Grid_SwapDataMgr(GridDataMgr* manager);
GridIndexSet* Grid_SwapIndexes(GridIndexSet* indexes);
int Grid_Reload();
// Hands the batch to an override set and, when it was taken, drops every grid it touches from the
// default cache. 0 without override sets, or with a negative index and no own writable set.
int Grid_ApplyOverrideRecords(OverrideRecordList& records, int32_t setIndex);
// Removes each grid from the default manager's cache.
void Grid_RemoveGrids(const CDynArray<uint32_t>& gridIds);
