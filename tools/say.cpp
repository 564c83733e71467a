// Runs the speech module on a device folder.
//
// say <device root> --trace [--class <n>] [--text "<text>"] [--prompt <id>] ...
//   With tracing players in place of the sound players: prints each call the speech thread makes, in
//   the order it makes them: the message type (1 text, 2 prompt, 3 file), the player, the utterance's
//   class, text and prompt id. --text and --prompt queue an utterance of the class the last --class
//   set (16 before any). The tracing player holds the first utterance until the others are queued, so
//   the trace shows the order the queue gives them.
//
// say <device root> [--out <wav>] [--voice <name>] [--type <n>] [--kind <n>] [--turn <n>] [--next <n>]
//     [--prompt <id>]
//   With the sound players: selects the voice (type 0 WAV, 1 Ogg; 3, the default, by name), queues one
//   instruction (prompt kind, turn code, next-maneuver code) or the alert of a prompt id, and waits
//   until it has been said, into the WAV file given (else to the sound device).
//
// say <device root> [--out <wav>] --voice Frank --text "<text>" [--file]
//   A text through the voice; with an engine voice through the text-to-speech player (4) into the
//   WAV (or the sound device), with --file through the engine's own file output into <wav>.
//
// say <device root> --voices
//   Prints the voice list, scanned and matched with the engine's voices.
//
// say <device root> --listen <screen> <wav>...
//   Shows no window: builds the declared screen under a GUI root that draws nowhere, gives the voice
//   recogniser of the device's "<SpeechDir>asr" folder the screen's commands as the dialog would, and
//   lets it listen once per WAV file (16 kHz mono), printing for each
//   `heard "<text>" score <s> -> <widget>`, `rejected` or `timeout`.
//
// Every mode takes --program <folder> (default: the build's program folder, where the engine
// stand-in and languagelist.xml lie) as the program's own folder. The device's settings are read
// (Speech\Mute, VibrateInstructions, the directories); the voice chosen is stored in the settings
// store in memory only.
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/WaitObjects.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "speech/Recognizer.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SoundPlayers.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "speech/TtsPlayer.h"
#include "platform/audio/WaveOut.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"

namespace {

// --listen: the input folder the library hears from (one file in it at a time), and the screen's size.
constexpr const char* kListenFolder = "/tmp/say-listen-";
constexpr const char* kListenVariable = "TROVELA_ASR_INPUT";
constexpr int32_t kListenWidth = 480;
constexpr int32_t kListenHeight = 272;
constexpr int32_t kLocaleChars = 16;
constexpr size_t kListenNameChars = 16;

// The file the engine writes on the device before it is moved to --out.
constexpr const char* kEngineFile = "\\say-engine.tmp.wav";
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
                 "usage: %s <device root> --trace [--class <n>] [--text \"<text>\"] [--prompt <id>] ...\n"
                 "       %s <device root> [--out <wav>] [--voice <name>] [--type <n>] [--kind <n>] [--turn <n>]"
                 " [--next <n>] [--prompt <id>] [--text \"<text>\" [--file]]\n"
                 "       %s <device root> --voices\n"
                 "       %s <device root> --listen <screen> <wav>...\n"
                 "       (each with [--program <folder>])\n",
                 program, program, program, program);
    return 2;
}

// What the sound mode says.
struct Request {
    const char* program = TROVELA_PROGRAM_FOLDER;
    bool voices = false;
    bool file = false;
    const char* out = nullptr;
    const char* voice = "Standard";
    int32_t type = SpeechSettings::kVoiceByName;
    Utterance utterance;
};

