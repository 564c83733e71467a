// Buttons under a real GUI root that draws nowhere: documents packed by the test, UI functions and bus
// listeners that write one trace, the click's pause recorded instead of slept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiRootFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechMgr.h"
#include "speech/tests/SpeechFixture.h"
#include "widgets/QorButton.h"
#include "widgets/QorDlg.h"
#include "widgets/UIDataSource.h"

namespace uitest {
namespace {

using namespace WidgetState;

// The test's single trace. Note appends to the vector this points at, the running fixture's
// m_lines, and the UI functions, bus listeners, click pause and root overrides all write through
// it. One comparison therefore checks the order of steps across all of them.
std::vector<std::string>* g_trace = nullptr;
// EndRun is handed only widgets, so it reaches the root through this pointer. Docs sets it; Reset
// and the fixture's destructor clear it.
GuiRoot* g_root = nullptr;

// Without a fixture's trace the line is dropped, so calls made during teardown are harmless to the
// trace.
void Note(const std::string& line) {
    if (g_trace != nullptr) g_trace->push_back(line);
}

// Takes the place of the click's wait. QorButton::Click goes through it, while a test that sends
// events 46 and 45 itself gets no pause line, so the trace also tells the two ways of clicking
// apart.
void RecordPause(uint32_t ms) {
    Note("pause " + std::to_string(ms));
}

int32_t Clicked(QorWidget* source, QorWidget* dialog) {
    // The suffix appears only when the dialog passed in is not the source's own, so each plain
    // "onclick b" expected below also checks the second argument.
    Note("onclick " + Narrow(source->Name()) + (dialog == source->GetDialog(0) ? "" : " (not its dialog)"));
    return 0;
}

// Ends the dialog's modal run, as a handler of a modal screen does.
int32_t EndRun(QorWidget* source, QorWidget* dialog) {
    Note("onclick " + Narrow(source->Name()));
    // The recording root notes this call and clears kModal while the click is still under way, so
    // the button's later close step meets a run that has already ended.
    g_root->EndModal(dialog, 1);
    return 0;
}

// Closes (and so queues for deletion) the button's own dialog.
int32_t CloseMine(QorWidget* source, QorWidget* dialog) {
    Note("onclick " + Narrow(source->Name()));
    // The close reaches RecordingRoot::CloseDialog and is noted there as "close h 1 1". The dialog
    // is only queued for deletion, so source stays valid after this line.
    dialog->Close(1, 1);
    return 0;
}

// A container that reports the events its children pass on.
class Catcher final : public QorWidget {
public:
    explicit Catcher(const CWideString& path) : QorWidget(WidgetKind::kCustom, path) {}
    int32_t OnChildEvent(QorWidget* child, const UIEvent& event) override {
        // Noted as the event is passed up, before the button acts on it: "parent 45 from b"
        // precedes "onclick b". Returning 1 does not keep the button from clicking.
        Note("parent " + std::to_string(event.code) + " from " + Narrow(child->Name()));
        return 1;
    }
    // The focus asks for the pressed child to be shown; a plain container has nothing to scroll.
    void EnsureVisibility(QorWidget*) override {}
};

// Supplies the widget type "catcher" to documents: while it is subscribed, a custom widget request
// for that type is answered with a new Catcher. Other types are left untouched for other
// listeners.
class CatcherMaker final : public CEventListener {
public:
    CatcherMaker() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~CatcherMaker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        // The new widget is handed over through the request; no pointer to it is kept here.
        if (request->type.EqualsText(u"catcher")) request->created = HeapNew<Catcher>(request->path);
        return 0;
    }
};

// The show requests (event 2) and the spoken prompts (event 43, sent as an utterance is queued).
class BusTrace final : public CEventListener {
public:
    explicit BusTrace(uint32_t id) : CEventListener(id, 0), m_id(id) { Subscribe(); }
    ~BusTrace() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        // The id decides how the payload may be read. Only the show request is cast to
        // TextEventPayload, so a BusTrace for a further event id needs its own branch before the
        // cast.
        if (m_id == kEventSpeechStarting) {
            Note("prompt");
            return 0;
        }
        auto* request = static_cast<TextEventPayload*>(payload);
        // The value is printed as signed, which is why a request without a particular value reads
        // -1 in the expected lines.
        Note("show " + Narrow(request->text) + " " + std::to_string(int32_t(request->value)) + " kind " +
             std::to_string(request->kind));
        return 0;
    }

private:
    uint32_t m_id;
};

