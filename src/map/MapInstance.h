// One map shown in one window: the object behind a map id. It owns the map's view and turns the
// callers' requests (centre, turn, zoom with an animation, zoom to a stop, hit test, window messages)
// into view changes.
//
// Lifetime: counted. Map_Create holds the list's reference; every lookup by id hands out one more
// (Map_AcquireInstance), so a map destroyed while another thread (the image export, the drawing
// thread) still uses it is deleted at that thread's Release, not under it.
//
// What the view does not keep yet is kept here: the world limits of the installed region (which also
// fix the zoom-out limit), whether the map may turn and whether it measures in kilometres.
//
// Threads: the operations run on the UI thread; only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "map/MapDrawer.h"
#include "map/MapView.h"


// The two signed 16-bit halves of a message's lParam: x or width low, y or height high.
inline int32_t MapMessage_Low(intptr_t lParam) {
    return int16_t(uint16_t(uintptr_t(lParam) & 0xFFFF));
}
inline int32_t MapMessage_High(intptr_t lParam) {
    return int16_t(uint16_t((uintptr_t(lParam) >> 16) & 0xFFFF));
}

// What the instance asks of other modules; tests state them. Null members mean the program's own.
struct MapInstanceSources {
    MapDrawSources draw;                // handed to the view
    int32_t regionType = kAskRegion;    // the installed data's region type
    int (*hasCurrentTrip)() = nullptr;  // the trip manager has a current trip
    // Told of every frame the instance draws at once (zoom steps, Redraw), with the extent shown.
    void (*frameDrawn)(void* ctx, const Rect& extent) = nullptr;
    void* ctx = nullptr;
    static constexpr int32_t kAskRegion = -2;
};

// The callback a map's client registers for the map's input events: (map id, the instance's kind,
// event code, a, b, data, 0, 0); its result is the notification's.
using MapClientCallback = int (*)(int32_t map, int32_t kind, uint32_t code, intptr_t a, intptr_t b,
                                  const void* data, intptr_t c, intptr_t d);

class MapInstance {
public:
    static constexpr uint32_t kAnimatedFeatureBits = 0x823016; // off while a zoom animates
    static constexpr uint32_t kMessageAnimate = 240;
    static constexpr int32_t kMinDetailLevel = 1;
    static constexpr int32_t kMaxDetailLevel = 12;

    MapInstance();
    explicit MapInstance(const MapInstanceSources& sources);
    virtual ~MapInstance();
    MapInstance(const MapInstance&) = delete;
    MapInstance& operator=(const MapInstance&) = delete;

    // The instance is deleted when the last reference goes (instances made with HeapNew only).
    int32_t AddRef() { return ++m_refs; }
    int32_t Release();

    MapView* View() const { return m_view; }
    // For views made elsewhere (the module's own tests); not owned.
    void SetView(MapView* view) { m_view = view; }

    uintptr_t Window() const { return m_window; }
    void SetWindow(uintptr_t window) { m_window = window; }
    uint8_t Kind() const { return m_kind; }
    void SetKind(uint8_t kind) { m_kind = kind; }
    // Either flag stops pointer and timer messages before the touch handler.
    bool InputSuspended() const { return m_inputOff || m_inputPaused; }
    void SetInputOff(bool off) { m_inputOff = off; }
    void SetInputPaused(bool paused) { m_inputPaused = paused; }
    int32_t ZoomSteps() const { return m_zoomSteps; }
    int32_t PanSteps() const { return m_panSteps; }
    bool RotationApplied() const { return m_rotationApplied; }
    bool AllowsRotation() const { return m_allowsRotation; }
    void SetAllowsRotation(bool allows) { m_allowsRotation = allows; }
    bool UsesKilometres() const { return m_usesKilometres; }
    const Rect& WorldLimits() const { return m_worldLimits; }
    bool AtZoomOutLimit() const;
    bool AtZoomInLimit() const;

