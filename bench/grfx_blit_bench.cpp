// The display library's copy blit per megapixel of RGB565 (plain, keyed, opacity 128 and 100) beside
// pixman's plain block transfer and SDL2's software blitter with a colour key and a surface alpha; and
// the same copies and fills made through the engine's surface interface beside the direct calls. The
// plain copy's goal is timed by turns with pixman's (below).
#include <SDL.h>
#include <pixman.h>

#include "ByTurns.h"
#include "GrfxBench.h"
#include "grfxengine/DisplaySurface.h"

namespace {

using grfxbench::kPixels;
using grfxbench::kSide;

// Magenta in RGB565: red 31 << 11, green 0, blue 31, which is 0xF81F. DlPair gives SetKeyColor the
// same colour as 0x00FF00FF, so the two must change together or the keyed copies look for a colour
// that was never planted.
constexpr uint16_t kKey = 0xF81F;
// The copy leaves a border so that no whole-surface shortcut is taken; every path walks rows.
constexpr int32_t kInset = 1;
constexpr int32_t kSpan = kSide - 2 * kInset;
// The cast comes before the multiplication, so the product is formed in 64 bits.
constexpr int64_t kSpanPixels = int64_t(kSpan) * kSpan;

// The benchmark argument is cast straight to this type and also indexes kOpacities, so the order
// is fixed. BM_Sdl2Blit relies on it too: `mode >= kHalf` has to pick out the two blended modes.
enum Mode { kPlain, kKeyed, kHalf, kWeighted };
constexpr uint32_t kOpacities[] = {255, 255, 128, 100};

struct DlPair {
    DlSurface source{&grfxbench::Context()};
    DlSurface destination{&grfxbench::Context()};
    DlPair() {
        source.Create(0, kSide, kSide);
        destination.Create(kDlClear, kSide, kSide);
        // The key stays on the source for good; BM_DlCopyRect turns keying on or off through its
        // option bits, so one pair serves all four modes.
        source.SetKeyColor(0x00FF00FF);
        grfxbench::FillSurface(source, 1, kKey);
        grfxbench::FillSurface(destination, 2, 0);
    }
};

void BM_DlCopyRect(benchmark::State& state) {
    // Static, because the library calls this function again for each argument and while it settles
    // the iteration count; the surfaces are built and filled once.
    static DlPair pair;
    const Mode mode = Mode(state.range(0));
    // kHalf and kWeighted get the same option bit and differ only in record.opacity, 128 against
    // 100.
    const uint32_t options = mode == kPlain ? 0 : mode == kKeyed ? kDlBlitKeyColour : kDlBlitOpacity;
    DlBlitOptions record;
    record.opacity = kOpacities[mode];
    // Rect holds right and bottom edges, not a size: 1 + kSpan is kSide - 1, which leaves one
    // pixel free on every side. The SDL_Rect in BM_Sdl2Blit takes width and height instead.
    const Rect from{kInset, kInset, kInset + kSpan, kInset + kSpan};
    for (auto _ : state) {
        int32_t result = pair.destination.CopyRect(kInset, kInset, &pair.source, &from, options, &record);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    // Counts the pixels inside the border, not the whole surface, so that the rate matches what
    // was copied.
    grfxbench::CountPixels(state, kSpanPixels);
}

struct SdlPair {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 16, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 16, SDL_PIXELFORMAT_RGB565);
    SdlPair() {
        for (int32_t y = 0; y < kSide; ++y) {
            // The pitch is in bytes and may include padding, so the row address is worked out on a
            // byte pointer before the cast to pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(source->pixels) + y * source->pitch);
            grfxbench::FillPattern(row, kSide, 1 + uint32_t(y));
            // Plants the key wherever the low three bits are zero, which holds for one in eight of
            // the 16-bit values: 0x1238 becomes the key, 0x1239 stays.
            for (int32_t x = 0; x < kSide; ++x)
                if ((row[x] & 7) == 0) row[x] = kKey;
            grfxbench::FillPattern(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(destination->pixels) +
                                                               y * destination->pitch),
                                   kSide, 2 + uint32_t(y));
        }
    }
};