// Notes each notification under its own name. Given a list, it also takes itself out of that list
// from inside the callback, which exercises a change to the list while NotifyAll is walking it.
class NoteListener final : public ClickListener {
public:
    explicit NoteListener(std::string name, ClickListenerList* list = nullptr) : m_name(std::move(name)), m_list(list) {}
    void OnClickNotify(int32_t code) override {
        Note(m_name + " told " + std::to_string(code));
        // One that leaves while being told.
        if (m_list != nullptr) m_list->Remove(this);
    }

private:
    std::string m_name;
    ClickListenerList* m_list;
};

// Two places, answered for the source name "places".
class PlaceRows final : public UIDataSource {
public:
    static constexpr uint32_t kEvent = 150;
    PlaceRows() : UIDataSource(kEvent) { Subscribe(); }
    ~PlaceRows() override { Unsubscribe(); }
    uint32_t GetCount() override { return 2; }
    // Text slot 0 and the icon name are what a bound button shows as its text and icon: row 0
    // gives "Home" and "house", row 1 "Work" and "desk".
    void FillRow(uint32_t index, DSItem& item) override {
        item.text[0].Assign(index == 0 ? u"Home" : u"Work");
        item.iconName.Assign(index == 0 ? u"house" : u"desk");
    }
};

// Read when a source is requested, so it must be set before the document that names the source is
// loaded.
bool g_multi = false;
// Answers a source request by leaving a new PlaceRows in the request's result. A null payload or
// another name is left unanswered. Each request gets its own source, so a selection made in one
// round of a test cannot carry over into the next.
int32_t AnswerPlaces(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<DataSourceRequest*>(payload);
    if (request == nullptr || !request->name.EqualsText(u"places")) return 0;
    auto* source = HeapNew<PlaceRows>();
    source->SetMultiSelect(g_multi);
    request->result = source;
    return 0;
}

// Fixture for buttons on a recording root. A test calls Docs (or OneButton, which does so), shows
// a dialog, drives the button and compares what Take returns. Reset allows another set of
// documents within the same test. Feedback sounds are off unless a test turns them on.
class ButtonTest : public GuiRootTest {
protected:
    ButtonTest() {
        g_trace = &m_lines;
        QorButton::SetClickPause(&RecordPause);
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    }
    ~ButtonTest() override {
        // The pause hook and the two globals outlive the fixture, so they are taken back here.
        // Members are destroyed before the base class is, and a trace pointer left set would then
        // refer to a dead vector.
        QorButton::SetClickPause(nullptr);
        g_trace = nullptr;
        g_root = nullptr;
    }

    // Notes how a dialog is ended. EndModal does not call the base class: no modal loop runs in
    // these tests, so clearing kModal stands for the end of the run. CloseDialog does pass on to
    // the real root, so dialogs really close and are queued for deletion.
    struct RecordingRoot final : GuiRoot {
        RecordingRoot() : GuiRoot(nullptr) {}
        void EndModal(QorWidget* dialog, int32_t value) override {
            Note("end modal " + Narrow(dialog->Name()) + " " + std::to_string(value));
            dialog->SetState(kModal, false);
        }
        void CloseDialog(QorWidget* dialog, int32_t runUnload, int32_t showNewTop) override {
            Note("close " + Narrow(dialog->Name()) + " " + std::to_string(runUnload) + " " + std::to_string(showNewTop));
            GuiRoot::CloseDialog(dialog, runUnload, showNewTop);
        }
    };
    // Allocated with HeapNew to match the HeapDelete in Reset.
    GuiRoot* MakeRoot() override { return HeapNew<RecordingRoot>(); }

