/*
 * Passes frames from the threads that present them to one worker thread, which writes them as PNG
 * files and draws them with SDL. OnFrame copies the panel into the shared Screen state under its
 * lock and wakes Run; Run takes what is pending in one lap, works on it with the lock released,
 * then reports its progress back. The public functions reach Run through flags and counters in
 * that state and wait on its one condition variable. StartScreen starts the thread before it
 * registers OnFrame, and StopScreen ends the input script and removes the listener before it joins
 * the thread.
 */
#include "platform/window/Screen.h"

#include <SDL.h>
#include <png.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/display/Panel.h"
#include "platform/power/Power.h"
#include "platform/window/ScreenInput.h"
#include "platform/window/ScreenScript.h"

namespace platform::window {

namespace {

namespace gdi = platform::display;

constexpr const char* kThreadName = "Screen";
constexpr const char* kWindowTitle = "Trovela";
// Frames the file writer may lag behind before a presenting thread waits for it.
constexpr size_t kMaxQueuedFrames = 8;
// How often the window's events are taken while nothing is presented.
constexpr auto kEventSlice = std::chrono::milliseconds(16);
constexpr int32_t kMaxScale = 4;
constexpr auto kStartTimeout = std::chrono::seconds(30);

// Rows lie one after another without padding, which the SDL pitch and the PNG stride below rely
// on. A width or height of 0 stands for no picture.
struct Frame {
    std::vector<uint16_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool rgb555 = false;
};

struct Screen {
    std::mutex lock;
    // Serves several kinds of waiters (queue room, start, flush, read-back), so it is signalled
    // with notify_all: waking just one could pick a thread whose own condition still fails.
    std::condition_variable changed;
    ScreenMode mode = ScreenMode::kStopped;
    bool starting = false;
    bool stopping = false;
    std::string frameDir;
    // Frames for the file writer, in order and without gaps; the window needs only the newest,
    // which is in latest.
    std::deque<Frame> queued;
    bool redraw = false;
    Frame latest; // the panel as the last presented frame left it, for the window
    // Counts the frames OnFrame accepted. handled is the value of this count that Run saw in a lap
    // it has since finished, so FlushScreen can compare the two.
    uint32_t announced = 0;
    uint32_t handled = 0;
    uint32_t written = 0;
    // The last presented frame, kept while an input script may ask for it.
    bool keepPresented = false;
    Frame presented;
    bool readBackAsked = false;
    bool readBackDone = false;
    Frame readBack;
    std::thread thread;
};

Screen& TheScreen() {
    static Screen* screen = new Screen; // announced to by threads that may end after static teardown
    return *screen;
}

// Only the exact value "1" forces headless; "0" or an empty value does not. The display variables
// merely have to be set, whatever they hold.
bool WantWindow() {
    const char* headless = std::getenv(kHeadlessVariable);
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
    // Without a window system SDL would only probe its drivers in vain.
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void ToRgb(const Frame& frame, std::vector<uint8_t>* rgb) {
    rgb->resize(frame.pixels.size() * 3);
    uint8_t* out = rgb->data();
    for (uint16_t p : frame.pixels) {
        uint32_t r, g, b;
        if (frame.rgb555) {
            // The five green bits become six by repeating their top bit (bit 9) at the bottom, so
            // 31 turns into 63 and both formats share the widening below. 0x7FFF thus ends as 255,
            // 255, 255.
            r = (p >> 10) & 0x1F, g = ((p >> 5) & 0x1F) << 1 | ((p >> 9) & 1), b = p & 0x1F;
        } else {
            r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        }
        *out++ = uint8_t(r << 3 | r >> 2);
        *out++ = uint8_t(g << 2 | g >> 4);
        *out++ = uint8_t(b << 3 | b >> 2);
    }
}

// The number is padded to six digits, so 7 gives frame_000007.png and the names sort in the order
// presented.
void WriteFrame(const std::string& dir, uint32_t number, const Frame& frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06u.png", number);
    std::vector<uint8_t> rgb;
    ToRgb(frame, &rgb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGB;
    // Written under a name no reader looks for and then renamed: a script that watches the folder
    // never opens a frame half written.
    const std::string path = dir + name;
    const std::string partial = path + ".part";
    // A row stride of 0 tells libpng that the rows are tightly packed, as ToRgb leaves them. The
    // result is nonzero on success.
    if (png_image_write_to_file(&image, partial.c_str(), 0, rgb.data(), 0, nullptr) != 0)
        std::rename(partial.c_str(), path.c_str());
    else
        std::remove(partial.c_str());
    png_image_free(&image);
}

// SDL's objects, all made and used on the screen's thread.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool rgb555 = false;
    int32_t scale = 1;

    bool Open() {
        // The window's surface stays SDL's own memory: no GL driver is loaded behind the software
        // renderer, so the picture read back is the one drawn and Mesa stays out of this thread.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        Frame panel;
        gdi::ReadPanel(&panel.pixels, &panel.width, &panel.height, &panel.rgb555);
        // Starts as the panel's own size, so bounds that stay unfilled lead to a factor of 1.
        SDL_Rect usable{0, 0, panel.width, panel.height};
        SDL_GetDisplayUsableBounds(0, &usable);
        // Whole-number division takes the largest factor that fits both ways: 1920x1080 with a
        // 240x320 panel gives min(8, 3) = 3. A panel larger than the desktop gives 0, which the
        // clamp raises to 1.
        scale = std::clamp(std::min(usable.w / std::max(panel.width, 1), usable.h / std::max(panel.height, 1)), 1,
                           kMaxScale);
        window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, panel.width * scale,
                                  panel.height * scale, SDL_WINDOW_SHOWN);
        // The software renderer reads back exactly what it drew, whatever the desktop's driver.
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (renderer == nullptr) {
            // SDL's video part is already started here, so Close has to undo that as well as
            // destroy a window that was made without a renderer.
            Close();
            return false;
        }
        Show(panel);
        return true;
    }

    void Show(const Frame& frame) {
        if (frame.width <= 0 || frame.height <= 0) return;
        // A texture has a fixed size and format, so a panel that changes either needs a new one.
        // If creation fails, texture stays null and the next Show tries again. The scale chosen in
        // Open is kept.
        if (texture == nullptr || frame.width != width || frame.height != height || frame.rgb555 != rgb555) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, frame.rgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565,
                                        SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            width = frame.width;
            height = frame.height;
            rgb555 = frame.rgb555;
            SDL_SetWindowSize(window, width * scale, height * scale);
        }
        if (texture == nullptr) return;
        SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), frame.width * int(sizeof(uint16_t)));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }

    // Renders at window size, then takes the top-left pixel of each scale by scale block. With a
    // panel 240 wide and scale 3, w is 720 and panel pixel (2, 1) comes from full[3 * 720 + 6].
    // The result is RGB565 even when the panel is RGB555, because SDL converts on reading.
    bool ReadBack(Frame* out) {
        if (renderer == nullptr || width <= 0) return false;
        const int w = width * scale, h = height * scale;
        std::vector<uint16_t> full(size_t(w) * size_t(h));
        // The last picture drawn again: some renderers keep nothing after presenting it.
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB565, full.data(), w * int(sizeof(uint16_t))) != 0)
            return false;
        SDL_RenderPresent(renderer);
        out->width = width;
        out->height = height;
        out->rgb555 = false;
        out->pixels.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                out->pixels[size_t(y) * size_t(width) + size_t(x)] = full[size_t(y * scale) * size_t(w) + size_t(x * scale)];
        return true;
    }

    // SDL wants its events polled on the thread that started video, so Run calls this on each lap.
    // The scale goes along to turn window points back into panel points.
    void TakeEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) PostSdlInput(event, scale);
    }

    // The desktop's screen saver stays off while the program holds the display's power requirement.
    bool screenSaverOff = false;
    void KeepLit(bool lit) {
        // Run calls this on each lap; SDL is asked only when the state changes.
        if (lit == screenSaverOff) return;
        screenSaverOff = lit;
        if (lit)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }

    // The texture goes first because destroying a renderer frees its textures too. Must follow a
    // successful SDL_InitSubSystem exactly once, since SDL counts starts and quits; a failed Open
    // has already settled its own.
    void Close() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void OnFrame(void* context) {
    Screen& s = *static_cast<Screen*>(context);
    std::unique_lock<std::mutex> hold(s.lock);
    if (s.mode == ScreenMode::kStopped) return;
    ++s.announced;
    // The panel is copied here, on the presenting thread, before it can draw the next frame into it:
    // the screen's thread never reads the panel while a frame is being drawn.
    Frame frame;
    gdi::ReadPanel(&frame.pixels, &frame.width, &frame.height, &frame.rgb555);
    if (s.keepPresented) s.presented = frame;
    if (!s.frameDir.empty()) {
        // Waiting releases the lock, so Run can take the queue. The limit counts only frames still
        // queued, not the batch Run is writing. The stopping test lets a waiting presenter go on
        // during a stop, and its frame is still queued.
        s.changed.wait(hold, [&] { return s.queued.size() < kMaxQueuedFrames || s.stopping; });
        // Copied before the move below empties frame.
        if (s.mode == ScreenMode::kWindowed) s.latest = frame;
        s.queued.push_back(std::move(frame));
    } else if (s.mode == ScreenMode::kWindowed) {
        s.latest = std::move(frame);
    }
    s.redraw = true;
    s.changed.notify_all();
}

