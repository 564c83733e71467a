// Where a map opens before any fix, over a small map written by the map-set writer (its city files
// with it) and read back through the program's readers: the last known position, the saved stops, the
// region's start-up city through the geocoder, and the largest city of the installed map.
#include "map/MapInitialView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "config/ConfigStore.h"
#include "data/CityFiles.h"
#include "dqorutil/CHeap.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "stopmgr/StopList.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr const char* kSection = "user\\InitialViewMap";

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

GeoPoint Deg(double lon, double lat) {
    return {int32_t(lon * 1e6), int32_t(lat * 1e6)};
}

const GeoPoint kLast = Deg(9.51, 47.16);
const GeoPoint kHome = Deg(9.52, 47.14);
const GeoPoint kWork = Deg(9.53, 47.13);
const GeoPoint kRecent = Deg(9.54, 47.12);
const GeoPoint kBigtown = Deg(9.497, 47.101);
const GeoPoint kCapital = Deg(9.505, 47.103);

RoadPlace Place(const char* name, GeoPoint point, uint16_t sizeClass) {
    RoadPlace p;
    p.names = {RoadName(name, 2)};
    p.point = point;
    p.sizeClass = sizeClass;
    p.country = 1;
    p.state = 1;
    return p;
}

// Testland (EU): a road, a motorway and the towns in one cell. Capital (class 7) is listed before Hugeville
// (class 8, whose low bits weigh 0 in the list's order), Bigtown (3) before Smalltown (3).
RoadNetwork Network() {
    RoadNetwork n;
    n.AddNode(Deg(9.500, 47.100));
    n.AddNode(Deg(9.510, 47.100));
    n.AddNode(Deg(9.400, 47.050));
    n.AddNode(Deg(9.600, 47.150));
    for (uint32_t i = 0; i < 2; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i, l.to = 2 * i + 1;
        l.country = 1;
        l.jurisdiction = 1;
        l.names = {RoadName(i ? "Motorway" : "Main Road", 2)};
        // The motorway gives the map its level-1 cells, which list the towns.
        if (i) l.roadClass = 2;
        n.AddLink(l);
    }
    n.places = {Place("Bigtown", kBigtown, 3), Place("Smalltown", Deg(9.506, 47.101), 3),
                Place("Capital", kCapital, 7), Place("Hugeville", Deg(9.508, 47.104), 8)};
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    n.regions.countries = {{1, "Testland", "TST", "TS", "TS", "TS", "EU", 999, 'R', true}};
    n.regions.states = {{1, "One", "ON", 1}};
    return n;
}

StopRecord Stop(GeoPoint at, uint8_t code) {
    StopRecord r;
    ResetStopRecord(&r);
    r.Longitude = at.x;
    r.Latitude = at.y;
    r.Code = code;
    const char16_t name[] = u"Stop";
    for (size_t i = 0; i < sizeof name / 2; ++i)
        r.Name[i] = char16_t(name[i] + (i == 0 ? 0 : code));
    return r;
}

class MapInitialViewTest : public testing::Test {
protected:
    // The fixture holds the Region module itself: the map module's release may be the last one and
    // shut it down, and the next test's install needs its tables.
    void SetUp() override {
        RegionModule::Instance().AddRef();
        Install({});
    }
    void TearDown() override {
        if (m_module) {
            if (m_map) m_map->Release();
            MapControl_Destroy(*m_module, m_id);
            m_module->Release();
            m_module.reset();
        }
        RegionModule::Instance().Release();
    }

    // damage changes the city files before they are written.
    void Install(const std::function<void(MapSetCityFiles&)>& damage) {
        m_set.reset();
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        MapSetBuild build;
        ASSERT_EQ(BuildMapSetGrids(Network(), MapSetBuildOptions{}, &build), MapSetBuildResult::kOk);
        if (damage) damage(build.cities);
        ASSERT_EQ(m_set->Install(build), MapSetResult::kOk);
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        m_sources.ctx = this;
        m_sources.lastKnown = [](void* ctx, int32_t* lon, int32_t* lat) {
            auto* t = static_cast<MapInitialViewTest*>(ctx);
            if (!t->m_hasLast) return 0;
            *lon = kLast.x;
            *lat = kLast.y;
            return 1;
        };
        m_sources.stopList = [](void* ctx, int32_t n) {
            auto* t = static_cast<MapInitialViewTest*>(ctx);
            ++t->m_listReads;
            return n == StopList::kFavorites ? &t->m_favourites : n == StopList::kRecents ? &t->m_recents : nullptr;
        };
        m_sources.places.registry = &m_set->Registry();
        m_sources.places.links = {&m_set->Indexes(), &m_set->Manager(), GetRegionTables()};
    }

