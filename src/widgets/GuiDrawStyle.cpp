#include "widgets/GuiDrawStyle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "config/CfgTree.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"

namespace {

constexpr const char* kDefaultName = "default";
constexpr const char* kInheritsKey = "inherits";
constexpr char kFinalMark = '!';
constexpr int kHexBase = 16;
// Room for a formatted integer key read as a name.
constexpr size_t kNumberChars = 16;

enum KindIndex : uint32_t { kStyles, kPens, kBrushes, kTexts, kFrames, kLayouts, kTransforms, kKindCount };

struct KindInfo {
    const char* prefix;
    uint32_t buckets;
};

constexpr KindInfo kKinds[kKindCount] = {
    {"guidraw", GuiDrawStyleSheet::kStyleBuckets},      {"guipen", GuiDrawStyleSheet::kPartBuckets},
    {"guibrush", GuiDrawStyleSheet::kPartBuckets},      {"guitext", GuiDrawStyleSheet::kPartBuckets},
    {"guirect", GuiDrawStyleSheet::kPartBuckets},       {"guilayout", GuiDrawStyleSheet::kLayoutBuckets},
    {"guixform", GuiDrawStyleSheet::kTransformBuckets},
};

// The store's number rule: an integer key's value; a text is no number.
int32_t Number(const CfgKey& key) {
    return key.IsInteger() ? key.intValue : 0;
}

// Colours are hexadecimal text, with or without "0x"; an integer key keeps its bits.
uint32_t Colour(const CfgKey& key) {
    if (key.IsInteger()) return uint32_t(key.intValue);
    if (!key.IsText() || key.text == nullptr) return 0;
    return uint32_t(std::strtoul(key.text, nullptr, kHexBase));
}

// A key's value as a name: its text, or an integer written in decimal.
std::string NameText(const CfgKey& key) {
    if (key.IsText()) return key.text != nullptr ? key.text : "";
    if (!key.IsInteger()) return "";
    char number[kNumberChars];
    std::snprintf(number, sizeof number, "%d", key.intValue);
    return number;
}

bool Is(const CfgKey& key, const char* name) {
    return key.name != nullptr && std::strcmp(key.name, name) == 0;
}

CWideString Wide(const std::string& text) {
    CWideString s;
    s.AssignNarrow(text.c_str());
    return s;
}

// The section at the path "prefix\name", found through its parent's subsections; null when there is
// none or the path is too long for the store.
const CfgSection* FindEntrySection(const char* prefix, const std::string& name) {
    ConfigStore* store = GetConfigStore();
    std::string path = std::string(prefix) + "\\" + name;
    if (store == nullptr || name.empty() || path.size() > GuiDrawStyleSheet::kMaxPathBytes) return nullptr;
    const size_t cut = path.rfind('\\');
    const std::string leaf = path.substr(cut + 1);
    path.resize(cut);
    if (leaf.empty()) return nullptr;
    for (const CfgSection* s = store->FirstSubsection(path.c_str(), CfgTree::kFileCfg); s != nullptr; s = s->next)
        if (s->name != nullptr && strcasecmp(s->name, leaf.c_str()) == 0) return s;
    return nullptr;
}

std::string ParentName(const CfgSection* section) {
    if (section != nullptr)
        for (const CfgKey* k = section->firstKey; k != nullptr; k = k->next)
            if (Is(*k, kInheritsKey) && k->IsText() && k->text != nullptr && k->text[0] != 0)
                return std::string(k->text).substr(0, GuiDrawStyleSheet::kParentChars);
    return kDefaultName;
}

// Removes the final marks (at most the sheet's limit); whether there was one.
bool StripMarks(std::string* name) {
    bool marked = false;
    for (uint32_t n = 0; n < GuiDrawStyleSheet::kMaxMarks; ++n) {
        const size_t at = name->find(kFinalMark);
        if (at == std::string::npos) break;
        name->erase(at, 1);
        marked = true;
    }
    return marked;
}

void CopyValues(GuiDrawStyle& to, const GuiDrawStyle& from) {
    to.pen = from.pen;
    to.brush = from.brush;
    to.text = from.text;
    to.frame = from.frame;
    to.layout = from.layout;
    to.transforms.Assign(from.transforms);
    to.finalFlags = from.finalFlags;
}
template <class Entry> void CopyValues(Entry& to, const Entry& from) {
    to = from;
}

template <class Entry> void Name(Entry&, const std::string&) {}
void Name(GuiDrawStyle& style, const std::string& name) {
    style.name = Wide(name);
}

} // namespace

