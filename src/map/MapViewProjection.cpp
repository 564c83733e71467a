// The projection's set-up: centre and extent, the fit to the screen, heading, pitch and the 3D
// parameters. Doubles are used here, where coefficients change; the transforms use only integers.
#include <cmath>
#include <numbers>

#include "dqorutil/Rounding.h"
#include "map/MapFixedPoint.h"
#include "map/MapView.h"

namespace {

// Pi / 180 / 1,000,000: world coordinates are in millionths of a degree, so 45,000,000 is 45
// degrees.
constexpr double kRadiansPerMicroDegree = 5.555555555555556e-09 * std::numbers::pi;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kFullTurn = 360.0;
constexpr double kFixedOne = 1024.0; // coefficients are scaled by 1024
constexpr double kHalfScale = 0.5;   // the zoom shift doubles the scale up to [0.5, 1)
constexpr int32_t kMaxShift = 40;    // far beyond any real view: a bound on the doubling loop
constexpr int32_t kFixedBits = 10;
constexpr double kMarginFactor = 1.15; // the visible margin where the integer form would overflow
constexpr int32_t kXScaleBits = 14;
// The 3D eye never comes nearer than this, so that the near plane lies at depth 1 or more.
constexpr int64_t kMinEyeDistance = 2;

// Drops the fraction: the cosine of 45 degrees, 0.7071, becomes 724.
int32_t Fixed(double v) {
    return TruncateToInt(v * kFixedOne);
}

int32_t HalfOf(int32_t v) {
    return v / 2;
}

// The centre coordinate moved so that [c - size / 2, c + size / 2] stays inside [lo, hi].
int32_t KeepInside(int32_t c, int32_t size, int32_t lo, int32_t hi) {
    // With limits 0 and 100 and size 40, a centre of 90 overshoots by 10 and moves to 80, and a
    // centre of 10 moves to 30 - 10 = 20. The size must already fit between the limits, because
    // just one side is corrected.
    const int64_t over = int64_t(c) + HalfOf(size) - hi;
    if (over > 0) return mapfp::Sat32(c - over);
    const int64_t under = int64_t(c) - HalfOf(size) - lo;
    if (under < 0) return mapfp::Sat32(c - under);
    return c;
}

int32_t ClampSize(int32_t size, int32_t minimum, int32_t bound) {
    if (size < minimum) return minimum;
    return size > bound ? bound : size;
}

} // namespace

// Sizes are clamped first, since the centre's limits depend on them, and the latitude cosine is
// taken from the centre as moved. The scale and visible rectangle are left alone, so callers with
// a screen set must run UpdateScale, UpdateVisibleRect and Update3DParams afterwards, in that
// order.
void MapView::SetCenterAndSize(GeoPoint center, int32_t width, int32_t height) {
    const int32_t boundsWidth = mapfp::Sat32(std::llabs(int64_t(m_worldBounds.right) - m_worldBounds.left));
    const int32_t boundsHeight = mapfp::Sat32(std::llabs(int64_t(m_worldBounds.bottom) - m_worldBounds.top));
    m_requestedWidth = ClampSize(width, m_minExtent, boundsWidth);
    m_requestedHeight = ClampSize(height, m_minExtent, boundsHeight);
    m_center.x = KeepInside(center.x, m_requestedWidth, m_worldBounds.left, m_worldBounds.right);
    m_center.y = KeepInside(center.y, m_requestedHeight, m_worldBounds.top, m_worldBounds.bottom);
    m_cosLat = std::cos(m_center.y * kRadiansPerMicroDegree);
    m_latCos1024 = Fixed(m_cosLat);
    m_centered = true;
    UpdateZoomLevel();
    m_extentSet = true;
}

