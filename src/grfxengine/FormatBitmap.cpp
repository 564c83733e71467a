/*
 * Implements the pixel work of a 16-bit bitmap once, as a template over the layout F, and
 * instantiates it for both layouts at the end. Single-pixel methods address memory through
 * m_cursor. The rectangle and mask fills ask PrepareFill for the visible area, set the cursor's
 * working pointer to its first pixel and hand over to pixel_loops, while the antialiased shapes
 * pass the cursor and the fixed-point clip to the antialias functions. The current colour is kept
 * in the cursor both as given and converted, so drawing calls need no conversion of their own.
 */
#include "grfxengine/FormatBitmap.h"

#include <algorithm>

#include "grfxengine/AntialiasedShapes.h"
#include "grfxengine/PixelLoops.h"

namespace {

// Luma weights in 256ths (red, green, blue); each product is truncated on its own.
constexpr uint32_t kLumaRed = 77;
constexpr uint32_t kLumaGreen = 151;
// The three weights add up to 256, so a grey input keeps its level apart from the truncation.
constexpr uint32_t kLumaBlue = 28;

} // namespace

template <class F> int FormatBitmap<F>::SetColor(uint32_t colour) {
    if (colour != m_cursor.colour) {
        m_cursor.colour = colour;
        // Both fields must change together, since the test above takes pixel to be the converted
        // form of colour.
        m_cursor.pixel = F::FromColour(colour);
    }
    return kSurfaceOk;
}

template <class F> int FormatBitmap<F>::SetPixel(int32_t x, int32_t y, uint32_t colour) {
    // The caller keeps x and y inside the bitmap; the one test made here is for missing pixel
    // memory.
    if (m_cursor.origin) *m_cursor.At(x, y) = F::FromColour(colour);
    return kSurfaceOk;
}

template <class F> int FormatBitmap<F>::BlendPixel(int32_t x, int32_t y, uint32_t colour, int32_t alpha6) {
    // The blend takes a five-bit opacity, so the 6-bit alpha drops its lowest bit: 63 becomes 31,
    // 32 becomes 16 and 1 becomes 0.
    if (m_cursor.origin) pixel_loops::BlendInto<F>(m_cursor.At(x, y), F::FromColour(colour), alpha6 >> 1);
    return kSurfaceOk;
}

template <class F> int FormatBitmap<F>::BlendCurrentPixel(int32_t x, int32_t y, int32_t alpha8) {
    // An 8-bit alpha is brought to the same five bits: 255 becomes 31, 128 becomes 16 and values
    // below 8 become 0.
    if (m_cursor.origin) pixel_loops::BlendInto<F>(m_cursor.At(x, y), m_cursor.pixel, alpha8 >> 3);
    return kSurfaceOk;
}

template <class F> int FormatBitmap<F>::GetPixel(int32_t x, int32_t y, uint32_t* colour) {
    // Without pixel memory *colour keeps its old value although the result is still kSurfaceOk.
    if (m_cursor.origin && colour) *colour = F::ToColour(*m_cursor.At(x, y));
    return kSurfaceOk;
}

template <class F>
int FormatBitmap<F>::FillRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                                const int32_t* alpha) {
    FillArea area;
    if (!PrepareFill(x1, y1, x2, y2, flags, alpha, &area)) return kSurfaceOk;
    m_cursor.working = m_cursor.At(area.at.x, area.at.y);
    if (area.blended) {
        pixel_loops::FillBlended<F>(m_cursor, area.width, area.height);
    } else {
        pixel_loops::FillOpaque(m_cursor, area.width, area.height);
    }
    return kSurfaceOk;
}