    // Builds the root over the documents and registers the handlers that their "onclick" keys
    // name. It must come before ShowDlg, which needs m_root.
    void Docs(std::vector<packwriter::Entry> documents) {
        Root(std::move(documents));
        g_root = m_root;
        BindBaseUIHandlers(m_root, false);
        m_root->RegisterUIFunction(W(u"Clicked"), &Clicked);
        m_root->RegisterUIFunction(W(u"EndRun"), &EndRun);
        m_root->RegisterUIFunction(W(u"CloseMine"), &CloseMine);
    }
    // A dialog document with one button "b" of the given keys (and further sections).
    static packwriter::Entry Screen(const std::string& name, const std::string& keys, const std::string& more = "",
                                    const std::string& onclick = "Clicked") {
        // The keys follow the [b] header directly and so belong to the button, while more comes
        // last and may open further sections. Each key needs its own closing newline, as in
        // "\"closedlg\"=1\n", or it runs into the next line.
        return {name, "[this]\n\"rect\"=\"0 0 240 320\"\n[b]\n\"widget\"=\"button\"\n\"rect\"=\"10 10 80 40\"\n"
                      "\"onclick\"=\"" + onclick + "\"\n" + keys + more};
    }
    QorDlg* ShowDlg(const char16_t* name) { return dynamic_cast<QorDlg*>(m_root->ShowDialog(W(name), true)); }
    static QorButton* B(QorWidget* d, const char16_t* name = u"b") {
        return dynamic_cast<QorButton*>(d->FindChild(W(name), true));
    }
    // The single screen "h" with the button's keys, shown; its button.
    QorButton* OneButton(const std::string& keys, const std::string& more = "") {
        // Null means that the dialog did not show or has no button "b". The dialog stays in
        // m_dialog for tests that need its soft actions or hot keys.
        Docs({Screen("h", keys, more)});
        m_dialog = ShowDlg(u"h");
        return m_dialog != nullptr ? B(m_dialog) : nullptr;
    }
    // Codes used below: 46 press, 45 click, 47 cancelled press, 53 hold tick, 31 character (in
    // parameter), 33 activate.
    static UIEvent Ev(uint32_t code, int32_t parameter = 0) { return UIEvent{code, -1, parameter, 0, {0, 0}}; }
    // Hands over the lines and leaves the trace empty, so each comparison covers only what
    // happened since the last one.
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }
    // Tears down in dependency order: queued deletions need the live root, the root goes before
    // the configuration manager, and the manager's instance pointer is cleared before the manager
    // itself is destroyed. The trace is emptied last, which drops anything noted on the way.
    void Reset() {
        m_root->FlushDeletions();
        HeapDelete(m_root);
        m_root = nullptr;
        g_root = nullptr;
        UICfgMgr::SetInstance(nullptr);
        m_manager.reset();
        m_lines.clear();
    }

    std::vector<std::string> m_lines;
    QorDlg* m_dialog = nullptr;
    // Declared after m_lines and so destroyed before it; it stays subscribed for the whole test.
    CatcherMaker m_catchers;
};

using Lines = std::vector<std::string>;
// The trace of one full Click on "b". Tests that send 46 and 45 themselves expect "onclick b"
// alone.
const Lines kOneClick{"pause 75", "onclick b"};