// Accepts corners in either order. Sums and differences are 64-bit, as two far coordinates can
// exceed 32 bits.
void MapView::SetExtent(const Rect& world) {
    const int64_t xmin = world.left < world.right ? world.left : world.right;
    const int64_t xmax = world.left < world.right ? world.right : world.left;
    const int64_t ymin = world.top < world.bottom ? world.top : world.bottom;
    const int64_t ymax = world.top < world.bottom ? world.bottom : world.top;
    const GeoPoint center{int32_t((xmax + xmin) / 2), int32_t((ymax + ymin) / 2)};
    SetCenterAndSize(center, mapfp::Sat32(xmax - xmin), mapfp::Sat32(ymax - ymin));
    // Before a screen is known there is nothing to fit to. SetScreenRect does the same three
    // updates once it arrives.
    if (!m_screenSet) return;
    UpdateScale();
    UpdateVisibleRect();
    Update3DParams();
}

void MapView::SetScreenRect(const Rect& screen, bool force) {
    const int64_t h = int64_t(screen.bottom) - screen.top;
    const int64_t w = int64_t(screen.right) - screen.left;
    if (h <= 0 || w <= 0) return;
    const int32_t width = mapfp::Sat32(w);
    const int32_t height = mapfp::Sat32(h);
    // Compares sizes alone, so a rectangle of the same size at another position takes effect just
    // with force.
    if (!force && width == m_screenRect.right && height == m_screenRect.bottom) return;
    m_screenOrigin = {screen.left, screen.top};
    m_previousScreenRect = m_screenRect;
    // Stored from 0, so that right and bottom serve as width and height throughout; the position
    // lives in m_screenOrigin.
    m_screenRect = {0, 0, width, height};
    m_screenCenterX = width / 2;
    m_screenCenterY = height / 2;
    if (m_extentSet) {
        UpdateScale();
        UpdateVisibleRect();
        Update3DParams();
    }
    m_screenSet = true;
    m_redraw = true;
}

// Finds the largest scale at which the requested extent fits the screen, then derives the
// fixed-point coefficients. It starts from the requested size each time, so repeated calls do not
// let the extent creep.
void MapView::UpdateScale() {
    const double hd = double(m_screenRect.bottom);
    // A degree of longitude is drawn narrower by the latitude cosine, so the same pixels span more
    // longitude away from the equator.
    const double wd = double(m_screenRect.right) / m_cosLat;
    m_extentWidth = m_requestedWidth;
    m_extentHeight = m_requestedHeight;
    double sy = hd / m_extentHeight;
    double sx = wd / m_extentWidth;
    // The smaller scale wins and the other side grows to fill the screen. At the equator, a 400 by
    // 200 screen and a request of 1000 by 1000 give scales 0.4 and 0.2, so the width becomes 2000.
    if (sx < sy) {
        m_scale = sx;
        m_extentHeight = RoundToInt(hd / sx);
    } else {
        m_scale = sy;
        m_extentWidth = RoundToInt(wd / sy);
    }
    const double boundsWidth = std::fabs(double(m_worldBounds.right) - m_worldBounds.left);
    const double boundsHeight = std::fabs(double(m_worldBounds.bottom) - m_worldBounds.top);
    // Filling the screen can push the extent past the world bounds. Both sides shrink by the
    // larger ratio, which keeps their proportion: 2000 by 1000 in a world of 1000 by 1000 becomes
    // 1000 by 500, at scale 0.4.
    if (m_extentWidth > boundsWidth || m_extentHeight > boundsHeight) {
        const double rw = m_extentWidth / boundsWidth;
        const double rh = m_extentHeight / boundsHeight;
        const double r = rw > rh ? rw : rh;
        m_extentWidth = RoundToInt(m_extentWidth * (1.0 / r));
        m_extentHeight = RoundToInt(m_extentHeight * (1.0 / r));
        sy = hd / m_extentHeight;
        sx = wd / m_extentWidth;
        m_scale = sx < sy ? sx : sy;
    }
    // A small scale times 1024 would truncate to a few units or to 0. Doubling keeps the precision
    // and m_shift records the steps: 0.4 becomes 0.8 with shift 1, and kY is 819.
    m_shift = 0;
    m_normScale = m_scale;
    while (m_normScale < kHalfScale && m_shift < kMaxShift) {
        m_normScale *= 2.0;
        ++m_shift;
    }
    m_kY = Fixed(m_normScale);
    m_kX = Fixed(m_normScale * m_cosLat);
    // The heading is unchanged, but its coefficients contain the normalised scale and the latitude
    // cosine, which have just been set.
    SetHeading(m_heading);
    const int32_t s = m_shift;
    // A view near a pole has a longitude factor of 0; its inverse then divides by 1.
    const int64_t kX = m_kX > 0 ? m_kX : 1;
    const int64_t kY = m_kY > 0 ? m_kY : 1;
    // The centre is shifted down before multiplying, to match the doubled scale. Y is negated
    // because latitude grows upward and screen rows grow downward.
    m_offY = mapfp::Mul(-(int64_t(m_center.y) >> s), m_kY) >> kFixedBits;
    m_offX = mapfp::Mul(int64_t(m_center.x) >> s, m_kX) >> kFixedBits;
    // The reverse path: half the screen in world units. A centre of 200 with kX 819 and shift 1
    // gives 204800 / 819 = 250, then 500, half of a 1000 wide extent.
    m_invOffX = mapfp::Shl((int64_t(m_screenCenterX) << kFixedBits) / kX, s);
    m_invOffY = mapfp::Shl((-int64_t(m_screenCenterY) << kFixedBits) / kY, s);
    m_scaleLon = m_scale * m_cosLat;
    UpdateZoomLevel();
}

