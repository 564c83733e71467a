// The place texts of a point or link position and the snapping of a stop to the road, over a small map
// written by the map-set writer (its city files with it) and over the imported extracts.
#include "geocode/address/PlaceText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "data/CityFiles.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/address/StopSnap.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "grid/GridIndex.h"
#include "language/Language.h"
#include "link/LinkAddress.h"
#include "link/LinkListCache.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;
using geotest::Utf8;

constexpr uint8_t kCountry = 1;
constexpr uint32_t kLevel1 = 0x40000000;

RoadPlace Place(const char* name, GeoPoint point, uint16_t sizeClass, std::vector<std::string> postcodes = {},
                std::vector<uint32_t> areas = {}) {
    RoadPlace p;
    p.names = {RoadName(name, 2)};
    p.point = point;
    p.sizeClass = sizeClass;
    p.country = kCountry;
    p.state = 1;
    p.postcodes = std::move(postcodes);
    p.areas = std::move(areas);
    return p;
}

// The declared links of the small map.
enum Link : uint32_t {
    kBent,      // local, bent north at its middle; Hamlet and Bigtown beside it
    kRamp,      // a ramp 38 m from point R
    kStreet,    // a local road 113 m from point R
    kMotorway,  // a long road of level 1 and up
    kFarRoad,   // beside Farplace, in the next cell
    kAreaRoad,  // in administrative area 7
    kCodedRoad, // with postcode 7777
};

// Testland (EU), its states ON and TW; every place of state ON.
RoadNetwork Network(bool swapped) {
    RoadNetwork n;
    const GeoPoint nodes[] = {Deg(9.500, 47.100), Deg(9.510, 47.100), Deg(9.540, 47.100), Deg(9.540, 47.110),
                              Deg(9.542, 47.100), Deg(9.542, 47.110), Deg(9.000, 47.000), Deg(9.200, 47.000),
                              Deg(9.620, 47.110), Deg(9.630, 47.110), Deg(9.800, 47.300), Deg(9.810, 47.300),
                              Deg(9.900, 47.400), Deg(9.910, 47.400)};
    for (const GeoPoint& p : nodes)
        n.AddNode(p);
    for (uint32_t i = 0; i < 7; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i, l.to = 2 * i + 1;
        l.country = kCountry;
        l.jurisdiction = 1;
        l.names = {RoadName(("Road " + std::to_string(i)).c_str(), 2)};
        if (i == kBent) l.shape = {Deg(9.505, 47.105)};
        if (i == kRamp) l.roadClass = kRoadClassRamp;
        if (i == kMotorway) l.roadClass = 2;
        if (i == kCodedRoad) l.address.side1Postcode = "7777";
        if (i == kFarRoad) l.jurisdiction = 2;
        n.AddLink(l);
    }
    n.adminAreas = {{7, "Seven", 8, {kAreaRoad}}};
    n.places = {Place("Hamlet", Deg(9.506, 47.101), 0), Place("Bigtown", Deg(9.497, 47.101), 3, {"1000"}),
                Place("Farplace", Deg(9.625, 47.111), 1), Place("Uplands", Deg(9.100, 47.080), 1),
                Place("Nearvale", Deg(9.806, 47.302), 1, {}, {7}), Place("Areaville", Deg(9.813, 47.306), 2, {}, {7}),
                Place("Outsider", Deg(9.8051, 47.3001), 3), Place("Closeby", Deg(9.905, 47.401), 3),
                Place("Postburg", Deg(9.950, 47.450), 1, {"7777"}), Place("Midway", Deg(9.101, 47.002), 1),
                Place("Zürichberg", Deg(9.520, 47.120), 0)};
    n.places[2].placeClass = 200;
    n.places[1].county = {RoadName("Oberland", 2)};
    if (swapped) std::swap(n.places[0], n.places[1]);
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    n.regions.countries = {{kCountry, "Testland", "TST", "TS", "TS", "TS", "EU", 999, 'R', true}};
    n.regions.states = {{1, "One", "ON", kCountry}, {2, "Two", "TW", kCountry}};
    return n;
}

class PlaceTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_language.StartUp();
        Install(false);
    }

    // damage changes the city files before they are written.
    void Install(bool swapped, const std::function<void(MapSetCityFiles&)>& damage = {}) {
        m_lists.reset();
        m_set.reset();
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        MapSetBuildOptions options;
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        m_build = MapSetBuild();
        ASSERT_EQ(BuildMapSetGrids(Network(swapped), options, &m_build), MapSetBuildResult::kOk);
        if (damage) damage(m_build.cities);
        ASSERT_EQ(m_set->Install(m_build), MapSetResult::kOk);
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        m_lists = std::make_unique<LinkListCache>(&m_set->Registry());
        m_sources.registry = &m_set->Registry();
        m_sources.links = {&m_set->Indexes(), &m_set->Manager(), GetRegionTables()};
        m_sources.names.lists = m_lists.get();
        m_sources.names.language = &m_language;
    }

    MapSetLinkRef Piece(uint32_t link) const { return m_build.layout.LinksOf(0, link).front(); }

    struct Texts {
        int found = 0;
        char city[32] = "#";
        char state[4] = "#";
        char county[32] = "#";
        char zip[12] = "#";
    };
    Texts Nearest(GeoPoint p, int32_t jurisdiction = 0, const char* filter = "") {
        Texts t;
        t.found = Geo_FindNearestCity(p.x, p.y, t.city, 31, t.state, 3, t.county, 31, t.zip, 11, jurisdiction, nullptr,
                                      filter, nullptr, m_sources);
        return t;
    }
    Texts Names(GeoPoint p, int32_t grid, int32_t link) {
        Texts t;
        t.found = Geo_GetPlaceNames(p.x, p.y, grid, link, t.city, 31, t.state, 3, t.county, 31, t.zip, 11, 0, nullptr,
                                    "", nullptr, m_sources);
        return t;
    }

    MapSetBuild m_build;
    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    std::unique_ptr<LinkListCache> m_lists;
    Language m_language{nullptr};
    GeoPlaceSources m_sources;
};

TEST_F(PlaceTextTest, TheNearestCityIsWeighedByItsSize) {
    // Hamlet (size 0) 1000 µdeg away, Bigtown (size 3) 8000: 8000 / 10 beats 1000 / 1, whichever comes first.
    for (bool swapped : {false, true}) {
        Install(swapped);
        const Texts t = Nearest(Deg(9.505, 47.101));
        EXPECT_EQ(t.found, 1) << swapped;
        EXPECT_STREQ(t.city, "Bigtown") << swapped;
        EXPECT_STREQ(t.state, "ON");
        EXPECT_STREQ(t.county, "Oberland");
        EXPECT_STREQ(t.zip, "1000");
    }
    const Texts far = Nearest(Deg(9.625, 47.111));
    EXPECT_STRNE(far.city, "Farplace") << "a place of another kind needs a name filter";
    EXPECT_STREQ(Nearest(Deg(9.505, 47.101), 0, "farplace").city, "Farplace") << "the name wins over distance";
    const Texts none = Nearest(Deg(9.505, 47.101), 2);
    EXPECT_EQ(none.found, 0) << "no city of state TWO in six passes";
    EXPECT_STREQ(none.city, "");
    EXPECT_STREQ(none.zip, "");
}

TEST_F(PlaceTextTest, CitiesOutsideTheLevelZeroCellsAreFoundThroughLevelOne) {
    const GeoPoint uplands = Deg(9.100, 47.081);
    GridIndex* level0 = m_set->Indexes().ForLevel(0);
    EXPECT_LT(level0->FindGrid(level0->GridIdAtPoint(uplands.x, uplands.y)), 0) << "no level-0 grid holds it";
    uint32_t cell = 0;
    int32_t file = 0;
    ASSERT_TRUE(Geo_CityIndexCell(uplands.x, uplands.y, &cell, &file, m_sources));
    EXPECT_EQ(cell & 0xC0000000u, kLevel1);
    EXPECT_EQ(file, GeoPlace::kCityIndexLevel1);
    EXPECT_STREQ(Nearest(uplands).city, "Uplands");

    const Texts nowhere = Nearest(Deg(20.0, 10.0));
    EXPECT_EQ(nowhere.found, 0);
    EXPECT_STREQ(nowhere.city, "");
    EXPECT_STREQ(nowhere.state, "");
    EXPECT_FALSE(Geo_CityIndexCell(Deg(20.0, 10.0).x, Deg(20.0, 10.0).y, &cell, &file, m_sources));
}

