/*
 * Draws trip routes on the map, flat or as 3D ribbons. Adding or updating a route cuts its trip
 * into pieces, one per leg and point list, each with a box and per-point detail levels. On each
 * frame a piece is clipped and thinned into runs of world points, and DrawPass then paints those
 * runs. The run and point arrays belong to the route and are refilled for each piece, so a piece
 * must be painted before the next is built. Route changes are made with the frame locked. The
 * functions at the end reach a drawer by map id.
 */
#include "map/RouteDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "link/SplineSmoother.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/StopDrawer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

// The bound travel-time table of one grid.
class TravelTable {
public:
    explicit TravelTable(const GridRef& grid) : view(grid) {}
    LinkTravelTimeView view;
};

namespace {

constexpr int32_t kSplitSpan = 0x7FFF;
constexpr int64_t kFitLimit = 0x8000;
constexpr int32_t kNormalLength = 64;

bool Overlaps(const Rect& a, const Rect& b) {
    // Edges count as overlapping when they merely touch, so the flat box of an exactly horizontal
    // or vertical line is still found.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool SegmentBoxTouchesRect(GeoPoint a, GeoPoint b, const Rect& r) {
    // Tests the segment's box and not the line itself. A diagonal passing close to a corner may be
    // accepted without crossing the rectangle, but a segment that does cross it is never missed.
    const Rect box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return Overlaps(box, r);
}

// Grows a box that already holds a point. Rect::ExtendToPoint would take a box of the single point
// 0,0 (the screen's corner, or the world's origin) for an empty one and drop that point.
void GrowBox(Rect& box, int32_t x, int32_t y) {
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
}

// The box of the points, empty (all zero) without any.
Rect BoxOf(const RoutePoint* points, uint32_t count) {
    if (count == 0) return Rect{0, 0, 0, 0};
    Rect box = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (uint32_t i = 1; i < count; ++i) GrowBox(box, points[i].x, points[i].y);
    return box;
}

// Grows a box by a point; an all-zero box is empty and becomes the point.
void ExtendRectToPoint(Rect& box, int32_t x, int32_t y) {
    box.ExtendToPoint(RectPoint{x, y});
}

GeoPoint At(const RoutePoint& p) {
    return GeoPoint{p.x, p.y};
}

// The context's visible world rectangle grown by a tenth in width and in height about its centre.
Rect ClipRect(const Rect& world) {
    const int64_t cx = (int64_t(world.left) + world.right) / 2, cy = (int64_t(world.top) + world.bottom) / 2;
    // Half of 1.1 times the size is 11/20 of it: a width of 1000 gives 550 to each side, 1100 in
    // all. The 64-bit arithmetic and the clamp matter near the ends of the int32 range, where the
    // grown rectangle may not fit.
    const int64_t hw = (int64_t(world.right) - world.left) * 11 / 20, hh = (int64_t(world.bottom) - world.top) * 11 / 20;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Rect{clamp(cx - hw), clamp(cy - hh), clamp(cx + hw), clamp(cy + hh)};
}

// The cases are the four steps GetCongestion returns. Any other value, its no-data result included
// unless it equals one of them, yields null, and DrawPass then leaves the run out.
const char* CongestionStyle(int32_t value) {
    switch (value) {
    case 0: return "CongestionClosed";
    case 35: return "CongestionHeavy";
    case 70: return "CongestionLight";
    case 100: return "CongestionNone";
    default: return nullptr;
    }
}

int8_t PenWidth(int32_t width) {
    // Clamped before the narrowing to eight bits, and a negative width becomes 0.
    return int8_t(std::clamp(width, 0, RouteDrawer::kMaxPenWidth));
}

} // namespace

// Rejects by the widened box first, then measures the distance to the closest point of the
// segment. The comparison is strict: for the segment 0,0 to 100,0 and the point 40,3 the squared
// distance is 9, which is near at tolerance 5 (9 < 25) but not at tolerance 3 (9 < 9). A tolerance
// of 0 therefore matches nothing.
bool IsPointNearSegment(GeoPoint start, GeoPoint end, GeoPoint point, int32_t tolerance) {
    const int64_t tol = std::abs(int64_t(tolerance));
    if (int64_t(point.x) < int64_t(std::min(start.x, end.x)) - tol || int64_t(point.x) > int64_t(std::max(start.x, end.x)) + tol ||
        int64_t(point.y) < int64_t(std::min(start.y, end.y)) - tol || int64_t(point.y) > int64_t(std::max(start.y, end.y)) + tol)
        return false;
    const int64_t dx = int64_t(end.x) - start.x, dy = int64_t(end.y) - start.y;
    // Long segments are halved until both spans fit: 100000 becomes 50000, then 25000. Each half
    // starts with the box test again, so the half far from the point ends at once.
    if (std::llabs(dx) > kSplitSpan || std::llabs(dy) > kSplitSpan) {
        const GeoPoint mid = {int32_t(start.x + dx / 2), int32_t(start.y + dy / 2)};
        return IsPointNearSegment(start, mid, point, tolerance) || IsPointNearSegment(mid, end, point, tolerance);
    }
    // The projection's four components halved together until each fits 15 bits.
    int64_t ex = dx, ey = dy, px = int64_t(point.x) - start.x, py = int64_t(point.y) - start.y;
    // After the split ex and ey already fit, so this loop runs only when a large tolerance let a
    // point far beyond the segment through the box test. All four are halved together because t
    // depends on their ratio.
    while (std::llabs(ex) >= kFitLimit || std::llabs(ey) >= kFitLimit || std::llabs(px) >= kFitLimit ||
           std::llabs(py) >= kFitLimit) {
        ex /= 2;
        ey /= 2;
        px /= 2;
        py /= 2;
    }
    const double length2 = double(ex) * ex + double(ey) * ey;
    // A segment without length gets t = 0, which measures the distance to its start.
    const double t = length2 > 0 ? (double(px) * ex + double(py) * ey) / length2 : 0.0;
    int64_t nx = start.x, ny = start.y;
    if (t >= 1) {
        nx = end.x;
        ny = end.y;
    } else if (t > 0) {
        // The foot is taken from the unhalved dx and dy, so the halving above costs precision only
        // in t.
        nx = start.x + std::llround(t * double(dx));
        ny = start.y + std::llround(t * double(dy));
    }
    const double ddx = double(point.x - nx), ddy = double(point.y - ny);
    return ddx * ddx + ddy * ddy < double(tol) * double(tol);
}

