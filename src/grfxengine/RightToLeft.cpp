// Right-to-left text: runs of Arabic text found and put into display order, Arabic contextual shaping
// with the presentation forms, the mostly-left-to-right test and the word wrap that fills lines from
// the right.
#include <algorithm>
#include <array>
#include <cstdint>

#include "grfxengine/FontManager.h"
#include "language/Language.h"
#include "platform/locale/CharClass.h"

namespace {

// Text passes through two stages that share m_output. PrepareRightToLeft walks the input, gathers
// right-to-left stretches in m_run and writes other characters straight to m_output; FlushRun
// shapes a gathered stretch with ShapeArabic and appends it reversed. WrapRightToLeft then takes
// that display-order text out of m_output, measures its words, works out their reading order and
// writes the lines back, so it has to run after PrepareRightToLeft. FlushWrappedLine records a
// finished line in m_wrapped as a start and length within m_output.
constexpr char16_t kRightToLeftMark = 0x200F;
constexpr char16_t kLeftToRightMark = 0x200E;
constexpr char16_t kNoForm = 0;
constexpr uint32_t kKeptOrderEntries = 256;

// Separator classes of the layout.
constexpr int32_t kSepSpace = 1;
constexpr int32_t kSepTab = 2;
constexpr int32_t kSepHardBreak = 4;
constexpr int32_t kSepReturn = 8;
constexpr int32_t kSepBreakAfter = 16;

int32_t SeparatorClass(char16_t c) {
    switch (c) {
    case u' ':
        return kSepSpace;
    case u'\t':
        return kSepTab;
    case u'\n':
    case u'^':
        return kSepHardBreak;
    case u'\r':
        return kSepReturn;
    case u'-':
    case u'/':
    case u'\\':
        return kSepBreakAfter;
    default:
        return 0;
    }
}

bool IsLetter(char16_t c) {
    return platform::IsAlphaChar(c);
}

bool IsDigit(char16_t c) {
    return platform::IsAlnumChar(c) && !platform::IsAlphaChar(c);
}

// Printable characters that are neither letters, digits nor white space.
bool IsPunctuation(char16_t c) {
    if (c < 0x21 || (c >= 0x7F && c < 0xA0)) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return !platform::IsAlnumChar(c) && !platform::IsSpaceChar(c);
}

// These marks sit on a letter without breaking its joining, so FlushRun looks past them for the
// neighbour that decides the form.
bool IsArabicMark(char16_t c) {
    return c >= 0x064B && c <= 0x0652;
}

// One row per character U+0600..U+06FF: isolated, final, medial and initial forms (0: none), made
// from the presentation-form blocks, whose letters follow the base letters' order with two forms
// (isolated, final) for the right-joining ones and four (isolated, final, initial, medial) for the
// others.
struct ShapeForms {
    char16_t isolated, final, medial, initial;
};
using ShapeTable = std::array<ShapeForms, 0x100>;

constexpr bool RightJoining(char16_t c) {
    return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 || (c >= 0x062F && c <= 0x0632) ||
           c == 0x0648 || c == 0x0649;
}

// The letter must lie in U+0600..U+06FF, as its offset indexes the table. For U+0628 first is
// U+FE8F, giving isolated FE8F, final FE90, initial FE91 and medial FE92.
constexpr void PutForms(ShapeTable& table, char16_t letter, char16_t first, bool twoForms) {
    ShapeForms& f = table[letter - 0x0600];
    f.isolated = first;
    f.final = char16_t(first + 1);
    if (!twoForms) {
        f.initial = char16_t(first + 2);
        f.medial = char16_t(first + 3);
    }
}

constexpr ShapeTable MakeShapeTable() {
    ShapeTable table{};
    char16_t form = 0xFE81;
    for (char16_t c = 0x0622; c <= 0x064A; ++c) {
        if (c > 0x063A && c < 0x0641) continue;
        PutForms(table, c, form, RightJoining(c));
        form = char16_t(form + (RightJoining(c) ? 2 : 4));
    }
    // Twelve letters take two codes and twenty-three take four: 24 + 92 = 116 = 0x74, which leads
    // from 0xFE81 to 0xFEF5. Reaching the throw during constant evaluation stops the build.
    if (form != 0xFEF5) throw "the letters must use U+FE81..U+FEF4 exactly";
    PutForms(table, 0x06A9, 0xFB8E, false);
    PutForms(table, 0x06CC, 0xFBFC, false);
    return table;
}

constexpr ShapeTable kShapes = MakeShapeTable();

constexpr int32_t CountRows() {
    int32_t n = 0;
    for (const ShapeForms& f : kShapes) n += f.isolated != kNoForm;
    return n;
}
static_assert(CountRows() == 37, "37 letters have presentation forms");

// Reversing a run would leave brackets facing the wrong way, so each is swapped for its partner.
// Comma and question mark become their Arabic counterparts.
char16_t Mirrored(char16_t c) {
    switch (c) {
    case u'(':
        return u')';
    case u')':
        return u'(';
    case u'<':
        return u'>';
    case u'>':
        return u'<';
    case u'[':
        return u']';
    case u']':
        return u'[';
    case u',':
        return 0x060C;
    case u'?':
        return 0x061F;
    default:
        return c;
    }
}

bool JoinsNext(char16_t next) {
    return next != 0 && SeparatorClass(next) == 0 && !IsPunctuation(next);
}

bool IsNumberPart(char16_t c) {
    return IsDigit(c) || c == u':' || c == u'.' || c == u',';
}

} // namespace

