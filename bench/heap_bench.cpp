// The program heap beside glibc malloc, mimalloc and jemalloc on the same small-block workload: mixed
// sizes of 8 to 2048 bytes, allocated and freed in random order, on one thread and on four. Prints at the
// end, per allocator, the time of one thread's script alone and the aggregate throughput of four threads
// running theirs at once (operations of all four per second, and that over one thread's), the time
// ratios, and the peak resident memory each allocator's runs reached. Then the allocators again by
// turns, one script of each in rotating order, best of many: the ratios the goals are read from.
//
// The process keeps glibc malloc: mimalloc and jemalloc are loaded privately (dlopen, RTLD_LOCAL) and
// called by their own entry points, so that neither replaces malloc for the rest of the run. jemalloc
// needs more static TLS than the loader leaves for late loads; the benchmark starts itself again with
// the loader told to leave more.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ByTurns.h"
#include "PairedRatios.h"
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
    static constexpr const char* kName = "CHeap";
    static void* Alloc(size_t n) { return CHeap::AllocOrFallback(n, nullptr, false, false); }
    static void Free(void* p) { ProgramFree(p); }
};

struct Glibc {
    static constexpr const char* kName = "glibc malloc";
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// Entry points of the privately loaded allocators; null when the library could not be loaded.
struct Loaded {
    void* (*alloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
    void* (*allocFlags)(size_t, int) = nullptr; // jemalloc's mallocx
    void (*freeFlags)(void*, int) = nullptr;    // and dallocx
};
Loaded g_mimalloc, g_jemalloc;

struct Mimalloc {
    static constexpr const char* kName = "mimalloc";
    static void* Alloc(size_t n) { return g_mimalloc.alloc(n); }
    static void Free(void* p) { g_mimalloc.free(p); }
};

struct Jemalloc {
    static constexpr const char* kName = "jemalloc";
    static void* Alloc(size_t n) { return g_jemalloc.allocFlags(n, 0); }
    static void Free(void* p) { g_jemalloc.freeFlags(p, 0); }
};

void* OpenPrivately(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) std::fprintf(stderr, "heap_bench: %s not loaded: %s\n", path, dlerror());
    return handle;
}

void LoadAllocators() {
    if (void* h = OpenPrivately(TROVELA_MIMALLOC_LIBRARY)) {
        g_mimalloc.alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(h, "mi_malloc"));
        g_mimalloc.free = reinterpret_cast<void (*)(void*)>(dlsym(h, "mi_free"));
    }
    if (void* h = OpenPrivately(TROVELA_JEMALLOC_LIBRARY)) {
        g_jemalloc.allocFlags = reinterpret_cast<void* (*)(size_t, int)>(dlsym(h, "mallocx"));
        g_jemalloc.freeFlags = reinterpret_cast<void (*)(void*, int)>(dlsym(h, "dallocx"));
    }
}

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kStaticTls[] = "glibc.rtld.optional_static_tls=4194304"; // bytes

// Starts the benchmark again with room for jemalloc's static TLS, once.
void MakeRoomForStaticTls(char** argv) {
    const char* now = std::getenv(kTunables);
    if (now && std::strstr(now, kStaticTls)) return;
    std::string value = now && *now ? std::string(now) + ":" + kStaticTls : std::string(kStaticTls);
    setenv(kTunables, value.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Without it jemalloc is left out and says so.
}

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

// The process's resident high-water mark, reset before each allocator's runs (Linux: writing 5 to
// clear_refs resets VmHWM to the present resident size) and read after them: what the allocator's
// workload made resident at most. The allocators that ran before keep what they hold, so each peak is
// also printed above the resident size at its reset, the part the allocator's own runs added.
size_t StatusKiB(const char* format) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    size_t kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format, &kib) == 1) break;
    std::fclose(f);
    return kib;
}

size_t PeakMemoryKiB() {
    return StatusKiB("VmHWM: %zu kB");
}

std::map<std::string, size_t> g_peakKiB;  // by allocator
std::map<std::string, size_t> g_startKiB; // resident at the reset before its first run