void BM_Sdl2Blit(benchmark::State& state) {
    static SdlPair pair;
    const Mode mode = Mode(state.range(0));
    // The pair outlives each run, so key, blend mode and alpha are all set again here. Otherwise
    // the key of argument 1 would still apply to the blended copies of arguments 2 and 3.
    SDL_SetColorKey(pair.source, mode == kKeyed ? SDL_TRUE : SDL_FALSE, kKey);
    SDL_SetSurfaceBlendMode(pair.source, mode >= kHalf ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(pair.source, Uint8(kOpacities[mode]));
    SDL_Rect from{kInset, kInset, kSpan, kSpan};
    for (auto _ : state) {
        // Rebuilt for each blit, because SDL_BlitSurface writes the clipped rectangle back into
        // its destination argument.
        SDL_Rect to{kInset, kInset, kSpan, kSpan};
        int result = SDL_BlitSurface(pair.source, &from, pair.destination, &to);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

void BM_PixmanBlt(benchmark::State& state) {
    // pixman_blt takes its buffers as 32-bit words, and two RGB565 pixels fit in one, hence half
    // of kPixels.
    static std::vector<uint32_t> source(size_t(kPixels) / 2), destination(size_t(kPixels) / 2);
    grfxbench::FillPattern(reinterpret_cast<uint16_t*>(source.data()), size_t(kPixels), 1);
    const int stride = kSide * 2 / 4; // in 32-bit words
    for (auto _ : state) {
        // After the strides come the bits per pixel of both buffers, then the source corner, the
        // destination corner and the size.
        pixman_bool_t done = pixman_blt(source.data(), destination.data(), stride, stride, 16, 16, kInset, kInset,
                                        kInset, kInset, kSpan, kSpan);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

// The keyed copies with an opacity that Surface::Blt asks for with its flag bit 0.
void BM_DlKeyedCopy(benchmark::State& state) {
    static DlPair pair;
    DlBlitOptions record;
    record.opacity = kOpacities[state.range(0)];
    const Rect from{kInset, kInset, kInset + kSpan, kInset + kSpan};
    for (auto _ : state) {
        // The opacity bit is set even when the opacity is 255, so the work matches a Blt call that
        // carries kSurfaceUseAlpha.
        int32_t result = pair.destination.CopyRect(kInset, kInset, &pair.source, &from,
                                                   kDlBlitKeyColour | kDlBlitOpacity, &record);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

struct SurfacePair {
    DisplaySurface565 source{&grfxbench::Context()};
    DisplaySurface565 destination{&grfxbench::Context()};
    SurfacePair() {
        source.Create(0, kSide, kSide);
        destination.Create(0, kSide, kSide);
        // Same fill arguments as in DlPair, so a surface call and the direct call it is compared
        // with start from the same fill.
        grfxbench::FillSurface(*source.ActiveDlSurface(), 1, kKey);
        grfxbench::FillSurface(*destination.ActiveDlSurface(), 2, 0);
    }
};

// Argument 0: a plain copy (flags 0); 1 to 3: flag bit 0 with opacity 255, 128, 100.
void BM_SurfaceBlt(benchmark::State& state) {
    static SurfacePair pair;
    const Mode mode = Mode(state.range(0));
    const uint32_t flags = mode == kPlain ? 0 : kSurfaceUseAlpha;
    const int32_t alpha = int32_t(kOpacities[mode]);
    const Rect from{kInset, kInset, kInset + kSpan, kInset + kSpan};
    const Point to{kInset, kInset};
    for (auto _ : state) {
        int result = pair.destination.Blt(&to, &pair.source, &from, flags, &alpha);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

// Argument: opacity (255 opaque, 128 half).
void BM_DlFillRect(benchmark::State& state) {
    static DlPair pair;
    const uint32_t opacity = uint32_t(state.range(0));
    const Rect area{kInset, kInset, kInset + kSpan, kInset + kSpan};
    for (auto _ : state) {
        // At 255 the opacity bit is left out and the fill runs as a plain one; 128 sets it.
        int32_t result = pair.destination.FillRect(&area, 0x00408020, opacity == 255 ? 0 : kDlDrawOpacity, &opacity);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

void BM_SurfaceFillRectColor(benchmark::State& state) {
    static SurfacePair pair;
    const int32_t alpha = int32_t(state.range(0));
    const Rect area{kInset, kInset, kInset + kSpan, kInset + kSpan};
    for (auto _ : state) {
        // Same area, colour and rule for 255 as BM_DlFillRect, so the ratio of the two shows what
        // the surface interface adds.
        int result = pair.destination.FillRectColor(&area, 0x00408020, alpha == 255 ? 0 : kSurfaceUseAlpha, &alpha);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kSpanPixels);
}

// Argument: 0 plain, 1 keyed, 2 opacity 128, 3 opacity 100.
BENCHMARK(BM_DlCopyRect)->DenseRange(0, 3);
// Starts at 1 because entries 0 and 1 of kOpacities are both 255; argument 0 would repeat argument
// 1.
BENCHMARK(BM_DlKeyedCopy)->DenseRange(1, 3);
BENCHMARK(BM_SurfaceBlt)->DenseRange(0, 3);
// The arguments become part of the benchmark names, such as BM_DlFillRect/128, which main looks up
// by string.
BENCHMARK(BM_DlFillRect)->Arg(255)->Arg(128);
BENCHMARK(BM_SurfaceFillRectColor)->Arg(255)->Arg(128);
BENCHMARK(BM_Sdl2Blit)->DenseRange(0, 3);
BENCHMARK(BM_PixmanBlt);


// The plain copy against pixman_blt by turns. Both are memory moves bound by the shared caches, which
// other programs on the machine contend for from moment to moment: timed one after the other, the
// copy and a reference making the same memcpy calls (SDL's) came out up to 1.18 apart. By turns, the
// best time of each meets the same moments.
constexpr size_t kCopyTurns = 200;
// Both contestants make the same number of copies in a turn, so the count cancels out of the
// ratio.
constexpr int kCopiesPerTurn = 8;

double PlainCopyByTurns() {
    DlPair pair;
    std::vector<uint32_t> source(size_t(kPixels) / 2), destination(size_t(kPixels) / 2);
    grfxbench::FillPattern(reinterpret_cast<uint16_t*>(source.data()), size_t(kPixels), 1);
    const int stride = kSide * 2 / 4; // in 32-bit words
    const Rect from{kInset, kInset, kInset + kSpan, kInset + kSpan};
    double best[2] = {bench::kNoTime, bench::kNoTime};
    for (size_t turn = 0; turn < kCopyTurns; ++turn)
        bench::TakeTurn(2, turn, best, [&](size_t contestant) {
            for (int k = 0; k < kCopiesPerTurn; ++k) {
                // Contestant 0 is CopyRect and 1 is pixman_blt; the final division of best[0] by
                // best[1] depends on this numbering.
                if (contestant == 0)
                    benchmark::DoNotOptimize(
                        pair.destination.CopyRect(kInset, kInset, &pair.source, &from, 0, nullptr));
                else
                    benchmark::DoNotOptimize(pixman_blt(source.data(), destination.data(), stride, stride, 16, 16,
                                                        kInset, kInset, kInset, kInset, kSpan, kSpan));
                benchmark::ClobberMemory();
            }
        });
    // Below 1 means CopyRect was faster: best times of 2.2 and 2.0 give 1.10, just at the limit
    // main sets. A missing time for pixman gives 0 instead of a division by zero.
    return best[1] > 0 ? best[0] / best[1] : 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    grfxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("plain copy", "BM_DlCopyRect/0", "BM_PixmanBlt");
    // Timed apart from the registered benchmarks, after they have finished; the goal for the plain
    // copy is judged on this figure, not on the ratio printed above it.
    const double byTurns = PlainCopyByTurns();
    std::printf("plain copy by turns: CopyRect / pixman_blt best-time ratio = %.2f\n", byTurns);
    bench::PrintGoal("plain copy by turns / pixman_blt", byTurns, bench::Goal::kAtMost, 1.10, " x");
    reporter.PrintRatio("plain copy", "BM_DlCopyRect/0", "BM_Sdl2Blit/0");
    reporter.PrintRatio("keyed copy (goal <= 1.00)", "BM_DlCopyRect/1", "BM_Sdl2Blit/1");
    reporter.PrintRatio("opacity 128 (goal <= 1.00)", "BM_DlCopyRect/2", "BM_Sdl2Blit/2");
    reporter.PrintRatio("opacity 100 (goal <= 1.00)", "BM_DlCopyRect/3", "BM_Sdl2Blit/3");
    reporter.PrintRatio("Surface::Blt plain (goal <= 1.05)", "BM_SurfaceBlt/0", "BM_DlCopyRect/0");
    // The keyed surface copies are set against BM_DlKeyedCopy rather than BM_DlCopyRect/1, which
    // passes no opacity bit.
    reporter.PrintRatio("Surface::Blt keyed (goal <= 1.05)", "BM_SurfaceBlt/1", "BM_DlKeyedCopy/1");
    reporter.PrintRatio("Surface::Blt keyed, 128 (goal <= 1.05)", "BM_SurfaceBlt/2", "BM_DlKeyedCopy/2");
    reporter.PrintRatio("Surface::Blt keyed, 100 (goal <= 1.05)", "BM_SurfaceBlt/3", "BM_DlKeyedCopy/3");
    reporter.PrintRatio("Surface::FillRectColor (goal <= 1.05)", "BM_SurfaceFillRectColor/255", "BM_DlFillRect/255");
    reporter.PrintRatio("Surface::FillRectColor, 128 (goal <= 1.05)", "BM_SurfaceFillRectColor/128",
                        "BM_DlFillRect/128");
    return 0;
}
