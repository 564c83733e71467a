// The view half of one map: where the map looks (centre, extent, heading, pitch), how world points in
// micro-degrees become screen pixels and back (north-up, turned to a heading, and the pitched 3D
// perspective), how far it is zoomed out (zoom radius, level and band) and which grids it has to draw.
// The drawers, hit tests, map control functions and the guidance map follow all go through it.
//
// The per-point transforms are integer fixed point: coefficients scaled by 1024 and a power-of-two zoom
// shift, doubles only where the coefficients change and in the 3D inverse. Products and offsets are
// 64-bit (with a 128-bit fallback where a 3D product could leave 64 bits), so a point anywhere on the
// world at any zoom gives a defined result; outputs saturate at the 32-bit limits.
//
// Threads: a view belongs to the thread that drives it (the UI thread); nothing here locks. Events 37
// and 51 arrive from the event bus on the sender's thread, as every bus event does.
//
// Failure: nothing fails. Empty screen rectangles are ignored, widths and heights are held between
// the smallest extent and the world, 3D parameters wait for a usable extent, and every division has a
// non-zero divisor.
#pragma once

#include <cstdint>
#include <mutex>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/Icon3DList.h"
#include "map/LabelGrid.h"
#include "map/MapErrors.h"
#include "map/MapViewSettings.h"

class GridIndexSet;
class MapContext;
class MapDrawer;
class StyleIndex;
class StyleTable;
class Surface;

// Where a view's drawing cycle gets what it does not own; null members mean the program's own (the
// surface manager, the Map module's drawer factories, link cache and style sheet, StyleTable::Load, the
// display layout's name, the tick count). ctx is handed back to each.
struct MapDrawSources {
    void* ctx = nullptr;
    // A new surface of the size, or null.
    Surface* (*makeSurface)(void* ctx, int32_t w, int32_t h) = nullptr;
    // A new drawer with one reference (type null: a group drawer), or null.
    MapDrawer* (*makeDrawer)(void* ctx, const char* typeName, const char* section) = nullptr;
    // The frame lock of the link cache: lock, then unlock around the passes.
    void (*lockLinks)(void* ctx, bool lock) = nullptr;
    // The global sheet and index in use (not referenced for the caller).
    void (*globalStyle)(void* ctx, StyleTable** table, StyleIndex** index) = nullptr;
    // A sheet by name with one reference, or null.
    StyleTable* (*loadStyle)(void* ctx, const char* name) = nullptr;
    const char* layoutName = nullptr;
    uint32_t (*ticks)(void* ctx) = nullptr;
    // Shows the front surface after a frame drawn outside the drawing thread (a throw's frames).
    void (*present)(void* ctx, Surface* front) = nullptr;
};

// Events the view listens to and sends (payload: a value record, 0 entering, 1 leaving).
constexpr uint32_t kMapEventRouteCalculated = 37;
constexpr uint32_t kMapEventLanguageChanged = 51;
constexpr uint32_t kMapEventStreetLevel = 72;
constexpr uint32_t kMapEventOverview = 73;
// Sent with 1 as a throw starts and with 0 after each of its frames; a listener that sets the value to
// 1 stops the glide after that frame.
constexpr uint32_t kMapEventThrow = 71;

// Directions of MapView::PanByFraction. North, south, east and west move by the fraction of the view;
// along and across the heading by the fraction (the doubled bits twice as far on a north-up view).
enum MapPanFlags : uint32_t {
    kMapPanWest = 0x1,
    kMapPanEast = 0x2,  // wins over west
    kMapPanNorth = 0x4, // wins over south
    kMapPanSouth = 0x8,
    kMapPanForward = 0x10,
    kMapPanBackward = 0x20,
    kMapPanRight = 0x40,
    kMapPanLeft = 0x80,
    kMapPanForward2 = 0x100,
    kMapPanBackward2 = 0x200,
    kMapPanRight2 = 0x400,
    kMapPanLeft2 = 0x800,
};

// A throw: the finger's velocity in pixels per second and the screen point where it left the screen.
struct MapThrowRequest {
    int32_t vx;
    int32_t vy;
    int32_t x;
    int32_t y;
};

