// The place searches of a geocoder context over a small North American data set written by the map-set
// writer (states, counties, ZIP and SPLC records), the search step's list rules on candidates made by
// hand, and the searches over the imported extracts.
#include "geocode/GeoContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/WordSynonyms.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;
using geotest::Utf8;

// Place records, road links and the region rows of NorthAmerica() are tied together by these
// numbers alone. A place's state reads "WA" in a result because the row with that text carries the
// same number as the place, so a new state needs both the constant and its row.
constexpr uint8_t kUsa = 224;
constexpr uint16_t kWashington = 48;
constexpr uint16_t kOregon = 38;

// GetBuffer() yields a character pointer, so the inner call goes to the imported overload and not
// back to this one.
std::string Utf8(const CWideString& text) {
    return Utf8(text.GetBuffer());
}

// Builds one place at a position in degrees, longitude first. A null county leaves the county
// names empty, and placeClass keeps the default of RoadPlace, so a place of another class has to
// be changed after it is made.
RoadPlace Place(const char* name, double lon, double lat, uint16_t state, uint16_t sizeClass,
                std::vector<std::string> postcodes, const char* county = nullptr, const char* splc = "") {
    RoadPlace p;
    p.names = {RoadName(name, 2)};
    p.point = Deg(lon, lat);
    p.sizeClass = sizeClass;
    p.country = kUsa;
    p.state = state;
    p.postcodes = std::move(postcodes);
    if (county) p.county = {RoadName(county, 2)};
    p.splc = splc;
    return p;
}

// Washington and Oregon: two Portlands of one class, Seattle with three ZIP codes and an SPLC, a
// place of class 800, and a few roads for the grids.
RoadNetwork NorthAmerica() {
    RoadNetwork n;
    // The nodes are in pairs, one pair for each road, near Seattle, Portland in Oregon and
    // Spokane. Their order is what the index arithmetic of the link loop relies on.
    const GeoPoint nodes[] = {Deg(-122.34, 47.60), Deg(-122.32, 47.61), Deg(-122.68, 45.51), Deg(-122.66, 45.52),
                              Deg(-117.43, 47.65), Deg(-117.41, 47.66)};
    for (const GeoPoint& p : nodes)
        n.AddNode(p);
    // Link i joins nodes 2i and 2i + 1: link 1, for instance, runs from node 2 to node 3 and is
    // the only one in Oregon. Another pair of nodes needs a higher loop bound, and the state
    // choice looked at again.
    for (uint32_t i = 0; i < 3; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i, l.to = 2 * i + 1;
        l.country = kUsa;
        l.jurisdiction = i == 1 ? kOregon : kWashington;
        l.names = {RoadName(("Road " + std::to_string(i)).c_str(), 2)};
        n.AddLink(l);
    }
    // The tests count on overlaps in these rows. "Port" begins three names, and the ZIP codes
    // beginning with 981 belong to two cities, three to Seattle and one to the Portland in
    // Washington. A place that shares one of these beginnings changes the expected counts.
    n.places = {Place("Seattle", -122.33, 47.606, kWashington, 6, {"98101", "98102", "98104"}, "King", "123456789"),
                Place("Spokane", -117.42, 47.658, kWashington, 4, {"99201"}, "Spokane County"),
                Place("Portland", -122.67, 45.515, kOregon, 5, {"97201"}, "Multnomah"),
                Place("Portland", -122.60, 47.70, kWashington, 1, {"98110"}),
                Place("Port Angeles", -123.43, 48.118, kWashington, 3, {"98362"}, "Clallam"),
                Place("Saint Helens", -122.80, 45.864, kOregon, 2, {"97051"}, "Columbia"),
                Place("Nowhere", -122.50, 47.00, kWashington, 0, {"98999"})};
    // Index 6 is "Nowhere", so a place inserted before it would move the class to another record.
    // The search for 98999 then no longer meets a postcode that belongs only to a class 800 place.
    n.places[6].placeClass = 800;
    n.regions.regions = {{4, "North America", "NA", true, true}};
    n.regions.countries = {{kUsa, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
    n.regions.states = {{kWashington, "Washington", "WA", kUsa}, {kOregon, "Oregon", "OR", kUsa}};
    return n;
}

// One map set is built and installed for the whole suite, while each test gets its own GeoContext
// over it. Searches may therefore leave anything in the context, but the shared set has to stay as
// it was installed.
class GeoContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_set = new testsupport::InstalledMapSet;
        MapSetBuildOptions options;
        // The writer gets the geocoder's own answers for the two sanitize switches, so the records
        // are written under the same settings as the searches run with.
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        s_build = new MapSetBuild;
        ASSERT_EQ(BuildMapSetGrids(NorthAmerica(), options, s_build), MapSetBuildResult::kOk);
        ASSERT_EQ(s_set->Install(*s_build), MapSetResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_set;
        delete s_build;
        // Cleared because the suite can be set up again in one process, as with a repeated gtest
        // run, and SetUpTestSuite then allocates both objects anew.
        s_set = nullptr;
        s_build = nullptr;
    }
    // The region tables are loaded before the context is made, since its constructor already takes
    // the region from them. The sources hold plain pointers into s_set and the region tables and
    // own neither.
    void SetUp() override {
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        m_sources.registry = &s_set->Registry();
        m_sources.links = {&s_set->Indexes(), &s_set->Manager(), GetRegionTables()};
        m_context = std::make_unique<GeoContext>(m_sources);
    }

    // Gives the cities as "name/state" in list order, so a comparison with an expected vector
    // checks the ranking as well as the content.
    std::vector<std::string> Cities() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_context->cities.Count(); ++i) {
            const CityCandidate& c = *m_context->cities.GetAt(i);
            out.push_back(Utf8(c.name) + "/" + Utf8(c.state));
        }
        return out;
    }
    std::vector<std::string> Zips() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_context->postcodeResults.Count(); ++i)
            out.push_back(Utf8(m_context->postcodeResults.GetAt(i)->Zip));
        return out;
    }

    static inline testsupport::InstalledMapSet* s_set = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    // Declared before m_context and therefore destroyed after it.
    GeoPlaceSources m_sources;
    std::unique_ptr<GeoContext> m_context;
};

