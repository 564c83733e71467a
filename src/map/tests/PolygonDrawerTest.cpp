// The polygon layer over hand-written polygon records read back through a real polygon index, with the
// drawing calls written down.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "map/MapContext.h"
#include "map/PolygonDrawer.h"
#include "map/tests/PolygonTestSupport.h"

namespace {

using maptest::Record;
using maptest::Square;

constexpr int32_t kX = maptest::kMonacoX;
constexpr int32_t kY = maptest::kMonacoY;

// Runs the real PolygonDrawer but replaces its settings, grid list, political set and drawing
// calls. Polygons still come from the index, and each style choice or drawing call becomes one
// line of log, in order.
class RecordingPolygons : public PolygonDrawer {
public:
    explicit RecordingPolygons(PolygonIndex* index) : PolygonDrawer(Sources(index)) {}

    // A political maximum of 0 keeps political lines out of the tests that do not raise it.
    std::map<std::string, int32_t> settings{{kMaxPoliticalKey, 0}};
    std::vector<uint32_t> grids{0};
    std::vector<uint32_t> asked;
    // When false, each fetch fails after its grid id has been noted, so the choice of grids can be
    // tested without data for them.
    bool answerGrids = true;
    PoliticalBoundaries political;
    std::vector<std::string> log;

protected:
    // Static because it runs while the base class is being constructed, before this object's
    // members exist. The index is only borrowed and must outlive the drawer.
    static PolygonDrawerSources Sources(PolygonIndex* index) {
        PolygonDrawerSources sources;
        sources.index = index;
        return sources;
    }
    int32_t Setting(const char* key, int32_t fallback) override {
        const auto it = settings.find(key);
        return it == settings.end() ? fallback : it->second;
    }
    void CopyVisibleGrids(CDynArray<uint32_t>& out) override {
        out.SetCount(0);
        for (uint32_t g : grids)
            out.Append(g);
    }
    bool FetchPolygons(uint32_t gridId, PolygonRef& out) override {
        asked.push_back(gridId);
        return answerGrids && PolygonDrawer::FetchPolygons(gridId, out);
    }
    void GetPolitical(PoliticalBoundaries* out) override { *out = political; }
    void SelectNamedStyle(MapContext*, const char* name) override {
        log.push_back(std::string("style ") + name);
    }
    void FillArea(MapContext*, const GeoPoint*, uint32_t count) override {
        log.push_back("fill " + std::to_string(count));
    }
    void StrokeLine(MapContext*, const GeoPoint*, uint32_t count) override {
        log.push_back("line " + std::to_string(count));
    }
    // The parts' points lie one after another in a single array, so each part starts at the sum of
    // the lengths before it. The log gives length and x offset from kX: two parts of three points
    // starting at 0 and 40 read "parts 3@0+3@40".
    void StrokeParts(MapContext*, const GeoPoint* points, const uint32_t* lengths, uint32_t parts) override {
        std::string text = "parts";
        uint32_t first = 0;
        for (uint32_t i = 0; i < parts; ++i) {
            text += (i ? "+" : " ") + std::to_string(lengths[i]) + "@" + std::to_string(points[first].x - kX);
            first += lengths[i];
        }
        log.push_back(text);
    }
};

MapPolygon Line(int32_t x, int32_t y, uint32_t polygonClass) {
    return {polygonClass, true, {{x, y}, {x + 100, y + 50}, {x + 200, y}}};
}

class PolygonDrawerTest : public ::testing::Test {
protected:
    void SetUp() override { Look(6000); }

    // The view over Monaco with the extent's width; the context's world bounds follow.
    void Look(int32_t width) {
        // The height is three quarters of the width, which matches the 320 x 240 screen.
        maptest::Frame(view, 320, 240, kX, kY, width, width * 3 / 4);
        const Rect screen = maptest::Screen(320, 240);
        // The bounds have to be taken again after each framing, because the drawer leaves out
        // records that lie outside them.
        context.UpdateWorldBounds(&screen);
    }
    // The narrowest extent whose zoom level is the level.
    void LookAtLevel(int32_t level) {
        // Widths grow by an eighth from 800 (800, 900, 1012 and so on), so the first match is the
        // narrowest one tried. The upper bound ends the search well before the integer could
        // overflow.
        for (int32_t w = 800; w < 100000000; w += w / 8) {
            Look(w);
            if (view.ZoomLevel() == level) return;
        }
        // FAIL leaves only this helper; the calling test carries on, already marked as failed.
        FAIL() << "no extent gives zoom level " << level;
    }
    // Level 0's grids 0.. from the records, and the drawer over them.
    void Write(const std::vector<std::vector<uint8_t>>& records) {
        std::vector<std::vector<uint8_t>> all = records;
        // The grids without a given record are filled up with empty ones, so a test can write just
        // the first.
        all.resize(maptest::kHashedGrids);
        files.Write(0, all);
        // Opening a new index destroys the previous one, so a drawer made before this call must
        // not be used after it.
        index = files.Open();
    }
    std::vector<std::string> Draw(RecordingPolygons& drawer) {
        drawer.SetView(&view);
        // The log is cleared so that a repeated draw returns the calls of one frame only.
        drawer.log.clear();
        drawer.Draw(&context);
        return drawer.log;
    }

