// Dialogs, popups and the root pane under a real GUI root that draws nowhere: documents packed by the
// test, probes (event 8) as the widgets inside, UI functions that record their calls.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "ContentInstall.h"
#include "GuiRootFixture.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "LanguageSwitch.h"
#include "speech/tests/SpeechFixture.h"
#include "widgets/QorDlg.h"

namespace uitest {
namespace {

using namespace WidgetState;

// Tests pack documents, show dialogs by name through the root and send events either to the dialog
// or to the root, then compare two records: the UI function calls gathered through this pointer
// and the trace left by the probes. Taking a record also empties it, so a test drains what its
// setup produced before the step it measures. UI functions are plain function pointers without
// user data, so they reach the running fixture's list through this global. Time is set by hand
// through the seconds counter, so nothing waits for a timeout. The slide test at the end uses the
// animated fixture and neither record.
std::vector<std::string>* g_calls = nullptr;

// One body gives nine separate functions, since each N is its own instantiation with its own
// address. N indexes the table below and must stay within 0 to 8. A call whose source is not the
// dialog gets a suffix, so the exact comparisons in the tests also check the arguments and not
// just the name.
template <int N> int32_t Record(QorWidget* source, QorWidget* dialog) {
    static const char* const names[] = {"onload", "onshow", "soft1", "soft2", "back", "menu", "tap", "diag", "refresh"};
    // With no fixture alive the pointer is null and the call goes unrecorded.
    if (g_calls != nullptr)
        g_calls->push_back(std::string(names[N]) + (source == dialog ? "" : " (source is not the dialog)"));
    return 0;
}

// Shared setup for the tests on a root that draws nowhere. The usual order is Docs, then ShowDlg,
// then events; OneScreen does the first two for tests that need a single dialog with both probes.
class DialogTest : public GuiRootTest {
protected:
    DialogTest() { g_calls = &m_calls; }
    // This runs before m_calls and the base fixture are destroyed, so a UI function called during
    // the rest of the teardown finds null and not a dead vector.
    ~DialogTest() override { g_calls = nullptr; }

    // A root that notes the end of a modal run without acting on it. A test can therefore see what
    // Close reports for a modal dialog with no modal loop running; the dialog's own modal state
    // stays as the test set it.
    struct RecordingRoot final : GuiRoot {
        RecordingRoot() : GuiRoot(nullptr) {}
        void EndModal(QorWidget* dialog, int32_t value) override { ended.push_back({dialog, value}); }
        std::vector<std::pair<QorWidget*, int32_t>> ended;
    };
    GuiRoot* MakeRoot() override { return HeapNew<RecordingRoot>(); }
    // The unchecked cast holds only while m_root is a root that MakeRoot made.
    RecordingRoot* Rec() { return static_cast<RecordingRoot*>(m_root); }

    // The root with the documents and the recording functions registered under their names.
    void Docs(std::vector<packwriter::Entry> documents) {
        // The root has to exist first: both the base handlers and the recorders are registered on
        // it.
        Root(std::move(documents));
        // The recorders follow the base handlers. The root pane test relies on
        // UpdatePaneDiagnostics reaching Record<7>.
        BindBaseUIHandlers(m_root, false);
        // The left names are what documents write as key values; the recorded names come from
        // Record's table. "onload"="Load" in a document therefore shows up in the calls as
        // "onload".
        const std::pair<const char16_t*, UIFunction> functions[] = {
            {u"Load", Record<0>},  {u"Show", Record<1>}, {u"Soft1", Record<2>},
            {u"Soft2", Record<3>}, {u"Back", Record<4>}, {u"Menu", Record<5>},
            {u"Tap", Record<6>},   {u"UpdatePaneDiagnostics", Record<7>}, {u"Refresh", Record<8>}};
        for (const auto& f : functions)
            m_root->RegisterUIFunction(W(f.first), f.second);
    }
    // A dialog document with the probes "a" (0 0 100 100) and "b" (120 0 100 100) and extra keys.
    static packwriter::Entry Screen(const std::string& name, const std::string& keys = "") {
        // The extra keys land in the [this] section, ahead of [a], so each must be a whole line
        // ending in a newline. The probes leave a gap from x = 100 to 120: a pointer at (130, 10)
        // hits "b" at (10, 10) in its own frame. No widget type is given, which the root takes as
        // a dialog.
        return {name, "[this]\n\"rect\"=\"0 0 240 320\"\n" + keys +
                          "[a]\n\"widget\"=\"probe\"\n\"rect\"=\"0 0 100 100\"\n"
                          "[b]\n\"widget\"=\"probe\"\n\"rect\"=\"120 0 100 100\"\n"};
    }
    // Null when the show gives no dialog. Tests of popups cast the result once more.
    QorDlg* ShowDlg(const char16_t* name) { return dynamic_cast<QorDlg*>(m_root->ShowDialog(W(name), true)); }
    // Unchecked: the dialog must not be null and the name must be that of a probe.
    static Probe* P(QorDlg* d, const char16_t* name) { return static_cast<Probe*>(d->FindChild(W(name), true)); }
    // The single screen "h" of Screen's probes, shown.
    struct Shown {
        QorDlg* d;
        Probe* a;
        Probe* b;
    };
    // The member order dialog, "a", "b" is what the structured bindings in the tests unpack.
    Shown OneScreen() {
        Docs({Screen("h")});
        QorDlg* d = ShowDlg(u"h");
        return {d, P(d, u"a"), P(d, u"b")};
    }
    // The parameter carries the character or the key code. The point is the origin, hence the "at
    // 0,0" in the traces of keys.
    static UIEvent Ev(uint32_t code, int32_t parameter) { return UIEvent{code, -1, parameter, 0, {0, 0}}; }
    // Leaves the list empty, so the next check sees only the calls made since this one.
    std::vector<std::string> TakeCalls() { return std::exchange(m_calls, {}); }
    // Root and documents gone, for the next case of a table.
    void Reset() {
        // The order matters: queued deletions run while their root still exists, then the root
        // goes, and the shared configuration instance is cleared before the manager is released so
        // that it is not left pointing at a dead one. Docs can then start afresh.
        m_root->FlushDeletions();
        HeapDelete(m_root);
        m_root = nullptr;
        UICfgMgr::SetInstance(nullptr);
        m_manager.reset();
    }

