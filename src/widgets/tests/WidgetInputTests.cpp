/*
 * Drives a GUI root with hand-made pointer and key events and checks which widget is clicked,
 * focused or hit. A test declares a dialog as text, builds the root over it, shows the dialog and
 * then looks widgets up by name under the top dialog. Clicks are counted in a file-wide counter
 * through a callback registered under the name that the declaration's "onclick" gives, so the
 * counter is zeroed before each measured sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiRootFixture.h"

namespace {

using namespace WidgetState;
using uitest::Narrow;
using uitest::W;

int g_clicks = 0;
// A plain function, so the count has to live outside the fixture; the widgets passed in are
// ignored.
int32_t CountClick(QorWidget*, QorWidget*) {
    return ++g_clicks;
}

UIEvent Pointer(uint32_t code, int32_t x, int32_t y) {
    return UIEvent{code, 0, 0, 0, {x, y}};
}

std::string Plain(const std::string& name, const std::string& rect, const std::string& more = "") {
    return "[" + name + "]\n\"widget\"=\"plain\"\n\"rect\"=\"" + rect + "\"\n" + more;
}

class WidgetInputTest : public uitest::GuiRootTest {
protected:
    void SetUp() override { g_clicks = 0; }
    QorWidget* Widget(const char16_t* name) { return m_root->GetTopDialog(true)->FindChild(W(name), true); }
};

TEST_F(WidgetInputTest, AClickCountsOnlyWhileThePressHolds) {
    // The button covers x 10 to 60 and y 10 to 40, since the rect gives left, top, width and
    // height. The points at 20,20 are inside it and 100,100 is outside.
    Root({Dialog("d", Plain("b", "10 10 50 30", "\"onclick\"=\"Click\"\n"))});
    m_root->RegisterUIFunction(W(u"Click"), CountClick);
    Show(u"d");
    struct Case {
        // By the labels below, 46 is the press, 47 the release, 45 the click and 34 the leaving. A
        // click counts when the press before it is still held; a release or leaving in between
        // ends the press.
        const char* what;
        std::vector<UIEvent> events; // screen points
        int clicks;
    } cases[] = {
        {"press, click", {Pointer(46, 20, 20), Pointer(45, 20, 20)}, 1},
        {"press, up, click", {Pointer(46, 20, 20), Pointer(47, 20, 20), Pointer(45, 20, 20)}, 0},
        {"press, leave, click", {Pointer(46, 20, 20), Pointer(34, 100, 100), Pointer(45, 20, 20)}, 0},
        {"a click alone", {Pointer(45, 20, 20)}, 0},
        {"the right edge counts as inside", {Pointer(46, 60, 40), Pointer(45, 60, 40)}, 1},
    };
    for (const Case& c : cases) {
        g_clicks = 0;
        for (const UIEvent& e : c.events)
            m_root->HandlePointerEvent(e);
        EXPECT_EQ(g_clicks, c.clicks) << c.what;
        EXPECT_FALSE(Widget(u"b")->TestState(kPressed, false)) << c.what;
    }
    EXPECT_EQ(m_root->FocusWidget(), Widget(u"b")) << "a press takes the focus";
    // The same press and click that counted once in the first case must now reach no handler.
    m_root->SetSuppressHandlers(true);
    g_clicks = 0;
    m_root->HandlePointerEvent(Pointer(46, 20, 20));
    m_root->HandlePointerEvent(Pointer(45, 20, 20));
    EXPECT_EQ(g_clicks, 0) << "handlers suppressed";
}

TEST_F(WidgetInputTest, MovingRightWeighsAVerticalOffsetElevenTimes) {
    struct Case {
        int32_t nearY;
        const char* expected;
    } cases[] = {{45, "near"}, {44, "far"}};
    // Far lies 60 further right than near. With near 5 above the origin the offset costs 11 * 5 =
    // 55, less than 60, so near wins; with 6 it costs 66 and far wins.
    for (const Case& c : cases) {
        // Each case needs fresh documents, so the old tree goes first and then the manager.
        HeapDelete(m_root);
        m_manager.reset();
        Root({Dialog("d", Plain("o", "0 50 10 10") + Plain("near", "40 " + std::to_string(c.nearY) + " 10 10") +
                              Plain("far", "100 50 10 10"))});
        Show(u"d");
        ASSERT_TRUE(m_root->SetFocusWidget(Widget(u"o")));
        Widget(u"o")->HandleEvent(UIEvent{29, 0, 138, 0, {0, 0}});
        EXPECT_EQ(Narrow(m_root->FocusWidget()->Name()), c.expected) << "near at y " << c.nearY;
        m_root->SetFocusWidget(Widget(u"o"));
        Widget(u"o")->MoveFocus(-1, 0);
        EXPECT_EQ(Narrow(m_root->FocusWidget()->Name()), "o") << "nothing to the left keeps the focus";
    }
}

TEST_F(WidgetInputTest, FocusFromAContainerOfHiddenChildrenGoesToTheNextSibling) {
    Root({Dialog("d", Plain("box", "0 0 50 50") + Plain("box\\in1", "0 0 5 5", "\"visible\"=0\n") +
                          Plain("box\\in2", "10 0 5 5", "\"visible\"=0\n") + Plain("next", "60 0 5 5"))});
    Show(u"d");
    // Both children of box are hidden, so the search finds nothing inside and has to leave the
    // container.
    Widget(u"box")->FocusFromChild(0);
    EXPECT_EQ(Narrow(m_root->FocusWidget()->Name()), "next");
}

TEST_F(WidgetInputTest, DisabledContainersAndInactiveWidgetsAreNeverHit) {
    Root({Dialog("d", Plain("off", "0 0 50 50", "\"disabled\"=1\n") + Plain("off\\in", "0 0 10 10") +
                          Plain("quiet", "100 0 50 50", "\"inactive\"=1\n"))});
    QorWidget* d = Show(u"d");
    EXPECT_EQ(d->HitTest(WidgetPoint{5, 5}), d) << "the disabled container and its child answer nothing";
    EXPECT_EQ(d->HitTest(WidgetPoint{110, 10}), d);
    EXPECT_FALSE(m_root->SetFocusWidget(Widget(u"quiet")));
    // The dialog is 240 by 320 and a point on its right and bottom edge still hits; one unit
    // further, at 241, nothing answers.
    EXPECT_EQ(d->HitTest(WidgetPoint{240, 320}), d) << "edges are inside";
    EXPECT_EQ(d->HitTest(WidgetPoint{241, 10}), nullptr);
}

} // namespace
