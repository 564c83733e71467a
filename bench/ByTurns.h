// Contestants timed by turns: every one of them runs once a turn, who goes first moving from turn to
// turn, and each one's best time is kept. Run one after another, two benchmarks meet a shared machine
// at different moments; by turns they meet the same ones.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace bench {

constexpr double kNoTime = 1e30; // a best time not taken yet

// One turn: run(c) for each contestant c of count, starting with first % count, its seconds kept in
// best[c] when fewer than those there.
template <class Run> void TakeTurn(size_t count, size_t first, double* best, Run&& run) {
    using Clock = std::chrono::steady_clock;
    for (size_t k = 0; k < count; ++k) {
        const size_t c = (first + k) % count;
        const auto start = Clock::now();
        run(c);
        best[c] = std::min(best[c], std::chrono::duration<double>(Clock::now() - start).count());
    }
}

} // namespace bench
