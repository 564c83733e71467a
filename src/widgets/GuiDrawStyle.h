// Named GUI draw styles: a pen, a brush, a text style, a frame, a text-and-icon layout and a list of
// transforms, each part itself a named entry of the settings store under its own section prefix
// ("guipen\thin" is the section "thin" of guipen.cfg). Every entry inherits from the entry its
// "inherits" names, else from its kind's "default"; an entry whose section is missing is a copy of
// "default". The sheet builds entries on first request and keeps them for its life, so changes to the
// files take effect at the next start.
//
// In a draw style a "!" anywhere in a part's name makes that part final: set once, neither later keys
// nor inheriting styles change it.
//
// User-interface thread only; the settings store locks its own trees.
#pragma once

#include <cstdint>
#include <string>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StrHashMap.h"

class ConfigStore;
class GuiDrawContext;
struct CfgKey;
struct CfgSection;

struct GuiPen {
    uint32_t colour = 0;
    uint8_t alpha = 0;
    uint8_t width = 0;
    uint8_t type = 0;
    uint8_t dashLength = 0;
    uint8_t dashGap = 0;
};

struct GuiBrush {
    uint8_t type = 0;
    uint8_t alpha = 0;
};

struct GuiTextStyle {
    uint32_t colour = 0;
    uint8_t height = 0;
    uint8_t weight = 0;
};

// Margins, then corner radii.
struct GuiRect {
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;
    uint8_t topLeft = 0;
    uint8_t topRight = 0;
    uint8_t bottomLeft = 0;
    uint8_t bottomRight = 0;
};

struct GuiLayout {
    int16_t textX = 0;
    int16_t textY = 0;
    uint8_t textLayout = 0;
    int16_t icon1X = 0;
    int16_t icon1Y = 0;
    uint8_t icon1Layout = 0;
    int16_t icon2X = 0;
    int16_t icon2Y = 0;
    uint8_t icon2Layout = 0;
    uint8_t order = 0;
};

// A "guixform" section has no keys of its own: the value comes only from inheritance.
struct GuiTransform {
    uint32_t value = 0;
};

namespace GuiFinal {
constexpr uint32_t kPen = 1;
constexpr uint32_t kBrush = 2;
constexpr uint32_t kText = 4;
constexpr uint32_t kFrame = 8;
constexpr uint32_t kLayout = 16;
constexpr uint32_t kTransforms = 64;
} // namespace GuiFinal

struct GuiDrawStyle {
    static constexpr uint32_t kTransformsGrowBy = 8;

    CWideString name;
    GuiPen pen;
    GuiBrush brush;
    GuiTextStyle text;
    GuiRect frame;
    GuiLayout layout;
    CDynArray<uint32_t> transforms{kTransformsGrowBy};
    uint32_t finalFlags = 0;
};

class GuiDrawStyleSheet {
public:
    static constexpr uint32_t kListGrowBy = 8;
    static constexpr uint32_t kStyleBuckets = 389;
    static constexpr uint32_t kPartBuckets = 53;
    static constexpr uint32_t kLayoutBuckets = 389;
    static constexpr uint32_t kTransformBuckets = 193;
    // "inherits" names at most this many characters.
    static constexpr uint32_t kParentChars = 63;
    // A "!" mark is stripped this many times at most.
    static constexpr uint32_t kMaxMarks = 100;
    // Section paths longer than this name no section.
    static constexpr uint32_t kMaxPathBytes = 255;
    // Inheritance deeper than this many entries is cut: the entry there gets no parent.
    static constexpr uint32_t kMaxDepth = 32;

    explicit GuiDrawStyleSheet(GuiDrawContext* context);
    ~GuiDrawStyleSheet();
    GuiDrawStyleSheet(const GuiDrawStyleSheet&) = delete;
    GuiDrawStyleSheet& operator=(const GuiDrawStyleSheet&) = delete;

    // From the cache, else built and cached; null for an entry that cannot be built (its parent is
    // being built: an inheritance cycle, or no memory).
    GuiDrawStyle* FindStyle(const CWideString& name);
    GuiPen* FindPen(const CWideString& name);
    GuiBrush* FindBrush(const CWideString& name);
    GuiTextStyle* FindTextStyle(const CWideString& name);
    GuiRect* FindRect(const CWideString& name);
    GuiLayout* FindLayout(const CWideString& name);
    GuiTransform* FindTransform(const CWideString& name);

    GuiDrawContext* Context() const { return m_context; }
    // The styles the open scopes selected, the last one on top.
    uint32_t SelectedCount() const { return m_selected.Count(); }
    GuiDrawStyle* Selected() const { return m_selected.Count() ? m_selected[m_selected.Count() - 1] : nullptr; }
    void PushSelected(GuiDrawStyle* style) { m_selected.Append(style); }
    void PopSelected() {
        if (m_selected.Count()) m_selected.SetCount(m_selected.Count() - 1);
    }

    // One kind of entry: its section prefix and cache.
    struct Kind;

private:
    template <class Entry> Entry* Find(Kind& kind, const CWideString& name);
    template <class Entry> Entry* Build(Kind& kind, const CWideString& name);
    bool OnResolutionStack(const char* path) const;
    void ApplyKey(GuiPen& pen, const CfgKey& key);
    void ApplyKey(GuiBrush& brush, const CfgKey& key);
    void ApplyKey(GuiTextStyle& text, const CfgKey& key);
    void ApplyKey(GuiRect& frame, const CfgKey& key);
    void ApplyKey(GuiLayout& layout, const CfgKey& key);
    void ApplyKey(GuiTransform&, const CfgKey&) {}
    void ApplyKey(GuiDrawStyle& style, const CfgKey& key);
    template <class Entry> void FreeAll(Kind& kind);

    GuiDrawContext* m_context;
    // Section paths being built now (8-bit, owned).
    CDynArray<char*> m_resolving{kListGrowBy};
    CDynArray<GuiDrawStyle*> m_selected{kListGrowBy};
    Kind* m_kinds = nullptr;
};

// Selects a style for its lifetime: pushed on the sheet's stack (the GUI root's sheet when none is
// given; nothing without one) and the context's style table back at its first entry.
class GuiDrawStyleScope {
public:
    explicit GuiDrawStyleScope(const CWideString& name, GuiDrawStyleSheet* sheet = nullptr);
    ~GuiDrawStyleScope();
    GuiDrawStyleScope(const GuiDrawStyleScope&) = delete;
    GuiDrawStyleScope& operator=(const GuiDrawStyleScope&) = delete;
    bool IsSelected() const { return m_selected != 0; }

private:
    uint8_t m_selected = 0;
    GuiDrawStyleSheet* m_sheet = nullptr;
};

// One line: "drawstyle <name> pen <colour> <alpha> <width> <type> <dash> <gap> brush <type> <alpha>
// text <colour> <height> <weight> rect <8 values> layout <10 values> transforms <n> final 0x<flags>",
// colours in hexadecimal; "drawstyle <name> none" for a style that cannot be built.
std::string DescribeDrawStyle(const CWideString& name, const GuiDrawStyle* style);