struct GuiDrawStyleSheet::Kind {
    explicit Kind(uint32_t index) : info(kKinds[index]), cache(kKinds[index].buckets) { cache.AllocBuckets(); }
    const KindInfo& info;
    StrHashMap cache;
};

GuiDrawStyleSheet::GuiDrawStyleSheet(GuiDrawContext* context) : m_context(context) {
    m_kinds = static_cast<Kind*>(AllocBlock(sizeof(Kind) * kKindCount, nullptr, true, false));
    if (m_kinds != nullptr)
        for (uint32_t i = 0; i < kKindCount; ++i)
            new (&m_kinds[i]) Kind(i);
}

template <class Entry> void GuiDrawStyleSheet::FreeAll(Kind& kind) {
    for (uint32_t b = 0; b < kind.cache.BucketCount(); ++b)
        for (StrHashMap::Node* n = kind.cache.BucketHead(b); n != nullptr; n = n->next)
            HeapDelete(reinterpret_cast<Entry*>(n->value));
    kind.cache.Destroy();
}

GuiDrawStyleSheet::~GuiDrawStyleSheet() {
    for (uint32_t i = 0; i < m_resolving.Count(); ++i)
        ProgramFree(m_resolving[i]);
    if (m_kinds == nullptr) return;
    FreeAll<GuiDrawStyle>(m_kinds[kStyles]);
    FreeAll<GuiPen>(m_kinds[kPens]);
    FreeAll<GuiBrush>(m_kinds[kBrushes]);
    FreeAll<GuiTextStyle>(m_kinds[kTexts]);
    FreeAll<GuiRect>(m_kinds[kFrames]);
    FreeAll<GuiLayout>(m_kinds[kLayouts]);
    FreeAll<GuiTransform>(m_kinds[kTransforms]);
    for (uint32_t i = 0; i < kKindCount; ++i)
        m_kinds[i].~Kind();
    ProgramFree(m_kinds);
}

bool GuiDrawStyleSheet::OnResolutionStack(const char* path) const {
    for (uint32_t i = 0; i < m_resolving.Count(); ++i)
        if (strcasecmp(m_resolving[i], path) == 0) return true;
    return false;
}

template <class Entry> Entry* GuiDrawStyleSheet::Find(Kind& kind, const CWideString& name) {
    if (StrHashMap::Node* cached = kind.cache.Find(name)) return reinterpret_cast<Entry*>(cached->value);
    Entry* entry = Build<Entry>(kind, name);
    if (entry != nullptr && kind.cache.Insert(name, reinterpret_cast<uintptr_t>(entry)) == nullptr) {
        HeapDelete(entry);
        return nullptr;
    }
    return entry;
}

template <class Entry> Entry* GuiDrawStyleSheet::Build(Kind& kind, const CWideString& wideName) {
    const std::string name = wideName.GetNarrowText();
    Entry* entry = HeapNew<Entry>();
    if (entry == nullptr) return nullptr;
    Name(*entry, name);
    const CfgSection* section = FindEntrySection(kind.info.prefix, name);
    const std::string parent = ParentName(section);
    const std::string parentPath = std::string(kind.info.prefix) + "\\" + parent;
    if (OnResolutionStack(parentPath.c_str())) {
        HeapDelete(entry);
        return nullptr;
    }
    if (strcasecmp(parent.c_str(), name.c_str()) != 0 && m_resolving.Count() < kMaxDepth) {
        char* own = StrDup((std::string(kind.info.prefix) + "\\" + name).c_str());
        if (own != nullptr && m_resolving.Append(own) != CDynArray<char*>::kFailed) {
            if (const Entry* from = Find<Entry>(kind, Wide(parent))) CopyValues(*entry, *from);
            m_resolving.SetCount(m_resolving.Count() - 1);
        }
        ProgramFree(own);
    }
    if (section != nullptr)
        for (const CfgKey* k = section->firstKey; k != nullptr; k = k->next)
            if (k->name != nullptr && !Is(*k, kInheritsKey)) ApplyKey(*entry, *k);
    return entry;
}

