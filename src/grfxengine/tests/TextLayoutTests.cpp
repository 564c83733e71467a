// Text in a rectangle with DejaVu Sans Mono (every advance equal, so widths are exact), right-to-left
// preparation and shaping, the right-to-left word wrap, and the gallery of alignments with DejaVu Sans.
#include <gtest/gtest.h>

#include <string>

#include "grfxengine/FontManager.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/tests/FontTestRig.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

using testsupport::MemoryBitmap565;

constexpr int32_t kSize = 16;

std::u16string LineText(FontManager& fonts, uint32_t i) {
    const TextLine* line = fonts.Layout().GetLine(i);
    if (line == nullptr) return u"<none>";
    return std::u16string(fonts.Layout().Text() + line->start, line->length);
}

class TextLayoutTest : public ::testing::Test {
protected:
    TextLayoutTest() {
        m_device.Link("trovela.cia", "DejaVuSansMono.ttf");
        m_device.Link("trovela bold.cia", "DejaVuSansMono-Bold.ttf");
        m_fonts = std::make_unique<FontManager>(&m_surface);
        m_fonts->SetSize(kSize);
        m_fonts->SetRightToLeftForTest(0);
        m_advance = m_fonts->GlyphAdvance(U'a');
    }
    // A rectangle of the given width in sixteenths of an advance (rounded down to pixels).
    Rect Width(int32_t sixteenths) const {
        return {0, 0, int32_t((int64_t(m_advance) * sixteenths / 16) >> 16), 200};
    }
    void Layout(const char16_t* text, const Rect& rect, int32_t maxLines = 0, uint32_t flags = 0, int32_t mode = 0) {
        m_fonts->LayoutText(text, rect, flags, mode, maxLines);
    }
    uint32_t Lines() { return m_fonts->Layout().LineCount(); }
    bool Truncated(uint32_t i) { return m_fonts->Layout().GetLine(i)->truncated != 0; }

    fonttest::RecordingMessageBox m_box;
    fonttest::FontDevice m_device;
    MemoryBitmap565 m_surface{200, 200};
    std::unique_ptr<FontManager> m_fonts;
    int32_t m_advance = 0;
};

} // namespace

TEST_F(TextLayoutTest, WordsBreakAfterTheirSpacesAndOverlongWordsAreCut) {
    ASSERT_GT(m_advance, 0);
    EXPECT_EQ(m_fonts->GlyphAdvance(U'W'), m_advance) << "a font of equal advances";
    // "ab " fits in 3.5 advances, "ab c" does not.
    Layout(u"ab cd", Width(56));
    ASSERT_EQ(Lines(), 2u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"ab ");
    EXPECT_EQ(LineText(*m_fonts, 1), u"cd");
    EXPECT_FALSE(m_fonts->Layout().AnyLineTruncated());

    Layout(u"abcdefgh", Width(56));
    EXPECT_EQ(LineText(*m_fonts, 0), u"abc") << "cut before the overflowing character";
    EXPECT_TRUE(Truncated(0));
    EXPECT_EQ(LineText(*m_fonts, 1), u"def");
    EXPECT_EQ(LineText(*m_fonts, 2), u"gh");

    // A rectangle narrower than one character: each stays alone on its line, truncated.
    Layout(u"ab", Width(8));
    ASSERT_EQ(Lines(), 2u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"a");
    EXPECT_TRUE(Truncated(0));

    // A hyphenated word breaks after its hyphen; a slash and a backslash too.
    Layout(u"abc-defg", Width(90));
    EXPECT_EQ(LineText(*m_fonts, 0), u"abc-");
    EXPECT_EQ(LineText(*m_fonts, 1), u"defg");
    Layout(u"ab/cd\\ef", Width(56));
    EXPECT_EQ(LineText(*m_fonts, 0), u"ab/");
    EXPECT_EQ(LineText(*m_fonts, 1), u"cd\\");
}

