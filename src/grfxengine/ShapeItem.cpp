/*
 * Paints plain shapes and guidance pictures, with Paint as the way in. Paint either calls Draw on
 * the target or has Render fill a colour bitmap and a mask, which it then blends onto the target.
 * The base Render decides the colours and the order of passes, while a subclass's DrawShape puts
 * down one bare figure in one colour, so the same figure serves as paint in the bitmap and as
 * coverage in the mask. Guidance pictures replace Render instead and leave DrawShape alone.
 */
#include "grfxengine/ShapeItem.h"

#include <algorithm>

#include "grfxengine/DrawStyle.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

// Coordinates carry six fraction bits, so 64 units make one pixel: 160 is 2.5 pixels, and 160 & 63
// leaves the half as 32.
constexpr int32_t kFixedShift = 6;
constexpr int32_t kFraction = 63;
constexpr int32_t kHalfPixel = 32;
constexpr uint32_t kMaskOn = 0xFFFFFF;
constexpr uint32_t kMaskOff = 0;
constexpr int32_t kOpaque = 255;

// Null means no manager, no surface or one of another size. Render lays out its passes for the
// exact size asked for, so a surface that differs is given up here and EnsureSurfaces reports -1.
Surface* NewWorkSurface(int32_t width, int32_t height) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    Surface* surface = manager ? manager->CreateSizedSurface(width, height) : nullptr;
    if (surface != nullptr && (surface->GetWidth() != width || surface->GetHeight() != height)) {
        delete surface;
        return nullptr;
    }
    return surface;
}

// The shift rounds down, not toward zero: -10 gives pixel -1, so shapes left of or above the
// origin stay on the same grid as the rest.
int32_t Pixel(int32_t fx) {
    return fx >> kFixedShift;
}

} // namespace

ShapeItem::ShapeItem(GraphicsContext& context, const Rect& rect)
    : m_context(&context),
      m_antialias(context.Antialias()),
      m_x0(rect.left),
      m_y0(rect.top),
      m_width(int32_t(int64_t(rect.right) - rect.left)),
      m_height(int32_t(int64_t(rect.bottom) - rect.top)) {}

// The flags decide, not the pointers: surfaces handed to Paint belong to the caller and must
// survive the item.
ShapeItem::~ShapeItem() {
    if (m_ownsBitmap) delete m_bitmap;
    if (m_ownsMask) delete m_mask;
}

const DrawStyle& ShapeItem::Style() const {
    return m_context->Style();
}

bool ShapeItem::Opaque() const {
    return !GraphicsContext::IsTranslucent(Style().alpha);
}

// A solid fill in the pen's own colour needs no ring, as ring and inside would look the same; such
// a shape is drawn in one pass at its full size.
bool ShapeItem::HasOutline() const {
    const DrawStyle& s = Style();
    return s.lineWidth > 0 && !(s.fillKind == kFillSolid && s.lineColour == s.fillColour);
}

bool ShapeItem::HasRoundCorners() const {
    return Style().cornerRadius > 0;
}

// Guidance pictures inherit this empty version because their Render never calls it; the rectangle,
// disc and ellipse classes override it.
int ShapeItem::DrawShape(Surface*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return 0;
}

int ShapeItem::Draw(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return DrawShape(surface, x0, y0, x1, y1, Style().fillColour);
}

int ShapeItem::EnsureSurfaces() {
    // Fraction and both margins are rounded up to whole pixels before the width is added. With a
    // fraction of 10, a margin of 32 and a width of 640: 10 + 64 + 63 = 137, cut to 128, plus 640
    // is 768, which is 12 pixels.
    const int64_t w = ((int64_t(m_subX) + 2 * int64_t(m_margin) + kFraction) & ~int64_t(kFraction)) + m_width;
    const int64_t h = ((int64_t(m_subY) + 2 * int64_t(m_margin) + kFraction) & ~int64_t(kFraction)) + m_height;
    const int32_t pw = int32_t(w >> kFixedShift), ph = int32_t(h >> kFixedShift);
    // Only an absent surface is made, so a second call within one Render changes nothing and
    // surfaces from the caller are kept at whatever size they have. If the mask fails after the
    // bitmap was made, the bitmap stays owned and goes with the item.
    if (m_bitmap == nullptr) {
        m_bitmap = NewWorkSurface(pw, ph);
        m_ownsBitmap = true;
    }
    if (m_mask == nullptr) {
        m_mask = NewWorkSurface(pw, ph);
        m_ownsMask = true;
    }
    return m_bitmap && m_mask ? 0 : -1;
}