// Turns the speed of one direction into a step of its reference speed: 30 over 50 is 60 percent
// and returns 70. The percentage is rounded down before it is compared, and the upper bound of
// each step belongs to it, so 35 returns 35 and 36 returns 70.
int32_t TravelTimeRecord::GetCongestion(const uint8_t* record, bool forward) {
    if (record == nullptr) return kNoData;
    const LinkTravelTimeRecord r = LinkTravelTimeRecord::Read(record);
    // A record with all of these fields zero carries no measurement. It has to be caught before
    // the reference test below, which would report it as 100.
    if (r.b1 == 0 && r.a1 == 0 && r.b0 == 0 && r.a0 == 0 && r.mark14 == 0 && r.mark15 == 0) return kNoData;
    const uint32_t speed = forward ? r.b1 : r.b0, reference = forward ? r.a1 : r.a0;
    // Something is recorded but there is no reference for this direction: counted as free flow,
    // which also avoids dividing by zero.
    if (reference == 0) return 100;
    const uint32_t p = 100 * speed / reference;
    if (p == 0) return 0;
    if (p <= 35) return 35;
    if (p <= 70) return 70;
    return 100;
}

// ---- RoutePiece ----

bool RoutePiece::SetPoints(const RoutePoint* points, uint32_t count) {
    m_box = BoxOf(points, count);
    m_levelsComputed = false;
    // Emptied before it is sized again, because MarkKeptPoints raises levels from whatever it
    // finds. On failure the count stays 0, so BuildRuns sees a mismatch with the leg's points and
    // tries again.
    if (!m_levels.SetCount(0) || !m_levels.SetCount(count)) {
        m_levels.SetCount(0);
        return false;
    }
    return true;
}

// Thins a polyline by raising the level of each point that has to stay. For each k it looks back
// towards the anchor for a point too far from the chord anchor to k; that point is raised and
// becomes the new anchor. With 0,0 10,0 20,0 20,50 and tolerance 5, the second point lies on its
// chord and stays at 0, while the third is about 18 off the chord to the last and is raised.
void RoutePiece::MarkKeptPoints(const RoutePoint* points, uint32_t count, int8_t level, int32_t tolerance) {
    if (count == 0 || m_levels.Count() != count) return;
    int8_t* levels = m_levels.Data();
    uint32_t anchor = 0;
    for (uint32_t k = 2; k < count; ++k) {
        // Points dropped by an earlier pass take no part, so a coarse pass picks among the
        // survivors of the fine one.
        if (levels[k] < level) continue;
        for (uint32_t j = k - 1; j > anchor; --j) {
            if (levels[j] < level) continue;
            if (!IsPointNearSegment(At(points[anchor]), At(points[k]), At(points[j]), tolerance)) {
                ++levels[j];
                anchor = j;
                break;
            }
        }
    }
    // Both ends are raised in every pass, so a thinned line still starts and ends where the full
    // one does.
    ++levels[0];
    if (count > 1) ++levels[count - 1];
}