TEST_F(TextLayoutTest, HardBreaksLineLimitsAndTheEllipsis) {
    for (const char16_t* text : {u"a^b", u"a\nb"}) {
        Layout(text, Width(160));
        ASSERT_EQ(Lines(), 2u);
        EXPECT_EQ(LineText(*m_fonts, 0), u"a");
        EXPECT_EQ(LineText(*m_fonts, 1), u"b");
    }
    Layout(u"^^", Width(160));
    EXPECT_EQ(Lines(), 2u) << "a run of breaks gives empty lines";
    Layout(u"   ", Width(160));
    ASSERT_EQ(Lines(), 1u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"   ");

    // Five lines' worth of words in two lines: the second cut at the overflow and ended by U+2026.
    Layout(u"aaaa bbbb cccc dddd eeee", Width(88), 2);
    ASSERT_EQ(Lines(), 2u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"aaaa ");
    EXPECT_EQ(LineText(*m_fonts, 1), u"bbbb\u2026");
    EXPECT_TRUE(Truncated(1));
    EXPECT_TRUE(m_fonts->Layout().AnyLineTruncated());
    Layout(u"aaaa bbbb cccc", Width(88), 1);
    ASSERT_EQ(Lines(), 1u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"aaaa\u2026");
}

TEST_F(TextLayoutTest, BlocksAreAlignedInTheRectangle) {
    const Rect r{10, 20, 110, 120};
    Layout(u"", r);
    ASSERT_EQ(Lines(), 1u);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->length, 0);
    EXPECT_EQ(m_fonts->Layout().y, 70);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->y, 70 - ((kSize + 1) >> 1)) << "centred about the middle";
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->x, 60);
    Layout(nullptr, r);
    EXPECT_EQ(Lines(), 1u);

    const int32_t w = m_advance >> 16; // whole pixels of one character, as the pen moves
    const struct {
        uint32_t flags;
        int32_t firstX, firstY;
    } cases[] = {
        {FontManager::kAlignLeft | FontManager::kAlignTop, 10, 20},
        {FontManager::kAlignRight | FontManager::kAlignBottom, 110 - 2 * w, 120 - 2 * kSize},
        {0, 60 - w, 70 - kSize},
    };
    for (const auto& c : cases) {
        Layout(u"ab^cd", r, 0, c.flags);
        ASSERT_EQ(Lines(), 2u);
        EXPECT_NEAR(m_fonts->Layout().GetLine(0)->x, c.firstX, 1) << c.flags;
        EXPECT_EQ(m_fonts->Layout().GetLine(0)->y, c.firstY) << c.flags;
        EXPECT_EQ(m_fonts->Layout().GetLine(1)->y, c.firstY + kSize) << c.flags;
        EXPECT_EQ(m_fonts->Alignment(), c.flags) << "the flags stay set";
    }
    // Other modes leave the start points at the origin.
    Layout(u"ab", r, 0, 0, 7);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->x, 0);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->y, 0);
}

TEST_F(TextLayoutTest, LongTextsAreDrawnThenTheirTextIsReleased) {
    std::u16string text;
    while (text.size() < 1500) text += u"word ";
    m_fonts->SetColor(0xFFFFFF);
    Layout(text.c_str(), Rect{0, 0, 200, 200}, 0, FontManager::kAlignLeft | FontManager::kAlignTop, 1);
    EXPECT_GT(Lines(), 10u);
    EXPECT_EQ(m_fonts->Layout().TextUnits(), 0u) << "the layout text is not kept";
    EXPECT_EQ(m_fonts->Layout().GetLine(3)->y, 3 * kSize);
    int ink = 0;
    for (uint16_t p : m_surface.Buffer()) ink += p != 0;
    EXPECT_GT(ink, 1000);

    // Beyond 65535 units the text is cut there.
    std::u16string huge(70000, u'x');
    m_fonts->Layout().SetText(huge.c_str());
    EXPECT_EQ(m_fonts->Layout().TextUnits(), 65535u);
    // Unpaired surrogates and marks alone lay out without reading past the text.
    Layout(u"\xD800 \xDC00\u0301 a", Width(40));
    EXPECT_GE(Lines(), 1u);
}

