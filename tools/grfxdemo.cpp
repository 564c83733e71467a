// The graphics engine's demo. "grfxdemo card <out.png> [picture]" opens the display on a panel of
// platform/display (TROVELA_SCREEN, default 800 x 480), makes display surfaces on its context and
// draws a test card: fills, opacity ramps, shapes, thick and dashed lines, keyed and masked blits and
// the colour effects, and, given a picture (PNG, BMP, JPEG, GIF, ...), that picture decoded, scaled and
// turned in 30 degree steps, otherwise text labels. The card is presented to the panel and written as PNG.
// "grfxdemo scene <out.png>" draws through a graphics context with the project's GUI sheet (headless
// unless TROVELA_HEADLESS says otherwise): polylines of every line kind and width, gradients, a
// translucent polygon, shapes clipped to a frame, buttons, discs and ellipses, labels at points and
// along lines, skin images in cells, scaled and stretched.
// "grfxdemo arrows <out.png>" draws the guidance pictures the same way, each labelled: every turn-arrow
// code at 64 and 16 px (and code 400, which has none), the roundabout exits both ways round, the lane
// bits, and the route shields of kinds 0-7 with one, two and three lines; it prints how many pictures
// drew something and how many stayed empty.
// "grfxdemo live [--seconds N] [--frames DIR]" goes the engine's own way instead: the module's surface
// manager opens the display on a window shown on the desktop (headless without one), fades the scene in
// and animates two layers over it, one blinking, one moving across; --frames writes every presented
// frame into DIR as PNG. It starts with the splash from the skin beside the program (the path shown is
// printed), draws the packed and the loose buttons through the image cache, and keeps the wait cursor
// turning over the card.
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

#include "config/ConfigStore.h"
#include "dqorutil/ProgramDirectory.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "grfxengine/ClipGeometry.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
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

