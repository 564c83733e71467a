// The per-point transforms of the view: world to screen in 2D (north-up and turned), in the 3D
// perspective with its near plane, in 1/64 pixel, and back from the screen to the world.
#include <atomic>
#include <cstdlib>

#include "dqorutil/Rounding.h"
#include "map/MapFixedPoint.h"
#include "map/MapView.h"

namespace {

constexpr int32_t kPixelBits = 10;   // products of coefficients scaled by 1024, to pixels
constexpr int32_t kSubpixelBits = 4; // ... to 1/64 pixel
constexpr int64_t kSubpixel = 64;
constexpr int64_t kSubpixel3DStep = 8; // the 3D subpixel quotient is taken on values scaled by 8
constexpr double kWidthMilesLimit = 15.0;

// Both pointers stay null until MapView_SetClippers installs something. Callers load a pointer
// once into a local and test that copy, so a change between the test and the call cannot turn it
// into a null call.
std::atomic<int (*)(int32_t*, int32_t*, int32_t*, int32_t*, const Rect&)> g_segmentClipper{nullptr};
std::atomic<void (*)(const GeoPoint*, uint32_t, CDynArray<GeoPoint>&, const Rect&)> g_polygonClipper{nullptr};

// All four edges count as inside, so a point lying exactly on the border is kept.
bool Inside(const Rect& r, GeoPoint p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The rough hypotenuse of the distance estimate: the larger leg plus half the square of the smaller
// over it, with the larger leg's sign.
int64_t RoughHypot(int64_t a, int64_t b) {
    // A zero leg returns the other one at once. This also covers two zero legs, where the division
    // by m below would divide by zero.
    if (a == 0) return b;
    if (b == 0) return a;
    const bool aLarger = std::llabs(a) >= std::llabs(b);
    const int64_t m = aLarger ? a : b;
    const int64_t n = aLarger ? b : a;
    // The square is formed in 128 bits because n may be too large to square in 64. Legs 3 and 4
    // give 4 + ((9 / 4) >> 1) = 5, which is exact; legs 100 and 100 give 150 where the true length
    // is about 141.
    return m + int64_t((__int128(n) * n / m) >> 1);
}

} // namespace

// Passing null removes both clippers. The release stores pair with the acquire loads in the
// projecting methods, so whatever was written before the installation is visible to a thread that
// sees the pointer.
void MapView_SetClippers(const MapClippers* clippers) {
    g_segmentClipper.store(clippers ? clippers->segment : nullptr, std::memory_order_release);
    g_polygonClipper.store(clippers ? clippers->polygon : nullptr, std::memory_order_release);
}

// unitShift is one of two values. With 10 the scale of 1024 is removed completely and the result
// is in pixels; with 4 a factor of 64 stays in, so offsets and screen centre are multiplied by
// unit to match.
GeoPoint MapView::Project2D(GeoPoint p, int unitShift) const {
    const int64_t unit = unitShift == kPixelBits ? 1 : kSubpixel;
    const int32_t s = m_shift;
    // North-up views scale the absolute coordinate and take the view's offset off afterwards. The
    // turned path has to subtract the centre first, because the rotation is about that point.
    if (m_heading == 0.0) {
        const int64_t sx =
            (((int64_t(p.x) >> s) * m_kX) >> unitShift) - unit * m_offX + unit * m_screenCenterX;
        // The minus sign flips north to the top of the screen. It is applied before the shift, and
        // the order matters since a right shift rounds down: -1500 >> 10 is -2, while -(1500 >>
        // 10) is -1.
        const int64_t sy =
            ((-((int64_t(p.y) >> s) * m_kY)) >> unitShift) - unit * m_offY + unit * m_screenCenterY;
        return {mapfp::Sat32(sx), mapfp::Sat32(sy)};
    }
    const int64_t dx = int64_t(p.x) - m_center.x;
    const int64_t dy = int64_t(p.y) - m_center.y;
    int64_t x;
    int64_t y;
    // Near the centre the products are formed from the full differences, and precision is dropped
    // only afterwards. Beyond kNearLimit in either direction the differences are shortened first,
    // which keeps the products smaller at the cost of low bits.
    if (std::llabs(dx) <= kNearLimit && std::llabs(dy) <= kNearLimit) {
        x = ((dx * m_kXCosH - dy * m_kSinH) >> unitShift) >> s;
        y = ((dy * m_kCosH + dx * m_kXSinH) >> unitShift) >> s;
    } else {
        x = ((dx >> kFarReduction) * m_kXCosH - (dy >> kFarReduction) * m_kSinH) >> unitShift;
        y = ((dy >> kFarReduction) * m_kCosH + (dx >> kFarReduction) * m_kXSinH) >> unitShift;
        // The differences have already lost kFarReduction bits, so only the rest of the shift s
        // remains to be done. When s is the smaller of the two, too much was removed and the
        // values are shifted back up.
        if (s > kFarReduction) {
            x >>= s - kFarReduction;
            y >>= s - kFarReduction;
        } else {
            x <<= kFarReduction - s;
            y <<= kFarReduction - s;
        }
    }
    return {mapfp::Sat32(unit * m_screenCenterX + x), mapfp::Sat32(unit * m_screenCenterY - y)};
}

// Each point is passed by value before its slot is written, so in and out may be the same array.
void MapView::WorldToScreen2D(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Project2D(in[i], kPixelBits);
}

// Turns a world point into a sideways distance x and a depth z along the heading. The map centre
// itself gives x = 0 and z = nearDepth0. No near-plane test is made here; callers compare z
// themselves before projecting.
void MapView::ViewSpace(GeoPoint p, int64_t* x, int64_t* z) const {
    const int64_t dx = int64_t(p.x) - m_center.x;
    const int64_t dy = int64_t(p.y) - m_center.y;
    *x = (dx * m_kLatCosH - dy * m_sinH1024) >> kPixelBits;
    *z = m_3d.nearDepth0 + ((dy * m_cosH1024 + dx * m_kLatSinH) >> kPixelBits);
}

// Only for depths at or beyond the near plane, which is at least 1.
GeoPoint MapView::Project3D(int64_t x, int64_t z, bool subpixel) const {
    // Both quotients divide by the depth, so a point moves towards the screen's middle column and
    // its row towards -focal as z grows. That row is the horizon the inverse has to stay off.
    if (!subpixel) {
        const int64_t sx = mapfp::MulDiv(x, m_3d.lateralScale, z) + m_screenCenterX;
        const int64_t sy = m_3d.focalDepth / z - m_3d.focal;
        return {mapfp::Sat32(sx), mapfp::Sat32(sy)};
    }
    // The value is scaled by 8 before the division and by 8 after it, 64 in total. Results
    // therefore move in steps of 8/64 pixel: a quotient of 13 becomes 104, which is 1.625 pixels.
    const int64_t sx = kSubpixel3DStep * mapfp::MulDiv(x * kSubpixel3DStep, m_3d.lateralScale, z) +
                       kSubpixel * m_screenCenterX;
    const int64_t sy =
        kSubpixel3DStep * (mapfp::Mul(m_3d.focalDepth, kSubpixel3DStep) / z) - kSubpixel * m_3d.focal;
    return {mapfp::Sat32(sx), mapfp::Sat32(sy)};
}

// Where the segment from a (in front) to b (behind) meets the near plane, projected.
GeoPoint MapView::Crossing(int64_t xa, int64_t za, int64_t xb, int64_t zb, bool subpixel) const {
    const int64_t near = m_3d.nearPlane;
    // Point a is at or beyond the near plane and b is before it, so d is positive and the
    // divisions below cannot be by zero. Swapping the two arguments would break this.
    const int64_t d = za - zb;
    int64_t t64;
    // The 128-bit quotient only where the product leaves 64 bits: its division is the slow one.
    if (!__builtin_mul_overflow(za - near, xb - xa, &t64) && t64 > INT64_MIN + d) {
        // Rounds down for either sign, as the wide branch does, so both give the same point. With
        // za 30, zb 10, near 20 and x running from 0 to 100, t is 1000, d is 20 and the crossing
        // lies at x = 50. With x running from 0 to -7, t is -70 and the result is -4. The
        // INT64_MIN + d test above keeps d - t64 - 1 from overflowing.
        const int64_t u = t64 > 0 ? t64 / d : -((d - t64 - 1) / d);
        return Project3D(mapfp::Clamp128(__int128(xa) + u), near, subpixel);
    }
    const __int128 t = __int128(za - near) * (xb - xa);
    const __int128 u = t > 0 ? t / d : -((__int128(d) - t - 1) / d);
    return Project3D(mapfp::Clamp128(xa + u), near, subpixel);
}

// Writes exactly one output per input, so indexes keep matching. A point before the near plane
// becomes either the place where an edge meets the plane or a marker. Four points front, behind,
// behind, front come out as projection, crossing of edge 0-1, crossing of edge 2-3, projection.
// With closed set, the edge from the last point to the first is handled too. A point is read
// before its slot is written, so the arrays may be the same.
uint32_t MapView::Transform3D(const GeoPoint* in, GeoPoint* out, uint32_t count, bool closed,
                              bool subpixel) const {
    // kBehind means the slot of the previous point holds the marker and may still be replaced by a
    // crossing. kNeither means that point is behind as well, but its slot already holds the
    // crossing of the edge leading to it and must not be overwritten.
    enum Side { kFront, kNeither, kBehind };
    const int32_t m = subpixel ? kBehindEyeSubpixel : kBehindEye;
    const GeoPoint marker{m, m};
    const int64_t near = m_3d.nearPlane;
    Side previous = kFront;
    bool firstBehind = false;
    int64_t px = 0, pz = 0, firstX = 0, firstZ = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t x, z;
        ViewSpace(in[i], &x, &z);
        if (i == 0) {
            firstX = x;
            firstZ = z;
        }
        if (z >= near) {
            // Coming back to the front: the crossing goes into the previous slot, since this point
            // needs its own for its projection. The front point is passed first, as Crossing
            // requires.
            if (i > 0 && previous == kBehind) out[i - 1] = Crossing(x, z, px, pz, subpixel);
            out[i] = Project3D(x, z, subpixel);
            previous = kFront;
        } else if (i > 0 && previous == kFront) {
            out[i] = Crossing(px, pz, x, z, subpixel);
            previous = kNeither;
        } else {
            out[i] = marker;
            previous = kBehind;
            // Remembered separately because out[0] may later be overwritten by the crossing of
            // edge 0-1 and then no longer shows that the first point was behind.
            if (i == 0) firstBehind = true;
        }
        // The previous point is kept in view space, because its output slot holds screen
        // coordinates or a marker, from which no crossing can be computed.
        px = x;
        pz = z;
    }
    // The loop never looks at the edge from the last point back to the first. If exactly one end
    // of it is behind and still holds the marker, that end receives the crossing. If both ends are
    // behind, neither branch applies and the markers stay; a lone point behind the plane also
    // falls through here.
    if (closed && count > 0) {
        const auto isMarker = [&](GeoPoint p) { return p.x == marker.x && p.y == marker.y; };
        if (isMarker(out[0]) && previous == kFront) {
            out[0] = Crossing(px, pz, firstX, firstZ, subpixel);
        } else if (isMarker(out[count - 1]) && !firstBehind) {
            out[count - 1] = Crossing(firstX, firstZ, px, pz, subpixel);
        }
    }
    return count;
}

