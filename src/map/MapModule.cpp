/*
 * Owns what all maps of the program share: the list of maps, the touch handler, link and polygon
 * caches, block pools, the style sheet and the drawer factories. Init builds them in dependency
 * order, the getters start the module on demand and lend out its pointers, and Uninit takes
 * everything down again. Drawers are made by matching a config section's module name against the
 * registered providers. A style change swaps sheet and index together, and a data reload runs its
 * steps in a fixed order. Atomic pointers are stored with release and read with acquire, so a
 * reader on another thread sees a finished object.
 */
#include "map/MapModule.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "compress/Compress.h"
#include "config/CfgTree.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "data/DataModule.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedSharedMemory.h"
#include "geocode/GeoModule.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "map/LinkCache.h"
#include "map/MapErrors.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapInteraction.h"
#include "map/MouseHandler.h"
#include "map/MapView.h"
#include "poi/POIModule.h"
#include "region/RegionModule.h"
#include "stopmgr/StopMgrModule.h"
#include "trip/TripModule.h"

namespace {

// The client programs' image block: its name setting, read as at most this many bytes, and its layout.
constexpr size_t kSharedImageNameBytes = 511;
// Stands in when the config has no name. A setting that is present but empty is a different case:
// ExportImage then passes a null block name.
constexpr const char* kSharedImageDefaultName = "QorSharedMem";
// The array's size counts its terminator, so a buffer of the name's size plus this one holds the
// longest name with the suffix.
constexpr char kSharedImageMutexSuffix[] = " mutex";
constexpr uint32_t kSharedImageLengthBytes = 4; // little-endian length before the image

constexpr size_t kDirectoryBytes = PolygonRecordFile::kPathChars + 1;

// With fail set nothing is allocated and the caller gets the same null as from a failed HeapNew,
// so Init has one path for both.
template <class T, class... Args> T* Make(bool fail, Args&&... args) {
    return fail ? nullptr : HeapNew<T>(std::forward<Args>(args)...);
}

// Gives the display's stretch as logical width over base width. On false both outputs keep what
// the caller put there; a zero base width is refused because the ratio would have no meaning.
bool SurfaceScale(int32_t* numerator, int32_t* denominator) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    if (manager == nullptr) return false;
    const DisplayInfo info = manager->GetDisplayInfo(false);
    if (!info.stretch || info.baseWidth == 0) return false;
    *numerator = LogicalWidth(info);
    *denominator = info.baseWidth;
    return true;
}

void ReloadGrids() {
    Grid_Reload();
}

void ReopenDataFiles() {
    DataModule::Instance().ReopenAll();
}

} // namespace

// ---- PanSettings ----

double PanSettings::GetPanFraction() {
    // 0.0 marks a fraction not read yet, so the config is asked on the first call and the result
    // kept. A percentage of 50 becomes 0.5; one of 0 stays 0.0 and is read again on each call.
    if (m_fraction == 0.0) {
        ConfigStore* store = GetConfigStore();
        m_fraction = (store ? store->GetInt("Features", "PanPercent") : 50) * 0.01;
    }
    return m_fraction;
}

// ---- ShieldPlacement ----

ShieldPlacement::ShieldPlacement(IMapDrawer* owner, int32_t finalValue, int32_t value, int16_t value16,
                                 GeoPoint first, GeoPoint second)
    : m_owner(owner), m_value(value), m_value16(value16), m_first(first), m_second(second),
      m_finalValue(finalValue) {
    // The placement holds a reference to its owner until its destructor, so the drawer cannot go
    // away while a placement still points at it.
    if (m_owner) m_owner->AddRef();
}

ShieldPlacement::~ShieldPlacement() {
    if (m_owner) m_owner->Release();
}

