// Widget geometry and anchor layout: the rectangle and its frames, the anchor relations declared by
// "anchorto", and the three passes (anchor, centre, flex) that LayoutChildren runs over a container's
// children, each bounded by children + 1 sweeps and the whole by four flex iterations.
#include <algorithm>

#include "dqorutil/CHeap.h"
#include "widgets/ConfigHelper.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

using namespace WidgetState;

namespace {

constexpr uint8_t kByteMask = 0xFF;

// Keeps the value modulo 65536, read as signed: 40000 becomes -25536.
int16_t Low16(int64_t value) {
    return int16_t(uint16_t(uint64_t(value) & 0xFFFFu));
}

// A position summed from offsets a document may push near the 32-bit limits: as it is when it fits,
// else its low 16 bits, which are all a rectangle keeps of it.
int32_t Coordinate(int64_t value) {
    // 70000 fits 32 bits and is returned unchanged, while 4294967301 does not and comes back as 5.
    return value == int64_t(int32_t(value)) ? int32_t(value) : Low16(value);
}

// Widening before the subtraction lets edges up to 65535 apart be measured without overflow, and
// the result does not depend on which edge is the larger.
int32_t Width(const ShortRect& r) {
    return std::abs(int32_t(r.right) - int32_t(r.left));
}

int32_t Height(const ShortRect& r) {
    return std::abs(int32_t(r.bottom) - int32_t(r.top));
}

// An optional sign and one or more digits, nothing else.
bool IsNumeric(const CWideString& text, int32_t* value) {
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    uint32_t at = 0;
    bool negative = false;
    if (at < n && (p[at] == u'+' || p[at] == u'-')) negative = p[at++] == u'-';
    // Refuses empty text and a lone sign. The output is written only on success, so a caller's
    // default survives a refusal.
    if (at == n) return false;
    // Unsigned, so that an overlong number wraps instead of overflowing a signed value:
    // "4294967297" reads as 1.
    uint32_t number = 0;
    for (; at < n; ++at) {
        if (p[at] < u'0' || p[at] > u'9') return false;
        number = number * 10u + uint32_t(p[at] - u'0');
    }
    *value = int32_t(negative ? 0u - number : number);
    return true;
}

// Turns a relation round to the other widget's point of view: east swaps with west and north with
// south, offsets included. The record is filled by position, so this line depends on the order of
// AnchorRecord's fields.
AnchorRecord Mirrored(const AnchorRecord& r, QorWidget* partner) {
    return AnchorRecord{partner, r.offsetE, r.offsetS, r.offsetW, r.offsetN, r.anchorE, r.anchorS, r.anchorW, r.anchorN};
}

// Finds the first record naming the partner, or null. The result points into the array, so a later
// DropLast may shift a different record under it.
AnchorRecord* RecordFor(CDynArray<AnchorRecord>& records, const QorWidget* partner) {
    for (uint32_t i = 0; i < records.Count(); ++i)
        if (records[i].partner == partner) return &records[i];
    return nullptr;
}

// Removes the last record that names the widget.
void DropLast(CDynArray<AnchorRecord>& records, const QorWidget* widget) {
    for (uint32_t i = records.Count(); i-- > 0;) {
        if (records[i].partner != widget) continue;
        // Shifting the rest down keeps the records in their order, which matters because the
        // layout passes take the first usable record for a side.
        for (uint32_t j = i; j + 1 < records.Count(); ++j)
            records[j] = records[j + 1];
        records.SetCount(records.Count() - 1);
        return;
    }
}

// The chains flexing found, each a run of members in one array: the process has one store, emptied
// whenever the anchor graph changes.
struct FlexChainRecord {
    // An index into the store's members, not a pointer, so it stays right when that array grows.
    uint32_t first;
    uint32_t count;
    // When clean: the clock and shared epoch at which measuring it changed nothing, and the partners
    // whose sides it measured between (null where it stopped before).
    uint64_t cleanEpoch;
    uint64_t sharedEpoch;
    QorWidget* farPartner;
    QorWidget* nearPartner;
    uint8_t horizontal;
    uint8_t clean;
};

struct FlexChainStore {
    // The value of s_anchorGraphVersion these chains were built for. Zero differs from that
    // counter's starting value, so the first use brings a new store up to date.
    uint64_t version = 0;
    CDynArray<FlexChainRecord> chains{8};
    CDynArray<QorWidget*> members{32};
};

// Also the result when a chain could not be stored. Such a chain is still measured, but nothing
// about it is remembered.
constexpr uint32_t kNoChain = 0xFFFFFFFFu;
FlexChainStore* g_chainStore = nullptr;

// The axis is compared as well as the members, since the same widgets may form a chain both across
// and down. Order counts too.
bool SameChain(const FlexChainStore& store, uint32_t index, const CDynArray<QorWidget*>& chain, bool horizontal) {
    const FlexChainRecord& r = store.chains[index];
    if (r.count != chain.Count() || r.horizontal != uint8_t(horizontal)) return false;
    for (uint32_t i = 0; i < r.count; ++i)
        if (store.members[r.first + i] != chain[i]) return false;
    return true;
}

uint32_t AddChain(FlexChainStore& store, const CDynArray<QorWidget*>& chain, bool horizontal) {
    const uint32_t first = store.members.Count();
    if (store.members.Append(chain.Data(), chain.Count()) == CDynArray<QorWidget*>::kFailed) return kNoChain;
    const FlexChainRecord record{first, chain.Count(), 0, 0, nullptr, nullptr, uint8_t(horizontal), 0};
    if (store.chains.Append(record) == CDynArray<FlexChainRecord>::kFailed) {
        // Takes the members back out, so that a failed append leaves no run without a record.
        store.members.SetCount(first);
        return kNoChain;
    }
    return store.chains.Count() - 1;
}

} // namespace

// The layout clock: SetRect advances it when a rectangle really changes and stamps the widget with
// the new value. The flex code compares those stamps with the clock saved at a chain's last clean
// measurement. A change of the shared epoch voids every chain's measurement at once, and the graph
// version tells when the chains themselves are out of date.
uint64_t QorWidget::s_layoutEpoch = 1;
uint64_t QorWidget::s_sharedEpoch = 1;
uint64_t QorWidget::s_anchorGraphVersion = 1;