TEST_F(ButtonTest, TheFactoryMakesBothKindsWithTheirKeys) {
    Docs({{"h", "[this]\n[b]\n\"widget\"=\"button\"\n\"autorepeat\"=1\n\"checkmode\"=1\n\"closedlg\"=1\n"
                "\"widget2show\"=\"next\"\n[x]\n\"widget\"=\"execbutton\"\n\"proc\"=\"Run\"\n\"args\"=\"a;b\"\n"}});
    QorDlg* d = ShowDlg(u"h");
    QorButton* b = B(d);
    // The cast starts from a QorButton pointer, so this also shows that an exec button is a kind
    // of button. It has none of b's keys, and the last two checks cover its defaults.
    auto* x = dynamic_cast<QorExecButton*>(B(d, u"x"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(b->Kind(), WidgetKind::kButton);
    EXPECT_EQ(x->Kind(), WidgetKind::kExecButton);
    EXPECT_TRUE(b->TestState(kAutoRepeat, false));
    EXPECT_TRUE(b->TestState(kToggleable, false));
    EXPECT_FALSE(b->TestState(kPenDraw, false)) << "pendraw defaults to 0 on buttons";
    EXPECT_TRUE(b->ClosesDialog());
    EXPECT_EQ(Narrow(b->PopupName()), "next");
    EXPECT_EQ(Narrow(x->Proc()), "Run");
    EXPECT_EQ(Narrow(x->Args()), "a;b");
    EXPECT_FALSE(x->ClosesDialog());
    EXPECT_FALSE(x->TestState(kToggleable, false));
}

// Soft key 1, 2 and 3 give the dialog's soft-key and back roles; every value of 1 or more (4 too)
// makes the button inactive; "backarrow" gives the back role alone.
TEST_F(ButtonTest, SoftKeysAndTheBackArrowGiveRolesAndOnlySoftKeysInactivity) {
    const struct {
        const char* keys;
        int role; // the soft action that clicks the button, 0 for none
        bool inactive;
    } cases[] = {{"", 0, false},
                 {"\"softkey\"=1\n", 1, true},
                 {"\"softkey\"=2\n", 2, true},
                 {"\"softkey\"=3\n", 3, true},
                 {"\"softkey\"=4\n", 0, true},
                 {"\"backarrow\"=1\n", 3, false}};
    for (const auto& c : cases) {
        QorButton* b = OneButton(c.keys);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->TestState(kInactive, false), c.inactive) << c.keys;
        // All three actions are tried in each case, so a role must be exclusive: with "softkey"=2,
        // actions 1 and 3 leave the trace empty. The pause in kOneClick shows that a soft action
        // makes a full Click, even on an inactive button.
        for (int n = 1; n <= 3; ++n) {
            m_dialog->SoftAction(n);
            EXPECT_EQ(Take(), n == c.role ? kOneClick : Lines{}) << c.keys << " soft action " << n;
        }
        Reset();
    }
}

TEST_F(ButtonTest, HotKeysTakeTheFirstUnitOfEveryPieceOnce) {
    std::string hundred;
    std::u16string hundredKeys;
    for (int i = 0; i < 100; ++i) {
        // U+0100 and up: two UTF-8 bytes each, all distinct.
        const char16_t unit = char16_t(0x100 + i);
        // Two-byte UTF-8: the lead byte carries the upper bits and the second the low six, so
        // 0x100 becomes C4 80 and 0x163, the last, C5 A3. No separator follows the last piece,
        // because an empty piece would register a key of its own.
        hundred += std::string{char(0xC0 | (unit >> 6)), char(0x80 | (unit & 0x3F))} + (i < 99 ? ";" : "");
        hundredKeys += unit;
    }
    // An empty piece counts as character 0. Thus "Apple;Banana;" yields A, B and 0, while ";;" is
    // three empty pieces: the first registers and the other two are reported as repeats.
    const struct {
        std::string value;
        std::u16string keys; // after the dialog's own 'O'
        size_t reports;
    } cases[] = {{"A;B", u"AB", 0},
                 {"A;A", u"A", 1},
                 {"Apple;Banana;", std::u16string(u"AB") + char16_t(0), 0},
                 {";;", std::u16string(1, char16_t(0)), 2},
                 {"\xC3\xA9;\xE2\x82\xAC", u"\u00e9\u20ac", 0},
                 // A character beyond 16 bits: its first surrogate half.
                 {"\xF0\x9F\x98\x80", std::u16string(1, char16_t(0xD83D)), 0},
                 {hundred, hundredKeys, 0}};
    for (const auto& c : cases) {
        QorButton* b = OneButton("\"hotkey\"=\"" + c.value + "\"\n");
        ASSERT_NE(b, nullptr);
        std::u16string keys;
        // Starts at 1 because entry 0 is the dialog's own 'O'.
        for (uint32_t i = 1; i < m_dialog->HotKeys().Count(); ++i) {
            EXPECT_EQ(m_dialog->HotKeys()[i].widget, b);
            keys += char16_t(m_dialog->HotKeys()[i].character);
        }
        EXPECT_TRUE(keys == c.keys) << c.value;
        EXPECT_EQ(m_errors.Take().size(), c.reports) << c.value;
        Reset();
    }
    // A registered hot key clicks; the report names the button.
    QorButton* b = OneButton("\"hotkey\"=\"A;A\"\n");
    ExpectReports({"[h\\b]\nQorDlg::RegisterHotKey() -- Cannot register hot key 'A' as it is already registered."});
    // The character goes to the dialog, not the button, so only the hot key table can lead it to
    // b. The rejected second 'A' leaves the first registration working.
    EXPECT_EQ(m_dialog->HandleEvent(Ev(31, 'A')), 1);
    EXPECT_EQ(Take(), kOneClick);
    EXPECT_FALSE(b->TestState(kPressed, false));
}

// Click is a press, the pause, then the click; 45 clicks only after a press; a toggleable button
// flips on each click and is back after two.
TEST_F(ButtonTest, ClicksNeedAPressAndToggleableButtonsFlip) {
    QorButton* b = OneButton("\"checkmode\"=1\n");
    // Without a press the event is not handled (0), and it must neither run "onclick" nor flip the
    // toggle.
    EXPECT_EQ(b->HandleEvent(Ev(45)), 0);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_FALSE(b->TestState(kToggled, false));
    const bool expected[] = {true, false};
    for (bool toggled : expected) {
        b->Click();
        EXPECT_EQ(Take(), kOneClick);
        EXPECT_EQ(b->TestState(kToggled, false), toggled);
        EXPECT_FALSE(b->TestState(kPressed, false));
    }
    // A press that was cancelled (release outside) leaves nothing for the click.
    b->HandleEvent(Ev(46));
    b->HandleEvent(Ev(47));
    EXPECT_EQ(b->HandleEvent(Ev(45)), 0);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ButtonTest, HoldTicksRepeatOnlyWithAutoRepeatAndAlwaysReachTheParent) {
    // The section [c\b] makes b a child of the catcher, which therefore receives its events. The
    // text ends inside that section, so a key appended to it belongs to b.
    const std::string inside = "[this]\n\"rect\"=\"0 0 240 320\"\n[c]\n\"widget\"=\"catcher\"\n\"rect\"=\"0 0 200 200\"\n"
                               "[c\\b]\n\"widget\"=\"button\"\n\"rect\"=\"10 10 80 40\"\n\"onclick\"=\"Clicked\"\n";
    for (bool repeat : {true, false}) {
        Docs({{"h", inside + (repeat ? "\"autorepeat\"=1\n" : "")}});
        QorButton* b = B(ShowDlg(u"h"));
        ASSERT_NE(b, nullptr);
        b->HandleEvent(Ev(46));
        for (int i = 0; i < 3; ++i)
            b->HandleEvent(Ev(53));
        b->HandleEvent(Ev(45));
        Lines expected{"parent 46 from b"};
        // With autorepeat each tick adds a click, giving nine lines in all; without it there are
        // six. The final 45 still clicks after the repeats.
        for (int i = 0; i < 3; ++i) {
            expected.push_back("parent 53 from b");
            if (repeat) expected.push_back("onclick b");
        }
        expected.insert(expected.end(), {"parent 45 from b", "onclick b"});
        EXPECT_EQ(Take(), expected) << "autorepeat " << repeat;
        Reset();
    }
}

TEST_F(ButtonTest, SpaceAndActivateClickOtherCharactersAreSwallowed) {
    QorButton* b = OneButton("");
    const struct {
        UIEvent event;
        Lines trace;
    } cases[] = {{Ev(31, ' '), kOneClick}, {Ev(33), kOneClick}, {Ev(31, 'x'), {}}, {Ev(31, 0x1F600), {}}};
    // One button serves all cases, so a click must leave no state that disturbs the next. The last
    // two cases return 1 with an empty trace: the character is consumed without a click.
    for (const auto& c : cases) {
        EXPECT_EQ(b->HandleEvent(c.event), 1) << c.event.code << " " << c.event.parameter;
        EXPECT_EQ(Take(), c.trace) << c.event.code << " " << c.event.parameter;
    }
}

// The request names a dialog; none goes out for the topmost dialog's own name (compared exactly) or
// for an empty name.
TEST_F(ButtonTest, TheShowRequestGoesOutUnlessItNamesTheTopDialog) {
    BusTrace shows(kEventShowDialog);
    const struct {
        const char* name;
        Lines trace;
    } cases[] = {{"h", {"onclick b"}},
                 {"H", {"onclick b", "show H -1 kind 3"}},
                 {"elsewhere", {"onclick b", "show elsewhere -1 kind 3"}}};
    for (const auto& c : cases) {
        // The shown dialog is "h". "H" differs from it only in case and still sends a request,
        // which shows the comparison is case-sensitive.
        QorButton* b = OneButton(std::string("\"widget2show\"=\"") + c.name + "\"\n");
        b->HandleEvent(Ev(46));
        b->HandleEvent(Ev(45));
        EXPECT_EQ(Take(), c.trace) << c.name;
        // Emptying the name on the same button must stop the request, whatever the name was
        // before.
        b->SetPopupName(CWideString());
        b->HandleEvent(Ev(46));
        b->HandleEvent(Ev(45));
        EXPECT_EQ(Take(), Lines{"onclick b"}) << "emptied";
        Reset();
    }
}

// A pop-up over the button's dialog counts as the topmost dialog.
TEST_F(ButtonTest, AnOverlayOnTopIsTheTopDialogTheRequestIsComparedWith) {
    BusTrace shows(kEventShowDialog);
    Docs({Screen("h", "\"widget2show\"=\"pop\"\n"), {"pop", "[this]\n\"ispopup\"=1\n\"rect\"=\"0 0 10 10\"\n"}});
    QorButton* b = B(ShowDlg(u"h"));
    // Shown second so that it lies on top. The button's own dialog is "h", yet a request for "pop"
    // is held back, so the name is compared with the topmost dialog and not with the button's.
    ASSERT_NE(ShowDlg(u"pop"), nullptr);
    b->HandleEvent(Ev(46));
    b->HandleEvent(Ev(45));
    EXPECT_EQ(Take(), Lines{"onclick b"});
}

// "stylecustomization" sets a button's popup name and leaves other widgets alone.
TEST_F(ButtonTest, StyleCustomizationSetsThePopupNameOfButtonsOnly) {
    // The value is read in threes of widget, key and value: b gets "next", the label l is offered
    // "x", and the exec button x gets "y" because it counts as a button.
    Docs({{"h", "[this]\n\"stylecustomization\"=\"b;widget2show;next;l;widget2show;x;x;widget2show;y\"\n"
                "[b]\n\"widget\"=\"button\"\n[l]\n\"widget\"=\"label\"\n[x]\n\"widget\"=\"execbutton\"\n"}});
    QorDlg* d = ShowDlg(u"h");
    EXPECT_EQ(Narrow(B(d)->PopupName()), "next");
    EXPECT_EQ(Narrow(B(d, u"x")->PopupName()), "y");
}

// In the third case the handler has already cleared kModal when the close step comes, the same
// state as in the first case, yet no "close h" may follow. Looking at the flag only after the
// handler could not tell the two apart, so whether the dialog was modal before it ran matters.
TEST_F(ButtonTest, CloseDlgClosesUnlessAHandlerEndedTheModalRun) {
    const struct {
        const char* onclick;
        bool modal;
        Lines trace;
    } cases[] = {{"Clicked", false, {"onclick b", "close h 1 1"}},
                 {"Clicked", true, {"onclick b", "end modal h 0"}},
                 {"EndRun", true, {"onclick b", "end modal h 1"}}};
    for (const auto& c : cases) {
        Docs({Screen("h", "\"closedlg\"=1\n", "", c.onclick)});
        m_dialog = ShowDlg(u"h");
        if (c.modal) m_dialog->SetState(kModal, true);
        QorButton* b = B(m_dialog);
        b->HandleEvent(Ev(46));
        b->HandleEvent(Ev(45));
        EXPECT_EQ(Take(), c.trace) << c.onclick << " modal " << c.modal;
        Reset();
    }
}

// A handler that closes the button's own dialog: the later steps still find button and dialog, which
// go at the end of the event.
TEST_F(ButtonTest, AHandlerClosingTheDialogLeavesTheLaterStepsTheirWidgets) {
    BusTrace shows(kEventShowDialog);
    Docs({Screen("h", "\"widget2show\"=\"next\"\n\"closedlg\"=1\n", "", "CloseMine"), Screen("next", "")});
    QorButton* b = B(ShowDlg(u"h"));
    b->Click();
    // "close h 1 1" appears twice, first from the handler and then from the button's "closedlg"
    // step. The show request between them proves that the click went on after its dialog was
    // closed.
    EXPECT_EQ(Take(), (Lines{"pause 75", "onclick b", "close h 1 1", "show next -1 kind 3", "close h 1 1"}));
    // A deletion is still waiting once Click has returned; only the flush below removes the dialog
    // from the root.
    EXPECT_GT(m_root->QueuedDeletions(), 0u);
    m_root->FlushDeletions();
    EXPECT_EQ(m_root->FindDialog(W(u"h")), nullptr);
}

// The seven steps in their order: the sound at once, the prompt, the listeners, "onclick", the show
// request, the close.
TEST_F(ButtonTest, AClickRunsItsStepsInOrder) {
    using speechtest::Calls;
    // The recording players are in place before the speech module is referenced and are withdrawn
    // only after its release, so they cover the whole of its use. The sound is checked through
    // their calls, since it leaves no line in the trace.
    Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
    Speech::SetPlayerFactory(kPlayerOgg, &speechtest::MakeRecordingPlayer<kPlayerOgg>);
    Calls().Clear();
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 1);
    Config_SetUserInt("Speech", "ttsHelp", 1);
    Speech::Instance().AddRef();
    {
        BusTrace shows(kEventShowDialog);
        BusTrace prompts(kEventSpeechStarting);
        QorButton* b = OneButton("\"speechprompt\"=\"Going\"\n\"widget2show\"=\"next\"\n\"closedlg\"=1\n");
        ASSERT_NE(b, nullptr);
        NoteListener first("first"), second("second");
        b->ClickListeners().Add(&first);
        b->ClickListeners().Add(&second);
        // Drops whatever showing the dialog noted, so the trace below belongs to the click alone.
        Take();
        b->HandleEvent(Ev(46));
        // Counted after the press, so the one additional call must come from the click event
        // itself.
        const size_t before = Calls().Calls().size();
        b->HandleEvent(Ev(45));
        const std::vector<speechtest::Call> calls = Calls().Calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().what, "PlayFile");
        const std::u16string path = calls.back().text;
        // "sound_default" has 13 characters. A path shorter than that would make the start
        // position wrap round and substr throw.
        EXPECT_EQ(path.substr(path.size() - 13), u"sound_default");
        EXPECT_EQ(Take(), (Lines{"prompt", "first told 0", "second told 0", "onclick b", "show next -1 kind 3",
                                 "close h 1 1"}));
    }
    Speech::Instance().Release();
    Speech::SetPlayerFactory(kPlayerWav, nullptr);
    Speech::SetPlayerFactory(kPlayerOgg, nullptr);
}