    // Filled through g_calls, never directly by a test.
    std::vector<std::string> m_calls;
};

// The value of ispopup picks the class: absent gives a plain dialog, 1 and 7 both give a popup.
// Only documents shown by the root get this treatment; an untyped section inside a dialog is an
// error.
TEST_F(DialogTest, TheFactoryMakesDialogsOnlyUnderTheRoot) {
    Docs({Screen("plain"), Screen("pop", "\"ispopup\"=1\n"), Screen("pen", "\"ispopup\"=7\n\"pendraw\"=1\n"),
          {"nested", "[this]\n[inner]\n\"rect\"=\"0 0 10 10\"\n[custom]\n\"widget\"=\"probe\"\n"}});
    QorDlg* plain = ShowDlg(u"plain");
    ASSERT_NE(plain, nullptr);
    // ShowDlg has already proved it a QorDlg, so a null here means the plain class and not a
    // failed show.
    EXPECT_EQ(dynamic_cast<QorPopupDlg*>(plain), nullptr);
    EXPECT_EQ(plain->Kind(), WidgetKind::kDialog);
    EXPECT_FALSE(plain->TestState(kOverlay, false));

    auto* pop = dynamic_cast<QorPopupDlg*>(ShowDlg(u"pop"));
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(pop->TestState(kOverlay, false));
    EXPECT_FALSE(pop->TestState(kPenDraw, false)) << "pendraw defaults to 0";
    // The document names no popup_msg_mode, so this is the default mode.
    EXPECT_EQ(pop->PopupMode(), 1);
    auto* pen = dynamic_cast<QorPopupDlg*>(ShowDlg(u"pen"));
    ASSERT_NE(pen, nullptr) << "any non-zero ispopup";
    EXPECT_TRUE(pen->TestState(kPenDraw, false));

    // Under a dialog an untyped declaration is an unknown type; a listener's type makes no report.
    QorDlg* nested = ShowDlg(u"nested");
    // The bad child does not spoil its dialog: it is made without "inner", and "custom", declared
    // after it, still appears.
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->FindChild(W(u"inner"), true), nullptr);
    EXPECT_NE(nested->FindChild(W(u"custom"), true), nullptr);
    // One bad section gives two reports, first for the type and then for the key left unclaimed.
    ExpectReports({"[nested]\ninner in nested.cfg:\nUnrecognized widget type: ''",
                   "[nested]\nUnrecognized key 'inner' in nested.cfg"});
}

// Load work belongs to the making of the dialog, show work to each show. The second show of "s"
// returns the same object, so onload must not run again.
TEST_F(DialogTest, FirstShowRunsLoadThenShowLaterShowsOnlyShow) {
    Docs({Screen("s", "\"onload\"=\"Load\"\n\"onshow\"=\"Show\"\n\"onrefresh\"=\"Refresh\"\n"), Screen("other"),
          Screen("quiet", "\"onshow\"=\"Nowhere\"\n")});
    QorDlg* d = ShowDlg(u"s");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->TestState(kVisible, false));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"onload", "onshow"}));
    // Another dialog comes to the top first, so that showing "s" again is a real change of screen.
    ShowDlg(u"other");
    EXPECT_EQ(ShowDlg(u"s"), d);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"onshow"}));
    // A reload runs onrefresh alone, neither onload nor onshow.
    d->Reload();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"refresh"}));
    m_root->SetSuppressHandlers(true);
    ShowDlg(u"other");
    ShowDlg(u"s");
    m_root->SetSuppressHandlers(false);
    EXPECT_TRUE(TakeCalls().empty()) << "handlers suppressed";
    ShowDlg(u"quiet");
    EXPECT_TRUE(TakeCalls().empty()) << "an unknown name is the default event";
}

