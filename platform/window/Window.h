// Window objects: what the display library and the surface manager need of the platform's windows
// so far: window classes with their window procedure, making and destroying a window, asking whether
// a handle still names a window, its rectangle, whether it is shown or minimised, and which window is
// in front. The panel's picture reaches the desktop through platform/window/Screen.h. Handles are
// numbers, never addresses, so a stale handle is simply no window.
// Thread-safe: one lock guards the tables of windows and classes; window procedures run without it.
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
// Minimised windows stay shown but are not in front.
bool SetWindowMinimised(HWND window, bool minimised);
bool IsWindowMinimised(HWND window);
// The window in front: the one shown most recently that is still shown and not minimised, or kNoWindow.
HWND GetForegroundWindow();

// Window classes and procedures.
constexpr uint32_t kWmCreate = 0x0001;
// The messages a map window takes; sizes and points come in lParam, low 16 bits x (width), high y.
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmEraseBackground = 0x0014;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDoubleClick = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmUser = 0x0400; // the program's own messages start here
constexpr int32_t kUseDefault = int32_t(0x80000000);
using WindowProc = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What every procedure hands on for the messages it does not take: 0.
intptr_t DefWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// False when the name is empty or already registered (the first registration stays).
bool RegisterWindowClass(const char* name, WindowProc proc);
bool UnregisterWindowClass(const char* name);
bool IsWindowClassRegistered(const char* name);
// A hidden window of a registered class; the procedure gets kWmCreate and may refuse the window by
// answering -1. kUseDefault as a position puts the window at the origin. kNoWindow for an unknown class.
HWND CreateWindowOfClass(const char* className, const char16_t* title, uint32_t style, int32_t x, int32_t y,
                         int32_t width, int32_t height, HWND parent);
// Sends a message to the window's procedure (0 for a window without one).
intptr_t SendWindowMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool UpdateWindow(HWND window);

} // namespace platform::window
