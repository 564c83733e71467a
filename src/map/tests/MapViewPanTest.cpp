// Moving a view without changing its scale: step pans in every direction on a north-up and a turned
// view, drags that keep the world point under the finger, the drawn image shifted instead of redrawn
// during a slow drag, and throws glided frame by frame on a fake clock.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DisplaySurface.h"
#include "grid/GridIndex.h"
#include "map/MapDrawer.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/FakeClock.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

using maptest::Frame;
using maptest::kMonacoX;
using maptest::kMonacoY;

// On the equator a square screen fits a square extent exactly: 200 px show 20000 micro-degrees.
constexpr int32_t kSide = 200;
// At 200 px for 20000 micro-degrees a pixel is 100 micro-degrees, so the offsets and tolerances in
// these tests convert between the two by eye.
constexpr int32_t kExtent = 20000;

// A smallest extent of 1 lets small extents and bounds pass unwidened. With 500, for example, a
// region 100 wide is widened to 500.
MapViewSettings Settings() {
    MapViewSettings s;
    s.minProjDiff = 1;
    return s;
}

// Reads the world point under a screen point with the view as it stands, so a value kept from
// before a move can be compared with a new call after it.
GeoPoint WorldAt(MapView& view, GeoPoint screen) {
    GeoPoint world = {0, 0};
    view.ScreenToWorld(&screen, &world, 1);
    return world;
}

// Each expected offset is the fraction times 20000: 0.25 gives 5000, and the "twice" flags double
// it to 10000 while north is up. On a turned view they count once, so twice forward at 0.5 is
// 10000 rather than 20000. At heading 30, forward splits into 5000 x sin 30 = 2500 and 5000 x cos
// 30 = 4330. Forward by 0.8 of a unit truncates to 0, while north by 0.5 rounds up to 1.
TEST(MapViewPanTest, StepPansMoveByTheFractionOfTheFittedExtent) {
    const struct {
        const char* what;
        uint32_t flags;
        double heading, fraction;
        int32_t dx, dy;
    } cases[] = {
        {"east wins over west", kMapPanWest | kMapPanEast, 0, 0.25, 5000, 0},
        {"north wins over south", kMapPanNorth | kMapPanSouth, 0, 0.25, 0, 5000},
        {"west", kMapPanWest, 0, 0.25, -5000, 0},
        {"south", kMapPanSouth, 0, 0.25, 0, -5000},
        {"north-east at once", kMapPanNorth | kMapPanEast, 0, 0.1, 2000, 2000},
        {"forward, north up", kMapPanForward, 0, 0.25, 0, 5000},
        {"twice forward at a half: a whole height", kMapPanForward2, 0, 0.5, 0, 20000},
        {"backward", kMapPanBackward, 0, 0.25, 0, -5000},
        {"twice backward", kMapPanBackward2, 0, 0.25, 0, -10000},
        {"right of the heading", kMapPanRight, 0, 0.25, 5000, 0},
        {"twice right", kMapPanRight2, 0, 0.25, 10000, 0},
        {"left", kMapPanLeft, 0, 0.25, -5000, 0},
        {"twice left", kMapPanLeft2, 0, 0.25, -10000, 0},
        {"forward counts before backward", kMapPanForward | kMapPanBackward, 0, 0.25, 0, 5000},
        {"twice forward counts before backward", kMapPanForward2 | kMapPanBackward, 0, 0.25, 0, 10000},
        {"right counts before left", kMapPanRight | kMapPanLeft2, 0, 0.25, 5000, 0},
        {"forward truncates north up", kMapPanForward, 0, 0.00004, 0, 0},
        {"north rounds", kMapPanNorth, 0, 0.000025, 0, 1},
        {"turned 90: twice forward at a half is half a height, east", kMapPanForward2, 90, 0.5, 10000, 0},
        {"turned 90: backward is west", kMapPanBackward, 90, 0.25, -5000, 0},
        {"turned 90: right is south", kMapPanRight, 90, 0.25, 0, -5000},
        {"turned 90: twice left is north, once", kMapPanLeft2, 90, 0.25, 0, 5000},
        {"turned 90: north stays north", kMapPanNorth, 90, 0.25, 0, 5000},
        {"turned 30: forward", kMapPanForward, 30, 0.25, 2500, 4330},
        {"nothing", 0, 0, 0.25, 0, 0},
        {"a negative fraction turns round", kMapPanEast, 0, -0.25, -5000, 0},
    };
    for (const auto& c : cases) {
        // A new view per case keeps the pans from adding up, so the centre can be compared
        // directly with the offset from (0, 0).
        MapView view(Settings());
        Frame(view, kSide, kSide, 0, 0, kExtent, kExtent);
        // The offsets in the table hold only if the fitted extent is exactly the requested one;
        // any widening to the screen's aspect would scale them all.
        ASSERT_EQ(view.ExtentWidth(), kExtent);
        ASSERT_EQ(view.ExtentHeight(), kExtent);
        view.SetHeading(c.heading);
        // The result is 1 even when nothing moves, as with no flags or an offset truncated to 0.
        // It says the request was usable, not that the centre changed.
        EXPECT_EQ(view.PanByFraction(c.flags, c.fraction), 1) << c.what;
        EXPECT_EQ(view.Center().x, c.dx) << c.what;
        EXPECT_EQ(view.Center().y, c.dy) << c.what;
        EXPECT_EQ(view.RequestedWidth(), kExtent) << c.what;
        EXPECT_EQ(view.VisibleRect().left < c.dx && c.dx < view.VisibleRect().right, true) << c.what;
    }
}

