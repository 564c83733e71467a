/*
 * Checks the speech module's own methods: volume levels, vibration as a level, the choice of
 * players and sounds played without the queue. The volume tests write the platform's wave output
 * register and read it back; one level is 13107, a fifth of 0xFFFF, and the module writes the same
 * value to both 16-bit halves. Start has to come first in each test, as it creates the players and
 * settings that the module works with.
 */
#include "speech/SpeechModule.h"

#include <gtest/gtest.h>

#include "SpeechFixture.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "platform/audio/WaveOut.h"

namespace {

using speechtest::Calls;
using speechtest::SpeechTest;
using speechtest::VibrationAvailable;

// A global, because the platform takes a plain function for the beep and that function can carry
// no state.
int g_beeps = 0;
bool CountBeep() {
    ++g_beeps;
    return true;
}

// The device's volume register is the process's: each test leaves it as it found it.
class VolumeTest : public SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        m_saved = platform::audio::GetWaveOutVolume();
        g_beeps = 0;
        platform::audio::SetBeepFunction(&CountBeep);
    }
    void TearDown() override {
        platform::audio::SetBeepFunction(nullptr);
        platform::audio::SetWaveOutVolume(m_saved);
        SpeechTest::TearDown();
    }

private:
    uint32_t m_saved = 0;
};

TEST_F(VolumeTest, LevelsAreStepsOfTheWaveOutputVolume) {
    Start();
    Speech& speech = Speech::Instance();
    struct Case {
        uint32_t device;
        int32_t level;
    };
    // The level is the low half divided by 13107, rounded down: 65535 gives 5, 32768 gives 2 and
    // 13106 gives 0. The last case has only its high half set and still reads as 0.
    for (const Case& c : {Case{0xFFFF, 5}, Case{0x8000, 2}, Case{0x3332, 0}, Case{0xFFFF0000u, 0}}) {
        platform::audio::SetWaveOutVolume(c.device);
        EXPECT_EQ(speech.GetVolumeLevel(), c.level) << std::hex << c.device;
    }
    EXPECT_EQ(speech.SetVolumeLevel(3, false), 1);
    EXPECT_EQ(platform::audio::GetWaveOutVolume(), 39321u * 0x10001u) << "both channels";
    // A negative level is taken as 0, and the true asks for the beep; the call before passed false
    // and made none.
    speech.SetVolumeLevel(-2, true);
    EXPECT_EQ(platform::audio::GetWaveOutVolume(), 0u);
    EXPECT_EQ(g_beeps, 1);
}

TEST_F(VolumeTest, LevelOneMeansVibrationWhereTheDeviceCanVibrate) {
    SpeechMgr* manager = Start();
    Speech& speech = Speech::Instance();
    speech.SetVolumeWithVibrate(1, false);
    EXPECT_EQ(platform::audio::GetWaveOutVolume(), 0u);
    EXPECT_TRUE(speech.vibrate.load());
    EXPECT_TRUE(speech.canVibrate.load());
    ASSERT_TRUE(Calls().WaitForCalls(1));
    EXPECT_EQ(Calls().Calls()[0].player, kPlayerVibration) << "one buzz as feedback";

    // With level 1 taken by vibration, the levels above it move down by one step, so 3 gives 2 *
    // 13107 = 26214 a channel.
    speech.SetVolumeWithVibrate(3, false);
    EXPECT_EQ(platform::audio::GetWaveOutVolume(), 2u * 13107u * 0x10001u);
    EXPECT_FALSE(speech.vibrate.load());

    // Availability is asked again at each call, so the same level 1 now means one step of sound.
    VibrationAvailable() = false;
    speech.SetVolumeWithVibrate(1, false);
    EXPECT_EQ(platform::audio::GetWaveOutVolume(), 13107u * 0x10001u) << "the level as it is";
    EXPECT_FALSE(speech.vibrate.load());
    EXPECT_FALSE(speech.canVibrate.load());
    (void)manager;
}

TEST_F(SpeechTest, PlayersAreFoundAndSelectedByTheirIds) {
    Start();
    Speech& speech = Speech::Instance();
    for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration}) {
        ASSERT_NE(speech.FindPlayer(id), nullptr) << id;
        EXPECT_EQ(speech.FindPlayer(id)->Id(), id);
    }
    EXPECT_EQ(speech.GetTtsEngine(), speech.FindPlayer(kPlayerTts));
    EXPECT_FALSE(speech.ttsUnavailable.load());
    // No player has the id 3, so the call answers 0 and leaves the choice alone.
    EXPECT_EQ(speech.SelectPlayer(3), 0);
    EXPECT_EQ(speech.GetActivePlayer(), speech.FindPlayer(kPlayerOgg)) << "unchanged";

    // Unqueued, a user-interface sound plays on the caller's thread.
    speech.PlayAudioFile(u"atturnwarning", 3, false);
    ASSERT_EQ(Calls().Calls().size(), 1u);
    EXPECT_EQ(Calls().Calls()[0].player, kPlayerWav);
    EXPECT_EQ(Calls().Calls()[0].msgClass, 3) << "the caller's mode";
}

TEST_F(SpeechTest, TheSmallestDevicesGetNoTextToSpeechEngine) {
    MemoryBudget* budget = nullptr;
    // The sizes must be small before the module's Init runs, because that is when it decides
    // whether to create the engine.
    Start([&] {
        budget = Module::GetObjectC(DQorUtil::Instance());
        // A device of 1 MB is of tier 0.
        if (budget != nullptr) budget->SetConfiguredSizes(1024, 1024);
    });
    ASSERT_NE(budget, nullptr);
    // The module made its decision during Start, so the sizes can go back before the checks.
    budget->SetConfiguredSizes(0, 0);
    Speech& speech = Speech::Instance();
    EXPECT_TRUE(speech.ttsUnavailable.load());
    EXPECT_EQ(speech.GetTtsEngine(), nullptr);
    EXPECT_EQ(speech.FindPlayer(kPlayerTts), nullptr);
    for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerVibration})
        EXPECT_NE(speech.FindPlayer(id), nullptr) << id;
}

} // namespace