// The load prompt at the show that made the dialog, "speechprompt" at later shows, and only from the top.
TEST_F(DialogTest, TheLoadPromptIsSpokenOnceThenTheSpeechPrompt) {
    using speechtest::Calls;
    Docs({Screen("s", "\"onloadspeechprompt\"=\"Welcome\"\n\"speechprompt\"=\"Again\"\n"), Screen("other"),
          {"over", "[this]\n\"ispopup\"=1\n\"rect\"=\"0 0 10 10\"\n"}});
    // The recording players are in place before speech starts with AddRef, so no real player is
    // made for these two kinds.
    Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
    Speech::SetPlayerFactory(kPlayerOgg, &speechtest::MakeRecordingPlayer<kPlayerOgg>);
    Calls().Clear();
    Config_SetUserInt("Speech", "ttsHelp", 1);
    Speech::Instance().AddRef();
    ASSERT_NE(GetSpeechMgr(), nullptr);
    Speech::Instance().SelectPlayer(kPlayerOgg);
    // Each prompt is waited for: a newer help text may take the place of one not yet begun.
    QorDlg* s = ShowDlg(u"s");
    ASSERT_TRUE(Calls().WaitForCalls(1));
    ShowDlg(u"other");
    ShowDlg(u"s");
    ASSERT_TRUE(Calls().WaitForCalls(2));
    ShowDlg(u"over");
    // Under the popup the dialog is not the top: its show step there says nothing.
    s->OnShown(false);
    // Silence cannot be waited for, so a known text is said after the covered show. If the third
    // call is the marker, nothing was spoken between "Again" and it.
    Utterance marker;
    marker.msgClass = 16;
    marker.text.Assign(u"marker");
    GetSpeechMgr()->Say(marker);
    ASSERT_TRUE(Calls().WaitForCalls(3));
    // The calls are copied before speech is released and the factories are taken back, and checked
    // only after that cleanup.
    const std::vector<speechtest::Call> calls = Calls().Calls();
    Speech::Instance().Release();
    Speech::SetPlayerFactory(kPlayerWav, nullptr);
    Speech::SetPlayerFactory(kPlayerOgg, nullptr);
    std::vector<std::u16string> said;
    for (const speechtest::Call& call : calls)
        said.push_back(call.text);
    EXPECT_EQ(said, (std::vector<std::u16string>{u"Welcome", u"Again", u"marker"}));
    TakeCalls();
}

// With a name in defaultfocuswidget the focus goes to "b" although "a" comes first; without one it
// goes to "a". Two probes are enough to show both a step of Tab and its wrap.
TEST_F(DialogTest, TheFocusGoesToTheDefaultWidgetOrTheFirstFocusable) {
    Docs({Screen("named", "\"defaultfocuswidget\"=\"b\"\n"), Screen("first")});
    QorDlg* d = ShowDlg(u"named");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(m_root->FocusWidget(), P(d, u"b"));
    QorDlg* f = ShowDlg(u"first");
    EXPECT_EQ(m_root->FocusWidget(), P(f, u"a"));
    // Tab walks on inside the dialog and wraps to its first widget.
    f->HandleEvent(Ev(DialogEvent::kKeyDown, DialogKey::kTab));
    EXPECT_EQ(m_root->FocusWidget(), P(f, u"b"));
    f->HandleEvent(Ev(DialogEvent::kKeyDown, DialogKey::kTab));
    EXPECT_EQ(m_root->FocusWidget(), P(f, u"a"));
}