// Both ranges exclude their bounds. The second takes in the presentation forms, so a word still
// counts as Arabic after shaping, which WrapRightToLeft needs when it classifies prepared text.
bool IsArabic(char32_t c) {
    return (c > 0x0600 && c < 0x0700) || (c > 0xFB00 && c < 0xFF00);
}

bool HasArabic(const char16_t* text) {
    if (text == nullptr) return false;
    for (; *text; ++text)
        if (IsArabic(*text)) return true;
    return false;
}

bool FontManager::RightToLeft() const {
    return m_rightToLeftForTest >= 0 ? m_rightToLeftForTest != 0 : LanguageIsArabic();
}

// Picks the form from two facts: whether c connects to what came before and whether it can connect
// to next. *joining carries the first from call to call, 1 meaning no connection, so a run starts
// with 1 and its characters must come in reading order. U+0628 gives initial FE91 at the start of
// a word and medial FE92 between two joining letters.
char16_t FontManager::ShapeArabic(char16_t c, char16_t next, int32_t* index, int32_t* joining, int32_t nextIndex) {
    const bool isolatedBefore = *joining == 1;
    const bool joins = JoinsNext(next);
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'-' || c == u'/' || c == u'\\' || c == u'^') {
        *joining = 1;
        return c;
    }
    if (c < 0x0600) {
        const char16_t m = Mirrored(c);
        if (IsPunctuation(m)) *joining = 1;
        return m;
    }
    if (c > 0xFEF0) {
        const char16_t form = isolatedBefore ? c : char16_t(c + 1);
        *joining = 1;
        return form;
    }
    // Lam and a following alef merge into one ligature. Moving *index onto the alef makes the
    // caller's loop step past it: with lam at 2, a mark at 3 and alef at 4, the loop resumes at 5.
    // With a negative nextIndex the alef is taken to be the very next character.
    if (c == 0x0644 && (next == 0x0622 || next == 0x0623 || next == 0x0625 || next == 0x0627)) {
        const char16_t isolated = next == 0x0622 ? 0xFEF5 : next == 0x0623 ? 0xFEF7 : next == 0x0625 ? 0xFEF9 : 0xFEFB;
        *joining = 1;
        *index = nextIndex >= 0 ? nextIndex : *index + 1;
        return isolatedBefore ? isolated : char16_t(isolated + 1);
    }
    if (c >= 0x0700) {
        *joining = 0;
        return c;
    }
    const ShapeForms& f = kShapes[c - 0x0600];
    const char16_t wanted = isolatedBefore ? (joins ? f.initial : f.isolated) : (joins ? f.medial : f.final);
    if (wanted != 0) {
        *joining = 0;
        return wanted;
    }
    // A letter that joins only its previous neighbour: its final or isolated form, and the next letter
    // starts afresh.
    const char16_t fallback = isolatedBefore ? f.isolated : f.final;
    if (fallback != 0) {
        *joining = 1;
        return fallback;
    }
    // A character without forms, such as a vowel mark, leaves *joining untouched, so it does not
    // cut the connection between the letters around it.
    return c;
}

void FontManager::AppendOutput(const char16_t* units, uint32_t count) {
    if (count) m_output.Append(units, count);
}

