// One graphics context's text: the current attributes (size, which is also the line height, bold,
// colour, alignment), the target surface and the three glyph caches, with measuring, drawing at an
// anchor and drawing along a line at any angle. All metrics are FreeType's fixed point (26.6 and
// 16.16); positions are integer pixels of the target, y down.
//
// Text is UTF-16 from map data, users and translations: unpaired surrogates, control characters and
// characters the font lacks are skipped without moving the pen; a surrogate pair is one character.
//
// Threads: a manager is used by one thread at a time (its context's). Event 37 may come from any
// thread: it empties the caches at once when no operation of this manager runs, otherwise it marks
// them and the next operation empties them before its first lookup, so entries are never freed under
// a running draw. The manager's use lock (held by each operation, never by the set's face lock's
// holder) serialises the two; FreeType calls on the shared faces take the font set's face lock, which
// is never held around a surface call.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CEventListener.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/Rect.h"
#include "dqorutil/CDynArray.h"
#include "grfxengine/GlyphCache.h"
#include "grfxengine/TextLayout.h"

class Surface;
struct FT_Bitmap_;
typedef struct FT_Bitmap_ FT_Bitmap;

struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};

class FontManager final : public CEventListener {
public:
    // Alignment flags: the anchor is the top / bottom / left end / right end of the text; neither of a
    // pair centres.
    static constexpr uint32_t kAlignTop = 1;
    static constexpr uint32_t kAlignBottom = 2;
    static constexpr uint32_t kAlignLeft = 4;
    static constexpr uint32_t kAlignRight = 8;
    static constexpr uint32_t kCacheEvent = 37;

    explicit FontManager(Surface* target);
    ~FontManager() override;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    void SetTarget(Surface* target) { m_target = target; }
    Surface* Target() const { return m_target; }
    // Sizes are pixels, at most kMaxSize; 0 or less draws and measures nothing (the font engine would
    // take a negative size as an enormous one).
    static constexpr int32_t kMaxSize = 255;
    void SetSize(int32_t size) { m_size = size <= 0 ? 0 : size > kMaxSize ? kMaxSize : size; }
    int32_t Size() const { return m_size; }
    void SetBold(bool bold) { m_bold = bold ? 1 : 0; }
    bool Bold() const { return m_bold != 0; }
    void SetColor(uint32_t colour) { m_colour = colour; }
    uint32_t Color() const { return m_colour; }
    void SetAlignment(uint32_t flags) { m_alignment = flags; }
    uint32_t Alignment() const { return m_alignment; }
    FontSet* Fonts() const { return m_fontSet; }

    // A negative length runs to the terminating 0; a null text measures 0 x 0.
    void MeasureText(const char16_t* text, int32_t length, TextSize* out);
    // UTF-8 text, converted to UTF-16 first.
    void MeasureNarrowText(const char* text, int32_t length, TextSize* out);
    // 16.16 pixels; 0 when the character has no glyph.
    int32_t GlyphAdvance(char32_t character);
    // The text to draw; a negative *length becomes the text's length. With reorder, while the user
    // interface is right to left or when the text starts with an Arabic character, the prepared
    // display-order text (valid until the next preparation) and its length instead.
    const char16_t* PrepareText(const char16_t* text, int32_t* length, bool reorder);
    // Moves an anchor to the top-left start of a one-line text by the alignment flags.
    void AlignPoint(RectPoint* point, const char16_t* text, int32_t length);
    // Draws one line; *start (may be null) gets the top-left start actually used.
    void DrawText(const RectPoint* anchor, RectPoint* start, const char16_t* text, int32_t length, bool reorder);
    // Rotated to the segment's direction and centred on it; readable turns text that would run right
    // to left around.
    void DrawTextAlongLine(const RectPoint* p1, const RectPoint* p2, const char16_t* text, int32_t length,
                           bool readable);
    // One coverage bitmap at (x, y) in the current colour, clipped by the target's clip. 8-bit grey
    // and 1-bit bitmaps are read row by row at their pitch (negative pitches run bottom-up).
    void DrawGlyphBitmap(const FT_Bitmap* bitmap, int32_t x, int32_t y);

