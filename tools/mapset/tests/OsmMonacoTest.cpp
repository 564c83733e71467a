// The importer on a real extract: OpenStreetMap data of Monaco and its surroundings (monaco.osm.pbf in
// the project's shared data, as published in the test data of a public routing engine; OpenStreetMap
// data (c) OpenStreetMap contributors, Open Database License 1.0). The data set is imported into the
// "trovela" folder of a device root, found there by the data-set search and read back through the Grid
// module, as the program reads it. What the test expects of the roads it counts from the extract with
// libosmium itself. The tests are skipped when the extract is not there.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <set>
#include <sstream>
#include <unordered_map>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridId.h"
#include "grid/GridModule.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "link/ExitText.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/MapSetReadBack.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

namespace fs = std::filesystem;
using mapsettest::ReadLink;

// Feeds one extract through two independent readers and compares the results: the importer, called
// by Import, writes a data set into a temporary device folder, while ReadFacts collects roads and
// turn bans with libosmium alone. The fixture redirects process-wide settings to temporary folders
// and puts back those its TearDown names. A test imports first, then starts the modules if it
// reads through them; Pieces turns a declared link into what its grids serve. The exits test opens
// grids from the build result instead, and the coast test looks at the report alone.
const std::string kExtract = mapsettest::OsmExtract("monaco.osm.pbf");

// Rounds to the nearest unit instead of truncating, because points are later compared for exact
// equality: a product that comes out as 7421499.9999 has to give 7421500, not 7421499.
int32_t MicroDegrees(double degrees) {
    return int32_t(std::lround(degrees * 1e6));
}

// What the test itself reads from the extract.
struct ExtractFacts : osmium::handler::Handler {
    struct Way {
        GeoPoint first; // the first node the extract has
        bool oneway;
    };
    std::map<int64_t, Way> roads; // car-drivable ways with two consecutive nodes in the extract
    struct Turn {
        int64_t from, to;
        GeoPoint via;
    };
    // Filled in file order. A restriction whose via node was not read before it is left out.
    std::vector<Turn> forbiddenTurns; // no_* restrictions over one via node
    // Holds the nodes read so far, not just those of roads, since a restriction names its via node
    // by id and gives no position.
    std::unordered_map<int64_t, GeoPoint> nodes;

    void node(const osmium::Node& n) {
        nodes[n.id()] = GeoPoint{MicroDegrees(n.location().lon()), MicroDegrees(n.location().lat())};
    }
    // Applies the test's own idea of a drivable way. A tag lookup gives null for an absent key, so
    // each value is checked before it is made into a string.
    void way(const osmium::Way& w) {
        static const std::set<std::string> kDrivable = {
            "motorway",     "motorway_link", "trunk",          "trunk_link",  "primary",
            "primary_link", "secondary",     "secondary_link", "tertiary",    "tertiary_link",
            "unclassified", "residential",   "living_street",  "service",     "road"};
        const char* highway = w.tags()["highway"];
        const char* route = w.tags()["route"];
        // A ferry route counts as a road even without a highway tag.
        if (!(highway && kDrivable.count(highway)) && !(route && std::string(route) == "ferry")) return;
        if (const char* area = w.tags()["area"]; area && std::string(area) == "yes") return;
        const osmium::WayNodeList& n = w.nodes();
        bool pair = false;
        // Looks for one stretch that can be drawn: two neighbouring nodes, both present in the
        // extract and not the same node. Nodes 5, missing, 7 give none, nor do 5, 5; nodes 5,
        // missing, 7, 8 give one through 7 and 8.
        for (size_t i = 1; i < n.size(); ++i)
            pair = pair || (n[i].location().valid() && n[i - 1].location().valid() && n[i].ref() != n[i - 1].ref());
        if (!pair) return;
        GeoPoint first{};
        for (const osmium::NodeRef& r : n)
            if (r.location().valid()) {
                first = GeoPoint{MicroDegrees(r.location().lon()), MicroDegrees(r.location().lat())};
                break;
            }
        const char* oneway = w.tags()["oneway"];
        // The value "yes" alone sets the flag. A way tagged "-1", for example, is stored as false,
        // which means "direction not checked" below and not "open both ways".
        roads[w.id()] = Way{first, oneway && std::string(oneway) == "yes"};
    }
    // Collects bans that hold for all vehicles at a single node. A via member that is a way leaves
    // via at 0, and the relation is then dropped.
    void relation(const osmium::Relation& r) {
        const char* restriction = r.tags()["restriction"];
        // rfind with position 0 is a prefix test: "no_left_turn" passes, "only_straight_on" does
        // not. An "except" tag frees some vehicles from the ban, so such relations are passed
        // over.
        if (!restriction || std::string(restriction).rfind("no_", 0) != 0 || r.tags()["except"]) return;
        Turn t{0, 0, {}};
        int64_t via = 0;
        for (const osmium::RelationMember& m : r.members()) {
            const std::string role = m.role();
            if (role == "from") t.from = m.ref();
            if (role == "to") t.to = m.ref();
            if (role == "via" && m.type() == osmium::item_type::node) via = m.ref();
        }
        // Zero stands for "no via node". The count check comes before the lookup because
        // operator[] would insert a point at 0,0 for an unknown id.
        if (via && nodes.count(via)) {
            t.via = nodes[via];
            forbiddenTurns.push_back(t);
        }
    }
};

