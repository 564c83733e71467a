// The module "Map": what every map instance of the program shares. The list of map instances (ids
// from 1), the drawer-factory providers and registries, the polygon index with its cache, the link
// cache, the coast and political polygon sets, six block pools for the drawers' small records, the
// map style sheet of the time of day, the pan setting and two 3D settings.
//
// Init runs once, on the first accessor call, under the module lock (CModule); Uninit frees all of it
// when the last reference goes or at exit; accessors after shut-down answer null. Init answers 1 when
// the map instance list, the touch handler, the POI icon set, the polygon index and the pan settings
// exist.
//
// Seams: MapModuleSources lets a tool or test give the folders, the polygon index's sources, the
// style loader, the display scaling, the reload steps and a failure hook for Init's objects; null
// members mean the program's own.
//
// Threads: the accessors read the fields without a lock after Init; the instance list locks itself.
// Event 153 arrives on the sender's thread and only raises redraw on map 1's view. SelectDayNightStyle
// and SetStyleSheet run on the UI thread (the views read the sheet while drawing on it).
//
// Failure: an object that cannot be made stays null; a missing polygon file leaves its set empty; a
// style sheet that does not load keeps the previous one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CModule.h"
#include "dqorutil/GeoMath.h"
#include "map/DrawerFactory.h"
#include "map/PoiIconSet.h"
#include "map/PolygonIndex.h"
#include "map/PolygonSets.h"

class CBlockPool;
class LinkCache;
class MapInstanceList;
class MapInstance;
class MapModule;
class MouseHandler;
class StyleIndex;
class StyleTable;

// The pan fraction of the map's pan steps: Features\PanPercent (default 50) / 100, read on first use.
class PanSettings {
public:
    double GetPanFraction();

private:
    double m_fraction = 0.0;
};

// A label placement of the shield drawer, in the module's 56-byte pool. The owner is referenced while
// the record lives.
class ShieldPlacement {
public:
    ShieldPlacement(IMapDrawer* owner, int32_t finalValue, int32_t value, int16_t value16, GeoPoint first,
                    GeoPoint second);
    ~ShieldPlacement();
    ShieldPlacement(const ShieldPlacement&) = delete;
    ShieldPlacement& operator=(const ShieldPlacement&) = delete;

    // A block of the module's 56-byte pool; null when the pool is missing or full.
    static ShieldPlacement* New(MapModule& module, IMapDrawer* owner, int32_t finalValue, int32_t value,
                                int16_t value16, GeoPoint first, GeoPoint second);
    // Destroys it and gives the block back to the module's 56-byte pool.
    static void Delete(MapModule& module, ShieldPlacement* placement);

    IMapDrawer* Owner() const { return m_owner; }
    int32_t Value() const { return m_value; }
    int16_t Value16() const { return m_value16; }
    GeoPoint First() const { return m_first; }
    GeoPoint Second() const { return m_second; }
    int32_t FinalValue() const { return m_finalValue; }

private:
    IMapDrawer* m_owner;
    int32_t m_value;
    int16_t m_value16;
    GeoPoint m_first;
    GeoPoint m_second;
    int32_t m_words[4] = {};
    uint8_t m_flags[3] = {};
    int32_t m_finalValue;
};

struct MapReloadSteps {
    void (*reloadGrids)() = nullptr;        // the grid data manager built again
    void (*invalidateLinkLists)() = nullptr; // the link-list cache marked invalid
    void (*reopenDataFiles)() = nullptr;     // every data file closed and opened again
    void (*clearPolygons)() = nullptr;       // the polygon index's selection and cache emptied
    void (*reloadPolygonSets)() = nullptr;   // the coast and political sets read again
    void (*flagDataChanged)() = nullptr;     // the data-file sets flagged changed
};

struct MapModuleSources {
    const char* polyDir = nullptr;   // with its separator; null: Directories\PolyDir
    PolygonSources polygons;         // for the polygon index
    int64_t linkCacheBudget = -1;    // bytes; negative: the memory budget's figure
    StyleTable* (*loadStyle)(const char* name) = nullptr;
    // Display scaling (numerator, denominator) when it is on; false when off. Null: the surface manager.
    bool (*displayScale)(int32_t* numerator, int32_t* denominator) = nullptr;
    // Recorders of ReloadMapData's steps; a null step does the program's own.
    MapReloadSteps reload;
    // Init asks it of each object it makes ("pools", "default factory", "providers", "instance list",
    // "mouse handler", "poi icons", "pan settings", "polygon index", "link cache", "registries"): true
    // makes it fail.
    bool (*fail)(const char* object) = nullptr;
};

class MapModule final : public CModule {
public:
    static constexpr uint32_t kPoolCount = 6;
    static constexpr uint32_t kPoolBlockSizes[kPoolCount] = {8, 44, 60, 56, 20, 72};
    static constexpr uint32_t kPoolPageBytes = 4096;
    static constexpr uint32_t kLargePoolPageBytes = 16384; // the 56-byte pool
    static constexpr uint32_t kShieldPool = 3;
    static constexpr uint32_t kProviderGrowBy = 4;
    static constexpr uint32_t kModuleNameChars = 32;
    static constexpr uint32_t kStyleNameChars = 64;
    static constexpr uint32_t kRedrawEvent = 153;
    static constexpr int32_t kDefaultRoadWidthFactor = 45;
    static constexpr double kRoadWidthScale = 0.274298055955264;
    static constexpr int32_t kDefaultDayNightMode = 2;

    MapModule();
    explicit MapModule(const MapModuleSources& sources);
    ~MapModule() override;

    static MapModule& Instance();
    const char* GetName() const override { return "Map"; }

