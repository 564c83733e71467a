/*
 * Draws turn arrows on the map along the route of one trip. Callers choose the trip and add
 * maneuver indices; the settings come from the config store and the styles from LoadStyles.
 * PrepareDraw must run before Draw, as it finds the route drawer and the inner colour that drawing
 * needs. For each arrow Draw gathers the road before and after the turn through CollectManeuver,
 * which smooths and cuts it to length, and hands the points to Draw2D or Draw3D. The functions at
 * the end reach the drawer by map id.
 */
#include "map/ArrowDrawer.h"

#include <algorithm>
#include <cmath>

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rounding.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "link/SplineSmoother.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/RouteDrawer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// Segment normals are taken to be 64 long and are scaled up to 1024, so that an offset is normal *
// width >> 10.
constexpr int32_t kNormalLength = 64;
constexpr int32_t kUnit = 1024;

// The pen width is stored in eight signed bits, hence the limit of 127. The lower limit keeps a
// line visible where a subtraction, as for the inner line in Draw2D, gives 0 or less.
int8_t PenWidth(int32_t width) {
    return int8_t(std::clamp(width, 1, 127));
}

// Both points beyond one edge of the rectangle.
bool TriviallyOutside(RoutePoint a, RoutePoint b, const Rect& r) {
    // The test errs towards drawing: a segment with one end left of the rectangle and the other
    // above it is not rejected, even if it passes the corner outside.
    return (a.x < r.left && b.x < r.left) || (a.x > r.right && b.x > r.right) || (a.y < r.top && b.y < r.top) ||
           (a.y > r.bottom && b.y > r.bottom);
}

// A t of 0 gives from and 1 gives to. The differences are taken in double, so points far apart do
// not overflow 32 bits.
GeoPoint Toward(GeoPoint from, GeoPoint to, double t) {
    return GeoPoint{RoundToInt(from.x + (double(to.x) - from.x) * t), RoundToInt(from.y + (double(to.y) - from.y) * t)};
}

void Reverse(CDynArray<GeoPoint>& points) {
    if (points.Count() > 1) std::reverse(points.Data(), points.Data() + points.Count());
}

} // namespace

// Without a config store the members keep their initial values. The head scales replace theirs
// only when positive, while the width adjustment is taken as it is, 0 meaning no extra width.
ArrowDrawer::ArrowDrawer() {
    if (ConfigStore* store = GetConfigStore()) {
        m_widthAdjScale = store->GetInt("GPS", "ArrowWidthAdjScale");
        const int32_t metres = store->GetInt("User Settings", "ArrowLength");
        // The setting is in metres but m_arrowLength is in kilometres, the unit GeoOffset is asked
        // for: 50 becomes 0.05.
        m_arrowLength = (metres > 0 ? metres : kDefaultLengthMetres) * 0.001;
        const int32_t headWidth = store->GetInt("GPS", "ArrowheadWidthScale");
        const int32_t headHeight = store->GetInt("GPS", "ArrowheadHeightScale");
        if (headWidth > 0) m_headWidthScale = headWidth;
        if (headHeight > 0) m_headHeightScale = headHeight;
        m_outlinePixels = store->GetInt("GPS", "ArrowWidthAdjPixel");
    }
}

ArrowDrawer::~ArrowDrawer() = default;

// Calls come in pairs and may nest: SetTrip holds the lock while ClearArrows takes it again.
// Without a view there is nothing to lock.
void ArrowDrawer::LockFrame(bool lock) {
    if (MapView* view = GetView()) view->LockFrame(lock);
}

// Keeps one entry for each maneuver. The flag is only ever added: adding 5 without it and then
// with it leaves one entry with the flag set, and a later call without it does not clear it.
void ArrowDrawer::AddManeuver(int32_t maneuver, bool continueFlag) {
    LockFrame(true);
    bool found = false;
    for (uint32_t i = 0; i < m_arrows.Count(); ++i)
        if (m_arrows[i].maneuver == maneuver) {
            m_arrows.Data()[i].continueFlag |= continueFlag ? 1 : 0;
            found = true;
        }
    if (!found) m_arrows.Append(ArrowEntry{maneuver, uint8_t(continueFlag ? 1 : 0)});
    LockFrame(false);
}

