// The recogniser over the asr folder's library. The library's test build answers each listening from
// the folder's "answers.txt" ("<score>\t<id>\t<text>" or "timeout") on a thread of its own, as the
// real one calls back from its decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "SpeechFixture.h"
#include "dqorutil/WideLiteral.h"
#include "language/Translation.h"
#include "platform/fs/DeviceFiles.h"
#include "speech/Recognizer.h"

namespace {

using wideliteral::Wide;

// An upper bound, not a delay: a wait ends as soon as its notice has come, so a passing test does
// not spend this time.
constexpr auto kNoticeWait = std::chrono::seconds(20);

// The notices of the recogniser, as the speech module would get them.
struct Notices {
    // Notices can arrive on the library's own thread while the test thread waits, so both sides go
    // through this mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> kinds;

    void Add(int32_t kind) {
        std::lock_guard<std::mutex> guard(mutex);
        kinds.push_back(kind);
        changed.notify_all();
    }
    // Waits until the kind has been given n times in all.
    bool WaitFor(RecognizerNotice kind, size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // The count is tested before sleeping, so a notice that came ahead of the call is not
        // missed. It is the total since SetUp: a test that has already seen one kRecognised waits
        // for 2 to see the next.
        return changed.wait_for(lock, kNoticeWait, [&] { return Count(kind) >= n; });
    }
    // Takes no lock, because the wait above calls it with the mutex already held and a std::mutex
    // cannot be locked twice by one thread.
    size_t Count(RecognizerNotice kind) const {
        size_t n = 0;
        for (int32_t k : kinds)
            n += k == int32_t(kind) ? 1 : 0;
        return n;
    }
};

// One object for the whole program, since the recogniser's callback is a plain function with no
// argument that could carry a test's own record.
Notices& Heard() {
    static Notices notices;
    return notices;
}

void RecordNotice(int32_t kind) {
    Heard().Add(kind);
}

// The list filled with {text, widget} entries.
VoiceCommandList& Commands(VoiceCommandList&& list,
                           std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries) {
    for (const auto& [text, name] : entries) {
        VoiceCommandEntry entry;
        entry.text = Wide(text);
        entry.name = Wide(name);
        list.AppendCopy(&entry);
    }
    // The list is the caller's temporary and lives until the end of the full expression. The
    // result can be passed on within the same statement but must not be kept.
    return list;
}

class RecognizerTest : public speechtest::SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        // The record outlives each test. Without the clearing, notices of an earlier test would
        // satisfy WaitFor(kind, 1) at once.
        std::lock_guard<std::mutex> guard(Heard().mutex);
        Heard().kinds.clear();
    }

    // "<SpeechDir>asr" as a device path; on the host the scripted library, the answers and the
    // grammar files given.
    CWideString MakeAsrFolder(const std::string& answers, const std::vector<std::string>& grammars = {},
                              bool library = true) {
        CWideString speech;
        GetConfigStore()->GetDirectoryString("SpeechDir", speech, true);
        std::string host;
        platform::fs::ToHostPath(speech.GetNarrowText(), &host);
        if (host.back() != '/') host += '/';
        // Write takes names relative to the test's folder, so that folder's path and the slash
        // after it are cut from the host path.
        const std::string relative = host.substr(m_dir.Path().size() + 1) + "asr/";
        // Written even for a case without the library, and before the link below, which needs the
        // asr folder to exist.
        m_dir.Write(relative + "answers.txt", answers);
        for (const std::string& name : grammars)
            m_dir.Write(relative + name + ".gram", "#JSGF V1.0;\n");
        if (library) EXPECT_EQ(symlink(TROVELA_VHA_SCRIPTED_LIBRARY, (host + "asr/libvha.so").c_str()), 0);
        CWideString folder = speech;
        folder.Append(Wide(u"asr"));
        return folder;
    }

    // An empty handler means that the last listening left no command to run.
    static CWideString Handler(const Recognizer& recognizer) {
        RecognizerResult result;
        recognizer.GetResult(result);
        return result.handler;
    }
};

