// The map context over a small memory surface: world lines and areas land where the view puts them
// (pixels tell), and the operations whose graphics primitive draws nothing yet (rectangles, items,
// label boxes) are seen through the calls they end in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

constexpr int32_t kW = 40;
constexpr int32_t kH = 30;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;

struct LabelCall {
    Point at;
    bool is3D;
    int32_t scale;
    std::string text1;
};

// Records what the context hands to the primitives that draw nothing yet.
class RecordingContext : public MapContext2D {
public:
    using MapContext2D::MapContext2D;
    std::vector<Rect> rects, items;
    std::vector<LabelCall> labels;

protected:
    int DrawScreenRect(const Rect& r) override {
        rects.push_back(r);
        return 1;
    }
    int DrawScreenItem(const Rect& r) override {
        items.push_back(r);
        return 1;
    }
    int DrawLabelBox(const Point& at, int32_t, int32_t, const char* t1, const char*, const char*, uint32_t,
                     bool is3D, int32_t scale) override {
        labels.push_back({at, is3D, scale, t1 ? t1 : ""});
        return 1;
    }
};

DrawStyle Pen(int8_t width, uint32_t colour) {
    DrawStyle s{};
    s.lineWidth = width;
    s.lineKind = kLineSolidRound;
    s.lineColour = colour;
    s.fillColour = colour;
    s.fillKind = kFillSolid;
    s.alpha = 255;
    return s;
}

class MapContextTest : public testing::Test {
protected:
    MapContextTest() {
        maptest::Frame(view, kW, kH, kMonacoX, kMonacoY, 4000, 3000);
        target.FillRectColor(nullptr, kWhite, 0, nullptr);
        gc.Attach(&target);
        gc.PushStyle(Pen(1, kRed));
        paper = At(0, 0);
    }
    // The world point shown at a screen point.
    GeoPoint World(int32_t x, int32_t y) const {
        GeoPoint p{x, y};
        view.ScreenToWorld(&p, &p, 1);
        return p;
    }
    uint32_t At(int32_t x, int32_t y) {
        uint32_t c = 0;
        target.GetPixel(x, y, &c);
        return c;
    }
    int Ink() {
        int n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) n += At(x, y) != paper;
        return n;
    }
    void Wipe() { target.FillRectColor(nullptr, kWhite, 0, nullptr); }
    // The perspective is set up with the extent.
    void Tilt() {
        view.SetPerspective(0.5);
        maptest::Frame(view, kW, kH, kMonacoX, kMonacoY, 4000, 3000);
    }

    MapView view{MapViewSettings{}};
    testsupport::MemoryBitmap565 target{kW, kH};
    RecordingContext gc{&view};
    uint32_t paper = 0;
};

TEST_F(MapContextTest, TheTwoDimensionalBackEndAnswersItsConstants) {
    MapContext* made = CreateMapContext(&view);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<MapContext2D*>(made), nullptr);
    const int answers[] = {made->InitSurface(),    made->SetProjection(),         made->DrawModel(),
                           made->EndScene(),       made->RequestTexture(),        made->RequestTextureRelease(),
                           made->InitGLState(),    made->ApplyProjection(),       made->RenderModel(),
                           made->CopyFrame(),      made->CreateTexture(),         made->DeleteTexture()};
    const int expected[] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(answers[i], expected[i]) << i;
    EXPECT_EQ(made->View(), &view);
    HeapDelete(made);
}

TEST_F(MapContextTest, WorldBoundsComeFromTheTargetWithoutARectangle) {
    ASSERT_EQ(gc.UpdateWorldBounds(nullptr), 1);
    EXPECT_EQ(gc.ScreenRect().right, kW);
    EXPECT_EQ(gc.ScreenRect().bottom, kH);
    EXPECT_NEAR(gc.WorldBounds().left, World(0, 0).x, 1);
    EXPECT_NEAR(gc.WorldBounds().right, World(kW, 0).x, 1);
    MapContext2D lost(nullptr);
    const Rect screen{0, 0, 10, 10};
    EXPECT_EQ(lost.UpdateWorldBounds(&screen), 0);
    EXPECT_EQ(lost.WorldBounds().left | lost.WorldBounds().right | lost.WorldBounds().top | lost.WorldBounds().bottom, 0);
    Rect r{1, 1, 1, 1};
    lost.GetViewScreenRect(&r);
    EXPECT_EQ(r.right, 0);
}

