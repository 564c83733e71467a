// The voice list: the document read with the installed voice folders, the engine's voices, the
// readers, voice selection by name and the welcome sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "SoundPlayerFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "speech/SpeechModule.h"
#include "testsupport/PassCount.h"

namespace {

using soundtest::EncodeOgg;
using soundtest::SoundPlayerTest;
using soundtest::Tone;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

constexpr const char* kTwoLanguages =
    "<?xml version=\"1.0\"?>\n<Catalog><ArrayOfLanguages>\n"
    "<Language Name=\"English\" ID=\"0\">"
    "<Voice Name=\"Standard\" Format=\"1\" URL=\"http://example.org/standard\"/>"
    "<Voice Name=\"Frank\" Format=\"2\"/>"
    "<Voice Name=\"Packed\" Format=\"0\"/>"
    "<Voice Name=\"..\\..\\Windows\" Format=\"1\"/>"
    "</Language>\n"
    "<Any Name=\"Italiano\" ID=\"5\"><Voice Name=\"Marco\"/></Any>\n"
    "</ArrayOfLanguages><ArrayOfLanguages><L Name=\"ignored\" ID=\"9\"/></ArrayOfLanguages></Catalog>\n";

class VoiceListTest : public SoundPlayerTest {
protected:
    // Writes the document into RuntimeDir.
    void WriteList(const std::string& document) {
        std::string host = Host(GetConfigStore()->GetRuntimeDir());
        if (host.back() != '/') host += '/';
        m_dir.Write(host.substr(m_dir.Path().size() + 1) + "languagelist.xml", document);
    }
    // Event 27: the list is built again from what is installed now (the start-up may have built it).
    static void DataChanged() {
        DQorUtil::Instance().GetEventBus()->Send(SpeechSettings::kEventDataChanged, nullptr);
    }
    void WriteVoiceFile(const char16_t* voice, const std::string& name) {
        const std::string folder = VoiceFolder(voice);
        m_dir.Write(folder.substr(m_dir.Path().size() + 1) + name, "x");
    }
};

TEST_F(VoiceListTest, TheDocumentAndTheVoiceFoldersMakeTheListWithoutTheEnginesVoicesWhenThereIsNoEngine) {
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    WriteList(kTwoLanguages);
    // The document says Ogg; the folder holds WAV prompts.
    WriteVoiceFile(u"Standard", "trvowelcome.wav");
    WriteVoiceFile(u"Packed", "Packed.dat");
    EXPECT_FALSE(settings->PromptPackFound());
    DataChanged();
    settings->ScanVoices();

    ASSERT_EQ(settings->LanguageCount(), 2u);
    VoiceLanguage english;
    ASSERT_EQ(settings->GetVoiceEntry(0, english), 1);
    EXPECT_EQ(Narrow(english.name), "English");
    ASSERT_EQ(english.voices.Count(), 2u) << "the engine's voice and the unsafe name are gone";
    struct Expect {
        const char* name;
        int32_t format;
        int32_t state;
    };
    const Expect expected[] = {{"Standard", SpeechSettings::kVoiceWav, 1}, {"Packed", SpeechSettings::kVoiceOgg, 1}};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Narrow(english.voices.GetAt(i)->name), expected[i].name);
        EXPECT_EQ(english.voices.GetAt(i)->format, expected[i].format) << expected[i].name;
        EXPECT_EQ(english.voices.GetAt(i)->state, expected[i].state) << expected[i].name;
    }
    EXPECT_EQ(Narrow(english.voices.GetAt(0)->url), "http://example.org/standard");
    EXPECT_TRUE(settings->PromptPackFound());

    // Italian has no folder: its voice stays missing and the screens see none.
    EXPECT_EQ(settings->FindLanguageIndex(5), 1);
    EXPECT_EQ(settings->FindVoiceLanguage(5).voices.Count(), 1u);
    EXPECT_EQ(settings->GetAvailableVoices(5).voices.Count(), 0u);
    EXPECT_EQ(settings->FindVoiceForLanguage(5, 1).name.GetLength(), 0u);
    EXPECT_EQ(settings->GetVoiceEntry(2, english), 0);
    EXPECT_EQ(settings->MarkVoiceUnavailable(5, 0), 1);
    EXPECT_EQ(settings->FindVoiceForLanguage(5, 0).state, VoiceEntry::kStateUnavailable);
    EXPECT_EQ(settings->MarkVoiceUnavailable(5, 3), 0);

    // Once until event 27: a second scan adds nothing.
    settings->ScanVoices();
    EXPECT_EQ(settings->LanguageCount(), 2u);
}

