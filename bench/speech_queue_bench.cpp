// Four threads post utterances to the speech queue, each waiting for its last one to reach the player
// before it posts the next; the time from SpeechMgr::Say to the player's call is measured. Beside it
// moodycamel's BlockingConcurrentQueue carries the same records (queued messages made on the program
// heap) from the same four threads to one consumer thread that "plays" them the same way. Then, while
// the player sounds a 2 s utterance, one thread posts a burst and the longest Say is printed: posting
// never waits for sound.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <concurrentqueue/blockingconcurrentqueue.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/WaitObjects.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "BenchDevice.h"
#include "ClosedLoopPosters.h"
#include "PairedRatios.h"

namespace {

constexpr int kPosters = 4;
constexpr int kRoundsEach = 500;
constexpr int kBurst = 2000;
constexpr int32_t kLongSound = 1;
constexpr auto kLongSoundTime = std::chrono::seconds(2);
constexpr double kRatioGoal = 2.0;

ClosedLoopPosters<kPosters> g_posters;
platform::KernelEvent g_longSoundStarted{true, false};

int64_t NowNs() {
    return ClosedLoopPosters<kPosters>::NowNs();
}

// The moment a record reaches its player.
void Played(int poster) {
    g_posters.Handled(poster);
}

class PromptPlayer final : public SpeechPlayer {
public:
    PromptPlayer() : SpeechPlayer(kPlayerOgg) {}
    int Speak(const Utterance& u) override {
        if (u.param3 == kLongSound) {
            g_longSoundStarted.Set();
            std::this_thread::sleep_for(kLongSoundTime);
        } else if (u.param1 >= 0 && u.param1 < kPosters) {
            Played(u.param1);
        }
        return 1;
    }
};

SpeechPlayer* MakePromptPlayer() {
    return HeapNew<PromptPlayer>();
}

SpeechMgr* Manager() {
    static SpeechMgr* manager = [] {
        static BenchDevice device("speech-queue-bench");
        Speech::SetPlayerFactory(kPlayerOgg, &MakePromptPlayer);
        Speech::Instance().AddRef();
        SpeechMgr* m = GetSpeechMgr();
        Speech::Instance().SelectPlayer(kPlayerOgg);
        return m;
    }();
    return manager;
}

void BM_SpeechQueueOurs(benchmark::State& state) {
    SpeechMgr* manager = Manager();
    for (auto _ : state) {
        state.SetIterationTime(g_posters.Run(kRoundsEach, [manager](int poster, int) {
            Utterance u;
            u.param1 = poster;
            manager->Say(u);
        }));
    }
}

void BM_SpeechQueueMoodycamel(benchmark::State& state) {
    // The records come from the program heap, as ours do.
    Manager();
    moodycamel::BlockingConcurrentQueue<SpeechMsg*> queue;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        SpeechMsg* message = nullptr;
        while (!done.load(std::memory_order_acquire)) {
            if (!queue.wait_dequeue_timed(message, std::chrono::milliseconds(20))) continue;
            Played(message->utterance.param1);
            HeapDelete(message);
        }
    });
    for (auto _ : state) {
        state.SetIterationTime(g_posters.Run(kRoundsEach, [&queue](int poster, int) {
            SpeechMsg* message = HeapNew<SpeechMsg>();
            message->utterance.param1 = poster;
            queue.enqueue(message);
        }));
    }
    done = true;
    consumer.join();
}

// An iteration is 2000 posts and reports their mean latency: the count is fixed, since the library
// would otherwise run iterations until the latencies alone add up to its minimum time.
constexpr int kIterations = 20;
BENCHMARK(BM_SpeechQueueOurs)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeechQueueMoodycamel)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// The longest Say of a burst posted while the player sounds for 2 s.
double LongestSayDuringSoundUs() {
    SpeechMgr* manager = Manager();
    Utterance sound;
    sound.param3 = kLongSound;
    sound.param1 = kPosters;
    g_longSoundStarted.Reset();
    manager->Say(sound);
    platform::WaitForSingleObject(&g_longSoundStarted, platform::kInfinite);
    int64_t longest = 0;
    for (int i = 0; i < kBurst; ++i) {
        Utterance u;
        u.param1 = kPosters + 1 + i;
        const int64_t start = NowNs();
        manager->Say(u);
        const int64_t took = NowNs() - start;
        if (took > longest) longest = took;
    }
    return double(longest) * 1e-3;
}

using RatioReporter = PairedRatioReporter;

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0;
    double theirs = 0;
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("BM_SpeechQueueOurs", 0) == 0) ours = time;
        if (name.rfind("BM_SpeechQueueMoodycamel", 0) == 0) theirs = time;
    }
    if (ours > 0 && theirs > 0)
        std::printf("speech queue ratio = %.2f (ours / BlockingConcurrentQueue, time from post to player)\n",
                    ours / theirs);
    bench::PrintGoal("speech queue, post to player / BlockingConcurrentQueue", ours > 0 && theirs > 0 ? ours / theirs : 0,
                     bench::Goal::kAtMost, kRatioGoal, " x");
    std::printf("longest Say while a 2 s sound plays = %.1f us (%d posts)\n", LongestSayDuringSoundUs(),
                kBurst);
    return 0;
}
