#include "platform/audio/WaveOut.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

using namespace platform::audio;

// The done notices of one output, with the thread each came on.
struct Notices {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<WaveOutHeader*> done;
    std::vector<std::thread::id> threads;

    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return done.size() >= n; });
    }
};

void OnDone(WaveOutDevice*, uint32_t message, void* context, WaveOutHeader* header) {
    auto* notices = static_cast<Notices*>(context);
    std::lock_guard<std::mutex> guard(notices->lock);
    if (message != kWaveOutDone) return;
    notices->done.push_back(header);
    notices->threads.push_back(std::this_thread::get_id());
    notices->changed.notify_all();
}

int16_t Sample(const std::string& wave, size_t index) {
    const size_t at = kWaveHeaderBytes + 2 * index;
    return int16_t(uint16_t(uint8_t(wave[at]) | uint8_t(wave[at + 1]) << 8));
}

// Each test writes into a WAV file of its own and leaves the volume as it found it.
class WaveOutSink : public ::testing::Test {
protected:
    void SetUp() override {
        m_volume = GetWaveOutVolume();
        setenv(kAudioWavVariable, m_dir.File("out.wav").c_str(), 1);
    }
    void TearDown() override {
        unsetenv(kAudioWavVariable);
        SetWaveOutVolume(m_volume);
    }
    std::string Out() { return m_dir.Read("out.wav"); }

    testsupport::TempDir m_dir;

private:
    uint32_t m_volume = 0;
};

TEST_F(WaveOutSink, ConcurrentBuffersArePlayedInOrderAndComeBackFromTheAudioThread) {
    WaveFormat mono;
    Notices notices;
    WaveOutDevice* device = nullptr;
    ASSERT_EQ(WaveOutOpen(&device, mono, &OnDone, &notices), kMmOk);
    int16_t samples[3][2] = {{1000, -1000}, {2000, -2000}, {30000, -30000}};
    WaveOutHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = reinterpret_cast<uint8_t*>(samples[i]);
        headers[i].length = sizeof samples[i];
        EXPECT_EQ(WaveOutWrite(device, &headers[i]), kWaveUnprepared);
        ASSERT_EQ(WaveOutPrepareHeader(device, &headers[i]), kMmOk);
    }
    // Half volume on the left channel, which a mono output plays.
    SetWaveOutVolume(0xFFFF8000u);
    for (WaveOutHeader& header : headers)
        ASSERT_EQ(WaveOutWrite(device, &header), kMmOk);
    ASSERT_TRUE(notices.WaitFor(3));
    EXPECT_EQ(notices.done, (std::vector<WaveOutHeader*>{&headers[0], &headers[1], &headers[2]}));
    for (std::thread::id id : notices.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    for (WaveOutHeader& header : headers) {
        EXPECT_TRUE(header.flags & kHeaderDone);
        EXPECT_EQ(WaveOutUnprepareHeader(device, &header), kMmOk);
    }
    EXPECT_EQ(WaveOutClose(device), kMmOk);

    const std::string wave = Out();
    ASSERT_EQ(wave.size(), kWaveHeaderBytes + 12);
    EXPECT_EQ(Read32(wave, 40), 12u);
    EXPECT_EQ(Sample(wave, 0), 500);
    EXPECT_EQ(Sample(wave, 3), -1000);
    EXPECT_EQ(Sample(wave, 4), 15000);
}

TEST_F(WaveOutSink, TheFileTakesEverySoundOfOneFormat) {
    WaveFormat mono;
    int16_t samples[4] = {1, 2, 3, 4};
    for (int round = 0; round < 2; ++round) {
        Notices notices;
        WaveOutDevice* device = nullptr;
        ASSERT_EQ(WaveOutOpen(&device, mono, &OnDone, &notices), kMmOk);
        WaveOutHeader header;
        header.data = reinterpret_cast<uint8_t*>(samples);
        header.length = sizeof samples;
        WaveOutPrepareHeader(device, &header);
        WaveOutWrite(device, &header);
        ASSERT_TRUE(notices.WaitFor(1));
        EXPECT_EQ(WaveOutClose(device), kMmOk);
    }
    EXPECT_EQ(Out().size(), kWaveHeaderBytes + 16) << "appended";

    WaveFormat stereo;
    stereo.channels = 2;
    WaveOutDevice* device = nullptr;
    EXPECT_EQ(WaveOutOpen(&device, stereo, &OnDone, nullptr), kWaveBadFormat);
    EXPECT_EQ(device, nullptr);
    stereo.bitsPerSample = 8;
    EXPECT_EQ(WaveOutOpen(&device, stereo, &OnDone, nullptr), kWaveBadFormat);
}

int g_beeps = 0;
bool CountBeep() {
    ++g_beeps;
    return true;
}

TEST_F(WaveOutSink, PlaySoundPlaysAFileInMemoryAndBeepsForABadOne) {
    WaveFormat mono;
    std::string file = WaveHeader(mono, 4);
    file += std::string("\x10\x00\x20\x00", 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_TRUE(PlaySoundMemory(bytes, uint32_t(file.size()), kSoundMemory | kSoundNoDefault));
    EXPECT_EQ(Out().substr(kWaveHeaderBytes), file.substr(kWaveHeaderBytes));

    ASSERT_TRUE(PlaySoundMemory(bytes, uint32_t(file.size()), kSoundMemory | kSoundAsync));
    StopSound();

    g_beeps = 0;
    SetBeepFunction(&CountBeep);
    EXPECT_FALSE(PlaySoundMemory(bytes, 20, kSoundMemory));
    EXPECT_FALSE(PlaySoundMemory(bytes, 20, kSoundMemory | kSoundNoDefault));
    SetBeepFunction(nullptr);
    EXPECT_EQ(g_beeps, 1);
}

TEST(WaveOut, WithoutASinkOrADeviceThereIsNoOutput) {
    unsetenv(kAudioWavVariable);
    unsetenv(kAudioSinkVariable);
    WaveOutDevice* device = nullptr;
    EXPECT_EQ(WaveOutOpen(&device, WaveFormat(), &OnDone, nullptr), kMmNoDevice) << "no sound card here";
    EXPECT_EQ(device, nullptr);
}

} // namespace
