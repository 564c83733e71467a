// Wizards over the test document data/wizmgr.cfg: pages are test dialogs with a "Back" and a "Next"
// label, shown by a listener of event 2 as the application shows them; the root records modal runs and
// runs the steps a test gives it inside the run, as the application's nested loop runs handlers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GuiRootFixture.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "widgets/WizMgrBase.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The UI functions are plain function pointers and cannot capture the fixture, so they reach its
// log through this pointer, which WizardTest sets in its constructor and clears in its destructor.
std::vector<std::string>* g_log = nullptr;

int32_t Log(const char* what) {
    if (g_log != nullptr) g_log->push_back(what);
    return 0;
}
int32_t StartTrip(QorWidget*, QorWidget*) { return Log("StartTrip"); }
int32_t FinishTrip(QorWidget*, QorWidget*) { return Log("FinishTrip"); }
int32_t CancelTrip(QorWidget*, QorWidget*) { return Log("CancelTrip"); }
int32_t StartSub(QorWidget*, QorWidget*) { return Log("StartSub"); }

// Runs the steps while the widget stays in its run; the value EndModal gave, -1 without one.
class RecordingRoot final : public GuiRoot {
public:
    RecordingRoot() : GuiRoot(nullptr) {}
    int32_t RunModal(QorWidget* widget) override {
        runs.push_back(Narrow(widget->Name()));
        widget->SetState(WidgetState::kModal, true);
        int32_t result = -1;
        // EndModal writes its value through this pointer into the local above, so it must be
        // cleared before this frame returns.
        m_result = &result;
        // The steps leave the member before they run, so a step may queue others for a later run
        // without disturbing this loop. The clear is needed since a moved-from vector has no
        // promised content.
        std::vector<std::function<void()>> now = std::move(steps);
        steps.clear();
        for (auto& step : now) {
            if (!widget->TestState(WidgetState::kModal, false)) break;
            step();
        }
        m_result = nullptr;
        return result;
    }
    void EndModal(QorWidget* widget, int32_t value) override {
        // Ending a widget that is not in its run changes nothing, so a second call cannot
        // overwrite the first value.
        if (!widget->TestState(WidgetState::kModal, false)) return;
        widget->SetState(WidgetState::kModal, false);
        if (m_result != nullptr) *m_result = value;
    }
    void PostAppEvent(int32_t code, int32_t) override { posted.push_back(code); }

    std::vector<std::function<void()>> steps;
    std::vector<std::string> runs;
    std::vector<int32_t> posted;

private:
    int32_t* m_result = nullptr;
};

// The application's side of event 2: the dialog is shown before the send returns.
class ShowListener final : public CEventListener {
public:
    explicit ShowListener(std::vector<std::string>* log) : CEventListener(2, 0), m_log(log) { Subscribe(); }
    ~ShowListener() override { Unsubscribe(); }
    // The name is logged before the dialog is shown, and onShow comes last, with the dialog up but
    // still inside the send, so what a test sets there is in place when the wizard carries on. The
    // cast is unchecked and relies on event 2 carrying a TextEventPayload.
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        const CWideString name = static_cast<TextEventPayload*>(payload)->text;
        m_log->push_back(Narrow(name));
        if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(name, true);
        if (onShow) onShow(Narrow(name));
        return 0;
    }
    std::function<void(const std::string&)> onShow;

private:
    std::vector<std::string>* m_log;
};

