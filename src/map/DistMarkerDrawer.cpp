/*
 * Places and draws marks along a route wherever the distance left to the end of the current leg is
 * a whole multiple of a step. Draw goes through the route drawer's trips; ComputeTripMarkers works
 * out the distance left from the stored trip position, PlaceMarks walks the leg's shape and
 * appends world points, and DrawMarks draws the new points. A Walk record carries the distance
 * left and the next segment from one maneuver to the next, so maneuvers must be taken in order.
 * DrawMarks takes the line width from the route pointer that Draw sets first.
 */
#include "map/DistMarkerDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "link/SplineSmoother.h"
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

constexpr double kPositionScale = 0.0001; // entry and exit positions are ten-thousandths of the link
constexpr int32_t kUnitKilometre = 1;

// The bounds are taken as left, top, right, bottom in ascending order, while the rectangle may
// have its corners either way round and is sorted first. Touching edges count as overlap.
bool Overlaps(const int32_t bounds[4], const Rect& r) {
    const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    return bounds[0] <= right && bounds[2] >= left && bounds[1] <= bottom && bounds[3] >= top;
}

int64_t RoundHalfAway(double v) {
    return int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Gives 0 when d is less than one step or negative: 620 with step 250 gives 500, 249 gives 0.
// PlaceMarks reads 0 as no mark left.
int64_t FloorToStep(int64_t d, int64_t step) {
    return d < step ? 0 : d / step * step;
}

} // namespace

// Without a store both adjustments stay 0, so flat marks fall back on kMinRadius and the tilted
// radius comes out as 0 until SetWidthAdjustments is called.
DistMarkerDrawer::DistMarkerDrawer() {
    if (ConfigStore* store = GetConfigStore()) {
        m_widthAdjScale = store->GetInt("GPS", "DistMarkerWidthAdjScale");
        m_widthAdjPixel = store->GetInt("GPS", "DistMarkerWidthAdjPixel");
    }
}

DistMarkerDrawer::~DistMarkerDrawer() = default;

void DistMarkerDrawer::LockFrame(bool lock) {
    if (MapView* view = GetView()) view->LockFrame(lock);
}

// The scan ends through the found flag and not by an early return, so that the unlock at the end
// is reached.
void DistMarkerDrawer::SetTripPosition(int32_t tripId, int32_t maneuver, int32_t gridId, uint16_t link) {
    LockFrame(true);
    bool found = false;
    for (uint32_t i = 0; i < m_positions.Count() && !found; ++i)
        if (m_positions[i].tripId == tripId) {
            m_positions.Data()[i] = DistMarkerPosition{tripId, maneuver, gridId, link};
            found = true;
        }
    if (!found) m_positions.Append(DistMarkerPosition{tripId, maneuver, gridId, link});
    LockFrame(false);
}

// Leaves out untouched when the trip has no record; ComputeTripMarkers relies on this to keep its
// defaults of maneuver 0 and no known link.
bool DistMarkerDrawer::GetTripPosition(int32_t tripId, DistMarkerPosition* out) const {
    for (uint32_t i = 0; i < m_positions.Count(); ++i)
        if (m_positions[i].tripId == tripId) {
            if (out) *out = m_positions[i];
            return true;
        }
    return false;
}

// The trip positions go with the scratch arrays, so until SetTripPosition is called again the
// marks are counted from the start of maneuver 0.
void DistMarkerDrawer::FreeCaches() {
    LockFrame(true);
    m_positions.ResetStorage();
    m_marks.ResetStorage();
    m_scratch.ResetStorage();
    m_smoothed.ResetStorage();
    LockFrame(false);
    MapDrawer::FreeCaches();
}

RouteDrawer* DistMarkerDrawer::FindRoute() {
    MapView* view = GetView();
    MapDrawer* root = view && view->RootDrawer() ? view->RootDrawer() : GetRoot();
    return root ? dynamic_cast<RouteDrawer*>(root->FindChild(RouteDrawer::kName)) : nullptr;
}

int DistMarkerDrawer::BeginDraw() {
    // The flag is set before measuring, so a missing image is not looked up again each frame and
    // the height stays 0.
    if (!m_skyMeasured) {
        m_skyMeasured = true;
        m_skyHeight = MeasureSkyHeight();
    }
    if (m_route == nullptr) m_route = FindRoute();
    return 0;
}

void DistMarkerDrawer::LoadStyles() {
    m_style = -1;
    if (MapView* view = GetView()) {
        CWideString wide;
        wide.AssignNarrow(kStyleName);
        m_style = view->GetStyleIndex(wide);
    }
}

