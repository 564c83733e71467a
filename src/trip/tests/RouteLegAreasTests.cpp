// The search areas of a leg over grid indexes stated as quadtrees of a chosen depth per level, so the
// cells an area meets are known exactly; and one area over a written map, where a stop's candidate
// link reaches beyond the margins.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/TripGrid.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr uint32_t kLevel0 = 0x00000000;
constexpr uint32_t kLevel1 = 0x40000000;
constexpr uint32_t kLevel2 = 0x80000000;
constexpr uint32_t kLevel3 = 0xC0000000;
constexpr double kDegreesPerMile = 1.0 / 69.0467669318182; // the sphere GeoDistance measures on

// A full quadtree of the depth in the pre-order bytes of a level's .qd file.
void AppendFullTree(std::vector<uint8_t>& bytes, uint32_t depth) {
    bytes.push_back(depth == 0 ? 0x00 : 0x0F);
    if (depth == 0) return;
    for (int q = 0; q < 4; ++q)
        AppendFullTree(bytes, depth - 1);
}

// Grid indexes over no folder: only the trees given, of the depths per level (-1 leaves the level
// without a tree), over the world rectangle.
std::unique_ptr<GridIndexSet> MakeIndexes(const GridRect& world, std::vector<int> depths) {
    auto set = std::make_unique<GridIndexSet>("\\no grids here\\", world);
    for (uint32_t level = 0; level < depths.size(); ++level) {
        if (depths[level] < 0) continue;
        std::vector<uint8_t> bytes;
        AppendFullTree(bytes, uint32_t(depths[level]));
        EXPECT_EQ(set->ForLevel(level << 30)->LoadTree(bytes.data(), uint32_t(bytes.size())), 1);
    }
    return set;
}

StopRecord StopAt(int32_t lon, int32_t lat) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = lon;
    s.Latitude = lat;
    return s;
}

StopRecord MilesNorthOf(const StopRecord& a, double miles) {
    return StopAt(a.Longitude, a.Latitude + int32_t(std::lround(miles * kDegreesPerMile * 1e6)));
}

uint32_t GridsIn(const GridIndexSet& set, uint32_t level, const Rect& r) {
    CDynArray<uint32_t> ids;
    return AppendGridIdsInRect(ids, r, level, &set);
}

// 0.04 degrees square at 44 N: one level-1 cell far narrower than a mile's span, so the reach and near
// distances alone decide the level-1 margins.
constexpr GridRect kSmallWorld{7000000, 44000000, 7040000, 44040000};
// 2 degrees square: level-0 cells of a quarter degree at depth 3.
constexpr GridRect kLargeWorld{6000000, 43000000, 8000000, 45000000};

} // namespace

TEST(RouteLegAreasTest, ReachAndNearDistancesCountInWholeMilesAndAreCapped) {
    const auto set = MakeIndexes(kSmallWorld, {-1, 0});
    const int32_t middle = (kSmallWorld.minY + kSmallWorld.maxY) / 2;
    struct Case {
        double air;
        int reachMiles, nearMiles;
    } cases[] = {
        {2.0, 2, 1},    // reach 2.5, near 1.775
        {50.0, 62, 44}, // reach 62.5, near 44.375
        {80.0, 95, 60}, // 100 capped at 95; 0.71 x 95 capped at 60
        {300.0, 95, 60},
    };
    const StopRecord a = StopAt(7020000, 44020000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.air);
        const StopRecord b = MilesNorthOf(a, c.air);
        Rect area, wide;
        RouteLeg::ComputeEndArea(a, b, kLevel1, &area, &wide, set.get());
        const int32_t reach = LongitudeScale(c.reachMiles, middle);
        const int32_t nearSpan = LongitudeScale(c.nearMiles, middle);
        EXPECT_EQ(wide.left, a.Longitude - reach);
        EXPECT_EQ(wide.right, a.Longitude + reach);
        EXPECT_EQ(wide.top, a.Latitude - reach);
        EXPECT_EQ(wide.bottom, a.Latitude + reach);
        EXPECT_EQ(area.left, a.Longitude - nearSpan);
        EXPECT_EQ(area.bottom, a.Latitude + nearSpan) << "the far margin's cell share is smaller still";
    }
}