// Appends the visible parts of this piece to the route's world points and describes them as runs.
// The result says whether points were added, even when an append failed midway, so what was built
// so far can still be drawn.
bool RoutePiece::BuildRuns(RouteDrawer& drawer, TripRoute& route, RouteLeg& leg, const Rect& clip,
                           int32_t zoomClass, bool threeD, bool flow) {
    if (!Overlaps(m_box, clip)) return false;
    const RoutePoint* points = nullptr;
    const uint32_t n = leg.GetShapePoints(&points, m_list == 1 ? RouteLeg::kChangedPoints : RouteLeg::kShapePoints);
    const RouteSegment* segments = nullptr;
    const uint32_t segmentCount = leg.GetSegments(&segments);
    if (n == 0 || segmentCount == 0) return false;
    // The leg was re-routed since the levels were made.
    if (n != m_levels.Count() && !SetPoints(points, n)) return false;
    // Levels are made on the first zoomed-out draw, since class 0 accepts every point. The order
    // is fixed: the fine pass lifts points to 1, and the coarse pass lifts some of those to 2.
    if (zoomClass > 0 && !m_levelsComputed) {
        MarkKeptPoints(points, n, 0, kFineTolerance);
        MarkKeptPoints(points, n, 1, kCoarseTolerance);
        m_levelsComputed = true;
    }
    CDynArray<RouteRun>& runs = route.Runs();
    CDynArray<GeoPoint>& world = route.WorldPoints();
    const uint32_t before = world.Count();
    MapView* view = route.View();
    const bool detailed = view != nullptr && view->IsDetailedZoom() != 0;
    // A piece wholly inside the clip that needs neither thinning, colours per segment nor 3D goes
    // out as one run, unsmoothed. It carries kFastPathClass in place of a road class and -1 for no
    // congestion.
    if (!threeD && !detailed && !flow && zoomClass == 0 && Contains(clip, m_box)) {
        const RouteRun run = {int32_t(world.Count()), int32_t(n), RouteDrawer::kFastPathClass, -1};
        for (uint32_t i = 0; i < n; ++i)
            if (world.Append(At(points[i])) == CDynArray<GeoPoint>::kFailed) return world.Count() > before;
        runs.Append(run);
        return true;
    }

    CDynArray<GeoPoint>& scratch = route.Scratch();
    const int8_t* levels = m_levels.Data();
    bool open = false, pendingAppended = true;
    GeoPoint pending = {0, 0};
    RouteRun run = {0, 0, 0, -1};
    // Finishes the open run. The last point passed over by thinning is added first, so that the
    // run reaches the end of its segment. The start index is taken before smoothing and the count
    // after it, because the smoother may append a different number of points.
    auto close = [&]() {
        if (!open) return true;
        open = false;
        if (!pendingAppended && scratch.Append(pending) == CDynArray<GeoPoint>::kFailed) return false;
        run.first = int32_t(world.Count());
        drawer.Smooth(scratch, world);
        scratch.SetCount(0);
        run.count = int32_t(world.Count()) - run.first;
        // Fewer than two points make no line; such points stay in the world array but no run
        // refers to them.
        if (run.count >= 2 && runs.Append(run) == CDynArray<RouteRun>::kFailed) return false;
        return true;
    };
    for (uint32_t s = 0; s < segmentCount; ++s) {
        // A segment covers its points up to the next segment's first; indexes past the list are cut to it.
        const uint32_t from = s == 0 ? 0 : std::min<uint32_t>(segments[s].shapeIndex, n - 1);
        // With 25 points and segments starting at 0 and 10, the ranges are 0 to 10 and 10 to 24.
        // The shared point 10 belongs to both, so neighbouring runs meet without a gap.
        const uint32_t to = s + 1 < segmentCount ? std::min<uint32_t>(segments[s + 1].shapeIndex, n - 1) : n - 1;
        // Closes the previous segment's run before its class and congestion are overwritten below,
        // and before any skip of this segment.
        if (!close()) return world.Count() > before;
        if (to <= from) continue;
        // A segment is taken whole as soon as one of its point pairs touches the clip; it is not
        // cut at the clip's edge.
        bool touches = false;
        for (uint32_t i = from; i < to && !touches; ++i)
            touches = SegmentBoxTouchesRect(At(points[i]), At(points[i + 1]), clip);
        if (!touches) continue;
        open = true;
        run.roadClass = int8_t(segments[s].roadClass);
        run.congestion = flow ? int8_t(drawer.SegmentCongestion(segments[s])) : int8_t(-1);
        scratch.SetCount(0);
        if (scratch.Append(At(points[from])) == CDynArray<GeoPoint>::kFailed) return world.Count() > before;
        for (uint32_t i = from; i < to; ++i) {
            pending = At(points[i + 1]);
            pendingAppended = false;
            // A point below the zoom class is only remembered as pending. If a later point follows
            // it is forgotten; if it was the segment's last, close() appends it.
            if (levels[i + 1] < zoomClass) continue;
            const GeoPoint& last = scratch[scratch.Count() - 1];
            // A point equal to the last one kept adds nothing to the line and is dropped.
            if (last.x == pending.x && last.y == pending.y) {
                pendingAppended = true;
                continue;
            }
            if (scratch.Append(pending) == CDynArray<GeoPoint>::kFailed) return world.Count() > before;
            pendingAppended = true;
        }
    }
    // The loop closes a run only when the next segment begins, so the last one is closed here.
    close();
    return world.Count() > before;
}

// ---- TripRoute ----

int TripRoute::Rebuild(CTrip* trip) {
    m_box = Rect{0, 0, 0, 0};
    m_pieces.Clear();
    // A trip that is not routed yet is no error: the route is kept with no pieces and an empty
    // box.
    if (trip == nullptr || !trip->IsRouted()) return 0;
    for (int32_t l = 0; l < trip->GetLegCount(); ++l) {
        RouteLeg* leg = trip->GetLeg(l);
        if (leg == nullptr) continue;
        // Pieces are drawn in the order they are added, so within a leg the changed points of list
        // 1 lie beneath the ordinary route line of list 0.
        for (int32_t list : {1, 0}) {
            const int result = AddPiece(*leg, l, list);
            if (result != 0) return result;
        }
    }
    return 0;
}

int TripRoute::AddPiece(RouteLeg& leg, int32_t legIndex, int32_t list) {
    if (list >= 2 || list < 0) return 0;
    const RoutePoint* points = nullptr;
    const uint32_t n = leg.GetShapePoints(&points, list == 1 ? RouteLeg::kChangedPoints : RouteLeg::kShapePoints);
    if (n == 0) return 0;
    RoutePiece* piece = HeapNew<RoutePiece>(legIndex, list);
    if (piece == nullptr) return kMapErrorNoMemory;
    // Until Append succeeds the piece belongs to this function, which is why both failures delete
    // it here.
    if (!piece->SetPoints(points, n) || m_pieces.Append(piece) == CPtrArray::kFailed) {
        HeapDelete(piece);
        return kMapErrorNoMemory;
    }
    // Two opposite corners are enough to take in the whole box of the piece.
    ExtendRectToPoint(m_box, piece->Box().left, piece->Box().top);
    ExtendRectToPoint(m_box, piece->Box().right, piece->Box().bottom);
    return 0;
}

// Has to follow Rebuild, which starts the box afresh from the pieces alone. Without this step
// stops away from the line would lie outside the route's bounds.
void TripRoute::ExtendByStops(const CTrip& trip) {
    for (int32_t i = 0; i < trip.GetStopCount(); ++i)
        if (const TripStop* stop = trip.GetStop(i)) ExtendRectToPoint(m_box, stop->stop.Longitude, stop->stop.Latitude);
    if (m_box.left > m_box.right) std::swap(m_box.left, m_box.right);
    if (m_box.top > m_box.bottom) std::swap(m_box.top, m_box.bottom);
}

// Everything dropped here is working storage that Draw fills again, so freeing it between frames
// loses nothing.
void TripRoute::FreeCache() {
    m_runs.SetCapacity(0);
    m_world.SetCapacity(0);
    m_scratch.SetCapacity(0);
    m_screen.SetCapacity(0);
}

