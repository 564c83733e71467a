// The route line over the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; see trip/tests/MonacoFixture.h): a trip routed by the route engine,
// drawn by the route drawer alone on a white surface, covers every shape point of its legs.
#include <gtest/gtest.h>

#include <string>

#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "link/NearestLink.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/RouteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"
#include "trip/tests/MonacoFixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// The display is built on the first call and lives until the program ends, so its context stays
// valid for the surfaces MakeSurface creates from it.
testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display(testsupport::PitchSigns{1, 1, "XUp_YUp"}, 0, testsupport::kTestRgb565Display,
                                                   480, 320);
    return display;
}

// The drawer looks trips up by id through FindTrip. This override answers with the one trip the
// test lends it, and with null for another id or while trip is unset.
class OneTrip : public RouteDrawer {
public:
    CTrip* trip = nullptr;
    CTrip* FindTrip(int32_t id) override { return trip && trip->Id() == id ? trip : nullptr; }
};

class RouteMonacoTest : public routetest::MonacoTest {
protected:
    // A width or height of zero or less still returns a surface object, but one on which Create
    // was not called.
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    // Lends the fixture's table and index without adding a reference here; the destructor releases
    // them.
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<RouteMonacoTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }
    // The null checks matter because a failed assertion can end the test before the sheet has been
    // built.
    ~RouteMonacoTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
};

// The stadium to Larvotto at zoom 9 (about 48 000 micro-degrees across 480 pixels).
TEST_F(RouteMonacoTest, TheLineCoversEveryLegPointWithinThreePixels) {
    CTrip trip(1);
    StopRecord from, to;
    ASSERT_TRUE(Snap(43.7276, 7.4155, &from));
    ASSERT_TRUE(Snap(43.7445, 7.4335, &to));
    trip.AppendStop(from);
    trip.AppendStop(to);
    ASSERT_EQ(trip.RunRoute(nullptr, false, false), 0);

    std::string text, bytes, error;
    // A lineWidth of 6 reaches about 3 to either side of the centre, matching the search distance
    // below. With alpha=170 the line blends with the background, so the test looks for pixels that
    // differ from white and not for the line colour.
    text = "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255\n"
           "Route lineWidth=6 lineKind=1 lineColour=0xE06020 fillColour=0xE06020 fillKind=1 alpha=170\n";
    ASSERT_TRUE(stylesheet::Compile(text, &bytes, &error)) << error;
    table = StyleTable::FromBytes("route", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), StyleScaling{});
    ASSERT_NE(table, nullptr);
    index = StyleIndex::Create(*table);

    MapView view{MapViewSettings{}};
    MapDrawSources sources;
    sources.ctx = this;
    sources.makeSurface = &MakeSurface;
    sources.globalStyle = &GlobalStyle;
    view.SetDrawSources(sources);
    // 48000 units over 480 pixels and 32000 over 320 both give 100 units a pixel. The centre lies
    // midway between the stops: (7.4155 + 7.4335) / 2 = 7.4245.
    maptest::Frame(view, 480, 320, 7424500, 43736000, 48000, 32000);
    view.EnsureSurfaces();
    MapContext* context = view.GetContext();
    ASSERT_NE(context, nullptr);
    Surface* surface = view.BackSurface();
    surface->FillRectColor(nullptr, kWhite, 0, nullptr);
    // Read back after the fill and before drawing, because a 565 pixel need not return exactly
    // 0xFFFFFF.
    uint32_t white = 0;
    surface->GetPixel(0, 0, &white);

    OneTrip drawer;
    drawer.trip = &trip;
    drawer.SetView(&view);
    drawer.SetSmoothing(false);
    drawer.LoadStyles();
    ASSERT_EQ(drawer.AddTripRoute(1, nullptr), 0);
    drawer.Draw(context);
    ASSERT_GT(drawer.FindRoute(1)->DrawnPoints(), 0u);

    int checked = 0;
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        const RoutePoint* points = nullptr;
        const uint32_t n = trip.GetLeg(l)->GetShapePoints(&points, RouteLeg::kShapePoints);
        for (uint32_t i = 0; i < n; ++i) {
            GeoPoint world = {points[i].x, points[i].y}, screen;
            view.WorldToScreen(&world, &screen, 1);
            // Skipping points within 3 pixels of the edge keeps the whole search square on the
            // surface: x from 3 to 476 reads columns 0 to 479, y from 3 to 316 reads rows 0 to
            // 319.
            if (screen.x < 3 || screen.y < 3 || screen.x >= 477 || screen.y >= 317) continue;
            bool covered = false;
            for (int32_t dy = -3; dy <= 3 && !covered; ++dy)
                for (int32_t dx = -3; dx <= 3 && !covered; ++dx) {
                    // Starting from the background value makes a read that leaves c untouched
                    // count as uncovered.
                    uint32_t c = white;
                    surface->GetPixel(screen.x + dx, screen.y + dy, &c);
                    covered = c != white;
                }
            EXPECT_TRUE(covered) << "leg " << l << " point " << i << " at " << screen.x << "," << screen.y;
            ++checked;
        }
    }
    // Off-screen points are skipped, so without this count the loop could pass having compared
    // nothing.
    EXPECT_GT(checked, 20);
    drawer.SetView(nullptr);
    view.ReleaseContext(context);
}

} // namespace