void QorWidget::ReleaseFlexChains() {
    HeapDelete(g_chainStore);
    g_chainStore = nullptr;
}

// Geometry.

namespace {

// GetRect in place: the passes ask for rectangles thousands of times a layout.
inline ShortRect FrameRect(QorWidget* w) {
    // The stored rectangle is relative to the widget's origin, which is added here. SetRect
    // subtracts the same origin, so what GetRect returns can be handed back to SetRect unchanged.
    const WidgetPoint o = w->GetOrigin();
    const ShortRect& r = w->StoredRect();
    return ShortRect{Low16(r.left + o.x), Low16(r.top + o.y), Low16(r.right + o.x), Low16(r.bottom + o.y)};
}

} // namespace

ShortRect QorWidget::GetRect() {
    return FrameRect(this);
}

// The left and top edges stay put even when the rectangle is reversed: left 50 and right 20 become
// 50 to 80.
void QorWidget::SetRectFromRect(const ShortRect& r) {
    SetRect(r.left, r.top, Width(r), Height(r));
}

void QorWidget::MoveBy(int32_t dx, int32_t dy) {
    const ShortRect r = GetRect();
    SetRect(r.left + dx, r.top + dy, Width(r), Height(r));
}

WidgetPoint QorWidget::GetPosition() {
    const ShortRect r = GetRect();
    return {r.left, r.top};
}

// The sum stops before the topmost widget, so the result is relative to that widget's corner.
// Scroll offsets are not taken into account here, unlike in ToRootPoint.
WidgetPoint QorWidget::GetAbsolutePosition() {
    WidgetPoint p{0, 0};
    for (QorWidget* w = this; w != nullptr && w->m_parent != nullptr; w = w->m_parent) {
        const WidgetPoint q = w->GetPosition();
        p.x += q.x;
        p.y += q.y;
    }
    return p;
}

ShortRect QorWidget::GetAbsoluteRect() {
    const WidgetPoint p = GetAbsolutePosition();
    const ShortRect r = GetRect();
    return ShortRect{Low16(p.x), Low16(p.y), Low16(p.x + Width(r)), Low16(p.y + Height(r))};
}

// Both far edges belong to the rectangle, so even one of zero width and height contains a single
// point.
bool QorWidget::PointInRect(const ShortRect& r, WidgetPoint p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// Takes the position in the frame GetRect uses. Negative sizes are reported and become 0.
void QorWidget::SetRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 0) {
        ShowUIConfigError(this, "QorWidget::SetRect() -- Attempted to set an invalid width of %i, defaulting to a "
                                "width of 0.", w);
        w = 0;
    }
    if (h < 0) {
        ShowUIConfigError(this, "QorWidget::SetRect() -- Attempted to set an invalid height of %i, defaulting to a "
                                "height of 0.", h);
        h = 0;
    }
    const WidgetPoint o = GetOrigin();
    // The subtraction and the sums with the size are done in 64 bits, as the arguments may lie
    // near the 32-bit limits. What is stored is the low 16 bits.
    const int64_t x0 = int64_t(x) - o.x, y0 = int64_t(y) - o.y;
    const ShortRect r{Low16(x0), Low16(y0), Low16(x0 + w), Low16(y0 + h)};
    // An unchanged rectangle returns before the clock moves or layout is requested. Layout can
    // settle because of this, and FlexOnAxis reads an unmoved clock as proof that nothing was
    // resized.
    if (r.left == m_rect.left && r.top == m_rect.top && r.right == m_rect.right && r.bottom == m_rect.bottom) return;
    m_rect = r;
    // The clock is advanced before it is copied, so the stamp is greater than that of any
    // measurement recorded so far.
    m_changedAt = ++s_layoutEpoch;
    WidgetHost* host = Host();
    QorWidget* root = host ? host->RootWidget() : nullptr;
    MarkAnchoredForLayout(root);
    if (m_parent) m_parent->RequestLayout(root);
    RequestLayout(root);
    if ((m_state & kNeedsRedraw) == 0) SetState(kNeedsRedraw, true);
}

void QorWidget::SetZ(int32_t z) {
    // A negative value turns into a very large unsigned one, so -1 is reported as above the
    // maximum and becomes kMaxZ, not kMinZ.
    uint32_t value = uint32_t(z);
    if (value < kMinZ) {
        ShowUIConfigError(this, "QorWidget::SetZ() -- Z order value below minimum (%d).", int(kMinZ));
        value = kMinZ;
    } else if (value > kMaxZ) {
        ShowUIConfigError(this, "QorWidget::SetZ() -- Z order value above maximum (%d).", int(kMaxZ));
        value = kMaxZ;
    }
    m_z = uint8_t(value);
}

// Climbs one parent at a time, adding the widget's position and subtracting the parent's scroll. A
// point (5, 5) in a widget at (10, 20), under a parent scrolled by (0, 15), is (15, 10) in the
// parent.
WidgetPoint QorWidget::ToRootPoint(WidgetPoint p) {
    if (m_parent == nullptr) return p;
    const ShortRect r = GetRect();
    const WidgetPoint scroll = m_parent->GetScrollOffset();
    return m_parent->ToRootPoint(WidgetPoint{p.x + r.left - scroll.x, p.y + r.top - scroll.y});
}

// Takes a rectangle in this widget's frame and returns it in the topmost widget's, cut to the size
// of each widget on the way. When nothing remains the result is reversed, not zeroed: 110 to 120
// in a widget 100 wide becomes 110 to 100. Callers have to check for right below left, or bottom
// below top.
ShortRect QorWidget::ClipToVisible(ShortRect r) {
    const ShortRect own = GetRect();
    ShortRect c{std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0),
                std::min<int16_t>(r.right, Low16(Width(own))), std::min<int16_t>(r.bottom, Low16(Height(own)))};
    if (m_parent == nullptr) return c;
    const WidgetPoint scroll = m_parent->GetScrollOffset();
    const int32_t dx = own.left - scroll.x, dy = own.top - scroll.y;
    return m_parent->ClipToVisible(
        ShortRect{Low16(c.left + dx), Low16(c.top + dy), Low16(c.right + dx), Low16(c.bottom + dy)});
}

