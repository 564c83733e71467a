// A console reporter that keeps the time of every run, and prints for named pairs of benchmarks our
// time over the reference's after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class PairedRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Each pair: label, our benchmark's name, the reference's name.
    void PrintRatios(const char* reference,
                     const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) {
        for (const auto& [label, names] : pairs) {
            auto ours = Find(names.first), theirs = Find(names.second);
            if (ours == times.cend() || theirs == times.cend() || theirs->second <= 0) continue;
            std::printf("%s: ours / %s time ratio = %.2f\n", label.c_str(), reference,
                        ours->second / theirs->second);
        }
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
