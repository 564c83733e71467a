#include "guidance/GuidanceMapDrawers.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/TrafficCorridorDrawer.h"
#include "guidance/TrailDrawer.h"
#include "guidance/TurnView.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/ChevronDrawer.h"
#include "map/DrawerFactory.h"
#include "map/LaneAssistSource.h"
#include "map/LinkLabelDrawer.h"
#include "map/MapModule.h"
#include "trip/CTrip.h"
#include "trip/TripStop.h"

namespace {

ChevronPosition ToChevron(const GuidanceState& state, const PositionFix& fix) {
    ChevronPosition p;
    p.speed = fix.speed;
    p.gpsHeading = fix.course;
    p.raw = GeoPoint{fix.x, fix.y};
    p.matched = GeoPoint{fix.match.x, fix.match.y};
    p.matchedGrid = fix.match.gridId;
    p.matchedLink = fix.match.link;
    p.matchedHeading = fix.match.heading;
    p.onMatchedLink = state.IsOnMatchedLink(fix);
    return p;
}

bool StopPoint(const CTrip* trip, int32_t index, GeoPoint* out) {
    const TripStop* stop = trip ? trip->GetStop(index) : nullptr;
    if (stop == nullptr) return false;
    *out = GeoPoint{stop->stop.Longitude, stop->stop.Latitude};
    return true;
}

// The guidance objects (positions, tick, the trip and its stops) change on the UI thread, and a
// re-route frees the old trip there: the UI thread copies what the chevron needs into a scene
// (Publish, after each tick and each change of the trip), and the thread that draws the map copies
// that scene out, both under the source's own lock, which neither holds around anything else.
class GuidanceChevronSource final : public ChevronSource {
public:
    bool ReadScene(ChevronScene* out) override {
        if (out == nullptr || !Running()) return false;
        CLockGuard hold(m_lock);
        if (!m_published) return false;
        *out = m_scene;
        return true;
    }

    // UI thread.
    void Publish() {
        ChevronScene s;
        const bool made = Running() && Make(&s);
        CLockGuard hold(m_lock);
        m_published = made;
        if (made) m_scene = s;
    }

private:
    static bool Running() {
        return Guidance_GetState() != nullptr && Guidance_GetGpsManager() != nullptr && Guidance_GetNavigator() != nullptr;
    }

    static bool Make(ChevronScene* out) {
        const GuidanceState* state = Guidance_GetState();
        const GpsManager* manager = Guidance_GetGpsManager();
        const Navigator* navigator = Guidance_GetNavigator();
        if (state == nullptr || manager == nullptr || navigator == nullptr) return false;
        ChevronScene& s = *out;
        s.guidanceMode = manager->GuidanceMode();
        s.routeGuidance = manager->FollowingRoute();
        s.noFix = manager->tick.fixLost != 0;
        s.extrapolating = manager->ExtrapolationOn() != 0;
        int32_t lat = 0, lon = 0;
        s.fixValid = GPSData::Instance().GetPosition(&lat, &lon, nullptr) > 0;
        s.straightLine = state->straightLineMode != 0;
        s.headingSpeedThreshold = state->minMovingSpeed;
        s.positionCount = int32_t(state->positions.records.Count());
        if (const PositionFix* newest = state->GetLatestPosition()) s.newest = ToChevron(*state, *newest);
        else s.positionCount = 0;
        s.display = ToChevron(*state, state->cursor);
        s.hasFirstStop = StopPoint(manager->GetTrip(), 0, &s.firstStop);
        s.hasDestination = navigator->HasDestination() != 0 && StopPoint(navigator->GetTrip(), 1, &s.destination);
        return true;
    }

