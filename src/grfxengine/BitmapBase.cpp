/*
 * Keeps the pixel cursor and the clip rectangle in step with the pixel memory, and turns the many
 * rectangle calls into a few basic ones. AttachPixels comes first: until it has set the cursor's
 * origin, drawing calls return without touching memory. Frames and the null, colour and mask
 * variants reduce to FillRectXY or MaskFillXY, which derived classes implement and for which
 * PrepareFill orders and clips the corners through ClipBlt. InvertRect, MirrorHorizontal and
 * CopyPixels work on the pixels directly and ignore the clip.
 */
#include "grfxengine/BitmapBase.h"

#include <algorithm>
#include <cstring>

#include "grfxengine/LineGeometry.h"

using line_geometry::Saturate;

// The key is kept in m_classKey as well because AttachPixels and DetachPixels replace the whole
// cursor and then need it again.
BitmapBase::BitmapBase(uint16_t classKey) : m_classKey(classKey) {
    m_cursor.key = m_cursor.secondKey = classKey;
}

BitmapBase::~BitmapBase() = default;

void BitmapBase::AttachPixels(uint16_t* origin, int32_t xStep, int32_t yStep, int32_t displayFormat) {
    m_cursor = PixelCursor{};
    m_cursor.origin = origin;
    m_cursor.xStep = xStep;
    m_cursor.yStep = yStep;
    m_cursor.key = m_cursor.secondKey = m_classKey;
    m_bytesPerPixel = 2;
    m_displayFormat = displayFormat;
    // This asks GetWidth and GetHeight, so the derived class must have its new size in place
    // before it calls AttachPixels.
    SetClipRect(nullptr);
}

// The null origin is what stops later drawing. The clip and the display format keep their last
// values until the next AttachPixels.
void BitmapBase::DetachPixels() {
    m_cursor = PixelCursor{};
    m_cursor.key = m_cursor.secondKey = m_classKey;
}

int BitmapBase::GetClipRect(Rect* out) {
    if (out == nullptr) return kSurfaceNothing;
    *out = m_clip;
    return kSurfaceOk;
}

// The corners may come in either order. A rectangle wholly outside the surface is refused with
// kSurfaceNothing and the previous clip stays in force.
int BitmapBase::SetClipRect(const Rect* rect) {
    if (rect == nullptr) {
        const Rect whole{0, 0, GetWidth(), GetHeight()};
        return SetClipRect(&whole);
    }
    const int32_t left = std::min(rect->left, rect->right), right = std::max(rect->left, rect->right);
    const int32_t top = std::min(rect->top, rect->bottom), bottom = std::max(rect->top, rect->bottom);
    const int32_t width = GetWidth(), height = GetHeight();
    // Sharing only an edge with the surface is not disjoint: it leaves an empty clip.
    if (right < 0 || left > width || bottom < 0 || top > height) return kSurfaceNothing;
    m_clip = Rect{std::max(left, 0), std::max(top, 0), std::min(right, width), std::min(bottom, height)};
    return UpdateFixedClip();
}

// Must follow a change of m_clip, or the 26.6 shapes would be cut by an old rectangle. The product
// is formed in 64 bits because 64 times a coordinate from 33554432 upward no longer fits in 32.
int BitmapBase::UpdateFixedClip() {
    m_fixedClip = Rect{Saturate(int64_t(m_clip.left) * 64), Saturate(int64_t(m_clip.top) * 64),
                       Saturate(int64_t(m_clip.right) * 64), Saturate(int64_t(m_clip.bottom) * 64)};
    return kSurfaceOk;
}

// Neither the clip nor the surface bounds are tested here, so the caller must pass a position
// inside the surface.
int BitmapBase::PutPixel(int32_t x, int32_t y) {
    if (m_cursor.origin) *m_cursor.At(x, y) = m_cursor.pixel;
    return kSurfaceOk;
}

uint16_t* BitmapBase::PixelAddress(int32_t x, int32_t y) {
    return m_cursor.origin ? m_cursor.At(x, y) : nullptr;
}

