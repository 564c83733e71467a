// The bitmaps' rectangle fills on RGB565 beside pixman's on r5g6b5, per megapixel: the opaque fill
// (pixman_fill), the fill at a constant opacity (OVER with a translucent solid source) and the fill
// through an alpha mask (OVER of a solid colour through an a8 mask). Goals: the opaque fill within
// 1.2 times pixman's time, the blended fills within twice.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <pixman.h>
#include <random>
#include <vector>

#include "PairedRatios.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

// The side must stay even: two RGB565 pixels share one 32-bit word, so the pixman buffers hold
// kPixels / 2 words and a row takes kSide / 2 = 512 of them.
constexpr int32_t kSide = 1024;
constexpr int64_t kPixels = int64_t(kSide) * kSide;
constexpr uint32_t kColour = 0x00336699;
constexpr int32_t kOpacity = 128;

// Call this after the timing loop, when iterations() is final. kIsRate divides the megapixels by
// the elapsed time: 100 iterations give 104.86 megapixels before that division.
void CountPixels(benchmark::State& state) {
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The fixed seed gives both mask benchmarks the same levels, 0 to 31, in row order.
std::vector<uint8_t> MaskLevels() {
    std::mt19937 random(7);
    std::vector<uint8_t> levels(static_cast<size_t>(kPixels));
    for (uint8_t& v : levels)
        v = uint8_t(random() % 32);
    return levels;
}

void BM_OpaqueFill_Ours(benchmark::State& state) {
    testsupport::MemoryBitmap565 b(kSide, kSide);
    b.SetColor(kColour);
    for (auto _ : state) {
        b.FillRectXY(0, 0, kSide, kSide, 0, nullptr);
        // Makes the compiler assume the pixels are read, so it can't drop fills whose result is
        // otherwise unused.
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

void BM_OpaqueFill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kPixels) / 2);
    for (auto _ : state) {
        // The stride here counts 32-bit words, hence kSide / 2; pixman_image_create_bits counts
        // bytes, hence kSide * 2 below.
        pixman_fill(bits.data(), kSide / 2, 16, 0, 0, kSide, kSide, 0x3193);
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

void BM_BlendedFill_Ours(benchmark::State& state) {
    testsupport::MemoryBitmap565 b(kSide, kSide);
    b.SetColor(kColour);
    for (auto _ : state) {
        b.FillRectXY(0, 0, kSide, kSide, kSurfaceUseAlpha, &kOpacity);
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

void BM_BlendedFill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kPixels) / 2);
    // The image draws straight into bits without owning it, so the vector must outlive the image
    // and keep its size.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide, bits.data(), kSide * 2);
    // Half of the mask benchmark's solid colour: 0x3333 becomes 0x1999, 0x6666 becomes 0x3333 and
    // 0x9999 becomes 0x4CCC.
    const pixman_color_t colour{0x1999, 0x3333, 0x4CCC, 0x8000}; // premultiplied, half opaque
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        // The destination isn't reset between iterations, so OVER blends onto the result of the
        // previous one.
        pixman_image_composite(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    CountPixels(state);
}

void BM_MaskFill_Ours(benchmark::State& state) {
    testsupport::MemoryBitmap565 b(kSide, kSide);
    testsupport::MemoryBitmap565 mask(kSide, kSide);
    const std::vector<uint8_t> levels = MaskLevels();
    // Stores the raw level as the 16-bit pixel value, not as a colour, at the same position it has
    // in pixman's a8 mask.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            *mask.PixelAddress(x, y) = levels[size_t(y) * kSide + x];
    b.SetColor(kColour);
    for (auto _ : state) {
        b.MaskFillXY(0, 0, kSide, kSide, 0, nullptr, &mask, nullptr);
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

void BM_MaskFill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kPixels) / 2);
    std::vector<uint8_t> levels = MaskLevels();
    // Stretches 0..31 to the a8 range: 1 becomes 8, 16 becomes 131 and 31 becomes 255, so the top
    // level is fully opaque on both sides.
    for (uint8_t& v : levels)
        v = uint8_t(v * 255 / 31);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kSide, kSide, bits.data(), kSide * 2);
    pixman_image_t* mask =
        pixman_image_create_bits(PIXMAN_a8, kSide, kSide, reinterpret_cast<uint32_t*>(levels.data()), kSide);
    // Full alpha leaves the blend to the mask alone.
    const pixman_color_t colour{0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        pixman_image_composite(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    CountPixels(state);
}

// Benchmarks run in the order of registration, which puts the two sides of a pair next to each
// other.
BENCHMARK(BM_OpaqueFill_Ours);
BENCHMARK(BM_OpaqueFill_Pixman);
BENCHMARK(BM_BlendedFill_Ours);
BENCHMARK(BM_BlendedFill_Pixman);
BENCHMARK(BM_MaskFill_Ours);
BENCHMARK(BM_MaskFill_Pixman);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The strings must equal the registered function names, and the runs must have gone through
    // this reporter first.
    reporter.PrintRatios(
        "pixman",
        {{"RGB565 opaque fill (goal 1.2)", {"BM_OpaqueFill_Ours", "BM_OpaqueFill_Pixman"}},
         {"RGB565 constant-opacity fill (goal 2)", {"BM_BlendedFill_Ours", "BM_BlendedFill_Pixman"}},
         {"RGB565 mask fill (goal 2)", {"BM_MaskFill_Ours", "BM_MaskFill_Pixman"}}});
    return 0;
}
