// Scripted input for runs without a person: when TROVELA_INPUT names a file at the screen's start, a
// thread of its own ("ScreenScript") reads it line by line and posts what each line says to the input
// window (Window.h), as the desktop window would post a person's input. Lines:
//   wait            until a frame is presented after the line before, then until none has come for
//                   300 ms (at most 60 s; a wait that sees no frame says so on stderr and goes on)
//   tap <x> <y>     a left press and release at the panel point (x, y)
//   key <code>      a key's down and up, by virtual key code (13 Return, 27 Escape, 37-40 arrows)
//   char <code>     a typed character (UTF-16 code unit)
//   snap <name>     the panel as last presented, as <name>.png in the frame folder (TROVELA_FRAME_DIR,
//                   else the current folder); the name is letters, digits, '-' and '_' only
//   close           the window's close (as its close button)
// Blank lines and lines starting with '#' are skipped; a line of another form is reported on stderr
// and skipped. The script ends with its last line; the program goes on.
// Part of platform_screen; started and stopped with the screen (Screen.h).
#pragma once

#include <cstdint>
#include <string>

namespace platform::window {

constexpr const char* kInputScriptVariable = "TROVELA_INPUT";

// Starts the player over the file (nothing when path is empty); stops a running one first.
void StartInputScript(const std::string& path, const std::string& frameDir);
// Stops the player (its current wait ends at once) and waits for its thread.
void StopInputScript();
// Lines the player has carried out so far.
uint32_t InputScriptLinesDone();

} // namespace platform::window
