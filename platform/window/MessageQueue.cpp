/*
 * Keeps a queue of posted messages and a list of timers for each thread, all reached through one
 * map under one lock. A post appends to the target thread's queue and then sets its wake event;
 * GetMessage and WaitMessage look with Take, and when nothing fits they let go of the lock and
 * sleep until the event or the next matching timer. Timer messages are never put in the queue:
 * Take makes one when a timer is due and no posted message matches. Hot keys and registered
 * message names share the same lock.
 */
#include "platform/window/MessageQueue.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/window/Instance.h"

namespace platform::window {

namespace {

struct Timer {
    HWND window;
    uint32_t id;
    uint32_t interval;
    // A tick count that may wrap past zero, so it is compared through Due and never with a plain
    // less-than.
    uint32_t due;
};

// Held by shared_ptr, so a thread that is about to set wake, or sleeps on it, keeps the queue
// alive after DiscardThreadQueue drops it from the map.
struct ThreadQueue {
    std::deque<Msg> messages;  // queues lock
    std::vector<Timer> timers; // queues lock
    KernelEvent wake{false, false};
};

struct Queues {
    std::mutex lock;
    std::map<uint32_t, std::shared_ptr<ThreadQueue>> byThread;
    std::map<std::u16string, uint32_t> registered;
    uint32_t nextRegistered = kFirstRegisteredMessage;
    std::set<std::pair<HWND, int32_t>> hotKeys;
};

Queues& TheQueues() {
    static Queues* queues = new Queues; // posted to by threads that may outlive static teardown
    return *queues;
}

// Under the queues lock.
std::shared_ptr<ThreadQueue> QueueOf(Queues& q, uint32_t thread) {
    std::shared_ptr<ThreadQueue>& queue = q.byThread[thread];
    if (!queue) queue = std::make_shared<ThreadQueue>();
    return queue;
}

bool Matches(const Msg& m, HWND window, uint32_t first, uint32_t last) {
    // Messages without a window, such as those of PostThreadMessage, are passed over when the
    // caller names a window.
    if (window != kNoWindow && m.window != window) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// The signed difference survives the tick counter's wrap: now 5 and due 0xFFFFFFFB give 10, so
// due; the other way round gives -10, not yet. It holds while the two are less than 2^31 ticks
// apart.
bool Due(uint32_t now, uint32_t due) {
    return int32_t(now - due) >= 0;
}

bool Post(uint32_t thread, HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Queues& q = TheQueues();
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        queue = QueueOf(q, thread);
        queue->messages.push_back(Msg{window, message, wParam, lParam, platform::GetTickCount()});
    }
    // Set after the lock is released, so the woken thread does not run straight into it.
    queue->wake.Set();
    return true;
}

// Takes (or reads) the first message for the caller, or makes a due timer's message. Under the lock.
bool Take(ThreadQueue& queue, Msg* msg, HWND window, uint32_t first, uint32_t last, bool remove,
          uint32_t* waitMs) {
    // Posted messages come first, in the order they were posted. Those that don't match stay
    // queued in place for a later call.
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(*it, window, first, last)) continue;
        if (msg) *msg = *it;
        if (remove) queue.messages.erase(it);
        return true;
    }
    // One reading serves all timers, so the due test and the remaining wait are worked out from
    // the same moment.
    const uint32_t now = platform::GetTickCount();
    uint32_t wait = kInfinite;
    for (Timer& timer : queue.timers) {
        const Msg m{timer.window, kWmTimer, timer.id, 0, now};
        if (!Matches(m, window, first, last)) continue;
        if (Due(now, timer.due)) {
            if (msg) *msg = m;
            // The next due time counts from now, not from the missed one: interval 100, due at
            // 1000 and taken at 1350 gives 1450, so the missed ticks arrive as one message.
            // Without removal the timer stays due and is found again.
            if (remove) timer.due = now + timer.interval;
            return true;
        }
        // Unsigned subtraction is right across the wrap: due 0x10 and now 0xFFFFFFF0 leave 32.
        // With no matching timer the wait stays kInfinite.
        wait = std::min(wait, timer.due - now);
    }
    if (waitMs) *waitMs = wait;
    return false;
}

std::shared_ptr<ThreadQueue> MyQueue() {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    return QueueOf(q, platform::GetCurrentThreadId());
}

} // namespace

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Remote handles branch off before the thread lookup, since they name a socket path and have
    // no thread here.
    if (IsRemoteWindow(window)) return PostToRemoteWindow(window, message, wParam, lParam);
    const uint32_t thread = GetWindowThread(window);
    if (thread == 0) return false;
    return Post(thread, window, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (threadId == 0) return false;
    return Post(threadId, kNoWindow, message, wParam, lParam);
}

void PostQuitMessage(int32_t exitCode) {
    // Queued behind what is already posted, so earlier messages are still handled. The code is
    // sign-extended: -1 fills wParam with ones and reads back as -1.
    Post(platform::GetCurrentThreadId(), kNoWindow, kWmQuit, uintptr_t(intptr_t(exitCode)), 0);
}

