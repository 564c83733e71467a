// Fixes matched to a road network stated as a sketch, written as an installed data set and read
// through the real readers; the guidance state stands alone (no Guidance module), its rings fed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace {

constexpr GpsQuality kGoodFix{kFix3D, 7, 1.5, 1.0, 1.2, {}};
constexpr double kMicro = 1e-6;

TEST(GuidanceAccuracyTest, ClassesByHdop) {
    const struct {
        double hdop;
        int32_t expected;
    } cases[] = {{39.9, 0}, {40.0, 1}, {45.0, 1}, {50.0, 2}, {199.0, 2}, {200.0, 0}, {250.0, 0}};
    for (const auto& c : cases) {
        GpsQuality q = kGoodFix;
        q.hdop = c.hdop;
        EXPECT_EQ(AccuracyClass(q), c.expected) << c.hdop;
    }
}

class GuidanceMatchTest : public ::testing::Test {
protected:
    void Install(testsupport::MapSketch& sketch) {
        m_state.reset();
        m_set.reset(); // one installed set at a time
        m_map = std::make_unique<testsupport::SketchMapSet>(sketch);
        ASSERT_EQ(m_map->Result(), testsupport::SketchResult::kOk) << m_map->Error();
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        ASSERT_EQ(m_set->Install(m_map->Build().grids), MapSetResult::kOk);
        m_state = std::make_unique<GuidanceState>();
        m_state->matchSources = {&m_set->Indexes(), &m_set->Manager(), nullptr};
    }
    // One fix pushed into the ring and matched; the change flags.
    int32_t Fix(GeoPoint p, double course, double mph = 25.0) {
        const PositionFix fix(p.y * kMicro, p.x * kMicro, mph, course, 10101, 100000, &kGoodFix);
        m_state->positions.Push(&fix);
        return m_state->MatchPosition(0, false, false);
    }
    bool On(const std::string& name) const {
        const PositionFix* p = m_state->GetLatestPosition();
        for (const MapSetLinkRef& r : m_map->Links(name))
            if (p->match.gridId == int32_t(r.gridId) && p->match.link == r.link) return true;
        return false;
    }

    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    std::unique_ptr<testsupport::SketchMapSet> m_map;
    std::unique_ptr<GuidanceState> m_state;
};

testsupport::MapSketch TeeJunction() {
    testsupport::MapSketch sketch(
        R"(
        A----B----C
             |
             D
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABC", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BD", {{"class", "6"}});
    return sketch;
}

