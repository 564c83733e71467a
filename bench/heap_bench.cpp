// The program heap beside glibc malloc on the same small-block workload: mixed sizes of 8 to 2048
// bytes, allocated and freed in random order, on one thread and on four. Prints the time ratio of
// each pair at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"

namespace {

constexpr size_t kMinBytes = 8;
constexpr size_t kMaxBytes = 2048;
constexpr int kSlots = 2048;        // live blocks a thread keeps at most
constexpr int kOperations = 100000; // allocations and frees per thread per iteration

struct Operation {
    uint32_t slot;
    uint32_t size; // 0: free the slot's block
};

// One thread's workload. The warm-up fills a random half of the slots; each step of the script then
// frees the slot's block if it holds one, else allocates a block of a random size into it. The
// script ends by restoring the warm-up's set of filled slots, so every timed run meets the same
// steady state instead of an empty heap.
struct Workload {
    std::vector<Operation> warmUp;
    std::vector<Operation> script;
};

Workload MakeWorkload(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> slot(0, kSlots - 1);
    std::uniform_int_distribution<uint32_t> size(kMinBytes, kMaxBytes);
    Workload w;
    std::vector<bool> start(kSlots), used(kSlots);
    for (uint32_t s = 0; s < kSlots; ++s) {
        start[s] = used[s] = random() % 2 == 0;
        if (used[s]) w.warmUp.push_back({s, size(random)});
    }
    w.script.reserve(kOperations + kSlots);
    for (int i = 0; i < kOperations; ++i) {
        uint32_t s = slot(random);
        w.script.push_back({s, used[s] ? 0 : size(random)});
        used[s] = !used[s];
    }
    for (uint32_t s = 0; s < kSlots; ++s)
        if (used[s] != start[s]) w.script.push_back({s, used[s] ? 0 : size(random)});
    return w;
}

const Workload& WorkloadOf(int thread) {
    static const Workload workloads[] = {MakeWorkload(11), MakeWorkload(23), MakeWorkload(37),
                                         MakeWorkload(41)};
    return workloads[thread % 4];
}

struct ProgramHeap {
    static void* Alloc(size_t n) { return CHeap::AllocOrFallback(n, nullptr, false, false); }
    static void Free(void* p) { ProgramFree(p); }
};

struct Glibc {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

template <class Heap> void Play(const std::vector<Operation>& ops, std::vector<void*>& slots) {
    for (const Operation& op : ops) {
        void*& slot = slots[op.slot];
        if (op.size == 0) {
            Heap::Free(slot);
            slot = nullptr;
        } else {
            slot = Heap::Alloc(op.size);
            // Touch the block as a caller would.
            static_cast<char*>(slot)[0] = char(op.size);
        }
    }
}

template <class Heap> void RunWorkload(benchmark::State& state) {
    CHeap::SetPoolsInUse(true);
    const Workload& w = WorkloadOf(state.thread_index());
    std::vector<void*> slots(kSlots, nullptr);
    Play<Heap>(w.warmUp, slots);
    for (auto _ : state) {
        Play<Heap>(w.script, slots);
        benchmark::ClobberMemory();
    }
    for (void* p : slots)
        if (p) Heap::Free(p);
    state.SetItemsProcessed(state.iterations() * int64_t(w.script.size()));
}

void BM_CHeap(benchmark::State& state) {
    RunWorkload<ProgramHeap>(state);
}
void BM_Malloc(benchmark::State& state) {
    RunWorkload<Glibc>(state);
}

BENCHMARK(BM_CHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();

// Keeps each run's real time per iteration so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string name = run.benchmark_name();
            const bool ours = name.rfind("BM_CHeap", 0) == 0;
            const std::string threads = name.substr(name.find('/'));
            (ours ? m_ours : m_reference)[threads] = run.real_accumulated_time / double(run.iterations);
        }
    }

    void PrintRatios() const {
        for (const auto& [threads, ours] : m_ours) {
            auto it = m_reference.find(threads);
            if (it == m_reference.end() || it->second == 0) continue;
            std::printf("CHeap / glibc malloc %s: %.2f (%.1f us against %.1f us per %d operations)\n",
                        threads.c_str(), ours / it->second, ours * 1e6, it->second * 1e6, kOperations);
        }
    }

private:
    std::map<std::string, double> m_ours;
    std::map<std::string, double> m_reference;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
