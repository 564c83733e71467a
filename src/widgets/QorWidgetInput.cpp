// The widget base's input: what it does with pointer, key and focus events, how events climb to the
// parents, how the focus moves in tree order and by direction, and hit testing. Pointer points are in
// the receiving widget's frame; HitTest takes them in the parent's.
#include <cstdlib>

#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using namespace WidgetState;

namespace {

namespace Code {
constexpr uint32_t kKeyDown = 29;
constexpr uint32_t kActivate = 33;
constexpr uint32_t kDrag = 35;
constexpr uint32_t kFocusDelivered = 36;
constexpr uint32_t kPointerMove = 37;
constexpr uint32_t kClick = 45;
constexpr uint32_t kPointerDown = 46;
constexpr uint32_t kPointerUp = 47;
constexpr uint32_t kHoldTick = 53;
constexpr uint32_t kKeyTarget = 77;
constexpr uint32_t kFocusGained = 78;
constexpr uint32_t kKeyTargetLost = 79;
constexpr uint32_t kFocusLost = 80;
} // namespace Code

constexpr int32_t kKeyLeft = 136;
constexpr int32_t kKeyUp = 137;
constexpr int32_t kKeyRight = 138;
constexpr int32_t kKeyDownArrow = 139;
// A perpendicular offset weighs this much more than one along the direction.
constexpr int32_t kCrossWeight = 10;

} // namespace

// The point is moved from this widget's frame to the parent's by adding this widget's position: a
// point at (5, 5) in a widget placed at (30, 20) reaches the parent as (35, 25). The shift is made
// on a copy because callers such as HandleEvent go on using their own event.
void QorWidget::ForwardToParent(const UIEvent& event) {
    if (m_parent == nullptr) return;
    UIEvent copy = event;
    const WidgetPoint at = GetPosition();
    copy.point.x += at.x;
    copy.point.y += at.y;
    m_parent->OnChildEvent(this, copy);
}

// A null handler does nothing, and so does a root that suppresses handlers. Without a root the
// handler still runs.
void QorWidget::RunUIFunction(UIFunction function) {
    if (function == nullptr) return;
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && root->SuppressHandlers()) return;
    function(this, GetDialog(0));
}

void QorWidget::CancelPendingEntry() {
    m_pendingEntry = 0;
}

// Returns 1 for an event it took and 0 for one it did not, which includes a click that finds the
// widget not pressed.
int32_t QorWidget::HandleEvent(const UIEvent& event) {
    GuiRoot* root = GetGuiRoot();
    switch (event.code) {
    case Code::kKeyDown: {
        const int32_t key = event.parameter;
        if (key == kKeyLeft) MoveFocus(-1, 0);
        else if (key == kKeyUp) MoveFocus(0, -1);
        else if (key == kKeyRight) MoveFocus(1, 0);
        else if (key == kKeyDownArrow) MoveFocus(0, 1);
        // Keys other than the arrows restart the dialog's auto-close countdown too.
        if (QorWidget* dialog = GetDialog(0); dialog != nullptr && root != nullptr)
            if (auto* steps = dynamic_cast<DialogSteps*>(dialog)) steps->RestartAutoClose(root->SecondsCounter());
        return 1;
    }
    case Code::kActivate:
    case Code::kDrag:
    case Code::kHoldTick: ForwardToParent(event); return 1;
    case Code::kFocusDelivered:
        SetState(kPressed, false);
        ForwardToParent(event);
        return 1;
    case Code::kPointerMove: {
        const ShortRect r = GetRect();
        // The rectangle is moved to (0, 0) because the point is already in this widget's frame.
        // While the pointer stays inside, the move is swallowed and the parent is not told.
        const ShortRect own{0, 0, int16_t(r.right - r.left), int16_t(r.bottom - r.top)};
        if (PointInRect(own, event.point)) return 1;
        CancelPendingEntry();
        SetState(kPressed, false);
        ForwardToParent(event);
        return 1;
    }
    case Code::kClick:
        // A pointer up, a delivered focus or a move outside clears kPressed, so the click has to
        // arrive before them to run the handler.
        if (!TestState(kPressed, false)) return 0;
        // The parent hears of the click first, so a data source's row is already selected when
        // m_onClick runs.
        ForwardToParent(event);
        RunUIFunction(m_onClick);
        SetState(kPressed, false);
        return 1;
    case Code::kPointerDown:
        SetState(kPressed, true);
        ForwardToParent(event);
        if (root != nullptr) root->SetFocusWidget(this);
        return 1;
    case Code::kPointerUp:
        SetState(kPressed, false);
        ForwardToParent(event);
        return 1;
    case Code::kKeyTarget:
        // The redraw is requested only when the mode changes, not on each key target that arrives
        // with shift held.
        if (root != nullptr && (root->capsLock || root->shift) && m_caseMode != 1) {
            m_caseMode = 1;
            SetState(kNeedsRedraw, true);
        }
        Activate();
        return 1;
    case Code::kFocusGained: GainFocus(); return 1;
    case Code::kKeyTargetLost: Deactivate(); return 1;
    case Code::kFocusLost: LoseFocus(); return 1;
    default: return 0;
    }
}