// Wraps a full turn or more, so 725 becomes 5; negative headings stay as they are. It refreshes
// the coefficients but not the visible rectangle, which Rotate updates.
void MapView::SetHeading(double heading) {
    if (heading >= kFullTurn) heading = std::fmod(heading, kFullTurn);
    m_heading = heading;
    m_cosHeading = std::cos(heading * kRadiansPerDegree);
    m_sinHeading = std::sin(heading * kRadiansPerDegree);
    m_cosH1024 = Fixed(m_cosHeading);
    m_sinH1024 = Fixed(m_sinHeading);
    m_kCosH = Fixed(m_cosHeading * m_normScale);
    m_kSinH = Fixed(m_sinHeading * m_normScale);
    m_kLatCosH = Fixed(m_cosHeading * m_cosLat);
    m_kLatSinH = Fixed(m_sinHeading * m_cosLat);
    m_kXCosH = Fixed(m_cosHeading * m_normScale * m_cosLat);
    m_kXSinH = Fixed(m_sinHeading * m_normScale * m_cosLat);
}

void MapView::Rotate(double heading) {
    if (heading == m_heading || !m_centered) return;
    SetHeading(heading);
    UpdateVisibleRect();
}

// A heading set before the view was centred is reset to 0 by this read, which is why the method is
// not const.
double MapView::GetHeading() {
    if (m_heading != 0.0 && !m_centered) SetHeading(0.0);
    return m_heading;
}

int MapView::SetPerspective(double pitch) {
    // Skips a change that is small in proportion. Both quotients are tested because one of them
    // falls below 1 whichever way the value moves. A change to or from 0 passes, avoiding a
    // division by zero.
    if (m_pitch != 0.0 && pitch != 0.0 && std::fabs(m_pitch / pitch) <= kIgnoredRatio &&
        std::fabs(pitch / m_pitch) <= kIgnoredRatio)
        return 0;
    m_pitch = pitch;
    SetCenterAndSize(m_center, m_requestedWidth, m_requestedHeight);
    if (m_screenSet) {
        UpdateScale();
        UpdateVisibleRect();
        Update3DParams();
    }
    m_redraw = true;
    return 0;
}

int MapView::SetConvergence(double convergence) {
    if (m_convergence != 0.0 && convergence != 0.0 &&
        std::fabs(m_convergence / convergence) <= kIgnoredRatio &&
        std::fabs(convergence / m_convergence) <= kIgnoredRatio)
        return 0;
    m_convergence = convergence;
    // Convergence leaves scale and extent untouched, so the 3D parameters are the sole update.
    if (m_screenSet) Update3DParams();
    m_redraw = true;
    return 0;
}