void TripRoute::Draw(RouteDrawer& drawer, MapContext* context, const RouteDrawParams& params) {
    m_drawnPoints = m_drawnRuns = 0;
    if (context == nullptr || params.zoomLevel < m_options.minZoomLevel) return;
    if (!Overlaps(m_box, context->WorldBounds())) return;
    // The route keeps only the trip's id and looks the trip up on every draw, so a trip that has
    // gone away is simply not drawn.
    CTrip* trip = drawer.FindTrip(m_tripId);
    if (trip == nullptr) return;
    // Level 3 gives class 2, level 7 class 1 and level 8 class 0. Points whose level is below the
    // class are left out, so 2 is the coarsest.
    const int32_t zoomClass = params.zoomLevel <= 3 ? 2 : params.zoomLevel <= 7 ? 1 : 0;
    const Rect clip = ClipRect(context->WorldBounds());
    const bool flow = params.flowTraffic && zoomClass <= 1;
    for (uint32_t p = 0; p < m_pieces.Count(); ++p) {
        RoutePiece* piece = m_pieces.GetAt(p);
        RouteLeg* leg = piece ? trip->GetLeg(piece->LegIndex()) : nullptr;
        if (leg == nullptr) continue;
        m_runs.SetCount(0);
        m_world.SetCount(0);
        m_scratch.SetCount(0);
        if (!piece->BuildRuns(drawer, *this, *leg, clip, zoomClass, params.threeD, flow)) continue;
        m_drawnPoints += m_world.Count();
        m_drawnRuns += m_runs.Count();
        const int32_t style = piece->List() == 1 ? params.penalStyle : params.routeStyle;
        DrawPass(drawer, context, 0, style, params);
        // Congestion goes over the finished base line: pass 1 lays down the outline and pass 2 a
        // narrower line in the congestion colour. Pieces of list 1 get the base pass alone.
        if (flow && piece->List() == 0) {
            DrawPass(drawer, context, 1, style, params);
            DrawPass(drawer, context, 2, style, params);
        }
    }
}

void TripRoute::DrawPass(RouteDrawer& drawer, MapContext* context, int32_t pass, int32_t styleIndex,
                         const RouteDrawParams& params) {
    // Flat drawing converts all the points of the piece at once. In 3D the projection is done per
    // ribbon piece in Draw3DRun, so the screen array is not used there.
    if (!params.threeD) {
        if (!m_screen.SetCount(m_world.Count())) return;
        if (m_view) m_view->WorldToScreen(m_world.Data(), m_screen.Data(), m_world.Count());
    }
    if (styleIndex < 1) return;
    context->SelectStyle(styleIndex, nullptr);
    const DrawStyle passStyle = context->Style();
    // The base pass draws opaque into the scratch surface and blends it once, so that the route's own
    // overlaps do not darken it; without a scratch surface it draws straight on the target.
    const bool scratch = pass == 0 && context->Target() != nullptr && context->PrepareScratchSurface(false) &&
                         context->ClearScratch();
    // The scratch surface is a mask: whatever is not its key colour is blended as the route. Antialiased
    // edges there would mix the route's colour with the key and come out as a pink fringe, so the pass
    // draws its mask without antialiasing, as the context's own translucent lines do.
    const int32_t antialias = context->Antialias();
    if (scratch) {
        context->PushTarget(context->Scratch());
        context->SetAntialias(0);
    }
    // The touched box belongs to one pass; a box left from the pass before would make the blend
    // cover too much.
    m_touchedAny = false;
    DrawStyle own{};
    own.lineKind = 1;
    // The base pass paints with a single opaque colour, the fill colour if there is one. The
    // style's own alpha is applied later, in BlendTouched.
    own.lineColour = own.fillColour = passStyle.fillColour ? passStyle.fillColour : passStyle.lineColour;
    own.fillKind = 1;
    own.alpha = 255;
    const int32_t T = drawer.ScalePixels(params.widthAdjPixel);
    int32_t widest = 0;
    for (uint32_t r = 0; r < m_runs.Count(); ++r) {
        const RouteRun& run = m_runs[r];
        // Added in 64 bits, so that a large start and count cannot wrap past the check.
        if (run.first < 0 || run.count < 2 || uint64_t(run.first) + uint64_t(run.count) > m_world.Count()) continue;
        const int32_t W = context->GetLayerWidth(run.roadClass, params.threeD ? RouteDrawer::kRibbonRow : params.detailLevel);
        // The scale adjustment counts in 64ths: a layer width of 8 with a scale of 16 gives 8 + 2
        // = 10.
        int32_t K = W + ((W * params.widthAdjScale) >> 6);
        if (K == 0) K = RouteDrawer::kDefaultClassWidth;
        if (K > widest) {
            widest = K;
            drawer.NoteLineWidth(K);
        }
        DrawStyle runStyle = passStyle;
        runStyle.lineWidth = PenWidth(K + T);
        if (pass > 0) {
            if (run.congestion == -1) continue;
            const char* name = pass == 1 ? RouteDrawer::kOutlineStyle : CongestionStyle(run.congestion);
            if (name == nullptr) continue;
            DrawStyle named{};
            // If the named style is not found, the run keeps the colours of the pass style.
            if (context->GetStyle(StyleIndexOf(m_view, name), &named)) {
                runStyle.lineColour = named.lineColour;
                runStyle.fillColour = named.fillColour;
            }
            // The outline shows because pass 2 is narrower by T / 2. With K = 6 and T = 4 the
            // width is raised to 8, so pass 1 draws 8 and pass 2 draws 6, leaving one pixel on
            // each side in the flat view.
            K = std::max(K, 2 * T);
            if (params.threeD) K /= 4;
            if (pass == 2) K -= T / 2;
            runStyle.alpha = 255;
            runStyle.lineWidth = PenWidth(K);
            context->SelectStyle(0, &runStyle);
        }
        if (pass == 0) {
            // In 3D the ribbon's polygon supplies the width and the pen draws only its edges; in
            // the flat view the pen is the whole line.
            own.lineWidth = params.threeD ? PenWidth(T) : runStyle.lineWidth;
            context->PushStyle(own);
        } else {
            context->PushStyle(runStyle);
        }
        if (params.threeD) {
            Draw3DRun(drawer, context, run, K, T);
        } else {
            Touch(m_screen.Data() + run.first, uint32_t(run.count), context->Style().lineWidth / 2);
            drawer.PaintPolyline(context, m_screen.Data() + run.first, uint32_t(run.count), pass);
        }
        context->PopStyle();
    }
    if (scratch) {
        // Undone in this order before blending: the target must be the real one again, and the
        // route style is reselected because BlendTouched reads its alpha from the context.
        context->SetAntialias(antialias);
        context->PopTarget();
        context->SelectStyle(styleIndex, nullptr);
        BlendTouched(context);
    }
}

