// The line overlay, the zoom information and the stop clusters drawn for real into a view's surface:
// which lines a frame draws and where, what the zoom lines say and where their boxes lie, which taps
// a cluster takes; the line functions by map id over a module of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "map/DiagnosticDrawers.h"
#include "map/LineOverlayDrawer.h"
#include "map/MapControl.h"
#include "map/tests/MapInstanceTestSupport.h"
#include "map/tests/OverlayTestSupport.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

// The ToolTip entry spans two literals with no line break between them, so it stays a single line
// of the sheet.
constexpr const char* kSheet =
    "Default lineWidth=1 lineKind=1 lineColour=0x808080 alpha=255 fontSize=12 fontWeight=4 textColour=0x000000\n"
    "ToolTip lineWidth=1 lineKind=1 lineColour=0x000000 fillColour=0xF0FFFF fillKind=1 alpha=255 fontSize=12 "
    "fontWeight=4 textColour=0x202020\n";

// Ends are offsets from Monaco's centre in micro-degrees. The default range 1 to 12 takes in both
// the widest and the closest zoom step, so a line is held back by zoom only when a test narrows
// it.
LineItem Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int8_t minZoom = 1, int8_t maxZoom = 12,
              uint8_t width = 6) {
    LineItem item{};
    item.from = {kMonacoX + x0, kMonacoY + y0};
    item.to = {kMonacoX + x1, kMonacoY + y1};
    item.minZoom = minZoom;
    item.maxZoom = maxZoom;
    item.enabled = 1;
    item.width = width;
    // The low byte holds red; the pixel checks below rely on this order.
    item.colour = 0x0000FF; // red
    item.alpha = 255;
    return item;
}

class OverlayDrawersTest : public maptest::DrawnViewFixture {
protected:
    void SetUp() override { Open(kSheet); }
};