// Reads the file in one pass. That works because nodes come before the ways and relations that
// refer to them.
ExtractFacts ReadFacts() {
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations(index);
    // Without this, the location handler throws at the first way with a node outside the extract.
    // With it, such a node keeps an invalid location, which way() tests for.
    locations.ignore_errors();
    ExtractFacts facts;
    osmium::io::Reader reader(kExtract);
    // The order of the handlers matters: locations sees each object first and fills in the
    // positions of a way's nodes before facts.way reads them.
    osmium::apply(reader, locations, facts);
    // Closing explicitly lets a late read error surface as an exception; the reader's destructor
    // would swallow it.
    reader.close();
    return facts;
}

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

double Metres(GeoPoint a, GeoPoint b) {
    return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
}

// Gives each test its own device folder, import result and grid cache. The device root, clock,
// program name and module references belong to the whole process, which is why TearDown has to
// undo them.
class OsmMonacoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before any global is changed. TearDown still runs after a skipped SetUp
        // and relies on m_started being false to leave the globals alone.
        if (!fs::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        DQorUtil::Instance().AddRef(); // stays up for the tests after this one
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        fs::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        m_started = true;
    }
    // Runs before the members are destroyed, so the modules are released while the temporary
    // folders still exist.
    void TearDown() override {
        if (!m_started) return;
        if (m_modules) {
            // Released in the reverse of the order in StartModules, and only if that ran; several
            // tests never start the modules.
            GridModule::Instance().Release();
            ConfigModule::Instance().Release();
        }
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
        platform::SetClock(nullptr);
    }

    int Import(const std::string& extract) {
        // Cleared so that the counts of an earlier import in the same test cannot mix with those
        // of this one.
        m_report = OsmImportReport();
        return ImportOsmExtract(extract, m_device.File("trovela"), OsmImportOptions(), &m_report, &m_error, &m_osm,
                                &m_build);
    }
    void StartModules() {
        // Config goes up before Grid. The tests call this after a successful import, when the data
        // set is already on disk to be found.
        ConfigModule::Instance().AddRef();
        GridModule::Instance().AddRef();
        m_modules = true;
    }

    // Every piece of a declared link as the Grid module serves it.
    std::vector<ReadLink> Pieces(uint32_t link) {
        std::vector<ReadLink> out;
        // One declared link may be cut into several pieces lying in different grids; they are
        // returned in the layout's order, which callers depend on when they join them end to end.
        for (const MapSetLinkRef& r : m_build.layout.LinksOf(0, link)) {
            // A grid is read in full on first use and kept by id, so loops over the whole network
            // do not reopen it for every link. The cache is never emptied: do not import again in
            // a test after calling this.
            auto it = m_grids.find(r.gridId);
            if (it == m_grids.end()) {
                GridRef ref;
                if (ref.Open(r.gridId) != 1) {
                    // A fatal ASSERT needs a function returning void, so the failure is recorded
                    // here and the loop goes on without this piece.
                    ADD_FAILURE() << "grid " << std::hex << r.gridId << " not served";
                    continue;
                }
                it = m_grids.emplace(r.gridId, mapsettest::ReadLinks(ref)).first;
            }
            // at() throws if the layout names a link number the grid did not serve.
            out.push_back(it->second.at(r.link));
        }
        return out;
    }

    testsupport::TempDir m_device;
    // Kept apart from the device folder, so files a test writes here do not show up in a listing
    // of the data set.
    testsupport::TempDir m_program;
    bool m_started = false;
    bool m_modules = false;
    OsmImportReport m_report;
    std::string m_error;
    OsmRoadNetwork m_osm;
    MapSetBuild m_build;
    std::map<uint32_t, std::vector<ReadLink>> m_grids;
};

} // namespace