uint32_t MapView::WorldToScreen3D(const GeoPoint* in, GeoPoint* out, uint32_t count, bool closed) const {
    return Transform3D(in, out, count, closed, false);
}

// The points are treated as an open line, so no crossing is made between the last and the first.
// Rings must go through Transform3D with closed set, as ProjectPolygon does.
void MapView::WorldToScreen(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    if (Projects3D() && count > 0) {
        Transform3D(in, out, count, false, false);
    } else {
        WorldToScreen2D(in, out, count);
    }
}

void MapView::WorldToScreenSubpixel2D(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Project2D(in[i], kSubpixelBits);
}

// Projects in 3D without asking Projects3D(), so the caller must know that the view's perspective
// values apply. WorldToScreenSubpixel makes that choice itself.
void MapView::WorldToScreenSubpixel3D(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    if (count > 0) Transform3D(in, out, count, false, true);
}

void MapView::WorldToScreenSubpixel(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    if (Projects3D() && count > 0) {
        Transform3D(in, out, count, false, true);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Project2D(in[i], kSubpixelBits);
}

// With filter set, points outside the visible world rectangle are dropped and the rest are packed
// together, so output indexes no longer match the input and the return value tells how many were
// written. Room for count points is enough in both cases.
uint32_t MapView::WorldToScreenClipped(const GeoPoint* in, uint32_t count, GeoPoint* out, bool filter) const {
    if (!filter) {
        WorldToScreen(in, out, count);
        return count;
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GeoPoint p = in[i];
        if (!Inside(m_visibleRect, p)) continue;
        // Projected one at a time, so a neighbour never turns a point behind the near plane into a
        // crossing; such a point comes out as the marker.
        WorldToScreen(&p, &out[written], 1);
        ++written;
    }
    return written;
}

// Without a segment clipper the projected points are returned as they are. The count is the same
// either way, since clipping changes points in place and removes none.
uint32_t MapView::ProjectPolyline(const GeoPoint* in, uint32_t count, GeoPoint* out) const {
    WorldToScreen(in, out, count);
    const auto clip = g_segmentClipper.load(std::memory_order_acquire);
    if (clip == nullptr) return count;
    const Rect bounds{m_screenRect.left - kPolylineClipMargin, m_screenRect.top - kPolylineClipMargin,
                      m_screenRect.right + kPolylineClipMargin, m_screenRect.bottom + kPolylineClipMargin};
    // Written as i + 1 < count because count - 1 would wrap round for an empty line. Neighbouring
    // segments share a slot, so an end point moved by one call is the start point handed to the
    // next.
    for (uint32_t i = 0; i + 1 < count; ++i)
        clip(&out[i].x, &out[i].y, &out[i + 1].x, &out[i + 1].y, bounds);
    return count;
}

// Returns false without touching out when no polygon clipper is installed, so the caller can tell
// this from a ring that was clipped to nothing.
bool MapView_ClipRing(const GeoPoint* ring, uint32_t count, const Rect& rect, CDynArray<GeoPoint>& out) {
    const auto clipRing = g_polygonClipper.load(std::memory_order_acquire);
    if (clipRing == nullptr) return false;
    clipRing(ring, count, out, rect);
    return true;
}

// Replaces the contents of out with the projected ring and returns its size; 0 stands for an empty
// ring as well as for a failed allocation. The optional first clip works on world coordinates, the
// second one, in 3D, on screen coordinates.
uint32_t MapView::ProjectPolygon(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out, bool clip) const {
    // This empties the output before the input is read, so in and out must be different arrays.
    out.SetCount(0);
    const auto clipRing = g_polygonClipper.load(std::memory_order_acquire);
    const GeoPoint* ring = in.Data();
    uint32_t n = in.Count();
    CDynArray<GeoPoint> clipped;
    if (clip && clipRing) {
        clipRing(ring, n, clipped, m_visibleRect);
        ring = clipped.Data();
        n = clipped.Count();
    }
    if (n == 0) return 0;
    if (!Projects3D()) {
        if (!out.SetCount(n)) return 0;
        WorldToScreen2D(ring, out.Data(), n);
        return out.Count();
    }
    // Rings of up to kStackRingPoints points are projected on the stack and need no allocation for
    // it. Larger ones use the heap array, which must outlive the last use of projected.
    GeoPoint onStack[kStackRingPoints];
    CDynArray<GeoPoint> onHeap;
    GeoPoint* projected = onStack;
    if (n > kStackRingPoints) {
        if (!onHeap.SetCount(n)) return 0;
        projected = onHeap.Data();
    }
    Transform3D(ring, projected, n, true, false);
    // The screen clip in 3D does not depend on the clip argument. Crossings and markers can lie
    // far off the screen, and this step cuts the ring back to it when a clipper is installed.
    if (clipRing) {
        clipRing(projected, n, out, m_screenRect);
    } else if (out.Append(projected, n) == CDynArray<GeoPoint>::kFailed) {
        return 0;
    }
    return out.Count();
}

GeoPoint MapView::Inverse2D(GeoPoint p) const {
    const int32_t s = m_shift;
    // Near a pole the longitude factor truncates to 0; dividing by 1 keeps the inverse defined.
    const int64_t kX = m_kX > 0 ? m_kX : 1;
    const int64_t kY = m_kY > 0 ? m_kY : 1;
    if (m_heading == 0.0) {
        // Undoes Project2D in reverse order: times 1024, divided by the factor, then shifted up by
        // s. Offsets aside, pixel 100 with kX 512 and s 3 gives 200 and then 1600; forward, 1600
        // >> 3 is 200 and 200 * 512 >> 10 is 100 again.
        const int64_t x = mapfp::Shl((int64_t(p.x) << kPixelBits) / kX, s) - m_invOffX + m_center.x;
        const int64_t y = -(m_invOffY + mapfp::Shl((int64_t(p.y) << kPixelBits) / kY, s)) + m_center.y;
        return {mapfp::Sat32(x), mapfp::Sat32(y)};
    }
    const int64_t dsx = int64_t(p.x) - m_screenCenterX;
    const int64_t dsy = int64_t(m_screenCenterY) - p.y;
    // Turns the screen offset back by the heading. The sine and cosine carry a factor of 1024,
    // which replaces the shift by kPixelBits that the north-up branch needs before dividing.
    const int64_t a = dsy * m_sinH1024 + dsx * m_cosH1024;
    const int64_t b = dsy * m_cosH1024 - dsx * m_sinH1024;
    int64_t x, y;
    // A small shift is done before the division to keep as many digits as possible. With a larger
    // one only ten bits go in front and the rest follow afterwards, so the dividend does not grow
    // further.
    if (s <= kPixelBits) {
        x = mapfp::Shl(a, s) / kX;
        y = mapfp::Shl(b, s) / kY;
    } else {
        x = mapfp::Shl(mapfp::Shl(a, kPixelBits) / kX, s - kPixelBits);
        y = mapfp::Shl(mapfp::Shl(b, kPixelBits) / kY, s - kPixelBits);
    }
    return {mapfp::Sat32(x + m_center.x), mapfp::Sat32(y + m_center.y)};
}

GeoPoint MapView::Inverse3D(GeoPoint p) const {
    // Solves the row formula of Project3D for the depth. It has an answer for rows below -focal,
    // the horizon; at that row the divisor is 0. Callers pick their points accordingly, as the
    // grid selection does with its sky margin.
    const double d = double(m_3d.focalDepth) / double(m_3d.focal + p.y);
    const double x = double(int64_t(p.x) - m_screenCenterX) * d / double(m_3d.lateralScale);
    const double z = d - double(m_3d.nearDepth0);
    const int64_t wy = int64_t(TruncateToInt(m_cosHeading * z - m_sinHeading * x)) + m_center.y;
    // East-west distances were shortened by the cosine of the latitude on the way in, so dividing
    // by it returns degrees of longitude. The north-south line above needs no such step.
    const int64_t wx = int64_t(TruncateToInt((m_sinHeading * z + m_cosHeading * x) / m_cosLat)) + m_center.x;
    return {mapfp::Sat32(wx), mapfp::Sat32(wy)};
}

void MapView::ScreenToWorld(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    const bool is3D = Projects3D();
    for (uint32_t i = 0; i < count; ++i)
        out[i] = is3D ? Inverse3D(in[i]) : Inverse2D(in[i]);
}

// Projects a point standing height above the ground. The lift reduces the focal term, which moves
// the point up the screen. When height equals the eye distance, lift equals focal and the row is
// -focal at any depth: an object as high as the eye reaches exactly to the horizon.
void MapView::ProjectRaisedPoint3D(GeoPoint world, GeoPoint* out, int32_t height) const {
    int64_t x, z;
    ViewSpace(world, &x, &z);
    // A single point has no edge to cut at the near plane, so it gets the marker and the divisions
    // by z are never reached with a depth below the plane.
    if (z < m_3d.nearPlane) {
        *out = {kBehindEye, kBehindEye};
        return;
    }
    const int64_t lift = mapfp::MulDiv(height, m_3d.focal, m_3d.eyeDistance);
    const int64_t sy = mapfp::MulDiv(m_3d.farDepth, m_3d.focal - lift, z);
    const int64_t sx = mapfp::MulDiv(x, m_3d.lateralScale, z);
    *out = {mapfp::Sat32(sx + m_screenCenterX), mapfp::Sat32(sy - m_3d.focal)};
}

// Gives view-space values, not pixels: the sideways distance goes in x and the depth in y. Points
// before the near plane are passed through, so the depth can be zero or negative.
void MapView::WorldToView3D(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
        int64_t x, z;
        ViewSpace(in[i], &x, &z);
        out[i] = {mapfp::Sat32(x), mapfp::Sat32(z)};
    }
}

// Combines a and b into one leg and the gap between c and the eye distance into the other. With a
// 3, b 4 and a gap of 12, the first leg is 5 and the result 12 + ((25 / 12) >> 1) = 13. It
// inherits the rough estimate's error, so it suits comparisons better than measurements.
int32_t MapView::ApproxEyeDistance(int32_t a, int32_t b, int32_t c) const {
    const int64_t p = std::llabs(RoughHypot(a, b));
    const int64_t q = std::llabs(m_3d.eyeDistance - c);
    if (p == 0) return mapfp::Sat32(q);
    if (c == m_3d.eyeDistance) return mapfp::Sat32(p);
    return mapfp::Sat32(std::llabs(RoughHypot(p, q)));
}

bool MapView::IsWidthUnder15Miles(int32_t width) const {
    // The width is in micro-degrees of longitude, which shrink with the cosine of the latitude: at
    // 60 degrees a view may span twice as many as at the equator. Exactly 15 miles is not under
    // the limit.
    return width * m_cosLat * kMilesPerMicroDegree < kWidthMilesLimit;
}
