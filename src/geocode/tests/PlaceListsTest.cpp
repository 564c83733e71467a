// The place lists as the user types, over a small city directory written by the map-set writer (two
// countries: one of region "NA" with states, one of region "EU"), the per-state index the writer makes,
// and the lists of the imported extracts.
#include "geocode/address/PlaceLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/TextCompare.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/CollectingListener.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;
using geotest::Utf8;
using testsupport::CollectingListener;

constexpr uint8_t kUsa = 224;
constexpr uint8_t kTestland = 100;
constexpr uint16_t kWashington = 48;
constexpr uint16_t kOregon = 38;
constexpr uint16_t kNorth = 150;
// The highest state id in this directory. The per-state index test asks for a run record at index
// kSouth + 1, so a state added with a higher id has to be taken into that check too.
constexpr uint16_t kSouth = 151;

// Makes a place with one name and leaves placeClass at its default; the postcode places below set
// it afterwards. Without a county the field stays empty, which shows differently in the two lists:
// "98110  Portland, WA, " among the postcodes, but "Portland, WA" among the cities.
RoadPlace Place(const char* name, double lon, double lat, uint8_t country, uint16_t state, uint16_t sizeClass,
                std::vector<std::string> postcodes, const char* county = nullptr) {
    RoadPlace p;
    p.names = {RoadName(name, 2)};
    p.point = Deg(lon, lat);
    p.sizeClass = sizeClass;
    p.country = country;
    p.state = state;
    p.postcodes = std::move(postcodes);
    if (county) p.county = {RoadName(county, 2)};
    return p;
}

RoadNetwork Places() {
    RoadNetwork n;
    const GeoPoint nodes[] = {Deg(-122.34, 47.60), Deg(-122.32, 47.61), Deg(-122.68, 45.51),
                              Deg(-122.66, 45.52)};
    for (const GeoPoint& p : nodes)
        n.AddNode(p);
    // Links refer to nodes by the order they were added: link 0 joins nodes 0 and 1 in Washington,
    // link 1 joins nodes 2 and 3 in Oregon. Reordering the node array would put a road in the
    // wrong state.
    for (uint32_t i = 0; i < 2; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i, l.to = 2 * i + 1;
        l.country = kUsa;
        l.jurisdiction = i == 1 ? kOregon : kWashington;
        l.names = {RoadName(("Road " + std::to_string(i)).c_str(), 2)};
        n.AddLink(l);
    }
    // The names overlap on purpose of the expectations below: "Port" begins four places in
    // Washington and Oregon, Portland is a whole name in both states, and two Springfields share
    // state and county so that just their postcodes tell them apart. A new place beginning with
    // one of the typed texts changes those lists.
    n.places = {
        // A further postcode at the city's own point: merged into it.
        Place("Seattle", -122.33, 47.606, kUsa, kWashington, 6, {"98101", "98102"}, "King"),
        Place("Portland", -122.67, 45.515, kUsa, kOregon, 5, {"97201"}, "Multnomah"),
        Place("Portland", -122.60, 47.70, kUsa, kWashington, 1, {"98110"}),
        Place("Portlandville", -122.61, 47.71, kUsa, kWashington, 1, {"98111"}),
        Place("Port Angeles", -123.43, 48.118, kUsa, kWashington, 3, {"98362"}, "Clallam"),
        Place("Springfield", -122.50, 45.70, kUsa, kWashington, 2, {"98601"}, "Clark"),
        Place("Springfield", -122.52, 45.72, kUsa, kWashington, 2, {"98602"}, "Clark"),
        Place("Springfield", -123.02, 44.05, kUsa, kOregon, 3, {"97477"}, "Lane"),
        Place("Saint Helens", -122.80, 45.864, kUsa, kOregon, 2, {"97051"}, "Columbia"),
        Place("Nordby", 10.0, 55.0, kTestland, kNorth, 2, {"12345"}),
        Place("Sudby", 10.0, 54.0, kTestland, kSouth, 2, {"12346"}),
    };
    // A postcode of Portland, Oregon at another point: it names the city, it is not listed itself.
    RoadPlace alias = Place("Portland", -122.70, 45.55, kUsa, kOregon, 5, {"97299"}, "Multnomah");
    // Set after Place() has filled in the rest. The point differs from the city's (-122.70, 45.55
    // against -122.67, 45.515), which is what keeps this postcode from replacing 97201 in the
    // city's result.
    alias.placeClass = kRoadPlacePostcode;
    n.places.push_back(alias);
    // A postcode place with no city of its name stands alone.
    RoadPlace lone = Place("Lakeview", -120.35, 42.19, kUsa, kOregon, 1, {"97630"}, "Lake");
    lone.placeClass = kRoadPlacePostcode;
    n.places.push_back(lone);
    // Ten places with postcodes 98700 to 98709, more than the eight the short list keeps. Their
    // points lie 0.01 degrees apart, since places of one name at one point are merged.
    for (int i = 0; i < 10; ++i)
        n.places.push_back(Place(("Pine " + std::to_string(i)).c_str(), -121.0 - 0.01 * i, 46.0, kUsa,
                                 kWashington, 1, {"9870" + std::to_string(i)}));
    // The region code is what the state filter of the postcode search turns on: postcodes of the
    // "NA" country pass any filter, those of the "EU" country are checked against it.
    n.regions.regions = {{4, "North America", "NA", true, true}, {3, "Europe", "EU", true, false}};
    n.regions.countries = {{kUsa, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true},
                           {kTestland, "Testland", "TLD", "TL", "TL", "TL", "EU", 999, 'R', true}};
    n.regions.states = {{kWashington, "Washington", "WA", kUsa},
                        {kOregon, "Oregon", "OR", kUsa},
                        {kNorth, "Testland North", "TN", kTestland},
                        {kSouth, "Testland South", "TS", kTestland}};
    return n;
}

