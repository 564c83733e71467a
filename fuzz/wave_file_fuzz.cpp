// WAV prompts and sounds arrive with voice downloads. Any bytes through the WAV reader: what it
// accepts lies inside the bytes given, in whole sample frames of a format the output plays.
#include <cstddef>
#include <cstdint>

#include "platform/audio/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::audio::WaveData wave;
    if (platform::audio::ParseWave(data, size, &wave) != platform::audio::kWaveOk) return 0;
    if (wave.samples < data || wave.samples + wave.bytes > data + size) __builtin_trap();
    const uint32_t frame = wave.format.BlockAlign();
    if (frame == 0 || wave.bytes % frame != 0) __builtin_trap();
    // Every sample is read, as the output reads them.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < wave.bytes; ++i)
        sum += wave.samples[i];
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