TEST_F(VoiceListTest, TheTypeOfAVoiceIsFoundByTheStartOfItsName) {
    WriteSettings("[Speech]\n\"VoiceType\"=1\n\"VoiceName\"=\"Nobody\"\n");
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    CWideString name;
    // An empty list: even an empty name matches nothing, and the stored type stands.
    settings->SelectVoice(name, SpeechSettings::kVoiceByName);
    EXPECT_EQ(GetConfigStore()->GetInt("Speech", "VoiceType"), 1);
    name.Assign(u"Nobody");
    settings->SelectVoice(name, SpeechSettings::kVoiceByName);
    EXPECT_EQ(GetConfigStore()->GetInt("Speech", "VoiceType"), 1);

    WriteList(kTwoLanguages);
    WriteVoiceFile(u"Standard", "trvowelcome.wav");
    DataChanged();
    settings->ScanVoices();
    struct Case {
        const char16_t* name;
        int32_t format;
    };
    // "Standard" became WAV; an empty name matches the first voice; no match gives Speech\VoiceType.
    const Case cases[] = {{u"Standard", 0}, {u"Stan", 0}, {u"", 0}, {u"Pack", 0}, {u"standard", 1}, {u"Nobody", 1}};
    for (const Case& c : cases) {
        name.Assign(c.name);
        EXPECT_EQ(settings->GetVoiceFormat(name), c.format) << Narrow(name);
    }
    // A voice that is not there is kept as the choice, and the language's installed one speaks.
    name.Assign(u"Nobody");
    settings->SelectVoice(name, SpeechSettings::kVoiceByName);
    EXPECT_EQ(GetConfigStore()->GetInt("Speech", "VoiceType"), 1);
    EXPECT_EQ(Narrow(Config_GetStringObject("Speech", "VoiceName")), "Nobody");
    EXPECT_EQ(Narrow(settings->VoiceName()), "Standard");
    EXPECT_EQ(Speech::Instance().GetActivePlayer()->Id(), kPlayerWav);
    name.Assign(u"Standard");
    settings->SelectVoice(name, SpeechSettings::kVoiceByName);
    EXPECT_EQ(GetConfigStore()->GetInt("Speech", "VoiceType"), 0);
    EXPECT_EQ(Speech::Instance().GetActivePlayer()->Id(), kPlayerWav);
    CWideString display;
    settings->GetSelectedVoiceDisplayName(display);
    EXPECT_EQ(Narrow(display), "Standard");
}

TEST_F(VoiceListTest, WelcomeSoundsComeFromTheWelcomeFolderOrTheLanguagesFirstOggVoice) {
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    WriteList(kTwoLanguages);
    // Standard turns out WAV, Packed Ogg.
    WriteVoiceFile(u"Standard", "trvowelcome.wav");
    WriteVoiceFile(u"Packed", "trvowelcome.ogg");
    DataChanged();
    // No welcome folder yet: the first Ogg voice of English becomes it.
    CWideString path;
    ASSERT_TRUE(settings->GetWelcomePath(1, path));
    CWideString expected = settings->SpeechDir();
    expected.Append(u"en-us\\Packed\\trvowelcome");
    EXPECT_EQ(Narrow(path), Narrow(expected));
    char stored[64] = {};
    GetConfigStore()->GetString("Speech", "WelcomeFile", stored, sizeof stored);
    EXPECT_STREQ(stored, "en-us\\Packed");

    struct Case {
        int32_t id;
        const char* ends;
    };
    const Case cases[] = {{7, "\\trvowelcomelivepro"}, {6, "\\trvowelcomelivetruck"}, {9, "\\Packed\\"}};
    for (const Case& c : cases) {
        const std::string welcome = Narrow(settings->GetWelcomePath(c.id));
        ASSERT_GE(welcome.size(), std::strlen(c.ends));
        EXPECT_EQ(welcome.substr(welcome.size() - std::strlen(c.ends)), c.ends) << c.id;
    }
}

std::atomic<int> g_languageEvents{0};

int32_t CountLanguageEvent(uint32_t, CEventPayload*) {
    ++g_languageEvents;
    return 0;
}

TEST_F(VoiceListTest, InsertedLanguagesKeepTheirIdOrderAndEachIsAnnounced) {
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    // An empty list.
    DataChanged();
    g_languageEvents = 0;
    SubscribeEventCallback(&CountLanguageEvent, SpeechSettings::kEventLanguageAdded);
    for (int32_t id : {7, 3, 5})
        settings->InsertLanguage(id);
    DQorUtil::Instance().GetEventBus()->RemoveCallback(&CountLanguageEvent);
    ASSERT_EQ(settings->LanguageCount(), 3u);
    const int32_t order[] = {3, 5, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        VoiceLanguage language;
        settings->GetVoiceEntry(i, language);
        EXPECT_EQ(language.id, order[i]);
        EXPECT_EQ(language.voices.Count(), 0u);
    }
    EXPECT_EQ(g_languageEvents.load(), 3);
}