// The segment and polygon clippers of the graphics engine, which the map module cannot link yet.
// Until they are installed, projected polylines and polygons are left unclipped.
struct MapClippers {
    // Clips a segment in place; 1 when something of it remains.
    int (*segment)(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const Rect& rect) = nullptr;
    // Clips a ring to the rectangle into out (emptied first).
    void (*polygon)(const GeoPoint* ring, uint32_t count, CDynArray<GeoPoint>& out,
                    const Rect& rect) = nullptr;
};
// Installs the clippers for every view (null: none). Set before views draw; not for changing while
// they do.
void MapView_SetClippers(const MapClippers* clippers);
// Clips a ring to a world rectangle with the installed polygon clipper into out; false (out untouched)
// while none is installed.
bool MapView_ClipRing(const GeoPoint* ring, uint32_t count, const Rect& rect, CDynArray<GeoPoint>& out);

class MapView : public CEventListener {
public:
    // ---- constants ----
    static constexpr int32_t kWorldMinX = -180000000; // micro-degrees
    static constexpr int32_t kWorldMinY = -90000000;
    static constexpr int32_t kWorldMaxX = 180000000;
    static constexpr int32_t kWorldMaxY = 90000000;
    static constexpr int32_t kDefaultMinExtent = 500; // micro-degrees, also for a MinProjDiff below 1
    static constexpr uint32_t kAllDrawFlags = 0xFFFFFFFF;
    static constexpr uint32_t kOneWayDrawFlag = 0x00800000;
    static constexpr int32_t kFallbackThrowDecel2D = -1500; // px/s^2, for a scaled value of 0
    static constexpr int32_t kFallbackThrowDecel3D = -2000;
    static constexpr int32_t kReferenceDpi = 96;
    static constexpr double kReferenceDiagonalInches = 4.166666666666667; // 240 x 320 at 96 dpi
    static constexpr double kMaxDiagonalInches = 6.0;
    static constexpr double kMilesPerMicroDegree = 0.00006904676693181817;
    static constexpr double kPitch3D = 0.001;        // the view is 3D above this pitch
    static constexpr double kIgnoredRatio = 1.05;    // pitch changes within 5 % are ignored
    static constexpr double kHeadingRedraw = 0.0001; // degrees of turn that need a full draw
    static constexpr int32_t kSlowDrawMs = 200;      // a full draw slower than this is "slow"
    static constexpr int32_t kNearLimit = 1500000;   // rotated 2D: farther deltas lose 7 bits first
    static constexpr int32_t kFarReduction = 7;
    static constexpr int32_t kMarginPercent = 115; // visible rectangle: 115 % of the half extent
    static constexpr int32_t kMarginIntegerLimit = 15000000;
    static constexpr int32_t kPolylineClipMargin = 127; // pixels beyond the screen a polyline may reach
    static constexpr int32_t kBehindEye = 1024;         // marker of points behind the eye, pixels
    static constexpr int32_t kBehindEyeSubpixel = 65536;
    static constexpr uint32_t kStackRingPoints = 49;
    static constexpr int32_t kOverviewRadius3D = 200000;
    static constexpr int32_t kMaxGridWidening = 40000; // micro-degrees
    static constexpr int32_t kGridWideningDivisor = 8;
    static constexpr uint32_t kVisibleGridsGrowBy = 50;
    static constexpr int32_t kDetailedZoomLevel = 7; // zoom levels above this count as detailed
    static constexpr int32_t kDetailZoomLevel = 4;
    // Street level is zoom level 12; the band table's radii in micro-degrees, band 1 first.
    static constexpr int32_t kStreetZoomLevel = 12;
    static constexpr int32_t kBandCount = 11;
    static constexpr int32_t kBandRadii[kBandCount] = {
        40960000, 20480000, 10240000, 5120000, 2560000, 1280000, 640000, 320000, 160000, 80000, 40000};

    // The view's classification after each change of scale (scaleState).
    enum ScaleState : int32_t { kScaleNeither = 0, kScaleStreet = 1, kScaleOverview = 2 };

    // Reads its settings from the installed store.
    MapView();
    explicit MapView(const MapViewSettings& settings);
    ~MapView() override;

