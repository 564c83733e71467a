// Lanes and signposts of small hand-written extracts, imported and read back through the grid tables
// guidance reads (Link LaneAssist, Lane Connectivity, Link SignPost with its entries, SignPost
// Connectivity).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "link/ExitText.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmTestFile.h"

namespace {

using mapsettest::OsmFile;
using Tag = std::pair<const char*, const char*>;

constexpr Tag kMotorway{"highway", "motorway"};
constexpr Tag kRamp{"highway", "motorway_link"};
constexpr Tag kPrimary{"highway", "primary"};

// A lane connection as read back: source lane, target lane, target grid and link.
using ReadLane = std::tuple<int, int, uint32_t, int>;

// The exit number stays -1 when the link has no exit.
struct ReadSign {
    int exitNumber = -1;
    std::u16string prefix;
    std::u16string suffix;
    std::vector<std::pair<int, std::u16string>> texts; // type, text
};

// A test imports a small extract and then goes from way id to link through m_osm, from link to its
// pieces in the grids through m_build.layout, and from a piece to its rows in the grid tables.
// Import has to run first because it fills both.
class OsmLanesTest : public ::testing::Test {
protected:
    // Runs the whole import, files included, but also hands back the network and the grids it
    // built. The helpers read those grids directly, not the written files.
    int Import(const OsmFile& file) {
        const std::string path = m_dir.Write("lanes.osm", file.Text());
        m_report = OsmImportReport();
        return ImportOsmExtract(path, m_dir.File("out"), OsmImportOptions(), &m_report, &m_error, &m_osm,
                                &m_build);
    }
    // The level-0 piece of a way's link that arrives at its end (or the first piece).
    MapSetLinkRef Piece(int64_t way, bool last = true, size_t link = SIZE_MAX) const {
        const std::vector<uint32_t>& links = m_osm.wayLinks.at(way);
        // Without a link number, last picks both the link and its piece: the last piece of the
        // last link, or the first of the first. With a number it only chooses among that link's
        // pieces, of which there are several when a grid border cuts it.
        const uint32_t l = link == SIZE_MAX ? (last ? links.back() : links.front()) : links.at(link);
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, l);
        return last ? pieces.back() : pieces.front();
    }
    LinkLaneAssistRecord Lanes(MapSetLinkRef piece) const {
        return LinkLaneAssistView(testsupport::OpenGrid(m_build, piece.gridId)).Get(piece.link);
    }
    std::vector<ReadLane> Connections(MapSetLinkRef piece) const {
        const GridRef grid = testsupport::OpenGrid(m_build, piece.gridId);
        const LinkLaneAssistRecord r = LinkLaneAssistView(grid).Get(piece.link);
        const LaneConnectivityView rows(grid);
        std::vector<ReadLane> out;
        // The marker has to be tested before the rows are read, since it is no row number.
        // Otherwise a link's connections lie together, ConnectivityCount rows from the first one
        // on.
        if (r.firstConnectivity == LinkLaneAssistRecord::kNoConnectivity) return out;
        for (uint32_t i = 0; i < r.ConnectivityCount(); ++i) {
            const LaneConnectivityRecord c = rows.Get(int32_t(r.firstConnectivity + i));
            out.emplace_back(c.sourceLane, c.targetLane, c.targetGrid, c.targetLink);
        }
        // Sorted by source lane, then target lane, then target link, so expected lists have to be
        // written in that order.
        std::sort(out.begin(), out.end());
        return out;
    }
    ReadSign Sign(MapSetLinkRef piece) const {
        const GridRef grid = testsupport::OpenGrid(m_build, piece.gridId);
        const LinkSignPostRecord r = LinkSignPostView(grid).Get(piece.link);
        ReadSign out;
        out.exitNumber = r.exitNumber;
        // A negative offset means the sign has no texts. The exit number is already set by then
        // and is returned all the same.
        if (r.descriptionOffset < 0) return out;
        JunctionLanes lanes;
        // The entries begin one place after the offset the record holds.
        SignPost_DecodeEntries(SignPostDescriptionView(grid), uint32_t(r.descriptionOffset) + 1, r.entryCount,
                               lanes);
        out.prefix = lanes.exitPrefix;
        out.suffix = lanes.exitSuffix;
        for (uint32_t i = 0; i < lanes.signTexts.Count(); ++i)
            out.texts.emplace_back(lanes.signTexts.GetAt(i)->type,
                                   lanes.signTexts.GetAt(i)->text.GetBuffer());
        // The lists are released only after their texts have been copied into the result.
        lanes.FreeLists();
        return out;
    }
    // Targets of the SignPost Connectivity rows from a piece.
    std::vector<std::pair<uint32_t, int>> SignConnections(MapSetLinkRef piece) const {
        const SignPostConnectivityView rows(testsupport::OpenGrid(m_build, piece.gridId));
        std::vector<std::pair<uint32_t, int>> out;
        // Starts below the first possible link, so the first row passes. The order is checked over
        // all rows of the grid, not only those of the piece asked for.
        int last = -1;
        for (int32_t i = 0; i <= rows.MaxIndex(); ++i) {
            const SignPostConnectivityRecord r = rows.Get(i);
            EXPECT_GE(r.sourceLink, last) << "rows sorted by source link";
            last = r.sourceLink;
            if (r.sourceLink == piece.link) out.emplace_back(r.targetGrid, r.targetLink);
        }
        return out;
    }
    ReadLane To(int source, int target, MapSetLinkRef to) const {
        return ReadLane{source, target, to.gridId, to.link};
    }

