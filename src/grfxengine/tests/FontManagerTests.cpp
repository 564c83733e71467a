// The font manager over the DejaVu fonts: measuring, kerning, drawing at a point and along a line,
// skipped characters, the font search, the glyph caches' purge and event 37.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/tests/FontTestRig.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/ReproInput.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

using fonttest::FontDevice;
using fonttest::RecordingMessageBox;
using testsupport::MemoryBitmap565;

// On the 16-bit surface this becomes 0xFFFF, the value that the ink counts below treat as
// untouched paper.
constexpr uint32_t kWhite = 0xFFFFFF;

std::vector<uint16_t> Pixels(MemoryBitmap565& s) { return s.Buffer(); }

MemoryBitmap565 WhiteSurface(int32_t w, int32_t h) {
    MemoryBitmap565 s(w, h);
    Rect all = {0, 0, w, h};
    s.FillRectColor(&all, kWhite, 0, nullptr);
    return s;
}

// Counts each pixel that is not pure white, so faint edge pixels of smoothed text count as much as
// solid ones.
int InkCount(MemoryBitmap565& s) {
    int n = 0;
    for (uint16_t p : s.Buffer()) n += p != 0xFFFF;
    return n;
}

// The fonts are linked in the constructor, so they are in place before a test body builds its
// FontManager. Managers are locals of the test bodies and are therefore destroyed before the
// device and the message box.
class FontManagerTest : public ::testing::Test {
protected:
    FontManagerTest() { m_device.LinkStandardFonts(); }
    RecordingMessageBox m_box;
    FontDevice m_device;
};

TEST_F(FontManagerTest, NullTextMeasuresNothingAndNegativeLengthRunsToTheTerminator) {
    MemoryBitmap565 surface = WhiteSurface(100, 40);
    FontManager fonts(&surface);
    fonts.SetSize(16);
    // Starting from 5 shows that the call writes zeros itself and does not just return early with
    // the caller's values left in place.
    TextSize size{5, 5};
    fonts.MeasureText(nullptr, 3, &size);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    fonts.MeasureNarrowText(nullptr, -1, &size);
    EXPECT_EQ(size.width, 0);

    TextSize whole, counted, narrow;
    fonts.MeasureText(u"Hello", -1, &whole);
    // A count of 5 stops after "Hello", so the width must equal that of the terminated string.
    fonts.MeasureText(u"Hello world", 5, &counted);
    fonts.MeasureNarrowText("Hello", -1, &narrow);
    EXPECT_GT(whole.width, 20);
    EXPECT_EQ(whole.height, 16) << "the height is the size";
    EXPECT_EQ(counted.width, whole.width);
    EXPECT_EQ(narrow.width, whole.width);

    const RectPoint at = {10, 10};
    fonts.DrawText(&at, nullptr, nullptr, -1, false);
    EXPECT_EQ(InkCount(surface), 0);
    EXPECT_TRUE(m_box.shown.empty()) << (m_box.shown.empty() ? "" : m_box.shown[0].text);
}

TEST_F(FontManagerTest, KerningOfAVNarrowsTheMeasureIn1616AndMovesThePenAPixel) {
    MemoryBitmap565 surface = WhiteSurface(80, 30);
    FontManager fonts(&surface);
    fonts.SetSize(16);
    fonts.SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
    FT_Face face = fonts.Fonts()->RegularFace();
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    FT_Vector kerning;
    {
        // The size is state of the face itself, so setting it and reading the kerning that depends
        // on it happen under one hold of the face lock. Another user of the face could otherwise
        // change the size in between.
        CLockGuard hold(fonts.Fonts()->FaceLock());
        ASSERT_EQ(fonts.Fonts()->SetFaceSize(face, 16), 0);
        ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'),
                                 FT_KERNING_DEFAULT, &kerning),
                  0);
    }
    // Kerning comes in 26.6 units, where 64 is one pixel, so V moves one pixel towards A.
    EXPECT_EQ(kerning.x, -64);

    const int32_t a = fonts.GlyphAdvance('A'), v = fonts.GlyphAdvance('V');
    TextSize size;
    fonts.MeasureText(u"AV", -1, &size);
    // Advances are 16.16, so the 26.6 kerning is multiplied by 1024: -64 becomes -65536, one whole
    // pixel. The sum is cut to whole pixels only at the end, which keeps the fractions of both
    // advances.
    EXPECT_EQ(size.width, (a + v - 64 * 1024) >> 16);

    const RectPoint origin = {2, 2};
    fonts.DrawText(&origin, nullptr, u"AV", -1, false);
    // The same two glyphs drawn one by one, V one pixel left of A's whole-pixel advance.
    MemoryBitmap565 apart = WhiteSurface(80, 30);
    // Changing the target keeps the size and alignment set above, so the two pictures differ only
    // in how the letters were placed.
    fonts.SetTarget(&apart);
    fonts.DrawText(&origin, nullptr, u"A", -1, false);
    // The pen starts at 2, moves by the whole pixels of A's advance and goes back one pixel for
    // the kerning. With an advance of 10.9 pixels V would start at 2 + 10 - 1 = 11.
    const RectPoint vAt = {2 + (a >> 16) - 1, 2};
    fonts.DrawText(&vAt, nullptr, u"V", -1, false);
    EXPECT_EQ(Pixels(surface), Pixels(apart));

    GlyphKey key;
    key.character = 'A';
    key.size = 16;
    EXPECT_EQ(fonts.LoadedGlyphs().Lookup(key)->Descender(), -4);
}