TEST_F(OsmMonacoTest, EveryDrivableWayIsServedWhereItLies) {
    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    StartModules();
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DataState(), DataSetInfo::kDataMatches);
    EXPECT_NE(std::string(Grid_GetLRGridDir()).find("EU\\data\\"), std::string::npos) << Grid_GetLRGridDir();

    const ExtractFacts facts = ReadFacts();
    // Guards against an empty pass: with no roads read, the loop below would check nothing and
    // succeed.
    ASSERT_GT(facts.roads.size(), 1000u);
    // Equal sizes, together with the lookup of every id in the loop, show that the importer took
    // exactly these ways and no others.
    EXPECT_EQ(m_osm.wayLinks.size(), facts.roads.size());
    size_t oneWays = 0;
    for (const auto& [id, way] : facts.roads) {
        SCOPED_TRACE(id);
        const auto it = m_osm.wayLinks.find(id);
        ASSERT_NE(it, m_osm.wayLinks.end());
        const std::vector<ReadLink> first = Pieces(it->second.front());
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(Same(first.front().points.front(), way.first)) << "the way starts at its first node";
        for (uint32_t link : it->second) {
            const std::vector<ReadLink> pieces = Pieces(link);
            ASSERT_FALSE(pieces.empty());
            for (size_t i = 1; i < pieces.size(); ++i)
                EXPECT_TRUE(Same(pieces[i - 1].points.back(), pieces[i].points.front())) << "pieces follow on";
            if (!way.oneway) continue;
            // Counts links, not ways: a one-way street split into three links adds three.
            ++oneWays;
            for (const ReadLink& p : pieces)
                EXPECT_EQ(p.directions, uint32_t(RoadDirection::kForward)) << "one way, in the way's direction";
        }
    }
    EXPECT_GT(oneWays, 500u);
}

// Monaco's coastline closes along the extract's box into one ring of the mainland and keeps its two
// islands (closed ways of their own); every polygon cell meeting the sea gets sea rings.
TEST_F(OsmMonacoTest, TheCoastClosesIntoTheMainlandAndTwoIslands) {
    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    const PolygonSetReport& coast = m_report.polygonSets;
    EXPECT_TRUE(coast.seaWritten) << coast.coastProblem;
    EXPECT_EQ(coast.coastSets, 3u);
    EXPECT_EQ(coast.islands, 2u);
    EXPECT_EQ(coast.brokenCoastlines, 0u);
    EXPECT_GT(coast.coastPoints, 1461u) << "the mainland's chain and what closes it";
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_GT(m_report.polygons.sea[level], 0u) << level;
}

TEST_F(OsmMonacoTest, KnownStreetsLieAtTheirPlacesAndARestrictionForbidsItsTurn) {
    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    StartModules();
    // Approximate places of streets of Monaco (latitude, longitude in degrees): along the harbour, by the
    // Casino and along the Larvotto beach. The grids hold the names without their types (Boulevard,
    // Avenue), which are word-list rows.
    struct Street {
        const char* name;
        double lat, lon;
    };
    const Street streets[] = {{"Albert 1er", 43.7355, 7.4215},
                              {"des Moulins", 43.7415, 7.4270},
                              {"Princesse Grace", 43.7460, 7.4335}};
    for (const Street& s : streets) {
        // The table gives latitude first, but a point takes longitude as x. The first row becomes
        // x 7421500, y 43735500.
        const GeoPoint place{MicroDegrees(s.lon), MicroDegrees(s.lat)};
        // Stays this large if no piece carries the name, so the distance check fails along with
        // the count.
        double nearest = 1e9;
        size_t found = 0;
        for (uint32_t l = 0; l < m_osm.network.LinkCount(); ++l)
            for (const ReadLink& p : Pieces(l)) {
                if (std::find(p.names.begin(), p.names.end(), s.name) == p.names.end()) continue;
                ++found;
                // Measures to the shape points, not to the line between them, so a long straight
                // piece counts by its ends.
                for (GeoPoint q : p.points)
                    nearest = std::min(nearest, Metres(q, place));
            }
        EXPECT_GT(found, 0u) << s.name;
        EXPECT_LT(nearest, 250.0) << s.name;
    }

    const ExtractFacts facts = ReadFacts();
    ASSERT_FALSE(facts.forbiddenTurns.empty());
    const ExtractFacts::Turn& turn = facts.forbiddenTurns.front();
    // The pieces of the two ways that end at the via node, and the row between them.
    const auto piecesAt = [&](int64_t way) {
        std::vector<std::pair<MapSetLinkRef, ReadLink>> out;
        // at() throws if the way was not imported, which ends the test with an error naming no
        // missing piece.
        for (uint32_t link : m_osm.wayLinks.at(way)) {
            const std::vector<MapSetLinkRef> refs = m_build.layout.LinksOf(0, link);
            const std::vector<ReadLink> pieces = Pieces(link);
            // refs and pieces come from the same link in the same order, so one index pairs a
            // piece with its grid and link number. Both ends are compared, as a way may start or
            // finish at the via node.
            for (size_t i = 0; i < refs.size(); ++i)
                if (Same(pieces[i].points.front(), turn.via) || Same(pieces[i].points.back(), turn.via))
                    out.emplace_back(refs[i], pieces[i]);
        }
        return out;
    };
    const auto from = piecesAt(turn.from);
    const auto to = piecesAt(turn.to);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    bool forbidden = false;
    for (const auto& [f, fl] : from) {
        GridRef ref;
        ASSERT_EQ(ref.Open(f.gridId), 1);
        for (const TurnDataRecord& row : mapsettest::ReadTurns(ref))
            for (const auto& [t, tl] : to)
                forbidden = forbidden || (row.fromLink == f.link && row.ToLink() == t.link && row.toGrid == t.gridId &&
                                          row.condition == kRoadAccessAll);
    }
    EXPECT_TRUE(forbidden) << "from way " << turn.from << " into way " << turn.to;
}