std::string ReadWizardDocument() {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/src/widgets/tests/data/wizmgr.cfg", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WizardTest : public uitest::GuiRootTest {
protected:
    WizardTest() { g_log = &m_log; }
    ~WizardTest() override {
        // The manager goes while g_log still points at a live vector; the pointer is cleared
        // before m_log dies with the other members.
        m_wizards.reset();
        g_log = nullptr;
    }
    GuiRoot* MakeRoot() override { return HeapNew<RecordingRoot>(); }

    // The documents, the root, the functions and the manager; the reports the manager's reading gives.
    void Load(const std::vector<std::string>& readReports = {"WizMgrBase::WizMgrBase -- Subwizard '*Loud' cannot "
                                                             "have OnFinish or OnCancel"}) {
        std::vector<packwriter::Entry> documents{{"wizmgr", ReadWizardDocument()}};
        const std::string buttons = "[Back]\n\"widget\"=\"label\"\n[Next]\n\"widget\"=\"label\"\n";
        for (const char* page : {"a", "b", "d", "t1", "t2"})
            documents.push_back(Dialog(page, buttons + "\"text\"=\"Next\"\n"));
        // Page c alone has a Next label without text, which the button test needs to see the
        // default icon used.
        documents.push_back(Dialog("c", buttons));
        Root(documents);
        m_root->RegisterUIFunction(W(u"StartTrip"), StartTrip);
        m_root->RegisterUIFunction(W(u"FinishTrip"), FinishTrip);
        m_root->RegisterUIFunction(W(u"CancelTrip"), CancelTrip);
        m_root->RegisterUIFunction(W(u"StartSub"), StartSub);
        // Made after the root and its documents, since the constructor already reads the wizards;
        // its reports are checked at once, before a test causes others.
        m_wizards = std::make_unique<WizMgrBase>();
        ExpectReports(readReports);
    }
    RecordingRoot& Rec() { return *static_cast<RecordingRoot*>(m_root); }
    int32_t Start(const char16_t* name, bool modal = false) {
        return m_wizards->StartWizard_Internal(W(name), modal, false);
    }
    // Empties the log as it returns it, so a check sees only what happened since the last one.
    std::vector<std::string> Take() { return std::exchange(m_log, {}); }
    QorWidget* Button(const char16_t* name) {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? top->FindChild(W(name), true) : nullptr;
    }
    // Reads the current instance only, and gives an empty list when no wizard runs.
    std::vector<std::string> Visited() {
        std::vector<std::string> names;
        WizardInstance* w = m_wizards->GetCurrent();
        for (uint32_t i = 0; w != nullptr && i < w->visited.Count(); ++i)
            names.push_back(Narrow(*w->visited.GetAt(i)));
        return names;
    }

    // Declared before m_shows, which keeps a pointer to it, and so destroyed after it.
    std::vector<std::string> m_log;
    ShowListener m_shows{&m_log};
    std::unique_ptr<WizMgrBase> m_wizards;
};

using V = std::vector<std::string>;

TEST_F(WizardTest, DeclarationsGiveDefinitionsAndDefaults) {
    Load();
    EXPECT_EQ(Narrow(m_wizards->DefaultNextIcon()), "arrow_next");
    EXPECT_EQ(Narrow(m_wizards->DefaultNextText()), "Next");
    EXPECT_EQ(Narrow(m_wizards->DefaultFinishIcon()), "flag");
    EXPECT_EQ(Narrow(m_wizards->DefaultFinishText()), "Finish");
    EXPECT_EQ(m_wizards->FindDefinition(W(u"WizMgr")), nullptr) << "the defaults are no wizard";
    const WizardDecl* trip = m_wizards->FindDefinition(W(u"Trip"));
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(Narrow(trip->declPath), "wizmgr\\Trip");
    EXPECT_EQ(Narrow(trip->pages), "a *S b");
    EXPECT_EQ(m_wizards->FindDefinition(W(u"trip")), nullptr) << "definitions are looked up exactly";
    const WizardDecl* loud = m_wizards->FindDefinition(W(u"*Loud"));
    ASSERT_NE(loud, nullptr) << "a reported subwizard is kept";
    EXPECT_EQ(Narrow(loud->onFinish), "FinishTrip");
    // Unpaged ends up with the page list ERROR, which a start then sends to be shown like any
    // other page name.
    EXPECT_EQ(Narrow(m_wizards->FindDefinition(W(u"Unpaged"))->pages), "ERROR");
}