void ResetPeakMemory(const char* name) {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    g_startKiB.emplace(name, StatusKiB("VmRSS: %zu kB"));
}

template <class Heap> void RunWorkload(benchmark::State& state) {
    CHeap::SetPoolsInUse(true);
    if (state.thread_index() == 0) ResetPeakMemory(Heap::kName);
    const Workload& w = WorkloadOf(state.thread_index());
    std::vector<void*> slots(kSlots, nullptr);
    Play<Heap>(w.warmUp, slots);
    for (auto _ : state) {
        Play<Heap>(w.script, slots);
        benchmark::ClobberMemory();
    }
    if (state.thread_index() == 0) {
        size_t& peak = g_peakKiB[Heap::kName];
        peak = std::max(peak, PeakMemoryKiB());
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
void BM_Mimalloc(benchmark::State& state) {
    if (g_mimalloc.alloc == nullptr || g_mimalloc.free == nullptr)
        return state.SkipWithError("mimalloc not loaded");
    RunWorkload<Mimalloc>(state);
}
void BM_Jemalloc(benchmark::State& state) {
    if (g_jemalloc.allocFlags == nullptr || g_jemalloc.freeFlags == nullptr)
        return state.SkipWithError("jemalloc not loaded");
    RunWorkload<Jemalloc>(state);
}

BENCHMARK(BM_CHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Mimalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Jemalloc)->Threads(1)->Threads(4)->UseRealTime();

// The allocators as the ratios name them, by the prefix of their benchmark's name.
constexpr const char* kNames[][2] = {{"BM_CHeap", "CHeap"},
                                     {"BM_Malloc", "glibc malloc"},
                                     {"BM_Mimalloc", "mimalloc"},
                                     {"BM_Jemalloc", "jemalloc"}};

// Keeps each run's real time per iteration so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            if (run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const std::string threads = name.substr(name.find('/'));
            for (const auto& [prefix, label] : kNames)
                if (name.rfind(std::string(prefix) + "/", 0) == 0) {
                    m_times[threads][label] = run.real_accumulated_time / double(run.iterations);
                    m_cpuTimes[threads][label] = run.cpu_accumulated_time / double(run.iterations);
                }
        }
    }

    // Per thread count: each allocator's time for one script, and CHeap's time over each other's. The
    // time of a run of several threads is its wall time over the iterations of all threads together,
    // so its inverse is the aggregate throughput of all of them.
    void PrintRatios() const {
        for (const auto& [threads, times] : m_times) {
            auto ours = times.find("CHeap");
            if (ours == times.end()) continue;
            const bool one = threads.find("threads:1") != std::string::npos;
            std::printf("%s, %s:", threads.c_str(),
                        one ? "microseconds per script of one thread"
                            : "aggregate: microseconds per script of all threads together");
            for (const auto& [label, time] : times)
                std::printf("  %s %.1f", label.c_str(), time * 1e6);
            std::printf("\n");
            for (const auto& [label, time] : times)
                if (label != "CHeap" && time > 0)
                    std::printf("  CHeap / %s %s: %.2f\n", label.c_str(), threads.c_str(),
                                ours->second / time);
        }
        // Aggregate throughput of four threads over one thread's, per allocator.
        auto single = m_times.find("/real_time/threads:1"), four = m_times.find("/real_time/threads:4");
        if (single != m_times.end() && four != m_times.end()) {
            std::printf("four threads' aggregate throughput over one thread's:");
            for (const auto& [label, time] : four->second) {
                auto base = single->second.find(label);
                if (base != single->second.end() && time > 0)
                    std::printf("  %s %.2f x", label.c_str(), base->second / time);
            }
            std::printf("\n");
            // Wall time needs four free cores; the processor time of a script does not, and what it
            // grows by on four threads is what they cost each other (locks, shared cache lines).
            auto cpuSingle = m_cpuTimes.find(single->first), cpuFour = m_cpuTimes.find(four->first);
            std::printf("processor time per script on four threads over one:");
            for (const auto& [label, time] : cpuFour->second) {
                auto base = cpuSingle->second.find(label);
                if (base != cpuSingle->second.end() && base->second > 0)
                    std::printf("  %s %.2f x", label.c_str(), time / base->second);
            }
            std::printf("\n");
        }
        std::printf("peak resident memory of each allocator's runs (KiB):");
        for (const auto& [name, kib] : g_peakKiB)
            std::printf("  %s %zu", name.c_str(), kib);
        std::printf("\n");
        std::printf("the same above the resident size before its first run (KiB):");
        for (const auto& [name, kib] : g_peakKiB) {
            const size_t start = g_startKiB.count(name) ? g_startKiB.at(name) : 0;
            std::printf("  %s %zu", name.c_str(), kib > start ? kib - start : 0);
        }
        std::printf("\n");
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;
    std::map<std::string, std::map<std::string, double>> m_cpuTimes;
};

