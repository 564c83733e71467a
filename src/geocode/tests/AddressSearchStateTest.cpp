// Whole addresses resolved through the type-ahead lists: the address line's clean-up and split, the
// house-number order of countries, the place and street steps over Testburg (a town written by the
// map-set writer, with a namesake in another state and a postcode it shares), the street detail
// records' rules the lookup relies on, and addresses of the Liechtenstein extract.
#include "geocode/address/AddressSearchState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoModule.h"
#include "geocode/address/StreetDetail.h"
#include "geocode/tests/AddressTown.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/StreetTown.h"
#include "region/tests/RegionTestFiles.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Utf8;
using streettown::Deg;
using streettown::kUsa;
using streettown::kWashington;

// Checks address resolution from the raw line up to the filled stop record. The static text
// helpers are tested alone, and the house-number order is tested over region tables built in
// place. The fixture writes the town's map set once for the suite, installs it afresh for each
// test and sends its texts through Resolve, which returns flags and fills the shared stop. Cached
// street searches are dropped before a state is made and after it is gone, so no test starts from
// another's results. The detail-record tests work on hand-filled records and need no map, while
// the last test needs an extract and is skipped without one.
CNarrowString N(const char* text) {
    CNarrowString s;
    s.Assign(text);
    return s;
}

TEST(AddressLineText, CleanUpAndSplit) {
    // Leading blanks go, a run of commas becomes one and the blank before a comma is dropped, but
    // the blank after it stays.
    EXPECT_EQ(AddressSearchState::NormaliseCommas("  a,,b , c"), "a,b, c");
    EXPECT_EQ(AddressSearchState::NormaliseCommas(",, ,"), "");
    // The typed comma gives way and the line break becomes the comma. Were the breaks converted
    // first, the two could no longer be told apart.
    EXPECT_EQ(AddressSearchState::NormaliseStreetLine("Main St, 12\r\nSchaan"), "Main St 12, Schaan");
    EXPECT_EQ(AddressSearchState::NormaliseStreetLine("\r\nMain St\r\n"), "Main St");
    EXPECT_EQ(AddressSearchState::NormaliseStreetLine(std::string(10000, 'a')).size(), 63u);
    // Cut on a whole character: 31 two-byte letters and a third byte that would split the 32nd.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "\xC3\xBC";
    // 1 + 31 × 2 = 63 bytes fills the limit exactly. Without the "x", 31 letters take 62 and the
    // next would need bytes 63 and 64, so the text stops one byte short.
    EXPECT_EQ(AddressSearchState::NormaliseStreetLine("x" + umlauts).size(), 63u);
    EXPECT_EQ(AddressSearchState::NormaliseStreetLine(umlauts).size(), 62u);

    struct Case {
        const char* line;
        bool after;
        uint32_t number;
        const char* street;
    };
    // A number is looked for only at the end that the flag names, so "Main St 12" read
    // number-first gives 0 and keeps the whole line. A fraction after the number is dropped, but
    // "1/" is no fraction and its slash stays as the street. In "Main 12 34" the 12 is taken and
    // the 34 ends up in neither part. Numbers too long for 32 bits stop at 4294967295 instead of
    // wrapping.
    const Case cases[] = {
        {"12 Main St", false, 12, "Main St"},
        {"Main St 12", true, 12, "Main St"},
        {"Main St 12", false, 0, "Main St 12"},
        {"12 1/2 Main St", false, 12, "Main St"},
        {"12", false, 12, ""},
        {"12", true, 12, ""},
        {"  7  Oak", false, 7, "Oak"},
        {"1/", false, 1, "/"},
        {"", true, 0, ""},
        {"", false, 0, ""},
        {"Main 12 34", true, 12, "Main"},
        {"999999999999999999999999999999 Main", false, 4294967295u, "Main"},
        {"Main 999999999999999999999999999999", true, 4294967295u, "Main"},
    };
    for (const Case& c : cases) {
        // Seeded so that a case expecting an empty street fails if the split leaves the output
        // untouched.
        std::string street = "unchanged";
        EXPECT_EQ(AddressSearchState::SplitHouseNumber(c.line, &street, c.after), c.number) << c.line;
        EXPECT_EQ(street, c.street) << c.line;
    }
    std::string street;
    AddressSearchState::SplitHouseNumber("1 " + std::string(300, 'b'), &street, false);
    EXPECT_EQ(street.size(), 127u);
}