void FontManager::FlushRun() {
    const uint32_t n = m_run.Count();
    if (n == 0) return;
    const char16_t* run = m_run.Data();
    CDynArray<char16_t> shaped;
    int32_t joining = 1;
    for (int32_t k = 0; k < int32_t(n); ++k) {
        int32_t at = k + 1;
        while (at < int32_t(n) && IsArabicMark(run[at])) ++at;
        const char16_t next = at < int32_t(n) ? run[at] : 0;
        shaped.Append(ShapeArabic(run[k], next, &k, &joining, at));
    }
    const char16_t* s = shaped.Data();
    int32_t last = int32_t(shaped.Count()) - 1;
    // A closing space or hyphen separates the run from what follows. Reversed with the rest it
    // would land at the run's left end, so it is appended last instead.
    const bool holdBack = last >= 0 && (s[last] == u' ' || s[last] == u'-');
    if (holdBack) --last;
    for (int32_t j = last; j >= 0;) {
        // Numbers read left to right even inside the run, so they are copied forwards as one
        // block. For the shaped text "AB 12:30" the walk starts at the final 0, first moves back
        // to the 1, and the output is "12:30 BA".
        if (IsDigit(s[j])) {
            int32_t first = j;
            while (first > 0 && IsNumberPart(s[first - 1])) --first;
            AppendOutput(s + first, uint32_t(j - first + 1));
            j = first - 1;
        } else {
            AppendOutput(s + j, 1);
            --j;
        }
    }
    if (holdBack) AppendOutput(s + shaped.Count() - 1, 1);
    m_run.SetCount(0);
}

// Gives each character a direction from a running state and some look-ahead. Those marked right
// collect in m_run; before another one is written the run is flushed, which keeps the pieces in
// order. Null or empty text leaves m_output empty.
void FontManager::PrepareRightToLeft(const char16_t* text, int32_t length) {
    m_output.SetCount(0);
    m_run.SetCount(0);
    if (text == nullptr || length <= 0) return;
    const int32_t n = length;
    bool rtl = false; // the direction state: inside a right-to-left run
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const char16_t f = i + 1 < n ? text[i + 1] : 0;
        const bool lastChar = i + 1 == n;
        bool right = false, dropped = false;
        if (IsArabic(c)) {
            right = rtl = true;
        } else if (c == kRightToLeftMark) {
            right = rtl = dropped = true;
        } else if (c == kLeftToRightMark) {
            rtl = false;
            dropped = true;
        } else if (c == u'\n') {
            rtl = false;
        } else if (rtl && !IsLetter(c) && !IsDigit(c)) {
            if (c == u' ' || (c >= 0x2000 && c <= 0x200F) || IsArabic(f)) {
                right = true;
            } else if (f == 0 || IsLetter(f) || c == u'+') {
                right = lastChar;
                if (!lastChar) rtl = false;
            } else {
                const char16_t g = i + 2 < n ? text[i + 2] : 0;
                // The next character is neither Arabic nor a letter, so the one after it decides:
                // Arabic keeps the run going, another letter ends it, and anything else leaves it
                // running.
                if (g != 0 && IsLetter(g)) {
                    right = rtl = IsArabic(g);
                } else {
                    right = true;
                }
            }
        } else if (rtl && IsDigit(c)) {
            if (lastChar) {
                right = true;
            } else {
                right = false;
                // A digit joins the run if Arabic or a closing parenthesis comes before any other
                // letter. If none of these turns up, it is written outside the run while rtl stays
                // set.
                for (int32_t k = i + 1; k < n; ++k) {
                    if (IsArabic(text[k]) || text[k] == u')') {
                        right = true;
                        break;
                    }
                    if (IsLetter(text[k])) {
                        rtl = false;
                        break;
                    }
                }
            }
        } else if (i == 0 && IsPunctuation(c) && n > 1 && IsArabic(text[1])) {
            right = true;
        } else if (c != u'(' && c != u')' && c != u'"') {
            rtl = false;
        } else {
            for (int32_t k = i + 1; k < n; ++k) {
                const char16_t t = text[k];
                if (t == u'(' || t == u')' || t == u'"') break;
                if (IsArabic(t)) {
                    right = true;
                    break;
                }
            }
        }
        if (right) {
            if (!dropped) m_run.Append(c);
            continue;
        }
        FlushRun();
        if (!dropped) m_output.Append(c);
    }
    FlushRun();
}

bool FontManager::IsMostlyLeftToRight(const char16_t* text, int32_t length) {
    int32_t words = 0, leftToRight = 0;
    bool inWord = false, arabic = false;
    for (int32_t i = 0; i <= length; ++i) {
        const char16_t c = i < length ? text[i] : 0;
        const bool separator = c == 0 || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'-' ||
                               c == u'/' || c == u'\\' || c == u'^';
        if (!separator) {
            if (!inWord) arabic = false;
            inWord = true;
            arabic = arabic || IsArabic(c);
            continue;
        }
        if (inWord) {
            ++words;
            leftToRight += arabic ? 0 : 1;
        }
        inWord = false;
    }
    // Two left-to-right words out of four qualify, two out of five do not, three do whatever the
    // total, and one alone is not enough.
    return leftToRight >= 3 || (words < 5 && leftToRight >= 2);
}