bool ParseRequest(int argc, char** argv, Request* request) {
    request->utterance.msgClass = kClassInstruction;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--voices") == 0) {
            request->voices = true;
            continue;
        }
        if (std::strcmp(argv[i], "--file") == 0) {
            request->file = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* option = argv[i];
        const char* value = argv[++i];
        if (std::strcmp(option, "--out") == 0) {
            request->out = value;
        } else if (std::strcmp(option, "--voice") == 0) {
            request->voice = value;
        } else if (std::strcmp(option, "--type") == 0) {
            request->type = std::atoi(value);
        } else if (std::strcmp(option, "--kind") == 0) {
            request->utterance.param2 = std::atoi(value);
        } else if (std::strcmp(option, "--turn") == 0) {
            request->utterance.param1 = std::atoi(value);
        } else if (std::strcmp(option, "--next") == 0) {
            request->utterance.param3 = std::atoi(value);
        } else if (std::strcmp(option, "--prompt") == 0) {
            request->utterance.promptId = std::atoi(value);
        } else if (std::strcmp(option, "--text") == 0) {
            request->utterance.text.AssignNarrow(value);
        } else if (std::strcmp(option, "--program") == 0) {
            request->program = value;
        } else {
            return false;
        }
    }
    return true;
}

// Until the queue is empty and no player sounds.
void WaitUntilSaid(SpeechMgr& manager) {
    for (int idle = 0; idle < kIdlePolls;) {
        std::this_thread::sleep_for(kIdlePoll);
        bool sounding = false;
        for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
            if (SpeechPlayer* player = Speech::Instance().FindPlayer(id)) sounding = sounding || player->playing.load();
        idle = manager.Queue().Count() == 0 && !sounding ? idle + 1 : 0;
    }
}

void PrintVoices(SpeechSettings& settings) {
    for (uint32_t i = 0;; ++i) {
        VoiceLanguage language;
        if (settings.GetVoiceEntry(i, language) == 0) break;
        std::printf("language %d \"%s\"\n", int(language.id), language.name.GetNarrowText());
        for (uint32_t j = 0; j < language.voices.Count(); ++j) {
            const VoiceEntry* voice = language.voices.GetAt(j);
            std::printf("  voice \"%s\" display \"%s\" format %d state %d url \"%s\"\n",
                        voice->name.GetNarrowText(), voice->displayName.GetNarrowText(), int(voice->format),
                        int(voice->state), voice->url.GetNarrowText());
        }
    }
}

// The engine's file output into the device, then moved to the host file asked for.
int SpeakToFile(const Request& request) {
    SpeechPlayer* player = Speech::Instance().GetTtsEngine();
    TtsPlayer* engine = player != nullptr ? player->AsTtsPlayer() : nullptr;
    if (engine == nullptr || request.out == nullptr) {
        std::fprintf(stderr, "no text-to-speech engine, or no --out\n");
        return 1;
    }
    CWideString device;
    device.AssignNarrow(kEngineFile);
    if (engine->SynthesizeToFile(request.utterance, device) != 0) {
        std::fprintf(stderr, "the engine wrote no file\n");
        return 1;
    }
    std::string host;
    if (!platform::fs::ToHostPath(kEngineFile, &host) || std::rename(host.c_str(), request.out) != 0) {
        std::fprintf(stderr, "the engine's file cannot be moved to %s\n", request.out);
        return 1;
    }
    return 0;
}

// Whether the voice list holds a voice of that name that is there to speak.
bool VoiceInstalled(const SpeechSettings& settings, const char* name) {
    for (uint32_t i = 0; i < settings.LanguageCount(); ++i) {
        VoiceLanguage language;
        if (settings.GetVoiceEntry(i, language) == 0) continue;
        for (uint32_t v = 0; v < language.voices.Count(); ++v) {
            const VoiceEntry* entry = language.voices.GetAt(v);
            if (entry != nullptr && entry->state == VoiceEntry::kStateAvailable &&
                strcasecmp(entry->name.GetNarrowText(), name) == 0)
                return true;
        }
    }
    return false;
}

