/*
 * Plays a text file of input commands to the program's input window from a thread of its own. Play
 * reads one line at a time, posts its messages and, for a wait, polls the screen's count of
 * presented frames until a new one has come and drawing has settled. Sleeps go through Pause, so
 * StopInputScript can cut them short and then join the thread. StartInputScript stops an earlier
 * player first, so one script plays at a time.
 */
#include "platform/window/ScreenScript.h"

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/window/Screen.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"

namespace platform::window {

namespace {

constexpr const char* kThreadName = "ScreenScript";
// A page is taken as drawn once no frame has followed for this long.
constexpr auto kSettle = std::chrono::milliseconds(300);
// The longest a wait looks for a frame: far beyond any page's first drawing, even under sanitizers.
constexpr auto kFrameTimeout = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(10);
// The longest the player waits for the program's input window to exist.
constexpr auto kWindowTimeout = std::chrono::seconds(60);
constexpr size_t kMaxNameChars = 64;

struct Player {
    std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread thread;
    // Atomic so that InputScriptLinesDone can read it without the lock.
    std::atomic<uint32_t> done{0};
};

Player& ThePlayer() {
    static Player* player = new Player; // its thread may outlive static teardown
    return *player;
}

// Sleeps up to the time; false when the player is being stopped.
bool Pause(Player& p, std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(p.lock);
    // The predicate is tested before sleeping, so once a stop is asked, later calls return at once
    // as well.
    return !p.stopped.wait_for(hold, time, [&] { return p.stopping; });
}

// Polls, and gives kNoWindow both when the time runs out and when the player is stopped.
HWND WaitForWindow(Player& p) {
    const auto until = std::chrono::steady_clock::now() + kWindowTimeout;
    while (std::chrono::steady_clock::now() < until) {
        const HWND window = InputWindow();
        if (window != kNoWindow) return window;
        if (!Pause(p, kPoll)) return kNoWindow;
    }
    return kNoWindow;
}

// A frame after `seen`, then quiet; answers the count of frames presented when it ended.
uint32_t WaitForFrame(Player& p, uint32_t seen, int line) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t count = FramesPresented();
    while (count <= seen) {
        if (std::chrono::steady_clock::now() - start > kFrameTimeout) {
            std::fprintf(stderr, "input line %d: no frame within %d s\n", line,
                         int(std::chrono::duration_cast<std::chrono::seconds>(kFrameTimeout).count()));
            return count;
        }
        if (!Pause(p, kPoll)) return count;
        count = FramesPresented();
    }
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < kSettle) {
        if (!Pause(p, kPoll)) return count;
        const uint32_t now = FramesPresented();
        if (now != count) {
            count = now;
            quietSince = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - start > kFrameTimeout) break;
    }
    return count;
}

// Letting through neither dots nor slashes keeps the file inside the frame folder. The cast
// matters because isalnum is undefined for negative char values.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameChars) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// Script points are already panel pixels, so only the window's corner is taken off and no scale
// applies: x 100 with a window at 10 gives 90.
intptr_t Point(int32_t x, int32_t y, HWND window) {
    WindowRect rect;
    if (!GetWindowRect(window, &rect)) rect = WindowRect{};
    return intptr_t(uint32_t(uint16_t(x - rect.left)) | uint32_t(uint16_t(y - rect.top)) << 16);
}

// The strings are taken by value because the thread goes on after StartInputScript's caller may
// have let go of its own.
void Play(Player& p, std::string path, std::string frameDir) {
    pthread_setname_np(pthread_self(), kThreadName);
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "input: %s cannot be read\n", path.c_str());
        return;
    }
    const HWND window = WaitForWindow(p);
    if (window == kNoWindow) {
        std::fprintf(stderr, "input: no window to play %s to\n", path.c_str());
        return;
    }
    // Zero lets a first wait be met by a frame presented before the script began.
    uint32_t seen = 0;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        {
            std::lock_guard<std::mutex> hold(p.lock);
            if (p.stopping) return;
        }
        std::istringstream words(text);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        long a = 0, b = 0;
        std::string name, rest;
        bool ok = true;
        if (verb == "wait") {
            // Extra words after a verb make the line invalid; in the branches below the same test
            // sends such a line to the final else.
            ok = !(words >> rest);
            if (ok) seen = WaitForFrame(p, seen, line);
        } else if (verb == "tap" && (words >> a >> b) && !(words >> rest) && a >= 0 && b >= 0 && a < 32768 &&
                   b < 32768) {
            // Counted before posting: a frame drawn in answer to the tap may come at once, and
            // counting afterwards would leave the next wait looking for one more.
            seen = FramesPresented();
            const intptr_t point = Point(int32_t(a), int32_t(b), window);
            PostMessage(window, kWmLButtonDown, 1, point);
            PostMessage(window, kWmLButtonUp, 0, point);
        } else if (verb == "key" && (words >> a) && !(words >> rest) && a > 0 && a < 256) {
            seen = FramesPresented();
            PostMessage(window, kWmKeyDown, uintptr_t(a), 1);
            PostMessage(window, kWmKeyUp, uintptr_t(a), intptr_t(uint32_t(1u | 3u << 30)));
        } else if (verb == "char" && (words >> a) && !(words >> rest) && a > 0 && a < 65536) {
            seen = FramesPresented();
            PostMessage(window, kWmChar, uintptr_t(a), 1);
        } else if (verb == "snap" && (words >> name) && !(words >> rest) && PlainName(name)) {
            const std::string file = (frameDir.empty() ? std::string(".") : frameDir) + "/" + name + ".png";
            if (!WritePresentedPng(file)) std::fprintf(stderr, "input line %d: %s cannot be written\n", line, file.c_str());
        } else if (verb == "close" && !(words >> rest)) {
            seen = FramesPresented();
            PostMessage(window, kWmClose, 0, 0);
        } else {
            ok = false;
        }
        if (!ok) std::fprintf(stderr, "input line %d: not understood: %s\n", line, text.c_str());
        // Lines reported as not understood count too; blank lines and those starting with # do not
        // get here.
        p.done.fetch_add(1);
    }
}

} // namespace

void StartInputScript(const std::string& path, const std::string& frameDir) {
    // Needed before the assignment below, since replacing a joinable std::thread terminates the
    // program. It also means that an empty path still stops a running script.
    StopInputScript();
    if (path.empty()) return;
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> hold(p.lock);
    p.stopping = false;
    p.done.store(0);
    p.thread = std::thread(Play, std::ref(p), path, frameDir);
}

void StopInputScript() {
    Player& p = ThePlayer();
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.stopping = true;
        // Taken out under the lock but joined after its release, because Play and Pause need the
        // lock to see stopping. A second call finds an empty thread and has nothing to join.
        thread.swap(p.thread);
    }
    p.stopped.notify_all();
    if (thread.joinable()) thread.join();
}

uint32_t InputScriptLinesDone() {
    return ThePlayer().done.load();
}

} // namespace platform::window