// The dialog closes once the counter is past start plus time, not when it reaches it. Time 3 from
// second 10 is still open at 13 and closes at 14; time 0 closes at 11.
TEST_F(DialogTest, AutoCloseComesAtTheNextSecondAndAPointerEventRestartsIt) {
    struct Case {
        const char* time;
        int32_t start;
        bool restart;
        int32_t stillOpenAt;
        int32_t closedAt; // -1: never
    };
    // A negative time never closes. The largest int does not either: 10 + 2147483647 does not fit
    // in 32 bits, and a wrapped sum would close the dialog at once.
    const Case cases[] = {
        {"0", 10, false, 10, 11},
        {"3", 10, false, 13, 14},
        {"0", 10, true, 15, 16}, // a hit at second 15 starts the count again
        {"-5", 10, false, INT_MAX, -1},
        {"2147483647", 10, false, INT_MAX, -1},
    };
    for (const Case& c : cases) {
        Docs({Screen("base"), Screen("t", std::string("\"autoclosetime\"=") + c.time + "\n")});
        ShowDlg(u"base");
        m_root->SetSecondsCounter(c.start);
        QorDlg* d = ShowDlg(u"t");
        ASSERT_NE(d, nullptr);
        // The pointer goes through the root, as real input does, and lands on probe "a". With time
        // 0 the count restarted at 15 keeps the dialog open at 15 and closes it at 16, where the
        // first count would have ended at 11.
        if (c.restart) {
            m_root->SetSecondsCounter(15);
            m_root->HandlePointerEvent(UIEvent{46, -1, -1, 0, {10, 10}});
            m_root->HandlePointerEvent(UIEvent{47, -1, -1, 0, {10, 10}});
            TakeTrace();
        }
        m_root->SetSecondsCounter(c.stillOpenAt);
        // The check is called by hand after the counter is set, so the result depends on no clock.
        d->CheckTimeout();
        EXPECT_EQ(m_root->GetTopDialog(true), d) << c.time;
        if (c.closedAt >= 0) {
            m_root->SetSecondsCounter(c.closedAt);
            d->CheckTimeout();
            EXPECT_EQ(Stack(), (std::vector<std::string>{"base"})) << c.time;
        }
        Reset();
    }
}

// Hot keys are told apart by case, and the first owner of a character keeps it. "O" is taken
// before the test registers anything, so even its first registration is reported, while "o" is
// free.
TEST_F(DialogTest, HotKeysKeepTheFirstRegistrationAndTheDialogHoldsCapitalO) {
    const auto [d, a, b] = OneScreen();
    d->RegisterHotKey(u'O', a);
    d->RegisterHotKey(u'o', a);
    d->RegisterHotKey(u'S', a);
    d->RegisterHotKey(u'S', b);
    d->RegisterHotKey(u'\u00e9', a);
    d->RegisterHotKey(u'\u00e9', b);
    ExpectReports({"[h\\a]\nQorDlg::RegisterHotKey() -- Cannot register hot key 'O' as it is already registered.",
                   "[h\\b]\nQorDlg::RegisterHotKey() -- Cannot register hot key 'S' as it is already registered.",
                   "[h\\b]\nQorDlg::RegisterHotKey() -- Cannot register hot key '\u00e9' as it is already "
                   "registered."});
    // With the focus on "b", a character that falls through to the focus widget leaves "b 31" and
    // one that is swallowed leaves nothing.
    m_root->SetFocusWidget(b);
    TakeTrace();
    struct Case {
        int32_t character;
        std::vector<std::string> trace;
    };
    // A control code matches the character 64 above it: 19 + 64 = 83 is "S", 15 + 64 = 79 is "O",
    // 0 + 64 = 64 is "@". An unmatched control code is dropped, while an unmatched "s" goes on to
    // the focus widget. 0x1F600 must not be cut to 16 bits for the lookup.
    const Case cases[] = {
        {19, {"a hotkey 83"}},        // Ctrl+S is the capital S
        {'S', {"a hotkey 83"}},
        {'o', {"a hotkey 111"}},
        {'O', {}},                    // the dialog's own: swallowed
        {15, {}},                     // Ctrl+O
        {'s', {"b 31 at 0,0"}},       // no hot key s: the focus widget
        {0, {}},                      // Ctrl+@ is '@': no hot key
        {0x1F600, {"b 31 at 0,0"}},   // beyond 16 bits matches no hot key
        {-7, {}},
    };
    for (const Case& c : cases) {
        d->HandleEvent(Ev(DialogEvent::kChar, c.character));
        EXPECT_EQ(TakeTrace(), c.trace) << c.character;
    }
}

TEST_F(DialogTest, HotKeysSkipHiddenOrDisabledWidgetsAndLeaveWithThem) {
    const auto [d, a, b] = OneScreen();
    d->RegisterHotKey(u'K', a);
    d->RegisterHotKey(u'K', b); // reported, not kept
    // Drops the expected report of the second "K", which the fixture would otherwise still hold.
    m_errors.Take();
    d->RegisterHotKey(u'L', b);
    // Without a focus widget nothing can take an unmatched character, so any trace below must come
    // from a hot key.
    m_root->SetFocusWidget(nullptr);
    TakeTrace();
    a->SetState(kDisabled, true);
    d->HandleEvent(Ev(DialogEvent::kChar, 'K'));
    // The refused registration of "b" is not a fallback: with "a" disabled, "K" does nothing.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{})) << "the only K is disabled";
    a->SetState(kDisabled, false);
    // "a" itself is enabled again here; only its dialog is disabled, and that is enough to stop
    // the key.
    d->SetState(kDisabled, true);
    d->HandleEvent(Ev(DialogEvent::kChar, 'K'));
    EXPECT_TRUE(TakeTrace().empty()) << "disabled through an ancestor";
    d->SetState(kDisabled, false);
    b->SetState(kVisible, false);
    d->HandleEvent(Ev(DialogEvent::kChar, 'L'));
    EXPECT_TRUE(TakeTrace().empty());
    b->SetState(kVisible, true);
    // A hot-key widget that leaves takes its entries with it.
    a->Remove();
    m_root->FlushDeletions();
    TakeTrace();
    // Both the entry of "K" and the widget are gone. What remains is the dialog's own "O" and the
    // "L" of "b".
    EXPECT_EQ(d->HotKeys().Count(), 2u) << "O and L remain";
    d->HandleEvent(Ev(DialogEvent::kChar, 'K'));
    d->HandleEvent(Ev(DialogEvent::kChar, 'L'));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"b hotkey 76"}));
}