void QorWidget::MirrorLayout() {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        m_children[i]->MirrorLayout();
    const ShortRect r = GetRect();
    const int32_t parentWidth = m_parent ? Width(m_parent->GetRect()) : 0;
    const auto even = [](int32_t n) { return (n / 2) * 2; };
    // In a parent 200 wide, a widget at 10 with width 50 moves to 200 - 10 - 50 = 140, so its left
    // gap becomes its right gap. Odd widths are rounded down to even for the position only; the
    // size is kept. With the parent's width unchanged, a second call restores the first position.
    SetRect(even(parentWidth) - r.left - even(Width(r)), r.top, Width(r), Height(r));
}

// Anchors.

void QorWidget::InitializeLayout() {
    UICfgDecl* d = Decl();
    if (d == nullptr) return;
    const CWideString& anchorTo = d->GetString(UIKeyword(UIKw::kAnchorto), UIKeyword(UIKw::kEmptyText));
    if (!anchorTo.IsEmpty()) {
        // The property is a list of triples: target, directions, offset. "parent;NW;4;title;S;6"
        // has six pieces and declares two relations.
        CDynArray<uint32_t> starts;
        const char16_t* p = anchorTo.GetBuffer();
        const uint32_t n = anchorTo.GetLength();
        starts.Append(0u);
        for (uint32_t i = 0; i < n; ++i)
            if (p[i] == u';') starts.Append(i + 1);
        const uint32_t pieces = starts.Count();
        // A trailing separator counts as one more, empty piece, so "parent;N;4;" has four and is
        // malformed. This return skips ReadFlexAndZ as well, whereas a bad offset or an unknown
        // target costs just its own triple.
        if (pieces % 3 != 0) {
            ShowUIConfigError(this, "QorWidget::InitializeLayout() -- Malformed anchor property for widget %S.",
                              m_name.GetBuffer());
            return;
        }
        const auto piece = [&](uint32_t k) {
            // Steps back over the separator. In "parent;N;4" the pieces start at 0, 7 and 9, so
            // the second one runs from 7 to 8 and is "N".
            const uint32_t end = k + 1 < pieces ? starts[k + 1] - 1 : n;
            return anchorTo.Mid(int32_t(starts[k]), int32_t(end - starts[k]));
        };
        if (m_parent == nullptr) {
            ShowUIConfigError(this, "QorWidget::InitializeLayout() -- Parent required to initialize anchoring.");
        } else {
            for (uint32_t k = 0; k < pieces; k += 3) {
                const CWideString target = piece(k), directions = piece(k + 1), offsetText = piece(k + 2);
                int32_t offset = 0;
                if (!IsNumeric(offsetText, &offset)) {
                    ShowUIConfigError(this, "QorWidget::InitializeLayout() -- Offset is not numeric: \"%S\".",
                                      offsetText.GetBuffer());
                    continue;
                }
                // Other names are looked up from the parent, so a sibling has to exist there
                // before a widget that anchors to it is initialized.
                QorWidget* partner =
                    target.Equals(UIKeyword(UIKw::kParent)) ? m_parent : m_parent->FindChild(target, false);
                if (partner == nullptr) {
                    ShowUIConfigError(this, "QorWidget::InitializeLayout() -- Cannot find widget named %S for anchoring.",
                                      target.GetBuffer());
                    continue;
                }
                partner->AddAnchorRelationship(partner, this, directions, offset);
            }
        }
    }
    ReadFlexAndZ();
}

// Uses the declaration without testing it; InitializeLayout has returned already when there is
// none.
void QorWidget::ReadFlexAndZ() {
    UICfgDecl* d = Decl();
    SetHFlex(d->GetInt(UIKeyword(UIKw::kHflex), 0));
    SetVFlex(d->GetInt(UIKeyword(UIKw::kVflex), 0));
    // The mask is applied before SetZ checks the range, so a declared 257 arrives as 1 and is not
    // reported.
    SetZ(d->GetInt(UIKeyword(UIKw::kZ), 1) & kByteMask);
}

