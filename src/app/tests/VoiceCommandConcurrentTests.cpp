// Voice commands on real pages: the speech module's recogniser over the library's scripted build
// (each listening answers the next line of the asr folder's "answers.txt"), started by the dialog as
// it is shown and by the speech thread; a recognised command reaches the test as notification 76
// through the event bus, and VoiceCommand applies it to the page on top.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/VoiceCommand.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "language/Translation.h"
#include "platform/fs/DeviceFiles.h"
#include "speech/Recognizer.h"
#include "speech/RecognizerHolder.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/QorButton.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorListBox.h"
#include "widgets/QorSpinBox.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/GuiRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr int32_t kButtonW = 24;
constexpr int32_t kButtonH = 20;
// Bounds each wait for a command, so an answer that never arrives fails the test instead of
// hanging it.
constexpr auto kCommandWait = std::chrono::seconds(30);
// The key is the row's index and the part before the semicolon is its text: in "Three", saying
// "Bravo" means index 1, although the value after the semicolon is 2.
constexpr const char* kLists = "[Eight]\n\"0\"=\"Row0;10\"\n\"1\"=\"Row1;20\"\n\"2\"=\"Row2;30\"\n\"3\"=\"Row3;40\"\n"
                               "\"4\"=\"Row4;50\"\n\"5\"=\"Row5;60\"\n\"6\"=\"Row6;70\"\n\"7\"=\"Row7;80\"\n"
                               "[Three]\n\"0\"=\"Alpha;1\"\n\"1\"=\"Bravo;2\"\n\"2\"=\"Charlie;3\"\n";
constexpr const char* kStyles = "[listbox]\n\"style\"=\"ListBox\"\n"
                                "[DropDown]\n\"style\"=\"DropDown\"\n[SpinBox]\n\"style\"=\"SpinBox\"\n";

// The recognised commands the application would have queued.
struct Posted {
    // Guards the count, because the hook can run on the speech thread while the test's own thread
    // waits.
    std::mutex mutex;
    std::condition_variable changed;
    // A running total, not a queue: waiting for the second command means waiting until this
    // reaches 2, and applying a command does not lower it.
    size_t commands = 0;
};

Posted& Commands() {
    static Posted posted;
    return posted;
}

// Only counts the voice notification; any other event passes through untouched. The spoken text is
// not kept here, so a test has to call VoiceCommand to see its effect.
int32_t RecordAppEvent(uint32_t, CEventPayload* payload) {
    auto* event = static_cast<AppEventPayload*>(payload);
    if (event == nullptr || event->code != uint32_t(kAppNotifyVoiceCommand)) return 0;
    // The count changes under the mutex the waiter holds while testing it, so a command cannot
    // slip in between that test and the sleep.
    std::lock_guard<std::mutex> guard(Commands().mutex);
    ++Commands().commands;
    Commands().changed.notify_all();
    return 0;
}