CNarrowString Narrow(const char* text) {
    CNarrowString s;
    s.Assign(text);
    return s;
}

class PlaceListsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The landed list below holds the utility module: it stays up after it for the later tests.
        testsupport::KeepUtilityModuleUp();
        s_set = new testsupport::InstalledMapSet;
        MapSetBuildOptions options;
        // The writer gets the same sanitize switch for cities that the per-state index test hands
        // to CityStateRun_FindFirst, so that building and looking up follow one setting.
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        s_build = new MapSetBuild;
        ASSERT_EQ(BuildMapSetGrids(Places(), options, s_build), MapSetBuildResult::kOk);
        ASSERT_EQ(s_set->Install(*s_build), MapSetResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_set;
        delete s_build;
        s_set = nullptr;
        s_build = nullptr;
    }
    // Runs before each test of the fixture. The config store outlives a test, so the list length
    // is put back to 50 here; otherwise the 2 or INT32_MAX set by one test would reach the next.
    // The sources only point into s_set, which therefore has to live until the suite ends.
    void SetUp() override {
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        MaxTypeAhead(50);
        m_sources.registry = &s_set->Registry();
        m_sources.links = {&s_set->Indexes(), &s_set->Manager(), GetRegionTables()};
    }
    static void MaxTypeAhead(int32_t n) {
        GetConfigStore()->SetInt("user\\User Settings", "MaxTypeAhead", n);
    }

    std::vector<std::string> Postcodes(const char* typed, const char* filter = "") {
        PostcodeSearchJob job(Narrow(filter), m_sources);
        CollectingListener sink;
        testsupport::SearchInto(job, sink, typed);
        return sink.Texts();
    }
    // Takes the caller's job so that its results can be read after the search. One job may be used
    // for several searches: the sink is new each time, and ResultAt() then answers for the latest
    // text.
    std::vector<std::string> Cities(CitySearchJob& job, const char* typed) {
        CollectingListener sink;
        testsupport::SearchInto(job, sink, typed);
        return sink.Texts();
    }
    std::vector<std::string> Cities(const char* typed, int32_t kind = PlaceList::kCityJobKind,
                                    bool exact = false, bool stateRequired = false, const char* state = "",
                                    const char* county = "") {
        // The order differs from this helper's own parameters: the constructor wants state and
        // county first, then three bools, of which the first is fixed to false here. Swapped bools
        // would compile without complaint.
        CitySearchJob job(kind, Narrow(state), Narrow(county), false, exact, stateRequired, m_sources);
        return Cities(job, typed);
    }

    // Built once and shared by the tests of the suite, so a test must not change the installed
    // set.
    static inline testsupport::InstalledMapSet* s_set = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    GeoPlaceSources m_sources;
};

