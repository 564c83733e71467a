/*
 * Translates SDL events into window messages and posts them to the current input window. The
 * screen's thread calls PostSdlInput for each polled event; mouse positions go through PointOf,
 * typed text through PostText and keys through VirtualKeyOfSdlKey. It keeps no state between
 * events, and an event that comes while there is no input window is dropped.
 */
#include "platform/window/ScreenInput.h"

#include <algorithm>

#include "platform/window/MessageQueue.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"

namespace platform::window {

namespace {

// Points in the main window's own pixels: the panel is shown scaled, the window sits on it.
intptr_t PointOf(int32_t x, int32_t y, HWND target, int32_t scale) {
    WindowRect rect;
    if (!GetWindowRect(target, &rect)) rect = WindowRect{};
    scale = std::max(scale, 1);
    // With scale 3 and a window at (10, 20), the point (300, 150) becomes (90, 30), packed as
    // 0x001E005A. A point left of or above the window turns negative and keeps its 16-bit two's
    // complement form, so -5 is stored as 0xFFFB.
    const int32_t px = x / scale - rect.left, py = y / scale - rect.top;
    return intptr_t(uint32_t(uint16_t(px)) | uint32_t(uint16_t(py)) << 16);
}

void PostText(HWND target, const char* utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        uint32_t cp = *s++;
        // The lead byte tells how many continuation bytes follow. For C3 A9 one follows: 3 << 6 |
        // 0x29 gives 0xE9.
        int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        // The closing zero is no continuation byte, so a cut sequence cannot run past the end of
        // the text. Decoding resumes at the byte that broke it.
        for (; more > 0 && (*s & 0xC0) == 0x80; --more)
            cp = cp << 6 | (*s++ & 0x3F);
        if (more > 0) continue; // cut sequence: dropped
        // Messages carry UTF-16 units, so code points above 0xFFFF go as a surrogate pair: 0x1F600
        // is posted as 0xD83D, then 0xDE00.
        if (cp >= 0x10000) {
            PostMessage(target, kWmChar, 0xD800 + ((cp - 0x10000) >> 10), 1);
            PostMessage(target, kWmChar, 0xDC00 + ((cp - 0x10000) & 0x3FF), 1);
        } else {
            PostMessage(target, kWmChar, cp, 1);
        }
    }
}

} // namespace

void PostSdlInput(const SDL_Event& event, int32_t scale) {
    const HWND target = InputWindow();
    if (target == kNoWindow) return;
    switch (event.type) {
    case SDL_QUIT:
        PostMessage(target, kWmClose, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) PostMessage(target, kWmClose, 0, 0);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) PostMessage(target, kWmActivate, 1, 0);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) PostMessage(target, kWmActivate, 0, 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The double click replaces the second press, so the target gets down, up, double click,
        // up. Buttons other than left and right leave message at 0 and post nothing.
        const bool twice = down && event.button.clicks >= 2;
        uint32_t message = 0;
        if (event.button.button == SDL_BUTTON_LEFT)
            message = twice ? kWmLButtonDoubleClick : down ? kWmLButtonDown : kWmLButtonUp;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message = twice ? kWmRButtonDoubleClick : down ? kWmRButtonDown : kWmRButtonUp;
        if (message)
            PostMessage(target, message, down ? 1 : 0,
                        PointOf(event.button.x, event.button.y, target, scale));
        break;
    }
    case SDL_MOUSEMOTION:
        // A touch panel only reports moves while pressed.
        if (event.motion.state & SDL_BUTTON_LMASK)
            PostMessage(target, kWmMouseMove, 1, PointOf(event.motion.x, event.motion.y, target, scale));
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.y != 0) {
            // Clamped before narrowing, since 300 notches would make 36000 and wrap to a negative
            // turn. One notch back is -120, posted as 0xFF880000.
            const int16_t delta = int16_t(std::clamp(event.wheel.y * 120, -32768, 32767));
            PostMessage(target, kWmMouseWheel, uintptr_t(uint16_t(delta)) << 16, 0);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint32_t key = VirtualKeyOfSdlKey(event.key.keysym.sym);
        if (key == 0) break;
        const bool down = event.type == SDL_KEYDOWN;
        // Repeat count 1, bit 30 "was down", bit 31 "going up": a 32-bit value.
        const uint32_t flags = 1u | (event.key.repeat ? 1u << 30 : 0u) | (down ? 0u : 3u << 30);
        PostMessage(target, down ? kWmKeyDown : kWmKeyUp, key, intptr_t(flags));
        break;
    }
    case SDL_TEXTINPUT:
        PostText(target, event.text.text);
        break;
    default:
        break;
    }
}

// SDL codes for letters and digits are their ASCII values, so letters need only be made capitals
// and digits pass as they are. F5 gives 112 + 4 = 116. Left and right Shift or Control share one
// code, and PostSdlInput drops a key that gives 0.
uint32_t VirtualKeyOfSdlKey(int32_t sdlKey) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return uint32_t('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return uint32_t(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return 112 + uint32_t(sdlKey - SDLK_F1);
    switch (sdlKey) {
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_CAPSLOCK:
        return 20;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_DELETE:
        return 46;
    default:
        return 0;
    }
}

} // namespace platform::window