void TripRoute::Touch(const GeoPoint* screen, uint32_t count, int32_t margin) {
    // Antialiased edges reach a pixel beyond the pen; one more for rounding.
    const int32_t m = std::max(margin, 0) + 2;
    for (uint32_t i = 0; i < count; ++i) {
        // Right and bottom are exclusive, hence the extra 1: x = 100 with margin 3 gives m = 5 and
        // covers 95 up to, but not including, 106.
        const Rect r = {screen[i].x - m, screen[i].y - m, screen[i].x + m + 1, screen[i].y + m + 1};
        if (!m_touchedAny) {
            m_touched = r;
            m_touchedAny = true;
            continue;
        }
        m_touched.left = std::min(m_touched.left, r.left);
        m_touched.top = std::min(m_touched.top, r.top);
        m_touched.right = std::max(m_touched.right, r.right);
        m_touched.bottom = std::max(m_touched.bottom, r.bottom);
    }
}

void TripRoute::BlendTouched(MapContext* context) {
    // The whole scratch surface blended costs a full-screen pass per route piece, however little of the
    // screen the route covers; outside the box the scratch holds only the key colour, which the blend
    // leaves out anyway.
    m_blended = {0, 0, 0, 0};
    Surface* target = context->Target();
    Surface* scratch = context->Scratch();
    if (!m_touchedAny || target == nullptr || scratch == nullptr) return;
    // Cut to both surfaces, since the box may reach off the screen and the two sizes need not
    // agree. If nothing is left, m_blended stays empty.
    const Rect box = {std::max(m_touched.left, 0), std::max(m_touched.top, 0),
                      std::min(m_touched.right, std::min(target->GetWidth(), scratch->GetWidth())),
                      std::min(m_touched.bottom, std::min(target->GetHeight(), scratch->GetHeight()))};
    if (box.left >= box.right || box.top >= box.bottom) return;
    const int32_t alpha = context->Style().alpha;
    const Point at{box.left, box.top};
    target->Blt(&at, scratch, &box, GraphicsContext::kScratchBlendFlags, &alpha);
    m_blended = box;
}

// Paints a run piece by piece as ground quads standing half the ribbon's width to each side of the
// line, with round joints where pieces meet. A piece that cannot be projected or falls outside the
// drawing area is skipped without ending the run.
void TripRoute::Draw3DRun(RouteDrawer& drawer, MapContext* context, const RouteRun& run, int32_t K, int32_t T) {
    if (m_view == nullptr) return;
    NetworkDrawer* network = drawer.Network();
    const int32_t halfWorld = std::max(1, K * RibbonRoadWidth(network) / 2);
    // The ribbon is road drawing: it ends where the network's roads end.
    RoadPainter& painter = network ? network->Painter() : RoadPainter::Default();
    const int32_t lonScale = std::max(1, m_view->YFactor1024());
    const Rect& visible = m_view->VisibleRect();
    const Rect area = network ? network->DrawingAreaSorted() : m_view->ScreenRect();
    const int32_t bottomEighth = m_view->ScreenRect().bottom / 8;
    const GeoPoint* p = m_world.Data() + run.first;
    auto inside = [&](GeoPoint q) {
        return q.x >= visible.left && q.x <= visible.right && q.y >= visible.top && q.y <= visible.bottom;
    };
    auto TouchJoint = [&](const Rect& box26) {
        const GeoPoint corners[2] = {{box26.left >> 6, box26.top >> 6}, {(box26.right >> 6) + 1, (box26.bottom >> 6) + 1}};
        Touch(corners, 2, T);
    };
    // The run's end gets its joint only when its last piece was drawn.
    bool drewLast = false;
    for (int32_t i = 0; i + 1 < run.count; ++i) {
        const GeoPoint a = p[i], b = p[i + 1];
        if (!inside(a) && !inside(b)) continue;
        GeoPoint pair[2] = {a, b}, normal[2];
        Map_PerpendicularOffsets(pair, 2, lonScale, normal);
        if (normal[0].x == -1 && normal[0].y == -1) continue;
        // The normal is scaled by 64, so dividing by kNormalLength leaves an offset of halfWorld:
        // a component of 64 with halfWorld 500 moves the corner by 500.
        const int64_t ox = int64_t(normal[0].x) * halfWorld / kNormalLength;
        const int64_t oy = int64_t(normal[0].y) * halfWorld / kNormalLength;
        // Corners run around the quad: 0 and 1 lie along one side, 2 and 3 back along the other.
        // The end edges are therefore 3 to 0 at a and 2 to 1 at b, which the width tests below
        // depend on.
        const GeoPoint quad[4] = {{int32_t(a.x + ox), int32_t(a.y + oy)},
                                  {int32_t(b.x + ox), int32_t(b.y + oy)},
                                  {int32_t(b.x - ox), int32_t(b.y - oy)},
                                  {int32_t(a.x - ox), int32_t(a.y - oy)}};
        GeoPoint screen[8];
        const uint32_t k = m_view->WorldToScreen3D(quad, screen, 4, true);
        // The projection may return a different number of corners than the four passed in; screen
        // has room for 8.
        if (k == 0 || k > 8) continue;
        Rect box = {screen[0].x, screen[0].y, screen[0].x, screen[0].y};
        for (uint32_t j = 1; j < k; ++j) GrowBox(box, screen[j].x, screen[j].y);
        if (!Overlaps(box, area)) continue;
        GeoPoint c[4];
        m_view->WorldToScreenSubpixel(quad, c, 4);
        auto edge = [](GeoPoint u, GeoPoint v) {
            const int64_t dx = int64_t(u.x) - v.x, dy = int64_t(u.y) - v.y;
            // Coordinates are in 64ths of a pixel, so an edge of L pixels gives (64 L) squared /
            // 64 = 64 L squared. The thresholds below are in that unit.
            return dx * dx / 64 + dy * dy / 64;
        };
        const int64_t e1 = edge(c[3], c[0]), e2 = edge(c[2], c[1]);
        auto pixel = [](GeoPoint u) { return GeoPoint{u.x >> 6, u.y >> 6}; };
        Touch(screen, k, T);
        // A value of 16 stands for half a pixel. When both ends are narrower than that, the two
        // sides would fall on each other, so one line along the middle is drawn instead.
        if (e1 < 16 && e2 < 16) {
            const GeoPoint line[2] = {pixel(GeoPoint{(c[0].x + c[3].x) / 2, (c[0].y + c[3].y) / 2}),
                                      pixel(GeoPoint{(c[1].x + c[2].x) / 2, (c[1].y + c[2].y) / 2})};
            Touch(line, 2, T);
            drawer.PaintPolyline(context, line, 2, 3);
        } else {
            const GeoPoint side1[2] = {pixel(c[0]), pixel(c[1])}, side2[2] = {pixel(c[2]), pixel(c[3])};
            drawer.PaintPolyline(context, side1, 2, 3);
            drawer.PaintPolyline(context, side2, 2, 3);
            // 64 T squared stands for an edge of T pixels, so 1024 for T = 4. If both ends are
            // narrower than the pen, the two side lines already cover the ribbon and the fill is
            // left out.
            if (!(e1 < 64 * int64_t(T) * T && e2 < 64 * int64_t(T) * T))
                painter.FillPolygon(context, screen, k);
        }
        // No joints in the top eighth of the screen: with a bottom of 800, a piece whose first
        // corner is at y = 100 or higher up gets none.
        if (screen[0].y > bottomEighth) {
            // The run's first point joins another run or ends the route: a joint whenever it shows.
            Rect jointBox;
            if (RibbonJoint::ScreenBox(*m_view, a, halfWorld, area, &jointBox) &&
                (i == 0 || RibbonJoint::ClosesGap(*m_view, p[i - 1], a, b, jointBox))) {
                TouchJoint(jointBox);
                painter.Joint(context, a, halfWorld, T);
            }
        }
        drewLast = i + 2 == run.count;
    }
    Rect jointBox;
    const GeoPoint last = p[run.count - 1];
    if (drewLast && RibbonJoint::ScreenBox(*m_view, last, halfWorld, area, &jointBox)) {
        TouchJoint(jointBox);
        painter.Joint(context, last, halfWorld, T);
    }
}