    testsupport::TempDir m_dir;
    OsmImportReport m_report;
    std::string m_error;
    OsmRoadNetwork m_osm;
    MapSetBuild m_build;
};

// A three-lane motorway (way 10) that forks at node 2 into a two-lane motorway going on east (way 11)
// and a ramp bearing off to the right (way 12) from the junction "12A" "Centre".
OsmFile Fork(bool turnLanes) {
    OsmFile f;
    // The exit's ref and name are tags of the node where the roads part, not of the ramp.
    f.Node(1, 0, 0).Node(2, 4, 0, {{"highway", "motorway_junction"}, {"ref", "12A"}, {"name", "Centre"}});
    f.Node(3, 8, 0).Node(4, 7, 1);
    if (turnLanes)
        f.Way(10, {1, 2}, {kMotorway, {"lanes", "3"}, {"turn:lanes", "through|through|slight_right"}});
    else
        f.Way(10, {1, 2}, {kMotorway, {"lanes", "3"}});
    f.Way(11, {2, 3}, {kMotorway, {"lanes", "2"}}).Way(12, {2, 4}, {kRamp});
    return f;
}

} // namespace

TEST_F(OsmLanesTest, AForkTaggedThroughThroughSlightRightSendsTheRightLaneToTheRamp) {
    ASSERT_EQ(Import(Fork(true)), OsmImportResult::kOk) << m_error;
    const MapSetLinkRef in = Piece(10);
    const LinkLaneAssistRecord lanes = Lanes(in);
    EXPECT_EQ(lanes.TotalLanes(), 3u);
    // A motorway is one way without a oneway tag, so all its lanes run forward.
    EXPECT_EQ(lanes.ForwardLanes(), 3u);
    EXPECT_FALSE(lanes.HasMarkers());
    const MapSetLinkRef straight = Piece(11, false);
    const MapSetLinkRef ramp = Piece(12, false);
    // Lanes count from the right: lanes 3 and 2 (the left two) go on into the motorway's two lanes
    // place by place, lane 1 into the ramp, which has no lane counts and so one lane.
    EXPECT_EQ(Connections(in),
              (std::vector<ReadLane>{To(1, 1, ramp), To(2, 1, straight), To(3, 2, straight)}));
    EXPECT_EQ(Lanes(straight).TotalLanes(), 2u);
    // The motorway ends at node 3 with no road to go on to, so it has no connections of its own.
    EXPECT_EQ(Lanes(straight).firstConnectivity, LinkLaneAssistRecord::kNoConnectivity);
    EXPECT_EQ(m_report.lanes.laneConnections, 3u);
}