CTrip* DistMarkerDrawer::FindTrip(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    return trips ? trips->GetTrip(tripId) : nullptr;
}

ManeuverList* DistMarkerDrawer::Maneuvers(CTrip& trip) {
    TripDirections* directions = trip.Directions();
    return directions ? &directions->Maneuvers() : nullptr;
}

int32_t DistMarkerDrawer::DisplayUnit() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("User Settings", "DistUnits") : 0;
}

int32_t DistMarkerDrawer::DetailLevel() {
    const MapView* view = GetView();
    return view ? view->ZoomLevel() : 0;
}

int32_t DistMarkerDrawer::ScalePixels(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

int32_t DistMarkerDrawer::MeasureSkyHeight() {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return 0;
    CWideString wide;
    wide.AssignNarrow(kSkyImage);
    ImageRef* sky = cache->GetImage(wide.GetBuffer());
    return sky ? sky->height : 0;
}

void DistMarkerDrawer::DrawFlatMark(MapContext* context, GeoPoint s, int32_t r) {
    context->DrawItemRectOnScreen(Rect{s.x - r, s.y - r, s.x + r, s.y + r});
}

void DistMarkerDrawer::DrawTiltedMark(MapContext* context, GeoPoint world, int32_t worldRadius, int32_t pen) {
    RoadPainter::Default().Joint(context, world, worldRadius, pen);
}

int DistMarkerDrawer::Draw(MapContext* context) {
    // Cleared before the early exits, so a frame that draws nothing does not report the marks of
    // the frame before.
    m_drawn = 0;
    m_marks.SetCount(0);
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    const uint32_t flags = view->DrawFlags();
    if ((flags & kRouteFeature) == 0 || (flags & kMarkerFeature) == 0) return 0;
    if (!view->Is3D() && DetailLevel() < kMinDetailLevel) return 0;
    RouteDrawer* route = FindRoute();
    m_route = route;
    if (route == nullptr || route->RouteCount() == 0) return 0;
    int32_t tripId = 0;
    route->GetNextTripRoute(&tripId);
    // Each trip once, even should the list be changed under a misbehaving caller.
    for (uint32_t guard = 0; tripId != 0 && guard <= route->RouteCount(); ++guard) {
        TripRouteOptions options;
        if (route->GetTripRouteStyle(tripId, &options, nullptr) >= 0 && options.showMarkers != 0) {
            const uint32_t before = m_marks.Count();
            // Only this trip's marks: those of earlier trips are on the map already.
            if (ComputeTripMarkers(context, tripId) > 0) DrawMarks(context, before);
        }
        if (route->GetNextTripRoute(&tripId) != 0) break;
    }
    return 0;
}

// Adds up the lengths from the vehicle's maneuver to the end of its leg and takes off the segments
// already passed. It then goes through the same maneuvers, measuring those on the screen and
// skipping the others by length. A trip that is not routed gives 0.
uint32_t DistMarkerDrawer::ComputeTripMarkers(MapContext* context, int32_t tripId) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr || !trip->IsRouted()) return 0;
    ManeuverList* list = Maneuvers(*trip);
    if (list == nullptr) return 0;
    const bool kilometres = DisplayUnit() == kUnitKilometre;
    DistMarkerPosition at{tripId, 0, kNoGrid, kNoLink};
    GetTripPosition(tripId, &at);
    const int32_t count = int32_t(list->Count());
    const int32_t k = at.maneuver;
    if (k < 0 || k >= count) return 0;
    const Maneuver* first = list->Get(k);
    if (first == nullptr) return 0;
    RouteLeg* leg = trip->GetLeg(first->legIndex);
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const int32_t segmentCount = int32_t(leg->GetSegments(&segments));

    int64_t d = 0;
    for (int32_t m = k; m < count; ++m) {
        const Maneuver* man = list->Get(m);
        if (man == nullptr || man->legIndex > first->legIndex) break;
        d += man->distance;
    }
    const uint32_t before = m_marks.Count();
    Walk walk{d, first->firstSegment, 0};
    int64_t subtracted = 0; // of maneuver k, before the vehicle's segment
    if (first->firstSegment >= 0 && first->lastSegment >= 0 && first->firstSegment < segmentCount) {
        const int32_t last = std::min<int32_t>(first->lastSegment, segmentCount - 1);
        if (at.gridId != kNoGrid && at.link != kNoLink) {
            int64_t passed = 0;
            bool matched = false;
            for (int32_t s = first->firstSegment; s <= last; ++s) {
                const RouteSegment& seg = segments[s];
                if (int32_t(seg.gridId) == at.gridId && seg.link == at.link) {
                    // Only segments before this one are taken off: the whole of the vehicle's own
                    // segment still counts as ahead, and the walk begins at its start.
                    walk.startSegment = s;
                    matched = true;
                    break;
                }
                // The share of the link driven is the gap between entry and exit, whichever is
                // larger. In kilometres a link of 1000 becomes 1000 * 1648 / 1024 = 1609; entered
                // at 0 and left at 2500, it counts 402.
                int64_t length = seg.linkLength;
                if (kilometres) length = length * kKilometreNumerator / kKilometreDenominator;
                passed +=
                    RoundHalfAway(double(length) * std::abs(int32_t(seg.exitPosition) - seg.entryPosition) *
                                  kPositionScale);
            }
            // A position on none of the maneuver's segments says nothing of how far along it the
            // vehicle is: the count starts from the maneuver's beginning, D as it was.
            if (matched) subtracted = passed;
        }
    }
    // With 900 on the vehicle's maneuver and 402 passed, 498 are left; the loop below takes off
    // just those when it skips the maneuver, as the 402 are gone from the total already.
    walk.remaining = d - subtracted;
    m_startDistance = walk.remaining;

    const Rect& world = context->WorldBounds();
    for (int32_t m = k; m < count; ++m) {
        const Maneuver* man = list->Get(m);
        if (man == nullptr || man->legIndex > first->legIndex) break;
        // Does not move back: when a maneuver starts on the segment the one before ended on, that
        // segment's length must not be taken off twice.
        if (m > k) walk.startSegment = std::max<int32_t>(walk.startSegment, man->firstSegment);
        walk.placed = 0;
        const bool measurable =
            man->firstSegment >= 0 && man->lastSegment >= 0 && man->firstSegment < segmentCount;
        if (measurable && Overlaps(man->bounds, world)) {
            PlaceMarks(context, *leg, *man, walk, kilometres);
        } else {
            // A maneuver off the screen (or with no segments to walk) is passed by its length, so the
            // marks after it stay true.
            walk.remaining -= man->distance - (m == k ? subtracted : 0);
            walk.startSegment = std::max<int32_t>(walk.startSegment, man->lastSegment + 1);
        }
    }
    return m_marks.Count() - before;
}

