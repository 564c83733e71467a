// The graphics engine's demo. "grfxdemo card <out.png> [picture]" opens the display on a panel of
// platform/display (TROVELA_SCREEN, default 800 x 480), makes display surfaces on its context and
// draws a test card: fills, opacity ramps, shapes, thick and dashed lines, keyed and masked blits and
// the colour effects, and, given a picture (PNG, BMP, JPEG, GIF, ...), that picture decoded, scaled and
// turned in 30 degree steps. The card is presented to the panel and written as PNG.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "grfxengine/DisplaySurface.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Panel.h"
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
        const char* spec = std::getenv(gdi::kScreenVariable);
        if (spec != nullptr && !gdi::ParseScreenSpec(spec, &panel)) {
            std::fprintf(stderr, "grfxdemo: %s=%s is no screen (WxH[:555|:565][:rotN])\n", gdi::kScreenVariable,
                         spec);
            return false;
        }
        if (!gdi::SetPanel(panel)) return false;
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
void DrawBlits(Display& d, Surface& card, const Rect& area) {
    const int32_t side = area.bottom - area.top;
    SurfacePtr sprite = d.NewSurface(), mask = d.NewSurface();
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
void DrawEffects(Display& d, Surface& card, const Rect& area) {
    const int32_t h = area.bottom - area.top;
    SurfacePtr bars = d.NewSurface();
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
void DrawPicture(Display& d, Surface& card, const Rect& area, const char* path) {
    std::vector<uint8_t> bytes;
    SurfacePtr picture = d.NewSurface();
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
    SurfacePtr small = d.NewSurface();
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

int RunCard(const char* out, const char* picturePath) {
    Display d;
    if (!d.Open()) return 1;
    DlSurface* back = d.display.GetBackBuffer();
    SurfacePtr card = d.NewSurface(), screen = d.NewSurface();
    if (back == nullptr || !card || !screen) return 1;
    const int32_t w = back->GetWidth(), h = back->GetHeight();
    if (card->Create(0, w, h) != kSurfaceOk || screen->Attach(back) != kSurfaceOk) return 1;
    card->FillRectColor(nullptr, 0x303030, 0, nullptr);
    const int32_t band = h / 8;
    DrawBars(*card, Rect{0, 0, w, band});
    DrawOpacityRamp(*card, Rect{0, band / 2, w, band});
    DrawShapes(*card, Rect{8, band + 4, w - 8, 2 * band});
    DrawLines(*card, Rect{8, 2 * band + 4, w - 8, 3 * band + band / 2});
    DrawBlits(d, *card, Rect{8, 3 * band + band / 2 + 8, w - 8, 4 * band + band / 2});
    DrawEffects(d, *card, Rect{8, 4 * band + band / 2 + 16, w - 8, 5 * band + band / 2});
    if (picturePath != nullptr) DrawPicture(d, *card, Rect{8, 5 * band + band / 2 + 24, w - 8, h - 8}, picturePath);
    screen->CopyPixels(card.get());
    d.display.Present();
    if (!WritePng(*card, out)) {
        std::fprintf(stderr, "grfxdemo: %s cannot be written\n", out);
        return 1;
    }
    std::printf("%s: %d x %d test card\n", out, w, h);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: grfxdemo card <out.png> [picture]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "card") == 0 && argc <= 4) return RunCard(argv[2], argc == 4 ? argv[3] : nullptr);
    return Usage();
}