TEST(MapViewPanTest, PansStayInsideTheWorldAndRefuseWhatTheyCannotUse) {
    MapView view(Settings());
    EXPECT_EQ(view.PanByFraction(kMapPanEast, 0.5), 0) << "before an extent";
    EXPECT_FALSE(view.ExtentSet());

    // The centre starts 20000 short of the east edge and can go only to 10000 short of it, half an
    // extent. The huge fraction, 1e12 x 20000 = 2e16, is far outside 32 bits, so it has to be
    // limited before it is narrowed; the repeats show that a view held at the edge stays put.
    Frame(view, kSide, kSide, MapView::kWorldMaxX - kExtent, 0, kExtent, kExtent);
    for (int i = 0; i < 4; ++i)
        view.PanByFraction(kMapPanEast | kMapPanNorth, 1e12);
    EXPECT_EQ(view.Center().x, MapView::kWorldMaxX - kExtent / 2) << "held at the world's edge";
    EXPECT_EQ(view.Center().y, MapView::kWorldMaxY - kExtent / 2);

    const GeoPoint before = view.Center();
    // NaN and the infinities are turned down with 0 and leave the centre exactly where it was,
    // also when two directions are asked for at once.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(view.PanByFraction(kMapPanWest | kMapPanForward2, bad), 0);
        EXPECT_TRUE(maptest::Near(view.Center(), before, 0)) << bad;
    }
    // The corners come in reversed. Ordered, they span -1000 to 1000, so the 20000 wide view must
    // shrink to 2000 to fit.
    view.SetWorldBounds(Rect{1000, 1000, -1000, -1000});
    view.PanByFraction(kMapPanWest, 0.0);
    EXPECT_EQ(view.WorldBounds().left, -1000) << "bounds are ordered";
    EXPECT_EQ(view.RequestedWidth(), 2000) << "the view is held inside the new bounds";
    // The diagonal of the 2000 by 2000 bounds is 2828.4, kept as a whole number.
    EXPECT_EQ(view.WorldDiagonal(), 2828);
}

