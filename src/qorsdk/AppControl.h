// Starting, finding and stopping the navigator from a client program, and switching its user
// interface between GUI and window modes. Exports with C linkage; each writes "<export> - Return %d"
// (source "msgguictl") while the messenger's export logging is on.
//
// The navigator's main window is the one of class "Trovela WndCls" published for the device root this
// process runs on (platform/window/Instance: TROVELA_DEVICE_ROOT), so a client finds only the copy
// that runs on its own device.
#pragma once

#include <cstdint>

// Codes of QOR_StartTrovelaEx (the launcher's own failure is kLaunchFailed, -2003).
constexpr int32_t kStartAlreadyRunning = -2009;
constexpr int32_t kStartNoFolder = -2012;
constexpr int32_t kStartFolderTooLong = -2007;
constexpr int32_t kStartNoSuchFolder = -2008;
constexpr int32_t kStartExtraTooLong = -2014;

// The room the program path and the command line are built in, terminators included.
constexpr int32_t kStartPathBytes = 260;
constexpr int32_t kStartCommandLineBytes = 256;

extern "C" {
// "GUI Mode" / "Window Mode" (20 bytes, the mode at 16) through the messenger to destination;
// 0 without a messenger.
int32_t Msg_SendGuiMode(int32_t mode, int32_t destination);
int32_t Msg_SendWindowMode(int32_t mode, int32_t destination);
int32_t QOR_StartTrovela(const char* folder, int32_t show);
// Starts the file "trovela" of the host folder with the command line "Show "/"Hide ", then
// " SIPControl " when sip is set, then the extras ("<first> <second>"); does not wait for it.
int32_t QOR_StartTrovelaEx(const char* folder, int32_t show, int32_t unused1, int32_t unused2,
                           const char* first, const char* second, uint8_t sip);
// Asks the navigator to end (Exit Application Request while connected, then a close message);
// 0 when its window is gone in the end, -1 when it stays.
int32_t QOR_ExitTrovela(int32_t exitFlag);
// The main window's handle (a remote handle is wider than 32 bits), 0 when there is none.
intptr_t QOR_GetTrovelaWindow();
int32_t QOR_HasTrovelaStarted();
}

// Seams for tests: the pause between two looks at the window, and the launcher (LaunchProgram's
// shape). Null restores the real one.
using AppControlPause = void (*)(uint32_t milliseconds);
using AppControlLaunch = int (*)(const char* commandLine, const void* unused, const char* programPath);
void SetAppControlPause(AppControlPause pause);
void SetAppControlLaunch(AppControlLaunch launch);
