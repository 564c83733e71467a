// The spin box of the documents ("spin"): a label on top and, in the bottom row, a value box with the
// text of the selected row followed by two step buttons. A step selects the neighbouring row (no wrap),
// runs "onclick" (also at an end, where nothing changed) and slides the value box to the new value on
// the widget's own layer: the layer holds a strip of every row's value box, vertical on devices with a
// touch screen and horizontal without, and the scroll motion moves the shown window along it. Like the
// drop-down it loads and stores its selection through the setting bound to its data name.
//
// User-interface thread only; the layer's geometry is written under the layer lock.
#pragma once

#include <cstdint>

#include "widgets/QorAnimatedWidget.h"

class QorButton;

class QorSpinBox final : public QorAnimatedWidget {
public:
    // The value's text starts this many pixels inside its box.
    static constexpr int32_t kTextInset = 6;
    static constexpr int32_t kSlidePeriodMs = 1;

    explicit QorSpinBox(const CWideString& declPath);
    ~QorSpinBox() override;

    using QorAnimatedWidget::Draw;
    void Initialize() override;
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    int32_t HandleEvent(const UIEvent& event) override;
    void CollectTexts(VoiceCommandList& list) override;
    void BroadcastValue(int32_t value) override;
    int32_t QueryTree(int32_t value) override;
    int32_t OnChildEvent(QorWidget* child, const UIEvent& event) override;
    void Draw(GuiDrawContext* context) override;
    uint32_t GetDrawState(GuiDrawContext* context) override;
    void OnSelectionChanged() override;
    void OnRowCountChanged() override;
    void LayoutLayer() override;
    void RenderToLayer() override;
    void OnMotionFinished() override;

    // Moves the selection by delta rows, held to the rows there are.
    void Step(int32_t delta);
    // Disables the button that would step past either end.
    void UpdateButtons();
    // One value box at the context's origin (the bottom row's top, the box's place along it).
    void DrawValue(GuiDrawContext* context, int32_t row);

    QorButton* FirstButton() const { return m_upButton; }
    QorButton* SecondButton() const { return m_downButton; }
    int16_t ButtonWidth() const { return m_buttonW; }
    int16_t ButtonHeight() const { return m_buttonH; }
    bool ReverseSteps() const { return m_reverseSteps != 0; }
    // Whether the value slides vertically (a touch screen) rather than horizontally.
    static bool SlidesVertically();

private:
    // The value box in the bottom row: where it starts and how wide it is.
    int32_t ValueBoxLeft();
    int32_t ValueBoxWidth();
    bool IsValueSlide(const WidgetMotion& motion) const { return motion.mode == MotionMode::kScroll; }

    QorButton* m_upButton = nullptr;
    QorButton* m_downButton = nullptr;
    int16_t m_buttonW = 0;
    int16_t m_buttonH = 0;
    uint8_t m_reverseSteps = 0;
};