// Walks the maneuver's segments piece by piece, taking each piece's length off walk.remaining and
// placing a mark where it passes a multiple of the step. walk.startSegment moves past each segment
// walked, which the next maneuver relies on.
void DistMarkerDrawer::PlaceMarks(MapContext* context, RouteLeg& leg, const Maneuver& maneuver, Walk& walk,
                                  bool kilometres) {
    const MapView* view = GetView();
    const RoutePoint* points = nullptr;
    const uint32_t n = leg.GetShapePoints(&points, RouteLeg::kShapePoints);
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg.GetSegments(&segments));
    // A maneuver naming a segment below 0 or past the leg has no stretch of it to measure.
    if (n == 0 || count == 0 || maneuver.firstSegment < 0 || maneuver.lastSegment < 0 ||
        maneuver.firstSegment >= count)
        return;
    const int32_t last = std::min<int32_t>(maneuver.lastSegment, count - 1);
    const bool tilted = view && view->Is3D();
    const int64_t step = tilted ? kFineStep : (DetailLevel() <= kMinDetailLevel ? kCoarseStep : kFineStep);
    const int unit = kilometres ? kGeoUnitKilometres : kGeoUnitMiles;
    (void)context;
    for (int32_t s = std::max<int32_t>(walk.startSegment, maneuver.firstSegment); s <= last; ++s) {
        walk.startSegment = s + 1;
        const uint32_t a = std::min<uint32_t>(segments[s].shapeIndex, n - 1);
        // A segment ends on the first point of the next one, and the leg's last segment on the
        // last point; both indices are held within the n points.
        const uint32_t b = s + 1 < count ? std::min<uint32_t>(segments[s + 1].shapeIndex, n - 1) : n - 1;
        m_scratch.SetCount(0);
        for (uint32_t j = a; j <= b; ++j) {
            const GeoPoint p{points[j].x, points[j].y};
            if (m_scratch.Count() && m_scratch[m_scratch.Count() - 1].x == p.x &&
                m_scratch[m_scratch.Count() - 1].y == p.y)
                continue;
            m_scratch.Append(p);
        }
        m_smoothed.SetCount(0);
        SplineSmoother* smoother = m_smoothing ? GetSplineSmoother() : nullptr;
        if (smoother && m_scratch.Count() > 2)
            smoother->Smooth(m_scratch, m_smoothed);
        else
            m_smoothed.Append(m_scratch.Data(), m_scratch.Count());
        int64_t mark = FloorToStep(walk.remaining, step);
        for (uint32_t j = 1; j < m_smoothed.Count(); ++j) {
            const GeoPoint p = m_smoothed[j - 1], q = m_smoothed[j];
            const int64_t J = RoundHalfAway(GeoOffset(p, q, unit) * 1000.0);
            if (J == 0) continue; // a piece of no length holds no mark and takes nothing off
            if (mark < 1) {
                walk.remaining -= J;
                break;
            }
            // A mark lies in this piece when the distance left falls below it by the piece's end.
            // One exactly on the end is left for the next piece, where t is 0, so it is not placed
            // twice. A piece longer than the distance left places none.
            while (mark >= 1 && walk.remaining - J >= 0 && walk.remaining - J < mark &&
                   walk.placed < kMaxMarksPerManeuver) {
                // With 620 left, step 250 and a piece of 200, the mark is 500 and t = 120, so the
                // point is 120/200 along the piece; 420 is left after it, and the mark at 250
                // waits for a later piece. The products are 64-bit because a coordinate difference
                // times t can outgrow 32 bits.
                const int64_t t = walk.remaining - mark;
                m_marks.Append(GeoPoint{int32_t(p.x + (int64_t(q.x) - p.x) * t / J),
                                        int32_t(p.y + (int64_t(q.y) - p.y) * t / J)});
                ++walk.placed;
                // Without the -1 the same multiple would come back and fill the maneuver with
                // copies up to the limit: 499 gives 250, 249 gives 0.
                mark = FloorToStep(mark - 1, step);
            }
            walk.remaining -= J;
            if (walk.placed >= kMaxMarksPerManeuver) break;
        }
        if (walk.placed >= kMaxMarksPerManeuver) {
            walk.startSegment = last + 1;
            return;
        }
    }
}