TEST(RouteLegAreasTest, Level0MarginsAreSharesOfTheCellUpToFiveMiles) {
    struct Case {
        Rect cell;
        double factor;
        double x, y;
    } cases[] = {
        {{7000000, 44000000, 7010000, 44008000}, 0.25, 2500, 2000},
        {{7000000, 44000000, 7010000, 44008000}, 0.4, 4000, 3200},
        // Half a degree is about 34 miles: both sides become the longitude span of 5 miles.
        {{6000000, 43000000, 8000000, 45000000},
         0.25,
         double(LongitudeScale(5.0, 44000000)),
         double(LongitudeScale(5.0, 44000000))},
    };
    for (const Case& c : cases) {
        const RouteLeg::AreaMargin m = RouteLeg::AreaMargins(0x00000003, c.cell, c.factor, 40.0, 40.0);
        EXPECT_DOUBLE_EQ(m.x, c.x);
        EXPECT_DOUBLE_EQ(m.y, c.y);
    }
    // Above level 0 the distances are the least margins.
    const RouteLeg::AreaMargin m =
        RouteLeg::AreaMargins(kLevel1 | 3, {7000000, 44000000, 7010000, 44008000}, 0.25, 2.0, 1.0);
    EXPECT_DOUBLE_EQ(m.x, LongitudeScale(2.0, 44004000));
    EXPECT_DOUBLE_EQ(m.y, LongitudeScale(1.0, 44004000));
}

TEST(RouteLegAreasTest, TheSideFacingTheOtherStopReachesFurther) {
    // Level-0 cells of a quarter degree: near margin 62500, far margin 100000 micro-degrees (about 4.5
    // and 6.9 miles of latitude; the far one capped at the 5-mile longitude span).
    const auto set = MakeIndexes(kLargeWorld, {3});
    const int32_t near = 62500;
    const int32_t far = LongitudeScale(5.0, 43875000);
    const StopRecord a = StopAt(7125000, 43875000); // the middle of its cell
    struct Case {
        const char* name;
        StopRecord b;
        int32_t west, south, east, north;
    } cases[] = {
        {"east", StopAt(7600000, 43875000), near, near, far, near},
        {"west", StopAt(6600000, 43875000), far, near, near, near},
        {"north-east", StopAt(7500000, 44250000), near, near, far, far},
        {"south", StopAt(7125000, 43200000), near, near, near, far}, // same longitude: north
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect area, wide;
        RouteLeg::ComputeEndArea(a, c.b, kLevel0, &area, &wide, set.get());
        // The stop's own cell (7.0-7.25 E, 43.75-44.0 N) grown by one is always inside.
        EXPECT_EQ(area.left, std::min(a.Longitude - c.west, 6999999));
        EXPECT_EQ(area.top, std::min(a.Latitude - c.south, 43749999));
        EXPECT_EQ(area.right, std::max(a.Longitude + c.east, 7250001));
        EXPECT_EQ(area.bottom, std::max(a.Latitude + c.north, 44000001));
    }
}

TEST(RouteLegAreasTest, AreasAboveLevel0ShrinkToThirteenGridsOnTheirFarSides) {
    const StopRecord a = StopAt(7000000, 44000000);
    const StopRecord b = StopAt(7000000 + 1500000, 44000000); // about 75 miles east: near 60 miles
    const int32_t nearSpan = LongitudeScale(60.0, 44000000);
    Rect area, wide;
    // One level-1 cell: nothing to shrink.
    const auto coarse = MakeIndexes(kLargeWorld, {-1, 0});
    RouteLeg::ComputeEndArea(a, b, kLevel1, &area, &wide, coarse.get());
    EXPECT_EQ(a.Longitude - area.left, nearSpan);
    EXPECT_EQ(area.right - a.Longitude, nearSpan);

    // Cells of a quarter degree: the 60-mile area meets hundreds and is pulled in to 13 or fewer, the side
    // towards b least.
    const auto medium = MakeIndexes(kLargeWorld, {-1, 3});
    RouteLeg::ComputeEndArea(a, b, kLevel1, &area, &wide, medium.get());
    EXPECT_LE(GridsIn(*medium, kLevel1, area), 13u);
    EXPECT_LT(area.left, a.Longitude);
    EXPECT_GT(area.right - a.Longitude, a.Longitude - area.left);

    // Cells of 1/128 degree: 40 rounds are not enough and the shrinking stops there, the west side
    // having moved in 21 of them, by a tenth each time.
    const auto fine = MakeIndexes(kLargeWorld, {-1, 7});
    RouteLeg::ComputeEndArea(a, b, kLevel1, &area, &wide, fine.get());
    EXPECT_GT(GridsIn(*fine, kLevel1, area), 13u);
    EXPECT_NEAR(a.Longitude - area.left, nearSpan * std::pow(0.9, 21), nearSpan * 0.005);
    EXPECT_NEAR(area.right - a.Longitude, nearSpan * std::pow(0.9, 19), nearSpan * 0.005);
}

