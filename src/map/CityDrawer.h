// Towns on the map: an icon of the town's size class and its name beside it, placed where the label
// grid has room. Far out (detail below 3, no level-0 cells in view) the short list of large cities
// (citiesl.map) is drawn; closer in the cities of each grid cell in view, read from the city files per
// cell (cities.inx over cities.dat for level-0 cells, citiesb.inx over citiesb.gst for level-1 cells),
// only the first few of each cell (6, 10 or 20 by zoom; a cell's cities are stored largest first) and
// only down to the zoom's smallest class. Cells are kept while consecutive frames use them (a new one
// lives one frame, one used again 12).
//
// Taps on a town answer hit kind 16 and can be turned into a stop; in the map's city-marking mode
// (mouse mode 2) every town is drawn, marked ones with icon 7.
//
// Threads: the frame runs on the drawing thread; hit tests, the stop, the label flag and SetCityMark
// come from the UI thread and take the view's frame lock, as the frame rebuilds the draw list.
#pragma once

#include <cstdint>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/IntHashMap.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "map/MapDrawer.h"

class DataFileRegistry;
class GridIndexSet;
class MapModule;
struct ImageRef;

struct CityItem {
    static constexpr uint32_t kNameBytes = 80;

    int32_t x = 0, y = 0;
    char name[kNameBytes + 1] = {}; // UTF-8; empty until first drawn (large cities: read at once)
    uint32_t nameBytes = 0;
    int32_t record = 0; // cities.dat record (large cities: the value stored in citiesl.map)
    int32_t nameIndex = 0;
    uint8_t nameCount = 0;
    uint8_t sizeClass = 0; // 0..7, 7 the most important
    int16_t type = 0;      // 100 city, 110 weigh station, 144 fuel stop
    int32_t refs = 1;

    static CityItem* New();
    void AddRef() { ++refs; }
    void Release();
    // Higher class first; then type 100 first, 110 before 144; then name, then record.
    static int Compare(const void* a, const void* b);
};

struct CityCell {
    uint32_t gridId = 0;
    int16_t timeToLive = 1;
    int16_t cityCount = 0;
    CDynArray<CityItem*> cities{20};
    int32_t lifetime = 12;
    ~CityCell();
};

struct CityDrawerSources {
    DataFileRegistry* registry = nullptr; // null: the Data module's
    GridIndexSet* indexes = nullptr;      // null: the Grid module's
};

class CityDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "City";
    static constexpr uint32_t kHitKind = 16;
    static constexpr uint32_t kFeature = 16;
    static constexpr int32_t kLargeMapFile = 20, kLargeNamesFile = 21, kLargeIndexFile = 22;
    static constexpr int32_t kLevel0IndexFile = 10, kLevel1IndexFile = 19, kLevel1ListFile = 18;
    static constexpr int32_t kPostcodesFile = 11;
    static constexpr uint32_t kLargeRecordBytes = 24;
    static constexpr int32_t kNoEntry = 2147483647;
    static constexpr uint32_t kCitiesPerCell = 10;
    static constexpr int32_t kCellLifetime = 12;
    static constexpr uint32_t kRecordBatch = 102;
    static constexpr uint32_t kListBatch = 1024;
    static constexpr uint32_t kClasses = 8;
    static constexpr uint32_t kLevels = 13;
    static constexpr int16_t kTypeCity = 100, kTypeWeighStation = 110, kTypeFuelStop = 144, kTypePlace = 700;
    static constexpr int32_t kHitPixels = 10;
    static constexpr int32_t kMarkedIcon = 7;

    struct StyleEntry {
        int32_t style = -1;
        int8_t fontSize = 0;
    };

    explicit CityDrawer(const CityDrawerSources& sources = {});
    ~CityDrawer() override;

    void FreeCaches() override;
    int BeginDraw() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    void InitViewMask() override { SetViewMask(kFeature); }
    void LoadResources(MapContext* context) override;
    void OnStylesChanged() override { m_stylesPending = true; }

    // Mouse mode 2 marks towns.
    void SetMarkingMode(bool on) { m_marking = on ? 1 : 0; }
    bool MarkingMode() const { return m_marking != 0; }
    // For a city hit inside the draw list whose label flag differs from the value: the record's mark
    // set. 0, or -1 when the hit names no listed city.
    int SetCityMark(const MapHitInfo* hit, uint8_t value);
    int32_t LabelFlag(const MapHitInfo* hit);
    // -1010 without an argument, -1013 for an empty entry, -1 when the record cannot be read.
    int32_t GetCityStop(const MapHitInfo* hit, StopRecord* stop);
    uint32_t EstimateCacheBytes() const;

    // What the last frame had.
    uint32_t DrawCount() const { return m_drawList.Count(); }
    const CityItem* DrawItem(uint32_t i) const { return i < m_drawList.Count() ? m_drawList[i] : nullptr; }
    uint8_t LabelFlagAt(uint32_t i) const { return i < m_labelFlags.Count() ? m_labelFlags[i] : 0; }
    uint32_t CellCount() const { return m_cells.Count(); }
    const CityCell* CellAt(uint32_t i) const { return i < m_cells.Count() ? m_cells[i] : nullptr; }
    enum class Source { kNone, kLevel0, kLarge, kLevel1 };
    Source LastSource() const { return m_source; }
    const StyleEntry& Style(uint32_t cls, uint32_t level) const {
        return m_styles[cls % kClasses][level % kLevels];
    }
    int32_t MarkOf(int32_t record) const;