TEST_F(GeoContextTest, ConstructionReadsTheRegionAndTheOptions) {
    // "NA" is the code in the region row, not that of the country, which is "US".
    EXPECT_EQ(Utf8(m_context->countryCode), "NA");
    // The misspelling search in CityNamesThroughTheirTiers depends on this length of 3.
    EXPECT_EQ(m_context->lookupLen, 3);
    EXPECT_EQ(m_context->useActiveSort, 1);
    EXPECT_EQ(m_context->owner, m_context.get());
    // With the largest value as a start, the first candidate at whatever distance becomes the best
    // one.
    EXPECT_EQ(m_context->bestDistance, INT32_MAX);
}

// Runs every row on the same context without a reset in between. Flags, cities or postcodes left
// over from one search would therefore show up as a failure in the next row.
TEST_F(GeoContextTest, PlaceSearchesAndTheirFlags) {
    struct Case {
        const char16_t* postcode;
        const char16_t* city;
        const char16_t* state;
        const char16_t* county;
        // The return value covers whichever list was filled: in each row it equals the number of
        // expected cities plus the number of expected postcodes.
        int32_t count;
        uint32_t status;
        uint32_t search;
        std::vector<std::string> cities;
        std::vector<std::string> zips;
    };
    // Null and empty differ: with neither postcode nor city the status says so, while two empty
    // texts set no flag. Seattle comes out once although it has three ZIP codes. When a postcode
    // matches none of the found cities, they all stay and a flag gives the reason: 98101 exists
    // but belongs to Seattle, 97999 is in no record. "981" gives five results, the mean point and
    // four ZIP codes.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, nullptr, 0, GeoFlags::kNoPlaceGiven, 0, {}, {}},
        {u"", u"", nullptr, nullptr, 0, 0, 0, {}, {}},
        {nullptr, u"", u"WA", nullptr, 0, GeoFlags::kStateWithoutCity, 0, {}, {}},
        {nullptr, u"", u"ZZ", nullptr, 0, AddressParser::kUnknownState, 0, {}, {}},
        {nullptr, u"Seattle", nullptr, nullptr, 1, 0, 0, {"Seattle/WA"}, {}},
        {nullptr, u"seattle", u"OR", nullptr, 0, 0, GeoFlags::kNoCity, {}, {}},
        {nullptr, u"Spokane", u"WA", u"Spok", 1, 0, 0, {"Spokane/WA"}, {}},
        {nullptr, u"Spokane", nullptr, u"King", 0, 0, GeoFlags::kNoCity, {}, {}},
        {nullptr, u"Seattle", u"QQ", nullptr, 0, AddressParser::kUnknownState, GeoFlags::kNoCity, {}, {}},
        // A city wins over a postcode; the postcode then filters the cities.
        {u"97201", u"Portland", nullptr, nullptr, 1, 0, 0, {"Portland/OR"}, {}},
        {u"98101", u"Portland", nullptr, nullptr, 2, 0, GeoFlags::kPostcodeNotOfCity, {"Portland/OR", "Portland/WA"}, {}},
        {u"97999", u"Portland", nullptr, nullptr, 2, 0, GeoFlags::kPostcodeNotFound, {"Portland/OR", "Portland/WA"}, {}},
        {u"98104", nullptr, nullptr, nullptr, 1, 0, 0, {}, {"98104"}},
        {u"98104", nullptr, u"OR", nullptr, 0, 0, GeoFlags::kPostcodeNotFound | GeoFlags::kNoStateMatch, {}, {}},
        {u"98999", nullptr, nullptr, nullptr, 0, 0,
         GeoFlags::kPostcodeNotFound | GeoFlags::kNoStateMatch | GeoFlags::kOnlyClass800, {}, {}},
        {u"12345", nullptr, nullptr, nullptr, 0, 0, GeoFlags::kPostcodeNotFound | GeoFlags::kNoStateMatch, {}, {}},
        {u"123456789", nullptr, nullptr, nullptr, 0, 0, GeoFlags::kPostcodeNotFound | GeoFlags::kNoStateMatch, {}, {}},
        {u"981", nullptr, u"WA", nullptr, 5, 0, 0, {}, {"981", "98101", "98102", "98104", "98110"}},
        {u"98101", nullptr, nullptr, u"Kin", 1, 0, 0, {}, {"98101"}},
        {u"98101", nullptr, nullptr, u"Clallam", 0, 0, GeoFlags::kPostcodeNotFound, {}, {}},
        {u"x", nullptr, nullptr, nullptr, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string what = Utf8(c.postcode ? c.postcode : u"(null)") + " " + Utf8(c.city ? c.city : u"(null)");
        EXPECT_EQ(m_context->FindPlace(c.postcode, c.city, c.state, c.county), c.count) << what;
        EXPECT_EQ(m_context->statusFlags, c.status) << what;
        EXPECT_EQ(m_context->searchFlags, c.search) << what;
        EXPECT_EQ(Cities(), c.cities) << what;
        EXPECT_EQ(Zips(), c.zips) << what;
    }
}