void Run(Screen& s, bool wantWindow) {
    pthread_setname_np(pthread_self(), kThreadName);
    Window window;
    // Opened without the lock, since starting SDL can take long; StartScreen is meanwhile waiting
    // for starting to clear.
    const bool windowed = wantWindow && window.Open();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.mode = windowed ? ScreenMode::kWindowed : ScreenMode::kHeadless;
        s.starting = false;
    }
    s.changed.notify_all();
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        // The timeout is no error: a lap with nothing pending still takes the window's events.
        s.changed.wait_for(hold, kEventSlice, [&] { return s.redraw || !s.queued.empty() || s.readBackAsked || s.stopping; });
        const bool redraw = s.redraw;
        Frame panel;
        // Leaves latest empty. Frames presented during one lap replace each other there, so the
        // window may skip some that the files all get.
        if (redraw) std::swap(panel, s.latest);
        // Read before the lock is released: a frame announced while this lap draws or writes is
        // not yet in seen and keeps FlushScreen waiting.
        const uint32_t seen = s.announced;
        s.redraw = false;
        std::deque<Frame> frames;
        frames.swap(s.queued);
        const std::string dir = s.frameDir;
        const bool readBack = s.readBackAsked;
        const bool stop = s.stopping;
        hold.unlock();
        // The queue is empty now, so presenters held up in OnFrame can go on before the slow file
        // writing begins.
        s.changed.notify_all();
        uint32_t wrote = 0;
        for (const Frame& frame : frames) {
            uint32_t number;
            {
                std::lock_guard<std::mutex> counting(s.lock);
                // written moves only at the end of a lap, so wrote supplies the offset: with 5
                // written before, a batch of three gets 5, 6 and 7, and written then becomes 8.
                number = s.written + wrote;
            }
            WriteFrame(dir, number, frame);
            ++wrote;
        }
        if (windowed) {
            if (redraw && !panel.pixels.empty()) window.Show(panel);
            window.TakeEvents();
            window.KeepLit(platform::power::DisplayKeptLit());
        }
        Frame picture;
        // Comes after Show, so the picture includes a redraw taken in this same lap.
        const bool readOk = readBack && windowed && window.ReadBack(&picture);
        hold.lock();
        s.written += wrote;
        s.handled = std::max(s.handled, seen);
        if (readBack) {
            s.readBack = std::move(picture);
            s.readBackDone = readOk;
            s.readBackAsked = false;
        }
        s.changed.notify_all();
        // A frame queued while this lap worked gets another lap before the thread ends, so
        // StopScreen loses no file.
        if (stop && s.queued.empty()) break;
    }
    hold.unlock();
    if (windowed) window.Close();
}

} // namespace

