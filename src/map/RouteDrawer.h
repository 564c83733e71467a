// The route line: one drawn route per trip that screens, guidance and the SDK hand to the map. Each
// frame every held route is drawn leg by leg from the legs' shape points, thinned for the zoom level,
// smoothed, cut to the visible area, as wide as the road class of each route segment, optionally
// coloured by flow-traffic congestion; the stretch a previewed detour bypasses (a leg's second list)
// has a style of its own. A route added or rebuilt hands its trip's stops to the "Stop" drawer.
//
// Threads: the operations run on the UI thread and Draw on the drawing thread inside the frame, which
// holds the link cache's frame lock. Every operation that changes the route list takes that lock too
// (MapView::LockFrame), so no frame walks a route being rebuilt or freed.
//
// Trips are looked up by id at each use (FindTrip); a trip deleted while held is skipped, never read.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "grfxengine/DrawStyle.h"
#include "map/MapDrawer.h"

class CTrip;
class MapContext;
class NetworkDrawer;
class RouteDrawer;
class RouteLeg;
class SplineSmoother;
class StopDrawer;
struct RoutePoint;
struct RouteSegment;

// What callers pass with a route; the defaults are what every caller passes.
struct TripRouteOptions {
    int32_t reserved0 = 0;     // kept and reported back
    uint8_t showMarkers = 1;   // 0: the arrow and the distance markers leave this route out
    uint8_t minZoomLevel = 1;  // drawn only from this zoom level on
    uint8_t reserved1 = 12;    // kept and reported back
    int32_t showStops = 3;     // non-zero: the stop flags show this trip's stops
};

// One stretch of a route drawn with one width and colour: points [first, first + count) of the
// route's world points.
struct RouteRun {
    int32_t first;
    int32_t count;
    int8_t roadClass;
    int8_t congestion; // 0, 35, 70, 100; -1 not coloured
};

// Whether the point lies within tolerance of the segment (squared distance below the squared
// tolerance). Segments longer than 0x7FFF on an axis are split in halves first, so the arithmetic
// never overflows.
bool IsPointNearSegment(GeoPoint start, GeoPoint end, GeoPoint point, int32_t tolerance);

// The Map module's 3D road width (world units on the ground per pixel of pen width) as the view's road
// network holds it; 1 without one. The network keeps it 64 times over (its ribbon width), which taken
// for the width itself makes the route and the arrow 64 times as wide as the roads they follow.
int32_t RibbonRoadWidth(const NetworkDrawer* network);

// The round joint a tilted view's ground ribbon draws at one of its points, as MapContext draws it: an
// oval in the screen box of four ground points half the width away. Where a point of that box lies at
// or behind the eye's near plane the oval is no likeness of the ground disc (it swells past the screen
// and floods it), so no joint is drawn there; the ribbon's quads, clipped at the near plane, still are.
// Elsewhere a joint is drawn only where it shows: its box meets the area and, between two pieces of
// the ribbon, they turn far enough to leave a gap of half a pixel or more at the outer edge.
struct RibbonJoint {
    // The box in 1/64 pixel; false when the joint cannot be drawn as an oval (see above) or misses the
    // area (pixels).
    static bool ScreenBox(const MapView& view, GeoPoint at, int32_t halfWidth, const Rect& area, Rect* box26);
    // Whether the pieces before -> at and at -> after leave a gap a joint of the box must close.
    static bool ClosesGap(const MapView& view, GeoPoint before, GeoPoint at, GeoPoint after, const Rect& box26);
};

// A "Link TravelTime" record read as congestion: 0 (closed), 35 (heavy), 70 (light), 100 (none), or -1
// when the record holds no data. forward picks the pair at bytes 2 and 4, else the pair at 8 and 10.
struct TravelTimeRecord {
    static constexpr int32_t kNoData = -1;
    static int32_t GetCongestion(const uint8_t* record, bool forward);
};

// One shape-point list of one leg, with its keep levels (0 dropped when thinned at 250, 1 kept at 250,
// 2 kept at 500 too).
class RoutePiece {
public:
    static constexpr int32_t kFineTolerance = 250;
    static constexpr int32_t kCoarseTolerance = 500;

    RoutePiece(int32_t legIndex, int32_t list) : m_legIndex(legIndex), m_list(list) {}

