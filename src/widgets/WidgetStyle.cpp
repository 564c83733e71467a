/*
 * Turns style names into layout records and keeps them in one shared table. FindOrLoad searches
 * the table and, for a new name, has WidgetStyle::Load read the declaration and appends the
 * result; Get turns the index back into a record. Lengths are scaled while loading, so a change of
 * scale reaches the records only through ReloadAll, which rereads them in place and keeps their
 * indices.
 */
#include "widgets/WidgetStyle.h"

#include "dqorutil/CHeap.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

namespace {

WidgetStyleTable* g_table = nullptr;

const CWideString& Kw(UIKw entry) {
    return UIKeyword(entry);
}

// Empty or unrecognised text means kWhole.
int32_t PlacementOf(const CWideString& text) {
    if (text.Equals(Kw(UIKw::kBelowIcon))) return TextPlacement::kBelowIcon;
    if (text.Equals(Kw(UIKw::kAboveIcon))) return TextPlacement::kAboveIcon;
    if (text.Equals(Kw(UIKw::kLeftOfIcon))) return TextPlacement::kLeftOfIcon;
    if (text.Equals(Kw(UIKw::kRightOfIcon))) return TextPlacement::kRightOfIcon;
    return TextPlacement::kWhole;
}

} // namespace

// N wins over S and W over E, wherever the letters stand: "SE" gives 2 | 8 = 10, "NS" gives 1.
uint8_t ParseAnchorBits(const CWideString& text) {
    uint8_t bits = 0;
    if (text.Find(u"N") >= 0) bits |= StyleAnchor::kNorth;
    else if (text.Find(u"S") >= 0) bits |= StyleAnchor::kSouth;
    if (text.Find(u"W") >= 0) bits |= StyleAnchor::kWest;
    else if (text.Find(u"E") >= 0) bits |= StyleAnchor::kEast;
    return bits;
}

void WidgetStyle::Load(const CWideString& styleName) {
    CWideString path = Kw(UIKw::kGuimainPrefix);
    path.Append(styleName);
    UICfgDecl* d = UICfgMgr::Instance().FindDecl(path);
    // A style without a declaration keeps the name asked for (with the default's values), so that it is
    // loaded and reported once rather than for every widget naming it.
    name = styleName;
    if (d == nullptr) return;
    UIGraphics& g = GetUIGraphics();
    const CWideString& centre = Kw(UIKw::kCentreC);
    textStyle = d->GetString(Kw(UIKw::kStyle), Kw(UIKw::kDefaultStyle));
    textPlacement = PlacementOf(d->GetString(Kw(UIKw::kTextPlacement), Kw(UIKw::kEmptyText)));
    icon1Anchor = ParseAnchorBits(d->GetString(Kw(UIKw::kIcon1Anchor), centre));
    icon2Anchor = ParseAnchorBits(d->GetString(Kw(UIKw::kIcon2Anchor), centre));
    textAnchor = ParseAnchorBits(d->GetString(Kw(UIKw::kTextAnchor), centre));
    icon1OffsetX = g.ScaleX(d->GetInt(Kw(UIKw::kIcon1OffsetX), 0));
    icon1OffsetY = g.ScaleY(d->GetInt(Kw(UIKw::kIcon1OffsetY), 0));
    icon2OffsetX = g.ScaleX(d->GetInt(Kw(UIKw::kIcon2OffsetX), 0));
    icon2OffsetY = g.ScaleY(d->GetInt(Kw(UIKw::kIcon2OffsetY), 0));
    textOffsetX = g.ScaleX(d->GetInt(Kw(UIKw::kTextOffsetX), 0));
    textOffsetY = g.ScaleY(d->GetInt(Kw(UIKw::kTextOffsetY), 0));
    textPaddingX = g.ScaleX(d->GetInt(Kw(UIKw::kTextPaddingX), 0));
    textPaddingY = g.ScaleY(d->GetInt(Kw(UIKw::kTextPaddingY), 0));
}

WidgetStyleTable::WidgetStyleTable() {
    // Set before the first load, so that Get has a usable record even if entry 0 could not be
    // stored.
    m_fallback.textStyle = Kw(UIKw::kDefaultStyle);
    FindOrLoad(Kw(UIKw::kDefault));
}

WidgetStyleTable& WidgetStyleTable::Instance() {
    if (g_table == nullptr) {
        // The heap's failure path ends the program rather than answer null.
        void* block = CHeap::AllocOrFallback(sizeof(WidgetStyleTable), "WidgetStyleTable", false, false);
        g_table = static_cast<WidgetStyleTable*>(block);
        new (block) WidgetStyleTable();
    }
    return *g_table;
}

void WidgetStyleTable::Discard() {
    HeapDelete(g_table);
    // Cleared so that the next Instance call builds a new table; references obtained earlier are
    // dead from here on.
    g_table = nullptr;
}

int32_t WidgetStyleTable::FindOrLoad(const CWideString& name) {
    // Entries are only ever appended, which is why an index handed out once keeps naming the same
    // style.
    for (uint32_t i = 0; i < m_styles.Count(); ++i)
        if (m_styles.GetAt(i)->name.Equals(name)) return int32_t(i);
    WidgetStyle* style = HeapNew<WidgetStyle>();
    if (style == nullptr) return -1;
    style->Load(name);
    const uint32_t at = m_styles.Count();
    m_styles.Append(style);
    // The count is the test for a failed append; in that case the table has not taken the style
    // and it must be freed here.
    if (m_styles.Count() != at + 1) {
        HeapDelete(style);
        return -1;
    }
    return int32_t(at);
}

const WidgetStyle& WidgetStyleTable::Get(int32_t index) const {
    // The -1 of a failed FindOrLoad also ends up at entry 0.
    if (index >= 0 && uint32_t(index) < m_styles.Count()) return *m_styles.GetAt(uint32_t(index));
    return m_styles.Count() > 0 ? *m_styles.GetAt(0) : m_fallback;
}

void WidgetStyleTable::ReloadAll() {
    for (uint32_t i = 0; i < m_styles.Count(); ++i) {
        WidgetStyle* style = m_styles.GetAt(i);
        // A copy, not a reference: resetting the record below also clears its name, which Load
        // still needs. The reset itself matters because Load leaves the other fields alone when
        // the declaration is missing.
        const CWideString name = style->name;
        *style = WidgetStyle();
        style->Load(name);
    }
}
