// Real addresses of the imported Liechtenstein and Monaco extracts, geocoded whole, against the points
// OpenStreetMap gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/OsmAddressList.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Utf8;

std::u16string Wide(const std::string& text) {
    std::vector<char16_t> out(text.size() + 1);
    NarrowToWide(text.c_str(), -1, out.data(), int32_t(out.size()));
    return out.data();
}

struct RealAddress {
    const char* extract;
    const char* street; // as typed, and the OSM addr:street and number
    const char* osmStreet;
    const char* number;
    const char16_t* zip;
    const char16_t* city;
};

TEST(RealAddresses, RealAddressesLieNearTheirMappedPoints) {
    const RealAddress cases[] = {
        {"liechtenstein-latest.osm.pbf", "Feldkircher Strasse 13", "Feldkircher Strasse", "13", u"9494", u"Schaan"},
        {"liechtenstein-latest.osm.pbf", "Landstrasse 117", "Landstrasse", "117", u"9490", u"Vaduz"},
        {"liechtenstein-latest.osm.pbf", "Bahnhofstrasse 16", "Bahnhofstrasse", "16", nullptr, u"Schaan"},
        {"liechtenstein-latest.osm.pbf", "Landstrasse 323", "Landstrasse", "323", u"9495", u"Triesen"},
        {"monaco.osm.pbf", "10 Avenue Princesse Grace", "Avenue Princesse Grace", "10", u"98000", u"Monaco"},
        {"monaco.osm.pbf", "54 Boulevard d'Italie", "Boulevard d'Italie", "54", u"98000", u"Monaco"},
    };
    // The module reads its settings once, at its first use: before an extract's settings are installed,
    // as for the tests of the small maps.
    ASSERT_NE(Geo_GetContextList(), nullptr);
    std::string opened;
    std::unique_ptr<geotest::ImportedGeoSet> set;
    std::vector<geotest::OsmAddress> addresses;
    for (const RealAddress& c : cases) {
        if (opened != c.extract) {
            const std::string path = mapsettest::OsmExtract(c.extract);
            if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
            set.reset();
            set = std::make_unique<geotest::ImportedGeoSet>();
            ASSERT_TRUE(set->Open(path));
            addresses.clear();
            std::string error;
            ASSERT_TRUE(geotest::ReadOsmAddresses(path, &addresses, &error)) << error;
            opened = c.extract;
        }
        const geotest::OsmAddress osm = geotest::FindOsmAddress(addresses, c.osmStreet, c.number);
        ASSERT_FALSE(osm.street.empty()) << c.street;
        const int32_t index = Geo_GetContextList()->Create(set->sources);
        int32_t confidence = -1;
        const int32_t count = Geo_GeocodeAddress(index, c.zip, c.city, nullptr, nullptr, Wide(c.street).c_str(), 0,
                                                 &confidence, nullptr, nullptr, 0);
        EXPECT_GE(count, 1) << c.street;
        EXPECT_GE(confidence, 80) << c.street;
        StopRecord best;
        ResetStopRecord(&best);
        Geo_GetBestResultSnapped(index, &best);
        EXPECT_LE(GeoDistance(best.Longitude, best.Latitude, osm.x, osm.y, kGeoUnitMetres), 150.0)
            << c.street << " at " << best.Latitude << "," << best.Longitude;
        EXPECT_EQ(Utf8(best.Address), c.street) << "the number where the country writes it";
        Geo_GetContextList()->Delete(index);
    }
}

} // namespace