// A given city wins over a postcode, except over a full letter-and-digit postcode (a postcode point):
// then the postcode points are searched and the city is not.
TEST_F(GeoContextTest, AFullLetterPostcodeWinsOverTheCity) {
    m_context->parser.region.Assign(u"EU"); // letter-and-digit postcodes are European
    m_context->FindPlace(u"SW1A 1AA", u"Portland", nullptr, nullptr);
    EXPECT_EQ(m_context->searchKind, AddressParser::kFullPostcode);
    EXPECT_EQ(m_context->searchMode, GeoMode::kPostcodePoint);
    EXPECT_TRUE(Cities().empty());
    // Five digits without a letter are not a full letter postcode even in this region, so the city
    // is searched again. It also shows that kind and mode do not stick from the call before.
    m_context->FindPlace(u"75001", u"Portland", nullptr, nullptr);
    EXPECT_EQ(m_context->searchKind, AddressParser::kPlace);
    EXPECT_EQ(m_context->searchMode, GeoMode::kCity);
}

// The address and the city are cut to their fields; a cut inside a surrogate pair keeps neither half.
TEST_F(GeoContextTest, AnAddressCutAtItsFieldKeepsNoHalfOfASurrogatePair) {
    // The pair is two UTF-16 units. It takes units 63 and 64 of the address and units 31 and 32 of
    // the city, so a cut after 63 or 31 units would leave a lone first half at the end. The
    // expected texts stop one unit earlier.
    const std::u16string pair = u"\U0001F600";
    const std::u16string address = std::u16string(62, u'A') + pair + u"B";
    const std::u16string city = std::u16string(30, u'C') + pair;
    m_context->FindAddress(address.c_str(), city.c_str(), u"WA", nullptr, nullptr, 0, -1, 0, 0, 0);
    ASSERT_GE(m_context->placeResults.Count(), 1u);
    // The city is in no record of the data set, yet the first place result still carries the typed
    // address and city, which is what the cut is checked on.
    const StopRecord& place = *m_context->placeResults.GetAt(0);
    EXPECT_EQ(std::u16string(place.Address), std::u16string(62, u'A'));
    EXPECT_EQ(std::u16string(place.City), std::u16string(30, u'C'));
}

