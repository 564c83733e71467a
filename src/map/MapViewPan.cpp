// Moving a view without changing its scale: step pans by a fraction of the view, drags that keep the
// world point under the finger, and throws that glide on from a drag, frame by frame. Every move goes
// through SetCenterAndSize or SetExtent, so the world bounds still hold.
#include <climits>
#include <cmath>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapFixedPoint.h"
#include "map/MapView.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr uint32_t kThrowStarting = 1;
constexpr uint32_t kThrowFrameDone = 0;
constexpr uint32_t kStopThrow = 1;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kHalfMsSquared = 2000; // a t^2 / 2 in milliseconds, per second squared
constexpr int32_t kPresentAtOnce = 0;

// Toward zero, held inside the limit of the fixed-point helpers; 0 for NaN.
int64_t Trunc64(double d) {
    if (std::isnan(d)) return 0;
    const double limit = double(mapfp::kLimit);
    if (d > limit) return mapfp::kLimit;
    if (d < -limit) return -mapfp::kLimit;
    return int64_t(d);
}

bool SamePoint(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

GeoPoint PointOf(int64_t x, int64_t y) {
    return GeoPoint{mapfp::Sat32(x), mapfp::Sat32(y)};
}

void SendThrowEvent(ValueEventPayload& payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(kMapEventThrow, &payload);
}

} // namespace

int MapView::PanByFraction(uint32_t flags, double fraction) {
    if (!m_extentSet || !std::isfinite(fraction)) return 0;
    const double wx = double(m_extentWidth) * fraction;
    const double wy = double(m_extentHeight) * fraction;
    int64_t x = m_center.x;
    int64_t y = m_center.y;
    if (flags & kMapPanNorth)
        y += mapfp::Round64(wy);
    else if (flags & kMapPanSouth)
        y -= mapfp::Round64(wy);
    if (flags & kMapPanEast)
        x += mapfp::Round64(wx);
    else if (flags & kMapPanWest)
        x -= mapfp::Round64(wx);

    const double radians = m_heading * kRadiansPerDegree;
    const double sinH = std::sin(radians);
    const double cosH = std::cos(radians);
    const bool turned = m_heading != 0.0;
    // Along the heading, the first bit set of forward, twice forward, backward, twice backward.
    if (flags & (kMapPanForward | kMapPanForward2)) {
        if (turned) {
            x += mapfp::Round64(sinH * wy);
            y += mapfp::Round64(cosH * wy);
        } else {
            y += Trunc64((flags & kMapPanForward) ? wy : 2.0 * wy);
        }
    } else if (flags & (kMapPanBackward | kMapPanBackward2)) {
        if (turned) {
            x += mapfp::Round64(-(sinH * wy));
            y += mapfp::Round64(-(cosH * wy));
        } else {
            y -= Trunc64((flags & kMapPanBackward) ? wy : 2.0 * wy);
        }
    }
    // Across it: right, twice right, left, twice left.
    if (flags & (kMapPanRight | kMapPanRight2)) {
        if (turned) {
            x += mapfp::Round64(cosH * wx);
            y += mapfp::Round64(-(sinH * wx));
        } else {
            x += Trunc64((flags & kMapPanRight) ? wx : 2.0 * wx);
        }
    } else if (flags & (kMapPanLeft | kMapPanLeft2)) {
        if (turned) {
            x += mapfp::Round64(-(cosH * wx));
            y += mapfp::Round64(sinH * wx);
        } else {
            x -= Trunc64((flags & kMapPanLeft) ? wx : 2.0 * wx);
        }
    }
    SetCenterAndSize(PointOf(x, y), m_requestedWidth, m_requestedHeight);
    if (m_screenSet) {
        UpdateScale();
        UpdateVisibleRect();
        Update3DParams();
    }
    return 1;
}

void MapView::DragTo(GeoPoint from, GeoPoint to) {
    m_dragActive = true;
    if (SamePoint(from, to)) return;
    if (SamePoint(m_dragDrawnPoint, m_dragPoint)) m_dragDrawnPoint = from;
    m_dragPoint = to;
    if (SamePoint(m_dragDrawnPoint, m_dragPoint)) return;
    // The world point under the step's start, in the view as it is now. Once a frame has been drawn
    // since the last step that start is the point last drawn; without one, the map has already moved
    // under that point and taking it would move the map by the earlier step twice.
    GeoPoint world = {0, 0};
    ScreenToWorld(&from, &world, 1);
    MoveScreenPointTo(world, m_dragPoint);
}