TEST(AddressLineText, NumberAfterStreetByCountry) {
    using regiontest::CountryLine;
    using regiontest::RegionLine;
    // The state's lists hold the utility module: it stays up after them for the later tests.
    testsupport::KeepUtilityModuleUp();
    // The same five countries are asked about twice, with only the current region changed. With
    // Europe current, the 'A' countries answer 1, France with its blank mark answers 0, and an
    // unknown or empty country answers 1. With North America current every case answers 0, even
    // LI.
    for (bool europe : {true, false}) {
        region::RegionTables tables;
        const std::string regions = RegionLine("Europe", "EU", 3, 1, europe ? 1 : 0) +
                                    RegionLine("North America", "NA", 4, 1, europe ? 0 : 1);
        tables.AddRegionData(regions.data(), regions.size());
        const std::string countries =
            CountryLine("Liechtenstein", "LIE", 438, "FL", 122, "FL", "EU", 'R', 1, true, "LI", 'A', true) +
            CountryLine("Switzerland", "CHE", 756, "CH", 45, "CH", "EU", 'R', 1, true, "CH", 'A', true) +
            CountryLine("Austria", "AUT", 40, "A", 14, "A", "EU", 'R', 1, true, "AT", 'A', true) +
            CountryLine("France", "FRA", 250, "F", 73, "F", "EU", 'R', 1, true, "FR", ' ', true) +
            CountryLine("United States", "USA", 840, "USA", 224, "USA", "NA", 'R', 1, true, "US", ' ', false);
        tables.AddCountryData(countries.data(), countries.size());
        // The cases pass two-letter codes, so the tables must abbreviate countries that way:
        // Liechtenstein is also LIE and FL in its line.
        tables.abbrevForm = region::kFormIso2;
        tables.ComputeMembers();
        tables.SetCurrentRegion(europe ? 3 : 4);
        GeoPlaceSources sources;
        // No other source is set, so the answer has to come from the region tables alone.
        sources.links.tables = &tables;
        // Declared before the state that is given their addresses, so they are destroyed after it.
        CResultList a(CResultList::kSilent), b(CResultList::kSilent), c(CResultList::kSilent);
        AddressSearchState state(&a, &b, &c, sources);
        const std::pair<const char*, int32_t> cases[] = {{"LI", 1}, {"CH", 1}, {"AT", 1},
                                                         {"FR", 0}, {"XX", 1}, {"", 1}};
        for (auto [text, expected] : cases)
            EXPECT_EQ(state.NumberAfterStreet(N(text)), europe ? expected : 0)
                << text << (europe ? " EU" : " NA");
    }
}

class AddressSearchStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::KeepUtilityModuleUp();
        s_world = new addresstown::World;
        s_build = new MapSetBuild;
        // The grids are only read by the tests that follow. Each test installs them itself, so an
        // installation never carries over.
        ASSERT_EQ(BuildMapSetGrids(s_world->town.network, streettown::GeoBuildOptions(), s_build),
                  MapSetBuildResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_build;
        delete s_world;
    }
    void SetUp() override {
        ASSERT_TRUE(m_installed.Install(*s_build));
        ConfigStore* store = GetConfigStore();
        // The settings store outlives a test, so the values these tests depend on are written each
        // time, before the state is created.
        store->SetInt("user\\User Settings", "MaxTypeAhead", 50);
        store->SetInt("user\\Geocoding", "MidStringGeocoding", 0);
        store->SetInt("user\\Geocoding", "UseCityLink", 1);
        StreetSearchJob::DropCached();
        m_state = std::make_unique<AddressSearchState>(nullptr, nullptr, nullptr, m_installed.sources);
    }
    void TearDown() override {
        // The state goes first, then the cached searches, and the installed map set last, when the
        // fixture's members are destroyed.
        m_state.reset();
        StreetSearchJob::DropCached();
    }

    uint32_t Resolve(const char* line, const char* city, const char* state = "", const char* county = "",
                     const char* postcode = "") {
        // Emptied on each call, so the checks after it see only what this call wrote and nothing
        // left from an earlier address.
        ResetStopRecord(&m_stop);
        return m_state->Resolve(N(line), N(city), N(state), N(county), N(postcode), &m_stop);
    }

    static inline addresstown::World* s_world = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    // Must stay above m_state: members are destroyed in reverse order, and the state works on
    // these sources.
    streettown::InstalledSources m_installed;
    std::unique_ptr<AddressSearchState> m_state;
    StopRecord m_stop{};
};