TEST_F(FontManagerTest, SkippedCharactersNeitherDrawNorMoveThePen) {
    // Measuring needs no surface, so the tests that only compare sizes pass null as the target.
    FontManager fonts(nullptr);
    fonts.SetSize(16);
    TextSize plain;
    fonts.MeasureText(u"AB", -1, &plain);
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"control character", u"A\u0001B"},
        {"C1 control", u"A\u0085B"},
        {"unpaired high surrogate", std::u16string(u"A") + char16_t(0xD800) + u"B"},
        {"unpaired low surrogate", std::u16string(u"A") + char16_t(0xDC00) + u"B"},
        {"character without a glyph", u"A\U000F0000B"},
        {"private use without a glyph", u"A\uE0FFB"},
    };
    for (const auto& c : cases) {
        TextSize size;
        // The length is passed as a count of UTF-16 units, so U+F0000, which is a surrogate pair,
        // counts as two. Widths equal to that of "AB" mean that no replacement glyph is measured
        // in place of the skipped character.
        fonts.MeasureText(c.text.c_str(), int32_t(c.text.size()), &size);
        EXPECT_EQ(size.width, plain.width) << c.name;
    }
}

TEST_F(FontManagerTest, BoldDrawsWiderWithTheBoldFace) {
    FontManager fonts(nullptr);
    fonts.SetSize(20);
    TextSize regular, bold;
    fonts.MeasureText(u"Wide road", -1, &regular);
    fonts.SetBold(true);
    fonts.MeasureText(u"Wide road", -1, &bold);
    // A bold face of its own must be present here, since bold text drawn with the regular face
    // would have the same width.
    EXPECT_NE(fonts.Fonts()->BoldFace(), nullptr);
    EXPECT_GT(bold.width, regular.width);
}

TEST_F(FontManagerTest, AlignmentMovesTheAnchorToTheTopLeftStart) {
    FontManager fonts(nullptr);
    fonts.SetSize(16);
    TextSize size;
    fonts.MeasureText(u"Exit", -1, &size);
    const struct {
        uint32_t flags;
        // Offsets from the anchor to the top left corner of the text. With no flags the text is
        // centred: x goes back by half the width rounded up, so a width of 25 gives -13, and y
        // goes back by half the size, 8 of 16.
        int32_t dx, dy;
    } cases[] = {
        {FontManager::kAlignLeft | FontManager::kAlignTop, 0, 0},
        {FontManager::kAlignRight | FontManager::kAlignBottom, -size.width, -16},
        {0, -((size.width + 1) >> 1), -8},
    };
    for (const auto& c : cases) {
        fonts.SetAlignment(c.flags);
        // AlignPoint changes the point in place, so each case starts again from a fresh anchor.
        RectPoint p = {100, 100};
        fonts.AlignPoint(&p, u"Exit", -1);
        EXPECT_EQ(p.x, 100 + c.dx) << c.flags;
        EXPECT_EQ(p.y, 100 + c.dy) << c.flags;
    }
}