// Labels from the fonts in the program folder's skin (the build links them there): a line of each
// weight and a label along lines at five angles. The skin folder is set for this run only.
void DrawLabels(Surface& card, const Rect& area) {
    char skin[kProgramDirectorySlashBytes + 8];
    GetProgramDirectorySlash(skin);
    std::strcat(skin, "skin\\");
    if (ConfigStore* store = GetConfigStore()) {
        store->SetAutoSave(false);
        Config_SetUserString("Directories", "SkinDir", skin);
    }
    FontManager fonts(&card);
    fonts.SetSize(16);
    fonts.SetColor(0xF0F0F0);
    fonts.SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
    const RectPoint regular = {area.left, area.top};
    fonts.DrawText(&regular, nullptr, u"Avenue des Fleurs 12", -1, false);
    fonts.SetBold(true);
    const RectPoint bold = {area.left, area.top + 20};
    fonts.DrawText(&bold, nullptr, u"Exit 42 Ring Road", -1, false);
    fonts.SetBold(false);
    fonts.SetAlignment(0);
    fonts.SetColor(0x40C0FF);
    const int32_t dirs[5][2] = {{80, 0}, {69, -40}, {0, -80}, {-57, -57}, {-80, 0}};
    const int32_t cy = (area.top + area.bottom) / 2 + 10;
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t cx = area.left + 260 + i * 100;
        const RectPoint p1 = {cx - dirs[i][0] / 2, cy - dirs[i][1] / 2}, p2 = {cx + dirs[i][0] / 2, cy + dirs[i][1] / 2};
        fonts.DrawTextAlongLine(&p1, &p2, u"Via Roma", -1, false);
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
    else DrawLabels(card, Rect{8, 5 * band + band / 2 + 24, w - 8, h - 8});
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

// ---- the scene: the graphics context with the project's sheets ----

// The GUI sheet compiled by the build (target stylesheets), scaled for the open display; null when
// it cannot be read.
StyleTable* LoadGuiSheet() {
    std::vector<uint8_t> bytes;
    const std::string path = std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb";
    if (!ReadFile(path.c_str(), &bytes)) {
        std::fprintf(stderr, "grfxdemo: %s cannot be read\n", path.c_str());
        return nullptr;
    }
    return StyleTable::FromBytes("guistyles", bytes.data(), bytes.size(), StyleScaling::FromSurfaceMgr());
}

DrawStyle LineStyle(int8_t width, int8_t kind, uint32_t colour, int16_t alpha = 255) {
    DrawStyle s{};
    s.lineWidth = width;
    s.lineKind = kind;
    s.lineColour = colour;
    s.dashLength = 6;
    s.dashBreak = 1;
    s.fillColour = colour;
    s.fillKind = kFillSolid;
    s.alpha = alpha;
    return s;
}

// Every line kind (rows) at four widths (columns), each a zigzag.
void DrawSceneLines(GraphicsContext& gc, const Rect& area) {
    const int8_t kinds[] = {kLineSolid, kLineSolidRound, kLineDashed, kLineButt, kLineChevron};
    const int8_t widths[] = {1, 3, 6, 10};
    const uint32_t colours[] = {0x2040C0, 0x20A040, 0xC06020, 0x8040A0, 0x208080};
    const int32_t rowH = (area.bottom - area.top) / 5, colW = (area.right - area.left) / 4;
    for (int k = 0; k < 5; ++k)
        for (int w = 0; w < 4; ++w) {
            const int32_t x = area.left + w * colW + 8, y = area.top + k * rowH + rowH / 2;
            const Point zigzag[] = {{x, y}, {x + colW / 4, y - rowH / 3}, {x + colW / 2, y + rowH / 3},
                                    {x + colW - 16, y - rowH / 4}};
            gc.ReplaceStyle(LineStyle(widths[w], kinds[k], colours[k]));
            gc.DrawPolyline(zigzag, 4, false);
        }
}

// Gradients down and across, a translucent polygon over them, and polygons and lines clipped to a
// frame.
void DrawSceneFills(GraphicsContext& gc, const Rect& area) {
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    const uint32_t colours[5] = {0x402010, 0xC08040, 0x40E0F0, 0xF0F0F0, 0};
    const int32_t stops[5] = {0, 30, 70, 100, 100};
    DrawStyle gradient{};
    gradient.fillKind = kFillGradientDown;
    gc.ReplaceStyle(gradient);
    gc.FillGradient(Rect{area.left, area.top, area.left + w / 4, area.bottom}, colours, stops);
    gradient.fillKind = kFillGradientRight;
    gc.ReplaceStyle(gradient);
    gc.FillGradient(Rect{area.left + w / 4 + 8, area.top, area.left + w / 2, area.bottom}, colours, stops);
    const Point star[] = {{area.left + w / 4, area.top + 4},       {area.left + w / 3, area.bottom - 4},
                          {area.left + 20, area.top + h / 3},      {area.left + w / 2 - 10, area.top + h / 3},
                          {area.left + w / 8, area.bottom - 4}};
    gc.ReplaceStyle(LineStyle(2, kLineSolidRound, 0x0000FF, 128));
    gc.FillPointPolygon(star, 5, 1);
    gc.BlendScratch();

    const Rect frame{area.left + w / 2 + 40, area.top + 10, area.right - 40, area.bottom - 10};
    // A triangle reaching far beyond the frame, clipped to it.
    CDynArray<RectPoint> triangle, clipped;
    triangle.Append(RectPoint{frame.left - 200, frame.bottom + 50});
    triangle.Append(RectPoint{(frame.left + frame.right) / 2, frame.top - 300});
    triangle.Append(RectPoint{frame.right + 400, frame.bottom - 20});
    const int32_t n = ClipPolygonToRect(triangle, &clipped, frame);
    gc.ReplaceStyle(LineStyle(1, kLineSolid, 0x30B030));
    gc.FillPointPolygon(clipped.Data(), n, 0);
    for (int i = 0; i < 12; ++i) {
        int32_t x0 = frame.left - 100 + i * 40, y0 = frame.top - 60, x1 = frame.left + i * 25, y1 = frame.bottom + 80;
        if (!ClipSegmentToRect(&x0, &y0, &x1, &y1, frame)) continue;
        gc.ReplaceStyle(LineStyle(2, kLineSolidRound, 0xC02020));
        const Point line[] = {{x0, y0}, {x1, y1}};
        gc.DrawPolyline(line, 2, false);
    }
    gc.ReplaceStyle(LineStyle(1, kLineButt, 0x000000));
    const Point box[] = {{frame.left, frame.top}, {frame.right, frame.top}, {frame.right, frame.bottom},
                         {frame.left, frame.bottom}};
    gc.DrawPolyline(box, 4, true);
}

Rect Fx(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {l * 64, t * 64, r * 64, b * 64};
}

// Buttons from the GUI sheet's "Button" (rounded, gradient, outlined), an outlined one, a translucent
// one; discs and ellipses.
void DrawSceneItems(GraphicsContext& gc, const Rect& area) {
    const int32_t bw = 110, bh = 40, y = area.top + 8;
    DrawStyle button{};
    if (gc.FindStyleIndex("Button") >= 0) {
        gc.SelectStyleByName("Button");
        button = gc.Style();
    } else {
        button = LineStyle(1, kLineSolidRound, 0x808080);
        button.fillKind = kFillGradientDown;
        button.cornerRadius = 4;
        button.gradientColours[0] = 0xF8F8F8;
        button.gradientColours[1] = 0xC8C8C8;
        button.gradientStops[1] = 100;
    }
    int32_t x = area.left + 8;
    const auto next = [&] {
        const Rect r = Fx(x, y, x + bw, y + bh);
        x += bw + 12;
        return r;
    };
    gc.ReplaceStyle(button);
    gc.DrawRect(next()); // rounded gradient
    DrawStyle outlined = button;
    outlined.cornerRadius = 0;
    outlined.lineWidth = 3;
    outlined.lineColour = 0x404040;
    gc.ReplaceStyle(outlined);
    gc.DrawRect(next()); // outlined gradient, from the image cache
    DrawStyle flat = LineStyle(2, kLineSolid, 0x206020);
    flat.fillColour = 0x60C060;
    flat.cornerRadius = 10;
    gc.ReplaceStyle(flat);
    gc.DrawRect(next()); // rounded and outlined
    flat.alpha = 110;
    flat.cornerRadius = 0;
    flat.fillColour = 0x2020E0;
    gc.ReplaceStyle(flat);
    gc.DrawRect(next()); // translucent
    DrawStyle disc = LineStyle(0, kLineSolid, 0);
    disc.fillColour = 0xE08020;
    gc.ReplaceStyle(disc);
    gc.DrawCircle(Rect{x * 64 + 20, y * 64 + 10, (x + 40) * 64 + 20, (y + 40) * 64 + 10});
    x += 52;
    disc.lineWidth = 3;
    disc.lineColour = 0x603010;
    gc.ReplaceStyle(disc);
    gc.DrawEllipse(Fx(x, y, x + 90, y + 40));
    x += 102;
    disc.alpha = 128;
    disc.lineWidth = 0;
    disc.fillColour = 0xA020A0;
    gc.ReplaceStyle(disc);
    gc.DrawEllipse(Fx(x, y, x + 60, y + 40));
    gc.DrawSquare(Point{x + 100, y + 20}, 18);
}

// Labels at points and along lines, skin images in cells, scaled and stretched.
void DrawSceneLabels(GraphicsContext& gc, const Rect& area) {
    FontManager* fonts = gc.Fonts();
    if (fonts != nullptr) {
        fonts->SetSize(16);
        fonts->SetColor(0x101010);
        fonts->SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
        gc.DrawTextAt(Point{area.left + 8, area.top + 4}, "Avenue des Fleurs 12");
        fonts->SetBold(true);
        gc.DrawTextAt(Point{area.left + 8, area.top + 24}, "Exit 42 Ring Road");
        fonts->SetBold(false);
        fonts->SetAlignment(0);
        fonts->SetColor(0x8040C0);
        gc.DrawTextAlongLine(Point{area.left + 220, area.top + 60}, Point{area.left + 320, area.top + 10}, "Via Roma");
        gc.DrawTextAlongLine(Point{area.left + 330, area.top + 10}, Point{area.left + 420, area.top + 60}, "Rue Grimaldi");
        // A label wrapped in its box, and an Arabic one (shaped, right to left).
        fonts->SetColor(0x303030);
        fonts->SetSize(13);
        const uint32_t topLeft = FontManager::kAlignLeft | FontManager::kAlignTop;
        gc.DrawText(u"Turn right onto the Boulevard du Larvotto, then keep left", Rect{area.left + 8, area.top + 48, area.left + 200, area.bottom},
                    topLeft, 1, 3);
        gc.DrawText(u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0645\u0631\u062D\u0628\u0627",
                    Rect{area.left + 220, area.top + 70, area.left + 430, area.bottom}, FontManager::kAlignRight | FontManager::kAlignTop, 1, 0);
    }
    ImageCache* cache = GetImageCache();
    ImageRef* ok = cache ? cache->GetImage(u"btn_ok") : nullptr;
    if (ok == nullptr) {
        std::fprintf(stderr, "grfxdemo: the skin has no btn_ok\n");
        return;
    }
    DrawStyle plain{};
    plain.alpha = 255;
    gc.ReplaceStyle(plain);
    int32_t x = area.left + 440;
    const int32_t y = area.top + 4, cell = ok->width / 2;
    gc.DrawImage(Point{x, y}, ok, 0, 0);
    gc.DrawImage(Point{x, y + ok->height + 4}, ok, cell, 0);
    gc.DrawImage(Point{x + cell + 4, y + ok->height + 4}, ok, cell, 1);
    x += ok->width + 12;
    const Rect whole{0, 0, ok->width, ok->height};
    gc.DrawImageStretched(Rect{x, y, x + ok->width * 2, y + ok->height / 2}, ok, whole);
    plain.alpha = 120;
    gc.ReplaceStyle(plain);
    gc.DrawImageScaled(Rect{x, y + ok->height / 2 + 6, x + ok->width * 3 / 2, y + ok->height * 2}, ok, whole, false);
}

void DrawScene(GraphicsContext& gc, int32_t w, int32_t h) {
    Surface* target = gc.Target();
    target->FillRectColor(nullptr, 0xF4F0E8, 0, nullptr);
    const int32_t band = h / 4;
    DrawSceneLines(gc, Rect{0, 0, w, band});
    DrawSceneFills(gc, Rect{8, band + 4, w - 8, 2 * band});
    DrawSceneItems(gc, Rect{0, 2 * band + 4, w, 3 * band});
    DrawSceneLabels(gc, Rect{0, 3 * band, w, h});
}

// The skin beside the program, set for this run only (nothing saved); loose skin pictures count beside
// the pack. The skin folder's device path.
std::string UseProgramSkin() {
    const std::string skinDir = platform::fs::ProgramDevicePath() + "\\skin\\";
    if (ConfigStore* store = GetConfigStore()) {
        store->SetAutoSave(false);
        Config_SetUserString("Directories", "SkinDir", skinDir.c_str());
        Config_SetUserInt("Design Settings", "ImgFileOverrides", 1);
    }
    return skinDir;
}

// The scene through a context of its own with the GUI sheet.
void DrawSceneWithSheet(Surface& card, int32_t w, int32_t h) {
    StyleTable* sheet = LoadGuiSheet();
    StyleIndex* names = sheet ? StyleIndex::Create(*sheet) : nullptr;
    {
        GraphicsContext gc;
        gc.Attach(&card);
        gc.SetStyleTable(sheet, names);
        DrawScene(gc, w, h);
    }
    if (names) names->Release();
    if (sheet) sheet->Release();
}

// The module's manager on a window (headless unless told otherwise), the scene drawn once by a
// graphics context and written as PNG.
int RunScene(const char* out) {
    setenv(win::kHeadlessVariable, "1", 0);
    gdi::PanelConfig panel;
    if (!SetPanelFromEnvironment(&panel)) return 1;
    win::StartScreen();
    UseProgramSkin();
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
            DrawSceneWithSheet(*card, w, h);
            if (WritePng(*card, out)) {
                std::printf("%s: %d x %d scene\n", out, w, h);
                result = 0;
            } else {
                std::fprintf(stderr, "grfxdemo: %s cannot be written\n", out);
            }
        }
        mgr->CloseDisplay();
    } else {
        std::fprintf(stderr, "grfxdemo: the display does not open\n");
    }
    module.Release();
    win::StopScreen();
    win::DestroyWindowObject(window);
    return result;
}