    // ---- settings and state of the view object ----
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    // 1 when zoomLevel > 7 or the view is 3D.
    int IsDetailedZoom() const;
    // 1 when zoomLevel > 4, the view is 3D, or the last full draw took at most 200 ms.
    int AllowsDetail() const;
    // The shorter side of the fitted extent in miles at the centre latitude, times 50, truncated.
    int32_t ViewSpanMiles50() const;
    // Whether a draw now has to draw everything (force, a pending redraw, a moved visible rectangle or
    // a heading turned by 0.0001 degree or more) rather than copy the last image.
    bool NeedsFullDraw(bool force) const;
    // A full draw took this long: the drawn rectangle and heading are remembered, redraw is cleared.
    void FullDrawDone(int32_t milliseconds);
    void SetRedraw() { m_redraw = true; }
    bool Redraw() const { return m_redraw; }

    // The feature word: a drawer takes part in the passes only when all its view-mask bits are set here.
    uint32_t DrawFlags() const { return m_drawFlags; }
    void SetDrawFlags(uint32_t flags) { m_drawFlags = flags; }
    int32_t ThrowDecel2D() const { return m_throwDecel2D; }
    int32_t ThrowDecel3D() const { return m_throwDecel3D; }
    int32_t MinExtent() const { return m_minExtent; }
    int32_t Dpi() const { return m_dpi; }
    int32_t LastDrawMs() const { return m_lastDrawMs; }

    // ---- the drawing cycle (MapViewDraw.cpp) ----
    static constexpr uint32_t kSpritesGrowBy = 8;
    static constexpr uint32_t kStyleNameChars = 511;
    static constexpr uint32_t kAltNameChars = 255;
    static constexpr uint32_t kDisplayNameChars = 63;
    static constexpr uint32_t kRectNumbers = 8;
    static constexpr const char* kMiniMapDrawer = "MiniMap";

    void SetDrawSources(const MapDrawSources& sources) { m_sources = sources; }
    // Reads <section>\Settings and builds the drawer tree from the subsections: 0, kMapErrorBadConfig
    // when the section has no subsections (the root is made all the same), kMapErrorNoMemory without a
    // root.
    int LoadConfig(const char* section);
    // Makes the missing surfaces and the context; a surface is sized only for a non-empty screen.
    void EnsureSurfaces();
    // The context with one more reference (ReleaseContext gives it back), null without a back surface.
    MapContext* GetContext();
    void ReleaseContext(MapContext* context);
    // One drawing cycle: 0 for an empty screen rectangle, else 1.
    int Render(bool force, bool spritesOnBack);
    // The three passes under the link-cache lock; the milliseconds they took.
    int32_t DrawAll();
    // The back surface copied to the front and every visible, enabled sprite drawn on the front; the
    // sum of the counts the sprites report before drawing, 0 without surfaces.
    int32_t DrawSpritesNow();
    // The entry of the name in the view's sheet (the global one without a style name); -1 when missing.
    int32_t GetStyleIndex(const CWideString& name) const;
    // On the mini map view: shows twice the rectangle about its centre.
    void SetMiniMapArea(const Rect& world);
    void SetMiniMapView(MapView* miniMap) { m_miniMapView = miniMap; }
    void SetMiniMapEnabled(bool enabled) { m_miniMapEnabled = enabled; }
    // The whole view drawn once, sprites included, into a surface of its own of width x height, handed
    // to the caller (who deletes it). The window's surfaces keep what they showed and the screen
    // rectangle is put back; the next frame draws in full. Null when that surface or the context
    // cannot be made.
    Surface* DrawOffscreen(int32_t width, int32_t height);
    // A front surface of the caller's (the window's); the view does not delete it.
    void SetFrontSurface(Surface* surface);