namespace {

// An address as a user types it and what it must give: the best result's line (a part of it), the
// bounds of the confidence, how many results name the street (0: not counted), and the OpenStreetMap
// address (street and number) the best result, snapped, must lie within 150 m of (none: not looked at).
// A null line is nothing found: no result and confidence 0.
struct TypedForm {
    const char* extract;
    const char* what;
    const char* street;
    const char16_t* zip;
    const char16_t* city;
    const char* gives;
    int32_t lowest, highest;
    const char* streetName = nullptr;
    int32_t streetResults = 0;
    const char* osmStreet = nullptr;
    const char* osmNumber = nullptr;
};

struct Answer {
    int32_t count = 0;
    int32_t confidence = -1;
    std::vector<std::string> lines;
    StopRecord best{};
};

Answer GeocodeTyped(const geotest::ImportedGeoSet& set, const TypedForm& form) {
    Answer a;
    const int32_t index = Geo_GetContextList()->Create(set.sources);
    a.confidence = 0;
    a.count = Geo_GeocodeAddress(index, form.zip, form.city, nullptr, nullptr, Wide(form.street).c_str(), 0,
                                 &a.confidence, nullptr, nullptr, 0);
    for (int32_t i = 0; i < a.count; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        Geo_GetResultAt(index, i, &stop, false);
        a.lines.push_back(Utf8(stop.Address));
    }
    ResetStopRecord(&a.best);
    if (a.count > 0) Geo_GetBestResultSnapped(index, &a.best);
    Geo_GetContextList()->Delete(index);
    return a;
}

} // namespace

