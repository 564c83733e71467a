// The view's 3D icon list with items that write down when they are drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "map/Icon3DList.h"

namespace {

// Names in drawing order, shared by all items. It has to be emptied between frames: SetUp does it
// for each test, and a test that draws several frames clears it itself.
std::vector<std::string> g_drawn;

class NamedItem final : public Icon3DItem {
public:
    NamedItem(std::string n, int32_t sx, int32_t sy, GeoPoint w = {0, 0}, uint8_t f = 0)
        : name(std::move(n)) {
        screen = {sx, sy};
        world = w;
        flags = f;
    }
    void Draw3D(MapContext*) override { g_drawn.push_back(name); }
    std::string name;
};

// A micro-degree step of latitude is about 0.3648 feet.
constexpr double kFeetPerMicroDegree = 0.36482;

class Icon3DListTest : public ::testing::Test {
protected:
    void SetUp() override { g_drawn.clear(); }
    // A view whose zoom level (offset 0) is the level.
    void AtLevel(int32_t level) {
        // Widens the extent by an eighth at a time (800, 900, 1012, ...) and leaves the view at
        // the first one that gives the level. The FAIL below ends only this helper, not the
        // calling test.
        for (int32_t w = 800; w < 100000000; w += w / 8) {
            maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, w, w * 3 / 4);
            if (view.ZoomLevel() == level) return;
        }
        FAIL() << "no extent gives level " << level;
    }
    MapView view{MapViewSettings{}};
    Icon3DList list;
};

TEST_F(Icon3DListTest, IconsAreDrawnWhenTheLastDrawerFinishesFarFirst) {
    NamedItem nearRight("near right", 200, 150), far("far", 10, 20), nearLeft("near left", 100, 150);
    list.Reset();
    list.Register();
    list.Register();
    list.Add(&nearLeft);
    list.Add(&far);
    list.Finish(false, &view);
    EXPECT_TRUE(g_drawn.empty()) << "the second drawer is still at work";
    list.Add(&nearRight);
    list.Finish(false, &view);
    // Smaller screen y counts as farther. The two items at y 150 tie, and the one with the larger
    // x goes first although it was added last.
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"far", "near right", "near left"}));
    EXPECT_EQ(list.Count(), 0u);

    list.Register();
    list.Add(&far);
    // Finishing with true empties the list without drawing, so the count of drawn names stays at
    // 3.
    list.Finish(true, &view);
    EXPECT_EQ(g_drawn.size(), 3u) << "skipped";
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(Icon3DListTest, AtMostTheLimitAndOneMoreStayVisibleNearestFirst) {
    AtLevel(5);
    std::vector<std::unique_ptr<NamedItem>> items;
    // Neighbours lie 100000 micro-degrees apart, about 36,000 feet, far more than any spacing in
    // SpacingByLevel, so only the limit can hide them.
    for (int i = 0; i < 50; ++i)
        items.push_back(std::make_unique<NamedItem>(
            std::to_string(i), 100, i, GeoPoint{maptest::kMonacoX, maptest::kMonacoY + 100000 * i},
            Icon3DItem::kThins));
    list.Reset();
    list.Register();
    for (auto& item : items)
        list.Add(item.get());
    list.Finish(false, &view);
    EXPECT_EQ(g_drawn.size(), 36u);
    for (int i = 0; i < 50; ++i) {
        // 50 items less the 36 drawn leaves 14, those with y from 0 to 13.
        const bool hidden = i < 14; // the farthest (smallest y)
        EXPECT_EQ(items[size_t(i)]->visible == 0, hidden) << i;
        EXPECT_EQ((items[size_t(i)]->flags & Icon3DItem::kHiddenByLimit) != 0, hidden) << i;
    }
}

TEST_F(Icon3DListTest, ItemsTooNearOneOfTheirGroupHideUntilTheLevelChanges) {
    // 600 feet, about 1644 micro-degrees, lies between the 700 feet required at level 6 and the
    // 500 at level 7, so the same pair is too close at one level and far enough apart at the
    // other.
    const int32_t apart = int32_t(600 / kFeetPerMicroDegree);
    const GeoPoint a{maptest::kMonacoX, maptest::kMonacoY};
    const GeoPoint b{maptest::kMonacoX, maptest::kMonacoY + apart};
    // The items keep their flags from one call to the next, which is how a hidden item can stay
    // hidden although the list is reset.
    auto frame = [&](NamedItem& farItem, NamedItem& nearItem) {
        g_drawn.clear();
        list.Reset();
        list.Register();
        list.Add(&nearItem);
        list.Add(&farItem);
        list.Finish(false, &view);
        return g_drawn;
    };
    NamedItem farItem("far", 100, 50, a, Icon3DItem::kThins | 0x10),
        nearItem("near", 100, 200, b, Icon3DItem::kThins | 0x10);
    AtLevel(6);
    EXPECT_EQ(frame(farItem, nearItem), std::vector<std::string>{"near"}) << "700 ft at level 6";
    EXPECT_NE(farItem.flags & Icon3DItem::kHiddenNear, 0);
    // Moved far away, so distance no longer hides the other item; only the unchanged level does.
    nearItem.world = {maptest::kMonacoX + 500000, maptest::kMonacoY};
    EXPECT_EQ(frame(farItem, nearItem), std::vector<std::string>{"near"}) << "stays hidden at the same level";
    AtLevel(7);
    nearItem.world = b;
    EXPECT_EQ(frame(farItem, nearItem), (std::vector<std::string>{"far", "near"})) << "500 ft at level 7";

    AtLevel(6);
    // New items at the far item's place, with no hidden flag left from earlier frames. A different
    // group bit, or no kThins, is enough to keep each visible beside the near item.
    NamedItem other("other group", 100, 50, a, Icon3DItem::kThins | 0x20);
    NamedItem plain("not thinning", 100, 60, a, 0);
    EXPECT_EQ(frame(other, nearItem), (std::vector<std::string>{"other group", "near"}));
    EXPECT_EQ(frame(plain, nearItem), (std::vector<std::string>{"not thinning", "near"}));
}

TEST_F(Icon3DListTest, SpacingByLevel) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 700}, {6, 700}, {7, 500}, {8, 300}, {9, 150}, {12, 150}};
    for (const auto& [level, feet] : cases)
        EXPECT_EQ(Icon3DList::SpacingFeet(level), feet) << level;
}

} // namespace