using Texts = std::vector<std::string>;

TEST_F(PlaceListsTest, PostcodesListTheirCitiesAndPoints) {
    // A length of 2 makes both limits visible. "9810" matches two postcodes and gives 2 * 2 = 4
    // items, a bare postcode and a city line for each; "981" also matches 98110 and 98111, but
    // stops after two items.
    MaxTypeAhead(2);
    // Four bytes show up to twice the list length: two cities.zst records and their two points.
    EXPECT_EQ(Postcodes("9810"),
              (Texts{"98101", "98101  Seattle, WA, King", "98102", "98102  Seattle, WA, King"}));
    // Three bytes: the list length, no postcode.dat points; an empty County still ends with ", ".
    EXPECT_EQ(Postcodes("981"), (Texts{"98101  Seattle, WA, King", "98102  Seattle, WA, King"}));
    MaxTypeAhead(50);
    EXPECT_EQ(Postcodes("9811"),
              (Texts{"98110", "98110  Portland, WA, ", "98111", "98111  Portlandville, WA, "}));
    EXPECT_TRUE(Postcodes("WA").empty()) << "no digit, no postcode";
    EXPECT_TRUE(Postcodes("").empty());
    EXPECT_TRUE(Postcodes("99999").empty());
    // A length any client may set (Generic Data 53): none, or at most the longest list, never an
    // overflow of the walk's multiples (UndefinedBehaviorSanitizer).
    MaxTypeAhead(INT32_MIN);
    EXPECT_TRUE(Postcodes("9810").empty());
    // Twice this length does not fit an int32_t, so it has to be bounded before it is multiplied.
    // The four items are simply what "9810" has to offer.
    MaxTypeAhead(INT32_MAX);
    EXPECT_EQ(Postcodes("9810").size(), 4u);
    MaxTypeAhead(50);
}

TEST_F(PlaceListsTest, AStateFilterSparesPostcodesOutsideEurope) {
    // The region "NA" country's postcodes are listed whatever their state.
    EXPECT_EQ(Postcodes("9720", "TN"), (Texts{"97201", "97201  Portland, OR, Multnomah"}));
    // The filter acts on the city lines, not on the bare postcodes: 12345 lies in TN and keeps
    // both items, while 12346 lies in TS, so its line with Sudby is gone and its point remains.
    EXPECT_EQ(Postcodes("1234", "TN"), (Texts{"12345", "12345  Nordby, TN, ", "12346"}));
    EXPECT_EQ(Postcodes("1234"), (Texts{"12345", "12345  Nordby, TN, ", "12346", "12346  Sudby, TS, "}));
}

TEST_F(PlaceListsTest, PostcodeItemsCarryTheirPlace) {
    PostcodeSearchJob job(Narrow(""), m_sources);
    CollectingListener sink;
    testsupport::SearchInto(job, sink, "97201");
    // An ASSERT, because the entries are indexed next. The bare postcode comes first and the city
    // record second, each with its own stop type.
    ASSERT_EQ(sink.entries.size(), 2u);
    const StopRecord* point = PlaceItemStop(sink.entries[0]);
    const StopRecord* city = PlaceItemStop(sink.entries[1]);
    ASSERT_TRUE(point && city);
    EXPECT_EQ(point->Type, PlaceList::kPostcodePointType);
    EXPECT_EQ(city->Type, PlaceList::kPostcodeType);
    EXPECT_EQ(Utf8(city->City), "Portland");
    EXPECT_STREQ(city->Region, "NA");
    EXPECT_EQ(city->Latitude, Deg(-122.67, 45.515).y);
    EXPECT_EQ(Utf8(sink.entries[1]->secondText.GetBuffer()), "city0");
    // With two items in the batch the first gets 2 and the last 1, so a higher score means an
    // earlier place in the list.
    EXPECT_EQ(sink.entries[0]->score, 2) << "values count down from the batch";
    EXPECT_EQ(sink.entries[1]->score, 1);
}

