/*
 * Feeds hand-built SDL events to PostSdlInput and compares the messages that arrive in the input
 * window's queue, in order and field by field. The fixture makes the window and names it as the
 * input window; Feed posts one event and empties the queue, so each check starts from nothing. A
 * second test checks the key mapping directly, without a window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "platform/window/Screen.h"
#include "platform/window/ScreenInput.h"

namespace {

namespace win = platform::window;

struct Got {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Got& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// googletest finds this by argument-dependent lookup and uses it in failure messages; the message
// number is in hex, as in Window.h.
std::ostream& operator<<(std::ostream& out, const Got& g) {
    return out << "{0x" << std::hex << g.message << std::dec << ", " << g.wParam << ", " << g.lParam << "}";
}

// The 16-bit casts keep a negative x from spilling into y's half: (-10, -20) gives 0xFFF6 and
// 0xFFEC, together 0xFFECFFF6.
intptr_t Point(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}

// The desktop window shows the panel twice enlarged; the input window sits at (10, 20) on the panel.
class ScreenInput : public ::testing::Test {
protected:
    void SetUp() override {
        window = win::CreateWindowObject(win::WindowRect{10, 20, 110, 120});
        win::SetInputWindow(window);
    }
    // The queue belongs to the thread, not the window, so leftovers must be dropped before the
    // next test.
    void TearDown() override {
        win::DestroyWindow(window);
        win::DiscardThreadQueue();
    }
    std::vector<Got> Feed(const SDL_Event& event) {
        win::PostSdlInput(event, 2);
        std::vector<Got> got;
        win::Msg msg;
        while (win::PeekMessage(&msg, window, 0, 0, win::kPmRemove))
            got.push_back(Got{msg.message, msg.wParam, msg.lParam});
        return got;
    }
    static SDL_Event Button(uint32_t type, uint8_t button, uint8_t clicks, int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event Key(uint32_t type, SDL_Keycode key, uint8_t repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.repeat = repeat;
        return e;
    }
    win::HWND window = win::kNoWindow;
};

TEST_F(ScreenInput, PointerKeysTextWheelCloseAndFocus) {
    // Halved for the scale, then made relative to the window: (40, 60) is (20, 30) on the panel
    // and (10, 10) in the window.
    EXPECT_EQ(Feed(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 40, 60)),
              (std::vector<Got>{{win::kWmLButtonDown, 1, Point(10, 10)}}));
    // A press outside the window still arrives, with negative coordinates. The click count of 2
    // turns the press into a double click, not an extra message.
    EXPECT_EQ(Feed(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 0, 0)),
              (std::vector<Got>{{win::kWmLButtonDoubleClick, 1, Point(-10, -20)}}));
    EXPECT_EQ(Feed(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 20, 40)),
              (std::vector<Got>{{win::kWmRButtonUp, 0, Point(0, 0)}}));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 22;
    move.motion.y = 42;
    EXPECT_TRUE(Feed(move).empty()); // no button held: a touch panel reports nothing
    move.motion.state = SDL_BUTTON_LMASK;
    EXPECT_EQ(Feed(move), (std::vector<Got>{{win::kWmMouseMove, 1, Point(1, 1)}}));

    EXPECT_EQ(Feed(Key(SDL_KEYDOWN, SDLK_UP)), (std::vector<Got>{{win::kWmKeyDown, 38, 1}}));
    // The low bits hold the repeat count of 1; bit 30 says that the key was already down.
    EXPECT_EQ(Feed(Key(SDL_KEYDOWN, SDLK_a, 1)), (std::vector<Got>{{win::kWmKeyDown, 'A', 1 | 1 << 30}}));
    // A release sets bits 30 and 31. The 3u keeps the shift unsigned, as the result does not fit a
    // signed int.
    EXPECT_EQ(Feed(Key(SDL_KEYUP, SDLK_ESCAPE)),
              (std::vector<Got>{{win::kWmKeyUp, 27, intptr_t(1 | 3u << 30)}}));
    EXPECT_TRUE(Feed(Key(SDL_KEYDOWN, SDLK_PAUSE)).empty());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One, two and four bytes of UTF-8, then a sequence cut short, which must give no message. The
    // four-byte character is U+1F697, beyond 16 bits, so it arrives as the surrogates 0xD83D and
    // 0xDE97.
    std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xF0\x9F\x9A\x97\xE2\x82");
    EXPECT_EQ(Feed(text), (std::vector<Got>{{win::kWmChar, 'a', 1},
                                            {win::kWmChar, 0xE9, 1},
                                            {win::kWmChar, 0xD83D, 1},
                                            {win::kWmChar, 0xDE97, 1}}));

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    // One notch towards the user is -120, carried in the high half of wParam as 0xFF88.
    EXPECT_EQ(Feed(wheel), (std::vector<Got>{{win::kWmMouseWheel, uintptr_t(uint16_t(-120)) << 16, 0}}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quitting arrives as a request to close, which the window can still handle, and not as
    // kWmQuit.
    EXPECT_EQ(Feed(quit), (std::vector<Got>{{win::kWmClose, 0, 0}}));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(Feed(focus), (std::vector<Got>{{win::kWmActivate, 0, 0}}));
}

TEST(ScreenInputKeys, VirtualKeyCodes) {
    // Left and right modifiers share one code, and 0 marks a key without one; that is why Pause
    // gave no message above.
    const std::pair<SDL_Keycode, uint32_t> cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_RETURN, 13}, {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17}, {SDLK_CAPSLOCK, 20},
        {SDLK_ESCAPE, 27},   {SDLK_LEFT, 37},   {SDLK_DOWN, 40},   {SDLK_F1, 112},   {SDLK_F2, 113},
        {SDLK_z, 'Z'},       {SDLK_7, '7'},     {SDLK_PAUSE, 0},
    };
    for (auto [key, vk] : cases)
        EXPECT_EQ(win::VirtualKeyOfSdlKey(key), vk) << key;
}

} // namespace