// ---- the guidance pictures ----

constexpr int32_t kArrowSheetWidth = 800;
constexpr int32_t kArrowSheetHeight = 720;
constexpr uint32_t kSheetPaper = 0xFFFFFF;
constexpr int32_t kLabelGap = 2;

struct PictureCount {
    int32_t drawn = 0;
    int32_t empty = 0;
};

// Whether anything in the pixel rectangle differs from the paper.
bool CellInked(Surface& sheet, const Rect& cell) {
    uint32_t paper = 0;
    sheet.SetPixel(0, 0, kSheetPaper);
    sheet.GetPixel(0, 0, &paper);
    for (int32_t y = std::max(cell.top, 1); y < std::min(cell.bottom, sheet.GetHeight()); ++y)
        for (int32_t x = std::max(cell.left, 0); x < std::min(cell.right, sheet.GetWidth()); ++x) {
            uint32_t c = 0;
            sheet.GetPixel(x, y, &c);
            if (c != paper) return true;
        }
    return false;
}

void Label(GraphicsContext& gc, int32_t x, int32_t y, const char* text) {
    gc.SelectStyleByName("Default");
    gc.Fonts()->SetSize(11);
    gc.Fonts()->SetAlignment(FontManager::kAlignTop);
    gc.DrawTextAt(Point{x, y}, text);
}

