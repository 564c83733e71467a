#include "platform/window/Window.h"

#include <mutex>
#include <unordered_map>

namespace platform::window {

namespace {

struct WindowObject {
    WindowRect rect;
    bool shown = false;
    uint64_t shownAt = 0; // when it was last shown, for the window in front
};

struct WindowTable {
    std::mutex lock;
    std::unordered_map<HWND, WindowObject> windows;
    HWND next = 1;
    uint64_t shows = 0;
};

WindowTable& Table() {
    static WindowTable* table = new WindowTable; // outlives static objects that may still hold a window
    return *table;
}

} // namespace

HWND CreateWindowObject(const WindowRect& rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    const HWND handle = t.next++;
    t.windows[handle].rect = rect;
    return handle;
}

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

HWND GetForegroundWindow() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    HWND front = kNoWindow;
    uint64_t latest = 0;
    for (const auto& [handle, window] : t.windows)
        if (window.shown && window.shownAt > latest) {
            latest = window.shownAt;
            front = handle;
        }
    return front;
}

} // namespace platform::window
