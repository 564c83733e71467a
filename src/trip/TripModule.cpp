#include "trip/TripModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPageHeap.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "trip/AvoidFavorStore.h"
#include "trip/MileageLog.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripRegionModuleTables.h"
#include "trip/route/RouteGraphCache.h"

namespace {

std::atomic<TripModule::ManagerFactory> g_managerFactory{nullptr};

TripManager* MakeManager() {
    TripModule::ManagerFactory factory = g_managerFactory.load(std::memory_order_acquire);
    return factory ? factory() : HeapNew<TripManager>();
}

} // namespace

TripModule::~TripModule() {
    ShutDownAtExit();
}

TripModule& TripModule::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it. Only the first
    // call makes them: the route asks for the module tens of times a leg, and each of those modules
    // asks for its own dependencies in turn.
    static TripModule& module = []() -> TripModule& {
        DQorUtil::Instance();
        ConfigModule::Instance();
        GridModule::Instance();
        LinkModule::Instance();
        RegionModule::Instance();
        LanguageModule::Instance();
        static TripModule made;
        return made;
    }();
    return module;
}

void TripModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(LanguageModule::Instance());
}

int TripModule::Init() {
    // The trip code reaches grids and region tables through seams; the modules below fill them here,
    // before the user trips are loaded (their first-run units ask the region tables), unless a test or
    // a tool installed its own.
    Trip_InstallGridOpener(Trip_OpenThroughGridModule);
    if (const region::RegionTables* tables = GetRegionTables()) {
        TripRegionModuleTables* regions = HeapNew<TripRegionModuleTables>(*tables);
        if (regions && !Trip_InstallRegionTables(regions)) {
            HeapDelete(regions);
            regions = nullptr;
        }
        m_regions.store(regions, std::memory_order_release);
    }
    // Published before loading: the load asks for the manager (through the trips it makes).
    TripManager* manager = MakeManager();
    m_manager.store(manager, std::memory_order_release);
    if (manager) {
        manager->LoadUserTrips();
        manager->ApplyCountryAbbrevType();
    }
    m_avoidStore.store(HeapNew<AvoidFavorStore>(), std::memory_order_release);
    m_mileageLog.store(HeapNew<MileageLog>(), std::memory_order_release);
    CPageHeap* searchHeap = HeapNew<CPageHeap>(kSearchHeapPageBytes, CSyncLock::kCriticalSection, false);
    if (searchHeap) searchHeap->SetCacheLimit(kSearchHeapKeptBytes);
    m_searchHeap.store(searchHeap, std::memory_order_release);
    RouteGraphCache* graphs = HeapNew<RouteGraphCache>();
    m_graphCache.store(graphs, std::memory_order_release);
    RouteGraphCache::Install(graphs);
    return 1;
}

int TripModule::Uninit(int, int) {
    HeapDelete(m_manager.exchange(nullptr, std::memory_order_acq_rel));
    HeapDelete(m_avoidStore.exchange(nullptr, std::memory_order_acq_rel));
    // Its entries hold grid blobs: released while the Grid module still runs.
    RouteGraphCache::Install(nullptr);
    HeapDelete(m_graphCache.exchange(nullptr, std::memory_order_acq_rel));
    HeapDelete(m_searchHeap.exchange(nullptr, std::memory_order_acq_rel));
    HeapDelete(m_mileageLog.exchange(nullptr, std::memory_order_acq_rel));
    TripRegionModuleTables* regions = m_regions.exchange(nullptr, std::memory_order_acq_rel);
    Trip_RemoveRegionTables(regions);
    HeapDelete(regions);
    Trip_RemoveGridOpener(Trip_OpenThroughGridModule);
    return 1;
}

TripManager* TripModule::GetManager() {
    EnsureInit();
    return m_manager.load(std::memory_order_acquire);
}

AvoidFavorStore* TripModule::GetAvoidFavorStore() {
    EnsureInit();
    return m_avoidStore.load(std::memory_order_acquire);
}

MileageLog* TripModule::GetMileageLog() {
    EnsureInit();
    return m_mileageLog.load(std::memory_order_acquire);
}

CPageHeap* TripModule::GetSearchHeap() {
    EnsureInit();
    return m_searchHeap.load(std::memory_order_acquire);
}

RouteGraphCache* TripModule::GetGraphCache() {
    EnsureInit();
    return m_graphCache.load(std::memory_order_acquire);
}

void TripModule::SetManagerFactory(ManagerFactory factory) {
    g_managerFactory.store(factory, std::memory_order_release);
}

TripManager* Trip_GetManager() {
    return TripModule::Instance().GetManager();
}

AvoidFavorStore* Trip_GetAvoidFavorStore() {
    return TripModule::Instance().GetAvoidFavorStore();
}

MileageLog* Trip_GetMileageLog() {
    return TripModule::Instance().GetMileageLog();
}

TripManager* Trip_PeekManager() {
    return TripModule::Instance().PeekManager();
}
