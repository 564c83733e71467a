// The record of a text laid out in a rectangle by FontManager::LayoutText: the block's anchor, the
// lines (start and length in the layout text, start point, truncation), the line height and the
// laid-out text itself with its terminating 0. Widgets read it after a layout; the text-edit widget
// owns one of its own. Starts and lengths are 16-bit, so a text is cut at 65535 code units.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"

struct TextLine {
    int16_t x;
    int16_t y;
    uint16_t start;
    uint16_t length;
    uint8_t truncated;
};

class TextLayout {
public:
    static constexpr uint32_t kLineGrowBy = 8;
    static constexpr uint32_t kMaxTextUnits = 65535;
    // A text whose storage holds more than this is not kept after its layout.
    static constexpr uint32_t kKeptTextUnits = 1024;

    // Empties lines and text, then copies the text (at most kMaxTextUnits units) and its terminator.
    void SetText(const char16_t* text);
    void SetText(const char16_t* text, int32_t length);
    // Null at or beyond the line count.
    const TextLine* GetLine(uint32_t index) const;
    TextLine* GetLine(uint32_t index);
    uint32_t LineCount() const { return m_lines.Count(); }
    bool AnyLineTruncated() const;
    // The block's anchor by the alignment flags of FontManager (top, bottom, left, right; neither of a
    // pair centres).
    void AlignBlock(const Rect& rect, uint32_t flags);
    // A truncated last line ends in U+2026.
    void AppendEllipsis();
    void Free();
    void Reset(uint16_t lineHeight);
    bool AppendLine(const TextLine& line) { return m_lines.Append(line) != CDynArray<TextLine>::kFailed; }

    // The laid-out text (never null), and its units without the terminator.
    const char16_t* Text() const { return m_text.Count() ? m_text.Data() : u""; }
    char16_t* MutableText() { return m_text.Data(); }
    uint32_t TextUnits() const { return m_text.Count() ? m_text.Count() - 1 : 0; }
    uint32_t TextCapacity() const { return m_text.Capacity(); }
    void ReleaseText() { m_text.ResetStorage(); }

    int16_t x = 0;
    int16_t y = 0;
    uint16_t lineHeight = 0;

private:
    CDynArray<TextLine> m_lines{kLineGrowBy};
    CDynArray<char16_t> m_text;
};
