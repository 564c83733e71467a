/*
 * Creates the one flow-traffic service when the module initialises and offers the Map module a
 * factory for the flow layer. Two atomics hold the same pointer: the member, read through an
 * accessor that initialises the module first, and a file-level copy that can be read without
 * starting anything. Init fills both and Uninit empties both. The two free functions at the end
 * act on one map's flow layer and on one trip, and do nothing when that target is not found.
 */
#include "traffic/TrafficModule.h"

#include <atomic>
#include <cstring>
#include <new>

#include "app/CHC/CHC.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/GeoModule.h"
#include "grid/GridModule.h"
#include "link/LinkModule.h"
#include "map/DrawerFactory.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "stopmgr/StopMgrModule.h"
#include "traffic/FlowTrafficInternal.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficFlowDrawer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

std::atomic<FlowTrafficService*> g_madeService{nullptr};

} // namespace

FlowTrafficService* Traffic_PeekService() {
    // The acquire load pairs with the release store in Init, so a thread that sees the pointer
    // also sees the constructed service.
    return g_madeService.load(std::memory_order_acquire);
}

TrafficModule::~TrafficModule() {
    // Called here because virtual calls no longer reach this class's Uninit once the base
    // destructor runs.
    ShutDownAtExit();
}

TrafficModule& TrafficModule::Instance() {
    // The modules it stands on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    CHC::Instance();
    GeoModule::Instance();
    GridModule::Instance();
    LinkModule::Instance();
    TripModule::Instance();
    StopMgrModule::Instance();
    MapModule::Instance();
    static TrafficModule module;
    return module;
}

void TrafficModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(CHC::Instance());
    AddDependency(GeoModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(TripModule::Instance());
    AddDependency(StopMgrModule::Instance());
    AddDependency(MapModule::Instance());
}

int TrafficModule::Init() {
    auto* service = new (std::nothrow) FlowTrafficService;
    m_service.store(service, std::memory_order_release);
    g_madeService.store(service, std::memory_order_release);
    MapModule::Instance().RegisterDrawerFactory(LookupDrawer, kDrawerModule);
    return service ? 1 : 0;
}

int TrafficModule::Uninit(int, int) {
    // The peeked copy is emptied first, so new peeks answer null before the deletion starts. The
    // exchange leaves null behind, and a second call then deletes null, which does nothing.
    g_madeService.store(nullptr, std::memory_order_release);
    delete m_service.exchange(nullptr, std::memory_order_acq_rel);
    return 1;
}

namespace {

class FlowDrawerFactory final : public DrawerFactory {
public:
    MapDrawer* Create() override {
        TrafficFlowDrawer* drawer = HeapNew<TrafficFlowDrawer>();
        if (drawer) drawer->AddRef();
        return drawer;
    }
};

FlowDrawerFactory& FlowFactory() {
    static FlowDrawerFactory factory;
    return factory;
}

} // namespace

DrawerFactory* TrafficModule::LookupDrawer(const char* typeName) {
    if (typeName == nullptr || std::strcmp(typeName, kFlowDrawerName) != 0) return nullptr;
    FlowFactory().AddRef();
    return &FlowFactory();
}

void FlowDropMapImages(int32_t mapId) {
    if (!MapModule::Instance().IsInitialised()) return;
    MapDrawer* drawer = nullptr;
    if (Map_GetDrawer(mapId, TrafficModule::kFlowDrawerName, &drawer) != 0 || drawer == nullptr) return;
    if (auto* flow = dynamic_cast<TrafficFlowDrawer*>(drawer)) flow->DropImages();
    if (MapView* view = drawer->GetView()) view->SetRedraw();
}

void FlowSyncRouteTimes(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    if (CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr) trip->CopySegmentTimes();
}