    // Text in a rectangle (TextLayout.cpp): the zero-terminated text broken into lines of the
    // rectangle's width into Layout(); flags are the alignment flags (kept afterwards); mode 0 places
    // the lines, 1 also draws them, any other leaves their start points at (0, 0); maxLines 0 is no
    // limit.
    void LayoutText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode, int32_t maxLines);
    // One line from line->start of the layout text, at most maxWidth (16.16) wide.
    void BreakLine(TextLine* line, int64_t maxWidth, bool lastPermitted);
    TextLayout& Layout() { return m_layout; }

    // Right-to-left text (RightToLeft.cpp). The display order of the text's units: right-to-left runs
    // shaped and reversed, numbers kept in their order; into PreparedText().
    void PrepareRightToLeft(const char16_t* text, int32_t length);
    const char16_t* PreparedText() const { return m_output.Count() ? m_output.Data() : u""; }
    int32_t PreparedLength() const { return int32_t(m_output.Count()); }
    // The presentation form of c before next; *joining is 1 when the previous character does not
    // join. A lam before an alef becomes the ligature and *index moves onto the alef (at nextIndex).
    static char16_t ShapeArabic(char16_t c, char16_t next, int32_t* index, int32_t* joining, int32_t nextIndex = -1);
    // At least three words without Arabic, or two among fewer than five words.
    static bool IsMostlyLeftToRight(const char16_t* text, int32_t length);
    // The right-to-left word wrap of the prepared text into lines of the width (pixels): the lines'
    // texts one after another in PreparedText(), the lines in WrappedLines().
    void WrapRightToLeft(int32_t width);
    const CDynArray<TextLine>& WrappedLines() const { return m_wrapped; }
    // The language module's switch, unless a test set one (-1 gives it back).
    bool RightToLeft() const;
    void SetRightToLeftForTest(int32_t state) { m_rightToLeftForTest = state; }

    GlyphCache& LoadedGlyphs() { return m_loadedGlyphs; }
    GlyphCache& RenderedGlyphs() { return m_renderedGlyphs; }
    GlyphCache& AngledGlyphs() { return m_angledGlyphs; }

private:
    class Use;
    void EmptyCaches();
    // Kerning between two glyph indices in 26.6 (0 without kerning), at the current size.
    int32_t Kerning(FT_Face face, uint32_t previous, uint32_t current);
    uint32_t GlyphIndex(FT_Face face, char32_t character);
    int32_t MeasureWidth(const char16_t* text, int32_t length);

    struct Word {
        uint32_t start; // in m_wordText
        uint32_t length;
        bool rightToLeft;
        bool lineEnd;
        bool placed;
        int32_t width;
    };
    void FlushRun();
    void AppendOutput(const char16_t* units, uint32_t count);
    void FlushWrappedLine(uint32_t firstWord, uint32_t endWord);

    uint32_t m_alignment = 0;
    int32_t m_size = 0;
    uint8_t m_bold = 0;
    uint32_t m_colour = 0;
    FontSet* m_fontSet = nullptr;
    Surface* m_target;
    GlyphCache m_loadedGlyphs;
    GlyphCache m_renderedGlyphs;
    GlyphCache m_angledGlyphs;
    CritSectionLock m_useLock;
    std::atomic<bool> m_emptyPending{false};
    TextLayout m_layout;
    CDynArray<char16_t> m_run;
    CDynArray<char16_t> m_output;
    CDynArray<char16_t> m_wordText;
    CDynArray<Word> m_words;
    CDynArray<int32_t> m_order;
    CDynArray<TextLine> m_wrapped;
    int32_t m_rightToLeftForTest = -1;
};

// Strictly between U+0600 and U+0700 or between U+FB00 and U+FF00.
bool IsArabic(char32_t c);
bool HasArabic(const char16_t* text);