// Stores a relation twice: in the target's m_anchoredWidgets as the document wrote it, and in the
// anchored widget's m_anchors from that widget's own side. If B anchors to its sibling A with "E"
// and 8, A's record says that B is on its east, and B's says that its west side meets A, which
// puts B's left edge 8 past A's right. The refusals come before anything is stored, so a rejected
// relation leaves both widgets as they were.
void QorWidget::AddAnchorRelationship(QorWidget* target, QorWidget* anchored, const CWideString& directions,
                                      int32_t offset) {
    QorWidget* t = target ? target : this;
    if (anchored == nullptr) {
        ShowUIConfigError(this, "QorWidget::AddAnchorRelationship() -- Incoming widget is not valid");
        return;
    }
    CWideString upper(directions);
    upper.MakeUpper();
    AnchorRecord written{anchored, 0, 0, 0, 0, 0, 0, 0, 0};
    // Letters may come in any order and case, and repeats do no harm. One unknown letter refuses
    // the whole relation.
    for (uint32_t i = 0; i < upper.GetLength(); ++i) {
        switch (upper.GetBuffer()[i]) {
        case u'N': written.anchorN = 1; break;
        case u'S': written.anchorS = 1; break;
        case u'E': written.anchorE = 1; break;
        case u'W': written.anchorW = 1; break;
        default:
            ShowUIConfigError(this, "QorWidget::AddAnchorRelationship() -- Invalid anchoring direction definition: '%S'",
                              directions.GetBuffer());
            return;
        }
    }
    UIGraphics& graphics = GetUIGraphics();
    // Offsets are stored already scaled, separately for each axis, so the layout passes and the
    // comparison with a paired record work in the same units.
    const int32_t dx = graphics.ScaleX(offset), dy = graphics.ScaleY(offset);
    written.offsetW = written.anchorW ? dx : 0;
    written.offsetE = written.anchorE ? dx : 0;
    written.offsetN = written.anchorN ? dy : 0;
    written.offsetS = written.anchorS ? dy : 0;
    const bool parent = anchored->m_parent == t;
    // Paired: t named the anchored widget in its own "anchorto".
    if (const AnchorRecord* paired = RecordFor(t->m_anchors, anchored)) {
        // The new directions have to be among those the target declared towards this widget. Extra
        // directions on the target's side are accepted.
        if ((written.anchorN && !paired->anchorN) || (written.anchorS && !paired->anchorS) ||
            (written.anchorE && !paired->anchorE) || (written.anchorW && !paired->anchorW)) {
            ShowUIConfigError(this, "QorWidget::AddAnchorRelationship() -- Inconsistent anchoring direction "
                                    "definitions with paired widget [%S].", anchored->m_name.GetBuffer());
            return;
        }
        // Differing offsets are reported but do not stop the relation: the values of the side
        // declared first win, so both widgets work with one gap.
        if (written.offsetN != paired->offsetN || written.offsetS != paired->offsetS ||
            written.offsetE != paired->offsetE || written.offsetW != paired->offsetW) {
            ShowUIConfigError(this, "QorWidget::AddAnchorRelationship() -- Inconsistent anchoring offset "
                                    "definitions with paired widget [%S].", anchored->m_name.GetBuffer());
            written.offsetN = paired->offsetN;
            written.offsetS = paired->offsetS;
            written.offsetE = paired->offsetE;
            written.offsetW = paired->offsetW;
        }
    }
    // Against the parent, "E" joins the two east sides, because the child lies inside. Against a
    // sibling the sides that meet face each other, so the record is mirrored. The partner is then
    // set for both cases, since the unmirrored copy still names the anchored widget itself.
    AnchorRecord own = parent ? written : Mirrored(written, t);
    own.partner = t;
    for (uint32_t i = 0; i < anchored->m_anchors.Count(); ++i) {
        const AnchorRecord& r = anchored->m_anchors[i];
        // Records towards the same target are no conflict, as they are merged below. Towards
        // others, a side of the widget may be bound to just one partner.
        if (r.partner == t) continue;
        if ((r.anchorN && own.anchorN) || (r.anchorS && own.anchorS) || (r.anchorE && own.anchorE) ||
            (r.anchorW && own.anchorW)) {
            ShowUIConfigError(this, "QorWidget::AddAnchorRelationship() -- Attempting to anchor paired widget [%S] to "
                                    "more than one widget in the same direction on the same axis.",
                              anchored->m_name.GetBuffer());
            return;
        }
    }
    AnchorRecord* existing = RecordFor(t->m_anchoredWidgets, anchored);
    AnchorRecord* existingOwn = RecordFor(anchored->m_anchors, t);
    if (existing != nullptr && existingOwn != nullptr) {
        // Merging adds directions and never removes one. An offset of 0 does not replace an
        // earlier one: after "N" with 4, a second "N" with 0 leaves 4, while "W" with 6 adds a
        // side.
        const auto merge = [](AnchorRecord& into, const AnchorRecord& from) {
            const auto flag = [](int32_t& f, int32_t n) { f = n ? n : f; };
            const auto off = [](int32_t& o, int32_t n) { o = n != 0 ? n : o; };
            flag(into.anchorN, from.anchorN), flag(into.anchorS, from.anchorS);
            flag(into.anchorE, from.anchorE), flag(into.anchorW, from.anchorW);
            off(into.offsetN, from.offsetN), off(into.offsetS, from.offsetS);
            off(into.offsetE, from.offsetE), off(into.offsetW, from.offsetW);
        };
        merge(*existing, written);
        merge(*existingOwn, own);
    } else {
        t->m_anchoredWidgets.Append(written);
        anchored->m_anchors.Append(own);
    }
    AnchorGraphChanged();
    // RunPass treats children without this flag as already placed, so without it the new anchor
    // would not be applied.
    anchored->SetState(kNeedsLayout, true);
}

// Partners hold plain pointers back to this widget, so its records are removed from both of their
// lists, not just from its own. A partner linked both ways loses both records in the first loop,
// and the second loop's DropLast then finds nothing to remove.
void QorWidget::ClearAnchors() {
    AnchorGraphChanged();
    for (uint32_t i = m_anchoredWidgets.Count(); i-- > 0;) {
        QorWidget* partner = m_anchoredWidgets[i].partner;
        DropLast(partner->m_anchors, this);
        DropLast(partner->m_anchoredWidgets, this);
        m_anchoredWidgets.SetCount(i);
    }
    for (uint32_t i = m_anchors.Count(); i-- > 0;) {
        QorWidget* partner = m_anchors[i].partner;
        DropLast(partner->m_anchors, this);
        DropLast(partner->m_anchoredWidgets, this);
        m_anchors.SetCount(i);
    }
}

// The four flags name the sides of the caller that are to meet this widget. They matter only when
// this widget is hidden and its visibility affects layout.
ShortRect QorWidget::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    // A widget's own children anchor to its client area, in their frame: a plain widget with children
    // answers as the containers do, so that "parent" never mixes frames.
    if (forWidget != nullptr && forWidget->m_parent == this) {
        const ShortRect r = FrameRect(this);
        return ShortRect{0, 0, Low16(Width(r)), Low16(Height(r))};
    }
    ShortRect r = FrameRect(this);
    if ((m_state & kVisible) || !(m_state & kStateAffectsLayout)) return r;
    // The hidden widget shrinks to a line at the side its neighbour is heading for, so the
    // neighbour closes up. With a partner from 10 to 60, a follower anchored west with offset 4
    // lands at 14 instead of 64. A hidden widget without kStateAffectsLayout has returned above
    // and keeps its room.
    if (west && !east) r.right = r.left;
    if (east && !west) r.left = r.right;
    if (north && !south) r.bottom = r.top;
    if (south && !north) r.top = r.bottom;
    return r;
}

