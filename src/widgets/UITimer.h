// The widgets' shared timer: one periodic worker for every timed widget, each with the dialog that holds
// it, its next due tick and its period. The worker only posts application event 59; the work is done on
// the user-interface thread when Tick runs for that event, which sends 59 to each widget whose tick has
// come and sets the worker's next wait to the earliest due tick.
//
// Due ticks are milliseconds of the 32-bit tick counter and are compared as a signed difference, so
// entries keep their order across the counter's wrap. An entry moves on by its period from its old due
// tick, so a late tick does not make the widget drift.
//
// User-interface thread only, apart from the worker's own post.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/CWideString.h"

class GuiRoot;
class QorWidget;

constexpr const char* kTimerUI = "App_UITimer";
constexpr uint32_t kTimerUIId = 59;
constexpr uint32_t kTimerUIPeriodMs = 1000;
// The wait when an entry is overdue already.
constexpr uint32_t kTimerUIOverdueWaitMs = 2;

class UITimer final : public CPeriodicTimer {
public:
    // Entries whose dialog is no longer open in root are dropped at their due tick.
    explicit UITimer(GuiRoot* root);
    ~UITimer() override;

    // The widget gets event 59 from firstDue on, every period milliseconds, while a dialog of that name is
    // open. The timer is restarted to the new earliest due tick. False when the entry could not be kept.
    bool AddEntry(QorWidget* target, const CWideString& dialogName, uint32_t firstDue, uint32_t periodMs);
    // The worker's event: see the header comment.
    void Tick();
    // Takes one entry out; the timer stops with the last.
    void RemoveEntry(uint32_t index);
    // A widget that leaves: its entries keep their place with no target and go at their due tick.
    void ForgetTarget(QorWidget* widget);
    // Stops the worker (the root's destruction).
    void StopTimer();

    uint32_t Count() const { return m_targets.Count(); }
    QorWidget* TargetAt(uint32_t index) const { return index < Count() ? m_targets[index] : nullptr; }
    uint32_t DueAt(uint32_t index) const { return index < Count() ? m_due[index] : 0; }
    // Whether the worker is counting towards a post.
    bool Running() const { return m_running; }

private:
    void Reschedule(uint32_t now);

    GuiRoot* m_root;
    bool m_running = false;
    CDynArray<QorWidget*> m_targets{8};
    CDynArray<CWideString*> m_dialogs{8}; // owned copies
    CDynArray<uint32_t> m_due{8};
    CDynArray<uint32_t> m_periods{8};
};