// The posted limits of the extract reach the grids in whole mph (Boulevard des Moulins is tagged 50 km/h),
// and the info folder names the set's countries under their codes for the border welcome.
TEST_F(OsmMonacoTest, PostedLimitsAndTheCountriesOfTheSet) {
    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    StartModules();
    EXPECT_GT(m_report.speedLimitLinks, 100u);
    uint32_t limited = 0;
    size_t moulins = 0;
    for (uint32_t l = 0; l < m_osm.network.LinkCount(); ++l) {
        const std::vector<ReadLink> pieces = Pieces(l);
        for (const ReadLink& p : pieces) {
            // Holds for links without a limit as well: their pieces must read back 0, and each
            // piece of a split link must repeat the link's value.
            EXPECT_EQ(p.speedLimit, m_osm.network.Link(l).speedLimitMph) << l;
            if (std::find(p.names.begin(), p.names.end(), "des Moulins") == p.names.end() || p.speedLimit == 0)
                continue;
            ++moulins;
            // 50 km/h is 31.07 mph, which becomes 31 in whole mph.
            EXPECT_EQ(p.speedLimit, 31) << "50 km/h";
        }
        // Counted once per link, outside the piece loop, to be comparable with the report; moulins
        // counts pieces.
        if (m_osm.network.Link(l).speedLimitMph != 0) ++limited;
    }
    EXPECT_EQ(limited, m_report.speedLimitLinks);
    EXPECT_GT(moulins, 0u);
    std::ifstream file(m_device.File("trovela/info/countryinfo.xml"));
    std::stringstream xml;
    xml << file.rdbuf();
    // Matched as one unbroken string, so element order and the absence of white space matter, as
    // does Monaco following France directly. Monaco's entry is checked up to its name.
    EXPECT_NE(xml.str().find("<Countries><CountryInfo><Code>1</Code><Name>France</Name><DrivingSide>R</DrivingSide>"
                             "<Currency>EUR</Currency><Units>1</Units><ISOCode>FR</ISOCode><SignStyle>EU</SignStyle>"
                             "</CountryInfo><CountryInfo><Code>2</Code><Name>Monaco</Name>"),
              std::string::npos)
        << xml.str();
}

