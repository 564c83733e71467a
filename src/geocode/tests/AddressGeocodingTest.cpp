// Whole addresses: the confidence of the place search's outcome, the composed address line, the search
// over a small map of two towns of one name and a third, and geocoding a stop in place.
#include "geocode/AddressGeocoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "language/Translation.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

// Turns degrees, longitude first, into whole micro-degrees. Rounding instead of truncating keeps a
// product that lands a hair off the integer from losing a unit: -89.65 gives -89650000.
GeoPoint Deg(double lon, double lat) {
    return {int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
}

std::string Utf8(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// Cuts the text to units - 1 and terminates it, so a field of 4 units holds at most 3 characters.
// units must be at least 1, as 0 would turn the limit into a huge size_t.
void Put(char16_t* field, int32_t units, const std::u16string& text) {
    const size_t n = std::min(text.size(), size_t(units - 1));
    text.copy(field, n);
    field[n] = 0;
}

// ---- without a map ----

TEST(AddressConfidence, TheBaseFollowsThePlaceSearchFlags) {
    // The rows fit deductions of 10 for a postcode not found, 5 for no city and 3 for a postcode
    // of another city: 100 - 10 - 5 = 85 and 100 - 10 - 3 = 87. An ambiguous place costs nothing
    // here, as the last row stays at 97.
    const struct {
        uint32_t flags;
        int32_t base;
    } cases[] = {
        {0, 100},
        {GeoFlags::kPostcodeNotFound, 90},
        {GeoFlags::kPostcodeNotFound | GeoFlags::kNoCity, 85},
        {GeoFlags::kPostcodeNotFound | GeoFlags::kPostcodeNotOfCity, 87},
        // The disagreeing postcode counts only when a city was found.
        {GeoFlags::kNoCity | GeoFlags::kPostcodeNotOfCity, 95},
        {GeoFlags::kPostcodeNotOfCity | GeoFlags::kPlaceAmbiguous, 97},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Geo_ConfidenceBase(c.flags), c.base) << std::hex << c.flags;
}

struct LineCase {
    const char* min;
    const char* number;
    const char* max;
    int32_t pointFlag;
    bool clamp;
    bool numberAfter;
    const char16_t* prefix;
    const char16_t* street;
    const char16_t* type;
    const char16_t* suffix;
    // In the rows, prefixFlag, typeFlag and suffixFlag at 1 ask for the word to be joined to its
    // neighbour without a blank, and typeFirst at 1 puts the type before the street name.
    uint8_t prefixFlag, typeFlag, typeFirst, suffixFlag;
    const char* line;
    // Runs from 0 at the start of the range to 10000 at its end. The rows without clamping keep
    // 1234, whatever the number is.
    int32_t position; // after composing (1234 as the parts held it)
};

TEST(AddressLine, ComposedFromTheParts) {
    const LineCase cases[] = {
        // In range, number first.
        {"1", "5", "9", 1, false, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, "5 Main St", 1234},
        // Out of range without clamping: the range.
        {"1", "12", "9", 1, false, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, "1-9 Main St", 1234},
        // Clamped to the end, and to the start.
        {"1", "12", "9", 1, true, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, "9 Main St", 10000},
        {"5", "3", "9", 1, true, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, "5 Main St", 0},
        // No house number: the middle, and a line without a number still begins with its blank.
        {"1", "0", "9", 0, true, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, " Main St", 5000},
        {"0", "0", "0", 0, false, false, u"", u"Main", u"St", u"", 0, 0, 0, 0, " Main St", 1234},
        // Number after the street.
        {"1", "13", "21", 1, false, true, u"", u"Feldkircher", u"", u"", 0, 0, 0, 0, "Feldkircher 13", 1234},
        // Affixes: a prefix, a type before the name, an attached type lower-cased, not after a hyphen.
        {"1", "5", "9", 1, false, false, u"N", u"Main", u"St", u"W", 0, 0, 0, 0, "5 N Main St W", 1234},
        {"1", "5", "9", 1, false, false, u"", u"Grace", u"Avenue", u"", 0, 0, 1, 0, "5 Avenue Grace", 1234},
        {"1", "5", "9", 1, false, true, u"", u"Kirch", u"Strasse", u"", 0, 1, 0, 0, "Kirchstrasse 5", 1234},
        {"1", "5", "9", 1, false, true, u"", u"Kirch-", u"Strasse", u"", 0, 1, 0, 0, "Kirch-Strasse 5", 1234},
        {"1", "5", "9", 1, false, false, u"Sankt", u"Peter", u"", u"Gasse", 1, 0, 0, 1, "5 SanktPetergasse", 1234},
        // An attached suffix after a type is a separate word.
        {"1", "5", "9", 1, false, false, u"", u"Peter", u"St", u"Gasse", 0, 0, 0, 1, "5 Peter St Gasse", 1234},
    };
    for (const LineCase& c : cases) {
        AddressParts parts;
        std::strcpy(parts.minAddressText, c.min);
        std::strcpy(parts.houseNumberText, c.number);
        std::strcpy(parts.maxAddressText, c.max);
        // u16string::copy writes no terminator; the text ends because the rest of the new field is
        // expected to be zero.
        std::u16string(c.prefix).copy(parts.prefixWord, AddressParts::kWordUnits - 1);
        std::u16string(c.street).copy(parts.streetName, AddressParts::kStreetUnits - 1);
        std::u16string(c.type).copy(parts.typeWord, AddressParts::kWordUnits - 1);
        std::u16string(c.suffix).copy(parts.suffixWord, AddressParts::kWordUnits - 1);
        parts.prefixFlag = c.prefixFlag;
        parts.typeFlag = c.typeFlag;
        parts.typeFirst = c.typeFirst;
        parts.suffixFlag = c.suffixFlag;
        // A value that clamping gives in none of the rows (they expect 0, 5000 or 10000), so an
        // untouched position shows.
        parts.position = 1234;
        char16_t line[StopRecord::kAddressUnits];
        GeoContext::ComposeAddressLine(&parts, line, c.pointFlag, c.clamp, c.numberAfter);
        EXPECT_EQ(Utf8(line), c.line) << c.line;
        EXPECT_EQ(parts.position, c.position) << c.line;
    }
}

TEST(AddressLine, LongPartsAreCutToTheLine) {
    AddressParts parts;
    std::strcpy(parts.minAddressText, "100000000");
    std::strcpy(parts.houseNumberText, "123456789");
    std::strcpy(parts.maxAddressText, "200000000");
    for (int32_t i = 0; i < AddressParts::kStreetUnits - 1; ++i)
        parts.streetName[i] = u'A';
    for (char16_t* w : {parts.prefixWord, parts.typeWord, parts.suffixWord})
        for (int32_t i = 0; i < AddressParts::kWordUnits - 1; ++i)
            w[i] = u'W';
    // Eight units more than the composer may use, all set to '#', make a write just past the limit
    // visible.
    char16_t line[StopRecord::kAddressUnits + 8];
    std::fill(std::begin(line), std::end(line), u'#');
    GeoContext::ComposeAddressLine(&parts, line, 1, false, false);
    EXPECT_EQ(std::char_traits<char16_t>::length(line), size_t(StopRecord::kAddressUnits - 1));
    // 123456789 lies between the two bounds, so the number itself is written and not the range:
    // nine digits and a blank are the ten characters compared.
    EXPECT_EQ(Utf8(line).substr(0, 10), "123456789 ");
    EXPECT_EQ(line[StopRecord::kAddressUnits], u'#') << "nothing written past the line";
}

// ---- a small map: two towns called Ashford (11111 and 22222) and Bexley (33333) ----

constexpr uint8_t kUs = 224;
constexpr uint16_t kIllinois = 14;

// Builds the network the map tests search: three one-link streets, each in a place with its own
// postcode. Both Ashfords have a Main St with the same house numbers, so only postcode and
// position tell them apart. Changing names, numbers or coordinates here changes what the tests
// below expect.
RoadNetwork Towns() {
    RoadNetwork n;
    // Each link gets this type. The second type is registered without a road that uses it, so a
    // search for "Ave" can only meet streets of the other type.
    const uint16_t st = uint16_t(n.AddStreetType({"St", "St", 0x02}));
    n.AddStreetType({"Ave", "Ave", 0x02});
    // Main St of the western Ashford, Main St of the eastern one, Elm St of Bexley.
    const GeoPoint nodes[] = {Deg(-89.650, 39.800), Deg(-89.648, 39.800), Deg(-89.450, 39.800),
                              Deg(-89.448, 39.800), Deg(-89.550, 39.900), Deg(-89.548, 39.900)};
    for (const GeoPoint& p : nodes)
        n.AddNode(p);
    const struct {
        const char* name;
        const char* zip;
    } links[] = {{"Main", "11111"}, {"Main", "22222"}, {"Elm", "33333"}};
    // Link i joins nodes 2i and 2i + 1, so the nodes must stay in pairs in the order of links:
    // link 1 runs from node 2 to node 3.
    for (uint32_t i = 0; i < 3; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i;
        l.to = 2 * i + 1;
        l.country = kUs;
        l.jurisdiction = kIllinois;
        RoadName name(links[i].name, 0);
        name.streetType = st;
        l.names = {name};
        // Odd numbers 1 to 99 and even numbers 2 to 100, with the same postcode given twice. The
        // tests rely on 12 lying within the numbers and on 250 lying past them, where it is
        // clamped to 100.
        l.address = {1, 99, 2, 100, links[i].zip, links[i].zip};
        n.AddLink(l);
    }
    RoadPlace west;
    west.names = {RoadName("Ashford", 0)};
    // Midway along the street in longitude and 500 micro-degrees north of it, close enough for the
    // place itself to be snapped to a road.
    west.point = Deg(-89.649, 39.8005);
    west.sizeClass = 2;
    west.country = kUs;
    west.state = kIllinois;
    west.postcodes = {"11111"};
    RoadPlace east = west;
    east.point = Deg(-89.449, 39.8005);
    east.postcodes = {"22222"};
    RoadPlace bexley = west;
    bexley.names = {RoadName("Bexley", 0)};
    bexley.point = Deg(-89.549, 39.9005);
    bexley.postcodes = {"33333"};
    n.places = {west, east, bexley};
    n.regions.regions = {{4, "North America", "NA", true, true}};
    n.regions.countries = {{kUs, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
    n.regions.states = {{kIllinois, "Illinois", "IL", kUs}};
    return n;
}

// Runs the geocoder over the Towns map. The map is built and installed once for the suite, while
// each test gets its own link lists and context.
class AddressMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_set = new testsupport::InstalledMapSet;
        MapSetBuild build;
        MapSetBuildOptions options;
        // The build takes the geocoder's own settings for cities and postcodes, so the map is made
        // under the same settings the search runs with.
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        ASSERT_EQ(BuildMapSetGrids(Towns(), options, &build), MapSetBuildResult::kOk);
        ASSERT_EQ(s_set->Install(build), MapSetResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_set;
        s_set = nullptr;
    }
    void SetUp() override {
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        // The sources hold a plain pointer to this cache, so it has to live until TearDown has
        // deleted the context; as a member it does, since TearDown runs before the fixture is
        // destroyed.
        m_lists = std::make_unique<LinkListCache>(&s_set->Registry());
        m_sources.registry = &s_set->Registry();
        m_sources.links = {&s_set->Indexes(), &s_set->Manager(), GetRegionTables()};
        m_sources.names.lists = m_lists.get();
        m_index = Geo_GetContextList()->Create(m_sources);
        ASSERT_NE(Geo_GetContext(m_index), nullptr);
    }
    void TearDown() override { Geo_GetContextList()->Delete(m_index); }

    // The start value of confidence lies outside 0 to 100, which lets a test tell "set to 0" from
    // "not written".
    struct Outcome {
        int32_t result = 0;
        int32_t confidence = -7; // untouched
        uint32_t flags = 0;
        uint32_t extra = 0;
    };
    Outcome Geocode(const char16_t* zip, const char16_t* city, const char16_t* street,
                    const char16_t* state = u"IL") {
        Outcome o;
        o.result = Geo_GeocodeAddress(m_index, zip, city, state, nullptr, street, 0, &o.confidence, &o.flags,
                                      &o.extra, 0);
        return o;
    }
    StopRecord Stop(const char16_t* zip, const char16_t* city, const char16_t* street) {
        StopRecord s;
        ResetStopRecord(&s);
        Put(s.Zip, StopRecord::kZipUnits, zip);
        Put(s.City, StopRecord::kCityUnits, city);
        Put(s.State, StopRecord::kStateUnits, u"IL");
        Put(s.Address, StopRecord::kAddressUnits, street);
        Put(s.Name, StopRecord::kNameUnits, u"Aunt May");
        return s;
    }

    static inline testsupport::InstalledMapSet* s_set = nullptr;
    std::unique_ptr<LinkListCache> m_lists;
    GeoPlaceSources m_sources;
    int32_t m_index = -1;
};

TEST_F(AddressMap, APlaceWithoutAStreetLineIsTheResult) {
    const Outcome o = Geocode(u"33333", u"Bexley", u"");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.confidence, 100);
    EXPECT_EQ(o.extra, 0u);
    EXPECT_EQ(Geo_GetContext(m_index)->placeOnly, 1);
    StopRecord stop;
    ResetStopRecord(&stop);
    // The return value is 0 although the record is filled; the street result in the next test
    // returns 100. A return of 0 therefore does not show that there was no result.
    EXPECT_EQ(Geo_GetResultAt(m_index, 0, &stop, false), 0);
    EXPECT_EQ(Utf8(stop.City), "Bexley");
    EXPECT_EQ(Utf8(stop.Zip), "33333");
    EXPECT_GE(stop.Link[0], 0) << "snapped to a road";
    // The best result of a place is snapped too.
    StopRecord best;
    ResetStopRecord(&best);
    EXPECT_GT(Geo_GetBestResultSnapped(m_index, &best), 0);
    EXPECT_GE(best.Link[0], 0);
}

TEST_F(AddressMap, AStreetOfThePlaceIsRankedAndComposed) {
    const Outcome o = Geocode(u"33333", u"Bexley", u"12 Elm St");
    ASSERT_GE(o.result, 1);
    EXPECT_EQ(o.confidence, 100);
    StopRecord stop;
    ResetStopRecord(&stop);
    EXPECT_EQ(Geo_GetResultAt(m_index, 0, &stop, false), 100);
    EXPECT_EQ(Utf8(stop.Address), "12 Elm St");
    EXPECT_EQ(Utf8(stop.City), "Bexley");
    EXPECT_EQ(stop.Type, 4);
    // Past the end of the range, the best result clamps the number to the end.
    ASSERT_GE(Geocode(u"33333", u"Bexley", u"250 Elm St").result, 1);
    StopRecord best;
    ResetStopRecord(&best);
    Geo_GetBestResultSnapped(m_index, &best);
    EXPECT_EQ(Utf8(best.Address), "100 Elm St");
}

// Number 5 fits Main St in both towns, so the street cannot settle which Ashford is meant; the
// postcode has to.
TEST_F(AddressMap, TwoTownsOfOneNameTakeThePlaceOfThePostcode) {
    // A name both towns begin with: neither is the place without a postcode.
    Outcome o = Geocode(nullptr, u"Ashfor", u"5 Main St");
    EXPECT_NE(o.flags & GeoFlags::kPlaceAmbiguous, 0u) << std::hex << o.flags;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.confidence, 0);
    // The postcode picks the town but does not clear the flag, so kPlaceAmbiguous does not by
    // itself mean that the search failed.
    o = Geocode(u"22222", u"Ashfor", u"5 Main St");
    EXPECT_NE(o.flags & GeoFlags::kPlaceAmbiguous, 0u) << std::hex << o.flags;
    ASSERT_GE(o.result, 1);
    StopRecord stop;
    ResetStopRecord(&stop);
    Geo_GetResultAt(m_index, 0, &stop, false);
    EXPECT_EQ(Utf8(stop.Zip), "22222") << "the Main St of the eastern Ashford";
    // The eastern Main St runs from -89.450 to -89.448; the window from -89.460 to -89.440 holds
    // it and leaves out the western one at -89.650.
    EXPECT_LT(stop.Longitude, Deg(-89.440, 0).x);
    EXPECT_GT(stop.Longitude, Deg(-89.460, 0).x);
}

TEST_F(AddressMap, NothingFoundLeavesTheConfidenceAlone) {
    // A street the place does not have: nothing ranked, the confidence untouched.
    Outcome o = Geocode(u"33333", u"Bexley", u"7 Nowhere Rd");
    // Here the place is known and the street is not, which leaves the confidence unwritten; the
    // next two searches, which have no place to go by, write 0.
    EXPECT_LE(o.result, 0);
    EXPECT_EQ(o.confidence, -7);
    // No place: confidence 0; neither a postcode nor a city: flag 0x1.
    o = Geocode(nullptr, nullptr, u"7 Elm St");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.confidence, 0);
    EXPECT_NE(o.flags & GeoFlags::kNoPlaceText, 0u);
    o = Geocode(u"", u"", nullptr, nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.confidence, 0);
    // Overlong texts are cut where they land.
    const std::u16string longText(600, u'x');
    o = Geocode(longText.c_str(), longText.c_str(), longText.c_str(), longText.c_str());
    EXPECT_LE(o.result, 0);
    // The address begins with a valid number and street, and the three output pointers are null; a
    // result that is not negative is all that is asked.
    EXPECT_EQ(Geo_GeocodeAddress(m_index, u"33333", u"Bexley", u"IL", nullptr, (u"12 Elm St" + longText).c_str(), 0,
                                 nullptr, nullptr, nullptr, 0) >= 0,
              true)
        << "no confidence out is written through";
}

