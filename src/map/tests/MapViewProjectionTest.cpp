#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"

namespace {

using maptest::Frame;
using maptest::kMonacoX;
using maptest::kMonacoY;
using maptest::Near;

// Worked by hand: the width decides the scale (240 / 1000000), the height grows to the screen's
// aspect, twelve doublings bring 0.00024 to 0.98304, and (100000 >> 12) x 1006 = 24144, which is 23
// to the right and -24 (the shift rounds toward minus infinity) down from the centre.
TEST(MapViewProjectionTest, TheWorkedExampleAtTheOrigin) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, 0, 0, 1000000, 1000000);
    EXPECT_DOUBLE_EQ(view.Scale(), 0.00024);
    EXPECT_EQ(view.ExtentWidth(), 1000000);
    EXPECT_EQ(view.ExtentHeight(), 1333333);
    EXPECT_EQ(view.Shift(), 12);
    EXPECT_EQ(view.KX(), 1006);
    EXPECT_EQ(view.KY(), 1006);
    GeoPoint p{100000, 100000};
    view.WorldToScreen(&p, &p, 1);
    EXPECT_EQ(p.x, 143);
    EXPECT_EQ(p.y, 136);
}

// At Monaco the north-up products pass 32 bits ((7427700 >> 0) x 394 is about 2.9e9), which the
// 64-bit arithmetic carries.
TEST(MapViewProjectionTest, MonacoNorthUpAndTurnedEast) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    EXPECT_EQ(view.Shift(), 0);
    EXPECT_EQ(view.KX(), 394);
    const GeoPoint east{kMonacoX + 200, kMonacoY};
    const GeoPoint north{kMonacoX, kMonacoY + 200};
    struct Case {
        double heading;
        GeoPoint east, north;
    };
    const Case cases[] = {{0.0, {197, 160}, {120, 53}}, {90.0, {120, 84}, {13, 160}}};
    for (const Case& c : cases) {
        view.Rotate(c.heading);
        GeoPoint out[2];
        const GeoPoint in[2] = {east, north};
        view.WorldToScreen(in, out, 2);
        EXPECT_EQ(out[0].x, c.east.x) << c.heading;
        EXPECT_EQ(out[0].y, c.east.y) << c.heading;
        EXPECT_EQ(out[1].x, c.north.x) << c.heading;
        EXPECT_EQ(out[1].y, c.north.y) << c.heading;
    }
}

// Screen points to the world and back land within a pixel, north-up, turned and in 3D.
TEST(MapViewProjectionTest, ScreenPointsRoundTripWithinOnePixel) {
    struct Case {
        const char* name;
        double heading;
        double pitch;
        int32_t width;
    };
    const Case cases[] = {
        {"north-up street", 0.0, 0.0, 600}, {"north-up region", 0.0, 0.0, 2000000},
        {"turned street", 37.0, 0.0, 600},  {"turned region", 200.0, 0.0, 2000000},
        {"3D street", 0.0, 0.5, 3000},      {"3D turned", 123.0, 0.5, 3000},
    };
    for (const Case& c : cases) {
        MapView view{MapViewSettings{}};
        view.SetPerspective(c.pitch);
        Frame(view, 240, 320, kMonacoX, kMonacoY, c.width, c.width);
        view.Rotate(c.heading);
        int worst = 0;
        for (int32_t sy = 8; sy < 320; sy += 24) {
            for (int32_t sx = 4; sx < 240; sx += 20) {
                GeoPoint p{sx, sy};
                view.ScreenToWorld(&p, &p, 1);
                view.WorldToScreen(&p, &p, 1);
                worst = std::max({worst, std::abs(p.x - sx), std::abs(p.y - sy)});
            }
        }
        EXPECT_LE(worst, 1) << c.name;
    }
}

TEST(MapViewProjectionTest, HeadingsArePutIntoOneTurnFromAbove) {
    const double cases[][2] = {
        {360.0, 0.0}, {725.0, 5.0}, {-10.0, -10.0}, {359.5, 359.5}, {1e300, std::fmod(1e300, 360.0)}};
    for (const auto& c : cases) {
        MapView view{MapViewSettings{}};
        view.SetHeading(c[0]);
        EXPECT_DOUBLE_EQ(view.Heading(), c[1]) << c[0];
    }
    // A negative heading still turns the map the right way: -90 puts east below the centre.
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    view.Rotate(-90.0);
    GeoPoint east{kMonacoX + 200, kMonacoY};
    view.WorldToScreen(&east, &east, 1);
    EXPECT_EQ(east.x, 120);
    EXPECT_GT(east.y, 160);
}

