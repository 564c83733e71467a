/*
 * Measures and draws UTF-16 text with FreeType glyphs, keeping outlines, upright bitmaps and
 * turned bitmaps in three caches, the last two attached to the first. Text is put in drawing order
 * if needed, aligned by its measured size, then split into characters whose cached bitmaps are
 * blended onto the target surface pixel by pixel. The public operations hold a Use, which takes
 * the manager's lock and may nest. A cache event only marks the caches for emptying when they are
 * busy, and the next outermost Use carries it out before any glyph is looked up.
 */
#include "grfxengine/FontManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <utility>

#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"

namespace {

// The manager whose operation runs on this thread (operations nest: drawing measures).
thread_local const FontManager* t_activeManager = nullptr;

// Counts UTF-16 units, not characters: a surrogate pair counts as 2.
int32_t TextLength(const char16_t* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The character at text[*at] and the units it takes; 0 for one that is skipped (an unpaired
// surrogate, a control character).
char32_t NextCharacter(const char16_t* text, int32_t length, int32_t* at) {
    const char16_t unit = text[(*at)++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A pair joins into one character and takes both units: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. After an unpaired high surrogate only that unit is used up, and
        // the next is read on its own.
        if (*at < length && text[*at] >= 0xDC00 && text[*at] <= 0xDFFF)
            return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
        return 0;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return 0;
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) return 0;
    return unit;
}

GlyphKey KeyOf(char32_t character, int32_t size, uint8_t bold) {
    GlyphKey key;
    key.character = character;
    key.size = size;
    key.bold = bold;
    return key;
}

// Null unless the entry holds a rendered bitmap. The cast is valid because a FreeType bitmap glyph
// begins with the plain glyph record.
FT_BitmapGlyph BitmapOf(const CacheEntry* entry) {
    if (entry == nullptr || entry->Glyph() == nullptr || entry->Glyph()->format != FT_GLYPH_FORMAT_BITMAP)
        return nullptr;
    return reinterpret_cast<FT_BitmapGlyph>(entry->Glyph());
}

} // namespace

// Holds the manager for one operation: the use lock, and at the outermost level the emptying that an
// event from another thread left pending.
class FontManager::Use {
public:
    explicit Use(FontManager* manager) : m_manager(manager), m_previous(t_activeManager) {
        // Taken again by nested operations on the same thread (DrawText measures through
        // MeasureText), so the lock must allow that.
        manager->m_useLock.Lock();
        // Emptying waits for the outermost level because an outer operation may still be using a
        // cache entry. The exchange clears the mark as it reads it, so one request is carried out
        // once.
        if (m_previous != manager && manager->m_emptyPending.exchange(false, std::memory_order_acq_rel))
            manager->EmptyCaches();
        t_activeManager = manager;
    }
    ~Use() {
        t_activeManager = m_previous;
        m_manager->m_useLock.Unlock();
    }

private:
    FontManager* m_manager;
    const FontManager* m_previous;
};

FontManager::FontManager(Surface* target)
    : CEventListener(kCacheEvent, 0), m_target(target),
      m_loadedGlyphs(GlyphCache::kLoaded, "LoadedGlyphs", 127, 256, 128, 256),
      m_renderedGlyphs(GlyphCache::kRendered, "RenderedGlyphs", 199, 512, 256, 512),
      m_angledGlyphs(GlyphCache::kAngled, "AngledGlyphs", 127, 256, 128, 256) {
    // The module's reference keeps the font-set registry and the entry pools for the manager's life.
    GrfxEngineModule::Instance().AddRef();
    m_fontSet = GrfxEngineModule::Instance().AcquireFontSet();
    m_loadedGlyphs.Attach(m_fontSet, nullptr);
    m_renderedGlyphs.Attach(m_fontSet, &m_loadedGlyphs);
    m_angledGlyphs.Attach(m_fontSet, &m_loadedGlyphs);
    // Comes last: from here on an event may arrive, and it needs the caches ready.
    Subscribe();
}

FontManager::~FontManager() {
    // Events stop first, so none can touch the caches while they are taken down. The glyphs then
    // go before the font set, and the module reference last.
    Unsubscribe();
    EmptyCaches();
    if (m_fontSet) GrfxEngineModule::Instance().ReleaseFontSet(m_fontSet->Key());
    GrfxEngineModule::Instance().Release();
}

int32_t FontManager::OnEvent(uint32_t id, CEventPayload*) {
    if (id != kCacheEvent) return 0;
    // Set before the lock is tried, so that when another thread holds it the request survives for
    // the next outermost Use.
    m_emptyPending.store(true, std::memory_order_release);
    // Inside one of this manager's own operations (an event sent while drawing) the mark is enough.
    if (t_activeManager == this) return 0;
    if (m_useLock.TryLock()) {
        // Checked again under the lock, since another thread's Use may have done the emptying in
        // between.
        if (m_emptyPending.exchange(false, std::memory_order_acq_rel)) EmptyCaches();
        m_useLock.Unlock();
    }
    return 0;
}

// The caller must hold the use lock, except in the destructor.
void FontManager::EmptyCaches() {
    // Rendered and angled glyphs are copies; the outlines go last.
    m_renderedGlyphs.Empty();
    m_angledGlyphs.Empty();
    m_loadedGlyphs.Empty();
}

uint32_t FontManager::GlyphIndex(FT_Face face, char32_t character) {
    return face->charmap ? FT_Get_Char_Index(face, character) : 0;
}

// The distance is in 64ths of a pixel. Index 0 stands for the start of the text or a glyph the
// face lacks, and gets no kerning. The caller must hold the face lock: the size is set on the face
// and then used by the kerning call.
int32_t FontManager::Kerning(FT_Face face, uint32_t previous, uint32_t current) {
    if (previous == 0 || current == 0) return 0;
    FT_Vector kerning = {0, 0};
    if (m_fontSet->SetFaceSize(face, m_size) != 0) return 0;
    if (FT_Get_Kerning(face, previous, current, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    return int32_t(kerning.x);
}

// The advance is in 16.16 fixed point, from the same cached bitmap DrawText uses; 0 when there is
// none, as DrawText then skips the character.
int32_t FontManager::GlyphAdvance(char32_t character) {
    Use use(this);
    const FT_BitmapGlyph glyph = BitmapOf(m_renderedGlyphs.Lookup(KeyOf(character, m_size, m_bold)));
    return glyph ? int32_t(glyph->root.advance.x) : 0;
}

int32_t FontManager::MeasureWidth(const char16_t* text, int32_t length) {
    FT_Face face = m_fontSet ? m_fontSet->FaceFor(m_bold != 0) : nullptr;
    if (face == nullptr) return 0;
    const bool kerning = FT_HAS_KERNING(face);
    int64_t sum = 0;
    uint32_t previous = 0;
    for (int32_t at = 0; at < length;) {
        const char32_t character = NextCharacter(text, length, &at);
        // The previous index stays as it was, so kerning pairs the glyphs on either side of a
        // skipped character.
        if (character == 0) continue;
        if (kerning) {
            CLockGuard hold(m_fontSet->FaceLock());
            const uint32_t index = GlyphIndex(face, character);
            // Times 1024 turns 64ths into 16.16 fixed point. A kerning of -64 adds -65536, one
            // pixel less; with two advances of 655360 the sum is 1245184, and the final shift
            // gives 19 pixels.
            sum += int64_t(Kerning(face, previous, index)) * 1024;
            previous = index;
        }
        sum += GlyphAdvance(character);
    }
    return int32_t(sum >> 16);
}

void FontManager::MeasureText(const char16_t* text, int32_t length, TextSize* out) {
    out->width = out->height = 0;
    if (text == nullptr) return;
    Use use(this);
    if (length < 0) length = TextLength(text);
    out->width = MeasureWidth(text, length);
    // The height is the font size even for empty text; only null text measures 0 by 0.
    out->height = m_size;
}

void FontManager::MeasureNarrowText(const char* text, int32_t length, TextSize* out) {
    out->width = out->height = 0;
    if (text == nullptr) return;
    CWideString wide;
    wide.AssignNarrow(text, length);
    // A null buffer is replaced by an empty string, because MeasureText would take null as no text
    // and answer height 0.
    MeasureText(wide.GetBuffer() ? wide.GetBuffer() : u"", int32_t(wide.GetLength()), out);
}

// May answer the manager's own prepared text in place of the caller's, with *length changed to
// match, so the two must be used together. A leading Arabic character asks for reordering even
// when the manager is not set right to left.
const char16_t* FontManager::PrepareText(const char16_t* text, int32_t* length, bool reorder) {
    if (text == nullptr) return text;
    if (*length < 0) *length = TextLength(text);
    if (!reorder || !(RightToLeft() || (*length > 0 && IsArabic(text[0])))) return text;
    PrepareRightToLeft(text, *length);
    *length = PreparedLength();
    return PreparedText();
}

// Moves the point from the anchor to the top left corner of the text. Without a top or bottom flag
// it centres, rounding the half up: size 15 moves y up by 8. The width is measured only when the
// text is not left-aligned.
void FontManager::AlignPoint(RectPoint* point, const char16_t* text, int32_t length) {
    if (!(m_alignment & kAlignTop)) point->y -= (m_alignment & kAlignBottom) ? m_size : (m_size + 1) >> 1;
    if (!(m_alignment & kAlignLeft)) {
        TextSize size;
        MeasureText(text, length, &size);
        point->x -= (m_alignment & kAlignRight) ? size.width : (size.width + 1) >> 1;
    }
}

void FontManager::DrawText(const RectPoint* anchor, RectPoint* start, const char16_t* text, int32_t length,
                           bool reorder) {
    if (text == nullptr) return;
    Use use(this);
    text = PrepareText(text, &length, reorder);
    RectPoint pen = *anchor;
    AlignPoint(&pen, text, length);
    // Reported before the face and target are checked, so a caller gets the position even when
    // nothing can be drawn.
    if (start) *start = pen;
    FT_Face face = m_fontSet ? m_fontSet->FaceFor(m_bold != 0) : nullptr;
    if (face == nullptr || m_target == nullptr) return;
    const bool kerning = FT_HAS_KERNING(face);
    uint32_t previous = 0;
    for (int32_t at = 0; at < length;) {
        const char32_t character = NextCharacter(text, length, &at);
        if (character == 0) continue;
        if (kerning) {
            CLockGuard hold(m_fontSet->FaceLock());
            const uint32_t index = GlyphIndex(face, character);
            pen.x += Kerning(face, previous, index) >> 6;
            previous = index;
        }
        const CacheEntry* entry = m_renderedGlyphs.Lookup(KeyOf(character, m_size, m_bold));
        const FT_BitmapGlyph glyph = BitmapOf(entry);
        if (glyph == nullptr) continue;
        // The pen is at the top of the line, while FreeType gives the bitmap's top as a height
        // above the baseline. With size 20, Descender() -4 and top 14, the baseline is 16 below
        // the pen and the bitmap starts 2 below it.
        DrawGlyphBitmap(&glyph->bitmap, pen.x + glyph->left, pen.y + m_size + entry->Descender() - glyph->top);
        pen.x += int32_t(glyph->root.advance.x >> 16);
        pen.y += int32_t(glyph->root.advance.y >> 16);
    }
}

void FontManager::DrawTextAlongLine(const RectPoint* p1, const RectPoint* p2, const char16_t* text,
                                    int32_t length, bool readable) {
    if (text == nullptr || (p1->x == p2->x && p1->y == p2->y)) return;
    Use use(this);
    text = PrepareText(text, &length, true);
    RectPoint a = *p1, b = *p2;
    // Swapping the ends makes the text run from left to right.
    if (readable && a.x >= b.x) std::swap(a, b);
    const int32_t mx = int32_t((int64_t(a.x) + b.x) / 2), my = int32_t((int64_t(a.y) + b.y) / 2);
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    int32_t c = 0, s = 0;
    if (!RotationOf(dx, dy, &c, &s)) return;
    TextSize size;
    MeasureText(text, length, &size);
    const int32_t w = size.width, h = size.height;
    int32_t t, bottom, l, r;
    // The box t, bottom, l, r is laid out unturned around the line's middle. Top alignment hangs
    // it below that point; centred with height 15 it spans -8 to 7.
    if (m_alignment & kAlignTop) {
        t = 0, bottom = h;
    } else if (m_alignment & kAlignBottom) {
        t = -h, bottom = 0;
    } else {
        t = -((h + 1) >> 1), bottom = h - ((h + 1) >> 1);
    }
    if (m_alignment & kAlignLeft) {
        l = 0, r = w;
    } else if (m_alignment & kAlignRight) {
        l = -w, r = 0;
    } else {
        l = -((w + 1) >> 1), r = w - ((w + 1) >> 1);
    }
    // The top left corner (u, v) is turned about the box's own centre, with c and s in 16.16 fixed
    // point. For a centred box of 100 by 20, (u, v) is (-50, -10): a level line starts at mx - 50,
    // my - 10, and one pointing straight down the screen at mx + 10, my - 50.
    const int32_t cx = (l + r) / 2, cy = (t + bottom) / 2, u = l - cx, v = t - cy;
    const int32_t px = mx + int32_t((int64_t(c) * u - int64_t(s) * v) >> 16) + cx;
    const int32_t py = my + int32_t((int64_t(s) * u + int64_t(c) * v) >> 16) + cy;
    FT_Face face = m_fontSet ? m_fontSet->FaceFor(m_bold != 0) : nullptr;
    if (face == nullptr || m_target == nullptr) return;
    GlyphKey key = KeyOf(0, m_size, m_bold);
    key.dirX = dx;
    key.dirY = dy;
    for (int32_t at = 0; at < length;) {
        key.character = NextCharacter(text, length, &at);
        if (key.character == 0) continue;
        const CacheEntry* entry = m_angledGlyphs.Lookup(key);
        const FT_BitmapGlyph glyph = BitmapOf(entry);
        if (glyph == nullptr) continue;
        // The distance from the top of the text to the baseline, turned with the line below: a
        // drop of 16 on a line straight down the screen becomes 16 pixels to the left.
        const int64_t drop = int64_t(m_size) + entry->Descender();
        DrawGlyphBitmap(&glyph->bitmap, px + glyph->left - int32_t((drop * s) >> 16),
                        py + int32_t((drop * c) >> 16) - glyph->top);
        // The start px, py never moves; progress along the line goes into the key, so the bitmap's
        // left and top have to include it. The shift turns 16.16 into 64ths, which keeps part
        // pixels from glyph to glyph: 655360 becomes 640, ten pixels.
        key.offsetX += int32_t(glyph->root.advance.x >> 10);
        key.offsetY += int32_t(glyph->root.advance.y >> 10);
    }
}

void FontManager::DrawGlyphBitmap(const FT_Bitmap* bitmap, int32_t x, int32_t y) {
    if (m_target == nullptr || bitmap == nullptr || bitmap->buffer == nullptr || bitmap->width == 0 ||
        bitmap->rows == 0)
        return;
    const bool mono = bitmap->pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int32_t pitch = bitmap->pitch;
    // Mono rows pack eight pixels to a byte, so a width of 9 needs 2 bytes. A pitch shorter than
    // that would make the loops read past the row.
    const uint32_t rowBytes = mono ? (bitmap->width + 7) / 8 : bitmap->width;
    if (uint32_t(pitch < 0 ? -pitch : pitch) < rowBytes) return;
    RectPoint at = {x, y};
    Rect source = {0, 0, int32_t(bitmap->width), int32_t(bitmap->rows)};
    // Trims the position and the source rectangle together: afterwards at is the target pixel of
    // source.left, source.top. A negative answer ends the drawing before the surface's colour is
    // changed.
    if (m_target->ClipBlt(&at, &source) < 0) return;
    m_target->SetColor(m_colour);
    // A negative pitch means the buffer holds the bottom row first.
    const uint8_t* top = pitch < 0 ? bitmap->buffer + size_t(bitmap->rows - 1) * size_t(-pitch) : bitmap->buffer;
    for (int32_t row = source.top; row < source.bottom; ++row) {
        // With a negative pitch this steps backwards through the buffer: 3 rows at pitch -4 start
        // at bytes 8, 4 and 0.
        const uint8_t* line = top + int64_t(row) * pitch;
        const int32_t py = at.y + row - source.top;
        for (int32_t column = source.left; column < source.right; ++column) {
            // The leftmost mono pixel is the highest bit, so column 10 is bit 5 of byte 1. Scaling
            // to 0 or 255 lets both formats share the code below.
            const int32_t coverage = mono ? ((line[column >> 3] >> (7 - (column & 7))) & 1) * 255 : line[column];
            if (coverage == 0) continue;
            const int32_t px = at.x + column - source.left;
            // Full coverage is written directly; only partly covered edges are blended with what
            // is already on the surface.
            if (coverage == 255)
                m_target->PutPixel(px, py);
            else
                m_target->BlendCurrentPixel(px, py, coverage);
        }
    }
}
