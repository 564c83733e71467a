/*
 * Draws the map's tool tip as a sprite: the bubble is rendered when something has changed and is
 * otherwise just blended over the finished map. Show stores text and anchor, marks the picture
 * stale through m_changed and starts the timer. The next Draw calls Render, which fills bitmap and
 * mask and leaves behind the band's position, the hit area and the starting transparency. Later
 * passes reuse these while AnimateStep lowers the transparency or counts towards Hide. HitTest
 * answers from the rectangle the last Render left.
 */
#include "map/ToolTipDrawer.h"

#include <algorithm>

#include "config/ConfigStore.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

constexpr const char* kFeatures = "Features";
constexpr const char* kAnimateKey = "ToolTipAnimate";
constexpr int32_t kOpaque = 255;

} // namespace

ToolTipDrawer::ToolTipDrawer() {
    ConfigStore* store = GetConfigStore();
    // Read once here; a later change of the setting reaches this tip only through SetAnimated.
    // Without a store the tip does not fade.
    m_animate = store != nullptr && store->GetInt(kFeatures, kAnimateKey) != 0;
    // Nothing to show until a caller gives a text.
    SetVisible(false);
}

ToolTipDrawer::~ToolTipDrawer() {
    FreeSurfaces();
}

Surface* ToolTipDrawer::MakeSurface(int32_t width, int32_t height) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->CreateSizedSurface(width, height) : nullptr;
}

