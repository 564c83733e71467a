// The ground under every other layer. Closer in (zoom step plus offset 8 or more) the whole drawing area
// is painted "LandArea"; farther out it is painted "Water" and the land of the coast sets that meet the
// view is filled over it in "LandArea" and outlined in "NB_Detail<z>", every ring at once, with only the
// points the zoom level uses. Edges between two points marked as cuts (bit 7 of their thinning byte:
// where a land mass was split into sets or cells) are never outlined. Without coast sets the ground is
// land.
//
// Threads: the view's drawing thread; the coast sets are the Map module's, read-only after loading.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"
#include "map/PolygonSets.h"

class MapModule;

// The coast sets as the drawer walks them, with the lengths of their arrays.
struct CoastSets {
    const PolygonSet* sets = nullptr;
    uint32_t setCount = 0;
    const PolygonChain* chains = nullptr;
    uint32_t chainCount = 0;
    const GeoPoint* points = nullptr;
    uint32_t pointCount = 0;
    const uint8_t* thinning = nullptr; // one byte a point, or null: every point used
};

class BackgroundDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Background";
    static constexpr const char* kLand = "LandArea";
    static constexpr const char* kWater = "Water";
    static constexpr const char* kOutlinePrefix = "NB_Detail";
    static constexpr int32_t kZoomedInStep = 8;
    static constexpr uint8_t kLevelBits = 0x0F;
    static constexpr uint8_t kCutBit = 0x80;
    static constexpr uint32_t kMinUsedPoints = 4;
    static constexpr uint32_t kNameChars = 31;

    explicit BackgroundDrawer(MapModule* module = nullptr) : m_module(module) {}

    int BeginDraw() override;
    int Draw(MapContext* context) override;
    void DrawCoastPolygons(MapContext* context, int32_t zoom);

    bool ZoomedIn() const { return m_zoomedIn; }
    // The last frame's ground was the sea (with the coast's land over it), not land.
    bool SeaDrawn() const { return m_sea; }
    uint32_t SetsFilled() const { return m_setsFilled; }
    uint32_t PointsFilled() const { return m_pointsFilled; }

protected:
    // What the frame reads and draws through; tests replace them.
    virtual void GetCoast(CoastSets* out);
    virtual void SelectNamedStyle(MapContext* context, const char* name);
    virtual void FillGround(MapContext* context);
    virtual void FillRings(MapContext* context, const GeoPoint* points, const uint32_t* lengths,
                           uint32_t rings);
    virtual void StrokeRun(MapContext* context, const GeoPoint* points, uint32_t count);

private:
    MapModule* m_module;
    bool m_zoomedIn = false;
    bool m_sea = false;
    CDynArray<GeoPoint> m_points{64};
    CDynArray<uint32_t> m_lengths{32};
    uint32_t m_setsFilled = 0;
    uint32_t m_pointsFilled = 0;
};