TEST_F(AddressMap, ADeletedContextAnswersNothing) {
    // A second context is deleted so that the fixture's own stays valid for TearDown.
    const int32_t index = Geo_GetContextList()->Create(m_sources);
    Geo_GetContextList()->Delete(index);
    int32_t confidence = -7;
    // 99 rather than 0, because a call that cleared the outputs would otherwise look the same as
    // one that left them alone.
    uint32_t flags = 99, extra = 99;
    EXPECT_EQ(Geo_GeocodeAddress(index, u"33333", u"Bexley", u"IL", nullptr, u"12 Elm St", 0, &confidence, &flags,
                                 &extra, 0),
              0);
    EXPECT_EQ(confidence, -7);
    EXPECT_EQ(flags, 99u);
    EXPECT_EQ(extra, 99u);
    StopRecord stop;
    ResetStopRecord(&stop);
    EXPECT_EQ(Geo_GetResultAt(index, 0, &stop, true), 0);
    EXPECT_EQ(Geo_GetBestResultSnapped(index, &stop), 0);
    EXPECT_EQ(stop.Grid[0], -1);
    EXPECT_EQ(stop.City[0], 0);
}

TEST_F(AddressMap, AStopIsGeocodedInPlace) {
    StopRecord stop = Stop(u"33333", u"Bexley", u"12 Elm St");
    int32_t count = 0;
    // Takes the sources and no context index, and returns 0 when the result is accepted; the
    // low-confidence test below gets -1.
    EXPECT_EQ(Geo_GeocodeStop(&stop, &count, nullptr, nullptr, m_sources), 0);
    EXPECT_GE(count, 1);
    EXPECT_EQ(Utf8(stop.Address), "12 Elm St");
    EXPECT_EQ(Utf8(stop.Name), "Aunt May");
    EXPECT_GE(stop.Link[0], 0);
    EXPECT_NE(stop.Latitude, 0);
}