TEST_F(FontManagerTest, EventThirtySevenEmptiesTheCachesAndTheNextDrawReloads) {
    MemoryBitmap565 first = WhiteSurface(120, 60), again = WhiteSurface(120, 60);
    FontManager fonts(&first);
    fonts.SetSize(16);
    // The second segment slopes, so its label goes through the cache of angled glyphs, while the
    // point label fills the cache of rendered ones.
    const RectPoint at = {60, 20}, p1 = {10, 50}, p2 = {110, 40};
    fonts.DrawText(&at, nullptr, u"Main St", -1, false);
    fonts.DrawTextAlongLine(&p1, &p2, u"Ring", -1, true);
    EXPECT_GT(fonts.LoadedGlyphs().EntryCount(), 0);
    EXPECT_GT(fonts.RenderedGlyphs().EntryCount(), 0);
    EXPECT_GT(fonts.AngledGlyphs().EntryCount(), 0);

    // The counts are read straight after this call, so the caches must already be empty when Send
    // returns.
    GetEventBus()->Send(FontManager::kCacheEvent, nullptr);
    for (GlyphCache* cache : {&fonts.LoadedGlyphs(), &fonts.RenderedGlyphs(), &fonts.AngledGlyphs()}) {
        EXPECT_EQ(cache->EntryCount(), 0) << cache->Name();
        EXPECT_EQ(cache->LoadedCount(), 0) << cache->Name();
        EXPECT_EQ(cache->LookupsSincePurge(), 0) << cache->Name();
    }
    // The same manager now draws with empty caches onto a second blank surface. Equal pixels show
    // that reloaded glyphs are no different from those loaded the first time.
    fonts.SetTarget(&again);
    fonts.DrawText(&at, nullptr, u"Main St", -1, false);
    fonts.DrawTextAlongLine(&p1, &p2, u"Ring", -1, true);
    EXPECT_GT(fonts.RenderedGlyphs().LoadedCount(), 0);
    EXPECT_EQ(Pixels(first), Pixels(again));
}

TEST_F(FontManagerTest, AlongALine) {
    int32_t c = 0, s = 0;
    // The results are the cosine and sine of the direction in 16.16, where 65536 is 1. The length
    // drops out: (40, 0) gives 1 and 0, and (0, -7) gives 0 and -1. A segment without length has
    // no direction, so the function returns false.
    ASSERT_TRUE(RotationOf(40, 0, &c, &s));
    EXPECT_EQ(c, 65536);
    EXPECT_EQ(s, 0);
    ASSERT_TRUE(RotationOf(0, -7, &c, &s));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, -65536);
    EXPECT_FALSE(RotationOf(0, 0, &c, &s));

    MemoryBitmap565 surface = WhiteSurface(120, 120);
    FontManager fonts(&surface);
    fonts.SetSize(16);
    // A label on a segment of no length is left out, as is a null text, so the surface must still
    // be blank after both calls.
    const RectPoint same = {60, 60};
    fonts.DrawTextAlongLine(&same, &same, u"None", -1, true);
    fonts.DrawTextAlongLine(&same, &same, nullptr, -1, true);
    EXPECT_EQ(InkCount(surface), 0);

    // Readable: the segment given right to left draws what the left-to-right one draws.
    const RectPoint left = {10, 90}, right = {110, 30};
    fonts.DrawTextAlongLine(&right, &left, u"Bridge", -1, true);
    MemoryBitmap565 forward = WhiteSurface(120, 120);
    fonts.SetTarget(&forward);
    fonts.DrawTextAlongLine(&left, &right, u"Bridge", -1, true);
    // This guards the comparison that follows, since two blank surfaces would be equal as well.
    EXPECT_GT(InkCount(surface), 50);
    EXPECT_EQ(Pixels(surface), Pixels(forward));
    // Without the flag the text runs the other way.
    MemoryBitmap565 upside = WhiteSurface(120, 120);
    fonts.SetTarget(&upside);
    fonts.DrawTextAlongLine(&right, &left, u"Bridge", -1, false);
    EXPECT_NE(Pixels(upside), Pixels(forward));

    // A horizontal segment centres the label on its midpoint, as the centred DrawText does.
    MemoryBitmap565 flat = WhiteSurface(120, 40), plain = WhiteSurface(120, 40);
    const RectPoint a = {20, 20}, b = {100, 20}, mid = {60, 20};
    fonts.SetTarget(&flat);
    fonts.DrawTextAlongLine(&a, &b, u"Quay", -1, true);
    fonts.SetTarget(&plain);
    fonts.DrawText(&mid, nullptr, u"Quay", -1, false);
    // The two ways of drawing are held to a similar amount of ink, not to equal pixels. A
    // difference of a tenth is allowed, for instance 20 pixels when the plain label has 200.
    EXPECT_NEAR(InkCount(flat), InkCount(plain), InkCount(plain) / 10);
}