    void MakeMap() {
        MapModuleSources moduleSources;
        moduleSources.polygons.registry = &m_set->Registry();
        moduleSources.polygons.indexes = &m_set->Indexes();
        moduleSources.loadStyle = [](const char*) -> StyleTable* { return nullptr; };
        moduleSources.displayScale = [](int32_t*, int32_t*) { return false; };
        m_module = std::make_unique<MapModule>(moduleSources);
        m_module->AddRef();
        GetConfigStore()->SetInt("user\\InitialViewMap\\Network", "Order", 1);
        MapInstanceSources sources;
        sources.draw.makeDrawer = [](void*, const char*, const char*) -> MapDrawer* {
            MapDrawer* d = HeapNew<MapDrawer>();
            d->AddRef();
            return d;
        };
        sources.draw.makeSurface = [](void*, int32_t, int32_t) -> Surface* { return nullptr; };
        sources.regionType = 0;
        sources.hasCurrentTrip = [] { return 0; };
        m_id = MapControl_Create(*m_module, kSection, &sources);
        ASSERT_GT(m_id, 0);
        m_map = MapControl_Acquire(*m_module, m_id);
        m_map->Resize(480, 320);
    }

    void Radius(int32_t hundredths) { GetConfigStore()->SetInt("user\\User Settings", "MapDefault2DZoomRadiusx100", hundredths); }
    void Startup(const char* text) { GetConfigStore()->SetString("user\\StartupLocation", "EU", text); }

    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    MapInitialViewSources m_sources;
    bool m_hasLast = false;
    int m_listReads = 0;
    StopList m_favourites{StopList::kFavorites, CWideString(), u"favorites.lst", u"", true, 0};
    StopList m_recents{StopList::kRecents, CWideString(), u"recents.lst", u"", true, 0};
    std::unique_ptr<MapModule> m_module;
    MapInstance* m_map = nullptr;
    int32_t m_id = 0;
};

TEST_F(MapInitialViewTest, TheRadiusIsTheSettingInHundredthsAtMostFiveMiles) {
    const struct {
        int32_t setting;
        float radius;
    } cases[] = {{15, 0.15f}, {375, 3.75f}, {500, 5.0f}, {800, 5.0f}};
    m_hasLast = true;
    for (const auto& c : cases) {
        Radius(c.setting);
        EXPECT_FLOAT_EQ(MapInitialView_Choose(m_sources).radius, c.radius) << c.setting;
    }
}

// The rules in their order: each stop set up wins over every later rule.
TEST_F(MapInitialViewTest, TheLastPositionThenHomeThenWorkThenTheFirstRecentStop) {
    Startup("Bigtown");
    m_recents.AddStop(Stop(kRecent, kStopCodeOrdinary), true, false);
    m_favourites.AddStop(Stop(kWork, kStopCodeWork), false, false);
    m_favourites.AddStop(Stop(kHome, kStopCodeHome), false, false);

    m_hasLast = true;
    MapInitialChoice c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kLast);
    EXPECT_TRUE(PointEquals(c.point, kLast));
    EXPECT_EQ(m_listReads, 0) << "with a last known position no stop list is read";

    m_hasLast = false;
    c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kHome);
    EXPECT_TRUE(PointEquals(c.point, kHome));

    m_favourites.RemoveStop(m_favourites.FindByCode(kStopCodeHome));
    c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kWork);
    EXPECT_TRUE(PointEquals(c.point, kWork));

    m_favourites.RemoveAll();
    c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kRecent);
    EXPECT_TRUE(PointEquals(c.point, kRecent));

    m_recents.RemoveAll();
    c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kStartup);
    EXPECT_TRUE(PointEquals(c.point, kBigtown));
}