TEST_F(GeoContextTest, PostcodeKindsAndExactness) {
    // Three digits: the mean point of the matches first, with the typed Zip, and exact.
    ASSERT_EQ(m_context->FindPostcode(u"981", nullptr), 5);
    EXPECT_EQ(m_context->exact, 1);
    const StopRecord& centre = *m_context->postcodeResults.GetAt(0);
    EXPECT_EQ(Utf8(centre.Zip), "981");
    EXPECT_EQ(Utf8(centre.State), "WA");
    // The mean is taken over records, not over places, so Seattle's three ZIP codes weigh three
    // times as much as the one of Portland. The tolerance of 1 allows for the rounding of the
    // division.
    int64_t x = 0;
    for (uint32_t i = 1; i < 5; ++i)
        x += m_context->postcodeResults.GetAt(i)->Longitude;
    EXPECT_NEAR(centre.Longitude, x / 4, 1);
    // Unique does not mean a single entry: five results are in the list here, with the mean point
    // leading them.
    EXPECT_EQ(m_context->IsUnique(), 1);
    // Five digits found: exact; four digits: a prefix of several, not exact.
    EXPECT_EQ(m_context->FindPostcode(u"98102", nullptr), 1);
    EXPECT_EQ(m_context->exact, 1);
    EXPECT_EQ(m_context->lookupLength, 5u);
    // No mean point is added for four digits. The three results are just 98101, 98102 and 98104.
    EXPECT_EQ(m_context->FindPostcode(u"9810", nullptr), 3);
    EXPECT_EQ(m_context->exact, 0);
    EXPECT_EQ(m_context->FindPostcode(u"9", nullptr), 0) << "no postcode kind";
    EXPECT_EQ(m_context->FindPostcode(nullptr, nullptr), 0);
}

// The word SPLC in the text selects the index: the same nine digits given as a plain postcode find
// nothing in PlaceSearchesAndTheirFlags. A shorter number works as a prefix, found but not exact.
// The code itself is returned in the Zip field.
TEST_F(GeoContextTest, SplcTextsAreSearchedInTheirOwnIndex) {
    EXPECT_EQ(m_context->SearchText(u"SPLC 123456789"), 1);
    EXPECT_EQ(m_context->exact, 1);
    ASSERT_EQ(Zips(), std::vector<std::string>{"123456789"});
    EXPECT_EQ(m_context->postcodeResults.GetAt(0)->Type, 3);
    EXPECT_EQ(Utf8(m_context->postcodeResults.GetAt(0)->City), "Seattle");
    EXPECT_EQ(m_context->SearchText(u"SPLC 1234"), 1);
    EXPECT_EQ(m_context->exact, 0);
    EXPECT_EQ(m_context->SearchText(u"SPLC 999999999"), 0);
    // Masked, because other search flags may be set beside this one.
    EXPECT_EQ(m_context->searchFlags & GeoFlags::kPostcodeNotFound, GeoFlags::kPostcodeNotFound);
}

TEST_F(GeoContextTest, CityNamesThroughTheirTiers) {
    // Two exact cities of one class: no longer unique, a tie.
    EXPECT_EQ(m_context->FindPlace(nullptr, u"Portland", nullptr, nullptr), 2);
    // The exact flag and IsUnique() answer different questions: the tie between the two Portlands
    // clears exact, while IsUnique() still returns 1.
    EXPECT_EQ(m_context->exact, 0);
    EXPECT_EQ(m_context->exactTie, 1);
    EXPECT_EQ(m_context->IsUnique(), 1) << "the first city's name is exact";
    // A prefix: every city that begins with it, distance 1.
    EXPECT_EQ(m_context->FindPlace(nullptr, u"Port", nullptr, nullptr), 3);
    EXPECT_EQ(m_context->bestDistance, 1);
    EXPECT_EQ(m_context->IsUnique(), 0);
    // A misspelling: the cut query and the sounds of the names.
    EXPECT_GE(m_context->FindPlace(nullptr, u"Seatle", nullptr, nullptr), 1);
    ASSERT_FALSE(Cities().empty());
    EXPECT_EQ(Cities()[0], "Seattle/WA");
    // "Seatle" cut to three letters is "Sea", which Seattle begins with too. The full spelling is
    // no prefix of any name in the data.
    EXPECT_EQ(m_context->lookupLength, 3u) << "found by the query cut to LookupLen";
    // Names beyond the capacities are cut, not overrun.
    const std::u16string longName(5000, u'S');
    EXPECT_EQ(m_context->FindPlace(nullptr, longName.c_str(), longName.c_str(), longName.c_str()), 0);
    EXPECT_EQ(m_context->SearchText(longName.c_str()), 0);
}