// A hot key may move the focus while it runs. With a touch screen that move stands; without one
// the widget that had the focus before gets it back.
TEST_F(DialogTest, WithoutATouchScreenAHotKeyGivesTheFocusBack) {
    const auto [d, a, b] = OneScreen();
    d->RegisterHotKey(u'Q', b);
    // A named pointer: clang before 16 cannot capture a structured binding, which C++20 allows.
    auto* const target = b;
    // Stands in for a widget that takes the focus when its hot key is pressed.
    b->onHotKey = [this, target] { m_root->SetFocusWidget(target); };
    m_root->SetFocusWidget(a);
    d->HandleEvent(Ev(DialogEvent::kChar, 'Q'));
    EXPECT_EQ(m_root->FocusWidget(), b) << "touch screen: the focus stays where the hot key put it";
    m_root->SetFocusWidget(a);
    m_root->touchScreen = 0;
    d->HandleEvent(Ev(DialogEvent::kChar, 'Q'));
    EXPECT_EQ(m_root->FocusWidget(), a);
}

// Event 77 tells a widget it has the capture, 79 that it has lost it. At most one widget holds it,
// and one that cannot take the focus is refused without disturbing the present holder.
TEST_F(DialogTest, CaptureTellsOldAndNewRefusesWhatCannotFocusAndTakesTheKeys) {
    const auto [d, a, b] = OneScreen();
    d->RegisterHotKey(u'x', b);
    TakeTrace();
    d->SetCapturedWidget(a);
    // Capturing the holder again is no change and sends nothing.
    d->SetCapturedWidget(a);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 77 at 0,0"})) << "once";
    b->acceptFocus = false;
    d->SetCapturedWidget(b);
    EXPECT_EQ(d->CapturedWidget(), a);
    EXPECT_TRUE(TakeTrace().empty());
    b->acceptFocus = true;
    // With a capture, characters and backspace go to it, not to the hot keys.
    d->HandleEvent(Ev(DialogEvent::kChar, 'x'));
    d->HandleEvent(Ev(DialogEvent::kKeyDown, DialogKey::kBackspace));
    d->HandleEvent(Ev(DialogEvent::kKeyDown, 'z'));
    // "x" is the hot key of "b", yet "a" receives it. The key-down of "z" leaves no trace: of the
    // two key-downs only backspace went to the capture.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 31 at 0,0", "a 29 at 0,0"}));
    d->SetCapturedWidget(b);
    // The old holder is told before the new one.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 79 at 0,0", "b 77 at 0,0"}));
    // Disabled releases it (with 79); a leaving widget goes without a word.
    b->SetState(kDisabled, true);
    EXPECT_EQ(d->CapturedWidget(), nullptr);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"b 79 at 0,0"}));
    d->SetCapturedWidget(a);
    a->Remove();
    // Checked before the flush: the capture is dropped when the widget is removed, not when it is
    // freed.
    EXPECT_EQ(d->CapturedWidget(), nullptr);
    m_root->FlushDeletions();
    // A delete key would go to a capture, so this shows that nothing is sent to the freed widget.
    d->HandleEvent(Ev(DialogEvent::kKeyDown, DialogKey::kDelete));
    TakeTrace();
}

TEST_F(DialogTest, TheInputPanelFollowsTheTopDialogsCapture) {
    // The hook captures nothing, so its counters are static. The count is set back to zero below
    // because statics outlive one run of the test.
    static int hookCalls = 0;
    static int hookValue = -1;
    hookCalls = 0;
    Docs({Screen("low"), Screen("top")});
    QorDlg* low = ShowDlg(u"low");
    QorDlg* top = ShowDlg(u"top");
    // Installed after both shows, so whatever they did to the panel is not counted.
    m_root->pendingInputPanelHook = [](int32_t mode) { ++hookCalls, hookValue = mode; };
    // Any mode other than the wanted 0 makes the first update a change. The second finds 0 already
    // set and does not call the hook again.
    m_root->inputPanelMode = 5;
    low->SetCapturedWidget(nullptr);
    EXPECT_EQ(hookCalls, 0) << "only the top dialog sets the panel";
    top->UpdateInputPanel();
    top->UpdateInputPanel();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookValue, 0);
    EXPECT_EQ(m_root->inputPanelMode, 0);
}