// Moves the widget to its anchors without changing its size, and returns 1 if it moved.
// kPositioned reports the other half of the result: whether the widget is settled or has to be
// tried again in a later sweep.
int32_t QorWidget::AnchorSelf() {
    if (m_anchors.Count() == 0) {
        RawState(kPositioned, true);
        return 0;
    }
    // These record which axes have anchors at all. An axis without any does not keep the widget
    // from counting as positioned.
    bool hasV = false, hasH = false;
    const AnchorRecord* records = m_anchors.Data();
    for (uint32_t i = 0, count = m_anchors.Count(); i < count; ++i) {
        hasV = hasV || records[i].anchorN || records[i].anchorS;
        hasH = hasH || records[i].anchorW || records[i].anchorE;
    }
    const ShortRect own = FrameRect(this);
    int64_t x = own.left, y = own.top;
    bool xTaken = false, yTaken = false;
    for (uint32_t i = 0; i < m_anchors.Count(); ++i) {
        const AnchorRecord& r = m_anchors[i];
        QorWidget* p = r.partner;
        const bool isParent = p == m_parent;
        // A sibling that is not placed yet would give a stale edge, so its record is passed over
        // until a later sweep. The parent's client area can be used at once.
        if (!isParent && !(p->m_state & kPositioned)) continue;
        // The first usable record decides the axis, and north goes before south within it. A
        // widget held on both sides is therefore placed by one of them here, while the other is
        // left to centring and flexing.
        if (!yTaken && r.anchorN) {
            const ShortRect pr = p->AnchorRect(0, 0, 0, 1, this);
            y = int64_t(r.offsetN) + (isParent ? pr.top : pr.bottom);
            yTaken = true;
        } else if (!yTaken && r.anchorS) {
            const ShortRect pr = p->AnchorRect(0, 1, 0, 0, this);
            // In a parent 100 high, a widget of height 20 with a south offset of 5 gets its top at
            // 100 - 5 - 20 = 75.
            y = int64_t(isParent ? pr.bottom : pr.top) - r.offsetS - Height(own);
            yTaken = true;
        }
        if (!xTaken && r.anchorE) {
            const ShortRect pr = p->AnchorRect(1, 0, 0, 0, this);
            x = int64_t(isParent ? pr.right : pr.left) - r.offsetE - Width(own);
            xTaken = true;
        } else if (!xTaken && r.anchorW) {
            const ShortRect pr = p->AnchorRect(0, 0, 1, 0, this);
            x = int64_t(r.offsetW) + (isParent ? pr.left : pr.right);
            xTaken = true;
        }
    }
    // No partner was ready. kPositioned stays clear, which makes RunPass come back.
    if (!xTaken && !yTaken) return 0;
    int32_t moved = 0;
    if (x != own.left || y != own.top) {
        SetRect(Coordinate(x), Coordinate(y), Width(own), Height(own));
        moved = 1;
    }
    // When just one of two anchored axes could be settled, the move is kept but the widget stays
    // open for another sweep.
    if ((!hasH || xTaken) && (!hasV || yTaken)) RawState(kPositioned, true);
    return moved;
}

// Works out a band on each axis and moves the widget's middle to the band's middle, keeping its
// size. Two opposite anchors bound the band between them; a single one gives a band of the
// widget's own size at the anchored place. An axis without anchors takes its band from the
// partners on the other axis.
int32_t QorWidget::CenterAnchors() {
    if (m_anchors.Count() == 0) {
        RawState(kPositioned, true);
        return 0;
    }
    const AnchorRecord *recE = nullptr, *recW = nullptr, *recN = nullptr, *recS = nullptr;
    for (uint32_t i = 0; i < m_anchors.Count(); ++i) {
        const AnchorRecord& r = m_anchors[i];
        if (r.anchorE && !recE) recE = &r;
        if (r.anchorW && !recW) recW = &r;
        if (r.anchorN && !recN) recN = &r;
        if (r.anchorS && !recS) recS = &r;
    }
    const auto counts = [this](const AnchorRecord* r) {
        return r != nullptr && (r->partner == m_parent || (r->partner->m_state & kPositioned));
    };
    // An axis is ready when it has no anchors or when at least one of its two partners is placed.
    // With both sides anchored and one partner ready, the widget is centred by that one alone.
    const bool hReady = recE ? (counts(recE) || counts(recW)) : (!recW || counts(recW));
    const bool vReady = recN ? (counts(recN) || counts(recS)) : (!recS || counts(recS));
    if (!hReady || !vReady) return 0;
    const AnchorRecord* pE = counts(recE) ? recE : nullptr;
    const AnchorRecord* pW = counts(recW) ? recW : nullptr;
    const AnchorRecord* pN = counts(recN) ? recN : nullptr;
    const AnchorRecord* pS = counts(recS) ? recS : nullptr;
    const ShortRect zero{0, 0, 0, 0};
    const ShortRect rE = pE ? pE->partner->AnchorRect(1, 0, 0, 0, this) : zero;
    const ShortRect rW = pW ? pW->partner->AnchorRect(0, 0, 1, 0, this) : zero;
    const ShortRect rN = pN ? pN->partner->AnchorRect(0, 0, 0, 1, this) : zero;
    const ShortRect rS = pS ? pS->partner->AnchorRect(0, 1, 0, 0, this) : zero;
    const auto isParent = [this](const AnchorRecord* r) { return r->partner == m_parent; };
    const ShortRect own = FrameRect(this);
    // The band between two spans: their overlap when it has a positive extent, else the gap.
    const auto between = [](int32_t a0, int32_t a1, int32_t b0, int32_t b1, int64_t* lo, int64_t* hi) {
        // Spans 0 to 50 and 30 to 80 overlap and give 30 to 50. Spans 0 to 20 and 60 to 90 do not,
        // and give the gap from 20 to 60.
        const int32_t o0 = std::max(a0, b0), o1 = std::min(a1, b1);
        if (o1 - o0 > 0) {
            *lo = o0, *hi = o1;
        } else if (a0 <= b0) {
            *lo = a1, *hi = b0;
        } else {
            *lo = b1, *hi = a0;
        }
    };
    // Sums in 64 bits: offsets come from documents.
    int64_t top = 0, bottom = 0, left = 0, right = 0;
    bool vNone = false, hNone = false;
    if (pN) {
        top = int64_t(pN->offsetN) + (isParent(pN) ? rN.top : rN.bottom);
        bottom = pS ? int64_t(isParent(pS) ? rS.bottom : rS.top) - pS->offsetS : top + Height(own);
    } else if (pS) {
        bottom = int64_t(isParent(pS) ? rS.bottom : rS.top) - pS->offsetS;
        top = bottom - Height(own);
    } else if (pE && pW) {
        // With anchors at the sides only, the widget is centred vertically on what its two
        // partners have in common.
        between(rE.top, rE.bottom, rW.top, rW.bottom, &top, &bottom);
    } else if (pE || pW) {
        const ShortRect& r = pE ? rE : rW;
        // One side partner is enough: beside an icon from 0 to 40, a label at 0 to 10 moves by 20
        // - 5 = 15 and ends at 15 to 25.
        top = r.top, bottom = r.bottom;
    } else {
        vNone = true;
    }
    if (pE) {
        right = int64_t(isParent(pE) ? rE.right : rE.left) - pE->offsetE;
        left = pW ? int64_t(pW->offsetW) + (isParent(pW) ? rW.left : rW.right) : right - Width(own);
    } else if (pW) {
        left = int64_t(pW->offsetW) + (isParent(pW) ? rW.left : rW.right);
        right = left + Width(own);
    } else if (pN && pS) {
        between(rN.left, rN.right, rS.left, rS.right, &left, &right);
    } else if (pN || pS) {
        const ShortRect& r = pN ? rN : rS;
        left = r.left, right = r.right;
    } else {
        hNone = true;
    }
    // Reached only when no record has a direction, since one usable anchor gives both axes a band.
    if (vNone || hNone) ShowUIConfigError(this, "QorWidget::CenterAnchors() -- No anchors to center on.");
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // An axis without anchors keeps its place rather than centre on nothing.
    const int64_t dx = hNone ? 0 : (left + right) / 2 - (own.left + own.right) / 2;
    // Both sums are halved before the subtraction, so an odd band settles: for 0 to 41, a widget
    // at 0 to 10 moves by 20 - 5 = 15, and from 15 to 25 the next run gets 20 - 20 = 0.
    const int64_t dy = vNone ? 0 : (top + bottom) / 2 - (own.top + own.bottom) / 2;
    RawState(kPositioned, true);
    if (dx == 0 && dy == 0) return 0;
    SetRect(Coordinate(own.left + dx), Coordinate(own.top + dy), Width(own), Height(own));
    RawState(kPositioned, true);
    return 1;
}

