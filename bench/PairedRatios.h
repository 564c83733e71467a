// A console reporter that keeps the time of every run, and prints for named pairs of benchmarks our
// time over the reference's after the table, each with its goal when its label states one.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchGoals.h"

namespace bench {

// A pair's label may state its goal as "(goal 1.5)", "(goal <= 1.10)", "(goal 0.2 or less)" or
// "(goal at least 3)": true with the goal when it does.
inline bool GoalInLabel(const std::string& label, Goal* kind, double* goal) {
    const size_t at = label.find("goal");
    if (at == std::string::npos) return false;
    const size_t number = label.find_first_of("0123456789", at);
    if (number == std::string::npos) return false;
    const std::string before = label.substr(at, number - at);
    *kind = before.find(">=") != std::string::npos || before.find("least") != std::string::npos ? Goal::kAtLeast
                                                                                                 : Goal::kAtMost;
    *goal = std::strtod(label.c_str() + number, nullptr);
    return true;
}

// The label without its "(goal ...)", for the goal's own line.
inline std::string LabelWithoutGoal(const std::string& label) {
    std::string plain = label.substr(0, label.find("(goal"));
    while (!plain.empty() && (plain.back() == ' ' || plain.back() == ',')) plain.pop_back();
    return plain;
}

// The ratio printed as the reporters always have, then its goal when the label states one.
inline void PrintRatioAndGoal(const std::string& label, const char* reference, double ratio) {
    std::printf("%s: ours / %s time ratio = %.2f\n", label.c_str(), reference, ratio);
    Goal kind;
    double goal = 0;
    if (GoalInLabel(label, &kind, &goal))
        PrintGoal((LabelWithoutGoal(label) + " / " + reference).c_str(), ratio, kind, goal, " x");
}

} // namespace bench

class PairedRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A run that failed its own checks (answers that differ from the reference's) gives no time, so
        // no ratio is printed for it.
        for (const Run& run : runs)
            if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Each pair: label, our benchmark's name, the reference's name.
    void PrintRatios(const char* reference,
                     const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) {
        for (const auto& [label, names] : pairs) {
            auto ours = Find(names.first), theirs = Find(names.second);
            if (ours == times.cend() || theirs == times.cend() || theirs->second <= 0) continue;
            bench::PrintRatioAndGoal(label, reference, ours->second / theirs->second);
        }
    }

    // Our time over the reference's, 0 when either did not run.
    double Ratio(const std::string& ours, const std::string& theirs) const {
        const double a = TimeOf(ours), b = TimeOf(theirs);
        return a > 0 && b > 0 ? a / b : 0;
    }

    // The ratio of a pair printed with its goal.
    bool PrintRatioGoal(const char* what, const std::string& ours, const std::string& theirs, bench::Goal kind,
                        double goal) const {
        return bench::PrintGoal(what, Ratio(ours, theirs), kind, goal, " x");
    }

    // A benchmark's time, 0 when it did not run. With repetitions the median stands for the benchmark.
    double TimeOf(const std::string& name) const {
        auto it = Find(name);
        return it != times.cend() ? it->second : 0;
    }

    std::map<std::string, double> times;

private:
    std::map<std::string, double>::const_iterator Find(const std::string& name) const {
        auto it = times.find(name + "_median");
        return it != times.end() ? it : times.find(name);
    }
};
