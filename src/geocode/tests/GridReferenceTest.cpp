// National Grid references: the square letters and digit forms to grid metres, the inverse projection
// against the Ordnance Survey's worked example ("A guide to coordinate systems in Great Britain",
// Ordnance Survey, annex C: 651409.903 E 313177.270 N is 52 39 27.2531 N 1 43 4.5177 E on OSGB36),
// and the shift to WGS84.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "geocode/address/GridReference.h"

namespace {

TEST(GridReferenceTest, TheTextsGiveGridMetresInEitherFormOrAreRefused) {
    const struct {
        const char* square;
        const char* easting;
        const char* northing;
        int result;
        int32_t e, n;
    } cases[] = {
        {"TQ", "300", "800", GridReferenceResult::kConverted, 530000, 180000},
        {"tq", "300", "800", GridReferenceResult::kConverted, 530000, 180000},
        // The shorter text is padded in front: "0012" with "3456".
        {"TQ", "12", "3456", GridReferenceResult::kConverted, 500120, 134560},
        {"TG", "51409", "13177", GridReferenceResult::kConverted, 651409, 313177},
        {"SV", "", "", GridReferenceResult::kConverted, 0, 0},
        {"HP", "", "", GridReferenceResult::kConverted, 400000, 1200000},
        // A non-digit ends the number of its field: "3x000" reads as 3 m.
        {"TQ", "3x0", "800", GridReferenceResult::kConverted, 500003, 180000},
        // The full form: six digits each, the square text not used.
        {"", "530000", "180000", GridReferenceResult::kConverted, 530000, 180000},
        {"TQ1", "530000", "180000", GridReferenceResult::kConverted, 530000, 180000},
        {"TQ", "530000", "180000", GridReferenceResult::kConverted, 530000, 180000},
        {"", "53000", "180000", GridReferenceResult::kInvalid, -1, -1},
        {"", "5300000", "180000", GridReferenceResult::kInvalid, -1, -1},
        {nullptr, nullptr, nullptr, GridReferenceResult::kInvalid, -1, -1},
        // Letters that name no square of the grid.
        {"ZZ", "300", "800", GridReferenceResult::kInvalid, -1, -1},
        {"TI", "300", "800", GridReferenceResult::kInvalid, -1, -1},
        {"T1", "300", "800", GridReferenceResult::kInvalid, -1, -1},
        {"AQ", "300", "800", GridReferenceResult::kInvalid, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.square ? c.square : "null") + " " + (c.easting ? c.easting : "null"));
        int32_t e = -1, n = -1;
        EXPECT_EQ(Geo_GridReferenceMetres(c.square, c.easting, c.northing, &e, &n), c.result);
        EXPECT_EQ(e, c.e);
        EXPECT_EQ(n, c.n);
        int32_t lon = -1, lat = -1;
        EXPECT_EQ(Geo_ParseGridReference(c.square, c.easting, c.northing, &lon, &lat), c.result);
        if (c.result != GridReferenceResult::kConverted) EXPECT_EQ(lon, -1) << "nothing written";
    }
    int32_t value = 7;
    EXPECT_EQ(Geo_ParseGridReference("TQ", "300", "800", nullptr, &value), GridReferenceResult::kNoOutput);
    EXPECT_EQ(Geo_ParseGridReference("TQ", "300", "800", &value, nullptr), GridReferenceResult::kNoOutput);
    EXPECT_EQ(value, 7);
}

TEST(GridReferenceTest, TheWorkedExampleConvertsOnAiryAndShiftsOntoWgs84) {
    double lat = 0, lon = 0;
    Geo_GridToLatLong(651409.903, 313177.270, NationalGrid(), &lat, &lon);
    EXPECT_NEAR(lat, 52.0 + 39.0 / 60 + 27.2531 / 3600, 1e-7);
    EXPECT_NEAR(lon, 1.0 + 43.0 / 60 + 4.5177 / 3600, 1e-7);
    // The whole metres the grid digits give.
    Geo_GridToLatLong(651409, 313177, NationalGrid(), &lat, &lon);
    EXPECT_NEAR(lat, 52.657568, 1e-6);
    EXPECT_NEAR(lon, 1.717908, 1e-6);
    double wLat = 0, wLon = 0;
    Geo_Osgb36ToWgs84(lat, lon, &wLat, &wLon);
    EXPECT_NEAR(wLat, 52.65798, 5e-5);
    EXPECT_NEAR(wLon, 1.71604, 5e-5);
    int32_t mLon = 0, mLat = 0;
    ASSERT_EQ(Geo_ParseGridReference("TG", "51409", "13177", &mLon, &mLat), GridReferenceResult::kConverted);
    EXPECT_NEAR(mLat, 52657980, 50);
    EXPECT_NEAR(mLon, 1716040, 50);
    // West of the central meridian the longitudes are negative; the micro-degrees truncate toward zero.
    ASSERT_EQ(Geo_ParseGridReference("TQ", "300", "800", &mLon, &mLat), GridReferenceResult::kConverted);
    Geo_GridToLatLong(530000, 180000, NationalGrid(), &lat, &lon);
    Geo_Osgb36ToWgs84(lat, lon, &wLat, &wLon);
    EXPECT_EQ(mLon, int32_t(wLon * 1000000.0));
    EXPECT_EQ(mLat, int32_t(wLat * 1000000.0));
    EXPECT_LT(mLon, 0);
    EXPECT_NEAR(wLat, 51.5, 0.1) << "London";
}

TEST(GridReferenceTest, TheFootpointMatchesTheNorthingItWasFoundFor) {
    const GridProjection& grid = NationalGrid();
    for (double northing : {-100000.0, 0.0, 313177.27, 1200000.0}) {
        const double phi = Geo_FootpointLatitude(northing, grid);
        EXPECT_NEAR(Geo_MeridionalArc(phi, grid), northing - grid.falseNorthing, 0.00001) << northing;
    }
}

} // namespace