// A soft key looks first for the function its dialog names and uses the assigned button only when
// there is none. Right to left, keys 1 and 2 trade places.
TEST_F(DialogTest, SoftKeysPreferTheirFunctionsAndSwapRightToLeft) {
    Docs({Screen("f", "\"sp_softkey1func\"=\"Soft1\"\n\"sp_softkey2func\"=\"Soft2\"\n\"menukeyfunc\"=\"Menu\"\n"
                      "\"sp_backarrowfunc\"=\"Back\"\n"),
          Screen("n")});
    QorDlg* f = ShowDlg(u"f");
    // The button is present to show that it is passed over: "sp_softkey1func" is also named.
    f->SetSoftKeyButton(1, P(f, u"a"));
    TakeTrace();
    // Seven keys go in and four calls come out; the last three have no function here and do
    // nothing.
    const int32_t keys[] = {DialogKey::kSoft1, DialogKey::kSoft2, DialogKey::kBack, DialogKey::kMenu,
                            DialogKey::kSoft4, DialogKey::kSoft5, 262};
    for (int32_t key : keys)
        f->HandleEvent(Ev(DialogEvent::kKeyUp, key));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"soft1", "soft2", "back", "menu"}));
    EXPECT_TRUE(TakeTrace().empty()) << "the button is not used while the function is named";
    {
        // The block bounds the language switch, so the dialog "n" below is shown outside it.
        LanguageSwitch arabic(kLanguageArabic);
        ASSERT_TRUE(LanguageIsArabic());
        f->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kSoft1));
        f->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kSoft2));
    }
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"soft2", "soft1"}));

    QorDlg* n = ShowDlg(u"n");
    Probe* a = P(n, u"a");
    Probe* b = P(n, u"b");
    n->SetSoftKeyButton(1, a);
    // Slot 3 answers the back key, as the trace of "b" shows.
    n->SetSoftKeyButton(3, b);
    TakeTrace();
    n->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kSoft1));
    n->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kBack));
    n->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kSoft2)); // no function, no button
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 33 at 0,0", "b 33 at 0,0"}));
    // Disabling "a" takes the focus from it and gives it to "b". The trace holds just that move:
    // the soft key sends no 33 to a disabled button.
    a->SetState(kDisabled, true);
    n->HandleEvent(Ev(DialogEvent::kKeyUp, DialogKey::kSoft1));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 80 at 0,0", "b 78 at 0,0"})) << "disabled: the focus moves";
    EXPECT_TRUE(TakeCalls().empty());
}

// Mirroring is done at a show and remembered by the dialog. Done at every show, it would turn the
// layout back the second time.
TEST_F(DialogTest, AfterALanguageChangeADialogMirrorsOnceAtItsNextShow) {
    Docs({Screen("m"), Screen("other")});
    QorDlg* m = ShowDlg(u"m");
    ASSERT_NE(m, nullptr);
    m_root->UpdateScreen();
    EXPECT_FALSE(m->Mirrored());
    // Read before the language changes, as the reference for the comparison.
    const int16_t left = P(m, u"a")->GetRect().left;
    LanguageSwitch arabic(kLanguageArabic);
    ASSERT_TRUE(LanguageIsArabic());
    // A dialog already on screen has to be left and shown again, since the change is picked up at
    // the show.
    ShowDlg(u"other");
    ShowDlg(u"m");
    m_root->UpdateScreen();
    EXPECT_TRUE(m->Mirrored());
    const int16_t mirrored = P(m, u"a")->GetRect().left;
    EXPECT_NE(mirrored, left);
    ShowDlg(u"other");
    ShowDlg(u"m");
    m_root->UpdateScreen();
    EXPECT_EQ(P(m, u"a")->GetRect().left, mirrored) << "not mirrored back";
    // A reload under the same language must end in the same mirrored place, neither back at the
    // original nor mirrored twice.
    m->Reload();
    m_root->UpdateScreen();
    EXPECT_TRUE(m->Mirrored());
    EXPECT_EQ(P(m, u"a")->GetRect().left, mirrored);
}