void ArrowDrawer::ClearArrows() {
    LockFrame(true);
    // The count goes to 0 before the capacity does, so that the list is empty when its storage is
    // given up.
    m_arrows.SetCount(0);
    m_arrows.SetCapacity(0);
    LockFrame(false);
}

void ArrowDrawer::SetTrip(int32_t tripId) {
    // Setting the same trip again keeps its arrows. For a new trip they must go, since the entries
    // are maneuver indices that mean nothing in another trip's list.
    if (tripId == m_tripId) return;
    LockFrame(true);
    ClearArrows();
    m_tripId = tripId;
    LockFrame(false);
}

// The arrows are not a cache that can be rebuilt here: after this call they have to be added
// again.
void ArrowDrawer::FreeCaches() {
    ClearArrows();
    MapDrawer::FreeCaches();
}

void ArrowDrawer::LoadStyles() {
    // -1 marks the colour as not read; the next PrepareDraw with a context looks it up from the
    // new style.
    m_innerColour = -1;
    m_outerStyle = StyleIndexOf(GetView(), kOuterStyle);
    m_innerStyle = StyleIndexOf(GetView(), kInnerStyle);
}

CTrip* ArrowDrawer::FindTrip(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    return trips ? trips->GetTrip(tripId) : nullptr;
}

// Null when the trip has no directions, which Draw takes as nothing to draw.
ManeuverList* ArrowDrawer::Maneuvers(CTrip& trip) {
    TripDirections* directions = trip.Directions();
    return directions ? &directions->Maneuvers() : nullptr;
}

int32_t ArrowDrawer::ScalePixels(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

bool ArrowDrawer::StretchedDisplay() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && manager->GetDisplayInfo(false).stretch != 0;
}

// Both branches append to out and leave what is already there, so a caller that wants only the new
// points passes an empty array.
void ArrowDrawer::Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out) {
    SplineSmoother* smoother = m_smoothing ? GetSplineSmoother() : nullptr;
    if (smoother) {
        smoother->Smooth(in, out);
        return;
    }
    out.Append(in.Data(), in.Count());
}

int ArrowDrawer::PrepareDraw(MapContext* context) {
    MapView* view = GetView();
    // The route drawer is looked up until it is found and then kept. Draw does nothing while it is
    // null.
    if (m_route == nullptr && view && view->RootDrawer())
        m_route = dynamic_cast<RouteDrawer*>(view->RootDrawer()->FindChild(RouteDrawer::kName));
    if (m_innerColour == -1 && context) {
        DrawStyle inner{};
        // If the inner style is absent or cannot be read, the context's current style supplies the
        // colour.
        if (m_innerStyle < 0 || !context->GetStyle(m_innerStyle, &inner)) inner = context->Style();
        m_innerColour = int32_t(inner.fillColour);
    }
    const MapView* of = context ? context->View() : nullptr;
    // A height of 0 switches off the growth of far heads in Draw3D.
    m_viewHeight = of ? of->ScreenRect().bottom - of->ScreenRect().top : 0;
    return 0;
}