    // 0, kMapErrorNoMemory or the configuration loader's code.
    int CreateView(const char* configPath);
    static int GetRegionPreset(int32_t type, Rect* rect);
    int ShowRegion(int32_t type, bool apply);
    int SetExtent(const Rect* world, int32_t* outLevel);
    int GetExtent(Rect* outRect, double* outHeading) const;
    int GetCenter(GeoPoint* outPoint) const;
    int SetCenter(const GeoPoint* point, float radius);
    int SetHeading(double heading);
    int Zoom(double factor, const GeoPoint* point, int32_t steps, bool centreOnPoint);
    int ZoomToStop(const StopRecord* stop);
    int GetScreenSize(RectPoint* out) const;
    // Pans the view by the fraction in the number of pan steps, drawing after each; nothing with no
    // steps. -1007 without a view, else 0.
    int Pan(uint32_t flags, double fraction);
    // Recentres so that the world point is drawn at the screen point; -1007 without a view, else 0.
    int MoveWorldPointToScreen(GeoPoint world, GeoPoint screen);
    // Turns the map by an angle in degrees (brought into -180..180; the heading falls by it): about the
    // centre in 2D, about the 3D pivot (half the width, 3/5 down) on a pitched view, which keeps the
    // world point under it. 0 does nothing. -1007 without a view, else 0.
    int Rotate(double degrees);
    // Turns the map by a finger moved from one screen point to another (relative to the view): by the
    // change of the compass angle about the centre in 2D, of the bearing from the world point under
    // the pivot in 3D. -1007 without a view, else 0.
    int RotateByDrag(GeoPoint from, GeoPoint to);
    // The screen point a pitched view turns and zooms about.
    GeoPoint Pivot3D() const;
    void SetClientCallback(MapClientCallback callback) { m_client = callback; }
    MapClientCallback ClientCallback() const { return m_client; }
    // Set by every drag step of the map control functions: the user has moved the map.
    bool Dragged() const { return m_dragged; }
    void SetDragged(bool dragged) { m_dragged = dragged; }
    // The location the tool tip shows (a picked place).
    const StopRecord& ToolTipItem() const { return m_toolTipItem; }
    void SetToolTipItem(const StopRecord& item) { m_toolTipItem = item; }
    int HitTest(int32_t x, int32_t y, uint32_t kindMask, GeoPoint* outWorld, MapHitInfo* outHit);
    int HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, uint8_t kind);
    void Redraw();
    void Resize(int32_t width, int32_t height);
    bool Is3D() const;
    // Shows the text in the "ToolTip" drawer, or hides it; 0 when the map has none, else 1.
    int ShowToolTip(bool show, const char* text = nullptr);
    // The world rectangle shown now (centre and fitted extent); all 0 without a view or extent.
    Rect CurrentWorldRect() const;
    // A frame is being drawn or the window is being resized: screens do not start another.
    bool Busy() const { return m_redrawing || m_resizeDepth > 0; }

    // ---- the rubber band (MapSelection.cpp) ----
    // Selection modes: a square about the first point whose half side is the distance dragged, or the
    // rectangle between the first point and the latest.
    static constexpr int32_t kSelectSquare = 1;
    static constexpr int32_t kSelectRect = 2;
    static constexpr const char* kBoxZoomStyle = "BoxZoom";
    static constexpr const char* kDataCarvingStyle = "DataCarving";
    enum SelectionState : int16_t { kSelectionIdle = 0, kSelectionStarted = 1, kSelectionDragging = 2 };
    // The first call takes the starting point, later ones the latest; points are held inside the
    // screen. The "Shape" drawer shows the band in "BoxZoom" (boxZoom 1) or "DataCarving". 0; -1007
    // without a view.
    int TrackSelection(int32_t mode, int32_t x, int32_t y, int32_t boxZoom);
    // Ends the band (a dragging band takes the point as its last), the world rectangle it covered into
    // outWorld when given. 0; -1007 without a view.
    int EndSelection(int32_t x, int32_t y, Rect* outWorld);
    SelectionState Selection() const { return m_selectionState; }
    RectPoint SelectionCorner1() const { return m_corner1; }
    RectPoint SelectionCorner2() const { return m_corner2; }
    int32_t SelectionShapeId() const { return m_shapeId; }
    // The item a tap chose on the map (a hit record's words), kept for the screen that asks.
    const MapHitInfo& SelectedItem() const { return m_selectedItem; }
    void SetSelectedItem(const MapHitInfo& hit) { m_selectedItem = hit; }

    // ---- map images for client programs (MapImage.cpp) ----
    enum ImageKind : int32_t {
        kImageNone = 0,
        kImageBmp = 1,      // a BMP file: 24-bit rows, bottom row first
        kImageGif = 2,      // a GIF file
        kImagePixels16 = 3, // a copy of the drawing surface's 16-bit pixels
        kImageSurface = 4,  // the pixels of the surface the image was drawn on, kept until freed
    };
    static constexpr uint32_t kBmpHeaderBytes = 66;
    // The GIF's 16-bit sides bound every kind; more pixels than this are not rendered at all.
    static constexpr int64_t kMaxImagePixels = int64_t(4096) * 4096;
    // Kinds 1 and 2: the map drawn at width x height, kept as a file image; outSize gets its length.
    // 0; -1031 for a side below 1; -1007 without a view; -1009 when the drawing or the file cannot be
    // made (the previous image is gone then) or the size is above the limits.
    int RenderImage(int32_t width, int32_t height, const char16_t* title, uint32_t* outSize, int32_t kind);
    // Kinds 3 and 4, with RenderImage's codes; any other kind leaves no image.
    int RenderSurfaceImage(int32_t width, int32_t height, const char16_t* title, uint32_t* outSize, int32_t kind);
    // Shows the "MapTitle" drawer when the view has one; the view's draw flags into outFlags. 0; -1007
    // without a view.
    int SetMapTitle(uint32_t* outFlags, const char16_t* title);
    // -1010 without dest or size; -1022 when *size is below the image's length; -1009 without an image.
    int CopyImage(uint8_t* dest, const uint32_t* size) const;
    void FreeImage();
    const uint8_t* Image() const { return m_image; }
    uint32_t ImageSize() const { return m_imageSize; }
    int32_t ImageKindHeld() const { return m_imageKind; }

