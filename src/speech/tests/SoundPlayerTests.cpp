/*
 * Feeds synthetic tones, stub files and damaged streams to the Ogg, WAV and vibration players and
 * checks what comes out. In the sound tests a clip is encoded, played by the player that Speech
 * hands out after Start, and measured in the sink file with sox, where the frame count tells what
 * sounded. The sink grows over the plays of one test, so later expectations are running totals.
 * Clip loading is checked by comparing bytes instead, and vibration by a fake driver that records
 * its calls. The sink variable, the output hold, the clock and the LED driver are process-wide, so
 * a change to them outlasts a test unless it is put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SoundPlayerFixture.h"
#include "speech/OggPlayer.h"
#include "speech/SoundClip.h"
#include "speech/SpeechCache.h"
#include "speech/VibrationPlayer.h"
#include "speech/WavPlayer.h"
#include "platform/kernel/Clock.h"
#include "platform/led/Led.h"
#include "testsupport/NoWaitClock.h"

namespace {

using packwriter::Entry;
using soundtest::EncodeOgg;
using soundtest::EncodeWav;
using soundtest::SoundPlayerTest;
using soundtest::Tone;

// Counts mono frames: a 16-bit sample takes two bytes. A stereo clip gets half as many frames into
// the same buffer.
constexpr size_t kFramesPerBuffer = OggPlayer::kBufferBytes / 2;

// A null clip and one without data both give an empty string, so a failed load can be compared
// like any other case.
std::string Bytes(const SoundClip* clip) {
    return clip != nullptr && clip->Data() != nullptr
               ? std::string(reinterpret_cast<const char*>(clip->Data()), clip->DataSize())
               : "";
}

// The lengths double from clip to clip, so each selection of prompts has its own sum: 1000 + 2000
// + 4000 + 8000 gives the 15000 of the instruction, and the alert's 16000 brings the same sink to
// 31000.
TEST_F(SoundPlayerTest, AnInstructionSoundsItsPromptsInOrder) {
    Start();
    // Each prompt a tone of its own length, so the sink's length tells which were played.
    InstallPackedVoice(u"Standard", {{"500mwarning.ogg", EncodeOgg(Tone(1000))},
                                     {"leftturn.ogg", EncodeOgg(Tone(2000))},
                                     {"then.ogg", EncodeOgg(Tone(4000))},
                                     {"rightturn.ogg", EncodeOgg(Tone(8000))},
                                     {"arrived.ogg", EncodeOgg(Tone(16000))}});
    ASSERT_TRUE(GetSpeechSettings()->PromptPackFound());
    EXPECT_EQ(Speech::Instance().GetActivePlayer(), Speech::Instance().FindPlayer(kPlayerOgg));
    Utterance u;
    u.param1 = 1;
    u.param2 = 3;
    u.param3 = 2;
    SpeechPlayer* ogg = Speech::Instance().FindPlayer(kPlayerOgg);
    EXPECT_EQ(ogg->Speak(u), 1);
    EXPECT_EQ(Sink().frames, 15000);
    // Tone defaults to half of full scale; the tolerance is there because Vorbis is lossy and does
    // not return the exact peak.
    EXPECT_NEAR(Sink().peak, 0.5, 0.05);
    Utterance alert;
    alert.promptId = 12;
    EXPECT_EQ(ogg->PlayPrompt(alert), 1);
    EXPECT_EQ(Sink().frames, 31000);
    EXPECT_FALSE(IsSpeechSounding());
}

TEST_F(SoundPlayerTest, ClipsComeFromTheVoicesPackALooseFileOrTheFirstPackOfTheirFolder) {
    Start();
    InstallPackedVoice(u"Standard", {{"then.ogg", "packed then"}});
    const std::string other = VoiceFolder(u"Other");
    ASSERT_TRUE(packwriter::WritePack(other + "Other", {{"then.ogg", "other pack"}}));
    const std::string standard = VoiceFolder(u"Standard");
    // The fixture's Write takes a path relative to the temporary folder, so the root and its
    // separator are cut off the host path first.
    m_dir.Write(standard.substr(m_dir.Path().size() + 1) + "beep.wav", "loose wav");
    m_dir.Write(standard.substr(m_dir.Path().size() + 1) + "loose.ogg", "not in the pack");

    SpeechSettings* settings = GetSpeechSettings();
    const CWideString voice = settings->VoiceDir();
    // sizeof counts the terminating null, so it is 9: the 8 letters of "Standard" plus, in effect,
    // the folder's trailing separator. What remains is the parent folder, ready for another
    // voice's name.
    CWideString otherVoice = voice.Mid(0, int32_t(voice.GetLength()) - int32_t(sizeof "Standard"));
    otherVoice.Append(u"Other\\");
    // An empty bytes field stands for a clip that must not be found: Load is then expected to
    // return false and the clip to hold no data.
    struct Case {
        CWideString folder;
        const char16_t* name;
        const char* bytes;
    };
    const Case cases[] = {
        {voice, u"then.ogg", "packed then"},
        {otherVoice, u"then.ogg", "other pack"},
        {voice, u"beep.wav", "loose wav"},
        // With a pack found, an Ogg clip is looked for in packs only.
        {voice, u"loose.ogg", ""},
    };
    for (const Case& c : cases) {
        CWideString path = c.folder;
        path.Append(c.name);
        SoundClip clip(path);
        EXPECT_EQ(clip.Load(settings), *c.bytes != 0) << c.bytes;
        EXPECT_EQ(Bytes(&clip), c.bytes);
    }
}

TEST_F(SoundPlayerTest, TwoSynchronousPlaysFollowEachOtherAndGiveEveryBufferBack) {
    Start();
    auto* ogg = static_cast<OggPlayer*>(Speech::Instance().FindPlayer(kPlayerOgg));
    const std::string first = EncodeOgg(Tone(30000, 2), 2);
    // Mono on purpose, so that the length is exactly two full buffers; the stereo clip covers a
    // length chosen without regard to the buffer size.
    const std::string exact = EncodeOgg(Tone(2 * kFramesPerBuffer));
    EXPECT_EQ(ogg->PlayBytes(reinterpret_cast<const uint8_t*>(exact.data()), uint32_t(exact.size()),
                             kPlayModeWait),
              1);
    EXPECT_EQ(ogg->BuffersWritten(), 2u) << "an exact multiple writes no empty buffer";
    EXPECT_EQ(Sink().frames, long(2 * kFramesPerBuffer));
    // The stereo clip gets a sink of its own, since a WAV file has a single channel count in its
    // header. Sink() keeps reading the old path, hence the direct ReadWithSox below, which expects
    // 2 * 30000 frames.
    unsetenv(platform::audio::kAudioWavVariable);
    setenv(platform::audio::kAudioWavVariable, m_dir.File("stereo.wav").c_str(), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ogg->PlayBytes(reinterpret_cast<const uint8_t*>(first.data()), uint32_t(first.size()),
                                 kPlayModeWait),
                  1);
    EXPECT_FALSE(ogg->IsPlayingSound());
    EXPECT_EQ(soundtest::ReadWithSox(m_dir.File("stereo.wav")).frames, 60000);
}

TEST_F(SoundPlayerTest, BadClipsPlayNothing) {
    Start();
    auto* ogg = static_cast<OggPlayer*>(Speech::Instance().FindPlayer(kPlayerOgg));
    const std::string good = EncodeOgg(Tone(5000));
    // Keeps the first two thirds of the bytes, so the stream starts properly and breaks off before
    // its last page.
    const std::string cut = good.substr(0, good.size() * 2 / 3);
    const std::string garbage(4000, 'x');
    auto play = [&](const std::string& bytes) {
        return ogg->PlayBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                              kPlayModeWait);
    };
    EXPECT_EQ(play(garbage), 0);
    EXPECT_EQ(play(std::string()), 0);
    // The result is left unchecked; only the sink counts. If nothing was written at all, sox reads
    // no file and the length is -1, which also passes the bound.
    play(cut);
    EXPECT_LT(Sink().frames, 5000) << "a cut stream plays at most what it holds";
    EXPECT_FALSE(ogg->IsPlayingSound());
    // The two players report a missing file differently: -1 from the Ogg player, 0 from the WAV
    // player.
    EXPECT_EQ(ogg->PlayFile(u"\\nowhere\\", u"missing", kPlayModeWait), -1);
    WavPlayer* wav = static_cast<WavPlayer*>(Speech::Instance().FindPlayer(kPlayerWav));
    EXPECT_EQ(wav->PlayFile(u"\\nowhere\\", u"missing", kPlayModeWait), 0);
}

TEST_F(SoundPlayerTest, ConcurrentAnAsynchronousSoundIsStoppedByTheNextUnlessItMayNotBeInterrupted) {
    Start();
    auto* ogg = static_cast<OggPlayer*>(Speech::Instance().FindPlayer(kPlayerOgg));
    // Ten seconds, 220500 frames: far more than the second clip's 3000, so the total shows whether
    // the first was cut.
    const size_t longFrames = size_t(soundtest::kRate) * 10;
    const std::string longer = EncodeOgg(Tone(longFrames));
    const std::string shorter = EncodeOgg(Tone(3000));
    auto play = [&](const std::string& bytes, int32_t mode) {
        return ogg->PlayBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), mode);
    };
    // The output holds its buffers, as a slow device would: the first sound cannot end meanwhile.
    platform::audio::HoldOutput(true);
    ASSERT_EQ(play(longer, kPlayModeAsync), 1);
    EXPECT_TRUE(ogg->IsPlayingSound());
    EXPECT_EQ(play(shorter, kPlayModeAsync | kPlayModeNoInterrupt), 0) << "the first goes on";
    EXPECT_TRUE(ogg->IsPlayingSound());
    // The first has filled every buffer and waits for the output: only the output letting go can end
    // it now, so the stop request below stays up until the device sees it (a stop before the first
    // buffer would end the sound at once and the request would be gone again).
    const auto filled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ogg->BuffersWritten() < OggPlayer::kBufferCount && std::chrono::steady_clock::now() < filled)
        std::this_thread::yield();
    ASSERT_EQ(ogg->BuffersWritten(), OggPlayer::kBufferCount);
    // The output lets go once the next start has asked the first to stop.
    std::thread device([&] {
        while (!ogg->StopRequested())
            std::this_thread::yield();
        platform::audio::HoldOutput(false);
    });
    // This call raises the stop request that the device thread polls for. The thread has to be
    // running beforehand, because the test's own thread is inside the call when the output must be
    // released.
    ASSERT_EQ(play(shorter, kPlayModeAsync), 1);
    device.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ogg->IsPlayingSound() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(ogg->IsPlayingSound()) << "the second ran to its end";
    // The total holds the 3000 frames of the second sound plus whatever the first got out before
    // it stopped. Both played whole would give 223500, so staying below 220500 proves the cut.
    const long frames = Sink().frames;
    EXPECT_GE(frames, 3000);
    EXPECT_LT(frames, long(longFrames)) << "the first was cut short";
}

// The prompts before the gap stay in the sink, 700 + 300 = 1000 frames, even though Speak as a
// whole reports 0.
TEST_F(SoundPlayerTest, WavClipsSoundThroughPlaySoundAndAMissingOneEndsTheSequence) {
    Start();
    const std::string folder = VoiceFolder(u"Wave");
    const std::string relative = folder.substr(m_dir.Path().size() + 1);
    m_dir.Write(relative + "200mwarning.wav", EncodeWav(Tone(700)));
    m_dir.Write(relative + "keepleft.wav", EncodeWav(Tone(300)));
    CWideString name;
    name.Assign(u"Wave");
    GetSpeechSettings()->SelectVoice(name, SpeechSettings::kVoiceWav);
    SpeechPlayer* wav = Speech::Instance().GetActivePlayer();
    ASSERT_EQ(wav, Speech::Instance().FindPlayer(kPlayerWav));
    Utterance u;
    u.param2 = 6;
    u.param1 = 3;
    u.param3 = 1;
    // "then" is missing: nothing after it is played.
    EXPECT_EQ(wav->Speak(u), 0);
    EXPECT_EQ(Sink().frames, 1000);
}

// A motor that records its settings with the tick clock's time.
class FakeMotor final : public platform::led::LedDriver {
public:
    uint32_t Count() override { return 2; }
    bool Info(uint32_t ledNum, platform::led::LedInfo* info) override {
        if (ledNum >= 2) return false;
        info->ledNum = ledNum;
        // Only LED 1 reports the vibration cycle adjust, so a player that simply took the first
        // LED would fail the ledNum check.
        info->cycleAdjust = ledNum == 1 ? platform::led::kVibrationCycleAdjust : 1;
        return true;
    }
    bool Set(const platform::led::LedSettings& s) override {
        settings.push_back(s);
        // Kept in step with settings: the same index in both vectors belongs to one call.
        times.push_back(platform::GetTickCount());
        return true;
    }
    std::vector<platform::led::LedSettings> settings;
    std::vector<uint32_t> times;
};

TEST(VibrationPlayerTest, BuzzesTheMotorForOneSecond) {
    VibrationPlayer player;
    platform::led::SetLedDriver(nullptr);
    unsetenv(platform::led::kLedsVariable);
    // With neither a driver nor the LED variable set, the player is unavailable, and playing and
    // stopping report that with different values.
    EXPECT_EQ(player.IsAvailable(kPlayerVibration), 0);
    EXPECT_EQ(player.PlayFile(u"", u"", kPlayModeWait), 0);
    EXPECT_EQ(player.Stop(), -1);

    FakeMotor motor;
    platform::led::SetLedDriver(&motor);
    platform::SetClock(&testsupport::NoWaitClock::Instance());
    EXPECT_EQ(player.IsAvailable(kPlayerVibration), 1);
    EXPECT_EQ(player.PlayFile(u"", u"", kPlayModeWait), 1);
    // Clock and driver are reset before the first ASSERT, which would leave the test early; motor
    // is a local, and the driver pointer must not outlive it.
    platform::SetClock(nullptr);
    platform::led::SetLedDriver(nullptr);
    ASSERT_EQ(motor.settings.size(), 3u);
    const platform::led::LedSettings& on = motor.settings[1];
    EXPECT_EQ(on.ledNum, 1u);
    EXPECT_EQ(on.offOnBlink, platform::led::kLedOn);
    EXPECT_EQ(on.totalCycleTime, 150);
    EXPECT_EQ(on.onTime, 50000);
    EXPECT_EQ(on.offTime, 100000);
    EXPECT_EQ(motor.settings[2].offOnBlink, platform::led::kLedOff);
    // Both stamps come from GetTickCount, so the second between on and off is measured in ticks,
    // not by how long the test ran.
    EXPECT_EQ(motor.times[2] - motor.times[1], 1000u);
}

} // namespace
