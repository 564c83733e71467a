/*
 * Draws widget shapes, images and captions by adding the movable origin to widget coordinates and
 * handing the result to the engine's GraphicsContext. DrawWidgetText is the longest path:
 * translate, change letter case, choose a font height, then lay out and draw through the DrawText
 * override. The height helpers and the cut-text check share the font manager's size and last
 * layout, so a check has to come right after the layout it asks about. PushState and PopState keep
 * parallel stacks for clip and origin, and calls to them must pair.
 */
#include "widgets/GuiDrawContext.h"

#include <cstdlib>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/QorWidget.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr int32_t kFixedShift = 6; // 26.6 fixed point
constexpr int32_t kCaseUpper = 2;
constexpr int32_t kCaseLower = 3;
constexpr int32_t kCaseTitle = 4;
// The engine's text modes: lay out only, lay out and draw.
constexpr int32_t kLayoutOnly = 0;
constexpr int32_t kLayoutAndDraw = 1;

// Multiplies instead of shifting because coordinates may be negative: 15 pixels become 960 and -3
// become -192.
int32_t Fixed(int32_t pixels) {
    return pixels * (1 << kFixedShift);
}

// Asks the widget first, then climbs from the widget itself through its parents; null when neither
// way finds a dialog.
QorWidget* DialogOf(QorWidget* widget) {
    if (QorWidget* dialog = widget->GetDialog(0)) return dialog;
    for (QorWidget* w = widget; w != nullptr; w = w->Parent())
        if (w->Kind() == WidgetKind::kDialog) return w;
    return nullptr;
}

} // namespace

CWideString ApplyCaseMode(const CWideString& text, int32_t caseMode) {
    CWideString out = text;
    if (caseMode == kCaseUpper) {
        out.MakeUpper();
    } else if (caseMode == kCaseLower) {
        out.MakeLower();
    } else if (caseMode == kCaseTitle) {
        // Only a space starts a new word, and the test uses the character as it was before
        // conversion: "rock-n ROLL" becomes "Rock-n Roll".
        bool startOfWord = true;
        for (uint32_t i = 0; i < out.GetLength(); ++i) {
            const char16_t c = out.GetBuffer()[i];
            out.SetAt(int32_t(i), startOfWord ? ToUpperChar(c) : ToLowerChar(c));
            startOfWord = c == u' ';
        }
    }
    return out;
}

GuiDrawContext::GuiDrawContext(Surface* target) {
    if (target != nullptr) Attach(target);
    ConfigStore* store = GetConfigStore();
    // Read once, so a later change of the setting does not reach an existing context.
    m_logEllipses = store != nullptr && store->GetInt("Graphics", "LogEllipses") != 0 ? 1 : 0;
}

GuiDrawContext::~GuiDrawContext() = default;

void GuiDrawContext::Release() {
    // The count starts at 1 for the creator, whose own Release is therefore needed as well.
    if (--m_refs == 0) HeapDelete(this);
}

