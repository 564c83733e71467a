// The scroll indicator a scrolling container makes for itself (kind 15, z 15): a strip of "bar_width"
// anchored along the parent's right edge ("nse", the left edge "nsw" right to left) with offset 1,
// above the content and outside its scroll. Its slider follows the parent's viewport over its content;
// the slider is the image of the bar's own layer, drawn with the GUI style "bar_slider". It takes no
// room, no pointer input and never the focus (the interactive mode with buttons is not built: nothing
// switches it on).
//
// User-interface thread only, as its layer's owner (see QorAnimatedWidget).
#pragma once

#include <cstdint>

#include "widgets/QorAnimatedWidget.h"

class QorScrollbar final : public QorAnimatedWidget {
public:
    static constexpr int32_t kMinSliderLength = 24;
    static constexpr int32_t kButtonStep = 24;
    static constexpr int32_t kAnchorOffset = 1;
    static constexpr int32_t kMaxIndent = INT16_MAX / 4;

    explicit QorScrollbar(const CWideString& declPath);
    ~QorScrollbar() override = default;

    void Initialize() override;
    // The width given is replaced by the bar width.
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void LoadRect() override;
    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    int32_t HandleEvent(const UIEvent&) override { return 0; }
    // The bar does not move with its parent's scroll.
    WidgetPoint GetOrigin() override { return WidgetPoint{0, 0}; }
    WidgetPoint ToRootPoint(WidgetPoint point) override;
    ShortRect ClipToVisible(ShortRect rect) override;
    int32_t OnChildEvent(QorWidget*, const UIEvent&) override { return 0; }
    void Layout(GuiDrawContext*, uint32_t) override {}
    int32_t LayoutChildren() override;
    void InitializeLayout() override;
    void Draw(GuiDrawContext* context) override;
    using QorAnimatedWidget::Draw;
    QorWidget* HitTest(WidgetPoint) override { return nullptr; }
    bool CanFocus() override { return m_interactive != 0; }
    void LayoutLayer() override;
    void RenderToLayer() override;

    void UpdateSlider();
    void SetSliderRect(const ShortRect& slider);
    // How far the arrow buttons scroll (a list's row height).
    void SetButtonStep(int32_t step) { m_buttonStep = step; }

    const ShortRect& SliderRect() const { return m_slider; }
    int32_t BarWidth() const { return m_barWidth; }
    int32_t BarIndent() const { return m_barIndent; }
    const CWideString& SliderStyle() const { return m_sliderStyle; }

private:
    ShortRect m_slider{0, 0, 0, 0};
    CWideString m_backgroundStyle;
    CWideString m_sliderStyle;
    uint8_t m_interactive = 0;
    int32_t m_barWidth = 0;
    int32_t m_barIndent = 1;
    int32_t m_minSlider = kMinSliderLength;
    int32_t m_buttonStep = kButtonStep;
};