TEST_F(PlaceTextTest, TheThreeRulesInTheirOrder) {
    // The city of the link's area (the larger of its two, though farther), before the nearest city.
    const MapSetLinkRef area = Piece(kAreaRoad);
    EXPECT_STREQ(Names(Deg(9.805, 47.300), int32_t(area.gridId), area.link).city, "Areaville");
    EXPECT_STREQ(Nearest(Deg(9.805, 47.300)).city, "Outsider");
    // The city of the link's postcode, far as it is.
    const MapSetLinkRef coded = Piece(kCodedRoad);
    const Texts byCode = Names(Deg(9.905, 47.400), int32_t(coded.gridId), coded.link);
    EXPECT_STREQ(byCode.city, "Postburg");
    EXPECT_STREQ(byCode.zip, "7777");
    char untouched[4] = "##";
    EXPECT_NE(Geo_GetPlaceNames(0, 0, int32_t(coded.gridId), coded.link, untouched, 0, untouched, 0, untouched, 0,
                                untouched, 0, 0, nullptr, "", nullptr, m_sources),
              0);
    EXPECT_STREQ(untouched, "##") << "outputs of capacity 0 are left alone";
    // No area, no postcode near: the nearest city, around the link's middle when the point has a 0.
    const MapSetLinkRef bent = Piece(kBent);
    EXPECT_STREQ(Names(Deg(9.505, 47.101), int32_t(bent.gridId), bent.link).city, "Bigtown");
    EXPECT_STREQ(Names(GeoPoint{0, 0}, int32_t(bent.gridId), bent.link).city, "Bigtown");
    EXPECT_STREQ(Names(GeoPoint{Deg(9.505, 47.1).x, 0}, int32_t(bent.gridId), bent.link).city, "Bigtown");
    // No link: the point is snapped; where nothing is near, the nearest-city rule still runs.
    EXPECT_STREQ(Names(Deg(9.505, 47.101), GeoPlace::kNoGrid, GeoPlace::kNoLink).city, "Bigtown");
    EXPECT_STREQ(Names(Deg(9.100, 47.081), GeoPlace::kNoGrid, GeoPlace::kNoLink).city, "Uplands");
    EXPECT_EQ(Names(Deg(20.0, 10.0), GeoPlace::kNoGrid, GeoPlace::kNoLink).found, 0);
}

TEST_F(PlaceTextTest, WideFormsAndCapacities) {
    char16_t city[32] = u"#", state[4] = u"#", county[32] = u"#", zip[12] = u"#";
    const GeoPoint p = Deg(9.505, 47.101);
    EXPECT_EQ(Geo_GetNearestCityAndStateW(p.x, p.y, city, 32, state, 4, county, 32, 0, nullptr, nullptr, m_sources), 1);
    EXPECT_EQ(Utf8(city), "Bigtown");
    EXPECT_EQ(Utf8(state), "ON");
    EXPECT_EQ(Utf8(county), "Oberland");
    const MapSetLinkRef bent = Piece(kBent);
    EXPECT_EQ(Geo_GetNearestPlaceText(p.x, p.y, int32_t(bent.gridId), bent.link, city, 4, state, 4, county, zip, 12,
                                      0, m_sources),
              1);
    EXPECT_EQ(Utf8(city), "Big") << "cut to the caller's capacity";
    EXPECT_EQ(Utf8(zip), "1000");
    // Outputs of no capacity are left alone; small ones are cut on whole characters.
    char small[4] = "###";
    EXPECT_EQ(Geo_FindNearestCity(p.x, p.y, small, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, "", nullptr,
                                  m_sources),
              1);
    EXPECT_STREQ(small, "###");
    EXPECT_EQ(Geo_FindNearestCity(p.x, p.y, small, 3, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, "", nullptr,
                                  m_sources),
              1);
    EXPECT_STREQ(small, "Bi");
    EXPECT_EQ(Geo_FindNearestCity(p.x, p.y, small, 3, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, "zürichberg",
                                  nullptr, m_sources),
              1);
    EXPECT_STREQ(small, "Z") << "the two bytes of ü do not fit beside it";
    uint8_t record[CityRecord::kBytes] = {};
    float zone = 0;
    Geo_FindNearestCity(p.x, p.y, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, record, "", &zone, m_sources);
    EXPECT_EQ(int32_t(RecordBytes::U32(record + CityRecord::kLongitudeAt)), Deg(9.497, 47.101).x);
}

