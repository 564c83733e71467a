#include "platform/audio/WaveFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::audio;

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Chunk(const char* tag, const std::string& body, uint32_t declared) {
    return std::string(tag, 4) + Le32(declared) + body;
}

std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string b;
    auto put16 = [&](uint32_t v) { b += char(v), b += char(v >> 8); };
    put16(tag);
    put16(channels);
    b += Le32(rate);
    b += Le32(rate * channels * bits / 8);
    put16(channels * bits / 8);
    put16(bits);
    return Chunk("fmt ", b, 16);
}

std::string Riff(const std::string& chunks) {
    return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WaveFile, ChunksAreWalkedWithinTheBytesThere) {
    const std::string mono = Fmt(1, 1, 8000, 16);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint32_t dataBytes;
    };
    const Case cases[] = {
        {"plain", Riff(mono + Chunk("data", "abcd", 4)), kWaveOk, 4},
        {"a data chunk past the end is cut", Riff(mono + Chunk("data", "abcdef", 1000)), kWaveOk, 6},
        {"cut to whole frames", Riff(mono + Chunk("data", "abc", 3)), kWaveOk, 2},
        {"an odd chunk before the data is padded", Riff(mono + Chunk("LIST", "xyz", 3) + std::string(1, '\0') + Chunk("data", "ab", 2)),
         kWaveOk, 2},
        {"a chunk past the end hides what follows", Riff(mono + Chunk("LIST", "xy", 99) + Chunk("data", "ab", 2)),
         kWaveNoData, 0},
        {"data before its format", Riff(Chunk("data", "ab", 2) + mono), kWaveNoFormat, 0},
        {"8-bit samples", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", "ab", 2)), kWaveUnsupported, 0},
        {"compressed", Riff(Fmt(2, 1, 8000, 16) + Chunk("data", "ab", 2)), kWaveUnsupported, 0},
        {"three channels", Riff(Fmt(1, 3, 8000, 16) + Chunk("data", "abcdef", 6)), kWaveUnsupported, 0},
        {"a short format chunk", Riff(Chunk("fmt ", "\1\0\1\0", 4)), kWaveNoFormat, 0},
        {"no RIFF header", "RIFX" + Le32(4) + "WAVE", kWaveNotRiff, 0},
        {"cut inside the header", std::string("RIFF\4\0", 6), kWaveNotRiff, 0},
    };
    for (const Case& c : cases) {
        WaveData data;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(ParseWave(bytes, c.bytes.size(), &data), c.result) << c.what;
        EXPECT_EQ(data.bytes, c.dataBytes) << c.what;
        if (c.result == kWaveOk) {
            EXPECT_GE(data.samples, bytes) << c.what;
            EXPECT_LE(data.samples + data.bytes, bytes + c.bytes.size()) << c.what;
        }
    }
}

TEST(WaveFile, TheHeaderWrittenIsReadBack) {
    WaveFormat stereo;
    stereo.channels = 2;
    stereo.samplesPerSec = 44100;
    const std::string file = WaveHeader(stereo, 8) + "12345678";
    ASSERT_EQ(WaveHeader(stereo, 8).size(), kWaveHeaderBytes);
    WaveData data;
    ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &data), kWaveOk);
    EXPECT_TRUE(data.format == stereo);
    EXPECT_EQ(data.bytes, 8u);
    EXPECT_EQ(data.format.AvgBytesPerSec(), 44100u * 4u);
}

} // namespace