// Coverage bitmaps of every layout FreeType can hand over: grey rows wider than the bitmap, a
// bottom-up grey bitmap and a 1-bit strike.
TEST_F(FontManagerTest, GlyphBitmapsAreReadByTheirPitch) {
    FontManager fonts(nullptr);
    fonts.SetColor(0x000000);
    // A 3 x 2 pattern: row 0 full, empty, full; row 1 empty, full, empty.
    unsigned char grey[] = {255, 0, 255, 7, 7, 0, 255, 0, 7, 7};
    // With a negative pitch the rows lie in memory from the bottom up, so the first four bytes are
    // row 1 and row 0 starts at offset 4. The 9 at the end of each row is padding that must not be
    // drawn.
    unsigned char greyUp[] = {0, 255, 0, 9, 255, 0, 255, 9};
    // One bit stands for one pixel, highest bit first: 0xA0 is 1010 0000, which sets columns 0 and
    // 2, and 0x40 sets column 1. The bytes 0xEE pad each row to the pitch of 2 and would add ink
    // if they were read as pixels.
    unsigned char mono[] = {0xA0, 0xEE, 0x40, 0xEE};
    const struct {
        const char* name;
        unsigned char* buffer;
        int pitch;
        unsigned char mode;
    } cases[] = {
        {"grey with padded rows", grey, 5, FT_PIXEL_MODE_GRAY},
        {"grey bottom-up", greyUp, -4, FT_PIXEL_MODE_GRAY},
        {"mono", mono, 2, FT_PIXEL_MODE_MONO},
    };
    for (const auto& c : cases) {
        MemoryBitmap565 surface = WhiteSurface(6, 4);
        fonts.SetTarget(&surface);
        FT_Bitmap bitmap = {};
        bitmap.rows = 2;
        bitmap.width = 3;
        bitmap.pitch = c.pitch;
        bitmap.buffer = c.buffer;
        bitmap.pixel_mode = c.mode;
        // Placing the bitmap at (1, 1) leaves a white margin around it. The pattern is read back
        // from the inner 3 x 2 pixels, while the ink count covers the whole surface and so catches
        // padding drawn outside them.
        fonts.DrawGlyphBitmap(&bitmap, 1, 1);
        std::string drawn;
        for (int32_t y = 1; y < 3; ++y)
            for (int32_t x = 1; x < 4; ++x) {
                uint32_t colour = 0;
                surface.GetPixel(x, y, &colour);
                drawn += colour == 0 ? '#' : '.';
            }
        EXPECT_EQ(drawn, "#.#.#.") << c.name;
        EXPECT_EQ(InkCount(surface), 3) << c.name;
    }
    // Clipped at the surface's edge: only what lies inside is drawn.
    MemoryBitmap565 small = WhiteSurface(2, 2);
    fonts.SetTarget(&small);
    FT_Bitmap bitmap = {};
    bitmap.rows = 2;
    bitmap.width = 3;
    bitmap.pitch = 5;
    bitmap.buffer = grey;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    // At x = -1 column 0 falls outside and columns 1 and 2 land on x = 0 and 1. Row 0 then shows
    // empty and full, so (0, 0) stays white and (1, 0) is black. Row 1 shows full and empty, so
    // (0, 1) is black.
    fonts.DrawGlyphBitmap(&bitmap, -1, 0);
    uint32_t colour = 0;
    small.GetPixel(0, 0, &colour);
    EXPECT_NE(colour, 0u);
    small.GetPixel(0, 1, &colour);
    EXPECT_EQ(colour, 0u);
    small.GetPixel(1, 0, &colour);
    EXPECT_EQ(colour, 0u);
}