// Pixels are copied as raw 16-bit values with no conversion, so colours carry over when both
// bitmaps share one layout.
int BitmapBase::CopyPixels(Surface* source) {
    auto* other = dynamic_cast<BitmapBase*>(source);
    if (other == nullptr || other == this || !m_cursor.origin || !other->m_cursor.origin) return kSurfaceOk;
    const int32_t width = GetWidth(), height = GetHeight();
    // Both must describe the same pixels; a copy between different sizes would run past one of them.
    if (other->GetWidth() != width || other->GetHeight() != height) return kSurfaceOk;
    const PixelCursor& s = other->m_cursor;
    // A single block copy needs both bitmaps to hold their rows top down without gaps. A bottom-up
    // bitmap, whose yStep is negative, takes the pixel loop instead.
    const bool plain = m_cursor.xStep == 1 && s.xStep == 1 && m_cursor.yStep == width && s.yStep == width;
    if (plain) {
        std::memcpy(m_cursor.origin, s.origin, size_t(width) * size_t(height) * sizeof(uint16_t));
        return kSurfaceOk;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            *m_cursor.At(x, y) = *s.At(x, y);
    return kSurfaceOk;
}

// For a format other than PNG, buffer and length are left untouched and the answer is still
// kSurfaceOk.
int BitmapBase::Encode(int format, uint8_t* buffer, uint32_t* length) {
    if (format != kEncodePng) return kSurfaceOk;
    return SavePngToMemory(buffer, length);
}

// point is the destination and rect the source area; both are trimmed together so that the pixels
// still match. The result has bit 1 set for a horizontal cut and bit 2 for a vertical one. With a
// clip of 0 to 100, a 50 wide source from 0 placed at x = -10 becomes 10 to 50 placed at 0; placed
// at 80 it becomes 0 to 20.
int BitmapBase::ClipBlt(Point* point, Rect* rect) {
    const int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
    const int64_t endX = point->x + w, endY = point->y + h;
    // An area that just touches the left or top clip edge passes this test and ends up with zero
    // width or height, so callers must check the size too.
    if (point->x >= m_clip.right || point->y >= m_clip.bottom || endX < m_clip.left || endY < m_clip.top)
        return kSurfaceNothing;
    int flags = 0;
    if (point->x < m_clip.left) {
        rect->left = Saturate(int64_t(rect->left) + m_clip.left - point->x);
        point->x = m_clip.left;
        flags |= 1;
    }
    if (point->y < m_clip.top) {
        rect->top = Saturate(int64_t(rect->top) + m_clip.top - point->y);
        point->y = m_clip.top;
        flags |= 2;
    }
    // endX was taken before the left cut moved point, so the two cuts stay independent and one
    // area can lose pixels on both sides.
    if (endX > m_clip.right) {
        rect->right = Saturate(int64_t(rect->right) - (endX - m_clip.right));
        flags |= 1;
    }
    if (endY > m_clip.bottom) {
        rect->bottom = Saturate(int64_t(rect->bottom) - (endY - m_clip.bottom));
        flags |= 2;
    }
    return flags;
}

bool BitmapBase::PrepareFill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                             const int32_t* alpha, FillArea* area) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 && y1 == y2) return false;
    if (m_cursor.origin == nullptr) return false;
    // The rectangle serves as its own source, so after ClipBlt r is the visible part in surface
    // coordinates.
    Point at{x1, y1};
    Rect r{x1, y1, x2, y2};
    if (ClipBlt(&at, &r) == kSurfaceNothing) return false;
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    if (width <= 0 || height <= 0) return false;
    area->at = at;
    area->width = int32_t(width);
    area->height = int32_t(height);
    area->skipX = int32_t(int64_t(at.x) - x1);
    area->skipY = int32_t(int64_t(at.y) - y1);
    // Opacity 255 counts as opaque and takes the plain path; the cursor's opacity is then left as
    // it was.
    area->blended = (flags & kSurfaceUseAlpha) && alpha != nullptr && *alpha < 255;
    if (area->blended) m_cursor.opacity = *alpha;
    return true;
}

// Cuts to the surface, not to the clip. Corners are not reordered, so a reversed rectangle counts
// as empty.
bool BitmapBase::SurfaceArea(const Rect* rect, Rect* out) {
    if (m_cursor.origin == nullptr) return false;
    const int32_t width = GetWidth(), height = GetHeight();
    Rect r = rect ? *rect : Rect{0, 0, width, height};
    out->left = std::max(r.left, 0);
    out->top = std::max(r.top, 0);
    out->right = std::min(r.right, width);
    out->bottom = std::min(r.bottom, height);
    return out->left < out->right && out->top < out->bottom;
}

