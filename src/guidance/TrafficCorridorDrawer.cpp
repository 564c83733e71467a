/*
 * Draws the traffic events in two passes: road segments go into a mask layer that is laid over the
 * map as a whole, then the icons go on top. Draw and HitTest each take a fresh copy through
 * CopyEvents and pick the same first and last points, so a tap is tested against the places where
 * icons are put. The style index is looked up once and kept until OnStylesChanged clears
 * m_styleRead. The counters start at 0 in each Draw, and the segment count also decides whether
 * the layer gets its style.
 */
#include "guidance/TrafficCorridorDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "alert/AlertMgr.h"
#include "alert/AlertType.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

constexpr int32_t kOpaque = 255;
constexpr int32_t kMinLevel = 1;
constexpr int32_t kMaxLevel = 12;

// Inside and SegmentMeets take top as the smaller y. A rectangle with top 40 and bottom 30, passed
// on unsorted, would let no point in.
Rect Normalized(const Rect& r) {
    return Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

bool Inside(const Rect& world, GeoPoint p) {
    return p.x >= world.left && p.x <= world.right && p.y >= world.top && p.y <= world.bottom;
}

// Compares the segment's bounding box, not the line itself. A diagonal that just misses a corner
// may pass and is drawn needlessly, but a segment that crosses the view is not lost.
bool SegmentMeets(const Rect& world, GeoPoint a, GeoPoint b) {
    return std::max(a.x, b.x) >= world.left && std::min(a.x, b.x) <= world.right &&
           std::max(a.y, b.y) >= world.top && std::min(a.y, b.y) <= world.bottom;
}

} // namespace

TrafficCorridorDrawer::TrafficCorridorDrawer(AlertType* source) : m_source(source) {}

AlertType* TrafficCorridorDrawer::Source() const {
    return m_source ? m_source : AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
}

void TrafficCorridorDrawer::OnStylesChanged() {
    // Looked up again at the next frame, in the sheet of the view it draws.
    m_styleRead = false;
    MapDrawer::OnStylesChanged();
}

const char* TrafficCorridorDrawer::IconName(uint16_t type) {
    switch (type) {
    case 1:
        return "construction";
    case 2:
        return "weather";
    case 3:
        return "trafficjam";
    case 4:
        return "accident";
    default:
        return "incident";
    }
}

bool TrafficCorridorDrawer::CopyEvents(std::vector<Event>* out) {
    out->clear();
    AlertType* type = Source();
    if (type == nullptr) return false;
    // Held through the loop, so the count, the choice of list and the indices belong to the same
    // state of the alert type.
    AlertTypeLock hold(*type);
    const int32_t shown = type->ShownCount();
    const int32_t count = shown > 0 ? shown : type->EventCount();
    TrafficEvent event;
    for (int32_t i = 0; i < count; ++i) {
        // An event that cannot be read is skipped but keeps its number, so Event::index can be
        // larger than the place in the copy. HitTest reports that index.
        if (!(shown > 0 ? type->GetEvent(i, &event) : type->GetEventCopy(i, &event))) continue;
        const GeoPoint* points = event.locationPoints.Data();
        out->push_back(Event{i, event.eventCode,
                             std::vector<GeoPoint>(points, points + event.locationPoints.Count())});
    }
    return shown > 0;
}

int32_t TrafficCorridorDrawer::Widening() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(kWidening) : kWidening;
}

// The level becomes part of the style name: the class letter, then for level 7 "7_Layer1". A road
// pen of 6 widened by 4 gives 10, and 125 is held at 127; without the road style only the widening
// is left.
int32_t TrafficCorridorDrawer::CorridorPen(MapContext* context, int32_t level) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%d_Layer1", MapContext_RoadClassLetter(kCorridorRoadClass), int(level));
    DrawStyle road{};
    const int32_t index = context->FindStyleIndex(name);
    const int32_t pen = index >= 0 && context->GetStyle(index, &road) ? road.lineWidth : 0;
    return std::clamp(pen + Widening(), 1, kMaxPen);
}

void TrafficCorridorDrawer::DrawIcon(MapContext* context, const char* name, GeoPoint world, bool is3D) {
    int32_t size[2] = {0, 0};
    m_icons.DrawNamedIcon(name, world, context, size, is3D, 1);
}