TEST(MapViewProjectionTest, RotateWaitsForACentreAndGetHeadingForgetsAnUncentredOne) {
    MapView view{MapViewSettings{}};
    view.Rotate(45.0);
    EXPECT_EQ(view.Heading(), 0.0);
    view.SetHeading(30.0);
    EXPECT_EQ(view.GetHeading(), 0.0);
    Frame(view, 240, 320, 0, 0, 1000, 1000);
    view.Rotate(45.0);
    EXPECT_EQ(view.GetHeading(), 45.0);
    // Turned, the visible rectangle is the square that holds the extent in every rotation.
    const Rect& r = view.VisibleRect();
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);
}

// Changes of pitch under 5 % are ignored; from or to 0 they always apply.
TEST(MapViewProjectionTest, SmallPitchChangesAreIgnored) {
    struct Case {
        double from, to, kept;
    };
    const Case cases[] = {
        {0.50, 0.52, 0.50}, {0.50, 0.53, 0.53}, {0.0, 0.01, 0.01}, {0.50, 0.0, 0.0}, {0.52, 0.50, 0.52}};
    for (const Case& c : cases) {
        MapView view{MapViewSettings{}};
        Frame(view, 240, 320, 0, 0, 1000, 1000);
        view.SetPerspective(c.from);
        view.FullDrawDone(10);
        view.SetPerspective(c.to);
        EXPECT_DOUBLE_EQ(view.Pitch(), c.kept) << c.from << " -> " << c.to;
        EXPECT_EQ(view.Redraw(), c.kept != c.from) << c.from << " -> " << c.to;
    }
}

TEST(MapViewProjectionTest, ExtentsStayBetweenTheSmallestExtentAndTheWorld) {
    MapView view{MapViewSettings{}};
    view.SetScreenRect(maptest::Screen(240, 320), false);
    // A width of 400 shows 500; the height is fitted to the screen from there.
    view.SetExtent(maptest::Around(0, 0, 400, 300));
    EXPECT_EQ(view.RequestedWidth(), 500);
    EXPECT_EQ(view.RequestedHeight(), 500);
    EXPECT_EQ(view.ExtentWidth(), 500);
    // The whole world centred at 170 degrees east moves back to longitude 0.
    view.SetExtent(maptest::Around(170000000, 0, 360000000, 180000000));
    EXPECT_EQ(view.Center().x, 0);
    EXPECT_EQ(view.Center().y, 0);
    EXPECT_LE(view.ExtentWidth(), 360000000);
    EXPECT_LE(view.ExtentHeight(), 180000000);
    // A corner order of its own makes no difference.
    view.SetExtent(Rect{1000, 2000, -1000, -2000});
    EXPECT_EQ(view.Center().x, 0);
    EXPECT_EQ(view.RequestedWidth(), 2000);
    EXPECT_EQ(view.RequestedHeight(), 4000);
}

TEST(MapViewProjectionTest, AnEmptyOrUnchangedScreenIsIgnored) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, 0, 0, 1000, 1000);
    view.FullDrawDone(5);
    view.SetScreenRect(Rect{10, 10, 10, 400}, true);
    view.SetScreenRect(Rect{10, 10, 250, 330}, false);
    EXPECT_FALSE(view.Redraw());
    EXPECT_EQ(view.ScreenOrigin().x, 0);
    view.SetScreenRect(Rect{10, 20, 250, 340}, true);
    EXPECT_TRUE(view.Redraw());
    EXPECT_EQ(view.ScreenOrigin().x, 10);
    EXPECT_EQ(view.ScreenOrigin().y, 20);
    EXPECT_EQ(view.ScreenRect().right, 240);
    EXPECT_EQ(view.PreviousScreenRect().bottom, 320);
}

// A 3D view of Monaco and the view-space depth of the points that the near-plane tests use.
class MapView3DTest : public testing::Test {
protected:
    void SetUp() override {
        view.SetPerspective(0.5);
        Frame(view, 240, 320, kMonacoX, kMonacoY, 3000, 3000);
        hh = view.Get3DParams().halfHeight;
    }
    // A point dy micro-degrees north of the centre.
    GeoPoint North(int64_t dy, int32_t dx = 0) const { return {kMonacoX + dx, int32_t(kMonacoY + dy)}; }
    int64_t Depth(GeoPoint p) const {
        GeoPoint v;
        view.WorldToView3D(&p, &v, 1);
        return v.y;
    }
    // The world point where the segment from a (in front) to b (behind) meets the near plane.
    GeoPoint OnNearPlane(GeoPoint a, GeoPoint b) const {
        const double near = double(view.Get3DParams().nearPlane);
        const double f = (Depth(a) - near) / double(Depth(a) - Depth(b));
        return {int32_t(std::lround(a.x + f * (b.x - a.x))), int32_t(std::lround(a.y + f * (b.y - a.y)))};
    }
    GeoPoint Screen(GeoPoint world) const {
        view.WorldToScreen3D(&world, &world, 1, false);
        return world;
    }

