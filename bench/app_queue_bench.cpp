// Four threads post application events of every priority class (19, 31 and 96, none of which merges
// here) to the application object, each waiting for its last one to be handled before it posts the next,
// while one UI loop takes them; the time from PostEvent to the completion call on the UI thread is
// measured. Beside it moodycamel's BlockingConcurrentQueue carries the same records (from a block pool
// of the record's size) from the same four threads to one consumer thread that completes them the same
// way. Then a burst of 10000 pointer moves is posted while the loop is busy with one event: merging must
// leave one move to handle.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <concurrentqueue/blockingconcurrentqueue.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/QorAppContainer.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/WaitObjects.h"
#include "widgets/QorWidget.h"
#include "BenchDevice.h"
#include "ClosedLoopPosters.h"
#include "PairedRatios.h"

namespace {

constexpr int kPosters = 4;
constexpr int kRoundsEach = 600;
constexpr int kBurst = 10000;
constexpr int32_t kCodes[] = {19, 31, 96};
constexpr int32_t kHoldCode = 120;
constexpr int32_t kPointerMove = 34;
constexpr int32_t kLeftDown = 46;
constexpr int32_t kLeftUp = 47;
constexpr int kIterations = 20;
// The speech queue's goal: the same closed loop of posters over the same reference.
constexpr double kRatioGoal = 2.0;

ClosedLoopPosters<kPosters> g_posters;

// Completions whose status was not "handled" (filtered or refused): quicker than handling, so a run
// with any of them did less work than the reference and is not compared.
std::atomic<int64_t> g_notHandled{0};

// The completion's user data is the poster's number. Any status ends the poster's wait, so that a
// refused post cannot hang the run; it is counted apart (a typed control character is filtered).
void Handled(int32_t status, void* userData) {
    if (status != kAppEventHandled) g_notHandled.fetch_add(1, std::memory_order_relaxed);
    g_posters.Handled(int(reinterpret_cast<intptr_t>(userData)));
}

void* PosterData(int poster) {
    return reinterpret_cast<void*>(intptr_t(poster));
}

// An application object whose notification 120 holds the loop until released.
class BenchApp final : public QorAppContainer {
public:
    platform::KernelEvent holding{true, false};
    platform::KernelEvent release{true, false};

protected:
    void DispatchAppNotification(const AppEvent& event) override {
        if (event.code != kHoldCode) return;
        holding.Set();
        platform::WaitForSingleObject(&release, platform::kInfinite);
    }
};

// The settings of a temporary device, the application's queue and one UI loop running on its thread.
struct Rig {
    Rig() {
        Config_SetUserInt("User Settings", "EditUI", 0);
        Config_SetUserInt("User Settings", "AppSleepNormal", -1);
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", 0);
        Config_SetUserInt("Application", "PlayWelcome", 0);
        app.StartQueue();
        app.MergeState().keyboardKind = 1; // typed characters are never merged
        runner = std::make_unique<QorWidget>(WidgetKind::kCustom, CWideString());
        loop = std::thread([this] { app.RunModal(runner.get()); });
    }
    BenchApp app;
    BenchDevice device{"app-queue-bench"};
    std::unique_ptr<QorWidget> runner;
    std::thread loop;
};

Rig& TheRig() {
    static Rig* rig = new Rig();
    return *rig;
}

void BM_AppQueueOurs(benchmark::State& state) {
    BenchApp& app = TheRig().app;
    for (auto _ : state) {
        state.SetIterationTime(g_posters.Run(kRoundsEach, [&app](int poster, int round) {
            const AppEventCompletion completion{Handled, PosterData(poster)};
            // A printable character, so that every record is handled rather than filtered.
            app.PostEvent(kCodes[round % 3], 'a' + poster, AppPoint{}, &completion, false);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPosters * kRoundsEach);
    const int64_t refused = g_notHandled.exchange(0);
    state.counters["not_handled"] = double(refused);
    if (refused > 0) state.SkipWithError("posts completed without being handled: not compared");
}

void BM_AppQueueMoodycamel(benchmark::State& state) {
    TheRig();
    CBlockPool pool(uint32_t(sizeof(AppEvent)), CSyncLock::kCriticalSection, QorAppContainer::kPoolPageBytes);
    moodycamel::BlockingConcurrentQueue<AppEvent*> queue;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        AppEvent* record = nullptr;
        while (!done.load(std::memory_order_acquire)) {
            if (!queue.wait_dequeue_timed(record, std::chrono::milliseconds(20))) continue;
            if (record->completion) record->completion(kAppEventHandled, record->userData);
            pool.Free(record);
        }
    });
    for (auto _ : state) {
        state.SetIterationTime(g_posters.Run(kRoundsEach, [&](int poster, int round) {
            void* block = pool.Alloc();
            if (block == nullptr) return;
            AppEvent* record = new (block) AppEvent();
            record->code = kCodes[round % 3];
            record->param = 'a' + poster;
            record->completion = Handled;
            record->userData = PosterData(poster);
            queue.enqueue(record);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPosters * kRoundsEach);
    done = true;
    consumer.join();
}

BENCHMARK(BM_AppQueueOurs)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppQueueMoodycamel)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

std::atomic<int> g_movesHandled{0};
void CountMove(int32_t status, void*) {
    if (status == kAppEventHandled) g_movesHandled.fetch_add(1, std::memory_order_relaxed);
}

// The moves handled out of a burst posted while the loop is held by one event.
int BurstHandlings() {
    BenchApp& app = TheRig().app;
    app.holding.Reset();
    app.release.Reset();
    app.PostEvent(kHoldCode, 0, AppPoint{}, nullptr, false);
    if (platform::WaitForSingleObject(&app.holding, ClosedLoopPosters<kPosters>::kHandlingTimeoutMs) !=
        platform::kWaitObject0) {
        std::fprintf(stderr, "the holding event was not handled (a lost wake-up?): the benchmark fails\n");
        std::_Exit(3);
    }
    g_movesHandled = 0;
    // A drag: moves without a press, or with the keyboard kind the rig sets, are dropped by the gesture
    // filter before they reach the queue, and the burst would show nothing of its merging.
    app.MergeState().keyboardKind = 0;
    app.PostEvent(kLeftDown, 0, AppPoint{0, 0}, nullptr, false);
    const AppEventCompletion completion{CountMove, nullptr};
    for (int i = 0; i < kBurst; ++i)
        app.PostEvent(kPointerMove, 0, AppPoint{i, i}, &completion, false);
    app.PostEvent(kLeftUp, 0, AppPoint{kBurst - 1, kBurst - 1}, nullptr, false);
    app.release.Set();
    // A closed-loop post behind the burst: when it is handled, so is every move.
    g_posters.Expect(0);
    const AppEventCompletion last{Handled, PosterData(0)};
    app.PostEvent(96, 0, AppPoint{}, &last, false);
    g_posters.Wait(0);
    app.MergeState().keyboardKind = 1;
    return g_movesHandled.load();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0;
    double theirs = 0;
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("BM_AppQueueOurs", 0) == 0) ours = time;
        if (name.rfind("BM_AppQueueMoodycamel", 0) == 0) theirs = time;
    }
    if (ours > 0 && theirs > 0)
        std::printf("app queue ratio = %.2f (ours / BlockingConcurrentQueue, time from post to handling)\n",
                    ours / theirs);
    bench::PrintGoal("app queue, post to handling / BlockingConcurrentQueue", ours > 0 && theirs > 0 ? ours / theirs : 0,
                     bench::Goal::kAtMost, kRatioGoal, " x");
    std::printf("burst of %d moves while the loop is busy: %d handled\n", kBurst, BurstHandlings());
    std::printf("pause after each event: %d ms (negative: none)\n", TheRig().app.SleepNormal());
    // The loop ends when the program quits; the process ends here.
    std::fflush(stdout);
    std::_Exit(0);
}