TEST(MapViewPanTest, SetWorldBoundsWidensANarrowRegionToTheSmallestExtent) {
    MapViewSettings s;
    s.minProjDiff = 500;
    MapView view(s);
    // The width of 100 is below the smallest extent of 500, so it grows evenly about its middle:
    // 50 - 250 = -200 and 50 + 250 = 300. The height of 1000 is large enough and stays.
    view.SetWorldBounds(Rect{0, 0, 100, 1000});
    EXPECT_EQ(view.WorldBounds().left, -200);
    EXPECT_EQ(view.WorldBounds().right, 300);
    EXPECT_EQ(view.WorldBounds().bottom, 1000);
}

TEST(MapViewPanTest, DragsKeepTheWorldPointUnderTheFinger) {
    MapView view(Settings());
    view.DragTo(GeoPoint{5, 5}, GeoPoint{50, 60});
    EXPECT_TRUE(view.DragActive());
    EXPECT_FALSE(view.ExtentSet()) << "no extent: nothing moves";

    Frame(view, kSide, kSide, kMonacoX, kMonacoY, kExtent, kExtent);
    // The drag begun before there was an extent is still active, so it is ended here to let the
    // next one start from cleared points.
    view.EndDrag();
    const GeoPoint centre = view.Center();
    view.DragTo(GeoPoint{40, 40}, GeoPoint{40, 40});
    EXPECT_TRUE(view.DragActive()) << "equal points only mark the drag";
    EXPECT_TRUE(maptest::Near(view.Center(), centre, 0));
    EXPECT_TRUE(maptest::Near(view.DragPoint(), GeoPoint{0, 0}, 0));

    // Taken before the drag, since afterwards another world point lies under (40, 40).
    const GeoPoint grabbed = WorldAt(view, GeoPoint{40, 40});
    // Two steps with no frame drawn between them: the second moves the map by its own step only.
    view.DragTo(GeoPoint{40, 40}, GeoPoint{70, 55});
    // Starts where the first step ended, so the whole drag is (50, -20). Applying the distance
    // from the last drawn point here instead would count the first step twice.
    view.DragTo(GeoPoint{70, 55}, GeoPoint{90, 20});
    EXPECT_TRUE(maptest::Near(WorldAt(view, GeoPoint{90, 20}), grabbed, 200)) << "within a pixel";
    EXPECT_TRUE(maptest::Near(view.DragDrawnPoint(), GeoPoint{40, 40}, 0)) << "the point last drawn";
    EXPECT_TRUE(maptest::Near(view.DragPoint(), GeoPoint{90, 20}, 0));
    EXPECT_EQ(view.RequestedWidth(), kExtent);

    view.EndDrag();
    EXPECT_FALSE(view.DragActive());
    for (GeoPoint p : {view.DragPoint(), view.DragDrawnPoint(), view.ImageOriginAtDrag()})
        EXPECT_TRUE(maptest::Near(p, GeoPoint{0, 0}, 0)) << "back to the screen origin";
}

TEST(MapViewPanTest, MoveScreenPointToMovesTheCentreByTheDifference) {
    MapView view(Settings());
    view.MoveScreenPointTo(GeoPoint{1000, 1000}, GeoPoint{10, 10});
    EXPECT_FALSE(view.ExtentSet()) << "nothing before an extent";

    Frame(view, kSide, kSide, kMonacoX, kMonacoY, kExtent, kExtent);
    const GeoPoint w = WorldAt(view, GeoPoint{30, 170});
    const GeoPoint v = WorldAt(view, GeoPoint{150, 40});
    const GeoPoint c = view.Center();
    // The first argument is a world point, the second a screen point. The centre moves by w - v,
    // where v is the world point that lay under the screen point before the move, which brings w
    // there.
    view.MoveScreenPointTo(w, GeoPoint{150, 40});
    EXPECT_EQ(view.Center().x, c.x + w.x - v.x);
    EXPECT_EQ(view.Center().y, c.y + w.y - v.y);
    EXPECT_TRUE(maptest::Near(WorldAt(view, GeoPoint{150, 40}), w, 150));

    // Points from anywhere leave a view inside the world.
    view.MoveScreenPointTo(GeoPoint{INT32_MIN, INT32_MAX}, GeoPoint{INT32_MAX, INT32_MIN});
    // The requested point lies at the far west and north of the 32-bit range, so the west and
    // north limits are the ones to check.
    EXPECT_GE(view.Center().x - kExtent / 2, MapView::kWorldMinX);
    EXPECT_LE(view.Center().y + kExtent / 2, MapView::kWorldMaxY);
}

