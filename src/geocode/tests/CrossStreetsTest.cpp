// Where streets meet: the joined text of two street names, the intersection of two streets entered,
// address-less matches named by a cross street and the cross streets of a street listed, over a small
// town written by the map-set writer, hand-made grids (a border between two, damaged rows) and the
// imported Monaco and Liechtenstein extracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "grid/GridBlobBuilder.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;
using geotest::Utf8;

CWideString Wide(const char* text) {
    char16_t buffer[256] = {};
    NarrowToWide(text, -1, buffer, 256);
    CWideString s;
    s.Assign(buffer);
    return s;
}

StreetVariant Reading(const char* name, int16_t type = 0) {
    StreetVariant v;
    v.displayName = Wide(name);
    v.searchName = MakeCompactKey(v.displayName);
    v.typeCode = type;
    return v;
}

bool WholeUtf8(const char* text) {
    for (size_t i = 0; text[i];) {
        const uint8_t c = uint8_t(text[i]);
        const size_t n = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
        if (n == 0) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// ---- the join ----

TEST(CrossStreetJoin, TwoNamesFitFiftyBytesTheLongerCutMore) {
    struct Case {
        size_t la, lb;
        size_t keptA, keptB; // characters of each name left before its "..." (the whole name: not cut)
    } cases[] = {
        {30, 25, 20, 21},                     // 50 in all: the longer loses 10, the shorter 4
        {20, 20, 20, 20},                     // fits as it is
        {49, 1, 43, 1},                       // only the long one is cut
        {1, 49, 1, 43},     {24, 23, 24, 23}, // exactly 50
        {255, 255, 20, 21}, {255, 10, 34, 10},
    };
    for (const Case& c : cases) {
        const std::string a(c.la, 'a'), b(c.lb, 'b');
        char out[MatchRecord::kStreetTextBytes + 1];
        const int32_t n = JoinStreetTexts(a.c_str(), b.c_str(), out);
        std::string expected = a.substr(0, c.keptA) + (c.keptA < c.la ? "..." : "") + " & " +
                               b.substr(0, c.keptB) + (c.keptB < c.lb ? "..." : "");
        EXPECT_EQ(std::string(out), expected) << c.la << " + " << c.lb;
        EXPECT_EQ(n, int32_t(expected.size()));
        EXPECT_LE(n, 50);
        if (c.la + c.lb + 3 > 50) EXPECT_EQ(n, 50) << c.la << " + " << c.lb;
    }
    char out[MatchRecord::kStreetTextBytes + 1];
    EXPECT_EQ(JoinStreetTexts("", nullptr, out), 3);
    EXPECT_STREQ(out, " & ");
}

TEST(CrossStreetJoin, TwoByteCharactersAreNeverSplit) {
    // "é" is two bytes: names of every length against every other cut on all the byte positions there are.
    for (size_t ca = 1; ca <= 40; ++ca)
        for (size_t cb = 1; cb <= 40; ++cb) {
            std::string a, b = "x";
            for (size_t i = 0; i < ca; ++i)
                a += "\xC3\xA9";
            for (size_t i = 0; i < cb; ++i)
                b += "\xC3\xA9";
            char out[MatchRecord::kStreetTextBytes + 1];
            const int32_t n = JoinStreetTexts(a.c_str(), b.c_str(), out);
            ASSERT_LE(n, 50) << ca << " + " << cb;
            ASSERT_EQ(size_t(n), std::strlen(out));
            ASSERT_TRUE(WholeUtf8(out)) << out;
            ASSERT_NE(std::string(out).find(" & "), std::string::npos);
        }
}

// ---- a small town ----

constexpr uint8_t kUs = 224;
constexpr uint8_t kIllinois = 14;

// Links of the town, by their index in the network.
enum TownLink : uint32_t {
    kMainWest,
    kMainEast, // Main St, numbered, through the node it shares with Oak
    kOakSouth,
    kOakNorth, // Oak, no numbers
    kRing,
    kBow, // two streets between the same two nodes; Ring numbered 1-9 / 2-10
    kElm,
    kAsh, // never meet
    kPineWest,
    kPineEast, // Pine in two pieces 15000 µdeg apart, each crossed by a piece of Birch
    kBirchWest,
    kBirchEast,
    kHighway, // address-less, meeting an unnamed link and Cedar at its end node
    kUnnamed,
    kCedar,
    kHighwayNumbered, // the highway again, numbered, at its start node
    kLane,
    kFir, // Lane, address-less, met by Fir at its start node
    kHub, // three named links at each end, a fourth at the end
    kAlpha,
    kBeta,
    kGamma,
    kDelta,
    kEpsilon,
    kZeta,
    kEta,
    kTownLinks,
};

RoadNetwork Town() {
    RoadNetwork n;
    const uint16_t st = uint16_t(n.AddStreetType({"St", "St", 0x02}));
    // Points in thousandths of a degree east and north of the town's corner, all in one level-0 cell.
    auto at = [&n](double east, double north) {
        return n.AddNode(Deg(-89.640 + east / 1000, 39.800 + north / 1000));
    };
    struct Spec {
        TownLink link;
        uint32_t from, to;
        const char* name; // null: no names
        bool street;      // the St type
        bool numbered;
    };
    const uint32_t mainW = at(0, 0), cross = at(1, 0), mainE = at(2, 0), oakS = at(1, -1), oakN = at(1, 1);
    const uint32_t ringW = at(0, 3), ringE = at(2, 3);
    const uint32_t elmW = at(0, 6), elmE = at(1, 6), ashW = at(2, 6), ashE = at(3, 6);
    const uint32_t pineA = at(5, 0), pineB = at(6, 0), pineC = at(20, 0), pineD = at(21, 0);
    const uint32_t birchA = at(6, -1), birchB = at(21, -1);
    const uint32_t hwA = at(0, 9), hwB = at(1, 9), unnamedEnd = at(1, 10), cedarEnd = at(2, 9),
                   hwStart = at(-1, 9);
    const uint32_t laneA = at(5, 9), laneB = at(6, 9), firEnd = at(5, 8);
    const uint32_t hubA = at(10, 9), hubB = at(11, 9);
    const Spec specs[] = {
        {kMainWest, mainW, cross, "Main", true, true},
        {kMainEast, cross, mainE, "Main", true, true},
        {kOakSouth, oakS, cross, "Oak", false, false},
        {kOakNorth, cross, oakN, "Oak", false, false},
        {kRing, ringW, ringE, "Ring", false, true},
        {kBow, ringE, ringW, "Bow", false, false},
        {kElm, elmW, elmE, "Elm", false, false},
        {kAsh, ashW, ashE, "Ash", false, false},
        {kPineWest, pineA, pineB, "Pine", false, false},
        {kPineEast, pineC, pineD, "Pine", false, false},
        {kBirchWest, birchA, pineB, "Birch", false, false},
        {kBirchEast, birchB, pineD, "Birch", false, false},
        {kHighway, hwA, hwB, "Highway", false, false},
        {kUnnamed, hwB, unnamedEnd, nullptr, false, false},
        {kCedar, hwB, cedarEnd, "Cedar", false, true},
        {kHighwayNumbered, hwStart, hwA, "Highway", false, true},
        {kLane, laneA, laneB, "Lane", false, false},
        {kFir, firEnd, laneA, "Fir", false, false},
        {kHub, hubA, hubB, "Hub", false, false},
        {kAlpha, at(10, 10), hubA, "Alpha", false, false},
        {kBeta, at(9, 9), hubA, "Beta", false, false},
        {kGamma, at(10, 8), hubA, "Gamma", false, false},
        {kDelta, hubB, at(11, 10), "Delta", false, false},
        {kEpsilon, hubB, at(12, 9), "Epsilon", false, false},
        {kZeta, hubB, at(11, 8), "Zeta", false, false},
        {kEta, hubB, at(12, 10), "Eta", false, false},
    };
    for (uint32_t i = 0; i < kTownLinks; ++i) {
        const Spec& s = specs[i];
        EXPECT_EQ(s.link, i);
        RoadLinkSpec l;
        l.from = s.from;
        l.to = s.to;
        l.country = kUs;
        l.jurisdiction = kIllinois;
        if (s.name) {
            RoadName name(s.name, 0);
            if (s.street) name.streetType = st;
            l.names = {name};
        }
        if (s.numbered) l.address = {1, 9, 2, 10, "", ""};
        if (s.link == kBow) l.shape = {Deg(-89.639, 39.804)};
        n.AddLink(l);
    }
    RoadPlace town;
    town.names = {RoadName("Springfield", 0)};
    town.point = Deg(-89.635, 39.803);
    town.sizeClass = 3;
    town.country = kUs;
    town.state = kIllinois;
    n.places = {town};
    n.regions.regions = {{4, "North America", "NA", true, true}};
    n.regions.countries = {{kUs, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
    n.regions.states = {{kIllinois, "Illinois", "IL", kUs}};
    return n;
}

class CrossTown : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_set = new testsupport::InstalledMapSet;
        s_build = new MapSetBuild;
        MapSetBuildOptions options;
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        ASSERT_EQ(BuildMapSetGrids(Town(), options, s_build), MapSetBuildResult::kOk);
        ASSERT_EQ(s_set->Install(*s_build), MapSetResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_set;
        delete s_build;
    }
    void SetUp() override {
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        m_lists = std::make_unique<LinkListCache>(&s_set->Registry());
        m_sources.registry = &s_set->Registry();
        m_sources.links = {&s_set->Indexes(), &s_set->Manager(), GetRegionTables()};
        m_sources.names.lists = m_lists.get();
        m_context = std::make_unique<GeoContext>(m_sources);
        // Every level-0 cell the town's links lie in.
        for (uint32_t link = 0; link < kTownLinks; ++link)
            for (const MapSetLinkRef& p : s_build->layout.LinksOf(0, link))
                if (std::find(m_grids.begin(), m_grids.end(), p.gridId) == m_grids.end())
                    m_grids.push_back(p.gridId);
        ASSERT_EQ(m_grids.size(), 1u);
        m_context->grids.Append(m_grids[0]);
        GeoParser().noType = GeoParser().noPrefix = GeoParser().noSuffix = 0;
        GeoParser().noHouseNumber = 1;
        StopRecord stop;
        ResetStopRecord(&stop);
        std::u16string(u"Springfield").copy(stop.City, 31);
        std::u16string(u"IL").copy(stop.State, 3);
        m_context->placeResults.AppendCopy(&stop);
        m_context->placeLongitude = Deg(-89.635, 39.803).x;
        m_context->placeLatitude = Deg(-89.635, 39.803).y;
    }
    void TearDown() override {
        if (ConfigStore* store = GetConfigStore()) store->SetInt("user\\Geocoding", "SDKFindCrossStreets", 0);
    }
    AddressParser& GeoParser() { return m_context->parser; }

    // Two streets entered (second empty: one street).
    uint16_t Rank(const StreetVariant& first, const StreetVariant* second = nullptr) {
        GeoParser().variants.Clear();
        GeoParser().crossVariants.Clear();
        StreetVariant a = first;
        GeoParser().variants.AppendCopy(&a);
        GeoParser().streetCount = second ? 2 : 1;
        if (second) {
            StreetVariant b = *second;
            GeoParser().crossVariants.AppendCopy(&b);
        }
        return m_context->ranker.Rank("NA", Wide("IL"));
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_context->ranker.results.Count(); ++i)
            out.push_back(m_context->ranker.results.GetAt(i)->match->streetText);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The piece of a town link that holds its from node (a link cut by a cell border has two).
    static MapSetLinkRef Piece(uint32_t link) { return s_build->layout.LinksOf(0, link).front(); }
    const MatchRecord* ResultOn(uint32_t link) {
        for (uint32_t i = 0; i < m_context->ranker.results.Count(); ++i) {
            const MatchRecord* m = m_context->ranker.results.GetAt(i)->match;
            for (const MapSetLinkRef& p : s_build->layout.LinksOf(0, link))
                if (uint32_t(m->grid) == p.gridId && m->link == p.link) return m;
        }
        return nullptr;
    }
    // A match of the link's first piece as the scoring makes them, for the operations called alone.
    MatchRecord MatchOn(uint32_t link, uint16_t trust = 95) {
        MatchRecord m;
        m.grid = int32_t(Piece(link).gridId);
        m.link = uint16_t(Piece(link).link);
        m.nameIndex = -1;
        m.trust = trust;
        m.hasRanges = 0;
        m.minAddress = m.maxAddress = 0;
        return m;
    }

    static inline testsupport::InstalledMapSet* s_set = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    std::unique_ptr<LinkListCache> m_lists;
    GeoPlaceSources m_sources;
    std::unique_ptr<GeoContext> m_context;
    std::vector<uint32_t> m_grids;
};

TEST_F(CrossTown, TwoStreetsAreFoundWhereTheyMeet) {
    const StreetVariant main = Reading("MAIN"), oak = Reading("OAK");
    // Two links of each street at the crossing: reported once, at the end of Main's western link.
    ASSERT_EQ(Rank(main, &oak), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Main St & Oak"});
    const MatchRecord* m = ResultOn(kMainWest);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->position, 10000);
    EXPECT_EQ(m->houseNumber, 10) << "the largest number of the link, where it ends";
    EXPECT_EQ(m->addressLevel, 0);
    AddressParts parts;
    int32_t point = 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    m_context->ranker.GetResult(0, &parts, &point, &stop);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(stop.Longitude, Deg(-89.639, 39.800).x);
    EXPECT_EQ(stop.Latitude, Deg(-89.639, 39.800).y);

    // Both ends shared: one crossing in the middle, with the middle number.
    const StreetVariant ring = Reading("RING"), bow = Reading("BOW");
    ASSERT_EQ(Rank(ring, &bow), 1);
    EXPECT_EQ(m_context->ranker.results.GetAt(0)->match->position, 5000);
    EXPECT_EQ(m_context->ranker.results.GetAt(0)->match->houseNumber, 5);

    // Pieces of one street farther apart than the search margin: each crossing once.
    const StreetVariant pine = Reading("PINE"), birch = Reading("BIRCH");
    ASSERT_EQ(Rank(pine, &birch), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Pine & Birch", "Pine & Birch"}));

    // Streets that never meet, a street with itself, a second street nowhere.
    const StreetVariant elm = Reading("ELM"), ash = Reading("ASH"), nowhere = Reading("NOWHERE");
    EXPECT_EQ(Rank(elm, &ash), 0);
    EXPECT_EQ(Rank(main, &main), 0);
    EXPECT_EQ(Rank(main, &nowhere), 0);
    EXPECT_EQ(Rank(nowhere, &main), 0);
}

TEST_F(CrossTown, ThousandsOfMatchesInOnePlaceMeetOnlyWhereTheyTouch) {
    // Every match in one group: compared pair by pair, 9 million node tests (seconds under the
    // sanitizers); by their points, each match meets the few that touch it.
    MatchArray mains, oaks;
    for (uint32_t i = 0; i < 3000; ++i) {
        const MatchRecord main = MatchOn(i % 2 ? kMainWest : kMainEast),
                          oak = MatchOn(i % 2 ? kOakSouth : kOakNorth);
        mains.Append(&main, 1);
        oaks.Append(&oak, 1);
    }
    MatchRanker& r = m_context->ranker;
    r.matches.SetCount(0);
    r.nodeList.clear();
    const auto began = std::chrono::steady_clock::now();
    r.IntersectStreets(mains, oaks);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(r.matches.Count(), 1u);
    EXPECT_STREQ(r.matches.At(0).streetText, "Main St & Oak");
    EXPECT_LT(seconds, 5.0); // generous for a loaded machine; the pairwise comparison took far longer
}

TEST_F(CrossTown, AnAddressLessMatchIsNamedByTheStreetMeetingIt) {
    // The highway's end node: the unnamed link first, then Cedar. Its start node: its own numbered link.
    ASSERT_GE(Rank(Reading("HIGHWAY")), 2);
    const MatchRecord* bare = ResultOn(kHighway);
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->streetText, "Highway & Cedar");
    EXPECT_EQ(bare->position, 10000);
    const MatchRecord* numbered = ResultOn(kHighwayNumbered);
    ASSERT_NE(numbered, nullptr);
    EXPECT_STREQ(numbered->streetText, "") << "a match with numbers keeps its text";

    ASSERT_GE(Rank(Reading("LANE")), 1);
    ASSERT_NE(ResultOn(kLane), nullptr);
    EXPECT_STREQ(ResultOn(kLane)->streetText, "Lane & Fir");
    EXPECT_EQ(ResultOn(kLane)->position, 0);

    // Fetched, the named result is a point on the crossing.
    StopRecord stop;
    ResetStopRecord(&stop);
    AddressParts parts;
    int32_t point = 0;
    m_context->ranker.GetResult(0, &parts, &point, &stop);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(Utf8(parts.streetName), "Lane & Fir");

    // The setting leaves the naming to the caller.
    ConfigStore* store = GetConfigStore();
    ASSERT_NE(store, nullptr);
    store->SetInt("user\\Geocoding", "SDKFindCrossStreets", 1);
    ASSERT_GE(Rank(Reading("HIGHWAY")), 2);
    ASSERT_NE(ResultOn(kHighway), nullptr);
    EXPECT_STREQ(ResultOn(kHighway)->streetText, "");
}

TEST_F(CrossTown, TheCrossStreetsOfAStreetAreListed) {
    m_context->rankMode = 1;
    // Three named links at each end of Hub; the fourth at its end node is not recorded.
    ASSERT_EQ(Rank(Reading("HUB")), 6);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Hub & Alpha", "Hub & Beta", "Hub & Delta", "Hub & Epsilon",
                                                 "Hub & Gamma", "Hub & Zeta"}));
    for (uint32_t i = 0; i < m_context->ranker.results.Count(); ++i) {
        const MatchRecord& m = *m_context->ranker.results.GetAt(i)->match;
        const std::string text = m.streetText;
        const bool atStart = text == "Hub & Alpha" || text == "Hub & Beta" || text == "Hub & Gamma";
        EXPECT_EQ(m.position, atStart ? 0 : 10000) << m.streetText;
        EXPECT_EQ(m.minAddress, 0);
    }
    // Oak meets both links of Main at one node: listed once.
    ASSERT_EQ(Rank(Reading("MAIN")), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Main St & Oak"});

    // Called alone: the copies ordered by trust, highest first.
    MatchRanker& r = m_context->ranker;
    r.matches.SetCount(0);
    const MatchRecord lane = MatchOn(kLane, 80), hub = MatchOn(kHub, 99);
    r.matches.Append(&lane, 1);
    r.matches.Append(&hub, 1);
    r.ListCrossStreets();
    ASSERT_EQ(r.matches.Count(), 7u);
    EXPECT_EQ(r.matches.At(0).trust, 99);
    EXPECT_STREQ(r.matches.At(6).streetText, "Lane & Fir");
    EXPECT_EQ(r.matches.At(6).crossCount, 1) << "the entries are emptied, their count kept";
    EXPECT_EQ(r.matches.At(6).crossStreets[0].fullName.GetLength(), 0u);
    EXPECT_NE(r.matches.At(6).longitude, 0) << "placed at the crossing";

    // A match whose own text fills the field leaves no room for a cross street.
    MatchRecord full = MatchOn(kLane);
    std::memset(full.streetText, 'L', MatchRecord::kStreetTextBytes);
    full.streetText[MatchRecord::kStreetTextBytes] = 0;
    r.matches.SetCount(0);
    r.matches.Append(&full, 1);
    r.ListCrossStreets();
    EXPECT_EQ(r.matches.Count(), 0u);
}

// ---- hand-made grids: a border between two, damaged rows ----

// A grid of links between nodes: each link's two node rows, each node's point and border mark.
std::vector<uint8_t> NodeGrid(uint32_t gridId, const std::vector<std::pair<uint16_t, uint16_t>>& links,
                              const std::vector<NodeCoordsRecord>& nodes, bool withNodes = true) {
    GridBlobBuilder b(gridId);
    b.ListAllTables();
    for (const auto& [from, to] : links) {
        b.Append(LinkBaseRecord{from, to, 0x80, 0x18});
        b.Append(LinkInfoRecord{0, 0, 0, 100});
    }
    if (withNodes)
        for (const NodeCoordsRecord& n : nodes)
            b.Append(n);
    std::vector<uint8_t> blob(b.BlobSize());
    EXPECT_EQ(b.Write(blob.data(), uint32_t(blob.size())), blob.size());
    return blob;
}

TEST(CrossStreetGrids, GridsMeetAtMarkedBorderNodesAndDamagedRowsMeetNothing) {
    constexpr uint32_t kWest = 0, kEast = 1, kMarklessWest = 2, kBroken = 3, kNoNodes = 0x10000000,
                       kMarklessEast = 0x10000001;
    const NodeCoordsRecord inside{1000, 2000, 0, 0, 0}, border{5000, 2000, 7, 1, 0},
        unmarked{5000, 2000, 7, 0, 0}, beyond{9000, 2000, 0, 0, 0};
    testsupport::InstalledMapSet set;
    ASSERT_EQ(
        set.Install({MapSetGrid{kWest, 1, NodeGrid(kWest, {{0, 1}}, {inside, border})},
                     MapSetGrid{kEast, 1, NodeGrid(kEast, {{0, 1}}, {border, beyond})},
                     MapSetGrid{kMarklessWest, 1, NodeGrid(kMarklessWest, {{0, 1}}, {inside, unmarked})},
                     MapSetGrid{kMarklessEast, 1, NodeGrid(kMarklessEast, {{0, 1}}, {unmarked, beyond})},
                     // Link 0 names a node past the two there are.
                     MapSetGrid{kBroken, 1, NodeGrid(kBroken, {{0, 500}, {1, 0}}, {border, beyond})},
                     MapSetGrid{kNoNodes, 1, NodeGrid(kNoNodes, {{0, 1}}, {}, false)}}),
        MapSetResult::kOk);
    GeoPlaceSources sources;
    sources.registry = &set.Registry();
    sources.links = {&set.Indexes(), &set.Manager(), nullptr};
    GeoContext context(sources);
    MatchRanker& r = context.ranker;
    auto match = [](uint32_t grid, uint16_t link) {
        MatchRecord m;
        m.grid = int32_t(grid);
        m.link = link;
        return m;
    };
    struct Case {
        uint32_t gridA, linkA, gridB, linkB;
        int shared;
    } cases[] = {
        {kWest, 0, kEast, 0, 2},                 // the west link's end node is the east link's start
        {kEast, 0, kWest, 0, 1},                 // and the other way round
        {kWest, 0, kMarklessEast, 0, 2},         // marked in one grid
        {kMarklessWest, 0, kMarklessEast, 0, 0}, // the same point, marked in neither
        {kWest, 0, kBroken, 0, 0},               // a node past the table
        {kWest, 0, kBroken, 1, 2},               // the grid's sound link
        {kWest, 0, kNoNodes, 0, 0},              // a grid without Node Coords
        {kWest, 0, kWest, 0, 0},                 // a link with itself
        {kWest, 0, kEast, 9, 0},                 // a link past the table
        {kWest, 0, 77, 0, 0},                    // a grid not there
    };
    for (const Case& c : cases) {
        r.nodeList.clear();
        EXPECT_EQ(r.SharedNode(match(c.gridA, uint16_t(c.linkA)), match(c.gridB, uint16_t(c.linkB))),
                  c.shared)
            << c.gridA << "/" << c.linkA << " " << c.gridB << "/" << c.linkB;
    }
    // A node reported is not reported again.
    r.nodeList.clear();
    EXPECT_EQ(r.SharedNode(match(kWest, 0), match(kEast, 0)), 2);
    EXPECT_EQ(r.SharedNode(match(kWest, 0), match(kEast, 0)), 0);

    // The operations over matches of damaged and missing grids: nothing, and nothing read astray.
    MatchArray a, b;
    for (uint32_t grid : {kBroken, kNoNodes, kWest, 77u}) {
        const MatchRecord m = match(grid, 0);
        a.Append(&m, 1);
    }
    const MatchRecord east = match(kEast, 0), broken = match(kBroken, 0);
    b.Append(&east, 1);
    b.Append(&broken, 1);
    r.nodeList.clear();
    r.IntersectStreets(a, b);
    EXPECT_EQ(r.matches.Count(), 1u) << "west meets east, nothing else";
    r.matches.SetCount(0);
    for (uint32_t i = 0; i < a.Count(); ++i)
        r.matches.Append(&a.At(i), 1);
    r.NameByCrossStreet();
    r.ListCrossStreets();
    EXPECT_EQ(r.matches.Count(), 0u) << "no link has a name";
}

// ---- the imported extracts ----

std::u16string Wide16(const std::string& text) {
    std::vector<char16_t> out(text.size() + 1);
    NarrowToWide(text.c_str(), -1, out.data(), int32_t(out.size()));
    return out.data();
}

struct Geocoded {
    int32_t count = 0;
    std::vector<std::string> addresses;
    StopRecord best;
};

Geocoded Geocode(const geotest::ImportedGeoSet& set, const char16_t* zip, const char16_t* city,
                 const char* street, uint8_t rankMode) {
    Geocoded out;
    const int32_t index = Geo_GetContextList()->Create(set.sources);
    int32_t confidence = 0;
    out.count = Geo_GeocodeAddress(index, zip, city, nullptr, nullptr, Wide16(street).c_str(), 0, &confidence,
                                   nullptr, nullptr, rankMode);
    for (int32_t i = 0; i < out.count; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        Geo_GetResultAt(index, i, &stop, false);
        out.addresses.push_back(Utf8(stop.Address));
    }
    ResetStopRecord(&out.best);
    if (out.count > 0) Geo_GetBestResultSnapped(index, &out.best);
    Geo_GetContextList()->Delete(index);
    return out;
}

bool Lists(const Geocoded& g, const std::string& text) {
    return std::any_of(g.addresses.begin(), g.addresses.end(),
                       [&](const std::string& a) { return a.find(text) != std::string::npos; });
}

TEST(ImportedCrossStreets, MonacoCrossingsNamesAndListing) {
    ASSERT_NE(Geo_GetContextList(), nullptr); // the module's settings first, as for the small maps
    const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet set;
    ASSERT_TRUE(set.Open(path));

    // Where the two meet (the node of OpenStreetMap's both ways).
    const Geocoded crossing =
        Geocode(set, u"98000", u"Monaco", "Boulevard des Moulins & Avenue de la Costa", 0);
    ASSERT_GE(crossing.count, 1);
    EXPECT_NE(crossing.addresses[0].find("Boulevard des Moulins & Avenue de la Costa"), std::string::npos)
        << crossing.addresses[0];
    EXPECT_LE(GeoDistance(crossing.best.Longitude, crossing.best.Latitude, 7425153, 43739716, kGeoUnitMetres),
              30.0);

    // The same street twice meets nothing, though streets of names near it meet it.
    EXPECT_EQ(Geocode(set, u"98000", u"Monaco", "Avenue de la Costa & Avenue de la Costa", 0).count, 0);

    // The street alone is one result, the first, whatever number of links it has (their naming by the
    // streets meeting them is the small town's test).
    const Geocoded street = Geocode(set, u"98000", u"Monaco", "Avenue de la Costa", 0);
    ASSERT_GE(street.count, 1);
    // (The other results are other streets whose names come near, most of them numbered.)
    const auto costa =
        std::count_if(street.addresses.begin(), street.addresses.end(),
                      [](const std::string& a) { return a.find("Avenue de la Costa") != std::string::npos; });
    EXPECT_EQ(costa, 1);
    // Named by a street crossing it, where the two meet: the street asked for without a number is a
    // place on it (its links have numbers).
    EXPECT_NE(street.addresses[0].find("Avenue de la Costa & "), std::string::npos) << street.addresses[0];

    // Listed: every street meeting it, the two of that node among them.
    const Geocoded listed = Geocode(set, u"98000", u"Monaco", "Avenue de la Costa", 1);
    EXPECT_TRUE(Lists(listed, "Avenue de la Costa & Boulevard des Moulins"));
    EXPECT_TRUE(Lists(listed, "Avenue de la Costa & Avenue Princesse Alice"));
}

TEST(ImportedCrossStreets, LiechtensteinCrossing) {
    ASSERT_NE(Geo_GetContextList(), nullptr);
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet set;
    ASSERT_TRUE(set.Open(path));
    const Geocoded crossing = Geocode(set, u"9494", u"Schaan", "Feldkircher Strasse & Bahnhofstrasse", 0);
    ASSERT_GE(crossing.count, 1);
    EXPECT_LE(GeoDistance(crossing.best.Longitude, crossing.best.Latitude, 9510132, 47167182, kGeoUnitMetres),
              30.0)
        << crossing.addresses[0];
}

} // namespace