// Gives a widget whose "datasource" is "held" its rows by leaving a new source in the request's
// result. No pointer to it is kept here.
int32_t AnswerHeld(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

// Takes the place of the button's click pause, so a press made by voice does not hold the test up.
void NoPause(uint32_t) {}

// Points at the running fixture's m_clicks, because a plain function registered as a click handler
// cannot carry the fixture. It is null between tests, and clicks are then dropped.
std::vector<std::string>* g_clicks = nullptr;
// Writes each click as "name:index". A button has no selection and gives "mute:-1"; a list whose
// second row was chosen gives "rows:1".
int32_t RecordClick(QorWidget* source, QorWidget*) {
    if (g_clicks != nullptr)
        g_clicks->push_back(Narrow(source->Name()) + ":" + std::to_string(source->GetSelectedIndex()));
    return 0;
}

// Builds one widget section whose clicks go to "Record". The text in more is appended as it
// stands, so it must consist of whole lines, each with its own line end.
std::string Widget(const std::string& name, const std::string& type, const std::string& rect,
                   const std::string& more) {
    return "[" + name + "]\n\"widget\"=\"" + type + "\"\n\"rect\"=\"" + rect + "\"\n\"onclick\"=\"Record\"\n" + more;
}

// A real dialog of the page's widgets.
packwriter::Entry Page(const std::string& name, const std::string& widgets) {
    return {name, "[this]\n\"rect\"=\"0 0 240 320\"\n" + widgets};
}

class VoiceCommandTest : public uitest::GuiRootTest {
protected:
    // Puts the hooks in place before a test makes its root, so the first widget that asks for rows
    // already finds AnswerHeld on the bus.
    VoiceCommandTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        // The callback is registered for this one event id, hence the count of 1.
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerHeld, &request, 1);
        GetEventBus()->SetAppHook(&RecordAppEvent);
        QorButton::SetClickPause(&NoPause);
        m_graphics.SetImageSize("dropdown_button", kButtonW, kButtonH);
        m_graphics.SetImageSize("spin_up", kButtonW, kButtonH);
        g_clicks = &m_clicks;
        // The counter is static and outlives a fixture; without this reset, a test would take an
        // earlier test's commands for its own.
        std::lock_guard<std::mutex> guard(Commands().mutex);
        Commands().commands = 0;
    }
    // The root goes first, while the click list, the pause and the bus callbacks its widgets may
    // use are still set. Clearing m_root leaves no dangling pointer for the base destructor, which
    // runs afterwards.
    ~VoiceCommandTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        // Pairs with the AddRef in Listen, so a test that never listened does not give up a
        // reference it never took.
        if (m_speech) Speech::Instance().Release();
        g_clicks = nullptr;
        QorButton::SetClickPause(nullptr);
        GetEventBus()->SetAppHook(nullptr);
        GetEventBus()->RemoveCallback(&AnswerHeld);
    }

    // The asr folder with the scripted library answering these lines; the speech module up with its
    // recogniser switched on.
    Recognizer* Listen(const std::string& answers) {
        CWideString speech;
        GetConfigStore()->GetDirectoryString("SpeechDir", speech, true);
        std::string host;
        platform::fs::ToHostPath(speech.GetNarrowText(), &host);
        if (host.back() != '/') host += '/';
        // Write takes a path relative to the test directory, so that directory and the slash after
        // it are cut off: with "/tmp/t" as the directory, "/tmp/t/speech/" becomes
        // "speech/asr/answers.txt".
        m_dir.Write(host.substr(m_dir.Path().size() + 1) + "asr/answers.txt", answers);
        // symlink does not replace an existing file, so a second call of Listen within one test
        // would fail here.
        EXPECT_EQ(symlink(TROVELA_VHA_SCRIPTED_LIBRARY, (host + "asr/libvha.so").c_str()), 0);
        Speech::Instance().AddRef();
        m_speech = true;
        RecognizerHolder* holder = Speech::Instance().GetRecognizerHolder();
        holder->allowLoad = 1;
        Asr_LoadRecognizer(holder);
        // Null when nothing was loaded. It is returned as it is, and a test that goes on to use
        // the pointer asserts on it first.
        Recognizer* recognizer = holder->Get();
        if (recognizer != nullptr) recognizer->Enable();
        return recognizer;
    }

    // Takes the pages by value, so the shared lists and styles are added to a copy. "Record" is
    // registered once Root has made m_root, and before a test shows a dialog whose widgets name
    // it.
    void Docs(std::vector<packwriter::Entry> pages) {
        pages.push_back({"ui_ds", kLists});
        pages.push_back({"guimain", std::string(uitest::kGuiMainDocument) + kStyles});
        pages.push_back({"styles_scrollbars", "[listbox]\n\"bar_width\"=6\n\"bar_indent\"=1\n"});
        Root(pages);
        m_root->RegisterUIFunction(W(u"Record"), &RecordClick);
    }

    // Waits for the n-th recognised command and applies it.
    bool Apply(size_t n) {
        {
            // The inner block drops the lock before the command is applied. Applying it may start
            // the next listening, whose notification needs the same mutex in RecordAppEvent.
            std::unique_lock<std::mutex> lock(Commands().mutex);
            if (!Commands().changed.wait_for(lock, kCommandWait, [&] { return Commands().commands >= n; })) return false;
        }
        VoiceCommand();
        m_root->UpdateScreen();
        m_root->FlushDeletions();
        return true;
    }

    // Empties the list while returning it, so a later check sees only the clicks made since.
    std::vector<std::string> TakeClicks() { return std::exchange(m_clicks, {}); }

    // Keeps what the keyboard posts.
    GuiRoot* MakeRoot() override {
        // The same object as the fixture's root, kept under its own type to reach the posted list.
        // It is deleted through m_root and must not be deleted here as well.
        m_posting = HeapNew<uitest::PostingRoot>();
        return m_posting;
    }
    uitest::PostingRoot* m_posting = nullptr;

    bool m_speech = false;
    std::vector<std::string> m_clicks;
};

