/*
 * Measures, draws and runs a field whose choice lives in its data source, not in the field itself.
 * A click on the drop button reaches OpenPopup through the listener member; the list made there
 * works on copied rows, and ChooseFromPopup carries only the selected index back to the field's
 * source. While the list is open, the field's list pointer, the list's owner pointer and the
 * root's open pop-up refer to one another, so closing has to undo these links together. The free
 * functions at the top move the choice between that source and the bound setting.
 */
#include "widgets/QorDropDown.h"

#include <algorithm>
#include <climits>

#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorListBox.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

constexpr uint32_t kActivate = 33;
// Left-aligned and vertically centred.
constexpr uint32_t kTextAnchorWest = 4;

// Takes 64 bits so that a sum such as origin plus width is formed before it is limited: 40000
// becomes 32767 instead of wrapping to a negative coordinate.
int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

// ---- the shared choice operations ----

void SelectFirstChoice(QorWidget* widget) {
    UIDataSource* source = widget->DataSource();
    if (source != nullptr && source->RowCount() > 0 && !source->IsSelected(0)) source->Select(0);
}

void CollectChoiceText(QorWidget* widget, VoiceCommandList& list) {
    widget->AddVoiceCommandEntry(list);
}

void LoadChoiceFromBinding(QorWidget* widget) {
    UIDataSource* source = widget->DataSource();
    const CWideString name = source != nullptr ? source->DataName() : CWideString();
    GuiRoot* root = GetGuiRoot();
    if (name.IsEmpty() || root == nullptr) return;
    CDynArray<int32_t> values{8};
    root->GetBoundSettingValues(name, &values);
    // The source is fetched again after the call into the root rather than reusing the earlier
    // pointer. Only the first bound value counts, and a value that no row has leaves the selection
    // as it was.
    if (values.Count() == 0 || widget->DataSource() == nullptr) return;
    const int32_t row = widget->FindRowByValue(values[0]);
    if (row >= 0) widget->DataSource()->Select(row);
}

int32_t StoreChoiceToBinding(QorWidget* widget) {
    // A field that is not visible stops here, before the root is asked to apply anything, so its
    // bound setting is not overwritten.
    if (!widget->TestState(kVisible, true)) return 0;
    CDynArray<int32_t> values{1};
    values.Append(widget->GetSelectedValue());
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->ApplyBoundSetting(widget->GetDataName(), values) : 0;
}

// ---- the drop-down ----

QorDropDown::QorDropDown(const CWideString& declPath) : QorWidget(WidgetKind::kDropDown, declPath) {
    // The allocation can give null, which is why the other methods test the button before using
    // it.
    m_dropButton = HeapNew<QorButton>(CWideString());
    if (m_dropButton != nullptr) {
        m_dropButton->SetParent(this, true);
        CWideString name = Name();
        name.Append(UIKeyword(UIKw::kSuffixDropbutton));
        m_dropButton->SetName(name);
        m_dropButton->SetBackground(UIKeyword(UIKw::kDropdownButton));
        m_dropButton->Initialize();
        // The listener is a member of this field, so its address dies with the field; the
        // destructor has to take it off the button first.
        m_dropButton->ClickListeners().Add(&m_openCallback);
    }
    SetDrawType(Decl()->GetString(UIKeyword(UIKw::kDrawtype), UIKeyword(UIKw::kDropDown)));
}

QorDropDown::~QorDropDown() {
    // The root is cleared only if it points to this field, since another field's pop-up may be the
    // open one.
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && root->OpenPopup() == this) root->SetOpenPopup(nullptr);
    // The list outlives the field in its dialog: it must not call back into it.
    if (m_popupList != nullptr) m_popupList->SetPopupOwner(nullptr);
    if (m_dropButton != nullptr) m_dropButton->ClickListeners().Remove(&m_openCallback);
}

void QorDropDown::Initialize() {
    QorWidget::Initialize();
    SelectFirstChoice(this);
}

