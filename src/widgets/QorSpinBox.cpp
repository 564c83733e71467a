/*
 * Steps through the rows of a data source with a pair of buttons and slides the value box to the
 * new row. A key or button press ends in Step, which selects the row, runs the click function and
 * starts a scroll motion whose remaining distance is the way still to go. During that motion
 * LayoutLayer and RenderToLayer provide a strip with a box for each row, and Draw leaves the value
 * to the layer; after OnMotionFinished, Draw paints the value itself. UpdateButtons must follow
 * any change of selection or row count, as it disables the button at an end.
 */
#include "widgets/QorSpinBox.h"

#include <algorithm>
#include <climits>

#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "language/Language.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorButton.h"
#include "widgets/QorDropDown.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

constexpr uint32_t kKeyDown = 29;
constexpr uint32_t kActivate = 33;
constexpr uint32_t kFocusLostCode = 37;
constexpr uint32_t kClick = 45;
constexpr uint32_t kPress = 46;
constexpr uint32_t kRelease = 47;
constexpr uint32_t kHeld = 53;
constexpr int32_t kKeyLeft = 136;
constexpr int32_t kKeyRight = 138;
// Left-aligned and vertically centred.
constexpr uint32_t kTextAnchorWest = 4;
constexpr uint32_t kDrawDisabled = 1;
constexpr uint32_t kDrawFocused = 2;

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Returns null when the allocation fails, so users of the buttons test for it. The name is the
// spin box's own name plus a suffix.
QorButton* MakeStepButton(QorWidget* parent, UIKw suffix, UIKw image) {
    auto* button = HeapNew<QorButton>(CWideString());
    if (button == nullptr) return nullptr;
    button->SetParent(parent, true);
    CWideString name = parent->Name();
    name.Append(UIKeyword(suffix));
    button->SetName(name);
    button->SetBackground(UIKeyword(image));
    return button;
}

} // namespace

QorSpinBox::QorSpinBox(const CWideString& declPath) : QorAnimatedWidget(WidgetKind::kSpinBox, declPath) {
    m_upButton = MakeStepButton(this, UIKw::kSuffixUpBtn, UIKw::kSpinUp);
    m_downButton = MakeStepButton(this, UIKw::kSuffixDownBtn, UIKw::kSpinDown);
    int32_t w = 0, h = 0;
    // Both buttons take the size of the up image. An image that cannot be measured gives 0 by 0,
    // which leaves the whole width to the value box.
    if (!GetUIGraphics().ImageSize(UIKeyword(UIKw::kSpinUp), nullptr, 0, 0, &w, &h)) w = h = 0;
    m_buttonW = Clamp16(std::max(0, w));
    m_buttonH = Clamp16(std::max(0, h));
    UICfgDecl* d = Decl();
    SetDrawType(d->GetString(UIKeyword(UIKw::kDrawtype), UIKeyword(UIKw::kSpinBox)));
    m_reverseSteps = d->GetInt(UIKeyword(UIKw::kReversescrolling), 0) != 0 ? 1 : 0;
    GuiRoot* root = GetGuiRoot();
    // The declared background reversal is applied where there is a root without a touch screen;
    // otherwise the buttons keep the state they were made with.
    if (root != nullptr && root->touchScreen == 0) {
        const bool reverse = d->GetInt(UIKeyword(UIKw::kReversebg), 0) != 0;
        for (QorButton* button : {m_upButton, m_downButton})
            if (button != nullptr) button->SetState(kReverseBackground, reverse);
    }
}

QorSpinBox::~QorSpinBox() = default;

bool QorSpinBox::SlidesVertically() {
    GuiRoot* root = GetGuiRoot();
    // Without a root the slide counts as vertical, the same as with a touch screen.
    return root == nullptr || root->touchScreen != 0;
}

void QorSpinBox::Initialize() {
    QorAnimatedWidget::Initialize();
    SelectFirstChoice(this);
    // Without rows (or with row 0 chosen already) no selection change comes to set the buttons.
    UpdateButtons();
}

// The buttons stand in the bottom row, at the right end or, for Arabic, at the left. With a width
// of 200, a height of 60 and buttons of 30 by 20, the first is at (140, 40) and the second at
// (170, 40); for Arabic they are at 0 and 30, and the value box starts at 60. ValueBoxLeft and
// ValueBoxWidth rest on this placement.
void QorSpinBox::SetRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    QorAnimatedWidget::SetRect(x, y, w, h);
    const ShortRect r = GetRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const int32_t bw = m_buttonW, bh = m_buttonH;
    const bool rtl = LanguageIsArabic();
    if (m_upButton != nullptr) m_upButton->SetRect(rtl ? 0 : width - 2 * bw, height - bh, bw, bh);
    if (m_downButton != nullptr) m_downButton->SetRect(rtl ? bw : width - bw, height - bh, bw, bh);
}

int32_t QorSpinBox::ValueBoxLeft() {
    return LanguageIsArabic() ? 2 * m_buttonW : 0;
}

