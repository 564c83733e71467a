/*
 * Holds the process's windows and window classes in one table behind one mutex and finds a window
 * by its handle on each call. The mutex is not recursive, so code that calls a window procedure or
 * another locking function must let go of it first; CreateWindowOfClass and SendWindowMessage copy
 * the procedure out under the lock and call it afterwards. Handles count up and are not used
 * again, so a stale one finds nothing and the call answers false, 0 or kNoWindow. The input window
 * is kept apart from the table in an atomic.
 */
#include "platform/window/Window.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/display/Panel.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"

namespace platform::window {

namespace {

struct WindowObject {
    WindowRect rect;
    bool shown = false;
    bool minimised = false;
    uint64_t shownAt = 0; // when it was last shown, for the window in front
    WindowProc proc = nullptr;
    std::string className;
    std::u16string title;
    uint32_t style = 0;
    uint32_t thread = 0;
    bool topmost = false;
};

struct WindowTable {
    std::mutex lock;
    std::unordered_map<HWND, WindowObject> windows;
    // Starts at 1 because 0 is kNoWindow.
    HWND next = 1;
    // Counts the shows and gives shownAt its stamps. The first stamp is 1, so 0 in a window means
    // that it has not been shown.
    uint64_t shows = 0;
    std::unordered_map<std::string, WindowProc> classes;
};

WindowTable& Table() {
    static WindowTable* table = new WindowTable; // outlives static objects that may still hold a window
    return *table;
}

} // namespace

// Makes a window with no class and no procedure: no kWmCreate is sent, and SendWindowMessage
// answers 0 for it. The calling thread is recorded as its owner.
HWND CreateWindowObject(const WindowRect& rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    const HWND handle = t.next++;
    t.windows[handle].rect = rect;
    t.windows[handle].thread = platform::GetCurrentThreadId();
    return handle;
}

// Removes the table entry and nothing else. DestroyWindow is the full end, with the message, the
// timers and the published name.
bool DestroyWindowObject(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.windows.erase(window) > 0;
}

bool IsWindow(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.windows.count(window) > 0;
}

bool GetWindowRect(HWND window, WindowRect* rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end() || rect == nullptr) return false;
    *rect = found->second.rect;
    return true;
}

bool SetWindowRect(HWND window, const WindowRect& rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return false;
    found->second.rect = rect;
    return true;
}

// Showing a window that is already shown still gives it a new stamp and so brings it to the front:
// A shown (1), B shown (2), A shown again (3) leaves A in front. Hiding keeps the old stamp. A
// false answer means hidden before or no such window.
bool ShowWindowObject(HWND window, bool show) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return false;
    const bool was = found->second.shown;
    found->second.shown = show;
    if (show) found->second.shownAt = ++t.shows;
    return was;
}

bool IsWindowShown(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    return found != t.windows.end() && found->second.shown;
}

} // namespace platform::window

namespace platform::window {

// Leaves the show stamp alone, so a restored window returns to its former place. With A at 1 and B
// at 2, minimising B puts A in front, and restoring B puts B back.
bool SetWindowMinimised(HWND window, bool minimised) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return false;
    found->second.minimised = minimised;
    return true;
}

bool IsWindowMinimised(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    return found != t.windows.end() && found->second.minimised;
}

intptr_t DefWindowProc(HWND, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// emplace does not touch an existing entry, which is how the first registration stays. A null
// procedure is accepted; windows of such a class answer 0 to every message sent.
bool RegisterWindowClass(const char* name, WindowProc proc) {
    if (name == nullptr || name[0] == 0) return false;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.classes.emplace(name, proc).second;
}

// Windows already made keep working, since each holds its own copy of the procedure and the class
// name.
bool UnregisterWindowClass(const char* name) {
    if (name == nullptr) return false;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.classes.erase(name) > 0;
}

bool IsWindowClassRegistered(const char* name) {
    if (name == nullptr) return false;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.classes.count(name) > 0;
}

HWND CreateWindowOfClass(const char* className, const char16_t* title, uint32_t style, int32_t x, int32_t y,
                         int32_t width, int32_t height, HWND) {
    if (className == nullptr) return kNoWindow;
    WindowTable& t = Table();
    HWND handle = kNoWindow;
    WindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        auto found = t.classes.find(className);
        if (found == t.classes.end()) return kNoWindow;
        proc = found->second;
        // The default must be replaced before the right and bottom edges are worked out from x and
        // y, or they would be reckoned from the marker value.
        if (x == kUseDefault) x = 0;
        if (y == kUseDefault) y = 0;
        handle = t.next++;
        WindowObject& w = t.windows[handle];
        // A negative size gives an empty rectangle, not an inverted one: x = 5 with width -3 gives
        // left 5 and right 5.
        w.rect = WindowRect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w.proc = proc;
        w.className = className;
        if (title != nullptr) w.title = title;
        w.style = style;
        w.thread = platform::GetCurrentThreadId();
    }
    // Runs after the lock is released and with the window already in the table, so the procedure
    // can use the new handle; under the lock its first call back into the table would block for
    // good. A refused window goes without kWmDestroy, and its handle number is not given out
    // again.
    if (proc != nullptr && proc(handle, kWmCreate, 0, 0) == -1) {
        DestroyWindowObject(handle);
        return kNoWindow;
    }
    return handle;
}