void QorDropDown::SetRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    QorWidget::SetRect(x, y, w, h);
    if (m_dropButton == nullptr) return;
    const CWideString image = Decl()->GetString(UIKeyword(UIKw::kBackground), UIKeyword(UIKw::kDropdownButton));
    int32_t iw = 0, ih = 0;
    if (!GetUIGraphics().ImageSize(image, nullptr, 0, 0, &iw, &ih)) {
        ShowUIConfigError(this, "QorDropDown::SetRect -- Couldn't load background image '%S'", image.GetBuffer());
        m_dropButton->SetRect(0, 0, kFallbackButtonSize, kFallbackButtonSize);
        return;
    }
    const ShortRect r = GetRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // The image size places the button in the bottom trailing corner: in a field of 200 by 50, an
    // image of 24 by 20 goes to x 176, y 30, or to x 0 for Arabic.
    m_dropButton->SetRect(LanguageIsArabic() ? 0 : width - iw, height - ih, iw, ih);
}

int32_t QorDropDown::HandleEvent(const UIEvent& event) {
    if (m_dropButton != nullptr) {
        const ShortRect b = m_dropButton->GetRect();
        // The whole bottom row is the button's, wherever along it the event lands.
        if ((event.point.y > b.top && event.point.y < b.bottom) || event.code == kActivate) {
            // The event may lie far to the side of the button, so a copy with a fixed point is
            // passed on and the caller's event stays unchanged. An activate event takes this route
            // whatever its point.
            UIEvent copy = event;
            copy.point = WidgetPoint{0, 0};
            return m_dropButton->HandleEvent(copy);
        }
    }
    return QorWidget::HandleEvent(event);
}

void QorDropDown::CollectTexts(VoiceCommandList& list) {
    CollectChoiceText(this, list);
}

void QorDropDown::BroadcastValue(int32_t) {
    LoadChoiceFromBinding(this);
}

int32_t QorDropDown::QueryTree(int32_t) {
    return StoreChoiceToBinding(this);
}

void QorDropDown::GainFocus() {
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && m_dropButton != nullptr) root->SetFocusWidget(m_dropButton);
}

void QorDropDown::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    const ShortRect r = GetRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // Without a button both sizes are zero: the label then gets the full height and the value box
    // has none.
    const ShortRect b = m_dropButton != nullptr ? m_dropButton->GetRect() : ShortRect{0, 0, 0, 0};
    const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
    uint8_t sizes[kAutoShrinkSizes];
    for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
        sizes[i] = AutoShrinkSize(i);
    if (!Text().IsEmpty())
        context->DrawWidgetText(ShortRect{0, 0, Clamp16(width), Clamp16(height - bh)}, Text(), this, kTextAnchorWest,
                                sizes, TextMaxLines());
    // The box takes the width the button leaves: with a width of 200 and a button of 24 it spans 0
    // to 176, or 24 to 200 for Arabic.
    const int32_t left = LanguageIsArabic() ? bw : 0;
    const ShortRect box{Clamp16(left), Clamp16(height - bh), Clamp16(int64_t(left) + width - bw), Clamp16(height)};
    context->DrawRect(box);
    const int32_t selected = GetSelectedIndex();
    if (selected >= 0) context->DrawWidgetText(box, GetRowText(selected), this, kTextAnchorWest, sizes, TextMaxLines());
}

// ---- the pop-up ----

ShortRect QorDropDown::PopupScreenRect() {
    if (m_popupList == nullptr) return ShortRect{0, 0, 0, 0};
    const WidgetPoint at = m_popupList->ToRootPoint(WidgetPoint{0, 0});
    const ShortRect r = m_popupList->GetRect();
    return ShortRect{Clamp16(at.x), Clamp16(at.y), Clamp16(int64_t(at.x) + r.right - r.left),
                     Clamp16(int64_t(at.y) + r.bottom - r.top)};
}