    MapView view{MapViewSettings{}};
    int64_t hh = 0;
};

TEST_F(MapView3DTest, TheExtentSpansTheScreenFromBottomToTop) {
    const MapView::Params3D& p = view.Get3DParams();
    EXPECT_GT(p.nearPlane, 0);
    EXPECT_NEAR(Screen(North(-hh)).y, 320, 1);
    EXPECT_NEAR(Screen(North(hh)).y, 0, 1);
    EXPECT_EQ(Screen(North(0)).x, 120);
}

TEST_F(MapView3DTest, AHiddenMiddlePointTakesTheCrossingOfTheSegmentEnteringIt) {
    const GeoPoint a = North(0, -500);
    const GeoPoint behind = North(-6 * hh);
    const GeoPoint c = North(0, 500);
    ASSERT_LT(Depth(behind), view.Get3DParams().nearPlane);
    GeoPoint line[3] = {a, behind, c};
    EXPECT_EQ(view.WorldToScreen3D(line, line, 3, false), 3u);
    EXPECT_TRUE(Near(line[1], Screen(OnNearPlane(a, behind)), 2)) << line[1].x << "," << line[1].y;
    EXPECT_TRUE(Near(line[2], Screen(c), 0));

    // A run of hidden points collapses onto the crossing and the marker, which the next point in front
    // replaces by the crossing of its own segment.
    GeoPoint run[4] = {a, behind, North(-7 * hh), c};
    view.WorldToScreen3D(run, run, 4, false);
    EXPECT_TRUE(Near(run[1], Screen(OnNearPlane(a, behind)), 2));
    EXPECT_TRUE(Near(run[2], Screen(OnNearPlane(c, North(-7 * hh))), 2));

    // Nothing in front: every point is the marker, in pixels and in 1/64 pixel.
    GeoPoint hidden[2] = {behind, North(-7 * hh)};
    GeoPoint sub[2] = {behind, North(-7 * hh)};
    view.WorldToScreen3D(hidden, hidden, 2, false);
    view.WorldToScreenSubpixel(sub, sub, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Near(hidden[i], {MapView::kBehindEye, MapView::kBehindEye}, 0));
        EXPECT_TRUE(Near(sub[i], {MapView::kBehindEyeSubpixel, MapView::kBehindEyeSubpixel}, 0));
    }
}

TEST_F(MapView3DTest, ARingWhoseFirstPointIsHiddenTakesTheCrossingFromTheLastPoint) {
    const GeoPoint behind = North(-6 * hh);
    const GeoPoint behind2 = North(-6 * hh, 300);
    const GeoPoint b = North(0, 500);
    const GeoPoint last = North(0, -500);
    // Points 0 and 1 hidden: point 2 gives point 1 its crossing, the last point gives point 0 its own.
    GeoPoint ring[4] = {behind, behind2, b, last};
    view.WorldToScreen3D(ring, ring, 4, true);
    EXPECT_TRUE(Near(ring[0], Screen(OnNearPlane(last, behind)), 2)) << ring[0].x << "," << ring[0].y;
    EXPECT_TRUE(Near(ring[1], Screen(OnNearPlane(b, behind2)), 2));
    GeoPoint open[4] = {behind, behind2, b, last};
    view.WorldToScreen3D(open, open, 4, false);
    EXPECT_TRUE(Near(open[0], {MapView::kBehindEye, MapView::kBehindEye}, 0))
        << "an open line keeps the marker";
    // With point 1 in front the first point already has the crossing of the segment leaving it.
    GeoPoint single[3] = {behind, b, last};
    view.WorldToScreen3D(single, single, 3, true);
    EXPECT_TRUE(Near(single[0], Screen(OnNearPlane(b, behind)), 2));
    // A ring whose last point is hidden: the crossing of the segment entering it stands there already.
    GeoPoint tail[3] = {b, last, behind};
    view.WorldToScreen3D(tail, tail, 3, true);
    EXPECT_TRUE(Near(tail[2], Screen(OnNearPlane(last, behind)), 2));
    // Two hidden at the end: the marker at the end is replaced by the crossing from the first point.
    GeoPoint tail2[4] = {b, last, behind, behind2};
    view.WorldToScreen3D(tail2, tail2, 4, true);
    EXPECT_TRUE(Near(tail2[3], Screen(OnNearPlane(b, behind2)), 2));
}

