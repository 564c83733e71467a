// The Map module over a temporary device: its Init and Uninit, the coast and political sets read from
// files written here (damaged ones included), the style of the time of day through a recording
// loader, the reload steps in order, the drawer factories, the instance list and event 153.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PolygonTestSupport.h"
#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/StyleSheet.h"
#include "map/LinkCache.h"
#include "map/MapInstanceList.h"
#include "map/InteractionDrawers.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/MouseHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v low byte first. The cast to uint32_t keeps the shift well defined for negative values:
// -1 becomes four bytes of 0xFF, and 10 becomes 0A 00 00 00.
void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// Builds file contents from 32-bit words. In the files below two words make a point (8 bytes), two
// a chain (first point, point count) and six a set (first chain, chain count, then its box).
Bytes Words(std::initializer_list<int32_t> words) {
    Bytes b;
    for (int32_t w : words)
        Put32(b, w);
    return b;
}

// What the fakes saw.
std::vector<std::string> g_loaded; // style names asked of the loader
std::vector<std::string> g_steps;  // reload steps in order
// Read when the module asks about an object, so a test sets it before building the module. Left
// empty it matches none of the object names.
std::string g_failing;             // the Init object that fails

// Notes the name before deciding the outcome, so a load that fails is recorded as well.
StyleTable* LoadStyle(const char* name) {
    g_loaded.push_back(name);
    if (std::string(name) == "broken") return nullptr;
    return StyleTable::FromBytes(name, nullptr, 0, StyleScaling{});
}
bool NoScaling(int32_t*, int32_t*) {
    return false;
}
bool ThreeHalves(int32_t* n, int32_t* d) {
    *n = 3;
    *d = 2;
    return true;
}
bool Failing(const char* object) {
    return g_failing == object;
}

// The recorders are globals because the hooks are plain functions without a context. They outlive
// a single test, so the constructor clears them before each one.
class MapModuleTest : public testing::Test {
protected:
    MapModuleTest() {
        g_loaded.clear();
        g_steps.clear();
        g_failing.clear();
    }
    // Gives a new copy at each call, so a test can change a field, such as displayScale or the
    // reload steps, without touching the sources of another module.
    MapModuleSources Sources() {
        MapModuleSources s;
        s.polygons = files.Sources();
        s.linkCacheBudget = 1 << 20;
        s.loadStyle = &LoadStyle;
        s.displayScale = &NoScaling;
        s.fail = &Failing;
        return s;
    }
    void Write(const char* name, const Bytes& bytes) { files.Replace(name, bytes); }
    ConfigStore& Store() { return *GetConfigStore(); }

    maptest::PolygonFiles files;
};

TEST_F(MapModuleTest, InitMakesTheSharedObjectsAndShutDownFreesThem) {
    MapModule module(Sources());
    // With this reference taken, the Release further down is the last one and shuts the module
    // down. The module is a local variable and is still questioned afterwards, so its last release
    // must not delete it.
    module.AddRef();
    ASSERT_NE(module.GetMapInstanceList(), nullptr);
    EXPECT_TRUE(module.Ready());
    EXPECT_NE(module.GetPoiIconSet(), nullptr);
    EXPECT_NE(module.GetPanSettings(), nullptr);
    EXPECT_NE(module.GetPolygonIndex(), nullptr);
    EXPECT_NE(module.GetLinkCache(), nullptr);
    ASSERT_NE(module.GetMouseHandler(), nullptr);
    EXPECT_EQ(module.GetMouseHandler()->ProviderCount(), 1u) << "the module's own, \"map\"";
    EXPECT_NE(module.GetDefaultDrawerFactory(), nullptr);
    ASSERT_NE(module.GetDrawerFactoryRegistry(), nullptr);
    EXPECT_EQ(module.GetDrawerFactoryRegistry()->Count(), kBuiltInDrawerCount);
    ASSERT_NE(module.GetMouseHandlerRegistry(), nullptr);
    EXPECT_STREQ(module.GetMouseHandlerRegistry()->NameAt(0), "Mouse");
    for (uint32_t i = 0; i < MapModule::kPoolCount; ++i) {
        ASSERT_NE(module.GetPool(i), nullptr);
        EXPECT_EQ(module.GetPool(i)->BlockSize(), MapModule::kPoolBlockSizes[i]);
    }
    EXPECT_EQ(module.GetPool(MapModule::kShieldPool)->PageSize(), 16384u);
    EXPECT_EQ(module.ProviderCount(), 1u) << "its own provider, \"map\"";
    EXPECT_EQ(module.GetRoadWidth3D(), 12);
    EXPECT_EQ(module.Get3DAs2D(), 3);
    // Init loads one style, the one that applies now, and not the day and night styles both.
    ASSERT_EQ(g_loaded.size(), 1u);
    EXPECT_EQ(g_loaded[0], "international") << "the day style, DayNightMode 2 and day";
    EXPECT_NE(module.GetStyleSheet(), nullptr);
    EXPECT_NE(module.GetStyleIndex(), nullptr);

    module.Release();
    EXPECT_TRUE(module.IsShutDown());
    // After the shutdown the getters answer null; being asked again does not build the objects
    // anew.
    EXPECT_EQ(module.GetMapInstanceList(), nullptr);
    EXPECT_EQ(module.GetPolygonIndex(), nullptr);
    EXPECT_EQ(module.GetLinkCache(), nullptr);
    EXPECT_EQ(module.GetMouseHandler(), nullptr);
    EXPECT_EQ(module.GetDrawerFactoryRegistry(), nullptr);
    EXPECT_EQ(module.GetPool(0), nullptr);
    EXPECT_EQ(module.GetStyleSheet(), nullptr);
}

