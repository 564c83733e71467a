// The installed Standard voice's prompts (content/speech, spoken by espeak-ng and packed by the
// content installer into a temporary device) decoded through the Ogg player into the WAV sink (here
// /dev/null), beside libvorbisfile, the reference decoder, reading the same bytes from memory into a
// buffer. Prints "ogg decode ratio = x" (ours / libvorbisfile time), and beside it our decoder alone
// read the reference's way (from memory into a buffer, no output): the player's share is its hand-offs
// to the audio thread, which a loaded machine lengthens.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentInstall.h"
#include "PairedRatios.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "language/PromptPack.h"
#include "platform/audio/WaveOut.h"
#include "platform/fs/DeviceFiles.h"
#include "speech/OggPlayer.h"
#include "speech/tremor/VorbisDecoder.h"

namespace {

std::vector<std::string> g_prompts;

bool InstallVoice() {
    std::string t = (std::filesystem::temp_directory_path() / "ogg-bench-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    bool ok;
    {
        ConfigStore store(&defaults, "/");
        store.SetAutoSave(false);
        content::InstallReport report;
        ok = content::InstallPrompts(TROVELA_SOURCE_DIR "/content", store, &report) == content::kInstallOk;
    }
    ConfigDefaults::DestroyAll(defaults);
    if (!ok) return false;
    const std::string index = folder + "/trovela/speech/en-us/Standard/Standard.inx";
    std::FILE* in = std::fopen(index.c_str(), "rb");
    if (in == nullptr) return false;
    std::fclose(in);
    PromptPack pack;
    CWideString base;
    base.Assign(u"\\trovela\\speech\\en-us\\Standard\\Standard");
    if (!pack.Open(base, true)) return false;
    // The names are the installer's: read them back from the content list.
    std::FILE* list = std::fopen(TROVELA_SOURCE_DIR "/content/speech/en-us/Standard/prompts.txt", "r");
    char line[512];
    while (list != nullptr && std::fgets(line, sizeof line, list) != nullptr) {
        if (line[0] == '#') continue;
        std::string name(line, std::strcspn(line, " ="));
        PromptPackData data = pack.Read((name + ".ogg").c_str());
        if (data.bytes != nullptr)
            g_prompts.emplace_back(reinterpret_cast<const char*>(data.bytes), data.length);
        data.ReleaseBytes();
    }
    if (list != nullptr) std::fclose(list);
    return !g_prompts.empty();
}

void BM_OggPlayer(benchmark::State& state) {
    setenv(platform::audio::kAudioWavVariable, "/dev/null", 1);
    OggPlayer player;
    for (auto _ : state)
        for (const std::string& prompt : g_prompts)
            benchmark::DoNotOptimize(player.PlayBytes(reinterpret_cast<const uint8_t*>(prompt.data()),
                                                      uint32_t(prompt.size()), kPlayModeWait));
}
BENCHMARK(BM_OggPlayer)->Unit(benchmark::kMillisecond);

struct Memory {
    const std::string* bytes;
    size_t at;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t n = size * count;
    if (n > m->bytes->size() - m->at) n = m->bytes->size() - m->at;
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size != 0 ? n / size : 0;
}

void BM_Vorbisfile(benchmark::State& state) {
    const ov_callbacks callbacks = {&ReadMemory, nullptr, nullptr, nullptr};
    std::vector<char> pcm(4096);
    for (auto _ : state) {
        for (const std::string& prompt : g_prompts) {
            Memory source{&prompt, 0};
            OggVorbis_File file;
            if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) continue;
            int section = 0;
            long n;
            while ((n = ov_read(&file, pcm.data(), int(pcm.size()), 0, 2, 1, &section)) != 0)
                benchmark::DoNotOptimize(n);
            ov_clear(&file);
        }
    }
}
BENCHMARK(BM_Vorbisfile)->Unit(benchmark::kMillisecond);

// The player's decoder on the reference's terms: a stream that cannot seek, read into one buffer.
void BM_OggDecoder(benchmark::State& state) {
    const TrovelaVorbisCallbacks callbacks = {&ReadMemory};
    std::vector<uint64_t> decoder((trovela_vorbis_state_size() + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    std::vector<char> pcm(4096);
    for (auto _ : state) {
        for (const std::string& prompt : g_prompts) {
            Memory source{&prompt, 0};
            if (trovela_vorbis_open(decoder.data(), &source, &callbacks) != 0) continue;
            long n;
            while ((n = trovela_vorbis_read(decoder.data(), pcm.data(), int(pcm.size()))) > 0)
                benchmark::DoNotOptimize(n);
            trovela_vorbis_clear(decoder.data());
        }
    }
}
BENCHMARK(BM_OggDecoder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!InstallVoice()) {
        std::fprintf(stderr, "the voice could not be installed (espeak-ng, oggenc)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.times.find("BM_OggPlayer");
    auto theirs = reporter.times.find("BM_Vorbisfile");
    double ratio = 0;
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
        ratio = ours->second / theirs->second;
        std::printf("ogg decode ratio = %.2f (ours / libvorbisfile time, %zu prompts)\n", ratio,
                    g_prompts.size());
    }
    auto decoder = reporter.times.find("BM_OggDecoder");
    if (decoder != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
        std::printf("ogg decoder alone = %.2f (our decoder from memory into a buffer / libvorbisfile time, "
                    "no goal)\n",
                    decoder->second / theirs->second);
    bench::PrintGoal("Ogg decode / libvorbisfile", ratio, bench::Goal::kAtMost, 1.5, " x");
    DQorUtil::Instance().Release();
    return 0;
}