TEST_F(PlaceListsTest, TheStatePartOfACityText) {
    const Texts portlandOregon{"Portland, OR, Multnomah County"};
    struct Case {
        const char* typed;
        int32_t kind;
        bool stateRequired;
        Texts expected;
    };
    // In this table kStateCityJobKind goes with stateRequired and kCityJobKind without it. A typed
    // state finds a city just in the first pairing, where the beginning of the state is enough
    // ("O" for OR), and there a missing state, an unknown one or an empty city name gives nothing.
    // In the second pairing "Portland" lists prefixes too, while "Portland," drops Portlandville.
    const Case cases[] = {
        {"Portland",
         PlaceList::kCityJobKind,
         false,
         {"Portland, OR, Multnomah County", "Portland, WA", "Portlandville, WA"}},
        {"Portland,OR", PlaceList::kCityJobKind, false, {}},
        {"Portland,OR", PlaceList::kStateCityJobKind, true, portlandOregon},
        {"Portland, OR", PlaceList::kStateCityJobKind, true, portlandOregon},
        {"Portland, O", PlaceList::kStateCityJobKind, true, portlandOregon},
        // The blank split only with the state required.
        {"Portland OR", PlaceList::kStateCityJobKind, true, portlandOregon},
        {"Portland OR", PlaceList::kCityJobKind, false, {}},
        // A blank typed after the comma: no state begins with it.
        {"Portland, ", PlaceList::kStateCityJobKind, true, {}},
        {"Portland", PlaceList::kStateCityJobKind, true, {}},
        {"Portland, XX", PlaceList::kStateCityJobKind, true, {}},
        {",", PlaceList::kStateCityJobKind, true, {}},
        {"   ", PlaceList::kCityJobKind, false, {}},
        {", WA", PlaceList::kStateCityJobKind, true, {}},
        // A comma without a state: the whole names before it.
        {"Portland,", PlaceList::kCityJobKind, false, {"Portland, OR, Multnomah County", "Portland, WA"}},
        {",,,,", PlaceList::kCityJobKind, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cities(c.typed, c.kind, false, c.stateRequired), c.expected) << c.typed;
    // Texts of any length split where they split, their parts cut afterwards.
    const std::string far = "Portland" + std::string(9000, ' ') + "OR";
    // The 9000 blanks stand between name and state, so cutting the text to a fixed length before
    // splitting it would lose the "OR" and with it the result.
    EXPECT_EQ(Cities(far.c_str(), PlaceList::kStateCityJobKind, false, true), portlandOregon);
    // Nothing is listed for these: neither kind is asked for a state here, so even the text that
    // found Portland above stays unsplit, and without a digit the postcode search has nothing to
    // look for.
    for (const std::string& huge : {std::string(10000, 'P'), std::string(5000, ',') + "OR", far})
        for (int32_t kind : {PlaceList::kCityJobKind, PlaceList::kShortCityJobKind}) {
            EXPECT_TRUE(Cities(huge.c_str(), kind).empty());
            EXPECT_TRUE(Postcodes(huge.c_str(), "OR").empty());
        }
    // A state given by the caller is the state part.
    EXPECT_EQ(Cities("Port", PlaceList::kStateCityJobKind, false, true, "WA"),
              (Texts{"Port Angeles, WA, Clallam County", "Portland, WA", "Portlandville, WA"}));
    // A state handed in by the caller fares like a typed one: the plain city kind without
    // stateRequired lists nothing for it.
    EXPECT_TRUE(Cities("Port", PlaceList::kCityJobKind, false, false, "WA").empty());
}

TEST_F(PlaceListsTest, ExactFirstListsWholeNamesElsePrefixes) {
    EXPECT_EQ(Cities("Portland", PlaceList::kCityJobKind, true),
              (Texts{"Portland, OR, Multnomah County", "Portland, WA"}));
    // No city is called "Portl", so the exact search falls back to prefixes and Portlandville
    // appears, which the whole name "Portland" above kept out.
    EXPECT_EQ(Cities("Portl", PlaceList::kCityJobKind, true),
              (Texts{"Portland, OR, Multnomah County", "Portland, WA", "Portlandville, WA"}));
    EXPECT_EQ(Cities("Portland", PlaceList::kCityJobKind, true, true, "OR", "Multnomah"),
              (Texts{"Portland, OR, Multnomah County"}));
    // Lane is a county of Oregon but has no Portland. The fallback to prefixes must not bring back
    // the one in Multnomah.
    EXPECT_TRUE(Cities("Portland", PlaceList::kCityJobKind, true, true, "OR", "Lane").empty());
}

TEST_F(PlaceListsTest, TwinsShowTheirPostcodesAndAliasesMerge) {
    // The postcode enters the text where state and county leave two cities alike: both
    // Springfields of Clark County get one, the one in Lane County does not need it.
    EXPECT_EQ(Cities("Spring"), (Texts{"Springfield, OR, Lane County", "Springfield, WA, 98601, Clark County",
                                       "Springfield, WA, 98602, Clark County"}));
    // Seattle's further postcode lies at its point: it merges and its text becomes the city's.
    CitySearchJob job(PlaceList::kCityJobKind, Narrow(""), Narrow(""), false, false, false, m_sources);
    EXPECT_EQ(Cities(job, "Seattle"), (Texts{"Seattle, WA, King County"}));
    // Two records went in, 98101 and 98102 at one point, and one result comes out. It carries the
    // later postcode and a merged count of 1.
    ASSERT_EQ(job.ResultCount(), 1u);
    EXPECT_EQ(Utf8(job.ResultAt(0).stop.Zip), "98102");
    EXPECT_EQ(job.ResultAt(0).merged, 1);
    // Portland, Oregon keeps its own postcode: the alias lies elsewhere.
    EXPECT_EQ(Cities(job, "Portland"),
              (Texts{"Portland, OR, Multnomah County", "Portland, WA", "Portlandville, WA"}));
    EXPECT_EQ(Utf8(job.ResultAt(0).stop.Zip), "97201");
    EXPECT_EQ(Cities(job, "Lake"), (Texts{"Lakeview, OR, Lake County"}));
    EXPECT_EQ(Utf8(job.ResultAt(0).stop.Zip), "97630");
}

TEST_F(PlaceListsTest, TheShortListKeepsEightAVariant) {
    CitySearchJob* job = CitySearchJob::MakeShortList(m_sources);
    ASSERT_NE(job, nullptr);
    // The list length is 50 here, so the cut from ten to eight comes from the short list itself.
    EXPECT_EQ(Cities(*job, "Pine").size(), 8u);
    // Jobs from the Make functions are released with Destroy(), as are those made with HeapNew in
    // the last test.
    job->Destroy();
    job = CitySearchJob::MakeFullList(m_sources);
    const Texts all = Cities(*job, "Pine");
    job->Destroy();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), "Pine 0, WA");
}

