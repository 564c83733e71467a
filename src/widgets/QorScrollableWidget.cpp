#include "widgets/QorScrollableWidget.h"

#include <algorithm>

#include "dqorutil/CritSectionLock.h"
#include "grfxengine/Surface.h"
#include "platform/kernel/Clock.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorScrollbar.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

constexpr uint32_t kPress = 46;
constexpr uint32_t kDrag = 35;
constexpr uint32_t kThrow = 36;
constexpr const char* kRecursing =
    "QorScrollableWidget::LayoutChildren() -- Layout appears to be recursing too much; breaking out.";

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

ShortRect Moved(const ShortRect& r, int64_t dx, int64_t dy) {
    return ShortRect{Clamp16(r.left + dx), Clamp16(r.top + dy), Clamp16(r.right + dx), Clamp16(r.bottom + dy)};
}

bool Same(const ShortRect& a, const ShortRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// One axis of the fitting: the content's extent grows to the view's when smaller, and the view stays
// inside the content.
void FitAxis(int64_t* extent, int64_t view, int64_t* viewStart) {
    if (*extent < view) {
        *extent = view;
        *viewStart = 0;
        return;
    }
    if (*viewStart < 0) *viewStart = 0;
    if (*viewStart + view > *extent) *viewStart = *extent - view;
}

// A delta that keeps [low, high] inside [min, max]; the lower bound wins.
int64_t ClampDelta(int64_t d, int64_t low, int64_t high, int64_t min, int64_t max) {
    if (d == 0) return 0;
    if (high + d > max) d = max - high;
    if (low + d < min) d = min - low;
    return d;
}

} // namespace

QorScrollableWidget::QorScrollableWidget(uint8_t kind, const CWideString& declPath) : QorAnimatedWidget(kind, declPath) {
    m_lastPointer = UIEvent{0, -1, -1, platform::GetTickCount(), {0, 0}};
    m_allowScroll = Decl()->GetInt(UIKeyword(UIKw::kAllowscroll), 0) != 0 ? 1 : 0;
}

QorScrollableWidget::~QorScrollableWidget() = default;

// ---- geometry ----

void QorScrollableWidget::GetContentBounds(ShortRect* out) {
    const ShortRect own = GetRect();
    if (!IsScrollEnabled()) {
        *out = ShortRect{0, 0, Clamp16(own.right - own.left), Clamp16(own.bottom - own.top)};
        return;
    }
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        QorWidget* c = Child(i);
        if (c == nullptr || c->Kind() == WidgetKind::kScrollbar || !c->TestState(kVisible, false)) continue;
        const ShortRect r = c->GetRect();
        left = std::min<int64_t>(left, int64_t(r.left) - m_scrollOrigin.x);
        top = std::min<int64_t>(top, int64_t(r.top) - m_scrollOrigin.y);
        right = std::max<int64_t>(right, int64_t(r.right) - m_scrollOrigin.x);
        bottom = std::max<int64_t>(bottom, int64_t(r.bottom) - m_scrollOrigin.y);
    }
    *out = ShortRect{Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom)};
}

int32_t QorScrollableWidget::UpdateScrollGeometry() {
    int32_t any = 0;
    for (int32_t pass = 0; pass < kFitPasses; ++pass) {
        ShortRect bounds;
        GetContentBounds(&bounds);
        const ShortRect own = GetRect();
        int64_t W = int64_t(bounds.right) - bounds.left, H = int64_t(bounds.bottom) - bounds.top;
        const int64_t w = int64_t(own.right) - own.left, h = int64_t(own.bottom) - own.top;
        int64_t vl = m_viewport.left, vt = m_viewport.top;
        FitAxis(&H, h, &vt);
        FitAxis(&W, w, &vl);
        const int32_t changed = SetViewport(ShortRect{Clamp16(vl), Clamp16(vt), Clamp16(vl + w), Clamp16(vt + h)}) |
                                SetContentRect(ShortRect{0, 0, Clamp16(W), Clamp16(H)});
        if (!changed) return any;
        any = 1;
    }
    ShowUIConfigError(this, "%s", kRecursing);
    return any;
}

int32_t QorScrollableWidget::LayoutChildren() {
    int32_t result = 0;
    for (int32_t pass = 0; pass < kLayoutPasses; ++pass) {
        const int32_t fitted = UpdateScrollGeometry();
        if (QorWidget::LayoutChildren()) result = 1;
        bool unplaced = false;
        for (uint32_t i = 0; i < GetChildCount() && !unplaced; ++i)
            if (QorWidget* c = Child(i)) unplaced = !c->TestState(kPositioned, false);
        if (!fitted && !unplaced) return result;
    }
    ShowUIConfigError(this, "%s", kRecursing);
    return result;
}

