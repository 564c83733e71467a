// The context's drawing: polylines, polygons, squares, gradients, images and the scratch surface of
// translucent drawing.
#include <algorithm>
#include <cstdint>

#include "dqorutil/CWideString.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/ShapeItem.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

// Turns points, rectangles and images into surface calls using the current style. The style's
// alpha picks the path for lines and polygons: opaque ones go straight to the target, translucent
// ones into the scratch surface, which is cleared before each primitive and reaches the target
// only when the caller runs BlendScratch. Rectangles, discs and ellipses are painted by shape
// items, except outlined gradients, which come from the image cache as pictures. Some operations
// take pixels and others 26.6 units, so the shift by 6 marks where one becomes the other.
constexpr int32_t kFixedShift = 6;
constexpr int32_t kPercent = 100;
constexpr int32_t kCoordinateMin = -32768;
constexpr int32_t kCoordinateMax = 32767;
constexpr uint32_t kBothCaps = kCapStart | kCapEnd;

int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Limits a square's first corner to the signed 16-bit range.
int32_t ClampCoordinate(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, kCoordinateMin, kCoordinateMax));
}

} // namespace

// Polylines.

int GraphicsContext::DrawPolyline(const Point* points, int32_t count, bool closed) {
    if (points == nullptr) return 0;
    // An empty list has no first or last point to put a cap on.
    if (count <= 0 || m_target == nullptr) return 1;
    // Tested before alpha, so chevron lines go directly to the target even with a translucent
    // style, and closed has no effect on them. The halved width is an integer: 5 gives 2.
    if (m_style.lineKind == kLineChevron) {
        m_target->SetColor(m_style.lineColour);
        for (int32_t i = 0; i + 1 < count; ++i)
            m_target->DrawTickLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, m_style.lineWidth / 2,
                                   m_antialias, 0);
        return 1;
    }
    if (IsTranslucent(m_style.alpha)) {
        DrawPolylineScratch(points, count, closed);
    } else {
        DrawPolylineOpaque(points, count, closed);
    }
    return 1;
}

// The whole line is laid down in solid colour and blended once afterwards; blending segment by
// segment would make overlapping joints denser than the rest. The caller guarantees at least one
// point.
void GraphicsContext::DrawPolylineScratch(const Point* points, int32_t count, bool closed) {
    // Without a scratch surface nothing is drawn, yet DrawPolyline still returns 1.
    if (!ClearScratch()) return;
    Surface* scratch = m_scratch;
    const int32_t width = m_style.lineWidth;
    scratch->SetColor(m_style.lineColour);
    // Dash and gap are passed as 0, so a dashed style comes out solid here. Both ends of each
    // segment are capped, which fills the joints.
    for (int32_t i = 0; i + 1 < count; ++i)
        scratch->DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width, 0, 0, 0, kBothCaps);
    const Point& first = points[0];
    const Point& last = points[count - 1];
    if (closed) {
        scratch->DrawLine(first.x, first.y, last.x, last.y, width, 0, 0, 0, kBothCaps);
    } else {
        scratch->DrawCaps(first.x, first.y, last.x, last.y, width, m_antialias, kCapEnd);
    }
}

void GraphicsContext::DrawPolylineOpaque(const Point* points, int32_t count, bool closed) {
    int32_t dash = 0, gap = 0;
    if (m_style.lineKind == kLineDashed) {
        dash = m_style.dashLength;
        gap = m_style.dashBreak;
        // A dash of 0 with a gap of 0 is what solid lines pass, so a dashed style must not end up
        // there. Length 0 becomes 1 on and 1 off whatever the break was; length 4 with break 0
        // becomes 4 on and 1 off.
        if (dash == 0) {
            dash = 1;
            gap = 1;
        } else if (gap == 0) {
            gap = 1;
        }
    }
    const bool butt = m_style.lineKind == kLineButt;
    const int32_t width = m_style.lineWidth;
    m_target->SetColor(m_style.lineColour);
    // Each segment caps its start only, so a joint is capped once, by the segment that leaves it.
    // The last point has no such segment and gets its cap below.
    for (int32_t i = 0; i + 1 < count; ++i)
        m_target->DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width, m_antialias, dash, gap,
                           butt ? 0 : kCapStart);
    const Point& first = points[0];
    const Point& last = points[count - 1];
    if (closed) {
        // Runs from first to last, so that the end cap falls on the last point; the first already
        // has one. For A, B, C the segments cap A and B, and this line A to C caps C.
        m_target->DrawLine(first.x, first.y, last.x, last.y, width, m_antialias, dash, gap, butt ? 0 : kCapEnd);
    } else if (!butt) {
        m_target->DrawCaps(first.x, first.y, last.x, last.y, width, m_antialias, kCapEnd);
    }
}

