// What the directions tests share: a road network drawn as a sketch (or declared link by link), written
// by the map-set writer and opened through the grid data manager and the trip's grid opener, and trips
// whose legs are the sketch's links driven in a given order, as the route calculation would leave them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripStop.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "InstalledGridOpener.h"

namespace directionstest {

constexpr uint16_t kFullLink = 10000;
// A plain speed for the link times: 30 miles an hour (thousandths of a mile per thousandth of an hour).
constexpr double kMilesPerHour = 30.0;

class DirectionsTest : public routetest::InstalledSketchTest {
protected:
    ~DirectionsTest() override {
        if (m_swapped) Grid_SwapDataMgr(nullptr);
    }

    // The sketch must outlive the test (its map set reads it).
    void Install(testsupport::MapSketch& sketch) {
        WriteSketch(sketch, routetest::SketchFiles::kWholeBuild);
        if (HasFatalFailure()) return;
        UseGrids();
    }

    // A declared network (for what the sketch's tags do not state, such as sign posts).
    void Install(const RoadNetwork& network) {
        m_build = std::make_unique<MapSetBuild>();
        ASSERT_EQ(BuildMapSetGrids(network, {}, m_build.get()), 0);
        ASSERT_EQ(m_installed.Install(*m_build), MapSetResult::kOk);
        UseGrids();
    }

    // The trip reads the grids through its opener, the link queries through the Grid module's manager.
    void UseGrids() {
        Trip_SetGridOpener(Open);
        Grid_SwapDataMgr(&m_installed.Manager());
        m_swapped = true;
    }

    // The level-0 grid link of a declared link, in the direction it was declared.
    MapSetLinkRef DeclaredLink(uint32_t link) const {
        const std::vector<MapSetLinkRef> refs = m_build->layout.LinksOf(0, link);
        EXPECT_EQ(refs.size(), 1u);
        return refs.empty() ? MapSetLinkRef{} : refs.front();
    }

    // The segments of the sketch links named in driving order ("AB", "BC", ...).
    std::vector<RouteSegment> Segments(const std::vector<std::string>& names) {
        std::vector<RouteSegment> out;
        for (const std::string& name : names) {
            const std::vector<MapSetLinkRef> refs = m_set->Links(name);
            EXPECT_FALSE(refs.empty()) << name;
            for (const MapSetLinkRef& r : refs)
                out.push_back(SegmentOf(r.gridId, r.link, !r.reversed));
        }
        return out;
    }

    RouteSegment SegmentOf(uint32_t gridId, uint16_t link, bool forward) {
        GridRef grid = m_installed.Grid(gridId);
        const LinkBaseRecord base = LinkBaseView(grid).Get(link);
        const LinkInfoRecord info = LinkInfoView(grid).Get(link);
        RouteSegment s{};
        s.gridId = gridId;
        s.link = link;
        s.linkCopy = link;
        s.forward = forward ? 1 : 0;
        s.roadClass = uint8_t(base.RoadClass());
        s.entryPosition = forward ? 0 : kFullLink;
        s.exitPosition = forward ? kFullLink : 0;
        s.firstEntryPosition = s.entryPosition;
        s.firstExitPosition = s.exitPosition;
        s.linkLength = info.length & 0x7FFFFFFF;
        s.linkTime = s.linkLength / kMilesPerHour;
        s.complete = 1;
        return s;
    }

    // A stop on the first (or last) segment's grid, shown unless told.
    static StopRecord StopOn(const RouteSegment& segment, bool shown = true) {
        StopRecord r;
        ResetStopRecord(&r);
        r.Grid[0] = int32_t(segment.gridId);
        r.Link[0] = segment.link;
        r.Distance[0] = 0;
        r.Show = shown ? 1 : 0;
        return r;
    }

    // A trip of one leg per segment list; the stops between legs are shown as `shown` says (one entry
    // per inner stop; shown when missing).
    std::unique_ptr<CTrip> MakeTrip(const std::vector<std::vector<RouteSegment>>& legs,
                                    const std::vector<bool>& shown = {}) {
        auto trip = std::make_unique<CTrip>(0);
        for (size_t j = 0; j < legs.size(); ++j) {
            if (j == 0) trip->AppendStop(StopOn(legs[j].front()));
            const bool show = j + 1 == legs.size() || j >= shown.size() || shown[j];
            trip->AppendStop(StopOn(legs[j].back(), show));
        }
        for (size_t j = 0; j < legs.size(); ++j)
            SetLeg(*trip, int32_t(j), legs[j]);
        trip->SetRouted(true);
        return trip;
    }

    static void SetLeg(CTrip& trip, int32_t j, const std::vector<RouteSegment>& segments) {
        RouteLeg* leg = HeapNew<RouteLeg>(&trip.GetStop(j)->stop, &trip.GetStop(j + 1)->stop);
        for (const RouteSegment& s : segments)
            leg->AppendSegment(s, false);
        leg->ComputeTotals(trip);
        ASSERT_EQ(trip.SetLeg(j, leg), 1);
    }

    ConfigStore& Settings() { return *GetConfigStore(); }

    std::unique_ptr<MapSetBuild> m_build;
    bool m_swapped = false;
};

inline std::u16string Text(const char16_t* text) {
    return std::u16string(text);
}

} // namespace directionstest
