// House numbers, address texts, postal codes and the joining and splitting of number and street, over
// a small network written by the map-set writer and read back through the grid views.
#include "link/LinkAddress.h"

#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "grid/AdminLinkRangeRecord.h"
#include "grid/ShortLinkAddressRecord.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int32_t kX = 9500000;
constexpr int32_t kY = 47100000;
// Coordinates are in millionths of a degree, so one step is 0.001 degree, roughly 76 metres east
// to west at this latitude.
constexpr int32_t kStep = 1000;
constexpr uint8_t kLiechtenstein = 1;
constexpr uint8_t kMonaco = 2;

// The value is the index of the link and also of its from node, so the enumerators have to stay in
// the order of the AddLink calls in Network().
enum Declared : uint32_t {
    kEvenEmpty,   // side 1 empty, side 2 101..199
    kBothSides,   // 2..98 and 1..99
    kEvenOnly,    // 2..98 alone
    kOneGiven,    // side 1 given as 0 and 57
    kRoute95,     // "Rte 95" with route 95: the coder reads the name as prefix RTE with number 95
    kLong,        // numbers beyond 16 bits
    kNameless,    // no name, a postcode of its own
    kMonacoLink,  // 10 on "Avenue Princesse Grace" in Monaco
    kLinkCount
};

// Lays the links end to end from west to east: link i runs from node i to node i + 1, so
// neighbours in the enum share a node. The neighbour postcode test depends on this, and a
// reordering would change its answer.
RoadNetwork Network() {
    RoadNetwork n;
    // The loop includes kLinkCount because a chain of 8 links needs 9 nodes.
    for (int i = 0; i <= int(kLinkCount); ++i)
        n.AddNode(kX + i * kStep, kY);
    const uint16_t avenue = uint16_t(n.AddStreetType({"Av.", "Avenue", 0x01 | 0x08}));
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    RoadCountry li{kLiechtenstein, "Liechtenstein", "LIE", "LI", "LI", "LI", "EU", 438, 'R', true};
    // Makes Liechtenstein write the street before the number. Monaco keeps the default, which puts
    // the number first.
    li.addressOrder = 'A';
    n.regions.countries = {li, {kMonaco, "Monaco", "MCO", "MC", "MC", "MC", "EU", 492, 'R', true}};
    n.regions.states = {{kLiechtenstein, "Liechtenstein", "LI", kLiechtenstein}, {kMonaco, "Monaco", "MC", kMonaco}};
    // The address lists the two ends of side 1, the two ends of side 2 and then a postcode for
    // each side; 0 and "" mean not given. A null name leaves the link nameless.
    const auto link = [&](uint32_t i, const char* name, RoadLinkAddress address) {
        RoadLinkSpec s;
        s.from = i;
        s.to = i + 1;
        s.country = kLiechtenstein;
        s.jurisdiction = kLiechtenstein;
        if (name) s.names = {RoadName(name)};
        s.address = address;
        return s;
    };
    n.AddLink(link(kEvenEmpty, "Landstrasse", {0, 0, 101, 199, "9490", "9490"}));
    n.AddLink(link(kBothSides, "Kirchstrasse", {2, 98, 1, 99, "9494", "9495"}));
    n.AddLink(link(kEvenOnly, "Bahnhofstrasse", {2, 98, 0, 0, "", ""}));
    n.AddLink(link(kOneGiven, "Zollstrasse", {0, 57, 0, 0, "", ""}));
    RoadLinkSpec route = link(kRoute95, "Rte 95", {});
    route.routeNumbers = {RoadRouteNumber::FromText("95"), RoadRouteNumber::FromText("A7")};
    n.AddLink(route);
    n.AddLink(link(kLong, "Grosse Strasse", {70001, 70099, 0, 0, "", ""}));
    n.AddLink(link(kNameless, nullptr, {0, 0, 0, 0, "9497", ""}));
    RoadLinkSpec monaco = link(kMonacoLink, "Princesse Grace", {10, 10, 0, 0, "98000", ""});
    // The street type is kept apart from the name, so the text read back starts with "Avenue"
    // although the name does not contain it.
    monaco.names[0].streetType = avenue;
    monaco.country = kMonaco;
    monaco.jurisdiction = kMonaco;
    n.AddLink(monaco);
    // Area 7 comes before area 3 here, so the ascending order the last test expects has to come
    // from the writer. kOneGiven belongs to both areas.
    n.adminAreas = {{7, "Schaan", 8, {kBothSides, kEvenOnly, kOneGiven}}, {3, "Vaduz", 8, {kEvenEmpty, kOneGiven}}};
    return n;
}

