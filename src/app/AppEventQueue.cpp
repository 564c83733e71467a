/*
 * Hands event records from posting threads to the thread that takes them, ordered by class and
 * then by time of posting. Enqueue scans the list once, which both finds the slot and detects
 * duplicates, then raises a pending count that drives the wake event. Dequeue waits on that event
 * first, lowers the count and only then takes the head. Refused and cleared records pass through
 * Recycle.
 */
#include "app/AppEventQueue.h"

#include <chrono>
#include <vector>

#include "dqorutil/CBlockPool.h"

namespace {

constexpr int32_t kLastSystemCode = 26;
constexpr int32_t kLastInputCode = 56;
constexpr int32_t kLastNotificationCode = 130;
constexpr int32_t kClassOutside = 3;
// Keyboard kinds under which every typed character stays queued.
constexpr int32_t kKeyboardKindA = 1;
constexpr int32_t kKeyboardKindB = 2;

bool IsTypedCode(int32_t code) {
    return code == AppCode::kCharacter || code == AppCode::kFocusCharacter || code == AppCode::kFocusKeyFirst ||
           code == AppCode::kFocusKeyLast;
}

} // namespace

AppEventQueue::AppEventQueue(CBlockPool* pool, const AppMergeState* merge, DropFn drop, void* dropContext)
    : m_pool(pool), m_merge(merge), m_drop(drop), m_dropContext(dropContext) {}

AppEventQueue::~AppEventQueue() {
    Clear();
}

// Both ends of a range are inclusive: 26 is class 0, 27 is class 1, 57 is class 2, and 131 falls
// outside, as does any code below kAppEventFirstCode.
int32_t AppEventQueue::ClassOf(int32_t code) {
    if (code >= kAppEventFirstCode && code <= kLastSystemCode) return 0;
    if (code > kLastSystemCode && code <= kLastInputCode) return 1;
    if (code > kLastInputCode && code <= kLastNotificationCode) return 2;
    return kClassOutside;
}

bool AppEventQueue::IsDuplicate(const AppEvent& fresh, const AppEvent& queued) const {
    if (fresh.code != queued.code) return false;
    const int32_t code = fresh.code;
    // Every record of 5 carries a path of its own: merging one would lose it.
    if (code == AppCode::kDisplayChanged || code == AppCode::kShowHide || code == AppCode::kPanelLayout ||
        code == AppCode::kStoragePathRemoved)
        return false;
    if (IsTypedCode(code)) {
        if (m_merge != nullptr) {
            const int32_t kind = m_merge->keyboardKind.load(std::memory_order_relaxed);
            if (kind == kKeyboardKindA || kind == kKeyboardKindB ||
                m_merge->deviceSoftKeyboard.load(std::memory_order_relaxed))
                return false;
        }
        // Without a keyboard a burst of one key still collapses, but another character is the user's
        // text: merging it with whatever was typed before would drop it.
        return fresh.param == queued.param;
    }
    if (code == AppCode::kProgress || code == AppCode::kLiveMessaging || code == AppCode::kLiveScreens)
        return fresh.param == queued.param;
    // While a button is held every one of these records stays queued; otherwise, or without merge
    // state, a waiting one of the same code absorbs the new one.
    if (code == AppCode::kPointerPressHeld || code == AppCode::kTap || code == AppCode::kLeftUp ||
        code == AppCode::kRightUp)
        return m_merge == nullptr || !m_merge->buttonHeld.load(std::memory_order_relaxed);
    return true;
}

uint32_t AppEventQueue::FindInsertPosition(const AppEvent& record, bool* duplicate) {
    const int32_t cls = ClassOf(record.code);
    bool dup = false;
    uint32_t at = 0;
    for (; at < m_records.Count(); ++at) {
        const AppEvent* queued = m_records[at];
        // Equal classes do not stop the scan, so the record lands behind its own class and every
        // waiting record of the same code is compared. With 5, 30 and 60 waiting, a new 27 passes
        // 5 and 30, stops at 60 and gets index 2.
        if (cls < ClassOf(queued->code)) break;
        if (IsDuplicate(record, *queued)) dup = true;
    }
    if (duplicate != nullptr) *duplicate = dup;
    return at;
}

