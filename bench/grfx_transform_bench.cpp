// The display library's scaled blits per megapixel of RGB565 output: a nearest-neighbour stretch, a
// rotation by 30 degrees and a masked copy, beside pixman (a composite with a transform and the
// nearest filter; OVER through an a8 mask) and SDL2's scaled blit.
#include <SDL.h>
#include <pixman.h>

#include <cmath>
#include <numbers>

#include "GrfxBench.h"

namespace {

using grfxbench::kPixels;
using grfxbench::kSide;

// Sources are half the output's side: the stretch doubles them.
constexpr int32_t kSourceSide = kSide / 2;
// Hundredths of a degree, so 3000 is 30 degrees. kAngleRadians gives pixman the same angle and
// must change with it.
constexpr int32_t kAngleHundredths = 3000;
constexpr double kAngleRadians = 30.0 * std::numbers::pi / 180.0;

// The surfaces share one context, and the three Dl benchmarks write to the same destination, so
// each starts from the pixels the previous one left.
struct DlSet {
    DlSurface source{&grfxbench::Context()};
    DlSurface large{&grfxbench::Context()};
    DlSurface mask{&grfxbench::Context()};
    DlSurface destination{&grfxbench::Context()};
    // The numbers 1, 3 and 4 are repeated in PixmanSet for the matching source, large and mask
    // images; keep the two sets in step.
    DlSet() {
        source.Create(0, kSourceSide, kSourceSide);
        large.Create(0, kSide, kSide);
        mask.Create(0, kSide, kSide);
        destination.Create(kDlClear, kSide, kSide);
        grfxbench::FillSurface(source, 1, 0);
        grfxbench::FillSurface(large, 3, 0);
        grfxbench::FillSurface(mask, 4, 0xFFFF);
    }
};

// Built on the first call and then shared. Benchmarks call it before their loop, so creating and
// filling the surfaces isn't timed.
DlSet& Dl() {
    static DlSet set;
    return set;
}

void BM_DlStretch(benchmark::State& state) {
    DlSet& s = Dl();
    for (auto _ : state) {
        int32_t result = s.destination.TransformBlit(nullptr, &s.source, nullptr, 0, nullptr);
        // Counts the result as used, so the call can't be optimised away.
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

void BM_DlRotate(benchmark::State& state) {
    DlSet& s = Dl();
    // The angle travels in the record and the kDlRotate flag goes with it in the call. One record
    // serves all iterations.
    DlBlitOptions record;
    record.angle = kAngleHundredths;
    for (auto _ : state) {
        int32_t result = s.destination.TransformBlit(nullptr, &s.large, nullptr, kDlRotate, &record);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

void BM_DlMaskedCopy(benchmark::State& state) {
    DlSet& s = Dl();
    for (auto _ : state) {
        // Takes large at its own size: source, mask and destination are all kSide square, so
        // nothing is scaled.
        int32_t result = s.destination.MaskedCopy(0, 0, &s.large, nullptr, &s.mask, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

// The vectors own the pixels and the images merely point into them, so a vector must not be
// resized or replaced once its image exists. The vectors are ready before the constructor's body
// runs.
struct PixmanSet {
    std::vector<uint16_t> sourceBits = std::vector<uint16_t>(size_t(kSourceSide) * kSourceSide);
    std::vector<uint16_t> largeBits = std::vector<uint16_t>(size_t(kPixels));
    std::vector<uint8_t> maskBits = std::vector<uint8_t>(size_t(kPixels));
    std::vector<uint16_t> destinationBits = std::vector<uint16_t>(size_t(kPixels));
    pixman_image_t* source;
    pixman_image_t* large;
    pixman_image_t* mask;
    pixman_image_t* destination;
    PixmanSet() {
        grfxbench::FillPattern(sourceBits.data(), sourceBits.size(), 1);
        grfxbench::FillPattern(largeBits.data(), largeBits.size(), 3);
        // Fills the byte mask as 16-bit units, so the count is halved: 524,288 units cover its
        // 1,048,576 bytes.
        grfxbench::FillPattern(reinterpret_cast<uint16_t*>(maskBits.data()), maskBits.size() / 2, 4);
        source = pixman_image_create_bits(PIXMAN_r5g6b5, kSourceSide, kSourceSide,
                                          reinterpret_cast<uint32_t*>(sourceBits.data()), kSourceSide * 2);
        large = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide, reinterpret_cast<uint32_t*>(largeBits.data()),
                                         kSide * 2);
        mask = pixman_image_create_bits(PIXMAN_a8, kSide, kSide, reinterpret_cast<uint32_t*>(maskBits.data()), kSide);
        destination = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide,
                                               reinterpret_cast<uint32_t*>(destinationBits.data()), kSide * 2);
        pixman_transform_t scale;
        // A pixman transform maps destination to source, so doubling the size takes a factor of
        // 0.5: destination column 1023 reads source column 511.
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
        // Pixman copies the matrix into the image, so a local variable is enough.
        pixman_image_set_transform(source, &scale);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
        // About the centre: move it to the origin, turn, move back.
        pixman_transform_t turn;
        pixman_transform_init_translate(&turn, pixman_int_to_fixed(kSide / 2), pixman_int_to_fixed(kSide / 2));
        pixman_transform_rotate(&turn, nullptr, pixman_double_to_fixed(std::cos(kAngleRadians)),
                                pixman_double_to_fixed(std::sin(kAngleRadians)));
        pixman_transform_translate(&turn, nullptr, pixman_int_to_fixed(-kSide / 2), pixman_int_to_fixed(-kSide / 2));
        // The transform stays with the image until it is replaced. BM_PixmanMaskedOver shares this
        // image and has to clear it.
        pixman_image_set_transform(large, &turn);
        pixman_image_set_filter(large, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
};

// One set for the pixman benchmarks, made on first use. Changes to an image's transform or filter
// therefore carry over from one benchmark to the next.
PixmanSet& Pixman() {
    static PixmanSet set;
    return set;
}

void BM_PixmanStretch(benchmark::State& state) {
    PixmanSet& p = Pixman();
    for (auto _ : state) {
        // SRC overwrites the destination without blending. The size given is the output's; the
        // transform brings it back to the half-size source.
        pixman_image_composite(PIXMAN_OP_SRC, p.source, nullptr, p.destination, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

void BM_PixmanRotate(benchmark::State& state) {
    PixmanSet& p = Pixman();
    for (auto _ : state) {
        pixman_image_composite(PIXMAN_OP_SRC, p.large, nullptr, p.destination, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

void BM_PixmanMaskedOver(benchmark::State& state) {
    PixmanSet& p = Pixman();
    // Removes the turn so that pixels are taken one to one. It isn't put back, so BM_PixmanRotate
    // has to run before this benchmark.
    pixman_image_set_transform(p.large, nullptr);
    for (auto _ : state) {
        // An r5g6b5 source has no alpha and counts as opaque, so the mask alone sets the weights:
        // 255 takes the source, 0 keeps the destination.
        pixman_image_composite(PIXMAN_OP_OVER, p.large, p.mask, p.destination, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

void BM_Sdl2BlitScaled(benchmark::State& state) {
    // Static, because the library may call a benchmark function several times while it settles the
    // iteration count; later calls reuse the surfaces.
    static SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, kSourceSide, kSourceSide, 16, SDL_PIXELFORMAT_RGB565);
    static SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 16, SDL_PIXELFORMAT_RGB565);
    // Goes row by row because pitch is in bytes and may be larger than the pixels of a row need.
    for (int32_t y = 0; y < kSourceSide; ++y)
        grfxbench::FillPattern(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(source->pixels) + y * source->pitch),
                               kSourceSide, 1 + uint32_t(y));
    // Asks for a plain copy, to match pixman's SRC.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        // Made anew each time because SDL_BlitScaled writes the clipped rectangle back into it.
        SDL_Rect to{0, 0, kSide, kSide};
        int result = SDL_BlitScaled(source, nullptr, destination, &to);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    grfxbench::CountPixels(state, kPixels);
}

// The order matters beyond grouping rivals: BM_PixmanRotate must stay ahead of
// BM_PixmanMaskedOver, which clears the transform they share.
BENCHMARK(BM_DlStretch);
BENCHMARK(BM_PixmanStretch);
BENCHMARK(BM_Sdl2BlitScaled);
BENCHMARK(BM_DlRotate);
BENCHMARK(BM_PixmanRotate);
BENCHMARK(BM_DlMaskedCopy);
BENCHMARK(BM_PixmanMaskedOver);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    grfxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // BM_DlStretch runs once and is set against two rivals, each with its own goal. The names must
    // match the registered functions.
    reporter.PrintRatio("stretch (goal <= 1.50)", "BM_DlStretch", "BM_PixmanStretch");
    reporter.PrintRatio("stretch (goal <= 1.00)", "BM_DlStretch", "BM_Sdl2BlitScaled");
    reporter.PrintRatio("rotation 30 degrees (goal <= 1.50)", "BM_DlRotate", "BM_PixmanRotate");
    reporter.PrintRatio("masked copy (goal <= 1.50)", "BM_DlMaskedCopy", "BM_PixmanMaskedOver");
    return 0;
}
