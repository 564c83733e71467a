// A sentence spoken into a WAV file through the text-to-speech player's file output (the player, the
// engine stand-in in the program's folder, espeak-ng underneath), beside espeak-ng's library called
// directly on the same sentence and voice, its samples written as a WAV the same way. Prints
// "tts ratio = x" (ours / espeak-ng time).
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ContentInstall.h"
#include "PairedRatios.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/audio/WaveFile.h"
#include "platform/fs/DeviceFiles.h"
#include "speech/SvoxTtsPlayer.h"

namespace {

constexpr const char* kSentence = "In 300 metres, turn left onto Rue Grimaldi, then take exit 22.";
constexpr const char* kVoice = "en-us";
constexpr int kBufferMs = 200;

std::string g_folder;
ConfigDefaults::Tables g_defaults;
std::unique_ptr<ConfigStore> g_store;
int g_rate = 0;

bool SetUpDevice() {
    std::string t = (std::filesystem::temp_directory_path() / "tts-bench-XXXXXX").string();
    g_folder = mkdtemp(t.data());
    platform::fs::SetDeviceRoot(g_folder);
    platform::fs::SetProgramHostFolder(TROVELA_PROGRAM_FOLDER);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::RegisterAll(g_defaults);
    g_store = std::make_unique<ConfigStore>(&g_defaults, platform::fs::ProgramDevicePath().c_str());
    g_store->SetAutoSave(false);
    SetConfigStoreInstance(g_store.get());
    content::InstallReport report;
    return content::InstallEngine(TROVELA_SOURCE_DIR "/content", *g_store, &report) == content::kInstallOk &&
           report.lingware > 0;
}

void BM_TtsPlayerToFile(benchmark::State& state) {
    SvoxTtsPlayer player;
    Utterance said;
    said.text.AssignNarrow(kSentence);
    CWideString path;
    path.Assign(u"\\tts-bench.wav");
    for (auto _ : state)
        if (player.SynthesizeToFile(said, path) != 0) state.SkipWithError("the player wrote no file");
}
BENCHMARK(BM_TtsPlayerToFile)->Unit(benchmark::kMillisecond);

int Collect(short* samples, int count, espeak_EVENT* events) {
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    if (samples != nullptr && count > 0) out->insert(out->end(), samples, samples + count);
    return 0;
}

void BM_EspeakToFile(benchmark::State& state) {
    if (g_rate == 0) g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, 0);
    const std::string path = g_folder + "/espeak-bench.wav";
    const std::string text = kSentence;
    for (auto _ : state) {
        espeak_SetSynthCallback(&Collect);
        espeak_SetVoiceByName(kVoice);
        std::vector<int16_t> samples;
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
        platform::audio::WaveFormat format;
        format.channels = 1;
        format.samplesPerSec = uint32_t(g_rate);
        const std::string header = platform::audio::WaveHeader(format, uint32_t(samples.size() * 2));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(header.data(), 1, header.size(), file);
        std::fwrite(samples.data(), 2, samples.size(), file);
        std::fclose(file);
    }
}
BENCHMARK(BM_EspeakToFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!SetUpDevice()) {
        std::fprintf(stderr, "the engine's lingware could not be installed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.TimeOf("BM_TtsPlayerToFile"), theirs = reporter.TimeOf("BM_EspeakToFile");
    if (ours > 0 && theirs > 0) std::printf("tts ratio = %.2f (ours / espeak-ng time)\n", ours / theirs);
    SetConfigStoreInstance(nullptr);
    g_store.reset();
    ConfigDefaults::DestroyAll(g_defaults);
    DQorUtil::Instance().Release();
    std::filesystem::remove_all(g_folder);
    return 0;
}