TEST_F(AddressMap, AStopsOwnCoordinatesDecideHowFarAResultMayLie) {
    // Where the address lies.
    StopRecord where = Stop(u"33333", u"Bexley", u"12 Elm St");
    ASSERT_EQ(Geo_GeocodeStop(&where, nullptr, nullptr, nullptr, m_sources), 0);
    // 7241 micro-degrees of latitude are just under half a mile, 7243 just over.
    ASSERT_LE(GeoDistance(0, 0, 0, 7241, kGeoUnitMiles), GeoConfidence::kStopReachMiles);
    // These two checks tie the numbers to the reach constant and the distance function, so a
    // change to either that moves the limit fails here and not in the loop.
    ASSERT_GT(GeoDistance(0, 0, 0, 7243, kGeoUnitMiles), GeoConfidence::kStopReachMiles);
    const struct {
        int32_t north;     // micro-degrees north of the address
        bool takesResult;  // the geocoded position replaces the stop's
    } cases[] = {{7241, true}, {7243, false}, {28968, false} /* two miles */};
    for (const auto& c : cases) {
        StopRecord stop = Stop(u"33333", u"Bexley", u"12 Elm St");
        stop.Longitude = where.Longitude;
        stop.Latitude = where.Latitude + c.north;
        // Rejected, the stop is snapped at its own point (a road lies within 15 miles).
        EXPECT_EQ(Geo_GeocodeStop(&stop, nullptr, nullptr, nullptr, m_sources), 0) << c.north;
        if (c.takesResult) {
            EXPECT_EQ(stop.Latitude, where.Latitude) << c.north;
        } else {
            // Snapping sets the road link and leaves the latitude as it was, to the micro-degree.
            EXPECT_EQ(stop.Latitude, where.Latitude + c.north) << c.north;
            EXPECT_GE(stop.Link[0], 0) << c.north;
        }
        EXPECT_EQ(Utf8(stop.Name), "Aunt May");
    }
}

