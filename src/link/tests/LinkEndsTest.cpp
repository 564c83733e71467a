#include <gtest/gtest.h>

#include "link/LinkEnds.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int32_t kX = 7420000; // micro-degrees, near Monaco
constexpr int32_t kY = 43730000;
constexpr int32_t kSide = 400;

CDynArray<GeoPoint> Line(std::initializer_list<GeoPoint> points) {
    CDynArray<GeoPoint> a;
    for (GeoPoint p : points) a.Append(p);
    return a;
}

// Three roundabouts side by side, each on the corners of a square (counter-clockwise from south-west):
// a closed ring of four links, an open run of three, an open run of four (five corners); and a plain
// link.
class LinkEndsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RoadNetwork n;
        const auto square = [&](int32_t x0) {
            const uint32_t first = n.NodeCount();
            n.AddNode(x0, kY);
            n.AddNode(x0 + kSide, kY);
            n.AddNode(x0 + kSide, kY + kSide);
            n.AddNode(x0, kY + kSide);
            return first;
        };
        const auto ring = [&](uint32_t a, uint32_t b) {
            RoadLinkSpec s;
            s.from = a;
            s.to = b;
            s.form = RoadForm::kRoundabout;
            s.direction = RoadDirection::kForward;
            m_links.push_back(uint32_t(m_links.size()));
            n.AddLink(s);
        };
        const uint32_t closed = square(kX);
        for (uint32_t i = 0; i < 4; ++i) ring(closed + i, closed + (i + 1) % 4);
        const uint32_t three = square(kX + 5000);
        for (uint32_t i = 0; i < 3; ++i) ring(three + i, three + i + 1);
        const uint32_t four = square(kX + 10000);
        n.AddNode(kX + 10000 + kSide / 2, kY - kSide / 2);
        for (uint32_t i = 0; i < 3; ++i) ring(four + i, four + i + 1);
        ring(four + 3, four + 4);
        RoadLinkSpec plain;
        plain.from = closed;
        plain.to = three;
        n.AddLink(plain);
        ASSERT_EQ(BuildMapSetGrids(n, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_sources = {&m_set.Indexes(), &m_set.Manager(), nullptr};
    }
    MapSetLinkRef Level0(uint32_t declared) { return m_build.layout.LinksOf(0, declared).at(0); }

    std::vector<uint32_t> m_links;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    NearestLinkSources m_sources;
};

TEST_F(LinkEndsTest, ARingClosedOrOfMoreThanThreeLinksHasACentre) {
    struct Case {
        uint32_t declared;
        bool found;
        int32_t x, y;
    } cases[] = {{1, true, kX + kSide / 2, kY + kSide / 2},
                 {4, false, 0, 0},
                 {7, true, kX + 10000 + kSide / 2, kY + kSide / 4},
                 {11, false, 0, 0}};
    for (const Case& c : cases) {
        const MapSetLinkRef ref = Level0(c.declared);
        int32_t x = 1, y = 1;
        EXPECT_EQ(Link_GetRoundaboutCentre(ref.gridId, ref.link, &x, &y, m_sources), c.found) << c.declared;
        EXPECT_EQ(x, c.found ? c.x : 1) << c.declared;
        EXPECT_EQ(y, c.found ? c.y : 1) << c.declared;
    }
}

TEST_F(LinkEndsTest, EndPointsOfALinkAndOfNone) {
    const MapSetLinkRef ref = Level0(11);
    const GridRef grid = m_set.Grid(ref.gridId);
    GeoPoint from{7, 7}, to{7, 7};
    ASSERT_TRUE(Link_GetEndPoints(grid, ref.link, &from, &to, nullptr, nullptr));
    const GeoPoint a = ref.reversed ? to : from;
    const GeoPoint b = ref.reversed ? from : to;
    EXPECT_EQ(a.x, kX);
    EXPECT_EQ(b.x, kX + 5000);
    from = to = GeoPoint{7, 7};
    EXPECT_FALSE(Link_GetEndPoints(grid, 65535, &from, &to, nullptr, nullptr));
    EXPECT_FALSE(Link_GetEndPoints(GridRef(), 0, &from, &to, nullptr, nullptr));
    EXPECT_EQ(from.x, 7);
    EXPECT_EQ(to.y, 7);
}

TEST(RectAspectTest, TheShortSideBecomesAQuarterOfTheLongOne) {
    struct Case {
        GridRect in, want;
    } cases[] = {
        // At the equator: 1000 wide, 100 high -> 250 high about the centre.
        {{0, -50, 1000, 50}, {0, -125, 1000, 125}},
        // 100 wide, 1000 high -> 250 wide.
        {{-50, 0, 50, 1000}, {-125, 0, 125, 1000}},
        // Square enough: unchanged.
        {{0, 0, 1000, 300}, {0, 0, 1000, 300}},
        // At 60 degrees a span of longitude counts half: 2000 wide is 1000, 100 high -> 250 high.
        {{0, 59999950, 2000, 60000050}, {0, 59999875, 2000, 60000125}},
    };
    for (const Case& c : cases) {
        GridRect r = c.in;
        Rect_EnforceAspect(r);
        EXPECT_EQ(r, c.want) << c.in.minX << "," << c.in.minY;
    }
}

TEST(MeanSquaredDeviationTest, MeanLargestLimitAndOrientation) {
    const CDynArray<GeoPoint> road = Line({{0, 0}, {1000, 0}});
    bool same = false;
    int32_t largest = -1;
    // Squared distances 9, 16, 1: mean 26 / 3 rounds to 9.
    EXPECT_EQ(Polyline_MeanSquaredDeviation(Line({{100, 3}, {500, -4}, {900, 1}}), road, &largest, 1e6, &same), 9);
    EXPECT_EQ(largest, 16);
    EXPECT_TRUE(same);
    EXPECT_EQ(Polyline_MeanSquaredDeviation(Line({{900, 1}, {100, 3}}), road, &largest, 1e6, &same), 5);
    EXPECT_FALSE(same);
    EXPECT_EQ(Polyline_MeanSquaredDeviation(Line({{100, 3}, {500, 40}}), road, &largest, 1000, &same),
              kDeviationBeyondLimit);
}

} // namespace