// A damaged style sheet's negative size reached the font engine as an enormous one: Arabic text took
// most of a minute and gigabytes a draw, Latin text vanished. Sizes are clamped; 0 or less is no text.
TEST_F(FontManagerTest, SizesAreClampedAndZeroOrLessDrawsAndMeasuresNothing) {
    struct Case {
        int32_t size;
        std::u16string text;
    };
    std::vector<Case> cases = {{-4, u"\u0634\u0627\u0631\u0639"}, {-128, u"Harbour Road"}, {0, u"Harbour Road"}};
    // The fuzz input that showed it (text_layout_fuzz: byte 0 less 36 is the size, text from byte 8).
    const std::vector<uint8_t> input = testsupport::ReadReproHex(TROVELA_REPRO_DIR, "text_layout_negative_size_arabic.hex");
    // Ten bytes are the least that hold the size in byte 0 and one UTF-16 unit at bytes 8 and 9.
    // With less input this case is left out and the three above still run.
    if (input.size() >= 10) {
        std::u16string text;
        // Units are stored low byte first, so 0x34 0x06 becomes U+0634. A single byte left over at
        // the end is ignored.
        for (size_t at = 8; at + 1 < input.size(); at += 2) text.push_back(char16_t(input[at] | (input[at + 1] << 8)));
        // A first byte of 32 gives size -4. The expectations below hold for this case only if the
        // byte is 36 or less.
        cases.push_back({int32_t(input[0]) - 36, text});
    }
    MemoryBitmap565 surface = WhiteSurface(200, 60);
    FontManager fonts(&surface);
    for (const Case& c : cases) {
        fonts.SetSize(c.size);
        EXPECT_EQ(fonts.Size(), 0) << c.size;
        const RectPoint at = {100, 30}, p1 = {10, 50}, p2 = {190, 10};
        fonts.DrawText(&at, nullptr, c.text.c_str(), -1, true);
        fonts.DrawTextAlongLine(&p1, &p2, c.text.c_str(), -1, true);
        // Non-zero starting values show that the measuring call writes the zeros even when there
        // is no usable size.
        TextSize measured{1, 1};
        fonts.MeasureText(c.text.c_str(), -1, &measured);
        EXPECT_EQ(measured.width, 0) << c.size;
        EXPECT_EQ(measured.height, 0) << c.size;
        // All cases draw on the same surface, so ink from any earlier case would also show here.
        EXPECT_EQ(InkCount(surface), 0) << c.size;
    }
    fonts.SetSize(100000);
    EXPECT_EQ(fonts.Size(), FontManager::kMaxSize);
    fonts.SetSize(12);
    EXPECT_EQ(fonts.Size(), 12);
    const RectPoint at = {100, 30};
    // The surface is still blank after the cases above, so the ink counted next can only come from
    // this text.
    fonts.DrawText(&at, nullptr, u"\u0634\u0627\u0631\u0639", -1, true);
    EXPECT_GT(InkCount(surface), 0) << "Arabic text at a sound size draws";
}

// Samples of every size from 10 to 30, regular and bold, and a label along lines at five angles.
TEST_F(FontManagerTest, GalleryOfText) {
    MemoryBitmap565 surface = WhiteSurface(600, 720);
    FontManager fonts(&surface);
    fonts.SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
    // Ink in a band of the surface, counted before the next line draws.
    const auto inkIn = [&surface](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        // Each call copies the pixels and counts within a band that is first limited to the 600 x
        // 720 surface, so callers may pass edges that lie outside it. Pixel (x, y) is at index y *
        // 600 + x.
        const std::vector<uint16_t> pixels = surface.Buffer();
        int n = 0;
        for (int32_t yy = std::max(top, 0); yy < std::min(bottom, 720); ++yy)
            for (int32_t xx = std::max(left, 0); xx < std::min(right, 600); ++xx)
                n += pixels[size_t(yy) * 600 + size_t(xx)] != 0xFFFF;
        return n;
    };
    int32_t y = 4;
    // Eleven sizes in two weights take size + 2 rows each. That adds up to 484 rows, so y runs
    // from 4 to 488 and the lines stay clear of the angled labels around row 650.
    for (int32_t size = 10; size <= 30; size += 2) {
        int regular = 0;
        for (bool bold : {false, true}) {
            fonts.SetSize(size);
            fonts.SetBold(bold);
            fonts.SetColor(bold ? 0x0000A0 : 0x202020);
            const RectPoint at = {4, y};
            // The size is written as two digits, tens then units, so 24 becomes "24". This works
            // for the sizes used here because they all have two digits.
            const std::u16string line = u"Size " + std::u16string(1, char16_t('0' + size / 10)) +
                                        char16_t('0' + size % 10) + u": Rue des Fleurs, Straße 42";
            fonts.DrawText(&at, nullptr, line.c_str(), -1, false);
            TextSize measured;
            fonts.MeasureText(line.c_str(), -1, &measured);
            // The line lies in its band and within its measured width.
            const int ink = inkIn(0, y, 600, y + size + 2);
            EXPECT_GT(ink, size * 10) << size << (bold ? " bold" : "");
            // Nothing may be drawn to the right of the measured width. The text starts at x = 4,
            // and two more pixels are allowed for smoothed edges.
            EXPECT_EQ(inkIn(4 + measured.width + 2, y, 600, y + size + 2), 0) << size << (bold ? " bold" : "");
            if (bold) EXPECT_GT(ink, regular) << size << ": bold strokes are heavier";
            // The regular weight comes first in the inner loop, so its count is at hand when the
            // bold line of the same size is checked.
            regular = ink;
            y += size + 2;
        }
    }
    // This has to run before the angled labels are drawn, and it looks only at the rows from the
    // last line down to 600.
    EXPECT_EQ(inkIn(0, y, 600, 600), 0) << "nothing below the last line";
    fonts.SetSize(16);
    fonts.SetBold(false);
    fonts.SetAlignment(0);
    fonts.SetColor(0x804000);
    const struct {
        // Each vector is about 100 pixels long, and y is negative for upward directions because
        // surface rows count downwards.
        int32_t dx, dy; // 0, 30, 90, 135, 180 degrees, y up
    } directions[] = {{100, 0}, {87, -50}, {0, -100}, {-71, -71}, {-100, 0}};
    int32_t cx = 60;
    for (const auto& d : directions) {
        // Both ends lie half a vector from (cx, 650). For (87, -50) integer division gives 43 and
        // -25, so the segment runs from (cx - 43, 675) to (cx + 43, 625).
        const RectPoint p1 = {cx - d.dx / 2, 650 - d.dy / 2}, p2 = {cx + d.dx / 2, 650 + d.dy / 2};
        // A green square of 3 x 3 pixels marks where the segment starts, which shows the reading
        // direction in the picture. It adds at most 9 pixels to the ink checked below, far fewer
        // than the 100 required.
        Rect mark = {p1.x - 1, p1.y - 1, p1.x + 2, p1.y + 2};
        surface.FillRectColor(&mark, 0x00C000, 0, nullptr);
        // Without the readable flag the text follows the segment, so the labels at 135 and 180
        // degrees come out upside down.
        fonts.DrawTextAlongLine(&p1, &p2, u"Via Roma", -1, false);
        // The bands are 100 pixels wide and the centres 110 apart, as in 10-110 and 120-220, so a
        // neighbouring label is not counted.
        EXPECT_GT(inkIn(cx - 50, 600, cx + 50, 700), 100) << "the label centred on its line at " << cx;
        cx += 110;
    }
    EXPECT_TRUE(testsupport::WriteGalleryPng("text.png", surface));
}

