// The speech module with its real sound players on a device in a temporary folder: the wave output
// writes into the test's sink file, which sox reads back; voices are written as prompt packs or loose
// files into the voice folder of the current language.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "SoundFixtures.h"
#include "SpeechFixture.h"
#include "platform/audio/WaveOut.h"
#include "dqorutil/CNarrowString.h"
#include "platform/fs/DeviceFiles.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "language/Language.h"
#include "speech/SoundPlayers.h"
#include "speech/SpeechSettings.h"
#include "tools/packwriter/PackWriter.h"

namespace soundtest {

class SoundPlayerTest : public speechtest::SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        UseSpeechPlayers();
        // Without the engine: these voices are recorded ones, and the engine's would join every list.
        Speech::SetPlayerFactory(kPlayerTts, nullptr);
        setenv(platform::audio::kAudioWavVariable, SinkPath().c_str(), 1);
    }
    void TearDown() override {
        SpeechTest::TearDown();
        unsetenv(platform::audio::kAudioWavVariable);
    }

    std::string SinkPath() const { return m_dir.File("sink.wav"); }
    SoxReading Sink() const { return ReadWithSox(SinkPath()); }

    // The host folder of a device folder (with its trailing separator).
    static std::string Host(const CWideString& device) {
        CNarrowString* narrow = device.GetNarrow();
        std::string host;
        platform::fs::ToHostPath(narrow != nullptr ? narrow->GetBuffer() : "", &host);
        return host;
    }

    // The voice folder "<SpeechDir><locale>\<voice>\" of the current language, made on the host.
    std::string VoiceFolder(const char16_t* voice) {
        char16_t locale[32] = {};
        GetLanguageLocale(GetLanguage()->CurrentLanguageId(), locale, 32, true);
        CWideString folder = GetSpeechSettings()->SpeechDir();
        folder.Append(locale);
        folder.Append(u"\\");
        folder.Append(voice);
        folder.Append(u"\\");
        std::string host = Host(folder);
        if (host.empty() || host.back() != '/') host += '/';
        m_dir.Write(host.substr(m_dir.Path().size() + 1) + "keep", "");
        return host;
    }

    // Writes the voice's pack of Ogg clips and selects it.
    void InstallPackedVoice(const char16_t* voice, const std::vector<packwriter::Entry>& clips) {
        const std::string folder = VoiceFolder(voice);
        CWideString name;
        name.Assign(voice);
        CNarrowString* narrow = name.GetNarrow();
        ASSERT_TRUE(packwriter::WritePack(folder + narrow->GetBuffer(), clips));
        GetSpeechSettings()->SelectVoice(name, SpeechSettings::kVoiceOgg);
    }
};

} // namespace soundtest