TEST_F(GeoContextTest, ACoordinateIsOneCandidateOfClassSix) {
    GeoContextList* list = Geo_GetContextList();
    // Geo_GetResult takes an index and not a context, so the test needs a context of the list. The
    // list keeps it until Delete, which is why the test ends with that call.
    const int32_t index = list->Create(m_sources);
    GeoContext* g = Geo_GetContext(index);
    ASSERT_NE(g, nullptr);
    // The point is the middle of road 0, which runs from (-122.34, 47.60) to (-122.32, 47.61). The
    // snap thus has a link right there, and that link lies in Washington, the state expected
    // below.
    EXPECT_EQ(g->SearchText(u"47.605,-122.33"), 1);
    EXPECT_EQ(g->searchMode, GeoMode::kCoordinate);
    StopRecord stop;
    Geo_GetResult(index, &stop);
    EXPECT_EQ(stop.Type, 6);
    EXPECT_EQ(Utf8(stop.City), "47.605000N,122.330000W");
    EXPECT_EQ(Utf8(stop.State), "WA");
    EXPECT_EQ(g->IsUnique(), 1);
    // Far from every road: the snap's answer, nothing found.
    const int32_t far = g->SearchText(u"-10.5,20.25");
    EXPECT_LE(far, 0);
    // Only the answer -2 goes together with the flag; another answer of zero or less has to leave
    // searchFlags empty.
    EXPECT_EQ(g->searchFlags, far == -2 ? GeoFlags::kSnapNoLink : 0u);
    EXPECT_EQ(list->Delete(index), 1);
}

TEST_F(GeoContextTest, ResultsByIndexBecomeStops) {
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list->Create(m_sources);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Geo_FindCity(index, u"Seattle", u"WA"), 1);
    EXPECT_EQ(Geo_FindCity(index, u"", nullptr), 0);
    EXPECT_EQ(Geo_FindCity(index, nullptr, nullptr), 0);
    // Searched once more because the two searches before it found nothing, and Geo_GetResult reads
    // the result of the last search.
    EXPECT_EQ(Geo_FindCity(index, u"Seattle", nullptr), 1);
    StopRecord stop;
    Geo_GetResult(index, &stop);
    EXPECT_EQ(Utf8(stop.City), "Seattle");
    EXPECT_EQ(Utf8(stop.State), "WA");
    EXPECT_EQ(Utf8(stop.County), "King");
    EXPECT_EQ(Utf8(stop.Zip), "98101");
    // Type tells the kinds of result apart: 1 for a city, 2 for the postcode further down, and 3
    // and 6 for the SPLC and the coordinate in the tests above.
    EXPECT_EQ(stop.Type, 1);
    EXPECT_EQ(stop.Size, 6);
    EXPECT_EQ(stop.Glyph, 1);
    EXPECT_EQ(stop.Link[0], -1);
    EXPECT_NE(stop.Grid[0], -1) << "the level-0 cell of the city";
    EXPECT_EQ(std::string(stop.Region), "NA");
    EXPECT_EQ(stop.Longitude, Deg(-122.33, 47.606).x);

    Geo_GetContext(index)->FindPostcode(u"97201", nullptr);
    // sizeof counts the terminator as well, so the five units copied end the text in Name.
    std::memcpy(stop.Name, u"Home", sizeof u"Home");
    Geo_GetContext(index)->CopyPostcodeResult(0, &stop);
    EXPECT_EQ(Utf8(stop.Name), "Home") << "the stop keeps its Name";
    EXPECT_EQ(Utf8(stop.City), "Portland");
    EXPECT_EQ(stop.Type, 2);

    EXPECT_EQ(list->Delete(index), 1);
    // The index just deleted, a negative one and one far beyond the list must all behave alike: no
    // city, no context, and a stop that is reset rather than left with its old text.
    for (int32_t bad : {index, -1, 1 << 20}) {
        EXPECT_EQ(Geo_FindCity(bad, u"Seattle", nullptr), 0);
        std::memcpy(stop.City, u"Old", sizeof u"Old");
        Geo_GetResult(bad, &stop);
        EXPECT_EQ(stop.City[0], 0) << "reset, nothing else";
        EXPECT_EQ(Geo_GetContext(bad), nullptr);
    }
    // There is nothing to compare; the step passes if the call returns with neither a context nor
    // a stop.
    Geo_GetResult(-1, nullptr);
}

