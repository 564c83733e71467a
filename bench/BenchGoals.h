// The benchmarks' goals: a measured figure printed beside the goal it should meet and whether it does.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace bench {

enum class Goal { kAtMost, kAtLeast };

inline bool GoalMet(double measured, Goal kind, double goal) {
    return kind == Goal::kAtMost ? measured <= goal : measured >= goal;
}

// Prints "goal: <what> = <measured><unit>, goal <= <goal><unit>: met" (or "short"), and answers whether
// it was met. A figure that could not be measured (0 or less for a time or a ratio) is said so and
// counts as short. With TROVELA_BENCH_GOALS naming a file, the line is also appended there, tab-separated
// (benchmark, what, measured, goal, verdict), for the table that scripts/bench.sh prints at its end; the
// machine is shared, so a goal missed is reported, never a failure of the run.
inline bool PrintGoal(const char* what, double measured, Goal kind, double goal, const char* unit = "") {
    const bool measuredAtAll = measured > 0 || kind == Goal::kAtLeast;
    const bool met = measuredAtAll && GoalMet(measured, kind, goal);
    const char* sign = kind == Goal::kAtMost ? "<=" : ">=";
    char figure[64];
    if (measuredAtAll)
        std::snprintf(figure, sizeof figure, "%.2f%s", measured, unit);
    else
        std::snprintf(figure, sizeof figure, "not measured");
    std::printf("goal: %s = %s, goal %s %g%s: %s\n", what, figure, sign, goal, unit, met ? "met" : "short");
    std::fflush(stdout);
    if (const char* path = std::getenv("TROVELA_BENCH_GOALS"); path != nullptr && *path != '\0') {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\t%s\t%s\t%s %g%s\t%s\n", program_invocation_short_name, what, figure, sign,
                         goal, unit, met ? "met" : "short");
            std::fclose(f);
        }
    }
    return met;
}

} // namespace bench