int32_t g_asks = 0;
int32_t g_cancelAfter = 0;
// The callback has no argument for a caller's own data, hence the two globals. Other progress
// codes return 0 and are not counted, because && stops before the increment. With g_cancelAfter 3,
// the first three questions get 0 and the fourth and later ones get 1.
int32_t CancelLater(int32_t code, int32_t, const char16_t*) {
    return code == kProgressAskCancelled && ++g_asks > g_cancelAfter ? 1 : 0;
}

TEST_F(PlaceListsTest, ACancelBetweenRecordsOffersNothingMore) {
    // The numbers have to stay below the count of questions a search over the ten Pine places
    // asks; with a larger one the search would finish and list them. Records found before the
    // cancel are not offered either.
    for (int32_t after : {0, 1, 3, 6}) {
        g_asks = 0;
        g_cancelAfter = after;
        CitySearchJob cities(PlaceList::kCityJobKind, Narrow(""), Narrow(""), false, false, false, m_sources);
        cities.progress = ProgressHandle("place-lists-test", CancelLater);
        EXPECT_TRUE(Cities(cities, "Pine").empty()) << after;
        // Starts the count anew for the second search; otherwise its first question would already
        // be answered with a cancel.
        g_asks = 0;
        PostcodeSearchJob postcodes(Narrow(""), m_sources);
        postcodes.progress = ProgressHandle("place-lists-test", CancelLater);
        CollectingListener sink;
        testsupport::SearchInto(postcodes, sink, "987");
        EXPECT_TRUE(sink.entries.empty()) << after;
    }
}