int32_t RibbonRoadWidth(const NetworkDrawer* network) {
    return network ? std::max(1, network->RibbonWidth() / 64) : 1;
}

// ---- RibbonJoint ----

namespace {

// Below this gap at the outer edge of a turn (pixels) the joint's oval adds nothing the eye can see.
constexpr double kVisibleGap = 0.5;

} // namespace

bool RibbonJoint::ScreenBox(const MapView& view, GeoPoint at, int32_t halfWidth, const Rect& area, Rect* box26) {
    // The four ground points MapContext::DrawItemAtWorld takes the oval's box from.
    const int64_t c = view.HeadingCos1024(), s = view.HeadingSin1024(), yf = view.YFactor1024();
    // Four points a quarter turn apart, turned with the heading; sine and cosine are scaled so
    // that 1024 is 1. With cosine 1024, sine 0, half width 100 and a factor of 512, the offsets
    // are 100 in longitude and 50 in latitude.
    const int64_t offsets[4][2] = {{c, -s}, {s, c}, {-c, s}, {-s, -c}};
    GeoPoint corners[4];
    for (int i = 0; i < 4; ++i) {
        const int64_t dx = offsets[i][0] * halfWidth / 1024;
        const int64_t dy = offsets[i][1] * halfWidth / 1024 * yf / 1024;
        corners[i] = {int32_t(std::clamp<int64_t>(at.x + dx, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(at.y + dy, INT32_MIN, INT32_MAX))};
    }
    GeoPoint depth[4];
    view.WorldToView3D(corners, depth, 4);
    // All four points must lie beyond the near plane before they are projected, because
    // perspective gives no usable position for a point at or behind it.
    const int64_t nearPlane = view.Get3DParams().nearPlane;
    for (const GeoPoint& d : depth)
        if (d.y <= nearPlane) return false;
    GeoPoint p[4];
    for (int i = 0; i < 4; ++i) view.WorldToScreenSubpixel(&corners[i], &p[i], 1);
    Rect box = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (const GeoPoint& q : p) GrowBox(box, q.x, q.y);
    // Taller than the whole area: so near the eye that the oval is no picture of the disc.
    const int64_t areaHeight26 = (int64_t(area.bottom) - area.top) * 64;
    if (int64_t(box.bottom) - box.top > areaHeight26) return false;
    const Rect pixels = {box.left >> 6, box.top >> 6, (box.right >> 6) + 1, (box.bottom >> 6) + 1};
    if (!Overlaps(pixels, area)) return false;
    *box26 = box;
    return true;
}

// Decides whether the turn at a point opens a gap wide enough to need a joint. A radius of 10
// pixels and a turn of 0.03 give 0.3 and no joint; a turn of 0.1 gives 1.0 and a joint.
bool RibbonJoint::ClosesGap(const MapView& view, GeoPoint before, GeoPoint at, GeoPoint after, const Rect& box26) {
    // On the ground: longitudes shortened by the latitude's cosine.
    const double yf = std::max(1, view.YFactor1024()) / 1024.0;
    const double ux = (double(at.x) - before.x) * yf, uy = double(at.y) - before.y;
    const double vx = (double(after.x) - at.x) * yf, vy = double(after.y) - at.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    // A piece without length has no direction to measure, so the joint is drawn.
    if (lu == 0 || lv == 0) return true;
    const double dot = (ux * vx + uy * vy) / (lu * lv);
    // Turns of a right angle or more need no measuring. They also have to leave here, because the
    // arcsine below cannot tell an angle from its supplement.
    if (dot <= 0) return true;
    // Rounding can push the quotient slightly above 1, where asin would return NaN.
    const double angle = std::asin(std::min(1.0, std::fabs(ux * vy - uy * vx) / (lu * lv)));
    // The wedge the two pieces leave open is about the joint's radius times the turn wide; the box's
    // larger half is the most that radius can be on the screen.
    const double radius = std::max(int64_t(box26.right) - box26.left, int64_t(box26.bottom) - box26.top) / 128.0;
    return radius * angle >= kVisibleGap;
}

// ---- RouteDrawer ----

RouteDrawer::RouteDrawer() {
    ConfigStore* store = GetConfigStore();
    m_widthAdjScale = store ? store->GetInt("GPS", "RouteWidthAdjScale") : 0;
    m_widthAdjPixel = store ? store->GetInt("GPS", "RouteWidthAdjPixel") : 4;
}

RouteDrawer::~RouteDrawer() {
    HeapDelete(m_travelTable);
}

void RouteDrawer::LockFrame(bool lock) {
    if (MapView* view = GetView()) view->LockFrame(lock);
}

int32_t RouteDrawer::IndexOf(int32_t tripId) const {
    for (uint32_t i = 0; i < m_routes.Count(); ++i)
        if (const TripRoute* r = m_routes.GetAt(i); r && r->TripId() == tripId) return int32_t(i);
    return -1;
}

TripRoute* RouteDrawer::FindRoute(int32_t tripId) const {
    const int32_t i = IndexOf(tripId);
    return i < 0 ? nullptr : m_routes.GetAt(uint32_t(i));
}

CTrip* RouteDrawer::FindTrip(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    return trips ? trips->GetTrip(tripId) : nullptr;
}

int32_t RouteDrawer::SegmentCongestion(const RouteSegment& segment) {
    // One grid's table is kept between calls, so neighbouring segments of the same grid do not
    // open it again. After a failed open the table stays null, and the next segment tries once
    // more.
    if (segment.gridId != m_travelGrid || m_travelTable == nullptr) {
        HeapDelete(m_travelTable);
        m_travelTable = nullptr;
        m_travelGrid = segment.gridId;
        GridRef grid;
        if (grid.Open(segment.gridId) == 0) return TravelTimeRecord::kNoData;
        m_travelTable = HeapNew<TravelTable>(grid);
        if (m_travelTable == nullptr) return TravelTimeRecord::kNoData;
    }
    if (!m_travelTable->view.IsBound()) return TravelTimeRecord::kNoData;
    return TravelTimeRecord::GetCongestion(m_travelTable->view.GetItem(segment.link), segment.forward != 0);
}

int32_t RouteDrawer::FlowTrafficEnabled() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("FlowTraffic", "FlowTrafficEnabled") : 0;
}

