// The guidance pictures: turn arrows by arrow code, roundabouts by exit, lane arrows by direction
// bits, drawn in passes (an outer shape, an inner one on top) and kept by the image cache under their
// codes and sizes. Geometry is proportional to the picture, in 26.6 fixed point; float products are
// truncated toward zero. Large pictures are drawn at no less than 100 x 100 px and scaled down, small
// ones (20 px or less) as strokes, which stay legible where filled shapes would blur.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dqorutil/CWideString.h"
#include "grfxengine/ArrowShapes.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

constexpr int32_t kFixedShift = 6;
// Pictures are drawn on a work surface of at least 100 x 100 px (6400 in 26.6).
constexpr int32_t kMinWorkFx = 6400;
// At 20 px (1280) or less a turn arrow is drawn as strokes straight onto the target.
constexpr int32_t kOutlineLimitFx = 1280;
// In whole pixels, unlike the two limits above, which are in 26.6.
constexpr int32_t kMinRoundaboutPx = 100;
constexpr int32_t kHeadAngle = 45;
constexpr int32_t kStraightDownHeadAngle = 60;
constexpr uint32_t kBlack = 0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kOpaque = 255;
constexpr int32_t kPolygonEvenOdd = 2;
constexpr int32_t kLaneMarks = 6;
// Roundabout codes that go all the way round, drawn as exit 270 with the arms side by side.
constexpr int32_t kRoundLeft = 361;
constexpr int32_t kRoundRight = 362;
constexpr int32_t kRoundAllWayExit = 270;

// Clamps before the cast, because converting a double outside the int32_t range is undefined
// behaviour.
int32_t T(double value) {
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// The caller owns the returned surface and must delete it; null means no manager or no surface.
Surface* NewWorkSurface(int32_t width, int32_t height) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    Surface* surface = manager ? manager->CreateSizedSurface(width, height) : nullptr;
    // Callers derive every coordinate from the size they asked for, so a surface of another size
    // is refused rather than drawn on at the wrong scale.
    if (surface != nullptr && (surface->GetWidth() != width || surface->GetHeight() != height)) {
        delete surface;
        return nullptr;
    }
    return surface;
}

// The sizes of a thick arrow; m is what the inner pass took off the head's width.
struct ArrowSizes {
    int32_t hb, sw, hl, m;
};

// Scales the arrow from the picture's width f. The inner pass takes 60% of the head and shaft
// widths and shortens the head by half of m, which leaves a rim of the outer shape visible. For f
// = 6400 the outer pass gives hb 857, sw 1004, hl 2452, m 0; the inner one gives hb 514, sw 602, m
// 343, hl 2281.
ArrowSizes FamilySizes(double f, bool inner) {
    ArrowSizes a{};
    a.hb = T(f * 0.134);
    a.sw = T(f * 0.157);
    a.hl = -(a.hb >> 1) - T(f * -0.45);
    if (inner) {
        const int32_t narrower = T(a.hb * 0.6);
        a.sw = T(a.sw * 0.6);
        a.m = a.hb - narrower;
        a.hl -= a.m >> 1;
        a.hb = narrower;
    }
    return a;
}

bool ValidRoundaboutCode(int32_t code) {
    return (code >= 0 && code <= 359) || code == kRoundLeft || code == kRoundRight;
}

} // namespace