int SaySound(const Request& request) {
    if (request.out != nullptr && !request.file) setenv(platform::audio::kAudioWavVariable, request.out, 1);
    UseSpeechPlayers();
    Speech& speech = Speech::Instance();
    speech.AddRef();
    SpeechMgr* manager = GetSpeechMgr();
    SpeechSettings* settings = GetSpeechSettings();
    int status = 1;
    if (manager != nullptr && settings != nullptr) {
        settings->ScanVoices();
        settings->MatchTtsVoices();
        if (request.voices) {
            PrintVoices(*settings);
            status = 0;
        } else {
            CWideString voice;
            voice.AssignNarrow(request.voice);
            settings->SelectVoice(voice, request.type);
            // A voice that is not installed leaves another selected, which would speak in its place (or
            // say nothing) and end as if the voice asked for had spoken.
            if (!VoiceInstalled(*settings, request.voice)) {
                std::fprintf(stderr, "say: no voice \"%s\" is installed in the device folder (--voices lists them)\n",
                             request.voice);
                speech.Release();
                return 1;
            }
            // The module speaks with another voice where this one lacks the language, and with none
            // where no voice has it: that is said here, never a silent success.
            const CWideString spoken = settings->VoiceName();
            const int32_t spokenType = settings->VoiceType();
            if (!settings->VoiceSpeaks(spoken, spokenType)) {
                std::fprintf(stderr, "say: no installed voice speaks the current language (\"%s\" does not)\n",
                             request.voice);
                speech.Release();
                return 1;
            }
            if (strcasecmp(spoken.GetNarrowText(), request.voice) != 0)
                std::fprintf(stderr, "say: \"%s\" does not speak the current language: speaking with \"%s\"\n",
                             request.voice, spoken.GetNarrowText());
            // The engine speaks texts and alerts, a recorded voice its prompts: an instruction by its
            // prompt codes to the one, or a text to the other, would pass in silence.
            const bool text = !request.utterance.text.IsEmpty() && request.utterance.promptId == kNoPrompt;
            if (spokenType == SpeechSettings::kVoiceTts ? !text && request.utterance.promptId == kNoPrompt : text) {
                std::fprintf(stderr, "say: \"%s\" %s\n", spoken.GetNarrowText(),
                             text ? "is a recorded voice: it says instructions (--kind, --turn) and --prompt, not texts"
                                  : "speaks texts: give the instruction with --text");
                speech.Release();
                return 1;
            }
            if (request.file) {
                status = SpeakToFile(request);
            } else {
                Utterance utterance = request.utterance;
                manager->Say(utterance);
                WaitUntilSaid(*manager);
                status = 0;
            }
        }
    }
    speech.Release();
    return status;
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
        if (std::strcmp(argv[i], "--program") == 0 && hasValue) {
            ++i;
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

// The trace mode: tracing players, the first utterance held until the others are queued.
int Trace(int argc, char** argv) {
    Speech::SetPlayerFactory(kPlayerWav, &MakeTracer<kPlayerWav>);
    Speech::SetPlayerFactory(kPlayerOgg, &MakeTracer<kPlayerOgg>);
    Speech::SetPlayerFactory(kPlayerVibration, &MakeTracer<kPlayerVibration>);
    Speech& speech = Speech::Instance();
    speech.AddRef();
    SpeechMgr* manager = GetSpeechMgr();
    speech.SelectPlayer(kPlayerOgg);
    int status = 0;
    if (manager == nullptr) {
        status = 1;
    } else {
        if (!QueueAll(*manager, argc, argv)) status = Usage(argv[0]);
        g_released.Set();
        WaitUntilIdle(*manager);
    }
    speech.Release();
    return status;
}

// ---- --listen ----

struct ListenNotices {
    std::mutex mutex;
    std::vector<int32_t> kinds;
};

ListenNotices& Notices() {
    static ListenNotices notices;
    return notices;
}

void NoteRecogniser(int32_t kind) {
    std::lock_guard<std::mutex> guard(Notices().mutex);
    Notices().kinds.push_back(kind);
}

int32_t AnswerListSource(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

// The screen's commands heard from the files, one listening each.
int ListenToFiles(Recognizer& recognizer, int count, char** files) {
    // The library hears the files of its input folder in name order, one each listening.
    const std::string folder = kListenFolder + std::to_string(getpid());
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (int i = 0; i < count; ++i) {
        char name[kListenNameChars];
        std::snprintf(name, sizeof name, "/%04d.wav", i);
        std::filesystem::copy_file(files[i], folder + name, ignored);
    }
    setenv(kListenVariable, folder.c_str(), 1);
    for (int i = 0; i < count; ++i) {
        {
            std::lock_guard<std::mutex> guard(Notices().mutex);
            Notices().kinds.clear();
        }
        const int32_t misses = recognizer.Misses();
        recognizer.StartRecognition();
        recognizer.WaitUntilIdle(Recognizer::kIdleWaitMs);
        std::vector<int32_t> kinds;
        {
            std::lock_guard<std::mutex> guard(Notices().mutex);
            kinds = Notices().kinds;
        }
        const bool recognised = std::find(kinds.begin(), kinds.end(), int32_t(RecognizerNotice::kRecognised)) != kinds.end();
        RecognizerResult result;
        recognizer.GetResult(result);
        int32_t score = 0;
        const CWideString text = recognizer.LastHeard(&score);
        if (recognised) {
            std::printf("%s: heard \"%s\" score %d -> %s\n", files[i], text.GetNarrowText(), score,
                        result.handler.GetNarrowText());
        } else if (recognizer.Misses() > misses ||
                   std::find(kinds.begin(), kinds.end(), int32_t(RecognizerNotice::kListenAgain)) != kinds.end()) {
            std::printf("%s: rejected\n", files[i]);
        } else {
            std::printf("%s: timeout\n", files[i]);
        }
        // The third rejection switches commands off; each file here is heard on its own.
        recognizer.Enable();
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

int Listen(const char* screen, int count, char** files) {
    // --program and its folder are no file to hear.
    int heard = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(files[i], "--program") == 0) ++i;
        else files[heard++] = files[i];
    CWideString speech;
    GetConfigStore()->GetDirectoryString("SpeechDir", speech, true);
    CWideString asr;
    asr.AssignNarrow("asr");
    speech.Append(asr);
    char locale[kLocaleChars] = {};
    if (Language* language = GetLanguage()) GetLanguageLocaleAnsi(language->CurrentLanguageId(), locale, kLocaleChars);
    Recognizer recognizer(speech, GetConfigStore()->GetInt("Speech", "Confidence"), &NoteRecogniser, locale);
    if (!recognizer.IsLoaded()) {
        std::fprintf(stderr, "say: no recogniser loaded from %s for \"%s\"\n", speech.GetNarrowText(), locale);
        return 1;
    }
    UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    const uint32_t request = kEventDataSourceRequest;
    if (CEventBus* bus = GetEventBus()) bus->AddCallback(&AnswerListSource, &request, 1);
    int status = 1;
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, kListenWidth, kListenHeight);
    root->Initialize();
    CWideString name;
    name.AssignNarrow(screen);
    if (auto* dialog = dynamic_cast<QorDlg*>(root->ShowDialog(name, true))) {
        VoiceCommandList commands;
        dialog->CollectTexts(commands);
        recognizer.SetVoiceCommands(dialog->Name(), commands);
        status = ListenToFiles(recognizer, heard, files);
    } else {
        std::fprintf(stderr, "say: no screen \"%s\"\n", screen);
    }
    HeapDelete(root);
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&AnswerListSource);
    UICfgMgr::SetInstance(nullptr);
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage(argv[0]);
    const bool trace = argc >= 3 && std::strcmp(argv[2], "--trace") == 0;
    const bool listen = argc >= 5 && std::strcmp(argv[2], "--listen") == 0;
    Request request;
    if (!trace && !listen && !ParseRequest(argc, argv, &request)) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    // The program's folder: the engine library and the voice list lie there.
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--program") == 0) request.program = argv[i + 1];
    platform::fs::SetProgramHostFolder(request.program);
    const std::string programFolder = platform::fs::ProgramDevicePath();
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 0;
    {
        ConfigStore store(&defaults, programFolder.c_str());
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        status = trace ? Trace(argc, argv) : listen ? Listen(argv[3], argc - 4, argv + 4) : SaySound(request);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return status;
}
