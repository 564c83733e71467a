// Picking the road network: the links, nodes and shape points of the stored grids under a tap or in
// a rectangle. It reads "Node Coords", "Link Base", "Link Shape" and "Shape Points" of the view's grid
// list itself, so that it answers while the link cache is still filling and on the geometry as stored
// (no smoothing). Every row is read through the grid's table views, which answer a default record for
// a row that is not there; the walks below still skip what would make one up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"
#include "grid/GridDataMgr.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/ShapePointRecord.h"
#include "link/LinkShape.h"
#include "map/MapErrors.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"

namespace {

constexpr uint32_t kNoGrid = 0xFFFFFFFF; // ends a view's grid list
constexpr double kFirstBestSquare = 1e8; // squared micro-degrees: farther than any pick box reaches
constexpr uint32_t kPickKinds =
    NetworkDrawer::kHitLink | NetworkDrawer::kHitNode | NetworkDrawer::kHitShapePoint;

// The tables of one grid a walk reads.
struct PickTables {
    NodeCoordsView nodes;
    LinkBaseView bases;
    LinkShapeView shapes;
    ShapePointsView steps;
    explicit PickTables(const GridRef& grid) : nodes(grid), bases(grid), shapes(grid), steps(grid) {}

    bool HasNode(uint16_t node) const { return node < nodes.RecordCount(); }
    GeoPoint Node(uint16_t node) const {
        const NodeCoordsRecord r = nodes.Get(node);
        return GeoPoint{r.x, r.y};
    }
    // The link's intermediate points that may be walked: at most the cut, and only rows the table has.
    uint32_t StepCount(const LinkShapeRecord& shape) const {
        if (shape.firstPoint < 0) return 0;
        const uint64_t rows = steps.RecordCount();
        const uint64_t first = uint64_t(uint32_t(shape.firstPoint));
        const uint64_t there = first >= rows ? 0 : rows - first;
        return uint32_t(
            std::min<uint64_t>({shape.pointCount, NetworkDrawer::kMaxPickStoredShapePoints, there}));
    }
    // The point after p by the step of a row (wrapping as the decoder does).
    GeoPoint Step(GeoPoint p, int32_t row) const {
        const ShapePointRecord s = steps.Get(row);
        return GeoPoint{int32_t(uint32_t(p.x) + uint32_t(int32_t(s.dx))),
                        int32_t(uint32_t(p.y) + uint32_t(int32_t(s.dy)))};
    }
    // Calls visit(a, b, segment) for every segment of link l from its from-node through its shape
    // points to its to-node; false when the link cannot be walked (an end node not in the table).
    template <class F> bool Walk(uint32_t l, F&& visit) const {
        const LinkBaseRecord base = bases.Get(int32_t(l));
        if (!HasNode(base.fromNode) || !HasNode(base.toNode)) return false;
        const LinkShapeRecord shape = shapes.Get(int32_t(l));
        const uint32_t n = StepCount(shape);
        GeoPoint a = Node(base.fromNode);
        for (uint32_t i = 0; i < n; ++i) {
            const GeoPoint b = Step(a, int32_t(uint32_t(shape.firstPoint) + i));
            visit(a, b, i);
            a = b;
        }
        visit(a, Node(base.toNode), n);
        return true;
    }
};

struct Box {
    int64_t left, bottom, right, top; // bottom <= top
    bool Meets(GeoPoint a, GeoPoint b) const {
        return std::max(a.x, b.x) >= left && std::min(a.x, b.x) <= right && std::max(a.y, b.y) >= bottom &&
               std::min(a.y, b.y) <= top;
    }
    bool Holds(GeoPoint p) const { return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top; }
};

Box Around(GeoPoint t, int32_t d) {
    return Box{int64_t(t.x) - d, int64_t(t.y) - d, int64_t(t.x) + d, int64_t(t.y) + d};
}

GeoPoint WorldOf(MapView* view, RectPoint point) {
    const GeoPoint screen = {point.x, point.y};
    GeoPoint t = {0, 0};
    view->ScreenToWorld(&screen, &t, 1);
    return t;
}

template <class F> void ForEachGrid(MapView* view, F&& pick) {
    const CDynArray<uint32_t>& grids = view->VisibleGrids();
    for (uint32_t i = 0; i < grids.Count() && grids[i] != kNoGrid; ++i)
        pick(grids[i]);
}

} // namespace

bool NetworkDrawer::OpenGrid(uint32_t gridId, GridRef& out) const {
    if (m_sources.openGrid)
        m_sources.openGrid(gridId, out);
    else if (m_sources.grids)
        m_sources.grids->GetGridHeader(gridId, out, false, false);
    else
        out.Open(gridId);
    return out.HasGrid();
}