TEST_F(OsmMonacoTest, ATruncatedOrDamagedCopyFailsAndLeavesTheInstalledSetAlone) {
    std::ifstream in(kExtract, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = m_program.Write("cut.osm.pbf", bytes.substr(0, bytes.size() * 2 / 3));
    std::string damaged = bytes;
    // XOR with a non-zero value always changes the byte, and the file keeps its length, unlike the
    // cut copy.
    damaged[damaged.size() / 2] ^= 0x5A; // inside a compressed block
    for (const std::string& bad : {cut, m_program.Write("damaged.osm.pbf", damaged)}) {
        EXPECT_EQ(Import(bad), OsmImportResult::kReadFailed) << bad;
        EXPECT_NE(m_error.find(bad), std::string::npos) << m_error;
        // Meaningful because no import has succeeded yet in this test: a failed one must not even
        // create the folder.
        EXPECT_FALSE(fs::exists(m_device.File("trovela/EU"))) << "nothing written";
    }

    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    const std::string version = m_device.Read("trovela/EU/data/version.dat");
    const auto listing = [&] {
        std::vector<std::string> names;
        // A directory is listed with size 0, since file_size is not defined for one portably.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(m_device.File("trovela")))
            names.push_back(e.path().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0));
        // Directory iteration has no fixed order, so two listings are comparable only once sorted.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    EXPECT_EQ(Import(cut), OsmImportResult::kReadFailed);
    EXPECT_EQ(listing(), before);
    // The listing shows added, removed and resized files; comparing the contents also catches a
    // rewrite of this file at the same length.
    EXPECT_EQ(m_device.Read("trovela/EU/data/version.dat"), version);
}

TEST_F(OsmMonacoTest, TheA8ExitsReadBackWithTheirNamesAndTheMotorwayPiecesArrivingThere) {
    // The ref "A 8" reads as number 8 with the suffix A (index 30) before it.
    constexpr uint32_t kA8 = 8 | 30u << 16;
    // Compares the low 24 bits and bit 25, ignoring the rest. kA8 is 0x1E0008 and has bit 25
    // clear, so a code with that bit set does not match even when number and suffix do.
    constexpr uint32_t kA8Mask = 0xFFFFu | 0xFFu << 16 | 1u << 25;
    ASSERT_EQ(Import(kExtract), OsmImportResult::kOk) << m_error;
    const RoadNetwork& network = m_osm.network;
    std::map<int, std::u16string> exits; // number -> first place text
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        // A negative number marks a link without an exit sign.
        if (network.Extras(l).signPost.exitNumber < 0) continue;
        const MapSetLinkRef ramp = m_build.layout.LinksOf(0, l).front();
        const GridRef grid = testsupport::OpenGrid(m_build, ramp.gridId);
        const LinkSignPostRecord sign = LinkSignPostView(grid).Get(ramp.link);
        JunctionLanes lanes;
        SignPost_DecodeEntries(SignPostDescriptionView(grid), uint32_t(sign.descriptionOffset) + 1,
                               sign.entryCount, lanes);
        std::u16string text;
        // Keeps the first non-empty text of type 2; later ones are ignored.
        for (uint32_t i = 0; i < lanes.signTexts.Count(); ++i)
            if (lanes.signTexts.GetAt(i)->type == 2 && text.empty())
                text = lanes.signTexts.GetAt(i)->text.GetBuffer();
        // The text was copied into a string of its own above, so it outlives the lists freed here.
        lanes.FreeLists();
        exits[sign.exitNumber] = text;
        // The A8 piece that arrives at the junction leads into the ramp's first piece.
        bool fromMotorway = false;
        // A row lies in the grid of the link it starts from, which need not be the ramp's grid, so
        // every level 0 grid is searched for rows that lead to the ramp.
        for (const MapSetGrid& g : m_build.grids) {
            if (GridLevel(g.gridId) != 0) continue;
            const SignPostConnectivityView rows(testsupport::OpenGrid(m_build, g.gridId));
            for (int32_t i = 0; i <= rows.MaxIndex(); ++i) {
                const SignPostConnectivityRecord r = rows.Get(i);
                if (r.targetGrid != ramp.gridId || r.targetLink != ramp.link) continue;
                const int64_t from =
                    m_build.layout.DeclaredLinkOf(MapSetLinkRef{g.gridId, uint16_t(r.sourceLink)});
                // Must come before the cast below, which would turn a negative "not found" into a
                // huge link index.
                ASSERT_GE(from, 0);
                // A road can carry several route numbers; one of them being the A8 is enough.
                for (const RoadRouteNumber& n : network.RouteNumbers(uint32_t(from)))
                    fromMotorway = fromMotorway || (n.code & kA8Mask) == kA8;
            }
        }
        EXPECT_TRUE(fromMotorway) << "exit " << sign.exitNumber;
    }
    // Comparing whole maps also fails on an unexpected fourth exit, not just on a missing or
    // misnamed one.
    EXPECT_EQ(exits, (std::map<int, std::u16string>{
                         {56, u"Monaco"}, {57, u"Roquebrune-Cap Martin"}, {58, u"Monaco"}}));

    // Every link whose way tags its lanes reads its counts back; no turn:lanes, so no connections.
    uint32_t withLanes = 0;
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        if (network.Link(l).totalLanes == 0) continue;
        ++withLanes;
        // Every piece of a split link has to repeat the link's lane count, not just the first.
        for (const MapSetLinkRef& piece : m_build.layout.LinksOf(0, l)) {
            const LinkLaneAssistRecord r =
                LinkLaneAssistView(testsupport::OpenGrid(m_build, piece.gridId)).Get(piece.link);
            EXPECT_EQ(r.TotalLanes(), network.Link(l).totalLanes);
        }
    }
    EXPECT_EQ(withLanes, m_report.lanes.laneLinks);
    EXPECT_GT(withLanes, 300u);
}
