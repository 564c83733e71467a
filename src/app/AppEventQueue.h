// The prioritised queue between every posting thread and the user-interface thread. Records are kept
// in delivery order: a new record goes before the first queued record of a higher class number
// (classes: 0 codes 1-26, 1 codes 27-56, 2 codes 57-130, 3 anything else), after every record of its
// own class, so each class keeps the order of posting. A record that duplicates one it passes on the
// way in is refused, which keeps at most one waiting record of most codes (the merge rules at
// IsDuplicate).
//
// Locks: Enqueue holds the queue lock and, inside it, the counter lock; Dequeue takes the counter lock
// and then the queue lock, one after the other, never both. The wake event is auto-reset: set when the
// pending count becomes 1 and set again by a taker that leaves it above 0, so every record wakes one
// take.
//
// Ownership: the queue owns the records it holds; refused and cleared records go back to the pool the
// queue was given (the poster of a refused one tells its waiter; Clear tells those of cleared ones). A record of code 5 carries a path copy whose owner is told when the record is
// dropped (ReleasePayload).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "app/AppEvent.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

class CBlockPool;

// The input state the merge rules read; written by the application object, read under the queue lock
// by any posting thread.
struct AppMergeState {
    std::atomic<bool> buttonHeld{false};
    std::atomic<int32_t> keyboardKind{0};
    std::atomic<bool> deviceSoftKeyboard{false};
};

class AppEventQueue {
public:
    static constexpr uint32_t kGrowBy = 32;
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
    static constexpr int32_t kRefused = -1;

    // Called for a record that leaves the queue without being handled (refused or cleared).
    using DropFn = void (*)(AppEvent* record, void* context);

    AppEventQueue(CBlockPool* pool, const AppMergeState* merge, DropFn drop = nullptr, void* dropContext = nullptr);
    ~AppEventQueue();
    AppEventQueue(const AppEventQueue&) = delete;
    AppEventQueue& operator=(const AppEventQueue&) = delete;

    // The insertion index, or kRefused (the record went back to the pool).
    int32_t Enqueue(AppEvent* record);
    // The head record, or null when the wait fails or the queue is empty. The caller owns it.
    AppEvent* Dequeue(uint32_t timeoutMs);
    // Where the record would go; *duplicate tells whether a record it passes makes it a duplicate.
    // Queue lock held by the caller.
    uint32_t FindInsertPosition(const AppEvent& record, bool* duplicate);
    bool IsDuplicate(const AppEvent& fresh, const AppEvent& queued) const;
    // FindInsertPosition's duplicate mark under the queue lock, for a thread that waits on it.
    bool DuplicateWaiting(const AppEvent& record);
    // Every waiting record goes back to the pool; the completion of each is called with
    // kAppEventRefused.
    void Clear();
    uint32_t Count();
    // Copies of the waiting codes in delivery order, for tests and diagnostics.
    uint32_t Codes(int32_t* out, uint32_t room);

    static int32_t ClassOf(int32_t code);

private:
    void Recycle(AppEvent* record);

    CBlockPool* const m_pool;
    const AppMergeState* const m_merge;
    DropFn m_drop;
    void* m_dropContext;
    CritSectionLock m_queueLock;
    CDynArray<AppEvent*> m_records{kGrowBy}; // queue lock
    // An auto-reset event of the queue's own: the platform's events share one wait lock and wake every
    // waiting thread of the process on each set, which the UI loop's every take would pay for. A taker
    // looks a while before it sleeps, since a burst's next record usually comes within microseconds.
    class WakeEvent {
    public:
        static constexpr int kSpins = 4000;
        void Set();
        // false when the time ran out first (kInfinite: no limit).
        bool Wait(uint32_t timeoutMs);

    private:
        std::atomic<bool> m_set{false};
        std::atomic<int32_t> m_sleepers{0};
        std::mutex m_mutex;
        std::condition_variable m_condition;
    };

    CritSectionLock m_counterLock;
    uint32_t m_pending = 0; // counter lock
    WakeEvent m_wake;
};