TEST_F(PlaceListsTest, TheJobsFillALandedList) {
    CResultList list(CResultList::kSilent);
    list.AddSource(HeapNew<CitySearchJob>(PlaceList::kStateCityJobKind, Narrow(""), Narrow(""), false, false,
                                          true, m_sources));
    list.SetPreloadNeeded();
    CWideString text;
    text.AssignNarrow("Springfield, WA");
    // The items are read right after this call, so with these arguments the search has to be
    // complete when it returns.
    list.StartSearch(text, true, false);
    Texts shown;
    for (uint32_t i = 0; i < list.Items().Count(); ++i)
        shown.push_back(Utf8(list.Items().GetAt(i)->text.GetBuffer()));
    EXPECT_EQ(shown, (Texts{"Springfield, WA, 98601, Clark County", "Springfield, WA, 98602, Clark County"}));
    list.CancelSearch();
}

// The per-state index against a plain scan of cities.dat: for every state and prefix, the cities of
// that state with a name beginning with the prefix.
TEST_F(PlaceListsTest, ThePerStateIndexFindsWhatAScanFinds) {
    DataFileRegistry& registry = s_set->Registry();
    RecordFile<4> runs(PlaceList::kStateRunsFile, &registry);
    RecordFile<8> sorted(PlaceList::kStateSortedFile, &registry);
    CityFiles files(&registry);
    // Record kSouth + 1 must exist, one past the highest state looked up among those that have
    // cities.
    ASSERT_GT(runs.GetCount(), uint32_t(kSouth) + 1);
    const bool sanitize = Geo_SanitizeCities() != 0;
    // Copies the name out by its length, so the comparison does not depend on how the names follow
    // one another in the file.
    auto nameOf = [&files](uint32_t offset) {
        uint32_t length = 0;
        const uint8_t* text = files.names.GetName(offset, &length);
        return std::string(reinterpret_cast<const char*>(text), length);
    };
    // States 1 and 200 have no cities: both sets must come out empty, and a lookup must not stray
    // into a neighbouring state's entries.
    for (uint16_t state : {kWashington, kOregon, kNorth, kSouth, uint16_t(1), uint16_t(200)}) {
        for (const char* prefix :
             {"P", "PO", "Port", "Portland", "SPR", "S", "Sa", "Pine 9", "Z", "Lake", "N"}) {
            // Holds city indexes, not names, so a city with several matching names counts once, as
            // it does in the set of the index walk.
            std::set<uint32_t> scanned;
            for (uint32_t c = 0; c < files.cities.GetCount(); ++c) {
                const uint8_t* r = files.cities.Seek(c);
                ASSERT_NE(r, nullptr);
                if (RecordBytes::U16(r + CityRecord::kStateAt) != state) continue;
                const uint32_t first = RecordBytes::U32(r + CityRecord::kFirstNameAt);
                const uint8_t count = r[CityRecord::kNameCountAt];
                // A city's names are a run of records in the index file, and each record there
                // holds the offset of the text in the names file.
                for (uint32_t n = first; n < first + count; ++n) {
                    const std::string name = nameOf(RecordBytes::U32(files.index.Seek(n)));
                    // The comparison covers the length of the prefix and ignores case, so 0 means
                    // that the name begins with it: "PO" matches "Portland".
                    if (CompareUtf8Folded(name.c_str(), prefix, int32_t(std::strlen(prefix))) == 0)
                        scanned.insert(c);
                }
            }
            std::set<uint32_t> found;
            int32_t i = CityStateRun_FindFirst(runs, sorted, files.names, state, prefix,
                                               int32_t(std::strlen(prefix)), sanitize);
            // A negative start means no match. Otherwise the walk goes on while name and state
            // still fit, which is right only if entries are sorted by state and then by name. A
            // start past the first match, or an entry out of order, leaves cities out and makes
            // the sets differ.
            for (; i >= 0 && uint32_t(i) < sorted.GetCount(); ++i) {
                const uint8_t* e = sorted.Seek(uint32_t(i));
                // An entry of eight bytes: the offset of the name, then the index of the city
                // record.
                const uint32_t offset = RecordBytes::U32(e), city = RecordBytes::U32(e + 4);
                const std::string name = nameOf(offset);
                if (CompareUtf8Folded(name.c_str(), prefix, int32_t(std::strlen(prefix))) != 0) break;
                const uint8_t* r = files.cities.Seek(city);
                if (RecordBytes::U16(r + CityRecord::kStateAt) != state) break;
                found.insert(city);
            }
            EXPECT_EQ(found, scanned) << "state " << state << " prefix " << prefix;
        }
    }
}