TEST_F(MapView3DTest, SubpixelAndRaisedPointsAgreeWithThePixelTransform) {
    const GeoPoint points[] = {North(0), North(hh / 2, 300), North(-hh / 2, -700)};
    for (const GeoPoint& p : points) {
        GeoPoint px = p;
        GeoPoint sub = p;
        view.WorldToScreen3D(&px, &px, 1, false);
        view.WorldToScreenSubpixel(&sub, &sub, 1);
        EXPECT_NEAR(sub.x, px.x * 64, 64 + 32);
        EXPECT_NEAR(sub.y, px.y * 64, 64 + 32);
        GeoPoint raised;
        view.ProjectRaisedPoint3D(p, &raised, 0);
        EXPECT_TRUE(Near(raised, px, 1));
        view.ProjectRaisedPoint3D(p, &raised, 100);
        EXPECT_LT(raised.y, px.y) << "a raised point is drawn higher";
    }
    GeoPoint raised;
    view.ProjectRaisedPoint3D(North(-6 * hh), &raised, 100);
    EXPECT_TRUE(Near(raised, {MapView::kBehindEye, MapView::kBehindEye}, 0));
}

TEST_F(MapView3DTest, EyeDistanceEstimates) {
    const int32_t e = int32_t(view.Get3DParams().eyeDistance);
    struct Case {
        int32_t a, b, c, want;
    };
    // The larger leg plus half the smaller one's square over it: 400 + (90000 / 400 >> 1) = 512 for
    // (300, 400), then the same with the height difference: 512 + (10000 / 512 >> 1) = 521. With the
    // larger leg negative the half rounds toward minus infinity: -400 + (-225 >> 1) = -513.
    const Case cases[] = {{0, 0, e - 50, 50}, {300, 400, e, 512},       {-300, 0, e, 300},
                          {0, 0, e + 70, 70}, {300, 400, e - 100, 521}, {-400, 300, e, 513}};
    for (const Case& c : cases)
        EXPECT_EQ(view.ApproxEyeDistance(c.a, c.b, c.c), c.want) << c.a << "," << c.b << "," << c.c - e;
}

TEST(MapViewProjectionTest, TheClippedFilterKeepsPointsOnTheEdgeAndWritesNothingWithoutThem) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    const Rect& r = view.VisibleRect();
    const GeoPoint outside[] = {{r.left - 1, r.top}, {r.right + 1, r.bottom}, {r.left, r.bottom + 1}};
    GeoPoint out[3] = {{-7, -7}, {-7, -7}, {-7, -7}};
    EXPECT_EQ(view.WorldToScreenClipped(outside, 3, out, true), 0u);
    EXPECT_EQ(out[0].x, -7);
    const GeoPoint mixed[] = {{r.left - 1, r.top}, {r.left, r.top}, {r.right, r.bottom}};
    EXPECT_EQ(view.WorldToScreenClipped(mixed, 3, out, true), 2u);
    GeoPoint corner = mixed[1];
    view.WorldToScreen(&corner, &corner, 1);
    EXPECT_TRUE(Near(out[0], corner, 0));
    EXPECT_EQ(view.WorldToScreenClipped(outside, 3, out, false), 3u) << "without the filter every point";
}

// A clipper standing in for the graphics engine's: it pulls every end point onto the rectangle, and
// counts the segments it was given.
int g_segments = 0;
int PullInside(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect& r) {
    ++g_segments;
    for (int32_t* v : {x0, x1})
        *v = std::clamp(*v, r.left, r.right);
    for (int32_t* v : {y0, y1})
        *v = std::clamp(*v, r.top, r.bottom);
    return 1;
}
void KeepInsideRing(const GeoPoint* ring, uint32_t n, CDynArray<GeoPoint>& out, const Rect& r) {
    out.SetCount(0);
    for (uint32_t i = 0; i < n; ++i)
        out.Append(GeoPoint{std::clamp(ring[i].x, r.left, r.right), std::clamp(ring[i].y, r.top, r.bottom)});
}