TEST(RouteLegAreasTest, Level2AreaOnOneLevel1GridTakesTheWideAreaOrTheCell) {
    // Near the north-east corner of the south-west level-2 cell: the wide area crosses into the others.
    const StopRecord a = StopAt(7019000, 44019000);
    const StopRecord b = MilesNorthOf(a, 0.1);
    // One level-1 grid; four level-2 cells of which the wide area meets two or more.
    {
        const auto set = MakeIndexes(kSmallWorld, {-1, 0, 1});
        Rect area, wide;
        RouteLeg::ComputeEndArea(a, b, kLevel2, &area, &wide, set.get());
        EXPECT_EQ(area.left, wide.left);
        EXPECT_EQ(area.top, wide.top);
        EXPECT_EQ(area.right, wide.right);
        EXPECT_EQ(area.bottom, wide.bottom);
    }
    // One level-2 cell: the area covers it grown by one.
    {
        const auto set = MakeIndexes(kSmallWorld, {-1, 0, 0});
        Rect area, wide;
        RouteLeg::ComputeEndArea(a, b, kLevel2, &area, &wide, set.get());
        EXPECT_LE(area.left, kSmallWorld.minX - 1);
        EXPECT_LE(area.top, kSmallWorld.minY - 1);
        EXPECT_GE(area.right, kSmallWorld.maxX + 1);
        EXPECT_GE(area.bottom, kSmallWorld.maxY + 1);
    }
}

TEST(RouteLegAreasTest, CorridorHoldsBothWideAreasAndKeepsItsAspect) {
    const auto set = MakeIndexes(kSmallWorld, {-1, 0});
    const StopRecord a = StopAt(7020000, 44020000);
    // About 26 miles east the box of the wide areas is squat enough; about 300 miles east (the reach
    // capped) it is too flat and grows to half its width.
    for (int32_t east : {600000, 6000000}) {
        SCOPED_TRACE(east);
        const StopRecord b = StopAt(a.Longitude + east, a.Latitude);
        Rect rootArea, otherArea, corridor;
        RouteLeg::ComputeSearchAreas(a, b, kLevel1, false, &rootArea, &otherArea, &corridor, set.get());
        Rect rootWide, otherWide, ignored;
        RouteLeg::ComputeEndArea(a, b, kLevel1, &ignored, &rootWide, set.get());
        RouteLeg::ComputeEndArea(b, a, kLevel1, &ignored, &otherWide, set.get());
        EXPECT_EQ(corridor.left, rootWide.left);
        EXPECT_EQ(corridor.right, otherWide.right);
        const int32_t width = corridor.right - corridor.left, height = corridor.bottom - corridor.top;
        const int32_t boxHeight = rootWide.bottom - rootWide.top;
        if (double(boxHeight) / width >= 0.5) {
            EXPECT_EQ(corridor.top, rootWide.top);
            EXPECT_EQ(corridor.bottom, rootWide.bottom);
        } else {
            EXPECT_EQ(height, width / 2);
            EXPECT_NEAR((corridor.top + corridor.bottom) / 2.0, a.Latitude, 1);
        }

        Rect widened;
        RouteLeg::ComputeSearchAreas(a, b, kLevel1, true, &rootArea, &otherArea, &widened, set.get());
        EXPECT_NEAR(widened.right - widened.left, 2.5 * width, 2);
        EXPECT_EQ(widened.right - widened.left, widened.bottom - widened.top) << "squared";
        EXPECT_NEAR((widened.left + widened.right) / 2.0, (corridor.left + corridor.right) / 2.0, 1);
    }
}