    MapDrawer* RootDrawer() const { return m_rootDrawer; }
    uint32_t SpriteCount() const { return m_spriteDrawers.Count(); }
    MapDrawer* SpriteInOrder(uint32_t i) const;
    Surface* BackSurface() const { return m_backSurface; }
    Surface* FrontSurface() const { return m_frontSurface; }
    MapContext* Context() const { return m_context; }
    int32_t ContextRefs() const { return m_contextRefs; }
    StyleTable* ViewStyleTable() const { return m_styleTable; }
    const CWideString& StyleName() const { return m_styleName; }
    double Convergence() const { return m_convergence; }
    bool SkipSprites() const { return m_skipSprites; }
    // A drawer that wants the rest of the frame skipped sets this.
    void SetAbortDraw(int32_t value) { m_abortDraw = value; }
    int32_t AbortDraw() const { return m_abortDraw; }
    LabelGrid& LabelOccupancy() { return m_labelOccupancy; }
    // The frame's 3D icons of every drawer, emptied with the label grid.
    Icon3DList& Icons3D() { return m_icons3D; }
    DrawnItemTable& DrawnItems() { return m_drawnItems; }
    // The frame lock the passes run under; drawers whose lists change between frames take it too.
    void LockFrame(bool lock) { LockLinks(lock); }
    // The map instance's reference.
    int32_t AddRef() { return ++m_refCount; }
    int32_t Release() { return --m_refCount; }

    // ---- pan, drag and throw (MapViewPan.cpp); none changes the requested size ----
    static constexpr int64_t kMaxThrowSpeed = 1000; // pixels per second
    static constexpr uint32_t kThrowFirstFrameMs = 100;
    // Moves the centre by the fraction of the fitted extent in the directions of the flags (MapPanFlags);
    // 1. Nothing moves, and the answer is 0, before an extent or for a fraction that is not finite.
    int PanByFraction(uint32_t flags, double fraction);
    // One drag step of the finger from one screen point to the next: the world point under the point
    // last drawn follows the finger.
    void DragTo(GeoPoint from, GeoPoint to);
    // Recentres so that the world point is drawn at the screen point; nothing before an extent.
    void MoveScreenPointTo(GeoPoint world, GeoPoint screen);
    // Glides on from a drag, drawing and presenting each frame on the calling thread until the glide
    // ends or a listener of event 71 stops it; 1.
    int Throw(const MapThrowRequest& request);
    // Caps a speed above 1000 pixels per second at 1000, scaling the velocity alike: 1 when capped.
    static int ClampThrowSpeed(int64_t* speed, int64_t* vx, int64_t* vy);
    // Ends a drag: the drag points and the shifted image's origin all return to the screen origin.
    void EndDrag();
    bool DragActive() const { return m_dragActive; }
    GeoPoint DragPoint() const { return m_dragPoint; }
    GeoPoint DragDrawnPoint() const { return m_dragDrawnPoint; }
    GeoPoint ImageOriginAtDrag() const { return m_imageOriginAtDrag; }

    // ---- projection set-up ----
    // Clamps and stores the centre and requested size; recomputes cosLat and the zoom level, not the
    // scale.
    void SetCenterAndSize(GeoPoint center, int32_t width, int32_t height);
    // Any corner order. With a screen: the scale, the visible rectangle and the 3D parameters too.
    void SetExtent(const Rect& world);
    // The rectangle the centre and size are held in (any corner order); an axis narrower than the
    // smallest extent is widened about its middle.
    void SetWorldBounds(const Rect& world);
    const Rect& WorldBounds() const { return m_worldBounds; }
    int32_t WorldDiagonal() const { return m_worldDiagonal; }
    // Ignored when empty, or when the size is unchanged and force is 0.
    void SetScreenRect(const Rect& screen, bool force);
    void UpdateScale();
    void SetHeading(double heading);
    void Rotate(double heading);
    double GetHeading();
    int SetPerspective(double pitch);
    // The 3D convergence; a change within kIgnoredRatio is ignored as the pitch's is.
    int SetConvergence(double convergence);
    void Update3DParams();
    void UpdateVisibleRect();

