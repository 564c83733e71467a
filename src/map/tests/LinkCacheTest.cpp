#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "grid/LinkBaseRecord.h"
#include "link/LinkShape.h"
#include "map/LinkCache.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace {

using testsupport::MapSketch;

bool SamePoints(const CDynArray<GeoPoint>& a, const GeoPoint* b, uint32_t n) {
    if (a.Count() != n) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

CDynArray<uint32_t> Ids(std::initializer_list<uint32_t> ids) {
    CDynArray<uint32_t> out;
    for (uint32_t id : ids) out.Append(id);
    return out;
}

std::vector<uint32_t> Missing(const LinkCache& cache) {
    return std::vector<uint32_t>(cache.MissingGrids().Data(), cache.MissingGrids().Data() + cache.MissingGrids().Count());
}

// A small town: a crossing with a bent side road, one route-numbered main road, installed as a data set.
class LinkCacheTest : public testing::Test {
protected:
    LinkCacheTest()
        : sketch(R"(
            A-----B-----C
                  |
                  d
                   e
                    F
            G-----H  I-J
        )",
                 {.metresPerCell = 60, .origin = {7420000, 43740000}, .originLine = 1, .originColumn = 12}) {
        sketch.Way("ABC", {{"class", "3"}, {"name", "Main Street"}, {"ref", "D6007"}});
        sketch.Way("BdeF", {{"class", "6"}});
        sketch.Way("GH", {{"class", "5"}, {"ref", "D6007"}});
        sketch.Way("IJ", {{"class", "3"}, {"ref", "D6007"}});
        map = std::make_unique<testsupport::SketchMapSet>(sketch);
        EXPECT_EQ(map->Result(), testsupport::SketchResult::kOk) << map->Error();
        EXPECT_EQ(installed.Install(map->Build().grids), MapSetResult::kOk);
        grids = map->GridIds(0);
        sources.manager = &installed.Manager();
        sources.indexes = &installed.Indexes();
        sources.useModuleDefaults = false;
    }

    LinkCache* NewCache(int64_t budget = 1 << 20) {
        auto* cache = new LinkCache(budget);
        cache->SetSources(sources);
        cache->SetDataVersion(77);
        return cache;
    }

    MapSketch sketch;
    testsupport::InstalledMapSet installed;
    std::unique_ptr<testsupport::SketchMapSet> map;
    std::vector<uint32_t> grids;
    LinkCacheSources sources;
};

TEST_F(LinkCacheTest, EntriesHoldEveryLinksPointsAndTheTotalsFollowTheFormula) {
    ASSERT_FALSE(grids.empty());
    std::unique_ptr<LinkCache> cache(NewCache());
    int64_t bytes = 0;
    int32_t links = 0;
    for (uint32_t id : grids) {
        const int32_t built = cache->BuildEntry(id, true, false);
        const LinkCacheGrid* entry = cache->FindEntry(id);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(uint32_t(built), entry->links.Count());
        GridRef grid = installed.Grid(id);
        for (uint32_t l = 0; l < entry->links.Count(); ++l) {
            CDynArray<GeoPoint> expected;
            Link_GetShapePoints(expected, grid, int32_t(l), nullptr);
            const CachedLink& link = entry->links[l];
            EXPECT_TRUE(SamePoints(expected, entry->points.Data() + link.firstShape, link.shapeCount)) << l;
            EXPECT_EQ(link.roadClass, LinkBaseView(grid).Get(int32_t(l)).RoadClass());
        }
        EXPECT_NE(entry->lonScale, 0);
        EXPECT_NEAR(entry->lonScale, 1024 * 0.7225, 3); // cos 43.74 degrees
        links += built;
        bytes += 416 + 28 * int64_t(entry->links.Count()) + 8 * int64_t(entry->points.Count());
    }
    EXPECT_GT(links, 0);
    EXPECT_EQ(cache->LinkTotal(), links);
    EXPECT_EQ(cache->ByteTotal(), bytes);

    // Without shape points a link is its two nodes.
    cache->Clear();
    cache->BuildEntry(grids[0], false, false);
    const LinkCacheGrid* flat = cache->FindEntry(grids[0]);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->points.Count(), 2 * flat->links.Count());
}

