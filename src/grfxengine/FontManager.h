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
#include "grfxengine/GlyphCache.h"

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
    void SetSize(int32_t size) { m_size = size; }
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
    // The text to draw; a negative *length becomes the text's length. Right-to-left preparation comes
    // with the text layout; until then the text is returned as it is.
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
};
