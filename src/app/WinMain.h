// The process entry of every program that runs the main window: builds the frame on its own stack,
// reads the command line, and answers what MainFrame::Run answers (0 after the message loop, 1 when
// another copy runs, 8 when memory is short, kMainFrameFail when the window or the application object
// fails). The application object is the one the program set with SetProgramApplication.
#pragma once

#include <cstdint>
#include <string>

int32_t WinMain(uintptr_t instance, uintptr_t previous, const char16_t* commandLine, int32_t show);
// The arguments after the program's name joined by spaces, as UTF-16: the command line WinMain takes.
std::u16string CommandLineOfArguments(int argc, char** argv);