// Candidates made by hand for the list rules.
CityCandidate Candidate(const char16_t* name, int32_t placeClass, int8_t sizeLow = 0, const char16_t* state = u"WA") {
    CityCandidate c;
    c.name.Assign(name);
    c.state.Assign(state);
    c.county.Assign(u"");
    c.postcode.Assign(u"");
    c.placeClass = placeClass;
    c.sizeClass = sizeLow;
    c.sizeClassLow = sizeLow;
    return c;
}

TEST_F(GeoContextTest, AnExactNameReplacesThePrefixTier) {
    GeoContext& g = *m_context;
    g.useActiveSort = 1;
    CWideString name;
    name.Assign(u"Vale");
    // The lookup name has to be set before the first candidate is added, as each one's distance is
    // measured against it. "Valencia" and "Valeview" begin with "Vale" and get distance 1; the
    // name itself gets 0.
    g.SetLookupName(name);
    g.AddCityCandidate(Candidate(u"Valencia", 1));
    g.AddCityCandidate(Candidate(u"Valeview", 1));
    EXPECT_EQ(g.bestDistance, 1);
    g.AddCityCandidate(Candidate(u"Vale", 2));
    EXPECT_EQ(g.bestDistance, 0);
    EXPECT_EQ(g.secondDistance, 1);
    ASSERT_EQ(g.cities.Count(), 1u);
    EXPECT_EQ(g.cities.GetAt(0)->exactName, 1);
    // The two prefix matches are not dropped when the exact name arrives: they move to the second
    // tier together with their distance.
    EXPECT_EQ(g.secondCities.Count(), 2u);
    EXPECT_EQ(g.exact, 1);
    // An exact name of a lower class number takes over, so exactClass goes from 2 to 1 and the
    // search stays exact. The next candidate has class 1 too, and only that equality makes the
    // tie.
    g.AddCityCandidate(Candidate(u"Vale", 1, 0, u"OR"));
    EXPECT_EQ(g.exact, 1) << "a lower class stays unique";
    EXPECT_EQ(g.exactClass, 1);
    g.AddCityCandidate(Candidate(u"Vale", 1, 0, u"ID"));
    EXPECT_EQ(g.exact, 0);
    EXPECT_EQ(g.exactTie, 1);
    EXPECT_EQ(g.cities.Count(), 3u);
    g.AddCityCandidate(Candidate(u"Zzyzx", 1));
    EXPECT_EQ(g.cities.Count(), 3u) << "a farther tier stays out of cities";
}

TEST_F(GeoContextTest, PruningKeepsCitiesAndTheLargerPlaces) {
    GeoContext& g = *m_context;
    for (int i = 0; i < 300; ++i) {
        const bool city = i % 30 == 0;
        CityCandidate c = Candidate(u"Place", city ? 1 : 2, int8_t(city ? 0 : i % 3));
        // x holds the original position, which lets the checks after pruning tell which entries
        // survived.
        c.x = i;
        // Appended straight to the list, past AddCityCandidate, so that no tier rule sorts or
        // drops anything before the pruning.
        g.cities.AppendCopy(&c);
    }
    g.PruneCities();
    ASSERT_EQ(g.cities.Count(), 250u);
    int cities = 0, small = 0, lastSmall = -1;
    for (uint32_t i = 0; i < g.cities.Count(); ++i) {
        const CityCandidate& c = *g.cities.GetAt(i);
        cities += c.placeClass == 1;
        if (c.sizeClassLow == 0 && c.placeClass > 1) ++small, lastSmall = c.x;
    }
    EXPECT_EQ(cities, 10) << "class 100 is never removed";
    // Size class 0 of the other classes: 90 of them (nine in every 30), the last 50 removed.
    EXPECT_EQ(small, 40);
    // Removal runs from the back. Each block of 30 has nine small places, at offsets 3 to 27, so
    // the 40 that stay are the 36 of the first four blocks and then 123, 126, 129 and 132.
    EXPECT_EQ(lastSmall, 132);
}