int32_t QorWidget::FlexSelf() {
    int32_t w = 0, e = 0, n = 0, s = 0;
    const AnchorRecord* records = m_anchors.Data();
    for (uint32_t i = 0, count = m_anchors.Count(); i < count; ++i) {
        w |= records[i].anchorW;
        e |= records[i].anchorE;
        n |= records[i].anchorN;
        s |= records[i].anchorS;
    }
    int32_t resized = 0;
    // A size can be worked out only between two anchored sides, so an axis with a single anchor is
    // not flexed. Both axes are tried even if the first one resized something.
    if (w != 0 && e != 0) resized |= FlexOnAxis(true);
    if (n != 0 && s != 0) resized |= FlexOnAxis(false);
    // A resize leaves the widget open, so the next sweep measures it again and has to find nothing
    // to change.
    RawState(kPositioned, resized == 0);
    return resized;
}

// Finds the chain this widget belongs to, stored or newly built, skips it if nothing it depends on
// has changed, and otherwise measures it. A result of 0 means that no size changed.
int32_t QorWidget::FlexOnAxis(bool horizontal) {
    // One working list is shared by this method, BuildFlexChain and EvaluateFlexChain. It has to
    // hold the complete chain before the measuring starts.
    CDynArray<QorWidget*>* chain = FlexChainList();
    if (chain == nullptr) return 0;
    if (g_chainStore == nullptr) g_chainStore = HeapNew<FlexChainStore>();
    FlexChainStore& store = *g_chainStore;
    // Stored indexes are valid for one graph version. Widgets keep the version beside their index,
    // so an index from an older graph is not used after the arrays are emptied.
    if (store.version != s_anchorGraphVersion) {
        store.chains.SetCount(0);
        store.members.SetCount(0);
        store.version = s_anchorGraphVersion;
    }
    const uint32_t axis = horizontal ? 0 : 1;
    uint32_t index = kNoChain;
    if (m_flexChainVersion[axis] == store.version) {
        // The same anchors give the same chain: copy it instead of walking the records again.
        const FlexChainRecord& found = store.chains.Data()[m_flexChain[axis]];
        chain->SetCount(0);
        // If the copy falls short, the index stays kNoChain and the chain is built afresh below.
        if (chain->Append(store.members.Data() + found.first, found.count) == found.count) index = m_flexChain[axis];
    }
    if (index == kNoChain) {
        BuildFlexChain(horizontal);
        // Members of one chain share its record, and with it what was measured.
        QorWidget* head = (*chain)[0];
        // The head may have stored a chain that is not this one, so its members are compared
        // before its record is shared.
        if (head != this && head->m_flexChainVersion[axis] == store.version &&
            SameChain(store, head->m_flexChain[axis], *chain, horizontal))
            index = head->m_flexChain[axis];
        else index = AddChain(store, *chain, horizontal);
        if (index != kNoChain) {
            m_flexChain[axis] = index;
            m_flexChainVersion[axis] = store.version;
        }
    }
    if (index != kNoChain && FlexChainStillClean(index)) return 0;
    // Taken before measuring: the sizes set on the way move the clock, and the comparison below
    // then keeps the record from being marked clean.
    const uint64_t before = s_layoutEpoch;
    bool reported = false;
    QorWidget *farPartner = nullptr, *nearPartner = nullptr;
    const int32_t changed = EvaluateFlexChain(horizontal, &reported, &farPartner, &nearPartner);
    // Only a measurement that changed and said nothing may stand for the next ones: sizes it set, or
    // a report, must happen again on the next call.
    if (index != kNoChain && changed == 0 && !reported && s_layoutEpoch == before) {
        FlexChainRecord& record = store.chains[index];
        record.clean = 1;
        record.cleanEpoch = before;
        record.sharedEpoch = s_sharedEpoch;
        record.farPartner = farPartner;
        record.nearPartner = nearPartner;
    }
    return changed;
}