int32_t RouteDrawer::ScalePixels(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

void RouteDrawer::PaintPolyline(MapContext* context, const GeoPoint* screen, uint32_t count, int32_t /*pass*/) {
    (m_network ? m_network->Painter() : RoadPainter::Default()).Polyline(context, screen, count);
}

void RouteDrawer::Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out) {
    SplineSmoother* smoother = m_smoothing ? GetSplineSmoother() : nullptr;
    if (smoother) {
        smoother->Smooth(in, out);
        return;
    }
    // Without smoothing the points go through unchanged. Either way they are appended, which
    // BuildRuns needs because earlier runs are already in the array.
    out.Append(in.Data(), in.Count());
}

void RouteDrawer::FindDrawers() {
    MapView* view = GetView();
    MapDrawer* root = view ? view->RootDrawer() : nullptr;
    if (root == nullptr) return;
    m_stops = dynamic_cast<StopDrawer*>(root->FindChild(StopDrawer::kName));
    m_network = dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName));
}

void RouteDrawer::HandStops(const CTrip* trip, const TripRoute& route) {
    if (m_stops) m_stops->SetTripStops(trip, route.Options().showStops != 0);
}

int RouteDrawer::AddTripRoute(int32_t tripId, const TripRouteOptions* options) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr) return kMapErrorNoTrip;
    LockFrame(true);
    // Adding a trip that is already shown replaces its route. The old one is gone before the new
    // one is built, so a failure below leaves the trip without a route.
    if (const int32_t old = IndexOf(tripId); old >= 0) m_routes.RemoveAt(uint32_t(old));
    TripRoute* route = HeapNew<TripRoute>(tripId, options ? *options : TripRouteOptions{}, GetView());
    int result = route ? route->Rebuild(trip) : kMapErrorNoMemory;
    if (result == 0) {
        if (m_stops == nullptr || m_network == nullptr) FindDrawers();
        HandStops(trip, *route);
        route->ExtendByStops(*trip);
        // The route passes to the list only when Append succeeds; on any earlier or failed step it
        // is deleted below, still under the lock.
        if (m_routes.Append(route) == CPtrArray::kFailed) result = kMapErrorNoMemory;
    }
    if (result != 0 && route) HeapDelete(route);
    LockFrame(false);
    return result;
}

int RouteDrawer::UpdateTripRoute(int32_t tripId, const TripRouteOptions* options) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr) return kMapErrorNoTrip;
    LockFrame(true);
    TripRoute* route = FindRoute(tripId);
    int result = kMapErrorNoTrip;
    if (route) {
        // Null options keep the current ones and only rebuild the geometry.
        if (options) route->Options() = *options;
        result = route->Rebuild(trip);
        if (result == 0 && m_stops) {
            HandStops(trip, *route);
            route->ExtendByStops(*trip);
        }
    }
    LockFrame(false);
    return result;
}

int RouteDrawer::GetTripRouteStyle(int32_t tripId, TripRouteOptions* options, DrawStyle* style) {
    if (FindTrip(tripId) == nullptr) return kMapErrorNoTrip;
    TripRoute* route = FindRoute(tripId);
    // Two different errors: the trip does not exist, or it exists but has no route on this map.
    if (route == nullptr) return kMapErrorNotHeld;
    if (options) *options = route->Options();
    if (style) {
        // The context is the drawing thread's between frames only.
        LockFrame(true);
        MapView* view = GetView();
        MapContext* context = view ? view->GetContext() : nullptr;
        if (context) {
            *style = context->Style();
            view->ReleaseContext(context);
        }
        LockFrame(false);
    }
    return 0;
}

