// The land closed from coastline chains inside a box, and the sea each polygon cell gets from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/mapset/CoastLand.h"

namespace {

// A box of 100000 micro-degrees a side.
constexpr CoastBox kBox{0, 0, 100000, 100000};

// Shoelace sum over a ring. A ring whose last point repeats its first measures the same as an open
// one, since the wrap-around pair is then one point twice and adds 0. The absolute value drops the
// winding, so the order of the points is not checked here.
double Area(const std::vector<GeoPoint>& ring) {
    double twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const GeoPoint a = ring[i], b = ring[(i + 1) % ring.size()];
        // The products are taken in double because 100000 * 100000 = 1e10 would overflow a 32-bit
        // integer.
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

// True only when the ring holds p and the flag at its first occurrence equals cut. False therefore
// means either a missing point or one with the other flag, and the repeated closing point's own
// flag is never looked at.
bool Has(const CoastRing& ring, GeoPoint p, bool cut) {
    for (size_t i = 0; i < ring.points.size(); ++i)
        if (ring.points[i].x == p.x && ring.points[i].y == p.y) return ring.cut[i] == cut;
    return false;
}

TEST(CoastLandTest, ACoastCrossingWestToEastClosesTheLandNorthOfIt) {
    // From outside the west edge to outside the east edge, land on its left: the north.
    const CoastLand land = BuildCoastLand({{{-10000, 50000}, {50000, 40000}, {110000, 50000}}}, kBox);
    ASSERT_TRUE(land.complete) << land.problem;
    ASSERT_EQ(land.rings.size(), 1u);
    const CoastRing& ring = land.rings[0];
    EXPECT_FALSE(ring.island);
    // Has() reads cut at a point's index, so the two lists must be equally long before it is
    // called.
    ASSERT_EQ(ring.points.size(), ring.cut.size());
    EXPECT_TRUE(ring.points.front().x == ring.points.back().x &&
                ring.points.front().y == ring.points.back().y);
    EXPECT_TRUE(Has(ring, {50000, 40000}, false)) << "the coastline's own point";
    EXPECT_TRUE(Has(ring, {100000, 100000}, true)) << "north-east corner";
    EXPECT_TRUE(Has(ring, {0, 100000}, true)) << "north-west corner";
    EXPECT_FALSE(Has(ring, {0, 0}, true)) << "not the south";
    // On the way from (-10000, 50000) to (50000, 40000) the coast has dropped 10000 / 6 = 1666.7
    // by x = 0, which gives y = 48333.3. Rounding to either side is accepted.
    EXPECT_TRUE(Has(ring, {0, 48333}, true) || Has(ring, {0, 48334}, true)) << "where it enters the box";
    // The coast is at 48333.3 on both edges and 40000 in the middle, so 4.4167e9 of the box's 1e10
    // lies below it and 5.5833e9 above.
    EXPECT_NEAR(Area(ring.points), 5.5833e9, 1e7);

    // The sea of a cell holding the box's southern half and more: the box below the coast, no more.
    const std::vector<MapPolygon> sea = CoastSeaPolygons(land, kBox, {-50000, -50000, 150000, 60000});
    ASSERT_EQ(sea.size(), 1u);
    EXPECT_EQ(sea[0].polygonClass, MapPolygonClass::kWater);
    // The cell's top, 60000, is above the coast everywhere in the box, and its other sides reach
    // past the box. The full 4.4167e9 must come back, with nothing added from outside the box.
    EXPECT_NEAR(Area(sea[0].points), 4.4167e9, 1e7);
}

TEST(CoastLandTest, IslandsStayAndLieAsLandInTheirSea) {
    // An island (counter-clockwise) in the sea south of a mainland whose coast runs west to east.
    const std::vector<std::vector<GeoPoint>> chains = {
        {{-10000, 90000}, {110000, 90000}},
        {{40000, 40000}, {60000, 40000}, {60000, 60000}, {40000, 60000}, {40000, 40000}},
    };
    const CoastLand land = BuildCoastLand(chains, kBox);
    ASSERT_TRUE(land.complete) << land.problem;
    ASSERT_EQ(land.rings.size(), 2u);
    uint32_t islands = 0;
    for (const CoastRing& r : land.rings) {
        islands += r.island;
        if (r.island)
            for (bool c : r.cut)
                EXPECT_FALSE(c) << "an island is all coast";
    }
    EXPECT_EQ(islands, 1u);
    const std::vector<MapPolygon> sea = CoastSeaPolygons(land, kBox, {0, 0, 100000, 100000});
    ASSERT_EQ(sea.size(), 2u);
    EXPECT_EQ(sea[0].polygonClass, MapPolygonClass::kWater);
    // The outer ring keeps its full 9e9. Taking out the island's 4e8 would miss by more than the
    // tolerance of 1e8.
    EXPECT_NEAR(Area(sea[0].points), 1e10 * 0.9, 1e10 * 0.01) << "the water's outer ring, the island in it";
    EXPECT_EQ(sea[1].polygonClass, MapPolygonClass::kLand) << "the island after the water";
    EXPECT_NEAR(Area(sea[1].points), 4e8, 4e6);
}

TEST(CoastLandTest, ACellHalfSeaGetsHalfItsArea) {
    // A coast straight down the middle, south to north: the west is land.
    const CoastLand land = BuildCoastLand({{{50000, -1000}, {50000, 101000}}}, kBox);
    ASSERT_TRUE(land.complete) << land.problem;
    // The cell lies inside the box with the coast through its middle, so the expected half is
    // 30000 by 60000, or 1.8e9.
    const GridCellRect cell{20000, 20000, 80000, 80000};
    const std::vector<MapPolygon> sea = CoastSeaPolygons(land, kBox, cell);
    ASSERT_EQ(sea.size(), 1u);
    const double half = 60000.0 * 60000.0 / 2;
    EXPECT_NEAR(Area(sea[0].points), half, half * 0.01);
    for (GeoPoint p : sea[0].points)
        EXPECT_GE(p.x, 50000) << "east of the coast";
    EXPECT_TRUE(CoastSeaPolygons(land, kBox, {200000, 0, 300000, 100000}).empty())
        << "a cell outside the box";
}

TEST(CoastLandTest, WhatCannotCloseGivesLandWithoutSea) {
    const struct {
        const char* name;
        std::vector<std::vector<GeoPoint>> chains;
        bool complete;
        // Chains with an end that cannot be brought to the box's edge. Coasts that reach the edges
        // but contradict each other leave this at 0.
        uint32_t broken;
    } cases[] = {
        {"no coastline: the box is land", {}, true, 0},
        {"an end in the middle of the box", {{{-10000, 50000}, {50000, 50000}}}, false, 1},
        {"two coasts with land on both sides of the east edge",
         {{{-10000, 20000}, {110000, 20000}}, {{-10000, 80000}, {110000, 80000}}},
         false,
         0},
        {"a coast that crosses itself",
         {{{-10000, 50000}, {60000, 50000}, {60000, 70000}, {40000, 30000}, {110000, 30000}}},
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoastLand land = BuildCoastLand(c.chains, kBox);
        EXPECT_EQ(land.complete, c.complete);
        EXPECT_EQ(land.brokenChains, c.broken);
        if (!c.complete) EXPECT_FALSE(land.problem.empty());
        ASSERT_EQ(land.rings.size(), 1u);
        // Failed cases fall back to the same single ring as the case without coastline, so only
        // complete and problem tell them apart.
        EXPECT_NEAR(Area(land.rings[0].points), 1e10, 1) << "the box as land";
        for (bool cut : land.rings[0].cut)
            EXPECT_TRUE(cut) << "the box's edges are never outlined";
        EXPECT_TRUE(CoastSeaPolygons(land, kBox, {0, 0, 100000, 100000}).empty()) << "no sea";
    }
}

TEST(CoastLandTest, AnEndNearTheEdgeIsCarriedToIt) {
    // Both ends 1000 micro-degrees inside the box (1 % of its side): carried straight out.
    const CoastLand land = BuildCoastLand({{{1000, 50000}, {50000, 40000}, {99000, 50000}}}, kBox);
    ASSERT_TRUE(land.complete) << land.problem;
    ASSERT_EQ(land.rings.size(), 1u);
    // The end moves level to the edge and keeps its y of 50000. An end 50000 away from the edge,
    // as in the broken case above, is not carried.
    EXPECT_TRUE(Has(land.rings[0], {0, 50000}, true));
    EXPECT_TRUE(Has(land.rings[0], {100000, 50000}, true));
    EXPECT_TRUE(Has(land.rings[0], {1000, 50000}, false)) << "the chain's end stays coast";
}

} // namespace