void GuiDrawStyleSheet::ApplyKey(GuiPen& pen, const CfgKey& key) {
    if (Is(key, "color")) pen.colour = Colour(key);
    else if (Is(key, "alpha")) pen.alpha = uint8_t(Number(key));
    else if (Is(key, "width")) pen.width = uint8_t(Number(key));
    else if (Is(key, "type")) pen.type = uint8_t(Number(key));
    else if (Is(key, "dashlen")) pen.dashLength = uint8_t(Number(key));
    else if (Is(key, "dashbreak")) pen.dashGap = uint8_t(Number(key));
}

void GuiDrawStyleSheet::ApplyKey(GuiBrush& brush, const CfgKey& key) {
    // "gradient" is accepted and means nothing.
    if (Is(key, "type")) brush.type = uint8_t(Number(key));
    else if (Is(key, "alpha")) brush.alpha = uint8_t(Number(key));
}

void GuiDrawStyleSheet::ApplyKey(GuiTextStyle& text, const CfgKey& key) {
    if (Is(key, "color")) text.colour = Colour(key);
    else if (Is(key, "height")) text.height = uint8_t(Number(key));
    else if (Is(key, "weight")) text.weight = uint8_t(Number(key));
}

void GuiDrawStyleSheet::ApplyKey(GuiRect& frame, const CfgKey& key) {
    struct Field {
        const char* key;
        uint8_t GuiRect::*field;
    };
    static constexpr Field kFields[] = {
        {"l", &GuiRect::left},        {"t", &GuiRect::top},          {"r", &GuiRect::right},
        {"b", &GuiRect::bottom},      {"tl", &GuiRect::topLeft},     {"tr", &GuiRect::topRight},
        {"bl", &GuiRect::bottomLeft}, {"br", &GuiRect::bottomRight},
    };
    for (const Field& f : kFields)
        if (Is(key, f.key)) frame.*f.field = uint8_t(Number(key));
}

void GuiDrawStyleSheet::ApplyKey(GuiLayout& layout, const CfgKey& key) {
    struct Position {
        const char* key;
        int16_t GuiLayout::*field;
    };
    struct Code {
        const char* key;
        uint8_t GuiLayout::*field;
    };
    static constexpr Position kPositions[] = {
        {"text_x", &GuiLayout::textX},   {"text_y", &GuiLayout::textY},   {"icon1_x", &GuiLayout::icon1X},
        {"icon1_y", &GuiLayout::icon1Y}, {"icon2_x", &GuiLayout::icon2X}, {"icon2_y", &GuiLayout::icon2Y},
    };
    static constexpr Code kCodes[] = {
        {"text_layout", &GuiLayout::textLayout},
        {"icon1_layout", &GuiLayout::icon1Layout},
        {"icon2_layout", &GuiLayout::icon2Layout},
        {"order", &GuiLayout::order},
    };
    for (const Position& p : kPositions)
        if (Is(key, p.key)) layout.*p.field = int16_t(Number(key));
    for (const Code& c : kCodes)
        if (Is(key, c.key)) layout.*c.field = uint8_t(Number(key));
}

void GuiDrawStyleSheet::ApplyKey(GuiDrawStyle& style, const CfgKey& key) {
    std::string name = NameText(key);
    const bool final = StripMarks(&name);
    const CWideString part = Wide(name);
    // Each part key replaces its part unless that part is final; "!" then makes it final.
    auto assign = [&](uint32_t flag, auto find, auto apply) {
        if ((style.finalFlags & flag) == 0)
            if (auto* found = (this->*find)(part)) apply(*found);
        if (final) style.finalFlags |= flag;
    };
    if (Is(key, "pen"))
        assign(GuiFinal::kPen, &GuiDrawStyleSheet::FindPen, [&](const GuiPen& p) { style.pen = p; });
    else if (Is(key, "brush"))
        assign(GuiFinal::kBrush, &GuiDrawStyleSheet::FindBrush, [&](const GuiBrush& b) { style.brush = b; });
    else if (Is(key, "text"))
        assign(GuiFinal::kText, &GuiDrawStyleSheet::FindTextStyle, [&](const GuiTextStyle& t) { style.text = t; });
    else if (Is(key, "rect"))
        assign(GuiFinal::kFrame, &GuiDrawStyleSheet::FindRect, [&](const GuiRect& r) { style.frame = r; });
    else if (Is(key, "layout"))
        assign(GuiFinal::kLayout, &GuiDrawStyleSheet::FindLayout, [&](const GuiLayout& l) { style.layout = l; });
    else if (Is(key, "transform"))
        assign(GuiFinal::kTransforms, &GuiDrawStyleSheet::FindTransform, [&](const GuiTransform& t) {
            style.transforms.SetCount(0);
            style.transforms.Append(t.value);
        });
    else if (Is(key, "transform+")) {
        if (const GuiTransform* t = FindTransform(part)) style.transforms.Append(t->value);
    }
}

