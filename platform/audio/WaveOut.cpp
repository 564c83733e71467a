#include "platform/audio/WaveOut.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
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

std::string BeepWave() {
    WaveFormat format;
    format.channels = kChannels;
    format.samplesPerSec = kSampleRate;
    format.bitsPerSample = kBitsPerSample;
    std::string wave = WaveHeader(format, kBeepSamples * format.BlockAlign());
    for (uint32_t i = 0; i < kBeepSamples; ++i) {
        const double s = std::sin(kTwoPi * kBeepHz * double(i) / double(kSampleRate)) * kBeepAmplitude;
        const uint32_t v = uint32_t(int32_t(std::lround(s))) & 0xFFFF;
        wave.push_back(char(v & 0xFF));
        wave.push_back(char(v >> 8));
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
    const std::string wave = BeepWave();
    const bool written = std::fwrite(wave.data(), 1, wave.size(), file) == wave.size();
    return std::fclose(file) == 0 && written;
}

// ---- play-sound: one sound at a time, the latest call's ----

struct SoundDone {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

void OnSoundBuffer(WaveOutDevice*, uint32_t message, void* context, WaveOutHeader*) {
    if (message != kWaveOutDone) return;
    auto* state = static_cast<SoundDone*>(context);
    std::lock_guard<std::mutex> guard(state->lock);
    state->done = true;
    state->changed.notify_all();
}

// The asynchronous sound in progress; its thread is joined by whoever starts or stops the next one.
std::mutex g_soundLock;
std::thread g_soundThread;
// The device of the sound playing; a stopper resets it under the device lock, so it cannot be closed
// in the meantime.
std::mutex g_deviceLock;
WaveOutDevice* g_soundDevice = nullptr;
std::atomic<bool> g_soundPlaying{false};

bool PlayWaveData(const WaveData& wave) {
    SoundDone state;
    WaveOutDevice* device = nullptr;
    if (WaveOutOpen(&device, wave.format, &OnSoundBuffer, &state) != kMmOk) return false;
    {
        std::lock_guard<std::mutex> guard(g_deviceLock);
        g_soundDevice = device;
    }
    WaveOutHeader header;
    header.data = const_cast<uint8_t*>(wave.samples);
    header.length = wave.bytes;
    WaveOutPrepareHeader(device, &header);
    const bool written = WaveOutWrite(device, &header) == kMmOk;
    if (written) {
        std::unique_lock<std::mutex> lock(state.lock);
        state.changed.wait(lock, [&] { return state.done; });
    }
    {
        std::lock_guard<std::mutex> guard(g_deviceLock);
        g_soundDevice = nullptr;
    }
    WaveOutUnprepareHeader(device, &header);
    WaveOutClose(device);
    return written;
}

// Under the sound lock.
void StopSoundLocked() {
    if (!g_soundThread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(g_deviceLock);
        if (g_soundDevice != nullptr) WaveOutReset(g_soundDevice);
    }
    g_soundThread.join();
}

} // namespace

bool PlaySoundMemory(const uint8_t* wav, uint32_t size, uint32_t flags) {
    WaveData wave;
    if (!(flags & kSoundMemory) || ParseWave(wav, size, &wave) != kWaveOk || wave.bytes == 0) {
        if (!(flags & kSoundNoDefault)) PlayDefaultBeep();
        return false;
    }
    std::lock_guard<std::mutex> guard(g_soundLock);
    if ((flags & kSoundNoStop) && g_soundPlaying.load(std::memory_order_acquire)) return false;
    StopSoundLocked();
    if (!(flags & kSoundAsync)) return PlayWaveData(wave);
    g_soundPlaying.store(true, std::memory_order_release);
    g_soundThread = std::thread([wave] {
        PlayWaveData(wave);
        g_soundPlaying.store(false, std::memory_order_release);
    });
    return true;
}

void StopSound() {
    std::lock_guard<std::mutex> guard(g_soundLock);
    StopSoundLocked();
}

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
