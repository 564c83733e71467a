// The text-to-speech player: the text the engine is given, the engine calls in their order against a
// fake library, and the stand-in engine speaking into a WAV file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "SpeechFixture.h"
#include "dqorutil/CNarrowString.h"
#include "language/KeyTextList.h"
#include "platform/audio/WaveFile.h"
#include "platform/audio/WaveOut.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Thread.h"
#include "dqorutil/CThread.h"
#include "platform/loader/LibraryLoader.h"
#include "speech/SvoxTtsPlayer.h"
#include "speech/TtsText.h"

namespace {

namespace tts = platform::tts;

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// PrepareText rewrites its argument in place, so each call works on a fresh wide copy and the
// tables below can use narrow text.
std::string Prepared(const std::string& text, bool english) {
    CWideString wide = Wide(text);
    PrepareText(wide, english);
    return wide.GetNarrowText();
}

TEST(TtsTextTest, EnglishNumbersAreReadAsPeopleReadThem) {
    struct Case {
        const char* text;
        const char* english;
    };
    // The zero inside 105 becomes the letter o, and 123 is split after its first digit. What
    // stands before 1234 decides its form: a word is joined to it, another number makes it 12 34,
    // and at the start of the text it stays whole. 100, 1005 and 50 are left alone. The last two
    // cases show the spacing: runs of blanks shrink to one, leading blanks go, a full stop is set
    // apart and angle brackets vanish.
    const Case cases[] = {
        {"take exit 105", "take exit 1o5"},
        {"route 123", "route 1 23"},
        {"junction 1234", "junction1234"},
        {"exit 22 1234", "exit 22 12 34"},
        {"1234 metres", "1234 metres"},
        {"take i 95 north", "take i95 north"},
        // The single letter must follow a word.
        {"i 95", "i 95"},
        {"exit 100 and 1005 and 50", "exit 100 and 1005 and 50"},
        {"  turn   left.", "turn left ."},
        {"<<rue>> grimaldi", "rue grimaldi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Prepared(c.text, true), c.english) << c.text;
    // Without the English-numbers flag (German) only spacing and the marks change.
    EXPECT_EQ(Prepared("ausfahrt 105 in 1234", false), "ausfahrt 105 in 1234");
}

TEST(TtsTextTest, ALongTextIsCutAt511CharactersAndNeverOverruns) {
    std::string digits;
    while (digits.size() < 2000)
        digits += "a 1234 5678 105 ";
    // Splitting numbers makes the text longer while it is rewritten, so the limit has to hold for
    // the result as well as for the input.
    const std::string prepared = Prepared("x " + digits, true);
    EXPECT_FALSE(prepared.empty());
    EXPECT_LT(prepared.size(), 2u * kMaxPreparedChars);
    EXPECT_EQ(Prepared(std::string(600, 'a'), true).size(), size_t(kMaxPreparedChars));
}

TEST(TtsTextTest, NamesWithTranscriptionsBecomePhonemeElementsWithTheirMarkupEscaped) {
    // A full language code is used as given, a bare "de" is completed to "de-de", and an empty
    // code gives an empty prefix, which turns marking off.
    const CWideString prefix = PhonemePrefix(u"en-us", 0);
    EXPECT_EQ(std::string(prefix.GetNarrowText()), "<phoneme alphabet='x-NAVTEQ-sampa_en-us' ph='");
    EXPECT_EQ(std::string(PhonemePrefix(u"de", 2).GetNarrowText()), "<phoneme alphabet='x-NAVTEQ-sampa_de-de' ph='");
    EXPECT_TRUE(PhonemePrefix(u"", 0).IsEmpty());

    KeyTextList names;
    // The transcription comes first and the name second. The part in brackets is not needed for a
    // match, and upper and lower case do not matter.
    names.Add(Wide("ry gRi'mal\"di"), Wide("Rue Grimaldi (Monaco)"));
    // A name without a transcription gets no element; the text takes the name's own capitals, with
    // a blank for the hyphen.
    names.Add(CWideString(), Wide("Saint-Roman"));
    names.Add(Wide("x<y"), Wide("A&B"));
    // A later name is never looked for inside an element already put in.
    names.Add(Wide("z"), Wide("Alphabet"));
    // The lone & and the <now> are ordinary text and come out escaped, while the & of "a&b"
    // belongs to a name and must still be matched.
    CWideString text = Wide("turn onto rue grimaldi, then saint roman & a&b <now>");
    MarkPhonemes(text, names, prefix);
    // An element holds a single blank in place of the name, since the ph attribute carries what is
    // to be spoken. Quotes and < inside a transcription are escaped so that they cannot end the
    // attribute or open a tag.
    EXPECT_EQ(std::string(text.GetNarrowText()),
              "turn onto <phoneme alphabet='x-NAVTEQ-sampa_en-us' ph='ry gRi&apos;mal&quot;di'> </phoneme>, "
              "then Saint Roman &amp; <phoneme alphabet='x-NAVTEQ-sampa_en-us' ph='x&lt;y'> </phoneme> "
              "&lt;now&gt;");

    // No prefix (Tele Atlas data), or no transcriptions: nothing changes.
    CWideString plain = Wide("rue grimaldi <x>");
    // Escaping comes only with marking: when nothing is marked, even the <x> stays as it is.
    MarkPhonemes(plain, names, CWideString());
    EXPECT_EQ(std::string(plain.GetNarrowText()), "rue grimaldi <x>");
    MarkPhonemes(plain, KeyTextList(), prefix);
    EXPECT_EQ(std::string(plain.GetNarrowText()), "rue grimaldi <x>");
}

// ---- The engine through a fake library ----

std::vector<std::string>& EngineCalls() {
    // One log for all the fake entry points, which are plain functions and have no object to write
    // to. It lasts for the whole process, so a test clears it before it compares.
    static std::vector<std::string> calls;
    return calls;
}

// Only the addresses matter. Each kind of handle has a slot of its own, so all are distinct and
// none is null.
int g_handles[8];

// Like the other fakes, it records its name and reports success with 0; those that create
// something also hand out a handle.
tts::SvoxResult FakeInitialize(const char*, tts::SvoxHandle* system) {
    EngineCalls().push_back("Initialize");
    *system = &g_handles[0];
    return 0;
}
tts::SvoxResult FakeTerminate(tts::SvoxHandle*) {
    EngineCalls().push_back("Terminate");
    return 0;
}
tts::SvoxResult FakeLoadLingware(tts::SvoxHandle, const char* dir, const char* file, tts::SvoxHandle* lingware) {
    // The note is added only when the folder is not the svox one, so the plain entry in the
    // expected list checks the folder too.
    EngineCalls().push_back(std::string("LoadLingware ") + file + (std::string(dir).find("svox\\") != std::string::npos ? "" : " (no svox folder)"));
    *lingware = &g_handles[1];
    return 0;
}
tts::SvoxResult FakeUnloadLingware(tts::SvoxHandle, tts::SvoxHandle*) {
    EngineCalls().push_back("UnloadLingware");
    return 0;
}
tts::SvoxResult FakeNewEngine(tts::SvoxHandle, const char*, tts::SvoxHandle* engine) {
    EngineCalls().push_back("NewEngine");
    *engine = &g_handles[2];
    return 0;
}
tts::SvoxResult FakeCloseEngine(tts::SvoxHandle, tts::SvoxHandle*) {
    EngineCalls().push_back("CloseEngine");
    return 0;
}
tts::SvoxResult FakeNewChannel(tts::SvoxHandle, const char*, tts::SvoxHandle* channel, int32_t*) {
    EngineCalls().push_back("NewChannel");
    *channel = &g_handles[3];
    return 0;
}
tts::SvoxResult FakeCloseChannel(tts::SvoxHandle, tts::SvoxHandle*) {
    EngineCalls().push_back("CloseChannel");
    return 0;
}
tts::SvoxResult FakeSynthString(tts::SvoxHandle, tts::SvoxHandle, const char* text, int32_t) {
    EngineCalls().push_back(std::string("SynthString ") + text);
    return 0;
}
tts::SvoxResult FakeAbort(tts::SvoxHandle, tts::SvoxHandle) {
    EngineCalls().push_back("Abort");
    return 0;
}
tts::SvoxResult FakeResetAbort(tts::SvoxHandle, tts::SvoxHandle) {
    EngineCalls().push_back("ResetAbort");
    return 0;
}
tts::SvoxResult FakeSetOutputType(tts::SvoxHandle, tts::SvoxHandle, int32_t type) {
    EngineCalls().push_back("SetOutputType " + std::to_string(type));
    return 0;
}
tts::SvoxResult FakeSetOutputFile(tts::SvoxHandle, tts::SvoxHandle, const char* path) {
    EngineCalls().push_back(std::string("SetOutputFile ") + path);
    return 0;
}

class FakeLibrary final : public platform::LibraryLoader {
public:
    // Only the engine is ours to answer; the program's other libraries are absent.
    platform::LibraryHandle Load(const char16_t* key) override {
        // Refused libraries are not recorded, so loads counts the bindings of the engine alone.
        if (std::u16string(key) != SvoxTtsPlayer::kLibraryName) return nullptr;
        loads.push_back(std::u16string(key));
        return &g_handles[7];
    }
    void* FindEntry(platform::LibraryHandle, const char* entry) override {
        // Entries are found by their exact exported name, and a name outside this table answers
        // null. The player calls through these addresses, so each fake must have the signature the
        // player expects for it.
        const std::pair<const char*, void*> table[] = {
            {"SVOX_Initialize", reinterpret_cast<void*>(&FakeInitialize)},
            {"SVOX_Terminate", reinterpret_cast<void*>(&FakeTerminate)},
            {"SVOX_LoadLingware", reinterpret_cast<void*>(&FakeLoadLingware)},
            {"SVOX_UnloadLingware", reinterpret_cast<void*>(&FakeUnloadLingware)},
            {"SVOX_NewEngine", reinterpret_cast<void*>(&FakeNewEngine)},
            {"SVOX_CloseEngine", reinterpret_cast<void*>(&FakeCloseEngine)},
            {"SVOX_NewChannel", reinterpret_cast<void*>(&FakeNewChannel)},
            {"SVOX_CloseChannel", reinterpret_cast<void*>(&FakeCloseChannel)},
            {"SVOX_SynthString", reinterpret_cast<void*>(&FakeSynthString)},
            {"SVOX_Abort", reinterpret_cast<void*>(&FakeAbort)},
            {"SVOX_ResetAbort", reinterpret_cast<void*>(&FakeResetAbort)},
            {"SVOX_SetOutputType", reinterpret_cast<void*>(&FakeSetOutputType)},
            {"SVOX_SetOutputFile", reinterpret_cast<void*>(&FakeSetOutputFile)},
        };
        for (const auto& [name, address] : table)
            if (std::string(name) == entry) return address;
        return nullptr;
    }
    bool Unload(platform::LibraryHandle) override { return true; }

    std::vector<std::u16string> loads;
};

class TtsEngineTest : public speechtest::SpeechTest {
protected:
    void TearDown() override {
        // The loader a test sets is a local object that no longer exists here, so the pointer has
        // to go before the base class stops the module.
        platform::SetLibraryLoader(nullptr);
        platform::SetLibraryFolderSource(nullptr);
        SpeechTest::TearDown();
    }
    // Makes "<SpeechDir>svox\" on the host, with the lingware files given; its host path.
    std::string MakeEngineFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        CWideString speech;
        // The folder comes from the settings, so Start must have run.
        GetConfigStore()->GetDirectoryString("SpeechDir", speech, true);
        std::string host;
        platform::fs::ToHostPath(speech.GetNarrowText(), &host);
        if (host.back() != '/') host += '/';
        // TempDir writes by names relative to its own folder, so that folder and the slash after
        // it are cut off the host path.
        const std::string relative = host.substr(m_dir.Path().size() + 1) + "svox/";
        // Makes the folder exist even when no lingware is given.
        m_dir.Write(relative + "keep", "");
        for (const auto& [name, bytes] : files)
            m_dir.Write(relative + name, bytes);
        return host + "svox/";
    }
};

TEST_F(TtsEngineTest, TheEngineIsCalledInItsOrderAndALanguageVoiceIsLoadedOnce) {
    Start();
    FakeLibrary library;
    platform::SetLibraryLoader(&library);
    {
        SvoxTtsPlayer player;
        Utterance said;
        said.text = Wide("Take Exit 105");
        // No engine folder: silent, nothing bound.
        EXPECT_EQ(player.HandlesInstructions(), 0);
        EXPECT_TRUE(library.loads.empty());
    }
    MakeEngineFolder({{SvoxTtsPlayer::LingwareFile(0), "voice=en-us\n"}});
    EngineCalls().clear();
    library.loads.clear();
    {
        SvoxTtsPlayer player;
        // HasLingware looks for the file in the folder, and only the one for language 0 was
        // written.
        EXPECT_EQ(player.HasLingware(0), 1);
        EXPECT_EQ(player.HasLingware(2), 0);
        Utterance said;
        said.text = Wide("Take Exit 105");
        // The first Speak binds the library and builds the engine with its channel; later calls
        // use them again.
        EXPECT_EQ(player.Speak(said), 0);
        EXPECT_EQ(player.SelectLanguageVoice(0, CWideString(), false), 0);
        // German has no file here, but the fake reports success for any lingware, so the voice
        // change goes through.
        EXPECT_EQ(player.SelectLanguageVoice(2, Wide("Anna"), false), 2);
        Utterance file;
        file.text = Wide("route 123");
        EXPECT_EQ(player.SynthesizeToFile(file, Wide("\\out.wav")), 0);
        EXPECT_EQ(library.loads, std::vector<std::u16string>{SvoxTtsPlayer::kLibraryName});
    }
    // Compared after the block because the player's destructor makes the last four calls. Things
    // are closed in the reverse order of their creation: channel, engine, lingware, then the
    // system.
    const std::vector<std::string> expected = {
        "Initialize", "LoadLingware svox-mh5sc0en-US22.pil", "NewEngine", "NewChannel", "ResetAbort",
        "SynthString take exit 1o5",
        // The second selection of US English only logged; German replaces the voice.
        "CloseChannel", "CloseEngine", "UnloadLingware", "LoadLingware svox-gl0sc0de-DE22.pil", "NewEngine",
        "NewChannel",
        // The file channel lives for one file.
        "NewChannel", "SetOutputType 1", "ResetAbort", "SetOutputFile \\out.wav", "SynthString route 1 23",
        "CloseChannel",
        // Shut-down.
        "CloseChannel", "CloseEngine", "UnloadLingware", "Terminate"};
    EXPECT_EQ(EngineCalls(), expected);
}

TEST_F(TtsEngineTest, TheEnginesVoiceListHasSixLanguagesOfOneVoiceEach) {
    Start();
    SvoxTtsPlayer player;
    EXPECT_EQ(player.GetLanguageCount(), 6);
    // Fills the list that GetVoiceNameAt reads, so it has to be called first; an index past its
    // end gives an empty string.
    EXPECT_EQ(player.GetVoiceNames(2), 1);
    EXPECT_EQ(std::string(player.GetVoiceNameAt(0).GetNarrowText()), "Anna");
    EXPECT_TRUE(player.GetVoiceNameAt(1).IsEmpty());
    EXPECT_EQ(std::string(player.GetVoiceDisplayName(Wide("Anna"), 2).GetNarrowText()), "*Anna");
    // C3 A4 is the UTF-8 form of ä. The escape ends there because the l after it is no hexadecimal
    // digit.
    EXPECT_EQ(std::string(SvoxTtsPlayer::WelcomeSentence(8).GetNarrowText()), "V\xC3\xA4lkommen till Trovela.");
    EXPECT_EQ(std::string(SvoxTtsPlayer::WelcomeSentence(0).GetNarrowText()),
              "Welcome to Trovela with text to speech.");
    // The six languages are 0 to 5, so 6 is the first outside, and it answers a text instead of
    // null.
    EXPECT_STREQ(SvoxTtsPlayer::LingwareFile(6), "Error");
}

int32_t TeleAtlas() {
    return kVendorTeleAtlas;
}

TEST_F(TtsEngineTest, TeleAtlasDataGetsNoPhonemeElements) {
    Start();
    SvoxTtsPlayer player;
    EXPECT_FALSE(player.GetPhonemePrefix().IsEmpty());
    // The vendor is asked for at each call, so the same player changes its answer at once. The
    // source is global and is put back at the end for the tests that follow.
    SetMapVendorSource(&TeleAtlas);
    EXPECT_TRUE(player.GetPhonemePrefix().IsEmpty());
    SetMapVendorSource(nullptr);
}

// ---- The stand-in engine over espeak-ng ----

const char* ProgramFolder() {
    return TROVELA_PROGRAM_LIBRARY_DIR;
}

// The length of a WAV file in sample frames, whatever its number of channels. A file that is
// missing or cannot be parsed gives 0, so a caller can tell failure from sound.
uint32_t WaveSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::audio::WaveData wave;
    if (platform::audio::ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &wave) !=
        platform::audio::kWaveOk)
        return 0;
    return wave.bytes / wave.format.BlockAlign();
}