TEST_F(AddressMap, ALowConfidenceMarksTheName) {
    char word[64] = {};
    TranslateToAnsi(GeoConfidence::kWordKey, word, 63, 0);
    // A misspelt street of another type, out of range: a weak match.
    const char16_t* street = u"250 Elemnt Ave";
    // The confidence is measured here and not written down as a number, so the test holds as long
    // as it stays above 0 and below kAccepted.
    const Outcome weak = Geocode(u"33333", u"Bexley", street);
    ASSERT_GE(weak.result, 1);
    const int32_t confidence = weak.confidence;
    ASSERT_GT(confidence, 0);
    ASSERT_LT(confidence, GeoConfidence::kAccepted);
    // A confidence of 60, for instance, would give "*60% ", the translated word and "* " before
    // the name.
    const std::string marked = "*" + std::to_string(confidence) + "% " + word + "* Aunt May";

    // Without coordinates the stop takes the best result, still marked.
    StopRecord stop = Stop(u"33333", u"Bexley", street);
    EXPECT_EQ(Geo_GeocodeStop(&stop, nullptr, nullptr, nullptr, m_sources), -1);
    EXPECT_EQ(Utf8(stop.Name), marked);
    EXPECT_EQ(stop.Type, 4);
    EXPECT_GE(stop.Link[0], 0);

    // With coordinates of its own far from every road, it keeps them and its attachment.
    StopRecord own = Stop(u"33333", u"Bexley", street);
    // More than nine degrees from the Towns roads in both directions, so neither the result nor a
    // road is near enough to be taken.
    own.Longitude = Deg(-80.0, 30.0).x;
    own.Latitude = Deg(-80.0, 30.0).y;
    EXPECT_EQ(Geo_GeocodeStop(&own, nullptr, nullptr, nullptr, m_sources), -1);
    EXPECT_EQ(own.Longitude, Deg(-80.0, 30.0).x);
    EXPECT_EQ(own.Latitude, Deg(-80.0, 30.0).y);
    EXPECT_EQ(own.Grid[0], -1);
    // The address stays as typed, without a clamped number or a corrected street name, although
    // the name does receive the mark.
    EXPECT_EQ(Utf8(own.Address), Utf8(street));
    EXPECT_EQ(Utf8(own.Name), marked);
    EXPECT_EQ(own.Region[0], 0);
}

} // namespace
