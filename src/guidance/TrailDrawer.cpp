/*
 * Draws the recorded trail as one dot per position, with a stroke along the course when the
 * heading setting is on. Draw walks the ring in GuidanceState by index until GetAt gives null, and
 * holds trailLock only while copying a record, so drawing does not block whoever adds positions.
 * HeadingStroke works out its far end in world coordinates and leaves projection and clipping to
 * the view.
 */
#include "guidance/TrailDrawer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "config/ConfigStore.h"
#include "dqorutil/CritSectionLock.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kMicro = 0.000001;

int32_t Saturated(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

GuidanceState* TrailDrawer::State() const {
    return m_state ? m_state : Guidance_GetState();
}

void TrailDrawer::InitViewMask() {
    SetViewMask(GuidanceState::kTrailViewFlag);
}

void TrailDrawer::OnStylesChanged() {
    // Looked up again at the next frame, in the sheet of the view it draws.
    m_styleRead = false;
    SpriteDrawer::OnStylesChanged();
}

int32_t TrailDrawer::Setting(const char* key) {
    ConfigStore* store = GetConfigStore();
    // Without a settings store each setting reads as 0, which turns the trail off.
    return store ? store->GetInt("User Settings", key) : 0;
}

int TrailDrawer::ShouldDraw(const MapView* view) {
    if (view == nullptr || Setting("DisplayBreadcrumbTrail") == 0) return 0;
    return !view->Is3D() && view->ZoomLevel() >= kMinZoomLevel ? 1 : 0;
}

double TrailDrawer::StrokeLength(double speed) {
    // The negated test also catches a speed that is not a number, which gets the base length.
    if (!(speed > 0.0)) return kStrokeBase;
    if (speed < kStrokeKnee) return kStrokeBase + speed;
    return std::min(kStrokeAtKnee + kStrokePerMph * (speed - kStrokeKnee), kStrokeMax);
}

int TrailDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    MapView* view = context ? context->View() : nullptr;
    GuidanceState* state = State();
    if (view == nullptr || state == nullptr || !ShouldDraw(view)) return 0;
    const bool withHeading = Setting("DisplayBreadcrumbHeading") != 0;
    if (!m_styleRead) {
        m_styleIndex = StyleIndexOf(view, kStyleName);
        m_styleRead = true;
    }
    context->SelectStyle(m_styleIndex, nullptr);
    for (uint32_t i = 0;; ++i) {
        PositionFix crumb;
        {
            // The count and the head are read again for every crumb: the ring may have moved on.
            CLockGuard hold(state->trailLock);
            const PositionFix* record = state->trail.GetAt(i);
            if (record == nullptr) break;
            // Copied because the slot may be overwritten once the lock is released.
            crumb = *record;
        }
        m_drawn += uint32_t(DrawCrumb(view, context, crumb, withHeading));
    }
    return 0;
}

int TrailDrawer::DrawCrumb(MapView* view, MapContext* context, const PositionFix& record, bool withHeading) {
    const GeoPoint world{record.x, record.y};
    GeoPoint p;
    if (view->WorldToScreenClipped(&world, 1, &p, true) == 0) return 0;
    if (withHeading) {
        GeoPoint stroke[2];
        // The stroke is drawn only when both ends survive clipping, and before the dot, so the dot
        // covers its start.
        if (HeadingStroke(view, record.course, record.speed, record.x, record.y, stroke) == 2) {
            const Point line[2] = {{stroke[0].x, stroke[0].y}, {stroke[1].x, stroke[1].y}};
            context->DrawPolyline(line, 2, false);
        }
    }
    // DrawItem gets pixels times 64, so 100 becomes 6400; the product is formed in 64 bits and
    // held to the 32-bit range.
    const auto fx = [](int64_t v) { return Saturated(v * 64); };
    context->DrawItem(Rect{fx(int64_t(p.x) - kDotHalf), fx(int64_t(p.y) - kDotHalf), fx(int64_t(p.x) + kDotHalf),
                           fx(int64_t(p.y) + kDotHalf)});
    return 1;
}

int TrailDrawer::HeadingStroke(const MapView* view, double course, double speed, int32_t x, int32_t y,
                               GeoPoint out[2]) {
    out[0] = out[1] = GeoPoint{0, 0};
    const double scale = view ? view->Scale() : 0.0;
    if (!(scale > 0.0) || !std::isfinite(course)) return 0;
    // Brings the course into the range above -180 up to 180: 270 becomes -90 and 450 becomes 90.
    double h = std::fmod(course, kFullTurn);
    if (h < 0) h += kFullTurn;
    if (h > kHalfTurn) h -= kFullTurn;
    const double a = h * std::numbers::pi / kHalfTurn;
    // Dividing by the scale turns the pixel length into world units, so the stroke keeps its
    // screen size at any zoom.
    const double length = StrokeLength(speed) / scale;
    const double dx = std::round(std::sin(a) * length), dy = std::round(std::cos(a) * length);
    const double cosLat = std::cos(double(y) * std::numbers::pi / kHalfTurn * kMicro);
    // A degree of longitude shrinks with the cosine of the latitude, so the eastward part is
    // stretched, to about double at 60 degrees. The test avoids dividing by 0 at a pole, and the
    // clamp below keeps the conversion to an integer defined.
    const double east = cosLat > 0.0 ? std::trunc(dx / cosLat) : dx;
    const GeoPoint points[2] = {{x, y},
                                {Saturated(int64_t(x) + int64_t(std::clamp(east, -2e9, 2e9))),
                                 Saturated(int64_t(y) + int64_t(std::clamp(dy, -2e9, 2e9)))}};
    const uint32_t visible = view->WorldToScreenClipped(points, 2, out, true);
    if (visible < 2) out[0] = out[1] = GeoPoint{0, 0};
    return int(visible);
}