// Appends the shape of maneuver k to out, from its start when forward, otherwise the stretch that
// leads to its end. With limit it stops at m_arrowLength. False means that the leg was gone and
// the arrows were cleared, so Draw must leave its loop at once; a maneuver without usable shape
// returns true and adds nothing.
bool ArrowDrawer::CollectManeuver(CTrip& trip, const ManeuverList& list, int32_t k, bool forward, bool limit,
                                  CDynArray<GeoPoint>& out) {
    const Maneuver* maneuver = list.Get(k);
    if (maneuver == nullptr) return true;
    RouteLeg* leg = trip.GetLeg(maneuver->legIndex);
    if (leg == nullptr) {
        ClearArrows();
        return false;
    }
    const RoutePoint* points = nullptr;
    const uint32_t n = leg->GetShapePoints(&points, RouteLeg::kShapePoints);
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg->GetSegments(&segments));
    int32_t first = maneuver->firstSegment, last = maneuver->lastSegment;
    if (!(first < count && first >= 0 && last >= 0) || n == 0) return true;
    // The end is cut to the leg's last segment, while a start beyond the leg was turned away
    // above.
    last = std::min(last, count - 1);
    if (last < first) return true;

    CDynArray<GeoPoint> raw(16);
    double sum = 0;
    const int32_t steps = last - first + 1;
    for (int32_t c = 0; c < steps; ++c) {
        const int32_t s = forward ? first + c : last - c;
        // A segment runs from its own shape index to that of the next one, so neighbours share a
        // point; the leg's last segment runs to the final point. Both ends are held within the n
        // points.
        const uint32_t a = std::min<uint32_t>(segments[s].shapeIndex, n - 1);
        const uint32_t b = s + 1 < count ? std::min<uint32_t>(segments[s + 1].shapeIndex, n - 1) : n - 1;
        // The difference b - a is unsigned and would wrap to a huge count.
        if (b < a) continue;
        bool stopped = false;
        for (uint32_t j = 0; j <= b - a; ++j) {
            const RoutePoint rp = points[forward ? a + j : b - j];
            const GeoPoint p = {rp.x, rp.y};
            if (raw.Count()) {
                const GeoPoint q = raw[raw.Count() - 1];
                // Points within one unit of the last one kept are dropped. This also removes the
                // point shared by two segments.
                if (std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1) continue;
                if (limit && j > 0) sum += GeoOffset(q, p, kGeoUnitKilometres);
            }
            raw.Append(p);
            // Mid-segment stops start with the second segment, so the first is always gathered
            // whole. The raw line may thus run past the limit; the exact cut follows after
            // smoothing.
            if (limit && c > 0 && sum > m_arrowLength) {
                stopped = true;
                break;
            }
        }
        if (stopped || (limit && sum > m_arrowLength)) break;
    }
    // Points gathered backwards are put in driving order first, so the smoother sees the road in
    // the same direction either way.
    if (!forward) Reverse(raw);
    CDynArray<GeoPoint> smooth(16);
    Smooth(raw, smooth);
    const uint32_t m = smooth.Count();
    if (m == 0) return true;
    double walked = 0;
    GeoPoint previous = smooth[forward ? 0 : m - 1];
    // Only an empty out takes the first point. Otherwise the last point already there stands for
    // it, and the loop below starts at the second.
    if (out.Count() == 0) out.Append(previous);
    for (uint32_t j = 1; j < m; ++j) {
        GeoPoint p = smooth[forward ? j : m - 1 - j];
        if (limit) {
            const double step = GeoOffset(previous, p, kGeoUnitKilometres);
            walked += step;
            if (walked > m_arrowLength && step > 0) {
                // Pulled back by the excess, so that the arrow ends at its length.
                p = Toward(p, previous, (walked - m_arrowLength) / step);
                out.Append(p);
                break;
            }
        }
        out.Append(p);
        previous = p;
    }
    // This turns the whole of out, so a backward call is only right on an empty array. Draw makes
    // it first, on points just emptied.
    if (!forward) Reverse(out);
    return true;
}