// Family A: the plain turns. outline: strokes instead of filled arrows.
static int DrawFamilyA(GraphicsContext& gc, const Rect& r, int32_t code, bool inner, bool outline) {
    // The width alone sets the scale in both directions, so the layout expects a square rectangle.
    const int32_t s = r.right - r.left;
    const double f = s;
    ArrowSizes a = FamilySizes(f, inner);
    int32_t m = a.m;
    const int32_t t = s - (a.hb >> 1) - m;
    const int32_t u = -(m >> 1);
    const int32_t x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    Point p[3]{};
    int32_t n = 3;
    int32_t headAngle = kHeadAngle;
    switch (code) {
    case 0:
    // Up, then sideways: to the right for 0, mirrored to the left for 180. With s = 6400 in the
    // outer pass, C is -2713, D is -2873 and across is 1549, so code 0 runs from (1549, 5783) up
    // to (1549, 3070) and across to (4422, 3070).
    case 180: {
        const int32_t C = T(f * -0.424), D = T(f * -0.449);
        const int32_t across = (t + D - u) >> 1;
        p[0] = {code == 0 ? x0 + across : x1 - across, y1 - ((s + C - u - a.hl) >> 1)};
        p[1] = {p[0].x, p[0].y + C - u};
        p[2] = {code == 0 ? p[1].x - D : p[1].x + D, p[1].y};
        break;
    }
    // Straight up on the centre line. With s = 6400 the outer pass runs from y 5187 to 1213 and
    // the inner one from 5016 to 1213: only the foot is pulled in here, while the head's rim comes
    // from the smaller hl.
    case 90: {
        const int32_t C = T(f * 0.621) - (inner ? m : 0);
        p[0] = {x0 + s / 2, y1 - ((s - C) >> 1)};
        p[1] = {p[0].x, p[0].y + (m >> 1) - C - (inner ? m : 0)};
        n = 2;
        break;
    }
    case 45:
    // The path is first laid against the left and bottom edges, then moved by half of the spare
    // width j and half of the spare height k. At 45 the branch ends above the elbow, so k is
    // measured from its end; at 315 it hangs below, so k is measured from the elbow. Only the foot
    // also moves by m.
    case 315: {
        const int32_t D = T(f * (code == 45 ? 0.4 : 0.665));
        p[2] = PolarPoint(T(f * (code == 45 ? 0.367 : 0.687)), code, Point{x0, y1 - D});
        const int32_t k = code == 45 ? s + p[2].y - y1 : s - D;
        const int32_t j = (s + x0 - p[2].x) >> 1;
        p[0] = {x0 + j, y1 - ((k + m) >> 1)};
        p[1] = {x0 + j, y1 - D - (k >> 1)};
        p[2] = {p[2].x + j, p[2].y - (k >> 1)};
        break;
    }
    case 135:
    // The mirror image of the case above, laid against the right edge, so j is subtracted where
    // that case adds it.
    case 225: {
        const int32_t D = T(f * (code == 135 ? 0.4 : 0.665));
        p[2] = PolarPoint(T(f * (code == 135 ? 0.367 : 0.687)), code, Point{x1, y1 - D});
        const int32_t j = (s + p[2].x - x1) >> 1;
        const int32_t k = code == 135 ? s + p[2].y - y1 : s - D;
        p[0] = {x1 - j, y1 - ((k + m) >> 1)};
        p[1] = {x1 - j, y1 - D - (k >> 1)};
        p[2] = {p[2].x - j, p[2].y - (k >> 1)};
        break;
    }
    // A single arrow pointing down with sizes of its own, which replace those of FamilySizes in
    // both passes. With s = 6400 it runs from y 1920 to 4480.
    case 316: {
        a.sw = T(f * 0.25);
        a.hb = T(f * 0.14);
        a.hl = T(f * 0.37);
        m = 0;
        const int32_t C = T(f * 0.4);
        p[0] = {x0 + s / 2, y0 + ((s - C) >> 1)};
        p[1] = {p[0].x, p[0].y + C};
        n = 2;
        headAngle = kStraightDownHeadAngle;
        break;
    }
    // A code without a case, such as 10, draws nothing, and the zero keeps DrawTurnArrow from
    // copying an empty surface.
    default:
        return 0;
    }
    if (outline) {
        // Strokes have one width, so hb and sw are not used on this path. At s = 1280 the outer
        // stroke is 256 (4 px) and the inner one 192 (3 px).
        const int32_t stroke = T(f * (inner ? 0.15 : 0.2));
        return gc.DrawArrowOutline(p, n, T(a.hl * 0.8), stroke);
    }
    return gc.DrawArrowPolyline(p, n, a.hb, a.sw, a.hl, headAngle);
}

// Family B: the u-turns.
static int DrawFamilyB(GraphicsContext& gc, const Rect& r, int32_t code, bool inner) {
    const int32_t s = r.right - r.left;
    const double f = s;
    const ArrowSizes a = FamilySizes(f, inner);
    const int32_t g = T(f * 0.665), q = T(f * 0.426), h = T(f * 0.533);
    const int32_t A = code == 361 ? r.left : r.right;
    const int32_t B = code == 361 ? r.left + q : r.right - q;
    // The sign of B - A mirrors the path, so one set of points serves both directions. With s =
    // 6400, code 361 goes up at x 1363 and down at x 4089, while the other codes go up at 5037 and
    // down at 2311. k centres the height g.
    const int32_t c = (B - A) >> 1, k = (s - g) >> 1;
    const int32_t top = r.bottom - g - k;
    const Point p[4] = {
        {A + c, r.bottom - ((s - g + a.m) >> 1)}, {A + c, top}, {B + c, top}, {B + c, top + h}};
    return gc.DrawArrowPolyline(p, 4, a.hb, a.sw, a.hl, kHeadAngle);
}