int32_t ToolTipDrawer::ScaleX(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

int32_t ToolTipDrawer::ScaleY(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleY(length) : length;
}

void ToolTipDrawer::FreeSurfaces() {
    delete m_bitmap;
    delete m_mask;
    m_bitmap = nullptr;
    m_mask = nullptr;
}

bool ToolTipDrawer::EnsureSurfaces(int32_t width, int32_t height) {
    // The band is one row higher when the bubble opens upward, so an anchor moving between the
    // halves of the view gets new surfaces even for the same text.
    if (m_bitmap && m_mask && m_bitmap->GetWidth() == width && m_bitmap->GetHeight() == height &&
        m_mask->GetWidth() == width && m_mask->GetHeight() == height)
        return true;
    FreeSurfaces();
    m_bitmap = MakeSurface(width, height);
    m_mask = MakeSurface(width, height);
    // Both or neither: Draw looks only at m_bitmap to see whether there is a picture, so a bitmap
    // must not stay without its matching mask.
    if (m_bitmap == nullptr || m_mask == nullptr || m_bitmap->GetWidth() != width ||
        m_bitmap->GetHeight() != height || m_mask->GetWidth() != width || m_mask->GetHeight() != height) {
        FreeSurfaces();
        return false;
    }
    m_bitmap->SetClipRect(nullptr);
    m_mask->SetClipRect(nullptr);
    return true;
}

int ToolTipDrawer::Show(int32_t show, int32_t x, int32_t y, const char* text, int32_t flags) {
    // Cleared before any check, so a show without text blanks a tip on screen: Shown() turns false
    // while the visible flag and the timer stay as they are. SetAlternativeStyle therefore belongs
    // after Show and before the next Draw.
    m_text.AssignNarrow("");
    m_altStyle = false;
    if (show == 0) {
        SetVisible(false);
        SetAnimating(0, kWaitTicksPerSecond);
        return 0;
    }
    if (text == nullptr || text[0] == 0) return 0;
    m_x = x;
    m_y = y;
    m_text.AssignNarrow(text);
    m_flags = flags;
    SetVisible(true);
    m_changed = true;
    m_ticks = 0;
    SetAnimating(1, m_animate ? kFadeTicksPerSecond : kWaitTicksPerSecond);
    return 0;
}

void ToolTipDrawer::Hide() {
    m_text.AssignNarrow("");
    m_altStyle = false;
    SetVisible(false);
    SetAnimating(0, kWaitTicksPerSecond);
}

void ToolTipDrawer::OnStylesChanged() {
    // The bubble takes the new sheet's look at its next draw.
    m_changed = true;
    MapDrawer::OnStylesChanged();
}

bool ToolTipDrawer::Render(MapContext* context, int32_t viewWidth, int32_t viewHeight, int32_t originX,
                           int32_t originY) {
    MapView* view = GetView();
    // Looked up at each render because a new style sheet may hold the two styles at other indices.
    m_style = StyleIndexOf(view, kStyleName);
    m_altStyleIndex = StyleIndexOf(view, kAltStyleName);
    context->SelectStyle(m_altStyle ? m_altStyleIndex : m_style, nullptr);
    const DrawStyle style = context->Style();
    const int32_t pointer = ScaleY(kPointer), overlap = ScaleY(kPointerOverlap);
    const int32_t inner = ScaleX(kInnerSpace), margin = ScaleX(kEdgeMargin);
    const int32_t ax = m_x - originX, ay = m_y - originY;

    TextSize text{};
    if (FontManager* fonts = context->Fonts())
        fonts->MeasureText(m_text.GetBuffer(), int32_t(m_text.GetLength()), &text);
    else
        text = context->EstimateTextExtent(style.fontSize, int32_t(m_text.GetLength()));
    // The inner space is the total of both sides: with 10, a text 100 wide gets a box of 110 and
    // starts 5 from its left edge.
    int32_t boxW = text.width + inner;
    const int32_t boxH = text.height + inner;

    // Rows in the band: the pointer's tip on the anchor's row, the box beyond the pointer, the base
    // a few rows inside the box so that the two join.
    int32_t bandTop, bandHeight, boxTop, tipRow, baseRow;
    // Upward, with boxH 30, pointer 16, overlap 4 and ay 200: the band is 47 rows from 154, and
    // tip row 46 lands on 154 + 46 = 200. The base row is 25, inside the box's rows 0 to 29.
    if (ay >= viewHeight / 2) {
        bandHeight = boxH + pointer + 1;
        bandTop = ay - bandHeight + 1;
        tipRow = bandHeight - 1;
        baseRow = tipRow - (pointer + overlap + 1);
        boxTop = 0;
    } else {
        bandHeight = pointer + boxH;
        bandTop = ay;
        tipRow = 0;
        baseRow = pointer + overlap;
        boxTop = pointer;
    }
    int32_t boxLeft = ax;
    // In a view 320 wide, a box of 110 at 280 moves to 320 - 2 - 110 = 208. One too wide for that
    // starts at the margin and is narrowed to 316.
    if (boxLeft + boxW >= viewWidth) {
        boxLeft = viewWidth - margin - boxW;
        if (boxLeft <= margin) {
            boxLeft = margin;
            boxW = viewWidth - 2 * margin;
        }
    }
    if (boxW <= 0 || bandHeight <= 0 || viewWidth <= 0) return false;
    // The base normally runs to the right of the anchor and turns left near the view's edge: at ax
    // 310 of 320 a pointer of 16 ends its base at 294.
    const int32_t baseEnd = viewWidth - ax < pointer ? ax - pointer : ax + pointer;

    if (!EnsureSurfaces(viewWidth, bandHeight)) return false;
    const Rect box{boxLeft, boxTop, boxLeft + boxW, boxTop + boxH};
    const Point triangle[3] = {{ax, tipRow}, {ax, baseRow}, {baseEnd, baseRow}};

    // The whole band takes the fill colour; the mask later cuts out box and pointer, so a look
    // without lines needs no pointer drawn here.
    m_bitmap->FillRectColor(nullptr, style.fillColour, 0, nullptr);
    context->PushTarget(m_bitmap);
    if (style.lineWidth > 0) {
        // The pointer over the box's frame where it joins, outlined along its two free sides.
        m_bitmap->FrameRect(&box, 1, style.lineColour, 0, nullptr);
        DrawStyle edge = style;
        edge.lineWidth = 1;
        edge.lineKind = 1;
        edge.fillKind = 1;
        // Drawn opaque because the tip's translucency is applied once, as the blend's opacity in
        // Draw.
        edge.alpha = kOpaque;
        context->PushStyle(edge);
        context->FillPolygon(triangle, 3, 0);
        // Base corner, tip, other base corner: the open line leaves the base without a stroke, so
        // pointer and box look like one shape.
        const Point sides[3] = {triangle[1], triangle[0], triangle[2]};
        context->DrawPolyline(sides, 3, false);
        context->PopStyle();
    }
    const Rect textRect{box.left + inner / 2, box.top + inner / 2, box.right - inner / 2,
                        box.bottom - inner / 2};
    context->DrawText(m_text.GetBuffer(), textRect, FontManager::kAlignLeft | FontManager::kAlignTop, 1, 1);
    context->PopTarget();

    m_mask->FillRectColor(nullptr, kMaskOff, 0, nullptr);
    m_mask->FillRectColor(&box, kMaskOn, 0, nullptr);
    DrawStyle white{};
    white.lineWidth = 1;
    white.lineKind = 1;
    white.lineColour = kMaskOn;
    white.fillColour = kMaskOn;
    white.fillKind = 1;
    white.alpha = kOpaque;
    context->PushTarget(m_mask);
    context->PushStyle(white);
    context->FillPolygon(triangle, 3, 0);
    // The outline is added to the mask as well, so that the pointer's edge line in the bitmap is
    // not cut off.
    context->DrawPolyline(triangle, 3, true);
    context->PopStyle();
    context->PopTarget();

    m_bandTop = bandTop;
    m_bandHeight = bandHeight;
    // Spans box and pointer, whichever way the pointer leans. The extra 1 takes in the pointer's
    // last column, since HitTest treats the right edge as exclusive.
    m_bubble = Rect{std::min(boxLeft, std::min(ax, baseEnd)), bandTop,
                    std::max(boxLeft + boxW, std::max(ax, baseEnd) + 1), bandTop + bandHeight};
    m_fade = 1.0;
    // Fading in starts all but clear; otherwise the look's own translucency holds.
    m_transparency = m_animate                                     ? kOpaque - int32_t(m_fade)
                     : GraphicsContext::IsTranslucent(style.alpha) ? kOpaque - style.alpha
                                                                   : 0;
    return true;
}

int ToolTipDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    if (context == nullptr || view == nullptr || !Shown()) return 0;
    Surface* target = context->Target();
    if (target == nullptr) return 0;
    const Rect& screen = view->ScreenRect();
    const RectPoint origin = view->ScreenOrigin();
    const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
    if (m_changed || m_bitmap == nullptr) {
        // Render may leave styles on the stack, also when it gives up early; popping back to this
        // depth keeps them from the next drawer. After a failure m_changed stays set, so the next
        // pass tries again.
        const uint32_t depth = context->StyleDepth();
        const bool drawn = Render(context, w, h, origin.x, origin.y);
        while (context->StyleDepth() > depth)
            context->PopStyle();
        if (!drawn) return 0;
        m_changed = false;
    }
    const Point at{origin.x, origin.y + m_bandTop};
    const Rect source{0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight()};
    const Point maskAt{0, 0};
    const int32_t opacity = std::clamp(kOpaque - m_transparency, 0, kOpaque);
    target->BltMasked(&at, m_bitmap, &source, m_mask, &maskAt, opacity < kOpaque ? kSurfaceUseAlpha : 0,
                      &opacity);
    return 0;
}