void MapView::MoveScreenPointTo(GeoPoint world, GeoPoint screen) {
    if (!m_extentSet) return;
    GeoPoint under = {0, 0};
    ScreenToWorld(&screen, &under, 1);
    const int64_t w = m_requestedWidth;
    const int64_t h = m_requestedHeight;
    // Far points move the rectangle only as far as 32 bits reach, keeping its size; SetCenterAndSize
    // then holds it inside the world bounds.
    auto corner = [](int64_t v, int64_t size) {
        return v < INT32_MIN ? int64_t(INT32_MIN) : v > INT32_MAX - size ? INT32_MAX - size : v;
    };
    const int64_t left = corner(int64_t(m_center.x) + world.x - under.x - w / 2, w);
    const int64_t top = corner(int64_t(m_center.y) + world.y - under.y - h / 2, h);
    SetExtent(Rect{int32_t(left), int32_t(top), int32_t(left + w), int32_t(top + h)});
}

void MapView::EndDrag() {
    m_dragActive = false;
    const GeoPoint origin = {m_screenOrigin.x, m_screenOrigin.y};
    m_dragPoint = origin;
    m_dragDrawnPoint = origin;
    m_imageOriginAtDrag = origin;
}

bool MapView::ShiftedDragOrigin(RectPoint* origin) {
    const GeoPoint screenOrigin = {m_screenOrigin.x, m_screenOrigin.y};
    if (Is3D() || m_lastDrawMs <= kSlowDrawMs) {
        m_imageOriginAtDrag = screenOrigin;
        m_dragDrawnPoint = m_dragPoint;
        return false;
    }
    if (SamePoint(screenOrigin, m_imageOriginAtDrag)) m_imageOriginAtDrag = m_dragDrawnPoint;
    origin->x = mapfp::Sat32(int64_t(m_screenOrigin.x) + m_dragPoint.x - m_imageOriginAtDrag.x);
    origin->y = mapfp::Sat32(int64_t(m_screenOrigin.y) + m_dragPoint.y - m_imageOriginAtDrag.y);
    m_dragDrawnPoint = m_dragPoint;
    return true;
}

int MapView::ClampThrowSpeed(int64_t* speed, int64_t* vx, int64_t* vy) {
    if (speed == nullptr || vx == nullptr || vy == nullptr || *speed <= kMaxThrowSpeed) return 0;
    // In 64 bits: a component of a few million pixels a second times 1000 leaves 32 bits.
    *vx = *vx * kMaxThrowSpeed / *speed;
    *vy = *vy * kMaxThrowSpeed / *speed;
    *speed = mapfp::Round64(std::hypot(double(*vx), double(*vy)));
    return 1;
}

void MapView::PresentFront() {
    if (m_sources.present) {
        m_sources.present(m_sources.ctx, m_frontSurface);
        return;
    }
    if (m_sources.makeSurface || m_frontSurface == nullptr) return;
    if (CQorSurfaceMgr* manager = GetSurfaceMgr()) manager->PresentSurface(m_frontSurface, kPresentAtOnce);
}

int MapView::Throw(const MapThrowRequest& request) {
    ValueEventPayload starting(kThrowStarting);
    SendThrowEvent(starting);

    int64_t vx = request.vx;
    int64_t vy = request.vy;
    int64_t speed = mapfp::Round64(std::hypot(double(vx), double(vy)));
    ClampThrowSpeed(&speed, &vx, &vy);
    const int64_t decel = Is3D() ? m_throwDecel3D : m_throwDecel2D;
    if (speed <= 0 || decel >= 0) {
        // Nothing to glide (the glide's length divides by the speed and the deceleration); the
        // listeners still see the throw end.
        ValueEventPayload done(kThrowFrameDone);
        SendThrowEvent(done);
        return 1;
    }
    const int64_t duration = speed * -kMsPerSecond / decel;
    const int64_t ax = decel * vx / speed;
    const int64_t ay = decel * vy / speed;

    const uint32_t t0 = Ticks() - kThrowFirstFrameMs;
    GeoPoint current = {request.x, request.y};
    for (;;) {
        int64_t t = int64_t(uint32_t(Ticks() - t0));
        const bool last = t > duration;
        if (t > duration) t = duration;
        const int64_t dx = (vx + ax * t / kHalfMsSquared) * t / kMsPerSecond;
        const int64_t dy = (vy + ay * t / kHalfMsSquared) * t / kMsPerSecond;
        const GeoPoint next = PointOf(int64_t(request.x) + dx, int64_t(request.y) + dy);
        DragTo(current, next);
        current = next;
        Render(false, false);
        PresentFront();
        ValueEventPayload done(kThrowFrameDone);
        SendThrowEvent(done);
        if (last || done.value == kStopThrow) break;
    }
    return 1;
}
