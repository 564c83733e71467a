// Framing a trip on a map: its route's bounds with a margin, its only stop, or the installed region.
#include <cmath>

#include "dqorutil/StopRecord.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapModule.h"
#include "map/RouteDrawer.h"
#include "region/RegionModule.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripStop.h"

namespace {

// The margins apply to the whole size, half on each side. A box from 0 to 100 in both directions
// becomes -10..110 across and -15..115 in height.
constexpr double kWidthMargin = 1.2;
constexpr double kHeightMargin = 1.3;

CTrip* ProgramTrip(int32_t tripId) {
    TripManager* trips = Trip_PeekManager();
    return trips ? trips->GetTrip(tripId) : nullptr;
}

int32_t ProgramRegion() {
    region::RegionTables* tables = GetRegionTables();
    return tables ? tables->currentRegion.load() : 0;
}

// The rectangle grown about its centre by the factors, rounded, in any corner order.
Rect Enlarged(const Rect& r) {
    // The sums are done in double, since adding two large 32-bit edges could overflow. The
    // absolute sizes below make the result ordered even if the input corners are swapped.
    const double cx = (double(r.left) + r.right) / 2;
    const double cy = (double(r.top) + r.bottom) / 2;
    const double hw = std::fabs(double(r.right) - r.left) * kWidthMargin / 2;
    const double hh = std::fabs(double(r.bottom) - r.top) * kHeightMargin / 2;
    auto at = [](double v) {
        // Clamped before the conversion, because a double outside the 32-bit range has no valid
        // int32_t value.
        const double limit = 2147483647.0;
        return int32_t(std::lround(v > limit ? limit : v < -limit ? -limit : v));
    };
    return Rect{at(cx - hw), at(cy - hh), at(cx + hw), at(cy + hh)};
}

} // namespace

void MapControl_ZoomToRoute(MapModule& module, int32_t id, int32_t tripId,
                            const MapZoomToRouteSources* sources) {
    // Maps in 3D are left as they are, and this test comes before the map is acquired, so nothing
    // has to be released.
    if (MapControl_Is3D(module, id)) return;
    // The reference taken here is given back at the end. The branches in between run through to
    // that point, and an early return added there would leak the reference.
    MapInstance* map = MapControl_Acquire(module, id);
    if (map == nullptr) return;
    // Without sources, or with a callback left null, the trip and region come from the running
    // program's own modules.
    const MapZoomToRouteSources s = sources ? *sources : MapZoomToRouteSources{};
    CTrip* trip = s.trip ? s.trip(s.ctx, tripId) : ProgramTrip(tripId);
    const int32_t stops = trip ? trip->GetStopCount() : 0;
    TripStop* first = stops > 0 ? trip->GetStop(0) : nullptr;
    // One stop has no route to frame, so the map goes to the stop itself. A missing trip, a trip
    // without stops or a first stop that cannot be had leads to the region instead.
    if (stops == 1 && first) {
        MapControl_ZoomToStop(module, id, &first->stop);
    } else if (stops <= 1 || first == nullptr) {
        MapControl_ZoomToRegion(module, id, s.region ? s.region(s.ctx) : ProgramRegion());
    } else {
        MapDrawer* drawer = nullptr;
        MapControl_GetDrawer(module, id, RouteDrawer::kName, &drawer);
        auto* route = dynamic_cast<RouteDrawer*>(drawer);
        Rect bounds = {0, 0, 0, 0};
        // A route without width or height gives no usable frame, so the view stays where it is.
        // The same happens when the route drawer is missing or reports no bounds; there is no
        // fallback to the region here.
        if (route && route->GetTripRouteBounds(tripId, &bounds) == 0 && bounds.right != bounds.left &&
            bounds.bottom != bounds.top) {
            const Rect framed = Enlarged(bounds);
            MapControl_SetCenterAndHeading(module, id, &framed, 0.0, nullptr);
        }
    }
    map->Release();
}

void Map_ZoomToRoute(int32_t id, int32_t tripId) {
    MapControl_ZoomToRoute(MapModule::Instance(), id, tripId);
}
