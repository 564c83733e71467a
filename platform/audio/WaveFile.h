// The RIFF WAVE layout as far as sound here needs it: reading the format and the samples of a WAV
// file held in memory, and the 44-byte header of a plain PCM file written by the sinks and the beep.
//
// Reading is bounds-checked against the bytes given: chunks are walked by their declared sizes (odd
// sizes padded to even, as RIFF pads), a chunk that runs past the end is cut to the bytes there, and
// nothing is read beyond them. Only 16-bit PCM is played, mono or stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::audio {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kPcmBits = 16;
constexpr uint32_t kWaveHeaderBytes = 44;
constexpr uint16_t kMaxChannels = 2;

struct WaveFormat {
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint16_t bitsPerSample = kPcmBits;

    uint16_t BlockAlign() const { return uint16_t(channels * (bitsPerSample / 8)); }
    uint32_t AvgBytesPerSec() const { return samplesPerSec * BlockAlign(); }
    bool operator==(const WaveFormat& o) const {
        return channels == o.channels && samplesPerSec == o.samplesPerSec && bitsPerSample == o.bitsPerSample;
    }
};

// The samples of a parsed file: they lie inside the bytes parsed, whole sample frames only.
struct WaveData {
    WaveFormat format;
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
};

// Answers of ParseWave.
constexpr int kWaveOk = 0;
constexpr int kWaveNotRiff = -1;
constexpr int kWaveNoFormat = -2;
// Compressed, 8-bit, more than two channels or a rate of 0.
constexpr int kWaveUnsupported = -3;
constexpr int kWaveNoData = -4;

int ParseWave(const uint8_t* bytes, size_t size, WaveData* out);

// The header of a 16-bit PCM file holding dataBytes of samples.
std::string WaveHeader(const WaveFormat& format, uint32_t dataBytes);

} // namespace platform::audio
