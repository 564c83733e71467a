// A sketched road with a trip of the real trip manager routed over it by the real route engine, the
// map written by the map-set writer and read back by the program's readers; the alert manager running
// over it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alert/AlertMgr.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "grid/GridModule.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace alerttest {

// Draws a small road map, installs it as a map set and routes a trip over it, so that a test runs
// against the real grid, trip and alert modules. SetUp swaps the set's indexes and data manager
// into the grid module before the trip and alert modules start, and TearDown stops those modules
// before it takes the set away. The static pointer here is how OpenInstalled, a plain function
// without context, reaches the installed set, so it is cleared before the set is destroyed. Ref,
// At and StopOn turn names of the sketch into link references, points and stops.
inline testsupport::InstalledMapSet*& Installed() {
    static testsupport::InstalledMapSet* installed = nullptr;
    return installed;
}

inline int OpenInstalled(uint32_t gridId, GridRef& ref) {
    // No installed set and a grid that the set cannot deliver end the same way, as kGridNotDone.
    if (!Installed()) return kGridNotDone;
    ref = Installed()->Grid(gridId);
    return ref.HasGrid() ? kGridDone : kGridNotDone;
}

// Main Street runs east from A to D, 1.5 km; a side road leaves it at B to the south.
inline testsupport::MapSketch Street() {
    testsupport::MapSketch sketch(
        R"(
        A----B----C----D
             |
             E
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABCD", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BE", {{"class", "6"}});
    return sketch;
}

class RoutedSketchTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        m_installed = std::make_unique<testsupport::InstalledMapSet>();
        Installed() = m_installed.get();
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        m_sketch = std::make_unique<testsupport::MapSketch>(Sketch());
        m_map = std::make_unique<testsupport::SketchMapSet>(*m_sketch);
        // A failed ASSERT only leaves this function, and gtest still runs TearDown. m_started, set
        // last, then keeps TearDown from releasing modules that were never referenced.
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
        TripModule::Instance().AddRef();
        AlertMgrModule::Instance().AddRef();
        m_started = true;
    }
    // The map of the test: Main Street unless a test draws its own.
    virtual testsupport::MapSketch Sketch() const { return Street(); }
    void TearDown() override {
        if (m_started) {
            // The modules go first, while the grid indexes and the data manager swapped in for
            // them are still in place.
            AlertMgrModule::Instance().Release();
            TripModule::Instance().Release();
        }
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        Installed() = nullptr;
        m_installed.reset();
    }

    MapSetLinkRef Ref(const std::string& link) const {
        const std::vector<MapSetLinkRef> refs = m_map->Links(link);
        // Meant for links that lie in one piece: a link cut at cell borders has several references
        // and fails here.
        EXPECT_EQ(refs.size(), 1u) << link;
        return refs.empty() ? MapSetLinkRef{} : refs[0];
    }
    // The point at the share of the sketch link's length, moved north by metres.
    GeoPoint At(const std::string& link, double share, double northMetres = 0) const {
        const GeoPoint a = m_sketch->Point(link.front());
        const GeoPoint b = m_sketch->Point(link.back());
        // The offset is turned into coordinate units before rounding: 12 m north on the level
        // street adds 12 * 8.99928, rounded to 108.
        return {a.x + int32_t(std::lround((b.x - a.x) * share)),
                a.y + int32_t(std::lround((b.y - a.y) * share + northMetres * 8.99928))};
    }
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
        // Percent counts ten-thousandths along the stored link: a share of 0.2 gives 2000, or 8000
        // when the link is stored against the sketch's direction.
        r.Percent[0] = int16_t(ref.reversed ? 10000 - along : along);
        r.Direction = 3;
        return r;
    }
    // A trip of the manager from AB to CD, routed.
    int32_t RouteAlongMainStreet() {
        TripManager* manager = Trip_GetManager();
        // gtest's ASSERT cannot be used in a function that returns a value, so the null case is
        // left by hand with -1.
        EXPECT_NE(manager, nullptr);
        if (manager == nullptr) return -1;
        const int32_t id = manager->CreateTrip();
        CTrip* trip = manager->GetTrip(id);
        trip->ClearStops();
        // With links of 500 m the route runs from 100 m to 1400 m along the street, 1300 m in all.
        trip->AppendStop(StopOn("AB", 0.2));
        trip->AppendStop(StopOn("CD", 0.8));
        EXPECT_EQ(trip->RunRoute(nullptr, false, false), 0);
        return id;
    }

    std::unique_ptr<testsupport::InstalledMapSet> m_installed;
    std::unique_ptr<testsupport::MapSketch> m_sketch;
    std::unique_ptr<testsupport::SketchMapSet> m_map;
    bool m_started = false;
};

} // namespace alerttest