private:
    void KeepImage(uint8_t* image, uint32_t size, int32_t kind);
    void RedrawNow();
    Rect SelectionWorldRect() const;
    RectPoint ClampToScreen(int32_t x, int32_t y) const;
    class ShapeDrawer* ShapeLayer() const;
    // Moves the view's centre by a world delta, keeping its requested size.
    void MoveCentre(int64_t dx, int64_t dy);

    MapInstanceSources m_sources;
    std::atomic<int32_t> m_refs{0};
    MapView* m_view = nullptr; // one reference when made by CreateView
    bool m_ownsView = false;
    uintptr_t m_window = 0;
    uint8_t m_kind = 0;
    bool m_inputOff = false;
    bool m_inputPaused = false;
    bool m_redrawing = false;
    int32_t m_zoomSteps = 3;
    int32_t m_panSteps = 3;
    bool m_rotationApplied = false;
    int32_t m_resizeDepth = 0;
    bool m_allowsRotation = true;
    bool m_usesKilometres = false;
    bool m_dragged = false;
    StopRecord m_toolTipItem = {};
    RectPoint m_dragStart = {0, 0};
    RectPoint m_dragCurrent = {0, 0};
    int32_t m_shapeId = 0;
    RectPoint m_corner1 = {-1, -1};
    RectPoint m_corner2 = {-1, -1};
    SelectionState m_selectionState = kSelectionIdle;
    bool m_shapeShown = false;
    MapHitInfo m_selectedItem = {};
    uint8_t* m_image = nullptr;
    uint32_t m_imageSize = 0;
    int32_t m_imageKind = kImageNone;
    uint32_t m_imageCapacity = 0;      // of a kind-3 copy
    class Surface* m_imageSurface = nullptr; // what a kind-4 image points into
    MapClientCallback m_client = nullptr;
    Rect m_worldLimits = {MapView::kWorldMinX, MapView::kWorldMinY, MapView::kWorldMaxX, MapView::kWorldMaxY};
};

// Hands a map input event to the instance's client callback: its result, 0 without one (or without
// an instance).
int MapInput_NotifyClient(const MapInstance* handler, int32_t mapId, uint32_t code, intptr_t a, intptr_t b,
                          const void* data);