TEST_F(MapModuleTest, InitAnswersNotReadyWhenACheckedObjectIsMissing) {
    const struct {
        const char* object;
        bool ready;
    } cases[] = {
        {"instance list", false}, {"mouse handler", false}, {"poi icons", false}, {"pan settings", false},
        {"polygon index", false}, {"link cache", true},  {"registries", true},
    };
    // Each pass builds its own module after setting g_failing, since a module that is already
    // initialised would not meet the failure.
    for (const auto& c : cases) {
        g_failing = c.object;
        MapModule module(Sources());
        module.GetPanSettings();
        EXPECT_EQ(module.Ready(), c.ready) << c.object;
        if (g_failing == "registries") {
            // PhotoNav is a type the module's own provider can make, as the drawer test below
            // shows, so the null here comes from the failed registries. The module counts as ready
            // all the same.
            EXPECT_EQ(module.CreateDrawer("PhotoNav", "Map\\Photo"), nullptr);
        }
    }
}

// The coast and political files as the cases leave them; missing vectors mean no file.
struct SetFiles {
    const char* name;
    // The order must match names[] in the test below, which pairs the two by index.
    std::vector<Bytes> coast; // crd, thn, chn, set
    uint32_t sets;
    uint32_t chains;
    uint32_t points;
    bool fallback;
    uint32_t refusedChains, refusedSets;
    // True for a thinning file that is there but has fewer bytes than there are points. A missing
    // file leads to the same all-1 fallback but is not counted as refused.
    bool refusedThinning;
};