Rect GuiDrawContext::Shifted(const ShortRect& rect) const {
    return Rect{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
}

int GuiDrawContext::DrawRect(const ShortRect& rect) {
    const int32_t width = std::abs(rect.right - rect.left);
    const int32_t height = std::abs(rect.bottom - rect.top);
    return DrawRectXYWH(rect.left, rect.top, width, height);
}

int GuiDrawContext::DrawRectXYWH(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t left = x + origin.x, top = y + origin.y;
    // The qualified name is needed because this class's DrawRect hides the engine's.
    return GraphicsContext::DrawRect(
        Rect{Fixed(left), Fixed(top), Fixed(left + width), Fixed(top + height)});
}

int GuiDrawContext::DrawTriangle(const RectPoint points[3]) {
    RectPoint shifted[3];
    for (int i = 0; i < 3; ++i)
        shifted[i] = RectPoint{points[i].x + origin.x, points[i].y + origin.y};
    const int result = DrawPoints(shifted, 3, 0);
    DrawPolyline(shifted, 3, true);
    return result;
}

int GuiDrawContext::DrawImage(const ShortRect& at, ImageRef* image, int32_t xOffset, int32_t yOffset,
                              int32_t ignoreOffsets) {
    if (image == nullptr) return 1;
    const RectPoint point{at.left + origin.x, at.top + origin.y};
    if (ignoreOffsets == 0) GraphicsContext::DrawImage(point, image, xOffset, yOffset);
    else GraphicsContext::DrawImage(point, image, 0, 0);
    return 1;
}

TextSize GuiDrawContext::GetImageSize(const CWideString& name) {
    TextSize size;
    ImageCache* cache = name.IsEmpty() ? nullptr : GetImageCache();
    int16_t wh[2] = {0, 0};
    if (cache != nullptr && cache->GetImageSize(name.GetBuffer(), wh)) {
        size.width = wh[0];
        size.height = wh[1];
    }
    return size;
}

ShortRect GuiDrawContext::MeasureText(const char16_t* text, int32_t length) {
    TextSize size;
    if (FontManager* fonts = Fonts()) fonts->MeasureText(text, length, &size);
    return ShortRect{0, 0, int16_t(size.width), int16_t(size.height)};
}

void GuiDrawContext::SetClip(const ShortRect& rect) {
    // The origin is applied now, so moving it afterwards does not move the clip.
    m_clip = Shifted(rect);
    if (Surface* target = Target()) target->SetClipRect(&m_clip);
}

void GuiDrawContext::PushState(Surface* target) {
    m_clipStack.Append(m_clip);
    m_originStack.Append(origin);
    Rect clip{0, 0, 0, 0};
    if (target != nullptr) target->GetClipRect(&clip);
    m_clip = clip;
    origin = GuiOrigin{0, 0};
}

void GuiDrawContext::PopState() {
    const uint32_t clips = m_clipStack.Count(), origins = m_originStack.Count();
    // The tops are copied before the stacks shrink. The surface's own clip rectangle is not
    // written here; in this class only SetClip does that.
    m_clip = clips ? m_clipStack[clips - 1] : Rect{0, 0, 0, 0};
    origin = origins ? m_originStack[origins - 1] : GuiOrigin{0, 0};
    if (clips) m_clipStack.SetCount(clips - 1);
    if (origins) m_originStack.SetCount(origins - 1);
}

void GuiDrawContext::DrawText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode, int32_t maxLines) {
    // Corners are put in order before the shift, so a box given as 50 to 10 is laid out as 10 to
    // 50.
    Rect box{rect.left < rect.right ? rect.left : rect.right, rect.top < rect.bottom ? rect.top : rect.bottom,
             rect.left < rect.right ? rect.right : rect.left, rect.top < rect.bottom ? rect.bottom : rect.top};
    box.left += origin.x;
    box.right += origin.x;
    box.top += origin.y;
    box.bottom += origin.y;
    GraphicsContext::DrawText(text, box, flags, mode, maxLines);
}

bool GuiDrawContext::LastLayoutCut() {
    FontManager* fonts = Fonts();
    return fonts != nullptr && fonts->Layout().AnyLineTruncated();
}

void GuiDrawContext::DrawText(const ShortRect& rect, const CWideString& text, QorWidget* widget, uint32_t flags,
                              int32_t mode) {
    const int32_t maxLines = mode == kOneLine ? 1 : (widget ? widget->TextMaxLines() : 0);
    DrawText(text.GetBuffer(), Rect{rect.left, rect.top, rect.right, rect.bottom}, flags, kLayoutAndDraw, maxLines);
    if (widget != nullptr && m_logEllipses && LastLayoutCut()) ReportCut(text, widget);
}