// ---- the shifted image of a slow drag ----

testsupport::TestDisplayContext& Display() {
    // Built at the first call and shared by the tests in this program, so it outlives the fixtures
    // whose surfaces are created from its context.
    static testsupport::TestDisplayContext display;
    return display;
}

// The context handed to the draw callbacks. It serves as both counter and clock: a draw moves now
// on by drawMs, and the ticks callback reads now, so a test decides how slow a draw appears to the
// view.
struct DrawLog {
    int draws = 0;
    uint32_t now = 0;
    uint32_t drawMs = 0; // what each full draw takes
};

// Paints no pixels, so a mark set on the back surface survives a draw. It keeps a reference to the
// log, which must outlive it.
class CountingDrawer final : public MapDrawer {
public:
    explicit CountingDrawer(DrawLog& log) : m_log(log) {}
    int Draw(MapContext*) override {
        ++m_log.draws;
        m_log.now += m_log.drawMs;
        return 0;
    }

private:
    DrawLog& m_log;
};

class MapShiftedDragTest : public testing::Test {
protected:
    // Must differ from 0, the colour DrawTaking fills the front surface with and the value
    // MarkedAt starts from, or an empty pixel would pass for the mark.
    static constexpr uint32_t kMark = 0xF800;
    static constexpr const char* kSection = "user\\PanMap";

    MapShiftedDragTest() : m_indexes("\\nowhere\\", GridIndexSet::kWorld, GridIndexSources{4, nullptr}) {
        // The path repeats kSection with a subsection added, so the two strings have to change
        // together. It must be written before LoadConfig reads the section.
        GetConfigStore()->SetString("user\\PanMap\\Roads", "AltName", "Counting");
        MapDrawSources s;
        s.ctx = &log;
        // Pixels are created only for a positive size; for an empty one the surface object is
        // still returned, without a call to Create.
        s.makeSurface = [](void*, int32_t w, int32_t h) -> Surface* {
            Surface* surface = DisplaySurface565::New(Display().Context());
            if (surface && w > 0 && h > 0) surface->Create(0, w, h);
            return surface;
        };
        // A null type gets a plain MapDrawer, any other type the counting one. The reference is
        // added here, so the caller receives a drawer it already holds.
        s.makeDrawer = [](void* ctx, const char* type, const char*) -> MapDrawer* {
            MapDrawer* d = type ? HeapNew<CountingDrawer>(*static_cast<DrawLog*>(ctx)) : HeapNew<MapDrawer>();
            if (d) d->AddRef();
            return d;
        };
        s.lockLinks = [](void*, bool) {};
        // There is no global style, but both output pointers are still written, so the caller does
        // not read uninitialised ones.
        s.globalStyle = [](void*, StyleTable** t, StyleIndex** i) { *t = nullptr, *i = nullptr; };
        s.ticks = [](void* ctx) { return static_cast<DrawLog*>(ctx)->now; };
        view.SetDrawSources(s);
        view.SetGridIndexes(&m_indexes);
        EXPECT_EQ(view.LoadConfig(kSection), 0);
        Frame(view, 64, 48, kMonacoX, kMonacoY, 6400, 4800);
    }
    // A full draw taking ms, a mark on the drawn image at (10, 10) and a clean front surface.
    void DrawTaking(uint32_t ms) {
        // The order matters. A drag still active could shift the old image instead of drawing, so
        // it is ended first. The mark goes on the back surface and the front is cleared after the
        // draw, so a mark seen later on the front was copied there by a later Render. The count is
        // reset last to leave this draw out.
        log.drawMs = ms;
        view.EndDrag();
        view.Render(true, false);
        ASSERT_EQ(view.LastDrawMs(), int32_t(ms));
        view.BackSurface()->SetPixel(10, 10, kMark);
        view.FrontSurface()->FillRectXYColor(0, 0, 64, 48, 0, 0, nullptr);
        log.draws = 0;
    }
    bool MarkedAt(int32_t x, int32_t y) {
        uint32_t colour = 0;
        view.FrontSurface()->GetPixel(x, y, &colour);
        return colour == kMark;
    }

