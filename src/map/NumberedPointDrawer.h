// The numbered dots of a result list (local search, fuel prices, places, address choices): entry n
// shows the image "numbered_dots_sm" in variant n + 1, the first ten entries at most, lower numbers
// on top; a tap on a dot makes its entry the list's current one.
//
// The list stays its own: the drawer holds the source without a reference. A screen that hands its
// list over with Map_SetNumberedPoints must hand over null before the list goes away.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/MapDrawer.h"
#include "map/NumberedPointSource.h"

class MapInstanceList;
struct ImageRef;

class NumberedPointDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "NumberedPointDrawer";
    static constexpr const char* kDotImage = "numbered_dots_sm";
    static constexpr int32_t kLimit = 10;
    static constexpr int32_t kBoundsMargin = 3000;
    static constexpr double kBoundsScale = 1.1;

    NumberedPointSource* Source() const { return m_source; }
    void SetSource(NumberedPointSource* source) { m_source = source; }
    bool ShowAll() const { return m_showAll; }
    void SetShowAll(bool all) { m_showAll = all; }

    int Draw(MapContext* context) override;
    // Taps: the hit entry becomes current and the hit record gets the source's kind bits (first word)
    // and its TapResult (second word). Answers 0 even on a hit.
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t flags) override;
    int HitTestPoint(RectPoint point, MapHitInfo* hit, uint32_t flags) { return HitTest(point, hit, flags); }
    // Grows the rectangle by the points drawn, then by kBoundsMargin on each side, then by kBoundsScale
    // about its centre; untouched without a source.
    void GetPointsBounds(Rect* rect);

protected:
    // Variant 1 .. kLimit of the dot image (lent by the image cache).
    virtual ImageRef* FindDot(int32_t variant);
    virtual void PaintDot(MapContext* context, GeoPoint at, ImageRef* image, int32_t index);

private:
    // The entries drawn and tested: first and count, under the source's lock.
    int32_t ShownCount(int32_t* first) const;
    void DrawPoint(MapContext* context, int32_t index);

    NumberedPointSource* m_source = nullptr;
    int32_t m_limit = kLimit;
    bool m_showAll = true;
};

// Hands a result list to the map's "NumberedPointDrawer" (null takes it away): the old list is locked
// around the swap, the drawer shown with a list and hidden without, and a redraw asked for. 1 in
// every case, also for a map without the drawer.
int32_t Map_SetNumberedPoints(const MapInstanceList* list, int32_t map, NumberedPointSource* source);