TEST_F(AddressSearchStateTest, APostcodeOfTwoCitiesGivesTheNamedOneElseTheFirst) {
    StopRecord stop;
    ResetStopRecord(&stop);
    ASSERT_TRUE(m_state->ResolvePostcode(&stop, N("98101"), N("Sharon")));
    EXPECT_EQ(Utf8(stop.City), "Sharon");
    // The stop still holds Sharon from the call before, so the type check also shows that a new
    // hit overwrites it.
    ASSERT_TRUE(m_state->ResolvePostcode(&stop, N("98101"), N("Nowhere")));
    EXPECT_EQ(stop.Type, PlaceList::kPostcodePointType) << "no city of that name: the first, the point";
    ASSERT_TRUE(m_state->ResolvePostcode(&stop, N("98101"), N("")));
    EXPECT_EQ(stop.Type, PlaceList::kPostcodePointType);
    EXPECT_FALSE(m_state->ResolvePostcode(&stop, N("9810"), N(""))) << "the whole postcode only";
    EXPECT_FALSE(m_state->ResolvePostcode(&stop, N(""), N("")));
}

TEST_F(AddressSearchStateTest, ACityInTwoStatesNeedsTheStateOrACounty) {
    // One Testburg is in King county, Washington, the other in Multnomah, Oregon. The name alone
    // fits both, and the search gives 0 instead of picking one.
    EXPECT_EQ(Resolve("", "Testburg"), 0u);
    EXPECT_EQ(Resolve("", "Testburg", "OR"), AddressSearch::kPlaceFound);
    EXPECT_EQ(Utf8(m_stop.State), "OR");
    EXPECT_EQ(Resolve("", "Testburg", "", "King"), AddressSearch::kPlaceFound);
    EXPECT_EQ(Utf8(m_stop.State), "WA");
    // Lane is the county of neither Testburg. A county that fits nothing rejects the place; it is
    // not ignored.
    EXPECT_EQ(Resolve("", "Testburg", "", "Lane"), 0u);
    EXPECT_EQ(Resolve("", "Nowhere"), 0u);
    EXPECT_EQ(Resolve("Main St", ""), 0u) << "no place, no street";
}

TEST_F(AddressSearchStateTest, TheStreetStepReadsTheNumberWhereTheCountryWritesIt) {
    struct Case {
        const char* line;
        uint32_t flags;
        uint32_t number; // the house number the stop's address line starts with, 0 none
    };
    // A house number the street lacks still gives the street: 50 and 123 both come back as 9,
    // flagged approximate. A street that isn't found, or a line of nothing but commas and blanks,
    // falls back to the place.
    const Case cases[] = {
        {"Main St", AddressSearch::kStreetAndNumber, 0},
        {"5 Main St", AddressSearch::kStreetAndNumber, 5},
        // Numbers follow no street here: the first attempt searches "Main 3" as the street.
        {"Main 3", AddressSearch::kStreetAndNumber, 3},
        {"50 Main St", AddressSearch::kNumberApproximate | AddressSearch::kPlaceFound, 9},
        {"Main 123", AddressSearch::kNumberApproximate | AddressSearch::kPlaceFound, 9},
        {"No Such Street", AddressSearch::kPlaceFound, 0},
        {" , ,", AddressSearch::kPlaceFound, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolve(c.line, "Testburg", "WA"), c.flags) << c.line;
        // With the low four bits clear only the place was found, so there is no street address to
        // check.
        if ((c.flags & 0x0F) == 0) continue;
        EXPECT_NE(m_stop.Link[0], -1) << c.line;
        const std::string address = Utf8(m_stop.Address);
        EXPECT_NE(address.find("Main"), std::string::npos) << c.line << ": " << address;
        // strtoul stops at the first character that is no digit, so "5 Main St" reads as 5. Cases
        // with 0 skip this check.
        if (c.number) EXPECT_EQ(std::strtoul(address.c_str(), nullptr, 10), c.number) << address;
        ASSERT_NE(m_state->currentStreetItem, nullptr);
    }
    // Through the postcode: 0x08 joins.
    EXPECT_EQ(Resolve("5 Main St", "Testburg", "", "", "98101"),
              AddressSearch::kStreetAndNumber | AddressSearch::kPlaceFromPostcode);
}

TEST_F(AddressSearchStateTest, AnUnattachedPlaceIsSnappedAndKeepsItsPostcode) {
    // Otherton's point lies 0.0001 degrees, about 11 metres, north of Quiet Lane's first node. The
    // lane has no postcode, so 98102 can only come from the place itself.
    EXPECT_EQ(Resolve("", "Otherton"), AddressSearch::kPlaceFound);
    EXPECT_NE(m_stop.Link[0], -1);
    EXPECT_EQ(Utf8(m_stop.Zip), "98102");
    EXPECT_EQ(Utf8(m_stop.City), "Otherton");
}