TEST_F(VoiceCommandTest, ConcurrentASpokenButtonTextPressesThatButton) {
    Docs({Page("menu", Widget("settings", "button", "10 10 100 40", "\"text\"=\"Settings\"\n") +
                             Widget("mute", "button", "10 60 100 40", "\"text\"=\"Mute\"\n"))});
    // The answers must be written before the dialog is shown, because showing it starts the
    // listening that reads them.
    Recognizer* recognizer = Listen("10\t0\tMute\n");
    ASSERT_NE(recognizer, nullptr);
    ASSERT_TRUE(recognizer->IsLoaded());
    m_root->ShowDialog(W(u"menu"), true);
    ASSERT_TRUE(Apply(1));
    EXPECT_EQ(TakeClicks(), std::vector<std::string>{"mute:-1"});
    // The page stayed: its own commands are given again.
    const std::vector<CWideString> texts = recognizer->CommandTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Narrow(texts[0]), "Settings");
}

TEST_F(VoiceCommandTest, ConcurrentACommandForAPageNoLongerOnTopOnlyGivesTheNewTopsCommands) {
    Docs({Page("menu", Widget("settings", "button", "10 10 100 40", "\"text\"=\"Settings\"\n")),
          Page("other", Widget("back", "button", "10 10 100 40", "\"text\"=\"Back\"\n"))});
    Recognizer* recognizer = Listen("10\t0\tSettings\n");
    ASSERT_NE(recognizer, nullptr);
    m_root->ShowDialog(W(u"menu"), true);
    {
        // Waits without applying, so the command is already recognised for "menu" when "other"
        // goes on top of it.
        std::unique_lock<std::mutex> lock(Commands().mutex);
        ASSERT_TRUE(Commands().changed.wait_for(lock, kCommandWait, [] { return Commands().commands >= 1; }));
    }
    m_root->ShowDialog(W(u"other"), true);
    VoiceCommand();
    EXPECT_TRUE(TakeClicks().empty());
    const std::vector<CWideString> texts = recognizer->CommandTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Narrow(texts[0]), "Back");
}

TEST_F(VoiceCommandTest, ConcurrentAListRowIsChosenByItsText) {
    Docs({Page("pick", Widget("rows", "listbox", "10 10 200 100", "\"datasource\"=\"held\"\n\"data\"=\"Three\"\n"))});
    Listen("10\t0\tBravo\n");
    m_root->ShowDialog(W(u"pick"), true);
    ASSERT_TRUE(Apply(1));
    // "Bravo" is the second row of "Three", so the click carries index 1.
    EXPECT_EQ(TakeClicks(), std::vector<std::string>{"rows:1"});
}

TEST_F(VoiceCommandTest, ConcurrentASpinBoxStepsUpAndDownAndStopsAtItsEnds) {
    std::string up = Narrow(TranslateString("up", 0)), down = Narrow(TranslateString("down", 0));
    // Without a translation the key itself is the phrase, and the scripted answers have to say the
    // same word the box offers.
    if (up.empty()) up = "up";
    if (down.empty()) down = "down";
    // The box's own text gives the phrases that step it; once stepped, the page's own commands are
    // back.
    std::string answers;
    // Each step takes two listenings, "Size" to address the box and then the direction, so six
    // steps make twelve answers.
    for (const std::string* said : {&up, &up, &up, &down, &down, &down})
        answers += "10\t0\tSize\n10\t0\t" + *said + "\n";
    Docs({Page("set", Widget("sp", "spin", "10 100 200 44", "\"datasource\"=\"held\"\n\"data\"=\"Three\"\n"
                                                            "\"text\"=\"Size\"\n"))});
    Recognizer* recognizer = Listen(answers);
    m_root->ShowDialog(W(u"set"), true);
    auto* spin = dynamic_cast<QorSpinBox*>(m_root->GetTopDialog(true)->FindChild(W(u"sp"), true));
    ASSERT_NE(spin, nullptr);
    std::vector<int32_t> rows;
    // Odd counts are the "Size" answers and even counts the steps: n = 3 addresses the box a
    // second time and command 4 moves it.
    for (size_t n = 1; n <= 12; n += 2) {
        ASSERT_TRUE(Apply(n)) << n;
        const std::vector<CWideString> phrases = recognizer->CommandTexts();
        ASSERT_EQ(phrases.size(), 3u);
        EXPECT_EQ(Narrow(phrases[0]), up);
        ASSERT_TRUE(Apply(n + 1)) << n;
        rows.push_back(spin->GetSelectedIndex());
    }
    // Three steps up and three down over rows 0 to 2: the third up stays at 2 and the third down
    // stays at 0.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 2, 1, 0, 0}));
}