TEST_F(OsmLanesTest, WithoutTurnLanesTheForkHasCountsAndNoConnections) {
    ASSERT_EQ(Import(Fork(false)), OsmImportResult::kOk) << m_error;
    const LinkLaneAssistRecord lanes = Lanes(Piece(10));
    EXPECT_EQ(lanes.TotalLanes(), 3u);
    EXPECT_EQ(lanes.ConnectivityCount(), 0u);
    EXPECT_EQ(lanes.firstConnectivity, LinkLaneAssistRecord::kNoConnectivity);
    EXPECT_EQ(m_report.lanes.laneConnections, 0u);
    // The two motorway ways have a lane count; the ramp has none and is not counted.
    EXPECT_EQ(m_report.lanes.laneLinks, 2u);
}

TEST_F(OsmLanesTest, TheRampFromAJunctionCarriesItsExitNumberNameAndOneSignConnection) {
    ASSERT_EQ(Import(Fork(true)), OsmImportResult::kOk) << m_error;
    const ReadSign sign = Sign(Piece(12, false));
    // The ref "12A" is split: the digits become the number and the letter after them the suffix.
    EXPECT_EQ(sign.exitNumber, 12);
    EXPECT_EQ(sign.suffix, u"A");
    EXPECT_EQ(sign.prefix, u"");
    // The junction's name is an entry of type 2, unlike the route refs in a later test, which are
    // of type 1.
    EXPECT_EQ(sign.texts, (std::vector<std::pair<int, std::u16string>>{{2, u"Centre"}}));
    const MapSetLinkRef ramp = Piece(12, false);
    // The connection is stored with the link before the exit and points to the ramp. The motorway
    // going on gets none.
    EXPECT_EQ(SignConnections(Piece(10)), (std::vector<std::pair<uint32_t, int>>{{ramp.gridId, ramp.link}}));
    EXPECT_EQ(Sign(Piece(11, false)).exitNumber, -1) << "the motorway going on is no exit";
    EXPECT_EQ(m_report.lanes.signPosts, 1u);
    EXPECT_EQ(m_report.lanes.signConnections, 1u);
}

TEST_F(OsmLanesTest, ATwoWayRoadsForwardLanesTurnAsTagged) {
    // Way 20 runs east to node 6 with two lanes each way; there roads go north (left), on east and
    // south (right).
    OsmFile f;
    // Rows grow southward, so node 7 in row 1 lies north of the junction in row 5, and node 9
    // south of it.
    f.Node(5, 0, 5).Node(6, 4, 5).Node(7, 4, 1).Node(8, 8, 5).Node(9, 4, 9);
    // Four lanes without a split by direction count as two each way, which is what the two entries
    // of the forward turn lanes have to match.
    f.Way(20, {5, 6}, {kPrimary, {"lanes", "4"}, {"turn:lanes:forward", "left|through;right"}});
    f.Way(21, {6, 7}, {kPrimary}).Way(22, {6, 8}, {kPrimary}).Way(23, {6, 9}, {kPrimary});
    ASSERT_EQ(Import(f), OsmImportResult::kOk) << m_error;
    const MapSetLinkRef in = Piece(20);
    EXPECT_EQ(Lanes(in).TotalLanes(), 4u);
    EXPECT_EQ(Lanes(in).ForwardLanes(), 2u);
    // Forward lanes 1 (right) and 2 (left): the left one turns left, the right one goes on or right.
    EXPECT_EQ(Connections(in), (std::vector<ReadLane>{To(1, 1, Piece(22, false)), To(1, 1, Piece(23, false)),
                                                      To(2, 1, Piece(21, false))}));
}

