// Text in a rectangle: the layout record, line breaking and the block's placement.
#include "grfxengine/TextLayout.h"

#include <algorithm>

#include "grfxengine/FontManager.h"

namespace {

constexpr char16_t kEllipsis = 0x2026;
constexpr int32_t kModePositions = 0;
constexpr int32_t kModeDraw = 1;

// A caret in the text ends a line just as a newline does.
bool IsHardBreak(char16_t c) {
    return c == u'\n' || c == u'^';
}

// For example, 40000 comes back as -25536.
int16_t To16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v))); // positions wrap, as they are stored in 16 bits
}

} // namespace

// The old lines index into the old text, so both are emptied together before a new layout.
void TextLayout::Reset(uint16_t height) {
    x = y = 0;
    m_lines.SetCount(0);
    m_text.SetCount(0);
    lineHeight = height;
}

void TextLayout::SetText(const char16_t* text) {
    int32_t n = 0;
    if (text)
        while (text[n] && uint32_t(n) < kMaxTextUnits) ++n;
    SetText(text, n);
}

// A null text, or a length of zero or less, leaves no units, only the terminator. Lines are
// dropped too, so callers append theirs afterwards.
void TextLayout::SetText(const char16_t* text, int32_t length) {
    m_lines.SetCount(0);
    m_text.SetCount(0);
    const uint32_t n = text && length > 0 ? std::min<uint32_t>(uint32_t(length), kMaxTextUnits) : 0;
    // A failed growth leaves the text as short as it could be made.
    if (n && m_text.Append(text, n) == CDynArray<char16_t>::kFailed) m_text.SetCount(0);
    m_text.Append(u'\0');
}

const TextLine* TextLayout::GetLine(uint32_t index) const {
    return index < m_lines.Count() ? &m_lines.Data()[index] : nullptr;
}

TextLine* TextLayout::GetLine(uint32_t index) {
    return index < m_lines.Count() ? &m_lines.Data()[index] : nullptr;
}

bool TextLayout::AnyLineTruncated() const {
    for (uint32_t i = 0; i < m_lines.Count(); ++i)
        if (m_lines.Data()[i].truncated) return true;
    return false;
}

// Overwrites the line's last unit, so its length stays the same, and ends the text right behind
// it. Only the last line is looked at, and only when BreakLine marked it truncated.
void TextLayout::AppendEllipsis() {
    if (m_lines.Count() == 0) return;
    const TextLine& last = m_lines.Data()[m_lines.Count() - 1];
    const uint32_t e = uint32_t(last.start) + last.length;
    if (!last.truncated || e == 0 || e > m_text.Count()) return;
    m_text.Data()[e - 1] = kEllipsis;
    if (e < m_text.Count()) m_text.Data()[e] = 0;
}

void TextLayout::AlignBlock(const Rect& rect, uint32_t flags) {
    if (flags & FontManager::kAlignLeft) {
        x = To16(rect.left);
    } else if (flags & FontManager::kAlignRight) {
        x = To16(rect.right);
    } else {
        x = To16((rect.left + rect.right) / 2);
    }
    if (flags & FontManager::kAlignTop) {
        y = To16(rect.top);
        return;
    }
    // The distance from the first line's anchor to the last one's, hence one line less than the
    // count. Three lines of 20 in a rectangle from 0 to 100 give h = 40, so y is 60 at the bottom
    // and 30 when centred.
    const int32_t h = int32_t(lineHeight) * (int32_t(m_lines.Count()) - 1);
    y = To16((flags & FontManager::kAlignBottom) ? rect.bottom - h : (rect.top + rect.bottom - h) / 2);
}

void TextLayout::Free() {
    m_lines.ResetStorage();
    m_text.ResetStorage();
}

// Measures units from line->start until one no longer fits. Meanwhile length holds the latest
// break offset, and word is zero between words. With advances of 10 and a width of 45, "ab cd"
// overflows at the d; length is then 3, so the next line starts at the c. With lastPermitted the
// line is cut at the d instead, giving "ab c" and the truncated mark.
void FontManager::BreakLine(TextLine* line, int64_t maxWidth, bool lastPermitted) {
    const char16_t* text = m_layout.Text();
    const int32_t n = int32_t(m_layout.TextUnits());
    const int32_t start = line->start;
    int64_t pen = 0, word = 0;
    int32_t length = 0;
    auto set = [&](int32_t value) { length = std::max(value, 0); };
    for (int32_t i = start; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'\t') {
            pen += GlyphAdvance(c);
            if (word != 0) set(i - start);
            word = 0;
            continue;
        }
        if (c == u'\r') {
            word = 0;
            continue;
        }
        // The break itself is not counted in the length; LayoutText steps over it.
        if (IsHardBreak(c)) {
            set(i - start);
            line->length = uint16_t(length);
            return;
        }
        // At a word's first glyph the break moves behind the preceding spaces, so they stay on
        // this line and the next one starts with the word.
        if (word == 0) set(i - start);
        const int64_t advance = GlyphAdvance(c);
        word += advance;
        if (pen + advance <= maxWidth) {
            pen += advance;
            if (c == u'-' || c == u'/' || c == u'\\') {
                set(i + 1 - start);
                // Lets the next glyph start a new word, so a line may break after a hyphen or
                // slash.
                word = 0;
            }
            continue;
        }
        // A glyph wider than the whole line is taken anyway. Otherwise the line could stay empty
        // and LayoutText would not advance.
        if (advance > maxWidth) {
            set(i + 1 - start);
            line->truncated = 1;
        } else if (length == 0 || lastPermitted) {
            set(i - start);
            line->truncated = 1;
        }
        line->length = uint16_t(length);
        return;
    }
    set(n - start);
    line->length = uint16_t(length);
}