double NetworkDrawer::DistanceInMicroDegrees(const NetworkHit& hit) {
    if (hit.distance == kNoDistance) return std::numeric_limits<double>::infinity();
    if (uint32_t(hit.kind) == kHitNode || uint32_t(hit.kind) == kHitShapePoint)
        return double(hit.distance) * kMicroDegreesPerMilliMile;
    return double(hit.distance);
}

int32_t NetworkDrawer::Turned(MapView* view, int32_t distance) {
    // GetHeading drops a heading the view no longer allows; one it keeps turns the pixel grid against
    // the world's, so the box is made more forgiving.
    return view->GetHeading() != 0.0 ? distance * 3 / 2 : distance;
}

int32_t NetworkDrawer::LinkTolerance(MapView* view) const {
    int32_t d = Turned(view, m_ribbons3D ? kRibbonPickDistance : m_linkPick);
    if (view->Scale() > 0.0) d = std::max(d, int32_t(std::floor(m_minPickPixels / view->Scale() + 0.5)));
    return d;
}

bool NetworkDrawer::PickLink(RectPoint point, NetworkHit* hit, MapView* view, uint32_t gridId) {
    const int32_t d = LinkTolerance(view);
    const GeoPoint t = WorldOf(view, point);
    const Box box = Around(t, d);
    GridRef grid;
    if (!OpenGrid(gridId, grid)) return false;
    const PickTables tables(grid);
    if (!tables.nodes.IsBound()) return false;
    double best = kFirstBestSquare;
    bool improved = false;
    for (uint32_t l = 0; l < tables.bases.RecordCount(); ++l) {
        bool nearer = false;
        uint32_t segment = 0;
        tables.Walk(l, [&](GeoPoint a, GeoPoint b, uint32_t i) {
            if (!box.Meets(a, b)) return;
            GeoPoint foot;
            const double sq = NearestPointOnSegment(a.x, a.y, b.x, b.y, t.x, t.y, &foot);
            if (sq < best) {
                best = sq;
                nearer = true;
                segment = i;
            }
        });
        if (!nearer) continue;
        const int32_t length = RoundToInt(std::sqrt(best));
        if (length > d || double(length) >= DistanceInMicroDegrees(*hit)) continue;
        hit->kind = int32_t(kHitLink);
        hit->grid = int32_t(gridId);
        hit->index = int32_t(l);
        hit->distance = length;
        hit->shape = int32_t(segment);
        hit->percentOrLink = kMiddlePercent;
        CDynArray<GeoPoint> points;
        if (Link_GetShapePoints(points, grid, int32_t(l), nullptr) >= 2) {
            GeoPoint nearest;
            double fraction = 0;
            int32_t beyond = 0;
            NearestPointOnPolyline(points.Data(), int32_t(points.Count()), t.x, t.y, &nearest, &fraction,
                                   &beyond);
            hit->percentOrLink = std::clamp(RoundToInt(10000.0 * fraction), 0, 10000);
        }
        improved = true;
    }
    return improved;
}

bool NetworkDrawer::PickNode(RectPoint point, NetworkHit* hit, MapView* view, uint32_t gridId) {
    const GeoPoint t = WorldOf(view, point);
    const Box box = Around(t, Turned(view, m_nodePick));
    GridRef grid;
    if (!OpenGrid(gridId, grid)) return false;
    const NodeCoordsView nodes(grid);
    bool improved = false;
    for (uint32_t n = 0; n < nodes.RecordCount(); ++n) {
        const NodeCoordsRecord r = nodes.Get(int32_t(n));
        if (!box.Holds(GeoPoint{r.x, r.y})) continue;
        const int32_t v = int32_t(GeoDistance(r.x, r.y, t.x, t.y, kGeoUnitMiles) * 1000.0);
        if (double(v) * kMicroDegreesPerMilliMile >= DistanceInMicroDegrees(*hit)) continue;
        *hit = NetworkHit{int32_t(kHitNode), hit->map, int32_t(gridId), int32_t(n), v, 0, 0};
        improved = true;
    }
    return improved;
}

bool NetworkDrawer::PickShapePoint(RectPoint point, NetworkHit* hit, MapView* view, uint32_t gridId,
                                   uint32_t link) {
    const GeoPoint t = WorldOf(view, point);
    const Box box = Around(t, Turned(view, m_shapePick));
    GridRef grid;
    if (!OpenGrid(gridId, grid)) return false;
    const PickTables tables(grid);
    if (link >= tables.bases.RecordCount()) return false;
    const LinkShapeRecord shape = tables.shapes.Get(int32_t(link));
    bool improved = false;
    // The last segment ends on the to-node, which is no shape point.
    const uint32_t points = tables.StepCount(shape);
    tables.Walk(link, [&](GeoPoint, GeoPoint b, uint32_t i) {
        if (i >= points || !box.Holds(b)) return;
        const int32_t v = RoundToInt(GeoOffset(b, t, kGeoUnitMiles) * 1000.0);
        if (double(v) * kMicroDegreesPerMilliMile >= DistanceInMicroDegrees(*hit)) return;
        *hit = NetworkHit{
            int32_t(kHitShapePoint), hit->map, int32_t(gridId), int32_t(uint32_t(shape.firstPoint) + i), v,
            int32_t(link),           0};
        improved = true;
    });
    return improved;
}

