/*
 * Checks how a link's stored shape becomes a list of points, and what is then computed from such a
 * list: a point at a fraction, the length and the segment normals. The link tests share one small
 * grid built in memory. Link_GetShapePoints fills the caller's array, replacing its contents on
 * success and leaving them alone on failure. The polyline tests need no grid and use short lines
 * that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/GridBlobBuilder.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/LinkShape.h"
#include "link/SplineSmoother.h"
#include "link/tests/LinkTestSupport.h"

namespace {

using linktest::Build;

constexpr uint32_t kGrid = 0x00001234;

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Link 0 runs from node 0 through three steps to node 1; link 1 (no Link Shape row) from node 1 to 2.
GridRef TwoLinks() {
    GridBlobBuilder b(kGrid);
    b.Append(NodeCoordsRecord{7420000, 43730000, 0, 0, 0});
    b.Append(NodeCoordsRecord{7421000, 43730400, 0, 0, 0});
    b.Append(NodeCoordsRecord{7421500, 43731000, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 0x30, 0x18});
    b.Append(LinkBaseRecord{1, 2, 0x30, 0x18});
    // Link 0 has three steps starting at row 1, so a reader that began at row 0 would give wrong
    // points.
    b.Append(LinkShapeRecord{0, 3, 1});
    b.Append(ShapePointRecord{-5, -5}); // row 0 belongs to no link
    b.Append(ShapePointRecord{300, 100});
    // The x steps of this row and the next are the two ends of the signed 16-bit range: 7420300 -
    // 32768 = 7387532, then + 32767 = 7420299.
    b.Append(ShapePointRecord{-32768, 200});
    b.Append(ShapePointRecord{32767, -50});
    return Build(b);
}

TEST(LinkShapeTest, StepsAreAddedFromTheFromNodeAndTheToNodeEnds) {
    const GridRef grid = TwoLinks();
    CDynArray<GeoPoint> points;
    // A leftover point: the count must come out as 5, not 6.
    points.Append(GeoPoint{9, 9});
    ASSERT_EQ(Link_GetShapePoints(points, grid, 0, nullptr), 5u);
    const GeoPoint want[] = {{7420000, 43730000}, {7420300, 43730100}, {7387532, 43730300}, {7420299, 43730250},
                             {7421000, 43730400}};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(Same(points[i], want[i])) << i;

    ASSERT_EQ(Link_GetPolyline(grid, 1, points), 2);
    EXPECT_TRUE(Same(points[0], GeoPoint{7421000, 43730400}));
    EXPECT_TRUE(Same(points[1], GeoPoint{7421500, 43731000}));

    // Two points are never smoothed; five are.
    SplineSmoother smoother({1, 3, 2});
    smoother.SetActive(true);
    EXPECT_EQ(Link_GetShapePoints(points, grid, 1, &smoother), 2u);
    EXPECT_EQ(Link_GetShapePoints(points, grid, 0, &smoother), 8u);
    // Smoothing changes the number of points, but both end nodes must stay exact.
    EXPECT_TRUE(Same(points[0], want[0]));
    EXPECT_TRUE(Same(points[7], want[4]));
}

TEST(LinkShapeTest, ABadLinkOrMissingGridLeavesTheArray) {
    const GridRef grid = TwoLinks();
    const GridRef none;
    // The grid has links 0 and 1, so 2 is the first index past the end; the last case passes a
    // reference that holds no grid.
    struct Case {
        const GridRef* grid;
        int32_t link;
    } cases[] = {{&grid, 2}, {&grid, 65535}, {&grid, -1}, {&none, 0}};
    for (const Case& c : cases) {
        CDynArray<GeoPoint> points;
        points.Append(GeoPoint{9, 9});
        EXPECT_EQ(Link_GetShapePoints(points, *c.grid, c.link, nullptr), 0u) << c.link;
        ASSERT_EQ(points.Count(), 1u);
        EXPECT_TRUE(Same(points[0], GeoPoint{9, 9}));
    }
    CDynArray<GeoPoint> points;
    EXPECT_EQ(Link_GetPolyline(none, 0, points), 0);
}

TEST(PolylineTest, PointAtFractionClampsAndRoundsHalvesAwayFromZero) {
    // Along a parallel the offsets are proportional to the x steps.
    CDynArray<GeoPoint> line;
    line.Append(GeoPoint{0, 0});
    line.Append(GeoPoint{-3, 0});
    line.Append(GeoPoint{-3, 0});
    line.Append(GeoPoint{3, 0});
    CDynArray<GeoPoint> straight;
    straight.Append(GeoPoint{0, 0});
    straight.Append(GeoPoint{-3, 0});
    // The steps of line are 3, 0 and 6 long, 9 in all. Fraction 0.75 lies 6.75 along, which is
    // 3.75 into the last step: -3 + 3.75 = 0.75, rounded to 1. Halfway along straight is -1.5,
    // rounded to -2.
    struct Case {
        const CDynArray<GeoPoint>* line;
        double fraction;
        GeoPoint want, start, end;
    } cases[] = {{&line, -0.5, {0, 0}, {0, 0}, {-3, 0}},
                 {&line, 1.7, {3, 0}, {-3, 0}, {3, 0}},
                 {&line, 0.75, {1, 0}, {-3, 0}, {3, 0}},
                 {&straight, 0.5, {-2, 0}, {0, 0}, {-3, 0}}};
    for (const Case& c : cases) {
        // Preset to a point no case expects, so that an unwritten end shows.
        GeoPoint start{7, 7};
        GeoPoint end{7, 7};
        const GeoPoint got = Polyline_PointAtFraction(*c.line, c.fraction, &start, &end);
        EXPECT_TRUE(Same(got, c.want)) << c.fraction << ": " << got.x;
        EXPECT_TRUE(Same(start, c.start) && Same(end, c.end)) << c.fraction;
    }
    CDynArray<GeoPoint> one;
    one.Append(GeoPoint{5, 5});
    // A single point has no segment to lie on, so the result is the origin and not the point
    // itself.
    EXPECT_TRUE(Same(Polyline_PointAtFraction(one, 0.5), GeoPoint{0, 0}));
    EXPECT_EQ(Polyline_Length(one), 0.0);
    // A line folded back on itself measures both ways.
    EXPECT_NEAR(Polyline_Length(line), 2 * GeoOffset({0, 0}, {3, 0}, kGeoUnitMiles) +
                                           GeoOffset({0, 0}, {3, 0}, kGeoUnitMiles),
                1e-12);
}

TEST(PolylineTest, SegmentNormalsDropRepeatedPointsAndMarkTheEnd) {
    CDynArray<GeoPoint> points;
    for (GeoPoint p : {GeoPoint{0, 0}, GeoPoint{100, 0}, GeoPoint{100, 0}, GeoPoint{100, 100}, GeoPoint{100, 100},
                       GeoPoint{130, 140}})
        points.Append(p);
    CDynArray<GeoPoint> normals;
    normals.SetCount(points.Count());
    EXPECT_EQ(Polyline_SegmentNormals(points, normals, 10, 512), -1);
    // (100, 0): e = 0, f = dx: (0, 10 * 512 / 1024). (0, 100): e = 200, f = e: (-10, 0).
    // (30, 40): e = 80, f = 80 + (900 / 80 >> 1) = 85: (-(800 / 85), (300 / 85) * 512 / 1024).
    const GeoPoint wantPoints[] = {{0, 0}, {100, 0}, {100, 100}, {130, 140}};
    // The 512 halves y only, and divisions drop the remainder: 800 / 85 gives 9, 300 / 85 gives 3,
    // and 3 * 512 / 1024 gives 1. Four points have three segments, so the last entry is the end
    // mark.
    const GeoPoint wantNormals[] = {{0, 5}, {-10, 0}, {-9, 1}, {-1, -1}};
    ASSERT_EQ(points.Count(), 4u);
    ASSERT_EQ(normals.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(Same(points[i], wantPoints[i])) << i;
        EXPECT_TRUE(Same(normals[i], wantNormals[i])) << i << ": " << normals[i].x << "," << normals[i].y;
    }
    GeoPoint normal{3, 3};
    // Equal points have no direction: the call returns 0 and leaves the normal as it was.
    EXPECT_EQ(SegmentNormal(&normal, {4, 4}, {4, 4}, 10, 1024), 0);
    EXPECT_TRUE(Same(normal, GeoPoint{3, 3}));
}

} // namespace