// The font search, each case on a device of its own.
struct SearchCase {
    // Also becomes part of the test's name, so names must still differ once punctuation and spaces
    // are replaced.
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // skin name -> DejaVu file
    std::string fontList;                                  // "" for none
    const char* regularFamily;
    const char* boldFamily; // null: no bold face
};

class FontSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FontSearchTest, FindsTheFaces) {
    const SearchCase& c = GetParam();
    RecordingMessageBox box;
    FontDevice device;
    // The whole device is set up before the FontManager is built, because its construction already
    // looks for the fonts and loads them.
    for (const auto& [name, file] : c.links) device.Link(name, file);
    // Two fonts elsewhere on the device for the list to name.
    device.LinkAt("fonts/DejaVuSansMono.ttf", "DejaVuSansMono.ttf");
    device.LinkAt("fonts/DejaVuSerif-Bold.ttf", "DejaVuSerif-Bold.ttf");
    // Putting a file below it makes "fonts.ttf" a directory, so one case can list a path that ends
    // in .ttf and exists but is no font file.
    device.Put("fonts.ttf/x", "");
    std::string list = c.fontList;
    // Each "$D" becomes "/fonts/", so "$DDejaVuSansMono.ttf" turns into
    // "/fonts/DejaVuSansMono.ttf". The loop ends because the inserted text holds no "$D" itself.
    for (size_t at; (at = list.find("$D")) != std::string::npos;) list.replace(at, 2, "/fonts/");
    // An empty list means that no list file exists at all, not that there is an empty one.
    if (!list.empty()) device.Put("skin/fontpath.txt", list);
    FontManager fonts(nullptr);
    FontSet* set = fonts.Fonts();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->RegularFace(), nullptr);
    EXPECT_STREQ(set->RegularFace()->family_name, c.regularFamily);
    if (c.boldFamily) {
        ASSERT_NE(set->BoldFace(), nullptr);
        EXPECT_STREQ(set->BoldFace()->family_name, c.boldFamily);
        EXPECT_STREQ(set->BoldFace()->style_name, "Bold");
    } else {
        EXPECT_EQ(set->BoldFace(), nullptr);
    }
    // A list that cannot be used is passed over silently: the standard fonts take its place and no
    // message appears.
    EXPECT_TRUE(box.shown.empty());
}

const std::pair<std::string, std::string> kRegular{"trovela.cia", "DejaVuSans.ttf"};
const std::pair<std::string, std::string> kBold{"trovela bold.cia", "DejaVuSans-Bold.ttf"};
// An existing file, named with enough repeated separators to pass 259 characters.
const std::string kLongLine = "/fonts" + std::string(260, '/') + "DejaVuSansMono.ttf";

