// Guidance pictures: the thick arrows' geometry, turn arrows and roundabouts rendered once into the
// image cache with their named styles, lane arrows, route shields, and a gallery sheet of them all.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "GraphicsContextRig.h"
#include "grfxengine/ArrowShapes.h"
#include "grfxengine/ShapeItem.h"
#include "testsupport/drawing/GallerySurface.h"

// Points and rectangles compared and printed by the expectations.
static bool operator==(const RectPoint& a, const RectPoint& b) {
    return a.x == b.x && a.y == b.y;
}
static bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static void PrintTo(const RectPoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using gctest::kBlue;
using gctest::kRed;
using gctest::kWhite;
using gctest::SheetRecord;

// ---- geometry ----

TEST(ArrowGeometry, HeadQuadPolarAndRotation) {
    Point head[6];
    ASSERT_EQ(ArrowHead(Point{0, 0}, 45, 0, 64, head), 3);
    EXPECT_EQ(head[0], (Point{45, 45}));
    EXPECT_EQ(head[1], (Point{0, 0}));
    EXPECT_EQ(head[2], (Point{-45, 45}));
    // A thick head: the inner corner behind the tip and the outer point beyond it, t / sin u away.
    ASSERT_EQ(ArrowHead(Point{0, 0}, 45, 10, 640, head), 6);
    EXPECT_EQ(head[1], (Point{0, 14}));
    EXPECT_EQ(head[4], (Point{0, -14}));
    // Degenerate heads divide by nothing.
    EXPECT_EQ(ArrowHead(Point{5, 5}, 0, 10, 0, head), 6);
    EXPECT_EQ(head[1], (Point{5, 15}));

    Point quad[4];
    SegmentQuad(100, 0, 100, 500, 32, quad);
    EXPECT_EQ(quad[0], (Point{68, 0}));
    EXPECT_EQ(quad[1], (Point{132, 0}));
    EXPECT_EQ(quad[2], (Point{132, 500}));
    EXPECT_EQ(quad[3], (Point{68, 500}));
    SegmentQuad(0, 0, 500, 0, 32, quad);
    EXPECT_EQ(quad[0], (Point{0, 32}));
    EXPECT_EQ(quad[1], (Point{0, -32}));
    SegmentQuad(7, 7, 7, 7, 32, quad); // zero length
    EXPECT_EQ(quad[1], (Point{39, 7}));

    const struct {
        int32_t r;
        double a;
        Point expected;
    } polar[] = {{100, 0, {1100, 1000}},
                 {100, 90, {1000, 900}},
                 {100, 180, {900, 1000}},
                 {100, 270, {1000, 1100}},
                 {100, 45, {1070, 930}}};
    for (const auto& c : polar)
        EXPECT_EQ(PolarPoint(c.r, c.a, Point{1000, 1000}), c.expected) << c.a;

    // +y turned by each direction lies along it.
    const Point directions[] = {{0, 100}, {0, -100}, {100, 0}, {-100, 0}, {100, -58}, {0, 0}};
    for (const Point& d : directions) {
        Point p{0, 1000};
        RotatePoints(RotationFromDirection(d.x, d.y), &p, 1);
        if (d.x == 0 && d.y == 0) {
            EXPECT_EQ(p, (Point{0, 1000}));
            continue;
        }
        const double cross = double(p.x) * d.y - double(p.y) * d.x;
        const double dot = double(p.x) * d.x + double(p.y) * d.y;
        EXPECT_LT(std::fabs(cross) / std::hypot(d.x, d.y), 2.0) << d.x << "," << d.y;
        EXPECT_GT(dot, 0) << d.x << "," << d.y;
    }
}

// Records the thick arrows and round joints it is asked for, with the style of each, and draws them.
class RecordingContext final : public GraphicsContext {
public:
    struct Arrow {
        bool outline;
        std::vector<Point> points;
        int32_t hb, sw, hl, ha;
        DrawStyle style;
    };
    int DrawEllipse(const Rect& rect) override {
        joints.push_back(rect);
        return GraphicsContext::DrawEllipse(rect);
    }
    int DrawArrowPolyline(const Point* p, int32_t n, int32_t hb, int32_t sw, int32_t hl,
                          int32_t ha) override {
        arrows.push_back({false, std::vector<Point>(p, p + std::max(n, 0)), hb, sw, hl, ha, Style()});
        return GraphicsContext::DrawArrowPolyline(p, n, hb, sw, hl, ha);
    }
    int DrawArrowOutline(const Point* p, int32_t n, int32_t hl, int32_t sw) override {
        arrows.push_back({true, std::vector<Point>(p, p + std::max(n, 0)), 0, sw, hl, 45, Style()});
        return GraphicsContext::DrawArrowOutline(p, n, hl, sw);
    }
    std::vector<Rect> joints;
    std::vector<Arrow> arrows;
};

DrawStyle Solid(uint32_t fill, uint32_t line) {
    DrawStyle s{};
    s.fillKind = kFillSolid;
    s.fillColour = fill;
    s.lineColour = line;
    s.lineWidth = 2;
    s.lineKind = kLineSolidRound;
    s.alpha = 255;
    return s;
}

DrawStyle Text(DrawStyle s) {
    s.fontSize = 14;
    s.textColour = 0x00E0FF; // yellow
    return s;
}

// The guidance styles, each with a fill and pen of its own so that a pixel tells which was used.
std::vector<SheetRecord> ArrowSheet() {
    return {{"Unrelated", Solid(0x00FF00, 0x00FF00)},
            {"ArrowOuter", Solid(0x101010, 0x202020)},
            {"ArrowOuter_Disabled", Solid(0x303030, 0x404040)},
            {"ArrowInner", Solid(0x0060E0, 0x0050C0)},
            {"ArrowInner_Disabled", Solid(0x808080, 0x707070)},
            {"SignArrowOuter", Solid(0x505050, 0x606060)},
            {"SignArrowOuter_Disabled", Solid(0x909090, 0xA0A0A0)},
            {"SignArrowInner", Solid(0x00A000, 0x008000)},
            {"SignArrowInner_Disabled", Solid(0xB0B0B0, 0xC0C0C0)},
            {"Shield", Text(Solid(kBlue, 0x000000))},
            {"InterstateRed", Solid(kRed, kWhite)}};
}

class GuidancePictureTest : public gctest::ContextRig {
protected:
    void SetUp() override {
        ContextRig::SetUp();
        m_gc = std::make_unique<RecordingContext>();
        m_gc->Attach(m_target);
        UseSheet(ArrowSheet());
    }
    RecordingContext& Rec() { return static_cast<RecordingContext&>(*m_gc); }
    ImageRef* Picture(int32_t kind, int32_t code, int32_t variant, int16_t w, int16_t h) {
        const ShapeSpec shape{kind, code, variant};
        char key[kShapeKeyBytes];
        m_gc->BuildShapeKey(shape, Rect{0, 0, w, h}, key, sizeof key);
        CWideString name;
        name.AssignNarrow(key);
        const int16_t size[2] = {w, h};
        ImageRequest request;
        request.name = name.GetBuffer();
        request.size = size;
        request.shape = &shape;
        request.context = m_gc.get();
        return GetImageCache()->GetImage(request);
    }
    uint32_t Colour(uint32_t c) { return Stored(c); }
};

TEST_F(GuidancePictureTest, ArrowPolylineJointsAndHead) {
    Rec().SetAntialias(0);
    m_gc->SelectStyle(0, nullptr); // green
    const Point three[] = {{10 * 64, 40 * 64}, {10 * 64, 20 * 64}, {40 * 64, 20 * 64}};
    EXPECT_EQ(m_gc->DrawArrowPolyline(three, 3, 512, 384, 640, 45), 1);
    ASSERT_EQ(Rec().joints.size(), 1u);
    // The joint's square is centred on the middle point, 1.5 px wider than the shaft on each side.
    EXPECT_EQ(Rec().joints[0], (Rect{640 - 288, 1280 - 288, 640 + 288, 1280 + 288}));
    Rec().joints.clear();
    const Point two[] = {{10 * 64, 30 * 64}, {40 * 64, 30 * 64}};
    Clear();
    EXPECT_EQ(m_gc->DrawArrowPolyline(two, 2, 512, 384, 0, 45), 1);
    EXPECT_TRUE(Rec().joints.empty());
    // Head length 0: the shaft and its outline end within 2 px of the last point.
    for (int32_t x = 43; x < kWidth; ++x)
        for (int32_t y = 0; y < kHeight; ++y)
            ASSERT_EQ(At(x, y), m_paper) << x << "," << y;
    EXPECT_NE(At(30, 30), m_paper);
    Clear();
    EXPECT_EQ(m_gc->DrawArrowPolyline(two, 2, 512, 384, 640, 45), 1);
    int beyond = 0;
    for (int32_t x = 43; x < kWidth; ++x)
        for (int32_t y = 0; y < kHeight; ++y)
            beyond += At(x, y) != m_paper;
    EXPECT_GT(beyond, 0);
    EXPECT_EQ(m_gc->DrawArrowPolyline(two, 1, 512, 384, 640, 45), 0);
    EXPECT_EQ(m_gc->DrawArrowOutline(two, 1, 640, 128), 0);
    // The style the arrow pushed is gone again.
    EXPECT_EQ(m_gc->Style().lineWidth, 2);
}

TEST_F(GuidancePictureTest, HeadTurnsToTheLastSegment) {
    // A last segment 30 degrees below the horizontal, to the right: the tip points that way.
    const double a = 30 * std::numbers::pi / 180;
    const Point p[] = {{640, 640}, {640 + int32_t(1600 * std::cos(a)), 640 + int32_t(1600 * std::sin(a))}};
    Rec().SelectStyle(0, nullptr);
    Rec().DrawArrowPolyline(p, 2, 512, 256, 640, 45);
    // The head's outer point is the far end of the chevron: along the segment beyond its end.
    Point head[6];
    ArrowHead(Point{0, 0}, 45, 256, 640, head);
    RotatePoints(RotationFromDirection(p[0].x - p[1].x, p[0].y - p[1].y), head, 6);
    const double angle = std::atan2(-double(head[4].y), -double(head[4].x)) * 180 / std::numbers::pi;
    EXPECT_NEAR(angle, -150, 0.5); // pointing away from the start: 30 degrees below +x
}

TEST_F(GuidancePictureTest, TurnArrowsSmallAsStrokesLargeFilledAtHundredPixels) {
    ImageRef* small = Picture(kShapeTurnArrow, 90, 0, 16, 16);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(Rec().arrows.size(), 2u);
    EXPECT_TRUE(Rec().arrows[0].outline);
    EXPECT_TRUE(Rec().arrows[1].outline);
    EXPECT_EQ(Rec().arrows[0].sw, int32_t(1024 * 0.2)); // outer stroke
    EXPECT_EQ(Rec().arrows[1].sw, int32_t(1024 * 0.15));
    Rec().arrows.clear();
    ImageRef* large = Picture(kShapeTurnArrow, 90, 0, 64, 64);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(Rec().arrows.size(), 2u);
    EXPECT_FALSE(Rec().arrows[0].outline);
    EXPECT_EQ(Rec().arrows[0].hb, int32_t(6400 * 0.134)); // drawn at 100 x 100
    EXPECT_EQ(large->width, 64);
    // Scaled down: the straight-on arrow is centred, opaque in the middle of the shaft, clear at the
    // corners.
    uint32_t c = 0;
    large->mask->GetPixel(32, 45, &c);
    EXPECT_NE(c, 0u);
    large->mask->GetPixel(2, 2, &c);
    EXPECT_EQ(c, 0u);
}

TEST_F(GuidancePictureTest, TurnArrowCodesWithoutPicture) {
    Surface* s = NewSurface(128, 128);
    m_gc->PushTarget(s);
    const Rect big{0, 0, 64 * 64, 64 * 64}, small{0, 0, 20 * 64, 20 * 64};
    EXPECT_EQ(m_gc->DrawTurnArrow(big, 400, 1), 0);
    EXPECT_EQ(m_gc->DrawTurnArrow(big, -1, 1), 0);
    EXPECT_EQ(m_gc->DrawTurnArrow(big, 10, 1), 0);
    EXPECT_EQ(m_gc->DrawTurnArrow(Rect{0, 0, 0, 64}, 90, 1), 0);
    for (int32_t code = 360; code <= 368; ++code) {
        EXPECT_EQ(m_gc->DrawTurnArrow(small, code, 1), 0) << code;
        EXPECT_EQ(m_gc->DrawTurnArrow(big, code, 1), 1) << code;
    }
    const int32_t family[] = {0, 45, 90, 135, 180, 225, 315, 316};
    for (int32_t code : family) {
        EXPECT_EQ(m_gc->DrawTurnArrow(small, code, 0), 1) << code;
        EXPECT_EQ(m_gc->DrawTurnArrow(big, code, 0), 1) << code;
    }
    m_gc->PopTarget();
    // A code without picture still loads an (empty) picture, kept like any other.
    ImageRef* empty = Picture(kShapeTurnArrow, 400, 0, 32, 32);
    ASSERT_NE(empty, nullptr);
    uint32_t c = 1;
    empty->mask->GetPixel(16, 16, &c);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(m_gc->DrawTurnArrowImage(Rect{0, 0, 0, 10}, 90, 0), 1);
    EXPECT_EQ(m_gc->DrawTurnArrowImage(Rect{10, 10, 5, 20}, 90, 0), 1);
}

TEST_F(GuidancePictureTest, VariantsSelectTheirStyles) {
    const struct {
        int32_t variant;
        const char* outer;
        const char* inner;
    } cases[] = {{0x00, "ArrowOuter", "ArrowInner"},
                 {0x02, "ArrowOuter_Disabled", "ArrowInner_Disabled"},
                 {0x10, "SignArrowOuter", "SignArrowInner"},
                 {0x12, "SignArrowOuter_Disabled", "SignArrowInner_Disabled"}};
    const DrawStyle before = m_gc->Style();
    for (const auto& c : cases) {
        Rec().arrows.clear();
        ImageRef* image = Picture(kShapeTurnArrow, 0, c.variant, 16, 16);
        ASSERT_NE(image, nullptr) << c.variant;
        DrawStyle outer, inner;
        ASSERT_TRUE(m_gc->GetStyle(m_gc->FindStyleIndex(c.outer), &outer));
        ASSERT_TRUE(m_gc->GetStyle(m_gc->FindStyleIndex(c.inner), &inner));
        // The bitmap takes the outer style's fill; the inner arrow is stroked with the inner pen.
        EXPECT_EQ(At(0, 0, image->bitmap), Colour(outer.fillColour)) << c.outer;
        ASSERT_EQ(Rec().arrows.size(), 2u);
        EXPECT_EQ(Rec().arrows[0].style.lineColour, kWhite); // the mask pass
        EXPECT_EQ(Rec().arrows[1].style.lineColour, inner.lineColour) << c.inner;
    }
    // The caller's style is back.
    EXPECT_EQ(m_gc->Style().fillColour, before.fillColour);
}

TEST_F(GuidancePictureTest, CacheRendersEachKeyOnce) {
    ImageRef* first = Picture(kShapeTurnArrow, 45, 0, 40, 40);
    const size_t calls = Rec().arrows.size();
    EXPECT_EQ(calls, 2u);
    ImageRef* again = Picture(kShapeTurnArrow, 45, 0, 40, 40);
    EXPECT_EQ(first, again);
    EXPECT_EQ(Rec().arrows.size(), calls);
    ImageRef* disabled = Picture(kShapeTurnArrow, 45, 2, 40, 40);
    EXPECT_NE(disabled, first);
    EXPECT_EQ(Rec().arrows.size(), calls + 2);
    // Through the drawing call: the picture lands in the square centred in the rectangle.
    Clear();
    EXPECT_EQ(m_gc->DrawTurnArrowImage(Rect{12, 0, 52, 40}, 45, 0), 0);
    EXPECT_EQ(Rec().arrows.size(), calls + 2);
    EXPECT_EQ(m_gc->DrawTurnArrowImage(Rect{0, 0, 64, 40}, 45, 0), 0);
    EXPECT_EQ(Rec().arrows.size(), calls + 2);
    for (int32_t y = 0; y < 40; ++y)
        EXPECT_EQ(At(5, y), m_paper);
}

TEST_F(GuidancePictureTest, LaneArrowBits) {
    const struct {
        uint32_t bits;
        int32_t code;
    } cases[] = {{0x81, 135}, {0x40, 180}, {0x60, 180}, {0x20, 225}, {0x08, 315}, {0x04, 0},
                 {0x02, 45},  {0x01, 90},  {0x10, -1},  {0x00, -1},  {0x11, 90}};
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsContext::LaneArrowCode(c.bits), c.code) << c.bits;
    // With the flag clear the disabled variant (2) is drawn; 0x10 alone draws nothing.
    EXPECT_EQ(m_gc->DrawLaneArrow(Rect{0, 0, 24, 24}, 0x81, false), 1);
    EXPECT_TRUE(GetImageCache()->ImageExists(u"turnarrow_135_2_24x24"));
    EXPECT_FALSE(GetImageCache()->ImageExists(u"turnarrow_135_24x24"));
    EXPECT_EQ(m_gc->DrawLaneArrow(Rect{0, 0, 24, 24}, 0x01, true), 1);
    EXPECT_TRUE(GetImageCache()->ImageExists(u"turnarrow_90_24x24"));
    Rec().arrows.clear();
    Clear();
    EXPECT_EQ(m_gc->DrawLaneArrow(Rect{0, 0, 24, 24}, 0x10, true), 1);
    EXPECT_TRUE(Rec().arrows.empty());
    EXPECT_EQ(Ink(), 0);
}