TEST_F(RecognizerTest, ButtonTextsBecomeTheirSpokenPhrases) {
    Start();
    // The "&" of a button text is spoken as the translated "and", so the expected text is built
    // from the translation instead of being spelled out.
    const CWideString conjunction = TranslateString("and", 0);
    struct Case {
        const char16_t* text;
        bool special;
        const char16_t* phrase;  // the phrase added, or null for none
        CWideString cleaned;
    };
    // special is the expected return value, phrase what is added to the vocabulary and cleaned
    // what is left in the command. "Zoom 0 " is special yet adds no phrase and is merely trimmed.
    // "Home, work" adds the part before the comma, and the comma turns into a space, which leaves
    // two in a row.
    const Case cases[] = {
        {u"2D map", true, u"two d map", Wide(u"2D map")},
        {u"3D", true, u"three d", Wide(u"3D")},
        {u"Close this pop up.", true, u"Close", Wide(u"Close this pop up.")},
        {u"OK", true, u"Okay", Wide(u"OK")},
        {u"Zoom 0 ", true, nullptr, Wide(u"Zoom 0")},
        {u"conv", true, nullptr, Wide(u"conv")},
        {u"Perspective", true, nullptr, Wide(u"Perspective")},
        {u"Home, work", true, u"Home", Wide(u"Home  work")},
        {u"Tea & cake", false, nullptr, CWideString::Concat(CWideString::Concat(Wide(u"Tea "), conjunction), Wide(u" cake"))},
        {u"[Menu]...", false, nullptr, Wide(u"Menu")},
        {u"<b>xSettings", false, nullptr, Wide(u"Settings")},
        {u"Mute", false, nullptr, Wide(u"Mute")},
    };
    // No library is found at this path; collecting phrases has to work without one.
    Recognizer recognizer(Wide(u"\\nowhere\\asr"), 50, &RecordNotice, "en-us");
    EXPECT_FALSE(recognizer.IsLoaded());
    // Phrases accumulate in the one recogniser, so each case is compared with the running total.
    size_t phrases = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Wide(c.text).GetNarrowText());
        VoiceCommandEntry command;
        command.text = Wide(c.text);
        EXPECT_EQ(recognizer.AddCommandPhrase(command, 0), c.special);
        EXPECT_TRUE(command.text.Equals(c.cleaned)) << command.text.GetNarrowText();
        const std::vector<CWideString> said = recognizer.Phrases();
        if (c.phrase != nullptr) {
            // Has to stop the test on failure, as back() needs a phrase to be there.
            ASSERT_EQ(said.size(), phrases + 1);
            EXPECT_TRUE(said.back().Equals(Wide(c.phrase))) << said.back().GetNarrowText();
            ++phrases;
        } else {
            EXPECT_EQ(said.size(), phrases);
        }
    }
}

TEST_F(RecognizerTest, ConcurrentRejectionsListenAgainTwiceAndTheThirdSwitchesCommandsOff) {
    Start();
    // The scores 60, 70 and 80 lie above the 50 given to the recogniser and are rejected, while
    // the 10 used by other tests is accepted: a lower score is a better match.
    const CWideString folder = MakeAsrFolder("60\t0\tSettings\n70\t0\tSettings\n80\t0\tSettings\n");
    {
        Recognizer recognizer(folder, 50, &RecordNotice, "en-us");
        ASSERT_TRUE(recognizer.IsLoaded());
        recognizer.Enable();
        recognizer.SetVoiceCommands(Wide(u"mainmenu"), Commands(VoiceCommandList(), {{u"Settings", u"SettingsButton"}}));
        recognizer.StartRecognition();
        ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kListenAgain, 1));
        recognizer.StartRecognition();
        ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kListenAgain, 2));
        EXPECT_TRUE(recognizer.IsEnabled());
        recognizer.StartRecognition();
        // Starting again waits for the third listening to end.
        recognizer.StartRecognition();
        // The third miss in a row switches the commands off, and unlike the first two it sends no
        // kListenAgain.
        EXPECT_FALSE(recognizer.IsEnabled());
        EXPECT_EQ(recognizer.Misses(), 3);
        EXPECT_EQ(Heard().Count(RecognizerNotice::kListenAgain), 2u);
        EXPECT_EQ(Heard().Count(RecognizerNotice::kRecognised), 0u);
        // After misses the ready tone is the warning one.
        EXPECT_EQ(Heard().Count(RecognizerNotice::kReadyTone), 1u);
        // Four starts give four tones: one plain tone before any miss, then three warning tones,
        // the last of them from the start made after the commands went off.
        EXPECT_EQ(Heard().Count(RecognizerNotice::kReadyToneAfterMisses), 3u);
        EXPECT_TRUE(Handler(recognizer).IsEmpty());
    }
}