int32_t GuiDrawContext::ChooseOneLineHeight(const CWideString& text, const Rect& box, const uint8_t* sizes,
                                            uint32_t count) {
    UIGraphics& graphics = GetUIGraphics();
    const int32_t first = graphics.ScaleY(sizes[0]);
    FontManager* fonts = Fonts();
    fonts->SetSize(first);
    TextSize measured;
    fonts->MeasureText(text.GetBuffer(), int32_t(text.GetLength()), &measured);
    const int32_t boxWidth = std::abs(box.right - box.left);
    if (measured.width <= boxWidth || count == 1) return first;
    const int32_t smallest = graphics.ScaleY(sizes[count - 1]);
    // Scales by the width ratio and takes one off: height 20, text 200 wide and box 150 give 20 *
    // 150 / 200 - 1 = 14, raised to 16 if that is the smallest size. Sizes between the first and
    // last are not consulted, and the result is not measured again.
    const int32_t fitted = first * boxWidth / measured.width - 1;
    return fitted < smallest ? smallest : fitted;
}

int32_t GuiDrawContext::ChooseWrappedHeight(const CWideString& text, const Rect& box, uint32_t flags,
                                            int32_t maxLines, const uint8_t* sizes, uint32_t count) {
    UIGraphics& graphics = GetUIGraphics();
    FontManager* fonts = Fonts();
    const int32_t boxHeight = std::abs(box.bottom - box.top);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t height = graphics.ScaleY(sizes[i]);
        fonts->SetSize(height);
        DrawText(text.GetBuffer(), box, flags, kLayoutOnly, maxLines);
        const int32_t needed = int32_t(fonts->Layout().LineCount()) * height;
        // Height alone is not enough, since a line limit can hide the overflow: two lines of 16
        // fit a box of 40, yet the text may be cut. With three uncut lines, heights 20, 16 and 12
        // need 60, 48 and 36, so 12 is chosen.
        if (needed <= boxHeight && !LastLayoutCut()) return height;
    }
    return graphics.ScaleY(sizes[count - 1]);
}

void GuiDrawContext::DrawWidgetText(const ShortRect& rect, const CWideString& text, QorWidget* widget,
                                    uint32_t flags, const uint8_t sizes[kShrinkSizes], int32_t mode) {
    // Translation and letter case come before sizing because both can change the width that has to
    // fit. Without a widget the text is still translated but keeps its case.
    CWideString shown = text;
    if (widget == nullptr || !widget->TestState(WidgetState::kNoTranslation, false)) {
        if (Language* language = GetLanguage()) shown = language->TranslateMarkedText(text);
    }
    if (widget != nullptr) shown = ApplyCaseMode(shown, widget->CaseMode());
    FontManager* fonts = Fonts();
    if (fonts == nullptr) return;

    uint32_t count = 0;
    if (sizes != nullptr && sizes[0] != 0)
        for (uint32_t i = 0; i < kShrinkSizes; ++i)
            if (sizes[i] != 0) count = i + 1;
    // Left without the origin, since DrawText adds it in the measuring and the drawing pass;
    // adding it here would shift twice.
    const Rect box{rect.left, rect.top, rect.right, rect.bottom};
    const int32_t maxLines = mode == kOneLine ? 1 : (widget ? widget->TextMaxLines() : 0);
    if (count > 0) {
        const int32_t height = mode == kOneLine ? ChooseOneLineHeight(shown, box, sizes, count)
                                                : ChooseWrappedHeight(shown, box, flags, maxLines, sizes, count);
        // The helpers leave the font at the last size they tried, so the chosen one is set before
        // drawing.
        fonts->SetSize(height);
    }
    m_lastHeight = fonts->Size();
    DrawText(shown.GetBuffer(), box, flags, kLayoutAndDraw, maxLines);
    if (widget != nullptr && m_logEllipses && LastLayoutCut()) ReportCut(shown, widget);
}

void GuiDrawContext::ReportCut(const CWideString& text, QorWidget* widget) {
    CWideString line;
    line.Assign(u"Text does not fit - text[");
    line.Append(text);
    line.Append(u"]  dlg[");
    // Both callers pass a widget that is not null; without a dialog the brackets stay empty.
    if (QorWidget* dialog = DialogOf(widget)) line.Append(dialog->DeclPath());
    line.Append(u"]  configkey[");
    line.Append(widget->Name());
    line.Append(u"]");
    DQorUtil::Instance().AppendAutotestResult(line.GetNarrowText());
}
