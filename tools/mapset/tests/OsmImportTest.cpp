// The importer on small hand-written OpenStreetMap files (.osm XML, as libosmium reads it): splitting
// ways at junctions, the awkward ways real data has, restrictions, bad input and the data set it
// leaves on disk.
#include "tools/mapset/OsmImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "testsupport/TempDir.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmTestFile.h"

// GeoPoint has no comparison of its own; the lists of points below compare with this one.
static bool operator==(GeoPoint a, GeoPoint b) {
    // It has to stand in the global namespace beside GeoPoint: comparing vectors looks the
    // operator up from inside the standard library, by the argument's own namespace, and would not
    // find one in the unnamed namespace below.
    return a.x == b.x && a.y == b.y;
}

namespace {

namespace fs = std::filesystem;

using mapsettest::At;
using mapsettest::OsmFile;

constexpr std::pair<const char*, const char*> kResidential{"highway", "residential"};

// The points of a link, from node to to node.
std::vector<GeoPoint> Points(const RoadNetwork& n, uint32_t link) {
    std::vector<GeoPoint> out;
    for (uint32_t i = 0; i < n.LinkPointCount(link); ++i)
        out.push_back(n.LinkPoint(link, i));
    return out;
}

// Most tests call Read, which only fills the road network in memory, and then look at it by way id
// through the helpers. The tests of what reaches the disk call ImportOsmExtract themselves and use
// the fixture for its folder and report.
class OsmImportTest : public ::testing::Test {
protected:
    // The report starts afresh, so its counts belong to this read alone. The network in m_osm is
    // not cleared, which suits tests that read one file each.
    int Read(const OsmFile& file) {
        const std::string path = m_dir.Write("test.osm", file.Text());
        m_report = OsmImportReport();
        return ReadOsmRoadNetwork(path, OsmImportOptions(), &m_osm, &m_report, &m_error);
    }
    // One list of points for each link of the way, in the order wayLinks holds them. A way that
    // made no link gives an empty result, so the comparison fails readably instead of throwing.
    std::vector<std::vector<GeoPoint>> WayPoints(int64_t way) const {
        std::vector<std::vector<GeoPoint>> out;
        const auto it = m_osm.wayLinks.find(way);
        if (it == m_osm.wayLinks.end()) return out;
        for (uint32_t l : it->second)
            out.push_back(Points(m_osm.network, l));
        return out;
    }
    // Throws std::out_of_range for a way or piece that does not exist, which gtest reports as a
    // failure of the test.
    uint32_t LinkOf(int64_t way, size_t piece = 0) const { return m_osm.wayLinks.at(way).at(piece); }
    // Each entry is the sequence of links a restriction forbids, from the first link to the last.
    // They are sorted so that tests need not know the order the importer adds them in; the
    // expected list must be sorted as well.
    std::vector<std::vector<uint32_t>> Restrictions() const {
        std::vector<std::vector<uint32_t>> out;
        for (const RoadTurnRestriction& r : m_osm.network.Restrictions())
            out.push_back(r.links);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Nothing but what the test wrote itself is left in the folder.
    void ExpectNothingWrittenIn(const std::string& folder) {
        // With the error code a folder that does not exist gives an empty range instead of an
        // exception, so a target that was never created passes as well.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder, ec))
            ADD_FAILURE() << "left behind: " << e.path();
    }

    testsupport::TempDir m_dir;
    OsmRoadNetwork m_osm;
    OsmImportReport m_report;
    std::string m_error;
};

} // namespace

TEST_F(OsmImportTest, WaysSplitAtJunctionsWithTheNodesBetweenAsShape) {
    OsmFile f;
    // Node takes an id, a column and a row, so ids 1 to 5 lie in columns 0 to 4.
    for (int i = 1; i <= 5; ++i)
        f.Node(i, i - 1, 0); // 1-2-3-4-5 along row 0
    f.Node(6, 2, 1).Node(7, 2, 2); // 3-6-7 south from 3
    f.Way(10, {1, 2, 3, 4, 5}, {kResidential}).Way(11, {3, 6, 7}, {kResidential});
    ASSERT_EQ(Read(f), OsmImportResult::kOk) << m_error;
    // Node 3 is used by both ways, so way 10 is cut there into 1-2-3 and 3-4-5. Nodes 2 and 4
    // belong to one way only and stay as shape points.
    EXPECT_EQ(WayPoints(10), (std::vector<std::vector<GeoPoint>>{{At(0, 0), At(1, 0), At(2, 0)},
                                                                 {At(2, 0), At(3, 0), At(4, 0)}}));
    EXPECT_EQ(WayPoints(11), (std::vector<std::vector<GeoPoint>>{{At(2, 0), At(2, 1), At(2, 2)}}));
    // These are nodes 1, 3, 5 and 7; nodes 2, 4 and 6 are only shape.
    EXPECT_EQ(m_osm.network.NodeCount(), 4u) << "ends and the junction only";
    // The junction has to be one network node, not two at the same place, or no route could turn
    // from one way into the other.
    EXPECT_EQ(m_osm.network.Link(LinkOf(10, 1)).from, m_osm.network.Link(LinkOf(11)).from);
}

TEST_F(OsmImportTest, LoopsSelfCrossingsRepeatsAndMissingNodesAreNotFatal) {
    OsmFile f;
    f.Node(1, 0, 0).Node(2, 1, 0).Node(3, 1, 1);                  // a closed way touching nothing
    f.Node(4, 3, 0).Node(5, 4, 0);                                // a node repeated
    f.Node(6, 0, 3).Node(7, 1, 3).Node(8, 2, 3).Node(9, 2, 4).Node(10, 0, 4); // crosses itself at 7
    f.Node(11, 5, 0).Node(12, 6, 0).Node(13, 7, 0);               // 99 is not in the extract
    f.Way(20, {1, 2, 3, 1}, {kResidential});
    f.Way(21, {4, 4, 5, 5}, {kResidential});
    f.Way(22, {6, 7, 8, 9, 7, 10}, {kResidential});
    f.Way(23, {11, 99, 12, 13}, {kResidential});
    f.Way(24, {98, 97}, {kResidential});
    f.Way(25, {}, {kResidential});
    f.Way(26, {4}, {kResidential});
    ASSERT_EQ(Read(f), OsmImportResult::kOk) << m_error;
    // The ring 1-2-3-1 is cut at node 2, the first after its start, which leaves 1-2 and 2-3-1.
    EXPECT_EQ(WayPoints(20), (std::vector<std::vector<GeoPoint>>{{At(0, 0), At(1, 0)}, {At(1, 0), At(1, 1), At(0, 0)}}))
        << "a closed way is split so that no link starts and ends at one node";
    // Nodes 4, 4, 5, 5 come down to the single link 4-5, without links of no length at either end.
    EXPECT_EQ(WayPoints(21), (std::vector<std::vector<GeoPoint>>{{At(3, 0), At(4, 0)}}));
    // Node 7 occurs twice in the way and so counts as a junction. That leaves the loop 7-8-9-7,
    // which would start and end at one node, so it is cut again at node 8: four links in all.
    EXPECT_EQ(WayPoints(22), (std::vector<std::vector<GeoPoint>>{{At(0, 3), At(1, 3)},
                                                                 {At(1, 3), At(2, 3)},
                                                                 {At(2, 3), At(2, 4), At(1, 3)},
                                                                 {At(1, 3), At(0, 4)}}));
    // Node 11 stands alone before the gap and makes no link; 12 and 13 after it still do.
    EXPECT_EQ(WayPoints(23), (std::vector<std::vector<GeoPoint>>{{At(6, 0), At(7, 0)}}))
        << "the way is cut where its node is missing";
    for (int64_t w : {24, 25, 26})
        EXPECT_EQ(m_osm.wayLinks.count(w), 0u) << w;
    // All seven ways count as drivable by their tags, even the three that end up without a link:
    // 24 has no node in the file, 25 lists none and 26 has just one.
    EXPECT_EQ(m_report.drivableWays, 7u);
    EXPECT_EQ(m_report.waysWithoutLinks, 3u);
    for (uint32_t l = 0; l < m_osm.network.LinkCount(); ++l)
        EXPECT_NE(m_osm.network.Link(l).from, m_osm.network.Link(l).to) << l;
    EXPECT_EQ(m_osm.network.Validate(), RoadNetworkResult::kOk);
}

TEST_F(OsmImportTest, TagsReachEveryPieceOfTheWay) {
    OsmFile f;
    f.Node(1, 0, 0).Node(2, 1, 0).Node(3, 2, 0).Node(4, 1, 1);
    f.Way(10, {1, 2, 3}, {{"highway", "secondary"}, {"oneway", "-1"}, {"name", "Rue Grimaldi"}, {"maxspeed", "30"}});
    f.Way(11, {2, 4}, {{"highway", "motorway_link"}, {"toll", "yes"}, {"hgv", "no"}});
    f.Way(12, {4, 3}, {{"highway", "footway"}});
    ASSERT_EQ(Read(f), OsmImportResult::kOk) << m_error;
    // Way 11 starts at node 2 in the middle of way 10, so the tags have two pieces to reach.
    ASSERT_EQ(m_osm.wayLinks.at(10).size(), 2u);
    for (uint32_t l : m_osm.wayLinks.at(10)) {
        const RoadLink& link = m_osm.network.Link(l);
        // A oneway value of -1 means traffic runs against the order of the way's nodes.
        EXPECT_EQ(link.direction, RoadDirection::kBackward);
        EXPECT_EQ(link.roadClass, OsmRoadClass::kSecondary);
        EXPECT_EQ(link.speedKph, 30);
        EXPECT_EQ(link.country, OsmImportOptions().country);
        ASSERT_EQ(m_osm.network.Names(l).size(), 1u);
        EXPECT_EQ(m_osm.network.Names(l)[0].text, "Grimaldi") << "the type Rue is a word-list row";
        EXPECT_NE(m_osm.network.Names(l)[0].streetType, 0);
    }
    const RoadLink& ramp = m_osm.network.Link(LinkOf(11));
    EXPECT_EQ(ramp.form, RoadForm::kRamp);
    EXPECT_EQ(ramp.direction, RoadDirection::kForward) << "ramps of motorways are one way";
    EXPECT_TRUE(ramp.toll);
    // The hgv=no tag clears the truck bit and leaves the other vehicles their access.
    EXPECT_EQ(ramp.access, kRoadAccessAll & ~kOsmAccessTrucks);
    EXPECT_EQ(m_osm.wayLinks.count(12), 0u) << "footways are no roads";
    // The footway is counted as read although it makes no link.
    EXPECT_EQ(m_report.waysRead, 3u);
}

TEST_F(OsmImportTest, RefsBecomeRouteNumbersOrNamesOfUnnamedRoads) {
    OsmFile f;
    f.Node(1, 0, 0).Node(2, 1, 0).Node(3, 2, 0).Node(4, 3, 0);
    f.Way(10, {1, 2}, {{"highway", "trunk"}, {"ref", "A 8"}});
    f.Way(11, {2, 3}, {{"highway", "service"}, {"ref", "Bretelle Vistaero"}});
    f.Way(12, {3, 4}, {{"highway", "trunk"}, {"ref", "E 74;E 80"}});
    ASSERT_EQ(Read(f), OsmImportResult::kOk) << m_error;
    const RoadNetwork& n = m_osm.network;
    // A ref is split at the semicolon, so "E 74;E 80" gives two route numbers.
    EXPECT_EQ(n.RouteNumbers(LinkOf(12)).size(), 2u);
    EXPECT_EQ(n.RouteNumbers(LinkOf(10)).size(), 1u);
    EXPECT_TRUE(n.RouteNumbers(LinkOf(11)).empty());
    ASSERT_EQ(n.Names(LinkOf(11)).size(), 1u);
    EXPECT_EQ(n.Names(LinkOf(11))[0].text, "Bretelle Vistaero");
    for (uint32_t l = 0; l < n.LinkCount(); ++l)
        for (const RoadRouteNumber& r : n.RouteNumbers(l))
            EXPECT_NE(r.code & 0xFFFF, 0u) << "link " << l << " prefix " << r.prefix;
    // One from way 10 and two from way 12. The ref of way 11 holds no number; it becomes the
    // road's name and is counted separately.
    EXPECT_EQ(m_report.routes.routeNumbers, 3u);
    EXPECT_EQ(m_report.routes.refsKeptAsNames, 1u);
}

// A crossing X of four one-piece arms (north, east, south, west), and a chain P - Q - R east of it.
TEST_F(OsmImportTest, RestrictionsForbidTheirTurnsAndSequences) {
    OsmFile f;
    // Rows grow southward, so node 2 in row 0 is the north arm of the crossing at node 1.
    f.Node(1, 1, 1).Node(2, 1, 0).Node(3, 2, 1).Node(4, 1, 2).Node(5, 0, 1);
    f.Node(6, 4, 1).Node(7, 5, 1).Node(8, 6, 1).Node(9, 7, 1);
    // Two arms are drawn away from the crossing and two towards it, so the restrictions have to
    // find their turns whichever way a road was drawn.
    f.Way(10, {1, 2}, {kResidential}).Way(11, {1, 3}, {kResidential}).Way(12, {4, 1}, {kResidential});
    f.Way(13, {5, 1}, {kResidential});
    f.Way(20, {6, 7}, {kResidential}).Way(21, {7, 8}, {kResidential}).Way(22, {8, 9}, {kResidential});
    // Joins the end of way 21 to the north arm, so node 8 has a second way out besides way 22.
    f.Way(23, {8, 2}, {kResidential});
    f.Relation(100, {"w12:from", "n1:via", "w13:to"}, {{"type", "restriction"}, {"restriction", "no_left_turn"}});
    // Coming from the east, straight on is the west arm. The importer has to turn "only" into a
    // ban on each of the other three exits, and for trucks alone because of the hgv suffix.
    f.Relation(101, {"w11:from", "n1:via", "w13:to"},
               {{"type", "restriction"}, {"restriction:hgv", "only_straight_on"}});
    f.Relation(102, {"w20:from", "w21:via", "w22:to"}, {{"type", "restriction"}, {"restriction", "no_straight_on"}});
    // The exceptions take cars and trucks out, so the ban remains for buses and the other
    // vehicles.
    f.Relation(103, {"w10:from", "n1:via", "w11:to"},
               {{"type", "restriction"}, {"restriction", "no_right_turn"}, {"except", "motorcar;hgv"}});
    // This relation and the three after it have to be skipped. In the last but one, way 20 ends at
    // nodes 6 and 7 while its via way 22 runs from 8 to 9, so the two never meet.
    f.Relation(104, {"w77:from", "n1:via", "w11:to"}, {{"type", "restriction"}, {"restriction", "no_left_turn"}});
    f.Relation(105, {"w20:from", "n1:via", "w11:to"}, {{"type", "restriction"}, {"restriction", "no_left_turn"}});
    f.Relation(106, {"w20:from", "w22:via", "w23:to"}, {{"type", "restriction"}, {"restriction", "no_left_turn"}});
    f.Relation(107, {"w10:from", "n1:via", "w11:to"}, {{"type", "restriction"}, {"restriction", "give_way"}});
    ASSERT_EQ(Read(f), OsmImportResult::kOk) << m_error;
    const uint32_t north = LinkOf(10), east = LinkOf(11), south = LinkOf(12), west = LinkOf(13);
    std::vector<std::vector<uint32_t>> expected = {
        {south, west},                        // no_left_turn
        {east, north}, {east, east}, {east, south}, // only_straight_on: every other way out, U-turn too
        {LinkOf(20), LinkOf(21), LinkOf(22)}, // through the via way
        {north, east},                        // for the vehicles other than cars and trucks
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Restrictions(), expected);
    // The first link is enough to tell the rules apart: those from the east arm bind trucks, those
    // from the north arm bind what the exceptions leave, and the rest bind everyone.
    for (const RoadTurnRestriction& r : m_osm.network.Restrictions())
        EXPECT_EQ(r.vehicles, r.links[0] == east    ? kOsmAccessTrucks
                              : r.links[0] == north ? kOsmAccessOthers | kOsmAccessBuses
                                                    : kRoadAccessAll);
    EXPECT_EQ(m_report.restrictionsRead, 8u);
    // Relations are counted here, not forbidden sequences: four relations gave the six entries
    // above, three of them from the one "only" rule.
    EXPECT_EQ(m_report.restrictionsApplied, 4u);
    EXPECT_EQ(m_report.restrictionsSkipped, 4u)
        << "a way not in the extract, a via node off the from way, a via way not met at its end, no "
           "restriction value";
    EXPECT_EQ(m_osm.network.Validate(), RoadNetworkResult::kOk);
}

TEST_F(OsmImportTest, UnreadableExtractsFailBeforeAnythingIsWritten) {
    OsmFile roads;
    roads.Node(1, 0, 0).Node(2, 1, 0).Way(10, {1, 2}, {kResidential});
    const std::string good = roads.Text();
    OsmFile paths;
    paths.Node(1, 0, 0).Node(2, 1, 0).Way(10, {1, 2}, {{"highway", "footway"}});
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        // False for the case whose file must not exist; only its path is made up.
        bool written = true;
    };
    // The noise is given with its length because it starts with zero bytes, at which a plain C
    // string would end. The footway file is well formed and read to its end, so it has to fail
    // with a result of its own, not as a read error.
    const Case cases[] = {
        {"cut.osm", good.substr(0, good.size() / 2), OsmImportResult::kReadFailed},
        {"noise.osm.pbf", std::string("\x00\x00\x00\x0Dnot a pbf at all, just noise", 32), OsmImportResult::kReadFailed},
        {"empty.osm.pbf", "", OsmImportResult::kReadFailed}, // a PBF file starts with its header
        {"paths.osm", paths.Text(), OsmImportResult::kNoRoads},
        {"missing.osm.pbf", "", OsmImportResult::kReadFailed, false},
    };
    // One target serves all the cases, and it has to be empty after each of them.
    testsupport::TempDir target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.written ? m_dir.Write(c.name, c.bytes) : m_dir.File(c.name);
        OsmImportReport report;
        std::string error;
        EXPECT_EQ(ImportOsmExtract(path, target.Path(), OsmImportOptions(), &report, &error), c.result);
        // The message has to name the extract, whichever step failed.
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        ExpectNothingWrittenIn(target.Path());
    }
}