// Fills the working list from west to east, or north to south, by walking first to the far side
// and then back to the near side. Started from the middle of a row A, B, C, it holds B, then B and
// C, then A, B and C.
void QorWidget::BuildFlexChain(bool horizontal) {
    CDynArray<QorWidget*>* chain = FlexChainList();
    chain->SetCount(0);
    chain->Append(this);
    const auto inChain = [chain](const QorWidget* w) {
        for (uint32_t i = 0; i < chain->Count(); ++i)
            if ((*chain)[i] == w) return true;
        return false;
    };
    const auto far = [horizontal](const AnchorRecord& r) { return horizontal ? r.anchorE : r.anchorS; };
    const auto near = [horizontal](const AnchorRecord& r) { return horizontal ? r.anchorW : r.anchorN; };
    for (int direction = 0; direction < 2; ++direction) {
        // The first walk only appends, so entry 0 is still this widget when the second walk
        // starts.
        QorWidget* c = direction == 0 ? this : (*chain)[0];
        for (bool joined = true; joined;) {
            joined = false;
            for (uint32_t i = 0; i < c->m_anchoredWidgets.Count() && !joined; ++i) {
                const AnchorRecord& r = c->m_anchoredWidgets[i];
                QorWidget* g = r.partner;
                // A chain is made of siblings, so links to a parent or a child are passed over.
                // The inChain test ends the walk when anchors form a ring, which would otherwise
                // go round for ever.
                if (g == c->m_parent || g->m_parent == c || inChain(g)) continue;
                const AnchorRecord* mutual = RecordFor(c->m_anchors, g);
                // Two widgets are joined only when each has declared an anchor to the other on the
                // facing sides. If just one of them did, the chain ends here and the other serves
                // as a fixed edge.
                const bool side = direction == 0 ? far(r) && mutual && far(*mutual) : near(r) && mutual && near(*mutual);
                if (!side) continue;
                if (direction == 0) chain->Append(g);
                else chain->Insert(&g, 0, 1);
                c = g;
                joined = true;
            }
        }
    }
}

bool QorWidget::FlexChainStillClean(uint32_t index) {
    const FlexChainStore& store = *g_chainStore;
    const FlexChainRecord& r = store.chains.Data()[index];
    if (!r.clean || r.sharedEpoch != s_sharedEpoch) return false;
    // The quick answer: no rectangle anywhere has changed since the measurement.
    if (r.cleanEpoch == s_layoutEpoch) return true;
    QorWidget* const* members = store.members.Data() + r.first;
    // Something has changed, so the stamps decide whether it concerns this chain. For a chain
    // clean at 40, a member stamped 43 means measuring again, while a 43 on an unrelated widget
    // does not.
    for (uint32_t i = 0; i < r.count; ++i)
        if (members[i]->m_changedAt > r.cleanEpoch) return false;
    return (r.farPartner == nullptr || r.farPartner->m_changedAt <= r.cleanEpoch) &&
           (r.nearPartner == nullptr || r.nearPartner->m_changedAt <= r.cleanEpoch);
}

// Shares the room between the partners at the two ends of the chain among the members by weight.
// Take a parent 300 wide, offsets of 10 at both ends, a gap of 5 and weights 1 and 2: the space is
// 300 - 25 = 275, the remainder by 3 is 2, and the sizes are 91 + 2 = 93 and 182, which add up to
// 275.
int32_t QorWidget::EvaluateFlexChain(bool horizontal, bool* reported, QorWidget** farPartner,
                                     QorWidget** nearPartner) {
    CDynArray<QorWidget*>* chain = FlexChainList();
    const auto far = [horizontal](const AnchorRecord& r) { return horizontal ? r.anchorE : r.anchorS; };
    const auto near = [horizontal](const AnchorRecord& r) { return horizontal ? r.anchorW : r.anchorN; };
    QorWidget* first = (*chain)[0];
    QorWidget* last = (*chain)[chain->Count() - 1];
    const AnchorRecord* farRecord = nullptr;
    for (uint32_t i = 0; i < last->m_anchors.Count() && !farRecord; ++i)
        if (far(last->m_anchors[i])) farRecord = &last->m_anchors[i];
    // Without an outer anchor at both ends there is nothing to measure between, and the sizes
    // stay.
    if (farRecord == nullptr) return 0;
    *farPartner = farRecord->partner;
    const AnchorRecord* nearRecord = nullptr;
    for (uint32_t i = 0; i < first->m_anchors.Count() && !nearRecord; ++i)
        if (near(first->m_anchors[i])) nearRecord = &first->m_anchors[i];
    if (nearRecord == nullptr) return 0;
    *nearPartner = nearRecord->partner;
    // The end members are passed along because a parent answers its own child with its client
    // area, starting at 0, and a sibling with its place in the shared frame.
    const ShortRect fr = horizontal ? farRecord->partner->AnchorRect(1, 0, 0, 0, last)
                                    : farRecord->partner->AnchorRect(0, 1, 0, 0, last);
    const ShortRect nr = horizontal ? nearRecord->partner->AnchorRect(0, 0, 1, 0, first)
                                    : nearRecord->partner->AnchorRect(0, 0, 0, 1, first);
    const bool farParent = farRecord->partner == last->m_parent;
    const bool nearParent = nearRecord->partner == first->m_parent;
    // Room inside a parent reaches to its own far edge; room up to a sibling ends at the edge
    // facing the chain. The near side follows the same rule.
    const int32_t farEdge = horizontal ? (farParent ? fr.right : fr.left) : (farParent ? fr.bottom : fr.top);
    const int32_t nearEdge = horizontal ? (nearParent ? nr.left : nr.right) : (nearParent ? nr.top : nr.bottom);
    int64_t gaps = horizontal ? int64_t(farRecord->offsetE) + nearRecord->offsetW
                              : int64_t(farRecord->offsetS) + nearRecord->offsetN;
    for (uint32_t i = 0; i + 1 < chain->Count(); ++i) {
        // Two neighbours both hold the offset between them. Reading it from the earlier one alone
        // counts the gap once.
        const AnchorRecord* r = RecordFor((*chain)[i]->m_anchors, (*chain)[i + 1]);
        if (r) gaps += horizontal ? r->offsetE : r->offsetS;
    }
    int64_t space = int64_t(farEdge) - nearEdge - gaps;
    // The ends are too close even for the gaps, so the members keep their sizes and nothing is
    // reported.
    if (space < 0) return 0;
    int64_t total = 0;
    const auto takesPart = [](const QorWidget* w) {
        return (w->m_state & kVisible) || !(w->m_state & kStateAffectsLayout);
    };
    for (uint32_t i = 0; i < chain->Count(); ++i) {
        QorWidget* m = (*chain)[i];
        if (!takesPart(m)) continue;
        const uint8_t weight = horizontal ? m->m_hFlex : m->m_vFlex;
        // A member without weight keeps its size, which is taken out of the space to share. Hidden
        // members that affect layout take up no room, but the gaps around them have been counted.
        if (weight) total += weight;
        else space -= horizontal ? Width(FrameRect(m)) : Height(FrameRect(m));
    }
    if (total <= 0) return 0;
    // Removing the remainder first makes the space divide evenly by the total weight. The first
    // weighted member that takes part gets the remainder, so no pixel is lost to rounding.
    const int64_t remainder = space % total;
    space -= remainder;
    int32_t changed = 0;
    bool firstWeighted = true;
    for (uint32_t i = 0; i < chain->Count(); ++i) {
        QorWidget* m = (*chain)[i];
        const uint8_t weight = horizontal ? m->m_hFlex : m->m_vFlex;
        if (!weight) continue;
        int64_t size = 0;
        if (takesPart(m)) {
            size = space * weight / total + (firstWeighted ? remainder : 0);
            firstWeighted = false;
        }
        // Happens when the members without weight need more than there is: 50 of room less 80 of
        // fixed size leaves -30 to share. The report also keeps the chain from being marked clean,
        // so it is made again at the next measurement.
        if (size < 0) {
            ShowUIConfigError(m, "QorWidget::FlexOnAxis() -- Flexing failing due to insufficient space.");
            *reported = true;
            size = 0;
        }
        const ShortRect r = FrameRect(m);
        const int32_t w = horizontal ? int32_t(size) : Width(r);
        const int32_t h = horizontal ? Height(r) : int32_t(size);
        if (w != Width(r) || h != Height(r)) {
            // Only the size changes here. The members' places are corrected when LayoutChildren
            // runs the anchor pass again.
            m->SetRect(r.left, r.top, w, h);
            changed = 1;
        }
    }
    return changed;
}