TEST_F(TextLayoutTest, RightToLeftRunsAreShapedAndReversedAndNumbersKeepTheirOrder) {
    const struct {
        const char16_t* text;
        const char16_t* prepared;
    } cases[] = {
        // seen, lam, alef, meem, then " 123": lam-alef joins the seen, the digits stay in order.
        {u"\u0633\u0644\u0627\u0645 123", u"\uFEE1\uFEFC\uFEB3 123"},
        {u"\u0644\u0627", u"\uFEFB"}, // lam then alef at a word start: the isolated ligature
        {u"\u0628(\u0628)", u"(\uFE8F)\uFE8F"}, // brackets inside Arabic text are mirrored
        {u"abc", u"abc"},
        {u"\u200Fx", u"x"}, // the marks are dropped
        {u"\u0628\u0628 12:30", u"\uFE90\uFE91 12:30"},
    };
    for (const auto& c : cases) {
        m_fonts->PrepareRightToLeft(c.text, int32_t(std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(std::u16string(m_fonts->PreparedText(), size_t(m_fonts->PreparedLength())), c.prepared);
    }
    int32_t index = 0, joining = 1;
    EXPECT_EQ(FontManager::ShapeArabic(0x0627, 0x0628, &index, &joining), 0xFE8D) << "alef joins only before";
    EXPECT_EQ(joining, 1);
    joining = 0;
    EXPECT_EQ(FontManager::ShapeArabic(0x0628, 0x0628, &index, &joining), 0xFE92) << "medial beh";
    EXPECT_EQ(FontManager::ShapeArabic(0x06CC, 0, &index, &joining), 0xFBFD) << "final farsi yeh";
    joining = 1;
    EXPECT_EQ(FontManager::ShapeArabic(0xFEFB, 0, &index, &joining), 0xFEFB) << "a form after a break stays";
    joining = 0;
    EXPECT_EQ(FontManager::ShapeArabic(0xFEFB, 0, &index, &joining), 0xFEFC) << "joined: the next form";
    EXPECT_EQ(FontManager::ShapeArabic(u',', 0, &index, &joining), 0x060C);
    EXPECT_TRUE(IsArabic(0x0628));
    EXPECT_FALSE(IsArabic(0x0600));
    EXPECT_FALSE(IsArabic(0xFF00));
    EXPECT_TRUE(HasArabic(u"ab\uFB50"));
    EXPECT_FALSE(HasArabic(nullptr));

    // Drawing a text that starts with an Arabic letter prepares it.
    int32_t length = -1;
    const char16_t* shown = m_fonts->PrepareText(u"\u0644\u0627 1", &length, true);
    EXPECT_EQ(std::u16string(shown, size_t(length)), u"1 \uFEFB") << "the number read last stands left";
    length = -1;
    EXPECT_EQ(std::u16string(m_fonts->PrepareText(u"\u0644\u0627", &length, false)), u"\u0644\u0627");
}

TEST_F(TextLayoutTest, TheArabicInterfaceWrapsMostlyArabicTextFromTheRight) {
    m_fonts->SetRightToLeftForTest(1);
    const auto mostly = [](const char16_t* t) {
        return FontManager::IsMostlyLeftToRight(t, int32_t(std::char_traits<char16_t>::length(t)));
    };
    EXPECT_FALSE(mostly(u"\u0628 \u0628 \u0628 \u0628 abc"));
    EXPECT_TRUE(mostly(u"one two three"));
    EXPECT_TRUE(mostly(u"one two \u0628"));
    EXPECT_FALSE(mostly(u"one two \u0628 \u0628 \u0628"));
    EXPECT_FALSE(mostly(u"  - ^ "));

    // Three Latin words: ordinary breaking, spaces end the lines.
    Layout(u"one two three", Width(100));
    ASSERT_EQ(Lines(), 3u);
    EXPECT_EQ(LineText(*m_fonts, 0), u"one ");

    // Four Arabic words and a Latin one: lines filled from the right, words joined by one space, lines
    // one after another in the text.
    const char16_t* mixed = u"\u0628\u0628 \u062A\u062A \u062B\u062B \u062C\u062C abc";
    Layout(mixed, Width(120));
    ASSERT_GE(Lines(), 2u);
    uint32_t next = 0;
    for (uint32_t i = 0; i < Lines(); ++i) {
        const TextLine* line = m_fonts->Layout().GetLine(i);
        EXPECT_EQ(line->start, next);
        next = uint32_t(line->start) + line->length;
        const std::u16string t = LineText(*m_fonts, i);
        EXPECT_TRUE(t.empty() || (t.front() != u' ' && t.back() != u' ')) << i;
    }
    // Read from the right: the Latin word at the right edge waits for the first Arabic word and is read
    // before it; a line's words stand in their visual order.
    EXPECT_EQ(LineText(*m_fonts, 0), u"\uFE90\uFE91 abc");
    EXPECT_EQ(LineText(*m_fonts, 1), u"\uFE9A\uFE9B \uFE96\uFE97");

    // A first word wider than the width: an empty line, then the word alone.
    Layout(u"\u0628\u0628\u0628\u0628\u0628\u0628 \u062A\u062A \u062B \u062C", Width(48));
    ASSERT_GE(Lines(), 3u);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->length, 0);
    EXPECT_EQ(m_fonts->Layout().GetLine(1)->length, 6);

    // A forced break ends a line whichever way its word reached it.
    Layout(u"\u0628\u0628 \u062A\u062A^\u062B\u062B \u062C\u062C", Width(400));
    ASSERT_EQ(Lines(), 2u);
    EXPECT_EQ(m_fonts->Layout().GetLine(0)->length, 5);
}

TEST_F(TextLayoutTest, TheContextHandsItsRectangleTextToTheLayout) {
    GraphicsContext gc;
    gc.Attach(&m_surface);
    gc.Fonts()->SetSize(kSize);
    gc.Fonts()->SetColor(0xFFFFFF);
    gc.Fonts()->SetRightToLeftForTest(0);
    gc.DrawText(u"first line^second", Rect{0, 0, 200, 100}, FontManager::kAlignLeft | FontManager::kAlignTop, 1, 0);
    EXPECT_EQ(gc.Fonts()->Layout().LineCount(), 2u);
    int ink = 0;
    for (uint16_t p : m_surface.Buffer()) ink += p != 0;
    EXPECT_GT(ink, 100);
}

TEST(TextLayoutGallery, AlignmentsLimitsHyphensAndArabic) {
    fonttest::RecordingMessageBox box;
    fonttest::FontDevice device;
    device.LinkStandardFonts();
    constexpr int32_t kCell = 150, kRows = 5;
    MemoryBitmap565 sheet(3 * kCell, kRows * kCell);
    Rect all{0, 0, 3 * kCell, kRows * kCell};
    sheet.FillRectColor(&all, 0xF8F8F8, 0, nullptr);
    FontManager fonts(&sheet);
    fonts.SetSize(13);
    fonts.SetColor(0x202020);
    fonts.SetRightToLeftForTest(0);
    const uint32_t h[3] = {FontManager::kAlignLeft, 0, FontManager::kAlignRight};
    const uint32_t v[3] = {FontManager::kAlignTop, 0, FontManager::kAlignBottom};
    const char16_t* paragraph = u"The quick brown fox jumps over the lazy dog near Monte-Carlo.";
    auto frame = [&](const Rect& r) { sheet.FrameRect(&r, 1, 0xC0A080, 0, nullptr); };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const Rect r{col * kCell + 6, row * kCell + 6, col * kCell + kCell - 6, row * kCell + kCell - 6};
            frame(r);
            fonts.LayoutText(paragraph, r, h[col] | v[row], 1, 0);
        }
    for (int limit = 1; limit <= 3; ++limit) {
        const Rect r{(limit - 1) * kCell + 6, 3 * kCell + 6, limit * kCell - 6, 3 * kCell + 70};
        frame(r);
        fonts.LayoutText(paragraph, r, FontManager::kAlignLeft | FontManager::kAlignTop, 1, limit);
        EXPECT_TRUE(fonts.Layout().AnyLineTruncated()) << limit;
    }
    const Rect hyphen{6, 3 * kCell + 80, 100, 3 * kCell + kCell - 6};
    frame(hyphen);
    fonts.LayoutText(u"Saint-Jean-Cap-Ferrat", hyphen, FontManager::kAlignLeft | FontManager::kAlignTop, 1, 0);
    EXPECT_EQ(std::u16string(fonts.Layout().Text() + fonts.Layout().GetLine(0)->start,
                             fonts.Layout().GetLine(0)->length).back(),
              u'-');
    // With the Arabic user interface: a paragraph wrapped from the right.
    fonts.SetRightToLeftForTest(1);
    const Rect arabic{kCell + 6, 4 * kCell + 6, 2 * kCell + 40, 5 * kCell - 6};
    frame(arabic);
    fonts.LayoutText(u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0645\u0631\u062D\u0628\u0627 "
                     u"\u0628\u0643\u0645 \u0641\u064A \u0645\u0648\u0646\u0627\u0643\u0648 \u0627\u0644\u062C\u0645\u064A\u0644\u0629",
                     arabic, FontManager::kAlignRight | FontManager::kAlignTop, 1, 0);
    EXPECT_GE(fonts.Layout().LineCount(), 2u);
    EXPECT_TRUE(testsupport::WriteGalleryPng("textlayout.png", sheet));
}