void DistMarkerDrawer::DrawMarks(MapContext* context, uint32_t from) {
    MapView* view = GetView();
    if (view == nullptr || m_route == nullptr) return;
    context->SelectStyle(m_style, nullptr);
    const int32_t W = m_route->CurrentLineWidth();
    const int32_t h = W >> 1;
    const int32_t T = int8_t(ScalePixels(m_widthAdjPixel));
    const bool tilted = view->Is3D();
    const Rect& screen = context->ScreenRect();
    MapDrawer* root = view->RootDrawer();
    auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
    for (uint32_t i = from; i < m_marks.Count(); ++i) {
        const GeoPoint world = m_marks[i];
        GeoPoint s;
        if (view->WorldToScreenClipped(&world, 1, &s, true) == 0) continue;
        if (tilted && s.y <= m_skyHeight) continue;
        if (s.x < std::min(screen.left, screen.right) || s.x > std::max(screen.left, screen.right) ||
            s.y < std::min(screen.top, screen.bottom) || s.y > std::max(screen.top, screen.bottom))
            continue;
        if (tilted) {
            const int32_t radius = int32_t(int64_t(RibbonRoadWidth(network)) * m_widthAdjScale * h / 64);
            m_lastRadius = radius;
            DrawTiltedMark(context, world, radius, T);
        } else {
            // The minimum applies to the scaled part, before T / 2 is added: h 8 with scale 48
            // gives 6, while h 1 gives 0 and is raised to 2.
            const int32_t r = std::max((h * m_widthAdjScale) / 64, kMinRadius) + T / 2;
            m_lastRadius = r;
            DrawFlatMark(context, s, r);
        }
        ++m_drawn;
    }
}

// ---- by map id ----

int MapControl_SetDistMarkerPosition(MapModule& module, int32_t mapId, int32_t tripId, int32_t maneuver,
                                     int32_t gridId, uint16_t link) {
    MapDrawer* drawer = nullptr;
    const int found = MapControl_GetDrawer(module, mapId, DistMarkerDrawer::kName, &drawer);
    if (found == 0)
        if (auto* marks = dynamic_cast<DistMarkerDrawer*>(drawer))
            marks->SetTripPosition(tripId, maneuver, gridId, link);
    // The lookup's answer is returned even when the drawer found is of another class, in which
    // case the position is dropped.
    return found;
}

int Map_SetDistMarkerPosition(int32_t mapId, int32_t tripId, int32_t maneuver, int32_t gridId,
                              uint16_t link) {
    return MapControl_SetDistMarkerPosition(MapModule::Instance(), mapId, tripId, maneuver, gridId, link);
}
