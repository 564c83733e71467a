// The icons of a pitched view, gathered from every drawer that shows icons in 3D and painted from the
// back to the front once the last of them has finished its frame, thinned out where they crowd.
//
// Each view owns one list and empties it with its label grid at the start of every frame. A drawer that
// will add icons registers in its PrepareDraw, adds its items in Draw instead of drawing them, hands in
// the frame's context and finishes; the last one to finish sorts the items (screen y ascending, then x
// descending: far first), thins those that take part (flag bit 0) and draws the visible ones.
//
// Thinning: at most min(count, 35) + 1 items stay visible; an item nearer than the level's spacing
// (700 ft below level 7, 500 at 7, 300 at 8, 150 from 9) to a visible nearer item of its thinning group
// is hidden (bit 1) and stays hidden until the level changes; items hidden by the limit (bit 2) are
// looked at again every frame.
//
// Threads: the view's drawing thread, within one frame. Items are their drawers'; the list only points.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"

class MapContext;
class MapView;

class Icon3DItem {
public:
    static constexpr uint8_t kThins = 0x1;
    static constexpr uint8_t kHiddenNear = 0x2;
    static constexpr uint8_t kHiddenByLimit = 0x4;
    static constexpr uint32_t kGroupShift = 4;

    virtual ~Icon3DItem() = default;
    virtual void Draw3D(MapContext* context) = 0;

    uint8_t Group() const { return uint8_t(flags >> kGroupShift); }

    GeoPoint world{0, 0};
    GeoPoint screen{0, 0};
    uint8_t visible = 1;
    uint8_t flags = 0;
};

class Icon3DList {
public:
    static constexpr uint32_t kGrowBy = 8;
    static constexpr uint32_t kShownLimit = 35;
    static constexpr int32_t kSpacingFeetFar = 700; // below level 7
    static constexpr int32_t kSpacingFeet7 = 500;
    static constexpr int32_t kSpacingFeet8 = 300;
    static constexpr int32_t kSpacingFeetNear = 150; // level 9 and above

    // The spacing at a level (1..12).
    static int32_t SpacingFeet(int32_t level);

    // What the view does at the start of every frame.
    void Reset();
    void Register() { ++m_pending; }
    void Add(Icon3DItem* item);
    void SetContext(MapContext* context) { m_context = context; }
    // One drawer is done; the last draws (unless skip) and every time the items are let go.
    void Finish(bool skip, const MapView* view);

    int32_t Pending() const { return m_pending; }
    uint32_t Count() const { return m_items.Count(); }
    int32_t LastLevel() const { return m_level; }

private:
    void Sort();
    void Thin(const MapView* view);

    int32_t m_pending = 0;
    CDynArray<Icon3DItem*> m_items{kGrowBy};
    MapContext* m_context = nullptr;
    int32_t m_level = 0;
    bool m_anyThins = false;
};