TEST_F(VoiceCommandTest, ConcurrentADropDownOpensItsListWhoseRowsBecomeTheCommands) {
    Docs({Page("set", Widget("dd", "dropdown", "10 20 200 44", "\"datasource\"=\"held\"\n\"data\"=\"Eight\"\n"
                                                                 "\"text\"=\"Colour\"\n"))});
    Recognizer* recognizer = Listen("10\t0\tColour\n10\t0\tRow3\n");
    m_root->ShowDialog(W(u"set"), true);
    auto* dd = dynamic_cast<QorDropDown*>(m_root->GetTopDialog(true)->FindChild(W(u"dd"), true));
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(Apply(1));
    QorWidget* popup = m_root->GetTopDialog(true)->FindChild(W(u"DropDownList"), true);
    ASSERT_NE(popup, nullptr);
    // Read between the two commands: the commands on offer are now the eight rows of the opened
    // list and no longer the page's own text.
    const std::vector<CWideString> texts = recognizer->CommandTexts();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(Narrow(texts[3]), "Row3");
    ASSERT_TRUE(Apply(2));
    EXPECT_EQ(dd->GetSelectedIndex(), 3);
}

TEST_F(VoiceCommandTest, ConcurrentAKeyboardTakesBackspaceAndCharactersAndNoRowForSelectWithoutANumber) {
    Docs({Page("kbd", "[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"0 0 240 100\"\n"),
          {"keyboard", "[this]\n[default]\n\"cols\"=3\n\"keys\"=\"a b c\"\n"}});
    // Brings the module and its folder up with no answers; each case below writes its own.
    Listen("");
    m_root->ShowDialog(W(u"kbd"), true);
    RecognizerHolder* holder = Speech::Instance().GetRecognizerHolder();
    CWideString speech;
    GetConfigStore()->GetDirectoryString("SpeechDir", speech, true);
    speech.Append(W(u"asr"));
    struct Case {
        const char* said;
        std::vector<std::pair<int32_t, int32_t>> posted;
    };
    // The two "Select" phrases must post nothing. "backspace" posts character code 8, and "b"
    // posts the letter's own code.
    const Case cases[] = {
        {"Select 0", {}},
        {"Select x", {}},
        {"backspace", {{29, 8}}},
        {"b", {{31, 'b'}}},
    };
    // Counts across the cases, since the total of commands is not reset between them: the fourth
    // phrase waits for the total to reach 4.
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // A recogniser of its own for each phrase, offering just that phrase for the keyboard.
        std::string host;
        platform::fs::ToHostPath(speech.GetNarrowText(), &host);
        m_dir.Write(host.substr(m_dir.Path().size() + 1) + "/answers.txt", std::string("10\t0\t") + c.said + "\n");
        auto* recognizer = HeapNew<Recognizer>(speech, 50, &Asr_OnEvent, "en-us");
        // The holder takes the new recogniser over, so the test does not delete it.
        holder->Replace(recognizer);
        VoiceCommandList commands;
        VoiceCommandEntry entry;
        entry.text.AssignNarrow(c.said);
        entry.name = W(u"kb");
        commands.AppendCopy(&entry);
        // The page name must be that of the dialog on top, "kbd", and the entry's name that of the
        // keyboard widget, "kb". The commands are set before recognition starts, so the first
        // listening already has them.
        recognizer->SetVoiceCommands(W(u"kbd"), commands);
        m_posting->posted.clear();
        recognizer->StartRecognition();
        ASSERT_TRUE(Apply(++n));
        EXPECT_EQ(m_posting->posted, c.posted);
    }
}

} // namespace