TEST(RealAddresses, TypedFormsGiveTheAddressMeant) {
    const std::string longLine(2000, 'a');
    const std::string longStreet = [] {
        std::string s;
        while (s.size() < 2000)
            s += "Land-strasse 1 ";
        return s;
    }();
    const std::u16string longPostcode(40, u'9');
    const char* li = "liechtenstein-latest.osm.pbf";
    const char* mc = "monaco.osm.pbf";
    const TypedForm cases[] = {
        // Abbreviations of the street type, with and without their full stop.
        {mc, "abbreviation", "10 Av. Princesse Grace", u"98000", u"Monaco", "10 Avenue Princesse Grace", 100,
         100},
        {mc, "abbreviation", "10 Ave Princesse Grace", u"98000", u"Monaco", "10 Avenue Princesse Grace", 100,
         100},
        {mc, "abbreviation", "54 Bd d'Italie", u"98000", u"Monaco", "54 Boulevard d'Italie", 100, 100},
        {mc, "abbreviation", "5 Bd. Albert 1er", u"98000", u"Monaco", "5 Boulevard Albert 1er", 100, 100},
        // Accents left out, umlauts spelt out (and in).
        {mc, "missing accent", "Allee Guillaume Apollinaire", u"98000", u"Monaco",
         "Allée Guillaume Apollinaire", 95, 95},
        {li, "umlaut spelt out", "Aeulestrasse", nullptr, u"Vaduz", "Äulestrasse", 95, 95},
        {li, "umlaut spelt out", "Im Roesle 12", nullptr, u"Schaan", "Im Rösle 12", 95, 95},
        // A number with a letter is the house of its number.
        {mc, "number with a letter", "5b Boulevard Albert 1er", u"98000", u"Monaco", "5 Boulevard Albert 1er",
         100, 100},
        {mc, "number with a letter", "5 bis Boulevard Albert 1er", u"98000", u"Monaco",
         "5 Boulevard Albert 1er", 100, 100},
        // Its house, mapped as 12b, stands where 12 does: on the first quarter of a 480 m link whose
        // range used to spread 2 to 12 over all of it (367 m off).
        {li, "number with a letter", "Im Rösle 12b", nullptr, u"Schaan", "Im Rösle 12", 95, 95, nullptr, 0,
         "Im Rösle", "12b"},
        {li, "number with a letter", "Im Rösle 8a", u"9494", u"Schaan", "Im Rösle 8", 100, 100, nullptr, 0,
         "Im Rösle", "8a"},
        // A quarter as the city; a city without its postcode; a street is one result.
        {mc, "quarter as city", "Avenue de Monte-Carlo", nullptr, u"Monte-Carlo", "Avenue de Monte-Carlo", 90,
         95, "Avenue de Monte-Carlo", 1},
        {mc, "no postcode", "Place du Casino", nullptr, u"Monaco", "Place du Casino", 90, 95},
        // A village inside a municipality named for it and another ("Gamprin-Bendern").
        {li, "village as city", "Schaaner Strasse 19", u"9487", u"Bendern", "Schaaner Strasse 19", 100, 100},
        // Without the postcode too: the municipality's roads without numbers no longer outrank it.
        {li, "village as city", "Schaaner Strasse 19", nullptr, u"Bendern", "Schaaner Strasse 19", 95, 95,
         nullptr, 0, "Schaaner Strasse", "19"},
        {mc, "one street", "Avenue de Monte-Carlo", nullptr, u"Monaco", "Avenue de Monte-Carlo", 95, 95,
         "Avenue de Monte-Carlo", 1},
        {li, "one street", "Landstrasse", nullptr, u"Vaduz", "Landstrasse", 95, 95, "Landstrasse", 1},
        // A street the map lacks is no confident answer.
        {li, "wrong street", "Winchelweg 9", nullptr, u"Schaan", "", 0, 89},
        // Bad input: a clear nothing found.
        {li, "control characters", "Feldkircher\tStrasse\r13", u"9494", u"Schaan", "Feldkircher Strasse 13",
         100, 100},
        {li, "2,000 characters", longLine.c_str(), u"9494", u"Schaan", nullptr, 0, 0},
        {li, "2,000 characters", longStreet.c_str(), u"9490", u"Vaduz", nullptr, 0, 0},
        {li, "40-digit postcode", "Landstrasse 117", longPostcode.c_str(), u"Vaduz", nullptr, 0, 0},
        {li, "house number 10^12", "Landstrasse 1000000000000", u"9490", u"Vaduz", nullptr, 0, 0},
        {li, "house number 10^12", "1000000000000 Landstrasse", u"9490", u"Vaduz", nullptr, 0, 0},
        {li, "empty", "", nullptr, nullptr, nullptr, 0, 0},
        {li, "empty", "", u"", u"", nullptr, 0, 0},
    };
    ASSERT_NE(Geo_GetContextList(), nullptr);
    std::string opened;
    std::unique_ptr<geotest::ImportedGeoSet> set;
    std::vector<geotest::OsmAddress> addresses;
    for (const TypedForm& c : cases) {
        if (opened != c.extract) {
            const std::string path = mapsettest::OsmExtract(c.extract);
            if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
            set.reset();
            set = std::make_unique<geotest::ImportedGeoSet>();
            ASSERT_TRUE(set->Open(path));
            addresses.clear();
            std::string error;
            ASSERT_TRUE(geotest::ReadOsmAddresses(path, &addresses, &error)) << error;
            opened = c.extract;
        }
        const std::string label = std::string(c.what) + ": " + std::string(c.street).substr(0, 40);
        const Answer a = GeocodeTyped(*set, c);
        if (c.gives == nullptr) {
            EXPECT_EQ(a.count, 0) << label;
            EXPECT_EQ(a.confidence, 0) << label;
            continue;
        }
        ASSERT_GE(a.count, 1) << label;
        EXPECT_NE(a.lines[0].find(c.gives), std::string::npos) << label << " gave " << a.lines[0];
        EXPECT_GE(a.confidence, c.lowest) << label << " gave " << a.lines[0];
        EXPECT_LE(a.confidence, c.highest) << label << " gave " << a.lines[0];
        if (c.streetName) {
            const auto naming = std::count_if(a.lines.begin(), a.lines.end(), [&](const std::string& line) {
                return line.find(c.streetName) != std::string::npos;
            });
            EXPECT_EQ(naming, c.streetResults) << label;
        }
        if (c.osmStreet) {
            const geotest::OsmAddress osm = geotest::FindOsmAddress(addresses, c.osmStreet, c.osmNumber);
            ASSERT_FALSE(osm.street.empty()) << label;
            EXPECT_LE(GeoDistance(a.best.Longitude, a.best.Latitude, osm.x, osm.y, kGeoUnitMetres), 150.0)
                << label << " at " << a.best.Latitude << "," << a.best.Longitude;
        }
    }
}