// Fills m_layout in three steps: prepare the text and break it into lines, place the block in the
// rectangle, then measure or draw line by line and store each line's point. A maxLines of zero or
// less sets no limit.
void FontManager::LayoutText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode, int32_t maxLines) {
    // Each measure and draw below holds the manager itself; the layout keeps no glyph between them.
    m_layout.Reset(uint16_t(m_size));
    if (text == nullptr || text[0] == 0) {
        m_layout.SetText(nullptr);
        // An empty text still gets one line of length 0, so the loop below gives it a position.
        m_layout.AppendLine(TextLine{0, 0, 0, 0, 0});
    } else {
        int32_t length = 0;
        while (text[length] && uint32_t(length) < TextLayout::kMaxTextUnits) ++length;
        const bool rightToLeft = RightToLeft();
        // Arabic is prepared even when the manager does not run right to left; the wrapping below
        // also needs RightToLeft() and a text that is not mostly left to right.
        if (rightToLeft || HasArabic(text)) {
            PrepareRightToLeft(text, length);
            m_layout.SetText(PreparedText(), PreparedLength());
        } else {
            m_layout.SetText(text, length);
        }
        if (rightToLeft && !IsMostlyLeftToRight(m_layout.Text(), int32_t(m_layout.TextUnits()))) {
            const int64_t width = int64_t(rect.right) - rect.left;
            WrapRightToLeft(int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)));
            // Wrapping leaves its own version of the text, which the wrapped lines index. SetText
            // also empties the lines, so it has to come before they are appended.
            m_layout.SetText(PreparedText(), PreparedLength());
            for (uint32_t i = 0; i < m_wrapped.Count(); ++i) m_layout.AppendLine(m_wrapped[i]);
            m_wrapped.SetCount(0);
        } else {
            const int32_t n = int32_t(m_layout.TextUnits());
            // BreakLine compares in 16.16 fixed point, so 100 pixels become 6553600.
            const int64_t width = (int64_t(rect.right) - rect.left) * 65536;
            int32_t next = 0;
            while (n > 0) {
                TextLine line{0, 0, uint16_t(next), 0, 0};
                const bool last = maxLines > 0 && int32_t(m_layout.LineCount()) + 1 == maxLines;
                BreakLine(&line, width, last);
                next = int32_t(line.start) + line.length;
                // Steps over one break only, so "a\n\nb" gives three lines, the middle one empty.
                // A break at the very end opens no further line.
                if (next < n && IsHardBreak(m_layout.Text()[next])) ++next;
                if (!m_layout.AppendLine(line)) break;
                if (last || int32_t(m_layout.LineCount()) >= n || next >= n) break;
            }
            m_layout.AppendEllipsis();
        }
    }
    // AlignPoint and DrawText are given no flags, so this is set before the loop.
    m_alignment = flags;
    // Puts reversed edges in order and keeps them within 16 bits, so the block's x cannot wrap in
    // AlignBlock.
    const Rect block{std::clamp<int32_t>(std::min(rect.left, rect.right), INT16_MIN, INT16_MAX),
                     std::clamp<int32_t>(std::min(rect.top, rect.bottom), INT16_MIN, INT16_MAX),
                     std::clamp<int32_t>(std::max(rect.left, rect.right), INT16_MIN, INT16_MAX),
                     std::clamp<int32_t>(std::max(rect.top, rect.bottom), INT16_MIN, INT16_MAX)};
    m_layout.AlignBlock(block, flags);
    const char16_t* laid = m_layout.Text();
    const uint32_t units = m_layout.TextUnits();
    for (uint32_t i = 0; i < m_layout.LineCount(); ++i) {
        TextLine* line = m_layout.GetLine(i);
        if (line->start > units) continue;
        // Keeps the line within the stored text, which SetText may have cut shorter.
        const int32_t length = int32_t(std::min<uint32_t>(line->length, units - line->start));
        RectPoint at{m_layout.x, int32_t(m_layout.y) + int32_t(i) * m_size};
        if (mode == kModePositions) {
            AlignPoint(&at, laid + line->start, length);
        } else if (mode == kModeDraw) {
            RectPoint anchor = at;
            DrawText(&anchor, &at, laid + line->start, length, false);
        } else {
            at = {0, 0};
        }
        line->x = To16(at.x);
        line->y = To16(at.y);
    }
    // The lines outlive the released text; from then on their starts and lengths have nothing to
    // index.
    if (m_layout.TextCapacity() > TextLayout::kKeptTextUnits) m_layout.ReleaseText();
}