// The tee with a road of six nodes coming to A from the west, its junction in the grid of the road's
// start or past a grid border (level-0 cells end at 7.470703 E): there the grid's node rows start again
// at 0 while the nodes' keys go on counting the whole network (from 6 at A), and a connected set asked
// by key found no link at B.
testsupport::MapSketch TeeAfterARoad(GeoPoint a) {
    testsupport::MapSketch sketch(
        R"(
        U-V-W-X-Y-Z----A----B----C
                            |
                            D
    )",
        {.metresPerCell = 100, .origin = a, .originLine = 1, .originColumn = 23});
    sketch.Way("UVWXYZA", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("ABC", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BD", {{"class", "6"}});
    return sketch;
}

// Driving east from Z along ZA, AB and on along BC, on the road and 20 m north of it: each fix lies on
// the link it was made on, and the fix that crosses B reports the link change (bit 2) once; wherever
// the junction lies, the links beyond B are connected to AB before the car gets there.
TEST_F(GuidanceMatchTest, ATeeJunctionDrivenStraightOn) {
    const struct {
        const char* where;
        GeoPoint a;
        bool pastBorder;
    } places[] = {{"one grid", {7420000, 43730000}, false},
                  {"past a grid border", {7472000, 43730000}, true}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        testsupport::MapSketch sketch = TeeAfterARoad(place.a);
        Install(sketch);
        ASSERT_EQ(m_map->Links("ZA").size(), place.pastBorder ? 2u : 1u) << "ZA crosses the border";
        const GeoPoint z = sketch.Point('Z');
        const GeoPoint c = sketch.Point('C');
        for (const int32_t offsetMetres : {0, 20}) {
            SCOPED_TRACE(offsetMetres);
            m_state->ResetPositions();
            const int32_t north = int32_t(std::lround(offsetMetres * GuidanceState::kMicroDegreesPerMetre));
            int changes = 0;
            // 50 m apart: fixes 0-9 on ZA, 10-19 on AB, 20-29 on BC.
            for (int i = 0; i < 30; ++i) {
                const GeoPoint p{z.x + (c.x - z.x) * (2 * i + 1) / 60, z.y + north};
                const int32_t flags = Fix(p, 90.0);
                EXPECT_TRUE(On(i < 10 ? "ZA" : i < 20 ? "AB" : "BC")) << i;
                EXPECT_TRUE(flags & GuidanceState::kGoodMatch) << i;
                if (i > 10 && (flags & GuidanceState::kLinkChanged)) ++changes;
                if (i == 19) {
                    bool ahead = false;
                    for (const MapSetLinkRef& r : m_map->Links("BC"))
                        for (uint32_t k = 0; k < m_state->connectedLinks.Count(); ++k)
                            ahead = ahead || (m_state->connectedLinks[k].gridId == int32_t(r.gridId) &&
                                              m_state->connectedLinks[k].link == r.link);
                    EXPECT_TRUE(ahead) << "BC is not connected to AB";
                }
                if (i == 20) {
                    EXPECT_TRUE(flags & GuidanceState::kLinkChanged);
                }
            }
            EXPECT_EQ(changes, 1);
        }
    }
}

// A fix on the first vertex of a link keeps fraction 0 and its vertex mark; the next fix, on the same
// link and vertex, rebuilds the connected set, which then holds the links beyond B; a fix inside the
// link has no mark.
TEST_F(GuidanceMatchTest, AFixOnAVertexKeepsItsMark) {
    testsupport::MapSketch sketch = TeeJunction();
    Install(sketch);
    const GeoPoint a = sketch.Point('A');
    const GeoPoint b = sketch.Point('B');
    Fix(a, 90.0);
    const PositionFix* first = m_state->GetLatestPosition();
    ASSERT_TRUE(On("AB"));
    EXPECT_EQ(first->match.fraction, 0.0f);
    EXPECT_GE(first->match.mark, 1);
    EXPECT_EQ(m_state->connectedLinks.Count(), 0u) << "one fix: nothing to connect from";
    Fix(a, 90.0);
    EXPECT_TRUE(On("AB"));
    EXPECT_GE(m_state->connectedLinks.Count(), 2u) << "BC and BD beyond B";
    EXPECT_EQ(m_state->nearGrids.Count(), 1u);
    Fix({(a.x + b.x) / 2, a.y}, 90.0);
    EXPECT_EQ(m_state->GetLatestPosition()->match.mark, 0);
    EXPECT_NEAR(m_state->GetLatestPosition()->match.fraction, 0.5, 0.01);
}

// Nowhere near a road: an empty match block, result 1, no good-match flag.
TEST_F(GuidanceMatchTest, NoCandidateLeavesTheMatchEmpty) {
    testsupport::MapSketch sketch = TeeJunction();
    Install(sketch);
    const PositionFix fix(0.0, -120.0, 25.0, 90.0, 10101, 100000, &kGoodFix);
    m_state->positions.Push(&fix);
    EXPECT_EQ(m_state->MatchToLinks(0, false), 1);
    const PositionFix* p = m_state->GetLatestPosition();
    EXPECT_EQ(p->match.gridId, GpsRoadMatch::kNoGrid);
    EXPECT_EQ(p->match.link, GpsRoadMatch::kNoLink);
    EXPECT_FALSE(m_state->MatchPosition(0, false, false) & GuidanceState::kGoodMatch);
}

// The road ahead of A-B: one continuation each time up to the tunnel link T. With 400 units of road
// between the driven link and T the tunnel is found; with 600 it is not; a fork answers 0; a ring of
// links ends.
TEST_F(GuidanceMatchTest, TunnelsAheadOnTheRoad) {
    static std::vector<MapSetLinkRef> tunnels;
    const LinkFeatureReader feature = [](uint32_t grid, uint16_t link) -> int32_t {
        for (const MapSetLinkRef& t : tunnels)
            if (t.gridId == grid && t.link == link) return 100;
        return 0;
    };
    // The sketch's cells are 100 m of latitude; east-west they shrink with the cosine of 43.73 degrees
    // (72 m): BC is 9 cells (404 thousandths of a mile, the unit of the walk) or 14 cells (629).
    struct Case {
        const char* drawing;
        const char* name;
        uint8_t expected;
    };
    const Case cases[] = {
        {"A-B---------C--T--E", "near: 404 ahead", 1},
        {"A-B--------------C--T--E", "far: 629 ahead", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MapSketch sketch(std::string("\n        ") + c.drawing + "\n",
                                      {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1,
                                       .originColumn = 8});
        sketch.Way("ABCTE");
        Install(sketch);
        tunnels = m_map->Links("CT");
        const MapSetLinkRef ab = m_map->Links("AB").front();
        EXPECT_EQ(Guidance_IsTunnelAheadOnRoad(ab.gridId, ab.link, 1, 0, m_state->matchSources, feature),
                  c.expected);
        EXPECT_EQ(Guidance_IsTunnelAheadOnRoad(ab.gridId, ab.link, 1, 0, m_state->matchSources, nullptr), 0)
            << "no reader: no tunnel";
    }
}

// A fork ends the walk with 0. A one-way ring entered from a one-way road has one continuation at
// every node, so the walk would go round it until the length ran out; each link is visited once.
TEST_F(GuidanceMatchTest, ForksAndRingsEndTheTunnelWalk) {
    testsupport::MapSketch sketch(
        R"(
        A-B-C-T-E
            |
        K-L-D-F
            | |
            G-H
    )",
        {.metresPerCell = 10, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABCTE");
    sketch.Way("CD", {{"oneway", "yes"}});
    // The tunnel lies beyond the fork, so that only the fork decides.
    sketch.Way("KLD", {{"oneway", "yes"}});
    sketch.Way("DFHGD", {{"oneway", "yes"}});
    Install(sketch);
    static std::vector<MapSetLinkRef> tunnels;
    tunnels = m_map->Links("TE");
    const LinkFeatureReader feature = [](uint32_t grid, uint16_t link) -> int32_t {
        for (const MapSetLinkRef& t : tunnels)
            if (t.gridId == grid && t.link == link) return 100;
        return 0;
    };
    const MapSetLinkRef ab = m_map->Links("AB").front();
    EXPECT_EQ(Guidance_IsTunnelAheadOnRoad(ab.gridId, ab.link, 1, 0, m_state->matchSources, feature), 0)
        << "C is a fork: CT and CD";
    tunnels = m_map->Links("CT");
    const MapSetLinkRef bc = m_map->Links("BC").front();
    EXPECT_EQ(Guidance_IsTunnelAheadOnRoad(bc.gridId, bc.link, sketch.IsBackwards("BC") ? 0 : 1, 0,
                                           m_state->matchSources, feature),
              1)
        << "a tunnel meeting the fork's node counts before the fork does";
    tunnels = m_map->Links("TE");
    const MapSetLinkRef kl = m_map->Links("KL").front();
    const int32_t along = sketch.IsBackwards("KL") ? 0 : 1;
    EXPECT_EQ(Guidance_IsTunnelAheadOnRoad(kl.gridId, kl.link, along, 0, m_state->matchSources, feature), 0);
}

} // namespace
