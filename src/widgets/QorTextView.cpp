#include "widgets/QorTextView.h"

#include <algorithm>

#include "grfxengine/FontManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

// The engine's text mode that places lines without drawing them.
constexpr int32_t kLayoutOnly = 0;

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

QorTextView::QorTextView(const CWideString& declPath) : QorScrollableWidget(WidgetKind::kTextView, declPath) {}

// The scrollable part takes the layer out of the surface manager.
QorTextView::~QorTextView() = default;

void QorTextView::SetText(const CWideString& text) {
    if (text.Equals(Text())) return;
    QorScrollableWidget::SetText(text);
    SetState(kNeedsLayout, true);
}

void QorTextView::Layout(GuiDrawContext* context, uint32_t flags) {
    QorScrollableWidget::Layout(context, flags);
    const ShortRect& r = TextRect();
    m_lineCount = 0;
    m_lineHeight = 0;
    FontManager* fonts = context != nullptr ? context->Fonts() : nullptr;
    if (fonts != nullptr && !Text().IsEmpty()) {
        const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
        // Wrapped in the font and the words it is drawn in.
        SelectTextStyle(context, style.textStyle, GetDrawState(context));
        CWideString shown = Text();
        if (!TestState(kNoTranslation, false))
            if (Language* language = GetLanguage()) shown = language->TranslateMarkedText(shown);
        shown = ApplyCaseMode(shown, CaseMode());
        context->GuiDrawContext::DrawText(shown.GetBuffer(), Rect{r.left, r.top, r.right, r.bottom}, style.textAnchor,
                                          kLayoutOnly, TextMaxLines());
        m_lineCount = int32_t(fonts->Layout().LineCount());
        m_lineHeight = fonts->Layout().lineHeight;
    }
    const int16_t height = Clamp16(int64_t(m_lineCount) * m_lineHeight);
    m_textContent = ShortRect{r.left, r.top, r.right, Clamp16(int64_t(r.top) + height)};
    UpdateScrollGeometry();
    // The scrollbar overlays the text (it takes no room), so the text rectangle keeps its width.
}

void QorTextView::GetContentBounds(ShortRect* out) {
    const ShortRect own = GetRect();
    const int64_t bottomMargin = int64_t(own.bottom - own.top) - TextRect().bottom;
    *out = ShortRect{0, 0, Clamp16(int64_t(own.right) - own.left),
                     Clamp16(m_lineCount > 0 ? m_textContent.bottom + std::max<int64_t>(bottomMargin, 0) : 0)};
}

void QorTextView::DrawText(GuiDrawContext* context) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    if (Text().IsEmpty()) return;
    uint8_t sizes[kAutoShrinkSizes];
    for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
        sizes[i] = AutoShrinkSize(i);
    context->DrawWidgetText(TextDrawRect(), Text(), this, style.textAnchor, sizes, TextMaxLines());
}

ShortRect QorTextView::TextDrawRect() const {
    // A text taller than its rectangle is drawn from the rectangle's top, line after line, however the
    // style places a text that fits.
    const ShortRect& box = TextRect();
    return m_textContent.bottom - m_textContent.top > box.bottom - box.top ? m_textContent : box;
}

void QorTextView::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    DrawBackground(context);
    // The text moves with the view; the clip is the widget's.
    const GuiOrigin saved = context->origin;
    const WidgetPoint shift = GetChildOrigin();
    context->origin = GuiOrigin{Clamp16(int64_t(saved.x) + shift.x), Clamp16(int64_t(saved.y) + shift.y)};
    DrawText(context);
    context->origin = saved;
}

void QorTextView::RenderScrollLayer() {
    // The layer holds the whole content, the widget's unscrolled top-left at its origin.
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    const ShortRect& content = ContentRect();
    context->SetClip(content);
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    if (TestState(kPenDraw, false)) {
        SelectTextStyle(context, style.textStyle, 0);
        context->DrawRect(content);
    }
    DrawText(context);
    EndLayerPaint(context);
}
