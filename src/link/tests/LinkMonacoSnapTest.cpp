// Snapping on real data: OpenStreetMap data of Monaco (monaco.osm.pbf in the project's shared data, as
// published in the test data of a public routing engine; OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0), imported with the map-set importer, installed and read back
// through the grid readers. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "dqorutil/Polyline.h"
#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

const std::string kExtract = mapsettest::OsmExtract("monaco.osm.pbf");

// The built-up streets of Monte Carlo and La Condamine, clear of the sea and the harbour basin
// (micro-degrees).
constexpr int32_t kWest = 7420000;
constexpr int32_t kEast = 7429000;
constexpr int32_t kSouth = 43738000;
constexpr int32_t kNorth = 43743500;
constexpr int kPoints = 100;
constexpr uint32_t kSeed = 20261215;
constexpr double kMetresPerThousandthMile = 1.609344;
constexpr double kWithinMetres = 50.0;

// Metres from the point to the nearest open non-ramp link of level 0, over every grid.
double NearestByBruteForce(testsupport::InstalledMapSet& set, GeoPoint p) {
    CDynArray<uint32_t> ids;
    set.Indexes().ForLevel(0)->CollectGridIds(ids, 0x0);
    double best = 1e18;
    CDynArray<GeoPoint> points;
    for (uint32_t g = 0; g < ids.Count(); ++g) {
        const GridRef grid = set.Grid(ids[g]);
        const LinkBaseView bases(grid);
        for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
            const LinkBaseRecord b = bases.Get(int32_t(l));
            if (b.RoadClass() == 7 || b.Directions() == 0) continue;
            Link_GetPolyline(grid, int32_t(l), points);
            GeoPoint foot{0, 0};
            NearestSegment(points.Data(), int32_t(points.Count()), p.x, p.y, &foot);
            best = std::min(best, GeoDistance(p.x, p.y, foot.x, foot.y, kGeoUnitMetres));
        }
    }
    return best;
}

TEST(LinkMonacoSnapTest, RandomPointsSnapToARoadWithinFiftyMetres) {
    if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
    std::string error;
    testsupport::InstalledMapSet set;
    ASSERT_TRUE(testsupport::InstallOsmExtractShared(set, kExtract, OsmImportOptions(), &error)) << error;
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    const NearestLinkSources sources{&set.Indexes(), &set.Manager(), &tables};

    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int32_t> x(kWest, kEast);
    std::uniform_int_distribution<int32_t> y(kSouth, kNorth);
    for (int i = 0; i < kPoints; ++i) {
        StopRecord r;
        std::memset(&r, 0, sizeof r);
        r.Longitude = x(random);
        r.Latitude = y(random);
        ASSERT_EQ(Link_GetNearestGridAndLinkDefault(r, NearestLink::kLevel0, false, 0, false, sources),
                  NearestLink::kFound)
            << r.Longitude << "," << r.Latitude;
        const double metres = r.Distance[0] * kMetresPerThousandthMile;
        EXPECT_LE(metres, kWithinMetres) << r.Longitude << "," << r.Latitude;
        // Slot 0 is the nearest link of all, to the thousandth of a mile the slot keeps.
        EXPECT_NEAR(metres, NearestByBruteForce(set, {r.Longitude, r.Latitude}), kMetresPerThousandthMile)
            << r.Longitude << "," << r.Latitude;
        EXPECT_LE(r.Percent[0], 10000);
    }
}

} // namespace