int32_t GetMessage(Msg* msg, HWND window, uint32_t first, uint32_t last) {
    // Taken into a local because msg may be null while the return value still needs the message
    // number.
    Msg taken;
    const std::shared_ptr<ThreadQueue> queue = MyQueue();
    Queues& q = TheQueues();
    for (;;) {
        uint32_t wait = kInfinite;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            if (Take(*queue, &taken, window, first, last, true, &wait)) break;
        }
        // The lock must be free here, or no other thread could post the message being waited for.
        // Waking proves nothing by itself, as the new message may not match the filter, so the
        // loop looks again.
        platform::WaitOnClock(&queue->wake, wait);
    }
    if (msg) *msg = taken;
    return taken.message == kWmQuit ? 0 : 1;
}

bool PeekMessage(Msg* msg, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
    const std::shared_ptr<ThreadQueue> queue = MyQueue();
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    // Only the kPmRemove bit of remove is looked at. When nothing matches, *msg is left untouched.
    return Take(*queue, msg, window, first, last, (remove & kPmRemove) != 0, nullptr);
}

bool WaitMessage(uint32_t timeoutMs) {
    const std::shared_ptr<ThreadQueue> queue = MyQueue();
    Queues& q = TheQueues();
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        uint32_t wait = kInfinite;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            if (Take(*queue, nullptr, kNoWindow, 0, 0, false, &wait)) return true;
        }
        const uint32_t spent = platform::GetTickCount() - start;
        if (timeoutMs != kInfinite) {
            // Tested after Take, so a timeout of 0 still looks at the queue once.
            if (spent >= timeoutMs) return false;
            // With a timeout of 100, 30 spent and a timer due in 500, the wait is 70.
            wait = std::min(wait, timeoutMs - spent);
        }
        platform::WaitOnClock(&queue->wake, wait);
    }
}

bool TranslateMessage(const Msg* msg) {
    return msg != nullptr;
}

intptr_t DispatchMessage(const Msg* msg) {
    // kWmQuit and thread messages have no window and reach no procedure, so the message loop must
    // handle them itself.
    if (msg == nullptr || msg->window == kNoWindow) return 0;
    return SendWindowMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

// Counts posted messages only; a due timer is not in the queue and does not show.
uint32_t QueuedMessageCount() {
    const std::shared_ptr<ThreadQueue> queue = MyQueue();
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    return uint32_t(queue->messages.size());
}

// A later post, get or peek starts the thread off with a new, empty queue. Hot keys and registered
// names are kept.
void DiscardThreadQueue() {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    q.byThread.erase(platform::GetCurrentThreadId());
}

uint32_t SetTimer(HWND window, uint32_t id, uint32_t ms) {
    // The timer belongs to the thread of the window, whichever thread calls, so its message
    // reaches the right queue.
    const uint32_t thread = GetWindowThread(window);
    if (thread == 0) return 0;
    Queues& q = TheQueues();
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        queue = QueueOf(q, thread);
        const uint32_t due = platform::GetTickCount() + ms;
        auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        if (it != queue->timers.end())
            *it = Timer{window, id, ms, due};
        else
            queue->timers.push_back(Timer{window, id, ms, due});
    }
    // A waiting owner works out its wait again.
    queue->wake.Set();
    return id;
}

// Searches every thread's queue, so it does not need the window to exist still. The owner is not
// woken: it wakes at the old due time at the latest, finds nothing and waits again.
bool KillTimer(HWND window, uint32_t id) {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    for (auto& [thread, queue] : q.byThread) {
        auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        if (it == queue->timers.end()) continue;
        queue->timers.erase(it);
        return true;
    }
    return false;
}

bool IsTimerRunning(HWND window, uint32_t id) {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    for (auto& [thread, queue] : q.byThread)
        for (const Timer& t : queue->timers)
            if (t.window == window && t.id == id) return true;
    return false;
}

// Also forgets the window's hot keys. Messages already posted to the window stay in the queue.
void KillWindowTimers(HWND window) {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    for (auto& [thread, queue] : q.byThread)
        queue->timers.erase(std::remove_if(queue->timers.begin(), queue->timers.end(),
                                           [&](const Timer& t) { return t.window == window; }),
                            queue->timers.end());
    for (auto it = q.hotKeys.begin(); it != q.hotKeys.end();)
        it = it->first == window ? q.hotKeys.erase(it) : std::next(it);
}

uint32_t RegisterWindowMessage(const char16_t* name) {
    if (name == nullptr || name[0] == 0) return 0;
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    auto found = q.registered.find(name);
    if (found != q.registered.end()) return found->second;
    // 0xFFFF is still handed out; after it nextRegistered is 0x10000 and new names get 0, while
    // names already known keep their numbers.
    if (q.nextRegistered > kLastRegisteredMessage) return 0;
    const uint32_t number = q.nextRegistered++;
    q.registered.emplace(name, number);
    return number;
}

bool RegisterHotKey(HWND window, int32_t id, uint32_t, uint32_t) {
    if (!IsWindow(window)) return false;
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    // False when the window already has this id; the same id on another window is a separate
    // entry.
    return q.hotKeys.emplace(window, id).second;
}

bool UnregisterHotKey(HWND window, int32_t id) {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    return q.hotKeys.erase({window, id}) > 0;
}

bool IsHotKeyRegistered(HWND window, int32_t id) {
    Queues& q = TheQueues();
    std::lock_guard<std::mutex> hold(q.lock);
    return q.hotKeys.count({window, id}) > 0;
}

} // namespace platform::window