int ShapeItem::Paint(Surface* target, Surface* bitmap, Surface* mask) {
    if (m_width <= 0 || m_height <= 0) return -1;
    if (target != nullptr && CanDrawDirect(target))
        return Draw(target, m_x0 + m_margin, m_y0 + m_margin, m_x0 + m_width - m_margin, m_y0 + m_height - m_margin);
    // Surfaces left from an earlier Paint go first, while the flags still describe them. Setting
    // the flags before the deletes could free a caller's surface or leak an owned one.
    if (m_ownsBitmap) delete m_bitmap;
    if (m_ownsMask) delete m_mask;
    m_ownsBitmap = bitmap == nullptr;
    m_ownsMask = mask == nullptr;
    m_bitmap = bitmap;
    m_mask = mask;
    const int result = Render();
    if (result != 0 || target == nullptr || m_bitmap == nullptr || m_mask == nullptr) return result;
    // Alpha outside 1-254 is opaque, as everywhere else styles are read.
    const int32_t alpha = Style().alpha;
    const int32_t opacity = GraphicsContext::IsTranslucent(alpha) ? alpha : kOpaque;
    // The fraction was already drawn inside the surfaces, so it is taken off here and the blend
    // lands on a whole pixel. For x0 = -10 the fraction is 54, and -64 gives pixel -1.
    const Point at{Pixel(m_x0 - m_subX), Pixel(m_y0 - m_subY)};
    return target->BltMasked(&at, m_bitmap, nullptr, m_mask, nullptr, opacity < kOpaque ? kSurfaceUseAlpha : 0,
                             &opacity);
}

int ShapeItem::Render() {
    const DrawStyle& s = Style();
    // The pen's width in 26.6, used to inset the inner figure on each side: width 3 gives 192, so
    // a box from 0 to 1280 keeps an inside from 192 to 1088, 14 of its 20 pixels.
    const int32_t d = int32_t(s.lineWidth) << kFixedShift;
    const int32_t left = m_subX + m_margin, top = m_subY + m_margin;
    const int32_t right = m_subX + m_width - m_margin, bottom = m_subY + m_height - m_margin;
    const bool outline = HasOutline();
    int result = -1;
    // Step one for outlined shapes: the whole bitmap takes the pen's colour and the mask the full
    // outer figure. The cases below then only have to deal with the inside.
    if (outline) {
        if (EnsureSurfaces() != 0) return -1;
        m_bitmap->FillRectColor(nullptr, s.lineColour, 0, nullptr);
        m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
        result = DrawShape(m_mask, left, top, right, bottom, kMaskOn);
    }
    switch (s.fillKind) {
    case kFillNone:
        // Clearing the inner figure from the mask leaves just the ring visible.
        return DrawShape(m_mask, left + d, top + d, right - d, bottom - d, kMaskOff);
    case kFillSolid:
        if (EnsureSurfaces() != 0) return -1;
        // The mask already covers the outer figure, so the fill goes into the bitmap over the
        // pen's colour, which remains around it.
        if (outline) return DrawShape(m_bitmap, left + d, top + d, right - d, bottom - d, s.fillColour);
        m_bitmap->FillRectColor(nullptr, s.fillColour, 0, nullptr);
        m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
        return DrawShape(m_mask, left, top, right, bottom, kMaskOn);
    case kFillGradientDown:
    case kFillGradientRight: {
        if (EnsureSurfaces() != 0) return -1;
        const Rect whole{0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight()};
        if (!outline) {
            m_context->PushTarget(m_bitmap);
            m_context->FillGradient(whole, s.gradientColours, s.gradientStops);
            m_context->PopTarget();
            m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
            return DrawShape(m_mask, left, top, right, bottom, kMaskOn);
        }
        // A gradient fills a box, not a figure, so it goes to a surface of its own first and is
        // copied into the bitmap through a mask of the inner figure. Painted straight into the
        // bitmap it would wipe out the pen's colour.
        Surface* gradient = NewWorkSurface(whole.right, whole.bottom);
        if (gradient == nullptr) return -1;
        m_context->PushTarget(gradient);
        m_context->FillGradient(whole, s.gradientColours, s.gradientStops);
        m_context->PopTarget();
        m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
        DrawShape(m_mask, left + d, top + d, right - d, bottom - d, kMaskOn);
        const Point origin{0, 0};
        m_bitmap->BltMasked(&origin, gradient, nullptr, m_mask, nullptr, 0, nullptr);
        // The mask was borrowed for the inner figure and has to show the outer one again before
        // Paint blends. The outer figure covers the inner, so no clearing is needed in between.
        result = DrawShape(m_mask, left, top, right, bottom, kMaskOn);
        delete gradient;
        return result;
    }
    default:
        // Kinds 2, 3 and unknown ones fill nothing: the pen's ring only, cut out as for kind 0. Left
        // at step one, the whole box would take the pen's colour.
        if (!outline) return result;
        return DrawShape(m_mask, left + d, top + d, right - d, bottom - d, kMaskOff);
    }
}