// For a modal dialog Close leaves the removal to whoever runs the modal loop: it releases the
// capture and reports the end, but the dialog stays visible and on the stack.
TEST_F(DialogTest, AModalCloseOnlyEndsTheRun) {
    Docs({Screen("base"), Screen("modal")});
    ShowDlg(u"base");
    QorDlg* d = ShowDlg(u"modal");
    d->SetCapturedWidget(P(d, u"a"));
    d->SetState(kModal, true);
    TakeTrace();
    d->Close(1, 1);
    ASSERT_EQ(Rec()->ended.size(), 1u);
    EXPECT_EQ(Rec()->ended[0].first, d);
    // The value is 0 although Close was given 1 and 1.
    EXPECT_EQ(Rec()->ended[0].second, 0);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"base", "modal"}));
    EXPECT_TRUE(d->TestState(kVisible, false));
    EXPECT_EQ(d->CapturedWidget(), nullptr);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 79 at 0,0"}));
    // The recording root does nothing about the modal state, so the test clears it. The same Close
    // then takes the dialog off the stack.
    d->SetState(kModal, false);
    d->Close(1, 1);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"base"}));
}

// On a missed pen-down, modes 1 and 2 run the named function, or close the popup if none is named.
// They differ in the answer: 0 stops the event, 1 lets it go on to the dialog below.
TEST_F(DialogTest, PopupsActOnAMissedPenDownByTheirMode) {
    struct Case {
        const char* keys;
        bool modal;
        uint32_t code;
        int32_t answer;
        std::vector<std::string> calls;
        bool closed;
    };
    // Cases without popup_msg_mode use mode 1. A modal popup ignores the tap, and so does a popup
    // given event 47. Modes 0, -1 and 257 do nothing; 257 would act as mode 1 if it were cut to 8
    // bits.
    const Case cases[] = {
        {"\"popup_msg_event\"=\"Tap\"\n", false, 46, 0, {"tap"}, false},
        {"", false, 46, 0, {}, true},
        {"\"popup_msg_mode\"=2\n\"popup_msg_event\"=\"Tap\"\n", false, 46, 1, {"tap"}, false},
        {"\"popup_msg_mode\"=2\n", false, 46, 1, {}, true},
        {"\"popup_msg_event\"=\"Tap\"\n", true, 46, 0, {}, false},
        {"\"popup_msg_event\"=\"Tap\"\n", false, 47, 0, {}, false},
        {"\"popup_msg_mode\"=0\n", false, 46, 0, {}, false},
        {"\"popup_msg_mode\"=-1\n", false, 46, 0, {}, false},
        {"\"popup_msg_mode\"=257\n", false, 46, 0, {}, false},
    };
    for (const Case& c : cases) {
        Docs({Screen("base"), {"pop", std::string("[this]\n\"ispopup\"=1\n\"rect\"=\"0 0 50 50\"\n") + c.keys}});
        ShowDlg(u"base");
        auto* pop = dynamic_cast<QorPopupDlg*>(ShowDlg(u"pop"));
        ASSERT_NE(pop, nullptr) << c.keys;
        if (c.modal) pop->SetState(kModal, true);
        // The handler is called directly with a point outside the 50 x 50 popup, so its answer can
        // be read.
        EXPECT_EQ(pop->OnUnhandledTap(UIEvent{c.code, -1, -1, 0, {200, 200}}), c.answer) << c.keys;
        EXPECT_EQ(TakeCalls(), c.calls) << c.keys;
        EXPECT_EQ(Stack().size(), c.closed ? 1u : 2u) << c.keys;
        Reset();
        TakeTrace();
    }
}

TEST_F(DialogTest, APlainDialogStopsAMissedTapAndAPopupInModeTwoLetsItThrough) {
    Docs({Screen("base"), {"pop", "[this]\n\"ispopup\"=1\n\"popup_msg_mode\"=2\n\"popup_msg_event\"=\"Tap\"\n"
                                  "\"rect\"=\"0 0 50 50\"\n"}});
    QorDlg* base = ShowDlg(u"base");
    ShowDlg(u"pop");
    TakeTrace();
    // Through the root this time: (130, 10) is outside the popup and 10 pixels into "b", which
    // starts at x = 120. The popup runs its function and answers 1, so "b" still gets the press.
    m_root->HandlePointerEvent(UIEvent{46, -1, -1, 0, {130, 10}});
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"tap"}));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"b 46 at 10,10"})) << "the dialog below took it";
    EXPECT_EQ(base->OnUnhandledTap(UIEvent{46, -1, -1, 0, {0, 0}}), 0);
    m_root->HandlePointerEvent(UIEvent{47, -1, -1, 0, {130, 10}});
}

