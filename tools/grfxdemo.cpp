// The graphics engine's demo. "grfxdemo card <out.png> [picture]" opens the display on a panel of
// platform/display (TROVELA_SCREEN, default 800 x 480), makes display surfaces on its context and
// draws a test card: fills, opacity ramps, shapes, thick and dashed lines, keyed and masked blits and
// the colour effects, and, given a picture (PNG, BMP, JPEG, GIF, ...), that picture decoded, scaled and
// turned in 30 degree steps. The card is presented to the panel and written as PNG.
// "grfxdemo live [--seconds N] [--frames DIR]" goes the engine's own way instead: the module's surface
// manager opens the display on a window shown on the desktop (headless without one), fades the card in
// and animates two layers over it, one blinking, one moving across; --frames writes every presented
// frame into DIR as PNG.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Panel.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"

namespace {

namespace gdi = platform::display;
namespace win = platform::window;

using SurfacePtr = std::unique_ptr<Surface>;

// Turns of the picture row, in hundredths of a degree.
constexpr int32_t kTurnStep = 3000;
constexpr int32_t kTurns = 12;
// Percent of the picture cell a turned copy takes.
constexpr int32_t kTurnScale = 80;
// How long the live demo runs unless told.
constexpr int32_t kLiveSeconds = 10;
constexpr int32_t kMaxLiveSeconds = 3600;
// How long the screen may take to show and write the last frames.
constexpr uint32_t kFlushTimeoutMs = 30000;

// The panel from TROVELA_SCREEN; false (after saying why) when it names no screen.
bool SetPanelFromEnvironment(gdi::PanelConfig* panel) {
    const char* spec = std::getenv(gdi::kScreenVariable);
    if (spec != nullptr && !gdi::ParseScreenSpec(spec, panel)) {
        std::fprintf(stderr, "grfxdemo: %s=%s is no screen (WxH[:555|:565][:rotN])\n", gdi::kScreenVariable, spec);
        return false;
    }
    return gdi::SetPanel(*panel);
}

struct Display {
    DlContext context;
    DlDisplay display{&context};
    win::HWND window = win::kNoWindow;
    bool rgb555 = false;

    ~Display() {
        display.Close();
        if (window != win::kNoWindow) win::DestroyWindowObject(window);
    }

    bool Open() {
        gdi::PanelConfig panel;
        if (!SetPanelFromEnvironment(&panel)) return false;
        rgb555 = panel.rgb555;
        window = win::CreateWindowObject(win::WindowRect{0, 0, panel.width, panel.height});
        const int32_t result =
            display.Open(kDlOpenLargeRawFrameBuffer, window, panel.width, panel.height, 0, 0, 0, 16);
        if (result != DL_OK) {
            std::fprintf(stderr, "grfxdemo: the display does not open (0x%08X)\n", unsigned(result));
            return false;
        }
        return true;
    }