// Rectangles.

bool RectItem::CanDrawDirect(Surface* surface) const {
    const int8_t fill = Style().fillKind;
    return surface != nullptr && Opaque() && !HasRoundCorners() && (fill == kFillNone || fill == kFillSolid);
}

// The frame goes on after the fill because both use the same outer corners; the other way round
// the fill would cover it. With a frame, its result is the one returned.
int RectItem::Draw(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const DrawStyle& s = Style();
    int result = 0;
    if (s.fillKind != kFillNone) result = DrawShape(surface, x0, y0, x1, y1, s.fillColour);
    if (!HasOutline()) return result;
    if (surface == nullptr) return -1;
    return surface->FrameRectXY(Pixel(x0), Pixel(y0), Pixel(x1), Pixel(y1), s.lineWidth, s.lineColour, 0, nullptr);
}

int RectItem::DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    if (surface == nullptr) return -1;
    if (HasRoundCorners()) {
        const int32_t radius = Style().cornerRadius;
        return surface->FillRoundRect(Pixel(x0), Pixel(y0), Pixel(x1), Pixel(y1), radius, radius, colour, m_antialias);
    }
    return surface->FillRectXYColor(Pixel(x0), Pixel(y0), Pixel(x1), Pixel(y1), colour, 0, nullptr);
}

// Discs and ellipses.

RoundItem::RoundItem(GraphicsContext& context, const Rect& rect) : ShapeItem(context, rect) {
    // Half a pixel per antialiasing level on each side: level 1 gives 32, so the figure is one
    // pixel narrower in all and its soft edge has room within the surface.
    m_margin = m_antialias * kHalfPixel;
    // The mask gives 0 to 63 for negative corners too, matching the rounding down in Pixel.
    m_subX = m_x0 & kFraction;
    m_subY = m_y0 & kFraction;
}

bool RoundItem::CanDrawDirect(Surface* surface) const {
    return surface != nullptr && Opaque() && Style().fillKind == kFillSolid && !HasOutline();
}

int CircleItem::DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    if (surface == nullptr) return -1;
    // Sums and differences are taken in 64 bits, as two large corners would overflow 32. Corners
    // 0,0 and 640,384 give the centre 320,192 and a diameter of 384, 6 pixels.
    const int32_t cx = int32_t((int64_t(x0) + x1) >> 1), cy = int32_t((int64_t(y0) + y1) >> 1);
    const int32_t diameter = int32_t(std::min(int64_t(x1) - x0, int64_t(y1) - y0));
    return surface->FillDotFxColor(cx, cy, colour, diameter, m_antialias << kFixedShift);
}