TEST_F(VoiceListTest, ARecordedVoiceSampleIsQueuedAsAFileForItsPlayer) {
    // The WAV player records what it is asked to play.
    Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    WriteList(kTwoLanguages);
    WriteVoiceFile(u"Standard", "trvowelcome.wav");
    DataChanged();
    Speech::Instance().PlayVoiceSample(0, 0);
    ASSERT_TRUE(speechtest::Calls().WaitForCalls(1));
    const speechtest::Call call = speechtest::Calls().Calls()[0];
    EXPECT_EQ(call.player, kPlayerWav);
    EXPECT_EQ(call.what, "PlayFile");
    CWideString expected = settings->SpeechDir();
    expected.Append(u"en-us\\Standard\\trvowelcome");
    EXPECT_EQ(call.text, std::u16string(expected.GetBuffer()));
}

// Event 27 empties the list on one thread while another builds and reads it.
TEST_F(VoiceListTest, ConcurrentDataChangeAndWelcomeLookUps) {
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    WriteList(kTwoLanguages);
    WriteVoiceFile(u"Packed", "trvowelcome.ogg");
    std::atomic<bool> done{false};
    testsupport::PassCount passes;
    std::thread reader([&] {
        while (!done.load()) {
            settings->GetWelcomePath(1);
            settings->GetAvailableVoices(0);
            passes.Add();
        }
    });
    // Each change after a read, so that reads and rescans interleave.
    int seen = 0;
    int i = 0;
    for (; i < 20 && passes.WaitPast(&seen); ++i)
        DQorUtil::Instance().GetEventBus()->Send(SpeechSettings::kEventDataChanged, nullptr);
    done = true;
    reader.join();
    EXPECT_EQ(i, 20) << "the reader stopped reading";
    settings->ScanVoices();
    EXPECT_EQ(settings->LanguageCount(), 2u);
}

} // namespace

// The first page's language choice (Language::SetLanguage) with the recorded voice chosen before: a
// language whose folder holds that voice keeps it, one with another voice of its own speaks with that
// one, and one with no voice at all keeps the choice and says in the log that nothing will be heard.
TEST_F(VoiceListTest, ALanguageChoiceKeepsAVoiceThatSpeaksItAndElseSpeaksWithOneThatDoes) {
    Start();
    SpeechSettings* settings = GetSpeechSettings();
    Language* language = GetLanguage();
    WriteList("<?xml version=\"1.0\"?>\n<ArrayOfLanguages>"
              "<Language Name=\"US English\" ID=\"0\"><Voice Name=\"Standard\" Format=\"1\"/></Language>"
              "<Language Name=\"UK English\" ID=\"1\"><Voice Name=\"Kate\" Format=\"1\"/></Language>"
              "<Language Name=\"German\" ID=\"2\"/></ArrayOfLanguages>\n");
    language->SetLanguage(1, false);
    InstallPackedVoice(u"Kate", {{"leftturn.ogg", EncodeOgg(Tone(2000))}});
    language->SetLanguage(0, false);
    InstallPackedVoice(u"Standard", {{"leftturn.ogg", EncodeOgg(Tone(1000))}});
    DataChanged();
    struct Case {
        int32_t language;
        const char* speaking;
        const char* folder; // the end of the voice folder
        int32_t frames;     // of "turn left" said
    };
    const Case cases[] = {
        {1, "Kate", "en-gb\\Kate\\", 2000},
        {0, "Standard", "en-us\\Standard\\", 1000},
        {2, "Standard", "de\\Standard\\", 0},
    };
    int32_t sounded = 0;
    for (const Case& c : cases) {
        language->SetLanguage(c.language, false);
        EXPECT_EQ(Narrow(Config_GetStringObject("Speech", "VoiceName")), "Standard") << "the choice is kept";
        EXPECT_EQ(Narrow(settings->VoiceName()), c.speaking) << c.language;
        const std::string folder = Narrow(settings->VoiceDir());
        EXPECT_EQ(folder.substr(folder.size() - std::min(folder.size(), std::strlen(c.folder))), c.folder);
        EXPECT_EQ(Speech::Instance().GetActivePlayer()->Id(), kPlayerOgg);
        Utterance turn;
        turn.param1 = 1;
        turn.param2 = 3;
        Speech::Instance().GetActivePlayer()->Speak(turn);
        sounded += c.frames;
        EXPECT_EQ(Sink().frames, sounded) << c.language;
    }
    std::vector<std::string> said;
    for (const testsupport::LogLine& line : SpeechLog("all"))
        if (line.message.find("the voice \"Standard\"") != std::string::npos) said.push_back(line.message);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "the voice \"Standard\" does not speak en-gb: speaking with \"Kate\"");
    EXPECT_EQ(said[1], "the voice \"Standard\" does not speak de, and no installed voice does");
}