int32_t QorScrollableWidget::SetViewport(const ShortRect& viewport) {
    if (Same(viewport, m_viewport)) return 0;
    m_viewport = viewport;
    m_scrollOrigin = WidgetPoint{-int32_t(viewport.left), -int32_t(viewport.top)};
    // The children's origin moved.
    LayoutInputsChanged();
    if (IsScrollEnabled()) {
        UpdateScrollbar();
        if (m_scrollbar != nullptr && m_scrollbar->TestState(kVisible, true)) m_scrollbar->SetState(kNeedsLayout, true);
    }
    return 1;
}

int32_t QorScrollableWidget::SetContentRect(const ShortRect& content) {
    if (Same(content, m_content)) return 0;
    m_content = content;
    LayoutInputsChanged();
    const CDynArray<AnchorRecord>& anchored = AnchoredWidgets();
    for (uint32_t i = 0; i < anchored.Count(); ++i)
        if (QorWidget* w = anchored[i].partner; w != nullptr && w->Parent() == this) w->SetState(kNeedsLayout, true);
    if (IsScrollEnabled()) {
        UpdateScrollbar();
        if (m_scrollbar != nullptr && m_scrollbar->TestState(kVisible, true)) m_scrollbar->SetState(kNeedsLayout, true);
    }
    SetState(kNeedsRedraw, true);
    return 1;
}

void QorScrollableWidget::UpdateScrollbar() {
    if (!IsScrollEnabled()) return;
    const bool outgrown = m_viewport.right - m_viewport.left < m_content.right - m_content.left ||
                          m_viewport.bottom - m_viewport.top < m_content.bottom - m_content.top;
    if (outgrown) {
        if (m_scrollbar == nullptr) CreateScrollbar();
        if (m_scrollbar != nullptr && !m_scrollbar->TestState(kVisible, false)) {
            m_scrollbar->SetState(kVisible, true);
            if (WidgetHost* host = Host()) host->RequestPrepare();
        }
        return;
    }
    if (m_scrollbar != nullptr && m_scrollbar->TestState(kVisible, false)) {
        m_scrollbar->SetState(kVisible, false);
        if (WidgetHost* host = Host()) host->RequestPrepare();
    }
    if (IsScroll(CurrentMotion())) Stop();
}

void QorScrollableWidget::CreateScrollbar() {
    if (m_scrollbar != nullptr || !IsScrollEnabled()) return;
    const CWideString& name =
        Decl()->GetString(UIKeyword(UIKw::kScrollbarstyle), UIKeyword(UIKw::kStylesScrollbarsListbox));
    // The root's widget pools come with its services; the bar comes from the heap.
    QorScrollbar* bar = HeapNew<QorScrollbar>(name);
    if (bar == nullptr) return;
    m_scrollbar = bar;
    bar->SetParent(this, true);
    bar->Initialize();
    SetState(kNeedsLayout, true);
}

void QorScrollableWidget::RemoveChild(QorWidget* child) {
    if (child != nullptr && child == m_scrollbar) m_scrollbar = nullptr;
    QorAnimatedWidget::RemoveChild(child);
}

ShortRect QorScrollableWidget::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    if (forWidget == nullptr || forWidget->Parent() != this)
        return QorAnimatedWidget::AnchorRect(east, south, west, north, forWidget);
    if (forWidget == m_scrollbar) {
        const ShortRect own = GetRect();
        return ShortRect{0, 0, Clamp16(own.right - own.left), Clamp16(own.bottom - own.top)};
    }
    return Moved(m_content, m_scrollOrigin.x, m_scrollOrigin.y);
}

void QorScrollableWidget::SortChildrenByZ() {
    CDynArray<QorWidget*>& children = ChildList();
    // Insertion before the first placed child of a strictly greater z keeps equal z in order.
    for (uint32_t i = 1; i < children.Count(); ++i) {
        QorWidget* c = children[i];
        uint32_t at = i;
        while (at > 0 && children[at - 1] != nullptr && c != nullptr && children[at - 1]->Z() > c->Z()) {
            children[at] = children[at - 1];
            --at;
        }
        children[at] = c;
    }
}

void QorScrollableWidget::Initialize() {
    QorAnimatedWidget::Initialize();
    SortChildrenByZ();
}

// ---- scrolling ----

