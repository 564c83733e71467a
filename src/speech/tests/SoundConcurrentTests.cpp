// The sound players are reached from two threads: the speech thread plays prompts while the UI
// thread plays its sounds unqueued, and an asynchronous Ogg prompt plays on its own thread while the
// cache goes on trimming itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "SoundPlayerFixture.h"
#include "speech/OggPlayer.h"
#include "speech/SoundClip.h"
#include "speech/SpeechCache.h"

namespace {

using soundtest::EncodeOgg;
using soundtest::EncodeWav;
using soundtest::SoundPlayerTest;
using soundtest::Tone;

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(SoundPlayerTest, ConcurrentUiSoundsDuringSpeechPlayback) {
    SpeechMgr* manager = Start();
    InstallPackedVoice(u"Standard", {{"500mwarning.ogg", EncodeOgg(Tone(1100))},
                                     {"leftturn.ogg", EncodeOgg(Tone(1300))},
                                     {"then.ogg", EncodeOgg(Tone(700))},
                                     {"rightturn.ogg", EncodeOgg(Tone(900))}});
    const std::string audio = Host(GetSpeechSettings()->AudioDir());
    m_dir.Write(audio.substr(m_dir.Path().size() + 1) + "/beep.wav", EncodeWav(Tone(100)));
    constexpr int kInstructions = 8;
    constexpr int kBeeps = 40;
    std::thread ui([] {
        for (int i = 0; i < kBeeps; ++i)
            Speech::Instance().PlayAudioFile(u"beep", kPlayModeWait, false);
    });
    for (int i = 0; i < kInstructions; ++i) {
        Utterance u;
        // Distinct texts of the default class: none replaces another.
        u.msgClass = kClassDefault;
        u.text = CWideString::FromInt(i);
        u.param1 = 1;
        u.param2 = 3;
        u.param3 = 2;
        manager->Say(u);
    }
    ui.join();
    SpeechPlayer* ogg = Speech::Instance().FindPlayer(kPlayerOgg);
    // The player's last buffers reach the output after it stops counting as playing: the sink is
    // waited for until it holds every frame (or the generous deadline passes), then checked exactly.
    const long expected = kInstructions * 4000 + kBeeps * 100;
    EXPECT_TRUE(WaitUntil([&] {
        return manager->Queue().Count() == 0 && !ogg->playing.load() && Sink().frames >= expected;
    }));
    EXPECT_EQ(Sink().frames, expected);
}

TEST_F(SoundPlayerTest, ConcurrentEvictionDuringAsynchronousPlayback) {
    SpeechMgr* manager = Start();
    InstallPackedVoice(u"Standard", {{"attention.ogg", EncodeOgg(Tone(40000))}});
    const std::string folder = VoiceFolder(u"Standard").substr(m_dir.Path().size() + 1);
    for (int i = 0; i < 30; ++i)
        m_dir.Write(folder + "other" + std::to_string(i) + ".wav", EncodeWav(Tone(10)));
    auto* ogg = static_cast<OggPlayer*>(Speech::Instance().FindPlayer(kPlayerOgg));
    const CWideString voice = GetSpeechSettings()->VoiceDir();

    platform::audio::HoldOutput(true);
    ASSERT_EQ(ogg->PlayFile(voice.GetBuffer(), u"attention", kPlayModeAsync), 1);
    SpeechCache& cache = manager->Cache();
    std::thread trimmer([&] {
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 30; ++i) {
                CWideString path = voice;
                path.Append(u"other");
                path.Append(CWideString::FromInt(i));
                path.Append(u".wav");
                cache.Release(cache.Get(path, GetSpeechSettings()));
            }
            cache.Evict(0, 0);
        }
    });
    trimmer.join();
    platform::audio::HoldOutput(false);
    EXPECT_TRUE(WaitUntil([&] { return !ogg->IsPlayingSound(); }));
    EXPECT_EQ(Sink().frames, 40000) << "the clip played whole";
    cache.Evict(0, 0);
    EXPECT_EQ(cache.Count(), 0u) << "and was handed back at its end";
}

} // namespace
