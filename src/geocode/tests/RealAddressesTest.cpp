// Real addresses of the imported Liechtenstein and Monaco extracts, geocoded whole, against the points
// OpenStreetMap gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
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
// bounds of the confidence, how many results name the street (0: not counted), the OpenStreetMap
// address (street and number) the best result, snapped, must lie within 150 m of (none: not looked at),
// and a flag the best result must carry to say what was not found (0: none looked for). A null line is
// nothing found: no result and confidence 0.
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
    int32_t flag = 0;
};

struct Answer {
    int32_t count = 0;
    int32_t confidence = -1;
    uint32_t extra = 0;
    std::vector<std::string> lines;
    StopRecord best{};
};

Answer GeocodeTyped(const geotest::ImportedGeoSet& set, const TypedForm& form) {
    Answer a;
    const int32_t index = Geo_GetContextList()->Create(set.sources);
    a.confidence = 0;
    a.count = Geo_GeocodeAddress(index, form.zip, form.city, nullptr, nullptr, Wide(form.street).c_str(), 0,
                                 &a.confidence, nullptr, &a.extra, 0);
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
    constexpr int32_t kOtherName = MatchFlags::kNameNotFound;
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
        {li, "wrong street", "Winchelweg 9", nullptr, u"Schaan", "", 0, 79, nullptr, 0, nullptr, nullptr,
         kOtherName},
        {mc, "wrong street", "12 Rue des Licornes", u"98000", u"Monaco", "", 0, 79, nullptr, 0, nullptr,
         nullptr, kOtherName},
        {li, "wrong street", "Grosssteg 10", u"9497", u"Triesenberg", "", 0, 79, nullptr, 0, nullptr, nullptr,
         kOtherName},
        // Another type is another street; a type left out is the street.
        {li, "wrong type", "Peter-Kaiser-Platz 1", u"9490", u"Vaduz", "", 0, 79, nullptr, 0, nullptr, nullptr,
         kOtherName},
        {li, "wrong type", "Kirchweg 2", u"9490", u"Vaduz", "Kirchstrasse", 0, 79, "Kirchstrasse", 1, nullptr,
         nullptr, kOtherName},
        {li, "type left out", "Feldkircher 13", u"9494", u"Schaan", "Feldkircher Strasse 13", 80, 100},
        // The typed town counts: its street is the answer, though it lacks the number another town's has.
        {li, "town's street", "Landstrasse 117", u"9494", u"Schaan", "Landstrasse", 90, 90, "Landstrasse", 1,
         nullptr, nullptr, MatchFlags::kNoUsableNumber},
        // A town without the street: the street of the town next to it.
        {li, "street of another town", "Feldkircher Strasse 13", u"9490", u"Vaduz", "Feldkircher Strasse 13",
         95, 95, nullptr, 0, "Feldkircher Strasse", "13"},
        // A number the street lacks: the street once, at its number nearest the typed one where it has
        // numbers (where they end, by the house of 75, the last of the street), else where it has none.
        {li, "number the street lacks", "Bodastrasse 99", u"9497", u"Triesenberg", "Bodastrasse", 90, 90,
         "Bodastrasse", 1, "Bodastrasse", "75", MatchFlags::kNoUsableNumber},
        {li, "number the street lacks", "Städtle 44", u"9490", u"Vaduz", "Städtle", 90, 90, "Städtle", 1,
         nullptr, nullptr, MatchFlags::kNoUsableNumber},
        // One address as it gets typed: whole, abbreviated, its number glued on (with a letter), its
        // postcode alone (several places), a postcode of another town.
        {li, "one address", "Bodastrasse 66", u"9497", u"Triesenberg", "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastr. 66", u"9497", u"Triesenberg", "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse66", u"9497", u"Triesenberg", "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse66b", u"9497", u"Triesenberg", "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse 66", u"9497", nullptr, "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse66", u"9497", nullptr, "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse 66", u"9490", u"Triesenberg", "Bodastrasse 66", 100, 100, nullptr, 0,
         "Bodastrasse", "66"},
        {li, "one address", "Bodastrasse 66", u"9490", u"Vaduz", "Bodastrasse 66", 95, 95, nullptr, 0,
         "Bodastrasse", "66"},
        {mc, "postcode alone", "25 Avenue Albert II", u"98000", nullptr, "25 Avenue Albert II", 100, 100,
         nullptr, 0, "Avenue Albert II", "25"},
        {mc, "abbreviation", "54 Bld d'Italie", u"98000", u"Monaco", "54 Boulevard d'Italie", 100, 100},
        {mc, "abbreviation", "54 Bvd d'Italie", u"98000", u"Monaco", "54 Boulevard d'Italie", 100, 100},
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
    // Extract by extract: an import takes a while.
    std::vector<const TypedForm*> ordered;
    for (const char* extract : {li, mc})
        for (const TypedForm& c : cases)
            if (c.extract == extract) ordered.push_back(&c);
    for (const TypedForm* form : ordered) {
        const TypedForm& c = *form;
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
        if (c.flag) EXPECT_NE(a.extra & uint32_t(c.flag), 0u) << label << " gave " << a.lines[0];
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

// Streets no town of the extracts has, in real towns with their postcodes: none is an accepted answer,
// and whatever is offered says it is another street.
TEST(RealAddresses, InventedStreetsAreNoAcceptedAnswer) {
    struct Invented {
        const char* street;
        const char16_t* zip;
        const char16_t* city;
    };
    const Invented liechtenstein[] = {
        {"Grosssteg 10", u"9497", u"Triesenberg"},
        {"Winchelweg 9", u"9494", u"Schaan"},
        {"Mondscheinweg 4", u"9490", u"Vaduz"},
        {"Hasenbühl 7", u"9495", u"Triesen"},
        {"Lindenhofgasse 3", u"9494", u"Schaan"},
        {"Sternenweg 12", u"9496", u"Balzers"},
        {"Fuchsbau 5", u"9492", u"Eschen"},
        {"Am Wolkenrain 8", u"9493", u"Mauren"},
        {"Kastanienallee 14", u"9491", u"Ruggell"},
        {"Zollhausstrasse 2", u"9487", u"Gamprin"},
        {"Bergkristallweg 6", u"9488", u"Schellenberg"},
        {"Murmeltierweg 1", u"9498", u"Planken"},
        {"Rheinblickstrasse 21", u"9496", u"Balzers"},
        {"Nebelgasse 4", u"9490", u"Vaduz"},
        {"Uhuweg 9", u"9495", u"Triesen"},
        {"Silberdistelstrasse 3", u"9497", u"Triesenberg"},
        {"Lärchenhalde 11", u"9494", u"Schaan"},
        {"Mühlesteg 5", u"9492", u"Eschen"},
        {"Ziegelhütte 30", u"9493", u"Mauren"},
        {"Kirchweg 2", u"9490", u"Vaduz"},
    };
    const Invented monaco[] = {
        {"12 Rue des Licornes", u"98000", u"Monaco"},
        {"3 Avenue des Cosmonautes", u"98000", u"Monaco"},
        {"8 Boulevard du Phare Bleu", u"98000", u"Monaco"},
        {"5 Rue du Vieux Moulin", u"98000", u"Monaco"},
        {"2 Chemin des Oliviers Noirs", u"98000", u"Monaco"},
        {"1 Place des Tritons", u"98000", u"Monaco"},
        {"7 Rue des Cerisiers", u"98000", u"Monte-Carlo"},
        {"14 Avenue du Lac Salé", u"98000", u"Monaco"},
        {"9 Impasse des Hirondelles", u"98000", u"Monaco"},
        {"4 Quai des Baleines", u"98000", u"Monaco"},
        {"22 Rue Jean-Baptiste Lully", u"98000", u"Monaco"},
        {"6 Allée des Coquelicots", u"98000", u"Fontvieille"},
        {"11 Boulevard des Corsaires", u"98000", u"Monaco"},
        {"3 Rue de la Lune Rousse", u"98000", u"Monaco"},
        {"18 Avenue des Pins Parasols", u"98000", u"Monaco"},
        {"2 Place du Marché aux Fleurs", u"98000", u"La Condamine"},
        {"10 Rue des Trois Sapins", u"98000", u"Monaco"},
        {"5 Escalier des Goélands", u"98000", u"Monaco"},
        {"15 Chemin de la Corniche Dorée", u"98000", u"Monaco"},
        {"8 Avenue Saint-Exupéry", u"98000", u"Monaco"},
    };
    struct Extract {
        const char* file;
        const Invented* streets;
        size_t count;
    } extracts[] = {{"liechtenstein-latest.osm.pbf", liechtenstein, std::size(liechtenstein)},
                    {"monaco.osm.pbf", monaco, std::size(monaco)}};
    ASSERT_NE(Geo_GetContextList(), nullptr);
    for (const Extract& e : extracts) {
        const std::string path = mapsettest::OsmExtract(e.file);
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        geotest::ImportedGeoSet set;
        ASSERT_TRUE(set.Open(path));
        for (size_t i = 0; i < e.count; ++i) {
            const Invented& s = e.streets[i];
            const int32_t index = Geo_GetContextList()->Create(set.sources);
            int32_t confidence = 0;
            uint32_t extra = 0;
            const int32_t count =
                Geo_GeocodeAddress(index, s.zip, s.city, nullptr, nullptr, Wide(s.street).c_str(), 0,
                                   &confidence, nullptr, &extra, 0);
            StopRecord best;
            ResetStopRecord(&best);
            if (count > 0) Geo_GetResultAt(index, 0, &best, false);
            EXPECT_LT(confidence, 80) << s.street << " gave " << Utf8(best.Address);
            if (count > 0) EXPECT_NE(extra & uint32_t(MatchFlags::kNameNotFound), 0u) << s.street;
            Geo_GetContextList()->Delete(index);
        }
    }
}