TEST_F(GuidancePictureTest, RoundaboutRingByExitAndDirection) {
    DrawStyle innerStyle;
    ASSERT_TRUE(m_gc->GetStyle(m_gc->FindStyleIndex("ArrowInner"), &innerStyle));
    const uint32_t grey = Colour(RoundaboutItem::kRingGrey), inner = Colour(innerStyle.fillColour);
    auto bitmapAt = [&](ImageRef* image, int32_t x, int32_t y) { return At(x, y, image->bitmap); };
    auto maskAt = [&](ImageRef* image, int32_t x, int32_t y) { return At(x, y, image->mask); };
    // Ring points at mid radius (20 px of 100) toward the lower right and the upper left.
    ImageRef* ccw = Picture(kShapeRoundabout, 0, 0, 100, 100);
    ASSERT_NE(ccw, nullptr);
    EXPECT_EQ(bitmapAt(ccw, 64, 64), inner);
    EXPECT_EQ(bitmapAt(ccw, 36, 36), grey);
    EXPECT_EQ(bitmapAt(ccw, 64, 36), grey);
    EXPECT_NE(maskAt(ccw, 36, 36), 0u); // the whole ring shows through the mask
    EXPECT_EQ(bitmapAt(ccw, 2, 2), grey);
    EXPECT_EQ(maskAt(ccw, 2, 2), 0u);
    ImageRef* cw = Picture(kShapeRoundabout, 0, RoundaboutItem::kClockwise, 100, 100);
    ASSERT_NE(cw, nullptr);
    EXPECT_NE(cw, ccw);
    EXPECT_EQ(bitmapAt(cw, 64, 64), grey);
    EXPECT_EQ(bitmapAt(cw, 36, 36), inner);
    EXPECT_EQ(bitmapAt(cw, 64, 36), inner);

    // All the way round: the whole ring coloured, both arms side by side below the centre.
    ImageRef* round = Picture(kShapeRoundabout, 361, 0, 100, 100);
    ASSERT_NE(round, nullptr);
    const Point ring[] = {{50, 30}, {30, 50}, {70, 50}, {36, 64}, {64, 64}};
    for (const Point& p : ring)
        EXPECT_EQ(bitmapAt(round, p.x, p.y), inner) << p.x << "," << p.y;
    // The entry arm left of the centre and the exit arm right of it for 361, mirrored for 362, with
    // a gap between their ends.
    ImageRef* mirrored = Picture(kShapeRoundabout, 362, 0, 100, 100);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NE(maskAt(round, 36, 90), 0u);
    EXPECT_EQ(maskAt(round, 64, 90), 0u);
    EXPECT_EQ(maskAt(round, 48, 92), 0u);
    EXPECT_EQ(maskAt(mirrored, 36, 90), 0u);
    EXPECT_NE(maskAt(mirrored, 64, 90), 0u);
    EXPECT_EQ(maskAt(mirrored, 52, 92), 0u);

    // An exit without picture fails to load.
    EXPECT_EQ(Picture(kShapeRoundabout, 360, 0, 100, 100), nullptr);
    EXPECT_EQ(Picture(kShapeRoundabout, -5, 0, 100, 100), nullptr);
    EXPECT_EQ(m_gc->DrawRoundaboutImage(Rect{0, 0, 40, 40}, 400, false), 1);
    EXPECT_EQ(m_gc->DrawRoundaboutImage(Rect{0, 0, 0, 40}, 90, false), 1);
    Clear();
    EXPECT_EQ(m_gc->DrawRoundaboutImage(Rect{0, 0, 40, 40}, 90, false), 0);
    EXPECT_GT(Ink(), 100);
}

