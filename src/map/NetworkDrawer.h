// The road network of a map view: every link of every grid the link cache holds, drawn in layer and
// road-class passes whose looks come only from the view's style sheet. A class is drawn at a detail
// level in a layer exactly when the sheet has the style "<letter><level>_Layer<layer>"; level 13 is
// the row of the pitched view's ground ribbons.
//
// The drawer owns the frame's road decisions (the visible world area and, pitched, its four bands; how
// many grids the cache may load; polylines or ribbons) and drives the per-grid half, the road renderer
// of LinkCacheGrid (NetworkRender.cpp), which lays out each grid once per frame and draws its links.
//
// Threads: everything runs on the thread that renders the map, with the link cache's frame lock held
// by the view's drawing cycle. Map_FlushNetworkCache takes the cache's lock (re-entrant), so it waits
// for a frame in progress instead of freeing grids that frame reads.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"

class GridDataMgr;
class GridRef;
class LinkCache;
class LinkCacheGrid;
class SplineSmoother;

// One pick of the road network: the seven words of a map hit record, by name. kind 1 link, 2 node, 4
// shape point (0 none); map is the caller's and stays; index is the link, the node or the shape point's
// row of "Shape Points"; distance is micro-degrees for a link and thousandths of a mile for a node or a
// shape point (kNoDistance: none yet); percentOrLink is, for a link, where along it the nearest point
// lies in hundredths of a percent and, for a shape point, its link; shape is a link's nearest segment.
struct NetworkHit {
    int32_t kind;
    int32_t map;
    int32_t grid;
    int32_t index;
    int32_t distance;
    int32_t percentOrLink;
    int32_t shape;
};
static_assert(sizeof(NetworkHit) == sizeof(MapHitInfo), "a network hit is a map hit record");

// The road classes in the order the passes draw them.
constexpr uint32_t kRoadClassCount = 9;
constexpr int32_t kRoadClassDrawOrder[kRoadClassCount] = {5, 7, 8, 6, 4, 3, 1, 2, 0};

// What the road renderer hands the drawing context. The program's painter draws through the
// MapContext; tests install one that records.
class RoadPainter {
public:
    virtual ~RoadPainter() = default;
    // The road style s for a link with these flags (a non-zero flags byte dashes a dashed style).
    virtual void SelectForLink(MapContext* context, int32_t style, uint8_t flags);
    // Style s's colours with pen width `width`.
    virtual void SelectWithWidth(MapContext* context, int32_t style, int32_t width);
    // Whole pixels.
    virtual void Polyline(MapContext* context, const GeoPoint* points, uint32_t count);
    virtual void FillPolygon(MapContext* context, const GeoPoint* points, uint32_t count);
    // 1/64 pixel.
    virtual void Line26(MapContext* context, const GeoPoint* points, uint32_t count);
    // A round joint of a ribbon at a world point: half width in micro-degrees, edge pen in pixels.
    virtual void Joint(MapContext* context, GeoPoint at, int32_t halfWidth, int32_t edgePen);
    // Style s of the sheet (-1 reads as 0), for the one-way arrows and the turn signs.
    virtual void Select(MapContext* context, int32_t style);
    // The ellipse inscribed in a 26.6 rectangle, with the current style.
    virtual void Ellipse(MapContext* context, const Rect& rect26);

    static RoadPainter& Default();
};

// Per segment of a run, its perpendicular (to the left, length 64 in ground-like units); a zero-length
// segment loses its second point; the last entry is (-1, -1). What the road ribbons and the route's
// quads are widened by.
void Map_PerpendicularOffsets(GeoPoint* points, uint32_t count, int32_t lonScale, GeoPoint* normals);
// The bounding box of n >= 1 world points (min x, min y, max x, max y).
Rect Map_PointsBox(const GeoPoint* points, uint32_t n);