    // ---- transforms; input and output may be the same array ----
    void WorldToScreen(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    void WorldToScreen2D(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    uint32_t WorldToScreen3D(const GeoPoint* in, GeoPoint* out, uint32_t count, bool closed) const;
    // In 1/64 pixel; the 2D and 3D forms whatever the view's pitch (the 3D form takes the points as a
    // chain through the near plane, as WorldToScreen3D does).
    void WorldToScreenSubpixel(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    void WorldToScreenSubpixel2D(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    void WorldToScreenSubpixel3D(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    // With the filter, only the points inside the visible rectangle (bounds included), each alone;
    // the number written.
    uint32_t WorldToScreenClipped(const GeoPoint* in, uint32_t count, GeoPoint* out, bool filter) const;
    // Projects, then clips each segment in turn to the screen widened by 127 px (an end point the clip
    // moved is where the next segment starts); the count.
    uint32_t ProjectPolyline(const GeoPoint* in, uint32_t count, GeoPoint* out) const;
    // The output's point count.
    uint32_t ProjectPolygon(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out, bool clip) const;
    void ScreenToWorld(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    // 3D only: the screen point of a world point lifted by a height (the marker when behind the eye).
    void ProjectRaisedPoint3D(GeoPoint world, GeoPoint* out, int32_t height) const;
    // (X, depth) pairs of the 3D view space.
    void WorldToView3D(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    // An integer estimate of the distance from the eye to a view-space point (a, b) at height c.
    int32_t ApproxEyeDistance(int32_t a, int32_t b, int32_t c) const;
    bool IsWidthUnder15Miles(int32_t width) const;

    // ---- zoom and grids ----
    void UpdateZoomLevel();
    int32_t NormalizeRadiusForScreen(int32_t radius) const;
    int IsOverviewScale() const;
    int IsStreetLevel2D() const;
    // Fills the visible grids from the installed store's editor options and copies them to out. The
    // options are read at the first use and again after LoadConfig and the events the view listens
    // to, not every frame: each read also asks the device for its memory.
    void ComputeVisibleGrids(CDynArray<uint32_t>& out);
    void ComputeVisibleGrids(CDynArray<uint32_t>& out, const MapGridOptions& options);
    // The grid indexes the visible grids come from; null means the Grid module's current set.
    void SetGridIndexes(GridIndexSet* indexes) { m_gridIndexes = indexes; }

    // ---- state ----
    bool Is3D() const { return m_pitch > kPitch3D; }
    // While set, a pitched view is drawn as 2D: the transforms that choose by the pitch take the 2D path.
    bool IsFlat() const { return m_flat; }
    void SetFlat(bool flat) { m_flat = flat; }
    // The heading's cosine and sine times 1024, and the y factor (the latitude's cosine times 1024)
    // that turned shapes scale their y offsets by.
    int32_t HeadingCos1024() const { return m_cosH1024; }
    int32_t HeadingSin1024() const { return m_sinH1024; }
    int32_t YFactor1024() const { return m_latCos1024; }
    bool Centered() const { return m_centered; }
    bool ExtentSet() const { return m_extentSet; }
    bool ScreenSet() const { return m_screenSet; }
    GeoPoint Center() const { return m_center; }
    int32_t ExtentWidth() const { return m_extentWidth; }
    int32_t ExtentHeight() const { return m_extentHeight; }
    int32_t RequestedWidth() const { return m_requestedWidth; }
    int32_t RequestedHeight() const { return m_requestedHeight; }
    const Rect& VisibleRect() const { return m_visibleRect; }
    const Rect& ScreenRect() const { return m_screenRect; }
    const Rect& PreviousScreenRect() const { return m_previousScreenRect; }
    RectPoint ScreenOrigin() const { return m_screenOrigin; }
    double Heading() const { return m_heading; }
    double Pitch() const { return m_pitch; }
    double Scale() const { return m_scale; }
    double CosLat() const { return m_cosLat; }
    int32_t Shift() const { return m_shift; }
    int32_t KX() const { return m_kX; }
    int32_t KY() const { return m_kY; }
    int32_t ZoomRadius() const { return m_zoomRadius; }
    // Half the shorter side of the fitted extent in miles, times 100 (what MapInstance::SetCenter's
    // radius gives back); 0 before an extent.
    int32_t GetZoomRadiusx100() const;
    // Held by the window that draws the view and by threads that touch its drawing state.
    std::recursive_mutex& ViewLock() { return m_viewLock; }
    int32_t ZoomLevel() const { return m_zoomLevel; }
    int32_t ZoomBand() const { return m_zoomBand; }
    int32_t ZoomOffset() const { return m_zoomOffset; }
    // Shifts the zoom step the drawers choose by, held in -3..+3 (0 unless a caller tunes it).
    void SetZoomOffset(int32_t offset) { m_zoomOffset = offset < -3 ? -3 : offset > 3 ? 3 : offset; }
    // The zoom step plus the offset, held in 1..12: the zoom level the map control functions report.
    int32_t ZoomStepLevel() const {
        const int32_t level = m_zoomBand + m_zoomOffset;
        return level < 1 ? 1 : level > kStreetZoomLevel ? kStreetZoomLevel : level;
    }
    int32_t ScaleStateValue() const { return m_scaleState; }
    uint32_t GridLevelMask() const { return m_gridLevelMask; }
    const CDynArray<uint32_t>& VisibleGrids() const { return m_visibleGrids; }
    int32_t ZoomThreshold(uint32_t level) const {
        return level <= kMapZoomLevelCount ? m_zoomThresholds[level] : 0;
    }
    uint8_t DensityLevel(uint32_t level) const {
        return level < kMapDensityLevelCount ? m_densityLevels[level] : 0;
    }

    // The 3D parameters (valid once a screen and an extent with both halves non-zero are set).
    struct Params3D {
        int64_t screenH = 0, screenW = 0; // H, W
        int64_t focal = 0;                // F
        int64_t focalBottom = 0;          // F + H
        int64_t farDepth = 0;             // D2
        int64_t focalDepth = 0;           // F x D2
        int64_t lateralScale = 0;         // Wp
        int64_t halfWidth = 0;            // hw
        int64_t halfHeight = 0;           // hh
        int64_t nearDepth0 = 0;           // E + hh
        int64_t eyeDistance = 2;          // E, never below 2 so that the near plane is at least 1
        int64_t nearPlane = 1;            // E >> 1
        int64_t xScale14 = 0;             // (W << 14) / (2 hw)
    };
    const Params3D& Get3DParams() const { return m_3d; }

private:
    bool Projects3D() const { return Is3D() && !m_flat; }
    void ApplySettings(const MapViewSettings& settings);
    void SendScaleEvent(uint32_t id, uint32_t value);
    // One point of the 2D transform, in pixels (unit 10) or 1/64 pixel (unit 4).
    GeoPoint Project2D(GeoPoint p, int unitShift) const;
    // View-space X and depth of a point.
    void ViewSpace(GeoPoint p, int64_t* x, int64_t* z) const;
    GeoPoint Project3D(int64_t x, int64_t z, bool subpixel) const;
    GeoPoint Crossing(int64_t xa, int64_t za, int64_t xb, int64_t zb, bool subpixel) const;
    uint32_t Transform3D(const GeoPoint* in, GeoPoint* out, uint32_t count, bool closed, bool subpixel) const;
    GeoPoint Inverse2D(GeoPoint s) const;
    GeoPoint Inverse3D(GeoPoint s) const;
    void FetchGrids(GridIndexSet& set, uint32_t levelBits, const Rect& r, uint32_t group,
                    CDynArray<uint32_t>& out) const;

    // ---- drawing cycle ----
    Surface* MakeSurface(int32_t w, int32_t h);
    void BindStyle();
    void ReadSpriteRect(MapDrawer* drawer, const char* section);
    void LockLinks(bool lock);
    uint32_t Ticks();
    // During a slow 2D drag: the origin to copy the last image at instead of drawing anew; false (and
    // the shift forgotten) when the frame is drawn normally.
    bool ShiftedDragOrigin(RectPoint* origin);
    void PresentFront();

    MapDrawSources m_sources;
    MapDrawer* m_rootDrawer = nullptr;                     // one reference
    CDynArray<MapDrawer*> m_spriteDrawers{kSpritesGrowBy}; // children of the root, not referenced here
    CDynArray<int32_t> m_spriteOrder{kSpritesGrowBy};
    Surface* m_backSurface = nullptr;
    Surface* m_frontSurface = nullptr;
    bool m_ownsFrontSurface = false;
    MapContext* m_context = nullptr;
    int32_t m_contextRefs = 0;
    StyleTable* m_styleTable = nullptr; // referenced only when the view's own (a style name is set)
    StyleIndex* m_styleIndex = nullptr; // the same
    CWideString m_styleName;
    double m_convergence = 1.0;
    bool m_firstDraw = true;
    bool m_skipSprites = true;
    bool m_miniMapEnabled = false;
    int32_t m_abortDraw = 0;
    int32_t m_refCount = 0;
    MapView* m_miniMapView = nullptr;
    LabelGrid m_labelOccupancy;
    Icon3DList m_icons3D;
    DrawnItemTable m_drawnItems;

    // ---- settings ----
    int32_t m_minExtent = kDefaultMinExtent;
    uint32_t m_drawFlags = kAllDrawFlags;
    int32_t m_throwDecel2D = 0;
    int32_t m_throwDecel3D = 0;
    int32_t m_dpi = kReferenceDpi;
    uint8_t m_densityLevels[kMapDensityLevelCount] = {};
    int32_t m_zoomThresholds[kMapZoomLevelCount + 1] = {};

    // ---- drag state (screen pixels) ----
    GeoPoint m_dragPoint = {0, 0};         // where the finger is now
    GeoPoint m_dragDrawnPoint = {0, 0};    // where it was when the image was last drawn
    GeoPoint m_imageOriginAtDrag = {0, 0}; // the origin the shifted image is measured from
    bool m_dragActive = false;

    // ---- drawing state ----
    bool m_redraw = true;
    bool m_flat = false;
    Rect m_lastDrawnRect = {0, 0, 0, 0};
    double m_lastDrawnHeading = 0.0;
    int32_t m_lastDrawMs = 0;
    int32_t m_skyMargin = 0; // the height of the sky image in 3D; no image cache exists yet
    int32_t m_zoomOffset = 0;
    uint32_t m_gridLevelMask = 0;
    CDynArray<uint32_t> m_visibleGrids{kVisibleGridsGrowBy};
    GridIndexSet* m_gridIndexes = nullptr;
    MapGridOptions m_gridOptions;
    bool m_gridOptionsRead = false;

    // ---- projection (fields in micro-degrees, pixels, or scaled by 1024) ----
    int32_t m_latCos1024 = 1;
    int32_t m_cosH1024 = 1024;
    int32_t m_sinH1024 = 0;
    Rect m_visibleRect = {0, 0, 0, 0};
    Rect m_worldBounds = {kWorldMinX, kWorldMinY, kWorldMaxX, kWorldMaxY};
    int32_t m_worldDiagonal = 2147483647;
    GeoPoint m_center = {0, 0};
    int32_t m_extentWidth = 0;
    int32_t m_extentHeight = 0;
    int32_t m_requestedWidth = 0;
    int32_t m_requestedHeight = 0;
    double m_heading = 0.0;
    double m_pitch = 0.0;
    int32_t m_zoomBand = 0;
    int32_t m_zoomLevel = 0;
    int32_t m_zoomRadius = 0;
    int32_t m_scaleState = kScaleNeither;
    Rect m_previousScreenRect = {0, 0, 0, 0};
    Rect m_screenRect = {0, 0, 0, 0};
    RectPoint m_screenOrigin = {0, 0};
    std::recursive_mutex m_viewLock;
    int32_t m_screenCenterX = 0;
    int32_t m_screenCenterY = 0;
    double m_scale = 1.0;
    double m_scaleLon = 1.0;
    double m_cosHeading = 1.0;
    double m_sinHeading = 0.0;
    double m_cosLat = 1.0;
    int32_t m_kLatCosH = 1024;
    int32_t m_kLatSinH = 0;
    int32_t m_shift = 0;
    double m_normScale = 1.0;
    int32_t m_kY = 1024;
    int32_t m_kX = 1024;
    int32_t m_kCosH = 1024;
    int32_t m_kSinH = 0;
    int32_t m_kXCosH = 1024;
    int32_t m_kXSinH = 0;
    int64_t m_offX = 0;
    int64_t m_offY = 0;
    int64_t m_invOffX = 0;
    int64_t m_invOffY = 0;
    bool m_centered = false;
    bool m_extentSet = false;
    bool m_screenSet = false;
    Params3D m_3d;
};

// The sheet style of the narrow name in the view's style index; -1 without a view, a name or the style.
int32_t StyleIndexOf(const MapView* view, const char* name);