TEST_F(AddressSearchStateTest, BadTextsGiveNothingOrAPlace) {
    const std::string huge(10000, '7');
    // Over-long digits, bare separators and bytes that are not UTF-8 may cost the street but never
    // the place, since the city and state are good. Further flags are allowed beside the place's.
    for (const std::string& line : {huge, std::string("\r\n"), std::string("1/"), std::string(",,,,"),
                                    std::string("\xFF\xFE Main"), std::string(30, '9')}) {
        const uint32_t flags = Resolve(line.c_str(), "Testburg", "WA");
        EXPECT_TRUE(flags == AddressSearch::kPlaceFound || (flags & AddressSearch::kPlaceFound))
            << line.size();
        // With the same text as city, state, county and postcode too, there is no place to fall
        // back on.
        EXPECT_EQ(Resolve(line.c_str(), line.c_str(), line.c_str(), line.c_str(), line.c_str()), 0u);
    }
}

// The street detail records the house-number lookup relies on (the landed StreetLinkRecord and its
// rules), where StreetDetailTest does not state them.
TEST(StreetDetailRecords, ClassesNearestNumbersAndPostcodes) {
    StreetLinkRecord r;
    // Even numbers 2-10 on the left, odd 1-9 on the right. So 7 matches on side 2 (right), 8 on
    // side 1 (left), and 12 lies past both, giving class 4 and no side.
    r.leftLowest = 2, r.leftHighest = 10, r.rightLowest = 1, r.rightHighest = 9;
    r.lowest = 1, r.highest = 10;
    struct Case {
        uint32_t number;
        uint32_t cls;
        uint32_t side;
    };
    for (const Case& c : {Case{7, 1, 2}, Case{8, 1, 1}, Case{12, 4, 0}}) {
        // Starts at a value no side has, so the 0 expected for 12 must really have been written.
        uint32_t side = 99;
        EXPECT_EQ(HouseNumberMatch(c.number, r, &side), c.cls) << c.number;
        EXPECT_EQ(side, c.side) << c.number;
    }
    r.rightLowest = 3, r.rightHighest = 9, r.lowest = 2;
    uint32_t side = 0;
    EXPECT_EQ(HouseNumberMatch(6, r, &side), 1u);
    EXPECT_EQ(side, 1u) << "the right range holds 6 with the other parity";

    StreetLinkRecord gap;
    gap.leftLowest = 2, gap.leftHighest = 10, gap.rightLowest = 20, gap.rightHighest = 30;
    gap.lowest = 2, gap.highest = 30;
    StreetDetailRow row;
    row.record = &gap;
    row.flags = StreetDetailFlags::kWrongParity;
    row.lowest = 2, row.highest = 30;
    // Numbers 11 to 19 belong to neither side. 14 is 4 from 10 and 6 from 20, so it becomes 10; 15
    // is 5 from both, and the tie goes to the higher number.
    EXPECT_EQ(ClampHouseNumber(row, 14), 10u);
    EXPECT_EQ(ClampHouseNumber(row, 15), 20u);
    // A row marked exact keeps the number asked for, even though 12 lies in the gap.
    row.flags = StreetDetailFlags::kExact;
    EXPECT_EQ(ClampHouseNumber(row, 12), 12u);

    StreetLinkRecord codes;
    std::strcpy(codes.leftPostcode, "02139");
    std::strcpy(codes.rightPostcode, "02138");
    StreetDetailRow side0;
    side0.record = &codes;
    // A row with its default fields takes the right postcode first and turns to the left one only
    // when the right is empty.
    EXPECT_STREQ(side0.SidePostcode(), "02138");
    codes.rightPostcode[0] = 0;
    EXPECT_STREQ(side0.SidePostcode(), "02139");
}