void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

TEST_F(PlaceTextTest, DamagedCityFilesAreReadOnlyWithinTheirBytes) {
    // The last cell's run ending far past cities.dat, a level-1 index cut inside its first entry, area
    // cities naming records that are not there: every rule reads what is there and nothing beyond.
    Install(false, [](MapSetCityFiles& files) {
        PutU32At(files.level0Index, files.level0Index.size() - 4, 0xFFFFFFF0u);
        files.level1Index.resize(2);
        for (size_t at = 4; at + 4 <= files.areaCities.size(); at += 12)
            PutU32At(files.areaCities, at, 0x7FFFFFF0u);
    });
    EXPECT_EQ(Nearest(Deg(9.505, 47.101)).found, 1) << "the records that are there";
    const Texts uplands = Nearest(Deg(9.100, 47.081));
    EXPECT_EQ(uplands.found, 0);
    EXPECT_STREQ(uplands.city, "");
    const MapSetLinkRef area = Piece(kAreaRoad);
    char city[32] = "#";
    EXPECT_EQ(Geo_FindLinkCity(int32_t(area.gridId), area.link, city, 31, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                               nullptr, m_sources),
              0);
    EXPECT_STREQ(city, "#") << "no city, nothing written";
    EXPECT_NE(Names(Deg(9.805, 47.300), int32_t(area.gridId), area.link).found, 0) << "the nearest city still";
}

TEST_F(PlaceTextTest, TheLinksJurisdictionByteFollowsTheRegion) {
    // The far road lies in country 1 and state 2: regions naming countries filter by the country byte,
    // North America by the state byte.
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    GeoPlaceSources sources = m_sources;
    sources.links.tables = &tables;
    const MapSetLinkRef far = Piece(kFarRoad);
    tables.SetCurrentRegion(region::kRegionNorthAmerica);
    EXPECT_EQ(Geo_LinkJurisdiction(int32_t(far.gridId), far.link, sources), 2);
    tables.SetCurrentRegion(3);
    EXPECT_EQ(Geo_LinkJurisdiction(int32_t(far.gridId), far.link, sources), 1);
}

TEST_F(PlaceTextTest, LinkPositionsToCoordinates) {
    const MapSetLinkRef bent = Piece(kBent);
    ASSERT_FALSE(bent.reversed);
    struct Case {
        int32_t percent;
        GeoPoint point;
        int32_t tolerance;
    } cases[] = {
        {0, Deg(9.500, 47.100), 1},
        {10000, Deg(9.510, 47.100), 1},
        {5000, Deg(9.505, 47.105), 60}, // along the bend
        {10001, Deg(9.505, 47.100), 0}, // the midpoint of the end nodes
        {10120, Deg(9.505, 47.100), 0},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        ASSERT_EQ(Geo_LinkPositionToLatLong(int32_t(bent.gridId), bent.link, c.percent, &x, &y, m_sources), 1);
        EXPECT_NEAR(x, c.point.x, c.tolerance) << c.percent;
        EXPECT_NEAR(y, c.point.y, c.tolerance) << c.percent;
    }
    int32_t x = 7;
    EXPECT_EQ(Geo_LinkPositionToLatLong(0x0FFFFFF0, 0, 0, &x, &x, m_sources), 0) << "no such grid";
    EXPECT_EQ(x, 7);
}