int GraphicsContext::StrokePolylineFx(const Point* points, int32_t count, bool closed) {
    if (points == nullptr || count <= 0) return 0;
    // Styles this stroke does not handle count as done: the result is 1 although nothing was
    // drawn.
    if (IsTranslucent(m_style.alpha) || m_style.lineKind == kLineDashed || m_target == nullptr) return 1;
    const bool butt = m_style.lineKind == kLineButt;
    // The points are already 26.6, so width and antialias band are brought to the same unit: width
    // 3 becomes 192, level 1 becomes 64.
    const int32_t width = int32_t(m_style.lineWidth) << kFixedShift;
    const int32_t band = m_antialias << kFixedShift;
    m_target->SetColor(m_style.lineColour);
    for (int32_t i = 0; i + 1 < count; ++i)
        m_target->DrawLineFx(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width, band,
                             butt ? 0 : kCapStart);
    const Point& first = points[0];
    const Point& last = points[count - 1];
    if (closed) {
        m_target->DrawLineFx(first.x, first.y, last.x, last.y, width, band, butt ? 0 : kCapEnd);
    } else if (!butt) {
        m_target->DrawCapsFx(first.x, first.y, last.x, last.y, width, band, kCapEnd);
    }
    return 1;
}

int GraphicsContext::FillPointPolygon(const Point* points, int32_t count, int32_t mode) {
    if (count <= 0 || points == nullptr) return 0;
    // A translucent style fills whatever its fill kind, even kFillNone. The result waits in the
    // scratch surface for BlendScratch.
    if (IsTranslucent(m_style.alpha)) {
        if (ClearScratch()) m_scratch->FillPolygonColor(points, count, m_style.fillColour, mode);
    } else if (m_style.fillKind != kFillNone) {
        // Gradient kinds also land here and fill with the plain fill colour.
        if (m_target) m_target->FillPolygonColor(points, count, m_style.fillColour, mode);
    } else {
        // With no fill the points are drawn as an open line, so the edge from last to first
        // appears only if the list repeats its first point.
        DrawPolyline(points, count, false);
    }
    return 1;
}

// Rectangles, squares, discs and ellipses.

int GraphicsContext::DrawRect(const Rect& rect) {
    const bool gradient = m_style.fillKind == kFillGradientDown || m_style.fillKind == kFillGradientRight;
    if (!gradient || m_style.lineWidth <= 0) return RectItem(*this, rect).Paint(m_target, nullptr, nullptr);
    // Outlined gradients are rendered once per style and size and then copied from the image cache.
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return -1;
    const ShapeSpec shape{kShapeRectangle, -1, 0};
    char key[kShapeKeyBytes];
    // The key is derived from the current style, the shape and the rectangle, so the style must be
    // in place before this call.
    BuildShapeKey(shape, rect, key, sizeof key);
    const int32_t width = int32_t((int64_t(rect.right) - rect.left) >> kFixedShift);
    const int32_t height = int32_t((int64_t(rect.bottom) - rect.top) >> kFixedShift);
    // The size is handed over as 16-bit values, so larger ones are refused rather than cut. Less
    // than a whole pixel also fails: a width of 50 units is 50 >> 6 = 0.
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return -1;
    CWideString name;
    name.AssignNarrow(key);
    const int16_t size[2] = {int16_t(width), int16_t(height)};
    ImageRequest request;
    // The request holds pointers to name, size and shape, so these locals must outlive the
    // GetImage call.
    request.name = name.GetBuffer();
    request.size = size;
    request.shape = &shape;
    request.context = this;
    ImageRef* image = cache->GetImage(request);
    if (image == nullptr) return -1;
    // The image size comes from the difference of the edges, the destination from the shifted
    // edges, and they can differ by a pixel. Left 10 and right 640 give an image 9 wide (630 >> 6)
    // for the destination 0 to 10, which the scaled copy then covers.
    const Rect destination{std::min(rect.left, rect.right) >> kFixedShift, std::min(rect.top, rect.bottom) >> kFixedShift,
                           std::max(rect.left, rect.right) >> kFixedShift,
                           std::max(rect.top, rect.bottom) >> kFixedShift};
    return DrawImageScaled(destination, image, Rect{0, 0, width, height}, false) ? 0 : -1;
}

int GraphicsContext::DrawCircle(const Rect& rect) {
    return CircleItem(*this, rect).Paint(m_target, nullptr, nullptr);
}

int GraphicsContext::DrawEllipse(const Rect& rect) {
    return EllipseItem(*this, rect).Paint(m_target, nullptr, nullptr);
}