// When the screen already runs, its mode is returned and the environment is not read again. If the
// thread needs longer than kStartTimeout, the answer is still kStopped.
ScreenMode StartScreen() {
    Screen& s = TheScreen();
    {
        std::unique_lock<std::mutex> hold(s.lock);
        // Another thread may be in the middle of starting; waiting here keeps a second SDL thread
        // from being made.
        s.changed.wait(hold, [&] { return !s.starting; });
        if (s.mode != ScreenMode::kStopped) return s.mode;
        s.starting = true;
        s.stopping = false;
        const char* dir = std::getenv(kFrameDirVariable);
        s.frameDir = dir != nullptr ? dir : "";
        s.announced = s.handled = s.written = 0;
        const char* script = std::getenv(kInputScriptVariable);
        s.keepPresented = script != nullptr && script[0] != '\0';
        s.presented = Frame{};
        s.thread = std::thread(Run, std::ref(s), WantWindow());
        // Run needs the lock to report its mode, and this wait is what releases it.
        s.changed.wait_for(hold, kStartTimeout, [&] { return !s.starting; });
    }
    gdi::SetFrameListener(&OnFrame, &s);
    const char* script = std::getenv(kInputScriptVariable);
    if (script != nullptr && script[0] != '\0') StartInputScript(script, s.frameDir);
    return CurrentScreenMode();
}