// Runs of spaces and spaces at the ends give no empty names, and at most 128 names are kept: of p0
// to p199, p127 is the last.
TEST(WizardPages, SplitAtSingleSpaces) {
    std::string twoHundred;
    for (int i = 0; i < 200; ++i)
        twoHundred += (i ? " p" : "p") + std::to_string(i);
    struct Case {
        std::string text;
        size_t count;
        std::string first, last;
    } cases[] = {
        {"a *S b", 3, "a", "b"}, {" a  b ", 2, "a", "b"}, {"", 0, "", ""},
        {"**", 1, "**", "**"},   {twoHundred, 128, "p0", "p127"},
    };
    for (const Case& c : cases) {
        OwnedPtrArray<CWideString> pages{8};
        CWideString text;
        text.AssignNarrow(c.text.c_str());
        SplitPageNames(text, pages);
        ASSERT_EQ(pages.Count(), c.count) << c.text.substr(0, 20);
        // An empty list has no first or last element to look at.
        if (c.count == 0) continue;
        EXPECT_EQ(Narrow(*pages.GetAt(0)), c.first);
        EXPECT_EQ(Narrow(*pages.GetAt(pages.Count() - 1)), c.last);
    }
}

// Trip's pages are a, *S and b, and *S holds c and d, so the whole walk is a, c, d, b. The log
// shows which page a move opened and whether the subwizard's start function ran.
TEST_F(WizardTest, SubwizardIsWalkedInPlaceAndReenteredByDirection) {
    Load();
    EXPECT_EQ(Start(u"Trip"), WizardResult::kNotRun);
    EXPECT_TRUE(m_root->WizardRunning()) << "events 13 and 14 are held back from the start";
    EXPECT_EQ(Take(), (V{"StartTrip", "a"}));
    m_wizards->Next(1);
    EXPECT_EQ(Take(), (V{"StartSub", "c"}));
    // From c the first step gives d, the subwizard's last page; the second leaves *S for the
    // parent's b.
    m_wizards->Next(1);
    m_wizards->Next(1);
    EXPECT_EQ(Take(), (V{"d", "b"}));
    EXPECT_EQ(m_wizards->RunningCount(), 1u) << "the left subwizard is parked";
    m_wizards->Back(1);
    EXPECT_EQ(Take(), V{"d"}) << "from behind at its last page, without its onstart";
    m_wizards->Back(1);
    m_wizards->Back(1);
    EXPECT_EQ(Take(), (V{"c", "a"}));
    m_wizards->Next(1);
    EXPECT_EQ(Take(), (V{"StartSub", "c"})) << "from the front at its first page, onstart again";
    EXPECT_EQ(Narrow(m_wizards->GetCurrent()->declaration.name), "*S");
}