TEST(RouteLegAreasTest, LevelGridsStayWithinTheLimit) {
    // Level-0 cells of 1/16 degree (corridors short enough to be searched at level 0), level-1 cells
    // of 1/32 degree, level-3 cells of one degree.
    const auto set = MakeIndexes(kLargeWorld, {5, 6, -1, 1});
    auto cells = [](int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t size) {
        return Rect{x0 + 1, y0 + 1, x0 + nx * size - 1, y0 + ny * size - 1};
    };
    const int32_t q = 62500, s = 31250;
    struct Case {
        const char* name;
        uint32_t level;
        Rect corridor, rootArea, otherArea;
        bool m2m;
        int accepted;
        uint32_t count;
    } cases[] = {
        {"corridor and both areas", kLevel0, cells(6000000, 43000000, 3, 2, q),
         cells(6000000, 43000000, 1, 1, q), cells(6000000 + 3 * q, 43000000 + 2 * q, 1, 1, q), false, 1, 7},
        {"20 grids", kLevel0, cells(6000000, 43000000, 4, 5, q), cells(6000000, 43000000, 1, 1, q),
         cells(6000000, 43000000, 1, 1, q), false, 1, 20},
        {"21 grids", kLevel0, cells(6000000, 43000000, 3, 7, q), cells(6000000, 43000000, 1, 1, q),
         cells(6000000, 43000000, 1, 1, q), false, 0, 0},
        {"10 grids with M2M", kLevel0, cells(6000000, 43000000, 2, 5, q), cells(6000000, 43000000, 1, 1, q),
         cells(6000000, 43000000, 1, 1, q), true, 0, 0},
        {"18 level-1 grids", kLevel1, cells(6000000, 43000000, 6, 3, s), cells(6000000, 43000000, 1, 1, s),
         cells(6000000, 43000000, 1, 1, s), false, 1, 18},
        {"19 level-1 grids", kLevel1, cells(6000000, 43000000, 6, 3, s), cells(6000000, 43000000, 1, 1, s),
         cells(6000000 + 7 * s, 43000000, 1, 1, s), false, 0, 0},
        {"level 3 has no limit", kLevel3, cells(6000000, 43000000, 2, 2, 1000000),
         cells(6000000, 43000000, 1, 1, q), cells(6000000, 43000000, 1, 1, q), true, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynArray<uint32_t> grids;
        grids.Append(0x12345678u); // the list is made anew
        EXPECT_EQ(RouteLeg::SelectLevelGrids(c.rootArea, c.otherArea, c.corridor, c.level, c.m2m, false,
                                             grids, set.get()),
                  c.accepted);
        EXPECT_EQ(grids.Count(), c.count);
        for (uint32_t i = 0; i < grids.Count(); ++i)
            EXPECT_EQ(grids[i] & 0xF0000000u, c.level == kLevel0 ? 0u : c.level | 0x20000000u);
    }
}

TEST(RouteLegAreasTest, Level0RefusesALongCorridorBetweenSmallAreas) {
    const auto set = MakeIndexes(kLargeWorld, {0});
    const Rect wideCorridor{6000000, 43500000, 7000000, 43600000}; // a degree wide
    const Rect tallCorridor{6000000, 43000000, 6100000, 44000000}; // a degree tall
    const Rect small{6000000, 43500000, 6100000, 43600000};
    const Rect halfWide{6000000, 43500000, 6500000, 43600000};
    const Rect halfTall{6000000, 43000000, 6100000, 43500000};
    struct Case {
        const char* name;
        Rect corridor, rootArea, otherArea;
        bool m2mMiddle;
        int accepted;
    } cases[] = {
        {"both narrow", wideCorridor, small, small, false, 0},
        {"the middle of an M2M plan", wideCorridor, small, small, true, 1},
        {"one half as wide", wideCorridor, halfWide, small, false, 1},
        {"both flat", tallCorridor, small, small, false, 0},
        {"one half as tall", tallCorridor, small, halfTall, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynArray<uint32_t> grids;
        EXPECT_EQ(RouteLeg::SelectLevelGrids(c.rootArea, c.otherArea, c.corridor, kLevel0, false, c.m2mMiddle,
                                             grids, set.get()),
                  c.accepted);
        EXPECT_EQ(grids.Count(), uint32_t(c.accepted));
    }
}

TEST(RouteLegAreasTest, AppendedGridsAreUniqueAndListsCompareInOrder) {
    const auto set = MakeIndexes(kLargeWorld, {1});
    CDynArray<uint32_t> a, b;
    EXPECT_TRUE(GridIdListEquals(a, b));
    EXPECT_EQ(AppendGridIdsInRect(a, {6000000, 43000000, 6900000, 43900000}, kLevel0, set.get()), 1u);
    EXPECT_EQ(AppendGridIdsInRect(a, {6000000, 43000000, 8000000, 45000000}, kLevel0, set.get()), 3u);
    EXPECT_EQ(a.Count(), 4u);
    // The ids a list held before keep their places, whatever their order; the new ones follow in the
    // query's tree order, each once.
    CDynArray<uint32_t> held, tree;
    held.Append(a[2]);
    held.Append(0x0FFFFFFFu);
    held.Append(a[0]);
    set->ForLevel(kLevel0)->GridIdsInRect(6000000, 43000000, 8000000, 45000000, tree, 0);
    std::vector<uint32_t> expected{a[2], 0x0FFFFFFFu, a[0]};
    for (uint32_t i = 0; i < tree.Count(); ++i)
        if (tree[i] != a[0] && tree[i] != a[2]) expected.push_back(tree[i]);
    EXPECT_EQ(AppendGridIdsInRect(held, {6000000, 43000000, 8000000, 45000000}, kLevel0, set.get()), 2u);
    EXPECT_EQ(std::vector<uint32_t>(held.Data(), held.Data() + held.Count()), expected);
    EXPECT_TRUE(GridIdListEquals(a, a));
    b.Append(a.Data(), a.Count());
    EXPECT_TRUE(GridIdListEquals(a, b));
    std::swap(b[0], b[1]);
    EXPECT_FALSE(GridIdListEquals(a, b));
    b.SetCount(3);
    EXPECT_FALSE(GridIdListEquals(a, b));
}

// A sketch written as an installed data set, its grids served to the trip's grid opener while it lives.
class ServedSketch {
public:
    explicit ServedSketch(testsupport::MapSketch& sketch) : m_map(sketch) {
        EXPECT_EQ(m_map.Result(), testsupport::SketchResult::kOk) << m_map.Error();
        EXPECT_EQ(m_installed.Install(m_map.Build().grids), MapSetResult::kOk);
        Served() = &m_installed;
        Trip_SetGridOpener([](uint32_t id, GridRef& ref) {
            ref = Served() ? Served()->Grid(id) : GridRef();
            return ref.HasGrid() ? kGridDone : kGridNotDone;
        });
    }
    ~ServedSketch() {
        Trip_SetGridOpener(nullptr);
        Served() = nullptr;
    }
    const GridIndexSet* Indexes() { return &m_installed.Indexes(); }
    std::vector<MapSetLinkRef> Links(const std::string& name) const { return m_map.Links(name, 0); }

private:
    static testsupport::InstalledMapSet*& Served() {
        static testsupport::InstalledMapSet* served = nullptr;
        return served;
    }
    testsupport::SketchMapSet m_map;
    testsupport::InstalledMapSet m_installed;
};

void Attach(StopRecord& stop, const MapSetLinkRef& link) {
    stop.Grid[0] = int32_t(link.gridId);
    stop.Link[0] = int32_t(link.link);
    stop.Distance[0] = 0;
}

TEST(RouteLegAreasTest, CandidateLinksReachingBeyondTheMarginsAreCovered) {
    // A road 13 km long, cut into the level-0 cells it crosses (about 7 km wide). The stop stands at A
    // but its candidate is the last stretch, ending at B two cells east: the level-0 area, its cell and
    // its margins end long before B, and still hold the candidate's points.
    testsupport::MapSketch sketch(
        R"(
        A-------------B
    )",
        {.metresPerCell = 1000, .origin = {7400000, 43700000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "4"}});
    ServedSketch served(sketch);
    const std::vector<MapSetLinkRef> refs = served.Links("AB");
    ASSERT_GE(refs.size(), 2u);

    StopRecord a = StopAt(sketch.Point('A').x, sketch.Point('A').y);
    const StopRecord b = StopAt(a.Longitude, a.Latitude + 450);
    Rect plain, wide;
    RouteLeg::ComputeEndArea(a, b, 0, &plain, &wide, served.Indexes());
    Attach(a, refs.back());
    Rect area;
    RouteLeg::ComputeEndArea(a, b, 0, &area, &wide, served.Indexes());
    EXPECT_LT(plain.right, sketch.Point('B').x);
    EXPECT_GE(area.right, sketch.Point('B').x);
    EXPECT_GE(wide.right, sketch.Point('B').x);
    EXPECT_EQ(area.left, plain.left);

    // A plan reads the candidates' shapes once for all its levels: the areas drawn from that rectangle
    // are the ones drawn from the shapes, on every level.
    EXPECT_FALSE(RouteLeg::StopShapes(b).has) << "no candidate, nothing to cover";
    const RouteLeg::StopShapeBox shapes = RouteLeg::StopShapes(a);
    ASSERT_TRUE(shapes.has);
    EXPECT_EQ(shapes.box.right, sketch.Point('B').x);
    auto same = [](const Rect& x, const Rect& y) {
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    };
    for (const uint32_t level : {0u, kLevel1, kLevel2}) {
        SCOPED_TRACE(level);
        Rect read, readWide, kept, keptWide;
        RouteLeg::ComputeEndArea(a, b, level, &read, &readWide, served.Indexes());
        RouteLeg::ComputeEndArea(a, b, level, &kept, &keptWide, served.Indexes(), &shapes);
        EXPECT_TRUE(same(read, kept));
        EXPECT_TRUE(same(readWide, keptWide));
    }
}

TEST(RouteLegAreasTest, AStopOffEveryGridIsCentredOnItsLink) {
    // The stop lies 80 km out at sea, where the level-0 tree has no cell (only the node above the
    // missing quadrant): its area is drawn about the middle of its candidate link instead.
    testsupport::MapSketch sketch(
        R"(
        A---B
    )",
        {.metresPerCell = 100, .origin = {7400000, 43700000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "4"}});
    ServedSketch served(sketch);
    StopRecord a = StopAt(7400000, 43000000);
    Attach(a, served.Links("AB").front());
    const StopRecord b = StopAt(7400000, 43800000);
    Rect area, wide;
    RouteLeg::ComputeEndArea(a, b, 0, &area, &wide, served.Indexes());
    const int32_t middle = (sketch.Point('A').x + sketch.Point('B').x) / 2;
    EXPECT_LE(area.left, middle);
    EXPECT_GE(area.right, middle);
    EXPECT_GT(area.top, a.Latitude) << "nothing of the sea around the stop";
    EXPECT_LT(area.right - area.left, 200000) << "a cell and its margins, not the tree node above the sea";
}

