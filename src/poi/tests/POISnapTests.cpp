// A POI whose address lacks its codes or postcode is completed from the road it lies on, over a small
// map written by the map-set writer and read back through the program's readers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "POITestSupport.h"
#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "geocode/GeoModule.h"
#include "poi/MainPOISet.h"
#include "poi/POICcpRecord.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/POIInfRecord.h"
#include "poi/POILocRecord.h"
#include "poi/POIModule.h"
#include "poi/POISetManager.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr uint8_t kCountry = 1;
constexpr uint8_t kState = 1;

// Turns degrees into whole micro-degrees, longitude in x and latitude in y: 9.905 gives 9905000.
// Rounding matters because a product such as 47.4001 * 1e6 may fall just under the whole number,
// and a plain cast would then lose one.
GeoPoint Deg(double lon, double lat) {
    return {int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
}

template <class T> std::string Bytes(const T& r) {
    return poitest::Bytes<T>({r});
}

// One road with postcode 7777 in state 1 of Testland, the town Postburg beside it.
RoadNetwork Network() {
    // The road runs east along latitude 47.400 from 9.900 to 9.910. The link names its ends 0 and
    // 1, the order in which the nodes are added.
    RoadNetwork n;
    n.AddNode(Deg(9.900, 47.400));
    n.AddNode(Deg(9.910, 47.400));
    RoadLinkSpec l;
    l.from = 0, l.to = 1;
    l.country = kCountry;
    l.jurisdiction = kState;
    l.names = {RoadName("Road 1", 2)};
    l.address.side1Postcode = "7777";
    n.AddLink(l);
    RoadPlace p;
    p.names = {RoadName("Postburg", 2)};
    p.point = Deg(9.905, 47.401);
    p.sizeClass = 1;
    p.country = kCountry;
    p.state = kState;
    p.postcodes = {"7777"};
    n.places = {p};
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    n.regions.countries = {{kCountry, "Testland", "TST", "TS", "TS", "TS", "EU", 999, 'R', true}};
    n.regions.states = {{kState, "One", "ON", kCountry}, {2, "Two", "TW", kCountry}};
    return n;
}

// The same stored record is filled twice from one open set, first with flag 0 and then with 1, so
// the two results differ by the flag alone. The map is installed and the region tables are loaded
// before the set gets its sources.
TEST(POISnap, AnIncompleteAddressIsCompletedFromTheRoadOnlyWithTheSnapFlag) {
    static const bool kept = (POIModule::Instance().AddRef(), true);
    (void)kept;
    Language language{nullptr};
    language.StartUp();
    testsupport::InstalledMapSet map;
    MapSetBuild build;
    MapSetBuildOptions options;
    options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
    ASSERT_EQ(BuildMapSetGrids(Network(), options, &build), MapSetBuildResult::kOk);
    ASSERT_EQ(map.Install(build), MapSetResult::kOk);
    GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
    // Holds the map's registry and so is declared after the map: locals are destroyed in reverse
    // order, which ends the cache first.
    LinkListCache lists(&map.Registry());
    GeoPlaceSources sources;
    sources.registry = &map.Registry();
    sources.links = {&map.Indexes(), &map.Manager(), GetRegionTables()};
    sources.names.lists = &lists;
    sources.names.language = &language;

    // One POI on the road: codes (128, 13), the city Postburg, no postcode.
    const std::string folder = map.Root() + "/sets/S/";
    // This is the host's path; OpenMainPOISet is given the same folder below as the device path
    // \sets\S.
    std::filesystem::create_directories(folder);
    auto put = [&](const char* name, const std::string& bytes) {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    const GeoPoint at = Deg(9.905, 47.4001);
    const uint32_t none = POIInfRecord::kNone;
    // The file holds the latitude doubled: 47400100 is written as 94800200. The point lies 100
    // micro-degrees north of the middle of the road.
    put("poi.loc", Bytes(POILocRecord{at.x, at.y * 2}));
    put("poi.inf", Bytes(POIInfRecord{none, none, 0, 0, POIInfRecord::kNoHouseNumber, 0, none, none}));
    // Neither 128 nor 13 is a code of the map, whose road has country 1 and state 1, so a filled
    // code shows where it came from.
    put("poi.ccp", Bytes(POICcpRecord{0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 128, 13}));
    // The length 9 takes in the terminating zero after the eight letters.
    put("poi.cnm", std::string("Postburg", 9));
    put("poi.gnx", Bytes(POIGnxRecord{0, 0, 1, 1}));
    put("poi.gnf", Bytes(POIGnfRecord{10, 1}));
    put("poi.typ2", std::string(76, '\0'));
    POISetManager manager;
    CWideString name, dir;
    name.Assign(u"S");
    dir.Assign(u"\\sets\\S");
    MainPOISet* set = static_cast<MainPOISet*>(OpenMainPOISet(name, 0, dir, &manager));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->State(), kPOISetOpen);
    set->SetPlaceSources(sources);

    POIRecord plain(0, -1);
    ASSERT_EQ(set->FillPOI(plain, 0), 1);
    EXPECT_STREQ(plain.GetField('C'), "Postburg");
    EXPECT_STREQ(plain.GetField('Z'), "") << "without the flag nothing is looked up";
    EXPECT_EQ(plain.countryCode, 13);

    // A new record, so no field left by the first fill can pass for a result of the second.
    POIRecord snapped(0, -1);
    ASSERT_EQ(set->FillPOI(snapped, 1), 1);
    EXPECT_STREQ(snapped.GetField('Z'), "7777");
    EXPECT_STREQ(snapped.GetField('C'), "Postburg") << "a city it has stays";
    // Unlike the city, the codes are replaced although the record has its own: country 13 becomes
    // 1.
    EXPECT_EQ(snapped.countryCode, kCountry) << "the road's jurisdiction";
    EXPECT_EQ(snapped.stateCode, kState);
    HeapDelete(set);
}

} // namespace