// Family C: a path joining a vertical one from below.
static int DrawFamilyC(GraphicsContext& gc, const Rect& r, int32_t code, bool inner) {
    const int32_t s = r.right - r.left;
    const double f = s;
    const ArrowSizes a = FamilySizes(f, inner);
    const int32_t radius = T(f * 0.335), g = T(f * 0.327);
    const int32_t cx = r.left + s / 2;
    // The tail lies below the junction, to the left for 365 and to the right for the other codes.
    // Taking half of m off the radius pulls the tail in on the inner pass; w then centres the
    // whole path vertically.
    const Point e = PolarPoint(radius - (a.m >> 1), code == 365 ? 225 : 315, Point{cx, r.top + g});
    const int32_t w = (s - (a.hb >> 1) - (e.y - r.top) - a.m) >> 1;
    const Point p[3] = {{e.x, e.y + w}, {cx, r.top + g + w}, {cx, r.top + w}};
    return gc.DrawArrowPolyline(p, 3, a.hb, a.sw, a.hl, kHeadAngle);
}

// Family D: leaving a road bar drawn beside the arrow, with lane marks on the inner pass.
static int DrawFamilyD(GraphicsContext& gc, const Rect& r, int32_t code, bool inner) {
    const int32_t s = r.right - r.left;
    const double f = s;
    const double t = double(r.bottom - r.top);
    const int32_t hb = T(f * (inner ? 0.07 : 0.1));
    const int32_t sw = T(f * (inner ? 0.08 : 0.14));
    const int32_t hl = T(f * (inner ? 0.25 : 0.28));
    // The inner fractions leave an even rim: on a 6400 square the outer bar spans 640 to 5760 in
    // height and the inner one 832 to 5568, 192 (3 px) less at each end. The sides differ by the
    // same 192.
    const double barHeight = inner ? 0.74 : 0.8;
    const double inset = inner ? 0.13 : 0.1;
    const double barWidth = inner ? 0.34 : 0.4;
    int32_t top = 0, bottom = 0, barLeft = 0, barRight = 0, startX = 0, startY = 0;
    int32_t direction = 0;
    if (code == 367) {
        top = r.top - T(t * -(inner ? 0.13 : 0.1));
        bottom = top + T(t * barHeight);
        barLeft = r.left + T(f * inset);
        barRight = barLeft + T(f * barWidth);
        // The arrow starts 6% of the width inside the bar's edge, so bar and shaft overlap without
        // a gap.
        startX = barRight - T(f * 0.06);
        direction = 45;
    } else {
        bottom = r.bottom - T(t * (inner ? 0.14 : 0.11));
        top = bottom - T(t * barHeight);
        barRight = r.right - T(f * inset);
        barLeft = barRight - T(f * barWidth);
        startX = barLeft + T(f * 0.06);
        direction = 135;
    }
    startY = bottom - T(t * barHeight) / 2 + (inner ? T(f * 0.04) / 2 : 0);
    startY += T(f * 0.06);
    const Point start{startX, startY};
    const Point end = PolarPoint(T(f * (inner ? 0.59 : 0.56)), direction, start);
    gc.DrawRect(Rect{barLeft, top, barRight, bottom});
    const Point p[2] = {start, end};
    gc.DrawArrowPolyline(p, 2, hb, sw, hl, kHeadAngle);
    if (inner) {
        DrawStyle marks = gc.Style();
        // The marks use colour 0, the colour the work surface was cleared to, so they look like
        // holes in the bar. Working on a copy of the style keeps the caller's other settings.
        marks.fillColour = 0;
        gc.PushStyle(marks);
        // The six marks fit the inner bar closely: on a 6400 square each is 576 high with gaps of
        // 192, so the last ends 4608 below the top of a bar 4736 high. Changing a fraction or
        // kLaneMarks can push it past the end.
        const int32_t width = T(f * 0.05), height = T(f * 0.09), gap = T(f * 0.03);
        const int32_t left = (barLeft + barRight) / 2 - width / 2;
        int32_t y = top + gap;
        for (int32_t i = 0; i < kLaneMarks; ++i, y += height + gap)
            gc.DrawRect(Rect{left, y, left + width, y + height});
        gc.PopStyle();
    }
    return 1;
}

