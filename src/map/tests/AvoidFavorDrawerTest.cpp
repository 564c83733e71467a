// The avoided and favoured roads over a hand-made grid layout and a real avoid/favour store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "map/AvoidFavorDrawer.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "trip/AvoidFavorStore.h"

namespace {

constexpr uint32_t kGrid = 0x101;

// The overrides stand in for the style lookup, the width and the stroke, so a frame becomes lines
// of text such as "Avoid w107 2@0" for a class 1 link at level 7: style, width, point count and x
// of the first point.
class RecordingRoads : public AvoidFavorDrawer {
public:
    AvoidFavorStore* store = nullptr;
    std::vector<std::string> log;

protected:
    AvoidFavorStore* Store() override { return store; }
    // Any name but "Avoid" becomes style 4, which StrokeLink writes as "Favor".
    int32_t FindStyle(MapContext*, const char* name) override { return std::string(name) == "Avoid" ? 3 : 4; }
    // Class and level both stay readable in the width: class 5 at level 7 gives 507.
    int32_t LayerWidth(MapContext*, int32_t roadClass, int32_t level) override {
        return roadClass * 100 + level;
    }
    void StrokeLink(MapContext*, int32_t style, int32_t width, const GeoPoint* points,
                    uint32_t count) override {
        log.push_back(std::string(style == 3 ? "Avoid" : "Favor") + " w" + std::to_string(width) + " " +
                      std::to_string(count) + "@" + std::to_string(points[0].x));
    }
};

class AvoidFavorDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 1000, 750);
        drawer.SetView(&view);
        drawer.store = &store;
        // Links 0..3: visible with two screen points each, link 2 invisible.
        for (int i = 0; i < 4; ++i) {
            CachedLink link{};
            // Link 3 has a class of its own, so a width taken from the wrong link would show in
            // the log.
            link.roadClass = uint8_t(i == 3 ? 5 : 1);
            link.visible = i == 2 ? 0 : 1;
            // The index counts points, not links: link 3 starts at 6, where this same pass appends
            // its two points. Their first x, 10 * i, tells the links apart in the log.
            link.firstScreen = 2 * i;
            link.screenCount = 2;
            grid.links.Append(link);
            grid.screenPoints.Append(GeoPoint{10 * i, 0});
            grid.screenPoints.Append(GeoPoint{10 * i + 5, 5});
        }
        grid.gridId = kGrid;
        group = store.NewGroup("test");
    }
    std::vector<std::string> DrawGrid() {
        drawer.log.clear();
        drawer.DrawGrid(&context, grid);
        return drawer.log;
    }

    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    AvoidFavorStore store;
    LinkCacheGrid grid;
    RecordingRoads drawer;
    int32_t group = 0;
};

using Log = std::vector<std::string>;

TEST_F(AvoidFavorDrawerTest, KindsTakeTheirStylesAtTheRoadsOuterWidth) {
    const int32_t level = view.ZoomLevel();
    EXPECT_TRUE(DrawGrid().empty()) << "an empty store";
    store.AddLink(group, 1, kGrid, 0, kAvoidFavorCostingMask, kAvoidFlag, false);
    store.AddLink(group, 2, kGrid, 1, kAvoidFavorCostingMask, kFavourFlag, false);
    store.AddLink(group, 3, kGrid, 2, kAvoidFavorCostingMask, kAvoidFlag, false); // not visible
    // A detour on link 3 comes out in the avoid style and counts as avoided, which makes Avoided()
    // 2: links 0 and 3.
    store.AddLink(group, 4, kGrid, 3, kAvoidFavorCostingMask, kDetourFlag, false);
    // Index 40 lies beyond the 4 links appended in SetUp, so it has to be checked against the grid
    // before a link is read.
    store.AddLink(group, 5, kGrid, 40, kAvoidFavorCostingMask, kAvoidFlag, false);    // past the grid's links
    store.AddLink(group, 6, kGrid + 1, 0, kAvoidFavorCostingMask, kAvoidFlag, false); // another grid
    const std::string w1 = "w" + std::to_string(100 + level), w5 = "w" + std::to_string(500 + level);
    EXPECT_EQ(DrawGrid(), (Log{"Avoid " + w1 + " 2@0", "Favor " + w1 + " 2@10", "Avoid " + w5 + " 2@30"}));
    EXPECT_EQ(drawer.Avoided(), 2u);
    EXPECT_EQ(drawer.Favoured(), 1u);

    drawer.log.clear();
    drawer.DrawLink(&context, grid, 0, 4);
    drawer.DrawLink(&context, grid, 0, 3);
    EXPECT_TRUE(drawer.log.empty()) << "kinds 4 and 3 draw nothing";
}

TEST_F(AvoidFavorDrawerTest, NothingWithoutTheFeatureOrTheNetwork) {
    store.AddLink(group, 1, kGrid, 0, kAvoidFavorCostingMask, kAvoidFlag, false);
    drawer.log.clear();
    EXPECT_EQ(drawer.Draw(&context), 0);
    EXPECT_TRUE(drawer.log.empty()) << "no root with a \"Network\" drawer";
    // The mask leaves every other draw flag set, so the feature bit is the one thing taken away.
    view.SetDrawFlags(MapView::kAllDrawFlags & ~AvoidFavorDrawer::kFeature);
    EXPECT_EQ(drawer.Draw(&context), 0);
    EXPECT_TRUE(drawer.log.empty());
}

} // namespace