    CritSectionLock m_lock;
    ChevronScene m_scene; // m_lock
    bool m_published = false; // m_lock
};

GuidanceChevronSource g_chevronSource;

class ChevronFactory final : public DrawerFactory {
public:
    MapDrawer* Create() override {
        ChevronDrawer* drawer = HeapNew<ChevronDrawer>(&g_chevronSource);
        if (drawer) drawer->AddRef();
        return drawer;
    }
};

ChevronFactory g_chevronFactory;

// The street the vehicle is on, for the map's street names (which leave it unlabelled): the newest
// position of the published scene, read on the drawing thread.
bool VehicleLink(uint32_t* gridId, uint32_t* link) {
    ChevronScene scene;
    if (!g_chevronSource.ReadScene(&scene) || scene.positionCount <= 0 || scene.newest.matchedGrid < 0) return false;
    *gridId = uint32_t(scene.newest.matchedGrid);
    *link = scene.newest.matchedLink;
    return true;
}
// The junction picture reads the turn view's last published junction view, turned into the map's
// records once per published view (the same view answers the same record). The view is held with its
// record so that a rebuild on the UI thread never frees what a frame reads.
class GuidanceLaneAssistSource final : public LaneAssistSource {
public:
    std::shared_ptr<const LaneAssistJunction> ReadJunction() override {
        const TurnView* turnView = Guidance_GetTurnView();
        if (turnView == nullptr) return nullptr;
        std::shared_ptr<const JunctionView> view = turnView->GetJunctionView();
        CLockGuard hold(m_lock);
        if (view != m_view) {
            m_view = view;
            m_junction = view && view->arms.Count() > 0 ? Convert(*view) : nullptr;
        }
        return m_junction;
    }

    static std::shared_ptr<const LaneAssistJunction> Convert(const JunctionView& view) {
        auto junction = std::make_shared<LaneAssistJunction>();
        junction->grid = view.grid;
        junction->link = view.link;
        junction->debugGrid = view.debugGrid;
        junction->debugLane = view.debugLink;
        junction->approachLanes = uint8_t(view.laneCount);
        junction->approachFromLeft = view.forwards;
        for (uint32_t i = 0; i < view.arms.Count(); ++i) {
            const JunctionArm* arm = view.arms.GetAt(i);
            if (arm == nullptr) continue;
            LaneAssistBranch b;
            b.grid = arm->grid;
            b.link = arm->link;
            b.numberingLanes = arm->laneCount;
            b.lanesFed = arm->feedCount;
            b.lanesOut = arm->laneCount;
            b.numberFromLeft = arm->forwards;
            b.take = arm->onRoute;
            b.markings.assign(arm->markers.Data(), arm->markers.Data() + arm->markers.Count());
            for (uint32_t k = 0; k < arm->lanes.Count(); ++k)
                b.lanes.push_back(LaneAssistLaneEntry{arm->lanes.Data()[k].targetPosition,
                                                      arm->lanes.Data()[k].sourceLane});
            junction->branches.push_back(std::move(b));
        }
        return junction;
    }

private:
    CritSectionLock m_lock;
    std::shared_ptr<const JunctionView> m_view;           // m_lock
    std::shared_ptr<const LaneAssistJunction> m_junction; // m_lock
};

GuidanceLaneAssistSource g_laneAssistSource;

template <class T> MapDrawer* MakeDrawer() {
    T* drawer = HeapNew<T>();
    if (drawer) drawer->AddRef();
    return drawer;
}

// The traffic corridor over the alert manager's traffic events, the trail of guidance's own state.
BuiltInDrawerFactory g_trafficFactory{&MakeDrawer<TrafficCorridorDrawer>};
BuiltInDrawerFactory g_trailFactory{&MakeDrawer<TrailDrawer>};

} // namespace

ChevronSource* Guidance_GetChevronSource() {
    return &g_chevronSource;
}

void Guidance_PublishChevronScene() {
    g_chevronSource.Publish();
}

DrawerFactory* Guidance_FindDrawerFactory(const char* typeName) {
    if (typeName == nullptr) return nullptr;
    DrawerFactory* factory = nullptr;
    if (std::strcmp(typeName, ChevronDrawer::kName) == 0) factory = &g_chevronFactory;
    else if (std::strcmp(typeName, TrafficCorridorDrawer::kName) == 0) factory = &g_trafficFactory;
    else if (std::strcmp(typeName, TrailDrawer::kName) == 0) factory = &g_trailFactory;
    if (factory) factory->AddRef();
    return factory;
}

void Guidance_RegisterMapDrawers() {
    MapModule::Instance().RegisterDrawerFactory(&Guidance_FindDrawerFactory, ChevronDrawer::kModuleName);
    Map_SetVehicleLinkQuery(&VehicleLink);
    Map_SetLaneAssistSource(&g_laneAssistSource);
}

LaneAssistSource* Guidance_GetLaneAssistSource() {
    return &g_laneAssistSource;
}