class LinkAddressTest : public ::testing::Test {
protected:
    // Runs before each test, so each gets a freshly built and installed set. The sources are
    // pointed at the members last; a failed build or install ends the setup before that, and the
    // test body is not run.
    void SetUp() override {
        m_network = Network();
        ASSERT_EQ(BuildMapSetGrids(m_network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_tables.Load(region::RegionSettings::FromConfigStore());
        m_language.StartUp();
        m_lists = std::make_unique<LinkListCache>(&m_set.Registry());
        m_names.lists = m_lists.get();
        m_names.language = &m_language;
        m_names.tables = &m_tables;
        m_grids.indexes = &m_set.Indexes();
        m_grids.manager = &m_set.Manager();
        m_grids.tables = &m_tables;
    }
    // Turns a declared link into its grid and its row there. Tests have to go through this because
    // the writer assigns the row. Exactly one piece is expected, as callers see just the first.
    std::pair<GridRef, int32_t> Link(uint32_t declared) {
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, declared);
        EXPECT_EQ(pieces.size(), 1u);
        return {m_set.Grid(pieces[0].gridId), pieces[0].link};
    }
    std::string Address(uint32_t declared, int32_t position, bool range = false, bool routes = false) {
        auto [grid, row] = Link(declared);
        char out[128];
        Link_GetAddressText(out, sizeof out, grid, row, position, range, routes, nullptr, m_names);
        return out;
    }

    RoadNetwork m_network;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    region::RegionTables m_tables;
    Language m_language{nullptr};
    std::unique_ptr<LinkListCache> m_lists;
    StreetNameSources m_names;
    NearestLinkSources m_grids;
};

TEST_F(LinkAddressTest, SpansSidesAndInterpolatedNumbers) {
    // kBothSides merges its sides, 2..98 and 1..99, into 1..99. In kOneGiven the missing end
    // beside 57 is read as 1.
    struct {
        Declared link;
        uint32_t lowest, highest;
        bool ascending;
    } spans[] = {{kEvenEmpty, 101, 199, true}, {kBothSides, 1, 99, true}, {kOneGiven, 1, 57, true},
                 {kLong, 70001, 70099, true}};
    for (auto& s : spans) {
        auto [grid, row] = Link(s.link);
        uint32_t lo = 0, hi = 0;
        bool up = false;
        EXPECT_TRUE(Link_GetAddressSpan(grid, row, &lo, &hi, &up)) << s.link;
        EXPECT_EQ(lo, s.lowest) << s.link;
        EXPECT_EQ(hi, s.highest) << s.link;
        EXPECT_EQ(up, s.ascending) << s.link;
    }
    auto [empty, emptyRow] = Link(kEvenEmpty);
    // Runs through both parities: even numbers belong to the empty side 1 and answer 1, odd ones
    // to side 2 and answer -1. 100 lies below 101..199 and still gets 1, so the range does not
    // decide here.
    for (int32_t number = 100; number < 110; ++number)
        EXPECT_EQ(Link_GetAddressSide(number, empty, emptyRow, false), number % 2 == 0 ? 1 : -1) << number;
    auto [both, bothRow] = Link(kBothSides);
    EXPECT_EQ(Link_GetAddressSide(3, both, bothRow, false), -1) << "side 1 is even: side 2 is not looked at";
    EXPECT_EQ(Link_GetAddressSide(4, both, bothRow, true), 0);
    // Halfway through 1..99 is 1 + 98 / 2 = 50, which moves to 49 to stay odd.
    EXPECT_EQ(Address(kBothSides, 5000), "Kirchstrasse 49") << "50 has the wrong parity";
    // A quarter of the way through 2..98 is 2 + 96 / 4 = 26, already even.
    EXPECT_EQ(Address(kEvenOnly, 2500), "Bahnhofstrasse 26");
    EXPECT_EQ(Address(kEvenOnly, 0, true), "Bahnhofstrasse 2-98");
    EXPECT_EQ(Address(kLong, 10000), "Grosse Strasse 70099") << "read from Long Link Address";
    auto [longGrid, longRow] = Link(kLong);
    // The short row holds 0, so the 70099 above cannot have come from it. A number cut to 16 bits
    // would show up here as 70001 - 65536 = 4465.
    EXPECT_EQ(ShortLinkAddressView(longGrid).Get(longRow).ranges[0], 0);
    int32_t number = 0;
    char out[64];
    Link_GetAddressText(out, sizeof out, both, bothRow, 5000, false, false, &number, m_names);
    EXPECT_EQ(number, 49);
    EXPECT_STREQ(out, "Kirchstrasse") << "the number goes to the output instead";
    EXPECT_EQ(Address(kNameless, 5000), "");
}

TEST_F(LinkAddressTest, TheCountryOrdersNumberAndStreet) {
    EXPECT_EQ(Address(kMonacoLink, 5000), "10 Avenue Princesse Grace");
    EXPECT_EQ(Address(kEvenEmpty, 0), "Landstrasse 101") << "side 2 runs upwards from the start";
    // Country 0 puts the number first, as Monaco does. If either part is empty, the other stands
    // alone without a stray space.
    struct {
        const char* number;
        const char* street;
        int32_t country;
        const char* text;
    } cases[] = {{"16", "Bahnhofstrasse", kLiechtenstein, "Bahnhofstrasse 16"},
                 {"16", "Rue Grimaldi", kMonaco, "16 Rue Grimaldi"},
                 {"16", "Nowhere", 0, "16 Nowhere"},
                 {"", "Rue Grimaldi", kMonaco, "Rue Grimaldi"},
                 {"16", "", kLiechtenstein, "16"}};
    for (auto& c : cases)
        EXPECT_STREQ(Address_Compose(c.number, c.street, c.country, &m_tables).GetBuffer(), c.text) << c.text;
}

TEST_F(LinkAddressTest, SplittingTheHouseNumberOffTheStreet) {
    // A text without a usable number answers 0 and comes back whole as the street. Digits alone
    // count as the number and stay as the street too, and blanks alone leave an empty street.
    struct {
        const char* text;
        int32_t country;
        uint32_t number;
        const char* street;
    } cases[] = {
        {"Bahnhofstrasse 12", kLiechtenstein, 12, "Bahnhofstrasse"},
        {"12 Rue Grimaldi", kMonaco, 12, "Rue Grimaldi"},
        {"Bahnhofstrasse", kLiechtenstein, 0, "Bahnhofstrasse"},
        {"Rue Grimaldi", kMonaco, 0, "Rue Grimaldi"},
        {"1234", kLiechtenstein, 1234, "1234"},
        {"Weg 99999999999", kLiechtenstein, 0, "Weg 99999999999"}, // more than an int holds: no number
        {"  ", kMonaco, 0, ""},
    };
    for (auto& c : cases) {
        char street[64];
        EXPECT_EQ(Address_SplitHouseNumber(c.text, street, sizeof street, c.country, &m_tables), c.number) << c.text;
        EXPECT_STREQ(street, c.street) << c.text;
    }
    char16_t wide[64];
    // The size counts characters, not bytes, so 64 matches the wide array.
    EXPECT_EQ(Address_SplitHouseNumberW(u"12 Rue Grimaldi", wide, 64, kMonaco, &m_tables), 12u);
    EXPECT_EQ(std::u16string(wide), u"Rue Grimaldi");
}

TEST_F(LinkAddressTest, RouteNumbersAreNotRepeatedFromTheName) {
    // A named object, so it lives until the test ends; a temporary would be gone before the first
    // query.
    linktest::LinkModuleOnRegistry linkModule(m_set.Registry());
    // The link has the routes 95 and A7. 95 is already in the name, so only A7 is added in
    // parentheses.
    EXPECT_EQ(Address(kRoute95, 5000, false, true), "Rte 95 (A7)");
    auto [grid, row] = Link(kRoute95);
    char out[64];
    EXPECT_EQ(Link_GetNameOrRoute(grid, row, out, sizeof out, true, true, true, m_names), 1);
    EXPECT_STREQ(out, "Rte 95");
}

TEST_F(LinkAddressTest, PostalCodesOwnNeighboursAndNearest) {
    auto [grid, row] = Link(kBothSides);
    char code[11];
    Link_GetPostalCode(grid, row, code, sizeof code, 0, m_grids);
    EXPECT_STREQ(code, "9494") << "the first side's";
    // The buffer still holds 9494 from the call before, so the empty text shows that the call
    // clears it when nothing matches.
    Link_GetPostalCode(grid, row, code, sizeof code, kMonaco, m_grids);
    EXPECT_STREQ(code, "") << "filtered out for another country, and so are the neighbours'";
    auto [even, evenRow] = Link(kEvenOnly);
    // kEvenOnly has no postcode. It shares node 2 with kBothSides, whose first side gives 9494;
    // its other neighbour, kOneGiven, has none either.
    Link_GetPostalCode(even, evenRow, code, sizeof code, 0, m_grids);
    EXPECT_STREQ(code, "9494") << "a neighbour's at its node";
    auto [nameless, namelessRow] = Link(kNameless);
    Link_GetPostalCode(nameless, namelessRow, code, sizeof code, 0, m_grids);
    EXPECT_STREQ(code, "9497") << "nameless: the nearest search, which meets the link itself first";
    const LinkJurisdictionRecord j = LinkJurisdictionView(grid).Get(row);
    EXPECT_EQ(j.country, kLiechtenstein);
    // The record stores a row for each side's postcode, and 9494 and 9495 need different rows.
    EXPECT_NE(j.postalCodeRow1, j.postalCodeRow2);
}

TEST_F(LinkAddressTest, AdminLinkRangesAreRunsByArea) {
    auto [grid, row] = Link(kBothSides);
    const AdminLinkRangeView ranges(grid);
    std::vector<std::tuple<uint32_t, uint16_t, uint16_t>> rows;
    for (int32_t i = 0; i <= ranges.MaxIndex(); ++i) {
        const AdminLinkRangeRecord r = ranges.Get(i);
        rows.emplace_back(r.areaId, r.firstLink, r.linkCount);
    }
    // With no rows the order check below would run zero times and pass.
    ASSERT_FALSE(rows.empty());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(std::get<0>(rows[i - 1]), std::get<0>(rows[i])) << "ascending by area";
    auto covered = [&](uint32_t area, Declared link) {
        // Drops the grid and keeps the row, so the answer means something only for links in the
        // same grid as kBothSides, whose ranges were read.
        const int32_t r = Link(link).second;
        for (auto [a, first, count] : rows)
            if (a == area && r >= first && r < first + count) return true;
        return false;
    };
    EXPECT_TRUE(covered(7, kBothSides));
    EXPECT_TRUE(covered(7, kOneGiven));
    EXPECT_TRUE(covered(3, kOneGiven)) << "a link of two areas in a row of each";
    // kBothSides is declared between the two links of area 3, so one run stretched from the first
    // to the last of them would wrongly take it in.
    EXPECT_FALSE(covered(3, kBothSides));
}

} // namespace