// Trip is started in a modal run and the queued moves happen inside it. Moves 1, -1, -1 go to c,
// back to a, and then cancel; four times 1 goes to c, d, b and then finishes.
TEST_F(WizardTest, EndsOnEitherSideWithTheirFunctionAndResult) {
    struct Case {
        const char* what;
        std::vector<int> moves; // +1 Next, -1 Back
        int32_t result;
        std::string function;
    } cases[] = {
        {"back on the first page", {-1}, WizardResult::kCancelled, "CancelTrip"},
        {"back out of the subwizard's first page to the first", {1, -1, -1}, WizardResult::kCancelled, "CancelTrip"},
        {"next on the last page", {1, 1, 1, 1}, WizardResult::kFinished, "FinishTrip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        // Queued before the start, since Start does not return until the run is over; move is
        // captured by value because the step outlives this loop.
        for (int move : c.moves)
            Rec().steps.push_back([this, move] { move > 0 ? m_wizards->Next(1) : m_wizards->Back(1); });
        // Asked for before the count, so that the holder belongs to the baseline and is not taken
        // for a leftover.
        m_root->GetRootHolder(true);
        const uint32_t living = QorWidget::LivingWidgets();
        EXPECT_EQ(Start(u"Trip", true), c.result);
        EXPECT_EQ(m_log.back(), c.function);
        // One run covers the whole walk, subwizard included.
        EXPECT_EQ(Rec().runs, V{"Wizard wizmgr\\Trip"});
        EXPECT_EQ(m_wizards->RunningCount(), 0u);
        EXPECT_EQ(m_root->DialogCount(), 0u) << "every visited page is closed";
        EXPECT_FALSE(m_root->WizardRunning());
        // The run's label goes with the closed pages; nothing of the instance is read after the run
        // (ASan).
        m_root->FlushDeletions();
        EXPECT_EQ(QorWidget::LivingWidgets(), living);
        Take();
        // The manager goes before the root it works with, and m_root is cleared so that it does
        // not point at a deleted root until the next Load makes another.
        m_wizards.reset();
        HeapDelete(m_root);
        m_root = nullptr;
    }
}

TEST_F(WizardTest, EndingPostsTheKeptEventsAndShowsTheTopAgain) {
    Load();
    Show(u"b");
    // Drops the trace of showing b, so the check at the end sees only the wizard's part.
    TakeTrace();
    m_root->DeferEvent(13, 0, 0, 0);
    m_root->SetWizardRunning(true);
    Start(u"Van");
    // Van opens on a, so one step back cancels it: a is closed, the deferred 13 is posted and b is
    // on top again.
    m_wizards->Back(1);
    EXPECT_EQ(Rec().posted, std::vector<int32_t>{13});
    EXPECT_FALSE(m_root->WizardRunning());
    EXPECT_EQ(Stack(), V{"b"});
    EXPECT_EQ(TakeTrace(), (V{"shown a made", "shown b"})) << "the top dialog is shown again";
}

// The field nexts is the number of moves made before the fork is taken. After the fork none no
// page follows, so Trip finishes from a just as from b. TRUCK is looked up as truck, and its first
// page t1 comes in place of *S.
TEST_F(WizardTest, ForksReplaceTheFollowingPages) {
    struct Case {
        const char16_t* wizard;
        int nexts;
        const char16_t* fork;
        std::vector<std::string> shown;
        bool finished;
        std::vector<std::string> reports;
    } cases[] = {
        {u"Trip", 0, u"none", {"StartTrip", "a", "FinishTrip"}, true, {}},
        {u"Trip", 3, u"none", {"StartTrip", "a", "StartSub", "c", "d", "b", "FinishTrip"}, true, {}},
        {u"Trip", 0, u"TRUCK", {"StartTrip", "a", "t1"}, false, {}},
        // Keys keep their case and forks are looked up lower-cased: a fork declared "Truck" is never found.
        {u"Van", 0, u"Truck", {"a", "ERROR"}, false, {"WizMgr: Can't find fork named 'truck'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(W(c.fork)));
        Load();
        Start(c.wizard);
        for (int i = 0; i < c.nexts; ++i)
            m_wizards->Next(1);
        // The call also moves on by itself: the next page, or the finish, is in the log without a
        // further Next.
        m_wizards->TakeFork(W(c.fork), true);
        ExpectReports(c.reports);
        EXPECT_EQ(Take(), c.shown);
        EXPECT_EQ(m_wizards->RunningCount(), c.finished ? 0u : 1u);
        m_wizards.reset();
        HeapDelete(m_root);
        m_root = nullptr;
    }
}

TEST_F(WizardTest, ForkWithoutWizardOnlyReports) {
    Load();
    // This fork name works inside Trip, so the report can only come from the absence of a running
    // wizard.
    m_wizards->TakeFork(W(u"truck"), true);
    ExpectReports({"WizMgr: No wizard running"});
    EXPECT_TRUE(Take().empty());
}

// The visited list grows on each entry, so a stands in it twice, while both visits use one dialog.
// The end of the wizard must therefore destroy two dialogs for three list entries.
TEST_F(WizardTest, PageNamedTwiceIsVisitedTwiceAndClosedOnce) {
    Load();
    Start(u"Twice");
    m_wizards->Next(1);
    m_wizards->Next(1);
    EXPECT_EQ(Visited(), (V{"a", "b", "a"}));
    EXPECT_TRUE(m_wizards->GetCurrent()->HasVisited(W(u"b")));
    EXPECT_FALSE(m_wizards->GetCurrent()->HasVisited(W(u"B")));
    m_wizards->Next(1);
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 2) << "a and b, each once";
}

// The page list keeps its capitals while the dialogs live under lower-case names. A close that
// searched for the names as written would leave both dialogs open, giving 2 at the end where 0 is
// expected.
TEST_F(WizardTest, PagesDeclaredInCapitalsAreClosedAtTheEnd) {
    Load();
    Start(u"Shouted");
    m_wizards->Next(1);
    EXPECT_EQ(m_root->DialogCount(), 2u);
    m_wizards->Next(1);
    EXPECT_EQ(m_wizards->RunningCount(), 0u);
    EXPECT_EQ(m_root->DialogCount(), 0u) << "\"A\" opened the dialog \"a\" and is closed by that name";
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 2);
}

// Next(2) goes from entry 0 straight to entry 2, so entry 1 is never entered. Back(1) then lands
// on entry 1 and shows nothing: the index stays at 1 while the dialogs remain as they were.
TEST_F(WizardTest, BackOntoAnEntryNeverEnteredStops) {
    Load();
    Start(u"Gap");
    m_wizards->Next(2);
    EXPECT_EQ(Take(), (V{"a", "b"}));
    m_wizards->Back(1);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(m_wizards->RunningCount(), 1u);
    EXPECT_EQ(m_wizards->GetCurrent()->pageIndex, 1);
    EXPECT_EQ(Stack(), (V{"a", "b"}));
}

// Trip is walked a, c, d, b and the buttons are read on the way. What counts is the place in the
// whole walk: *S begins at c and ends at d, yet neither gets the buttons of a first or last page.
TEST_F(WizardTest, ButtonsFollowThePlaceInTheWholeWizard) {
    Load();
    Start(u"Trip");
    EXPECT_TRUE(Button(u"Back")->TestState(WidgetState::kDisabled, false)) << "first page of the wizard";
    m_wizards->Next(1);
    EXPECT_FALSE(Button(u"Back")->TestState(WidgetState::kDisabled, false)) << "the subwizard's first page only";
    EXPECT_EQ(Narrow(Button(u"Next")->Icon()), "arrow_next") << "no text and no icon: the default icon";
    m_wizards->Next(1);
    EXPECT_EQ(Narrow(Button(u"Next")->Text()), "Next") << "the subwizard's last page while the parent goes on";
    EXPECT_TRUE(Button(u"Next")->Icon().IsEmpty());
    m_wizards->Next(1);
    // Page b ends the whole wizard, and Go is used in place of the default finish text.
    EXPECT_EQ(Narrow(Button(u"Next")->Text()), "Go");
    EXPECT_EQ(Narrow(Button(u"Next")->Icon()), "flag") << "the wizard names no icon: the default one";

    m_wizards.reset();
    HeapDelete(m_root);
    m_root = nullptr;
    Load();
    Start(u"Lead");
    EXPECT_TRUE(Button(u"Back")->TestState(WidgetState::kDisabled, false))
        << "the subwizard's first page is the wizard's first";
    // Two steps reach the last page, where the blank finish text also keeps the default finish
    // icon away.
    m_wizards->Next(1);
    m_wizards->Next(1);
    EXPECT_TRUE(Button(u"Next")->Text().IsEmpty()) << "<BLANK>";
    EXPECT_TRUE(Button(u"Next")->Icon().IsEmpty());

    Button(u"Back")->SetState(WidgetState::kDisabled, false);
    m_wizards->SetUpdateButtons(false);
    m_wizards->Back(1);
    m_wizards->Next(1);
    EXPECT_FALSE(Button(u"Back")->TestState(WidgetState::kDisabled, false)) << "updates turned off";
}

// A refused start gives the same kNotRun as a start without a modal run, so the report, the empty
// run list and the empty log are what show the refusal.
TEST_F(WizardTest, StartsThatAreRefused) {
    struct Case {
        const char16_t* name;
        std::string report;
    } cases[] = {
        {u"*S", "WizMgrBase::StartWizard_Internal - Cannot explicitly start subwizard *S"},
        {u"Nobody", "Can't find wizard named 'Nobody'"},
        {u"Blank", "Can't find wizard named 'Blank'"},
    };
    Load();
    for (const Case& c : cases) {
        EXPECT_EQ(Start(c.name, true), WizardResult::kNotRun);
        ExpectReports({c.report});
    }
    // The empty name asks whether anything runs at all.
    EXPECT_EQ(m_wizards->IsRunning(W(u"")), 0);
    EXPECT_TRUE(Rec().runs.empty());
    EXPECT_TRUE(Take().empty());
}

TEST_F(WizardTest, OddPageListsGiveTheirReportsAndStop) {
    Load();
    Start(u"Star");
    // A lone star is taken for a subwizard's name and looked up with the star in it.
    ExpectReports({"Can't find wizard named '*'"});
    EXPECT_EQ(m_wizards->RunningCount(), 1u) << "the walk stops on the entry";
    m_wizards->Cancel();
    EXPECT_EQ(m_wizards->RunningCount(), 0u);

    Start(u"Unpaged");
    // The log was not emptied after Star, so this also shows that Star opened no page and that
    // cancelling it ran no logged function.
    EXPECT_EQ(Take(), (V{"StartTrip", "ERROR"}));
    m_wizards->Cancel();

    Start(u"Spaced");
    m_wizards->Next(1);
    EXPECT_EQ(Take(), (V{"a", "b"}));
    m_wizards->Cancel();

    Start(u"Nowhere");
    ExpectReports({"Invalid Wizard function: NoSuchFunction"});
    EXPECT_EQ(Take(), V{"a"}) << "the start goes on without it";
}

// The flag is set from inside the show of a page, so the wizard finds it when the send returns and
// moves on. The start and finish functions still run, and a single call walks the whole list.
TEST_F(WizardTest, SkippingEveryPageRunsThroughToTheEnd) {
    Load();
    m_shows.onShow = [this](const std::string&) { m_wizards->SetSkip(true); };
    EXPECT_EQ(Start(u"Trip", true), WizardResult::kFinished) << "finished before a run could start";
    EXPECT_EQ(Take(), (V{"StartTrip", "a", "StartSub", "c", "d", "b", "FinishTrip"}));
    EXPECT_EQ(m_wizards->RunningCount(), 0u);
    EXPECT_TRUE(Rec().runs.empty());

    // With the hook gone Trip stops on its pages again, and three steps bring it to b.
    m_shows.onShow = nullptr;
    Start(u"Trip");
    m_wizards->Next(1);
    m_wizards->Next(1);
    m_wizards->Next(1);
    Take();
    m_shows.onShow = [this](const std::string&) { m_wizards->SetSkip(true); };
    // One step back passes d, c and a, then runs out at the front and cancels. StartSub is absent
    // because *S is entered from behind.
    m_wizards->Back(1);
    EXPECT_EQ(Take(), (V{"d", "c", "a", "CancelTrip"})) << "back with skip runs out before the first page";
    EXPECT_EQ(m_wizards->RunningCount(), 0u);
}

// Unlike FindDefinition, this comparison ignores case and accents, but it takes the whole name:
// Tri does not match. Trip counts as running while its subwizard is the current instance, and so
// does *S.
TEST_F(WizardTest, IsRunningFoldsCaseAndAccents) {
    Load();
    EXPECT_EQ(m_wizards->IsRunning(W(u"")), 0);
    Start(u"Trip");
    m_wizards->Next(1);
    struct Case {
        const char16_t* name;
        uint8_t running;
    } cases[] = {{u"", 1}, {u"Trip", 1}, {u"TRÏP", 1}, {u"*s", 1}, {u"Tri", 0}, {u"Van", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m_wizards->IsRunning(W(c.name)), c.running) << Narrow(W(c.name));
    // Page names are compared exactly, and the pages asked about are those of *S, which is current
    // at c.
    EXPECT_TRUE(m_wizards->GetCurrent()->HasPage(W(u"d")));
    EXPECT_FALSE(m_wizards->GetCurrent()->HasPage(W(u"D")));
}

} // namespace