    // Members are built in this order whatever the initializer list names, so the settings store
    // is there before the constructor body writes to it. The view is destroyed first, while the
    // log and indexes it points to still exist.
    testsupport::InstalledMapSet m_set; // the settings store
    GridIndexSet m_indexes;
    DrawLog log;
    MapView view{Settings()};
};

TEST_F(MapShiftedDragTest, ASlow2DDragMovesTheLastImageInsteadOfDrawing) {
    // Just over the limit: after a draw of 201 ms a 2D drag shifts the image, while the next test
    // shows that 200 ms still draws.
    DrawTaking(201);
    view.DragTo(GeoPoint{20, 20}, GeoPoint{25, 22});
    view.Render(false, false);
    EXPECT_EQ(log.draws, 0) << "the moved map is not drawn";
    // The mark at (10, 10) moved by the drag of (5, 2).
    EXPECT_TRUE(MarkedAt(15, 12)) << "the image follows the finger";
    EXPECT_TRUE(maptest::Near(view.ImageOriginAtDrag(), GeoPoint{20, 20}, 0));
    EXPECT_TRUE(maptest::Near(view.DragDrawnPoint(), GeoPoint{25, 22}, 0));

    view.DragTo(GeoPoint{25, 22}, GeoPoint{31, 30});
    view.Render(false, false);
    EXPECT_EQ(log.draws, 0);
    // The whole drag is (31, 30) - (20, 20) = (11, 10), which puts the mark at (21, 20). Shifting
    // by the last step alone, (6, 8), would put it at (16, 18).
    EXPECT_TRUE(MarkedAt(21, 20)) << "shifted by the whole drag since the last draw";

    view.EndDrag();
    view.Render(false, false);
    EXPECT_EQ(log.draws, 1) << "the drag's end draws the moved map";
    EXPECT_TRUE(MarkedAt(10, 10)) << "and copies it at the screen origin again";
}

TEST_F(MapShiftedDragTest, AFastOr3DDragDrawsNormallyAndForgetsTheShift) {
    const struct {
        const char* what;
        uint32_t drawMs;
        double pitch;
    } cases[] = {{"a draw of 200 ms", 200, 0.0}, {"a slow draw in 3D", 500, 0.5}};
    for (const auto& c : cases) {
        view.SetPerspective(c.pitch);
        // Comes after the pitch is set, so the measured draw is made in the mode under test. It
        // also ends the drag left by the previous case, as both cases share one view.
        DrawTaking(c.drawMs);
        view.DragTo(GeoPoint{20, 40}, GeoPoint{25, 42});
        view.Render(false, false);
        EXPECT_EQ(log.draws, 1) << c.what;
        EXPECT_TRUE(maptest::Near(view.ImageOriginAtDrag(), GeoPoint{0, 0}, 0)) << c.what;
        EXPECT_TRUE(maptest::Near(view.DragDrawnPoint(), GeoPoint{25, 42}, 0)) << c.what;
    }
}

// ---- throws on a fake clock ----

