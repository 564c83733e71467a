// Window objects: window classes with their window procedure, making and destroying a window, finding
// one by class and title, asking whether a handle still names a window, its rectangle, style and
// thread, whether it is shown or minimised, and which window is in front. Message queues, timers and
// hot keys are in MessageQueue.h, the shell's calls in Shell.h, windows of other processes in
// Instance.h; the panel's picture reaches the desktop through Screen.h. Handles are numbers, never
// addresses, so a stale handle is simply no window.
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
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmMove = 0x0003;
constexpr uint32_t kWmActivate = 0x0006; // wParam low half: 0 inactive, 1 active, 2 click-active
constexpr uint32_t kWmSetFocus = 0x0007;
constexpr uint32_t kWmKillFocus = 0x0008;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmSettingChange = 0x001A;
constexpr uint32_t kWmCancelMode = 0x001F;
constexpr uint32_t kWmWindowPosChanged = 0x0047;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmRButtonDoubleClick = 0x0206;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmDeviceChange = 0x0219;
constexpr uint32_t kWmHotKey = 0x0312;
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

// The window's procedure gets kWmDestroy, then the window goes (and stops being findable by other
// processes); false for no window.
bool DestroyWindow(HWND window);
// A window of this process with that class and title (null title: any), else one that another
// process of this user published under them (Instance.h), else kNoWindow.
HWND FindWindow(const char* className, const char16_t* title);
constexpr uint32_t kWsCaption = 0x00C00000;
uint32_t GetWindowStyle(HWND window);
bool SetWindowStyle(HWND window, uint32_t style);
// The thread that created the window: its messages are queued there.
uint32_t GetWindowThread(HWND window);
// Moves and sizes the window (a width or height below 0 counts as 0).
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// Puts the window in front: shown, no longer minimised, and active. A window of another process is
// asked to come forward through its socket. false for no window.
bool SetForegroundWindow(HWND window);
// The topmost mark of a window (one that other windows are not put in front of).
bool SetWindowTopmost(HWND window, bool topmost);
bool IsWindowTopmost(HWND window);
// The screen's width and height: the panel's.
int32_t ScreenWidth();
int32_t ScreenHeight();
// The window that the desktop's input goes to (the program's main window); kNoWindow: none.
void SetInputWindow(HWND window);
HWND InputWindow();

} // namespace platform::window
