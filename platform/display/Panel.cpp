/*
 * Keeps one 16-bit panel per process and answers the platform's display queries from its
 * description. The panel is made on first use from the environment variable, or earlier by
 * SetPanel; queries take the state's lock before they call Ready, which fills the shared state
 * without locking. Pixels are found by stepping from the frame pointer by the two pitches, so the
 * same code serves rows, columns and reversed scans. Writing and announcing are separate steps:
 * WritePanelPixels changes the memory, NotifyFramePresented counts the frame and runs the listener
 * under a second lock.
 */
#include "platform/display/Panel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sysinfo/SystemInfo.h"

namespace platform::display {

namespace {

constexpr int32_t kMaxSide = 4096;
constexpr int32_t kBytesPerPixel = 2;
constexpr int32_t kVersionMajorScale = 100;

// memory is the block to free; frame is where pixel (0, 0) lies inside it. They are equal unless a
// pitch is negative.
struct PanelState {
    std::mutex lock;
    bool made = false;
    PanelConfig config;
    uint16_t* memory = nullptr;
    uint16_t* frame = nullptr;
};

PanelState& State() {
    static PanelState* state = new PanelState; // the frame buffer outlives every static display
    return *state;
}

// A single zero pitch is left as it is, and Make then refuses it.
void Effective(PanelConfig& c) {
    if (c.xPitch == 0 && c.yPitch == 0) {
        c.xPitch = kBytesPerPixel;
        c.yPitch = c.width * kBytesPerPixel;
    }
}

// Allocates the memory for the pitches; the caller holds the lock.
bool Make(PanelState& s, PanelConfig config) {
    Effective(config);
    if (config.width <= 0 || config.height <= 0 || config.width > kMaxSide || config.height > kMaxSide) return false;
    if (config.xPitch % kBytesPerPixel != 0 || config.yPitch % kBytesPerPixel != 0) return false;
    const int64_t xs = config.xPitch / kBytesPerPixel, ys = config.yPitch / kBytesPerPixel;
    // Offsets, in pixels, of the far end of a row and of a column; either may be negative. For 240
    // x 320 with pitches 640 and -2, xs is 320 and ys is -1, so xEnd is 76480, yEnd is -319, low
    // is -319 and span is 76800, which is 240 * 320. The frame pointer then lies 319 pixels into
    // the block.
    const int64_t xEnd = xs * (config.width - 1), yEnd = ys * (config.height - 1);
    const int64_t low = std::min<int64_t>(0, xEnd) + std::min<int64_t>(0, yEnd);
    const int64_t high = std::max<int64_t>(0, xEnd) + std::max<int64_t>(0, yEnd);
    const int64_t span = high - low + 1;
    // Every pixel needs a place of its own.
    if (span < int64_t(config.width) * config.height || xs == 0 || ys == 0) return false;
    auto* memory = static_cast<uint16_t*>(std::calloc(size_t(span), sizeof(uint16_t)));
    if (memory == nullptr) return false;
    // The old block goes only after the new one is had, so a refused request leaves the previous
    // panel and its frame pointers valid.
    std::free(s.memory);
    s.memory = memory;
    s.frame = memory - low;
    s.config = config;
    s.made = true;
    return true;
}

// The caller holds the lock, and the reference is good only while it does. Once SetPanel has
// succeeded, the environment variable is not read.
PanelState& Ready() {
    PanelState& s = State();
    if (!s.made) {
        PanelConfig config;
        const char* spec = std::getenv(kScreenVariable);
        if (spec != nullptr) ParseScreenSpec(spec, &config);
        // A description that parses but cannot be made falls back to the default panel; one that
        // does not parse has left config at the defaults already.
        if (!Make(s, config)) Make(s, PanelConfig{});
    }
    return s;
}

} // namespace

bool ParseScreenSpec(const char* text, PanelConfig* config) {
    if (text == nullptr || config == nullptr) return false;
    PanelConfig c = *config;
    // Cleared so that Make derives the pitches from the new width, not from those the caller's
    // config held.
    c.xPitch = c.yPitch = 0;
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x') return false;
    const char* h0 = end + 1;
    const long h = std::strtol(h0, &end, 10);
    // Numbers too long for strtol come back as the limits of long, so this range check refuses
    // them too.
    if (end == h0 || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    c.width = int32_t(w);
    c.height = int32_t(h);
    // Later words override earlier ones: ":555:565" ends as RGB565. A bare trailing ':' gives an
    // empty word and is refused.
    while (*end == ':') {
        const char* item = end + 1;
        const char* next = std::strchr(item, ':');
        const std::string word(item, next != nullptr ? size_t(next - item) : std::strlen(item));
        if (word == "555")
            c.rgb555 = true;
        else if (word == "565")
            c.rgb555 = false;
        else if (word == "rot0")
            c.rotation = kRotation0;
        else if (word == "rot90")
            c.rotation = kRotation90;
        else if (word == "rot180")
            c.rotation = kRotation180;
        else if (word == "rot270")
            c.rotation = kRotation270;
        else
            return false;
        end = const_cast<char*>(item + word.size());
    }
    if (*end != '\0') return false;
    *config = c;
    return true;
}

bool SetPanel(const PanelConfig& config) {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return Make(s, config);
}

PanelConfig CurrentPanel() {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return Ready().config;
}

uint16_t* PanelFramePointer() {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return Ready().frame;
}

uint16_t PanelPixel(int32_t x, int32_t y) {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return 0;
    // The divisions are exact, because Make accepts only even pitches.
    return s.frame[int64_t(x) * (c.xPitch / kBytesPerPixel) + int64_t(y) * (c.yPitch / kBytesPerPixel)];
}

int32_t ExtEscape(HDC, int32_t escape, int32_t, const void*, int32_t outputSize, void* output) {
    if (escape != kEscapeGetRawFrameBuffer) return 0;
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    if (!c.rawFrameBuffer) return 0;
    if (output == nullptr || outputSize < int32_t(sizeof(RawFrameBufferInfo))) return -1;
    RawFrameBufferInfo info;
    info.format = c.rgb555 ? kRawFormatRgb555 : kRawFormatRgb565;
    info.bitsPerPixel = 16;
    info.framePointer = s.frame;
    info.xStride = c.xPitch;
    info.yStride = c.yPitch;
    info.width = c.width;
    info.height = c.height;
    std::memcpy(output, &info, sizeof info);
    return 1;
}

bool GetOemInfo(char16_t* buffer, uint32_t bytes) {
    // Room in whole UTF-16 units: 8 bytes hold 4, so three characters and the terminator are
    // written.
    const uint32_t room = bytes / sizeof(char16_t);
    if (buffer == nullptr || room == 0) return false;
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const std::string& text = Ready().config.oemInfo;
    uint32_t n = 0;
    // Each byte becomes one unit; going through unsigned char keeps 0xE9 as 0x00E9 where a signed
    // char would give 0xFFE9.
    for (; n + 1 < room && n < text.size(); ++n)
        buffer[n] = char16_t(static_cast<unsigned char>(text[n]));
    buffer[n] = 0;
    return true;
}

// A configured version, 0 included, wins over the system's. Otherwise major 6, minor 8 gives 608,
// and a failed query gives 0. The panel lock is released before the system is asked.
int32_t GetOsVersionNumber() {
    {
        PanelState& s = State();
        std::lock_guard<std::mutex> hold(s.lock);
        if (Ready().config.osVersion >= 0) return s.config.osVersion;
    }
    OsVersion version;
    if (!GetOsVersion(&version)) return 0;
    return int32_t(version.major) * kVersionMajorScale + int32_t(version.minor);
}

bool QueryDisplayRotation(int32_t* rotation) {
    if (rotation == nullptr) return false;
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!Ready().config.rotationQuery) return false;
    *rotation = s.config.rotation;
    return true;
}

uint16_t* FixedFramePointer(int32_t width, int32_t height, int32_t xPitch, int32_t yPitch) {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    // The stored pitches are the derived ones, so a default 800 x 480 panel matches pitches 2 and
    // 1600, not 0 and 0.
    if (c.width != width || c.height != height || c.xPitch != xPitch || c.yPitch != yPitch) return nullptr;
    return s.frame;
}

bool ReadPanel(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height, bool* rgb555) {
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    // made is still false here if not even the default panel's memory could be allocated.
    if (!s.made || pixels == nullptr) return false;
    const int64_t xs = c.xPitch / kBytesPerPixel, ys = c.yPitch / kBytesPerPixel;
    pixels->resize(size_t(c.width) * size_t(c.height));
    uint16_t* out = pixels->data();
    for (int32_t y = 0; y < c.height; ++y) {
        const uint16_t* row = s.frame + int64_t(y) * ys;
        // With neighbours adjacent in memory a row is copied whole; any other x pitch needs a step
        // per pixel.
        if (xs == 1) {
            std::memcpy(out, row, size_t(c.width) * sizeof(uint16_t));
            out += c.width;
            continue;
        }
        for (int32_t x = 0; x < c.width; ++x)
            *out++ = row[int64_t(x) * xs];
    }
    if (width) *width = c.width;
    if (height) *height = c.height;
    if (rgb555) *rgb555 = c.rgb555;
    return true;
}

namespace {

// Going to RGB565, green gains a sixth bit copied from its top bit, so full white 0x7FFF becomes
// 0xFFFF and green 16 becomes 33. Going to RGB555, green's lowest bit is dropped.
uint16_t Convert(uint16_t p, bool from555, bool to555) {
    if (from555 == to555) return p;
    if (from555) return uint16_t((p & 0x7FE0) << 1 | (p & 0x0200) >> 4 | (p & 0x001F));
    return uint16_t((p & 0xFFC0) >> 1 | (p & 0x001F));
}

struct FrameListenerState {
    std::mutex lock;
    FrameListener listener = nullptr;
    void* context = nullptr;
    // Atomic, so the count is read without waiting for a running listener.
    std::atomic<uint32_t> frames{0};
};

FrameListenerState& Listener() {
    static FrameListenerState* state = new FrameListenerState; // announced to from threads ending late
    return *state;
}

} // namespace

bool WritePanelPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t stride,
                      bool rgb555) {
    if (pixels == nullptr || w <= 0 || h <= 0) return false;
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sum is taken in 64 bits so that a large x + w cannot wrap before it is cut to the panel.
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + w, c.width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + h, c.height));
    if (x0 >= x1 || y0 >= y1) return false;
    const int64_t xs = c.xPitch / kBytesPerPixel, ys = c.yPitch / kBytesPerPixel;
    for (int32_t py = y0; py < y1; ++py) {
        // Source positions count from the uncut corner: with x = -10 and w = 30, columns 0 to 19
        // are written from source pixels 10 to 29.
        const uint16_t* from = pixels + int64_t(py - y) * stride;
        for (int32_t px = x0; px < x1; ++px)
            s.frame[int64_t(px) * xs + int64_t(py) * ys] = Convert(from[px - x], rgb555, c.rgb555);
    }
    return true;
}