TEST_F(MapModuleTest, CoastSetsAreReadAndCheckedAsTheyLoad) {
    const Bytes threePoints = Words({10, 20, 30, 40, 50, 60});
    const Bytes oneChain = Words({0, 3});
    const Bytes oneSet = Words({0, 1, 10, 20, 50, 60});
    const Bytes none;
    // Refused chains and refused sets are treated differently. With three points, chain (2, 5)
    // would end at 7 and chain (-1, 1) starts below 0: both are refused, yet ChainCount stays 3,
    // so the chain numbers used by the sets do not shift. A set (1, 1) over a single chain would
    // end at 2 and is left out of the set count. In the odd sizes, 20 bytes give 2 points, 12
    // bytes 1 chain and 30 bytes 1 set; the left-over bytes are ignored.
    const SetFiles cases[] = {
        {"no points", {none, none, oneChain, oneSet}, 0, 0, 0, false, 0, 0, false},
        {"whole files", {threePoints, Bytes{1, 5, 9}, oneChain, oneSet}, 1, 1, 3, false, 0, 0, false},
        {"no set file: the whole world", {threePoints, Bytes{1, 2, 3}, oneChain, none}, 1, 1, 3, false, 0, 0, false},
        {"empty thinning: all 1", {threePoints, none, oneChain, oneSet}, 1, 1, 3, true, 0, 0, false},
        {"short thinning: all 1", {threePoints, Bytes{4, 4}, oneChain, oneSet}, 1, 1, 3, true, 0, 0, true},
        {"chain past the points", {threePoints, none, Words({0, 3, 2, 5, -1, 1}), Words({0, 3, 0, 0, 1, 1})},
         1, 3, 3, true, 2, 0, false},
        {"set past the chains", {threePoints, none, oneChain, Words({0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1})},
         1, 1, 3, true, 0, 1, false},
        {"odd sizes round down", {Bytes(20, 0), none, Bytes(12, 0), Bytes(30, 0)}, 1, 1, 2, true, 0, 0, false},
    };
    const char* names[] = {"coast.crd", "coast.thn", "coast.chn", "coast.set"};
    for (const SetFiles& c : cases) {
        for (int i = 0; i < 4; ++i) {
            // The cases share one folder, so a file of the case before would otherwise stand in
            // for one this case leaves out.
            std::remove(files.Path(names[i]).c_str());
            if (!c.coast[i].empty()) Write(names[i], c.coast[i]);
        }
        MapModule module(Sources());
        const PolygonSet* sets = nullptr;
        const PolygonChain* chains = nullptr;
        const GeoPoint* points = nullptr;
        const uint8_t* thinning = nullptr;
        EXPECT_EQ(module.GetCoastPolygons(&sets, &chains, &points, &thinning), c.sets) << c.name;
        const PolygonSetTables& t = module.CoastTables();
        EXPECT_EQ(t.ChainCount(), c.chains) << c.name;
        EXPECT_EQ(t.PointCount(), c.points) << c.name;
        EXPECT_EQ(t.UsesFallback(), c.fallback) << c.name;
        EXPECT_EQ(t.Refused().chains, c.refusedChains) << c.name;
        EXPECT_EQ(t.Refused().sets, c.refusedSets) << c.name;
        EXPECT_EQ(t.Refused().thinning, c.refusedThinning) << c.name;
        if (c.fallback) {
            for (uint32_t i = 0; i < c.points; ++i)
                EXPECT_EQ(thinning[i], 1) << c.name;
        }
        // Whatever was kept addresses only what was read.
        for (uint32_t s = 0; s < c.sets; ++s) {
            // The sum is made in 64 bits because a damaged record could overflow 32. It is an
            // ASSERT since the loop below indexes chains with these numbers.
            ASSERT_LE(int64_t(sets[s].firstChain) + sets[s].chainCount, int64_t(t.ChainCount())) << c.name;
            for (int32_t k = 0; k < sets[s].chainCount; ++k) {
                const PolygonChain& chain = chains[sets[s].firstChain + k];
                EXPECT_LE(int64_t(chain.firstPoint) + chain.pointCount, int64_t(t.PointCount())) << c.name;
            }
        }
    }
    // Without a set file the one set spans the world and every chain.
    std::remove(files.Path("coast.set").c_str());
    // The point and chain files are still those of the last case, 2 points and 1 chain, so the
    // made-up set has a chain count of 1.
    MapModule module(Sources());
    const PolygonSet* sets = nullptr;
    ASSERT_EQ(module.GetCoastPolygons(&sets, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(sets[0].firstChain, 0);
    EXPECT_EQ(sets[0].chainCount, 1);
    // The box is in micro-degrees: 180 degrees are 180000000.
    EXPECT_EQ(sets[0].minX, -180000000);
    EXPECT_EQ(sets[0].maxY, 90000000);
}

TEST_F(MapModuleTest, PoliticalSetsNeedAChainRecord) {
    const struct {
        const char* name;
        Bytes chains;
        uint32_t sets;
    } cases[] = {
        {"no chains", Bytes{}, 0},
        {"under 8 bytes", Bytes(7, 0), 0},
        {"one chain", Words({0, 2}), 2},
    };
    Write("politcal.crd", Words({1, 2, 3, 4}));
    // Twelve words make two sets, and both name chain 0 with a count of 1. A single chain record
    // is therefore enough for both, while without a whole record neither is reported.
    Write("politcal.set", Words({0, 1, 1, 2, 3, 4, 0, 1, 1, 2, 3, 4}));
    for (const auto& c : cases) {
        std::remove(files.Path("politcal.chn").c_str());
        if (!c.chains.empty()) Write("politcal.chn", c.chains);
        MapModule module(Sources());
        EXPECT_EQ(module.GetPoliticalPolygons(nullptr, nullptr, nullptr), c.sets) << c.name;
    }
}

// Without force, mode 0 gives the day style, mode 1 the night style, and mode 2 goes by isDay.
// With force isDay decides whatever the mode: mode 1 with isDay true loads the day style
// "international", mode 0 with isDay false the night style "autumn".
TEST_F(MapModuleTest, DayNightStyleFollowsTheModeAndKeepsWhatIsLoaded) {
    const struct {
        int32_t mode;
        bool isDay, force;
        const char* loaded;
    } cases[] = {
        {0, false, false, "international"}, {1, true, false, "autumn"}, {2, false, false, "autumn"},
        {2, true, false, "international"},  {1, true, true, "international"}, {0, false, true, "autumn"},
    };
    MapModule module(Sources());
    module.GetPanSettings();
    for (const auto& c : cases) {
        Store().SetInt("user\\User Settings", "DayNightMode", c.mode);
        // A sheet of another name is put in before each case. Otherwise a case that wants the same
        // style as the one before, such as the two "autumn" rows in a row, would find it loaded
        // and record nothing.
        StyleTable* other = StyleTable::FromBytes("none", nullptr, 0, StyleScaling{});
        module.SetStyleSheet(other);
        // Gives back the test's own reference; the sheet is the module's from here on.
        other->Release();
        g_loaded.clear();
        EXPECT_EQ(module.SelectDayNightStyle(c.isDay, c.force), 0);
        ASSERT_EQ(g_loaded.size(), 1u);
        EXPECT_EQ(g_loaded[0], c.loaded) << c.mode << c.isDay << c.force;
    }
    // The loaded sheet in another letter case: kept, nothing loaded.
    Store().SetString("user\\Styles", "NightStyle", "AUTUMN");
    g_loaded.clear();
    StyleTable* kept = module.GetStyleSheet();
    // The last row of the table left "autumn" loaded, and names are compared without regard to
    // case. The result 1 means the wanted sheet was already in place.
    EXPECT_EQ(module.SelectDayNightStyle(false, true), 1);
    EXPECT_TRUE(g_loaded.empty());
    EXPECT_EQ(module.GetStyleSheet(), kept);
    // A sheet that does not load keeps the old one.
    Store().SetString("user\\Styles", "NightStyle", "broken");
    // A failed load answers 0 just as a successful one does, so a caller who must know whether the
    // sheet changed has to compare the sheet itself.
    EXPECT_EQ(module.SelectDayNightStyle(false, true), 0);
    EXPECT_EQ(module.GetStyleSheet(), kept);
    // Null is ignored and does not clear the sheet.
    module.SetStyleSheet(nullptr);
    EXPECT_EQ(module.GetStyleSheet(), kept);
    // Names longer than 63 characters are cut.
    Store().SetString("user\\Styles", "DayStyle", std::string(70, 'x').c_str());
    g_loaded.clear();
    module.SelectDayNightStyle(true, true);
    ASSERT_EQ(g_loaded.size(), 1u);
    EXPECT_EQ(g_loaded[0], std::string(63, 'x'));
}

TEST_F(MapModuleTest, RoadWidthAndPanFraction) {
    EXPECT_EQ(MapModule_RoadWidth3D(45, 0, 0), 12);
    // 12 * 3 / 2 = 18, while a scale of 0 over 0 leaves the 12 as it is.
    EXPECT_EQ(MapModule_RoadWidth3D(45, 3, 2), 18);
    // A display stretched 3/2 stretches the ribbons' style widths: the module's width shrinks by as
    // much, so that a ribbon keeps its width on the ground.
    MapModuleSources s = Sources();
    s.displayScale = &ThreeHalves;
    MapModule scaled(s);
    // 12 * 2 / 3 = 8: the display's factor is applied the other way up.
    EXPECT_EQ(scaled.GetRoadWidth3D(), 8);
    // Half is the value used when PanPercent is not set.
    EXPECT_DOUBLE_EQ(scaled.GetPanSettings()->GetPanFraction(), 0.5);
    Store().SetInt("user\\Features", "PanPercent", 20);
    MapModule other(Sources());
    EXPECT_DOUBLE_EQ(other.GetPanSettings()->GetPanFraction(), 0.2);
    EXPECT_FLOAT_EQ(MapControl_GetPanFraction(scaled), 0.5f) << "the default, kept";

    // A fraction of 0 is read again at the next question; one read is kept.
    Store().SetInt("user\\Features", "PanPercent", 0);
    MapModule third(Sources());
    // A stored 0 doubles as the mark for a fraction not read yet, so it is looked up again. After
    // 30 has been read as 0.3, the later 70 has no effect on this module.
    EXPECT_EQ(MapControl_GetPanFraction(third), 0.0f);
    Store().SetInt("user\\Features", "PanPercent", 30);
    EXPECT_FLOAT_EQ(MapControl_GetPanFraction(third), 0.3f);
    Store().SetInt("user\\Features", "PanPercent", 70);
    EXPECT_FLOAT_EQ(MapControl_GetPanFraction(third), 0.3f);
}

TEST_F(MapModuleTest, TheLinkCacheFileIsReadAtStartAndDeleted) {
    const std::string folder = files.Root() + "/NA/save/";
    MapSetMakeFolders(folder);
    CWideString device;
    device.AssignNarrow("\\NA\\save\\");
    Store().SetUserDirectory("LRSaveDir", device);
    // An empty cache is enough to write a file in the cache's own format, so the test need not
    // know its layout.
    LinkCache empty(1 << 20);
    CDynArray<uint8_t> bytes;
    empty.Write(bytes);
    const std::string path = folder + LinkCache::kFileName;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.Data(), 1, bytes.Count(), f);
    // Closed before the module starts, so that the bytes are on disk and no open handle stands in
    // the way of the deletion.
    std::fclose(f);
    MapModule module(Sources());
    EXPECT_NE(module.GetLinkCache(), nullptr);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

TEST_F(MapModuleTest, ReloadRunsItsSixStepsInOrder) {
    MapModuleSources s = Sources();
    s.reload.reloadGrids = [] { g_steps.push_back("grids"); };
    s.reload.invalidateLinkLists = [] { g_steps.push_back("links"); };
    s.reload.reopenDataFiles = [] { g_steps.push_back("files"); };
    s.reload.clearPolygons = [] { g_steps.push_back("polygons"); };
    s.reload.reloadPolygonSets = [] { g_steps.push_back("sets"); };
    s.reload.flagDataChanged = [] { g_steps.push_back("changed"); };
    MapModule module(s);
    module.ReloadMapData();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"grids", "links", "files", "polygons", "sets", "changed"}));

    // The program's own set step replaces the tables.
    Write("coast.crd", Words({1, 1, 2, 2}));
    Write("coast.chn", Words({0, 2}));
    // With no step given here the module reads its own sets again; the other five steps remain the
    // recorders.
    s.reload.reloadPolygonSets = nullptr;
    MapModule reloading(s);
    // Has the module read the coast files while coast.crd still exists. The next check then finds
    // 1 set although the file is gone, because the tables stay in memory until a reload.
    reloading.GetPanSettings();
    std::remove(files.Path("coast.crd").c_str());
    EXPECT_EQ(reloading.GetCoastPolygons(nullptr, nullptr, nullptr, nullptr), 1u);
    reloading.ReloadMapData();
    // Without points there are no sets, even though coast.chn is still there.
    EXPECT_EQ(reloading.GetCoastPolygons(nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST_F(MapModuleTest, Event153RedrawsMapOne) {
    MapModule module(Sources());
    MapView view;
    // Marks the view as drawn, so that a redraw request seen later can come from the event alone.
    view.FullDrawDone(0);
    MapInstance first;
    first.SetView(&view);
    first.AddRef(); // the list's reference, so that the handler's release does not delete it
    // The first instance added gets index 0, which GetById knows as id 1.
    module.GetMapInstanceList()->Add(&first);
    ASSERT_FALSE(view.Redraw());
    // Sent over the global bus and not to the module, so the test also covers that Init subscribed
    // its handler.
    GetEventBus()->Send(MapModule::kRedrawEvent, nullptr);
    EXPECT_TRUE(view.Redraw());
    // The list holds pointers to local objects that are destroyed before the module, so it is
    // emptied while they still exist.
    module.GetMapInstanceList()->Clear();
}

DrawerFactory* g_network = nullptr;
int g_asked = 0;
// The provider hands out a reference that CreateDrawer gives back once the drawer is made. For
// types it does not know it answers null and takes no reference.
DrawerFactory* NetworkProvider(const char* type) {
    ++g_asked;
    if (std::string(type) != "Network") return nullptr;
    g_network->AddRef();
    return g_network;
}
DrawerFactory* SecondProvider(const char*) {
    ++g_asked;
    return nullptr;
}

TEST_F(MapModuleTest, DrawersComeFromTheProviderTheModuleKeyNames) {
    DefaultDrawerFactory network;
    g_network = &network;
    g_asked = 0;
    MapModule module(Sources());
    // A registration is refused when its name is empty, its function is null, or the same function
    // already stands under the same name. A second function under a name already in use is
    // accepted, which gives 3 together with "map".
    module.RegisterDrawerFactory(&NetworkProvider, "guidance");
    module.RegisterDrawerFactory(&SecondProvider, "guidance");
    module.RegisterDrawerFactory(&SecondProvider, "");
    module.RegisterDrawerFactory(nullptr, "traffic");
    module.RegisterDrawerFactory(&NetworkProvider, "guidance"); // a second start registers again
    EXPECT_EQ(module.ProviderCount(), 3u) << "\"map\" and both of \"guidance\", each once";
    Store().SetString("user\\MapA", "Module", "Map");
    Store().SetString("user\\MapB", "Module", "guidance");
    Store().SetString("user\\MapC", "Module", std::string(40, 'm').c_str());
    // The section's Module value picks the provider by exact name, with "map" standing in when the
    // key is missing. If the chosen provider has no such type, as with Chevron under "guidance",
    // no other provider is tried and the result is null.
    const struct {
        const char* type;
        const char* section;
        const char* module; // null: no drawer
    } cases[] = {
        {"PhotoNav", "user\\MapNone", "map"},   // no Module key
        {"PhotoNav", "user\\MapA", nullptr},    // "Map" is no provider
        {"photonav", "user\\MapNone", nullptr}, // names compare exactly
        {"Building", "user\\MapNone", nullptr}, // a built-in whose class is not written yet
        {"StopCluster", "user\\MapNone", "map"},
        {"Sky", "user\\MapNone", "map"},
        {"Gradient", "user\\MapNone", "map"},
        {"Network", "user\\MapNone", "map"},
        {"Network", "user\\MapB", "guidance"},
        {"Chevron", "user\\MapB", nullptr},
        {nullptr, "user\\MapB", "map"}, // the group drawer whatever the section says
        {"PhotoNav", "user\\MapC", nullptr},
        {"Unknown", "user\\MapNone", nullptr},
    };
    for (const auto& c : cases) {
        MapDrawer* drawer = module.CreateDrawer(c.type, c.section);
        EXPECT_EQ(drawer != nullptr, c.module != nullptr) << (c.type ? c.type : "null") << " " << c.section;
        if (drawer == nullptr) continue;
        EXPECT_STREQ(drawer->GetModule().GetNarrowText(), c.module);
        // The new drawer comes with one reference, owned by the caller, who must release it.
        EXPECT_EQ(drawer->RefCount(), 1);
        drawer->Release();
    }
    // The local factory starts at 0 references and the test adds none, so any count left over
    // would be one that CreateDrawer or the provider failed to return.
    EXPECT_EQ(network.RefCount(), 0) << "the factory's reference goes back after Create";
    EXPECT_EQ(module.GetDefaultDrawerFactory()->RefCount(), 0);
    // The two questions are Network and Chevron under user\MapB. The row with a null type gets its
    // group drawer without asking a provider.
    EXPECT_EQ(g_asked, 2) << "the second provider of a name is never asked";
    // Counts the built-ins that can be made now, whereas Count() covers every built-in name,
    // "Building" included.
    EXPECT_EQ(module.GetDrawerFactoryRegistry()->MakerCount(), 30u)
        << "PhotoNav, Network, Stop, Route, Arrow, NumberedPointDrawer, Shield, LinkLabel, Polygons, Place, City, "
           "Background, AvoidFavor, LaneAssist, Shape, DistMarker, TruckRestrictions, HazMat, PickStop, ToolTip, "
           "RotateButton, LinkHighlight, SendLocation, Collision, Sky, Gradient, Line, ZoomInfo, StopCluster and MapTitle";
}

TEST_F(MapModuleTest, InstanceIdsAreReusedAndEveryChangeCounts) {
    MapInstanceList list;
    MapInstance a, b, c, d;
    EXPECT_EQ(list.Add(&a), 0u);
    EXPECT_EQ(list.Add(&b), 1u);
    EXPECT_EQ(list.Add(&c), 2u);
    EXPECT_EQ(list.ChangeEvent().Acquire(0), 1) << "signalled as the counter left 0";
    list.Remove(1);
    list.Remove(7);
    // Add and Remove work with an index from 0, GetById with that index plus 1: index 1, just
    // removed, is id 2. Id 0 stands for no instance. Removing leaves a gap, so the others keep
    // their ids until a later Add fills it.
    EXPECT_EQ(list.GetById(2), nullptr);
    EXPECT_EQ(list.Add(&d), 1u);
    EXPECT_EQ(list.GetById(2), &d);
    EXPECT_EQ(list.GetById(0), nullptr);
    EXPECT_EQ(list.GetById(4), nullptr);
    // Three adds, two removes and one more add make 6; Remove(7) counts although it found nothing.
    EXPECT_EQ(list.ChangeCount(), 6u);
    // The Acquire above took the signal, and the later changes did not set it again because the
    // counter was no longer 0.
    EXPECT_EQ(list.ChangeEvent().Acquire(0), 0) << "signalled once only";
}

TEST_F(MapModuleTest, ShieldPlacementsHoldTheirOwnerInThePool) {
    MapModule module(Sources());
    MapDrawer* owner = HeapNew<MapDrawer>();
    // The test's own reference, which keeps the owner alive after the placement has given up its
    // own.
    owner->AddRef();
    ShieldPlacement* p = ShieldPlacement::New(module, owner, 7, 3, 2, {1, 2}, {3, 4});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(module.GetPool(MapModule::kShieldPool)->HoldsBlock(p));
    EXPECT_EQ(owner->RefCount(), 2);
    EXPECT_EQ(p->FinalValue(), 7);
    EXPECT_EQ(p->Second().y, 4);
    // Needs the module that made the placement, because the block goes back to that module's pool.
    ShieldPlacement::Delete(module, p);
    EXPECT_EQ(owner->RefCount(), 1);
    // Here p serves as an address to look up and is not read through.
    EXPECT_FALSE(module.GetPool(MapModule::kShieldPool)->HoldsBlock(p));
    owner->Release();
}


// Turns the untyped context back into the module, so the ctx of the draw sources must point to a
// MapModule and nothing else.
MapDrawer* ThroughModule(void* module, const char* type, const char* section) {
    return static_cast<MapModule*>(module)->CreateDrawer(type, section);
}

// A view's tree built through the module's factories: the built-ins made now appear, the others are
// skipped, a child's module names its provider.
TEST_F(MapModuleTest, AViewBuildsItsTreeThroughTheFactories) {
    Store().SetString("user\\TreeMap\\Photo", "AltName", "PhotoNav");
    Store().SetInt("user\\TreeMap\\Photo", "Order", 2);
    // Building is ordered before Photo but has no class to make, so its drawer comes back null and
    // the tree goes on to the next child.
    Store().SetInt("user\\TreeMap\\Building", "Order", 1);
    MapModule module(Sources());
    // Declared after the module, so the view and its drawers are destroyed while the module's
    // factories still exist.
    MapView view{MapViewSettings{}};
    MapDrawSources sources;
    sources.ctx = &module;
    sources.makeDrawer = &ThroughModule;
    // Must come before LoadConfig, which makes the drawers through these sources.
    view.SetDrawSources(sources);
    ASSERT_EQ(view.LoadConfig("user\\TreeMap"), 0);
    MapDrawer* root = view.RootDrawer();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetModule().GetNarrowText(), "map");
    ASSERT_EQ(root->GetChildCount(), 1);
    // Children are found by their section's name, Photo; the type asked of the factories comes
    // from AltName, PhotoNav.
    MapDrawer* photo = root->FindChild("Photo");
    ASSERT_NE(photo, nullptr);
    EXPECT_STREQ(photo->GetAltName().GetNarrowText(), "PhotoNav");
    EXPECT_EQ(photo->GetParent(), root);
    EXPECT_EQ(photo->GetView(), &view);
}

} // namespace
