#include <gtest/gtest.h>

#include <vector>

#include "grid/GridBlobBuilder.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/ConnectedLinks.h"
#include "link/tests/LinkTestSupport.h"

namespace {

constexpr uint32_t kGrid = 0x00004321;

struct Leg {
    uint8_t roadClass;
    uint8_t directions; // 1 from-to, 2 to-from, 3 both
    bool startsAtJunction;
};

// Node 0 is the junction; leg i runs between it and node i + 1.
GridRef Junction(const std::vector<Leg>& legs) {
    GridBlobBuilder b(kGrid);
    b.Append(NodeCoordsRecord{0, 0, 0, 0, 0});
    for (size_t i = 0; i < legs.size(); ++i) b.Append(NodeCoordsRecord{int32_t(100 * (i + 1)), 50, 0, 0, 0});
    for (size_t i = 0; i < legs.size(); ++i) {
        const uint16_t other = uint16_t(i + 1);
        const uint8_t flags = uint8_t(legs[i].directions << LinkBaseRecord::kDirectionsShift);
        const uint8_t kind = uint8_t(legs[i].roadClass << 4);
        b.Append(legs[i].startsAtJunction ? LinkBaseRecord{0, other, kind, flags} : LinkBaseRecord{other, 0, kind, flags});
    }
    return linktest::Build(b);
}

std::vector<uint16_t> Links(const ConnectedLinkArray& out) {
    std::vector<uint16_t> links;
    for (uint32_t i = 0; i < out.Count(); ++i) links.push_back(out.At(i).link);
    return links;
}

TEST(ConnectedLinksTest, MotorwayJunctionsKeepMotorwaysAndRamps) {
    struct Case {
        const char* what;
        std::vector<uint8_t> classes;
        std::vector<uint16_t> kept;
    } cases[] = {
        {"two motorways, a ramp and a class 3", {1, 1, 7, 3}, {0, 1, 2}},
        {"one motorway, a ramp and a class 3", {1, 7, 3}, {0, 1, 2}},
        {"two motorways and two class 6", {1, 1, 6, 6}, {0, 1}},
        {"two motorways, a class 3 and a class 4", {1, 1, 3, 4}, {0, 1, 2, 3}},
        {"no motorway", {6, 6, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Leg> legs;
        for (uint8_t rc : c.classes) legs.push_back({rc, 3, true});
        const GridRef grid = Junction(legs);
        ConnectedLinkArray out;
        EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, out, false), c.kept.size()) << c.what;
        EXPECT_EQ(Links(out), c.kept) << c.what;
    }
}

TEST(ConnectedLinksTest, DepartingOnlyLeavesOutLinksThatOnlyArriveButKeepsTheArrivingOne) {
    // Leg 0, the arriving link, can only be driven towards the junction; leg 1 leaves it one-way; leg 2
    // only arrives; leg 3 is closed; leg 4 ends at the junction but is driven away from it.
    const GridRef grid = Junction({{6, 2, true}, {6, 1, true}, {6, 1, false}, {6, 0, true}, {6, 2, false}});
    ConnectedLinkArray out;
    EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, out, true), 3u);
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{0, 1, 4}));
    const ConnectedLink first = out.At(0);
    EXPECT_EQ(first.startsHere, 1);
    EXPECT_EQ(first.far.x, 100);
    EXPECT_EQ(out.At(2).startsHere, 0);
    EXPECT_EQ(out.At(2).near.x, 0);
    EXPECT_EQ(out.At(2).node, 0);
    ConnectedLinkArray all;
    EXPECT_EQ(Link_GetConnectedLinks(grid, 0, 0, all, false), 5u);
    EXPECT_EQ(out.At(9).link, 0) << "outside the array: the zero entry";
}

} // namespace