// Must not be called from inside the listener, which runs with this same non-recursive lock held.
void SetFrameListener(FrameListener listener, void* context) {
    FrameListenerState& l = Listener();
    std::lock_guard<std::mutex> hold(l.lock);
    l.listener = listener;
    l.context = context;
}

void NotifyFramePresented() {
    FrameListenerState& l = Listener();
    // Counted before the listener runs, and also when there is none, so a listener reading the
    // count finds its own frame included.
    ++l.frames;
    // Held while the listener runs, so that SetFrameListener returns only once it is out.
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.listener) l.listener(l.context);
}

uint32_t PresentedFrameCount() {
    return Listener().frames.load();
}

int32_t ChangeDisplaySettingsEx(const char16_t*, DevMode* mode, uintptr_t, uint32_t flags, void*) {
    // Only queries are answered: this display is turned by the program, never by the platform.
    if (mode == nullptr || mode->size != kDevModeSize || !(flags & kCdsTest)) return kDispChangeBadParam;
    PanelState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const PanelConfig& c = Ready().config;
    if (!c.rotationQuery) return kDispChangeFailed;
    // The turn codes are separate bits, so the answer is their union, 1 | 2 | 4 = 7. Both fields
    // may be asked for in one call.
    if (mode->fields & kDmDisplayQueryOrientation)
        mode->displayQueryOrientation = uint32_t(kRotation90 | kRotation180 | kRotation270);
    if (mode->fields & kDmDisplayOrientation) mode->displayOrientation = uint32_t(c.rotation);
    return kDispChangeSuccessful;
}

} // namespace platform::display