void TrafficCorridorDrawer::DrawLines(MapContext* context, const std::vector<Event>& events) {
    MapView* view = context->View();
    if (!context->BeginMaskLayer(CorridorPen(context, std::clamp(view->ZoomLevel(), kMinLevel, kMaxLevel)))) return;
    const Rect world = Normalized(view->VisibleRect());
    // Comparing k + 1 with the size lets events of no or one point pass without a line; size() - 1
    // would wrap around for an empty one.
    for (const Event& event : events)
        for (size_t k = 0; k + 1 < event.points.size(); ++k) {
            if (!SegmentMeets(world, event.points[k], event.points[k + 1])) continue;
            context->DrawLineAtWorld(event.points[k], event.points[k + 1]);
            ++m_drawnSegments;
        }
    // The corridor's style gives the layer its look.
    DrawStyle look{};
    // Without a drawn segment or a style, look keeps its defaults and the layer is ended unstyled.
    // It still has to be ended, because BeginMaskLayer succeeded.
    const bool styled = m_drawnSegments > 0 && m_style >= 0 && context->GetStyle(m_style, &look);
    const Rect screen = view->ScreenRect();
    context->EndMaskLayer(styled, look.lineColour, GraphicsContext::IsTranslucent(look.alpha) ? look.alpha : kOpaque,
                          &screen);
}

int TrafficCorridorDrawer::Draw(MapContext* context) {
    // Cleared ahead of the early returns, so a frame that draws nothing does not report the counts
    // of the one before.
    m_drawnEvents = m_drawnSegments = m_drawnIcons = 0;
    MapView* view = context ? context->View() : nullptr;
    if (view == nullptr) return 0;
    std::vector<Event> events;
    const bool shownList = CopyEvents(&events);
    if (events.empty()) return 0;
    m_drawnEvents = uint32_t(events.size());
    if (!m_styleRead) {
        m_style = StyleIndexOf(view, kStyleName);
        m_styleRead = true;
    }
    if (m_drawLines && view->ZoomLevel() >= kMinLineZoom) DrawLines(context, events);
    const bool is3D = MapContext_Draws3D(view);
    const Rect world = Normalized(view->VisibleRect());
    for (const Event& event : events) {
        if (event.points.empty()) continue;
        const char* name = IconName(event.type);
        const size_t ends[2] = {0, event.points.size() - 1};
        for (size_t e = 0; e < (event.points.size() > 1 ? 2u : 1u); ++e) {
            const GeoPoint p = event.points[ends[e]];
            // Only icons from the whole event list are culled to the view; those of the shown list
            // are passed to DrawIcon wherever they lie.
            if (!shownList && !Inside(world, p)) continue;
            DrawIcon(context, name, p, is3D);
            ++m_drawnIcons;
        }
    }
    return 0;
}

int TrafficCorridorDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if (hit == nullptr || (kindMask & kHitKind) == 0) return 0;
    MapView* view = GetView();
    if (view == nullptr) return int(hit->words[0]);
    // In doubles and held: a scale near 0 would make the radius overflow an integer.
    const double scale = view->Scale();
    // Turns the pixel radius into world units: at scale 0.5, 10 pixels are 20 units, and 28 on a
    // turned map.
    double r = scale > 0.0 ? std::min(std::trunc(kHitPixels / scale), kMaxHitRadius) : kMaxHitRadius;
    // A turned map's square of the tap reaches as far as its diagonal.
    if (view->GetHeading() != 0.0) r = std::min(std::round(r * kTurnedHitFactor), kMaxHitRadius);
    const int64_t radius = int64_t(r);
    GeoPoint screen{point.x, point.y}, w;
    view->ScreenToWorld(&screen, &w, 1);
    std::vector<Event> events;
    const bool shownList = CopyEvents(&events);
    int64_t best = -1;
    int32_t bestEvent = -1, bestPoint = -1;
    for (const Event& event : events) {
        if (event.points.empty()) continue;
        const size_t ends[2] = {0, event.points.size() - 1};
        for (size_t e = 0; e < (event.points.size() > 1 ? 2u : 1u); ++e) {
            const GeoPoint p = event.points[ends[e]];
            // Widened first, since two 32-bit coordinates can lie farther apart than 32 bits hold.
            const int64_t dx = int64_t(p.x) - w.x, dy = int64_t(p.y) - w.y;
            if (std::llabs(dx) > radius || std::llabs(dy) > radius) continue;
            const int64_t d = int64_t(std::hypot(double(dx), double(dy)));
            // Distances are cut to whole units, so 5.2 and 5.9 tie. A tie goes to the later point,
            // whose icon is also drawn later.
            if (best >= 0 && d > best) continue;
            best = d;
            bestEvent = event.index;
            bestPoint = int32_t(ends[e]);
        }
    }
    // Nothing near: the record stays untouched and the kind it already held is answered.
    if (best < 0) return int(hit->words[0]);
    hit->words[0] = kHitKind;
    hit->words[1] = uint32_t(bestEvent);
    hit->words[2] = uint32_t(bestPoint);
    hit->words[3] = shownList ? 0u : 1u;
    return int(kHitKind);
}