// Rows of equal first numbers compare equal both ways (no order answers "after" for both), so any
// start order sorts into the same sequence of keys.
TEST(StreetDetailRecords, RowsSortTheSameFromAnyStartOrder) {
    // A fixed seed, so the same rows are drawn on each run and a failure can be repeated.
    std::mt19937 random(7);
    // Must not grow once the rows are made: they point into this vector.
    std::vector<StreetLinkRecord> records(20);
    for (size_t i = 0; i < records.size(); ++i) {
        // Three postcodes, two states and two place texts give 12 combinations for 20 records, so
        // some records are sure to be alike and ties get tested.
        std::snprintf(records[i].leftPostcode, sizeof records[i].leftPostcode, "%05u",
                      unsigned(random() % 3));
        std::snprintf(records[i].state, sizeof records[i].state, "%c", char('A' + random() % 2));
        records[i].placeText = random() % 2 ? "Alpha" : "Beta";
    }
    std::vector<StreetDetailRow> rows(200);
    const uint16_t flags[] = {StreetDetailFlags::kExact, StreetDetailFlags::kWrongParity,
                              StreetDetailFlags::kNearest, StreetDetailFlags::kArea,
                              StreetDetailFlags::kInPlace | StreetDetailFlags::kNearest};
    for (StreetDetailRow& row : rows) {
        row.record = &records[random() % records.size()];
        row.flags = flags[random() % 5];
        // Zero stands for a row without numbers, and its highest is then zero too. Otherwise the
        // range spans 8, such as 2-10.
        row.lowest = random() % 4 == 0 ? 0 : 2 * (random() % 5);
        row.highest = row.lowest ? row.lowest + 8 : 0;
    }
    // Each row also meets itself here, which only a result of 0 can pass.
    for (const StreetDetailRow& a : rows)
        for (const StreetDetailRow& b : rows)
            ASSERT_EQ(CompareDetailRow(a, b), -CompareDetailRow(b, a));
    // Takes a copy, so the caller's order stays. A row tied with the one before it gives "=", any
    // other its position: groups of two and one give "0", "=", "2". Tied rows keep their starting
    // order under a stable sort, so the rows themselves could differ between runs while this
    // pattern may not.
    auto sortedKeys = [](std::vector<StreetDetailRow> v) {
        std::stable_sort(v.begin(), v.end(), [](const StreetDetailRow& a, const StreetDetailRow& b) {
            return CompareDetailRow(a, b) < 0;
        });
        std::vector<std::string> keys;
        for (size_t i = 0; i < v.size(); ++i)
            keys.push_back(i > 0 && CompareDetailRow(v[i - 1], v[i]) == 0 ? "=" : std::to_string(i));
        return keys;
    };
    const auto first = sortedKeys(rows);
    for (int k = 0; k < 5; ++k) {
        std::shuffle(rows.begin(), rows.end(), random);
        EXPECT_EQ(sortedKeys(rows), first);
    }
}

TEST(AddressSearchImported, LiechtensteinAddressesResolve) {
    // Called before the settings are written below, so that the module has already started with
    // its own.
    ASSERT_NE(Geo_GetContextList(), nullptr);
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet set;
    ASSERT_TRUE(set.Open(path));
    GetConfigStore()->SetInt("user\\User Settings", "MaxTypeAhead", 50);
    StreetSearchJob::DropCached();
    {
        // Lives in an inner block so that it is gone before the cached searches are dropped and
        // the imported set closes.
        AddressSearchState state(nullptr, nullptr, nullptr, set.sources);
        struct Case {
            const char* line;
            const char* city;
            const char* postcode;
            uint32_t flags;
            double lat, lon;
        };
        // 0x19 is 0x11 with 0x08 added, the bit for a place found through its postcode; the Vaduz
        // address gives no postcode and expects 0x11.
        const Case cases[] = {{"Feldkircher Strasse 13", "Schaan", "9494", 0x19, 47.1680, 9.5109},
                              {"Landstrasse 117", "Vaduz", "", 0x11, 47.1549, 9.5103}};
        for (const Case& c : cases) {
            StopRecord stop;
            const uint32_t flags = state.Resolve(N(c.line), N(c.city), N(""), N(""), N(c.postcode), &stop);
            // Only the expected bits are compared, so further flags do not fail the case.
            EXPECT_EQ(flags & c.flags, c.flags) << c.line << " 0x" << std::hex << flags;
            // Stops hold millionths of a degree: 9.5109 becomes 9510900. Rounding matters, as
            // truncation could lose one when the product falls just below the whole number.
            const int32_t x = int32_t(std::lround(c.lon * 1e6)), y = int32_t(std::lround(c.lat * 1e6));
            EXPECT_LE(GeoDistance(stop.Longitude, stop.Latitude, x, y, kGeoUnitMetres), 150.0)
                << c.line << " at " << stop.Latitude << "," << stop.Longitude;
        }
    }
    StreetSearchJob::DropCached();
}

} // namespace
