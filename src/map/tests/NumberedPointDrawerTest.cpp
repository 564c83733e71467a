/*
 * Runs the numbered point drawer against a recording list, with a subclass that notes entries
 * instead of painting them, and checks which entries are read, drawn and hit. The list counts its
 * locks, so a test can tell whether a read fell between Lock and Unlock. The fixture frames a 320
 * x 240 view and updates the context's bounds before it joins view, list and drawer; test points
 * are then placed by screen pixel through that view. The last test comes in by map id instead and
 * hands lists to a drawer held in a view's tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/NumberedPointDrawer.h"

namespace {

// A result list of fixed points that writes down how the drawer uses it.
class ListSource : public NumberedPointSource {
public:
    std::vector<GeoPoint> points;
    int32_t current = -1;
    int32_t reportedCount = -1; // when set, what GetCount answers instead of the real size
    uint32_t acceptsMask = 4;
    int locks = 0, unlocks = 0, depth = 0, readsOutsideLock = 0;
    int32_t highestIndexRead = -1;
    std::vector<std::string> taps;

    // The highest index is noted before the range check, so a refused index counts as read too. A
    // refused index returns 0 and leaves the output point untouched.
    int GetPoint(GeoPoint* out, int32_t index, void*) override {
        if (depth == 0) ++readsOutsideLock;
        highestIndexRead = std::max(highestIndexRead, index);
        if (index < 0 || index >= int32_t(points.size())) return 0;
        *out = points[size_t(index)];
        return 1;
    }
    int32_t GetCount() override { return reportedCount >= 0 ? reportedCount : int32_t(points.size()); }
    int32_t GetCurrent() override { return current; }
    void SetCurrent(int32_t index) override { current = index; }
    void Lock(void*) override {
        ++locks;
        ++depth;
    }
    void Unlock() override {
        ++unlocks;
        --depth;
    }
    uint32_t AcceptsTap(RectPoint, MapHitInfo*, uint32_t) override { return acceptsMask; }
    // The result is 1000 plus the index, so a test can read from the hit which entry answered:
    // entry 1 gives 1001.
    uint32_t TapResult(int32_t index, int32_t y) override {
        taps.push_back(std::to_string(index) + "@" + std::to_string(y));
        return uint32_t(1000 + index);
    }
};

// Dots of 20 x 16 pixels; drawing written down as the entry index.
class RecordingPoints : public NumberedPointDrawer {
public:
    RecordingPoints() {
        dot.width = 20;
        dot.height = 16;
    }
    std::vector<int32_t> drawn;
    std::vector<int32_t> variants;
    ImageRef dot;
    bool haveDot = true;

protected:
    // The drawer asks for the variant one above the entry's index, so entry 0 asks for variant 1.
    ImageRef* FindDot(int32_t variant) override {
        variants.push_back(variant);
        return haveDot ? &dot : nullptr;
    }
    void PaintDot(MapContext*, GeoPoint, ImageRef*, int32_t index) override { drawn.push_back(index); }
};

class NumberedPointDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
        drawer.SetView(&view);
        drawer.SetSource(&list);
    }
    // Converts by the view's present framing, so the view must be framed before this is called.
    GeoPoint At(int32_t x, int32_t y) const {
        GeoPoint screen = {x, y}, world;
        view.ScreenToWorld(&screen, &world, 1);
        return world;
    }
    // Appends without clearing. Neighbours are 18 pixels apart, less than a dot's width of 20, so
    // their dots overlap; entry 14 lies at x = 272, still inside the 320 pixel view.
    void Fill(int n) {
        for (int i = 0; i < n; ++i) list.points.push_back(At(20 + 18 * i, 100));
    }

    // Declared ahead of the context, which is built with its address; the drawer comes last and so
    // is destroyed before the list and view it points to.
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    ListSource list;
    RecordingPoints drawer;
};

// All fifteen points are in view, so the stop after ten is the drawer's own limit. Going from 9
// down to 0 paints entry 0 last, on top of its neighbours.
TEST_F(NumberedPointDrawerTest, TheFirstTenAreDrawnLastToFirstUnderTheLock) {
    Fill(15);
    drawer.Draw(&context);
    EXPECT_EQ(drawer.drawn, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(drawer.variants, (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(list.locks, 1);
    EXPECT_EQ(list.unlocks, 1);
    EXPECT_EQ(list.readsOutsideLock, 0);
    EXPECT_EQ(list.highestIndexRead, 9);
}

TEST_F(NumberedPointDrawerTest, OnlyTheCurrentOrOnlyWhatTheViewShows) {
    struct Case {
        const char* what;
        bool showAll;
        int32_t current;
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        {"current only", false, 1, {1}},
        {"no current", false, -1, {}},
        {"current past the list", false, 7, {}},
        {"all, one off the view", true, -1, {3, 1, 0}},
    };
    for (const Case& c : cases) {
        RecordingPoints d;
        ListSource source;
        source.points = {At(10, 10), At(100, 50), At(200, 60), At(310, 230)};
        // The far point goes in at index 2 and the resize drops the fifth point, leaving (10, 10),
        // (100, 50), the far one and (200, 60). Showing all therefore gives 3, 1, 0.
        source.points.insert(source.points.begin() + 2, GeoPoint{-180000000, 0});
        source.points.resize(4);
        source.current = c.current;
        d.SetSource(&source);
        d.SetShowAll(c.showAll);
        d.Draw(&context);
        EXPECT_EQ(d.drawn, c.drawn) << c.what;
    }
}

TEST_F(NumberedPointDrawerTest, AListShorterThanItsCountIsReadOnlyWithinTheCount) {
    Fill(3);
    // The count claims 1000 but GetPoint refuses everything from index 3 on. The drawer has to
    // skip refused entries, and its limit of ten keeps the index at 9 or below.
    list.reportedCount = 1000;
    drawer.Draw(&context);
    EXPECT_EQ(drawer.drawn, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_LE(list.highestIndexRead, 9);
}

TEST_F(NumberedPointDrawerTest, ATapWithinHalfTheDotMakesItsEntryCurrent) {
    struct Case {
        const char* what;
        RectPoint tap;
        uint32_t accepts;
        int32_t current;
        uint32_t result;
    };
    // Entry 0 at (20, 100), entry 1 at (38, 100): the dot is 20 x 16, so +-10 and +-8 hit.
    const Case cases[] = {
        {"on entry 0", {20, 100}, 4, 0, 1000},
        {"edge of entry 0 wins over entry 1", {29, 108}, 4, 0, 1000},
        {"entry 1 only", {40, 93}, 4, 1, 1001},
        {"below both", {20, 110}, 4, -1, 0},
        {"left of both", {8, 100}, 4, -1, 0},
        {"taps not accepted", {20, 100}, 0, -1, 0},
        {"past the tenth dot", {20 + 18 * 11, 100}, 4, -1, 0},
    };
    // Tap (29, 108) is 9 right of entry 0 and 9 left of entry 1, so both match and the lower index
    // wins. Tap (40, 93) is 20 from entry 0 but 2 from entry 1. The last tap lies exactly on entry
    // 11, which is past the ten dots and does not answer.
    for (const Case& c : cases) {
        list.points.clear();
        Fill(15);
        list.current = -1;
        list.acceptsMask = c.accepts;
        MapHitInfo hit = {};
        // The return value is 0 for hits and misses alike; a hit shows in the words, 4 in the
        // first and the source's result in the second.
        EXPECT_EQ(drawer.HitTestPoint(c.tap, &hit, 4), 0) << c.what;
        EXPECT_EQ(list.current, c.current) << c.what;
        EXPECT_EQ(hit.words[1], c.result) << c.what;
        EXPECT_EQ(hit.words[0], c.result ? 4u : 0u) << c.what;
    }
    EXPECT_EQ(list.locks, list.unlocks);
    EXPECT_EQ(list.taps.front(), "0@100");
}

TEST_F(NumberedPointDrawerTest, BoundsGrowByTheMarginAndThenATenth) {
    list.points = {GeoPoint{100, 200}, GeoPoint{1100, 2200}};
    Rect r = {0, 0, 0, 0};
    // The margin is 3000 on each side: 100 - 3000 = -2900 and 1100 + 3000 = 4100. Half of 7700 is
    // 3850, so left is 600 - 3850 = -3250.
    drawer.GetPointsBounds(&r);
    // {-2900, -2800, 4100, 5200} widened from 7000 x 8000 to 7700 x 8800 about (600, 1200).
    EXPECT_EQ(r.left, -3250);
    EXPECT_EQ(r.right, 4450);
    EXPECT_EQ(r.top, -3200);
    EXPECT_EQ(r.bottom, 5600);
    EXPECT_EQ(list.locks, 1);

    // Without a source the rectangle is left as it came in.
    NumberedPointDrawer none;
    Rect untouched = {1, 2, 3, 4};
    none.GetPointsBounds(&untouched);
    EXPECT_EQ(untouched.right, 3);
}

TEST(NumberedPointsOfAMap, HandingOverAListShowsTheDrawerAndNullHidesIt) {
    MapView view{MapViewSettings{}};
    view.LoadConfig("user\\NoSuchMap");
    auto* drawer = HeapNew<NumberedPointDrawer>();
    drawer->AddRef();
    drawer->SetName(NumberedPointDrawer::kName);
    ASSERT_GE(view.RootDrawer()->AddChild(drawer), 0);
    // The tree's reference keeps the drawer alive from here on, so the raw pointer stays usable as
    // long as the view exists.
    drawer->Release();
    MapInstance instance;
    instance.SetView(&view);
    instance.AddRef(); // the list's reference, never dropped: the instance lives on the stack
    MapInstanceList maps;
    // Map ids are one above the position in the list, so the first map has id 1.
    const int32_t id = int32_t(maps.Add(&instance)) + 1;

    ListSource first, second;
    EXPECT_EQ(Map_SetNumberedPoints(&maps, id, &first), 1);
    EXPECT_EQ(drawer->Source(), &first);
    EXPECT_TRUE(drawer->IsVisible());
    EXPECT_EQ(first.locks, 0) << "no old list to lock";

    // Switched off first, so that the check below shows a newly handed over list turning it on
    // again.
    drawer->SetShowAll(false);
    EXPECT_EQ(Map_SetNumberedPoints(&maps, id, &second), 1);
    EXPECT_EQ(first.locks, 1);
    EXPECT_EQ(first.unlocks, 1);
    EXPECT_TRUE(drawer->ShowAll());

    EXPECT_EQ(Map_SetNumberedPoints(&maps, id, nullptr), 1);
    EXPECT_EQ(drawer->Source(), nullptr);
    EXPECT_FALSE(drawer->IsVisible());
    // The one lock comes from taking this list away; handing it over did not lock it.
    EXPECT_EQ(second.locks, 1);

    EXPECT_EQ(Map_SetNumberedPoints(&maps, id + 5, &first), 1) << "no such map changes nothing";
    EXPECT_EQ(drawer->Source(), nullptr);
    maps.Clear();
}

} // namespace