int GraphicsContext::DrawTurnArrow(const Rect& rect, int32_t code, int32_t pass) {
    // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow.
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0 || m_target == nullptr) return 0;
    const bool inner = pass == 0;
    if (w <= kOutlineLimitFx) {
        // Strokes exist for family A only; codes from 360 up draw nothing at this size.
        if (code < 0 || code >= 360) return 0;
        return DrawFamilyA(*this, rect, code, inner, true);
    }
    if (code < 0 || code > 368) return 0;
    const Rect work =
        w <= kMinWorkFx ? Rect{0, 0, kMinWorkFx, kMinWorkFx} : Rect{0, 0, int32_t(w), int32_t(h)};
    // From here rect only decides the work size. The shape is drawn at the origin of a surface of
    // its own and later stretched over the whole target, not just over rect.
    Surface* surface = NewWorkSurface(work.right >> kFixedShift, work.bottom >> kFixedShift);
    if (surface == nullptr) return 0;
    surface->FillRectColor(nullptr, kBlack, 0, nullptr);
    PushTarget(surface);
    int drawn = 0;
    if (code < 360) {
        drawn = DrawFamilyA(*this, work, code, inner, false);
    } else if (code <= 362) {
        drawn = DrawFamilyB(*this, work, code, inner);
    } else if (code <= 365) {
        drawn = DrawFamilyC(*this, work, code, inner);
    } else {
        drawn = DrawFamilyD(*this, work, code, inner);
    }
    // Must come before the copy: it makes m_target the caller's surface again, where until now it
    // was the work surface.
    PopTarget();
    if (drawn && m_target != nullptr) {
        const Rect all{0, 0, m_target->GetWidth(), m_target->GetHeight()};
        const Rect from{0, 0, surface->GetWidth(), surface->GetHeight()};
        m_target->StretchBlt(&all, surface, &from, 0, nullptr);
    }
    delete surface;
    return drawn;
}

