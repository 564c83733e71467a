// Runs the speech module on a device folder with tracing players in place of the sound players, and
// prints each call the speech thread makes, in the order it makes them: the message type (1 text, 2
// prompt, 3 file), the player, the utterance's class, text and prompt id.
//
// Usage: say <device root> --trace [--class <n>] [--text "<text>"] [--prompt <id>] ...
// --text and --prompt queue an utterance of the class the last --class set (16 before any). The
// tracing player holds the first utterance until the others are queued, so the trace shows the order
// the queue gives them. The device's settings are read (Speech\Mute, VibrateInstructions); nothing is
// written to them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/WaitObjects.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr int32_t kPrintBytes = 1024;
constexpr uint32_t kHoldWaitMs = 10000;
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
// Idle polls in a row that count as the thread having handled everything.
constexpr int kIdlePolls = 5;

platform::KernelEvent g_entered{true, false};
platform::KernelEvent g_released{true, false};
std::atomic<int> g_inCall{0};
std::atomic<bool> g_first{true};

class TracingPlayer final : public SpeechPlayer {
public:
    explicit TracingPlayer(int32_t id) : SpeechPlayer(id) {}

    int Speak(const Utterance& u) override { return Trace(1, u.msgClass, u.text.GetBuffer(), u.promptId); }
    int PlayPrompt(const Utterance& u) override {
        return Trace(2, u.msgClass, u.text.GetBuffer(), u.promptId);
    }
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t) override {
        CWideString path;
        path.Assign(directory);
        path.Append(name);
        return Trace(3, 0, path.GetBuffer(), 0);
    }
    int IsAvailable(int32_t id) override { return id == kPlayerVibration ? 1 : 0; }

private:
    int Trace(int type, int32_t msgClass, const char16_t* text, int32_t promptId) {
        ++g_inCall;
        if (g_first.exchange(false)) {
            g_entered.Set();
            platform::WaitForSingleObject(&g_released, platform::kInfinite);
        }
        char narrow[kPrintBytes];
        WideToNarrow(text, -1, narrow, kPrintBytes);
        std::printf("type %d player %d class %d text \"%s\" prompt %d\n", type, int(Id()), int(msgClass),
                    narrow, int(promptId));
        std::fflush(stdout);
        --g_inCall;
        return 1;
    }
};

template <int32_t Id> SpeechPlayer* MakeTracer() {
    return HeapNew<TracingPlayer>(Id);
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s <device root> --trace [--class <n>] [--text \"<text>\"] [--prompt <id>] ...\n",
                 program);
    return 2;
}

// Queues the arguments' utterances; the first is held by the player while the rest are queued.
bool QueueAll(SpeechMgr& manager, int argc, char** argv) {
    int32_t msgClass = kClassDefault;
    bool first = true;
    for (int i = 3; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--class") == 0 && hasValue) {
            msgClass = std::atoi(argv[++i]);
            continue;
        }
        Utterance u;
        u.msgClass = msgClass;
        if (std::strcmp(argv[i], "--text") == 0 && hasValue) {
            u.text.AssignNarrow(argv[++i]);
        } else if (std::strcmp(argv[i], "--prompt") == 0 && hasValue) {
            u.promptId = std::atoi(argv[++i]);
        } else {
            return false;
        }
        manager.Say(u);
        if (first && !Speech::Instance().muted.load()) {
            first = false;
            if (platform::WaitForSingleObject(&g_entered, kHoldWaitMs) != platform::kWaitObject0)
                std::fprintf(stderr, "the first utterance was not taken\n");
        }
    }
    return true;
}

void WaitUntilIdle(SpeechMgr& manager) {
    for (int idle = 0; idle < kIdlePolls;) {
        std::this_thread::sleep_for(kIdlePoll);
        idle = manager.Queue().Count() == 0 && g_inCall.load() == 0 ? idle + 1 : 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[2], "--trace") != 0) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 0;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        Speech::SetPlayerFactory(kPlayerWav, &MakeTracer<kPlayerWav>);
        Speech::SetPlayerFactory(kPlayerOgg, &MakeTracer<kPlayerOgg>);
        Speech::SetPlayerFactory(kPlayerVibration, &MakeTracer<kPlayerVibration>);
        Speech& speech = Speech::Instance();
        speech.AddRef();
        SpeechMgr* manager = GetSpeechMgr();
        speech.SelectPlayer(kPlayerOgg);
        if (manager == nullptr) {
            status = 1;
        } else {
            if (!QueueAll(*manager, argc, argv)) status = Usage(argv[0]);
            g_released.Set();
            WaitUntilIdle(*manager);
        }
        speech.Release();
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return status;
}