// Each row adds twins of the given classes in Washington and one more in Oregon. The Oregon one
// never merges with them, hence kept + 1. Equal names in one state fall together unless both are
// of class 1: {1, 2} leaves one entry, {1, 1} leaves two.
TEST_F(GeoContextTest, DuplicatesMergeByClass) {
    struct Case {
        std::vector<int32_t> classes;
        uint32_t kept;
    };
    for (const Case& c : std::vector<Case>{{{2, 2}, 1}, {{1, 1}, 2}, {{1, 2}, 1}, {{2, 1}, 1}, {{3, 3, 3}, 1}}) {
        // Empties the list left by the previous row; without it the counts would add up.
        m_context->ResetSearch();
        for (int32_t k : c.classes) {
            CityCandidate d = Candidate(u"Twin", k);
            m_context->cities.AppendCopy(&d);
        }
        CityCandidate other = Candidate(u"Twin", 2, 0, u"OR");
        m_context->cities.AppendCopy(&other);
        m_context->MergeDuplicateCities();
        EXPECT_EQ(m_context->cities.Count(), c.kept + 1) << c.classes.size() << " " << c.classes[0];
    }
    // With several exact names, those equal to the typed city go first.
    m_context->ResetSearch();
    m_context->cityGiven.Assign(u"twin");
    for (const char16_t* n : {u"Twins", u"Twin", u"Twin"}) {
        // n[4] is the fifth unit: 's' in "Twins", the terminator in "Twin". So "Twins" is in
        // Washington and not exact, while the two "Twin" are in Oregon and exact. Both have class
        // 1 and are kept, and "Twins", though appended first, has to end last.
        CityCandidate d = Candidate(n, 1, 0, n[4] ? u"WA" : u"OR");
        d.exactName = n[4] == 0;
        m_context->cities.AppendCopy(&d);
    }
    m_context->MergeDuplicateCities();
    ASSERT_EQ(m_context->cities.Count(), 3u);
    EXPECT_EQ(Utf8(m_context->cities.GetAt(2)->name), "Twins");
}

TEST_F(GeoContextTest, NameVariantsWithoutActiveSort) {
    GeoContext& g = *m_context;
    CWideString name;
    name.Assign(u"Saint-Jean Aprt");
    // The return value is the running total of nameVariants and not what the call added, which is
    // why the last call below returns 4 while adding nothing. The hyphen is replaced by a space
    // and then dropped, and the space is dropped in turn.
    EXPECT_EQ(g.AddHyphenVariants(name), 3);
    EXPECT_EQ(Utf8(*g.nameVariants.GetAt(0)), "Saint Jean Aprt");
    EXPECT_EQ(Utf8(*g.nameVariants.GetAt(1)), "SaintJean Aprt");
    EXPECT_EQ(Utf8(*g.nameVariants.GetAt(2)), "Saint-JeanAprt");
    EXPECT_EQ(g.AddAirportVariants(name), 4);
    // The airport variant is made from the name passed in, with its hyphen, and not from the
    // variants already in the list.
    EXPECT_EQ(Utf8(*g.nameVariants.GetAt(3)), "Saint-Jean Airport");
    name.Assign(u"-Lead");
    EXPECT_EQ(g.AddHyphenVariants(name), 4) << "a hyphen at the start makes none";
}

TEST_F(GeoContextTest, ASynonymOfTheLastRowIsNotLookedUp) {
    struct Case {
        const char* table;
        int32_t found;
    };
    // Both tables hold the same two rows and differ only in their order. "St Helens" reaches Saint
    // Helens when SAINT/ST comes first and is not found when it comes last.
    for (const Case& c : std::vector<Case>{{"SAINT/ST\nMOUNT/MT\n", 1}, {"MOUNT/MT\nSAINT/ST\n", 0}}) {
        WordSynonyms table;
        ASSERT_EQ(table.LoadImage(reinterpret_cast<const uint8_t*>(c.table), std::strlen(c.table)), WordSynonymsResult::kLoaded);
        m_context->synonyms = &table;
        // Stays 0 after the loop, and the Seattle search below rests on that: it returns all three
        // records, where the same search with active sort returns one.
        m_context->useActiveSort = 0;
        EXPECT_EQ(m_context->FindPlace(nullptr, u"St Helens", nullptr, nullptr), c.found) << c.table;
        EXPECT_EQ(m_context->searchFlags, c.found ? 0u : GeoFlags::kNoCity) << c.table;
        // The context keeps a bare pointer to a table that lives only for this round of the loop,
        // so it is taken away before the table is destroyed.
        m_context->synonyms = nullptr;
    }
    // Without active sort an exact name goes first and makes the search exact.
    // (Seattle's three records: nothing merges them on this road.)
    EXPECT_EQ(m_context->FindPlace(nullptr, u"Seattle", nullptr, nullptr), 3);
    EXPECT_EQ(m_context->exact, 1);
    EXPECT_EQ(m_context->cities.GetAt(0)->placeClass, GeoPlaceClass::kCity);
}

} // namespace

namespace {

// The searches over the imported extracts (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; the project's shared extracts), one import per extract.
class ImportedSearches : public ::testing::TestWithParam<const char*> {
protected:
    // A missing extract skips the test instead of failing it, and the body does not run, so
    // m_imported may stay null. The copied sources come from the imported set, which has to live
    // as long as any context made from them.
    void SetUp() override {
        const std::string path = mapsettest::OsmExtract(GetParam());
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        m_imported = std::make_unique<geotest::ImportedGeoSet>();
        ASSERT_TRUE(m_imported->Open(path));
        m_sources = m_imported->sources;
    }