TEST_F(LinkCacheTest, SyncKeepsMatchingGridsAndListsTheRestAscending) {
    std::unique_ptr<LinkCache> cache(NewCache());
    const uint32_t g = grids[0];
    cache->BuildEntry(g, true, false);
    cache->BuildEntry(g + 8, true, false); // a grid the view no longer shows

    // A view without grids changes nothing.
    cache->SyncToGrids(Ids({}), false, true);
    EXPECT_EQ(cache->EntryCount(), 2u);
    EXPECT_TRUE(Missing(*cache).empty());

    cache->SyncToGrids(Ids({g + 16, g, 0x80000001u, g + 4}), false, true);
    EXPECT_EQ(cache->EntryCount(), 1u);
    ASSERT_NE(cache->FindEntry(g), nullptr);
    EXPECT_EQ(Missing(*cache), (std::vector<uint32_t>{g + 4, g + 16, 0x80000001u}));

    // Detail 7 -> 8 (smoothing on) turns the cached grid into a missing one; so does asking for shapes
    // of a grid built without them.
    cache->SyncToGrids(Ids({g}), true, true);
    EXPECT_EQ(cache->EntryCount(), 0u);
    EXPECT_EQ(Missing(*cache), (std::vector<uint32_t>{g}));
    EXPECT_EQ(cache->LinkTotal(), 0);
    EXPECT_EQ(cache->ByteTotal(), 0);
    cache->BuildEntry(g, false, false);
    cache->SyncToGrids(Ids({g}), false, true);
    EXPECT_EQ(cache->EntryCount(), 0u);
}

TEST_F(LinkCacheTest, TheBudgetIsCheckedBeforeEachBuild) {
    std::unique_ptr<LinkCache> cache(NewCache(0));
    const uint32_t g = grids[0];
    cache->SyncToGrids(Ids({g, g + 4}), false, true);
    EXPECT_EQ(cache->FillMissing(true, false), 1u); // the empty cache takes one, the last first
    EXPECT_NE(cache->FindEntry(g + 4), nullptr);
    EXPECT_EQ(Missing(*cache), (std::vector<uint32_t>{g}));
    EXPECT_EQ(cache->FillMissing(true, false), 0u);
}

TEST_F(LinkCacheTest, EventsAndDroppedGridsEmptyWhatTheyName) {
    std::unique_ptr<LinkCache> cache(NewCache());
    for (uint32_t id : {37u, 51u, 89u, 52u}) {
        cache->BuildEntry(grids[0], true, false);
        cache->BuildEntry(grids[0] + 4, true, false);
        RouteShieldRecord* r = RouteShieldRecord::New();
        r->InitKey(6007, "D", 0, "");
        cache->Routes().InsertCopy(*r);
        r->Release();
        cache->OnEvent(id, nullptr);
        if (id == 52) {
            EXPECT_EQ(cache->EntryCount(), 2u);
            continue;
        }
        EXPECT_EQ(cache->EntryCount(), 0u) << id;
        EXPECT_EQ(cache->LinkTotal(), 0) << id;
        EXPECT_EQ(cache->ByteTotal(), 0) << id;
        EXPECT_EQ(cache->Routes().Count(), 0u) << id;
    }
    EXPECT_EQ(cache->DropGrids(Ids({grids[0] + 4, 12345})), 1u);
    EXPECT_EQ(cache->EntryCount(), 1u);
    EXPECT_NE(cache->FindEntry(grids[0]), nullptr);
}

// A cache of every grid with a route record on link 0 of the first, in its file form.
class LinkCacheFileTest : public LinkCacheTest {
protected:
    void SetUp() override {
        cache.reset(NewCache());
        for (uint32_t id : grids) cache->BuildEntry(id, true, false);
        LinkCacheGrid* first = cache->FindEntry(grids[0]);
        ASSERT_NE(first, nullptr);
        ASSERT_GT(first->links.Count(), 0u);
        // A truck mask the file does not carry: the link is closed to the vehicle.
        first->links[0].truckMask = 0;
        RouteShieldRecord* r = RouteShieldRecord::New();
        r->InitKey(6007, "D", 0, "");
        r->numberA = 6007;
        first->SetRoute(0, cache->Routes().InsertCopy(*r));
        r->Release();
        cache->Write(bytes);
        ASSERT_GT(bytes.Count(), 24u);
    }
    std::unique_ptr<LinkCache> cache;
    CDynArray<uint8_t> bytes;
};