TEST_F(OverlayDrawersTest, LinesOutsideTheirZoomRangeDisabledOrWestOfTheViewAreNotDrawn) {
    // The view reaches 20000 to either side of the centre, so a line ending at -80000 is far
    // outside it to the west.
    Frame(kMonacoX, kMonacoY, 40000, 30000); // a zoom level with levels on both sides
    const int32_t zoom = view.ZoomStepLevel();
    // With the zoom strictly between 1 and 12, both zoom - 1 and zoom + 1 are real levels. At zoom
    // 1 the range 1 to zoom - 1 would already be inverted and would test something else.
    ASSERT_GT(zoom, 1);
    ASSERT_LT(zoom, 12);
    struct Case {
        const char* name;
        LineItem item;
        bool drawn;
    } cases[] = {
        {"across the view", Line(-15000, 0, 15000, 0), true},
        {"range below the zoom", Line(-1500, 0, 1500, 0, 1, int8_t(zoom - 1)), false},
        {"range above the zoom", Line(-1500, 0, 1500, 0, int8_t(zoom + 1), 12), false},
        {"range inverted", Line(-1500, 0, 1500, 0, int8_t(zoom + 1), int8_t(zoom - 1)), false},
        {"range of the zoom alone", Line(-1500, 0, 1500, 0, int8_t(zoom), int8_t(zoom)), true},
        {"wholly west, its y inside", Line(-90000, -500, -80000, 500), false},
        {"width 255", Line(-1500, 0, 1500, 0, 1, 12, 255), true},
    };
    // Each case gets its own drawer, so AddItem returns index 0 and no earlier line can add to the
    // count. The drawer's count and the surface are both checked, since the count alone would not
    // show that pixels changed.
    for (const Case& c : cases) {
        LineOverlayDrawer lines;
        lines.SetView(&view);
        ASSERT_EQ(lines.AddItem(c.item), 0);
        // Touched compares with the white that Blank reads back from the surface, so blanking must
        // come before each drawing that is measured.
        Blank();
        EXPECT_EQ(lines.Draw(context), 0);
        EXPECT_EQ(lines.DrawnCount(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(Touched() > 0, c.drawn) << c.name;
    }
    LineOverlayDrawer lines;
    ASSERT_EQ(lines.AddItem(Line(-1500, 0, 1500, 0)), 0);
    EXPECT_EQ(lines.SetItemEnabled(0, false), 0);
    // With one item, index 1 equals the count and is refused just like a negative index.
    EXPECT_EQ(lines.SetItemEnabled(1, true), kMapErrorNoTrip);
    EXPECT_EQ(lines.SetItemEnabled(-1, true), kMapErrorNoTrip);
    Blank();
    lines.Draw(context);
    EXPECT_EQ(Touched(), 0) << "enabled 0";
}

TEST_F(OverlayDrawersTest, ALineIsItsWidthInItsColourAlongItsPointsAndTranslucentWhenAskedTo) {
    LineOverlayDrawer lines;
    Blank();
    lines.Draw(context);
    EXPECT_EQ(Touched(), 0) << "no items: the target stays as it was";

    LineItem opaque = Line(-1500, 0, 1500, 0, 1, 12, 7);
    ASSERT_EQ(lines.AddItem(opaque), 0);
    Blank();
    lines.Draw(context);
    const GeoPoint mid = Screen({kMonacoX, kMonacoY});
    uint32_t red = 0;
    view.BackSurface()->GetPixel(mid.x, mid.y, &red);
    // The surface has 16 bits a pixel and keeps five bits of red, so only the top five bits of
    // each channel are compared.
    EXPECT_EQ(red & 0xF8, 0xF8u) << std::hex << red;
    EXPECT_EQ(red & 0xF8F800, 0u) << std::hex << red;
    // Counts the pixels of the middle column that are not white. The line is 7 wide, and 6 to 9
    // are accepted to leave room for how its edges are rasterised.
    int32_t column = 0;
    for (int32_t y = 0; y < kHeight; ++y) column += Pixel(mid.x, y) != white ? 1 : 0;
    EXPECT_GE(column, 6);
    EXPECT_LE(column, 9);
    EXPECT_EQ(Pixel(mid.x, mid.y - 20), white);

    // The opaque line must go first, or the translucent one would blend over red instead of white.
    lines.ClearItems();
    LineItem half = opaque;
    half.alpha = 128;
    ASSERT_EQ(lines.AddItem(half), 0);
    Blank();
    lines.Draw(context);
    uint32_t blended = 0;
    view.BackSurface()->GetPixel(mid.x, mid.y, &blended);
    // Green tells the blend: red has none and white has 255, so alpha 128 leaves about 255 - 128 =
    // 127, or 0x7F, in the middle of the accepted range.
    EXPECT_GT((blended >> 8) & 0xFF, 0x60u) << "white shows through: " << std::hex << blended;
    EXPECT_LT((blended >> 8) & 0xFF, 0xA0u) << std::hex << blended;
}

TEST_F(OverlayDrawersTest, TheZoomLinesTellTheLevelsInHexadecimalAndStackTheirBoxes) {
    ZoomInfoDrawer info;
    info.SetView(&view);
    // This drawer is not in the view's tree, so the test itself tells it about the styles before
    // drawing.
    info.OnStylesChanged();
    struct Case {
        int32_t offset;
        int32_t frameWidth;
        int32_t shown;
    };
    // The street level frame has zoom step 12, the widest one step 1.
    const Case cases[] = {{+3, 2000, 12}, {-3, 2000, 9}, {-3, 300000000, 1}, {+3, 300000000, 4}};
    // The shown level is the step plus the offset, held to 1 to 12: 12 + 3 gives 12, 12 - 3 gives
    // 9, 1 - 3 gives 1 and 1 + 3 gives 4. The widest frame times 3 is 900000000, which still fits
    // 32 bits.
    for (const Case& c : cases) {
        Frame(kMonacoX, kMonacoY, c.frameWidth, c.frameWidth * 3 / 4);
        view.SetZoomOffset(c.offset);
        info.BeginDraw();
        EXPECT_EQ(info.ZoomLevel(), c.shown) << c.offset << " at step " << view.ZoomBand();
    }
    // The offset from the last case is taken back before the text is checked against the view's
    // own levels.
    view.SetZoomOffset(0);
    Frame(kMonacoX, kMonacoY, 4000, 3000);
    info.BeginDraw();
    Blank();
    EXPECT_EQ(info.Draw(context), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "DetailLvl:%d | RdZoom:%d | Diag:%d | GridID:0", int(view.ZoomStepLevel()),
                  int(view.ZoomLevel()), int(view.ZoomRadius() / 100));
    EXPECT_EQ(info.Text(0), expected) << "the lowest grid level prints 0";
    const Rect world = view.VisibleRect();
    // The second line gives the centre of the visible rectangle; the edges are added in 64 bits so
    // that the sum cannot overflow before it is halved.
    EXPECT_EQ(info.Text(1), "X:" + std::to_string((int64_t(world.left) + world.right) / 2) +
                                " | Y:" + std::to_string((int64_t(world.top) + world.bottom) / 2));
    const Rect first = info.Box(0), second = info.Box(1);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, ZoomInfoDrawer::kFirstLineY);
    EXPECT_GT(first.bottom, first.top + 10) << "the text's height and the padding";
    EXPECT_GT(first.right, second.right) << "the longer line's box is wider";
    EXPECT_EQ(second.top, first.bottom + 3) << "the second box starts 3 pixels below the first";
    // The boxes are on the surface: the style's frame at the first box's left edge, nothing right of
    // the wider box.
    EXPECT_NE(Pixel(0, first.top + 4), white);
    // The first box is the wider one, so a point 4 pixels past its right edge lies outside both.
    EXPECT_EQ(Pixel(first.right + 4, first.top + 4), white);
    int32_t inked = 0;
    // Compares one row of the box with its pixel at x = 2, taken as the fill. Stopping 2 pixels
    // short of the right edge keeps the frame from counting as text.
    for (int32_t x = 6; x < first.right - 2; ++x) inked += Pixel(x, first.top + 8) != Pixel(2, first.top + 8) ? 1 : 0;
    EXPECT_GT(inked, 0) << "the text is drawn inside its box";
}

TEST(ZoomInfoText, TheGridLevelPrintsInLowerCaseHexadecimalWithoutLeadingZerosAndTheLineIsCut) {
    const struct {
        uint32_t gridLevel;
        const char* text;
    } cases[] = {{0x0, "DetailLvl:7 | RdZoom:9 | Diag:12 | GridID:0"},
                 {0x40000000, "DetailLvl:7 | RdZoom:9 | Diag:12 | GridID:40000000"},
                 {0xC0000000, "DetailLvl:7 | RdZoom:9 | Diag:12 | GridID:c0000000"}};
    for (const auto& c : cases) {
        char out[80];
        ZoomInfoDrawer::FormatZoomLine(7, 9, 12, c.gridLevel, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    char out[80];
    // Uncut, this line has 79 characters: fields of 21, 18, 16 and 15 plus three separators of 3.
    // That fits the buffer of 80 with its terminator, so any cut comes from kLineChars and not
    // from the buffer.
    ZoomInfoDrawer::FormatZoomLine(-2147483647, -2147483647, -2147483647, 0xC0000000, out, sizeof out);
    EXPECT_EQ(std::strlen(out), ZoomInfoDrawer::kLineChars) << out;
}

class LoggedClusters final : public StopClusterDrawer {
public:
    std::vector<std::string> labels;

protected:
    // Notes the text and then calls the base, so the label still reaches the surface and the pixel
    // check sees real drawing.
    void DrawLabel(MapContext* context, GeoPoint at, const char* text) override {
        labels.push_back(text);
        StopClusterDrawer::DrawLabel(context, at, text);
    }
};

// The box is 1200 x 800 about the offset, with members 300 apart starting at its middle. Member
// ids start at 10 in every cluster, so the same id can turn up under two clusters.
StopCluster* Cluster(int32_t dx, int32_t members, GeoPoint centre) {
    StopCluster* c = HeapNew<StopCluster>();
    c->corner1 = {kMonacoX + dx - 600, kMonacoY - 400};
    c->corner2 = {kMonacoX + dx + 600, kMonacoY + 400};
    c->centre = centre;
    for (int32_t m = 0; m < members; ++m) c->members.Append(StopClusterMember{10 + m, {kMonacoX + dx + 300 * m, kMonacoY}});
    return c;
}

TEST_F(OverlayDrawersTest, ClustersDrawTheirBoxesAndLabelsAndTakeOnlyTapsInsideThem) {
    LoggedClusters clusters;
    clusters.SetView(&view);
    Blank();
    clusters.Draw(context);
    EXPECT_EQ(Touched(), 0) << "an empty list draws nothing";
    ASSERT_TRUE(clusters.AddCluster(Cluster(-1000, 2, {kMonacoX - 1000, kMonacoY})));
    // This centre is {0, 0}, far from the view, yet the cluster's label is still expected among
    // those drawn.
    ASSERT_TRUE(clusters.AddCluster(Cluster(+1000, 1, {0, 0})));
    Blank();
    clusters.Draw(context);
    // Clusters come in the order they were added, each with its index and member count followed by
    // the ids of its members.
    EXPECT_EQ(clusters.labels, (std::vector<std::string>{"C0(2)", "10", "11", "C1(1)", "10"}));
    EXPECT_GT(Touched(), 0);
    // The boxes span -1600 to -400 and 400 to 1600 about Monaco, so +1000 falls in the second one
    // and the centre lies in the gap of 800 between them.
    const GeoPoint inside = Screen({kMonacoX + 1000, kMonacoY + 100});
    const GeoPoint between = Screen({kMonacoX, kMonacoY});
    MapHitInfo hit{};
    EXPECT_EQ(clusters.HitTest(RectPoint{inside.x, inside.y}, &hit, 0xFFFFFFFF), 1);
    EXPECT_EQ(hit.words[0], StopClusterDrawer::kHitKind);
    // The second word is the index of the cluster that was hit.
    EXPECT_EQ(hit.words[1], 1u);
    MapHitInfo none{};
    EXPECT_EQ(clusters.HitTest(RectPoint{between.x, between.y}, &none, 0xFFFFFFFF), 0) << "between the clusters";
    EXPECT_EQ(none.words[0], 0u);
    EXPECT_EQ(clusters.HitTest(RectPoint{0, 0}, &none, 0xFFFFFFFF), 0) << "the screen's corner";
}

// The line functions by map id: a map whose configuration has the "Line" section, one without it.
class LinesOfAMap : public maptest::MapInstanceFixture {};

TEST_F(LinesOfAMap, LinesAreAddedEnabledAndClearedByMapIdAndAMapWithoutTheDrawerChangesNothing) {
    maptest::ExtraTestDrawer() = [](const std::string& type) -> MapDrawer* {
        return type == LineOverlayDrawer::kName ? maptest::Held<LineOverlayDrawer>() : nullptr;
    };
    Drawer("Shape", 1);
    // Created before the line drawer is named in the configuration, so this map has none; the
    // other order would break the not-found checks at the end.
    const int32_t bare = Create();
    ASSERT_GT(bare, 0);
    Drawer(LineOverlayDrawer::kName, 2);
    const int32_t id = Create();
    ASSERT_GT(id, 0);
    const GeoPoint a{kMonacoX, kMonacoY}, b{kMonacoX + 1000, kMonacoY};
    EXPECT_EQ(MapControl_AddLine(*module, id, a, b, 1, 12, 4, 0xFF, 200), 0);
    // An inverted zoom range is accepted and stored, and an alpha of 9999 is cut to 255. The
    // return value is the new line's index, not a status.
    EXPECT_EQ(MapControl_AddLine(*module, id, a, b, 12, 1, 255, 0xFF, 9999), 1);
    MapDrawer* drawer = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, id, LineOverlayDrawer::kName, &drawer), 0);
    auto* lines = dynamic_cast<LineOverlayDrawer*>(drawer);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->ItemCount(), 2u);
    EXPECT_EQ(lines->Item(1)->width, 255);
    EXPECT_EQ(lines->Item(1)->alpha, 255) << "held at opaque";
    EXPECT_EQ(MapControl_SetLineEnabled(*module, id, 1, 0), 0);
    EXPECT_EQ(lines->Item(1)->enabled, 0);
    EXPECT_EQ(MapControl_SetLineEnabled(*module, id, 2, 1), kMapErrorNoTrip);
    EXPECT_EQ(MapControl_ClearLines(*module, id), 0);
    EXPECT_EQ(lines->ItemCount(), 0u);

    // The two failures are told apart: a map without the drawer answers kMapErrorNotFound, an
    // unknown id answers kMapErrorNoSuchMap.
    EXPECT_EQ(MapControl_AddLine(*module, bare, a, b, 1, 12, 4, 0xFF, 200), kMapErrorNotFound);
    EXPECT_EQ(MapControl_SetLineEnabled(*module, bare, 0, 1), kMapErrorNotFound);
    EXPECT_EQ(MapControl_ClearLines(*module, bare), kMapErrorNotFound);
    EXPECT_EQ(MapControl_AddLine(*module, 999, a, b, 1, 12, 4, 0xFF, 200), kMapErrorNoSuchMap);
    MapControl_Destroy(*module, id);
    MapControl_Destroy(*module, bare);
}

} // namespace
