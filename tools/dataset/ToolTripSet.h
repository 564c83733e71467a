// An installed data set opened for a tool that routes over it: the data set of ToolDataSet, with its
// grids handed to the trip code and the region tables loaded, so that points snap to their nearest road
// links and trips route as the program routes them.
//
// One per process, on the tool's main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dqorutil/StopRecord.h"
#include "region/RegionTables.h"
#include "tools/dataset/ToolDataSet.h"

class CTrip;

// The (grid, link) of every segment the routed trip drives, leg after leg, in driving order.
std::vector<std::pair<uint32_t, uint16_t>> ToolRouteLinks(const CTrip& trip);

class ToolTripSet {
public:
    // dataFolder: a host path as ToolDataFolder gives it.
    explicit ToolTripSet(const std::string& dataFolder);
    ~ToolTripSet();
    ToolTripSet(const ToolTripSet&) = delete;
    ToolTripSet& operator=(const ToolTripSet&) = delete;

    bool HasGrids() const { return m_set.HasGrids(); }
    ToolDataSet& DataSet() { return m_set; }
    // The nearest road links of the point as the stop's candidates; false when there is no road.
    bool Snap(double lat, double lon, StopRecord* stop);

private:
    ToolDataSet m_set;
    region::RegionTables m_tables;
};