int RouteDrawer::GetTripRouteBounds(int32_t tripId, Rect* out) {
    const TripRoute* route = FindRoute(tripId);
    if (route == nullptr) return kMapErrorNoTrip;
    if (out == nullptr) return kMapErrorMissingArgument;
    *out = route->Box();
    return 0;
}

// Steps through the routes by trip id: 0 asks for the first, and 0 comes back after the last. With
// trips 5 and 9 the calls give 5, 9, 0. An id that is not listed is reset to 0 and reported.
int RouteDrawer::GetNextTripRoute(int32_t* tripId) {
    if (tripId == nullptr) return kMapErrorMissingArgument;
    if (*tripId == 0) {
        *tripId = m_routes.Count() ? m_routes.GetAt(0)->TripId() : 0;
        return 0;
    }
    const int32_t at = IndexOf(*tripId);
    if (at < 0) {
        *tripId = 0;
        return kMapErrorNoTrip;
    }
    const uint32_t next = uint32_t(at) + 1;
    *tripId = next < m_routes.Count() ? m_routes.GetAt(next)->TripId() : 0;
    return 0;
}

int RouteDrawer::RemoveTripRoute(int32_t tripId) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr) return kMapErrorNoTrip;
    LockFrame(true);
    const int32_t at = IndexOf(tripId);
    int result = kMapErrorNoTrip;
    if (at >= 0) {
        // The flags of the removed trip's stops stay, as for a trip shown without its route.
        if (m_stops) m_stops->SetTripStops(trip, TripRouteOptions{}.showStops != 0);
        m_routes.RemoveAt(uint32_t(at));
        result = 0;
    }
    LockFrame(false);
    return result;
}

void RouteDrawer::FreeCaches() {
    // The arrays and the travel table are in use while a frame is drawn, so they are freed only
    // with the frame locked.
    LockFrame(true);
    for (uint32_t i = 0; i < m_routes.Count(); ++i)
        if (TripRoute* r = m_routes.GetAt(i)) r->FreeCache();
    HeapDelete(m_travelTable);
    m_travelTable = nullptr;
    m_travelGrid = 0xFFFFFFFF;
    LockFrame(false);
    MapDrawer::FreeCaches();
}

void RouteDrawer::LoadStyles() {
    m_routeStyle = StyleIndexOf(GetView(), kRouteStyle);
    m_penalStyle = StyleIndexOf(GetView(), kPenalStyle);
}

int RouteDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    if (context == nullptr || view == nullptr || (view->DrawFlags() & kFeatureBit) == 0) return 0;
    if (m_network == nullptr) FindDrawers();
    RouteDrawParams params;
    params.routeStyle = m_routeStyle;
    params.penalStyle = m_penalStyle;
    // The offset shifts which thinning and minimum zoom apply, while the layer widths follow the
    // plain zoom level passed as detailLevel.
    params.zoomLevel = std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, MapView::kStreetZoomLevel);
    params.detailLevel = view->ZoomLevel();
    params.threeD = m_network != nullptr && m_network->Ribbons3D();
    params.widthAdjScale = m_widthAdjScale;
    params.widthAdjPixel = m_widthAdjPixel;
    // Read again on each draw, so a changed setting shows with the next frame.
    params.flowTraffic = FlowTrafficEnabled() != 0;
    for (uint32_t i = 0; i < m_routes.Count(); ++i) {
        TripRoute* route = m_routes.GetAt(i);
        if (route == nullptr) continue;
        CTrip* trip = FindTrip(route->TripId());
        if (trip && trip->GetOption(TripOption::kVehicleType) == kStraightLineVehicle) continue;
        route->Draw(*this, context, params);
    }
    return 0;
}

// ---- by map id ----

namespace {

RouteDrawer* FindRouteDrawer(MapModule& module, int32_t mapId) {
    MapDrawer* drawer = nullptr;
    if (MapControl_GetDrawer(module, mapId, RouteDrawer::kName, &drawer) != 0) return nullptr;
    return dynamic_cast<RouteDrawer*>(drawer);
}

} // namespace

int MapControl_AddTripRoute(MapModule& module, int32_t mapId, int32_t tripId, const TripRouteOptions* options) {
    RouteDrawer* drawer = FindRouteDrawer(module, mapId);
    // A map without a route drawer returns 0 here, the same as a route that was added.
    return drawer ? drawer->AddTripRoute(tripId, options) : 0;
}

int MapControl_RemoveTripRoute(MapModule& module, int32_t mapId, int32_t tripId) {
    RouteDrawer* drawer = FindRouteDrawer(module, mapId);
    return drawer ? drawer->RemoveTripRoute(tripId) : 0;
}

int MapControl_ShowDrawer(MapModule& module, int32_t mapId, const char* name, bool visible) {
    MapDrawer* drawer = nullptr;
    const int found = MapControl_GetDrawer(module, mapId, name, &drawer);
    if (found == 0 && drawer) {
        drawer->SetVisible(visible);
        // The parent is told after the visibility has changed. Unlike the route functions above,
        // this one returns the lookup's own error code.
        drawer->NotifyParent(0, 0);
    }
    return found;
}

int Map_AddTripRoute(int32_t mapId, int32_t tripId, const TripRouteOptions* options) {
    return MapControl_AddTripRoute(MapModule::Instance(), mapId, tripId, options);
}

int Map_RemoveTripRoute(int32_t mapId, int32_t tripId) {
    return MapControl_RemoveTripRoute(MapModule::Instance(), mapId, tripId);
}

int Map_ShowDrawer(int32_t mapId, const char* name, bool visible) {
    return MapControl_ShowDrawer(MapModule::Instance(), mapId, name, visible);
}
