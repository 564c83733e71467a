// A text in a scrolling area ("textview", kind 19): the text is wrapped into the widget's text
// rectangle and the container scrolls over it as over children, by drag, throw and arrows, its layer
// showing the move. It has no keys of its own: its look is the layout style's and the base keys'.
//
// The scrolled content reaches from the widget's top to the last line plus the text rectangle's bottom
// margin, so that the last line scrolls wholly into view; TextContent is the wrapped text's own extent.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "widgets/QorScrollableWidget.h"

class QorTextView : public QorScrollableWidget {
public:
    explicit QorTextView(const CWideString& declPath);
    ~QorTextView() override;

    // A text equal to the one shown changes nothing; another asks for a layout.
    void SetText(const CWideString& text) override;
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    using QorScrollableWidget::Draw;
    void Draw(GuiDrawContext* context) override;
    void DrawText(GuiDrawContext* context) override;
    // A text view always scrolls over its text.
    bool IsScrollEnabled() override { return true; }
    void GetContentBounds(ShortRect* out) override;
    void RenderScrollLayer() override;

    // The wrapped text in widget coordinates: the text rectangle's left, top and right, as high as its
    // lines; all zero before the first layout.
    const ShortRect& TextContent() const { return m_textContent; }
    // Where the text is drawn: the wrapped text's extent when it is taller than the text rectangle,
    // else the text rectangle.
    ShortRect TextDrawRect() const;
    int32_t LineHeight() const { return m_lineHeight; }
    int32_t LineCount() const { return m_lineCount; }

private:
    ShortRect m_textContent{0, 0, 0, 0};
    int32_t m_lineHeight = 0;
    int32_t m_lineCount = 0;
};