TEST_F(PlaceTextTest, StopsSnapPastRampsAndFillTheirPlace) {
    const GeoPoint r = Deg(9.5405, 47.105);
    StopRecord stop;
    ResetStopRecord(&stop);
    ASSERT_GT(Geo_SnapStopToRoad(r.x, r.y, 0, &stop, m_sources), 0);
    const MapSetLinkRef street = Piece(kStreet);
    EXPECT_EQ(stop.Grid[0], int32_t(street.gridId));
    EXPECT_EQ(stop.Link[0], street.link) << "the ramp nearer the point is passed over";
    EXPECT_EQ(stop.Type, GeoSnap::kPlacedOnRoad);
    EXPECT_EQ(Utf8(stop.City), "Bigtown");
    EXPECT_EQ(Utf8(stop.Address), "Road 2");
    EXPECT_EQ(stop.Longitude, r.x);

    // From level 1 the stop ends on the layer-1 link of the core link found, and its place is that of
    // the carried link; its address line is the core link's own, which carries no name.
    const GeoPoint m = Deg(9.100, 47.001);
    ResetStopRecord(&stop);
    ASSERT_GT(Geo_SnapStopToRoad(m.x, m.y, kLevel1, &stop, m_sources), 0);
    EXPECT_EQ(uint32_t(stop.Grid[0]) & 0xF0000000u, 0x50000000u);
    EXPECT_EQ(Utf8(stop.City), "Midway");
    EXPECT_EQ(stop.Type, GeoSnap::kPlacedOnRoad);
    StopRecord kept;
    ResetStopRecord(&kept);
    EXPECT_EQ(Geo_SnapStopAndNameStreet(r.x, r.y, &kept, m_sources), 1);
    EXPECT_EQ(Utf8(kept.Address), "Road 2");

    // Flags 0 only attach; (0, 0) is refused only by the link form; a missing stop by each.
    ResetStopRecord(&stop);
    EXPECT_EQ(Geo_SnapStopToLink(r.x, r.y, &stop, 0, nullptr, m_sources), 1);
    EXPECT_EQ(stop.Type, GeoSnap::kPlacedOnRoad);
    EXPECT_EQ(Utf8(stop.City), "");
    EXPECT_EQ(stop.Link[0], street.link);
    EXPECT_GT(Geo_SnapStopToLink(r.x, r.y, &stop, GeoSnap::kPlaceFields | GeoSnap::kAddressLine, nullptr, m_sources),
              0);
    EXPECT_EQ(Utf8(stop.City), "Bigtown");
    EXPECT_EQ(Geo_SnapStopToLink(0, 0, &stop, 3, nullptr, m_sources), GeoSnap::kNoCoordinate);
    EXPECT_EQ(Geo_SnapStopToLink(r.x, r.y, nullptr, 3, nullptr, m_sources), GeoSnap::kNoCoordinate);
    ResetStopRecord(&stop);
    EXPECT_EQ(Geo_SnapStopToRoad(0, 0, 0, &stop, m_sources), 0);
    EXPECT_EQ(Geo_SnapStopToRoad(r.x, r.y, 0, nullptr, m_sources), 0);
    EXPECT_EQ(Geo_FillStopPlaceFromLink(0, 0, nullptr, true, 0, 0, m_sources), GeoSnap::kNoStop);

    // Filling from a link with no coordinate keeps the stop's own and takes the place from the link.
    ResetStopRecord(&stop);
    stop.Longitude = 1, stop.Latitude = 2;
    const MapSetLinkRef bent = Piece(kBent);
    EXPECT_EQ(Geo_FillStopPlaceFromLink(int32_t(bent.gridId), bent.link, &stop, false, 0, 0, m_sources), 1);
    EXPECT_EQ(stop.Longitude, 1);
    EXPECT_EQ(Utf8(stop.City), "Bigtown");
    EXPECT_EQ(Utf8(stop.Address), "Road 0");
    EXPECT_EQ(stop.Link[0], bent.link);
}

// ---- the imported extracts ----

class ImportedPlaces : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string path = mapsettest::OsmExtract(GetParam());
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        m_imported = std::make_unique<geotest::ImportedGeoSet>();
        ASSERT_TRUE(m_imported->OpenKeepingImport(path));
        m_sources = m_imported->sources;
        m_sources.language = nullptr; // city names as the files list them first
    }

    std::unique_ptr<geotest::ImportedGeoSet> m_imported;
    GeoPlaceSources m_sources;
};

