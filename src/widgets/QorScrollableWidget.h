// The container whose children may reach beyond its rectangle: it keeps the content rectangle (the
// extent of its children, from (0, 0)) and the viewport (the part shown, in content coordinates),
// publishes minus the viewport's top-left to its children as their origin, scrolls by drag, throw,
// arrow keys and to bring a child into view, and shows a scrollbar while the content is larger than
// the viewport. A scroll lays the children out at the final place at once and lets its layer show the
// move: the content is painted once into an image of the content's size whose shown window slides from
// the old viewport to the new one (a scroll motion: mode 1, redraw word 2, 1 ms).
//
// Without "allowscroll" the widget never scrolls: its content is its own rectangle, pointer events go
// on to the parent and no scrollbar is made.
//
// User-interface thread only; StopScroll reads the running motion under the layer lock, since the
// drawing thread steps it. Positions are 16-bit; sums are computed wide and clamped to 16 bits.
#pragma once

#include <cstdint>

#include "widgets/QorAnimatedWidget.h"

class QorScrollbar;

class QorScrollableWidget : public QorAnimatedWidget {
public:
    // The scroll motion's marks.
    static constexpr int32_t kScrollRedrawWord = 2;
    static constexpr int32_t kScrollPeriodMs = 1;
    // Layout passes before the fitting or the layout is cut off.
    static constexpr int32_t kFitPasses = 3;
    static constexpr int32_t kLayoutPasses = 10;
    // A throw's distance is v * v / kThrowDivisor, at most kMaxThrow.
    static constexpr int64_t kThrowDivisor = 2000;
    static constexpr int32_t kMaxThrow = 32767;

    QorScrollableWidget(uint8_t kind, const CWideString& declPath);
    ~QorScrollableWidget() override;

    // Appended operations.
    virtual bool IsScrollEnabled() { return m_allowScroll != 0; }
    virtual void GetContentBounds(ShortRect* out);
    // 1 when it changed.
    virtual int32_t SetViewport(const ShortRect& viewport);
    // Fits content rectangle and viewport to the children; 1 when anything changed.
    virtual int32_t UpdateScrollGeometry();
    virtual void CreateScrollbar();
    // The event's x and y are the throw's speed.
    virtual void Throw(const UIEvent& event);
    virtual void RenderScrollLayer();
    virtual void LayoutScrollLayer();

    void ScrollBy(int32_t dx, int32_t dy, MotionStepFunction step);
    // ScrollBy without asking IsScrollEnabled: for a container that refuses pointer scrolling but moves
    // its own view (the grid's pages).
    void ScrollContentBy(int32_t dx, int32_t dy, MotionStepFunction step);
    // 1 when it changed.
    int32_t SetContentRect(const ShortRect& content);
    // Freezes a running or pending scroll where the picture stands.
    void StopScroll();
    // Children in ascending z, stably.
    void SortChildrenByZ();
    void UpdateScrollbar();
    // The room the scrollbar takes from the viewport: none, it overlays the content.
    void GetScrollbarRect(ShortRect* out) { *out = ShortRect{0, 0, 0, 0}; }

    // Replaced operations.
    void Initialize() override;
    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    int32_t HandleEvent(const UIEvent& event) override;
    int32_t MoveFocus(int32_t dx, int32_t dy) override;
    void EnsureVisibility(QorWidget* child) override;
    WidgetPoint GetChildOrigin() override { return m_scrollOrigin; }
    WidgetPoint GetScrollOffset() override;
    int32_t OnChildEvent(QorWidget* child, const UIEvent& event) override;
    int32_t LayoutChildren() override;
    void Paint(GuiDrawContext* context, const ShortRect& clip) override;
    bool CanFocus() override { return QorAnimatedWidget::CanFocus() && m_scrollbar != nullptr; }
    void Reload() override;
    void OnRowCountChanged() override;
    void RemoveChild(QorWidget* child) override;
    void LayoutLayer() override;
    void RenderLayer() override;

    const ShortRect& ContentRect() const { return m_content; }
    const ShortRect& Viewport() const { return m_viewport; }
    QorScrollbar* Scrollbar() const { return m_scrollbar; }
    // Whether the motion (running, or the one given) is a scroll.
    static bool IsScroll(const WidgetMotion& motion) {
        return motion.mode == MotionMode::kScroll && motion.redraw == kScrollRedrawWord;
    }

private:
    QorScrollbar* m_scrollbar = nullptr;
    uint8_t m_allowScroll = 0;
    ShortRect m_content{0, 0, 0, 0};
    ShortRect m_viewport{0, 0, 0, 0};
    WidgetPoint m_scrollOrigin{0, 0};
    UIEvent m_lastPointer;
};