    std::unique_ptr<geotest::ImportedGeoSet> m_imported;
    GeoPlaceSources m_sources;
};

TEST_P(ImportedSearches, TypedPlacesFindTheirCity) {
    struct Case {
        const char16_t* text;
        const char* city;
        const char* state;
        const char* zip; // null: not checked
        uint16_t type;
    };
    // One body serves both extracts, and any name without "liechtenstein" takes the Monaco road. A
    // further extract needs its own cases and its own branch here.
    const bool li = std::string(GetParam()).find("liechtenstein") != std::string::npos;
    // "Trisen" is a misspelling that must still lead to Triesen. The coordinate comes back as text
    // with six decimals, 9.51031 as 9.510310E, and its state is left unchecked.
    const std::vector<Case> cases =
        li ? std::vector<Case>{{u"Schaan", "Schaan", "LI", "9494", 1},
                               {u"Trisen", "Triesen", "LI", nullptr, 1},
                               {u"Vaduz, LI", "Vaduz", "LI", nullptr, 1},
                               {u"47.1663,9.51031", "47.166300N,9.510310E", nullptr, nullptr, 6}}
           : std::vector<Case>{{u"98000", "Monaco", "MC", "98000", 2}};
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list->Create(m_sources);
    ASSERT_GE(index, 0);
    GeoContext* g = Geo_GetContext(index);
    for (const Case& c : cases) {
        const std::string what = Utf8(c.text);
        EXPECT_GE(g->SearchText(c.text), 1) << what << " flags " << g->statusFlags << "/" << g->searchFlags;
        StopRecord stop;
        Geo_GetResult(index, &stop);
        EXPECT_EQ(Utf8(stop.City), c.city) << what;
        if (c.state) {
            EXPECT_EQ(Utf8(stop.State), c.state) << what;
        }
        if (c.zip) {
            EXPECT_EQ(Utf8(stop.Zip), c.zip) << what;
        }
        EXPECT_EQ(stop.Type, c.type) << what;
    }
    if (li) {
        // 9490 is the postcode of three places of one size class; the index keeps them in record order.
        EXPECT_EQ(g->SearchText(u"9490"), 3);
        // Vaduz may stand anywhere among the three results, so the loop looks for it in the whole
        // list and not at a fixed position.
        bool vaduz = false;
        for (uint32_t i = 0; i < g->postcodeResults.Count(); ++i) {
            EXPECT_EQ(Utf8(g->postcodeResults.GetAt(i)->Zip), "9490");
            vaduz = vaduz || Utf8(g->postcodeResults.GetAt(i)->City) == "Vaduz";
        }
        EXPECT_TRUE(vaduz);
        // "Schaan": one exact city, the only exact name.
        ASSERT_GE(g->SearchText(u"Schaan"), 1);
        EXPECT_EQ(g->IsUnique(), 1);
        // The search may list more cities than the exact one, so the exact names are counted
        // instead of the entries.
        uint32_t exactNames = 0;
        for (uint32_t i = 0; i < g->cities.Count(); ++i)
            exactNames += g->cities.GetAt(i)->exactName;
        EXPECT_EQ(exactNames, 1u);
    } else {
        // Monte-Carlo, named "Monte Carlo" in one of its languages: the place itself first.
        ASSERT_GE(g->SearchText(u"Monte Carlo"), 1);
        StopRecord stop;
        Geo_GetResult(index, &stop);
        EXPECT_EQ(Utf8(stop.City), "Monte Carlo");
        // The position shows that the first result is the place itself and not another record with
        // the same name. Deg() makes the expected value, so the comparison can be exact.
        EXPECT_EQ(stop.Latitude, Deg(7.426559, 43.740296).y);
        EXPECT_EQ(stop.Longitude, Deg(7.426559, 43.740296).x);
        ASSERT_GE(g->SearchText(u"Monte-Carlo"), 1);
        EXPECT_EQ(Utf8(g->cities.GetAt(0)->name), "Monte-Carlo");
    }
    // The list would otherwise keep a context whose sources go away with the fixture.
    EXPECT_EQ(list->Delete(index), 1);
}

INSTANTIATE_TEST_SUITE_P(Extracts, ImportedSearches, ::testing::Values("liechtenstein-latest.osm.pbf", "monaco.osm.pbf"));

} // namespace