// What the drawer takes from outside; null or negative members mean the program's own (the Map
// module's link cache, 3D road width and "3Das2D", the image cache, the Link module's smoother).
struct NetworkDrawerSources {
    LinkCache* cache = nullptr;
    GridDataMgr* grids = nullptr;                              // the grids picking reads
    bool (*openGrid)(uint32_t gridId, GridRef& out) = nullptr; // before grids, when set
    int32_t roadWidth3D = -1;
    int32_t threeDAs2D = -1;
    RoadPainter* painter = nullptr;
    // Width and height of a named image; false when there is none.
    bool (*imageSize)(const char* name, int32_t* width, int32_t* height) = nullptr;
    SplineSmoother* smoother = nullptr;
    bool useSmoother = true; // false: no smoother at all
};

class NetworkDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Network";
    static constexpr uint32_t kHitLink = 0x1;
    static constexpr uint32_t kHitNode = 0x2;
    static constexpr uint32_t kHitShapePoint = 0x4;
    static constexpr int32_t kNoDistance = 2147483647;
    static constexpr int32_t kRibbonPickDistance = 60; // micro-degrees
    static constexpr uint32_t kMaxPickShapePoints = 1024;       // a longer cached link is cut for picking
    static constexpr uint32_t kMaxPickStoredShapePoints = 1022; // the same cut of a stored shape
    static constexpr int32_t kMiddlePercent = 5000;
    // Node and shape-point picks measure thousandths of a mile, link picks micro-degrees: a pick is
    // only better than another when both are in one unit, micro-degrees (1 degree = 69.046767 miles).
    static constexpr double kMicroDegreesPerMilliMile = 14.482937;
    static constexpr uint32_t kFeatureBit = 0x1;
    static constexpr uint32_t kTurnSignFeature = 0x2000;
    static constexpr uint32_t kOneWayFeature = 0x800000;
    static constexpr int32_t kDetailRows = 14;
    static constexpr int32_t kRibbonRow = 13;
    static constexpr int32_t kLayers = 5;
    static constexpr int32_t kBandCount = 4;
    static constexpr int32_t kExactDetail = 5;
    static constexpr int32_t kSlowFrameMs = 200;
    static constexpr double kMilesPerMicroDegree = 6.9046767e-05;
    static constexpr const char* kSkyImage = "sk3";

    NetworkDrawer();
    explicit NetworkDrawer(const NetworkDrawerSources& sources);
    ~NetworkDrawer() override;

    void FreeCaches() override;
    int BeginDraw() override;
    void OnStylesChanged() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    void InitViewMask() override { SetViewMask(kFeatureBit); }
    void LoadResources(MapContext* context) override;
    // The tree's hit test: HitTestPoint on the record's words.
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    using MapDrawer::HitTestRect;

    // ---- picking (NetworkPick.cpp): the stored geometry of the view's grids, not the link cache ----
    // What lies under a screen point (relative to the view): kinds bit 1 links, 2 nodes, 4 shape
    // points of the link found (or of the link the caller put into grid and index). Each later kind
    // must be nearer than the best so far. The hit's kind, 0 for none.
    int HitTestPoint(RectPoint point, NetworkHit* hit, uint32_t kinds);
    // Links (a link once per segment that meets the box) and, with bit 2, nodes inside a world
    // rectangle (corners in any order, bounds included) appended to hits. 1, or 0 when kinds names
    // none of 1, 2, 4 or the view draws no roads.
    int HitTestRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t kinds,
                    CDynArray<NetworkHit>* hits);
    // One grid each; true when the hit was improved.
    bool PickLink(RectPoint point, NetworkHit* hit, MapView* view, uint32_t grid);
    bool PickNode(RectPoint point, NetworkHit* hit, MapView* view, uint32_t grid);
    bool PickShapePoint(RectPoint point, NetworkHit* hit, MapView* view, uint32_t grid, uint32_t link);
    // The link tolerance of a tap on the view (micro-degrees): the link pick distance (60 for
    // ribbons), half as much again on a turned view, never under the minimum pick pixels.
    int32_t LinkTolerance(MapView* view) const;
    // A hit's distance in micro-degrees, whatever its kind; infinite for none.
    static double DistanceInMicroDegrees(const NetworkHit& hit);

    void ComputeVisibleArea();
    // Inline: the layout asks it for every segment of every cached link, every frame.
    bool IsSegmentVisible(GeoPoint a, GeoPoint b) const {
        if (Rejects(m_worldArea, a, b)) return false;
        if (m_bands.Count() == 0) return true;
        for (uint32_t i = 0; i < m_bands.Count(); ++i)
            if (!Rejects(m_bands[i], a, b)) return true;
        return false;
    }
    // The same test for every segment inside a box at once: false only when each of them would fail.
    bool IsBoxVisible(const Rect& box) const {
        if (BoxRejects(m_worldArea, box)) return false;
        if (m_bands.Count() == 0) return true;
        for (uint32_t i = 0; i < m_bands.Count(); ++i)
            if (!BoxRejects(m_bands[i], box)) return true;
        return false;
    }
    void DrawRoadPasses(MapContext* context);

    // The overlays after the road passes (OneWayArrows.cpp). One arrow on the screen segment p0 -> p1
    // (pixels): d 0 both ways apart, 1 along the link's digitisation, 2 against it, 3 none; -1 when the
    // segment is shorter than the arrow, else 0.
    int DrawOneWayArrow(MapContext* context, GeoPoint p0, GeoPoint p1, bool large, int32_t d);
    // A shaft {start, end} in 1/64 pixel and a two-stroke head of the given size at its end.
    void DrawArrow(MapContext* context, const GeoPoint shaft[2], int32_t headSize);
    // The signs of the grid's forbidden turns (detail 10 or more and zoom 12 or more).
    void DrawTurnRestrictions(MapContext* context, LinkCacheGrid& grid);
    // A no-turn sign at the screen point P for the move from N to the junction J (world points) with
    // turn code 4-6 (right) or 8-10 (left). -1 when the from-link's direction is empty on the screen.
    int DrawTurnSign(MapContext* context, GeoPoint junction, GeoPoint neighbour, GeoPoint at, int32_t code);
    // What the last Draw's overlays drew (the tools' figures).
    uint32_t OneWayArrowCount() const { return m_oneWayArrows; }
    uint32_t TurnSignCount() const { return m_turnSigns; }

    // Detail level plus zoom offset, held to 1..12; the view's zoom level stands for its detail level.
    int32_t AdjustedDetail() const;
    int32_t DetailLevel() const;
    // thousandths of a mile -> micro-degrees, rounded.
    static int32_t PickDistance(int32_t milliMiles);

    int32_t RoadStyle(int32_t row, int32_t layer, int32_t roadClass) const {
        return row >= 0 && row < kDetailRows && layer >= 0 && layer < kLayers && roadClass >= 0 &&
                       roadClass < int32_t(kRoadClassCount)
                   ? m_roadStyles[row][layer][roadClass]
                   : -1;
    }
    // The style of a pass: row 13 with ribbons, else the detail level's row; class 2 takes class 1's.
    int32_t PassStyle(int32_t roadClass, int32_t layer) const;
    bool Ribbons3D() const { return m_ribbons3D; }
    bool ExactVisibility() const { return m_exactVisibility; }
    int32_t RibbonWidth() const { return m_ribbonWidth; }
    int32_t Options() const { return m_options; }
    int32_t SkyHeight() const { return m_skyHeight; }
    int32_t OneWayStyle() const { return m_oneWayStyle; }
    int32_t TurnSignCircleStyle() const { return m_turnCircleStyle; }
    int32_t TurnSignArrowStyle() const { return m_turnArrowStyle; }
    int32_t LinkPickDistance() const { return m_linkPick; }
    int32_t ShapePickDistance() const { return m_shapePick; }
    int32_t NodePickDistance() const { return m_nodePick; }
    int32_t MinPickPixels() const { return m_minPickPixels; }
    const Rect& WorldArea() const { return m_worldArea; }
    const CDynArray<Rect>& Bands() const { return m_bands; }
    const Rect& DrawingArea() const { return m_drawingArea; }
    const Rect& DrawingAreaSorted() const { return m_drawingSorted; }
    LinkCache* Cache() const { return m_cache; }
    RoadPainter& Painter() const { return *m_painter; }
    // Grids laid out and road passes run in the last frame (the tool's figures).
    uint32_t BatchCount() const { return m_batches; }