// The allocators by turns: in each turn every allocator plays one script, who goes first moving by one
// from turn to turn, and the best time of each is kept. Run one after another, as above, the ratios
// moved by half from run to run on a shared machine whose speed changes between one allocator's runs
// and the next's (CHeap over mimalloc on one thread 0.85 and 1.29 in two runs a few minutes apart);
// by turns every allocator meets the same moments of the machine.
constexpr int kTurns = 200;
constexpr int kTurnThreads = 4;

struct Contestant {
    const char* name;
    void (*play)(const std::vector<Operation>&, std::vector<void*>&);
    void (*release)(std::vector<void*>&);
};

template <class Heap> void ReleaseAll(std::vector<void*>& slots) {
    for (void*& p : slots) {
        if (p) Heap::Free(p);
        p = nullptr;
    }
}

template <class Heap> Contestant ContestantOf() {
    return {Heap::kName, &Play<Heap>, &ReleaseAll<Heap>};
}

std::vector<Contestant> Contestants() {
    std::vector<Contestant> c = {ContestantOf<ProgramHeap>(), ContestantOf<Glibc>()};
    if (g_mimalloc.alloc && g_mimalloc.free) c.push_back(ContestantOf<Mimalloc>());
    if (g_jemalloc.allocFlags && g_jemalloc.freeFlags) c.push_back(ContestantOf<Jemalloc>());
    return c;
}

// Best seconds of one script per allocator, on one thread.
std::vector<double> BestByTurnsOneThread(const std::vector<Contestant>& all) {
    const size_t n = all.size();
    const Workload& w = WorkloadOf(0);
    std::vector<std::vector<void*>> slots(n, std::vector<void*>(kSlots, nullptr));
    for (size_t c = 0; c < n; ++c)
        all[c].play(w.warmUp, slots[c]);
    std::vector<double> best(n, bench::kNoTime);
    for (int turn = 0; turn < kTurns; ++turn)
        bench::TakeTurn(n, size_t(turn), best.data(), [&](size_t c) { all[c].play(w.script, slots[c]); });
    for (size_t c = 0; c < n; ++c)
        all[c].release(slots[c]);
    return best;
}