TEST_F(RecognizerTest, ConcurrentAMatchNamesItsWidgetAndAnUnmatchedTextListensAgainWithoutAResult) {
    Start();
    // One answer for each of the four listenings below. The text decides the match, not the id:
    // "Nothing like it" comes with id 1, the position of an existing command, and still matches
    // none.
    const CWideString folder = MakeAsrFolder("10\t0\tSettings\n10\t1\tNothing like it\n10\t2\tOkay\n"
                                             "10\t0\t(null)\n");
    Recognizer recognizer(folder, 50, &RecordNotice, "en-us");
    ASSERT_TRUE(recognizer.IsLoaded());
    recognizer.SetVoiceCommands(Wide(u"mainmenu"),
                                Commands(VoiceCommandList(), {{u"Settings", u"SettingsButton"}, {u"OK", u"OkButton"}}));
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, 1));
    RecognizerResult result;
    recognizer.GetResult(result);
    EXPECT_TRUE(result.handler.Equals(Wide(u"SettingsButton")));
    EXPECT_TRUE(result.screen.Equals(Wide(u"mainmenu")));

    // The previous command must not run again.
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kListenAgain, 1));
    // The SettingsButton result of the first listening has to be gone by now, or the screen would
    // run it a second time.
    EXPECT_TRUE(Handler(recognizer).IsEmpty());
    EXPECT_EQ(Heard().Count(RecognizerNotice::kRecognised), 1u);

    // A phrase of its own: the command's text is the result.
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, 2));
    recognizer.GetResult(result);
    EXPECT_TRUE(result.handler.Equals(Wide(u"OkButton")));
    // "Okay" was heard, the phrase added for the button text "OK"; the result carries the button's
    // own text.
    EXPECT_TRUE(result.text.Equals(Wide(u"OK")));

    // No text at all is no command.
    recognizer.StartRecognition();
    // The second kListenAgain in all; the unmatched text above gave the first.
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kListenAgain, 2));
    EXPECT_TRUE(Handler(recognizer).IsEmpty());
}

TEST_F(RecognizerTest, ConcurrentTheAddressWizardsThirdResultPicksTheStreetByItsId) {
    Start();
    // Long enough to show that a result's text is kept whole; its length is checked below.
    const std::string longText(1000, 'x');
    // The third answer is resolved by its id. 15003 has to give "Elm Road", which stands at index
    // 3 of the street list, and the heard text "fourth" must not appear in the result.
    const CWideString folder = MakeAsrFolder("10\t0\tNew Jersey\n10\t0\t" + longText + "\n10\t15003\tfourth\n",
                                             {"njcities", "states"});
    Recognizer recognizer(folder, 50, &RecordNotice, "en-us");
    ASSERT_TRUE(recognizer.IsLoaded());
    std::vector<CWideString> texts;
    std::vector<std::string> names;
    // The empty street keeps its place in both lists. If it were skipped, "Elm Road" would move to
    // index 2 and the id would pick "Pine Lane".
    for (const char* street : {"Main Street", "Oak Avenue", "", "Elm Road", "Pine Lane"}) {
        CWideString text;
        text.AssignNarrow(street);
        texts.push_back(text);
        names.push_back(street);
    }
    recognizer.SetAddressLists(texts, names);
    // The address screen brings no commands here; what can be said comes from the grammar files
    // and the address lists.
    recognizer.SetVoiceCommands(Wide(Recognizer::kAddressScreen), VoiceCommandList());
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, 1));
    // Each accepted result moves the wizard on by one field: state, then city, then street.
    EXPECT_TRUE(recognizer.AddressField().Equals(Wide(u"StateField")));
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, 2));
    EXPECT_TRUE(recognizer.AddressField().Equals(Wide(u"CityField")));
    RecognizerResult result;
    recognizer.GetResult(result);
    EXPECT_EQ(result.text.GetLength(), 1000u);

    // The street step needs its mode set and the vocabulary for that mode loaded before the third
    // listening starts.
    recognizer.SetMode(2);
    recognizer.LoadKbForMode();
    recognizer.StartRecognition();
    ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, 3));
    recognizer.GetResult(result);
    EXPECT_TRUE(recognizer.AddressField().Equals(Wide(u"StreetField")));
    EXPECT_TRUE(result.text.Equals(Wide(u"Elm Road"))) << result.text.GetNarrowText();
    EXPECT_EQ(recognizer.AddressState(), 3);
}