// Adds up the segments in world units and multiplies the sum by the view's scale once. Fewer than
// two points have no length.
int32_t ArrowDrawer::ScreenLength(const CDynArray<GeoPoint>& points) const {
    const MapView* view = GetView();
    if (points.Count() < 2 || view == nullptr) return 0;
    double length = 0;
    for (uint32_t i = 1; i < points.Count(); ++i) {
        const double dx = double(points[i].x) - points[i - 1].x, dy = double(points[i].y) - points[i - 1].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return RoundToInt(length * view->Scale());
}

int ArrowDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    CTrip* trip = m_tripId != 0 ? FindTrip(m_tripId) : nullptr;
    ManeuverList* list = trip ? Maneuvers(*trip) : nullptr;
    if (list == nullptr || m_route == nullptr) return 0;
    TripRouteOptions options;
    if (m_route->GetTripRouteStyle(m_tripId, &options, nullptr) < 0 || options.showMarkers == 0) return 0;
    // Display-dependent sizes are worked out on the first draw and kept. A stretched display needs
    // half as many pixels again before a flat arrow is drawn.
    if (!m_displayRead) {
        m_displayRead = true;
        if (StretchedDisplay()) m_minPixelLength = kMinPixelLength * 3 / 2;
        m_outlineWidth = std::max(ScalePixels(m_outlinePixels > 0 ? m_outlinePixels : 1), kMinOutlineWidth);
    }
    if ((view->DrawFlags() & kFeatureBit) == 0) return 0;

    const int32_t R = m_route->CurrentLineWidth();
    // The adjustment is in 64ths of the route's line width: with R = 16 and an adjustment of 32, w
    // is 16 + 8 = 24.
    const int32_t w = R + ((R * m_widthAdjScale) >> 6);
    const double s = view->Scale() > 0 ? view->Scale() : 1.0;
    // The square of the width in world units: w = 24 at a scale of 0.5 is 48 units, stored as
    // 2304. Draw2D takes the root for the size of the head.
    m_worldWidth2 = RoundToInt(double(w) * w / (s * s));
    const int32_t count = int32_t(list->Count());
    const Rect& world = context->WorldBounds();
    const bool threeD = context->Is3D();
    CDynArray<GeoPoint> points(32);
    // Runs from the last entry to the first, so arrows added earlier are painted over later ones.
    for (int32_t e = int32_t(m_arrows.Count()) - 1; e >= 0; --e) {
        const ArrowEntry entry = m_arrows[uint32_t(e)];
        const int32_t m = entry.maneuver;
        // An arrow needs the maneuver after its own, so the last one in the list gets none.
        if (count == 0 || m < 0 || m >= count - 1) continue;
        const Maneuver* at = list->Get(m);
        const Maneuver* next = list->Get(m + 1);
        // Skipped only if both the way into the turn and the way out of it lie beyond one edge.
        if (TriviallyOutside(at->endPoint, at->endPrevious, world) &&
            TriviallyOutside(next->startPoint, next->startNext, world))
            continue;
        points.SetCount(0);
        // First the stretch up to the turn, then the one after it. With the continue flag the next
        // maneuver is taken at full length, and the limit applies to the one after that, so the
        // arrow runs through both turns.
        if (!CollectManeuver(*trip, *list, m, false, true, points)) return 0;
        const bool through = entry.continueFlag != 0;
        if (!CollectManeuver(*trip, *list, m + 1, true, !through, points)) return 0;
        if (threeD) {
            if (through && m + 2 < count && !CollectManeuver(*trip, *list, m + 2, true, true, points)) return 0;
            const uint32_t n = points.Count();
            if (n >= 2 && (next->direction & 0xF) != kNoCutDirection) {
                const GeoPoint a = points[n - 2], b = points[n - 1];
                const double d = GeoOffset(a, b, kGeoUnitKilometres), z = kLastStretchShare * m_arrowLength;
                // In 3D a long last segment is shortened to its share of the arrow length by
                // moving the end point back towards the one before it. The kNoCutDirection value
                // of the low four direction bits is exempt.
                if (d > z) points.Data()[n - 1] = Toward(a, b, z / d);
            }
            if (points.Count() >= 2) Draw3D(context, points, w);
        } else {
            // Measured before the second turn is added, so that extra part cannot lift a short
            // arrow over the minimum.
            if (ScreenLength(points) <= m_minPixelLength) continue;
            if (through && m + 2 < count && !CollectManeuver(*trip, *list, m + 2, true, true, points)) return 0;
            Draw2D(context, points, w);
        }
        // Replaced on each pass, so after the loop it holds the points of the last arrow handled.
        m_lastArrow.SetCount(0);
        m_lastArrow.Append(points.Data(), points.Count());
        ++m_drawn;
    }
    return 0;
}

