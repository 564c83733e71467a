/*
 * Checks the MapContext functions that answer from their arguments alone: the pen width for a road
 * class and level, the class letter, the world rectangle behind a screen rectangle, and whether a
 * view draws in 3D. The width cases read a style sheet assembled in memory and searched through
 * the name index built from it. The bounds and 3D cases frame a real MapView and compare the
 * answers with its own projection and state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

// A style sheet of named pens, as the sheet compiler writes one.
struct Sheet {
    explicit Sheet(const std::vector<std::pair<std::string, int8_t>>& pens) {
        // A zeroed header comes first, then one fixed-size entry per pen, in list order.
        std::string bytes(StyleSheetHeader::kBytes, '\0');
        for (const auto& [name, width] : pens) {
            StyleEntry entry{};
            std::memcpy(entry.bytes, name.data(), std::min(name.size(), StyleEntry::kNameBytes));
            DrawStyle style{};
            style.lineWidth = width;
            entry.FromDrawStyle(style);
            bytes.append(reinterpret_cast<const char*>(entry.bytes), StyleEntry::kBytes);
        }
        table = StyleTable::FromBytes("roads", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
        // The index is null when the table was refused, so a test has to check it before use.
        names = table ? StyleIndex::Create(*table) : nullptr;
    }
    ~Sheet() {
        if (names) names->Release();
        if (table) table->Release();
    }
    StyleTable* table;
    StyleIndex* names;
};

TEST(MapContextRules, LayerWidthTakesTheOutermostLayerThatExists) {
    Sheet sheet({{"I5_Layer1", 3}, {"I5_Layer3", 7}, {"D5_Layer1", 2}, {"L12_Layer4", 9}, {"I6_Layer2", -4}});
    ASSERT_NE(sheet.names, nullptr);
    struct Case {
        int32_t roadClass, level, width;
    };
    const Case cases[] = {{1, 5, 7}, {2, 5, 7},  {3, 5, 2}, {8, 12, 9}, {1, 6, -4},
                          {3, 6, 0}, {4, 5, 0}, {0, 5, 0}, {9, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MapContext_LayerWidth(sheet.names, sheet.table, c.roadClass, c.level), c.width)
            << c.roadClass << "/" << c.level;
    // Classes without a letter ask nothing: no sheet is needed to answer them.
    EXPECT_EQ(MapContext_LayerWidth(nullptr, nullptr, 0, 5), 0);
    EXPECT_EQ(MapContext_LayerWidth(nullptr, nullptr, 9, 5), 0);
    EXPECT_EQ(MapContext_RoadClassLetter(7), 'R');
}

TEST(MapContextRules, WorldBoundsCoverTheScreenCorners) {
    Rect world = {1, 2, 3, 4};
    EXPECT_EQ(MapContext_WorldBounds(nullptr, {0, 0, 240, 320}, &world), 0);
    // The OR is 0 only if all four sides are, so the 1, 2, 3, 4 set above must have been
    // overwritten.
    EXPECT_EQ(world.left | world.top | world.right | world.bottom, 0);

    MapView view;
    maptest::Frame(view, 240, 320, maptest::kMonacoX, maptest::kMonacoY, 20000, 20000);
    ASSERT_EQ(MapContext_WorldBounds(&view, {0, 0, 240, 320}, &world), 1);
    GeoPoint corners[2] = {{0, 0}, {240, 320}};
    view.ScreenToWorld(corners, corners, 2);
    // Screen y grows downward and world y northward, so min and max are needed to put the
    // projected corners in order.
    EXPECT_EQ(world.left, std::min(corners[0].x, corners[1].x));
    EXPECT_EQ(world.right, std::max(corners[0].x, corners[1].x));
    EXPECT_EQ(world.top, std::min(corners[0].y, corners[1].y));
    EXPECT_EQ(world.bottom, std::max(corners[0].y, corners[1].y));
    // A rectangle without area covers none.
    EXPECT_EQ(MapContext_WorldBounds(&view, {10, 10, 10, 50}, &world), 0);
}

TEST(MapContextRules, ThreeDimensionalOnlyWhenPitchedAndNotFlat) {
    MapView view;
    maptest::Frame(view, 240, 320, maptest::kMonacoX, maptest::kMonacoY, 20000, 20000);
    EXPECT_FALSE(MapContext_Draws3D(nullptr));
    EXPECT_FALSE(MapContext_Draws3D(&view));
    view.SetPerspective(30.0);
    ASSERT_TRUE(view.Is3D());
    EXPECT_TRUE(MapContext_Draws3D(&view));
    view.SetFlat(true);
    EXPECT_FALSE(MapContext_Draws3D(&view));
}

} // namespace