TEST_F(ButtonTest, ClickListenersAreToldInOrderAndRemovedByEntryOrAll) {
    ClickListenerList list;
    NoteListener a("a"), b("b"), leaving("leaving", &list);
    list.Add(&a);
    // Placed in the middle on purpose: if removing an entry during the walk shifted the rest
    // carelessly, b would be missed. The trace has all three, and the count drops to 2 only
    // through this removal.
    list.Add(&leaving);
    list.Add(&b);
    EXPECT_EQ(list.GetCount(), 3u);
    list.NotifyAll(7);
    EXPECT_EQ(Take(), (Lines{"a told 7", "leaving told 7", "b told 7"}));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Remove(&leaving), 0) << "absent";
    EXPECT_EQ(list.Remove(&a), 1);
    list.NotifyAll(0);
    EXPECT_EQ(Take(), Lines{"b told 0"});
    list.Add(&a);
    // Null means every entry: b and the newly added a go together. Unlike removing an absent
    // listener, which gives 0, this gives 1 even when nothing is left to remove.
    EXPECT_EQ(list.Remove(nullptr), 1);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.Remove(nullptr), 1) << "an empty list too";
}

TEST_F(ButtonTest, VoiceCommandsSkipInactiveAndTextlessButtonsAndRepeats) {
    Docs({{"h", "[this]\n[go]\n\"widget\"=\"button\"\n\"text\"=\"Go\"\n"
                "[back]\n\"widget\"=\"button\"\n\"alttext\"=\"Back\"\n"
                "[soft]\n\"widget\"=\"button\"\n\"text\"=\"Menu\"\n\"softkey\"=1\n"
                "[blank]\n\"widget\"=\"button\"\n[blank\\inner]\n\"widget\"=\"button\"\n\"text\"=\"Inner\"\n"}});
    QorDlg* d = ShowDlg(u"h");
    VoiceCommandList list(8);
    d->CollectTexts(list);
    // The second pass offers the same texts again and must add nothing.
    d->CollectTexts(list);
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < list.Count(); ++i)
        entries.push_back(Narrow(list.GetAt(i)->text) + "=" + Narrow(list.GetAt(i)->name));
    // "soft" is missing because a soft key makes it inactive, and "blank" because it has no text,
    // though its child is still visited. "back" has no text of its own and enters by its alttext.
    EXPECT_EQ(entries, (Lines{"Go=go", "Back=back", "Inner=inner"}));
}

