// The line overlay ("Line"): translucent straight lines between two world points, each shown only
// within a range of zoom levels, drawn over the layers below it. Nothing in the program adds lines of
// its own; callers reach the drawer through Map_AddLine, Map_SetLineEnabled and Map_ClearLines.
//
// Each line is drawn as a white mask into the context's scratch surface and laid over the target in
// the line's colour and opacity, so the line's own overlaps never darken it.
//
// Threads: the items change on the callers' thread under the view's frame lock; Draw runs inside the
// frame, under the same lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"

class MapModule;

struct LineItem {
    GeoPoint from;
    GeoPoint to;
    int8_t minZoom;  // drawn from this zoom level
    int8_t maxZoom;  // up to this one
    uint8_t enabled; // 0: not drawn
    uint8_t width;   // pen width, pixels
    uint32_t colour; // 0x00BBGGRR
    int16_t alpha;   // 255 opaque
};

class LineOverlayDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Line";
    static constexpr uint32_t kGrowBy = 8;
    static constexpr int16_t kOpaque = 255;
    // The widest pen a style carries.
    static constexpr int32_t kMaxPen = 127;

    // The new item's index, or -1009 when it cannot be stored.
    int32_t AddItem(const LineItem& item);
    // 0, or -1013 for an index that holds no item.
    int SetItemEnabled(int32_t index, bool enabled);
    void ClearItems() { m_items.SetCount(0); }
    uint32_t ItemCount() const { return m_items.Count(); }
    const LineItem* Item(int32_t index) const;

    // The enabled items whose zoom range holds the view's zoom level and whose box meets the view's
    // world rectangle, in list order; 0.
    int Draw(MapContext* context) override;
    // How many items the last Draw drew.
    uint32_t DrawnCount() const { return m_drawn; }

private:
    CDynArray<LineItem> m_items{kGrowBy};
    uint32_t m_drawn = 0;
};

// The map's "Line" drawer: an item added (its index back), enabled or disabled, or all removed. A map
// without the drawer answers the drawer lookup's code (-1001, -1007, -1011) and nothing changes;
// Map_SetLineEnabled answers -1013 for an index that holds no item.
int MapControl_AddLine(MapModule& module, int32_t mapId, GeoPoint from, GeoPoint to, int32_t minZoom,
                       int32_t maxZoom, int32_t width, uint32_t colour, int32_t alpha);
int MapControl_SetLineEnabled(MapModule& module, int32_t mapId, int32_t index, int32_t enabled);
int MapControl_ClearLines(MapModule& module, int32_t mapId);
int Map_AddLine(int32_t mapId, GeoPoint from, GeoPoint to, int32_t minZoom, int32_t maxZoom, int32_t width,
                uint32_t colour, int32_t alpha);
int Map_SetLineEnabled(int32_t mapId, int32_t index, int32_t enabled);
int Map_ClearLines(int32_t mapId);
