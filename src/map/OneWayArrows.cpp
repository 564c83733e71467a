// The overlays the road network drawer puts over the roads of every cached grid after its passes:
// a small arrow on the middle segment of each one-way link, and at the closest scales a no-turn sign
// (a circle, the forbidden turn as a bent arrow and a slash) a quarter of the way along the from-link
// of each forbidden turn. Screen geometry is 1/64 pixel unless said otherwise; sizes are display-scaled.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/LinkAngleRecord.h"
#include "grid/TurnDataRecord.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "trip/route/TurnCodes.h"

namespace {

// One pixel in 26.6 fixed point; lengths in pixels are multiplied by it before they go to Line26
// or Ellipse.
constexpr int32_t kFixedOne = 64;
constexpr int32_t kArrowLengthPx = 15;
constexpr int32_t kArrowHeadPx = 5;
constexpr int32_t kSignRadiusPx = 8;
constexpr int32_t kSignArrowPx = 6;
constexpr int32_t kSignBoxHalf = 5; // pixels: the label-grid box a sign takes
constexpr int32_t kSignDetail = 10;
constexpr int32_t kSignZoom = 12;
constexpr int32_t kInterstateClass = 1;
constexpr int32_t kDegreesPerUnit = 2; // Link Angle headings
// In units of two degrees, 90 units are 180 degrees, so adding them reverses a heading.
constexpr int32_t kQuarterTurnUnits = 90;

// The fallback counts only when there is no store; with one, the answer is whatever GetInt gives
// for the key.
int32_t Setting(const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("User Settings", key) : fallback;
}

int32_t Scaled(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

// |dx| along an axis, else a + b^2 / (2a) with a the larger magnitude: 64 bits, since links reaching
// far off the screen give 26.6 differences whose squares do not fit 32.
int64_t ApproxLength(int64_t dx, int64_t dy) {
    // The two axis cases also keep the division below from meeting a zero: when both differences
    // are 0 the result is 0, which callers test before dividing by it. For 300 and 400 the result
    // is 400 + 90000 / 800 = 512 against an exact 500; the estimate is at its worst on a diagonal,
    // about 6 percent too long.
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    if (dy == 0) return dx;
    if (dx == 0) return dy;
    const int64_t a = std::max(dx, dy), b = std::min(dx, dy);
    return a + b * b / (2 * a);
}

// Narrows by saturating: a coordinate out of range sticks to the limit instead of wrapping to the
// other side of the screen.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

GeoPoint ProjectPoint(const MapView& view, GeoPoint world) {
    GeoPoint out{0, 0};
    if (MapContext_Draws3D(&view)) {
        view.WorldToScreen3D(&world, &out, 1, false);
    } else {
        view.WorldToScreen2D(&world, &out, 1);
    }
    return out;
}

// Together with RightTurn this decides which way a sign's arrow bends. A code in neither set has
// no side, and DrawTurnRestrictions skips it.
bool LeftTurn(int32_t code) {
    return code == kTurnKeepLeft || code == kTurnLeft || code == kTurnSharpLeft;
}

bool RightTurn(int32_t code) {
    return code == kTurnKeepRight || code == kTurnRight || code == kTurnSharpRight;
}

} // namespace

// Returns the number of links that got an arrow. It reads the screen points already stored for the
// grid's links, so those must be up to date before the call.
uint32_t LinkCacheGrid::DrawOneWayArrows(MapContext* context) {
    if (drawer == nullptr || view == nullptr || (view->DrawFlags() & NetworkDrawer::kOneWayFeature) == 0)
        return 0;
    if (drawer->AdjustedDetail() < Setting("DrawOneWayDetail", 10)) return 0;
    RoadPainter& painter = drawer->Painter();
    painter.Select(context, drawer->OneWayStyle());
    const bool skipInterstate = Setting("SkipOneWayOnInterstate", 1) != 0;
    const bool large = (drawer->Options() & 1) == 0;
    // The class order is followed only when it has one entry per link; otherwise the links are
    // taken in storage order.
    const bool ordered = classOrder.Count() == links.Count();
    uint32_t drawn = 0;
    for (uint32_t k = 0; k < links.Count(); ++k) {
        const uint32_t l = ordered ? uint32_t(classOrder[k]) : k;
        // A negative entry in the order becomes a huge unsigned number and is dropped here too.
        if (l >= links.Count()) continue;
        const CachedLink& link = links[l];
        // The two flags make a number from 0 to 3: 1 draws the arrow along the link's point order,
        // 2 against it, 0 both ways, and 3 draws none.
        const int32_t d = ((link.flags & CachedLinkFlag::kBase08) ? 1 : 0) +
                          ((link.flags & CachedLinkFlag::kBase10) ? 2 : 0);
        if (!link.visible || d == 3 || (skipInterstate && link.roadClass == kInterstateClass)) continue;
        const uint32_t n = link.screenCount;
        // The sign is tested before the cast, and the sum is made in 64 bits so that it cannot
        // wrap past the count.
        if (n < 2 || link.firstScreen < 0 || uint64_t(link.firstScreen) + n > screenPoints.Count()) continue;
        // Start of the middle segment: 2 points give 0, 4 points give 1 (the second of three
        // segments), and 5 points also give 1.
        const uint32_t at = uint32_t(link.firstScreen) + (n - 2) / 2;
        if (drawer->DrawOneWayArrow(context, screenPoints[at], screenPoints[at + 1], large, d) == 0) ++drawn;
    }
    return drawn;
}

// Centres a shaft of fixed length on the segment's midpoint. Returns 0 when drawn and -1 when the
// segment is shorter than the shaft, which the caller leaves out of its count.
int NetworkDrawer::DrawOneWayArrow(MapContext* context, GeoPoint p0, GeoPoint p1, bool large, int32_t d) {
    const int64_t x0 = int64_t(p0.x) * kFixedOne, y0 = int64_t(p0.y) * kFixedOne;
    const int64_t x1 = int64_t(p1.x) * kFixedOne, y1 = int64_t(p1.y) * kFixedOne;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t L = ApproxLength(dx, dy);
    const int64_t a = int64_t(Scaled(kArrowLengthPx)) * kFixedOne;
    // Unscaled, the head is 5 * 64 = 320 units, or 5 * 96 = 480 when large.
    const int32_t h = Scaled(kArrowHeadPx) * (large ? kFixedOne * 3 / 2 : kFixedOne);
    if (L < a || L == 0) return -1;
    const int64_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    // Half the shaft on each side of the midpoint. For a horizontal segment of 6400 units and an
    // unscaled shaft of 15 * 64 = 960, ux is 6400 * 960 / 12800 = 480, so the ends lie 960 apart.
    const int64_t ux = dx * a / (2 * L), uy = dy * a / (2 * L);
    const GeoPoint forward[2] = {{Clamp32(mx - ux), Clamp32(my - uy)}, {Clamp32(mx + ux), Clamp32(my + uy)}};
    const GeoPoint backward[2] = {forward[1], forward[0]};
    if (d == 0 || d == 1) DrawArrow(context, forward, h);
    if (d == 0 || d == 2) DrawArrow(context, backward, h);
    return 0;
}

// Uses whichever style the painter has selected. shaft[1] is the tip; both points are in 1/64
// pixel.
void NetworkDrawer::DrawArrow(MapContext* context, const GeoPoint shaft[2], int32_t headSize) {
    m_painter->Line26(context, shaft, 2);
    const int64_t dx = int64_t(shaft[1].x) - shaft[0].x, dy = int64_t(shaft[1].y) - shaft[0].y;
    const int64_t L = ApproxLength(dx, dy);
    // The shaft is already drawn at this point; without a length it has no direction for a head.
    if (L == 0) return;
    const int64_t hx = dx * headSize / L, hy = dy * headSize / L;
    const int64_t ex = shaft[1].x, ey = shaft[1].y;
    // The wings lie one head size back from the tip and half a head size to either side. For a
    // shaft pointing right and a head of 320, they are at (ex - 320, ey + 160) and (ex - 320, ey -
    // 160).
    const GeoPoint head[3] = {{Clamp32(ex - hy / 2 - hx), Clamp32(ey + hx / 2 - hy)},
                              shaft[1],
                              {Clamp32(ex + hy / 2 - hx), Clamp32(ey - hx / 2 - hy)}};
    m_painter->Line26(context, head, 3);
}

// Takes each turn record of the grid, finds the junction its two links share, works out the side
// of the turn from the stored headings and places a sign if its spot is free. A record that fails
// a check is skipped and the rest go on.
void NetworkDrawer::DrawTurnRestrictions(MapContext* context, LinkCacheGrid& grid) {
    MapView* view = GetView();
    if (view == nullptr || m_cache == nullptr) return;
    // Both tests must pass: the plain zoom level against 10 and the level with its offset against
    // 12.
    if (view->ZoomLevel() < kSignDetail || view->ZoomLevel() + view->ZoomOffset() < kSignZoom) return;
    const GridRef tables = m_cache->OpenGridTables(grid.gridId);
    const GridTableViewOf<TurnDataRecord> turns(tables);
    if (!turns.IsBound()) return;
    const GridTableViewOf<LinkAngleRecord> angles(tables);
    for (uint32_t r = 0; r < turns.RecordCount(); ++r) {
        const TurnDataRecord turn = turns.Get(int32_t(r));
        // Indexes come from the map data: each is checked against the links of its own grid.
        if (turn.fromLink >= grid.links.Count()) continue;
        const CachedLink& from = grid.links[turn.fromLink];
        if (!from.visible) continue;
        // The to-link may lie in another grid. That grid has to be in the cache already; otherwise
        // the turn gets no sign.
        LinkCacheGrid* toGrid = turn.toGrid == grid.gridId ? &grid : m_cache->FindEntry(turn.toGrid);
        if (toGrid == nullptr || turn.ToLink() >= toGrid->links.Count()) continue;
        const CachedLink& to = toGrid->links[turn.ToLink()];
        if (from.shapeCount < 2 || to.shapeCount < 2 || from.firstShape < 0 || to.firstShape < 0 ||
            uint64_t(from.firstShape) + from.shapeCount > grid.points.Count() ||
            uint64_t(to.firstShape) + to.shapeCount > toGrid->points.Count())
            continue;
        const GeoPoint* fp = grid.points.Data() + from.firstShape;
        const GeoPoint* tp = toGrid->points.Data() + to.firstShape;
        const GeoPoint fromFirst = fp[0], fromLast = fp[from.shapeCount - 1];
        const GeoPoint toFirst = tp[0], toLast = tp[to.shapeCount - 1];
        auto same = [](GeoPoint a, GeoPoint b) { return a.x == b.x && a.y == b.y; };
        // The junction is the from-link's first point if either end of the to-link coincides with
        // it, and its last point in all other cases.
        const bool atFirst = same(fromFirst, toFirst) || same(fromFirst, toLast);
        const GeoPoint J = atFirst ? fromFirst : fromLast;
        const GeoPoint F = atFirst ? fromLast : fromFirst;
        // The shape point next to the junction gives the direction in which the link reaches it; a
        // link of two points has only its far end.
        const GeoPoint N = from.shapeCount < 3 ? F : atFirst ? fp[1] : fp[from.shapeCount - 2];
        // Two halvings put the sign a quarter of the way from the junction to the neighbouring
        // shape point: for J.x = 1000 and N.x = 2000 the midpoint is 1500 and S.x is 1250.
        const GeoPoint S = {int32_t((int64_t(J.x) + (int64_t(N.x) + J.x) / 2) / 2),
                            int32_t((int64_t(J.y) + (int64_t(J.y) + N.y) / 2) / 2)};
        const GridTableViewOf<LinkAngleRecord> toAngles =
            toGrid == &grid ? angles
                            : GridTableViewOf<LinkAngleRecord>(m_cache->OpenGridTables(toGrid->gridId));
        const LinkAngleRecord fromAngle = angles.Get(turn.fromLink);
        const LinkAngleRecord toAngle = toAngles.Get(int32_t(turn.ToLink()));
        const bool fromEndsAtTo = same(fromLast, toFirst) || same(fromLast, toLast);
        // Heading in degrees on arrival at the junction. A link that runs away from it is
        // travelled backwards, so its first heading is reversed: 100 units give (100 + 90) * 2 =
        // 380, which is 20 after the remainder.
        const int32_t arrival = fromEndsAtTo
                                    ? fromAngle.toHeading * kDegreesPerUnit
                                    : ((fromAngle.fromHeading + kQuarterTurnUnits) * kDegreesPerUnit) % 360;
        // Heading on leaving the junction: the first heading when the to-link starts there,
        // otherwise the last one reversed.
        const int32_t departure = same(toFirst, J)
                                      ? toAngle.fromHeading * kDegreesPerUnit
                                      : ((toAngle.toHeading + kQuarterTurnUnits) * kDegreesPerUnit) % 360;
        const int32_t code = ClassifyTurnAngle(arrival, departure, 0, 0) & kTurnDirectionMask;
        if (!LeftTurn(code) && !RightTurn(code)) continue;
        const GeoPoint P = ProjectPoint(*view, S);
        // A successful call also claims the box, so a later sign whose box would collide with this
        // one is skipped.
        if (!view->LabelOccupancy().TryMarkRect(P.x - kSignBoxHalf, P.y - kSignBoxHalf, P.x + kSignBoxHalf,
                                                P.y + kSignBoxHalf, false))
            continue;
        if (DrawTurnSign(context, J, N, P, code) > 0) ++m_turnSigns;
    }
}

// Returns 1 when drawn and -1 without a view or when junction and neighbour project to the same
// pixel. The arrow follows the road as it lies on the screen, hence both points are projected
// again here.
int NetworkDrawer::DrawTurnSign(MapContext* context, GeoPoint junction, GeoPoint neighbour, GeoPoint at,
                                int32_t code) {
    MapView* view = GetView();
    if (view == nullptr) return -1;
    const GeoPoint j = ProjectPoint(*view, junction), n = ProjectPoint(*view, neighbour);
    const int64_t dx = int64_t(j.x) - n.x, dy = int64_t(j.y) - n.y;
    const int64_t L = ApproxLength(dx, dy);
    if (L == 0) return -1;
    const int64_t r = int64_t(Scaled(kSignRadiusPx)) * kFixedOne, g = Scaled(kSignArrowPx);
    const int64_t px = int64_t(at.x) * kFixedOne, py = int64_t(at.y) * kFixedOne;
    m_painter->Select(context, m_turnCircleStyle);
    m_painter->Ellipse(context, Rect{Clamp32(px - r), Clamp32(py - r), Clamp32(px + r), Clamp32(py + r)});
    m_painter->Select(context, m_turnArrowStyle);
    // Full arrow length: unscaled 6 * 64 * 6 / 5 = 460 units. a is that length in the direction of
    // travel, v half of it.
    const int64_t s = g * kFixedOne * 6 / 5;
    const int64_t ax = dx * s / L, ay = dy * s / L, vx = ax / 2, vy = ay / 2;
    int64_t bx = 0, by = 0, ex = 0, ey = 0;
    if (LeftTurn(code)) {
        // The corner sits half a length to the side opposite the turn, so the bent arrow is
        // centred in the circle. Travelling up the screen with s = 460, a left turn starts at (px
        // + 230, py + 230), bends at (px + 230, py) and ends at (px - 230, py).
        bx = px - vy;
        by = py + vx;
        ex = bx + ay;
        ey = by - ax;
    } else {
        bx = px + vy;
        by = py - vx;
        ex = bx - ay;
        ey = by + ax;
    }
    const GeoPoint bent[3] = {
        {Clamp32(bx - vx), Clamp32(by - vy)}, {Clamp32(bx), Clamp32(by)}, {Clamp32(ex), Clamp32(ey)}};
    m_painter->Line26(context, bent, 3);
    // The wings start a third of the way back along the bent leg and spread along the direction of
    // travel, which is at right angles to that leg.
    const int64_t hx = ex - (ex - bx) / 3, hy = ey - (ey - by) / 3;
    const GeoPoint head[3] = {
        {Clamp32(hx + ax / 3), Clamp32(hy + ay / 3)}, bent[2], {Clamp32(hx - ax / 3), Clamp32(hy - ay / 3)}};
    m_painter->Line26(context, head, 3);
    // The slash is drawn last, in the circle's style, so that it crosses over the arrow.
    m_painter->Select(context, m_turnCircleStyle);
    const int64_t q = g * kFixedOne * 5 / 7;
    const GeoPoint slash[2] = {{Clamp32(px - q), Clamp32(py - q)}, {Clamp32(px + q), Clamp32(py + q)}};
    m_painter->Line26(context, slash, 2);
    return 1;
}