    SurfacePtr NewSurface() {
        if (rgb555) return SurfacePtr(DisplaySurface555::New(&context));
        return SurfacePtr(DisplaySurface565::New(&context));
    }
};

// Where the card's helper surfaces come from: the demo's own display, or the surface manager.
using SurfaceMaker = std::function<SurfacePtr()>;

void DrawBars(Surface& card, const Rect& area) {
    static const uint32_t kBars[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};
    const int32_t n = int32_t(std::size(kBars)), w = area.right - area.left;
    for (int32_t i = 0; i < n; ++i)
        card.FillRectXYColor(area.left + i * w / n, area.top, area.left + (i + 1) * w / n, area.bottom, kBars[i], 0,
                             nullptr);
}

// Rows of white over the card at rising opacity, one row per step of 16.
void DrawOpacityRamp(Surface& card, const Rect& area) {
    const int32_t steps = 16, w = area.right - area.left;
    for (int32_t i = 0; i < steps; ++i) {
        const int32_t alpha = (i + 1) * 255 / steps;
        card.FillRectXYColor(area.left + i * w / steps, area.top, area.left + (i + 1) * w / steps, area.bottom,
                             0xFFFFFF, kSurfaceUseAlpha, &alpha);
    }
}

void DrawShapes(Surface& card, const Rect& area) {
    const int32_t x = area.left, y = area.top, h = area.bottom - area.top;
    card.FillCircleColor(x + h / 2, y + h / 2, 0x00C0FF, h - 8, 0, 1);
    card.FillEllipseColor(x + h, y + 6, x + 2 * h + 30, y + h - 6, 0xFF8040, 0, 2);
    card.FillRoundRect(x + 2 * h + 40, y + 6, x + 3 * h + 40, y + h - 6, 16, 0, 0x40FF80, 1);
    card.RoundRect(x + 3 * h + 50, y + 6, x + 4 * h + 50, y + h - 6, 20, 0, 0xFFFFFF);
    const Point star[] = {{x + 4 * h + 110, y + 4},
                          {x + 4 * h + 140, y + h - 4},
                          {x + 4 * h + 70, y + h / 3},
                          {x + 4 * h + 150, y + h / 3},
                          {x + 4 * h + 80, y + h - 4}};
    card.FillPolygonColor(star, 5, 0xFFFF40, 1);
    card.Arc(x + 4 * h + 160, y + 4, x + 5 * h + 160, y + h - 4, 30.0f, 300.0f, 0xFF80FF);
}

void DrawLines(Surface& card, const Rect& area) {
    const int32_t x = area.left, y = area.top, w = area.right - area.left, h = area.bottom - area.top;
    for (int32_t i = 0; i < 6; ++i)
        card.DrawLineColor(x + i * w / 12, y + h - 4, x + i * w / 12 + w / 14, y + 4, 0xFFFFFF, 1 + i * 2, 1, 0,
                           0, kCapStart | kCapEnd);
    card.DrawLineColor(x + w / 2, y + h / 4, x + w - 10, y + h / 4, 0x80FF80, 3, 1, 12, 1, 0);
    card.DrawLineColor(x + w / 2, y + h / 2, x + w - 10, y + h - 8, 0x80C0FF, 4, 1, 8, 2, kCapStart | kCapEnd);
    card.DrawTickLineColor(x + w / 2, y + 3 * h / 4, x + w - 10, y + 3 * h / 4, 0xFFFF00, 5, 0, 0);
    card.SetColor(0xFF4040);
    card.DrawThickLine(x + w / 2, y + h - 2, x + w - 10, y + h / 2, 1, 1);
}

// A sprite with magenta corners drawn keyed, half through, and through a round mask.
void DrawBlits(const SurfaceMaker& make, Surface& card, const Rect& area) {
    const int32_t side = area.bottom - area.top;
    SurfacePtr sprite = make(), mask = make();
    if (!sprite || !mask || sprite->Create(0, side, side) != kSurfaceOk || mask->Create(0, side, side) != kSurfaceOk)
        return;
    sprite->FillRectColor(nullptr, 0xFF00FF, 0, nullptr);
    sprite->FillCircleColor(side / 2, side / 2, 0x2060FF, side - 4, 0, 0);
    sprite->FillRectXYColor(side / 3, side / 3, 2 * side / 3, 2 * side / 3, 0xFFFFFF, 0, nullptr);
    mask->FillRectColor(nullptr, 0, 0, nullptr);
    mask->FillCircleColor(side / 2, side / 2, 0xFFFFFF, side - 2, 0, side / 6);
    const int32_t opaque = 255, half = 128;
    Point at{area.left, area.top};
    card.Blt(&at, sprite.get(), nullptr, 0, nullptr);
    at.x += side + 10;
    card.Blt(&at, sprite.get(), nullptr, kSurfaceUseAlpha, &opaque);
    at.x += side + 10;
    card.Blt(&at, sprite.get(), nullptr, kSurfaceUseAlpha, &half);
    at.x += side + 10;
    card.BltMasked(&at, sprite.get(), nullptr, mask.get(), nullptr, 0, nullptr);
    at.x += side + 10;
    card.BltMasked(&at, sprite.get(), nullptr, mask.get(), nullptr, kSurfaceUseAlpha, &half);
    at.x += side + 10;
    const Rect stretched{at.x, area.top, at.x + 2 * side, area.bottom};
    card.StretchBltMasked(&stretched, sprite.get(), nullptr, mask.get(), nullptr, 0, nullptr);
}

// The colour effects of the display library over a copy of the bars.
void DrawEffects(const SurfaceMaker& make, Surface& card, const Rect& area) {
    const int32_t h = area.bottom - area.top;
    SurfacePtr bars = make();
    if (!bars || bars->Create(0, h, h) != kSurfaceOk) return;
    DrawBars(*bars, Rect{0, 0, h, h});
    struct Effect {
        uint32_t options;
        DlBlitOptions record;
    } effects[] = {
        {0, {}},
        {kDlEffectHue, {0, 0, 120, 0, 0, 0}},
        {kDlEffectColourise, {0, 0, 0, 0x0080FF, 200, 0}},
        {kDlEffectMultiply | kDlBlitStrength, {0, 0, 0, 0x808080, 255, 0}},
        {kDlEffectScreen | kDlBlitStrength, {0, 0, 0, 0x404040, 255, 0}},
        {kDlEffectOverlay | kDlBlitStrength, {0, 0, 0, 0x8080FF, 255, 0}},
    };
    DlSurface* to = ActiveDlSurfaceOf(&card);
    DlSurface* from = ActiveDlSurfaceOf(bars.get());
    int32_t x = area.left;
    for (const Effect& e : effects) {
        to->CopyRect(x, area.top, from, nullptr, e.options, &e.record);
        x += h + 8;
    }
}

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes->empty();
}