protected:
    // The image by name, the display's scaling, the style look-up and the drawing: tests replace them.
    virtual ImageRef* FindImage(const char* name);
    virtual int32_t ScaleX(int32_t length);
    virtual int32_t ScaleY(int32_t length);
    virtual int32_t LookUpStyle(MapContext* context, const char* name, int8_t* fontSize);
    virtual void PaintIcon(MapContext* context, RectPoint at, ImageRef* image);
    virtual void PaintLabel(MapContext* context, RectPoint anchor, uint32_t alignment, const CityItem& item,
                            int32_t style);
    // The grids: the view's list, the cells of a level (its top two bits) meeting a rectangle, and a
    // grid's position in its level's hash (-1 none).
    virtual const CDynArray<uint32_t>& ViewGrids();
    virtual void GridsInRect(uint32_t levelBits, const Rect& rect, CDynArray<uint32_t>& out);
    virtual int32_t GridPosition(uint32_t gridId);

private:
    void ReleaseDrawList();
    void BuildStyles(MapContext* context);
    void LoadLargeCities();
    void FromGrids(const CDynArray<uint32_t>& ids, bool level1, const Rect& query);
    CityCell* MakeCell(uint32_t gridId, uint32_t position, bool level1);
    CityItem* ReadCity(uint32_t record);
    void EnsureName(CityItem& item);
    bool PlaceLabel(MapContext* context, const CityItem& item, int32_t x, int32_t y, int32_t hs,
                    int32_t style, int8_t fontSize);
    int32_t IndexEntry(RecordFile<4>& index, uint32_t k);
    int32_t DetailLevel() const;
    GridIndexSet* Indexes() const;
    CDynArray<uint32_t> m_noGrids;

    CityDrawerSources m_sources;
    CDynArray<CityItem*> m_drawList{20};
    CDynArray<CityItem*> m_large{20};
    bool m_largeLoaded = false;
    CDynArray<uint8_t> m_labelFlags;
    CDynArray<CityCell*> m_cells{10};
    CityFiles m_files;
    CountyFiles m_county;
    RecordFile<16> m_postcodes;
    RecordFile<4> m_level0Index;
    RecordFile<4> m_level1Index;
    RecordFile<4> m_level1List;
    RecordFile<12> m_largeIndex;
    RecordFile<80> m_largeNames;
    RecordFile<24> m_largeMap;
    uint8_t m_marking = 0;
    int32_t m_iconHalf[kClasses] = {};
    int32_t m_smallIconHalf[kClasses] = {};
    int32_t m_skyHeight = 0;
    int32_t m_zoomLevel = 1;
    IntHashMap m_marks{29};
    StyleEntry m_styles[kClasses][kLevels];
    Source m_source = Source::kNone;
    bool m_stylesPending = true;
};

int Map_GetCityLabelFlag(int32_t mapId, const MapHitInfo* hit);
int Map_GetCityStop(int32_t mapId, const MapHitInfo* hit, StopRecord* stop);
int MapControl_GetCityLabelFlag(MapModule& module, int32_t mapId, const MapHitInfo* hit);
int MapControl_GetCityStop(MapModule& module, int32_t mapId, const MapHitInfo* hit, StopRecord* stop);