// One picture drawn by draw into the cell, counted, and labelled below it.
template <class F>
void Picture(GraphicsContext& gc, Surface& sheet, const Rect& cell, const char* label, F draw,
             PictureCount* count) {
    draw(cell);
    if (CellInked(sheet, cell)) {
        ++count->drawn;
    } else {
        ++count->empty;
    }
    Label(gc, (cell.left + cell.right) / 2, cell.bottom + kLabelGap, label);
}

PictureCount DrawArrowSheet(GraphicsContext& gc, Surface& sheet) {
    PictureCount count;
    char text[32];
    const int32_t codes[] = {0,   45,  90,  135, 180, 225, 315, 316, 360,
                             361, 362, 363, 364, 365, 366, 367, 368, 400};
    const int32_t kCodes = int32_t(std::size(codes));
    Label(gc, kArrowSheetWidth / 2, 2, "turn arrows, 64 px and 16 px");
    for (int32_t i = 0; i < kCodes; ++i) {
        const int32_t x = 20 + (i % 9) * 84, y = 18 + (i / 9) * 84;
        std::snprintf(text, sizeof text, "%d", codes[i]);
        Picture(
            gc, sheet, Rect{x, y, x + 64, y + 64}, text,
            [&](const Rect& r) { gc.DrawTurnArrowImage(r, codes[i], 0); }, &count);
    }
    for (int32_t i = 0; i < kCodes; ++i) {
        const int32_t x = 20 + i * 42, y = 190;
        std::snprintf(text, sizeof text, "%d", codes[i]);
        Picture(
            gc, sheet, Rect{x, y, x + 16, y + 16}, text,
            [&](const Rect& r) { gc.DrawTurnArrowImage(r, codes[i], 0x10); }, &count);
    }
    Label(gc, kArrowSheetWidth / 2, 226, "roundabouts: counter-clockwise, clockwise");
    const int32_t exits[] = {0, 45, 90, 180, 270, 361, 362};
    for (int32_t i = 0; i < int32_t(std::size(exits)); ++i)
        for (int32_t way = 0; way < 2; ++way) {
            const int32_t x = 20 + (i * 2 + way) * 55, y = 242;
            std::snprintf(text, sizeof text, "%d %s", exits[i], way ? "cw" : "ccw");
            Picture(
                gc, sheet, Rect{x, y, x + 50, y + 50}, text,
                [&](const Rect& r) { gc.DrawRoundaboutImage(r, exits[i], way == 1); }, &count);
        }
    Label(gc, kArrowSheetWidth / 2, 312, "lane arrows (0x02 disabled)");
    for (int32_t i = 0; i < 8; ++i) {
        const uint32_t bit = 1u << i;
        const int32_t x = 20 + i * 60, y = 328;
        std::snprintf(text, sizeof text, "0x%02X", bit);
        Picture(
            gc, sheet, Rect{x, y, x + 32, y + 32}, text,
            [&](const Rect& r) { gc.DrawLaneArrow(r, bit, bit != 0x02); }, &count);
    }
    Label(gc, kArrowSheetWidth / 2, 380, "route shields, kinds 0-7");
    const char* styles[] = {"EuropeState",    "USRoad",         "InterstateBlue", "StateRoad",
                            "EuropeMotorway", "EuropeTertiary", "EuropeState",    "EuropeState"};
    const char* lines[3][3] = {{"A8", nullptr, nullptr}, {"M", "6007", nullptr}, {"D", "6098", "Nice"}};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t kind = 0; kind <= 7; ++kind) {
            const int32_t x = 20 + kind * 96, y = 400 + row * 100;
            std::snprintf(text, sizeof text, "kind %d, %d line%s", kind, row + 1, row ? "s" : "");
            Picture(
                gc, sheet, Rect{x, y, x + 88, y + 80}, text,
                [&](const Rect& r) {
                    gc.DrawRouteShield(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, kind,
                                       gc.FindStyleIndex(styles[kind]), lines[row][0], lines[row][1],
                                       lines[row][2], false, false, 256);
                },
                &count);
        }
    return count;
}