void ArrowDrawer::MarkTriangle(const GeoPoint* screen, uint32_t count) {
    LabelGrid* grid = GetLabelGrid();
    // Only a full triangle is marked. The three edges are entered, with the modulo closing the
    // last one back to the first corner; the inside is not.
    if (grid == nullptr || count != 3) return;
    for (uint32_t i = 0; i < 3; ++i) {
        const GeoPoint a = screen[i], b = screen[(i + 1) % 3];
        grid->MarkLine(a.x, a.y, b.x, b.y);
    }
}

// Paints in layers: the wide outer line, the filled head, the head's edge, then the narrower inner
// line over them. The inner line has to come last, or the outer line and the edge across the
// head's base would cover it.
void ArrowDrawer::Draw2D(MapContext* context, const CDynArray<GeoPoint>& points, int32_t w) {
    MapView* view = GetView();
    const uint32_t n = points.Count();
    const int32_t W = w + m_outlineWidth;
    // With W = 20 and no display scaling, c is 2 and the inner line is 20 - 6 = 14 wide, which
    // leaves 3 of the outer line on either side.
    const int32_t c = ScalePixels(W < 8 ? 1 : 2);
    context->SelectStyle(m_outerStyle, nullptr);
    DrawStyle outer = context->Style();
    DrawStyle style = outer;
    style.lineWidth = PenWidth(W);
    context->SelectStyle(0, &style);
    context->DrawPolylineAtWorld(points.Data(), n);

    if (n >= 2) {
        const GeoPoint A = points[n - 2], B = points[n - 1];
        // The head is built on the ground (longitude shortened by the latitude's cosine), then turned
        // back into world units.
        const int32_t yFactor = std::max(1, view->YFactor1024());
        const double gx = (double(B.x) - A.x) * yFactor / kUnit, gy = double(B.y) - A.y;
        const double length = std::sqrt(gx * gx + gy * gy);
        // Two equal end points give no direction, so the head is left out and just the lines are
        // drawn.
        if (length > 0) {
            const double half = std::sqrt(double(m_worldWidth2));
            const double ux = gx / length * half, uy = gy / length * half;
            auto world = [&](double ox, double oy) {
                return GeoPoint{RoundToInt(B.x + ox * kUnit / yFactor), RoundToInt(B.y + oy)};
            };
            // The last point of the line is the middle of the head's base. The corners lie one
            // arrow width to either side and the tip two widths ahead. The fourth point repeats
            // the tip to close the outline.
            const GeoPoint head[4] = {world(2 * ux, 2 * uy), world(uy, -ux), world(-uy, ux), world(2 * ux, 2 * uy)};
            DrawStyle fill = style;
            fill.lineColour = fill.fillColour = uint32_t(m_innerColour);
            context->SelectStyle(0, &fill);
            context->FillPolygonAtWorld(head, 3);
            DrawStyle edge = outer;
            edge.lineWidth = PenWidth(c);
            context->SelectStyle(0, &edge);
            context->DrawPolylineAtWorld(head, 4);
            GeoPoint screen[3];
            view->WorldToScreen(head, screen, 3);
            MarkTriangle(screen, 3);
        }
    }
    DrawStyle inner = outer;
    inner.lineColour = inner.fillColour = uint32_t(m_innerColour);
    inner.lineWidth = PenWidth(W - 3 * c);
    context->SelectStyle(0, &inner);
    context->DrawPolylineAtWorld(points.Data(), n);
}