// ---- shields ----

class ShieldTest : public GuidancePictureTest {
protected:
    // The box of what differs from the paper, or an empty one.
    Rect InkBox(uint32_t only = 0xFFFFFFFF) {
        Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < m_target->GetHeight(); ++y)
            for (int32_t x = 0; x < m_target->GetWidth(); ++x) {
                const uint32_t c = At(x, y);
                if (c == m_paper || (only != 0xFFFFFFFF && c != only)) continue;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        return box;
    }
    int32_t Count(uint32_t colour) {
        int32_t n = 0;
        for (uint32_t c : Pixels())
            n += c == colour;
        return n;
    }
    int32_t Shield() { return m_gc->FindStyleIndex("Shield"); }
};

TEST_F(ShieldTest, ShortNumbersWidenedAndTheLaterTextMeasured) {
    m_gc->SelectStyle(Shield(), nullptr);
    TextSize one;
    m_gc->Fonts()->MeasureNarrowText("7", -1, &one);
    ASSERT_GT(one.height, 0);
    const int64_t H = one.height * 100 / 20;
    ASSERT_LT(one.width * 100 / 30, H * 55 / 100);
    const int32_t W = int32_t(H * 60 / 100);
    m_gc->DrawRouteShield(Point{32, 24}, 4, Shield(), "7", nullptr, "", false, false, 256);
    const Rect box = InkBox();
    // The box template spans 34 % of the width: floored at -17 % and +17 %, plus the outline.
    const int32_t pen = 2;
    const int32_t expected = (17 * W) / 100 * 2 + 2 * pen;
    EXPECT_NEAR(box.right - box.left, expected, 1);

    // Equal lengths: the later text is measured, so a wide second line makes a wider shield.
    Clear();
    m_gc->DrawRouteShield(Point{32, 24}, 4, Shield(), "iii", "WWW", nullptr, false, false, 256);
    const Rect wideLater = InkBox(Colour(kBlue));
    Clear();
    m_gc->DrawRouteShield(Point{32, 24}, 4, Shield(), "WWW", "iii", nullptr, false, false, 256);
    const Rect narrowLater = InkBox(Colour(kBlue));
    EXPECT_GT(wideLater.right - wideLater.left, narrowLater.right - narrowLater.left + 4);
    // The style stays selected.
    EXPECT_EQ(m_gc->SelectedStyleIndex(), Shield());
}

