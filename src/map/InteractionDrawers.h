// The small drawers that serve a finger or a key on the map (the tool tip is ToolTipDrawer.h):
//  - "PickStop": the pick-on-map cross hairs, a sprite: the cursor image with a line across the view at
//    its row and one at its column; the arrow keys move it in steps and report when it reaches the
//    margin kept to the view's edge (the caller then pans the map).
//  - "RotateButton": the rotate image at the top middle of the view, answering taps of its kind.
//  - "LinkHighlight": the listed road links drawn wider than the road, in one colour blended over it.
//  - "SendLocation": the marker of the location being sent, at its world point.
//  - "Collision": the cells of the view's label grid that the frame's labels took, as red pixels (a
//    debugging overlay: configured last).
// Named styles are looked up at each draw ("Crosshairs", "ZoomButton", "MapStopLabel"; the default
// entry when missing); "LinkHighlight" and "Collisions" are the sheet's, as the view reads them.
//
// Threads: MoveCursor, the link list and the point change on the UI thread between frames; drawing runs
// on the thread that draws the view. No locks, as the other drawers.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"
#include "map/SpriteDrawer.h"

class LinkCache;
class MapModule;
struct ImageRef;

// Images and their sizes from the graphics engine's image cache; tests give their own.
class DrawerImages {
public:
    virtual ~DrawerImages() = default;
    virtual ImageRef* FindImage(const char* name);
    // false when there is no such image.
    virtual bool ImageSize(const char* name, int32_t* width, int32_t* height);
};

class PickStopDrawer : public SpriteDrawer, protected DrawerImages {
public:
    static constexpr const char* kName = "PickStop";
    static constexpr const char* kImageName = "pickonmap_cursor";
    static constexpr const char* kStyleName = "Crosshairs";
    // Base-layout pixels, scaled horizontally: the gap kept to the view's edges and one key's step.
    static constexpr int32_t kEdgeMargin = 30;
    static constexpr int32_t kStep = 8;
    static constexpr int32_t kNotPlaced = 0x7FFFFFFF;
    // The directions of MoveCursor.
    static constexpr int32_t kUp = 16, kDown = 32, kRight = 64, kLeft = 128;

    PickStopDrawer();
    int Draw(MapContext* context) override;
    // One step in the direction; *atEdge (when given) is set to 1 when the cursor was held at the
    // margin. Other directions change nothing. 0.
    int MoveCursor(int32_t direction, uint8_t* atEdge);

    // Screen pixels (the view's screen origin included); kNotPlaced until the first draw or move.
    int32_t CursorX() const { return m_x; }
    int32_t CursorY() const { return m_y; }
    void SetCursor(int32_t x, int32_t y) {
        m_x = x;
        m_y = y;
    }
    int32_t Margin() const { return m_margin; }
    int32_t Step() const { return m_step; }

protected:
    virtual int32_t ScaleX(int32_t length);

private:
    // Places the cursor in the middle of the view when it has no place yet.
    void Place();

    int32_t m_x = kNotPlaced;
    int32_t m_y = kNotPlaced;
    int32_t m_margin = kEdgeMargin;
    int32_t m_step = kStep;
    bool m_scaled = false;
};

class RotateButtonDrawer : public MapDrawer, protected DrawerImages {
public:
    static constexpr const char* kName = "RotateButton";
    static constexpr const char* kImageName = "rotate_map";
    static constexpr const char* kStyleName = "ZoomButton";
    static constexpr uint32_t kHitKind = 0x100000;
    static constexpr int32_t kTopGap = 2;

    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    // Relative to the view; empty until an image was measured.
    const Rect& Button() const { return m_button; }

private:
    Rect m_button = {0, 0, 0, 0};
};

// One highlighted link: its grid and index, and the shape point the caller picked on it.
struct LinkHighlightRef {
    uint32_t gridId;
    uint16_t link;
    uint16_t shapeIndex;
};

class LinkHighlightDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "LinkHighlight";
    static constexpr const char* kStyleName = "LinkHighlight";
    static constexpr uint32_t kGrowBy = 8;
    // A road of a pen narrower than this is widened by kNarrowGrowth pixels, a wider one doubled.
    static constexpr int32_t kDoubleFrom = 6;
    static constexpr int32_t kNarrowGrowth = 4;
    static constexpr uint32_t kWhite = 0xFFFFFF;
    static constexpr uint32_t kBlack = 0x000000;

    // The highlight's pen for a road's pen.
    static int32_t HighlightWidth(int32_t roadPen) {
        return roadPen < kDoubleFrom ? roadPen + kNarrowGrowth : 2 * roadPen;
    }

    void OnStylesChanged() override;
    int Draw(MapContext* context) override;

    bool AddLink(const LinkHighlightRef& ref) { return m_links.Append(ref); }
    void Clear() { m_links.SetCount(0); }
    uint32_t Count() const { return m_links.Count(); }
    const LinkHighlightRef& At(uint32_t i) const { return m_links[i]; }
    // The links drawn in the last frame.
    uint32_t DrawnCount() const { return m_drawn; }

protected:
    virtual LinkCache* Cache();
    // The pen width of the road class at the level, as the network draws it (0: not drawn there).
    virtual int32_t RoadPen(MapContext* context, int32_t roadClass, int32_t level);

private:
    CDynArray<LinkHighlightRef> m_links{kGrowBy};
    int32_t m_style = -1;
    bool m_styleRead = false;
    uint32_t m_drawn = 0;
};

class SendLocationDrawer : public MapDrawer, protected DrawerImages {
public:
    static constexpr const char* kName = "SendLocation";
    static constexpr const char* kImageName = "send_loc_icon";
    static constexpr const char* kStyleName = "MapStopLabel";

    int Draw(MapContext* context) override;
    // Micro-degrees; (0, 0) draws nothing.
    void SetPoint(GeoPoint point) { m_point = point; }
    GeoPoint Location() const { return m_point; }

private:
    GeoPoint m_point = {0, 0};
};

class CollisionDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Collision";
    static constexpr const char* kStyleName = "Collisions";
    static constexpr uint32_t kFirstColour = 0xFF0000;
    static constexpr uint32_t kSecondColour = 0x0000FF; // 0x00BBGGRR: red
    static constexpr int32_t kOpaque = 255;

    void OnStylesChanged() override;
    int Draw(MapContext* context) override;
    // The cells shown in the last frame.
    uint32_t MarkedCount() const { return m_marked; }

private:
    int32_t m_style = -1;
    bool m_styleRead = false;
    uint32_t m_marked = 0;
};

// Empties the highlighted links of the map's "LinkHighlight" drawer: 0, or the code of
// MapControl_GetDrawer (-1001 no such map, -1007 no view, -1011 no such drawer).
int MapControl_ClearLinkHighlight(MapModule& module, int32_t mapId);
int Map_ClearLinkHighlight(int32_t mapId);

// The part of the view one pan step moves: "Features\PanPercent" (default 50) / 100, read once and
// kept, a 0 read again next time.
float MapControl_GetPanFraction(MapModule& module);
float Map_GetPanFraction();
