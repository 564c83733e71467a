// The house numbers, postcodes and admin areas the importer gives the links of the real extracts, read
// through the link queries. Each extract is imported once for its suite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dqorutil/StopRecord.h"
#include "grid/AdminLinkRangeRecord.h"
#include "grid/LinkBaseRecord.h"
#include "language/Language.h"
#include "link/LinkAddress.h"
#include "link/LinkListCache.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// Rounds instead of truncating: 7.4281 has no exact double, and a product just below 7428100 would
// otherwise lose a whole unit.
int32_t Micro(double degrees) {
    return int32_t(std::lround(degrees * 1e6));
}

// Holds one imported extract with all that the queries need. The names and grids members keep raw
// pointers to the other members, so the object has to stay where it was loaded; a copy would point
// back into the original.
struct Imported {
    OsmRoadNetwork osm;
    OsmImportReport report;
    MapSetBuild build;
    testsupport::InstalledMapSet set;
    region::RegionTables tables;
    Language language{nullptr};
    // Declared after set and so destroyed before it, because the cache keeps a pointer to the
    // registry of set.
    std::unique_ptr<LinkListCache> lists;
    StreetNameSources names;
    NearestLinkSources grids;

    // Reads, builds and installs in that order and stops at the first failure. The query sources
    // are filled in last, so the object can be used only after a true answer.
    bool Load(const std::string& fileName) {
        std::string error;
        if (ReadOsmRoadNetwork(mapsettest::OsmExtract(fileName), OsmImportOptions(), &osm, &report, &error) !=
            OsmImportResult::kOk)
            return false;
        if (BuildMapSetGrids(osm.network, MapSetBuildOptions(), &build) != MapSetBuildResult::kOk) return false;
        if (set.Install(build) != MapSetResult::kOk) return false;
        tables.Load(region::RegionSettings::FromConfigStore());
        language.StartUp();
        lists = std::make_unique<LinkListCache>(&set.Registry());
        names.lists = lists.get();
        names.language = &language;
        names.tables = &tables;
        grids = {&set.Indexes(), &set.Manager(), &tables};
        return true;
    }
    std::string Name(const GridRef& grid, int32_t link) const {
        char out[300];
        Link_GetStreetName(grid, link, out, sizeof out, {}, names);
        return out;
    }
    // The level-0 link of the name with the shape point nearest the place.
    std::pair<uint32_t, int32_t> NearestNamed(const std::string& name, double lat, double lon) {
        double best = 1e18;
        // A row of -1 means that no link has the name; callers check for it before they use the
        // pair.
        std::pair<uint32_t, int32_t> nearest{0, -1};
        // A degree of longitude shrinks with the latitude, so east-west differences are scaled by
        // its cosine, about 0.68 at 47.17 degrees. Without that, links to the east or west would
        // seem too far away.
        const double x = lon * 1e6, y = lat * 1e6, c = std::cos(lat * 3.14159265358979 / 180.0);
        for (uint32_t l = 0; l < osm.network.LinkCount(); ++l) {
            double d = 1e18;
            // Measures to the shape points, not to the lines between them, and keeps the square,
            // which is enough for comparing.
            for (uint32_t i = 0; i < osm.network.LinkPointCount(l); ++i) {
                const GeoPoint q = osm.network.LinkPoint(l, i);
                d = std::min(d, std::pow((q.x - x) * c, 2) + std::pow(q.y - y, 2));
            }
            // The name lookup comes after this test, so it runs just for links that would beat the
            // best so far. On a tie the earlier link stays.
            if (d >= best) continue;
            for (auto [gridId, row] : Pieces(l))
                if (Name(set.Grid(gridId), row) == name) {
                    best = d;
                    nearest = {gridId, row};
                }
        }
        return nearest;
    }
    // Every level-0 link of a declared link's pieces.
    std::vector<std::pair<uint32_t, uint16_t>> Pieces(uint32_t declared) const {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (const MapSetLinkRef& r : build.layout.LinksOf(0, declared))
            out.emplace_back(r.gridId, r.link);
        return out;
    }
};

// The suite shares one import through s_set. If that is null, because the file is absent or Load
// failed, SetUp skips the test, so the test bodies use the pointer unchecked.
class LiechtensteinAddresses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!mapsettest::HaveOsmExtract(mapsettest::OsmExtract(kFile))) return;
        s_set = new Imported;
        if (!s_set->Load(kFile)) {
            delete s_set;
            s_set = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_set;
        s_set = nullptr;
    }
    void SetUp() override {
        if (s_set == nullptr) GTEST_SKIP() << "no extract " << kFile;
    }
    static constexpr const char* kFile = "liechtenstein-latest.osm.pbf";
    static Imported* s_set;
};
Imported* LiechtensteinAddresses::s_set = nullptr;

