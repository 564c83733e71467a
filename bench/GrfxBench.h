// Shared by the display library's benchmarks: an open RGB565 display state set by hand, pictures to
// copy, and a reporter that prints our time beside each reference's after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "PairedRatios.h"
#include "grfxengine/displaylib/DlSurface.h"

namespace grfxbench {

// One megapixel, the unit the goals are stated in.
constexpr int32_t kSide = 1024;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

// A row-major RGB565 panel, open, in its native orientation.
inline DlContext& Context() {
    static DlContext* context = [] {
        auto* c = new DlContext;
        DlDevice& d = *c->Device();
        d.properties = {800, 480, 2, 1600, 16, kDlFormatRgb565 | kDlFormatDirect};
        d.open = 1;
        return c;
    }();
    return *context;
}

inline void FillPattern(uint16_t* pixels, size_t count, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pixels[i] = uint16_t(x);
    }
}

// Pixels of a surface filled with a pattern in which about one pixel in eight is the key colour.
inline void FillSurface(DlSurface& surface, uint32_t seed, uint16_t key) {
    DlLockInfo info;
    if (surface.Lock(&info) != DL_OK) return;
    std::vector<uint16_t> row(size_t(info.width));
    for (int32_t y = 0; y < info.height; ++y) {
        FillPattern(row.data(), row.size(), seed + uint32_t(y));
        for (int32_t x = 0; x < info.width; ++x) {
            uint16_t p = (row[size_t(x)] & 7) == 0 ? key : row[size_t(x)];
            info.bits[(x * info.xPitch + y * info.yPitch) / 2] = p;
        }
    }
    surface.Unlock();
}

inline void CountPixels(benchmark::State& state, int64_t pixels) {
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

class RatioReporter : public PairedRatioReporter {
public:
    // "ours / reference" for a pair of benchmark names, when both ran.
    void PrintRatio(const char* what, const std::string& ours, const std::string& reference) const {
        const double a = TimeOf(ours), b = TimeOf(reference);
        if (a <= 0 || b <= 0) return;
        std::printf("%s: %s / %s time ratio = %.2f\n", what, ours.c_str(), reference.c_str(), a / b);
        bench::Goal kind;
        double goal = 0;
        if (bench::GoalInLabel(what, &kind, &goal))
            bench::PrintGoal((bench::LabelWithoutGoal(what) + " / " + reference).c_str(), a / b, kind, goal, " x");
    }
};

} // namespace grfxbench
