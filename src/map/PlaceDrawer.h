// The places of interest on the map: the POIs of the level-0 grids in view, fetched through a POI
// search for the categories the scale shows, kept per (grid, category) between frames, and gathered
// into square world cells (a power of two wide, so a cell index comes from shifts) that each show one
// icon: the cell's most important place, or, for a category shown as groups (priority 255), a group
// icon with a count badge at the places' mean point. Icons go through the POI icon set, in a pitched
// view through the view's 3D icon list. Taps on an icon answer hit kind 8; the tapped cell's places and
// their names can be asked for.
//
// Threads: the frame runs on the drawing thread; the hit queries (HitTest, GetPlace, GetCellPlaces,
// GetCellText) come from the UI thread and take the view's frame lock, as the frame rebuilds the cells
// under it. Events 22 and 23 come on the sender's thread and only raise flags (atomic).
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"
#include "map/MapDrawer.h"
#include "map/PlaceGroups.h"
#include "poi/POICategory.h"

class MapModule;
class POIPlainRecord;
class POIRecord;
class POISearchWrapper;
class PoiIconSet;
class StopDrawer;
template <class T> class POIRecordList;

// Where the drawer's places come from: the POI module in the program, the test's own in tests.
class PlaceSource {
public:
    virtual ~PlaceSource() = default;
    // The categories drawn at the scale level, with their priorities, and the largest category id.
    virtual void CollectCategories(uint8_t level, CDynArray<POIMapLevelEntry>& out, uint16_t* maxId) = 0;
    // Appends the places of the categories in the grids; the caller owns them.
    virtual void Search(const CDynArray<uint32_t>& grids, const CDynArray<uint16_t>& categories,
                        CDynArray<POIPlainRecord*>& out) = 0;
    // Fills the record named by its set id and index; 0 when no set has it.
    virtual int32_t LoadRecord(POIRecord& record) = 0;
    // The level-0 layer-0 grids of the list (other ids replaced by the level-0 ids they cover).
    virtual void Level0Grids(const CDynArray<uint32_t>& in, CDynArray<uint32_t>& out) = 0;
    // The level-0 grid at a point (0xFFFFFFFF none).
    virtual uint32_t GridAtPoint(GeoPoint point) = 0;
};

// The POI module's places and the Grid module's indexes.
class POIPlaceSource final : public PlaceSource {
public:
    POIPlaceSource();
    ~POIPlaceSource() override;
    void CollectCategories(uint8_t level, CDynArray<POIMapLevelEntry>& out, uint16_t* maxId) override;
    void Search(const CDynArray<uint32_t>& grids, const CDynArray<uint16_t>& categories,
                CDynArray<POIPlainRecord*>& out) override;
    int32_t LoadRecord(POIRecord& record) override;
    void Level0Grids(const CDynArray<uint32_t>& in, CDynArray<uint32_t>& out) override;
    uint32_t GridAtPoint(GeoPoint point) override;

private:
    POISearchWrapper* m_search = nullptr;
};

class PlaceDrawer : public MapDrawer, public CEventListener, public PlaceIconRoutine {
public:
    static constexpr const char* kName = "Place";
    static constexpr uint32_t kHitKind = 8;
    static constexpr uint32_t kFeature = 0x1000;
    static constexpr uint16_t kGroupCategory = 2006;
    static constexpr uint16_t kCityCategory = 100;
    static constexpr uint16_t kPlaceCategory = 700;
    static constexpr uint8_t kGroupPriority = 255;
    static constexpr uint32_t kScaleLevels = 7;
    static constexpr int32_t kScaleThresholds[kScaleLevels] = {3000,  6000,   12000, 25000,
                                                               50000, 100000, 250000};
    static constexpr int32_t k3DScaleDivisor = 5;
    static constexpr int32_t kScreenMargin = 12;
    static constexpr int32_t kIdleFramesLimit = 10;
    static constexpr int32_t kIdleStepWhenOff = 2;
    static constexpr int32_t kNamedCellWidth = 80; // pixels before scaling, with names shown
    static constexpr int32_t kNamedCellHeight = 30;
    static constexpr int32_t kCellPixels = 20;
    static constexpr int32_t kDefaultCellFactor3D = 7;
    static constexpr int32_t kDefaultCellFactor2D = 5;
    static constexpr uint32_t kTextLimit = 126; // characters of a cell's text
    static constexpr uint32_t kTextRoom = 6;    // a name is appended while it and this many more fit
    static constexpr int32_t kNoIndex = 2147483647;
    static constexpr uint32_t kItemLimits[3] = {3000, 10000, 35000}; // memory tier 0, 1-2, above
    static constexpr int32_t kSelf = 0;

    // The drawer over a source (null: the POI module's, owned) and an icon set (null: the program's Map
    // module's, looked up at the first icon).
    explicit PlaceDrawer(PlaceSource* source = nullptr, PoiIconSet* icons = nullptr);
    ~PlaceDrawer() override;