int NetworkDrawer::HitTestPoint(RectPoint point, NetworkHit* hit, uint32_t kinds) {
    MapView* view = GetView();
    if ((kinds & kPickKinds) == 0 || view == nullptr || (view->DrawFlags() & kFeatureBit) == 0 ||
        hit == nullptr)
        return 0;
    hit->distance = kNoDistance;
    if (kinds & kHitLink) {
        NetworkHit working = {int32_t(kHitLink), hit->map, 0, 0, kNoDistance, 0, 0};
        ForEachGrid(view, [&](uint32_t g) {
            if (PickLink(point, &working, view, g)) *hit = working;
        });
    }
    if ((kinds & kHitShapePoint) && m_shapePick != 0) {
        // The working record keeps the best so far with its unit until a shape point is nearer.
        NetworkHit working = *hit;
        if (PickShapePoint(point, &working, view, uint32_t(hit->grid), uint32_t(hit->index) & 0xFFFF))
            *hit = working;
    }
    if ((kinds & kHitNode) && m_nodePick != 0) {
        NetworkHit working = *hit;
        ForEachGrid(view, [&](uint32_t g) {
            if (PickNode(point, &working, view, g)) *hit = working;
        });
    }
    return hit->kind;
}

int NetworkDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if (hit == nullptr || !IsVisible()) return 0;
    NetworkHit pick;
    std::memcpy(&pick, hit, sizeof pick);
    const int kind = HitTestPoint(point, &pick, kindMask);
    // A miss leaves the record to the drawers after this one.
    if (kind != 0) std::memcpy(hit, &pick, sizeof pick);
    return kind != 0 ? 1 : 0;
}

int NetworkDrawer::HitTestRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t kinds,
                               CDynArray<NetworkHit>* hits) {
    const Box box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    MapView* view = GetView();
    if ((kinds & kPickKinds) == 0 || view == nullptr || (view->DrawFlags() & kFeatureBit) == 0 ||
        hits == nullptr)
        return 0;
    ForEachGrid(view, [&](uint32_t g) {
        GridRef grid;
        if (!OpenGrid(g, grid)) return;
        const PickTables tables(grid);
        if (!tables.nodes.IsBound()) return;
        if (kinds & kHitLink) {
            for (uint32_t l = 0; l < tables.bases.RecordCount(); ++l) {
                tables.Walk(l, [&](GeoPoint a, GeoPoint b, uint32_t) {
                    // A failed append loses this hit only.
                    if (box.Meets(a, b))
                        hits->Append(NetworkHit{int32_t(kHitLink), 0, int32_t(g), int32_t(l), 0, 0, 0});
                });
            }
        }
        if (kinds & kHitNode) {
            for (uint32_t n = 0; n < tables.nodes.RecordCount(); ++n) {
                const NodeCoordsRecord r = tables.nodes.Get(int32_t(n));
                if (box.Holds(GeoPoint{r.x, r.y}))
                    hits->Append(NetworkHit{int32_t(kHitNode), 0, int32_t(g), int32_t(n), kNoDistance, 0, 0});
            }
        }
    });
    return 1;
}

int32_t Map_GetPickedLink(int32_t map, const NetworkHit* hit, int32_t* grid, int32_t* link) {
    return Map_GetPickedLink(GetMapInstanceList(), map, hit, grid, link);
}

int32_t Map_GetPickedLink(const MapInstanceList* list, int32_t map, const NetworkHit* hit, int32_t* grid,
                          int32_t* link) {
    if (hit == nullptr) return kMapErrorMissingArgument;
    MapInstance* instance = list ? list->AcquireById(map) : nullptr;
    if (instance == nullptr) return kMapErrorNoSuchMap;
    MapView* view = instance->View();
    MapDrawer* root = view ? view->RootDrawer() : nullptr;
    const bool hasNetwork = root && root->FindChild(NetworkDrawer::kName);
    instance->Release();
    if (view == nullptr) return kMapErrorNoView;
    if (!hasNetwork) return kMapErrorNotFound;
    if (uint32_t(hit->kind) != NetworkDrawer::kHitLink || hit->map != map) return kMapErrorWrongHit;
    if (grid) *grid = hit->grid;
    if (link) *link = hit->index;
    return 0;
}