    // The box of the points and every keep level 0, not yet computed. False without memory.
    bool SetPoints(const RoutePoint* points, uint32_t count);
    // Raises the level of each point that must stay for the chords of level L to pass within the
    // tolerance; the first and last points are raised too.
    void MarkKeptPoints(const RoutePoint* points, uint32_t count, int8_t level, int32_t tolerance);
    // The route's runs and world points of this piece (appended); false when it gives none.
    bool BuildRuns(RouteDrawer& drawer, class TripRoute& route, RouteLeg& leg, const Rect& clip, int32_t zoomClass,
                   bool threeD, bool flow);

    int32_t LegIndex() const { return m_legIndex; }
    int32_t List() const { return m_list; }
    const Rect& Box() const { return m_box; }
    const CDynArray<int8_t>& Levels() const { return m_levels; }
    bool LevelsComputed() const { return m_levelsComputed; }

private:
    int32_t m_legIndex;
    int32_t m_list;
    Rect m_box = {0, 0, 0, 0};
    CDynArray<int8_t> m_levels{8};
    bool m_levelsComputed = false;
};

// What a frame's drawing of a route needs of the drawer.
struct RouteDrawParams {
    int32_t routeStyle = -1;
    int32_t penalStyle = -1;
    int32_t zoomLevel = 1;
    int32_t detailLevel = 1;
    bool threeD = false;
    int32_t widthAdjScale = 30;
    int32_t widthAdjPixel = 4;
    bool flowTraffic = false;
};

// One held trip's route.
class TripRoute {
public:
    TripRoute(int32_t tripId, const TripRouteOptions& options, MapView* view)
        : m_tripId(tripId), m_options(options), m_view(view) {}

    // The pieces anew from the trip's legs (the bypassed stretch, then the route line, of each leg).
    // 0, or kMapErrorNoMemory.
    int Rebuild(CTrip* trip);
    int AddPiece(RouteLeg& leg, int32_t legIndex, int32_t list);
    void Draw(RouteDrawer& drawer, MapContext* context, const RouteDrawParams& params);
    void DrawPass(RouteDrawer& drawer, MapContext* context, int32_t pass, int32_t styleIndex,
                  const RouteDrawParams& params);
    // Grows the box by the trip's stops and puts its corners in order.
    void ExtendByStops(const CTrip& trip);
    void FreeCache();

    int32_t TripId() const { return m_tripId; }
    TripRouteOptions& Options() { return m_options; }
    const TripRouteOptions& Options() const { return m_options; }
    const Rect& Box() const { return m_box; }
    uint32_t PieceCount() const { return m_pieces.Count(); }
    RoutePiece* Piece(uint32_t i) const { return m_pieces.GetAt(i); }
    CDynArray<RouteRun>& Runs() { return m_runs; }
    CDynArray<GeoPoint>& WorldPoints() { return m_world; }
    CDynArray<GeoPoint>& Scratch() { return m_scratch; }
    MapView* View() const { return m_view; }
    // The runs and points the last drawn piece produced (the tests' view of a frame).
    uint32_t DrawnPoints() const { return m_drawnPoints; }
    uint32_t DrawnRuns() const { return m_drawnRuns; }

    // The screen box (pixels) the last base pass drew into and blended; empty when it drew nothing.
    const Rect& BlendedBox() const { return m_blended; }

private:
    void Draw3DRun(RouteDrawer& drawer, MapContext* context, const RouteRun& run, int32_t halfWidthK, int32_t T);
    // Grows the box the pass draws into by the points (pixels) and a margin on each side.
    void Touch(const GeoPoint* screen, uint32_t count, int32_t margin);
    // The scratch surface onto the target at the style's alpha, only where the pass drew.
    void BlendTouched(MapContext* context);

    int32_t m_tripId;
    TripRouteOptions m_options;
    Rect m_box = {0, 0, 0, 0};
    OwnedPtrArray<RoutePiece> m_pieces{4};
    MapView* m_view;
    CDynArray<RouteRun> m_runs{2};
    CDynArray<GeoPoint> m_world{100};
    CDynArray<GeoPoint> m_scratch{8};
    CDynArray<GeoPoint> m_screen{100};
    uint32_t m_drawnPoints = 0;
    uint32_t m_drawnRuns = 0;
    Rect m_touched = {0, 0, 0, 0};
    bool m_touchedAny = false;
    Rect m_blended = {0, 0, 0, 0};
};

class RouteDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Route";
    static constexpr uint32_t kFeatureBit = 0x8;
    static constexpr int32_t kStraightLineVehicle = 9;
    static constexpr const char* kRouteStyle = "Route";
    static constexpr const char* kPenalStyle = "RoutePenal";
    static constexpr const char* kOutlineStyle = "CongestionOutline";
    static constexpr int32_t kRibbonRow = 13;
    static constexpr int32_t kDefaultClassWidth = 10;
    static constexpr int32_t kMaxPenWidth = 127;
    // The class of the fast path's single run.
    static constexpr int8_t kFastPathClass = 6;

    RouteDrawer();
    ~RouteDrawer() override;

    int AddTripRoute(int32_t tripId, const TripRouteOptions* options);
    int UpdateTripRoute(int32_t tripId, const TripRouteOptions* options);
    int GetTripRouteStyle(int32_t tripId, TripRouteOptions* options, DrawStyle* style);
    int GetTripRouteBounds(int32_t tripId, Rect* out);
    int GetNextTripRoute(int32_t* tripId);
    int RemoveTripRoute(int32_t tripId);

    void FreeCaches() override;
    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    void InitViewMask() override { SetViewMask(kFeatureBit); }
    int Draw(MapContext* context) override;

    uint32_t RouteCount() const { return m_routes.Count(); }
    TripRoute* RouteAt(uint32_t i) const { return m_routes.GetAt(i); }
    TripRoute* FindRoute(int32_t tripId) const;
    // The widest class width of the last drawing pass (the arrow's line width).
    int32_t CurrentLineWidth() const { return m_lineWidth; }
    void NoteLineWidth(int32_t k) { m_lineWidth = k; }
    int32_t RouteStyle() const { return m_routeStyle; }
    int32_t PenalStyle() const { return m_penalStyle; }
    int32_t WidthAdjScale() const { return m_widthAdjScale; }
    int32_t WidthAdjPixel() const { return m_widthAdjPixel; }
    // Tools and tests that draw without the Link module's smoother copy the thinned points.
    void SetSmoothing(bool on) { m_smoothing = on; }

    // What drawing ends in, replaceable for tests.
    virtual CTrip* FindTrip(int32_t tripId);
    // The congestion of a route segment from its grid's "Link TravelTime" record; -1 without data.
    virtual int32_t SegmentCongestion(const RouteSegment& segment);
    virtual int32_t FlowTrafficEnabled();
    // Pixels of the display's logical width.
    virtual int32_t ScalePixels(int32_t length);
    virtual void PaintPolyline(MapContext* context, const GeoPoint* screen, uint32_t count, int32_t pass);
    // The smoothed form of the scratch points appended to out.
    void Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out);
    NetworkDrawer* Network() const { return m_network; }

private:
    void FindDrawers();
    // The frame lock of the view, when there is one.
    void LockFrame(bool lock);
    int32_t IndexOf(int32_t tripId) const;
    void HandStops(const CTrip* trip, const TripRoute& route);

    OwnedPtrArray<TripRoute> m_routes{4};
    StopDrawer* m_stops = nullptr;
    NetworkDrawer* m_network = nullptr;
    int32_t m_routeStyle = -1;
    int32_t m_penalStyle = -1;
    int32_t m_lineWidth = 0;
    int32_t m_widthAdjScale = 30;
    int32_t m_widthAdjPixel = 4;
    bool m_smoothing = true;
    // The grid whose travel-time table the last segment read, kept while the next ones share it.
    uint32_t m_travelGrid = 0xFFFFFFFF;
    class TravelTable* m_travelTable = nullptr;
};

class MapModule;
// The "Route" drawer of the map: add and remove a trip's route; nothing when the map has no such drawer.
int MapControl_AddTripRoute(MapModule& module, int32_t mapId, int32_t tripId, const TripRouteOptions* options);
int MapControl_RemoveTripRoute(MapModule& module, int32_t mapId, int32_t tripId);
// SetVisible and NotifyParent(0, 0) on the named drawer; the answer of the drawer's lookup.
int MapControl_ShowDrawer(MapModule& module, int32_t mapId, const char* name, bool visible);
int Map_AddTripRoute(int32_t mapId, int32_t tripId, const TripRouteOptions* options);
int Map_RemoveTripRoute(int32_t mapId, int32_t tripId);
int Map_ShowDrawer(int32_t mapId, const char* name, bool visible);