int GraphicsContext::DrawRoundabout(const Rect& rect, int32_t code, int32_t colourPass, int32_t maskPass,
                                    int32_t clockwise) {
    // An exit the region polygon has no case for draws nothing, and its picture fails to load.
    if (!ValidRoundaboutCode(code) || m_target == nullptr) return 0;
    const bool round = code == kRoundLeft || code == kRoundRight;
    const int32_t angle = round ? kRoundAllWayExit : code;
    const int64_t extent = std::min(int64_t(rect.right) - rect.left, int64_t(rect.bottom) - rect.top);
    // At least 100 px. The shift drops any part of a pixel, and L is rebuilt from S so that both
    // units describe the same square: an extent of 6430 gives S = 100 and L = 6400.
    const int32_t S =
        int32_t(std::min<int64_t>(std::max<int64_t>(extent, kMinWorkFx), INT32_MAX) >> kFixedShift);
    const int32_t L = S << kFixedShift;
    Surface* work = NewWorkSurface(S, S);
    if (work == nullptr) return 0;
    const double fl = L;
    // dOuter and dInner are diameters; the arms below start at dInner / 2 from the centre.
    const int32_t dOuter = T(fl * 0.5), dInner = T(fl * 0.31);
    const int32_t hb = T(fl * 0.06), sw = T(fl * 0.09), hl = T(fl * 0.22) - hb / 2, q = T(fl * 0.25);
    // Half the space kept between the two arms of an all-way-round code, zero for the others. With
    // L = 6400, hl is 1216 and sw 576, so l is 320 and the strip cut from the ring runs from pixel
    // 45 to 55.
    const int32_t l = round ? (hl >> 1) - (sw >> 1) : 0;
    const Point centre{L / 2, L / 2};

    // The part of the ring the route does not travel, in pixels.
    Point region[6];
    int32_t count = 0;
    region[count++] = {S / 2 - l / 64, S};
    region[count++] = {S / 2 - l / 64, S / 2};
    if (round) {
        region[count++] = {S / 2 + l / 64, S / 2};
        region[count++] = {S / 2 + l / 64, S};
    } else {
        // The outline goes from bottom centre to the centre, out to the side edge at the exit's
        // height, then round the corners the route does not pass. Anticlockwise with exit 0 and S
        // = 100 it is (50,100), (50,50), (100,50), (100,0), (0,0), (0,100), which leaves the lower
        // right quarter of the ring. Six points is the most a path here adds, and the array holds
        // no more.
        const Point e = PolarPoint(L / 2, angle, centre);
        const int32_t ey = e.y >> kFixedShift;
        if (angle < 90 || angle > 270) {
            region[count++] = {S, ey};
            if (!clockwise) {
                region[count++] = {S, 0};
                region[count++] = {0, 0};
                region[count++] = {0, S};
            }
        } else {
            region[count++] = {0, ey};
            if (clockwise) {
                region[count++] = {0, 0};
                region[count++] = {S, 0};
                region[count++] = {S, S};
            } else {
                region[count++] = {0, S};
            }
        }
    }

    // Moves the entry arm off the centre line to make room for the exit beside it. With L = 6400,
    // code 361 has its entry at x 2592 and its exit at 3520; 362 mirrors them.
    const int32_t side = code == kRoundLeft ? -hl / 2 : code == kRoundRight ? hl / 2 : 0;
    Point entry[2] = {{L / 2 + side, L / 2 + dInner / 2}, {L / 2 + side, L / 2 + dInner / 2 + q}};
    const int32_t shift = code == kRoundLeft ? l : code == kRoundRight ? -l : 0;
    Point exitArm[2];
    exitArm[0] = PolarPoint(dInner / 2, angle, centre);
    exitArm[1] = PolarPoint(q, angle, exitArm[0]);
    const int32_t narrowHead = T(hb * 0.55);
    // Start of the exit arm in the inset pass, farther out by half of what the narrower head
    // loses.
    Point innerStart = PolarPoint((hb - narrowHead) / 2 + dInner / 2, angle, centre);
    exitArm[0].x += shift;
    exitArm[1].x += shift;
    innerStart.x += shift;

    DrawStyle white{};
    white.lineKind = kLineSolidRound;
    white.fillKind = kFillSolid;
    white.fillColour = kWhite;
    white.lineColour = kWhite;
    white.alpha = kOpaque;
    // From pixels to 26.6, the unit of the circle calls.
    const int32_t band = m_antialias << kFixedShift;

    // The mask pass goes straight onto the target and keeps the whole ring at full size, so it
    // covers both colour passes whatever part of the ring they leave out.
    if (maskPass) {
        m_target->FillRectColor(nullptr, kBlack, 0, nullptr);
        PushStyle(white);
        m_target->FillCircleFxColor(centre.x, centre.y, kWhite, dOuter, 0, band);
        m_target->FillCircleFxColor(centre.x, centre.y, kBlack, dInner, 0, band);
        DrawArrowPolyline(entry, 2, hb, sw, 0, kHeadAngle);
        DrawArrowPolyline(exitArm, 2, hb, sw, hl, kHeadAngle);
        PopStyle();
    } else {
        int32_t outerDisc = dOuter, innerDisc = dInner, shaft = sw, head = hb, length = hl;
        if (!colourPass) {
            // The inset pass thins the ring from both sides: with L = 6400 the outer diameter
            // falls from 3200 to 3040 and the hole grows from 1984 to 2083. The arms are shortened
            // by taken, here 86, to match.
            outerDisc = T(dOuter * 0.95);
            innerDisc = T(dInner * 1.05);
            shaft = T(sw * 0.55);
            head = narrowHead;
            const int32_t taken = (hb - narrowHead) / 2;
            length = hl - taken;
            entry[0].y += taken;
            entry[1].y -= taken;
            exitArm[0] = innerStart;
        }
        work->FillRectColor(nullptr, kBlack, 0, nullptr);
        work->FillCircleFxColor(centre.x, centre.y, kWhite, outerDisc, 0, band);
        // The order matters: the unused part is cut from the ring before the arms are drawn,
        // because its edge runs along the centre line and would otherwise take half of the entry
        // shaft with it.
        work->FillPolygonColor(region, count, kBlack, kPolygonEvenOdd);
        work->FillCircleFxColor(centre.x, centre.y, kBlack, innerDisc, 0, band);
        PushTarget(work);
        PushStyle(white);
        DrawArrowPolyline(entry, 2, head, shaft, 0, kHeadAngle);
        DrawArrowPolyline(exitArm, 2, head, shaft, length, kHeadAngle);
        PopStyle();
        PopTarget();
        const Rect area{0, 0, S, S};
        const Point at{0, 0};
        const int32_t opaque = kOpaque;
        // The work surface serves as a white-on-black mask here. The white style has been popped,
        // so m_style.fillColour is the caller's colour again.
        if (m_target != nullptr) m_target->MaskFillColor(&area, m_style.fillColour, 0, &opaque, work, &at);
    }
    delete work;
    return 1;
}

