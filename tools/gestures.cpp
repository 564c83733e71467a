// Plays raw pointer and key input through the application object's gesture filter and prints every
// event the queue receives, so that one can watch a tap, a drag, a flick or a zoom become events.
//
// Usage: gestures [--dpi n] [file]      (no file, or "-": standard input)
// Each input line is "code x y tick [param]", tick in milliseconds and never going back; a zoom line
// (41 begin, 42 end, 43 move) may give the second finger instead of the param: "code x y tick x2 y2".
// Empty lines and lines starting with '#' are skipped. The tool's clock stands at each line's tick when
// the line is posted; while the hold timer runs, its ticks (53, every 200 ms from the press) are posted
// at their own times before the next line. Each event taken from the queue prints as
// "<tick> <code> <name> <x> <y>" with the param after it when it is not 0 (a zoom event's second finger
// as "x2 y2"). --dpi scales the gesture distances as a display of that density would (default 96).
// A line that cannot be read is reported on standard error with its number and skipped.
// Exit status: 0 every line read, 1 some line skipped or the file could not be opened, 2 a wrong
// command line.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEvent.h"
#include "app/QorAppContainer.h"
#include "platform/kernel/Clock.h"

namespace {

// Stands at the tick of the input being posted; nothing here sleeps on it.
class ScriptClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    void Set(uint32_t ms) { m_now = ms; }

private:
    uint32_t m_now = 0;
};

constexpr uint32_t kHoldPeriodMs = 200;

// The application object with its hold timer driven by the script: the tool posts the ticks the timer
// would have posted, at their times, rather than running the timer's thread on real time.
class ScriptApp final : public QorAppContainer {
public:
    bool holding = false;
    uint64_t nextHold = 0;
    uint64_t now = 0;

protected:
    void StartHoldTicks() override {
        holding = true;
        nextHold = now + kHoldPeriodMs;
    }
    void StopHoldTicks() override { holding = false; }
};

const char* CodeName(int32_t code) {
    switch (code) {
    case AppCode::kKeyDown: return "key-down";
    case AppCode::kKeyUp: return "key-up";
    case AppCode::kCharacter: return "character";
    case AppCode::kFocusCharacter: return "focus-character";
    case AppCode::kPointerMove: return "move";
    case AppCode::kDrag: return "drag";
    case AppCode::kFlick: return "flick";
    case AppCode::kPointerLeft: return "pointer-left";
    case AppCode::kPointerPressHeld: return "press-held";
    case AppCode::kZoomBegin: return "zoom-begin";
    case AppCode::kZoomEnd: return "zoom-end";
    case AppCode::kZoomMove: return "zoom-move";
    case AppCode::kTap: return "tap";
    case AppCode::kLeftDown: return "press";
    case AppCode::kLeftUp: return "release";
    case AppCode::kDoubleClick: return "double-click";
    case AppCode::kRightDown: return "right-press";
    case AppCode::kRightUp: return "right-release";
    case AppCode::kHoldTick: return "hold";
    default: return "event";
    }
}

bool IsZoom(int32_t code) {
    return code >= AppCode::kZoomFirst && code <= AppCode::kZoomLast;
}

// The second finger rides in a zoom event's param as two unsigned 16-bit halves, x low.
int32_t PackFinger(int32_t x, int32_t y) {
    return int32_t((uint32_t(x) & 0xFFFF) | (uint32_t(y) & 0xFFFF) << 16);
}