void ArrowDrawer::Draw3D(MapContext* context, CDynArray<GeoPoint>& points, int32_t w) {
    MapView* view = GetView();
    MapDrawer* root = view->RootDrawer();
    auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
    const int32_t F = RibbonRoadWidth(network);
    // These are half widths, as the quads go this far to each side of the line. With w = 24 and F
    // = 4 the outer one is 48 and the inner one 30.
    const int32_t outerWidth = w * F / 2, innerWidth = outerWidth * 5 / 8;
    CDynArray<GeoPoint> normals(points.Count());
    if (!normals.SetCount(points.Count())) return;
    // Works on the points in place and may leave fewer of them, so from here on n counts and
    // points.Count() does not.
    Map_PerpendicularOffsets(points.Data(), points.Count(), std::max(1, view->YFactor1024()), normals.Data());
    // The normals end at a (-1, -1) entry. This must be found before the scaling below, which
    // would turn the marker into (-16, -16).
    uint32_t segments = 0;
    while (segments < normals.Count() && !(normals[segments].x == -1 && normals[segments].y == -1)) ++segments;
    if (segments == 0) return;
    const uint32_t n = segments + 1; // the points left once zero-length segments are gone
    for (uint32_t i = 0; i < segments; ++i) {
        normals.Data()[i].x *= kUnit / kNormalLength;
        normals.Data()[i].y *= kUnit / kNormalLength;
    }
    // Heads far up the screen (far away) grow, up to twice their size at the top.
    int32_t ws = m_headWidthScale, hs = m_headHeightScale;
    GeoPoint beforeLast;
    view->WorldToScreen(&points[n - 2], &beforeLast, 1);
    if (m_viewHeight > 0 && beforeLast.y >= 0 && beforeLast.y <= m_viewHeight) {
        // The scales are local copies, so the growth does not build up from frame to frame. At
        // mid-height ws gains half of itself, at the top all of it, and at the bottom nothing.
        ws += (m_viewHeight - beforeLast.y) * ws / m_viewHeight;
        hs += (m_viewHeight - beforeLast.y) * hs / m_viewHeight;
    }
    const GeoPoint nl = normals[segments - 1];
    // The last normal turned by a quarter. It points ahead when the normals lie to the left of
    // travel: for a road going east, (0, 1024) becomes (1024, 0). Normals on the other side would
    // turn the head round.
    const GeoPoint t = {nl.y, -nl.x};
    const int64_t Tx = int64_t(t.x) * hs / 64, Ty = int64_t(t.y) * hs / 64;
    const int64_t Nx = int64_t(nl.x) * ws / 64, Ny = int64_t(nl.y) * ws / 64;
    // The tip lies three quarters of the head's length past the end point and the base one quarter
    // behind it, so the base overlaps the shaft. With hs = 128 and a width of 48, the tip is 72
    // ahead and the base 24 back.
    const int64_t offsets[3][2] = {{Tx - Tx / 4, Ty - Ty / 4}, {Nx - Tx / 4, Ny - Ty / 4}, {-Nx - Tx / 4, -Ny - Ty / 4}};
    const int32_t outline = m_outlineWidth;
    const GeoPoint end = points[n - 1];
    // The whole outer arrow is painted before the inner one, so no outer piece can cover an inner
    // one. Head, joints and shaft of a pass share one style and width.
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t width = pass == 0 ? outerWidth : innerWidth;
        const int32_t styleIndex = pass == 0 ? m_outerStyle : m_innerStyle;
        context->ApplyStylePen(styleIndex);
        context->ApplyStyleBrush(styleIndex);
        DrawStyle style = context->Style();
        style.lineWidth = PenWidth(outline);
        context->ReplaceStyle(style);
        GeoPoint head[4];
        for (int k = 0; k < 3; ++k)
            head[k] = GeoPoint{int32_t(end.x + (offsets[k][0] * width >> 10)), int32_t(end.y + (offsets[k][1] * width >> 10))};
        head[3] = head[0];
        context->FillPolygonAtWorld(head, 3);
        context->DrawPolylineAtWorld(head, 4);
        GeoPoint screen[8];
        // The head's edges are marked only if the projection gives back exactly three points.
        if (view->WorldToScreen3D(head, screen, 3, true) == 3) MarkTriangle(screen, 3);
        // A joint where it shows and the shaft's quads leave a gap; the first point's closes the tail.
        // The joints go first and the quads stroke only their long sides: the shaft's pieces then
        // show as one band, not as a stack of outlined pieces.
        const Rect area = network ? network->DrawingAreaSorted() : view->ScreenRect();
        // The last point gets no joint, since the head lies over it.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            Rect box;
            if (!RibbonJoint::ScreenBox(*view, points[i], width, area, &box)) continue;
            if (i > 0 && !RibbonJoint::ClosesGap(*view, points[i - 1], points[i], points[i + 1], box)) continue;
            RoadPainter::Default().Joint(context, points[i], width, outline);
        }
        for (uint32_t i = 0; i < segments; ++i) {
            const int64_t bx = int64_t(normals[i].x) * width >> 10, by = int64_t(normals[i].y) * width >> 10;
            const GeoPoint p = points[i], q = points[i + 1];
            // The corners go along one side and back along the other, so the first two and the
            // last two are the long sides stroked below.
            const GeoPoint quad[4] = {{int32_t(p.x + bx), int32_t(p.y + by)},
                                      {int32_t(q.x + bx), int32_t(q.y + by)},
                                      {int32_t(q.x - bx), int32_t(q.y - by)},
                                      {int32_t(p.x - bx), int32_t(p.y - by)}};
            context->FillPolygonAtWorld(quad, 4);
            context->DrawPolylineAtWorld(quad, 2);
            context->DrawPolylineAtWorld(quad + 2, 2);
        }
    }
}

