// The module "Trip": owner of the TripManager (every trip), the AvoidFavorStore, the mileage log and
// the page heap in which the route search keeps its per-level arrays, with the route search's fixed
// constants. The first call of an accessor starts it: the manager is made and loads the user trips,
// then the country abbreviation setting is applied to every trip; the store, the log and the heap
// follow. Its last release destroys them (the manager first, deleting every trip), and the accessors
// answer null from then on until the module is referenced anew.
//
// Dependencies, referenced in this order: DQorUtil, Config, Grid, Link, Region, Language. The map modules
// the trips read reach the trip code through the seams of TripGrid.h, TripRegions.h and
// TripStopReader.h; the start fills the first two with the Grid module's look-up and the Region
// module's tables (unless a test or a tool installed its own) and the stop empties them again.
//
// Threads: the start runs once under the module lock; an accessor reached from inside the start (the
// manager's loading asks for the manager) answers the member as it stands. After the start the
// members are read without a lock; each object has its own locking. A start never fails as a whole: a
// member whose allocation failed stays null and the start goes on with the next.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"

class AvoidFavorStore;
class CPageHeap;
class MileageLog;
class RouteGraphCache;
class TripManager;
class TripRegionModuleTables;

// The route search's constants; they come from no setting. Distances in miles.
struct SearchTuning {
    int32_t gridLimitLevel0 = 20;
    int32_t gridLimitLevel0M2M = 9;
    int32_t gridLimitMiddleLevels = 18;
    int32_t gridLimitMiddleLevelsM2M = 7;
    uint32_t shrinkRounds = 40;
    int32_t shrinkTarget = 13;
    int32_t reserved = 8000;
    double corridorAspect = 0.5;
    double nearMarginFactor = 0.25;
    double farMarginFactor = 0.4;
    uint8_t wholeCellAtLevel0 = 1;
    int32_t nearDistanceCap = 60;
    int32_t reachCap = 95;
    double reachScale = 1.0;
    double nearShare = 0.71;
    double widenFactor = 2.5;
    double unionDistance = 4.0;
};

class TripModule final : public CModule {
public:
    static constexpr size_t kSearchHeapPageBytes = 2097152;
    // Freed search pages kept committed for the next route's arrays (a route frees and makes again
    // the same arrays, level by level; without them every route pays the page faults anew).
    static constexpr size_t kSearchHeapKeptBytes = 4u << 20;
    using ManagerFactory = TripManager* (*)();

    TripModule() = default;
    ~TripModule() override;

    // The program's one Trip module.
    static TripModule& Instance();

    const char* GetName() const override { return "Trip"; }

    // Each starts the module first when needed; null when the object could not be made or the module
    // has stopped.
    TripManager* GetManager();
    AvoidFavorStore* GetAvoidFavorStore();
    MileageLog* GetMileageLog();
    CPageHeap* GetSearchHeap();
    RouteGraphCache* GetGraphCache();
    // The manager as it stands, without starting the module.
    TripManager* PeekManager() const { return m_manager.load(std::memory_order_acquire); }
    const SearchTuning& Tuning() const { return m_tuning; }

    // Tests make the manager's allocation fail with a factory answering null; null restores the plain
    // allocation.
    static void SetManagerFactory(ManagerFactory factory);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    const SearchTuning m_tuning{};
    std::atomic<TripManager*> m_manager{nullptr};
    std::atomic<AvoidFavorStore*> m_avoidStore{nullptr};
    std::atomic<MileageLog*> m_mileageLog{nullptr};
    std::atomic<CPageHeap*> m_searchHeap{nullptr};
    std::atomic<RouteGraphCache*> m_graphCache{nullptr};
    // The Region module's tables as the trip code asks for them, while installed by this module.
    std::atomic<TripRegionModuleTables*> m_regions{nullptr};
};

TripManager* Trip_GetManager();
AvoidFavorStore* Trip_GetAvoidFavorStore();
MileageLog* Trip_GetMileageLog();
// The manager when the module is started, else null; never starts it.
TripManager* Trip_PeekManager();