int32_t QorSpinBox::ValueBoxWidth() {
    const ShortRect r = GetRect();
    return std::max(0, r.right - r.left - 2 * m_buttonW);
}

// ---- input ----

int32_t QorSpinBox::HandleEvent(const UIEvent& event) {
    switch (event.code) {
    case kKeyDown: {
        // The left key clicks the first button and the right key the second, in Arabic layout too.
        // Clicking goes through the button, and the focus is then set back to the spin box so that
        // the next arrow key arrives here again.
        QorButton* button = event.parameter == kKeyLeft ? m_upButton : (event.parameter == kKeyRight ? m_downButton : nullptr);
        if (button == nullptr) break;
        button->Click();
        if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(this);
        return 1;
    }
    // These events are passed to the parent and reported as handled, so the base class does not
    // see them.
    case kFocusLostCode:
    case kClick:
    case kPress:
    case kRelease: ForwardToParent(event); return 1;
    default: break;
    }
    return QorAnimatedWidget::HandleEvent(event);
}

int32_t QorSpinBox::OnChildEvent(QorWidget* child, const UIEvent& event) {
    // A held button steps again with each kHeld event it sends.
    const bool step = event.code == kActivate || event.code == kClick || event.code == kHeld;
    if (step && child != nullptr && (child == m_upButton || child == m_downButton)) {
        const int32_t delta = child == m_upButton ? -1 : 1;
        Step(m_reverseSteps ? -delta : delta);
        return 1;
    }
    return QorAnimatedWidget::OnChildEvent(child, event);
}

void QorSpinBox::Step(int32_t delta) {
    const int32_t count = GetRowCount();
    const int32_t old = GetSelectedIndex();
    // The index is held to 0 and count - 1: with 5 rows, a step of 1 from row 4 stays at 4. With
    // no rows next becomes 0, which is not below count, so nothing is selected and nothing slides.
    const int32_t next = std::max(0, std::min<int32_t>(old + delta, count - 1));
    if (next < count && DataSource() != nullptr) DataSource()->Select(next);
    // Runs after the selection, so the function finds the new row selected.
    RunUIFunction(OnClickFunction());
    const int64_t rows = int64_t(next) - old;
    if (rows != 0 && next < count) {
        WidgetMotion motion;
        motion.mode = MotionMode::kScroll;
        motion.redraw = 0;
        motion.step = StepQuarter;
        // The distance is signed and starts at the full way: from row 2 to 3 with boxes 20 high it
        // is 20, from 3 to 2 it is -20.
        if (SlidesVertically()) motion.remaining[1] = Clamp16(rows * m_buttonH);
        else motion.remaining[0] = Clamp16(rows * ValueBoxWidth());
        motion.period = kSlidePeriodMs;
        motion.animating = 0;
        if (motion.remaining[0] != 0 || motion.remaining[1] != 0) StartMotion(motion);
    }
    SetState(kNeedsRedraw, true);
}

void QorSpinBox::UpdateButtons() {
    // With reversed steps the second button is the one that goes back, so the ends are exchanged
    // to match OnChildEvent.
    QorButton* back = m_reverseSteps ? m_downButton : m_upButton;
    QorButton* forward = m_reverseSteps ? m_upButton : m_downButton;
    const int32_t selected = GetSelectedIndex();
    const int32_t count = GetRowCount();
    bool changed = false;
    auto set = [&changed](QorButton* button, bool disabled) {
        // A button already in the wanted state is skipped, so the parent is redrawn just when a
        // button really changed. With one row or none selected at index 0, both buttons end up
        // disabled.
        if (button == nullptr || button->TestState(kDisabled, false) == disabled) return;
        button->SetState(kDisabled, disabled);
        changed = true;
    };
    set(back, selected <= 0);
    set(forward, selected >= count - 1);
    if (changed)
        if (QorWidget* parent = Parent()) parent->SetState(kNeedsRedraw, true);
}

void QorSpinBox::OnSelectionChanged() {
    UpdateButtons();
    SetState(kNeedsRedraw, true);
}

void QorSpinBox::OnRowCountChanged() {
    UpdateButtons();
    SetState(kNeedsRedraw, true);
}

// ---- bindings and voice commands (shared with the drop-down) ----

void QorSpinBox::CollectTexts(VoiceCommandList& list) {
    CollectChoiceText(this, list);
}

// The value passed in is not used; the selection is read from the binding. QueryTree is the
// opposite way, from the selection to the binding.
void QorSpinBox::BroadcastValue(int32_t) {
    LoadChoiceFromBinding(this);
}

int32_t QorSpinBox::QueryTree(int32_t) {
    return StoreChoiceToBinding(this);
}

// ---- drawing ----

uint32_t QorSpinBox::GetDrawState(GuiDrawContext*) {
    uint32_t flags = 0;
    if (TestState(kDisabled, true)) flags |= kDrawDisabled;
    if (TestState(kFocused, false)) flags |= kDrawFocused;
    return flags;
}

