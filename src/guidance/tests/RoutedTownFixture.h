// A sketched town with a route over it, for the tests that follow the navigator along a route: the
// real trip manager, route engine and trip swap over a map written by the map-set writer.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "testsupport/FakeClock.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/TurnCodes.h"

namespace guidancetest {

inline constexpr GpsQuality kGoodFix{kFix3D, 7, 1.5, 1.0, 1.2, {}};
inline constexpr double kMicro = 1e-6;

inline testsupport::InstalledMapSet*& Installed() {
    static testsupport::InstalledMapSet* installed = nullptr;
    return installed;
}

inline int OpenInstalled(uint32_t gridId, GridRef& ref) {
    if (!Installed()) return kGridNotDone;
    ref = Installed()->Grid(gridId);
    return ref.HasGrid() ? kGridDone : kGridNotDone;
}

// Main Street runs east from A through B to D; the route to C turns south at B. Straight on at B the
// way back runs D, E, C. X-Y lies apart, joined to nothing.
//
// BC is a class-3 road, so the turn onto it is a major maneuver.
inline testsupport::MapSketch Town() {
    testsupport::MapSketch sketch(
        R"(
        A----B----D
             |    |
             |    |
             C----E

        X----Y
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABD", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BC", {{"class", "3"}, {"name", "South Road"}});
    sketch.Way("DEC", {{"class", "6"}});
    sketch.Way("XY", {{"class", "6"}});
    return sketch;
}

class NavigatorMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool kept = [] {
            DQorUtil::Instance().AddRef();
            return true;
        }();
        (void)kept;
        m_installed = std::make_unique<testsupport::InstalledMapSet>();
        Installed() = m_installed.get();
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        m_sketch = std::make_unique<testsupport::MapSketch>(Sketch());
        m_map = std::make_unique<testsupport::SketchMapSet>(*m_sketch);
        ASSERT_EQ(m_map->Result(), testsupport::SketchResult::kOk) << m_map->Error();
        ASSERT_EQ(m_installed->Install(m_map->Build().grids), MapSetResult::kOk);
        for (const char* folder : {"save", "info", "gps"}) {
            std::filesystem::create_directories(std::filesystem::path(m_installed->Root()) / folder);
            CWideString path;
            path.AssignNarrow((std::string("\\") + folder + "\\").c_str());
            GetConfigStore()->SetUserDirectory(folder == std::string("save")   ? "LRSaveDir"
                                               : folder == std::string("info") ? "LRInfoDir"
                                                                               : "LRGPSSaveDir",
                                               path);
        }
        Grid_SwapIndexes(&m_installed->Indexes());
        Grid_SwapDataMgr(&m_installed->Manager());
        Trip_SetGridOpener(OpenInstalled);
    }
    void TearDown() override {
        if (m_started) GuidanceModule::Instance().Release();
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        Installed() = nullptr;
        m_installed.reset();
    }

    // The map the test drives on.
    virtual testsupport::MapSketch Sketch() const { return Town(); }
    void SetUser(const char* section, const char* key, int32_t value) {
        GetConfigStore()->SetInt((std::string("user\\") + section).c_str(), key, value);
    }
    void Start() {
        GuidanceModule::Instance().AddRef();
        m_started = true;
        navigator = Guidance_GetNavigator();
        state = Guidance_GetState();
        ASSERT_NE(navigator, nullptr);
        ASSERT_NE(navigator->GetTrip(), nullptr);
    }

    MapSetLinkRef Ref(const std::string& link) const {
        const std::vector<MapSetLinkRef> refs = m_map->Links(link);
        EXPECT_EQ(refs.size(), 1u) << link;
        return refs.empty() ? MapSetLinkRef{} : refs[0];
    }
    GeoPoint At(const std::string& link, double share) const {
        const GeoPoint a = m_sketch->Point(link.front());
        const GeoPoint b = m_sketch->Point(link.back());
        return {a.x + int32_t(std::lround((b.x - a.x) * share)), a.y + int32_t(std::lround((b.y - a.y) * share))};
    }
    // A stop on the sketch link (named in its way's direction) at the share of its length.
    StopRecord StopOn(const std::string& link, double share) const {
        StopRecord r;
        ResetStopRecord(&r);
        const GeoPoint p = At(link, share);
        r.Longitude = p.x;
        r.Latitude = p.y;
        const MapSetLinkRef ref = Ref(link);
        r.Grid[0] = int32_t(ref.gridId);
        r.Link[0] = int16_t(ref.link);
        r.Distance[0] = 0;
        const int32_t along = int32_t(share * 10000 + 0.5);
        r.Percent[0] = int16_t(ref.reversed ? 10000 - along : along);
        r.Direction = 3;
        return r;
    }
    // A fix matched by hand to the link, driven in the way's direction or against it.
    PositionFix MatchedFix(const std::string& link, double share, double mph, bool wayDirection = true) const {
        const GeoPoint p = At(link, share);
        PositionFix fix(p.y * kMicro, p.x * kMicro, mph, 90.0, 10101, 100000, &kGoodFix);
        const MapSetLinkRef ref = Ref(link);
        fix.match.gridId = int32_t(ref.gridId);
        fix.match.link = ref.link;
        fix.match.x = p.x;
        fix.match.y = p.y;
        const bool along = wayDirection != ref.reversed;
        fix.match.direction = along ? 1 : 0;
        fix.match.fraction = float(ref.reversed ? 1.0 - share : share);
        fix.match.heading = 90.0;
        return fix;
    }
    bool OnRoute(const std::string& link) const {
        const CTrip* trip = navigator->GetTrip();
        const MapSetLinkRef ref = Ref(link);
        for (int32_t l = 0; l < trip->GetLegCount(); ++l) {
            const RouteSegment* segments = nullptr;
            const uint32_t n = trip->GetLeg(l)->GetSegments(&segments);
            for (uint32_t i = 0; i < n; ++i)
                if (segments[i].gridId == ref.gridId && segments[i].link == ref.link) return true;
        }
        return false;
    }
    // The navigator's trip from AB to BC, routed, with its directions.
    void RouteToC() {
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.2));
        trip->AppendStop(StopOn("BC", 0.8));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute("BC"));
        ASSERT_FALSE(OnRoute("BD"));
    }
    // One fix at the point through the guidance state, matched and handed to the navigator.
    int32_t Drive(GeoPoint p, double course, double mph = 30.0) {
        return state->AddPosition(p.y * kMicro, p.x * kMicro, mph, course, 10101, 100000, &kGoodFix, true, 0);
    }
    // A new fix at the point through the GPS manager's position pipeline.
    void NewFix(GeoPoint p, double course) {
        GpsManager* manager = Guidance_GetGpsManager();
        manager->fix.position.latitude = p.y * kMicro;
        manager->fix.position.latHemisphere = 'N';
        manager->fix.position.longitude = p.x * kMicro;
        manager->fix.position.lonHemisphere = 'E';
        manager->fix.position.speed = 30.0;
        manager->fix.position.course = course;
        manager->fix.position.statusValid = 1;
        manager->fix.quality = kGoodFix;
        manager->OnNewPosition();
    }

    std::unique_ptr<testsupport::InstalledMapSet> m_installed;
    std::unique_ptr<testsupport::MapSketch> m_sketch;
    std::unique_ptr<testsupport::SketchMapSet> m_map;
    bool m_started = false;
    Navigator* navigator = nullptr;
    GuidanceState* state = nullptr;
};

} // namespace guidancetest