// Records event 71; after each frame it lets the clock run on and, from the frame named, answers 1.
class ThrowListener final : public CEventListener {
public:
    // The id array is static, so it can be passed to the base class before this object's own
    // members exist. The destructor unsubscribes, so the bus is not left with a destroyed
    // listener.
    explicit ThrowListener(testsupport::FakeClock& clock) : CEventListener(kIds, 1), m_clock(clock) {
        Subscribe();
    }
    ~ThrowListener() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* value = static_cast<ValueEventPayload*>(payload);
        // Recorded before the answer is written into the same field, so a stopped glide still
        // shows 0 for its last frame.
        sent.push_back(value->value);
        if (value->value == 0) {
            ++frames;
            if (frames == stopAfter) value->value = 1;
            // Stands in for the time a frame takes: the clock moves on after the frame, so the
            // next position is worked out frameMs later.
            m_clock.Advance(frameMs);
        }
        return 0;
    }
    std::vector<uint32_t> sent;
    int frames = 0;
    // The count is at least 1 when it is compared, so -1 lets the glide run to its end.
    int stopAfter = -1;
    uint32_t frameMs = 100;

private:
    static constexpr uint32_t kIds[] = {kMapEventThrow};
    testsupport::FakeClock& m_clock;
};

// Collects the drag point at every present call, giving the path of the finger through the glide.
struct Presented {
    std::vector<GeoPoint> fingers;
    MapView* view = nullptr;
};

class MapThrowTest : public testing::Test {
protected:
    MapThrowTest() {
        MapDrawSources s;
        s.ctx = &presented;
        // No surface is supplied, yet the present callback still runs for each frame, which is all
        // these tests need.
        s.makeSurface = [](void*, int32_t, int32_t) -> Surface* { return nullptr; };
        s.present = [](void* ctx, Surface*) {
            auto* p = static_cast<Presented*>(ctx);
            p->fingers.push_back(p->view->DragPoint());
        };
        view.SetDrawSources(s);
        // Has to be set before the first present, whose callback reads the drag point through this
        // pointer.
        presented.view = &view;
        Frame(view, 240, 320, kMonacoX, kMonacoY, 60000, 80000);
    }
    // A fatal assertion is not allowed in a constructor; in SetUp its failure keeps the test body
    // from running.
    void SetUp() override { ASSERT_NE(GetEventBus(), nullptr); }

    testsupport::FakeClock clock{5000};
    ThrowListener events{clock};
    MapView view{Settings()};
    Presented presented;
};

TEST_F(MapThrowTest, AThrowGlidesToAStopOnTheDefaultDeceleration) {
    ASSERT_EQ(view.ThrowDecel2D(), -1000);
    const GeoPoint grabbed = WorldAt(view, GeoPoint{100, 100});
    EXPECT_EQ(view.Throw(MapThrowRequest{1000, 0, 100, 100}), 1);
    // 1000 px/s slowing by 1000 px/s^2 glides 1000 ms and 500 px; the first frame shows 100 ms.
    ASSERT_EQ(presented.fingers.size(), 11u) << "frames at 100 .. 1000 ms and the last one at the end";
    // The position is 100 + 1000t - 500t^2 with t in seconds: at 0.1 s 100 + 100 - 5 = 195, at 0.5
    // s 100 + 500 - 125 = 475. The end at 1 s is shown twice, as the last timed frame and as the
    // closing one.
    const int32_t expectedX[] = {195, 280, 355, 420, 475, 520, 555, 580, 595, 600, 600};
    for (size_t i = 0; i < presented.fingers.size(); ++i) {
        EXPECT_EQ(presented.fingers[i].x, expectedX[i]) << i;
        EXPECT_EQ(presented.fingers[i].y, 100) << i;
    }
    std::vector<uint32_t> expected(12, 0);
    expected[0] = 1;
    EXPECT_EQ(events.sent, expected) << "1 as it starts, 0 after each frame";
    // The glide ends at x = 600, outside the 240 px wide screen; the conversion to world points
    // works there too. A pixel is 250 micro-degrees in this view.
    EXPECT_TRUE(maptest::Near(WorldAt(view, GeoPoint{600, 100}), grabbed, 300)) << "the map went with it";
}