TEST_F(ShieldTest, KindsCrownAndTextOnly) {
    const int32_t n = Shield();
    // Kind 7 (and any unknown kind): the text only, no outline in the style's fill.
    for (int32_t kind : {7, -3, 99}) {
        Clear();
        EXPECT_EQ(m_gc->DrawRouteShield(Point{32, 24}, kind, n, "A8", nullptr, nullptr, false, false, 256),
                  1);
        EXPECT_EQ(Count(Colour(kBlue)), 0) << kind;
        EXPECT_GT(Ink(), 0) << kind;
    }
    for (int32_t kind = 0; kind <= 6; ++kind) {
        Clear();
        m_gc->DrawRouteShield(Point{32, 24}, kind, n, "12", nullptr, nullptr, false, false, 256);
        EXPECT_GT(Count(Colour(kBlue)), 20) << kind;
    }
    // Kind 2 draws its crown in "InterstateRed".
    Clear();
    m_gc->DrawRouteShield(Point{32, 24}, 2, n, "95", nullptr, nullptr, false, false, 256);
    EXPECT_GT(Count(Colour(kRed)), 10);
    // A null first text is an empty one; big and scaled fonts make a larger shield.
    Clear();
    EXPECT_EQ(m_gc->DrawRouteShield(Point{32, 24}, 4, n, nullptr, nullptr, nullptr, false, false, 256), 1);
    Clear();
    m_gc->DrawRouteShield(Point{32, 24}, 4, n, "12", nullptr, nullptr, false, false, 256);
    const Rect plain = InkBox();
    Clear();
    m_gc->DrawRouteShield(Point{32, 24}, 4, n, "12", nullptr, nullptr, true, false, 256);
    const Rect big = InkBox();
    EXPECT_GT(big.right - big.left, plain.right - plain.left);
}