TEST_F(MapContextTest, LinesAndPolygonsLandWhereTheViewPutsThem) {
    gc.DrawLineAtWorld(World(5, 10), World(35, 10));
    EXPECT_NE(At(20, 10), paper);
    EXPECT_EQ(At(20, 20), paper);

    const GeoPoint square[4] = {World(10, 15), World(30, 15), World(30, 27), World(10, 27)};
    gc.FillPolygonAtWorld(square, 4);
    EXPECT_NE(At(20, 21), paper);
    EXPECT_EQ(At(5, 21), paper);
    testsupport::WriteGalleryPng("map_context_line_and_square.png", target, 8);

    // A polyline of 200 points projects on the stack, one of 201 on the heap; both draw.
    for (uint32_t n : {200u, 201u}) {
        Wipe();
        std::vector<GeoPoint> line;
        for (uint32_t i = 0; i < n; ++i) line.push_back(World(2 + int32_t(i * 36 / n), 5));
        EXPECT_EQ(gc.DrawPolylineAtWorld(line.data(), n), 1);
        EXPECT_EQ(gc.LastProjectionOnHeap(), n > 200) << n;
        EXPECT_NE(At(20, 5), paper) << n;
    }
}

TEST_F(MapContextTest, PartsOffTheWorldBoundsAreNotDrawn) {
    gc.UpdateWorldBounds(nullptr);
    const GeoPoint points[] = {World(5, 5), World(35, 5),                       // inside
                               World(5, 200), World(35, 200),                   // far below the view
                               World(20, 20),                                   // a part of one point
                               World(-100, 25), World(15, 25), World(400, 25)}; // crosses it
    const uint32_t parts[] = {2, 2, 1, 3};
    EXPECT_EQ(gc.DrawPolylinePartsAtWorld(points, parts, 4), 0);
    EXPECT_NE(At(20, 5), paper);
    EXPECT_NE(At(10, 25), paper);
    int belowInk = 0;
    for (int32_t x = 0; x < kW; ++x) belowInk += At(x, kH - 1) != paper;
    EXPECT_EQ(belowInk, 0);

    // An area of parts fills each part.
    Wipe();
    const GeoPoint areas[] = {World(2, 2), World(12, 2), World(12, 12), World(2, 12)};
    const uint32_t areaParts[] = {4};
    gc.FillAreaPartsAtWorld(areas, areaParts, 1);
    EXPECT_NE(At(7, 7), paper);
    EXPECT_EQ(At(30, 20), paper);
}

TEST_F(MapContextTest, RectanglesOutsideTheExtentDrawNothing) {
    EXPECT_EQ(gc.DrawRectAtWorld({kMonacoX + 10000, kMonacoY}, {kMonacoX + 12000, kMonacoY + 500}), 1);
    EXPECT_TRUE(gc.rects.empty());
    // A rectangle larger than the view is cut to its extent: the whole screen, in 26.6.
    EXPECT_EQ(gc.DrawRectAtWorld({kMonacoX - 9000, kMonacoY - 9000}, {kMonacoX + 9000, kMonacoY + 9000}), 1);
    ASSERT_EQ(gc.rects.size(), 1u);
    EXPECT_NEAR(gc.rects[0].left, 0, 64);
    EXPECT_NEAR(gc.rects[0].right, kW * 64, 64);
    EXPECT_NEAR(gc.rects[0].top, 0, 64);
    EXPECT_NEAR(gc.rects[0].bottom, kH * 64, 64);
}

TEST_F(MapContextTest, LabelsOutsideTheViewAnswerZeroAndGrowDownwardIn3D) {
    EXPECT_EQ(gc.DrawLabelAtWorld({kMonacoX + 100000, kMonacoY}, 0, 0, "x", "", "", 0), 0);
    EXPECT_TRUE(gc.labels.empty());
    EXPECT_EQ(gc.DrawLabelAtWorld({kMonacoX, kMonacoY}, 0, 0, "Monaco", "", "", 0), 1);
    ASSERT_EQ(gc.labels.size(), 1u);
    EXPECT_FALSE(gc.labels[0].is3D);
    EXPECT_EQ(gc.labels[0].scale, 256);
    EXPECT_EQ(gc.labels[0].text1, "Monaco");

    Tilt();
    ASSERT_TRUE(gc.Is3D());
    gc.labels.clear();
    GeoPoint near{kMonacoX, kMonacoY}, far{kMonacoX, kMonacoY};
    near = World(kW / 2, kH - 2);
    far = World(kW / 2, 12);
    ASSERT_EQ(gc.DrawLabelAtWorld(near, 0, 0, "n", "", "", 0), 1);
    ASSERT_EQ(gc.DrawLabelAtWorld(far, 0, 0, "f", "", "", 0), 1);
    ASSERT_EQ(gc.labels.size(), 2u);
    EXPECT_TRUE(gc.labels[0].is3D);
    EXPECT_GT(gc.labels[0].scale, gc.labels[1].scale);
    for (const LabelCall& l : gc.labels) {
        EXPECT_GE(l.scale, 256);
        EXPECT_LE(l.scale, 448);
        EXPECT_EQ(l.scale, 256 + (l.at.y - 0) * 192 / kH);
    }
    // A flat view draws as 2D again.
    view.SetFlat(true);
    EXPECT_FALSE(gc.Is3D());
}

