#include "widgets/QorPagedGroup.h"

#include "widgets/GuiRoot.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

using namespace WidgetState;

namespace {

constexpr uint32_t kActivate = 33;
constexpr uint32_t kClick = 45;
constexpr uint32_t kHoldTick = 53;

} // namespace

QorPagedGroup::QorPagedGroup(const CWideString& declPath, uint8_t kind) : QorScrollableWidget(kind, declPath) {
    UICfgDecl* d = Decl();
    RawState(kPenDraw, d->GetInt(UIKeyword(UIKw::kPendraw), 0) != 0);
    int32_t title = d->GetInt(UIKeyword(UIKw::kTitleh), kDefaultTitleHeight);
    if (title < 0) title = 0;
    if (title > kMaxTitleHeight) title = kMaxTitleHeight;
    m_titleHeight = GetUIGraphics().ScaleY(title);
}

QorPagedGroup::~QorPagedGroup() = default;

void QorPagedGroup::CreateDataSource() {
    QorScrollableWidget::CreateDataSource();
    UICfgDecl* d = Decl();
    m_radioMode = d->GetInt(UIKeyword(UIKw::kRadiomode), 0) != 0 ? 1 : 0;
    m_checkMode = d->GetInt(UIKeyword(UIKw::kCheckmode), 0) != 0 ? 1 : 0;
    UIDataSource* source = DataSource();
    if (source == nullptr) return;
    if (m_checkMode) source->SetMultiSelect(true);
    if (m_radioMode) {
        const int32_t item = d->GetInt(UIKeyword(UIKw::kDefaultitem), -1);
        if (item >= 0 && item < GetRowCount()) source->Select(item);
    }
    // The source's first refresh ran before the modes were known.
    SyncRowToggles();
}

void QorPagedGroup::SyncRowToggles() {
    if (!m_radioMode && !m_checkMode) return;
    UIDataSource* source = DataSource();
    if (source == nullptr) return;
    for (uint32_t i = 0; i < source->RowCount(); ++i) {
        QorWidget* row = source->GetRowWidget(i);
        if (row == nullptr) continue;
        row->SetState(kToggleable, true);
        row->SetState(kToggled, source->IsSelected(int32_t(i)));
    }
}

int32_t QorPagedGroup::RowOfWidget(const QorWidget* child) {
    UIDataSource* source = DataSource();
    if (source == nullptr || child == nullptr) return -1;
    for (uint32_t i = source->RowCount(); i-- > 0;)
        if (source->GetRowWidget(i) == child) return int32_t(i);
    return -1;
}

bool QorPagedGroup::HasRows() {
    UIDataSource* source = DataSource();
    return source != nullptr && source->RowCount() > 0;
}

int32_t QorPagedGroup::OnChildEvent(QorWidget* child, const UIEvent& event) {
    const bool rowEvent = event.code == kActivate || event.code == kClick || event.code == kHoldTick;
    if (!rowEvent || (!m_radioMode && !m_checkMode)) return QorScrollableWidget::OnChildEvent(child, event);
    // A child that is no row (a title, a generated cell) selects nothing: row -1 is no row.
    const int32_t row = RowOfWidget(child);
    UIDataSource* source = DataSource();
    if (row >= 0 && source != nullptr) {
        if (m_radioMode) {
            // The chosen button flipped itself off; the selection puts it back.
            if (GetSelectedIndex() == row) SyncRowToggles();
            else source->Select(row);
        } else if (child->TestState(kToggled, false)) {
            source->Select(row);
        } else {
            source->Deselect(row);
        }
    }
    ForwardToParent(event);
    return 1;
}

QorWidget* QorPagedGroup::HitTest(WidgetPoint point) {
    // The widget base asks whether the widget itself takes the focus, which a group without a scrollbar
    // never does: its rows would never be hit. A group is hit through its own state instead.
    if (!TestState(kVisible, true) || TestState(kInactive, false) || TestState(kDisabled, true)) return nullptr;
    const ShortRect r = GetRect();
    if (!PointInRect(r, point)) return nullptr;
    // Children stand in content coordinates: the scroll origin moves them.
    const WidgetPoint origin = GetChildOrigin();
    const WidgetPoint inner{point.x - r.left - origin.x, point.y - r.top - origin.y};
    for (uint32_t i = GetChildCount(); i-- > 0;)
        if (QorWidget* child = Child(i))
            if (QorWidget* hit = child->HitTest(inner)) return hit;
    // An empty part of a group that does not scroll belongs to what lies below it.
    return IsScrollEnabled() ? this : nullptr;
}

void QorPagedGroup::BroadcastValue(int32_t value) {
    if (!HasRows()) {
        for (uint32_t i = 0; i < GetChildCount(); ++i)
            if (QorWidget* child = Child(i)) child->BroadcastValue(value);
        return;
    }
    UIDataSource* source = DataSource();
    const CWideString name = source->DataName();
    if (name.IsEmpty()) return;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    CDynArray<int32_t> values{8};
    root->GetBoundSettingValues(name, &values);
    for (uint32_t i = 0; i < values.Count(); ++i) {
        // The source may be replaced by a selection handler: look it up again each time.
        if (DataSource() == nullptr) return;
        const int32_t row = FindRowByValue(values[i]);
        if (row >= 0) DataSource()->Select(row);
    }
}

int32_t QorPagedGroup::QueryTree(int32_t value) {
    if (!TestState(kVisible, true)) return 0;
    if (!HasRows()) {
        int32_t any = 0;
        for (uint32_t i = 0; i < GetChildCount(); ++i)
            if (QorWidget* child = Child(i)) any |= child->QueryTree(value);
        return any;
    }
    CDynArray<int32_t> values{8};
    GetSelectedValues(values);
    GuiRoot* root = GetGuiRoot();
    // A check group's binding reads its whole selection.
    return root != nullptr ? root->ApplyBoundSetting(DataSource()->DataName(), values) : 0;
}