TEST_P(ImportedPlaces, KnownPointsAndEveryLinkGetTheirPlace) {
    struct Case {
        double lat, lon;
        const char* city;
        const char* state;
        const char* zip;
        const char* street; // a part of the name of a street beside the point
    };
    const bool li = std::string(GetParam()).find("liechtenstein") != std::string::npos;
    const std::vector<Case> cases = li ? std::vector<Case>{{47.16789, 9.51105, "Schaan", "LI", "9494", "Feldkircher Strasse"}}
                                       : std::vector<Case>{{43.7396, 7.4281, "Monaco", "MC", "98000", "Place du Casino"},
                                                           {43.7483, 7.4220, "Beausoleil", "FR", "06240", "Chemin Romain"}};
    for (const Case& c : cases) {
        const GeoPoint p = Deg(c.lon, c.lat);
        char16_t city[32] = {}, state[4] = {}, county[32] = {}, zip[12] = {};
        EXPECT_GT(Geo_GetNearestPlaceText(p.x, p.y, GeoPlace::kNoGrid, GeoPlace::kNoLink, city, 32, state, 4, county,
                                          zip, 12, 0, m_sources),
                  0)
            << c.city;
        EXPECT_EQ(Utf8(city), c.city);
        EXPECT_EQ(Utf8(state), c.state) << c.city;
        EXPECT_EQ(Utf8(zip), c.zip) << c.city;
        // The link nearest these points is a nameless service way (an empty address line); the street
        // named is among the next links found, and a stop at its middle is addressed on it.
        StopRecord stop;
        ResetStopRecord(&stop);
        EXPECT_GT(Geo_SnapStopToRoad(p.x, p.y, 0, &stop, m_sources), 0) << c.city;
        EXPECT_EQ(Utf8(stop.City), c.city);
        EXPECT_EQ(stop.Type, GeoSnap::kPlacedOnRoad);
        int named = -1;
        for (int k = 0; k < StopRecord::kLinkSlots && named < 0; ++k) {
            char name[128] = {};
            const GridRef grid = Link_OpenGrid(m_sources.links, uint32_t(stop.Grid[k]));
            if (grid.HasGrid()) Link_GetStreetName(grid, stop.Link[k], name, sizeof name, {}, m_sources.names);
            if (std::strstr(name, c.street) != nullptr) named = k;
        }
        ASSERT_GE(named, 0) << c.street << " near " << c.city;
        int32_t x = 0, y = 0;
        ASSERT_EQ(Geo_LinkPositionToLatLong(stop.Grid[named], stop.Link[named], 5000, &x, &y, m_sources), 1);
        StopRecord onStreet;
        ResetStopRecord(&onStreet);
        EXPECT_GT(Geo_SnapStopToRoad(x, y, 0, &onStreet, m_sources), 0);
        EXPECT_NE(Utf8(onStreet.Address).find(c.street), std::string::npos) << Utf8(onStreet.Address);
        EXPECT_EQ(Utf8(onStreet.City), c.city);
    }
    // The middle of any link lies in some city's reach.
    std::mt19937 random(1066);
    const uint32_t links = m_imported->osm.network.LinkCount();
    std::uniform_int_distribution<uint32_t> pick(0, links - 1);
    for (int i = 0; i < 100; ++i) {
        const uint32_t link = pick(random);
        const std::vector<MapSetLinkRef> pieces = m_imported->build.layout.LinksOf(0, link);
        ASSERT_FALSE(pieces.empty());
        int32_t x = 0, y = 0;
        ASSERT_EQ(Geo_LinkPositionToLatLong(int32_t(pieces[0].gridId), pieces[0].link, 5000, &x, &y, m_sources), 1);
        char16_t city[32] = {};
        EXPECT_GT(Geo_GetNearestPlaceText(x, y, int32_t(pieces[0].gridId), pieces[0].link, city, 32, nullptr, 0,
                                          nullptr, nullptr, 0, 0, m_sources),
                  0)
            << "link " << link;
        EXPECT_FALSE(Utf8(city).empty()) << "link " << link;
    }
}

INSTANTIATE_TEST_SUITE_P(Extracts, ImportedPlaces, ::testing::Values("liechtenstein-latest.osm.pbf", "monaco.osm.pbf"));

} // namespace