TEST_F(LinkCacheFileTest, ARoundTripKeepsPointsRecordsAndRoutes) {
    std::unique_ptr<LinkCache> back(NewCache());
    ASSERT_TRUE(back->Read(bytes.Data(), bytes.Count()));
    EXPECT_EQ(back->EntryCount(), cache->EntryCount());
    EXPECT_EQ(back->LinkTotal(), cache->LinkTotal());
    EXPECT_EQ(back->ByteTotal(), cache->ByteTotal());
    for (uint32_t id : grids) {
        const LinkCacheGrid* a = cache->FindEntry(id);
        const LinkCacheGrid* b = back->FindEntry(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->lonScale, a->lonScale);
        EXPECT_EQ(b->nameInfoRows, a->nameInfoRows);
        EXPECT_TRUE(SamePoints(b->points, a->points.Data(), a->points.Count()));
        ASSERT_EQ(b->links.Count(), a->links.Count());
        for (uint32_t l = 0; l < a->links.Count(); ++l) {
            const CachedLink &x = a->links[l], &y = b->links[l];
            EXPECT_EQ(std::memcmp(&x.firstShape, &y.firstShape, 16), 0) << l;
            // The file drops the truck fields: they are worked out again from the grid.
            if (!(id == grids[0] && l == 0)) {
                EXPECT_EQ(y.truckMask, x.truckMask) << l;
            }
            EXPECT_EQ(y.truckFlags, x.truckFlags) << l;
        }
        EXPECT_EQ(b->routesResolved, 1);
    }
    const LinkCacheGrid* first = back->FindEntry(grids[0]);
    ASSERT_NE(first->links[0].route, nullptr);
    EXPECT_EQ(first->links[0].route->numberA, 6007);
    EXPECT_STREQ(first->links[0].route->prefixA, "D");
    EXPECT_EQ(back->Routes().Count(), 1u);
    // The mended mask comes back: the sketch's links are open to every vehicle, so the 0 stored in the
    // writer's copy is not what the reader's copy holds.
    EXPECT_EQ(first->links[0].truckMask, cache->FindEntry(grids[1 % grids.size()])->links[0].truckMask);
}

TEST_F(LinkCacheFileTest, DamagedFilesLeaveTheCacheEmpty) {
    auto refused = [&](std::vector<uint8_t> file, const char* what) {
        std::unique_ptr<LinkCache> back(NewCache());
        back->BuildEntry(grids[0], true, false);
        EXPECT_FALSE(back->Read(file.data(), file.size())) << what;
        EXPECT_EQ(back->EntryCount(), 0u) << what;
        EXPECT_EQ(back->LinkTotal(), 0) << what;
        EXPECT_EQ(back->Routes().Count(), 0u) << what;
    };
    const std::vector<uint8_t> good(bytes.Data(), bytes.Data() + bytes.Count());
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> f = good;
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(value >> (8 * i));
        return f;
    };
    refused(patched(4, 1), "format 1");
    refused(patched(4, 2), "format 2");
    refused(patched(8, 78), "other map data");
    refused(patched(0, uint32_t(good.size() + 1)), "length one byte short of what it says");
    refused(patched(20, 0x7FFFFFFF), "route records past the file");
    // Every cut of the file is refused, whatever field it ends in.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        if (n >= 4) {
            for (int i = 0; i < 4; ++i) cut[size_t(i)] = uint8_t(n >> (8 * i));
        }
        std::unique_ptr<LinkCache> back(NewCache());
        EXPECT_FALSE(back->Read(cut.data(), cut.size())) << n;
        EXPECT_EQ(back->EntryCount(), 0u) << n;
    }
    // The first entry starts after the header, the route record and the entry count: its first link
    // item lies after the fixed fields and the links' block header.
    const size_t entry = 28 + 72 + 8;
    const size_t linkItems = entry + 12 + 14 + 16; // fixed fields, block header, default item
    std::vector<uint8_t> f = patched(linkItems, 0x7FFFFFF0); // first shape far past the points
    refused(f, "a link's points past the grid's points");
    f = patched(entry + 12 + 6, 0x10000000); // link count past the file
    refused(f, "link count past the file");
    // The largest count with a capacity to match: the count of the default item and the items must
    // not wrap.
    f = patched(entry + 12 + 6, 0xFFFFFFFF);
    for (int i = 0; i < 4; ++i) f[entry + 12 + 10 + size_t(i)] = 0xFF;
    refused(f, "the largest link count");
    f = patched(entry + 12 + 6, 1);
    f[entry + 12 + 6 + 4] = 0; // capacity below the count
    f[entry + 12 + 6 + 5] = 0;
    f[entry + 12 + 6 + 6] = 0;
    f[entry + 12 + 6 + 7] = 0;
    refused(f, "count above capacity");
    // The route link index is the last entry's last 20 bytes but four words: point it past its links.
    std::vector<uint8_t> last = good;
    const LinkCacheGrid* lastGrid = cache->EntryAt(cache->EntryCount() - 1);
    if (lastGrid->links[0].route == nullptr) {
        // The route hangs on the first grid; find its route list by writing a cache of it alone.
        std::unique_ptr<LinkCache> one(NewCache());
        one->BuildEntry(grids[0], true, false);
        RouteShieldRecord* r = RouteShieldRecord::New();
        r->InitKey(6007, "D", 0, "");
        one->FindEntry(grids[0])->SetRoute(0, one->Routes().InsertCopy(*r));
        r->Release();
        CDynArray<uint8_t> oneBytes;
        one->Write(oneBytes);
        last.assign(oneBytes.Data(), oneBytes.Data() + oneBytes.Count());
    }
    const size_t routeLink = last.size() - 20;
    last[routeLink] = 0xFF;
    last[routeLink + 1] = 0xFF;
    refused(last, "a route link past the links");
}