TEST_F(OsmImportTest, TheDataSetReplacesTheOldOneOnlyWhenComplete) {
    OsmFile f;
    f.Node(1, 0, 0).Node(2, 1, 0).Node(3, 2, 0).Way(10, {1, 2, 3}, {kResidential});
    const std::string extract = m_dir.Write("little-town.osm", f.Text());
    const std::string folder = m_dir.File("device/trovela");
    OsmImportOptions options;
    options.storage = MapSetStorage::kPlain;
    ASSERT_EQ(ImportOsmExtract(extract, folder, options, &m_report, &m_error), OsmImportResult::kOk) << m_error;
    const std::string data = folder + "/EU/data/";
    EXPECT_TRUE(fs::exists(data + "00000000.agd"));
    // The hyphen in the extract's file name appears as an underscore in the version text.
    EXPECT_NE(m_dir.Read("device/trovela/EU/data/version.dat").find("Trovela OpenStreetMap.EU-little_town-3"),
              std::string::npos);
    // Put beside the data folder to show that the next import replaces that folder and not the
    // whole region.
    m_dir.Write("device/trovela/EU/places/kept.txt", "a file of another folder of the region");
    // The info files a complete data set holds beside its regions (the data set locator waits for a
    // storage card when they are missing); one that is there already is a real one and stays.
    for (const char* name : {"routecod.syn", "synonym.afx", "synonym.typ"})
        EXPECT_TRUE(fs::is_regular_file(folder + "/info/" + name)) << name;
    // Gives the file contents the importer did not write, so that overwriting it in the second
    // import would show.
    m_dir.Write("device/trovela/info/routecod.syn", "INTERSTATE: IH\n");

    // Compressed grids have another extension than plain ones, .cgd instead of .agd, so a file
    // left from the first import can be told from a new one by its name.
    options.storage = MapSetStorage::kCompressed;
    ASSERT_EQ(ImportOsmExtract(extract, folder, options, &m_report, &m_error), OsmImportResult::kOk) << m_error;
    EXPECT_FALSE(fs::exists(data + "00000000.agd")) << "the old data folder is gone, not merged";
    EXPECT_TRUE(fs::exists(data + "00000000.cgd"));
    EXPECT_TRUE(fs::exists(folder + "/EU/places/kept.txt"));
    EXPECT_EQ(m_dir.Read("device/trovela/info/routecod.syn"), "INTERSTATE: IH\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The exact list matters: a staging folder left beside the two would be seen here.
    EXPECT_EQ(names, (std::vector<std::string>{"EU", "info"})) << "no temporary folder is left";

    // Sixty characters end in the middle of the XML, so reading fails. The compressed grid from
    // the second import then has to be there still.
    const std::string cut = m_dir.Write("cut.osm", f.Text().substr(0, 60));
    EXPECT_EQ(ImportOsmExtract(cut, folder, options, &m_report, &m_error), OsmImportResult::kReadFailed);
    EXPECT_TRUE(fs::exists(data + "00000000.cgd")) << "a failed import leaves the installed set alone";
}
