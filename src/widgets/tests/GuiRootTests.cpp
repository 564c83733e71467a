/*
 * Drives a GUI root through showing, stacking, closing, focus, pointer routing and deferred
 * deletion, and compares the outcome with literal records. A test builds its documents with Root,
 * shows dialogs by name and reads two logs: the widgets' messages through TakeTrace, and the calls
 * of registered handlers in g_calls. TakeTrace hands over what has gathered since the last take,
 * so tests also call it just to drop the lines of their set-up. Closing with unload runs the
 * handler at once, but the widget lives on until FlushDeletions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiRootFixture.h"

namespace {

using namespace WidgetState;
using uitest::Narrow;
using uitest::W;

// At file scope because the handlers are plain functions with no access to the fixture. It
// outlives a single test, so SetUp has to empty it.
std::vector<std::string> g_calls;

// Reads the name without a null check, so bind it only where the root passes the closing dialog as
// source.
int32_t RecordUnload(QorWidget* source, QorWidget*) {
    g_calls.push_back("unload " + Narrow(source->Name()));
    return 0;
}

// Unlike RecordUnload it accepts a null source, which it records as "-".
int32_t RecordDefault(QorWidget* source, QorWidget*) {
    g_calls.push_back("default " + (source ? Narrow(source->Name()) : std::string("-")));
    return 0;
}

// For names put together at run time, such as "d" + "7", which cannot be written as a u"" literal
// for W.
CWideString N(const std::string& text) {
    CWideString s;
    s.AssignNarrow(text.c_str());
    return s;
}

// x and y are screen coordinates; the trace shows them relative to the widget that got the event.
UIEvent Pointer(uint32_t code, int32_t x, int32_t y) {
    return UIEvent{code, 0, 0, 0, {x, y}};
}

class GuiRootDialogs : public uitest::GuiRootTest {
protected:
    void SetUp() override { g_calls.clear(); }
    uitest::TestDialog* ShowN(const std::string& name) {
        // The cast is unchecked: the name has to belong to a document that the root turns into a
        // TestDialog. A null result stays null, so callers can still test for it.
        return static_cast<uitest::TestDialog*>(m_root->ShowDialog(N(name), true));
    }
    // A dialog "p" with the probes "left" (0 0 100 100) and "right" (120 0 100 100).
    static packwriter::Entry Probes() {
        // With "right" starting at x 120, its own coordinates differ from the screen's (screen 130
        // is 10 inside it), so a missing conversion shows up in the trace. The 20 columns between
        // the probes belong to neither.
        return Dialog("p", "[left]\n\"widget\"=\"probe\"\n\"rect\"=\"0 0 100 100\"\n"
                           "[right]\n\"widget\"=\"probe\"\n\"rect\"=\"120 0 100 100\"\n");
    }
};

TEST_F(GuiRootDialogs, ShowingTheTopAgainSkipsThePaintCycleAnotherDialogRunsItFirst) {
    Root({Dialog("a"), Dialog("b")});
    uitest::TestDialog* a = Show(u"a");
    ASSERT_NE(a, nullptr);
    // "made" appears on the first show only; a later show of the same instance reads "shown a".
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"shown a made"});
    // Only the growth of this counter matters, as the first show may have raised it already.
    const int before = a->redrawQuestions;
    EXPECT_EQ(Show(u"a"), a);
    EXPECT_EQ(a->redrawQuestions, before) << "the top shown again: no UpdateScreen first";
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"shown a"});
    uitest::TestDialog* b = Show(u"b");
    EXPECT_EQ(a->redrawQuestions, before + 1) << "another dialog: the current screen is completed first";
    EXPECT_EQ(Stack(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(a->TestState(kVisible, false));
    EXPECT_TRUE(b->TestState(kVisible, false));
    EXPECT_EQ(Show(u"a"), a) << "a dialog pushed again moves to the top, the same instance";
    // The entry is moved, not doubled: a, b becomes b, a, with no third entry.
    EXPECT_EQ(Stack(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(GuiRootDialogs, TheTwentyFirstPushEvictsTheOneAboveTheBottomWithItsUnload) {
    std::vector<packwriter::Entry> docs;
    // 21 dialogs, one more than the stack holds. d0 to d19 fill it; pushing d20 removes index 1,
    // which leaves d0 and d2 to d20, 20 in all.
    for (int i = 0; i <= 20; ++i)
        docs.push_back(Dialog("d" + std::to_string(i), "\"onunload\"=\"Unload\"\n"));
    Root(docs);
    m_root->RegisterUIFunction(W(u"Unload"), RecordUnload);
    for (int i = 0; i <= 20; ++i)
        ASSERT_NE(ShowN("d" + std::to_string(i)), nullptr);
    EXPECT_EQ(m_root->DialogCount(), 20u);
    EXPECT_EQ(Narrow(m_root->DialogAt(0)->Name()), "d0") << "the bottom dialog stays";
    EXPECT_EQ(Narrow(m_root->DialogAt(1)->Name()), "d2");
    EXPECT_EQ(m_root->FindDialog(W(u"d1")), nullptr);
    // The handler has already run within the push, although the widget itself is still waiting for
    // the flush.
    EXPECT_EQ(g_calls, std::vector<std::string>{"unload d1"});
    EXPECT_EQ(m_trace.destroyed, 0) << "deleted at the end of the event, not during it";
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 1);
    ASSERT_NE(ShowN("d1"), nullptr) << "its name makes a new instance";
    EXPECT_EQ(Narrow(m_root->GetTopDialog(true)->Name()), "d1");
}

TEST_F(GuiRootDialogs, OverlaysLeaveTheDialogsBelowVisibleUntilAFullDialogComes) {
    Root({Dialog("a"), Dialog("b"), Dialog("c"), Dialog("d")});
    uitest::TestDialog* a = Show(u"a");
    uitest::TestDialog* b = Show(u"b");
    // Showing b as a full dialog has hidden a by now; the flag is set only afterwards.
    b->SetState(kOverlay, true);
    uitest::TestDialog* c = Show(u"c");
    c->SetState(kOverlay, true);
    // Both flags were set after their dialogs had been shown, so the top one is shown again before
    // visibility is checked with the flags in place.
    Show(u"c");
    EXPECT_TRUE(a->TestState(kVisible, false));
    EXPECT_TRUE(b->TestState(kVisible, false));
    EXPECT_TRUE(c->TestState(kVisible, false));
    EXPECT_EQ(m_root->GetTopDialog(false), a) << "the highest dialog that is no overlay";
    EXPECT_EQ(m_root->GetTopDialog(true), c);
    // d is no overlay, so it hides the whole stack below it, the overlays included.
    uitest::TestDialog* d = Show(u"d");
    EXPECT_FALSE(a->TestState(kVisible, false));
    EXPECT_FALSE(b->TestState(kVisible, false));
    EXPECT_FALSE(c->TestState(kVisible, false));
    EXPECT_TRUE(d->TestState(kVisible, false));
}

TEST_F(GuiRootDialogs, OnlyOverlaysStackedMeansNoTopScreen) {
    Root({Dialog("b"), Dialog("c")});
    Show(u"b")->SetState(kOverlay, true);
    Show(u"c")->SetState(kOverlay, true);
    // With false the search skips overlays and finds nothing left; with true it takes the top
    // entry of either sort.
    EXPECT_EQ(m_root->GetTopDialog(false), nullptr);
    EXPECT_EQ(Narrow(m_root->GetTopDialog(true)->Name()), "c");
    // The top is asked for anew each time, so this closes c and the next line b. An empty stack
    // then gives null, not the last dialog closed.
    m_root->CloseDialog(m_root->GetTopDialog(true), 1, 0);
    m_root->CloseDialog(m_root->GetTopDialog(true), 1, 0);
    EXPECT_EQ(m_root->GetTopDialog(true), nullptr);
}

TEST_F(GuiRootDialogs, ClosingTheFocusHoldersDialogClearsTheFocus) {
    Root({Probes()});
    QorWidget* p = Show(u"p");
    QorWidget* left = p->FindChild(W(u"left"), true);
    ASSERT_TRUE(m_root->SetFocusWidget(left));
    // Drops the lines from showing p and giving left the focus, so that only the effect of closing
    // is compared below.
    TakeTrace();
    m_root->CloseDialog(p, 0, 0);
    EXPECT_EQ(m_root->FocusWidget(), nullptr);
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"left 80 at 0,0"});
    EXPECT_EQ(m_trace.destroyed, 0) << "closed without unload it stays alive";
    EXPECT_EQ(Show(u"p"), p) << "and is shown again by its name";
}

TEST_F(GuiRootDialogs, AnUnstackedDialogClosedWithUnloadIsUnloadedAndDeleted) {
    Root({Dialog("a", "\"onunload\"=\"Unload\"\n")});
    m_root->RegisterUIFunction(W(u"Unload"), RecordUnload);
    // CreateDialog makes the dialog without pushing it, hence the count of 0. Closing must
    // therefore not depend on finding it in the stack.
    QorWidget* a = m_root->CreateDialog(W(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_root->DialogCount(), 0u);
    m_root->CloseDialog(a, 1, 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"unload a"});
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 1);
}

TEST_F(GuiRootDialogs, FunctionNamesResolveExactlyOrToDefaultEvent) {
    Root({Dialog("a", "\"onunload\"=\"Nowhere\"\n"), Dialog("b", "\"onunload\"=\"Nowhere\"\n")});
    m_root->RegisterUIFunction(W(u"Unload"), RecordUnload);
    // No fallback is bound yet, so an unknown name gives null here; after BindBaseUIHandlers the
    // same kind of lookup gives UINoOperation.
    EXPECT_EQ(m_root->GetUIFunction(W(u"")), nullptr);
    EXPECT_EQ(m_root->GetUIFunction(W(u"unload")), nullptr) << "names compare with their case";
    EXPECT_EQ(m_root->GetUIFunction(W(u"Unload")), RecordUnload);
    // Without "DefaultEvent" an unknown unload name is reported and the dialog closes all the same.
    m_root->CloseDialog(Show(u"a"), 1, 0);
    ExpectReports({"[a]\nInvalid OnUnload function in a: Nowhere"});
    EXPECT_EQ(m_root->DialogCount(), 0u);
    BindBaseUIHandlers(m_root, false);
    EXPECT_EQ(m_root->GetUIFunction(W(u"Nowhere")), UINoOperation);
    EXPECT_EQ(m_root->GetUIFunction(W(u"None")), UINoOperation);
    // Registering a name that is already bound replaces its function: b's unknown "Nowhere" now
    // ends in RecordDefault instead of UINoOperation.
    m_root->RegisterUIFunction(W(u"DefaultEvent"), RecordDefault);
    m_root->CloseDialog(Show(u"b"), 1, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"default b"});
    BindBaseUIHandlers(m_root, true);
    // The result is UINoOperation and not null because the base names, "DefaultEvent" among them,
    // are bound again after the clearing. That also displaces RecordDefault.
    EXPECT_EQ(m_root->GetUIFunction(W(u"Unload")), UINoOperation) << "clearing drops the application's names";
}

TEST_F(GuiRootDialogs, APressThenAHitElsewhereTellsTheOldTargetFirstAndAReleaseClearsIt) {
    Root({Probes()});
    Show(u"p");
    TakeTrace();
    m_root->HandlePointerEvent(Pointer(46, 10, 20));
    EXPECT_EQ(m_root->PointerTarget()->Name().GetNarrowText(), std::string("left"));
    // The point lies in right, so left, the target so far, is told 37 before right gets the event.
    // Each sees its own coordinates: x 130 stays 130 for left at 0 and becomes 130 - 120 = 10 for
    // right.
    m_root->HandlePointerEvent(Pointer(34, 130, 5));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"left 46 at 10,20", "left 37 at 130,5", "right 34 at 10,5"}));
    EXPECT_EQ(Narrow(m_root->PointerTarget()->Name()), "right");
    // right still receives the release, at 140 - 120 = 20, and only then stops being the target.
    m_root->HandlePointerEvent(Pointer(47, 140, 5));
    EXPECT_EQ(m_root->PointerTarget(), nullptr) << "a release clears the target";
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"right 47 at 20,5"});
    m_root->HandlePointerEvent(Pointer(46, 10, 10));
    // Both ends of the signed 16-bit range: they must hit no widget and reach left unchanged.
    m_root->HandlePointerEvent(Pointer(34, -32768, 32767));
    EXPECT_EQ(m_root->PointerTarget(), nullptr) << "a point that hits nothing still tells the old target";
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"left 46 at 10,10", "left 37 at -32768,32767"}));
}

TEST_F(GuiRootDialogs, AnOpenPopupSwallowsAPressOutsideIt) {
    struct Popup final : PopupList {
        ShortRect PopupScreenRect() override { return {0, 0, 50, 50}; }
        void ChooseFromPopup() override { ++chosen; }
        int chosen = 0;
    } popup;
    Root({Probes()});
    Show(u"p");
    TakeTrace();
    m_root->SetOpenPopup(&popup);
    // x 130 is outside the popup's 50 by 50 area but inside right. The popup is told to choose,
    // and right must hear nothing.
    m_root->HandlePointerEvent(Pointer(46, 130, 10));
    EXPECT_EQ(popup.chosen, 1);
    EXPECT_TRUE(TakeTrace().empty());
    // This point lies within the popup's area and left alike, and the press reaches left.
    m_root->HandlePointerEvent(Pointer(46, 10, 10));
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"left 46 at 10,10"});
}

TEST_F(GuiRootDialogs, ARefusedFocusKeepsTheOldOneAndAMoveTellsBoth) {
    Root({Probes()});
    QorWidget* p = Show(u"p");
    auto* left = static_cast<uitest::Probe*>(p->FindChild(W(u"left"), true));
    auto* right = static_cast<uitest::Probe*>(p->FindChild(W(u"right"), true));
    TakeTrace();
    ASSERT_TRUE(m_root->SetFocusWidget(left));
    right->acceptFocus = false;
    EXPECT_FALSE(m_root->SetFocusWidget(right));
    EXPECT_EQ(m_root->FocusWidget(), left);
    right->acceptFocus = true;
    EXPECT_TRUE(m_root->SetFocusWidget(right));
    // The refused attempt has left no line: left is told 80 only once right has accepted, and
    // right gets its 78 after that.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"left 78 at 0,0", "left 80 at 0,0", "right 78 at 0,0"}));
    EXPECT_TRUE(m_root->SetFocusWidget(right)) << "already holding it";
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(GuiRootDialogs, EveryQueuedWidgetIsDeletedOnceEvenWhenQueuedAgainByADestructor) {
    Root({Probes()});
    QorWidget* p = Show(u"p");
    auto* left = static_cast<uitest::Probe*>(p->FindChild(W(u"left"), true));
    auto* right = static_cast<uitest::Probe*>(p->FindChild(W(u"right"), true));
    left->Remove();
    left->Remove();
    right->Remove();
    // A destructor that queues a widget of this flush once more.
    left->onDestroy = [this, right] { m_root->QueueDeletion(right); };
    // Each destructor queues the other probe, so whichever goes second names one that is already
    // destroyed. The queue must not take it up again, or the count below would exceed 2.
    right->onDestroy = [this, left] { m_root->QueueDeletion(left); };
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 2);
    EXPECT_EQ(m_root->QueuedDeletions(), 0u);
    EXPECT_EQ(p->GetChildCount(), 0u);
}

TEST_F(GuiRootDialogs, UnknownNamesGetTheErrorDialogAndWithoutOneNothing) {
    Root({Dialog("a"), {"plain", "[this]\n\"widget\"=\"probe\"\n"}, {"untyped", "[this]\n"}});
    QorWidget* untyped = m_root->ShowDialog(W(u"untyped"), true);
    ASSERT_NE(untyped, nullptr) << "a declaration without a type is a dialog";
    EXPECT_EQ(untyped->Kind(), WidgetKind::kDialog);
    EXPECT_EQ(Narrow(untyped->DeclPath()), "untyped");
    // A missing document reads as the error document already.
    QorWidget* missing = Show(u"missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(m_root->FindDialog(W(u"missing")), missing);
    // Drops the reports about the missing document before the next case.
    m_errors.Take();
    QorWidget* plain = Show(u"plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Narrow(plain->DeclPath()), "error") << "a widget that is no dialog is replaced";
    EXPECT_EQ(m_root->FindDialog(W(u"plain")), plain) << "the error dialog carries the requested name";
    // The rejected probe is destroyed within the show itself; no FlushDeletions has been called
    // here.
    EXPECT_EQ(m_trace.destroyed, 1);
    m_errors.Take();
}

TEST_F(GuiRootDialogs, DialogsAreFoundByTheirNameInAnyCase) {
    // Documents are found whatever the case of the name; the dialog made from one must be found again
    // the same way, or a second copy opens on top of the first.
    Root({Dialog("route"), Dialog("other")});
    QorWidget* route = Show(u"Route");
    ASSERT_NE(route, nullptr);
    for (const char16_t* asked : {u"route", u"ROUTE", u"Route"}) {
        SCOPED_TRACE(Narrow(W(asked)));
        EXPECT_EQ(m_root->FindDialog(W(asked)), route);
        EXPECT_EQ(Show(asked), route);
        // A stack of one proves that no second copy was opened. The name keeps the document's
        // case, whatever case was asked for.
        EXPECT_EQ(Stack(), std::vector<std::string>{"route"});
    }
    EXPECT_EQ(m_root->FindDialog(W(u"rout")), nullptr);
    // Closed without unload it stays a child of the root and comes back under any case too.
    Show(u"other");
    m_root->CloseDialog(route, 0, 1);
    // FindDialog sees stacked dialogs only, while Show also finds the closed one that is still
    // alive.
    EXPECT_EQ(m_root->FindDialog(W(u"route")), nullptr);
    EXPECT_EQ(Show(u"ROUTE"), route);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"other", "route"}));
    EXPECT_EQ(m_trace.destroyed, 0);
    TakeTrace();
}

TEST_F(GuiRootDialogs, WithoutAnErrorDialogShowingAnUnknownNameEndsWithNone) {
    // The "error" document is itself a probe and no dialog, so the replacement fails as well and
    // the show has to end with null.
    Root({Dialog("a"), {"error", "[this]\n\"widget\"=\"probe\"\n"}}, false);
    EXPECT_EQ(Show(u"missing"), nullptr);
    EXPECT_EQ(m_root->DialogCount(), 0u);
    const std::vector<std::string> reports = m_errors.Take();
    ASSERT_FALSE(reports.empty());
    // Only the last report is compared, since others may come before it.
    EXPECT_EQ(reports.back(), "[default]\nGuiRoot::CreateDialog() -- The error dialog cannot be made.");
    // "a" is a valid document, so the null below is due to this switch alone.
    m_root->SetDialogsAllowed(false);
    EXPECT_EQ(Show(u"a"), nullptr) << "nothing opens while dialogs are not allowed";
}

TEST_F(GuiRootDialogs, AHandlerMayCloseItsOwnDialogAndTheNewTopIsShownAgain) {
    Root({Dialog("a"), Dialog("b", "\"onunload\"=\"Unload\"\n")});
    m_root->RegisterUIFunction(W(u"Unload"), RecordUnload);
    Show(u"a");
    QorWidget* b = Show(u"b");
    TakeTrace();
    // Called on the very widget being closed, which must therefore stay alive until the call has
    // returned; it is deleted in the flush below.
    b->Close(1, 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"unload b"});
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"shown a"});
    EXPECT_EQ(Stack(), std::vector<std::string>{"a"});
    m_root->FlushDeletions();
    EXPECT_EQ(m_trace.destroyed, 1);
}

} // namespace
