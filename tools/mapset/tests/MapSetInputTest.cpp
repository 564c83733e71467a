/*
 * Hands broken input to the map-set writer and checks that each fault comes back as its own result
 * code. The first two tests run tables of cases: a callback declares the fault on a fresh sketch
 * or network, and the build that follows must return the expected code. A sketch must also explain
 * itself in words, and a network build must leave no grids. The last test builds one valid link
 * with a long shape step and reads it back from the grid.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/tests/MapSetReadBack.h"

using namespace mapsettest;
using testsupport::MapSketch;
using testsupport::SketchMapSet;
namespace SketchResult = testsupport::SketchResult;

namespace {

// A and B lie on one row and C hangs below B, so the drawing offers AB and BC. The cases that
// share it have their fault in the declared ways, tags or turns, not in the drawing.
constexpr const char* kTwoStreets = R"(
A----B
     |
     C
)";

struct SketchCase {
    const char* what;
    const char* drawing;
    // The return values of the calls made here are not looked at; a fault in a way or turn has to
    // surface later, from Build.
    std::function<void(MapSketch&)> declare;
    int expected;
};

// The callback gets the options as well as the network, so a case can spoil either. The expected
// code is a plain int because it comes from RoadNetworkResult in some rows and MapSetBuildResult
// in others.
struct NetworkCase {
    const char* what;
    std::function<void(RoadNetwork&, MapSetBuildOptions&)> declare;
    int expected;
};

// Sets only the two ends and leaves the other fields at their defaults. The table cases pass
// literal ids, so they rely on AddNode numbering nodes 0, 1, 2 in the order of the calls.
RoadLinkSpec Link(uint32_t from, uint32_t to) {
    RoadLinkSpec spec;
    spec.from = from;
    spec.to = to;
    return spec;
}

} // namespace

TEST(MapSetInput, SketchFaultsAreReported) {
    const SketchCase cases[] = {
        {"a point drawn twice", "A--B--A", [](MapSketch& s) { s.Way("AB"); }, SketchResult::kBadDrawing},
        {"a point not drawn", kTwoStreets, [](MapSketch& s) { s.Way("AX"); }, SketchResult::kBadWay},
        {"a way starting on a shape point", "a--B--C", [](MapSketch& s) { s.Way("aBC"); },
         SketchResult::kBadWay},
        {"a way of one node", kTwoStreets, [](MapSketch& s) { s.Way("A"); }, SketchResult::kBadWay},
        {"a class out of range", kTwoStreets,
         [](MapSketch& s) {
             // One above 15, the highest class; the network table below tries the same limit
             // without a sketch.
             s.Way("AB", {{"class", "16"}});
         },
         SketchResult::kBadTag},
        {"an unknown direction", kTwoStreets,
         [](MapSketch& s) {
             // Here the key is known and the value is not, while the next case has an unknown key.
             // Both must give kBadTag rather than be ignored.
             s.Way("AB", {{"oneway", "sideways"}});
         },
         SketchResult::kBadTag},
        {"an unknown tag", kTwoStreets,
         [](MapSketch& s) {
             s.Way("AB", {{"colour", "red"}});
         },
         SketchResult::kBadTag},
        {"a link declared twice", kTwoStreets, [](MapSketch& s) { s.Way("AB").Way("BA"); },
         SketchResult::kDuplicateLink},
        {"a turn over no link", kTwoStreets, [](MapSketch& s) { s.Way("AB").NoTurn("ABC"); },
         SketchResult::kBadRestriction},
        {"a turn of one link", kTwoStreets, [](MapSketch& s) { s.Way("AB").NoTurn("AB"); },
         SketchResult::kBadRestriction},
    };
    for (const SketchCase& c : cases) {
        MapSketch sketch(c.drawing);
        // The sketch is new for each case, so a fault cannot carry over into the next one.
        c.declare(sketch);
        RoadNetwork network;
        EXPECT_EQ(sketch.Build(&network), c.expected) << c.what;
        EXPECT_FALSE(sketch.Error().empty()) << c.what;
    }
}

TEST(MapSetInput, NetworkAndOptionFaultsStopTheBuild) {
    const NetworkCase cases[] = {
        {"a link to a missing node",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             // The single node gets id 0, so the link's to node, id 1, does not exist.
             n.AddNode(0, 0);
             n.AddLink(Link(0, 1));
         },
         RoadNetworkResult::kBadNode},
        {"a class above 15",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             RoadLinkSpec s = Link(0, 1);
             s.roadClass = 16;
             n.AddLink(s);
         },
         RoadNetworkResult::kBadAttribute},
        {"a node outside the world", [](RoadNetwork& n, MapSetBuildOptions&) { n.AddNode(180000000, 0); },
         RoadNetworkResult::kBadCoordinate},
        {"a restriction over links that do not meet",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             for (int i = 0; i < 4; ++i)
                 n.AddNode(i * 1000, 0);
             // The links run 0-1 and 2-3 and share no node, so no turn leads from a into b.
             const uint32_t a = n.AddLink(Link(0, 1));
             const uint32_t b = n.AddLink(Link(2, 3));
             n.AddRestriction(RoadTurnRestriction{{a, b}});
         },
         RoadNetworkResult::kBadRestriction},
        {"a name word beyond its list",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             // The list gets one entry, so 2 lies past its end whether rows count from 0 or from
             // 1.
             n.AddStreetType({"St", "Street", 2});
             RoadLinkSpec s = Link(0, 1);
             RoadName name("Main");
             name.streetType = 2;
             s.names = {name};
             n.AddLink(s);
         },
         RoadNetworkResult::kBadAttribute},
        {"a phoneme longer than its record",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             RoadLinkSpec s = Link(0, 1);
             RoadName name("Main");
             name.phoneme = std::string(80, 'p');
             s.names = {name};
             n.AddLink(s);
         },
         RoadNetworkResult::kBadAttribute},
        {"more lanes than a nibble holds",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             RoadLinkSpec s = Link(0, 1);
             // Four bits hold 0 to 15, so 16 is the first count that does not fit.
             s.totalLanes = 16;
             n.AddLink(s);
         },
         RoadNetworkResult::kBadLanes},
        {"more forward lanes than lanes",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             RoadLinkSpec s = Link(0, 1);
             // Both 2 and 3 fit a nibble, so this fault shows only when the two counts are
             // compared.
             s.totalLanes = 2;
             s.forwardLanes = 3;
             n.AddLink(s);
         },
         RoadNetworkResult::kBadLanes},
        {"a lane beyond its link's lanes",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             for (int i = 0; i < 3; ++i)
                 n.AddNode(i * 1000, 0);
             RoadLinkSpec s = Link(0, 1);
             s.totalLanes = s.forwardLanes = 2;
             const uint32_t a = n.AddLink(s);
             const uint32_t b = n.AddLink(Link(1, 2));
             // The links do meet, at node 1; what is wrong is lane 3 on a link of two lanes.
             n.AddLaneConnection(RoadLaneConnection{a, 3, b, 1});
         },
         RoadNetworkResult::kBadLanes},
        {"a lane into a link that does not meet it",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             for (int i = 0; i < 4; ++i)
                 n.AddNode(i * 1000, 0);
             RoadLinkSpec s = Link(0, 1);
             s.totalLanes = s.forwardLanes = 2;
             const uint32_t a = n.AddLink(s);
             const uint32_t b = n.AddLink(Link(2, 3));
             // Lane 1 exists on a this time, but a ends at node 1 and b starts at node 2.
             n.AddLaneConnection(RoadLaneConnection{a, 1, b, 1});
         },
         RoadNetworkResult::kBadLanes},
        {"a sign into a link that does not meet it",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             for (int i = 0; i < 4; ++i)
                 n.AddNode(i * 1000, 0);
             const uint32_t a = n.AddLink(Link(0, 1));
             const uint32_t b = n.AddLink(Link(2, 3));
             n.AddSignConnection(RoadSignConnection{a, b});
         },
         RoadNetworkResult::kBadLanes},
        {"128 lane connections from one link",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             for (int i = 0; i < 3; ++i)
                 n.AddNode(i * 1000, 0);
             RoadLinkSpec s = Link(0, 1);
             s.totalLanes = s.forwardLanes = 1;
             const uint32_t a = n.AddLink(s);
             const uint32_t b = n.AddLink(Link(1, 2));
             // All 128 rows are alike, so the case relies on repeats being counted and not folded
             // into one.
             for (int i = 0; i < 128; ++i)
                 n.AddLaneConnection(RoadLaneConnection{a, 1, b, 1});
         },
         RoadNetworkResult::kBadLanes},
        {"a sign text of another type",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             n.AddNode(0, 0);
             n.AddNode(10, 0);
             RoadLinkSpec s = Link(0, 1);
             // The text belongs to the link's own sign post, hence an attribute fault, while the
             // sign connection above is reported as kBadLanes.
             s.signPost.texts = {{4, 0, "E"}};
             n.AddLink(s);
         },
         RoadNetworkResult::kBadAttribute},
        {"a street word too long",
         [](RoadNetwork& n, MapSetBuildOptions&) {
             // No link uses the nine-character word, so the word lists must be checked even when
             // the network has no names.
             n.AddPrefix({"123456789", "North", 0});
         },
         RoadNetworkResult::kBadAttribute},
        {"more links a grid than turn rows can name",
         [](RoadNetwork&, MapSetBuildOptions& o) { o.maxLinksPerGrid = 4096; },
         MapSetBuildResult::kBadOptions},
        {"an upper level with a class the level below lacks",
         [](RoadNetwork&, MapSetBuildOptions& o) { o.levelClasses[2] |= 1u << 8; },
         MapSetBuildResult::kBadOptions},
        {"a deepest cell over full",
         [](RoadNetwork& n, MapSetBuildOptions& o) {
             // Twenty short links stand side by side from x = 100 to 290, each 100 units long.
             // They are too close together for splitting to bring every cell down to 10 links, so
             // the build must give up at the deepest level.
             o.maxLinksPerGrid = 10;
             for (int i = 0; i < 20; ++i) {
                 n.AddNode(100 + i * 10, -100);
                 n.AddNode(100 + i * 10, -200);
                 n.AddLink(Link(2 * i, 2 * i + 1));
             }
         },
         MapSetBuildResult::kGridFull},
    };
    for (const NetworkCase& c : cases) {
        RoadNetwork network;
        MapSetBuildOptions options;
        // The options start from their defaults and a case changes just the field it spoils. The
        // two kBadOptions cases leave the network empty, so their code can come only from the
        // options.
        c.declare(network, options);
        MapSetBuild build;
        EXPECT_EQ(BuildMapSetGrids(network, options, &build), c.expected) << c.what;
        // A failed build must not hand over part of a set, even when the fault is found late, as
        // with an overfull cell.
        EXPECT_TRUE(build.grids.empty()) << c.what;
    }
}

// A step between shape points beyond the 16 bits of a Shape Points record is stored as equal steps on
// the same line; the last step, to the to node, is not a shape record and may be any length.
TEST(MapSetInput, LongShapeStepsAreSplit) {
    RoadNetwork network;
    // Positive x and negative y keep the link off the lines x = 0 and y = 0, where cells of every
    // level meet.
    const uint32_t a = network.AddNode(1000, -1000);
    const uint32_t b = network.AddNode(1000 + 200000, -1000);
    RoadLinkSpec spec = Link(a, b);
    spec.shape = {GeoPoint{1000 + 100000, -1000 - 5000}};
    network.AddLink(spec);
    MapSetBuildOptions options;
    options.minDepth[0] = 8; // one cell holds the whole link
    MapSetBuild build;
    ASSERT_EQ(BuildMapSetGrids(network, options, &build), MapSetBuildResult::kOk);
    // Taking the first piece is enough only because the link is not cut; a cut link would have one
    // piece per cell.
    const MapSetLinkRef ref = build.layout.LinksOf(0, 0)[0];
    // Copied, not bound to a reference, because the vector it is picked from is gone after this
    // statement.
    const ReadLink link = ReadLinks(testsupport::OpenGrid(build, ref.gridId))[ref.link];
    // 100000 micro-degrees to the shape point take 4 steps of at most 32767.
    ASSERT_EQ(link.points.size(), 6u);
    // The step of (100000, -5000) becomes four of (25000, -1250), so points 1 to 3 are inserted
    // and point 4 is the declared shape point, which must be met exactly.
    EXPECT_TRUE(SamePoint(link.points[4], spec.shape[0]));
    EXPECT_TRUE(SamePoint(link.points[5], network.Node(b)));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_LE(std::abs(link.points[i].x - link.points[i - 1].x), 32767);
        // On the line from A to the shape point.
        const double along = double(link.points[i].x - 1000) / 100000.0;
        // At x = 26000, for example, along is 0.25 and y should be -2250. One unit of slack allows
        // for rounding to whole coordinates.
        EXPECT_NEAR(link.points[i].y, -1000 - 5000 * along, 1.0);
    }
}