int RunArrows(const char* out) {
    setenv(win::kHeadlessVariable, "1", 0);
    gdi::PanelConfig panel;
    if (!SetPanelFromEnvironment(&panel)) return 1;
    win::StartScreen();
    UseProgramSkin();
    GrfxEngineModule& module = GrfxEngineModule::Instance();
    module.AddRef();
    int result = 1;
    CQorSurfaceMgr* mgr = GetSurfaceMgr();
    const win::HWND window = win::CreateWindowObject(win::WindowRect{0, 0, panel.width, panel.height});
    win::ShowWindowObject(window, true);
    if (mgr != nullptr && mgr->OpenDisplay(window, nullptr, 0) == 0) {
        SurfacePtr sheet(mgr->CreateSizedSurface(kArrowSheetWidth, kArrowSheetHeight));
        if (sheet) {
            sheet->FillRectColor(nullptr, kSheetPaper, 0, nullptr);
            StyleTable* styles = LoadGuiSheet();
            StyleIndex* names = styles ? StyleIndex::Create(*styles) : nullptr;
            PictureCount count;
            {
                GraphicsContext gc;
                gc.Attach(sheet.get());
                gc.SetStyleTable(styles, names);
                count = DrawArrowSheet(gc, *sheet);
            }
            if (names) names->Release();
            if (styles) styles->Release();
            GetImageCache()->Clear();
            if (WritePng(*sheet, out)) {
                std::printf("arrows: %d pictures drawn, %d empty\n", count.drawn, count.empty);
                result = 0;
            } else {
                std::fprintf(stderr, "grfxdemo: %s cannot be written\n", out);
            }
        }
        mgr->CloseDisplay();
    } else {
        std::fprintf(stderr, "grfxdemo: the display does not open\n");
    }
    module.Release();
    win::StopScreen();
    win::DestroyWindowObject(window);
    return result;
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

// The skin's buttons along the card's foot: the packed one in its three looks, the loose one plain,
// pressed from its own file and highlighted as a variant the cache derives.
void DrawButtons(Surface& card, int32_t w, int32_t h) {
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return;
    DrawStyle style{};
    style.extraColour = 0x00FFFF;
    style.extraValue = 96;
    const struct {
        const char16_t* name;
        uint32_t flags;
    } buttons[] = {{u"btn_ok", 0},
                   {u"btn_ok", ImageCache::kFlagPressed},
                   {u"btn_ok", ImageCache::kFlagDisabled},
                   {u"btn_back", 0},
                   {u"btn_back", ImageCache::kFlagPressed},
                   {u"btn_back", ImageCache::kFlagHighlighted}};
    int32_t x = 8;
    for (const auto& b : buttons) {
        ImageRequest request;
        request.name = b.name;
        request.flags = b.flags;
        request.style = &style;
        request.keep = true;
        ImageRef* image = cache->GetImage(request);
        if (image == nullptr) {
            CWideString name;
            name.Assign(b.name);
            std::fprintf(stderr, "grfxdemo: no image %s 0x%02x\n", name.GetNarrowText(), unsigned(b.flags));
            continue;
        }
        const Point at{x, h - image->height - 8};
        card.BltMasked(&at, image->bitmap, nullptr, image->mask, nullptr, 0, nullptr);
        x += image->width + 8;
        ImageRef::Release(image);
        if (x >= w) break;
    }
}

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
    const std::string skinDir = UseProgramSkin();
    GrfxEngineModule& module = GrfxEngineModule::Instance();
    module.AddRef();
    int result = 1;
    CQorSurfaceMgr* mgr = GetSurfaceMgr();
    const win::HWND window = win::CreateWindowObject(win::WindowRect{0, 0, panel.width, panel.height});
    win::ShowWindowObject(window, true);
    if (mgr != nullptr && mgr->OpenDisplay(window, nullptr, 0) == 0) {
        int32_t w = 0, h = 0;
        mgr->GetClientSize(&w, &h);
        CWideString splashDir;
        splashDir.AssignNarrow(skinDir.c_str());
        const int splash = mgr->ShowSplash(splashDir, u"splash");
        std::printf("grfxdemo: splash %s (%d)\n", mgr->LastSplashPath().GetNarrowText(), splash);
        SurfacePtr card(mgr->CreateSizedSurface(w, h));
        if (card) {
            DrawSceneWithSheet(*card, w, h);
            DrawButtons(*card, w, h);
            mgr->PresentSurface(card.get(), kPresentFade);
            BlinkLayer blink(mgr);
            MovingLayer moving(mgr, w);
            blink.SetRect(Rect{w - 40, 8, w - 8, 40});
            moving.SetRect(Rect{0, h / 2 - 10, 24, h / 2 + 10});
            mgr->AddLayer(&blink);
            mgr->AddLayer(&moving);
            GfxLayer::Invalidate(&blink, false, false);
            GfxLayer::Invalidate(&moving, false, false);
            mgr->ShowWaitCursor(true);
            if (!GetImageCache()->ImageExists(u"wait_cursor_strip"))
                std::fprintf(stderr, "grfxdemo: the skin has no wait cursor\n");
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            mgr->ShowWaitCursor(false);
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
                         "       grfxdemo scene <out.png>\n"
                         "       grfxdemo arrows <out.png>\n"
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
    if (argc == 3 && std::strcmp(argv[1], "scene") == 0) return RunScene(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "arrows") == 0) return RunArrows(argv[2]);
    return Usage();
}