TEST_F(TtsEngineTest, TheStandInSpeaksASentenceIntoAWavOfAboutEspeaksOwnLength) {
    Start();
    platform::SetLibraryFolderSource(&ProgramFolder);
    MakeEngineFolder({{SvoxTtsPlayer::LingwareFile(0), "# US English\nvoice = en-us\n"}});
    const std::string sentence = "Turn left onto Rue Grimaldi, then take exit 22.";
    const std::string reference = m_dir.File("espeak.wav");
    // The sentence stands in single quotes for the shell, so it must contain no apostrophe. The
    // program espeak-ng has to be installed, or the assertion below ends the test.
    const std::string command = "espeak-ng -v en-us -w '" + reference + "' '" + sentence + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const uint32_t expected = WaveSamples(reference);
    ASSERT_GT(expected, 0u);

    SvoxTtsPlayer player;
    Utterance said;
    said.text = Wide(sentence);
    EXPECT_EQ(player.SynthesizeToFile(said, Wide("\\said.wav")), 0);
    const uint32_t samples = WaveSamples(m_dir.File("said.wav"));
    // Between 60 and 140 per cent of the reference passes: for 100000 samples, more than 60000 and
    // fewer than 140000. Multiplying first keeps the integer division exact enough.
    EXPECT_GT(samples, expected * 6 / 10);
    EXPECT_LT(samples, expected * 14 / 10);
}