void QorDropDown::OpenPopup() {
    GuiRoot* root = GetGuiRoot();
    QorWidget* dialog = GetDialog(0);
    // One pop-up at a time: an open one, even of another field, makes this call do nothing.
    if (root == nullptr || root->OpenPopup() != nullptr || dialog == nullptr) return;
    auto* list = HeapNew<QorListBox>(CWideString());
    if (list == nullptr) return;
    list->SetParent(dialog, true);
    list->SetName(UIKeyword(UIKw::kDropDownList));
    list->SetDrawType(WidgetStyleTable::Instance().Get(LayoutStyleIndex()).textStyle);
    const int32_t buttonH = m_dropButton != nullptr ? m_dropButton->GetRect().bottom - m_dropButton->GetRect().top : 0;
    list->SetRowHeight(buttonH);
    list->CopyAutoShrinkFrom(*this);

    const WidgetPoint at = ToRootPoint(WidgetPoint{0, 0});
    const ShortRect own = GetRect();
    const int64_t w = own.right - own.left, h = own.bottom - own.top;
    const ShortRect screen = root->GetRect();
    const int64_t screenH = int64_t(screen.bottom) - screen.top;
    // Space above ends at the top of the value box, space below starts under the field. With a
    // screen height of 480, a field at y 400 of height 50 and a button of 20, that is 430 above
    // and 30 below.
    const int64_t above = at.y + h - buttonH, below = screenH - h - at.y;
    const int64_t room = std::max(above, below) - list->GetChildOrigin().y;
    const int64_t rowH = list->RowHeight();
    // Negative room gives -1, which the lower limit on the shown rows turns into zero.
    const int64_t fit = room < 0 ? -1 : room / rowH;

    list->Initialize();
    list->SetZ(kPopupZ);
    list->CopyRowsFrom(this);
    // The rows must be copied before this count is read, or the list would be sized for none.
    const int64_t shown = std::max<int64_t>(0, std::min<int64_t>({list->GetRowCount(), fit, kMostShownRows}));
    const int64_t listH = shown * rowH + 1;
    int64_t y = at.y + h;
    bool upward = false;
    // Continuing the example with 8 rows of height 20: 5 are shown, the height is 101, and 450 +
    // 101 passes 480, so the list opens upward at y 329 and ends at 430, the top of the value box.
    if (y + listH >= screenH) {
        upward = true;
        y = at.y + h - buttonH - listH;
    }
    int64_t x = at.x;
    if (QorWidget* parent = Parent(); parent != nullptr && LanguageIsArabic()) {
        const WidgetPoint p = parent->ToRootPoint(WidgetPoint{0, 0});
        const ShortRect pr = parent->GetRect();
        // Mirrors the field about its parent's centre: parent at 0 with width 300, field at 20
        // with width 100, gives 300 - 100 - 20 = 180, leaving the same gap of 20 on the other
        // side.
        x = 2 * (p.x + (int64_t(pr.right) - pr.left) / 2) - w - at.x;
    }
    // The list lives in the dialog's frame; the sums above are in the root's.
    const WidgetPoint frame = dialog->ToRootPoint(WidgetPoint{0, 0});
    const WidgetPoint scroll = dialog->GetScrollOffset();
    list->SetOpensUpward(upward);
    list->SetRect(int32_t(x - frame.x + scroll.x), int32_t(y - frame.y + scroll.y), int32_t(w), int32_t(listH));

    // The links are in place before the motion starts, so a list that goes away can already report
    // to this field.
    m_popupList = list;
    list->SetPopupOwner(this);
    root->SetFocusWidget(list);
    root->SetOpenPopup(this);
    list->StartPopupMotion();
}

void QorDropDown::ChooseFromPopup() {
    QorListBox* list = m_popupList;
    if (list == nullptr) return;
    // Cleared first, so a second call during the steps below returns at once. The local pointer is
    // still read after the motion starts, so starting it must not free the list.
    m_popupList = nullptr;
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->OpenPopup() == this) root->SetOpenPopup(nullptr);
    // Sliding out it removes itself; it owes this field nothing more.
    list->SetPopupOwner(nullptr);
    list->StartPopupMotion();
    if (root != nullptr) root->SetFocusWidget(this);
    const int32_t chosen = list->GetSelectedIndex();
    // The index fits the field's source because the list holds a copy of its rows; the upper check
    // covers a source that has shrunk meanwhile. The selection comes before the click function,
    // which therefore sees the new row, and which runs even when no row was chosen.
    if (chosen >= 0 && chosen < GetRowCount()) DataSource()->Select(chosen);
    RunUIFunction(OnClickFunction());
    SetState(kNeedsRedraw, true);
}

void QorDropDown::PopupListGone() {
    // Only pointers are dropped here; the list itself is not touched, as it is already going.
    m_popupList = nullptr;
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && root->OpenPopup() == this) root->SetOpenPopup(nullptr);
}