TEST_F(DialogTest, TheRootPaneSwitchesDiagnosticsAndKeepsMissedTaps) {
    // The setting names the pane's document, so it is written before the root that reads it is
    // made.
    Config_SetUserString("Application", "RootWidgetPane", "pane_main");
    Docs({{"pane_main", "[this]\n"}});
    auto* pane = dynamic_cast<QorRootPane*>(m_root->GetRootPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->Diagnostics());
    EXPECT_FALSE(pane->TestState(kPenDraw, false));
    EXPECT_TRUE(pane->TestState(kVisible, false));
    // The document gives no rectangle; the pane takes the width of the display.
    EXPECT_EQ(pane->GetRect().right - pane->GetRect().left, LogicalWidth(m_root->Display()));
    // Diagnostics start off, so this changes nothing. Of the three calls only the first switch to
    // true runs the function.
    pane->SetDiagnostics(false);
    pane->SetDiagnostics(true);
    pane->SetDiagnostics(true);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"diag"}));
    m_root->SetSuppressHandlers(true);
    // Suppression holds back the function but not the switch itself, as the check of the state
    // below shows.
    pane->SetDiagnostics(false);
    m_root->SetSuppressHandlers(false);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(pane->Diagnostics());
    pane->SetDiagnostics(true);
    TakeCalls();
    // Diagnostics are on and the tap hit nothing, yet the pane answers 0 and stays, unlike a
    // popup, which may close.
    EXPECT_EQ(pane->OnUnhandledTap(UIEvent{46, -1, -1, 0, {5, 5}}), 0);
    EXPECT_EQ(m_root->GetRootPane(), pane) << "not closed";
    EXPECT_TRUE(pane->TestState(kVisible, false));
}

// The installed pane carries the diagnostic and status widgets, every one hidden until asked for.
TEST_F(DialogTest, TheInstalledRootPaneHoldsOnlyHiddenDiagnostics) {
    // Docs is not used: the documents come from the content installed into the fixture's store,
    // which must be filled before the manager reads from it.
    content::InstallReport report;
    ASSERT_EQ(content::InstallUIConfig(TROVELA_SOURCE_DIR "/content", *m_store, false, &report), content::kInstallOk)
        << report.problem;
    Manager();
    m_root = MakeRoot();
    auto* pane = dynamic_cast<QorRootPane*>(m_root->GetRootPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(Narrow(pane->DeclPath()), "pane_main") << "the setting's default";
    const char16_t* names[] = {u"MemoryBackground", u"MemoryText", u"DiagnosticBackground", u"GPSInfo",
                               u"LiveInfo", u"voiceinfo", u"VoiceBackground", u"AlertPopup",
                               u"FlowTrafficInfo", u"FlowTrafficImageInfo"};
    // The count together with the lookups pins the exact set, so a widget added to the installed
    // pane must be added to this list as well.
    EXPECT_EQ(pane->GetChildCount(), std::size(names));
    for (const char16_t* name : names) {
        QorWidget* widget = pane->FindChild(W(name), true);
        ASSERT_NE(widget, nullptr) << Narrow(W(name));
        EXPECT_FALSE(widget->TestState(kVisible, false)) << Narrow(W(name));
    }
}

TEST_F(DialogTest, ShowAsksForAScreenCaptureUnlessJunctionsAreFabricated) {
    // The two values are the two sides of the rule: with 0 a show leaves a capture path, with 2 it
    // leaves none. In both cases no request may remain pending.
    for (int32_t fabricate : {0, 2}) {
        Config_SetUserInt("LaneAssistDebug", "FabricateJunctions", fabricate);
        Docs({Screen("s")});
        m_root->captureOnShow = true;
        ShowDlg(u"s");
        // The show's own paint takes the capture it asked for.
        EXPECT_EQ(m_root->LastCapturePath().IsEmpty(), fabricate == 2) << fabricate;
        EXPECT_FALSE(m_root->capturePending) << fabricate;
        Reset();
    }
}

// A popup's slide (redraw word 1) ends with its layer stopped and the dialog painted again; a motion of
// another word is left to its owner.
using DialogSlideTest = AnimatedTest;

// The popup acts only on the end of its own slide. With redraw word 1 it stops the layer and asks
// for a paint; with 2 the layer stays active.
TEST_F(DialogSlideTest, AFinishedSlideStopsThePopupsLayer) {
    for (int32_t redraw : {1, 2}) {
        auto* pop = dynamic_cast<QorPopupDlg*>(ShowDialog("", "\"ispopup\"=1\n"));
        ASSERT_NE(pop, nullptr);
        m_root->UpdateScreen();
        // The slide starts 160 pixels above its place and is finished after the single tick below.
        WidgetMotion motion = Motion(MotionMode::kSlideIn, 0, -160, StepWhole, 10, 1);
        motion.redraw = redraw;
        pop->StartMotion(motion);
        m_root->UpdateScreen();
        Tick();
        ASSERT_TRUE(pop->IsFinished()) << redraw;
        // Clears any redraw already due, so the answer of the next update reflects only what the
        // finished slide caused.
        pop->TakeRedraw();
        // The finish is told at this cycle's prepare; the dialog's own paint follows in the same one.
        EXPECT_EQ(m_root->UpdateScreen(), redraw == 1) << redraw;
        EXPECT_EQ(pop->IsLayerActive(), redraw != 1) << redraw;
    }
}

} // namespace
} // namespace uitest