// A centre far outside is pulled in: x = 100000 with half 10 gives a first corner of 32767 and a
// second of 32787.
int GraphicsContext::DrawSquare(const Point& centre, int32_t half) {
    const int32_t x1 = ClampCoordinate(int64_t(centre.x) - half);
    const int32_t y1 = ClampCoordinate(int64_t(centre.y) - half);
    // The side stays 2 * half from the clamped first corner.
    const int64_t x2 = int64_t(x1) + 2 * int64_t(half);
    const int64_t y2 = int64_t(y1) + 2 * int64_t(half);
    // A negative half puts the second corner before the first; sorting them keeps the rectangle
    // upright.
    const int64_t left = std::min<int64_t>(x1, x2), right = std::max<int64_t>(x1, x2);
    const int64_t top = std::min<int64_t>(y1, y2), bottom = std::max<int64_t>(y1, y2);
    const Rect fx{Clamp32(left * 64), Clamp32(top * 64), Clamp32(right * 64), Clamp32(bottom * 64)};
    DrawRect(fx);
    return 1;
}

// Gradients.

int GraphicsContext::BuildColourRamp(uint32_t from, uint32_t to, int32_t count, CDynArray<uint32_t>* ramp) {
    if (ramp == nullptr || count < 0 || ramp->Count() < uint32_t(count)) return 0;
    uint32_t* out = ramp->Data();
    for (int32_t k = 0; k < count; ++k) {
        uint32_t colour = 0;
        // Works byte by byte so that a falling channel cannot borrow from its neighbour; the top
        // byte of the result stays 0. A channel from 10 to 0 in 3 steps runs 10, 7, 4.
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const int64_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
            // Truncated toward zero, as C division does.
            const int64_t value = a + (int64_t(k) * (b - a)) / count;
            colour |= (uint32_t(value) & 0xFF) << shift;
        }
        out[k] = colour;
    }
    return 1;
}

// The stops give the lengths of the bands and not their positions: painting begins at the
// rectangle's edge even if the first stop is above 0. If no stop reaches 100, the rest of the
// rectangle stays unpainted.
int GraphicsContext::FillGradient(const Rect& rect, const uint32_t colours[kGradientStopCount],
                                  const int32_t stops[kGradientStopCount]) {
    const bool down = m_style.fillKind == kFillGradientDown;
    if (!down && m_style.fillKind != kFillGradientRight) return 0;
    if (m_target == nullptr || colours == nullptr || stops == nullptr) return 0;
    const int64_t extent = down ? int64_t(rect.bottom) - rect.top : int64_t(rect.right) - rect.left;
    if (extent <= 0) return 0;
    int64_t used = 0;
    // Ends at the first stop of 100 or more. `used` counts the rows or columns already painted and
    // is where the next band begins.
    for (int32_t i = 0; i + 1 < kGradientStopCount && stops[i] < kPercent; ++i) {
        const int64_t from = stops[i], to = stops[i + 1];
        int64_t count = 0;
        if (to < from) {
            count = 0;
        } else if (to >= kPercent) {
            // The band that reaches 100 takes whatever is left, so rounding leaves no gap at the
            // edge.
            count = extent - used;
        } else {
            // Rounds to the nearest pixel: extent 33 with stops 0, 50, 100 gives (50 * 33 + 50) /
            // 100 = 17, and the last band gets the remaining 16.
            count = ((to - from) * extent + kPercent / 2) / kPercent;
        }
        // Bands rounded up one after another (or stops below zero) would run past the rectangle.
        count = std::min(count, extent - used);
        if (count <= 0) continue;
        // The ramp is a member that is reused between calls and only grows. If it cannot grow, the
        // result is 0 although earlier bands may already be painted.
        if (m_colourRamp.Capacity() < uint32_t(count) && !m_colourRamp.Grow(uint32_t(count))) return 0;
        // BuildColourRamp checks the count and not the capacity, so the count has to be raised as
        // well.
        if (m_colourRamp.Count() < uint32_t(count)) m_colourRamp.SetCount(uint32_t(count));
        if (!BuildColourRamp(colours[i], colours[i + 1], int32_t(count), &m_colourRamp)) return 0;
        const uint32_t* ramp = m_colourRamp.Data();
        for (int64_t j = 0; j < count; ++j) {
            const int32_t at = int32_t((down ? rect.top : rect.left) + used + j);
            if (down) {
                // The rectangle's right and bottom edges are exclusive, hence the - 1 for the last
                // pixel of a span.
                m_target->HSpanColor(at, rect.left, rect.right - 1, ramp[j]);
            } else {
                m_target->VSpanColor(at, rect.top, rect.bottom - 1, ramp[j]);
            }
        }
        used += count;
    }
    return 1;
}

// Images.

