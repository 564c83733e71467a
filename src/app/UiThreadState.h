// What every thread may ask about the user interface without a lock: which thread runs the innermost UI
// loop now (code that must touch widgets from elsewhere posts an event instead), and whether the program
// is still starting (cleared after the first UI event). The speech-playing flag is the utility
// library's (DQorUtil::IsSpeaking).
#pragma once

#include <thread>

std::thread::id UiThreadId();
// Answers the id it replaces, so that a nested loop can put it back.
std::thread::id SetUiThreadId(std::thread::id id);
bool IsUiThread();

bool IsStartingUp();
void SetStartingUp(bool on);