TEST_F(MapContextTest, ItemsAreSkippedWhenTinyAndClippedAtTheNearPlane) {
    // Under about 1.7 pixels with skip-small: nothing; without it: drawn.
    const GeoPoint c = World(20, 15);
    const GeoPoint edge = World(21, 15);
    const int32_t pixel = edge.x - c.x; // micro-degrees of one pixel
    ASSERT_GT(pixel, 0);
    EXPECT_EQ(gc.DrawItemAtWorld(c.x, c.y, pixel * 4 / 10, 0, true), 1);
    EXPECT_TRUE(gc.items.empty());
    gc.DrawItemAtWorld(c.x, c.y, pixel * 4 / 10, 0, false);
    ASSERT_EQ(gc.items.size(), 1u);
    gc.DrawItemAtWorld(c.x, c.y, pixel * 3, 2, true);
    ASSERT_EQ(gc.items.size(), 2u);
    // 3 px each way, widened by a pixel on each side: about 8 px wide, centred on (20, 15).
    const Rect& r = gc.items[1];
    EXPECT_NEAR(r.right - r.left, 8 * 64, 48);
    EXPECT_NEAR((r.left + r.right) / 2, 20 * 64, 48);
    EXPECT_NEAR((r.top + r.bottom) / 2, 15 * 64, 48);

    // Tilted, an item around the eye has corners behind the near plane: still drawn, from the
    // clipped corners, with every coordinate a finite screen value.
    Tilt();
    gc.items.clear();
    // A point south of the centre just behind the near plane, and an item reaching from in front of
    // it to behind it.
    const GeoPoint centre = view.Center();
    int32_t behind = 0;
    for (int32_t dy = 100; dy < 400000 && behind == 0; dy += 100) {
        GeoPoint p{centre.x, centre.y - dy}, v;
        view.WorldToView3D(&p, &v, 1);
        if (v.y < view.Get3DParams().nearPlane) behind = dy;
    }
    ASSERT_GT(behind, 0);
    const int32_t half = behind / 2;
    gc.DrawItemAtWorld(centre.x, centre.y - behind, half, 0, false);
    ASSERT_EQ(gc.items.size(), 1u);
    EXPECT_LT(gc.items[0].left, gc.items[0].right);
    EXPECT_LT(gc.items[0].top, gc.items[0].bottom);
}

TEST_F(MapContextTest, RoadStylesTakeTheEntrysPen) {
    std::string bytes(StyleSheetHeader::kBytes, '\0');
    auto add = [&](const char* name, DrawStyle style) {
        StyleEntry entry{};
        entry.FromDrawStyle(style);
        std::memcpy(entry.bytes, name, std::strlen(name));
        bytes.append(reinterpret_cast<const char*>(entry.bytes), StyleEntry::kBytes);
    };
    DrawStyle dashed = Pen(5, 0x00FF00);
    dashed.dashBreak = 3;
    dashed.dashLength = 4;
    add("D9_Layer2", Pen(3, 0x123456));
    add("D9_Layer1", dashed);
    StyleTable* table = StyleTable::FromBytes("roads", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
    ASSERT_NE(table, nullptr);
    StyleIndex* names = StyleIndex::Create(*table);
    gc.SetStyleTable(table, names);

    EXPECT_EQ(gc.GetLayerWidth(3, 9), 3);
    EXPECT_EQ(gc.SelectRoadStyle(-1, true), 1); // entry 0, no dash: solid
    EXPECT_EQ(gc.Style().lineWidth, 3);
    EXPECT_EQ(gc.Style().lineColour, 0x123456u);
    EXPECT_EQ(gc.SelectedStyleIndex(), 0);
    EXPECT_EQ(gc.SelectRoadStyle(1, true), 1);
    EXPECT_EQ(gc.Style().lineKind, kLineDashed);
    EXPECT_EQ(gc.Style().dashLength, 4);
    EXPECT_EQ(gc.SelectRoadStyle(1, false), 1);
    EXPECT_EQ(gc.Style().lineKind, kLineSolidRound);
    EXPECT_EQ(gc.SelectRoadStyleWidth(0, 11), 1);
    EXPECT_EQ(gc.Style().lineWidth, 11);
    EXPECT_EQ(gc.Style().fillColour, 0x123456u);
    EXPECT_EQ(gc.SelectRoadStyle(7, false), 0);
    EXPECT_EQ(gc.SelectRoadStyleWidth(7, 2), 0);
    gc.SetStyleTable(nullptr, nullptr);
    names->Release();
    table->Release();
}

} // namespace