// Derives the camera from the half extents and the pitch. On an early return the previous
// parameters stay in place.
void MapView::Update3DParams() {
    const int64_t hw = m_extentWidth >> 1;
    const int64_t hh = m_extentHeight >> 1;
    // Half extents of 0 (an extent of one micro-degree) would divide by zero below.
    if (!Is3D() || hw <= 0 || hh <= 0) return;
    const int64_t W = m_screenRect.right;
    const int64_t H = m_screenRect.bottom;
    Params3D& p = m_3d;
    p.screenW = W;
    p.screenH = H;
    p.halfWidth = hw;
    p.halfHeight = hh;
    // A steeper pitch value brings the eye closer: a half height of 500 and pitch 2 give 250. The
    // depths are then 750 and 1250 and the near plane is 125.
    const int64_t e = mapfp::Round64(double(hh) / m_pitch);
    p.eyeDistance = e < kMinEyeDistance ? kMinEyeDistance : e;
    p.nearDepth0 = p.eyeDistance + hh;
    p.farDepth = p.eyeDistance + 2 * hh;
    p.nearPlane = p.eyeDistance >> 1;
    p.focal = mapfp::MulDiv(H, p.eyeDistance, 2 * hh);
    p.focalDepth = mapfp::Mul(p.focal, p.farDepth);
    p.focalBottom = p.focal + H;
    p.lateralScale = mapfp::MulDiv(2 * p.farDepth, W, 2 * hw);
    p.xScale14 = (W << kXScaleBits) / (2 * hw);
}

void MapView::UpdateVisibleRect() {
    // Halves are rounded up, 1001 to 501, so an odd extent is still covered.
    const int64_t a = (int64_t(m_extentWidth) + 1) >> 1;
    const int64_t b = (int64_t(m_extentHeight) + 1) >> 1;
    int64_t mx;
    int64_t my;
    if (m_heading == 0.0) {
        if (a < kMarginIntegerLimit && b < kMarginIntegerLimit) {
            mx = a * kMarginPercent / 100;
            my = b * kMarginPercent / 100;
        } else {
            mx = mapfp::Round64(double(a) * kMarginFactor);
            my = mapfp::Round64(double(b) * kMarginFactor);
        }
    } else {
        // A turned view can point its corners in any direction, so the rectangle becomes a square
        // reaching as far as the half diagonal: halves of 300 and 400 give 500 each way.
        mx = my = mapfp::Round64(std::hypot(double(a), double(b)));
    }
    Rect r{mapfp::Sat32(m_center.x - mx), mapfp::Sat32(m_center.y - my), mapfp::Sat32(m_center.x + mx),
           mapfp::Sat32(m_center.y + my)};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    m_visibleRect = r;
}

// Puts the corners in order and stores the limits, but does not move the current view. They act on
// the centre at the next SetCenterAndSize.
void MapView::SetWorldBounds(const Rect& world) {
    int64_t x0 = world.left < world.right ? world.left : world.right;
    int64_t x1 = world.left < world.right ? world.right : world.left;
    int64_t y0 = world.top < world.bottom ? world.top : world.bottom;
    int64_t y1 = world.top < world.bottom ? world.bottom : world.top;
    // A region narrower than the smallest extent could not hold the view.
    auto widen = [this](int64_t& lo, int64_t& hi) {
        const int64_t size = hi - lo;
        if (size >= m_minExtent) return;
        // Grows equally on both sides: with a minimum of 100, the range 10 to 50 lacks 60 and
        // becomes -20 to 80.
        const int64_t grow = (m_minExtent - size) / 2;
        lo -= grow;
        hi += grow;
    };
    widen(x0, x1);
    widen(y0, y1);
    m_worldBounds = Rect{mapfp::Sat32(x0), mapfp::Sat32(y0), mapfp::Sat32(x1), mapfp::Sat32(y1)};
    m_worldDiagonal = RoundToInt(std::hypot(double(x1 - x0), double(y1 - y0)));
}