// A list replaces the standard fonts only as a pair, first line regular and second line bold, and
// both line endings are accepted. If one line is missing or unusable, the good one is not used
// either. The Chinese font takes the regular place even when the standard fonts are there, and
// then there is no bold face.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontSearchTest,
    ::testing::Values(
        SearchCase{"standard", {kRegular, kBold}, "", "DejaVu Sans", "DejaVu Sans"},
        SearchCase{"chinese", {kRegular, kBold, {"trovela Chinese.cia", "DejaVuSerif.ttf"}}, "", "DejaVu Serif", nullptr},
        SearchCase{"list applies",
                   {kRegular, kBold},
                   "$DDejaVuSansMono.ttf\r\n$DDejaVuSerif-Bold.ttf\n",
                   "DejaVu Sans Mono",
                   "DejaVu Serif"},
        SearchCase{"list with a missing file", {kRegular, kBold}, "$DDejaVuSansMono.ttf\n$Dnothing.ttf\n", "DejaVu Sans", "DejaVu Sans"},
        SearchCase{"list without .ttf", {kRegular, kBold}, "$DDejaVuSansMono.ttf\n/skin/trovela.cia\n", "DejaVu Sans", "DejaVu Sans"},
        SearchCase{"list naming a directory", {kRegular, kBold}, "$DDejaVuSansMono.ttf\n/fonts.ttf\n", "DejaVu Sans", "DejaVu Sans"},
        SearchCase{"list of one line", {kRegular, kBold}, "$DDejaVuSansMono.ttf", "DejaVu Sans", "DejaVu Sans"},
        SearchCase{"list line too long", {kRegular, kBold}, "$DDejaVuSansMono.ttf\n" + kLongLine + "\n", "DejaVu Sans", "DejaVu Sans"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) {
        // Test names may hold only letters, digits and underscores, so "list without .ttf" becomes
        // "list_without__ttf". The cast matters because isalnum is undefined for negative char
        // values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(FontSetTest, OnlyTheChineseFontDrawsBoldWithTheRegularFaceAndKeepsTheCachesApart) {
    RecordingMessageBox box;
    FontDevice device;
    device.Link("trovela Chinese.cia", "DejaVuSans.ttf");
    FontManager fonts(nullptr);
    fonts.SetSize(16);
    EXPECT_EQ(fonts.Fonts()->BoldFace(), nullptr);
    TextSize regular, bold;
    fonts.MeasureText(u"Hall", -1, &regular);
    fonts.SetBold(true);
    fonts.MeasureText(u"Hall", -1, &bold);
    EXPECT_EQ(bold.width, regular.width) << "the regular face draws bold text";
    // H, a, l in each weight.
    EXPECT_EQ(fonts.RenderedGlyphs().EntryCount(), 6);
    // The second l of "Hall" reuses an entry, which leaves three letters. The weight is part of
    // the key even though one face serves both, so the count doubles to six.
    EXPECT_EQ(fonts.LoadedGlyphs().EntryCount(), 6);
}

TEST(FontSetTest, AFontThatDoesNotLoadEndsTheProgramNamingItsPath) {
    RecordingMessageBox box;
    FontDevice device;
    // The file exists but holds no font data, so the search finds it and the failure comes from
    // loading it.
    device.Put("skin/trovela.cia", "not a font at all");
    FontManager fonts(nullptr);
    // This must stop the test on failure, because the lines below read the first recorded message.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Unable to find font: /skin/trovela.cia");
    EXPECT_EQ(box.shown[0].title, "Error - Exiting");
    EXPECT_EQ(box.shown[0].type, 48u);
    // The request to quit is only counted, so the test goes on and can use the manager that was
    // left without faces.
    EXPECT_EQ(box.quits, 1);
    EXPECT_EQ(fonts.Fonts()->RegularFace(), nullptr);
    // Without faces text measures 0 and draws nothing.
    MemoryBitmap565 surface = WhiteSurface(40, 20);
    fonts.SetTarget(&surface);
    fonts.SetSize(16);
    TextSize size;
    fonts.MeasureText(u"Text", -1, &size);
    EXPECT_EQ(size.width, 0);
    const RectPoint at = {20, 10};
    fonts.DrawText(&at, nullptr, u"Text", -1, false);
    EXPECT_EQ(InkCount(surface), 0);
}

// The purge, on caches whose entries have no fonts behind them (their loads fail, which counts as
// loaded all the same).
// The entry pools are the module's: the tests hold a reference while their caches live.
struct ModuleReference {
    // Declare it before the cache in a test: locals are destroyed in reverse order, so the
    // reference is then released only after the cache has given its entries back.
    ModuleReference() { GrfxEngineModule::Instance().AddRef(); }
    ~ModuleReference() { GrfxEngineModule::Instance().Release(); }
};

// Different numbers give different characters from U+0100 up, so each is an entry of its own.
// Subtracting 0x100 from an entry's character gives the number back.
GlyphKey Key(uint32_t i) {
    GlyphKey key;
    key.character = char32_t(0x100 + i);
    key.size = 16;
    return key;
}

TEST(GlyphCacheTest, TheLookupAfterThePurgeIntervalPurges) {
    ModuleReference module;
    // The 256 after the first number is how many lookups may pass before a purge. The last two are
    // the limits for that purge: 128 entries stay loaded and 256 are kept.
    GlyphCache cache(GlyphCache::kLoaded, "LoadedGlyphs", 127, 256, 128, 256);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_NE(cache.Lookup(Key(i)), nullptr);
    EXPECT_EQ(cache.LookupsSincePurge(), 256);
    EXPECT_EQ(cache.LoadedCount(), 256);
    // Lookup 257 purges before it searches and is not counted itself, which leaves the count at 0.
    // All 256 entries fit the limit and stay, but only 128 remain loaded. Key 0 is the oldest of
    // them and was unloaded, so loading it again makes 129.
    cache.Lookup(Key(0));
    EXPECT_EQ(cache.LookupsSincePurge(), 0);
    EXPECT_EQ(cache.EntryCount(), 256);
    // Key 0 was looked up again after the purge, which had unloaded it: it loads again.
    EXPECT_EQ(cache.LoadedCount(), 129);
}

TEST(GlyphCacheTest, PurgeUnloadsAndDestroysTheLeastUsedEntries) {
    ModuleReference module;
    // The interval of 100000 is far above the 320 lookups made here, so only the explicit call
    // purges.
    GlyphCache cache(GlyphCache::kLoaded, "LoadedGlyphs", 127, 100000, 128, 256);
    // Entries 0-299 looked up once each; entries 0-9 twice more, which puts them first.
    for (uint32_t i = 0; i < 300; ++i) cache.Lookup(Key(i));
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 10; ++i) cache.Lookup(Key(i));
    ASSERT_EQ(cache.EntryCount(), 300);
    ASSERT_EQ(cache.LoadedCount(), 300);
    cache.Purge(128, 256);
    EXPECT_EQ(cache.LoadedCount(), 128);
    EXPECT_EQ(cache.EntryCount(), 256);
    // Sorted: 0-9 (used 3 times), then by recency 299 down to 10. Loaded: 0-9 and 299-182; kept: 0-9
    // and 299-54.
    std::vector<int> state(300, 0); // 0 destroyed, 1 kept unloaded, 2 loaded
    // Destroyed entries are not visited and so keep the state 0 they started with.
    cache.ForEach([&](CacheEntry* e) {
        state[static_cast<GlyphEntryBase*>(e)->Character() - 0x100] = e->IsLoaded() ? 2 : 1;
    });
    for (uint32_t i = 0; i < 300; ++i) {
        // Loaded are 10 entries at the front and 118 from 182 to 299, together 128. Kept are the
        // same 10 and 246 from 54 to 299, together 256.
        const int expected = i < 10 || i >= 182 ? 2 : i >= 54 ? 1 : 0;
        EXPECT_EQ(state[i], expected) << i;
    }
}

TEST(GlyphCacheTest, PurgeBelowTheLimitsOnlyResetsTheLookupCount) {
    ModuleReference module;
    GlyphCache cache(GlyphCache::kLoaded, "LoadedGlyphs", 127, 100000, 128, 256);
    for (uint32_t i = 0; i < 200; ++i) cache.Lookup(Key(i));
    // All entries were used once, so recency decides and 100 to 199 stay loaded. The lookups of
    // 150 to 154 below therefore load nothing and only raise the count.
    cache.Purge(100, 256);
    ASSERT_EQ(cache.LoadedCount(), 100);
    for (uint32_t i = 0; i < 5; ++i) cache.Lookup(Key(150 + i)); // loaded ones
    ASSERT_EQ(cache.LookupsSincePurge(), 5);
    // With 100 loaded and 200 entries both limits are already met, so nothing is unloaded or
    // destroyed, yet the lookup count still starts again from 0.
    cache.Purge(128, 256);
    EXPECT_EQ(cache.LookupsSincePurge(), 0);
    EXPECT_EQ(cache.EntryCount(), 200);
    EXPECT_EQ(cache.LoadedCount(), 100);
}

} // namespace