void StopScreen() {
    Screen& s = TheScreen();
    // Done before taking the lock: this joins the script's thread, which itself takes the lock
    // through FramesPresented and WritePresentedPng.
    StopInputScript();
    gdi::SetFrameListener(nullptr, nullptr);
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.mode == ScreenMode::kStopped) return;
        s.stopping = true;
        // Moved out so the join happens without the lock, which Run needs to finish its last lap.
        // It also leaves s.thread empty for the next start, as assigning over a joinable
        // std::thread terminates the program.
        thread.swap(s.thread);
    }
    s.changed.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> hold(s.lock);
    s.mode = ScreenMode::kStopped;
    s.stopping = false;
}

ScreenMode CurrentScreenMode() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.mode;
}

// Both tests read the current values, so frames presented during the wait extend it. A stopped
// screen has nothing pending and answers true at once; false means the time ran out.
bool FlushScreen(uint32_t timeoutMs) {
    Screen& s = TheScreen();
    std::unique_lock<std::mutex> hold(s.lock);
    if (s.mode == ScreenMode::kStopped) return true;
    return s.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return s.handled >= s.announced && s.queued.empty(); });
}

uint32_t FramesPresented() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.announced;
}

bool WritePresentedPng(const std::string& path) {
    Frame frame;
    {
        Screen& s = TheScreen();
        std::lock_guard<std::mutex> hold(s.lock);
        // Copied under the lock so that the PNG encoding does not hold up presenting threads. It
        // stays empty unless StartScreen found an input script.
        frame = s.presented;
    }
    if (frame.width <= 0 || frame.height <= 0) return false;
    std::vector<uint8_t> rgb;
    ToRgb(frame, &rgb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// StopScreen leaves the counts alone and StartScreen zeroes them, so they can still be read after
// a stop.
uint32_t FramesWritten() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.written;
}

bool ReadBackScreen(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height) {
    Screen& s = TheScreen();
    std::unique_lock<std::mutex> hold(s.lock);
    if (s.mode != ScreenMode::kWindowed || pixels == nullptr) return false;
    s.readBackAsked = true;
    // Cleared before the request so that an earlier success cannot be taken for this one. On
    // failure or timeout the caller's outputs are left untouched.
    s.readBackDone = false;
    s.changed.notify_all();
    if (!s.changed.wait_for(hold, kStartTimeout, [&] { return !s.readBackAsked; }) || !s.readBackDone) return false;
    *pixels = s.readBack.pixels;
    if (width) *width = s.readBack.width;
    if (height) *height = s.readBack.height;
    return true;
}

} // namespace platform::window
