#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "grid/GridId.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/Lattice.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/tests/MapSetHierarchyCheck.h"

using namespace mapsettest;

namespace {

// A lattice around (0, 0), where the cells of every level meet, with cells small enough for many grids.
LatticeOptions AroundTheOrigin(uint32_t links) {
    LatticeOptions o;
    o.links = links;
    o.spacingMetres = 150;
    o.origin = GeoPoint{-40000, 30000};
    return o;
}

MapSetBuildOptions SmallCells() {
    MapSetBuildOptions o;
    o.maxLinksPerGrid = 400;
    o.minDepth[0] = 14;
    o.minDepth[1] = 12;
    o.minDepth[2] = 10;
    o.minDepth[3] = 8;
    return o;
}

} // namespace

TEST(MapSetLattice, HasExactlyTheLinksAskedFor) {
    for (uint32_t links : {1u, 2u, 7u, 1000u, 4321u}) {
        RoadNetwork network;
        ASSERT_EQ(MakeLattice(AroundTheOrigin(links), &network), 0);
        EXPECT_EQ(network.LinkCount(), links);
        EXPECT_EQ(network.Validate(), RoadNetworkResult::kOk);
    }
    RoadNetwork network;
    EXPECT_EQ(MakeLattice(LatticeOptions{.links = 0}, &network), -1);
    EXPECT_EQ(
        MakeLattice(LatticeOptions{.links = 100, .spacingMetres = 100, .origin = {179999000, 0}}, &network),
        -1);
}

// Every link of a lattice over many cells of every level is cut, numbered and tied into the hierarchy as
// the readers expect.
TEST(MapSetLattice, WritesGridsTheReadersRead) {
    RoadNetwork network;
    ASSERT_EQ(MakeLattice(AroundTheOrigin(6000), &network), 0);
    const MapSetBuildOptions options = SmallCells();
    MapSetBuild build;
    ASSERT_EQ(BuildMapSetGrids(network, options, &build), MapSetBuildResult::kOk);
    for (uint32_t level = 0; level < kGridLevelCount; ++level)
        EXPECT_GT(build.layout.Cells(level).size(), 1u) << level;

    GridLinksCache grids(build);
    // Level 0: each declared link's pieces run from its from node to its to node through shared points,
    // and add up to its length.
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        const std::vector<MapSetLinkRef> refs = build.layout.LinksOf(0, l);
        ASSERT_FALSE(refs.empty());
        GeoPoint at = network.Node(network.Link(l).from);
        double length = 0;
        for (const MapSetLinkRef& ref : refs) {
            const ReadLink& link = grids.Links(ref.gridId)[ref.link];
            ASSERT_TRUE(SamePoint(link.from.point, at)) << "link " << l;
            at = link.to.point;
            length += link.length;
            EXPECT_EQ(link.to.border, &ref != &refs.back());
        }
        EXPECT_TRUE(SamePoint(at, network.Node(network.Link(l).to)));
        const std::span<const GeoPoint> shape = network.Shape(l);
        std::vector<GeoPoint> points = {network.Node(network.Link(l).from)};
        points.insert(points.end(), shape.begin(), shape.end());
        points.push_back(network.Node(network.Link(l).to));
        double expected = 0;
        for (size_t i = 1; i < points.size(); ++i)
            expected +=
                GeoDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, kGeoUnitMiles) * 1000;
        EXPECT_NEAR(length, expected, refs.size());
    }
    for (const MapSetGrid& g : build.grids) {
        const LinkBaseView base(testsupport::OpenGrid(build, g.gridId));
        EXPECT_LE(base.RecordCount(), options.maxLinksPerGrid);
    }

    HierarchyCheck check(network, build, options);
    check.Run();
    EXPECT_GT(check.coreLinksChecked, 100u);
}

namespace {

// Every file below the folder by its path inside it, with its bytes.
std::map<std::string, std::string> FilesBelow(const testsupport::TempDir& dir, const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File(folder)))
        if (e.is_regular_file()) {
            const std::string inside = std::filesystem::relative(e.path(), dir.File(folder)).string();
            files[inside] = dir.Read(folder + "/" + inside);
        }
    return files;
}

} // namespace

// A compressed set written over an older plain one: the readers prefer plain grids, so any the older set
// left would be read instead of the new ones. What is left must be exactly what a fresh write gives.
TEST(MapSetLattice, ASetWrittenOverAnOlderOneLeavesNothingOfIt) {
    testsupport::TempDir dir;
    RoadNetwork older, newer;
    ASSERT_EQ(MakeLattice(AroundTheOrigin(200), &older), 0);
    ASSERT_EQ(MakeLattice(AroundTheOrigin(300), &newer), 0);
    MapSetFileOptions plain, compressed;
    plain.storage = MapSetStorage::kPlain;
    compressed.storage = MapSetStorage::kCompressed;
    ASSERT_EQ(WriteRoadNetworkMapSet(dir.File("over"), older, SmallCells(), plain), MapSetBuildResult::kOk);
    ASSERT_EQ(WriteRoadNetworkMapSet(dir.File("over"), newer, SmallCells(), compressed), MapSetBuildResult::kOk);
    ASSERT_EQ(WriteRoadNetworkMapSet(dir.File("fresh"), newer, SmallCells(), compressed), MapSetBuildResult::kOk);
    const auto over = FilesBelow(dir, "over"), fresh = FilesBelow(dir, "fresh");
    EXPECT_EQ(over.size(), fresh.size());
    for (const auto& [name, bytes] : over) {
        auto it = fresh.find(name);
        if (it == fresh.end()) {
            ADD_FAILURE() << name << " is left of the older set or the write";
            continue;
        }
        EXPECT_TRUE(bytes == it->second) << name;
    }
}