    MapInstanceList* GetMapInstanceList();
    DrawerFactory* GetDefaultDrawerFactory();
    PoiIconSet* GetPoiIconSet();
    PanSettings* GetPanSettings();
    DrawerFactoryRegistry* GetMouseHandlerRegistry();
    MouseHandler* GetMouseHandler();
    // The pick-stop screens' mode: taps on the maps choose a stop instead of opening popups.
    bool PickStopMode() const { return m_pickStopMode.load(std::memory_order_acquire); }
    void SetPickStopMode(bool on) { m_pickStopMode.store(on, std::memory_order_release); }
    DrawerFactoryRegistry* GetDrawerFactoryRegistry();
    LinkCache* GetLinkCache();
    PolygonIndex* GetPolygonIndex();
    int32_t GetRoadWidth3D();
    int32_t Get3DAs2D();
    CBlockPool* GetPool(uint32_t index);
    // The current sheet and its index (not referenced for the caller).
    StyleTable* GetStyleSheet();
    StyleIndex* GetStyleIndex();

    // The set count; each out pointer may be null. Thinning: "coast.thn" or the fallback of all 1.
    uint32_t GetCoastPolygons(const PolygonSet** sets, const PolygonChain** chains, const GeoPoint** points,
                              const uint8_t** thinning);
    uint32_t GetPoliticalPolygons(const PolygonSet** sets, const PolygonChain** chains, const GeoPoint** points);
    const PolygonSetTables& CoastTables() const { return m_coast; }
    const PolygonSetTables& PoliticalTables() const { return m_political; }

    // 1 when the sheet of the time of day is already loaded (or no text can be read), 0 otherwise
    // (also when it failed to load, which keeps the old sheet).
    int SelectDayNightStyle(bool isDay, bool force);
    // A null table changes nothing; else the table and a new index over it are taken.
    void SetStyleSheet(StyleTable* table);
    // After the installed map data changed: grids, link lists, data files, polygons, the sets, the
    // data-file flag, in that order.
    void ReloadMapData();

    // Appends a provider of a module (nothing for a null function or an empty name); runs Init first.
    void RegisterDrawerFactory(DrawerFactoryLookup provider, const char* moduleName);
    // A new drawer with one reference, or null (see DrawerFactory.h).
    MapDrawer* CreateDrawer(const char* typeName, const char* sectionName);
    uint32_t ProviderCount() const { return m_providers.Count(); }

    // What Init answers: the instance list, touch handler, POI icons, polygon index and pan settings
    // all exist.
    bool Ready();
    // The event handler's work: redraw on map 1's view.
    void OnRedrawEvent();

    // The map's image for client programs: size bytes of the instance's image, behind their length,
    // into the block named by SharedMem\Name (an empty name: an unnamed one) under the mutex of that
    // name plus " mutex", waiting for the mutex as long as a reader holds it. The block is made at the
    // first export, at that image's length + 4. The instance lets go of its image in every case but
    // the first. 0; -1009 when the block cannot be had or the instance holds fewer than size bytes;
    // -1022 when the image is larger than the block, which keeps what it held.
    int ExportImage(MapInstance& map, uint32_t size);
    // The block once made (null before), for the tests.
    class NamedSharedMemory* SharedImageBlock() const { return m_sharedImage; }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    class RedrawListener final : public CEventListener {
    public:
        explicit RedrawListener(MapModule& module) : CEventListener(kRedrawEvent, 0), m_module(module) {}
        int32_t OnEvent(uint32_t, CEventPayload*) override {
            m_module.OnRedrawEvent();
            return 0;
        }

    private:
        MapModule& m_module;
    };

    bool Fails(const char* object) const { return m_sources.fail && m_sources.fail(object); }
    void PolyDir(char* out, size_t size) const;
    void LoadPolygonSets();
    void ComputeRoadWidth();
    void ReleaseStyle();

    MapModuleSources m_sources;
    DefaultDrawerFactory* m_defaultFactory = nullptr;
    CDynArray<DrawerFactoryProvider*> m_providers{kProviderGrowBy};
    std::atomic<MapInstanceList*> m_instances{nullptr};
    std::atomic<MouseHandler*> m_mouseHandler{nullptr};
    std::atomic<PoiIconSet*> m_poiIcons{nullptr};
    std::atomic<PanSettings*> m_pan{nullptr};
    std::atomic<PolygonIndex*> m_polygonIndex{nullptr};
    std::atomic<LinkCache*> m_linkCache{nullptr};
    PolygonSetTables m_coast;
    PolygonSetTables m_political;
    int32_t m_roadWidth3D = 0;
    int32_t m_3dAs2D = 0;
    DrawerFactoryRegistry* m_builtIns = nullptr;
    DrawerFactoryRegistry* m_mouseRegistry = nullptr;
    class MapInteractionFactory* m_interactionFactory = nullptr;
    StyleTable* m_styleSheet = nullptr; // one reference
    StyleIndex* m_styleIndex = nullptr; // one reference
    CBlockPool* m_pools[kPoolCount] = {};
    RedrawListener* m_redrawListener = nullptr;
    std::atomic<bool> m_pickStopMode{false};
    std::mutex m_sharedImageLock; // the block's creation
    class NamedSharedMemory* m_sharedImage = nullptr;
};

// The 3D road width in pixels for a width factor: factor x 0.2743 + 0.5, truncated, then scaled by
// numerator / denominator (integer arithmetic) when denominator is not 0.
int32_t MapModule_RoadWidth3D(int32_t factor, int32_t numerator, int32_t denominator);

// The accessors of the program's module.
MapInstanceList* GetMapInstanceList();
LinkCache* Map_GetLinkCache();
PolygonIndex* Map_GetPolygonIndex();