TEST_F(LinkCacheFileTest, TheSavedFileIsReadOnceAndDeleted) {
    ConfigStore* store = GetConfigStore();
    CWideString folder;
    folder.AssignNarrow("\\save\\");
    store->SetUserDirectory("LRSaveDir", folder);
    Config_SetUserInt("LinkCacheFlatten", "Enabled", 1);
    cache->SaveFlattenFile();
    CFileSystem* fs = GetFileSystem();
    ASSERT_TRUE(fs->IsFileNarrow("\\save\\flattenlinkcache.dat"));
    EXPECT_FALSE(fs->IsFileNarrow("\\save\\flattenlinkcache.dat.tmp"));

    std::unique_ptr<LinkCache> back(NewCache());
    EXPECT_TRUE(back->LoadFlattenFile());
    EXPECT_EQ(back->EntryCount(), cache->EntryCount());
    EXPECT_FALSE(fs->IsFileNarrow("\\save\\flattenlinkcache.dat"));

    // A file of other map data is refused and deleted too.
    cache->SaveFlattenFile();
    std::unique_ptr<LinkCache> other(NewCache());
    other->SetDataVersion(78);
    EXPECT_FALSE(other->LoadFlattenFile());
    EXPECT_EQ(other->EntryCount(), 0u);
    EXPECT_FALSE(fs->IsFileNarrow("\\save\\flattenlinkcache.dat"));

    // A file of format 1, and one a byte shorter than its length says, are refused and deleted.
    for (int damage = 0; damage < 2; ++damage) {
        std::vector<uint8_t> file(bytes.Data(), bytes.Data() + bytes.Count());
        if (damage == 0)
            file[4] = 1;
        else
            file.pop_back();
        CFileStream* stream = File_OpenA("\\save\\flattenlinkcache.dat", kOpenWrite, kKindBinary);
        ASSERT_NE(stream, nullptr);
        File_Write(stream, file.data(), uint32_t(file.size()));
        File_Close(stream);
        std::unique_ptr<LinkCache> refused(NewCache());
        EXPECT_FALSE(refused->LoadFlattenFile()) << damage;
        EXPECT_EQ(refused->EntryCount(), 0u) << damage;
        EXPECT_FALSE(fs->IsFileNarrow("\\save\\flattenlinkcache.dat")) << damage;
    }
    Config_SetUserInt("LinkCacheFlatten", "Enabled", 0);
}

TEST_F(LinkCacheTest, ShieldWorthyLinksShareOneRouteRecord) {
    std::unique_ptr<LinkCache> cache(NewCache());
    for (uint32_t id : grids) cache->BuildEntry(id, true, false);
    uint32_t attached = 0;
    for (uint32_t i = 0; i < cache->EntryCount(); ++i) {
        LinkCacheGrid* g = cache->EntryAt(i);
        attached += ResolveGridRoutes(*g, installed.Grid(g->gridId), cache->Routes());
        EXPECT_EQ(g->routesResolved, 1);
        EXPECT_EQ(ResolveGridRoutes(*g, installed.Grid(g->gridId), cache->Routes()), 0u); // once only
    }
    auto route = [&](const std::string& name) -> const RouteShieldRecord* {
        const std::vector<MapSetLinkRef> refs = map->Links(name);
        if (refs.empty()) return nullptr;
        const LinkCacheGrid* g = cache->FindEntry(refs[0].gridId);
        return g ? g->links[refs[0].link].route : nullptr;
    };
    // Main Street's two links carry one record; the ferry-class link and the short one carry none.
    ASSERT_NE(route("AB"), nullptr);
    EXPECT_EQ(route("AB"), route("BC"));
    EXPECT_EQ(route("AB")->numberA, 6007);
    EXPECT_STREQ(route("AB")->prefixA, "D");
    EXPECT_EQ(route("GH"), nullptr);
    EXPECT_EQ(route("IJ"), nullptr);
    EXPECT_EQ(route("BF"), nullptr);
    EXPECT_EQ(attached, 2u);
    EXPECT_EQ(cache->Routes().Count(), 1u);
    // The table holds one reference and each link one more.
    EXPECT_EQ(route("AB")->RefCount(), 3);
    const ShieldText text = ComposeShieldText(*route("AB"), 12);
    EXPECT_STREQ(text.text1, "D6007");
}

} // namespace
