/*
 * Cuts hand-made rings and lines to one small cell with CellPolygons and checks what comes back,
 * then checks which drawing class OSM tags select. The geometry tests share one cell, and their
 * expected borders and areas follow from its corners. CellPolygons takes the shapes, a level and
 * the cell, and returns groups of polygons, which the tests walk with nested loops. Areas are
 * compared as doubled whole numbers, so the results need not start at a given corner or run in a
 * given direction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/GridCells.h"
#include "tools/mapset/OsmPolygons.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/PolygonWriter.h"
#include "tools/mapset/tests/OsmTagTable.h"

namespace {

// The corners are minX, minY, maxX, maxY. The x and y ranges differ, so swapped axes would show.
constexpr GridCellRect kCell{1000, 2000, 3000, 4000};

bool InCell(GeoPoint p) {
    return p.x >= kCell.minX && p.x <= kCell.maxX && p.y >= kCell.minY && p.y <= kCell.maxY;
}

// Twice the ring's signed area.
int64_t Area2(const std::vector<GeoPoint>& ring) {
    // This sums the cross product of each edge; the modulo joins the last point to the first, so
    // rings are given without repeating it. The cast comes before the multiplication because
    // products of micro-degree coordinates can exceed 32 bits. The sign is dropped at the end, so
    // either winding gives the same result.
    int64_t a = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const GeoPoint p = ring[i];
        const GeoPoint q = ring[(i + 1) % ring.size()];
        a += int64_t(p.x) * q.y - int64_t(q.x) * p.y;
    }
    return a < 0 ? -a : a;
}

MapPolygon Ring(std::vector<GeoPoint> points, uint32_t polygonClass = MapPolygonClass::kPark) {
    // The false marks an area; lines are written out with true.
    return {polygonClass, false, std::move(points)};
}

// Rings are cut by the cell's four sides: what stays lies in the cell, borders included, and covers
// exactly the part of the ring inside it.
TEST(PolygonWriterTest, RingsAreCutToTheCell) {
    struct Case {
        const char* name;
        MapPolygon ring;
        size_t polygons;
        // Doubling keeps triangles whole: legs of 100 and 100 give 10000.
        int64_t area2;
    };
    // The first ring keeps x from 2000 to 3000 and y from 2500 to 3500, a square of 1000 by 1000.
    // The last one's slanted side runs exactly through the cell corner (3000, 4000), leaving a
    // triangle with legs of 500.
    const Case cases[] = {
        {"half outside to the east", Ring({{2000, 2500}, {4000, 2500}, {4000, 3500}, {2000, 3500}}), 1,
         2 * 1000 * 1000},
        {"around the whole cell", Ring({{0, 0}, {9000, 0}, {9000, 9000}, {0, 9000}}), 1, 2 * 2000 * 2000},
        {"inside", Ring({{1500, 2500}, {1600, 2500}, {1600, 2600}}), 1, 100 * 100},
        {"outside", Ring({{5000, 5000}, {6000, 5000}, {6000, 6000}}), 0, 0},
        {"a diagonal across a corner", Ring({{2500, 3500}, {3500, 3500}, {3500, 4500}}), 1, 500 * 500},
    };
    for (const Case& c : cases) {
        const auto groups = CellPolygons({c.ring}, 0, kCell);
        size_t n = 0;
        for (const auto& g : groups) {
            for (const MapPolygon& p : g) {
                ++n;
                for (GeoPoint q : p.points)
                    EXPECT_TRUE(InCell(q)) << c.name << ": " << q.x << "," << q.y;
                EXPECT_EQ(Area2(p.points), c.area2) << c.name;
            }
        }
        // Without this count a ring that was wrongly dropped would pass, as the loops above would
        // have nothing to check.
        EXPECT_EQ(n, c.polygons) << c.name;
    }
}

// A line that leaves the cell and comes back is two pieces, each ending on the border.
TEST(PolygonWriterTest, LinesAreCutIntoThePiecesInside) {
    // The line leaves at (3000, 3000), comes back at (3000, 3500), turns at (2500, 3500) and
    // leaves again through the lower border at (2500, 2000).
    const MapPolygon rail{
        MapPolygonClass::kRail, true, {{1500, 3000}, {4000, 3000}, {4000, 3500}, {2500, 3500}, {2500, 1000}}};
    const auto groups = CellPolygons({rail}, 0, kCell);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 2u);
    const std::vector<GeoPoint>& first = groups[0][0].points;
    const std::vector<GeoPoint>& second = groups[0][1].points;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].x, 3000);
    EXPECT_EQ(second.front().x, 3000);
    EXPECT_EQ(second.front().y, 3500);
    EXPECT_EQ(second.back().y, 2000);
    for (const auto& g : groups)
        for (const MapPolygon& p : g)
            EXPECT_TRUE(p.line);
}

// Upper levels thin what they keep; groups come in drawing order, land before water and rail on top.
TEST(PolygonWriterTest, UpperLevelsThinAndGroupsFollowTheDrawingOrder) {
    // Odd hundreds lie 10 higher, so y alternates between 2510 and 2500 over 19 points. The two
    // points added below close the shape into a broad area that survives thinning.
    std::vector<GeoPoint> wiggly;
    for (int32_t x = 1100; x <= 2900; x += 100)
        wiggly.push_back({x, 2500 + (x / 100 % 2) * 10});
    wiggly.push_back({2900, 3900});
    wiggly.push_back({1100, 3900});
    const std::vector<MapPolygon> polygons = {
        Ring(wiggly, MapPolygonClass::kWater),
        Ring({{1100, 2100}, {1200, 2100}, {1200, 2200}}, MapPolygonClass::kBuiltUp),
        {MapPolygonClass::kRail, true, {{1000, 3000}, {3000, 3000}}},
        Ring({{1300, 2100}, {1400, 2100}, {1400, 2200}}, MapPolygonClass::kPark),
    };
    const auto level0 = CellPolygons(polygons, 0, kCell);
    const auto level3 = CellPolygons(polygons, 3, kCell);
    ASSERT_EQ(level0.size(), 4u);
    // The input order is water, built-up, rail, park, so a matching result cannot come from
    // keeping the order given.
    const uint32_t order[] = {MapPolygonClass::kBuiltUp, MapPolygonClass::kPark, MapPolygonClass::kWater,
                              MapPolygonClass::kRail};
    for (size_t g = 0; g < 4; ++g)
        EXPECT_EQ(level0[g][0].polygonClass, order[g]) << g;
    EXPECT_EQ(level0[2][0].points.size(), wiggly.size());
    // The water is looked up by class because its group position at level 3 is not fixed by this
    // test. If it were missing, the zero would fail the check for at least three points.
    size_t water3 = 0;
    for (const auto& g : level3)
        for (const MapPolygon& p : g)
            if (p.polygonClass == MapPolygonClass::kWater) water3 = p.points.size();
    EXPECT_GE(water3, 3u);
    EXPECT_LT(water3, wiggly.size()) << "the 10 micro-degree wiggle is gone at level 3";
}

using mapsettest::Tags;

TEST(PolygonWriterTest, TagsChooseTheClass) {
    struct Case {
        // The pairs stay in a vector because the failure message prints the first one, and Tags
        // offers lookup by key only.
        std::vector<std::pair<const char*, const char*>> tags;
        uint32_t area, line;
    };
    const Case cases[] = {
        {{{"natural", "water"}}, MapPolygonClass::kWater, kNotDrawn},
        {{{"leisure", "park"}}, MapPolygonClass::kPark, kNotDrawn},
        {{{"landuse", "retail"}}, MapPolygonClass::kBuiltUp, kNotDrawn},
        {{{"landuse", "residential"}, {"area", "no"}}, kNotDrawn, kNotDrawn},
        {{{"railway", "rail"}}, kNotDrawn, MapPolygonClass::kRail},
        {{{"railway", "rail"}, {"tunnel", "yes"}}, kNotDrawn, kNotDrawn},
        {{{"railway", "abandoned"}}, kNotDrawn, kNotDrawn},
        {{{"building", "yes"}}, kNotDrawn, kNotDrawn},
    };
    // Both readers see each row, so a tag set meant for areas must also give no line, and the
    // other way round. The area=no and tunnel=yes rows show a second tag cancelling a class.
    for (const Case& c : cases) {
        EXPECT_EQ(OsmAreaClass(Tags(c.tags)), c.area) << c.tags[0].first << "=" << c.tags[0].second;
        EXPECT_EQ(OsmLineClass(Tags(c.tags)), c.line) << c.tags[0].first << "=" << c.tags[0].second;
    }
}

} // namespace