// ---- by map id ----

namespace {

// Stores the result of the drawer lookup in found, where 0 means success. The pointer is null if
// the lookup failed or the drawer is of another type, so callers test the pointer before using it.
ArrowDrawer* FindArrowDrawer(MapModule& module, int32_t mapId, int* found) {
    MapDrawer* drawer = nullptr;
    *found = MapControl_GetDrawer(module, mapId, ArrowDrawer::kName, &drawer);
    return *found == 0 ? dynamic_cast<ArrowDrawer*>(drawer) : nullptr;
}

} // namespace

int MapControl_SetArrowTrip(MapModule& module, int32_t mapId, int32_t tripId) {
    int found = 0;
    if (ArrowDrawer* drawer = FindArrowDrawer(module, mapId, &found)) drawer->SetTrip(tripId);
    return found;
}

int MapControl_AddArrowManeuver(MapModule& module, int32_t mapId, int32_t maneuver, bool continueFlag) {
    int found = 0;
    if (ArrowDrawer* drawer = FindArrowDrawer(module, mapId, &found)) drawer->AddManeuver(maneuver, continueFlag);
    return found;
}

int32_t MapControl_GetArrowLength(MapModule& module, int32_t mapId) {
    int found = 0;
    ArrowDrawer* drawer = FindArrowDrawer(module, mapId, &found);
    // Converts kilometres back to whole metres. The cast cuts off decimals, and the small addend
    // keeps a product that lands just under a whole number, such as 49.999999999999996, from
    // becoming 49.
    return drawer ? int32_t(drawer->ArrowLength() * 1000 + 1e-9) : 0;
}

int32_t MapControl_GetArrowCount(MapModule& module, int32_t mapId) {
    int found = 0;
    ArrowDrawer* drawer = FindArrowDrawer(module, mapId, &found);
    // 0 is also the answer when the map has no arrow drawer.
    return drawer ? int32_t(drawer->ArrowCount()) : 0;
}

// The Map_ functions work on the one module instance, while their MapControl_ counterparts take
// the module as an argument.
int Map_SetArrowTrip(int32_t mapId, int32_t tripId) {
    return MapControl_SetArrowTrip(MapModule::Instance(), mapId, tripId);
}

int Map_AddArrowManeuver(int32_t mapId, int32_t maneuver, bool continueFlag) {
    return MapControl_AddArrowManeuver(MapModule::Instance(), mapId, maneuver, continueFlag);
}

int32_t Map_GetArrowLength(int32_t mapId) {
    return MapControl_GetArrowLength(MapModule::Instance(), mapId);
}

int32_t Map_GetArrowCount(int32_t mapId) {
    return MapControl_GetArrowCount(MapModule::Instance(), mapId);
}