// Runs the procedure on the calling thread, whichever thread made the window. An answer of 0 can
// come from the procedure or mean that there is no window.
intptr_t SendWindowMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowProc proc = nullptr;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto found = t.windows.find(window);
        if (found == t.windows.end()) return 0;
        proc = found->second.proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Sends no paint message; it just tells whether the window exists.
bool UpdateWindow(HWND window) {
    return IsWindow(window);
}

// Stamps differ from each other and start at 1, so the largest one picks a single window whatever
// order the map is walked in.
HWND GetForegroundWindow() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    HWND front = kNoWindow;
    uint64_t latest = 0;
    for (const auto& [handle, window] : t.windows)
        if (window.shown && !window.minimised && window.shownAt > latest) {
            latest = window.shownAt;
            front = handle;
        }
    return front;
}

} // namespace platform::window

namespace platform::window {

namespace {
std::atomic<HWND> g_inputWindow{kNoWindow};
} // namespace

// The message goes out first, while the handle is still valid and the procedure can ask about its
// window. The table entry goes last, after the published name, the timers and the input mark that
// refer to the handle.
bool DestroyWindow(HWND window) {
    if (!IsWindow(window)) return false;
    SendWindowMessage(window, kWmDestroy, 0, 0);
    UnpublishWindow(window);
    KillWindowTimers(window);
    HWND expected = window;
    // Clears the mark only if it still names this window; another input window, perhaps set during
    // kWmDestroy, stays.
    g_inputWindow.compare_exchange_strong(expected, kNoWindow);
    return DestroyWindowObject(window);
}

// The map has no useful order, so the lowest handle is chosen, which is the oldest match: of 3 and
// 7 it answers 3. Windows of this process come before published ones, and the lock is released
// before those are searched.
HWND FindWindow(const char* className, const char16_t* title) {
    if (className == nullptr) return kNoWindow;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> hold(t.lock);
        HWND found = kNoWindow;
        for (const auto& [handle, window] : t.windows)
            if (window.className == className && (title == nullptr || window.title == title) &&
                (found == kNoWindow || handle < found))
                found = handle;
        if (found != kNoWindow) return found;
    }
    return FindPublishedWindow(className, title);
}

// 0 is also a possible style, so it does not prove that the window is missing; IsWindow tells the
// two apart.
uint32_t GetWindowStyle(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    return found == t.windows.end() ? 0 : found->second.style;
}

bool SetWindowStyle(HWND window, uint32_t style) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return false;
    found->second.style = style;
    return true;
}

uint32_t GetWindowThread(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    return found == t.windows.end() ? 0 : found->second.thread;
}

// Changes the stored rectangle only: no move or size message is sent, and the repaint flag is
// ignored. x = 10 with width 100 gives right 110.
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    return SetWindowRect(window, WindowRect{x, y, x + std::max(width, 0), y + std::max(height, 0)});
}

// A remote handle is passed on before the table is touched, so no lock is held during that call.
// For a local window the three changes happen under one lock, and no other thread sees it half
// raised.
bool SetForegroundWindow(HWND window) {
    if (IsRemoteWindow(window)) return RaiseRemoteWindow(window);
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto found = t.windows.find(window);
        if (found == t.windows.end()) return false;
        found->second.shown = true;
        found->second.minimised = false;
        found->second.shownAt = ++t.shows;
    }
    return true;
}

bool SetWindowTopmost(HWND window, bool topmost) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    if (found == t.windows.end()) return false;
    found->second.topmost = topmost;
    return true;
}

bool IsWindowTopmost(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.windows.find(window);
    return found != t.windows.end() && found->second.topmost;
}

// Asks the panel on each call and caches nothing, so a change of panel shows in the next answer.
int32_t ScreenWidth() {
    return platform::display::CurrentPanel().width;
}

int32_t ScreenHeight() {
    return platform::display::CurrentPanel().height;
}

// The handle is stored unchecked. DestroyWindow takes the mark away when that window ends.
void SetInputWindow(HWND window) {
    g_inputWindow.store(window);
}

HWND InputWindow() {
    return g_inputWindow.load();
}

} // namespace platform::window