private:
    bool OpenGrid(uint32_t gridId, GridRef& out) const;
    // The pick distance of one kind with the turned-view allowance.
    static int32_t Turned(MapView* view, int32_t distance);
    // One side of the trivial reject: both ends beyond the same edge of the box.
    static bool Rejects(const Rect& box, GeoPoint a, GeoPoint b) {
        return (a.x < box.left && b.x < box.left) || (a.x > box.right && b.x > box.right) ||
               (a.y > box.bottom && b.y > box.bottom) || (a.y < box.top && b.y < box.top);
    }
    // All of `inner` beyond the same edge of the box: every segment inside it is rejected.
    static bool BoxRejects(const Rect& box, const Rect& inner) {
        return inner.right < box.left || inner.left > box.right || inner.top > box.bottom || inner.bottom < box.top;
    }
    void Construct();
    void LendAndLayOut(LinkCacheGrid& grid, MapContext* context);
    uint32_t LoadPending();
    // Bit c: the last lay-out of this grid found a visible link of class c (all bits when unknown).
    uint32_t SeenClassesOf(uint32_t entry, const LinkCacheGrid* grid) const;
    struct SeenClasses {
        const LinkCacheGrid* grid;
        uint32_t mask;
    };

    NetworkDrawerSources m_sources;
    LinkCache* m_cache = nullptr;
    RoadPainter* m_painter = nullptr;
    Rect m_worldArea = {0, 0, 0, 0};
    CDynArray<Rect> m_bands{kBandCount};
    CDynArray<GeoPoint> m_scratch{64};
    CDynArray<SeenClasses> m_seenClasses{8}; // per cache entry, in the order of the last lay-out
    bool m_ribbons3D = false;
    int32_t m_skyHeight = 0;
    Rect m_drawingArea = {0, 0, 0, 0};
    Rect m_drawingSorted = {0, 0, 0, 0};
    bool m_exactVisibility = true;
    int32_t m_ribbonWidth = 0;
    int32_t m_options = 0;
    int32_t m_roadStyles[kDetailRows][kLayers][kRoadClassCount];
    int32_t m_oneWayStyle = -1;
    int32_t m_turnCircleStyle = -1;
    int32_t m_turnArrowStyle = -1;
    int32_t m_linkPick = 0;
    int32_t m_shapePick = 0;
    int32_t m_nodePick = 0;
    int32_t m_minPickPixels = 0;
    uint32_t m_batches = 0;
    uint32_t m_oneWayArrows = 0;
    uint32_t m_turnSigns = 0;
};

// Empties the (shared) link cache when the map has a "Network" drawer: 1, else -1001 (no such map),
// -1007 (no view) or -1011 (no "Network" drawer), the codes of Map_GetDrawer (MapControl.h).
int32_t Map_FlushNetworkCache(int32_t map);
// The same over a given instance list (the program's module's in the form above).
class MapInstanceList;
int32_t Map_FlushNetworkCache(const MapInstanceList* list, int32_t map);

// The grid and link of a link hit of the map: 0 with the outputs that are given filled; -1010 without
// a hit, Map_GetDrawer's code for the "Network" drawer, -1015 for a hit of another kind or map.
int32_t Map_GetPickedLink(int32_t map, const NetworkHit* hit, int32_t* grid, int32_t* link);
int32_t Map_GetPickedLink(const MapInstanceList* list, int32_t map, const NetworkHit* hit, int32_t* grid,
                          int32_t* link);