TEST_F(TtsEngineTest, TheStandInsSpeechChannelSoundsThroughTheProgramsWaveOutput) {
    Start();
    platform::SetLibraryFolderSource(&ProgramFolder);
    MakeEngineFolder({{SvoxTtsPlayer::LingwareFile(0), "voice = en-us\n"}});
    const std::string sink = m_dir.File("sink.wav");
    // Set before the player exists, so that the wave output finds it when it opens. The block ends
    // the player before the file is measured.
    setenv(platform::audio::kAudioWavVariable, sink.c_str(), 1);
    {
        SvoxTtsPlayer player;
        Utterance said;
        said.text = Wide("Turn left.");
        EXPECT_EQ(player.Speak(said), 0);
        // Speak returns only when the sentence is over, so the flag is already down.
        EXPECT_FALSE(player.playing.load());
        EXPECT_EQ(std::string(player.LastText().GetNarrowText()), "turn left .");
    }
    unsetenv(platform::audio::kAudioWavVariable);
    EXPECT_GT(WaveSamples(sink), 1000u);
}

// The engine speaks on a thread the program starts with its usual small request (the handheld's 8 KiB):
// the platform raises it to the stack outside libraries need, the same in every build. These trees'
// frames are larger than a release's, so a sentence said here is said on a release's stack too.
TEST_F(TtsEngineTest, TheStandInSpeaksOnAThreadOfTheProgramsDefaultStack) {
    Start();
    platform::SetLibraryFolderSource(&ProgramFolder);
    MakeEngineFolder({{SvoxTtsPlayer::LingwareFile(0), "voice = en-us\n"}});
    struct Run {
        // Starts at -1, so a body that never stored a result cannot pass for the success value 0.
        int32_t result = -1;
    } run;
    // It captures nothing, so it converts to the plain function pointer that CreateThread takes,
    // and run reaches it through the argument.
    auto body = [](void* argument) -> uint32_t {
        // Created on the thread itself, so loading and setting up the engine use its stack too, as
        // well as the speaking.
        SvoxTtsPlayer player;
        Utterance said;
        said.text = Wide("Turn left onto Rue Grimaldi, then take the second exit at the roundabout.");
        static_cast<Run*>(argument)->result = player.SynthesizeToFile(said, Wide("\\threaded.wav"));
        return 0;
    };
    platform::ThreadHandle* thread =
        platform::CreateThread(CThread::kDefaultStackBytes, body, &run, "TtsStackTest", nullptr);
    ASSERT_NE(thread, nullptr);
    // The result and the file are read only after the thread has ended. The handle is released
    // after the wait, because the event waited for is reached through it.
    ASSERT_EQ(platform::WaitForSingleObject(thread->Ended(), 120000), platform::kWaitObject0);
    thread->Release();
    EXPECT_EQ(run.result, 0);
    EXPECT_GT(WaveSamples(m_dir.File("threaded.wav")), 10000u);
}

} // namespace