// Best wall seconds of four threads each playing one script at once, per allocator. The calling thread
// is the first of the four; the other three live through all the turns, each with its own blocks of
// every allocator. A turn starts when the caller moves the turn count and ends when all three have
// counted themselves done; they wait by spinning (yielding after a while, on a machine with fewer free
// cores than threads), as a sleeping thread's wake-up would add tens of microseconds to every turn,
// more to the faster allocators' share.
std::vector<double> BestByTurnsFourThreads(const std::vector<Contestant>& all) {
    const size_t n = all.size();
    std::atomic<int> turn{0};       // moved by the caller to start a turn
    std::atomic<int> allocator{-1}; // of the turn; -1 ends the threads
    std::atomic<int> done{0};       // threads of the caller's turn that have finished theirs
    std::atomic<int> ready{0};
    auto waitFor = [](auto&& condition) {
        for (int spins = 0; !condition(); ++spins)
            if (spins > 1000) std::this_thread::yield();
    };
    std::vector<std::vector<void*>> ownSlots(n, std::vector<void*>(kSlots, nullptr));
    std::vector<std::thread> threads;
    for (int t = 1; t < kTurnThreads; ++t)
        threads.emplace_back([&, t] {
            const Workload& w = WorkloadOf(t);
            std::vector<std::vector<void*>> slots(n, std::vector<void*>(kSlots, nullptr));
            for (size_t c = 0; c < n; ++c)
                all[c].play(w.warmUp, slots[c]);
            ready.fetch_add(1, std::memory_order_release);
            for (int seen = 0;;) {
                waitFor([&] { return turn.load(std::memory_order_acquire) != seen; });
                seen = turn.load(std::memory_order_acquire);
                const int c = allocator.load(std::memory_order_relaxed);
                if (c < 0) break;
                all[size_t(c)].play(w.script, slots[size_t(c)]);
                done.fetch_add(1, std::memory_order_acq_rel);
            }
            for (size_t c = 0; c < n; ++c)
                all[c].release(slots[c]);
        });
    const Workload& own = WorkloadOf(0);
    for (size_t c = 0; c < n; ++c)
        all[c].play(own.warmUp, ownSlots[c]);
    waitFor([&] { return ready.load(std::memory_order_acquire) == kTurnThreads - 1; });
    std::vector<double> best(n, bench::kNoTime);
    for (int round = 0; round < kTurns; ++round)
        bench::TakeTurn(n, size_t(round), best.data(), [&](size_t c) {
            done.store(0, std::memory_order_relaxed);
            allocator.store(int(c), std::memory_order_relaxed);
            turn.fetch_add(1, std::memory_order_acq_rel);
            all[c].play(own.script, ownSlots[c]);
            waitFor([&] { return done.load(std::memory_order_acquire) == kTurnThreads - 1; });
        });
    allocator.store(-1, std::memory_order_relaxed);
    turn.fetch_add(1, std::memory_order_acq_rel);
    for (std::thread& thread : threads)
        thread.join();
    for (size_t c = 0; c < n; ++c)
        all[c].release(ownSlots[c]);
    return best;
}

void PrintByTurns() {
    CHeap::SetPoolsInUse(true);
    const std::vector<Contestant> all = Contestants();
    const std::vector<double> one = BestByTurnsOneThread(all);
    const std::vector<double> four = BestByTurnsFourThreads(all);
    auto line = [&](const char* threads, const char* unit, const std::vector<double>& best, double scale) {
        std::printf("by turns, best of %d, %s, %s:", kTurns, threads, unit);
        for (size_t c = 0; c < all.size(); ++c)
            std::printf("  %s %.1f", all[c].name, best[c] * scale * 1e6);
        std::printf("\n");
        for (size_t c = 1; c < all.size(); ++c)
            std::printf("  by turns, CHeap / %s, %s: %.2f\n", all[c].name, threads, best[0] / best[c]);
    };
    line("one thread", "microseconds a script", one, 1.0);
    // Wall time of four scripts at once over four: the inverse of the aggregate throughput.
    line("four threads", "aggregate microseconds a script", four, 1.0 / kTurnThreads);
    std::printf("by turns, four threads' aggregate throughput over one thread's:");
    for (size_t c = 0; c < all.size(); ++c)
        std::printf("  %s %.2f x", all[c].name, one[c] / (four[c] / kTurnThreads));
    std::printf("\n");
    bench::PrintGoal("heap, four threads' throughput over one thread's", one[0] / (four[0] / kTurnThreads),
                     bench::Goal::kAtLeast, 3.0, " x");
}

} // namespace

int main(int argc, char** argv) {
    MakeRoomForStaticTls(argv);
    LoadAllocators();
    // The scripts (3 MB) are made now, on the process heap, so that they count in no allocator's peak;
    // made on first use they fell into the first allocator's runs.
    for (int thread = 0; thread < 4; ++thread)
        WorkloadOf(thread);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintByTurns();
    benchmark::Shutdown();
    return 0;
}