int BitmapBase::FrameRect(const Rect* rect, int32_t thickness, uint32_t colour, uint32_t flags,
                          const int32_t* alpha) {
    const Rect r = rect ? *rect : Rect{0, 0, GetWidth(), GetHeight()};
    return FrameRectXY(r.left, r.top, r.right, r.bottom, thickness, colour, flags, alpha);
}

int BitmapBase::FrameRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t, uint32_t colour,
                            uint32_t flags, const int32_t* alpha) {
    if (x1 == x2 && y1 == y2) return kSurfaceOk;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The top and bottom strips take the full width and the side strips run between them, so
    // corners are not blended twice when twice the thickness fits. A frame 0, 0, 100, 50 of
    // thickness 2 has its sides from y = 2 to 48.
    const int32_t innerTop = Saturate(int64_t(y1) + t), innerBottom = Saturate(int64_t(y2) - t);
    FillRectXYColor(x1, y1, x2, innerTop, colour, flags, alpha);
    FillRectXYColor(x1, innerTop, Saturate(int64_t(x1) + t), innerBottom, colour, flags, alpha);
    FillRectXYColor(Saturate(int64_t(x2) - t), innerTop, x2, innerBottom, colour, flags, alpha);
    FillRectXYColor(x1, innerBottom, x2, y2, colour, flags, alpha);
    return kSurfaceOk;
}

int BitmapBase::FillRect(const Rect* rect, uint32_t flags, const int32_t* alpha) {
    const Rect r = rect ? *rect : Rect{0, 0, GetWidth(), GetHeight()};
    return FillRectXY(r.left, r.top, r.right, r.bottom, flags, alpha);
}

int BitmapBase::FillRectColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha) {
    SetColor(colour);
    return FillRect(rect, flags, alpha);
}

// The previous colour is not restored, so later plain fills use this one.
int BitmapBase::FillRectXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                uint32_t flags, const int32_t* alpha) {
    SetColor(colour);
    return FillRectXY(x1, y1, x2, y2, flags, alpha);
}

int BitmapBase::MaskFill(const Rect* rect, uint32_t flags, const int32_t* alpha, Surface* mask,
                         const Point* maskPos) {
    const Rect r = rect ? *rect : Rect{0, 0, GetWidth(), GetHeight()};
    // The result is dropped here, whereas MaskFillXYColor hands it on.
    MaskFillXY(r.left, r.top, r.right, r.bottom, flags, alpha, mask, maskPos);
    return kSurfaceOk;
}

int BitmapBase::MaskFillColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha,
                              Surface* mask, const Point* maskPos) {
    SetColor(colour);
    return MaskFill(rect, flags, alpha, mask, maskPos);
}

int BitmapBase::MaskFillXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                uint32_t flags, const int32_t* alpha, Surface* mask, const Point* maskPos) {
    SetColor(colour);
    return MaskFillXY(x1, y1, x2, y2, flags, alpha, mask, maskPos);
}

int BitmapBase::InvertRect(const Rect* rect) {
    Rect r;
    if (!SurfaceArea(rect, &r)) return kSurfaceOk;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint16_t* p = m_cursor.At(r.left, y);
        // Inverting the same rectangle twice restores it, since every bit of the pixel flips.
        for (int32_t x = r.left; x < r.right; ++x, p += m_cursor.xStep)
            *p = uint16_t(~*p);
    }
    return kSurfaceOk;
}

int BitmapBase::MirrorHorizontal() {
    if (m_cursor.origin == nullptr) return kSurfaceOk;
    const int32_t width = GetWidth(), height = GetHeight();
    // Stopping at half the width matters, as going on would swap the pixels back. With width 5,
    // columns 0 and 1 trade with 4 and 3 and column 2 stays.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width / 2; ++x)
            std::swap(*m_cursor.At(x, y), *m_cursor.At(width - 1 - x, y));
    return kSurfaceOk;
}