// Builds the placement inside a pool block, so it must go back through Delete with the same module
// and not through HeapDelete. Null when there is no pool, its blocks are too small or it has none
// to give; the owner's reference count is then untouched.
ShieldPlacement* ShieldPlacement::New(MapModule& module, IMapDrawer* owner, int32_t finalValue, int32_t value,
                                      int16_t value16, GeoPoint first, GeoPoint second) {
    static_assert(sizeof(ShieldPlacement) <= 56, "a placement fits the pool's block");
    CBlockPool* pool = module.GetPool(MapModule::kShieldPool);
    void* block = pool && pool->BlockSize() >= sizeof(ShieldPlacement) ? pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    return new (block) ShieldPlacement(owner, finalValue, value, value16, first, second);
}

void ShieldPlacement::Delete(MapModule& module, ShieldPlacement* placement) {
    if (placement == nullptr) return;
    // Placement new has no matching delete expression, so the destructor is run by hand. It must
    // come before Free, since it still reads the owner pointer stored in the block.
    placement->~ShieldPlacement();
    if (CBlockPool* pool = module.GetPool(MapModule::kShieldPool)) pool->Free(placement);
}

// ---- MapModule ----

int32_t MapModule_RoadWidth3D(int32_t factor, int32_t numerator, int32_t denominator) {
    // Adding 0.5 before the cut to an integer rounds a non-negative width to the nearest. The
    // product is taken in 64 bits so that it cannot overflow before the division. A width of 15
    // with 800 over 1200 gives 12000 / 1200 = 10; a zero denominator leaves it at 15.
    int32_t width = int32_t(factor * MapModule::kRoadWidthScale + 0.5);
    if (denominator != 0) width = int32_t(int64_t(width) * numerator / denominator);
    return width;
}

MapModule::MapModule() = default;

MapModule::MapModule(const MapModuleSources& sources) : m_sources(sources) {}

// The shared image block is not part of Uninit: it lasts as long as the module object, so it stays
// mapped when the module is shut down.
MapModule::~MapModule() {
    ShutDownAtExit();
    HeapDelete(m_sharedImage);
}

// Copies the first size bytes of the map's image into the named block, behind their length, and
// returns 0. Once the block is locked the map's own image is freed, whether it fitted or not; the
// earlier error returns leave it with the map.
int MapModule::ExportImage(MapInstance& map, uint32_t size) {
    if (map.Image() == nullptr || size > map.ImageSize()) return kMapErrorNoMemory;
    {
        // Guards only the creation, so that two exports cannot both make the block. Its contents
        // are guarded by the block's own lock further down.
        std::lock_guard<std::mutex> hold(m_sharedImageLock);
        if (m_sharedImage == nullptr) {
            char name[kSharedImageNameBytes + 1] = {};
            if (!Config_GetStringBuffer("SharedMem", "Name", name, sizeof name, CfgTree::kFileCfg))
                std::snprintf(name, sizeof name, "%s", kSharedImageDefaultName);
            char mutexName[sizeof name + sizeof kSharedImageMutexSuffix] = {};
            std::snprintf(mutexName, sizeof mutexName, "%s%s", name, kSharedImageMutexSuffix);
            // Summed in 64 bits: a size of 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and ask
            // for a tiny block.
            if (uint64_t(size) + kSharedImageLengthBytes > UINT32_MAX) return kMapErrorNoMemory;
            // The block is made once, with room for the first image exported. Later exports reuse
            // it, and one that does not fit ends in kMapErrorTooSmall rather than in a larger
            // block.
            m_sharedImage = HeapNew<NamedSharedMemory>(name[0] ? name : nullptr, mutexName,
                                                       uint32_t(size + kSharedImageLengthBytes), 0);
            if (m_sharedImage == nullptr) return kMapErrorNoMemory;
        }
    }
    auto* block = static_cast<uint8_t*>(m_sharedImage->View());
    if (block == nullptr || !m_sharedImage->Lock()) return kMapErrorNoMemory;
    int result = kMapErrorTooSmall;
    if (uint64_t(size) + kSharedImageLengthBytes <= m_sharedImage->Size()) {
        // Written byte by byte, low byte first, whatever the processor's own order: a size of 1000
        // (0x3E8) is stored as E8 03 00 00.
        for (uint32_t i = 0; i < kSharedImageLengthBytes; ++i) block[i] = uint8_t(size >> (8 * i));
        std::memcpy(block + kSharedImageLengthBytes, map.Image(), size);
        result = 0;
    }
    m_sharedImage->Unlock();
    map.FreeImage();
    return result;
}