// The picture of the shape from the image cache, made on a miss with this context; null when none.
static ImageRef* ShapePicture(GraphicsContext& gc, const ShapeSpec& shape, int32_t width, int32_t height) {
    ImageCache* cache = GetImageCache();
    // The request carries the size as int16_t, so larger pictures are refused instead of wrapping
    // round.
    if (cache == nullptr || width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX)
        return nullptr;
    char key[kShapeKeyBytes];
    // The rectangle starts at the origin, so the key does not depend on where the picture goes and
    // equal shapes of equal size share one entry.
    gc.BuildShapeKey(shape, Rect{0, 0, width, height}, key, sizeof key);
    CWideString name;
    name.AssignNarrow(key);
    const int16_t size[2] = {int16_t(width), int16_t(height)};
    ImageRequest request;
    // The request points at locals of this function, so they must stay alive until GetImage
    // returns.
    request.name = name.GetBuffer();
    request.size = size;
    request.shape = &shape;
    request.context = &gc;
    return cache->GetImage(request);
}

// Returns 0 when the picture was drawn and 1 otherwise, the reverse of DrawTurnArrow.
int GraphicsContext::DrawTurnArrowImage(const Rect& rect, int32_t code, int32_t variant) {
    const int64_t w0 = int64_t(rect.right) - rect.left, h0 = int64_t(rect.bottom) - rect.top;
    if (w0 <= 0 || h0 <= 0) return 1;
    // Rounds odd sides up to even, so that halving the difference below is exact. A rectangle 41
    // wide and 30 high at left 10 gives w = 42 and m = 30, and the square starts at 16.
    const int64_t w = (w0 + 1) & ~int64_t(1), h = (h0 + 1) & ~int64_t(1);
    const int64_t m = std::min(w, h);
    if (m > INT16_MAX) return 1;
    const int32_t left = int32_t(rect.left + (w - m) / 2), top = int32_t(rect.top + (h - m) / 2);
    const ShapeSpec shape{kShapeTurnArrow, code, variant};
    ImageRef* image = ShapePicture(*this, shape, int32_t(m), int32_t(m));
    if (image == nullptr) return 1;
    const Rect destination{left, top, int32_t(left + m), int32_t(top + m)};
    return DrawImageScaled(destination, image, Rect{0, 0, int32_t(m), int32_t(m)}, true) ? 0 : 1;
}

int GraphicsContext::DrawRoundaboutImage(const Rect& rect, int32_t code, bool clockwise) {
    const int32_t w0 = int16_t(rect.right - rect.left), h0 = int16_t(rect.bottom - rect.top);
    if (w0 <= 0 || h0 <= 0) return 1;
    // Each side is raised on its own: a 60 x 140 rectangle gets a 100 x 140 picture, scaled back
    // to 60 x 140 when drawn.
    const int32_t w = std::max(w0, kMinRoundaboutPx), h = std::max(h0, kMinRoundaboutPx);
    const ShapeSpec shape{kShapeRoundabout, code, clockwise ? 1 : 0};
    ImageRef* image = ShapePicture(*this, shape, w, h);
    if (image == nullptr) return 1;
    return DrawImageScaled(rect, image, Rect{0, 0, w, h}, false) ? 0 : 1;
}

int32_t GraphicsContext::LaneArrowCode(uint32_t bits) {
    static constexpr struct {
        uint32_t bit;
        int32_t code;
    } kLanes[] = {{0x80, 135}, {0x40, 180}, {0x20, 225}, {0x08, 315}, {0x04, 0}, {0x02, 45}, {0x01, 90}};
    // The first match in table order wins, so 0x84 gives 135 and not 0. Bits outside the table,
    // such as 0x10, are ignored, and -1 means that none matched.
    for (const auto& lane : kLanes)
        if (bits & lane.bit) return lane.code;
    return -1;
}

// Returns 1 even when no bit matches or the picture cannot be drawn, so the result does not tell
// whether anything appeared. A lane that is not enabled uses variant 2.
int GraphicsContext::DrawLaneArrow(const Rect& rect, uint32_t bits, bool enabled) {
    const int32_t code = LaneArrowCode(bits);
    if (code >= 0) DrawTurnArrowImage(rect, code, enabled ? 0 : 2);
    return 1;
}