// At load the button takes row 0 of its source and shows it; a later choice shows its row, and with
// several chosen rows the first stands for the choice.
TEST_F(ButtonTest, AButtonBoundToASourceSelectsRowZeroAtLoadAndShowsIt) {
    CEventBus* bus = GetEventBus();
    const uint32_t request = kEventDataSourceRequest;
    // Registered before the button is made, because the source is requested while the document
    // loads.
    bus->AddCallback(&AnswerPlaces, &request, 1);
    for (bool multi : {false, true}) {
        g_multi = multi;
        QorButton* b = OneButton("\"datasource\"=\"places\"\n\"text\"=\"Pick\"\n");
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->DataSource(), nullptr);
        EXPECT_EQ(b->GetSelectedIndex(), 0) << "multi " << multi;
        EXPECT_EQ(Narrow(b->Text()), "Home");
        EXPECT_EQ(Narrow(b->Icon()), "house");
        // Row 0 is already chosen from the load. With single selection row 1 replaces it, giving
        // "Work"; with multiple selection row 1 joins it and row 0 remains the first chosen, so
        // "Home" stays.
        b->DataSource()->Select(1);
        EXPECT_EQ(Narrow(b->Text()), multi ? "Home" : "Work") << "the first chosen row stands for the choice";
        EXPECT_EQ(Narrow(b->Icon()), multi ? "house" : "desk");
        Reset();
    }
    // The callback and g_multi outlive this test and would otherwise affect later ones.
    bus->RemoveCallback(&AnswerPlaces);
    g_multi = false;
}

// Leaving the tree gives up exactly the roles the button had: the other soft key keeps its button.
TEST_F(ButtonTest, DetachOfTheSoftKeyOneButtonClearsOnlyThatRole) {
    Docs({{"h", "[this]\n[one]\n\"widget\"=\"button\"\n\"softkey\"=1\n\"onclick\"=\"Clicked\"\n"
                "[two]\n\"widget\"=\"button\"\n\"softkey\"=2\n\"onclick\"=\"Clicked\"\n"}});
    QorDlg* d = ShowDlg(u"h");
    B(d, u"one")->Remove();
    // The flush really deletes the button, so a role left behind would make the next soft action
    // reach a destroyed widget. An empty trace for action 1 and a full click for action 2 show
    // that just the one role was given up.
    m_root->FlushDeletions();
    d->SoftAction(1);
    EXPECT_EQ(Take(), Lines{});
    d->SoftAction(2);
    EXPECT_EQ(Take(), (Lines{"pause 75", "onclick two"}));
}

} // namespace
} // namespace uitest
