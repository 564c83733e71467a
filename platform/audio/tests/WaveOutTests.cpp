#include "platform/audio/WaveOut.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/TempDir.h"

namespace {

uint32_t Read32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The beep lands in the sink folder as a WAV file whose header tells its own length: a tenth of a
// second of 16-bit mono.
TEST(WaveOut, TheBeepIsWrittenIntoTheSinkFolderAndNeedsOne) {
    testsupport::TempDir sink;
    unsetenv(platform::audio::kAudioSinkVariable);
    EXPECT_FALSE(platform::audio::PlayDefaultBeep()) << "nowhere to sound it";

    setenv(platform::audio::kAudioSinkVariable, sink.Path().c_str(), 1);
    ASSERT_TRUE(platform::audio::PlayDefaultBeep());
    unsetenv(platform::audio::kAudioSinkVariable);
    std::string wave;
    for (int n = 1; n < 100 && wave.empty(); ++n)
        wave = sink.Read("beep-" + std::to_string(n) + ".wav");
    ASSERT_GE(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 4), "WAVE");
    const uint32_t sampleRate = Read32(wave, 24);
    const uint32_t dataBytes = Read32(wave, 40);
    EXPECT_EQ(dataBytes, wave.size() - 44);
    EXPECT_EQ(dataBytes / 2, sampleRate / 10);
}

} // namespace