int GraphicsContext::DrawImage(const Point& at, ImageRef* image, int32_t cellWidth, int32_t cellIndex) {
    if (image == nullptr) {
        DrawStyle style;
        // Reads the selected sheet entry, or the current style for index -1. Pen and brush changes
        // made since do not matter for an entry, because it is converted afresh.
        if (!GetStyle(m_styleIndex == -1 ? -1 : m_styleIndex, &style) || style.imageName == nullptr ||
            style.imageName[0] == 0)
            return 0;
        ImageCache* cache = GetImageCache();
        if (cache == nullptr) return 0;
        CWideString name;
        name.AssignNarrow(style.imageName);
        image = cache->GetImage(name.GetBuffer());
        if (image == nullptr) return 0;
    }
    // Cells lie side by side: width 16 and index 3 give the columns 48 to 64. With width 0 the
    // left edge is 0 and the whole image is taken.
    const int64_t left = int64_t(cellWidth) * cellIndex;
    const int64_t right = left + (cellWidth > 0 ? cellWidth : image->width);
    const Rect source{Clamp32(left), 0, Clamp32(right), image->height};
    return DrawImagePart(at, image, source);
}

int GraphicsContext::DrawImagePart(const Point& at, ImageRef* image, const Rect& source) {
    if (image == nullptr || image->bitmap == nullptr || m_target == nullptr) return 0;
    // The mask is read from the same corner as the bitmap; any other offset would shift the
    // cut-out against the picture.
    const Point maskAt{source.left, source.top};
    const int32_t opaque = 255;
    return m_target->BltMasked(&at, image->bitmap, &source, image->mask, &maskAt, 0, &opaque) == kSurfaceOk ? 1 : 0;
}

int GraphicsContext::DrawImageScaled(const Rect& destination, ImageRef* image, const Rect& source,
                                     bool ignoreStyleAlpha) {
    if (image == nullptr || image->bitmap == nullptr || m_target == nullptr) return 0;
    int32_t alpha = 255;
    uint32_t flags = 0;
    // Alpha 0 does not count as translucent, so such a style draws the image fully opaque.
    if (!ignoreStyleAlpha && IsTranslucent(m_style.alpha)) {
        alpha = m_style.alpha;
        flags = kSurfaceUseAlpha;
    }
    const Point maskAt{source.left, source.top};
    return m_target->StretchBltMasked(&destination, image->bitmap, &source, image->mask, &maskAt, flags, &alpha) ==
                   kSurfaceOk
               ? 1
               : 0;
}

// Gives the same call as DrawImageScaled with ignoreStyleAlpha set.
int GraphicsContext::DrawImageStretched(const Rect& destination, ImageRef* image, const Rect& source) {
    if (image == nullptr || image->bitmap == nullptr || m_target == nullptr) return 0;
    const Point maskAt{source.left, source.top};
    const int32_t opaque = 255;
    return m_target->StretchBltMasked(&destination, image->bitmap, &source, image->mask, &maskAt, 0, &opaque) ==
                   kSurfaceOk
               ? 1
               : 0;
}

// The scratch surface.

int GraphicsContext::PrepareScratchSurface(bool force) {
    if (m_target == nullptr) return 0;
    const int32_t width = m_target->GetWidth(), height = m_target->GetHeight();
    if (!force && m_scratch != nullptr && m_scratch->GetWidth() == width && m_scratch->GetHeight() == height)
        return 1;
    delete m_scratch;
    // Cleared before the new surface is requested, so that a failure below leaves no pointer to
    // the deleted one.
    m_scratch = nullptr;
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    Surface* scratch = manager ? manager->CreateSizedSurface(width, height) : nullptr;
    if (scratch == nullptr) return 0;
    // A surface of another size would not line up with the target and would fail the size test at
    // each later call, so it is given up here.
    if (scratch->GetWidth() != width || scratch->GetHeight() != height) {
        delete scratch;
        return 0;
    }
    // Lifts the clip so that the fill with the key colour covers the whole surface; pixels left in
    // another colour would show up in the blend.
    scratch->SetClipRect(nullptr);
    scratch->FillRectColor(nullptr, kScratchKey, 0, nullptr);
    m_scratch = scratch;
    return 1;
}

// Wipes whatever the last primitive left, so two translucent primitives without a BlendScratch
// between them lose the first.
int GraphicsContext::ClearScratch() {
    if (!PrepareScratchSurface(false)) return 0;
    m_scratch->FillRectColor(nullptr, kScratchKey, 0, nullptr);
    return 1;
}

int GraphicsContext::BlendScratch() {
    if (m_scratch == nullptr || m_target == nullptr) return 0;
    // Read at blend time: the style that drew the primitive must still be current, or its shape is
    // blended with another style's opacity.
    const int32_t alpha = m_style.alpha;
    return m_target->Blt(nullptr, m_scratch, nullptr, kScratchBlendFlags, &alpha) == kSurfaceOk ? 1 : 0;
}