    maptest::PolygonFiles files;
    maptest::MessageCounter messages;
    std::unique_ptr<PolygonIndex> index;
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
};

using Log = std::vector<std::string>;

TEST_F(PolygonDrawerTest, ClassesDrawWhereTheFeatureWordEnablesThemInTheirStyles) {
    Write({Record({Square(kX, kY, 300, 1), Square(kX, kY, 300, 9), Line(kX, kY, 3), Square(kX, kY, 300, 10),
                   Square(kX, kY, 300, 0), Square(kX, kY, 300, 0), Square(kX, kY, 300, 12)})});
    struct Case {
        const char* what;
        uint32_t flags;
        Log log;
    };
    // The style is selected again when the class changes, not when the style name does: classes 10
    // and 0 both use Water, yet it appears twice in a row, while the two records of class 0 share
    // one selection.
    const Case cases[] = {
        {"every bit",
         MapView::kAllDrawFlags,
         {"style ParkAreas", "fill 4", "style Water", "fill 4", "style RailLines", "line 3", "style Water",
          "fill 4", "style Water", "fill 4", "fill 4", "style WaterLines", "fill 4"}},
        {"water only: parks and rail skipped, the classes of any bit kept",
         0x800,
         {"style Water", "fill 4", "style Water", "fill 4", "style Water", "fill 4", "fill 4",
          "style WaterLines", "fill 4"}},
        {"no bit of the drawer's", 0x1001, {}},
    };
    for (const Case& c : cases) {
        RecordingPolygons drawer(index.get());
        view.SetDrawFlags(c.flags);
        EXPECT_EQ(Draw(drawer), c.log) << c.what;
    }
    RecordingPolygons drawer(index.get());
    // The loop left the view at its last flags, with which nothing is drawn, so all of them are
    // restored before the counters are read.
    view.SetDrawFlags(MapView::kAllDrawFlags);
    Draw(drawer);
    // The seven records are four of water, one park, one rail line and the one of class 12, which
    // has no counter checked here.
    EXPECT_EQ(drawer.LastFrame().polygons, 7u);
    EXPECT_EQ(drawer.LastFrame().water, 4u) << "classes 0, 9 and 10";
    EXPECT_EQ(drawer.LastFrame().parks, 1u);
    EXPECT_EQ(drawer.LastFrame().rail, 1u);
}

TEST_F(PolygonDrawerTest, BuiltUpLandShowsOnlyInTheUrbanBandAndNeverPitched) {
    Write({Record({Square(kX - 100, kY - 100, 200, 2)})});
    std::map<int32_t, bool> drawnAt;
    for (int32_t level = 2; level <= 8; ++level) {
        LookAtLevel(level);
        RecordingPolygons drawer(index.get());
        drawer.settings[PolygonDrawer::kMinUrbanKey] = 4;
        drawer.settings[PolygonDrawer::kMaxUrbanKey] = 6;
        drawnAt[level] = !Draw(drawer).empty();
        // Both ends of the band count as inside: with 4 and 6 set, levels 4, 5 and 6 draw, while 3
        // and 7 do not.
        EXPECT_EQ(drawnAt[level], level >= 4 && level <= 6) << "zoom level " << level;
        if (level == 5) {
            EXPECT_EQ(drawer.LastFrame().builtUp, 1u);
            view.SetDrawFlags(MapView::kAllDrawFlags & ~0x100u);
            EXPECT_TRUE(Draw(drawer).empty()) << "the feature word lacks 0x100";
            view.SetDrawFlags(MapView::kAllDrawFlags);
        }
    }
    view.SetPerspective(8);
    // The view is framed again after the perspective is set, so the context's bounds belong to the
    // pitched view.
    LookAtLevel(5);
    ASSERT_TRUE(view.Is3D());
    RecordingPolygons drawer(index.get());
    EXPECT_TRUE(Draw(drawer).empty()) << "pitched";
}

TEST_F(PolygonDrawerTest, ALeadingRunOfDetailGridsIsAllThatIsRead) {
    struct Case {
        std::vector<uint32_t> grids;
        std::vector<uint32_t> asked;
    };
    // In the first list reading stops at 0x10000003, after the two leading detail grids. When that
    // id comes first there is no leading run, so nothing is cut and all three are asked for.
    const Case cases[] = {
        {{0x81000001, 0x82000002, 0x10000003}, {0x81000001, 0x82000002}},
        {{0x10000003, 0x81000001, 0x82000002}, {0x10000003, 0x81000001, 0x82000002}},
        {{0xF0000001}, {0xF0000001}},
        {{}, {}},
    };
    Write({});
    for (const Case& c : cases) {
        RecordingPolygons drawer(index.get());
        drawer.grids = c.grids;
        drawer.answerGrids = false;
        Draw(drawer);
        EXPECT_EQ(drawer.asked, c.asked);
    }
}

TEST_F(PolygonDrawerTest, ARecordWhoseBoxOnlyTouchesTheBoundsIsDrawn) {
    const Rect world = context.WorldBounds();
    // The first square's right edge falls exactly on world.left and the third starts at the bottom
    // right corner, so both count as visible; the other two miss by one unit. Those that miss have
    // class 1, so drawing one would add a ParkAreas style to the log.
    Write({Record({Square(world.left - 300, world.top + 10, 300, 0),
                   Square(world.left - 301, world.top + 10, 300, 1), Square(world.right, world.bottom, 50, 0),
                   Square(world.right + 1, world.bottom - 10, 50, 1)})});
    RecordingPolygons drawer(index.get());
    EXPECT_EQ(Draw(drawer), (Log{"style Water", "fill 4", "fill 4"}));
}

TEST_F(PolygonDrawerTest, BoundariesTakeTheDetailLevelAndAStateBoundarySuppressesThePoliticalSet) {
    // Entry 0 in view with a part of one point between two of three; entry 1 far away; entry 2 names
    // parts and points past the set's arrays.
    const std::vector<GeoPoint> points = {
        {kX, kY},      {kX + 10, kY}, {kX + 20, kY},      {kX + 30, kY},      {kX + 40, kY}, {kX + 50, kY},
        {kX + 60, kY}, {kX + 70, kY}, {kX + 5000000, kY}, {kX + 5000010, kY}, {kX + 80, kY}};
    // Each part is a first point and a count. Of the eleven points, {9, 5} can reach only 9 and
    // 10, so it is cut to two; {3, 1} and {10, 1} have a single point and draw nothing.
    const std::vector<PolygonChain> parts = {{0, 3}, {3, 1}, {4, 3}, {8, 2}, {9, 5}, {10, 1}};
    // Each entry is a first part, a count and a box. Entry 2 asks for nine parts from 4, but only
    // 4 and 5 exist. Its box, not its points, puts it in view, which is why a part starting at x
    // offset 5000010 is drawn.
    const std::vector<PolygonSet> entries = {
        {0, 3, kX, kY, kX + 70, kY},
        {3, 1, kX + 5000000, kY, kX + 5000010, kY},
        {4, 9, kX, kY, kX + 80, kY},
    };
    // The set only points into the three vectors, so they must stay alive and unchanged through
    // the draws below.
    PoliticalBoundaries set{entries.data(), uint32_t(entries.size()), parts.data(), uint32_t(parts.size()),
                            points.data(),  uint32_t(points.size())};
    // The records are written before the drawer is made, since Write replaces the index that the
    // drawer points to.
    auto drawAt = [&](int32_t level, int32_t maxPolitical, std::vector<std::vector<uint8_t>> records) {
        Write(records);
        LookAtLevel(level);
        RecordingPolygons drawer(index.get());
        drawer.political = set;
        drawer.settings[PolygonDrawer::kMaxPoliticalKey] = maxPolitical;
        return Draw(drawer);
    };
    const Log politicalAt5 = {"style SB_Detail5", "parts 3@0+3@40", "parts 2@5000010"};
    EXPECT_EQ(drawAt(5, 6, {}), politicalAt5)
        << "a part of one point is skipped; parts and points past the arrays cut";
    // The maximum is inclusive: level 5 still draws with a maximum of 5.
    EXPECT_EQ(drawAt(5, 5, {}), politicalAt5);
    EXPECT_EQ(drawAt(7, 6, {}), Log{}) << "detail 7 above the maximum 6";
    EXPECT_EQ(drawAt(5, 6, {Record({Line(kX, kY, 8)})}), (Log{"style SB_Detail5", "line 3"}))
        << "a state boundary drawn: no political lines";
    // A line of class 7 does not suppress the political set. The records are drawn first, so the
    // drawer knows by then whether a state boundary was among them.
    EXPECT_EQ(drawAt(5, 6, {Record({Line(kX, kY, 7)})}),
              (Log{"style CB_Detail5", "line 3", "style SB_Detail5", "parts 3@0+3@40", "parts 2@5000010"}));
}

TEST_F(PolygonDrawerTest, TheFrameWithoutAViewOrContextDrawsNothingAndFreeCachesLetsThePointsGo) {
    Write({Record({Square(kX, kY, 300, 0)})});
    RecordingPolygons drawer(index.get());
    EXPECT_EQ(drawer.Draw(&context), 0);
    EXPECT_TRUE(drawer.log.empty());
    drawer.SetView(&view);
    EXPECT_EQ(drawer.Draw(nullptr), 0);
    EXPECT_TRUE(drawer.log.empty());
    // This complete draw fills the point buffer, which keeps its capacity after the frame until
    // FreeCaches gives it back.
    Draw(drawer);
    EXPECT_GT(drawer.PointCapacity(), 0u);
    drawer.FreeCaches();
    EXPECT_EQ(drawer.PointCapacity(), 0u);
}

} // namespace