// The lists of the imported extracts, typed as the address wizard sends the texts.
TEST(PlaceListsImported, ExtractsListTheirPlaces) {
    ASSERT_NE(Geo_GetContextList(), nullptr);
    struct Case {
        const char* typed;
        bool postcodes;
        int32_t kind;
        bool exact;
        bool stateRequired;
        Texts firstItems;
    };
    struct Extract {
        const char* file;
        std::vector<Case> cases;
    };
    const Extract extracts[] = {
        {"liechtenstein-latest.osm.pbf",
         {{"Sch",
           false,
           PlaceList::kCityJobKind,
           false,
           false,
           {"Schaan, LI", "Schaanwald, LI", "Schellenberg, LI"}},
          {"Tries", false, PlaceList::kCityJobKind, false, false, {"Triesen, LI", "Triesenberg, LI"}},
          {"Triesen", false, PlaceList::kCityJobKind, true, false, {"Triesen, LI"}},
          {"Vaduz, LI", false, PlaceList::kCityJobKind, false, true, {"Vaduz, LI"}},
          {"949", true, 0, false, false, {}},
          {"9494", true, 0, false, false, {"9494", "9494  Schaan, LI, "}}}},
        {"monaco.osm.pbf",
         {{"98000", true, 0, false, false, {"98000", "98000  Monaco, MC, "}},
          {"Beau", false, PlaceList::kCityJobKind, false, false, {"Beausoleil, FR"}}}},
    };
    for (const Extract& x : extracts) {
        const std::string path = mapsettest::OsmExtract(x.file);
        // The skip leaves the whole test, not just this round of the loop: without the first
        // extract the second is not tried.
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        geotest::ImportedGeoSet set;
        ASSERT_TRUE(set.Open(path));
        // This test is outside the fixture, so it cannot count on SetUp for the list length.
        GetConfigStore()->SetInt("user\\User Settings", "MaxTypeAhead", 50);
        for (const Case& c : x.cases) {
            // The two job types share just their base, so one branch is cast to it and the other
            // converts. Postcode rows leave kind, exact and stateRequired unused.
            TypeAheadSource* job =
                c.postcodes
                    ? static_cast<TypeAheadSource*>(HeapNew<PostcodeSearchJob>(Narrow(""), set.sources))
                    : HeapNew<CitySearchJob>(c.kind, Narrow(""), Narrow(""), false, c.exact, c.stateRequired,
                                             set.sources);
            CollectingListener sink;
            testsupport::SearchInto(*job, sink, c.typed);
            job->Destroy();
            const Texts texts = sink.Texts();
            // Here the order is checked instead of the first items, and the row's empty
            // expectation would say nothing. Both lines must be present before their positions are
            // compared.
            if (std::string(c.typed) == "949") {
                // 9490 Vaduz before 9494 Schaan.
                const auto vaduz = std::find(texts.begin(), texts.end(), "9490  Vaduz, LI, ");
                const auto schaan = std::find(texts.begin(), texts.end(), "9494  Schaan, LI, ");
                EXPECT_TRUE(vaduz != texts.end() && schaan != texts.end() && vaduz < schaan);
                continue;
            }
            // Guards the iterator below, which would run past the end of a shorter list. Further
            // items are allowed, as the rows give just the beginning.
            ASSERT_GE(texts.size(), c.firstItems.size()) << c.typed;
            EXPECT_EQ(Texts(texts.begin(), texts.begin() + c.firstItems.size()), c.firstItems) << c.typed;
            // An exact row must match in full: "Triesen" may not bring in Triesenberg.
            if (c.exact) EXPECT_EQ(texts.size(), c.firstItems.size()) << c.typed;
        }
    }
}

} // namespace