int32_t QorWidget::OnChildEvent(QorWidget* child, const UIEvent& event) {
    switch (event.code) {
    case Code::kActivate:
    case Code::kClick:
    case Code::kHoldTick:
        // A row widget's event selects its row first; the event climbs on either way.
        if (m_dataSource != nullptr && child != nullptr) {
            // The search starts at the last row and stops at the first match. A child that is no
            // row leaves the selection as it was.
            for (uint32_t i = m_dataSource->RowCount(); i-- > 0;) {
                if (m_dataSource->GetRowWidget(i) == child) {
                    m_dataSource->Select(int32_t(i));
                    break;
                }
            }
        }
        ForwardToParent(event);
        return 1;
    case Code::kPointerMove:
    case Code::kPointerUp: ForwardToParent(event); return 1;
    // Drags, pointer downs and delivered focus end here: HandleEvent passes them to the direct
    // parent, and this base version sends them no higher.
    default: return 0;
    }
}

void QorWidget::GainFocus() {
    SetState(kFocused, true);
    RunUIFunction(m_onFocus);
}

void QorWidget::LoseFocus() {
    CancelPendingEntry();
    SetState(kFocused, false);
    SetState(kPressed, false);
}

// Walks depth first, offering the focus to a child before that child's own children, and stops at
// the first one the root accepts.
int32_t QorWidget::FocusFirstFrom(uint32_t index) {
    GuiRoot* root = GetGuiRoot();
    for (uint32_t i = index; i < m_children.Count(); ++i) {
        QorWidget* child = m_children[i];
        if (child == nullptr) continue;
        if ((root != nullptr && root->SetFocusWidget(child)) || child->FocusFirstFrom(0)) return 1;
    }
    return 0;
}

// A negative index starts at the first child. When nothing from there on takes the focus, the
// search resumes in the parent just after this widget, and so on upwards. It does not wrap: at the
// top the focus stays where it was.
void QorWidget::FocusFromChild(int32_t index) {
    if (FocusFirstFrom(index < 0 ? 0 : uint32_t(index))) return;
    if (m_parent != nullptr) m_parent->FocusFromChild(m_parent->IndexOfChild(this) + 1);
}

namespace {

struct FocusSearch {
    WidgetPoint origin;
    int32_t dx;
    int32_t dy;

    // Compares top left corners, and the candidate must lie strictly beyond the origin: moving
    // right from x = 40, a widget at x = 40 fails and one at 41 passes.
    bool Qualifies(QorWidget* w) const {
        const WidgetPoint p = w->GetAbsolutePosition();
        const int32_t x = p.x - origin.x, y = p.y - origin.y;
        return !((dy < 0 && y >= 0) || (dy > 0 && y <= 0) || (dx < 0 && x >= 0) || (dx > 0 && x <= 0));
    }
    // The lower score wins. Moving right, x counts once and y eleven times: a widget 100 to the
    // right scores 100, while one 20 right and 10 down scores 20 + 110 = 130 and loses.
    int64_t Score(QorWidget* w) const {
        const WidgetPoint p = w->GetAbsolutePosition();
        const int64_t x = std::abs(p.x - origin.x), y = std::abs(p.y - origin.y);
        return x * (kCrossWeight * std::abs(dy) + 1) + y * (kCrossWeight * std::abs(dx) + 1);
    }
    // A none candidate lies at the origin, which never qualifies.
    QorWidget* Choose(QorWidget* a, QorWidget* b) const {
        const bool qa = a != nullptr && Qualifies(a), qb = b != nullptr && Qualifies(b);
        if (!qa && !qb) return nullptr;
        if (qa != qb) return qa ? a : b;
        // On a tie the first argument stays, which in Best is the one found earlier in tree order.
        return Score(b) < Score(a) ? b : a;
    }
    QorWidget* Best(QorWidget* w) const {
        // The widget enters without a direction test. In a nested call the Choose one level up
        // makes that test on the returned candidate.
        QorWidget* best = w->CanFocus() ? w : nullptr;
        for (uint32_t i = 0; i < w->GetChildCount(); ++i)
            if (QorWidget* c = w->Child(i))
                if (QorWidget* candidate = Best(c)) best = Choose(best, candidate);
        return best;
    }
};

} // namespace

int32_t QorWidget::MoveFocus(int32_t dx, int32_t dy) {
    QorWidget* dialog = GetDialog(0);
    if (dialog == nullptr) return 0;
    const FocusSearch search{GetAbsolutePosition(), dx, dy};
    QorWidget* best = search.Best(dialog);
    GuiRoot* root = GetGuiRoot();
    return best != nullptr && root != nullptr && root->SetFocusWidget(best) ? 1 : 0;
}

QorWidget* QorWidget::HitTest(WidgetPoint point) {
    // The root holder is left out together with everything below it.
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && root->GetRootHolder(false) == this) return nullptr;
    if (!IsActive()) return nullptr;
    const ShortRect r = GetRect();
    // Right and bottom edges count as inside, so a point on an edge shared by two siblings goes to
    // the later child, which is asked first.
    if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom) return nullptr;
    const WidgetPoint inner{point.x - r.left, point.y - r.top};
    // Rows included: a list's row widgets are hit like its children.
    for (uint32_t i = GetChildCount(); i-- > 0;)
        if (QorWidget* child = Child(i); child != nullptr)
            if (QorWidget* hit = child->HitTest(inner)) return hit;
    return this;
}

void QorWidget::Close(int32_t runUnload, int32_t result) {
    // Without a host, hiding is all that happens.
    SetState(kVisible, false);
    if (WidgetHost* host = Host()) host->CloseDialog(this, runUnload, result);
}
