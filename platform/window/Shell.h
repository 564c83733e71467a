// The handheld shell's calls that a window makes: full screen, the input panel, the idle timer's reset
// and the tray icon are recorded (the desktop has no task bar, input panel or sleep timer of the
// handheld's; tests read the record); the file-system change notifications watch the storage cards of
// platform/fs with inotify; termination signals arrive as a window's kWmClose.
//
// File-system notices: a card folder appearing directly under the device root is "drive added"
// (0x100), one going is "drive removed" (0x80); the notice is posted to the registered window with its
// message, lParam pointing at a FileChangeNotice that the receiver frees with FreeFileChangeNotice (a
// notice that cannot be posted is freed here). The watcher is a thread of its own ("ShellNotify").
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/Window.h"

namespace platform::window {

// Full-screen flags.
constexpr uint32_t kShfsShowTaskBar = 0x01;
constexpr uint32_t kShfsHideTaskBar = 0x02;
constexpr uint32_t kShfsShowSipButton = 0x04;
constexpr uint32_t kShfsHideSipButton = 0x08;
constexpr uint32_t kShfsShowStartIcon = 0x10;

bool SHFullScreen(HWND window, uint32_t flags);
bool SHSipPreference(HWND window, int32_t preference);
// The idle timer's reset, as the shell exports it.
void SHIdleTimerResetEx(uint32_t flags);

// Tray icon operations.
constexpr uint32_t kNimAdd = 0;
constexpr uint32_t kNimModify = 1;
constexpr uint32_t kNimDelete = 2;
struct TrayIconData {
    HWND window = kNoWindow;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t callbackMessage = 0;
    uint32_t iconResource = 0;
    char16_t tip[64] = {}; // at most 63 characters and the terminator
};
bool ShellNotifyIcon(uint32_t operation, const TrayIconData& data);

struct ShellRecord {
    uint32_t fullScreenCalls = 0;
    uint32_t lastFullScreenFlags = 0;
    uint32_t sipCalls = 0;
    int32_t lastSipPreference = 0;
    uint32_t idleResets = 0;
    uint32_t trayCalls = 0;
    uint32_t lastTrayOperation = 0;
    bool trayShown = false;
    TrayIconData tray; // the last add or modify
};
ShellRecord CurrentShellRecord();
void ResetShellRecord();

// File-system change events.
constexpr uint32_t kShcneMediaInserted = 0x20;
constexpr uint32_t kShcneMediaRemoved = 0x40;
constexpr uint32_t kShcneDriveRemoved = 0x80;
constexpr uint32_t kShcneDriveAdded = 0x100;

struct FileChangeNotice {
    uint32_t eventId = 0;
    char16_t* item1 = nullptr; // device path of the card, e.g. "\Storage Card"; may be null
    char16_t* item2 = nullptr;
};
// A notice for tests and the watcher; paths may be null.
FileChangeNotice* MakeFileChangeNotice(uint32_t eventId, const char16_t* item1, const char16_t* item2);
void FreeFileChangeNotice(FileChangeNotice* notice);

// Notices of the events in eventMask go to window as message. One registration per window (a second
// replaces it). false for no window or when inotify cannot watch the device root.
bool RegisterFileChangeNotify(HWND window, uint32_t message, uint32_t eventMask);
bool DeregisterFileChangeNotify(HWND window);

// SIGTERM and SIGINT post kWmClose to the window until StopRoutingTerminationSignals (which puts the
// previous handlers back). A second route replaces the window. Once a signal has asked for the close,
// the process ends at once (status 128 + the signal, a line on stderr) on a second signal or when the
// route is still in place 10 s later: a window whose loop stopped answering still goes when asked.
bool RouteTerminationSignals(HWND window);
void StopRoutingTerminationSignals();

} // namespace platform::window