// A whole decimal field within [low, high].
bool ReadNumber(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

struct Input {
    int32_t code = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t tick = 0;
    int32_t param = 0;
};

// Empty when the line reads; else why not.
std::string ParseLine(const std::string& line, Input* input) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string word; fields >> word;)
        f.push_back(word);
    if (f.size() < 4 || f.size() > 6) return "expected \"code x y tick [param]\"";
    long long code, x, y, tick, a = 0, b = 0;
    if (!ReadNumber(f[0], INT32_MIN, INT32_MAX, &code)) return "bad code \"" + f[0] + "\"";
    if (!ReadNumber(f[1], INT32_MIN, INT32_MAX, &x)) return "bad x \"" + f[1] + "\"";
    if (!ReadNumber(f[2], INT32_MIN, INT32_MAX, &y)) return "bad y \"" + f[2] + "\"";
    if (!ReadNumber(f[3], 0, UINT32_MAX, &tick)) return "bad tick \"" + f[3] + "\"";
    if (f.size() >= 5 && !ReadNumber(f[4], INT32_MIN, INT32_MAX, &a)) return "bad param \"" + f[4] + "\"";
    if (f.size() == 6) {
        if (!IsZoom(int32_t(code))) return "a second finger only on zoom codes 41-43";
        if (!ReadNumber(f[5], INT32_MIN, INT32_MAX, &b)) return "bad y2 \"" + f[5] + "\"";
    }
    input->code = int32_t(code);
    input->x = int32_t(x);
    input->y = int32_t(y);
    input->tick = uint32_t(tick);
    input->param = f.size() == 6 ? PackFinger(int32_t(a), int32_t(b)) : int32_t(a);
    return "";
}

void PrintEvent(const AppEvent& e, uint64_t now) {
    std::printf("%" PRIu64 " %d %s %d %d", now, e.code, CodeName(e.code), e.x, e.y);
    if (IsZoom(e.code))
        std::printf(" %u %u", uint32_t(e.param) & 0xFFFF, uint32_t(e.param) >> 16);
    else if (e.param != 0)
        std::printf(" %d", e.param);
    std::printf("\n");
}

// Posts one input at the clock's time and prints what the queue then holds; taking at once keeps the
// queue's merging of waiting records out of what is shown.
void PostAndPrint(ScriptApp& app, int32_t code, int32_t param, AppPoint point) {
    app.PostEvent(code, param, point, nullptr, false);
    while (app.Queue()->Count() > 0) {
        AppEvent* record = app.Queue()->Dequeue(0);
        if (record == nullptr) break;
        PrintEvent(*record, app.now);
        app.ReleaseRecord(record);
    }
}

void MoveClockTo(ScriptApp& app, ScriptClock& clock, uint64_t tick) {
    // The hold ticks due before the next input, each at its own time.
    while (app.holding && app.nextHold <= tick) {
        app.now = app.nextHold;
        app.nextHold += kHoldPeriodMs;
        clock.Set(uint32_t(app.now));
        PostAndPrint(app, AppCode::kHoldTick, 0, AppPoint{});
    }
    app.now = tick;
    clock.Set(uint32_t(tick));
}

int Usage() {
    std::fprintf(stderr, "usage: gestures [--dpi n] [file]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int32_t dpi = 96;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
            long long v;
            if (!ReadNumber(argv[++i], 1, 10000, &v)) return Usage();
            dpi = int32_t(v);
        } else if (path == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    std::ifstream file;
    if (path != nullptr && std::strcmp(path, "-") != 0) {
        file.open(path);
        if (!file) {
            std::fprintf(stderr, "gestures: cannot open %s\n", path);
            return 1;
        }
    }
    std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : std::cin;

    ScriptClock clock;
    platform::SetClock(&clock);
    int status = 0;
    {
        ScriptApp app;
        app.SetGestureThresholds(GestureThresholds::ForDpi(dpi));
        app.StartQueue();
        std::string line;
        for (uint64_t number = 1; std::getline(in, line); ++number) {
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') continue;
            Input input;
            std::string why = ParseLine(line, &input);
            if (why.empty() && input.tick < app.now) why = "tick goes back";
            if (!why.empty()) {
                std::fprintf(stderr, "gestures: line %" PRIu64 ": %s, skipped\n", number, why.c_str());
                status = 1;
                continue;
            }
            MoveClockTo(app, clock, input.tick);
            PostAndPrint(app, input.code, input.param, AppPoint{input.x, input.y});
        }
        std::fflush(stdout);
        app.StopQueue();
    }
    platform::SetClock(nullptr);
    return status;
}