// C++ destroys function statics in the reverse order of their construction. Calling the other
// modules first means that those built the same way outlive this one, whose destructor still shuts
// down. A new dependency belongs here and in AddDependencies.
MapModule& MapModule::Instance() {
    DQorUtil::Instance();
    ConfigModule::Instance();
    DataModule::Instance();
    Compress::Instance();
    GrfxEngineModule::Instance();
    GridModule::Instance();
    LanguageModule::Instance();
    LinkModule::Instance();
    POIModule::Instance();
    RegionModule::Instance();
    TripModule::Instance();
    GeoModule::Instance();
    GPSData::Instance();
    StopMgrModule::Instance();
    static MapModule module;
    return module;
}

// Names the same fourteen modules as Instance, in the same order. Instance settles the order of
// construction; this list tells the module base about them.
void MapModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(Compress::Instance());
    AddDependency(GrfxEngineModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(POIModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(TripModule::Instance());
    AddDependency(GeoModule::Instance());
    AddDependency(GPSData::Instance());
    AddDependency(StopMgrModule::Instance());
}

// A directory given in the sources wins over the config. The output starts as an empty string, so
// it is terminated even when neither supplies a path.
void MapModule::PolyDir(char* out, size_t size) const {
    out[0] = 0;
    if (m_sources.polyDir) {
        std::snprintf(out, size, "%s", m_sources.polyDir);
        return;
    }
    if (ConfigStore* store = GetConfigStore()) store->GetDirectory("PolyDir", out, size, true);
}

// Shared by Init and ReloadMapData; the directory is asked for again each time and not remembered.
void MapModule::LoadPolygonSets() {
    char directory[kDirectoryBytes];
    PolyDir(directory, sizeof directory);
    m_coast.LoadCoast(directory);
    m_political.LoadPolitical(directory);
}

void MapModule::ComputeRoadWidth() {
    ConfigStore* store = GetConfigStore();
    const int32_t factor = store ? store->GetInt("3d", "3DRoadWidthFactor") : kDefaultRoadWidthFactor;
    int32_t logical = 1, base = 1;
    auto scale = m_sources.displayScale ? m_sources.displayScale : &SurfaceScale;
    // A ribbon is as wide on the ground whatever the display: its width is this times its style's
    // line width, which the sheet has stretched with the display, so this takes the stretch back out
    // (stretched as well, the program's tilted roads came out several times as wide as the same map
    // drawn by tools/maprender, which stretches nothing).
    if (!scale(&logical, &base) || logical <= 0) logical = base = 1;
    // The ratio goes in upside down, base over logical, which divides the stretch out. When the
    // scale is unknown both are 1 and the width stays as computed.
    m_roadWidth3D = MapModule_RoadWidth3D(factor, base, logical);
}

// The module's touch handler asks with its module; the program's provider would ignore it.
static const DrawerFactoryRegistry* MouseProvider(void* module) {
    // The pointer must be a MapModule or null; null falls back to the program's single instance.
    MapModule& owner = module ? *static_cast<MapModule*>(module) : MapModule::Instance();
    return owner.GetMouseHandlerRegistry();
}

// Returns 1 when the parts that Ready checks exist, else 0. A failed allocation does not stop the
// sequence: later steps test what they need, and Uninit can clear a half-built module.
int MapModule::Init() {
    // The names' language starts on its first use and announces itself, which empties every link cache:
    // it starts with the map, before a cache holds a link, not in the middle of a frame's fill (where
    // every grid after the first would be dropped from that frame).
    GetLanguage();
    for (uint32_t i = 0; i < kPoolCount && !Fails("pools"); ++i)
        m_pools[i] = HeapNew<CBlockPool>(kPoolBlockSizes[i], CSyncLock::kCriticalSection,
                                         i == kShieldPool ? kLargePoolPageBytes : kPoolPageBytes);
    m_defaultFactory = Make<DefaultDrawerFactory>(Fails("default factory"));
    if (Fails("providers")) m_providers.ResetStorage();
    m_instances.store(Make<MapInstanceList>(Fails("instance list")), std::memory_order_release);
    m_mouseHandler.store(Make<MouseHandler>(Fails("mouse handler"), this), std::memory_order_release);
    m_poiIcons.store(Make<PoiIconSet>(Fails("poi icons")), std::memory_order_release);
    m_pan.store(Make<PanSettings>(Fails("pan settings")), std::memory_order_release);
    m_polygonIndex.store(Make<PolygonIndex>(Fails("polygon index"), m_sources.polygons), std::memory_order_release);
    // A negative budget selects the cache's own default; zero and above are passed on. The cache
    // is optional, as Ready does not ask for it. Its flatten file is loaded before the pointer is
    // published, so no reader meets the cache without it.
    LinkCache* cache = Fails("link cache") ? nullptr
                       : m_sources.linkCacheBudget >= 0 ? HeapNew<LinkCache>(m_sources.linkCacheBudget)
                                                        : HeapNew<LinkCache>();
    if (cache) cache->LoadFlattenFile();
    m_linkCache.store(cache, std::memory_order_release);
    LoadPolygonSets();
    ComputeRoadWidth();
    ConfigStore* store = GetConfigStore();
    m_3dAs2D = store ? store->GetInt("3d", "3Das2D") : 3;
    if (!Fails("registries")) {
        m_builtIns = DrawerFactoryRegistry::CreateBuiltIns();
        // The mouse registry uses this factory, which is why Uninit deletes the registry first.
        m_interactionFactory = HeapNew<MapInteractionFactory>(this);
        m_mouseRegistry = DrawerFactoryRegistry::CreateMouseRegistry(m_interactionFactory);
    }
    if (m_builtIns) {
        // The built-in drawers are an ordinary provider named "map", the name CreateDrawer falls
        // back to. This record carries a registry where the ones from RegisterDrawerFactory carry
        // a lookup. If the append fails, nobody else holds it and it is deleted here.
        DrawerFactoryProvider* own = HeapNew<DrawerFactoryProvider>();
        if (own) {
            own->moduleName.AssignNarrow("map");
            own->registry = m_builtIns;
            if (m_providers.Append(own) == CDynArray<DrawerFactoryProvider*>::kFailed) HeapDelete(own);
        }
    }
    if (MouseHandler* touch = m_mouseHandler.load()) touch->RegisterProvider(&MouseProvider, "map");
    // Forced, so the first sheet is the day style whatever DayNightMode says.
    SelectDayNightStyle(true, false);
    // Subscribed last because events arrive on other threads and should find the map list already
    // in place.
    m_redrawListener = HeapNew<RedrawListener>(*this);
    if (m_redrawListener) m_redrawListener->Subscribe();
    return Ready() ? 1 : 0;
}

// The parts the module cannot run without. Link cache, pools, registries and default factory are
// left out, so their getters may give null after a successful Init.
bool MapModule::Ready() {
    return m_instances.load() && m_mouseHandler.load() && m_poiIcons.load() && m_polygonIndex.load() && m_pan.load();
}

// Takes things down users first: the listener, so no event starts new work, then the touch handler
// and the maps, then the caches, registries and pools they draw on. Each exchange publishes null
// before the object is deleted, so a later load does not pick up a dying one.
int MapModule::Uninit(int, int) {
    if (m_redrawListener) m_redrawListener->Unsubscribe();
    HeapDelete(m_redrawListener);
    m_redrawListener = nullptr;
    ReleaseStyle();
    HeapDelete(m_mouseHandler.exchange(nullptr));
    if (MapInstanceList* list = m_instances.exchange(nullptr)) {
        list->Clear();
        HeapDelete(list);
    }
    HeapDelete(m_poiIcons.exchange(nullptr));
    HeapDelete(m_pan.exchange(nullptr));
    HeapDelete(m_polygonIndex.exchange(nullptr));
    HeapDelete(m_linkCache.exchange(nullptr));
    m_coast.Free();
    m_political.Free();
    HeapDelete(m_builtIns);
    HeapDelete(m_mouseRegistry);
    m_builtIns = m_mouseRegistry = nullptr;
    HeapDelete(m_interactionFactory);
    m_interactionFactory = nullptr;
    // Pools go after the maps, since a shield placement returns its block to its pool when it is
    // deleted.
    for (CBlockPool*& pool : m_pools) {
        HeapDelete(pool);
        pool = nullptr;
    }
    HeapDelete(m_defaultFactory);
    m_defaultFactory = nullptr;
    // The array holds bare pointers, so the records are deleted one by one before its storage is
    // reset.
    for (uint32_t i = 0; i < m_providers.Count(); ++i)
        HeapDelete(m_providers.Data()[i]);
    m_providers.ResetStorage();
    return 1;
}

// Like the other getters, starts the module on first use. The pointer is lent without a reference
// and ends with Uninit; null means the part could not be made.
MapInstanceList* MapModule::GetMapInstanceList() {
    EnsureInit();
    return m_instances.load(std::memory_order_acquire);
}

// This pointer is not atomic, so it is handed out only once the module reports itself initialised.
// No reference is added; CreateDrawer adds its own.
DrawerFactory* MapModule::GetDefaultDrawerFactory() {
    EnsureInit();
    return IsInitialised() ? m_defaultFactory : nullptr;
}

PoiIconSet* MapModule::GetPoiIconSet() {
    EnsureInit();
    return m_poiIcons.load(std::memory_order_acquire);
}

PanSettings* MapModule::GetPanSettings() {
    EnsureInit();
    return m_pan.load(std::memory_order_acquire);
}

MouseHandler* MapModule::GetMouseHandler() {
    EnsureInit();
    return m_mouseHandler.load(std::memory_order_acquire);
}

DrawerFactoryRegistry* MapModule::GetMouseHandlerRegistry() {
    EnsureInit();
    return IsInitialised() ? m_mouseRegistry : nullptr;
}

DrawerFactoryRegistry* MapModule::GetDrawerFactoryRegistry() {
    EnsureInit();
    return IsInitialised() ? m_builtIns : nullptr;
}

LinkCache* MapModule::GetLinkCache() {
    EnsureInit();
    return m_linkCache.load(std::memory_order_acquire);
}

PolygonIndex* MapModule::GetPolygonIndex() {
    EnsureInit();
    return m_polygonIndex.load(std::memory_order_acquire);
}

int32_t MapModule::GetRoadWidth3D() {
    EnsureInit();
    return m_roadWidth3D;
}

int32_t MapModule::Get3DAs2D() {
    EnsureInit();
    return m_3dAs2D;
}

// Null for an index of kPoolCount or more, before initialisation, or when that pool could not be
// made.
CBlockPool* MapModule::GetPool(uint32_t index) {
    EnsureInit();
    return IsInitialised() && index < kPoolCount ? m_pools[index] : nullptr;
}

// Lent without a reference: the next SetStyleSheet releases the module's hold, so a caller that
// keeps the sheet across a style change needs its own AddRef.
StyleTable* MapModule::GetStyleSheet() {
    EnsureInit();
    return m_styleSheet;
}

StyleIndex* MapModule::GetStyleIndex() {
    EnsureInit();
    return m_styleIndex;
}

// Returns the number of sets; any output may be null when it is not wanted. The arrays belong to
// the module, so fetch them again after ReloadMapData, which loads the sets anew.
uint32_t MapModule::GetCoastPolygons(const PolygonSet** sets, const PolygonChain** chains, const GeoPoint** points,
                                     const uint8_t** thinning) {
    EnsureInit();
    if (sets) *sets = m_coast.Sets();
    if (chains) *chains = m_coast.Chains();
    if (points) *points = m_coast.Points();
    if (thinning) *thinning = m_coast.Thinning();
    return m_coast.SetCount();
}

uint32_t MapModule::GetPoliticalPolygons(const PolygonSet** sets, const PolygonChain** chains,
                                         const GeoPoint** points) {
    EnsureInit();
    if (sets) *sets = m_political.Sets();
    if (chains) *chains = m_political.Chains();
    if (points) *points = m_political.Points();
    return m_political.SetCount();
}

// Clearing both pointers makes a second call harmless, as when Uninit follows a failed Init.
void MapModule::ReleaseStyle() {
    if (m_styleSheet) m_styleSheet->Release();
    if (m_styleIndex) m_styleIndex->Release();
    m_styleSheet = nullptr;
    m_styleIndex = nullptr;
}

// Returns 1 when there is nothing to switch: no config, no style name, or the wanted sheet already
// in use. Returns 0 once a load was tried; if that gave no table, the present sheet stays.
int MapModule::SelectDayNightStyle(bool isDay, bool force) {
    ConfigStore* store = GetConfigStore();
    bool day = true;
    if (force) {
        day = isDay;
    } else if (store) {
        const int32_t mode = store->GetInt("User Settings", "DayNightMode");
        // Mode 0 is always day, 1 always night, and any other value follows isDay.
        day = mode == 0 ? true : mode == 1 ? false : isDay;
    }
    char name[kStyleNameChars] = {};
    if (store == nullptr || !store->GetString("Styles", day ? "DayStyle" : "NightStyle", name, sizeof name)) return 1;
    if (m_styleSheet) {
        CWideString wanted;
        wanted.AssignNarrow(name);
        if (m_styleSheet->Name().Compare(wanted, true) == 0) return 1;
    }
    StyleTable* table = m_sources.loadStyle ? m_sources.loadStyle(name) : StyleTable::Load(name);
    if (table) {
        SetStyleSheet(table);
        // SetStyleSheet took its own reference, so the one that came with the load is given up
        // here.
        table->Release();
    }
    return 0;
}

void MapModule::SetStyleSheet(StyleTable* table) {
    if (table == nullptr) return;
    // Taken before the old sheet is released: if table is the current sheet, releasing first could
    // drop its last reference and destroy it.
    table->AddRef();
    ReleaseStyle();
    m_styleSheet = table;
    // The index is built from this very table, so the two are replaced together and never mixed.
    m_styleIndex = StyleIndex::Create(*table);
}

// Each step can be replaced through the sources. The data files are opened again before the
// polygon cache is emptied and the coast and political sets are loaded, so the later steps come
// after the switch to the new files.
void MapModule::ReloadMapData() {
    const MapReloadSteps& r = m_sources.reload;
    (r.reloadGrids ? r.reloadGrids : &ReloadGrids)();
    // The link-list cache has no invalidation of its own yet: its lists are the data set's affix
    // files, which a reload of the same data set leaves as they were.
    if (r.invalidateLinkLists) r.invalidateLinkLists();
    (r.reopenDataFiles ? r.reopenDataFiles : &ReopenDataFiles)();
    if (r.clearPolygons) {
        r.clearPolygons();
    } else if (PolygonIndex* index = GetPolygonIndex()) {
        index->ClearCache();
    }
    if (r.reloadPolygonSets)
        r.reloadPolygonSets();
    else
        LoadPolygonSets();
    // The Data module keeps no changed flag for its sets yet; its re-open above is what readers see.
    if (r.flagDataChanged) r.flagDataChanged();
}

// Duplicates are told by the lookup, not the name, so the same lookup under a second name is
// ignored too. CreateDrawer stops at the first record whose name matches; as EnsureInit has
// already added the built-in "map" record, a later provider of that name is not reached.
void MapModule::RegisterDrawerFactory(DrawerFactoryLookup provider, const char* moduleName) {
    EnsureInit();
    if (provider == nullptr || moduleName == nullptr || moduleName[0] == 0) return;
    // A program that starts its application object again registers the same lookup again: one record.
    for (uint32_t i = 0; i < m_providers.Count(); ++i)
        if (m_providers[i]->lookup == provider) return;
    DrawerFactoryProvider* record = HeapNew<DrawerFactoryProvider>();
    if (record == nullptr) return;
    record->moduleName.AssignNarrow(moduleName);
    record->lookup = provider;
    if (m_providers.Append(record) == CDynArray<DrawerFactoryProvider*>::kFailed) HeapDelete(record);
}

// A null type takes the default factory. Otherwise the section's "Module" key names the provider,
// which looks the type up. Null when no provider matches, the type is unknown to it or the factory
// makes nothing.
MapDrawer* MapModule::CreateDrawer(const char* typeName, const char* sectionName) {
    EnsureInit();
    char moduleName[kModuleNameChars] = "map";
    DrawerFactory* factory = nullptr;
    if (typeName == nullptr) {
        factory = m_defaultFactory;
        // Balances the Release after Create, which also gives back the reference that comes with a
        // looked-up factory. Without it each default drawer would cost the module's factory one
        // reference.
        if (factory) factory->AddRef();
    } else {
        ConfigStore* store = GetConfigStore();
        if (store == nullptr || sectionName == nullptr ||
            !store->GetString(sectionName, "Module", moduleName, sizeof moduleName))
            std::snprintf(moduleName, sizeof moduleName, "map");
        CWideString wanted;
        wanted.AssignNarrow(moduleName);
        for (uint32_t i = 0; i < m_providers.Count(); ++i) {
            const DrawerFactoryProvider* p = m_providers.Data()[i];
            if (p->moduleName.Equals(wanted)) {
                factory = p->Lookup(typeName);
                // The search ends at the matching name even if its lookup found nothing; no other
                // provider is tried for the type.
                break;
            }
        }
    }
    if (factory == nullptr) return nullptr;
    // The section reaches the drawer through the factory, so Configure has to precede Create.
    factory->Configure(sectionName);
    MapDrawer* drawer = factory->Create();
    factory->Release();
    if (drawer) drawer->SetModule(moduleName);
    return drawer;
}

// Marks only the map with id 1 for redraw. It reads the list directly and not through the getter,
// so an event never starts the module; before Init or after Uninit the list is null and the event
// is dropped.
void MapModule::OnRedrawEvent() {
    MapInstanceList* list = m_instances.load(std::memory_order_acquire);
    // The event comes on the sender's thread: the reference keeps the map while it is used here.
    MapInstance* first = list ? list->AcquireById(1) : nullptr;
    if (first == nullptr) return;
    if (first->View()) first->View()->SetRedraw();
    first->Release();
}

// For callers that hold no module. This and the two below always use the program's single
// instance, not a module constructed with its own sources.
MapInstanceList* GetMapInstanceList() {
    return MapModule::Instance().GetMapInstanceList();
}

LinkCache* Map_GetLinkCache() {
    return MapModule::Instance().GetLinkCache();
}

PolygonIndex* Map_GetPolygonIndex() {
    return MapModule::Instance().GetPolygonIndex();
}
