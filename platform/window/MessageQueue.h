// Window messages: one queue per thread, holding what is posted to that thread or to the windows it
// created; getting (waiting), peeking with or without removal, dispatching to the window's procedure;
// timers that arrive as kWmTimer; hot keys; message numbers registered by name.
//
// A thread's queue exists from the first post to it or the first get or peek on it. Timers run on the
// program clock (platform/kernel/Clock.h), so a test's fake clock drives them; like the handheld's, a
// timer's message is made when the queue holds nothing else for the caller and never piles up.
// Thread-safe: any thread posts; the owning thread gets and peeks.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace platform::window {

struct Msg {
    HWND window = kNoWindow;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0; // the tick when it was posted
};

constexpr uint32_t kPmNoRemove = 0;
constexpr uint32_t kPmRemove = 1;
// The first number RegisterWindowMessage hands out, and the last.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// Queued for the window's thread; a window of another process gets it through its socket
// (Instance.h). false for no window.
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// kWmQuit with the code, for the calling thread.
void PostQuitMessage(int32_t exitCode);
// Waits for a message of the calling thread for the window (kNoWindow: any) within the range (both 0:
// any) and removes it: 1, or 0 for kWmQuit.
int32_t GetMessage(Msg* msg, HWND window, uint32_t first, uint32_t last);
// As GetMessage without waiting; true when a message was there. kPmNoRemove leaves it queued.
bool PeekMessage(Msg* msg, HWND window, uint32_t first, uint32_t last, uint32_t remove);
// Waits (program clock) until the calling thread's queue holds a message or a timer is due.
bool WaitMessage(uint32_t timeoutMs);
// Key messages need no translation here: the desktop's text input arrives as kWmChar by itself.
bool TranslateMessage(const Msg* msg);
// The window's procedure with the message; 0 for a message without a window.
intptr_t DispatchMessage(const Msg* msg);
// Messages waiting for the calling thread (tests).
uint32_t QueuedMessageCount();
// Drops the calling thread's queue and timers (tests end with it).
void DiscardThreadQueue();

// A timer of the window: every ms of the program clock a kWmTimer (wParam id) is queued for it. The
// same id again restarts it. Answers id, 0 for no window.
uint32_t SetTimer(HWND window, uint32_t id, uint32_t ms);
bool KillTimer(HWND window, uint32_t id);
bool IsTimerRunning(HWND window, uint32_t id);
void KillWindowTimers(HWND window);

// One number per name (compared exactly), from kFirstRegisteredMessage; 0 for an empty name or when
// the numbers are used up.
uint32_t RegisterWindowMessage(const char16_t* name);

// Hot keys are recorded; the desktop has no keys of the handheld's to send them.
bool RegisterHotKey(HWND window, int32_t id, uint32_t modifiers, uint32_t key);
bool UnregisterHotKey(HWND window, int32_t id);
bool IsHotKeyRegistered(HWND window, int32_t id);

} // namespace platform::window
