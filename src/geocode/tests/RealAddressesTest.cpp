// Real addresses of the imported Liechtenstein and Monaco extracts, geocoded whole, against the points
// OpenStreetMap gives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/OsmAddressList.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

std::string Utf8(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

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
