// The ground under the map over coast sets of the test's own, with the drawing calls written down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "map/BackgroundDrawer.h"
#include "map/MapContext.h"

namespace {

constexpr int32_t kX = maptest::kMonacoX;
constexpr int32_t kY = maptest::kMonacoY;

class RecordingGround : public BackgroundDrawer {
public:
    CoastSets coast;
    std::vector<std::string> log;

protected:
    // The struct is copied but not the arrays: its pointers still lead into the fixture's vectors,
    // which have to keep their storage while drawing.
    void GetCoast(CoastSets* out) override { *out = coast; }
    void SelectNamedStyle(MapContext*, const char* name) override {
        log.push_back(std::string("style ") + name);
    }
    void FillGround(MapContext*) override { log.push_back("ground"); }
    void FillRings(MapContext*, const GeoPoint*, const uint32_t* lengths, uint32_t rings) override {
        // One number follows per ring, so "fill 6" is a single ring of 6 points.
        std::string text = "fill";
        for (uint32_t i = 0; i < rings; ++i)
            text += " " + std::to_string(lengths[i]);
        log.push_back(text);
    }
    void StrokeRun(MapContext*, const GeoPoint* points, uint32_t count) override {
        // The x is written relative to kX, so "@100" means that the run starts at the island's
        // second point.
        log.push_back("run " + std::to_string(count) + "@" + std::to_string(points[0].x - kX));
    }
};

class BackgroundDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A square island of 6 points in view (x offsets 0..500), the last two marked as cuts.
        points = {{kX, kY},
                  {kX + 100, kY},
                  {kX + 200, kY},
                  {kX + 300, kY + 100},
                  {kX + 400, kY + 200},
                  {kX + 500, kY + 300}};
        // 0x81 is the cut mark 0x80 on top of the 1 that the other points carry; the rest of the
        // value is the level from which a point is used.
        thinning = {1, 1, 1, 1, 0x81, 0x81};
        chains = {{0, 6}};
        sets = {{0, 1, kX, kY, kX + 500, kY + 300}};
        Bind();
    }
    // Call this after any change to the vectors: an assignment may move their storage and leave
    // the old pointers dangling. An empty thinning is passed as null, which makes the drawer use
    // every point.
    void Bind() {
        drawer.coast = CoastSets{sets.data(),
                                 uint32_t(sets.size()),
                                 chains.data(),
                                 uint32_t(chains.size()),
                                 points.data(),
                                 uint32_t(points.size()),
                                 thinning.empty() ? nullptr : thinning.data()};
    }
    void LookAtLevel(int32_t level) {
        // The width grows by an eighth per step (800, 900, 1012 and so on) until the view reports
        // the wanted level. The limit also keeps w * 3 below 900000000, inside an int32_t.
        for (int32_t w = 800; w < 300000000; w += w / 8) {
            maptest::Frame(view, 320, 240, kX, kY, w, w * 3 / 4);
            if (view.ZoomLevel() == level) break;
        }
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
    }
    std::vector<std::string> Frame() {
        drawer.SetView(&view);
        drawer.log.clear();
        drawer.BeginDraw();
        drawer.Draw(&context);
        return drawer.log;
    }

    std::vector<GeoPoint> points;
    std::vector<uint8_t> thinning;
    std::vector<PolygonChain> chains;
    std::vector<PolygonSet> sets;
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    RecordingGround drawer;
};

using Log = std::vector<std::string>;

TEST_F(BackgroundDrawerTest, CloseInTheGroundIsLandFartherOutSeaWithTheCoastsLand) {
    LookAtLevel(8);
    EXPECT_EQ(Frame(), (Log{"style LandArea", "ground"}));
    // One level makes the difference: 8 is plain land, 7 is sea with the coast filled and
    // outlined. Point 5 is left alone behind the cut, so points 0 to 4 form the one run.
    LookAtLevel(7);
    // The run breaks between the two cut points: the edge between them is a cut, not a coastline.
    EXPECT_EQ(Frame(),
              (Log{"style Water", "ground", "style LandArea", "fill 6", "style NB_Detail7", "run 5@0"}));
    EXPECT_EQ(drawer.SetsFilled(), 1u);
    EXPECT_EQ(drawer.PointsFilled(), 6u);

    // The count is changed in the drawer's copy, so no Bind() may follow here: it would put the
    // set back.
    drawer.coast.setCount = 0;
    EXPECT_EQ(Frame(), (Log{"style LandArea", "ground"})) << "no coast sets: land, not a sea without land";
}

TEST_F(BackgroundDrawerTest, CutsThinningAndBoxesDecideWhatIsDrawn) {
    LookAtLevel(5);
    struct Case {
        const char* what;
        std::vector<uint8_t> thinning;
        Log strokes;
    };
    // In "cuts in two places" the edges 0-1 and 4-5 are cuts, which leaves point 0, points 1 to 4,
    // and point 5. The middle run, starting at x offset 100, is the one long enough to stroke.
    const Case cases[] = {
        {"every point a cut: filled, never outlined", {0x81, 0x81, 0x81, 0x81, 0x81, 0x81}, {}},
        {"a single cut point does not break", {1, 1, 0x81, 1, 1, 1}, {"run 6@0"}},
        {"cuts in two places", {0x81, 0x81, 1, 1, 0x81, 0x81}, {"run 1@0", "run 4@100"}},
        {"no thinning: every point used", {}, {"run 6@0"}},
    };
    for (const Case& c : cases) {
        thinning = c.thinning;
        Bind();
        drawer.log.clear();
        drawer.DrawCoastPolygons(&context, 5);
        Log strokes;
        for (const std::string& line : drawer.log)
            if (line.rfind("run ", 0) == 0) strokes.push_back(line);
        // A run of one point is not drawn.
        Log drawn;
        for (const std::string& s : c.strokes)
            if (s.rfind("run 1@", 0) != 0) drawn.push_back(s);
        EXPECT_EQ(strokes, drawn) << c.what;
        // A style line comes before the fill, hence index 1; the size check keeps a short log from
        // being read past its end.
        EXPECT_EQ(drawer.log.size() > 1 ? drawer.log[1] : "", "fill 6") << c.what;
    }
}

TEST_F(BackgroundDrawerTest, PointsOfFinerLevelsAndSetsThatCannotBeDrawnAreLeftOut) {
    LookAtLevel(5);
    thinning = {1, 1, 9, 1, 1, 1};
    Bind();
    // The level passed in decides which points are used, not the view's own, which is still 5.
    drawer.DrawCoastPolygons(&context, 8);
    EXPECT_EQ(drawer.PointsFilled(), 5u) << "a point of level 9 is not used at 8";
    drawer.DrawCoastPolygons(&context, 9);
    EXPECT_EQ(drawer.PointsFilled(), 6u);

    // At level 5 points 0, 4 and 5 remain, 3 in all, and not even a style is selected.
    thinning = {1, 9, 9, 9, 1, 1};
    Bind();
    drawer.log.clear();
    drawer.DrawCoastPolygons(&context, 5);
    EXPECT_TRUE(drawer.log.empty()) << "fewer than 4 used points";

    thinning = {1, 1, 1, 1, 1, 1};
    // The box moves but the points stay in view, so the box by itself rules the set out.
    sets[0] = {0, 1, kX + 90000000, kY, kX + 90000500, kY + 300};
    Bind();
    drawer.log.clear();
    drawer.DrawCoastPolygons(&context, 5);
    EXPECT_TRUE(drawer.log.empty()) << "a set whose box misses the view";
}

} // namespace