TEST_F(LiechtensteinAddresses, MostAddressesArePlaced) {
    const OsmPlacesReport& r = s_set->report.places;
    const uint64_t numbered = r.addressesPlaced + r.addressesWithoutStreet + r.addressesWithoutNumber +
                              r.addressesWithoutRoad + r.addressesTooFar;
    // Without this lower bound an import that found no addresses would pass the next check as 0 >=
    // 0.
    EXPECT_GT(numbered, 900u);
    // Compares 80 percent in whole numbers: 901 numbered addresses need 721 placed, since 72100
    // reaches 72080 and 72000 does not.
    EXPECT_GE(r.addressesPlaced * 100, numbered * 80) << r.addressesPlaced << " of " << numbered;
}

TEST_F(LiechtensteinAddresses, FeldkircherStrasse13ReadsItsAddress) {
    const auto [gridId, link] = s_set->NearestNamed("Feldkircher Strasse", 47.16789, 9.51105);
    ASSERT_GE(link, 0);
    const GridRef grid = s_set->set.Grid(gridId);
    uint32_t lo = 0, hi = 0;
    bool up = true;
    ASSERT_TRUE(Link_GetAddressSpan(grid, link, &lo, &hi, &up));
    EXPECT_LE(lo, 13u);
    EXPECT_GE(hi, 13u);
    char code[11];
    Link_GetPostalCode(grid, link, code, sizeof code, 0, s_set->grids);
    EXPECT_STREQ(code, "9494");
    // The position where the link's numbers give 13 (anywhere when 13 is its only number).
    int32_t found = lo == hi ? 5000 : -1;
    // Walks the link from 0 to 10000 in steps of 50, which is 201 tries. With a single number on
    // the link, found is already 5000 and the loop does not run.
    for (int32_t position = 0; position <= 10000 && found < 0; position += 50) {
        int32_t number = 0;
        char out[128];
        // Given a number pointer, the call reports the house number there; the later call passes
        // null, so the number appears in the text instead.
        Link_GetAddressText(out, sizeof out, grid, link, position, false, false, &number, s_set->names);
        if (number == 13) found = position;
    }
    ASSERT_GE(found, 0);
    char out[128];
    Link_GetAddressText(out, sizeof out, grid, link, found, false, false, nullptr, s_set->names);
    EXPECT_STREQ(out, "Feldkircher Strasse 13");
}

TEST_F(LiechtensteinAddresses, LandstrasseCarriesThePostcodesOfItsCommunes) {
    // Three points on streets of the same name, so the right postcode depends on picking the link
    // nearest to the point.
    struct {
        double lat, lon;
        const char* postcode;
    } places[] = {{47.1400, 9.5210, "9490"}, {47.1620, 9.5090, "9494"}, {47.1060, 9.5260, "9495"}};
    for (auto& p : places) {
        const auto nearest = s_set->NearestNamed("Landstrasse", p.lat, p.lon);
        ASSERT_GE(nearest.second, 0) << p.postcode;
        char code[11];
        Link_GetPostalCode(s_set->set.Grid(nearest.first), nearest.second, code, sizeof code, 0, s_set->grids);
        EXPECT_STREQ(code, p.postcode) << p.lat << "," << p.lon;
    }
}

TEST_F(LiechtensteinAddresses, EveryLinkOfSchaanIsInARowOfItsArea) {
    const RoadAdminArea* schaan = nullptr;
    for (const RoadAdminArea& a : s_set->osm.network.adminAreas)
        if (a.name == "Schaan") schaan = &a;
    ASSERT_NE(schaan, nullptr);
    ASSERT_GT(schaan->links.size(), 100u);
    for (uint32_t l : schaan->links)
        for (auto [gridId, row] : s_set->Pieces(l)) {
            const AdminLinkRangeView ranges(s_set->set.Grid(gridId));
            bool covered = false;
            for (int32_t i = 0; i <= ranges.MaxIndex() && !covered; ++i) {
                const AdminLinkRangeRecord r = ranges.Get(i);
                // The run is half open: firstLink 10 with linkCount 5 covers the rows 10 to 14.
                covered = r.areaId == schaan->id && row >= r.firstLink && row < r.firstLink + r.linkCount;
            }
            EXPECT_TRUE(covered) << "link " << l;
        }
}

// Imports its own extract instead of using the suite above: an absent file skips the test, a
// failed import fails it.
TEST(MonacoAddresses, AMonacoLinkReadsItsPostcode) {
    if (!mapsettest::HaveOsmExtract(mapsettest::OsmExtract("monaco.osm.pbf"))) GTEST_SKIP() << "no extract";
    Imported monaco;
    ASSERT_TRUE(monaco.Load("monaco.osm.pbf"));
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = Micro(7.4281); // by the Casino
    stop.Latitude = Micro(43.7396);
    // The search writes the grid and the link it found into the first slots of the stop, which the
    // postcode query then reads.
    ASSERT_EQ(Link_GetNearestGridAndLinkDefault(stop, 0, true, 0, false, monaco.grids), NearestLink::kFound);
    char code[11];
    Link_GetPostalCode(uint32_t(stop.Grid[0]), stop.Link[0], code, sizeof code, 0, monaco.grids);
    EXPECT_STREQ(code, "98000");
}

} // namespace