TEST_F(RecognizerTest, ConcurrentATimeOutIsLoggedAndEndsTheListening) {
    Start();
    const CWideString folder = MakeAsrFolder("timeout\n");
    {
        Recognizer recognizer(folder, 50, &RecordNotice, "en-us");
        ASSERT_TRUE(recognizer.IsLoaded());
        recognizer.SetVoiceCommands(Wide(u"mainmenu"), Commands(VoiceCommandList(), {{u"Settings", u"SettingsButton"}}));
        recognizer.StartRecognition();
        // The next start waits for the first listening's end.
        recognizer.StopRecognition();
        // Setting commands waits until a running listening has ended, which is why IsListening can
        // be checked right after it without a wait for a notice.
        recognizer.SetVoiceCommands(Wide(u"mainmenu"), Commands(VoiceCommandList(), {{u"Settings", u"SettingsButton"}}));
        EXPECT_FALSE(recognizer.IsListening());
        EXPECT_EQ(Heard().Count(RecognizerNotice::kRecognised), 0u);
    }
    // Read after the recogniser has been destroyed, when it can add no more lines.
    std::vector<std::string> messages;
    for (const testsupport::LogLine& line : SpeechLog("asr"))
        messages.push_back(line.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "StartRecognition Listening"), messages.end());
    // The whole message is compared, including both numbers.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "eventCompleted TIMEOUT 0 -120"), messages.end());
}

TEST_F(RecognizerTest, WithoutALibraryOrAGrammarNothingListens) {
    Start();
    struct Case {
        const char* name;
        bool library;
        const char* expected;
    };
    // The case without the library has to run first. Both use the same folder, and a link left
    // there by the other case would make the library load.
    for (const Case& c : {Case{"no library", false, nullptr}, Case{"no grammar", true, "StartRecognition Failed -1"}}) {
        SCOPED_TRACE(c.name);
        const CWideString folder = MakeAsrFolder("10\t0\tSettings\n", {}, c.library);
        Recognizer recognizer(folder, 50, &RecordNotice, "en-us");
        EXPECT_EQ(recognizer.IsLoaded(), c.library);
        recognizer.Enable();
        // Enable has no effect without a loaded library.
        EXPECT_EQ(recognizer.IsEnabled(), c.library);
        // The screen has no grammar file and no commands that may be said: nothing to listen with.
        recognizer.SetVoiceCommands(Wide(Recognizer::kAddressScreen), VoiceCommandList());
        // The return value is 1 in both cases and does not tell whether a listening began;
        // IsListening does.
        EXPECT_EQ(recognizer.StartRecognition(), 1);
        EXPECT_FALSE(recognizer.IsListening());
    }
    std::vector<std::string> messages;
    for (const testsupport::LogLine& line : SpeechLog("asr"))
        messages.push_back(line.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "StartRecognition Failed -1"), messages.end());
}

} // namespace

