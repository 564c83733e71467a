// The panel on the desktop. Once started, every frame presented to the panel of platform/display (the
// display's Present, a copy into a window's device context) is shown in one SDL2 window, enlarged by
// a whole factor that fits the desktop, when a window system is there (DISPLAY or WAYLAND_DISPLAY)
// and SDL starts on it and TROVELA_HEADLESS is not "1";
// otherwise the screen is headless and frames stay in the panel's memory. Either way, when
// TROVELA_FRAME_DIR names a folder at start, each presented frame is also written there as
// frame_NNNNNN.png, in the order presented. When TROVELA_INPUT names a file, its scripted input is
// played to the input window (ScreenScript.h).
//
// A thread of its own ("Screen") owns SDL and writes the files; announcing a frame only copies the
// panel (and, while the file writer is eight frames behind, waits for it). The SDL window's input is
// posted to the input window (Window.h) as its messages: a pressed button and the moves while one is
// held (points in the window's own pixels), keys with their virtual key codes, typed text as
// characters, the wheel (120 a notch in wParam's high half), closing as kWmClose and focus as
// kWmActivate. This part is a library of its own (platform_screen), so that only what shows the panel
// links SDL2 and libpng.
//
// Thread-safe; one screen per process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::window {

constexpr const char* kHeadlessVariable = "TROVELA_HEADLESS";
constexpr const char* kFrameDirVariable = "TROVELA_FRAME_DIR";

enum class ScreenMode { kStopped, kHeadless, kWindowed };

// Starts the screen when it is not running; answers the mode it runs in.
ScreenMode StartScreen();
// Shows or writes what is pending, then stops; the window goes.
void StopScreen();
ScreenMode CurrentScreenMode();
// Waits (real time, up to timeoutMs) until every frame announced so far has been shown and written.
bool FlushScreen(uint32_t timeoutMs);
// Frames written into the frame folder since the screen started.
uint32_t FramesWritten();
// Frames presented to the panel since the screen started.
uint32_t FramesPresented();
// The last presented frame as a PNG file, while an input script runs (ScreenScript.h); false when
// there is none or the file cannot be written.
bool WritePresentedPng(const std::string& path);
// The window's picture read back from SDL and brought to the panel's size (every factor-th pixel),
// as RGB565 rows; false when headless.
bool ReadBackScreen(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);

// The virtual key code of an SDL key code (letters as capitals, digits, Back, Return, Escape, Shift,
// Control, Caps Lock, the arrows, F1 to F12, space, delete); 0 for a key without one.
uint32_t VirtualKeyOfSdlKey(int32_t sdlKey);

} // namespace platform::window
