/*
 * Turns the parent's viewport and content rectangles into a slider rectangle and shows it as the
 * image of the bar's own layer. LayoutChildren calls UpdateSlider, which computes the rectangle
 * and hands it to SetSliderRect; a change there starts a motion and asks for a redraw, after which
 * LayoutLayer sizes the layer to the slider and RenderToLayer paints it. These steps share
 * m_slider, kept in the bar's own coordinates. The bar reads the parent's scroll state and does
 * not write it.
 */
#include "widgets/QorScrollbar.h"

#include <algorithm>
#include <cstdlib>

#include "grfxengine/Surface.h"
#include "language/Language.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorScrollableWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

using namespace WidgetState;

namespace {

// Declared lengths of any size stay within what 16-bit rectangles can hold.
int32_t Clamp16(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// UpdateSlider asks this besides its cast: a QorScrollableWidget of a kind not listed here gets an
// empty slider.
bool IsScrollingContainer(uint8_t kind) {
    switch (kind) {
    case WidgetKind::kDialog:
    case WidgetKind::kGrid:
    case WidgetKind::kPagedGroup:
    case WidgetKind::kListBox:
    case 14:
    case WidgetKind::kTextView: return true;
    default: return false;
    }
}

} // namespace

// Declared lengths are clamped to 16 bits before they are scaled and again afterwards, since
// scaling can enlarge them.
QorScrollbar::QorScrollbar(const CWideString& declPath) : QorAnimatedWidget(WidgetKind::kScrollbar, declPath) {
    RawState(kPenDraw, false);
    RawState(kAutoRepeat, true);
    UICfgDecl* d = Decl();
    m_backgroundStyle = d->GetString(UIKeyword(UIKw::kBarBackground), UIKeyword(UIKw::kScrollBarBg));
    m_sliderStyle = d->GetString(UIKeyword(UIKw::kBarSlider), UIKeyword(UIKw::kScrollBarBar));
    UIGraphics& g = GetUIGraphics();
    // A negative width is no width; the indent is kept to what twice of it and a sum with a 16-bit
    // length can hold.
    m_barIndent = std::clamp<int32_t>(g.ScaleX(Clamp16(d->GetInt(UIKeyword(UIKw::kBarIndent), 1))), -kMaxIndent, kMaxIndent);
    m_barWidth = std::clamp<int32_t>(g.ScaleX(Clamp16(d->GetInt(UIKeyword(UIKw::kBarWidth), 0))), 0, INT16_MAX);
    m_minSlider = g.ScaleY(kMinSliderLength);
    m_buttonStep = g.ScaleY(kButtonStep);
}

// The name is the parent's plus the scrollbar suffix, and is set first so that the base Initialize
// runs with it in place.
void QorScrollbar::Initialize() {
    CWideString name = Parent() != nullptr ? Parent()->Name() : UIKeyword(UIKw::kLonely);
    name.Append(UIKeyword(UIKw::kSuffixScrollbar));
    SetName(name);
    QorAnimatedWidget::Initialize();
}

void QorScrollbar::SetRect(int32_t x, int32_t y, int32_t, int32_t h) {
    QorAnimatedWidget::SetRect(x, y, m_barWidth, h);
}

void QorScrollbar::LoadRect() {
    SetRect(0, 0, m_barWidth, 0);
}

// The rectangle is loaded before the parent is checked, so a bar without a parent keeps height 0
// and gets no anchor.
void QorScrollbar::InitializeLayout() {
    LoadRect();
    SetVFlex(1);
    SetHFlex(0);
    SetZ(kMaxZ);
    QorWidget* parent = Parent();
    if (parent == nullptr) {
        ShowUIConfigError(this, "QorScrollbar::InitializeLayout() -- Parent is required in order to initialize layout.");
        return;
    }
    CWideString directions;
    directions.Assign(LanguageIsArabic() ? u"nsw" : u"nse");
    parent->AddAnchorRelationship(parent, this, directions, kAnchorOffset);
}

ShortRect QorScrollbar::AnchorRect(int32_t, int32_t, int32_t, int32_t, QorWidget*) {
    // The member buttons of the interactive mode are the only ones meant to anchor here.
    ShowUIConfigError(this, "QorScrollbar::AnchorRect() -- Only member buttons should be anchoring to scrollbars.");
    return ShortRect{0, 0, 0, 0};
}

// Adds the bar's place in the parent and lets the parent go on from there. The parent's child
// origin, which carries the scroll, is left out, in keeping with GetOrigin.
WidgetPoint QorScrollbar::ToRootPoint(WidgetPoint p) {
    QorWidget* parent = Parent();
    if (parent == nullptr) return p;
    const ShortRect r = GetRect();
    return parent->ToRootPoint(WidgetPoint{p.x + r.left, p.y + r.top});
}

// The rectangle is cut to the bar in the bar's coordinates and then moved into the parent's. With
// the bar at left 190 and 10 wide, 5 to 30 becomes 5 to 10, and the parent is asked about 195 to
// 200.
ShortRect QorScrollbar::ClipToVisible(ShortRect rect) {
    const ShortRect own = GetRect();
    const ShortRect c{std::max<int16_t>(rect.left, 0), std::max<int16_t>(rect.top, 0),
                      std::min<int16_t>(rect.right, int16_t(own.right - own.left)),
                      std::min<int16_t>(rect.bottom, int16_t(own.bottom - own.top))};
    QorWidget* parent = Parent();
    if (parent == nullptr) return c;
    return parent->ClipToVisible(ShortRect{int16_t(Clamp16(c.left + own.left)), int16_t(Clamp16(c.top + own.top)),
                                           int16_t(Clamp16(c.right + own.left)), int16_t(Clamp16(c.bottom + own.top))});
}

// The slider is updated even when there are no children to lay out, because it depends on the
// parent's rectangles and the bar's own size.
int32_t QorScrollbar::LayoutChildren() {
    const int32_t result = GetChildCount() > 0 ? QorAnimatedWidget::LayoutChildren() : 0;
    UpdateSlider();
    return result;
}

void QorScrollbar::UpdateSlider() {
    auto* parent = dynamic_cast<QorScrollableWidget*>(Parent());
    if (parent == nullptr || !IsScrollingContainer(parent->Kind())) {
        SetSliderRect(ShortRect{0, 0, 0, 0});
        return;
    }
    const ShortRect own = GetRect();
    // The track is the bar's height less the indent at both ends: height 200 and indent 1 give 1
    // to 199, a length of 198. The width works alike, 10 becoming 8.
    const int64_t trackTop = int64_t(m_barIndent);
    const int64_t trackBottom = int64_t(own.bottom - own.top) - m_barIndent;
    const int64_t length = std::llabs(trackBottom - trackTop);
    const int64_t sliderWidth = std::llabs(int64_t(own.right - own.left) - 2 * int64_t(m_barIndent));
    if (length <= 0 || sliderWidth <= 0) {
        ShowUIConfigError(this, "QorScrollbar::UpdateSlider() -- Unable to fit scrollbar slider into scrollbar; check "
                                "scrollbar configuration properties.");
        SetSliderRect(ShortRect{0, 0, 0, 0});
        return;
    }
    const ShortRect& content = parent->ContentRect();
    const ShortRect& view = parent->Viewport();
    const int64_t contentHeight = int64_t(content.bottom) - content.top;
    const int64_t viewHeight = int64_t(view.bottom) - view.top;
    // Content that fits the viewport gets an empty slider. The test also keeps the divisor below
    // above 0.
    if (contentHeight <= 0 || viewHeight >= contentHeight) {
        SetSliderRect(ShortRect{0, 0, 0, 0});
        return;
    }
    const int64_t natural = viewHeight * length / contentHeight;
    // The slider never gets shorter than m_minSlider. What this adds is taken from the travel, or
    // the slider would run past the track. With track 1 to 199, content height 1000, view 950 to
    // 1000 and a minimum of 24, natural is 9 and excess 15, so top is 1 + 183 * 950 / 1000 = 174
    // and the slider ends at 198.
    const int64_t size = std::max<int64_t>(natural, m_minSlider);
    const int64_t excess = size - natural;
    const int64_t top = trackTop + (length - excess) * view.top / contentHeight;
    SetSliderRect(ShortRect{int16_t(Clamp16(m_barIndent)), int16_t(Clamp16(top)),
                            int16_t(Clamp16(m_barIndent + sliderWidth)), int16_t(Clamp16(top + size))});
}

void QorScrollbar::SetSliderRect(const ShortRect& slider) {
    ShortRect s = slider;
    if (int32_t(s.right) - s.left < 0 || int32_t(s.right) - s.left > INT16_MAX) {
        ShowUIConfigError(this, "QorScrollbar::SetSliderRect() -- Slider width less than 0.");
        s.right = s.left;
    }
    if (int32_t(s.bottom) - s.top < 0 || int32_t(s.bottom) - s.top > INT16_MAX) {
        ShowUIConfigError(this, "QorScrollbar::SetSliderRect() -- Slider height less than 0.");
        s.bottom = s.top;
    }
    // An unchanged slider stops here; otherwise every layout pass would start a motion and a
    // redraw.
    if (s.left == m_slider.left && s.top == m_slider.top && s.right == m_slider.right && s.bottom == m_slider.bottom)
        return;
    m_slider = s;
    // The next root cycle lays the layer out and renders it again.
    StartMotion(WidgetMotion::Idle());
    SetState(kNeedsRedraw, true);
}

// The layer is as large as the slider, and m_drawOffset puts it at the slider's corner, so the
// painted image itself starts at (0, 0).
void QorScrollbar::LayoutLayer() {
    CLockGuard hold(m_lock);
    m_drawOffset = {m_slider.left, m_slider.top};
    const Rect size{0, 0, m_slider.right - m_slider.left, m_slider.bottom - m_slider.top};
    m_sourceRect = size;
    GfxLayer::SetRect(size);
}

void QorScrollbar::RenderToLayer() {
    const int32_t w = m_slider.right - m_slider.left, h = m_slider.bottom - m_slider.top;
    if (w <= 0 || h <= 0) return;
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    context->SetClip(ShortRect{0, 0, int16_t(w), int16_t(h)});
    // A name the sheet lacks selects no style of its own.
    context->SelectStyle(context->FindStyleIndex(m_sliderStyle.GetNarrowText()), nullptr);
    context->DrawRect(ShortRect{0, 0, int16_t(w), int16_t(h)});
    EndLayerPaint(context);
}

// In a dialog that is not the top one, a busy bar's layer is drawn into the context's target here.
// In the top dialog this method draws nothing.
void QorScrollbar::Draw(GuiDrawContext* context) {
    if (context == nullptr || !IsBusy()) return;
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && GetDialog(0) != root->GetTopDialog(true)) QorAnimatedWidget::Draw(context->Target());
}