void QorSpinBox::DrawValue(GuiDrawContext* context, int32_t row) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    const int32_t left = ValueBoxLeft(), width = ValueBoxWidth();
    const ShortRect box{Clamp16(left), 0, Clamp16(int64_t(left) + width), m_buttonH};
    context->DrawRect(box);
    // The box background is drawn before this test, so a row out of range shows as an empty box.
    if (row < 0 || row >= GetRowCount()) return;
    uint8_t sizes[kAutoShrinkSizes];
    for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
        sizes[i] = AutoShrinkSize(i);
    const ShortRect text{Clamp16(int64_t(left) + kTextInset), 0, box.right, box.bottom};
    context->DrawWidgetText(text, GetRowText(row), this, kTextAnchorWest, sizes, TextMaxLines());
}

void QorSpinBox::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const ShortRect r = GetRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    SelectTextStyle(context, UIKeyword(UIKw::kSpinLabel), GetDrawState(context));
    if (!Text().IsEmpty()) {
        uint8_t sizes[kAutoShrinkSizes];
        for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
            sizes[i] = AutoShrinkSize(i);
        context->DrawWidgetText(ShortRect{0, 0, Clamp16(width), Clamp16(height - m_buttonH)}, Text(), this,
                                kTextAnchorWest, sizes, TextMaxLines());
    }
    if (IsBusy() && !IsPaintingToLayer()) {
        // The layer shows the sliding value; off the top dialog the surface manager does not show it.
        GuiRoot* root = GetGuiRoot();
        if (root != nullptr && GetDialog(0) != root->GetTopDialog(true)) QorAnimatedWidget::Draw(context->Target());
        return;
    }
    if (GetRowCount() <= 0) return;
    const GuiOrigin saved = context->origin;
    // DrawValue paints at the top of its origin, so the origin moves down to the bottom row: with
    // height 60 and boxes 20 high, by 40. It is put back afterwards because the context belongs to
    // the caller.
    context->origin = GuiOrigin{saved.x, Clamp16(int64_t(saved.y) + height - m_buttonH)};
    DrawValue(context, GetSelectedIndex());
    context->origin = saved;
}

// ---- the sliding strip ----

void QorSpinBox::LayoutLayer() {
    if (!IsValueSlide(CurrentMotion())) {
        QorAnimatedWidget::LayoutLayer();
        return;
    }
    const ShortRect r = GetRect();
    const int32_t height = r.bottom - r.top;
    const int32_t boxW = ValueBoxWidth(), boxH = m_buttonH, left = ValueBoxLeft();
    // At least one box keeps the strip from being empty when there are no rows.
    const int32_t rows = std::max(1, GetRowCount());
    const int32_t shown = std::max(0, GetSelectedIndex());
    const bool vertical = SlidesVertically();
    CLockGuard hold(m_lock);
    const int32_t rx = m_current.remaining[0], ry = m_current.remaining[1];
    // The window stands where the slide has brought it: the new value less what remains.
    if (vertical) {
        GfxLayer::SetRect(Rect{0, 0, boxW, rows * boxH});
        // With boxes 20 high and a step from row 2 to 3, shown is 3 and ry starts at 20, so the
        // window begins at 40, on row 2. As ry falls to 0 it moves to 60, on row 3.
        m_sourceRect = Rect{0, shown * boxH - ry, boxW, (shown + 1) * boxH - ry};
    } else {
        GfxLayer::SetRect(Rect{0, 0, rows * boxW, boxH});
        m_sourceRect = Rect{shown * boxW - rx, 0, (shown + 1) * boxW - rx, boxH};
    }
    m_drawOffset = {left, height - boxH};
}

void QorSpinBox::RenderToLayer() {
    if (!IsValueSlide(CurrentMotion())) {
        QorAnimatedWidget::RenderToLayer();
        return;
    }
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    const int32_t boxW = ValueBoxWidth(), boxH = m_buttonH, left = ValueBoxLeft();
    const bool vertical = SlidesVertically();
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        // DrawValue starts its box at ValueBoxLeft, so the origin is moved back by that much to
        // put the box at its place in the strip. With left 60, boxes 140 wide and row 2, x is 220
        // and the box begins at 280.
        const int64_t x = vertical ? -int64_t(left) : int64_t(i) * boxW - left;
        const int64_t y = vertical ? int64_t(i) * boxH : 0;
        context->origin = GuiOrigin{Clamp16(x), Clamp16(y)};
        // The clip keeps a long text from running into the neighbouring row's box. It is set after
        // the origin because its coordinates are relative to it.
        context->SetClip(ShortRect{Clamp16(left), 0, Clamp16(int64_t(left) + boxW), Clamp16(boxH)});
        DrawValue(context, i);
    }
    EndLayerPaint(context);
}

// The motion is stopped before the redraw is asked for, so that Draw no longer leaves the value to
// the layer.
void QorSpinBox::OnMotionFinished() {
    Stop();
    SetState(kNeedsRedraw, true);
}