int ToolTipDrawer::AnimateStep() {
    // Ticks of a timer already stopped (or meant for another sprite) change nothing.
    if (!AnimationRunning()) return 0;
    if (m_animate) {
        if (m_fade <= kFadeEnd && Shown()) {
            // From 1.0 the slow factor needs 104 ticks to bring the transparency to 160 or less
            // (fade about 97); four quick steps then pass 254, the last reaching about 323, which
            // is why the result is held at 0. The next tick stops the timer. A fading tip does not
            // hide itself.
            m_fade *= m_transparency <= kQuickBelowTransparency ? kFadeQuick : kFadeSlow;
            m_transparency = std::max(0, kOpaque - int32_t(m_fade));
            return 1;
        }
        m_transparency = 0;
        SetAnimating(0, kFadeTicksPerSecond);
        return 1;
    }
    // Ticks are not counted while hiding is off, so switching it on later grants the full
    // remaining stay.
    if (!m_autoHide) return 1;
    ++m_ticks;
    if (m_ticks <= kKeepTicks) return 1;
    Hide();
    return 1;
}

int ToolTipDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    // The rectangle survives Hide, so visibility is tested first. The point must be relative to
    // the view, as the rectangle is.
    if (hit == nullptr || !IsVisible() || (kindMask & kHitKind) == 0 || (m_flags & kFlagTappable) == 0)
        return 0;
    if (point.x < m_bubble.left || point.x >= m_bubble.right || point.y < m_bubble.top ||
        point.y >= m_bubble.bottom)
        return 0;
    hit->words[0] = kHitKind;
    return int(kHitKind);
}
