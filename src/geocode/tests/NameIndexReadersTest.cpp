// The name-index readers over city files written by the map-set writer, over hand-written records for
// the awkward cases, and over the imported extracts.
#include "geocode/NameIndexReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "geocode/GeoModule.h"
#include "geocode/SearchAreas.h"
#include "geocode/tests/GeoTestText.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;

// Joins the fixture's rows: the places, both states and the country row carry this number, so a
// place's state can be traced to its country.
constexpr uint8_t kCountry = 1;

// Builds a place with one name. Its zone is -300 minutes, five hours west of UTC; the look-ups
// report hours with the opposite sign, so -300 is read back as 5.0. `areas` keeps the caller's
// order, and that order matters: the city area look-up gives the first one only.
RoadPlace Place(const char* name, GeoPoint point, std::vector<std::string> postcodes, uint16_t state,
                std::vector<uint32_t> areas = {}) {
    RoadPlace p;
    p.names = {RoadName(name, 2)};
    p.point = point;
    p.postcodes = std::move(postcodes);
    p.country = kCountry;
    p.state = state;
    p.areas = std::move(areas);
    p.timeZoneMinutes = -300;
    return p;
}

// Three cities of one postcode in two states, a city whose name is a prefix of another's, a name longer
// than 31 characters, two areas.
RoadNetwork Network() {
    // Two short links about a tenth of a degree apart, 0-1 and 2-3. Area 4 holds link 0 and area 9
    // holds link 1, so the two areas lead to different grid cells.
    RoadNetwork n;
    n.AddNode(Deg(9.50, 47.10));
    n.AddNode(Deg(9.51, 47.10));
    n.AddNode(Deg(9.60, 47.20));
    n.AddNode(Deg(9.61, 47.20));
    RoadLinkSpec l;
    l.from = 0, l.to = 1;
    n.AddLink(l);
    l.from = 2, l.to = 3;
    n.AddLink(l);
    n.adminAreas = {{4, "Alpha", 8, {0}}, {9, "Beta", 8, {1}}};
    // Postcode 12345 belongs to one city of state 1 and two of state 2, so a look-up in state 1
    // has one answer and in state 2 needs a name to decide. Capital lists area 9 before 4;
    // swapping them changes which area is found for it. "55 555" keeps its blank to test matching
    // that skips blanks.
    n.places = {Place("Springfield", Deg(9.505, 47.101), {"12345"}, 1, {4}),
                Place("Shelbyville", Deg(9.506, 47.102), {"12345"}, 2, {9}),
                Place("Capital", Deg(9.605, 47.201), {"12345"}, 2, {9, 4}),
                Place("Springfieldton", Deg(9.507, 47.103), {"99999"}, 1),
                Place("Abcdefghijklmnopqrstuvwxyzabcdefgh", Deg(9.508, 47.104), {"55 555"}, 1, {9})};
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    n.regions.countries = {{kCountry, "Testland", "TST", "TS", "TS", "TS", "EU", 999, 'R', true}};
    n.regions.states = {{1, "One", "ONE", kCountry}, {2, "Two", "TWO", kCountry}};
    return n;
}

class NameIndexReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapSetBuildOptions options;
        // The writer gets the geocode module's own two settings, so the files are written under
        // the same cleaning rules that the module reports.
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        // A fatal failure here or in the install below ends SetUp, and GoogleTest then skips the
        // test body, so no test reads a half-installed set.
        ASSERT_EQ(BuildMapSetGrids(Network(), options, &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
    }
    // Replaces an installed city file by hand-written bytes (before its first read).
    void Put(const char* folder, const char* name, const std::string& bytes) {
        // Binary mode keeps the bytes exactly as given, and truncation removes the tail of a
        // longer installed file. The temporary stream closes at the end of the statement, so the
        // bytes are written out before a reader opens the file.
        std::ofstream(m_set.Root() + "/NA/" + folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The registry stays owned by `m_set`; the pointer is good for the life of the fixture only.
    DataFileRegistry* Registry() { return &m_set.Registry(); }

    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
};

// Lays out 16-byte records as the city postcode file has them: 12 bytes of text, then the city
// number as four bytes. Records keep the caller's order, so the caller must pass them sorted for
// the prefix search.
std::string TextRecords(const std::vector<std::pair<std::string, uint32_t>>& records) {
    std::string out;
    for (const auto& [text, city] : records) {
        std::string t = text;
        // Pads short text with zeros and cuts longer text to 12 bytes, so the city number starts
        // at offset 12 in each record.
        t.resize(12, '\0');
        out += t;
        // Lowest byte first: city 3 becomes 03 00 00 00.
        for (int s = 0; s < 32; s += 8)
            out.push_back(char((city >> s) & 0xFF));
    }
    return out;
}

TEST_F(NameIndexReadersTest, PrefixSearchesFindTheFirstOfARun) {
    // Sorted as the search compares them, without blanks: "1 2 3" counts as 123 and so stands
    // before 12345. The six records are numbered 0 to 5.
    Put("cities", "cities.zst",
        TextRecords({{"11111", 0}, {"11111", 1}, {"1 2 3", 2}, {"12345", 3}, {"12345", 4}, {"20000", 0}}));
    RecordFile<16> zst(GeoFiles::kCityPostcodes, Registry());
    // `first` is the expected record number, or -1 for none. With "12345" the run is records 3 and
    // 4: from lo 0 the answer is 3, from lo 4 it is 4, since the search doesn't reach back before
    // lo. A range with lo above hi is empty and gives -1.
    struct {
        const char* key;
        int32_t lo, hi;
        int32_t first;
    } cases[] = {
        {"11111", 0, 6, 0}, // a run starting at record 0
        {"1", 0, 6, 0},     {"123", 0, 6, 2}, // blanks are skipped: "1 2 3" begins with 123
        {"12345", 0, 6, 3}, {"12345", 4, 6, 4}, {"2", 0, 6, 5}, {"3", 0, 6, -1}, {"0", 0, 6, -1},
        {"12345", 0, 99, 3}, // hi past the file
        {"12345", 4, 2, -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(TextIndexFile::FindFirst(zst, c.key, int32_t(std::strlen(c.key)), c.lo, c.hi), c.first) << c.key;
}

TEST_F(NameIndexReadersTest, APostcodeOfThreeCitiesInTwoStates) {
    char city[32], state[4], county[32];
    int32_t x = 0, y = 0;
    int8_t size = -1;
    float zone = 0;
    // State 0: the city of the postcode's first record, whichever state it is in.
    RecordFile<16> zst(GeoFiles::kCityPostcodes, Registry());
    // The order of the three equal postcodes is the writer's affair, so the expected city is read
    // from the file and not fixed here.
    const int32_t first = TextIndexFile::FindFirst(zst, "12345", 5, 0, int32_t(zst.GetCount()));
    ASSERT_GE(first, 0);
    CityFiles files(Registry());
    char firstCity[32];
    // The number at offset 12 of the postcode record selects the city whose name is read.
    files.GetCityNameNarrow(RecordBytes::U32(zst.Seek(uint32_t(first)) + 12), firstCity, sizeof firstCity);
    ASSERT_EQ(Geo_LookupPostcode("12345", city, sizeof city, state, sizeof state, county, sizeof county, &x, &y, 0,
                                 nullptr, &size, &zone, Registry()),
              1);
    EXPECT_STREQ(city, firstCity);
    EXPECT_FLOAT_EQ(zone, 5.0f) << "five hours west";
    // Outputs that aren't wanted may be null, with size 0 for the text buffers.
    ASSERT_EQ(Geo_LookupPostcode("12345", city, sizeof city, state, sizeof state, nullptr, 0, &x, &y, 1, nullptr,
                                 nullptr, nullptr, Registry()),
              1);
    EXPECT_STREQ(city, "Springfield") << "the one city of state 1";
    EXPECT_STREQ(state, "ONE");
    EXPECT_EQ(x, Deg(9.505, 47.101).x);
    // State 2 has two cities of this postcode and no name is given, so either is right.
    ASSERT_EQ(Geo_LookupPostcode("12345", city, sizeof city, state, sizeof state, nullptr, 0, &x, &y, 2, nullptr,
                                 nullptr, nullptr, Registry()),
              1);
    EXPECT_TRUE(std::string(city) == "Shelbyville" || std::string(city) == "Capital") << city;
    EXPECT_STREQ(state, "TWO");
    // The name is given in lower case and still selects "Capital": the comparison ignores case.
    ASSERT_EQ(Geo_LookupPostcode("12345", city, sizeof city, nullptr, 0, nullptr, 0, nullptr, nullptr, 2, "capital",
                                 nullptr, nullptr, Registry()),
              1);
    EXPECT_STREQ(city, "Capital") << "the named city among the postcode's";
    EXPECT_EQ(Geo_LookupPostcode("1234", city, sizeof city, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                 nullptr, nullptr, Registry()),
              0)
        << "full mode: a prefix is no postcode";
    EXPECT_EQ(Geo_LookupPostcodeCity("12345", city, sizeof city, nullptr, 0, nullptr, 0, nullptr, nullptr, 1,
                                     "Nowhere", nullptr, nullptr, Registry()),
              1);
    EXPECT_STREQ(city, "Springfield") << "no city of the name: again without it";
    EXPECT_EQ(Geo_LookupPostcode("", city, sizeof city, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                 nullptr, Registry()),
              0);
}

TEST_F(NameIndexReadersTest, TimeZoneBytes) {
    // One byte per city, selected by city number. With six bytes, 6 and -1 lie outside and give
    // 14.0. Failure can't be a negative number, because negative hours are real answers: city 5
    // gives -1.0, one hour east.
    Put("cities", "cities.tmz", std::string("\x49\x69\x09\xC9\xE9\x4F", 6));
    struct {
        int32_t index;
        float zone;
    } cases[] = {{0, 5.0f}, {1, 5.5f}, {2, 0.0f}, {3, 5.25f}, {4, 5.75f}, {5, -1.0f}, {6, 14.0f}, {-1, 14.0f}};
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(Geo_GetTimeZone(c.index, Registry()), c.zone) << c.index;
}

TEST_F(NameIndexReadersTest, CityAreasNeedTheWholeName) {
    CDynArray<uint32_t> areas;
    EXPECT_EQ(Geo_FindCityAreas(0, "Springfield", "", areas, Registry()), 1);
    EXPECT_EQ(areas[0], 4u);
    // Emptied between look-ups so that each result speaks for one name alone.
    areas.SetCount(0);
    EXPECT_EQ(Geo_FindCityAreas(0, "Spring", "", areas, Registry()), 0) << "a prefix finds no areas";
    EXPECT_EQ(Geo_FindCityAreas(0, "Capital", "", areas, Registry()), 1) << "its first area only";
    areas.SetCount(0);
    // This key is exactly 31 characters, the 26 letters and five more; the place's full name has
    // 34.
    EXPECT_EQ(Geo_FindCityAreas(0, "Abcdefghijklmnopqrstuvwxyzabcde", "", areas, Registry()), 1)
        << "a name over 31 characters matches its first 31";
    areas.SetCount(0);
    EXPECT_EQ(Geo_FindCityAreas(0, "Abcdefghijklmnopqrstuvwxyzabcdefgh", "", areas, Registry()), 0)
        << "nor the whole name";
    areas.SetCount(0);
    // Springfield lies in state 1, so asking in state 2 finds nothing, while state 0 above
    // accepted it.
    EXPECT_EQ(Geo_FindCityAreas(2, "Springfield", "", areas, Registry()), 0) << "another state";
    CDynArray<uint32_t> grids;
    areas.SetCount(0);
    // Passed out of numeric order on purpose of the check: each area has one link, and the two
    // links give two grids.
    areas.Append(9u);
    areas.Append(4u);
    EXPECT_EQ(Geo_AreasToGrids(areas, grids, Registry()), 2);
    CDynArray<CityActEntry> act;
    // Area 4 is Capital's second area, yet Capital is counted: this list goes from area to cities
    // and isn't limited to a city's first area.
    EXPECT_EQ(Geo_GetCityActEntries(4, act, Registry()), 2) << "Springfield and Capital";
    EXPECT_TRUE(Geo_UseCityLink(Registry()));
    Put("cities", "cities.ast", "");
    // The fixture's registry has already read the old cities.ast, so a new one is needed to see
    // the emptied file. Its files must be registered before use.
    DataFileRegistry fresh;
    fresh.RegisterFixedFiles();
    EXPECT_FALSE(Geo_UseCityLink(&fresh)) << "an empty cities.ast switches city links off";
}

TEST_F(NameIndexReadersTest, TheGridsAndPostcodesOfANamedCity) {
    OwnedPtrArray<CWideString> postcodes;
    // Starts at a value the look-up shouldn't return, so the 0 checked below proves that it was
    // written.
    int8_t size = 9;
    const int32_t grid = Geo_FindCityGrids(0, "Springfield", "", &size, -1, postcodes, Registry());
    // Clear top bits also rule out the failure value: -1 would give 3 here.
    EXPECT_EQ(uint32_t(grid) >> 30, 0u);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(postcodes.Count(), 1u);
    EXPECT_EQ(std::string(postcodes.GetAt(0)->GetNarrowText()), "12345");
    // In state 1 only Springfield has this postcode, so the search by postcode must reach the same
    // grid as the search by name.
    EXPECT_EQ(Geo_FindPostcodeGrid(1, u"12345", Registry()), grid);
    EXPECT_EQ(Geo_FindPostcodeGrid(1, u"77777", Registry()), -1);
}

TEST_F(NameIndexReadersTest, PostcodePointsListedFromTheirBucket) {
    OwnedPtrArray<StopRecord> list;
    // Three cities share 12345, but it is listed once.
    EXPECT_EQ(Geo_ListPostcodes(list, "12", 10, {}, Registry()), 1) << "two characters: from the bucket";
    EXPECT_EQ(std::u16string(list.GetAt(0)->Zip), u"12345");
    EXPECT_EQ(list.GetAt(0)->Type, 8);
    // The list still holds 12345 from the call above, and the result is 1, not 2: it counts this
    // call's finds only.
    EXPECT_EQ(Geo_ListPostcodes(list, "555", 10, {}, Registry()), 1) << "blanks skipped: 55 555";
    // 99999 would match; the limit of 0 alone keeps it out.
    EXPECT_EQ(Geo_ListPostcodes(list, "9", 0, {}, Registry()), 0);
    EXPECT_EQ(Geo_ListPostcodes(list, "8", 10, {}, Registry()), 0);
}

TEST_F(NameIndexReadersTest, ZipBoxesOfAState) {
    std::string boxes;
    // Sorted by text, but within 02139 state 2 stands before state 1, so finding a state means
    // walking through the run of equal texts.
    for (auto [text, state] : {std::pair{"02138", 1}, {"02139", 2}, {"02139", 1}, {"02140", 1}}) {
        std::string r(36, '\0');
        std::memcpy(r.data(), text, 5);
        // The state number sits at byte 10 of the 36-byte record, after the text.
        r[10] = char(state);
        boxes += r;
    }
    Put("data", "zipbbs.dat", boxes);
    RecordFile<36> file(GeoFiles::kPostcodeBoxes, Registry());
    EXPECT_EQ(ZipBoxFile::FindFirst(file, "02139", 5, 0, 4, 0), 1);
    EXPECT_EQ(ZipBoxFile::FindFirst(file, "02139", 5, 0, 4, 1), 2) << "the run's record of the state";
    EXPECT_EQ(ZipBoxFile::FindFirst(file, "02139", 5, 0, 4, 3), -1);
    // The prefix covers records 0 to 2, and record 1 is the first of them in state 2. State 0,
    // used above, accepts any state.
    EXPECT_EQ(ZipBoxFile::FindFirst(file, "0213", 4, 0, 4, 2), 1);
}

// The size class sets a least side, the same figure in both directions at 45 degrees north and at
// the equator. Class 3 widens 20000 by 10000 to 174096 each way; class 1 gives 79656, so a width
// of 200000 is left alone.
TEST(SearchAreas, CityRectanglesWidenToTheirSizeClass) {
    GridRect r{7000000, 45000000, 7020000, 45010000};
    Geo_WidenCityRect(3, &r);
    EXPECT_EQ(r.maxX - r.minX, 174096);
    EXPECT_EQ(r.maxY - r.minY, 174096);
    GridRect equator{0, 0, 1000, 1000};
    Geo_WidenCityRect(1, &equator);
    EXPECT_EQ(equator.maxX - equator.minX, 79656);
    GridRect wide{0, 0, 200000, 1000};
    Geo_WidenCityRect(1, &wide);
    EXPECT_EQ(wide.maxX, 200000) << "already wider";
}

TEST_F(NameIndexReadersTest, SearchGridsAndPostcodesOfPlaces) {
    SearchAreaSources sources{&m_set.Indexes(), Registry()};
    OwnedPtrArray<CWideString> strings;
    for (const char16_t* code : {u"02138", u"02139", u"02139"}) {
        CWideString s;
        s.Assign(code);
        // The array takes a copy, so `s` may go out of scope with each round.
        strings.AppendCopy(&s);
    }
    CDynArray<PostcodeText> postcodes;
    CDynArray<uint32_t> grids;
    Geo_MergeSearchGrids(-1, 0, strings, postcodes, grids, 1, sources);
    // The second 02139 is dropped and the order kept.
    ASSERT_EQ(postcodes.Count(), 2u);
    EXPECT_STREQ(postcodes[0].text, "02138");
    EXPECT_STREQ(postcodes[1].text, "02139");

    OwnedPtrArray<StopRecord> stops;
    StopRecord stop;
    ResetStopRecord(&stop);
    // Byte counts include the terminator: 11 letters and a zero, two bytes each, make 24.
    std::memcpy(stop.City, u"Springfield", 24);
    std::memcpy(stop.State, u"ONE", 8);
    OwnedPtrArray<CWideString> unused;
    const int32_t cityGrid = Geo_FindCityGrids(0, "Springfield", "", nullptr, -1, unused, Registry());
    stop.Grid[0] = cityGrid;
    stops.AppendCopy(&stop);
    EXPECT_GT(Geo_CollectSearchGrids(stops, "EU", postcodes, grids, false, sources), 0);
    ASSERT_GT(grids.Count(), 0u);
    EXPECT_EQ(grids[0], uint32_t(cityGrid)) << "the city's own cell first";
    // The two postcodes merged earlier are gone: the call replaces the array's contents.
    EXPECT_EQ(postcodes.Count(), 1u);
    // Changed through the list, because it holds its own copy of `stop`.
    stops.GetAt(0)->Grid[0] = int32_t(0x80000000u);
    EXPECT_EQ(Geo_CollectSearchGrids(stops, "EU", postcodes, grids, false, sources), 0) << "a grid with its top bit";
    ResetStopRecord(stops.GetAt(0));
    std::memcpy(stops.GetAt(0)->City, u"Springfield", 24);
    // With a valid grid back in place, the missing state is the only reason left for a result of
    // 0.
    stops.GetAt(0)->Grid[0] = cityGrid;
    EXPECT_EQ(Geo_CollectSearchGrids(stops, "EU", postcodes, grids, false, sources), 0) << "a city without state";
}

// ---- the imported extracts ----

TEST(ImportedNameIndexes, PostcodesCitiesAndTheirAreas) {
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    // The extract is optional test data; without it the test is skipped, not failed.
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    OsmRoadNetwork osm;
    OsmImportReport report;
    std::string error;
    OsmImportOptions options;
    ASSERT_EQ(ReadOsmRoadNetwork(path, options, &osm, &report, &error), OsmImportResult::kOk);
    MapSetBuildOptions build;
    build.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
    MapSetBuild set;
    ASSERT_EQ(BuildMapSetGrids(osm.network, build, &set), MapSetBuildResult::kOk);
    testsupport::InstalledMapSet installed;
    ASSERT_EQ(installed.Install(set), MapSetResult::kOk);
    GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
    DataFileRegistry* registry = &installed.Registry();

    char city[32], state[4];
    int32_t x = 0, y = 0;
    ASSERT_EQ(Geo_LookupPostcode("9494", city, sizeof city, state, sizeof state, nullptr, 0, &x, &y, 0, nullptr,
                                 nullptr, nullptr, registry),
              1);
    EXPECT_STREQ(city, "Schaan");
    EXPECT_STREQ(state, "LI");
    // Coordinates are in millionths of a degree, with latitude in y.
    EXPECT_NEAR(y / 1e6, 47.166, 0.01);

    CDynArray<uint32_t> areas;
    ASSERT_EQ(Geo_FindCityAreas(0, "Vaduz", "", areas, registry), 1);
    const RoadAdminArea* vaduz = nullptr;
    for (const RoadAdminArea& a : osm.network.adminAreas)
        if (a.name == "Vaduz") vaduz = &a;
    ASSERT_NE(vaduz, nullptr);
    EXPECT_EQ(areas[0], vaduz->id);
    CDynArray<uint32_t> grids;
    Geo_AreasToGrids(areas, grids, registry);
    // Expected cells come from the writer's layout of Vaduz's links, not from the readers under
    // test. A link may lie in several grids, and a set makes order and repeats irrelevant.
    std::set<uint32_t> expected;
    for (uint32_t l : vaduz->links)
        for (const MapSetLinkRef& r : set.layout.LinksOf(0, l))
            expected.insert(r.gridId);
    EXPECT_EQ(std::set<uint32_t>(grids.Data(), grids.Data() + grids.Count()), expected);

    // Zip 9494: the grids nearest Schaan first.
    OwnedPtrArray<StopRecord> stops;
    StopRecord stop;
    ResetStopRecord(&stop);
    std::memcpy(stop.Zip, u"9494", 10);
    std::memcpy(stop.State, u"LI", 6);
    const int32_t li = GetRegionTables()->FindJurisdiction("EU", u"LI", region::kFormState, region::kSpaceState);
    // Must be above 0, since state 0 means any state in the look-ups.
    ASSERT_GT(li, 0);
    stop.Grid[0] = Geo_FindPostcodeGrid(li, u"9494", registry);
    ASSERT_GE(stop.Grid[0], 0) << "a postcode of EU data needs its state";
    stops.AppendCopy(&stop);
    CDynArray<PostcodeText> postcodes;
    SearchAreaSources sources{&installed.Indexes(), registry};
    ASSERT_GT(Geo_CollectSearchGrids(stops, "EU", postcodes, grids, true, sources), 0);
    // `x` and `y` still hold Schaan's point from the first postcode look-up; reusing them in
    // between would break this check.
    const uint32_t schaanCell = installed.Indexes().ForLevel(0)->GridIdAtPoint(x, y);
    EXPECT_EQ(grids[0], schaanCell);
}

TEST(ImportedNameIndexes, MonacoIsListedUnderItsPostcode) {
    const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    OsmRoadNetwork osm;
    OsmImportReport report;
    std::string error;
    ASSERT_EQ(ReadOsmRoadNetwork(path, OsmImportOptions(), &osm, &report, &error), OsmImportResult::kOk);
    MapSetBuildOptions build;
    build.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
    MapSetBuild set;
    ASSERT_EQ(BuildMapSetGrids(osm.network, build, &set), MapSetBuildResult::kOk);
    testsupport::InstalledMapSet installed;
    ASSERT_EQ(installed.Install(set), MapSetResult::kOk);
    OwnedPtrArray<StopRecord> list;
    // The whole postcode also works as a prefix here and must give a single entry, before the
    // look-up below names its city.
    ASSERT_EQ(Geo_ListPostcodes(list, "98000", 10, {}, &installed.Registry()), 1);
    char city[32];
    ASSERT_EQ(Geo_LookupPostcode("98000", city, sizeof city, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                 nullptr, nullptr, &installed.Registry()),
              1);
    EXPECT_STREQ(city, "Monaco");
}

} // namespace