GuiDrawStyle* GuiDrawStyleSheet::FindStyle(const CWideString& name) {
    return m_kinds ? Find<GuiDrawStyle>(m_kinds[kStyles], name) : nullptr;
}
GuiPen* GuiDrawStyleSheet::FindPen(const CWideString& name) {
    return m_kinds ? Find<GuiPen>(m_kinds[kPens], name) : nullptr;
}
GuiBrush* GuiDrawStyleSheet::FindBrush(const CWideString& name) {
    return m_kinds ? Find<GuiBrush>(m_kinds[kBrushes], name) : nullptr;
}
GuiTextStyle* GuiDrawStyleSheet::FindTextStyle(const CWideString& name) {
    return m_kinds ? Find<GuiTextStyle>(m_kinds[kTexts], name) : nullptr;
}
GuiRect* GuiDrawStyleSheet::FindRect(const CWideString& name) {
    return m_kinds ? Find<GuiRect>(m_kinds[kFrames], name) : nullptr;
}
GuiLayout* GuiDrawStyleSheet::FindLayout(const CWideString& name) {
    return m_kinds ? Find<GuiLayout>(m_kinds[kLayouts], name) : nullptr;
}
GuiTransform* GuiDrawStyleSheet::FindTransform(const CWideString& name) {
    return m_kinds ? Find<GuiTransform>(m_kinds[kTransforms], name) : nullptr;
}

GuiDrawStyleScope::GuiDrawStyleScope(const CWideString& name, GuiDrawStyleSheet* sheet) : m_sheet(sheet) {
    if (m_sheet == nullptr)
        if (GuiRoot* root = GetGuiRoot()) m_sheet = root->DrawStyles();
    GuiDrawStyle* style = m_sheet != nullptr ? m_sheet->FindStyle(name) : nullptr;
    if (style == nullptr) return;
    m_sheet->PushSelected(style);
    if (GuiDrawContext* context = m_sheet->Context()) context->SelectStyle(-1, nullptr);
    m_selected = 1;
}

GuiDrawStyleScope::~GuiDrawStyleScope() {
    if (m_selected != 0) m_sheet->PopSelected();
}

std::string DescribeDrawStyle(const CWideString& name, const GuiDrawStyle* style) {
    std::string line = "drawstyle " + std::string(name.GetNarrowText());
    if (style == nullptr) return line + " none";
    char text[512];
    const GuiPen& p = style->pen;
    const GuiRect& r = style->frame;
    const GuiLayout& l = style->layout;
    std::snprintf(text, sizeof text,
                  " pen %x %u %u %u %u %u brush %u %u text %x %u %u rect %u %u %u %u %u %u %u %u"
                  " layout %d %d %u %d %d %u %d %d %u %u transforms %u final 0x%x",
                  p.colour, p.alpha, p.width, p.type, p.dashLength, p.dashGap, style->brush.type, style->brush.alpha,
                  style->text.colour, style->text.height, style->text.weight, r.left, r.top, r.right, r.bottom,
                  r.topLeft, r.topRight, r.bottomLeft, r.bottomRight, l.textX, l.textY, l.textLayout, l.icon1X,
                  l.icon1Y, l.icon1Layout, l.icon2X, l.icon2Y, l.icon2Layout, l.order, style->transforms.Count(),
                  style->finalFlags);
    return line + text;
}
