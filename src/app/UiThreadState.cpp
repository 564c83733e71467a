/*
 * Keeps two atomics, read with acquire and written with release, for the UI thread's id and the
 * starting flag.
 */
#include "app/UiThreadState.h"

#include <atomic>

namespace {

std::atomic<std::thread::id> g_uiThread{};
std::atomic<bool> g_startingUp{true};

} // namespace

std::thread::id UiThreadId() {
    return g_uiThread.load(std::memory_order_acquire);
}

std::thread::id SetUiThreadId(std::thread::id id) {
    return g_uiThread.exchange(id, std::memory_order_acq_rel);
}

// Before the first SetUiThreadId the stored id matches no running thread, so the answer is false.
bool IsUiThread() {
    return UiThreadId() == std::this_thread::get_id();
}

bool IsStartingUp() {
    return g_startingUp.load(std::memory_order_acquire);
}

void SetStartingUp(bool on) {
    g_startingUp.store(on, std::memory_order_release);
}
