// Window objects: what the display library and the surface manager need of the platform's windows
// so far, namely making and destroying one, asking whether a handle still names a window, its
// rectangle, whether it is shown and which window is in front. Showing a window on the desktop comes with the window
// manager's own issue. Handles are numbers, never addresses, so a stale handle is simply no window.
// Thread-safe: one lock guards the table of windows.
#pragma once

#include <cstdint>

namespace platform::window {

using HWND = uintptr_t;
constexpr HWND kNoWindow = 0;

struct WindowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

HWND CreateWindowObject(const WindowRect& rect);
bool DestroyWindowObject(HWND window);
bool IsWindow(HWND window);
bool GetWindowRect(HWND window, WindowRect* rect);
bool SetWindowRect(HWND window, const WindowRect& rect);
// Answers whether the window was shown before.
bool ShowWindowObject(HWND window, bool show);
bool IsWindowShown(HWND window);
// The window in front: the one shown most recently that is still shown, or kNoWindow.
HWND GetForegroundWindow();

} // namespace platform::window