TEST_F(ShieldTest, CrownWithoutItsStyleKeepsTheBodyColours) {
    std::vector<SheetRecord> sheet = ArrowSheet();
    sheet.pop_back(); // no "InterstateRed"
    m_gc->SetStyleTable(nullptr, nullptr);
    m_table->Release();
    m_index->Release();
    UseSheet(sheet);
    m_gc->DrawRouteShield(Point{32, 24}, 2, Shield(), "95", nullptr, nullptr, false, false, 256);
    EXPECT_EQ(Count(Colour(0x00FF00)), 0); // entry 0 is not taken
    EXPECT_GT(Count(Colour(kBlue)), 40);
}

// ---- the gallery ----

TEST_F(GuidancePictureTest, GallerySheet) {
    Surface* sheet = NewSurface(560, 300);
    m_gc->PushTarget(sheet);
    const int32_t codes[] = {0, 45, 90, 135, 180, 225, 315, 316, 360, 361, 362, 363, 364, 365, 366, 367, 368};
    int32_t x = 4;
    for (int32_t code : codes) {
        EXPECT_EQ(m_gc->DrawTurnArrowImage(Rect{x, 4, x + 30, 34}, code, 0), 0) << code;
        m_gc->DrawTurnArrowImage(Rect{x + 7, 38, x + 23, 54}, code, 0x10);
        x += 32;
    }
    const int32_t exits[] = {0, 45, 90, 180, 270, 361, 362};
    x = 4;
    for (int32_t exit : exits) {
        EXPECT_EQ(m_gc->DrawRoundaboutImage(Rect{x, 60, x + 60, 120}, exit, false), 0) << exit;
        EXPECT_EQ(m_gc->DrawRoundaboutImage(Rect{x, 124, x + 60, 184}, exit, true), 0) << exit;
        x += 64;
    }
    x = 4;
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1, x += 30)
        m_gc->DrawLaneArrow(Rect{x, 190, x + 26, 216}, bit, bit != 0x02);
    x = 30;
    for (int32_t kind = 0; kind <= 7; ++kind, x += 66) {
        m_gc->DrawRouteShield(Point{x, 238}, kind, m_gc->FindStyleIndex("Shield"), "A8", nullptr, nullptr,
                              false, false, 256);
        m_gc->DrawRouteShield(Point{x, 276}, kind, m_gc->FindStyleIndex("Shield"), "M", "6007",
                              kind == 3 ? "Nice" : nullptr, false, false, 256);
    }
    m_gc->PopTarget();
    EXPECT_TRUE(testsupport::WriteGalleryPng("guidance_pictures.png", *sheet, 2));
}

} // namespace