void QorScrollableWidget::ScrollBy(int32_t dx, int32_t dy, MotionStepFunction step) {
    if (!IsScrollEnabled()) return;
    ScrollContentBy(dx, dy, step);
}

void QorScrollableWidget::ScrollContentBy(int32_t dx, int32_t dy, MotionStepFunction step) {
    int64_t x = ClampDelta(dx, m_viewport.left, m_viewport.right, m_content.left, m_content.right);
    int64_t y = ClampDelta(dy, m_viewport.top, m_viewport.bottom, m_content.top, m_content.bottom);
    if (x == 0 && y == 0) return;
    SetViewport(Moved(m_viewport, x, y));
    if (MotionPending() && IsScroll(PendingMotion())) {
        x += PendingMotion().remaining[0];
        y += PendingMotion().remaining[1];
    }
    WidgetMotion motion;
    motion.mode = MotionMode::kScroll;
    motion.redraw = kScrollRedrawWord;
    motion.step = step;
    motion.remaining[0] = Clamp16(x);
    motion.remaining[1] = Clamp16(y);
    motion.period = kScrollPeriodMs;
    motion.animating = 0;
    StartMotion(motion);
}

void QorScrollableWidget::Throw(const UIEvent& event) {
    auto distance = [](int64_t v) -> int32_t {
        const int64_t d = std::min<int64_t>(v * v / kThrowDivisor, kMaxThrow);
        return int32_t(v > 0 ? -d : d);
    };
    ScrollBy(distance(event.point.x), distance(event.point.y), StepEighth);
}

void QorScrollableWidget::StopScroll() {
    if (!IsBusy()) return;
    int32_t rx = 0, ry = 0;
    {
        CLockGuard hold(m_lock);
        if (IsScroll(m_current)) {
            rx = m_current.remaining[0];
            ry = m_current.remaining[1];
            // Ends at the next step, where the picture stands.
            m_current.remaining[0] = m_current.remaining[1] = 0;
        }
    }
    // A scroll not started yet has moved the children only.
    if (MotionPending() && IsScroll(m_pending)) {
        rx += m_pending.remaining[0];
        ry += m_pending.remaining[1];
        m_pending.remaining[0] = m_pending.remaining[1] = 0;
    }
    if (rx != 0 || ry != 0) SetViewport(Moved(m_viewport, -int64_t(rx), -int64_t(ry)));
}

WidgetPoint QorScrollableWidget::GetScrollOffset() {
    CLockGuard hold(m_lock);
    if (IsScroll(m_current)) return WidgetPoint{-int32_t(m_current.remaining[0]), -int32_t(m_current.remaining[1])};
    return WidgetPoint{-m_drawOffset.x, -m_drawOffset.y};
}

void QorScrollableWidget::EnsureVisibility(QorWidget* child) {
    if (child == nullptr || child->Parent() != this) {
        ShowUIConfigError(this, "QorScrollableWidget::EnsureVisibility() -- Widget must be parent to ensure visibility.");
        return;
    }
    const ShortRect r = child->GetRect(), own = GetRect();
    const int64_t w = int64_t(own.right) - own.left, h = int64_t(own.bottom) - own.top;
    const int64_t rw = int64_t(r.right) - r.left, rh = int64_t(r.bottom) - r.top;
    const int64_t dy = r.top < 0 ? r.top : (h < r.top + rh ? r.top + rh - h : 0);
    const int64_t dx = r.left < 0 ? r.left : (w < r.left + rw ? r.left + rw - w : 0);
    ScrollBy(Clamp16(dx), Clamp16(dy), StepWhole);
    if (QorWidget* parent = Parent()) parent->EnsureVisibility(this);
}

// ---- the scroll layer ----

void QorScrollableWidget::LayoutScrollLayer() {
    CLockGuard hold(m_lock);
    GfxLayer::SetRect(Rect{0, 0, m_content.right, m_content.bottom});
    m_drawOffset = {0, 0};
    const int32_t rx = m_current.remaining[0], ry = m_current.remaining[1];
    m_sourceRect = Rect{m_viewport.left - rx, m_viewport.top - ry, m_viewport.right - rx, m_viewport.bottom - ry};
}