template <class F>
int FormatBitmap<F>::MaskFillXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                                const int32_t* alpha, Surface* mask, const Point* maskPos) {
    // A mask that is null or not one of the program's bitmaps has no cursor to read, so nothing is
    // drawn.
    auto* maskBitmap = dynamic_cast<BitmapBase*>(mask);
    if (maskBitmap == nullptr || maskBitmap->Cursor().origin == nullptr) return kSurfaceOk;
    FillArea area;
    if (!PrepareFill(x1, y1, x2, y2, flags, alpha, &area)) return kSurfaceOk;
    // The mask pixel under the first visible pixel, then the area cut to where the mask has pixels:
    // a mask smaller than the rectangle would otherwise be read beyond its memory.
    int64_t mx = int64_t(maskPos ? maskPos->x : 0) + area.skipX;
    int64_t my = int64_t(maskPos ? maskPos->y : 0) + area.skipY;
    int64_t left = area.at.x, top = area.at.y, width = area.width, height = area.height;
    // A negative mask start moves the area's edge inward: mx = -3 with left = 10 and width = 8
    // gives left = 13, width = 5 and mx = 0. The 64-bit sums keep extreme offsets from wrapping.
    if (mx < 0) {
        left -= mx;
        width += mx;
        mx = 0;
    }
    if (my < 0) {
        top -= my;
        height += my;
        my = 0;
    }
    width = std::min<int64_t>(width, int64_t(mask->GetWidth()) - mx);
    height = std::min<int64_t>(height, int64_t(mask->GetHeight()) - my);
    if (width <= 0 || height <= 0) return kSurfaceOk;

    m_cursor.working = m_cursor.At(int32_t(left), int32_t(top));
    PixelCursor maskCursor = maskBitmap->Cursor();
    maskCursor.working = maskCursor.At(int32_t(mx), int32_t(my));
    // The mask loop expects a source cursor, so the current colour is lent to it as a single
    // pixel, which must live until the loop returns.
    uint16_t solid = m_cursor.pixel;
    PixelCursor source{};
    source.working = &solid;
    source.key = source.secondKey = m_cursor.key;
    if (area.blended) {
        pixel_loops::MaskFill<F, true, false>(m_cursor, source, maskCursor, int32_t(width), int32_t(height),
                                              m_cursor.opacity);
    } else {
        pixel_loops::MaskFill<F, false, false>(m_cursor, source, maskCursor, int32_t(width), int32_t(height),
                                               0);
    }
    return kSurfaceOk;
}

template <class F> int FormatBitmap<F>::Greyscale(const Rect* rect) {
    Rect r;
    if (!SurfaceArea(rect, &r)) return kSurfaceOk;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint16_t* p = m_cursor.At(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, p += m_cursor.xStep) {
            const uint32_t c = F::ToColour(*p);
            const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
            // The colour has red in its low byte. Components of 255 give 150 + 27 + 76 = 253, the
            // truncation costing up to two levels.
            const uint32_t luma = (green * kLumaGreen >> 8) + (blue * kLumaBlue >> 8) + (red * kLumaRed >> 8);
            *p = F::FromColour(luma | luma << 8 | luma << 16);
        }
    }
    return kSurfaceOk;
}

template <class F>
int FormatBitmap<F>::FillEllipseFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t, int32_t band) {
    return antialias::FillEllipse<F>(m_cursor, m_fixedClip, x1, y1, x2, y2, band);
}

template <class F>
int FormatBitmap<F>::FillOvalFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) {
    return antialias::FillOval<F>(m_cursor, m_fixedClip, x1, y1, x2, y2, band);
}

template <class F>
int FormatBitmap<F>::FillOvalCentred(int32_t cx, int32_t cy, int32_t px, int32_t py, int32_t band) {
    return antialias::FillOvalCentred<F>(m_cursor, m_fixedClip, cx, cy, px, py, band);
}

template <class F>
int FormatBitmap<F>::FillCircleFx(int32_t cx, int32_t cy, int32_t diameter, int32_t, int32_t band) {
    return antialias::FillDisc<F>(m_cursor, m_fixedClip, cx, cy, diameter, band, false);
}

template <class F> int FormatBitmap<F>::FillDotFx(int32_t cx, int32_t cy, int32_t diameter, int32_t band) {
    return antialias::FillDisc<F>(m_cursor, m_fixedClip, cx, cy, diameter, band, true);
}

template <class F>
int FormatBitmap<F>::DrawThickLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                     int32_t band) {
    return antialias::ThickLine<F>(m_cursor, m_fixedClip, x1, y1, x2, y2, width, band);
}

// The member bodies exist only in this file, so a further layout needs a line here and a matching
// extern declaration in the header.
template class FormatBitmap<Rgb555>;
template class FormatBitmap<Rgb565>;
