/*
 * Joins an opened data set to the trip code and snaps points to its roads. The constructor puts
 * the set's grid manager in a process-wide slot that the registered grid opener reads, so trips
 * route only over the set of a living ToolTripSet. Snapping bypasses that slot and hands the set's
 * own indexes, manager and region tables to the link search.
 */
#include "tools/dataset/ToolTripSet.h"

#include "link/NearestLink.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"
#include "trip/TripGrid.h"

namespace {

constexpr double kMicroDegrees = 1e6;

// The trip code opens grids through a plain function; the one set of the process answers it.
GridDataMgr*& Manager() {
    static GridDataMgr* manager = nullptr;
    return manager;
}

int Open(uint32_t gridId, GridRef& ref) {
    GridDataMgr* manager = Manager();
    if (manager == nullptr || !manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    // A header alone is not enough: without a blob the grid counts as not done.
    return ref.Blob() ? kGridDone : kGridNotDone;
}

int32_t ToMicro(double degrees) {
    // The cast truncates toward zero, so the half takes the value's sign: -1.2345678 gives
    // -1234568.3, hence -1234568.
    return int32_t(degrees * kMicroDegrees + (degrees < 0 ? -0.5 : 0.5));
}

} // namespace

std::vector<std::pair<uint32_t, uint16_t>> ToolRouteLinks(const CTrip& trip) {
    std::vector<std::pair<uint32_t, uint16_t>> links;
    for (int32_t i = 0; i < trip.GetLegCount(); ++i) {
        const RouteLeg* leg = trip.GetLeg(i);
        const RouteSegment* segments = nullptr;
        // A missing leg counts as zero segments and adds nothing.
        const uint32_t n = leg ? leg->GetSegments(&segments) : 0;
        for (uint32_t k = 0; k < n; ++k)
            links.emplace_back(segments[k].gridId, segments[k].link);
    }
    return links;
}

ToolTripSet::ToolTripSet(const std::string& dataFolder) : m_set(dataFolder) {
    Manager() = &m_set.Manager();
    Trip_SetGridOpener(Open);
    m_tables.Load(region::RegionSettings::FromConfigStore());
}

ToolTripSet::~ToolTripSet() {
    // Runs before the members are destroyed, so the trip code lets go of the opener while the grid
    // manager still exists.
    Trip_SetGridOpener(nullptr);
    Manager() = nullptr;
}

bool ToolTripSet::Snap(double lat, double lon, StopRecord* stop) {
    ResetStopRecord(stop);
    stop->Latitude = ToMicro(lat);
    stop->Longitude = ToMicro(lon);
    const NearestLinkSources sources{&m_set.Indexes(), &m_set.Manager(), &m_tables};
    return Link_GetNearestGridAndLinkDefault(*stop, NearestLink::kLevel0, false, 0, false, sources) ==
           NearestLink::kFound;
}