TEST_F(MapThrowTest, SpeedsAboveAThousandAreCappedInTheirDirection) {
    // The speed is the length of (1500, -2000), 2500, so both parts are scaled by 1000 / 2500 to
    // (600, -800). Slowing evenly to rest in 1 s covers half of that, (300, -400).
    view.Throw(MapThrowRequest{1500, -2000, 0, 0});
    ASSERT_FALSE(presented.fingers.empty());
    EXPECT_EQ(presented.fingers.back().x, 300) << "600 px/s of 1000, gliding 1000 ms";
    EXPECT_EQ(presented.fingers.back().y, -400);

    const struct {
        int64_t speed, vx, vy;
        int result;
        int64_t outSpeed, outVx, outVy;
    } cases[] = {
        {1000, 600, 800, 0, 1000, 600, 800},
        {2500, 2500, 0, 1, 1000, 1000, 0},
        {2500, -1500, 2000, 1, 1000, -600, 800},
        // Components that overflowed when multiplied by 1000 in 32 bits.
        {5000000, 3000000, -4000000, 1, 1000, 600, -800},
        {3037000500, INT32_MAX, INT32_MAX, 1, 1000, 707, 707},
    };
    for (const auto& c : cases) {
        int64_t speed = c.speed, vx = c.vx, vy = c.vy;
        // The three values are changed in place, and the result is 1 only when they were capped:
        // exactly 1000 passes untouched with 0. The last case gives 2147483647 x 1000 / 3037000500
        // = 707.1, cut to 707.
        EXPECT_EQ(MapView::ClampThrowSpeed(&speed, &vx, &vy), c.result) << c.speed;
        EXPECT_EQ(speed, c.outSpeed) << c.speed;
        EXPECT_EQ(vx, c.outVx) << c.speed;
        EXPECT_EQ(vy, c.outVy) << c.speed;
    }
    EXPECT_EQ(MapView::ClampThrowSpeed(nullptr, nullptr, nullptr), 0);
}

TEST_F(MapThrowTest, AListenerStopsTheGlideAfterItsFrame) {
    events.stopAfter = 3;
    view.Throw(MapThrowRequest{0, 1000, 50, 50});
    EXPECT_EQ(presented.fingers.size(), 3u);
    // One start event and one per frame shown: a stopped glide adds neither a closing frame nor
    // another event.
    EXPECT_EQ(events.sent, (std::vector<uint32_t>{1, 0, 0, 0}));
}

TEST_F(MapThrowTest, AThrowWithoutSpeedGlidesNothingButStillEnds) {
    const GeoPoint centre = view.Center();
    EXPECT_EQ(view.Throw(MapThrowRequest{0, 0, 120, 160}), 1);
    EXPECT_TRUE(presented.fingers.empty());
    // The closing 0 is sent although no frame was presented, so a listener cannot take the number
    // of zeros as the number of frames.
    EXPECT_EQ(events.sent, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(maptest::Near(view.Center(), centre, 0));
    EXPECT_FALSE(view.DragActive());
}

TEST_F(MapThrowTest, ExtremeRequestsGlideAtMostAThousandPixelsASecond) {
    events.frameMs = 250;
    // The start point is at the limits of 32 bits and the glide moves on outward from it, so the
    // finger position needs care beyond that range. The speed is capped to 1000, which keeps the
    // glide at 1000 ms.
    view.Throw(MapThrowRequest{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
    EXPECT_EQ(presented.fingers.size(), 5u) << "a glide of 1000 ms in frames of 250";
    EXPECT_GE(view.Center().y, MapView::kWorldMinY);
    EXPECT_LE(view.Center().x, MapView::kWorldMaxX);
}

} // namespace
