#include "platform/audio/WaveFile.h"

#include <cstring>

namespace platform::audio {
namespace {

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kPcmFormatBytes = 16;
constexpr uint32_t kFmtChunkBytes = 16;

uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

int ParseWave(const uint8_t* bytes, size_t size, WaveData* out) {
    *out = WaveData();
    if (bytes == nullptr || size < kRiffHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kWaveNotRiff;
    bool haveFormat = false;
    size_t at = kRiffHeaderBytes;
    while (size - at >= kChunkHeaderBytes) {
        const uint8_t* chunk = bytes + at;
        const size_t left = size - at - kChunkHeaderBytes;
        const size_t declared = Read32(chunk + 4);
        const size_t length = declared < left ? declared : left;
        const uint8_t* body = chunk + kChunkHeaderBytes;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < kPcmFormatBytes) return kWaveNoFormat;
            const uint16_t tag = Read16(body);
            out->format.channels = Read16(body + 2);
            out->format.samplesPerSec = Read32(body + 4);
            out->format.bitsPerSample = Read16(body + 14);
            if (tag != kWaveFormatPcm || out->format.bitsPerSample != kPcmBits || out->format.channels == 0 ||
                out->format.channels > kMaxChannels || out->format.samplesPerSec == 0)
                return kWaveUnsupported;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return kWaveNoFormat;
            const uint32_t frame = out->format.BlockAlign();
            out->samples = body;
            out->bytes = uint32_t(length > UINT32_MAX ? UINT32_MAX : length) / frame * frame;
            return kWaveOk;
        }
        // Chunks are padded to an even size.
        const size_t step = length + (length & 1);
        if (step >= left) break;
        at += kChunkHeaderBytes + step;
    }
    return haveFormat ? kWaveNoData : kWaveNoFormat;
}

std::string WaveHeader(const WaveFormat& format, uint32_t dataBytes) {
    std::string header;
    header += "RIFF";
    Put32(header, kWaveHeaderBytes - 8 + dataBytes);
    header += "WAVEfmt ";
    Put32(header, kFmtChunkBytes);
    Put16(header, kWaveFormatPcm);
    Put16(header, format.channels);
    Put32(header, format.samplesPerSec);
    Put32(header, format.AvgBytesPerSec());
    Put16(header, format.BlockAlign());
    Put16(header, format.bitsPerSample);
    header += "data";
    Put32(header, dataBytes);
    return header;
}

} // namespace platform::audio