// Writes the placed words in their stored order, which is display order, however they were chosen,
// and clears placed so that the next line starts with none. Start and length are capped because
// they are stored in 16 bits.
void FontManager::FlushWrappedLine(uint32_t firstWord, uint32_t endWord) {
    const uint32_t before = m_output.Count();
    bool any = false;
    for (uint32_t k = firstWord; k < endWord; ++k) {
        Word& w = m_words[k];
        if (!w.placed) continue;
        if (any) m_output.Append(u' ');
        AppendOutput(m_wordText.Data() + w.start, w.length);
        w.placed = false;
        any = true;
    }
    const uint32_t added = m_output.Count() - before;
    m_wrapped.Append(TextLine{0, 0, uint16_t(std::min<uint32_t>(before, TextLayout::kMaxTextUnits)),
                              uint16_t(std::min<uint32_t>(added, TextLayout::kMaxTextUnits)), 0});
}

void FontManager::WrapRightToLeft(int32_t width) {
    m_wrapped.SetCount(0);
    m_words.SetCount(0);
    m_wordText.SetCount(0);
    // The words of the prepared text, each with its own copy.
    const uint32_t n = m_output.Count();
    // The copy is needed because m_output is emptied and refilled with wrapped lines while the
    // words still refer to their text by offset.
    if (n) m_wordText.Append(m_output.Data(), n);
    const char16_t* text = m_wordText.Data();
    uint32_t start = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        const int32_t cls = i < n ? SeparatorClass(text[i]) : 0;
        if (i < n && (cls == 0 || cls == kSepBreakAfter)) continue;
        Word w{start, i - start, false, i < n && cls == kSepHardBreak, false, 0};
        for (uint32_t k = start; k < i; ++k) w.rightToLeft = w.rightToLeft || IsArabic(text[k]);
        TextSize size;
        MeasureText(text + start, int32_t(w.length), &size);
        w.width = size.width;
        m_words.Append(w);
        start = i + 1;
    }
    const uint32_t count = m_words.Count();
    if (count == 0) return;
    // Also stops the segment search below, which has no bound check of its own.
    m_words[count - 1].lineEnd = true;

    // Reading order, segment by segment (a segment ends with a word marked line end): from the right,
    // non-Arabic words wait until an Arabic word to their left is reached and are read before it,
    // right to left; those left at the segment's left edge are read last, left to right. The forced
    // break moves to the segment's last word read.
    m_order.SetCount(0);
    CDynArray<int32_t> waiting;
    for (uint32_t first = 0; first < count;) {
        uint32_t end = first;
        while (!m_words[end].lineEnd) ++end;
        waiting.SetCount(0);
        for (int32_t k = int32_t(end); k >= int32_t(first); --k) {
            if (!m_words[uint32_t(k)].rightToLeft) {
                waiting.Append(k);
                continue;
            }
            m_order.Append(waiting.Data(), waiting.Count());
            waiting.SetCount(0);
            m_order.Append(k);
        }
        // With A and B Arabic, the display words "x y A" are read A, x, y here; in "B x y A" the
        // waiting words are released on reaching B, giving A, y, x, B.
        for (int32_t k = int32_t(waiting.Count()) - 1; k >= 0; --k) m_order.Append(waiting[uint32_t(k)]);
        if (end + 1 < count) {
            // Cleared before the other is set, since in a one-word segment both are the same word.
            m_words[end].lineEnd = false;
            m_words[uint32_t(m_order[m_order.Count() - 1])].lineEnd = true;
        }
        first = end + 1;
    }

    m_output.SetCount(0);
    TextSize space;
    MeasureText(u" ", 1, &space);
    int64_t sum = 0;
    bool lineStart = true;
    const uint32_t lineFirst = 0; // placed words may lie anywhere: the reading order is not the words' order
    for (uint32_t j = 0; j < m_order.Count(); ++j) {
        const uint32_t k = uint32_t(m_order[j]);
        Word& w = m_words[k];
        int64_t wanted = sum + (lineStart ? 0 : space.width) + w.width;
        // A line must stay narrower than width: at width 100, sum 60 and a space of 5, a word of
        // 34 fits with 99 and one of 35 wraps. The word is marked placed only after the flush, so
        // it is not written with the old line.
        if (wanted >= width) {
            FlushWrappedLine(lineFirst, count);
            wanted = w.width;
        }
        w.placed = true;
        sum = wanted;
        lineStart = false;
        // A forced break breaks, whichever way the word reached its line.
        if (w.lineEnd && k != count - 1) {
            // The last stored word is exempt: its mark only closes the final segment, and as it
            // may be read first there, breaking after it would split that segment.
            FlushWrappedLine(lineFirst, count);
            sum = 0;
            lineStart = true;
        }
    }
    FlushWrappedLine(lineFirst, count);
    if (m_order.Capacity() > kKeptOrderEntries) m_order.ResetStorage();
}