    // MapDrawer
    void FreeCaches() override;
    int BeginDraw() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    // CEventListener: 22 (a category's display changed), 23 (a set added or removed).
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    // PlaceIconRoutine
    void DrawPlaceIcon(MapContext* context, uint16_t iconCode, GeoPoint world, int32_t size[2], bool is3D,
                       uint32_t count) override;

    // The tapped cell's first place loaded into the record, or for a group nothing loaded; the count
    // of places in the cell. -1010 without an argument, -1 when the hit names no cell.
    int32_t GetPlace(const MapHitInfo* hit, POIRecord* record);
    // The cell's places as full records appended to the list (emptied first); its count.
    int32_t GetCellPlaces(const MapHitInfo* hit, POIRecordList<POIRecord>* list);
    // The names of the cell's places, " | " between, appended; "..." once the next would pass the
    // limit. The cell's count.
    int32_t GetCellText(const MapHitInfo* hit, CWideString* text);

    // What the last frame had (tests and the tool).
    uint32_t CellsPerSide() const { return m_n; }
    int32_t CellShift() const { return m_cellShift; }
    const Rect& CellArea() const { return m_cellArea; }
    uint32_t CachedItems() const { return m_groups.Total(); }
    uint32_t CachedGroups() const { return m_groups.Count(); }
    uint32_t IconsDrawn() const { return m_iconsDrawn; }
    uint32_t GroupIconsDrawn() const { return m_groupIconsDrawn; }
    uint32_t Searches() const { return m_searches; }
    bool TooFarOut() const { return m_tooFarOut; }
    uint32_t CellCount() const { return m_cells.Count(); }
    const PlaceCell* Cell(uint32_t i) const { return i < m_cells.Count() ? m_cells[i] : nullptr; }
    int32_t IdleFrames() const { return m_idleFrames; }

protected:
    // Settings and the display, replaceable for tests.
    virtual int32_t Setting(const char* section, const char* key, int32_t fallback);
    virtual int32_t ScaleX(int32_t length);
    virtual uint32_t ItemLimit();
    virtual bool Landmarks3D();

private:
    void DropCaches();
    bool LayoutCheck(const MapView& view);
    void RefreshCategories();
    void UpdateGrids(const MapView& view);
    void Evict();
    void Fetch();
    void AddResults(CDynArray<POIPlainRecord*>& places);
    void AssignCells(const MapView& view);
    void GroupCell(PlaceCell& cell);
    // The cell of a hit, under the frame lock; null when the hit names none.
    PlaceCell* HitCell(const MapHitInfo* hit);
    uint8_t Priority(uint16_t category) const {
        return category < m_categoryBytes.Count() ? m_categoryBytes[category] : 0;
    }

    PlaceSource* m_source;
    bool m_ownsSource = false;
    PoiIconSet* m_icons;
    PlacePools m_pools;
    PlaceItemGroupHash m_groups{m_pools};
    CDynArray<PlaceCell*> m_cells;
    uint32_t m_n = 0;
    int32_t m_cellShift = 0;
    Rect m_cellArea = {0, 0, 0, 0};
    Rect m_viewArea = {0, 0, 0, 0};
    Rect m_screenArea = {0, 0, 0, 0};
    Rect m_lastScreen = {0, 0, 0, 0};
    CDynArray<uint32_t> m_visibleGrids;
    CDynArray<uint32_t> m_retainedGrids;
    CDynArray<uint32_t> m_newGrids;
    CDynArray<POIMapLevelEntry> m_visibleCategories;
    CDynArray<uint8_t> m_categoryBytes;
    int32_t m_scaleValue = -1;
    int32_t m_scaleLevel = 0;
    int32_t m_categoryScale = -1;
    bool m_grouping = true;
    bool m_namesWanted = false;
    bool m_namesShown = false;
    bool m_show = true;
    bool m_tooFarOut = false;
    bool m_refreshPending = true;
    std::atomic<bool> m_categoriesChanged{true};
    std::atomic<bool> m_cachesValid{true};
    bool m_3D = false;
    bool m_registered3D = false;
    bool m_layoutKnown = false;
    int32_t m_zoomLevel = 0;
    int32_t m_lastZoomLevel = 0;
    int32_t m_cellFactor3D = kDefaultCellFactor3D;
    int32_t m_cellFactor2D = kDefaultCellFactor2D;
    uint32_t m_itemLimit = kItemLimits[2];
    StopDrawer* m_stops = nullptr;
    int32_t m_idleFrames = 0;
    uint32_t m_iconsDrawn = 0;
    uint32_t m_groupIconsDrawn = 0;
    uint32_t m_searches = 0;
};

// The map's "Place" drawer's answers by map id. The hit must be of kind 8 and of this map (-1015),
// -1010 without one; the drawer's look-up codes as they are.
int MapControl_GetPlace(MapModule& module, int32_t mapId, const MapHitInfo* hit, POIRecord* record);
int Map_GetPlace(int32_t mapId, const MapHitInfo* hit, POIRecord* record);