// The region's start-up text goes through the one-line search; a text that matches nothing (the
// shipped "London, GB" in this map) leaves the largest city.
TEST_F(MapInitialViewTest, TheStartupCityIsSearchedAndWithoutItTheLargestCityShows) {
    StopRecord stop;
    Startup("Bigtown");
    ASSERT_TRUE(MapControl_FindStartupLocation(&stop, &m_sources));
    EXPECT_TRUE(PointEquals({stop.Longitude, stop.Latitude}, kBigtown));

    Startup("London, GB");
    EXPECT_FALSE(MapControl_FindStartupLocation(&stop, &m_sources));
    const MapInitialChoice c = MapInitialView_Choose(m_sources);
    EXPECT_EQ(c.place, MapInitialPlace::kLargest);
    EXPECT_TRUE(PointEquals(c.point, kCapital)) << "the walk stops at the first city of class 7, before Hugeville (8)";
    EXPECT_TRUE(SameRect(c.extent, {kCapital.x - 2000, kCapital.y - 2000, kCapital.x + 2000, kCapital.y + 2000}));
}

// Only when every later city is smaller, the first of the largest class stays.
TEST_F(MapInitialViewTest, ALaterCityOfEqualClassDoesNotReplaceTheFirst) {
    Install([](MapSetCityFiles& files) {
        // Capital and Hugeville shrink to class 1: Bigtown and Smalltown (3) are the largest.
        for (size_t at = 0; at + CityRecord::kBytes <= files.cities.size(); at += CityRecord::kBytes) {
            uint8_t* size = &files.cities[at + CityRecord::kSizeClassAt];
            if (size[0] >= 7) size[0] = 1;
        }
    });
    GeoPoint city{};
    ASSERT_TRUE(MapInitialView_FindLargestCity(m_sources, &city));
    EXPECT_TRUE(PointEquals(city, kBigtown));
}

// Index records past the list, list entries past the city file, and no city at all.
TEST_F(MapInitialViewTest, DamagedCityFilesAreReadOnlyWithinTheirBounds) {
    const struct {
        const char* what;
        std::function<void(MapSetCityFiles&)> damage;
        bool found;
    } cases[] = {
        {"closing index past the list",
         [](MapSetCityFiles& f) {
             for (size_t i = f.level1Index.size() - 4; i < f.level1Index.size(); ++i)
                 f.level1Index[i] = 0x7F;
         },
         true},
        {"entries past the city file",
         [](MapSetCityFiles& f) {
             for (size_t i = 0; i + 4 <= f.level1Towns.size() && i < 8; ++i)
                 f.level1Towns[i] = 0xEE;
         },
         true},
        {"no city records", [](MapSetCityFiles& f) { f.cities.assign(CityRecord::kBytes - 1, 0); }, false},
    };
    for (const auto& c : cases) {
        Install(c.damage);
        GeoPoint city{};
        EXPECT_EQ(MapInitialView_FindLargestCity(m_sources, &city), c.found) << c.what;
    }
    MakeMap();
    const GeoPoint away = Deg(9.6, 47.2);
    MapControl_SetCenter(*m_module, m_id, &away, 1.0f);
    MapControl_SetHeading(*m_module, m_id, 30.0);
    MapControl_ShowLargestCity(*m_module, m_id, &m_sources);
    // The rectangle 0, 0, 0, 0: centred on 0, 0 (the view keeps its least size).
    EXPECT_TRUE(PointEquals(m_map->View()->Center(), {0, 0}));
    EXPECT_EQ(m_map->View()->GetHeading(), 0.0);
}

// On a map: a stop is shown north up at the radius; the largest city as its box.
TEST_F(MapInitialViewTest, TheMapIsCentredNorthUpOrGetsTheCitysBox) {
    MakeMap();
    Radius(100);
    m_favourites.AddStop(Stop(kHome, kStopCodeHome), false, false);
    MapControl_SetHeading(*m_module, m_id, 30.0);
    MapControl_ShowInitialView(*m_module, m_id, &m_sources);
    MapView& view = *m_map->View();
    EXPECT_NEAR(view.Center().x, kHome.x, 1);
    EXPECT_NEAR(view.Center().y, kHome.y, 1);
    EXPECT_EQ(view.GetHeading(), 0.0);
    EXPECT_EQ(view.GetZoomRadiusx100(), 100);

    m_favourites.RemoveAll();
    MapControl_SetHeading(*m_module, m_id, 30.0);
    MapControl_ShowInitialView(*m_module, m_id, &m_sources);
    EXPECT_EQ(view.GetHeading(), 0.0);
    EXPECT_NEAR(view.Center().x, kCapital.x, 1);
    EXPECT_NEAR(view.Center().y, kCapital.y, 1);
}

} // namespace