// The picture fitted into the area's first cell, then turned copies beside it.
void DrawPicture(const SurfaceMaker& make, Surface& card, const Rect& area, const char* path) {
    std::vector<uint8_t> bytes;
    SurfacePtr picture = make();
    if (!ReadFile(path, &bytes) || !picture) {
        std::fprintf(stderr, "grfxdemo: %s cannot be read\n", path);
        return;
    }
    const int result = picture->LoadFromMemory(0, bytes.data(), uint32_t(bytes.size()));
    if (result != kSurfaceOk) {
        std::fprintf(stderr, "grfxdemo: %s does not decode (0x%X)\n", path, unsigned(result));
        return;
    }
    const int32_t cell = area.bottom - area.top;
    const int32_t pw = picture->GetWidth(), ph = picture->GetHeight();
    const int32_t fw = pw >= ph ? cell : cell * pw / ph, fh = pw >= ph ? cell * ph / pw : cell;
    const Rect fitted{area.left, area.top, area.left + fw, area.top + fh};
    card.StretchBlt(&fitted, picture.get(), nullptr, 0, nullptr);
    SurfacePtr small = make();
    if (!small || small->Create(0, fw, fh) != kSurfaceOk) return;
    const Rect whole{0, 0, fw, fh};
    small->StretchBlt(&whole, picture.get(), nullptr, 0, nullptr);
    const int32_t turned = (area.right - area.left - cell) / kTurns;
    for (int32_t i = 0; i < kTurns; ++i) {
        const int32_t left = area.left + cell + i * turned;
        const Rect to{left, area.top, left + turned, area.top + turned};
        const StretchBltParams params{255, 0, i * kTurnStep, kTurnScale * turned / std::max(fw, fh)};
        card.StretchBlt(&to, small.get(), nullptr, 0x20 | 0x40, &params);
    }
}

bool WritePng(Surface& card, const char* path) {
    std::vector<uint8_t> png(size_t(card.GetWidth()) * size_t(card.GetHeight()) * 4 + 4096);
    uint32_t length = uint32_t(png.size());
    if (card.SavePng(nullptr, nullptr, png.data(), &length) != kSurfaceOk) return false;
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, length, out) == length;
    return std::fclose(out) == 0 && written;
}

void DrawCard(Surface& card, const SurfaceMaker& make, const char* picturePath) {
    const int32_t w = card.GetWidth(), h = card.GetHeight();
    card.FillRectColor(nullptr, 0x303030, 0, nullptr);
    const int32_t band = h / 8;
    DrawBars(card, Rect{0, 0, w, band});
    DrawOpacityRamp(card, Rect{0, band / 2, w, band});
    DrawShapes(card, Rect{8, band + 4, w - 8, 2 * band});
    DrawLines(card, Rect{8, 2 * band + 4, w - 8, 3 * band + band / 2});
    DrawBlits(make, card, Rect{8, 3 * band + band / 2 + 8, w - 8, 4 * band + band / 2});
    DrawEffects(make, card, Rect{8, 4 * band + band / 2 + 16, w - 8, 5 * band + band / 2});
    if (picturePath != nullptr) DrawPicture(make, card, Rect{8, 5 * band + band / 2 + 24, w - 8, h - 8}, picturePath);
}

int RunCard(const char* out, const char* picturePath) {
    Display d;
    if (!d.Open()) return 1;
    DlSurface* back = d.display.GetBackBuffer();
    SurfacePtr card = d.NewSurface(), screen = d.NewSurface();
    if (back == nullptr || !card || !screen) return 1;
    const int32_t w = back->GetWidth(), h = back->GetHeight();
    if (card->Create(0, w, h) != kSurfaceOk || screen->Attach(back) != kSurfaceOk) return 1;
    DrawCard(*card, [&] { return d.NewSurface(); }, picturePath);
    screen->CopyPixels(card.get());
    d.display.Present();
    if (!WritePng(*card, out)) {
        std::fprintf(stderr, "grfxdemo: %s cannot be written\n", out);
        return 1;
    }
    std::printf("%s: %d x %d test card\n", out, w, h);
    return 0;
}

