// The vehicle's place as a stop over Liechtenstein (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; liechtenstein-latest.osm.pbf of the project's shared data) imported and
// installed for the geocoder: the road's postcode, and the city, state and county of that postcode.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <string>

#include "dqorutil/DevicePath.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "guidance/gpsmanager/GpsManager.h"

namespace {

TEST(LocationStopImported, TheStaedtleIsVaduzUnderItsPostcode) {
    ASSERT_NE(Geo_GetContextList(), nullptr);
    const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet set;
    ASSERT_TRUE(set.Open(path));
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Latitude = 47141000; // Städtle, Vaduz
    stop.Longitude = 9521500;
    Guidance_FillLocationStop(&stop, false, set.sources);
    ASSERT_GE(stop.Grid[0], 0) << "on its road";
    EXPECT_EQ(WideToUtf8Text(stop.Zip), "9490");
    EXPECT_EQ(WideToUtf8Text(stop.City), "Vaduz");
    EXPECT_EQ(WideToUtf8Text(stop.State), "LI");

    // Far from every road: no link, no texts.
    StopRecord sea;
    ResetStopRecord(&sea);
    sea.Latitude = 47000000;
    sea.Longitude = 9000000;
    Guidance_FillLocationStop(&sea, false, set.sources);
    EXPECT_EQ(sea.Grid[0], -1);
    EXPECT_EQ(WideToUtf8Text(sea.City), "");
}

} // namespace