bool AppEventQueue::DuplicateWaiting(const AppEvent& record) {
    CLockGuard queueGuard(m_queueLock);
    bool duplicate = false;
    FindInsertPosition(record, &duplicate);
    return duplicate;
}

void AppEventQueue::Recycle(AppEvent* record) {
    // The drop hook receives the record, so it runs before the block is freed. Enqueue and Clear
    // both call this with the queue lock held.
    if (m_drop != nullptr) m_drop(record, m_dropContext);
    if (m_pool != nullptr) m_pool->Free(record);
}

int32_t AppEventQueue::Enqueue(AppEvent* record) {
    if (record == nullptr) return kRefused;
    CLockGuard queueGuard(m_queueLock);
    bool duplicate = false;
    const uint32_t at = FindInsertPosition(*record, &duplicate);
    if (duplicate || m_records.Insert(&record, at, 1) == CDynArray<AppEvent*>::kFailed) {
        Recycle(record);
        return kRefused;
    }
    CLockGuard counterGuard(m_counterLock);
    if (++m_pending == 1) m_wake.Set();
    return int32_t(at);
}

void AppEventQueue::WakeEvent::Set() {
    m_set.store(true);
    // A sleeper counted itself before it looked at the flag: it either sees the flag or is woken here.
    if (m_sleepers.load() > 0) {
        // A sleeper holds this mutex from counting itself until the condition wait releases it, so
        // taking it here keeps the notification from falling between its last look at the flag and
        // its sleep.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_condition.notify_one();
    }
}

bool AppEventQueue::WakeEvent::Wait(uint32_t timeoutMs) {
    for (int i = 0; i < kSpins; ++i) {
        if (m_set.exchange(false)) return true;
        if (timeoutMs == 0) return false;
    }
    std::unique_lock<std::mutex> hold(m_mutex);
    m_sleepers.fetch_add(1);
    auto taken = [this] { return m_set.exchange(false); };
    bool got = true;
    if (timeoutMs == kInfinite) m_condition.wait(hold, taken);
    else got = m_condition.wait_for(hold, std::chrono::milliseconds(timeoutMs), taken);
    m_sleepers.fetch_sub(1);
    return got;
}

AppEvent* AppEventQueue::Dequeue(uint32_t timeoutMs) {
    if (!m_wake.Wait(timeoutMs)) return nullptr;
    {
        CLockGuard counterGuard(m_counterLock);
        // With 3 pending, a take leaves 2 and sets the event for the next one. Clear does not
        // lower this count, so a take can wake to an empty list and return null before its time is
        // up.
        if (m_pending > 0 && --m_pending > 0) m_wake.Set();
    }
    CLockGuard queueGuard(m_queueLock);
    const uint32_t n = m_records.Count();
    if (n == 0) return nullptr;
    AppEvent* head = m_records[0];
    for (uint32_t i = 1; i < n; ++i)
        m_records[i - 1] = m_records[i];
    m_records.SetCount(n - 1);
    return head;
}

void AppEventQueue::Clear() {
    // The posters of cleared records may be waiting for them: each is told, outside the lock.
    std::vector<AppEventCompletion> told;
    {
        CLockGuard queueGuard(m_queueLock);
        for (uint32_t i = 0; i < m_records.Count(); ++i) {
            AppEvent* record = m_records[i];
            // Recycle gives the record's block back, so the callback and its data are copied out
            // first.
            if (record->completion) told.push_back(AppEventCompletion{record->completion, record->userData});
            Recycle(record);
        }
        m_records.SetCount(0);
    }
    for (const AppEventCompletion& c : told)
        c.callback(kAppEventRefused, c.userData);
}

uint32_t AppEventQueue::Count() {
    CLockGuard queueGuard(m_queueLock);
    return m_records.Count();
}

uint32_t AppEventQueue::Codes(int32_t* out, uint32_t room) {
    CLockGuard queueGuard(m_queueLock);
    const uint32_t n = m_records.Count() < room ? m_records.Count() : room;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = m_records[i]->code;
    // The full count, not the number copied: with 5 waiting and room for 3, 3 codes are written
    // and 5 is returned.
    return m_records.Count();
}