#ifdef TROVELA_VHA_LIBRARY
namespace {

// The library over pocketsphinx, hearing what espeak-ng says.
class HeardRecognizerTest : public RecognizerTest {
protected:
    // The asr folder with the real library and the locale's configuration of the content.
    CWideString MakeHeardFolder() {
        // Asked for without the scripted library, so that the name libvha.so is still free for the
        // link to the real one.
        const CWideString folder = MakeAsrFolder("", {}, false);
        std::string host;
        platform::fs::ToHostPath(folder.GetNarrowText(), &host);
        EXPECT_EQ(symlink(TROVELA_VHA_LIBRARY, (host + "/libvha.so").c_str()), 0);
        // Only the en-us configuration is linked, which the test of a locale without a model
        // relies on.
        EXPECT_EQ(symlink(TROVELA_ASR_CONTENT "/en-us_vha.cfg", (host + "/en-us_vha.cfg").c_str()), 0);
        return folder;
    }
    // "<name>.wav" of the input folder: the text spoken at 16 kHz, or a second of silence.
    bool Speak(const std::string& name, const char* text) {
        const std::string out = m_dir.File("heard/" + name + ".wav");
        // The file is there to create the folder, which has to exist before sox writes into it.
        m_dir.Write("heard/keep", "");
        if (text == nullptr)
            return std::system(("sox -q -n -r 16000 -c 1 -b 16 " + out + " trim 0 1").c_str()) == 0;
        // Kept outside the input folder, so that the folder holds just the converted recordings to
        // be heard.
        const std::string raw = m_dir.File(name + ".raw.wav");
        // Speech is made first and then converted to 16 kHz, mono, 16 bits. The shell gets the
        // text in single quotes, so it must not contain one.
        return std::system(("espeak-ng -v en-us+f2 -w " + raw + " '" + text + "'").c_str()) == 0 &&
               std::system(("sox -q " + raw + " -r 16000 -c 1 -b 16 " + out).c_str()) == 0;
    }
};

TEST_F(HeardRecognizerTest, ConcurrentSpokenButtonTextsAreHeardAsTheirButtonsAndSilenceTimesOut) {
    Start();
    // The files are numbered in the order of the listenings: the first start hears "1", and the
    // fourth hears the silence in "4".
    ASSERT_TRUE(Speak("1", "Settings"));
    ASSERT_TRUE(Speak("2", "Mute"));
    ASSERT_TRUE(Speak("3", "Destination"));
    ASSERT_TRUE(Speak("4", nullptr));
    // Set before the recogniser exists and removed after it is gone, so that later tests do not
    // listen to this folder.
    ASSERT_EQ(setenv("TROVELA_ASR_INPUT", m_dir.File("heard").c_str(), 1), 0);
    const CWideString folder = MakeHeardFolder();
    std::vector<std::string> heard;
    {
        Recognizer recognizer(folder, 100, &RecordNotice, "en-us");
        ASSERT_TRUE(recognizer.IsLoaded());
        // "Map" and "Help" are not spoken. They give the decoder wrong answers to choose from, so
        // a correct result means more than picking from the three spoken words.
        recognizer.SetVoiceCommands(Wide(u"mainmenu"), Commands(VoiceCommandList(), {{u"Settings", u"SettingsButton"},
                                                                                     {u"Mute", u"MuteButton"},
                                                                                     {u"Destination", u"DestButton"},
                                                                                     {u"Map", u"MapButton"},
                                                                                     {u"Help", u"HelpButton"}}));
        for (size_t n = 1; n <= 3; ++n) {
            recognizer.StartRecognition();
            ASSERT_TRUE(Heard().WaitFor(RecognizerNotice::kRecognised, n)) << n;
            // Read before the next start, which clears the result.
            heard.push_back(Handler(recognizer).GetNarrowText());
        }
        recognizer.StartRecognition();
        // Waits for the silence's end.
        recognizer.SetVoiceCommands(Wide(u"mainmenu"), VoiceCommandList());
        EXPECT_FALSE(recognizer.IsListening());
    }
    unsetenv("TROVELA_ASR_INPUT");
    // Compared as one list, so a swapped or misheard command shows together with the others.
    EXPECT_EQ(heard, (std::vector<std::string>{"SettingsButton", "MuteButton", "DestButton"}));
    std::vector<std::string> messages;
    for (const testsupport::LogLine& line : SpeechLog("asr"))
        messages.push_back(line.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "eventCompleted TIMEOUT 0 -120"), messages.end());
}

TEST_F(HeardRecognizerTest, ALocaleWithoutAModelLoadsNothing) {
    Start();
    const CWideString folder = MakeHeardFolder();
    Recognizer german(folder, 100, &RecordNotice, "de-de");
    EXPECT_FALSE(german.IsLoaded());
    german.Enable();
    EXPECT_FALSE(german.IsEnabled());
    // The same folder works for en-us, which shows that the German failure comes from the locale
    // and not from a broken folder.
    Recognizer english(folder, 100, &RecordNotice, "en-us");
    EXPECT_TRUE(english.IsLoaded());
}

} // namespace
#endif
