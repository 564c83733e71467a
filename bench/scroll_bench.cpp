// One frame of a scroll: a 480 x 800 scrolling dialog over 150 rows of 24 (content 480 x 3600), its
// content rendered once into its layer; a frame is the layer's step (OnTimer, 2 pixels) and its
// composite onto the screen surface (Draw), as the drawing thread runs them under the layer lock. Beside
// it pixman (libpixman-1-dev) compositing the same window of the same image onto the same surface, and
// repainting the visible rows each frame instead. Each row is a label with its text in the skin's font
// (the skin folder's "trovela.cia", linked to the system's DejaVu Sans as the program's skin has it).
// The display is the engine's, headless. Prints
// "scroll frame ratio = x" (ours over pixman) and the allocations a frame makes (operator new).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "PairedRatios.h"
#include "UICfgBenchRig.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/display/Panel.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorScrollableWidget.h"

namespace {

std::atomic<int64_t> g_news{0};

} // namespace

// Every form that may hand a block to the deletes below is replaced with them, nothrow and array
// forms too: a sanitizer build serves a form left out from its own allocator, and its block then met
// our free (thread handles are made with new (std::nothrow)). Each is counted as an allocation.
void* operator new(size_t size) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_news.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size) {
    return ::operator new(size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

namespace win = platform::window;

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 800;
constexpr int32_t kRows = 150;
constexpr int32_t kRowHeight = 24;
constexpr int32_t kTravel = kRows * kRowHeight - kHeight;
constexpr double kFrameGoal = 1.3;

// Two pixels a step, all the way: every frame does the same work.
int32_t StepTwo(int32_t remaining) {
    return remaining > 0 ? 2 : -2;
}

std::string Document() {
    std::string text = "\"rect\"=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                       "\"\n\"allowscroll\"=1\n";
    for (int32_t r = 0; r < kRows; ++r)
        text += "[r" + std::to_string(r) + "]\n\"widget\"=\"label\"\n\"pendraw\"=1\n\"text\"=\"Row " +
                std::to_string(r) + ": Avenue de la Costa, 98000 Monaco\"\n\"rect\"=\"0 " +
                std::to_string(r * kRowHeight) + " " + std::to_string(kWidth) + " " + std::to_string(kRowHeight) +
                "\"\n";
    return text;
}

// A pixman image over a surface's pixels (16-bit, rows in either direction).
pixman_image_t* PixmanOver(Surface* s) {
    uint16_t* first = s->PixelAddress(0, 0);
    const int stride = int((s->PixelAddress(0, 1) - first) * int(sizeof(uint16_t)));
    uint16_t* top = stride < 0 ? s->PixelAddress(0, s->GetHeight() - 1) : first;
    return pixman_image_create_bits(PIXMAN_r5g6b5, s->GetWidth(), s->GetHeight(), reinterpret_cast<uint32_t*>(top),
                                    stride < 0 ? -stride : stride);
}

struct Rig : bench::UICfgRig {
    Rig() : UICfgRig("scroll-bench") {
        setenv(win::kHeadlessVariable, "1", 0);
        // The skin's font, found by the engine's font set when it starts.
        std::filesystem::create_directories(dir / "skin");
        if (symlink(TROVELA_FONT_FILE, (dir / "skin" / "trovela.cia").c_str()) != 0) {
            std::fprintf(stderr, "scroll_bench: the skin's font could not be linked from %s\n", TROVELA_FONT_FILE);
            std::exit(1);
        }
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        platform::display::PanelConfig panel;
        panel.width = kWidth;
        panel.height = kHeight;
        platform::display::SetPanel(panel);
        GrfxEngineModule::Instance().AddRef();
        window = win::CreateWindowObject(win::WindowRect{0, 0, kWidth, kHeight});
        win::ShowWindowObject(window, true);
        surfaces = GetSurfaceMgr();
        if (surfaces == nullptr || surfaces->OpenDisplay(window, nullptr, 0) != 0) {
            std::fprintf(stderr, "scroll_bench: the display does not open\n");
            std::exit(1);
        }
        root = HeapNew<GuiRoot>(surfaces);
        root->Initialize();
        const std::string text = Document(), bars = "[listbox]\n\"bar_width\"=6\n\"bar_indent\"=1\n";
        CWideString name, barsName;
        name.Assign(u"list");
        barsName.Assign(u"styles_scrollbars");
        manager->ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
        manager->ParseDocument(barsName, reinterpret_cast<const uint8_t*>(bars.data()), bars.size(), false);
        dialog = HeapNew<QorScrollableWidget>(WidgetKind::kDialog, name);
        dialog->SetParent(root, true);
        dialog->SetName(name);
        dialog->LoadRect();
        dialog->Initialize();
        root->ShowDialog(name, true);
        root->UpdateScreen();
        Restart();
    }
    ~Rig() {
        surfaces->Resume();
        HeapDelete(root);
        surfaces->CloseDisplay();
        win::DestroyWindowObject(window);
        GrfxEngineModule::Instance().Release();
    }
    // A scroll over the whole content, down or back up; the drawing thread held until the next restart.
    void Restart() {
        down = !down;
        surfaces->Resume();
        dialog->ScrollBy(0, down ? kTravel : -kTravel, StepTwo);
        root->UpdateScreen();
        surfaces->Pause();
    }
    // One frame as the drawing thread makes it; false once the scroll ended.
    bool Frame() {
        dialog->Lock();
        dialog->OnTimer();
        dialog->Draw(surfaces->ScreenSurface());
        const bool going = !dialog->IsFinished();
        dialog->Unlock();
        return going;
    }

    win::HWND window;
    CQorSurfaceMgr* surfaces = nullptr;
    GuiRoot* root = nullptr;
    QorScrollableWidget* dialog = nullptr;
    bool down = false;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_ScrollFrameLayer(benchmark::State& state) {
    Rig& rig = TheRig();
    int64_t frames = 0, news = 0;
    for (auto _ : state) {
        const int64_t before = g_news.load(std::memory_order_relaxed);
        const bool going = rig.Frame();
        news += g_news.load(std::memory_order_relaxed) - before;
        ++frames;
        if (!going) {
            state.PauseTiming();
            rig.Restart();
            state.ResumeTiming();
        }
    }
    state.counters["allocations/frame"] = double(news) / double(frames ? frames : 1);
}

void BM_ScrollFramePixman(benchmark::State& state) {
    Rig& rig = TheRig();
    pixman_image_t* source = PixmanOver(rig.dialog->GetImageSurface());
    pixman_image_t* screen = PixmanOver(rig.surfaces->ScreenSurface());
    int32_t y = 0, dy = 2;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, screen, 0, y, 0, 0, 0, 0, kWidth, kHeight);
        y += dy;
        if (y <= 0 || y >= kTravel) dy = -dy;
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(screen);
}

void BM_ScrollFrameRepaint(benchmark::State& state) {
    Rig& rig = TheRig();
    GuiDrawContext* context = rig.root->DrawContext();
    Surface* screen = rig.surfaces->ScreenSurface();
    // The rows in view where the dialog stands (each row's rectangle is in the shown area's frame).
    const ShortRect view{0, 0, int16_t(kWidth), int16_t(kHeight)};
    int64_t painted = 0;
    for (auto _ : state) {
        context->PushTarget(screen);
        context->PushState(screen);
        for (uint32_t r = 0; r < rig.dialog->GetChildCount(); ++r) {
            QorWidget* row = rig.dialog->Child(r);
            const ShortRect at = row->GetRect();
            if (at.bottom <= view.top || at.top >= view.bottom || row->Kind() == WidgetKind::kScrollbar) continue;
            row->Paint(context, view);
            ++painted;
        }
        context->PopState();
        context->PopTarget();
        benchmark::ClobberMemory();
    }
    state.counters["rows/frame"] = double(painted) / double(state.iterations() ? state.iterations() : 1);
    screen->SetClipRect(nullptr);
}

BENCHMARK(BM_ScrollFrameLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFramePixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrameRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.TimeOf("BM_ScrollFrameLayer"), pixman = reporter.TimeOf("BM_ScrollFramePixman"),
                 repaint = reporter.TimeOf("BM_ScrollFrameRepaint");
    if (ours > 0 && pixman > 0)
        std::printf("scroll frame ratio = %.2f (layer frame / pixman composite, 480 x 800 of 480 x 3600)\n",
                    ours / pixman);
    bench::PrintGoal("scroll frame / pixman composite", ours > 0 && pixman > 0 ? ours / pixman : 0,
                     bench::Goal::kAtMost, kFrameGoal, " x");
    if (ours > 0 && repaint > 0) std::printf("repaint / layer frame = %.2f\n", repaint / ours);
    return 0;
}