TEST(RouteLegAreasTest, ShrinkingStopsAtTheFirstRoundSmallEnoughOrWhenTheRoundsEnd) {
    // Sides of the end area as the rounds leave them, taken from the shrinking done one round at a
    // time: a round too early or too late moves a side by a tenth. The cases end at a round of 13 grids
    // or fewer, and with more once the rounds end.
    struct Case {
        int32_t miles;
        int depth;
        int32_t west, east, south, north;
    };
    const Case cases[] = {
        {40, 3, 241670, 331509, 241670, 241670},  {40, 4, 115591, 158560, 115591, 115591},
        {40, 5, 75839, 93629, 75839, 75839},      {40, 6, 75839, 93629, 75839, 75839},
        {75, 3, 244634, 335576, 244634, 244634},  {75, 4, 130009, 160505, 130009, 130009},
        {75, 6, 130009, 160505, 130009, 130009},
    };
    const StopRecord a = StopAt(7000000, 44000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.miles << " miles, depth " << c.depth);
        const StopRecord b = StopAt(a.Longitude + c.miles * 20000, a.Latitude);
        const auto set = MakeIndexes(kLargeWorld, {-1, c.depth});
        Rect area, wide;
        RouteLeg::ComputeEndArea(a, b, kLevel1, &area, &wide, set.get());
        EXPECT_EQ(a.Longitude - area.left, c.west);
        EXPECT_EQ(area.right - a.Longitude, c.east);
        EXPECT_EQ(a.Latitude - area.top, c.south);
        EXPECT_EQ(area.bottom - a.Latitude, c.north);
    }
}