TEST_F(OsmLanesTest, APieceCutAtAGridBorderCarriesItsLanesIntoTheOtherGrid) {
    // Way 11 runs far enough east to cross a level-0 cell border; its pieces join lane to lane.
    OsmFile f;
    // The columns are far apart on purpose: way 11 has to be long enough to reach a cell border.
    f.Node(1, 0, 0).Node(2, 60, 0).Node(3, 120, 0);
    f.Way(10, {1, 2}, {kPrimary, {"lanes", "2"}, {"turn:lanes:forward", "through"}});
    f.Way(11, {2, 3}, {kPrimary, {"lanes", "2"}});
    ASSERT_EQ(Import(f), OsmImportResult::kOk) << m_error;
    const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, m_osm.wayLinks.at(11).front());
    // Checked before the pieces are used: if the cells changed and the way fell into one grid,
    // pieces[1] would not exist.
    ASSERT_EQ(pieces.size(), 2u) << "the test map no longer crosses a border";
    ASSERT_NE(pieces[0].gridId, pieces[1].gridId);
    // Forward lane 1 goes on east into the next grid, backward lane 2 comes back west from it.
    EXPECT_EQ(Connections(pieces[0]), (std::vector<ReadLane>{To(1, 1, pieces[1])}));
    // Lanes are numbered over the whole road, so the single backward lane is 2 on both sides of
    // the border.
    EXPECT_EQ(Connections(pieces[1]), (std::vector<ReadLane>{To(2, 2, pieces[0])}));
    EXPECT_EQ(Connections(Piece(10)), (std::vector<ReadLane>{To(1, 1, pieces[0])}));
}

TEST_F(OsmLanesTest, TagsThatCannotBeStoredAreDroppedAndCounted) {
    OsmFile f;
    const std::string longPlace(300, 'x');
    // Most of the tags in this extract are bad in one way each. The import as a whole still has to
    // succeed and leave out just the value it cannot use.
    f.Node(1, 0, 0).Node(2, 4, 0, {{"highway", "motorway_junction"}, {"ref", "56;57"}});
    f.Node(3, 8, 0).Node(4, 7, 1).Node(5, 4, 4, {{"highway", "motorway_junction"}, {"ref", "A"}});
    // No way uses node 30, so its exit number has nowhere to go.
    f.Node(6, 0, 4).Node(7, 8, 4).Node(8, 0, 8).Node(9, 8, 8).Node(
        30, 20, 20, {{"highway", "motorway_junction"}, {"ref", "9"}});
    f.Node(10, 0, 12).Node(11, 8, 12).Node(12, 0, 16).Node(13, 8, 16).Node(14, 0, 20).Node(15, 8, 20);
    f.Way(40, {1, 2}, {kMotorway, {"lanes", "2;3"}, {"turn:lanes", "through|through|right"}});
    f.Way(41, {2, 3}, {kMotorway, {"lanes", "two"}});
    f.Way(42, {2, 4}, {kRamp, {"destination", longPlace.c_str()}, {"destination:ref", "A8;E80"}});
    f.Way(43, {6, 5}, {kMotorway, {"lanes", "0"}}).Way(44, {5, 7}, {kRamp, {"lanes", "300"}});
    f.Way(45, {8, 9}, {kPrimary, {"oneway", "yes"}, {"lanes", "20"}});
    f.Way(46, {10, 11}, {kPrimary, {"oneway", "yes"}, {"lanes", "2"}, {"turn:lanes", "left|sideways"}});
    f.Way(47, {12, 13}, {kPrimary, {"lanes", "3"}, {"lanes:forward", "2"}, {"lanes:backward", "2"}});
    f.Way(48, {14, 15}, {kPrimary, {"oneway", "yes"}, {"lanes", "2"}});
    ASSERT_EQ(Import(f), OsmImportResult::kOk) << m_error;
    // "2;3" reads its first count, so the three-lane turn:lanes does not fit.
    EXPECT_EQ(Lanes(Piece(40)).TotalLanes(), 2u);
    EXPECT_EQ(Lanes(Piece(40)).firstConnectivity, LinkLaneAssistRecord::kNoConnectivity);
    // None of these counts can be used: a word, zero, 300, 20, and directions that add up to four
    // on a road of three. The link is then stored as having no lane data, not with a guess.
    for (int64_t way : {41, 43, 44, 45, 47})
        EXPECT_EQ(Lanes(Piece(way)).TotalLanes(), 0u) << "way " << way;
    // One unknown value drops the turn lanes of the whole way, the readable "left" included.
    EXPECT_EQ(Lanes(Piece(46)).firstConnectivity, LinkLaneAssistRecord::kNoConnectivity);
    EXPECT_EQ(Lanes(Piece(48)).TotalLanes(), 2u);
    // "56;57" is exit 56; texts of more than 254 bytes are cut.
    const ReadSign sign = Sign(Piece(42, false));
    EXPECT_EQ(sign.exitNumber, 56);
    // The two refs are separate entries, split at the semicolon, and come before the destination
    // text.
    ASSERT_EQ(sign.texts.size(), 3u);
    EXPECT_EQ(sign.texts[0], (std::pair<int, std::u16string>{1, u"A8"}));
    EXPECT_EQ(sign.texts[1], (std::pair<int, std::u16string>{1, u"E80"}));
    EXPECT_EQ(sign.texts[2].second.size(), 254u);
    // Without a number the link keeps -1, and the ref is counted as dropped below.
    EXPECT_EQ(Sign(Piece(44, false)).exitNumber, -1) << "\"A\" has no number";
    const OsmLaneReport& r = m_report.lanes;
    // Only readable counts that do not fit are counted here. The ways tagged "two", "0" and "300"
    // also end up without lanes, but are not among the two.
    EXPECT_EQ(r.droppedLaneCounts, 2u) << "20 lanes; 2 + 2 forward and backward of 3";
    EXPECT_EQ(r.droppedTurnLanes, 2u) << "three pieces for two lanes; an unknown value";
    EXPECT_EQ(r.cutSignTexts, 1u);
    EXPECT_EQ(r.droppedExitRefs, 1u);
    EXPECT_EQ(r.junctionsOffRoads, 1u);
}