// A square that shows and hides every half second.
class BlinkLayer final : public GfxLayer {
public:
    explicit BlinkLayer(CQorSurfaceMgr* manager) : GfxLayer(manager) { SetZOrder(1); }
    void OnTimer() override {
        m_on = !m_on;
        SetDueTick(platform::GetTickCount() + kPeriodMs);
    }
    void Draw(Surface* surface) override {
        if (!m_on) return;
        Rect r = GetRect();
        surface->FillRectColor(&r, 0x00FFFF, 0, nullptr);
    }
    void OnLayoutChanged() override {}
    void OnAnimationsRequested() override {}

private:
    static constexpr uint32_t kPeriodMs = 500;
    bool m_on = false;
};

// A bar that moves across the screen, a few pixels every 40 ms, and starts again at the left.
class MovingLayer final : public GfxLayer {
public:
    MovingLayer(CQorSurfaceMgr* manager, int32_t screenWidth) : GfxLayer(manager), m_screenWidth(screenWidth) {
        SetZOrder(2);
    }
    void OnTimer() override {
        Rect r = GetRect();
        const int32_t w = r.right - r.left;
        const int32_t left = r.left + kStep >= m_screenWidth ? -w : r.left + kStep;
        SetRect(Rect{left, r.top, left + w, r.bottom});
        SetDueTick(platform::GetTickCount() + kPeriodMs);
    }
    void Draw(Surface* surface) override {
        Rect r = GetRect();
        surface->FillRectColor(&r, 0xFFFFFF, 0, nullptr);
    }
    void OnLayoutChanged() override {}
    void OnAnimationsRequested() override {}

private:
    static constexpr uint32_t kPeriodMs = 40;
    static constexpr int32_t kStep = 6;
    const int32_t m_screenWidth;
};

// The engine's own path: the module's surface manager on a shown window, the card faded in, then the
// layers animated over it for the given time. Every presented frame reaches the desktop's window or,
// with --frames, a folder of PNG files.
int RunLive(int32_t seconds, const char* frames) {
    if (frames != nullptr) setenv(win::kFrameDirVariable, frames, 1);
    gdi::PanelConfig panel;
    if (!SetPanelFromEnvironment(&panel)) return 1;
    const win::ScreenMode mode = win::StartScreen();
    std::printf("grfxdemo: %d x %d panel, %s\n", panel.width, panel.height,
                mode == win::ScreenMode::kWindowed ? "in a window" : "headless");
    GrfxEngineModule& module = GrfxEngineModule::Instance();
    module.AddRef();
    int result = 1;
    CQorSurfaceMgr* mgr = GetSurfaceMgr();
    const win::HWND window = win::CreateWindowObject(win::WindowRect{0, 0, panel.width, panel.height});
    win::ShowWindowObject(window, true);
    if (mgr != nullptr && mgr->OpenDisplay(window, nullptr, 0) == 0) {
        int32_t w = 0, h = 0;
        mgr->GetClientSize(&w, &h);
        SurfacePtr card(mgr->CreateSizedSurface(w, h));
        if (card) {
            DrawCard(*card, [&] { return SurfacePtr(mgr->CreateSurface()); }, nullptr);
            mgr->PresentSurface(card.get(), kPresentFade);
            BlinkLayer blink(mgr);
            MovingLayer moving(mgr, w);
            blink.SetRect(Rect{w - 40, 8, w - 8, 40});
            moving.SetRect(Rect{0, h / 2 - 10, 24, h / 2 + 10});
            mgr->AddLayer(&blink);
            mgr->AddLayer(&moving);
            GfxLayer::Invalidate(&blink, false, false);
            GfxLayer::Invalidate(&moving, false, false);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            mgr->RemoveLayer(&moving);
            mgr->RemoveLayer(&blink);
            result = 0;
        }
        mgr->CloseDisplay();
    } else {
        std::fprintf(stderr, "grfxdemo: the display does not open\n");
    }
    module.Release();
    win::FlushScreen(kFlushTimeoutMs);
    const uint32_t written = win::FramesWritten();
    win::StopScreen();
    win::DestroyWindowObject(window);
    if (frames != nullptr) std::printf("grfxdemo: %u frames written into %s\n", written, frames);
    return result;
}

int Usage() {
    std::fprintf(stderr, "usage: grfxdemo card <out.png> [picture]\n"
                         "       grfxdemo live [--seconds N] [--frames DIR]\n");
    return 2;
}

int Live(int argc, char** argv) {
    int32_t seconds = kLiveSeconds;
    const char* frames = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || n < 0 || n > kMaxLiveSeconds) return Usage();
            seconds = int32_t(n);
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = argv[++i];
        } else {
            return Usage();
        }
    }
    return RunLive(seconds, frames);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "card") == 0 && argc <= 4) return RunCard(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc >= 2 && std::strcmp(argv[1], "live") == 0) return Live(argc, argv);
    return Usage();
}