// Repeats one step over the children until a whole sweep moves nothing and leaves no child open.
// Returns 1 if something moved, also when it gives up.
int32_t QorWidget::RunPass(Pass step, const char* message) {
    const uint32_t n = GetChildCount();
    if (n == 0) return 0;
    // Children that need no layout start out as positioned: the step skips them, yet their
    // siblings can anchor to them straight away.
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* c = Child(i)) c->RawState(kPositioned, (c->m_state & kNeedsLayout) == 0);
    int32_t moved = 0;
    // In the worst order one child is settled per sweep. With three children, the first anchored
    // to the second, the second to the third and the third to the parent, three sweeps place them
    // and a fourth confirms it. Siblings anchored in a ring wait for one another and end at the
    // report below.
    for (uint32_t sweep = 0; sweep <= n; ++sweep) {
        bool again = false;
        for (uint32_t i = 0; i < n; ++i) {
            QorWidget* c = Child(i);
            if (c == nullptr || (c->m_state & kPositioned)) continue;
            if ((c->*step)()) moved = 1, again = true;
            if (!(c->m_state & kPositioned)) again = true;
        }
        if (!again) return moved;
    }
    ShowUIConfigError(this, "%s", message);
    return moved;
}

int32_t QorWidget::AnchorChildren() {
    return RunPass(&QorWidget::AnchorSelf,
                   "QorWidget::AnchorChildren() -- Anchoring appears to be recursing too much; breaking out.");
}

int32_t QorWidget::CenterChildAnchors() {
    return RunPass(&QorWidget::CenterAnchors,
                   "QorWidget::CenterChildAnchors() -- Centering appears to be recursing too much; breaking out.");
}

int32_t QorWidget::FlexChildren() {
    return RunPass(&QorWidget::FlexSelf,
                   "QorWidget::FlexChildren() -- Flexing appears to be recursing too much; breaking out.");
}

int32_t QorWidget::LayoutChildren() {
    if (!(m_state & kInitialized)) {
        ShowUIConfigError(this, "QorWidget::LayoutChildren() -- Widget not initialized; recursive layout through "
                                "children will yield unexpected results.");
        return 0;
    }
    const uint32_t n = GetChildCount();
    if (n == 0) return 0;
    int32_t result = 0;
    bool flexed = false;
    // Flexing changes sizes, which shifts edges that anchoring and centring relied on, so a flex
    // that resized something starts another round. The loop ends with the first round whose flex
    // pass changes nothing.
    for (int32_t i = 1;; ++i) {
        const int32_t anchored = AnchorChildren();
        const int32_t centred = CenterChildAnchors();
        if (!FlexChildren()) {
            // The last round may have moved nothing, so flexed carries over that an earlier one
            // did.
            result = anchored || centred || flexed;
            break;
        }
        flexed = true;
        if (i == kFlexIterations) {
            ShowUIConfigError(this, "QorWidget::LayoutChildren() -- Layout appears to be recursing too much; breaking out.");
            result = 1;
            break;
        }
    }
    WidgetHost* host = Host();
    // Grandchildren are laid out only now, when the children's own sizes are final, because they
    // anchor to those client areas.
    for (uint32_t i = 0; i < n; ++i) {
        QorWidget* c = Child(i);
        if (c == nullptr) continue;
        if (c->m_state & kVisible) {
            if (c->m_state & kNeedsLayout) c->Layout(host ? host->DrawContext() : nullptr, c->m_state);
            c->LayoutChildren();
        }
        c->RawState(kPositioned, true);
        // Cleared after the rounds and not during them: RunPass reads this flag at the start of
        // each pass and would leave out a child that lost it early. Hidden children are marked as
        // done too, although their own children were not laid out.
        c->RawState(kNeedsLayout, false);
    }
    return result;
}