TEST(OsmLaneTags, TurnLanesAndExitRefsRead) {
    std::vector<uint16_t> lanes;
    // Each lane becomes a mask with one bit for each direction, and a semicolon joins directions:
    // "through;right" is bits 1 and 5, or 34. An empty entry, "none" and a merge all count as
    // going straight on.
    EXPECT_TRUE(ParseOsmTurnLanes("left|through;right||merge_to_left|none", &lanes));
    EXPECT_EQ(lanes, (std::vector<uint16_t>{1 << 9, (1 << 1) | (1 << 5), 1 << 1, 1 << 1, 1 << 1}));
    EXPECT_TRUE(ParseOsmTurnLanes("reverse;sharp_left|slight_left|slight_right|sharp_right", &lanes));
    EXPECT_EQ(lanes, (std::vector<uint16_t>{(1 << 2) | (1 << 10), 1 << 8, 1 << 4, 1 << 6}));
    // Clearing the list on failure keeps the lanes read before the bad value, or those of an
    // earlier call, from being taken for a result.
    EXPECT_FALSE(ParseOsmTurnLanes("left|straight", &lanes));
    EXPECT_TRUE(lanes.empty());
    // Fifteen bars separate sixteen entries, which is more than the parser takes.
    EXPECT_FALSE(ParseOsmTurnLanes("|||||||||||||||", &lanes)) << "16 lanes";

    struct Case {
        const char* ref;
        bool ok;
        int number;
        const char* prefix;
        const char* suffix;
    };
    // Of several refs the first counts, letters before the number are the prefix and letters after
    // it the suffix, and spaces around them are dropped. The value 99999 is refused because it
    // does not fit the int16_t result.
    const Case cases[] = {{"12A", true, 12, "", "A"}, {"56;57", true, 56, "", ""}, {"E7", true, 7, "E", ""},
                          {"A", false, 0, "", ""},    {"99999", false, 0, "", ""}, {"", false, 0, "", ""},
                          {" 4 b", true, 4, "", "b"}};
    for (const Case& c : cases) {
        int16_t number = -1;
        std::string prefix, suffix;
        EXPECT_EQ(ParseOsmExitRef(c.ref, &number, &prefix, &suffix), c.ok) << c.ref;
        // After a refused ref the outputs are not looked at, so the numbers in those rows mean
        // nothing.
        if (!c.ok) continue;
        EXPECT_EQ(number, c.number) << c.ref;
        EXPECT_EQ(prefix, c.prefix) << c.ref;
        EXPECT_EQ(suffix, c.suffix) << c.ref;
    }
}
