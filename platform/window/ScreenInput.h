// How the desktop window's SDL input becomes window messages for the input window (Window.h): the
// screen's thread hands each event here. Points are the panel's pixels (the window's, divided by the
// screen's scale) less the input window's top-left corner, packed as x low and y high.
// Part of platform_screen; thread-safe (it only posts).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::window {

void PostSdlInput(const SDL_Event& event, int32_t scale);

} // namespace platform::window
