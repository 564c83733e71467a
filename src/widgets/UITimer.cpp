#include "widgets/UITimer.h"

#include "dqorutil/CHeap.h"
#include "platform/kernel/Clock.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr int32_t kNoSource = -1;
constexpr int32_t kNoParameter = -1;

template <class T> void RemoveAt(CDynArray<T>& array, uint32_t index) {
    const uint32_t n = array.Count();
    for (uint32_t i = index; i + 1 < n; ++i)
        array[i] = array[i + 1];
    array.SetCount(n - 1);
}

// Reached when the difference, read as signed, is not negative: right across the counter's wrap.
bool IsDue(uint32_t now, uint32_t due) {
    return int32_t(now - due) >= 0;
}

} // namespace

UITimer::UITimer(GuiRoot* root) : CPeriodicTimer(kTimerUIId, kTimerUI, kTimerUIPeriodMs, false), m_root(root) {}

UITimer::~UITimer() {
    CWorkerThread::Stop(true);
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i)
        HeapDelete(m_dialogs[i]);
}

bool UITimer::AddEntry(QorWidget* target, const CWideString& dialogName, uint32_t firstDue, uint32_t periodMs) {
    CWideString* name = HeapNew<CWideString>(dialogName);
    if (name == nullptr) return false;
    const uint32_t n = Count();
    if (m_targets.Append(target) == CDynArray<QorWidget*>::kFailed ||
        m_dialogs.Append(name) == CDynArray<CWideString*>::kFailed ||
        m_due.Append(firstDue) == CDynArray<uint32_t>::kFailed ||
        m_periods.Append(periodMs) == CDynArray<uint32_t>::kFailed) {
        // The four lists stay of one length.
        m_targets.SetCount(n);
        m_dialogs.SetCount(n);
        m_due.SetCount(n);
        m_periods.SetCount(n);
        HeapDelete(name);
        return false;
    }
    Pause();
    Reschedule(platform::GetTickCount());
    return true;
}

void UITimer::RemoveEntry(uint32_t index) {
    if (index >= Count()) return;
    HeapDelete(m_dialogs[index]);
    RemoveAt(m_targets, index);
    RemoveAt(m_dialogs, index);
    RemoveAt(m_due, index);
    RemoveAt(m_periods, index);
    if (Count() == 0) {
        Pause();
        m_running = false;
    }
}

void UITimer::ForgetTarget(QorWidget* widget) {
    if (widget == nullptr) return;
    for (uint32_t i = 0; i < Count(); ++i)
        if (m_targets[i] == widget) m_targets[i] = nullptr;
}

void UITimer::StopTimer() {
    Pause();
    m_running = false;
}

void UITimer::Tick() {
    Pause();
    m_running = false;
    if (Count() == 0) return;
    const uint32_t now = platform::GetTickCount();
    // After a removal the next index is taken, so the entry that moved into the freed place waits for
    // the next tick.
    for (uint32_t i = 0; i < Count(); ++i) {
        if (!IsDue(now, m_due[i])) continue;
        QorWidget* target = m_targets[i];
        if (m_root == nullptr || m_root->FindDialog(*m_dialogs[i]) == nullptr || target == nullptr) {
            RemoveEntry(i);
            continue;
        }
        target->HandleEvent(UIEvent{kTimerUIId, kNoSource, kNoParameter, now, {0, 0}});
        // The handler may have changed the lists; only the entry still in its place moves on.
        if (i < Count() && m_targets[i] == target) m_due[i] += m_periods[i];
    }
    if (Count() > 0) Reschedule(now);
}

void UITimer::Reschedule(uint32_t now) {
    if (Count() == 0) return;
    int64_t earliest = int32_t(m_due[0] - now);
    for (uint32_t i = 1; i < Count(); ++i)
        if (int32_t(m_due[i] - now) < earliest) earliest = int32_t(m_due[i] - now);
    // A wait of 0 would post without pause until the tick ran: it counts as overdue.
    SetPeriod(earliest <= 0 ? kTimerUIOverdueWaitMs : uint32_t(earliest));
    Restart();
    m_running = true;
}
