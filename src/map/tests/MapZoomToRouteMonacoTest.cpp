// Framing a routed trip over the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0; see trip/tests/MonacoFixture.h): the stadium to Larvotto,
// routed by the route engine, held by a map's route drawer and framed through the control function.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dqorutil/CHeap.h"
#include "link/NearestLink.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteDrawer.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"
#include "trip/tests/MonacoFixture.h"

namespace {

// Config section the map instance is created with. The test spells out its "Route" subsection when
// it sets "Order", so both strings must change together.
constexpr const char* kSection = "user\\ZoomRouteMap";

// Looks trips up through one static pointer, because MakeDrawer builds the drawer without access
// to the test's locals. The pointer doesn't own the trip, and an id other than the trip's own
// yields null.
class OneTrip final : public RouteDrawer {
public:
    CTrip* FindTrip(int32_t id) override { return s_trip && s_trip->Id() == id ? s_trip : nullptr; }
    static inline CTrip* s_trip = nullptr;
};

// A null type gives a plain MapDrawer, any other a OneTrip. The reference added here goes to the
// caller; a failed allocation is returned as null.
MapDrawer* MakeDrawer(void*, const char* type, const char*) {
    MapDrawer* d = type ? HeapNew<OneTrip>() : HeapNew<MapDrawer>();
    if (d) d->AddRef();
    return d;
}

class MapZoomToRouteMonacoTest : public routetest::MonacoTest {
protected:
    // A failed ASSERT leaves the test body early and destroys the trip, so the static pointer is
    // cleared here too.
    ~MapZoomToRouteMonacoTest() override { OneTrip::s_trip = nullptr; }
};

TEST_F(MapZoomToRouteMonacoTest, TheRouteIsFramedWithItsMarginNorthUp) {
    // The trip goes before the map module, whose release may end the trip module it routed with.
    auto owned = std::make_unique<CTrip>(1);
    CTrip& trip = *owned;
    StopRecord from, to;
    ASSERT_TRUE(Snap(43.7276, 7.4155, &from));
    ASSERT_TRUE(Snap(43.7445, 7.4335, &to));
    trip.AppendStop(from);
    trip.AppendStop(to);
    ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0);
    OneTrip::s_trip = &trip;

    MapModuleSources moduleSources;
    moduleSources.polygons.registry = &s_set->Registry();
    moduleSources.polygons.indexes = &s_set->Indexes();
    moduleSources.loadStyle = [](const char*) -> StyleTable* { return nullptr; };
    moduleSources.displayScale = [](int32_t*, int32_t*) { return false; };
    MapModule module(moduleSources);
    module.AddRef();
    GetConfigStore()->SetInt("user\\ZoomRouteMap\\Route", "Order", 1);
    MapInstanceSources sources;
    sources.draw.makeDrawer = &MakeDrawer;
    sources.draw.makeSurface = [](void*, int32_t, int32_t) -> Surface* { return nullptr; };
    sources.regionType = 0;
    sources.hasCurrentTrip = [] { return 0; };
    const int id = MapControl_Create(module, kSection, &sources);
    ASSERT_GT(id, 0);
    MapInstance* map = MapControl_Acquire(module, id);
    ASSERT_NE(map, nullptr);
    map->Resize(480, 320);
    // Turned away from north first, so the heading of 0 checked below must come from the zoom.
    MapControl_SetHeading(module, id, 30.0);
    ASSERT_EQ(MapControl_AddTripRoute(module, id, 1, nullptr), 0);
    MapDrawer* drawer = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(module, id, "Route", &drawer), 0);
    Rect bounds = {};
    // The cast relies on MakeDrawer returning a OneTrip for every non-null type.
    ASSERT_EQ(static_cast<RouteDrawer*>(drawer)->GetTripRouteBounds(1, &bounds), 0);

    MapZoomToRouteSources routes;
    routes.trip = [](void*, int32_t tripId) { return tripId == 1 ? OneTrip::s_trip : nullptr; };
    MapControl_ZoomToRoute(module, id, 1, &routes);

    MapView& view = *map->View();
    // Widened to double before subtracting, so the spans can't overflow int32_t.
    const double w = double(bounds.right) - bounds.left, h = double(bounds.bottom) - bounds.top;
    EXPECT_GT(w, 10000) << "the route spans the principality";
    // With the centre unchanged, a factor of 1.2 leaves a tenth of the width on either side: 20000
    // becomes 24000, 2000 each. The height's 1.3 leaves 0.15 each.
    EXPECT_NEAR(view.RequestedWidth(), 1.2 * w, 1.0);
    EXPECT_NEAR(view.RequestedHeight(), 1.3 * h, 1.0);
    EXPECT_NEAR(view.Center().x, (double(bounds.left) + bounds.right) / 2, 1.0);
    EXPECT_NEAR(view.Center().y, (double(bounds.top) + bounds.bottom) / 2, 1.0);
    EXPECT_EQ(view.Heading(), 0.0);
    // Every point of the route lies on the screen.
    int outside = 0, points = 0;
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        const RoutePoint* p = nullptr;
        const uint32_t n = trip.GetLeg(l)->GetShapePoints(&p, RouteLeg::kShapePoints);
        for (uint32_t i = 0; i < n; ++i, ++points) {
            GeoPoint world = {p[i].x, p[i].y}, screen = {};
            view.WorldToScreen(&world, &screen, 1);
            // Adds 1 for a point off the 480 by 320 screen set by Resize; x = 479 is inside, 480
            // outside.
            outside += screen.x < 0 || screen.y < 0 || screen.x >= 480 || screen.y >= 320;
        }
    }
    // Without enough points, the zero count below would prove nothing.
    EXPECT_GT(points, 20);
    EXPECT_EQ(outside, 0);

    // Gives back the reference from MapControl_Acquire before the map is destroyed. The static
    // pointer is then cleared before its trip is freed, and the module goes last.
    map->Release();
    EXPECT_EQ(MapControl_Destroy(module, id), 0);
    OneTrip::s_trip = nullptr;
    owned.reset();
    module.Release();
}

} // namespace