TEST(MapViewProjectionTest, PolylinesAndPolygonsGoThroughTheInstalledClippers) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    const GeoPoint line[] = {{kMonacoX, kMonacoY}, {kMonacoX + 100000, kMonacoY}, {kMonacoX, kMonacoY + 100}};
    GeoPoint out[3];
    EXPECT_EQ(view.ProjectPolyline(line, 3, out), 3u);
    EXPECT_GT(out[1].x, 240 + 127) << "no clipper: the projection as it is";

    MapClippers clippers;
    clippers.segment = PullInside;
    clippers.polygon = KeepInsideRing;
    MapView_SetClippers(&clippers);
    g_segments = 0;
    EXPECT_EQ(view.ProjectPolyline(line, 3, out), 3u);
    EXPECT_EQ(g_segments, 2);
    // The far end was pulled onto the widened screen, and the second segment started from there.
    EXPECT_EQ(out[1].x, 240 + 127);

    CDynArray<GeoPoint> ring;
    for (const GeoPoint& p : line)
        ring.Append(p);
    CDynArray<GeoPoint> projected;
    EXPECT_EQ(view.ProjectPolygon(ring, projected, true), 3u);
    EXPECT_LE(projected[1].x, 240 + 120) << "clipped to the visible rectangle first";
    EXPECT_EQ(view.ProjectPolygon(ring, projected, false), 3u);
    EXPECT_GT(projected[1].x, 240 + 127);
    view.SetPerspective(0.5);
    EXPECT_EQ(view.ProjectPolygon(ring, projected, false), 3u);
    EXPECT_LE(projected[1].x, 240) << "in 3D the ring is clipped to the screen";
    MapView_SetClippers(nullptr);
}

// Views and points anywhere, at any zoom, heading and pitch: every transform gives a defined result
// (the sanitizer build checks every operation), and a north-up view keeps its centre at the screen's.
TEST(MapViewProjectionTest, RandomViewsAndPointsGiveDefinedResults) {
    std::mt19937 random(20240917);
    std::uniform_int_distribution<int32_t> lon(-180000000, 180000000);
    std::uniform_int_distribution<int32_t> lat(-90000000, 90000000);
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    std::uniform_int_distribution<int32_t> size(1, 4000);
    std::uniform_int_distribution<int32_t> extent(0, 400000000);
    std::uniform_real_distribution<double> turn(-1000.0, 1000.0);
    const double pitches[] = {0.0, 0.0011, 0.01, 0.5, 3.0, 1e9, std::numeric_limits<double>::infinity(),
                              -1.0};
    const double headings[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 1e300};
    for (int v = 0; v < 400; ++v) {
        MapViewSettings settings;
        settings.minProjDiff = v % 5 == 0 ? 1 : 500;
        MapView view(settings);
        const double pitch = pitches[v % 8];
        view.SetPerspective(pitch);
        Frame(view, size(random), size(random), lon(random), lat(random), extent(random), extent(random));
        const GeoPoint centre = view.Center();
        if (pitch <= MapView::kPitch3D) {
            GeoPoint c = centre;
            view.WorldToScreen(&c, &c, 1);
            EXPECT_LE(std::abs(c.x - view.ScreenRect().right / 2), 1);
            EXPECT_LE(std::abs(c.y - view.ScreenRect().bottom / 2), 1);
        }
        view.Rotate(v % 7 == 0 ? headings[v % 3] : turn(random));
        std::vector<GeoPoint> points(16);
        for (GeoPoint& p : points)
            p = v % 2 ? GeoPoint{lon(random), lat(random)} : GeoPoint{any(random), any(random)};
        std::vector<GeoPoint> out(points.size());
        const uint32_t n = uint32_t(points.size());
        view.WorldToScreen(points.data(), out.data(), n);
        view.WorldToScreen2D(points.data(), out.data(), n);
        view.WorldToScreen3D(points.data(), out.data(), n, true);
        view.WorldToScreenSubpixel(points.data(), out.data(), n);
        view.WorldToScreenClipped(points.data(), n, out.data(), true);
        view.ProjectPolyline(points.data(), n, out.data());
        view.WorldToView3D(points.data(), out.data(), n);
        view.ScreenToWorld(points.data(), out.data(), n);
        view.ProjectRaisedPoint3D(points[0], &out[0], any(random));
        view.ApproxEyeDistance(any(random), any(random), any(random));
        CDynArray<GeoPoint> ring, projected;
        for (const GeoPoint& p : points)
            ring.Append(p);
        view.ProjectPolygon(ring, projected, true);
    }
}

} // namespace
