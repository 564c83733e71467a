// The one drawing context every widget paints through: a graphics context of the engine with a movable
// drawing origin, a clip rectangle with a save stack, widget-relative shapes and images, and the caption
// path (translation, letter case, shrinking the font to fit, and the "Text does not fit" line while
// "Graphics\LogEllipses" is on).
//
// Coordinates passed in are widget coordinates (signed 16-bit); the origin is added before anything
// reaches the engine. The clip is kept in target coordinates. Widgets bracket each render with
// PushState and PopState.
//
// Built by the GUI root over its drawing surface and shared by reference count. User-interface thread
// only: no lock. Nothing fails loudly: a missing image or an empty stack draws or restores nothing.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"
#include "grfxengine/GraphicsContext.h"

class QorWidget;
struct ImageRef;

struct GuiOrigin {
    int16_t x;
    int16_t y;
};

class GuiDrawContext final : public GraphicsContext {
public:
    static constexpr uint32_t kStackGrowBy = 8;
    // DrawWidgetText's mode that keeps the caption on one line.
    static constexpr int32_t kOneLine = 1;
    static constexpr uint32_t kShrinkSizes = 5;

    // The context draws onto target from now on (null: nothing is drawn until a target is pushed).
    explicit GuiDrawContext(Surface* target);
    ~GuiDrawContext() override;

    void AddRef() { ++m_refs; }
    // The last release deletes the context.
    void Release();

    // The origin added to every coordinate; callers move it directly.
    GuiOrigin origin{0, 0};

    int DrawRect(const ShortRect& rect);
    int DrawRectXYWH(int32_t x, int32_t y, int32_t width, int32_t height);
    // The filled triangle and its closed outline; the fill's result.
    int DrawTriangle(const RectPoint points[3]);
    // At the rectangle's top-left corner; the offsets go to the engine only when ignoreOffsets is 0.
    // 1, also when there is no image (nothing drawn).
    int DrawImage(const ShortRect& at, ImageRef* image, int32_t xOffset, int32_t yOffset, int32_t ignoreOffsets);
    // Width and height of the named image; 0, 0 for an empty name or a missing image.
    TextSize GetImageSize(const CWideString& name);
    // 0, 0, width, height of the text in the current font.
    ShortRect MeasureText(const char16_t* text, int32_t length);

    void SetClip(const ShortRect& rect);
    const Rect& Clip() const { return m_clip; }
    // Saves clip and origin; the target's clip becomes the clip and the origin 0, 0.
    void PushState(Surface* target);
    // Restores the last saved clip and origin; with nothing saved both become 0.
    void PopState();
    uint32_t SavedStates() const { return m_clipStack.Count(); }

    // The engine's text operation with the rectangle's corners ordered and shifted by the origin.
    void DrawText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode, int32_t maxLines) override;
    using GraphicsContext::DrawText;
    // Draws the text in the widget rectangle; with a widget, a cut text is reported.
    void DrawText(const ShortRect& rect, const CWideString& text, QorWidget* widget, uint32_t flags, int32_t mode);
    // A widget's caption: translated unless NoTranslation, the widget's letter case, the font size
    // chosen from the sizes (base-layout units, 0 ends the list; the first 0: the current size).
    void DrawWidgetText(const ShortRect& rect, const CWideString& text, QorWidget* widget, uint32_t flags,
                        const uint8_t sizes[kShrinkSizes], int32_t mode);

    bool LogEllipses() const { return m_logEllipses != 0; }
    // The font height the last DrawWidgetText drew with.
    int32_t LastFontHeight() const { return m_lastHeight; }

private:
    // Whether any line of the font manager's last layout was cut.
    bool LastLayoutCut();
    void ReportCut(const CWideString& text, QorWidget* widget);
    Rect Shifted(const ShortRect& rect) const;
    int32_t ChooseOneLineHeight(const CWideString& text, const Rect& box, const uint8_t* sizes, uint32_t count);
    int32_t ChooseWrappedHeight(const CWideString& text, const Rect& box, uint32_t flags, int32_t maxLines,
                                const uint8_t* sizes, uint32_t count);

    Rect m_clip{0, 0, 0, 0};
    CDynArray<Rect> m_clipStack{kStackGrowBy};
    CDynArray<GuiOrigin> m_originStack{kStackGrowBy};
    uint8_t m_logEllipses = 0;
    int32_t m_refs = 1;
    int32_t m_lastHeight = 0;
};

// The case a widget's caseMode asks for: 2 upper, 3 lower, 4 title case (first letter and every letter
// after a space upper, the others lower); other values leave the text.
CWideString ApplyCaseMode(const CWideString& text, int32_t caseMode);
