// The area layer under the roads: water, parks, built-up land, rail lines, runways, land, military
// ground and detailed boundaries from the polygon files of the grid cells in view, each class in its
// own style, and the political boundary set of the Map module where no detailed boundary was drawn.
//
// Per frame (Draw): the view's grid list (cut to its leading run of detail grids, those with 0x8 in
// the top four bits, when it starts with one), every polygon record of each grid whose class the view's
// feature word enables and whose box meets the context's world bounds, built-up land only within the
// urban zoom band and never pitched; a record is stroked when it is a line, else filled. The style is
// selected once for each run of records of one class. The boundary classes take the detail level in
// their style name ("CB_Detail7").
//
// Classes (feature bit: any = enabled whenever the drawer is):
//   0 0x800 "Water"      1 0x200 "ParkAreas"     2 0x100 "UrbanAreas"   3 0x20 "RailLines"
//   4 0x4000 "RunwaysZoomOut"  5 0x400000 "LandArea"  6 0x400 "MilitaryBase"
//   7 0x80 "CB_Detail<d>"  8 0x40 "SB_Detail<d>"  11 any "ParkAreas"  12 any "WaterLines"
//   9, 10 and any other class: any "Water"
//
// Threads: drawn on the view's drawing thread; the polygon index serialises its own cache.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"
#include "map/PolygonItem.h"
#include "map/PolygonSets.h"

class MapModule;
class PolygonIndex;

// Where the drawer reads from; null members mean the program's Map module.
struct PolygonDrawerSources {
    PolygonIndex* index = nullptr;
    MapModule* module = nullptr; // owner of the political set
};

// The political boundary set as the drawer walks it, with the lengths of its arrays.
struct PoliticalBoundaries {
    const PolygonSet* entries = nullptr;
    uint32_t entryCount = 0;
    const PolygonChain* parts = nullptr;
    uint32_t partCount = 0;
    const GeoPoint* points = nullptr;
    uint32_t pointCount = 0;
};

class PolygonDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Polygons";
    static constexpr uint32_t kClassMask = 0x404FE0;
    static constexpr uint32_t kPointsGrowBy = 8;
    static constexpr uint32_t kDetailGridNibble = 0x8; // top four bits of a detail grid's id
    static constexpr int32_t kMinDetail = 1;
    static constexpr int32_t kMaxDetail = 12;
    static constexpr uint32_t kStyleNameChars = 63;
    static constexpr uint32_t kUrbanClass = 2;
    static constexpr uint32_t kCountyClass = 7;
    static constexpr uint32_t kStateClass = 8;
    static constexpr const char* kSettingsSection = "Features";
    static constexpr const char* kMinUrbanKey = "Polygon_MinUrbanDetail";
    static constexpr const char* kMaxUrbanKey = "Polygon_MaxUrbanDetail";
    static constexpr const char* kMaxPoliticalKey = "Polygon_MaxPoliticalDetail";
    static constexpr int32_t kDefaultMinUrban = 4;
    static constexpr int32_t kDefaultMaxUrban = 6;
    static constexpr int32_t kDefaultMaxPolitical = 6;
    static constexpr const char* kPoliticalStyle = "SB_Detail";

    // A row of the class table: the view feature bit (0: any bit of the drawer's mask) and the style's
    // base name; a detailed row takes the detail level after the name.
    struct ClassInfo {
        uint32_t featureBit;
        const char* styleBase;
        bool withDetail;
    };
    static ClassInfo ClassOf(uint32_t polygonClass);
    // Whether the class draws in a view with these feature flags (the drawer's mask applied).
    static bool ClassEnabled(uint32_t polygonClass, uint32_t viewFlags);

    // What the last frame drew: records by kind and political entries.
    struct FrameCounts {
        uint32_t polygons = 0;
        uint32_t water = 0; // every record drawn in "Water"
        uint32_t parks = 0; // in "ParkAreas"
        uint32_t builtUp = 0;
        uint32_t rail = 0;
        uint32_t boundaries = 0; // political entries drawn
        uint32_t styleSelections = 0;
    };

    PolygonDrawer() = default;
    explicit PolygonDrawer(const PolygonDrawerSources& sources) : m_sources(sources) {}
    ~PolygonDrawer() override;

    void FreeCaches() override;
    int Draw(MapContext* context) override;

    const FrameCounts& LastFrame() const { return m_counts; }
    uint32_t PointCapacity() const { return m_points.Capacity(); }

protected:
    // What the frame reads and draws through; tests replace them.
    virtual int32_t Setting(const char* key, int32_t fallback);
    virtual void CopyVisibleGrids(CDynArray<uint32_t>& out);
    // The grid's polygons; false when it has none.
    virtual bool FetchPolygons(uint32_t gridId, PolygonRef& out);
    virtual void GetPolitical(PoliticalBoundaries* out);
    virtual void SelectNamedStyle(MapContext* context, const char* name);
    virtual void FillArea(MapContext* context, const GeoPoint* points, uint32_t count);
    virtual void StrokeLine(MapContext* context, const GeoPoint* points, uint32_t count);
    virtual void StrokeParts(MapContext* context, const GeoPoint* points, const uint32_t* lengths,
                             uint32_t parts);

private:
    void DrawPolitical(MapContext* context, int32_t detail);
    void SelectClassStyle(MapContext* context, uint32_t polygonClass, int32_t detail);

    PolygonDrawerSources m_sources;
    uint32_t m_classMask = kClassMask;
    CWideString m_styleBase;
    CDynArray<GeoPoint> m_points{kPointsGrowBy};
    int32_t m_minUrbanDetail = kDefaultMinUrban;
    int32_t m_maxUrbanDetail = kDefaultMaxUrban;
    FrameCounts m_counts;
};