void QorScrollableWidget::RenderScrollLayer() {
    // Content coordinate (0, 0) at the surface's origin; the children's frame is the shown area.
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{int16_t(-m_scrollOrigin.x), int16_t(-m_scrollOrigin.y)});
    if (context == nullptr) return;
    const ShortRect shown = Moved(m_content, m_scrollOrigin.x, m_scrollOrigin.y);
    context->SetClip(shown);
    if (TestState(kPenDraw, false)) {
        const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
        SelectTextStyle(context, style.textStyle, 0);
        context->DrawRect(shown);
    }
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        QorWidget* c = Child(i);
        if (c != nullptr && c != m_scrollbar && c->TestState(kVisible, false)) c->Paint(context, shown);
    }
    EndLayerPaint(context);
}

void QorScrollableWidget::LayoutLayer() {
    if (IsScroll(CurrentMotion())) LayoutScrollLayer();
    else QorAnimatedWidget::LayoutLayer();
}

void QorScrollableWidget::RenderLayer() {
    if (IsScroll(CurrentMotion())) RenderScrollLayer();
    else RenderToLayer();
}

void QorScrollableWidget::Paint(GuiDrawContext* context, const ShortRect& clip) {
    if (context == nullptr) return;
    // Its own layer's render paints the content: drawing the layer there would fill it with itself.
    if (!IsBusy() || IsPaintingToLayer()) {
        QorAnimatedWidget::Paint(context, clip);
        return;
    }
    const ShortRect r = GetRect();
    const ShortRect c{std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
                      std::min(r.bottom, clip.bottom)};
    if (c.right <= c.left || c.bottom <= c.top) return;
    context->SetClip(c);
    const GuiOrigin saved = context->origin;
    context->origin = GuiOrigin{int16_t(saved.x + r.left), int16_t(saved.y + r.top)};
    // The layer composites in the root's frame, which is the frame of the root's own painting.
    Draw(context->Target());
    if (m_scrollbar != nullptr && m_scrollbar->TestState(kVisible, false))
        m_scrollbar->Paint(context, ShortRect{Clamp16(c.left - r.left), Clamp16(c.top - r.top),
                                              Clamp16(c.right - r.left), Clamp16(c.bottom - r.top)});
    context->origin = saved;
}

// ---- input ----

int32_t QorScrollableWidget::HandleEvent(const UIEvent& event) {
    const bool scrolling = IsScrollEnabled();
    switch (event.code) {
    case kPress:
        if (!scrolling) break;
        SetState(kPressed, true);
        StopScroll();
        m_lastPointer = event;
        if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(this);
        return 1;
    case kDrag:
        if (!scrolling) break;
        if (TestState(kPressed, false)) {
            ScrollBy(int32_t(m_lastPointer.point.x) - event.point.x, int32_t(m_lastPointer.point.y) - event.point.y,
                     StepWhole);
            m_lastPointer = event;
        }
        return 1;
    case kThrow:
        if (!scrolling) break;
        Throw(event);
        SetState(kPressed, false);
        return 1;
    default: return QorAnimatedWidget::HandleEvent(event);
    }
    ForwardToParent(event);
    return 1;
}

int32_t QorScrollableWidget::OnChildEvent(QorWidget* child, const UIEvent& event) {
    switch (event.code) {
    case kDrag:
    case kThrow: return HandleEvent(event);
    case kPress:
        if (!IsScrollEnabled()) {
            ForwardToParent(event);
            return 1;
        }
        SetState(kPressed, true);
        StopScroll();
        m_lastPointer = event;
        return 1;
    default: return QorAnimatedWidget::OnChildEvent(child, event);
    }
}

int32_t QorScrollableWidget::MoveFocus(int32_t dx, int32_t dy) {
    if (IsScrollEnabled()) {
        const int32_t vw = m_viewport.right - m_viewport.left, vh = m_viewport.bottom - m_viewport.top;
        const int32_t sx = vw < m_content.right - m_content.left ? vw / 4 * Sign(dx) : 0;
        const int32_t sy = vh < m_content.bottom - m_content.top ? vh / 4 * Sign(dy) : 0;
        if (sx != 0 || sy != 0) {
            ScrollBy(sx, sy, StepQuarter);
            return 1;
        }
    }
    return QorAnimatedWidget::MoveFocus(dx, dy);
}

// ---- life cycle ----

void QorScrollableWidget::Reload() {
    ScrollBy(m_scrollOrigin.x, m_scrollOrigin.y, StepWhole);
    if (QorScrollbar* bar = m_scrollbar) {
        m_scrollbar = nullptr;
        bar->Remove();
    }
    QorAnimatedWidget::Reload();
}

void QorScrollableWidget::OnRowCountChanged() {
    SetState(kNeedsLayout, true);
    SetState(kNeedsRedraw, true);
}