int EllipseItem::DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    if (surface == nullptr) return -1;
    return surface->FillOvalFxColor(x0, y0, x1, y1, colour, m_antialias << kFixedShift);
}

// Guidance pictures.

namespace {

// Keeps the caller's style across a picture's passes, which select named styles.
class StyleKeeper {
public:
    // Pushes a second copy of the current style, so the named styles selected later replace the
    // copy and the pop uncovers the original, on early returns as well.
    explicit StyleKeeper(GraphicsContext& gc) : m_gc(gc) { m_gc.PushStyle(m_gc.Style()); }
    ~StyleKeeper() { m_gc.PopStyle(); }
    StyleKeeper(const StyleKeeper&) = delete;
    StyleKeeper& operator=(const StyleKeeper&) = delete;

private:
    GraphicsContext& m_gc;
};

} // namespace

int TurnArrowItem::Render() {
    // No work surfaces are made here, so both must have come in through Paint.
    if (m_bitmap == nullptr || m_mask == nullptr) return -1;
    GraphicsContext& gc = *m_context;
    StyleKeeper keep(gc);
    const bool sign = (m_param2 & kSignStyles) != 0;
    const bool disabled = (m_param2 & kDisabled) != 0;
    gc.SelectStyleByName(sign ? (disabled ? "SignArrowOuter_Disabled" : "SignArrowOuter")
                              : (disabled ? "ArrowOuter_Disabled" : "ArrowOuter"));
    m_bitmap->FillRectColor(nullptr, gc.Style().fillColour, 0, nullptr);
    m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
    // The mask holds coverage, not colour, so pen and fill are both full white. The pen's width is
    // read from the outer style before this one is pushed over it, which gives the silhouette that
    // style's thickness.
    DrawStyle white{};
    white.lineWidth = gc.Style().lineWidth;
    white.lineKind = kLineSolidRound;
    white.lineColour = kMaskOn;
    white.fillColour = kMaskOn;
    white.fillKind = kFillSolid;
    white.alpha = kOpaque;
    const Rect area{0, 0, m_width, m_height};
    gc.PushStyle(white);
    gc.PushTarget(m_mask);
    gc.DrawTurnArrow(area, m_param1, 1);
    gc.PopTarget();
    gc.PopStyle();
    gc.SelectStyleByName(sign ? (disabled ? "SignArrowInner_Disabled" : "SignArrowInner")
                              : (disabled ? "ArrowInner_Disabled" : "ArrowInner"));
    gc.PushTarget(m_bitmap);
    gc.DrawTurnArrow(area, m_param1, 0);
    gc.PopTarget();
    return 0;
}

int RoundaboutItem::Render() {
    if (m_bitmap == nullptr || m_mask == nullptr) return -1;
    GraphicsContext& gc = *m_context;
    StyleKeeper keep(gc);
    const bool disabled = (m_param2 & kDisabled) != 0;
    const int32_t clockwise = (m_param2 & kClockwise) ? 1 : 0;
    const Rect area{0, 0, m_width, m_height};
    gc.PushTarget(m_mask);
    const int drawn = gc.DrawRoundabout(area, m_param1, 1, 1, clockwise);
    // The target is popped before the result is tested, so a code without picture still leaves the
    // context's targets balanced and the bitmap untouched.
    gc.PopTarget();
    if (!drawn) return -1;
    gc.PushTarget(m_bitmap);
    m_bitmap->FillRectColor(nullptr, kRingGrey, 0, nullptr);
    gc.SelectStyleByName(disabled ? "ArrowOuter_Disabled" : "ArrowOuter");
    gc.DrawRoundabout(area, m_param1, 1, 0, clockwise);
    gc.SelectStyleByName(disabled ? "ArrowInner_Disabled" : "ArrowInner");
    gc.DrawRoundabout(area, m_param1, 0, 0, clockwise);
    gc.PopTarget();
    return 0;
}
