#include "platform/audio/WaveOut.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::audio {
namespace {

// The beep: a tenth of a second of 880 Hz at half scale, 16-bit mono at 22050 samples a second.
constexpr uint32_t kSampleRate = 22050;
constexpr uint32_t kBeepSamples = kSampleRate / 10;
constexpr double kBeepHz = 880.0;
constexpr double kBeepAmplitude = 16384.0;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint16_t kChannels = 1;
constexpr double kTwoPi = 6.283185307179586;

std::atomic<uint32_t> g_volume{kFullVolume};
std::atomic<BeepFunction> g_beep{nullptr};
std::atomic<uint32_t> g_beepCount{0};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> BeepWave() {
    const uint32_t dataBytes = kBeepSamples * kChannels * (kBitsPerSample / 8);
    std::vector<uint8_t> wave;
    PutTag(wave, "RIFF");
    Put32(wave, 36 + dataBytes);
    PutTag(wave, "WAVE");
    PutTag(wave, "fmt ");
    Put32(wave, 16);
    Put16(wave, 1); // PCM
    Put16(wave, kChannels);
    Put32(wave, kSampleRate);
    Put32(wave, kSampleRate * kChannels * (kBitsPerSample / 8));
    Put16(wave, kChannels * (kBitsPerSample / 8));
    Put16(wave, kBitsPerSample);
    PutTag(wave, "data");
    Put32(wave, dataBytes);
    for (uint32_t i = 0; i < kBeepSamples; ++i) {
        const double s = std::sin(kTwoPi * kBeepHz * double(i) / double(kSampleRate)) * kBeepAmplitude;
        Put16(wave, uint32_t(int32_t(std::lround(s))) & 0xFFFF);
    }
    return wave;
}

bool BeepIntoSink() {
    const char* folder = std::getenv(kAudioSinkVariable);
    if (folder == nullptr || folder[0] == 0) return false;
    const std::string path =
        std::string(folder) + "/beep-" + std::to_string(g_beepCount.fetch_add(1) + 1) + ".wav";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const std::vector<uint8_t> wave = BeepWave();
    const bool written = std::fwrite(wave.data(), 1, wave.size(), file) == wave.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

uint32_t GetWaveOutVolume() {
    return g_volume.load(std::memory_order_acquire);
}

bool SetWaveOutVolume(uint32_t volume) {
    g_volume.store(volume, std::memory_order_release);
    return true;
}

bool PlayDefaultBeep() {
    BeepFunction beep = g_beep.load(std::memory_order_acquire);
    return beep != nullptr ? beep() : BeepIntoSink();
}

void SetBeepFunction(BeepFunction beep) {
    g_beep.store(beep, std::memory_order_release);
}

} // namespace platform::audio
