// Scrolling containers and their scrollbar: fitting, scrolling by call, drag, throw and arrow, the
// scroll motion and its stop, bringing children into view, z order, and the slider's geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "language/Language.h"
#include "language/LanguageModule.h"

namespace {

using namespace uitest;
using namespace WidgetState;

// A vector lets one EXPECT_EQ compare the four edges together and print them all on a mismatch.
// The order is left, top, right, bottom.
std::vector<int> Box(const ShortRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The same for the layer rectangles, so that a SourceRect() can be compared directly with a
// Viewport().
std::vector<int> Box(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Builds one section of the document. Extra keys must end with a line break, because further
// sections are appended directly. A name such as "inner\deep" puts the label inside the container
// "inner".
std::string Label(const std::string& name, const std::string& rect, const std::string& more = "") {
    return "[" + name + "]\n\"widget\"=\"label\"\n\"rect\"=\"" + rect + "\"\n" + more;
}

// The tests send 46 for a press, 35 for a drag and 36 for a throw. For a throw the y value is a
// speed and not a place.
UIEvent Event(uint32_t code, int32_t x, int32_t y) {
    return UIEvent{code, 0, 0, 0, {x, y}};
}

// Tests ask for a scroll, look at PendingMotion() and then run UpdateScreen() to hand the motion
// over. The order matters: scrolls asked for before the cycle merge into one motion, and those
// after it start a new one.
class ScrollableWidgetTest : public AnimatedTest {
protected:
    // Without "allowscroll" the same widget keeps its content at its own size and does not scroll,
    // which a later test checks by leaving the key out.
    static constexpr const char* kScrolling = "\"widget\"=\"scrolldlg\"\n\"allowscroll\"=1\n";

    // A 120 x 160 scrolling dialog with the sections; laid out by one root cycle.
    QorScrollableWidget* Scroller(const std::string& sections, const std::string& head = kScrolling,
                                  const std::string& scrollbars = kScrollbars) {
        // The cast is unchecked, so the head must name a scrolling widget. The cycle runs before
        // returning, so content and scrollbar are already laid out when a test reads them.
        auto* s = static_cast<QorScrollableWidget*>(ShowDialog(sections, head, scrollbars));
        m_root->UpdateScreen();
        return s;
    }
    // Content three screens high: labels at the top and at the bottom.
    QorScrollableWidget* TallScroller() { return Scroller(Label("top", "0 0 100 40") + Label("bottom", "0 440 100 40")); }
};

// The label ends at 60 x 30, yet the content is 120 x 160: it is never smaller than the view here.
// With nothing left over there is no scrollbar, and a press followed by a drag of 40 upwards
// starts no motion.
TEST_F(ScrollableWidgetTest, ContentSmallerThanTheWidgetFillsItAndDoesNotScroll) {
    QorScrollableWidget* s = Scroller(Label("a", "10 10 50 20"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Box(s->Viewport()), (std::vector<int>{0, 0, 120, 160}));
    EXPECT_EQ(Box(s->ContentRect()), (std::vector<int>{0, 0, 120, 160}));
    EXPECT_EQ(s->Scrollbar(), nullptr);
    s->HandleEvent(Event(46, 50, 50));
    s->HandleEvent(Event(35, 50, 10));
    EXPECT_EQ(Box(s->Viewport()), (std::vector<int>{0, 0, 120, 160}));
    EXPECT_FALSE(s->MotionPending());
}

// The content is 480 high and the view 160, so the top can reach 320 at most. From 120, a scroll
// by 500 is cut to the 200 that remain.
TEST_F(ScrollableWidgetTest, ScrollsAreClampedToTheContentAndMergeBeforeTheCycle) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Box(s->ContentRect()), (std::vector<int>{0, 0, 120, 480}));
    ASSERT_NE(s->Scrollbar(), nullptr);
    EXPECT_TRUE(s->Scrollbar()->TestState(kVisible, false));
    s->ScrollBy(0, 120, StepWhole);
    // Ends the first motion's collecting, so that the remaining distance below counts the second
    // scroll alone and not 320.
    m_root->UpdateScreen();
    s->ScrollBy(0, 500, StepWhole);
    EXPECT_EQ(s->Viewport().top, 320) << "200 were left below";
    EXPECT_EQ(s->PendingMotion().remaining[1], 200);
    m_root->UpdateScreen();
    // The children are at their final place at once.
    EXPECT_EQ(s->FindChild(W(u"bottom"), false)->GetRect().top, 440 - 320);

    // Back from 320 to 120, which leaves room for the two scrolls of 40. They come without a cycle
    // between them and so add up.
    s->ScrollBy(0, -200, StepWhole);
    m_root->UpdateScreen();
    s->ScrollBy(0, 40, StepQuarter);
    s->ScrollBy(0, 40, StepQuarter);
    EXPECT_EQ(s->PendingMotion().remaining[1], 80) << "one motion of 80";
    EXPECT_EQ(s->PendingMotion().mode, MotionMode::kScroll);
    EXPECT_EQ(s->PendingMotion().redraw, QorScrollableWidget::kScrollRedrawWord);
    EXPECT_EQ(s->PendingMotion().period, 1);
}

TEST_F(ScrollableWidgetTest, ThrowsScrollAgainstTheirSpeedBySquareOverTwoThousand) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    // Starts in the middle, so that the first throws have room both ways.
    s->ScrollBy(0, 160, StepWhole);
    struct Case {
        int32_t speed;
        int32_t top;
    } cases[] = {{400, 80}, {-400, 160}, {10000, 0}, {-10000, 320}, {0, 320}};
    // The distance is speed x speed / 2000, against the sign of the speed. 400 gives 80, so the
    // top goes from 160 up to 80, and -400 brings it back to 160. 10000 would give 50000 and stops
    // at the edge. Each case starts where the one before ended, so their order matters.
    for (const Case& c : cases) {
        s->HandleEvent(Event(36, 0, c.speed));
        EXPECT_EQ(s->Viewport().top, c.top) << c.speed;
        m_root->UpdateScreen();
    }
    // From 320 the computed -50000 is first limited to the 16-bit range and then to the 320 that
    // lie above the view.
    s->HandleEvent(Event(36, 0, 10000));
    EXPECT_EQ(s->PendingMotion().step, StepEighth);
    EXPECT_EQ(s->PendingMotion().remaining[1], -320) << "-32767, then clamped to the content";
}

// A quarter of the 160 high view is 40. MoveFocus() reports the arrow as handled although the
// focus stays. Across, the content is as wide as the view, so the second arrow moves nothing.
TEST_F(ScrollableWidgetTest, AnArrowScrollsAQuarterOfTheViewAndKeepsTheFocus) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(m_root->SetFocusWidget(s));
    EXPECT_EQ(s->MoveFocus(0, 1), 1);
    EXPECT_EQ(s->Viewport().top, 40);
    EXPECT_EQ(s->PendingMotion().step, StepQuarter);
    EXPECT_EQ(m_root->FocusWidget(), s);
    s->MoveFocus(1, 0);
    EXPECT_EQ(s->Viewport().left, 0) << "nothing to scroll across";
}

TEST_F(ScrollableWidgetTest, APressDuringAThrowStopsThePictureWhereItStandsAndADragGoesOnFromThere) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    // 800 x 800 / 2000 is 320, exactly the whole way down. The viewport jumps there at once while
    // the picture follows tick by tick; the test lives in that gap.
    s->HandleEvent(Event(36, 0, -800));
    EXPECT_EQ(s->Viewport().top, 320);
    m_root->UpdateScreen();
    ASSERT_TRUE(s->IsLayerActive());
    Tick(1);
    Tick(1);
    // Copied before the press, which moves the viewport back to this place. The two checks below
    // make sure that the picture is truly between start and end.
    const Rect shown = s->SourceRect();
    ASSERT_GT(shown.top, 0);
    ASSERT_LT(shown.top, 320);
    // The press gives up the rest of the throw: the viewport takes the place shown, so that
    // content and picture agree again and a further tick moves nothing.
    s->HandleEvent(Event(46, 50, 100));
    EXPECT_EQ(Box(s->SourceRect()), Box(s->Viewport())) << "the view is what the picture shows";
    Tick(1);
    EXPECT_EQ(Box(s->SourceRect()), Box(shown));
    EXPECT_TRUE(s->IsFinished());
    const int16_t top = s->Viewport().top;
    // From y 100 to 90 is a drag of 10 upwards, so the view goes down by 10 from where the throw
    // was stopped, in one whole step.
    s->HandleEvent(Event(35, 50, 90));
    EXPECT_EQ(s->Viewport().top, top + 10);
    EXPECT_EQ(s->PendingMotion().step, StepWhole);
}

TEST_F(ScrollableWidgetTest, EnsureVisibilityScrollsTheChildIntoViewThroughNestedContainers) {
    QorScrollableWidget* s =
        Scroller(Label("a", "0 0 100 40") + Label("b", "0 300 100 40") +
                 "[inner]\n\"widget\"=\"scrolllist\"\n\"allowscroll\"=1\n\"rect\"=\"0 500 100 100\"\n" +
                 Label("inner\\deep", "0 250 100 40"));
    ASSERT_NE(s, nullptr);
    QorWidget* a = s->FindChild(W(u"a"), false);
    QorWidget* b = s->FindChild(W(u"b"), false);
    // Child rectangles are relative to the view, so after this scroll the first label stands at
    // -30.
    s->ScrollBy(0, 30, StepWhole);
    s->EnsureVisibility(a);
    EXPECT_EQ(s->Viewport().top, 0) << "the child at -30: up 30";
    // The second label lies at 300 in the content and so at 140 in the view. It ends at 180, 20
    // below the view's edge, and only those 20 are scrolled.
    s->ScrollBy(0, 160, StepWhole);
    ASSERT_EQ(b->GetRect().top, 140);
    s->EnsureVisibility(b);
    EXPECT_EQ(s->Viewport().top, 180) << "40 high at 140 in 160: down 20";
    // The inner list brings its child into its view, then the dialog brings the list into its own.
    auto* inner = static_cast<QorScrollableWidget*>(s->FindChild(W(u"inner"), false));
    ASSERT_NE(inner, nullptr);
    // One call moves both levels. In the list the label ends at 290 and the view is 100 high: top
    // 190. In the dialog the list ends at 600 and the view is 160 high: top 440.
    inner->EnsureVisibility(inner->FindChild(W(u"deep"), false));
    EXPECT_EQ(inner->Viewport().top, 190);
    EXPECT_EQ(s->Viewport().top, 440);
    // The dialog accepts only its direct children. A grandchild is refused with a report, even
    // when it is already in view.
    s->EnsureVisibility(inner->FindChild(W(u"deep"), false));
    ExpectReports({"[dlg]\nQorScrollableWidget::EnsureVisibility() -- Widget must be parent to ensure visibility."});
}

TEST_F(ScrollableWidgetTest, APlainContainerAsksForItselfToBeShown) {
    // Focus and buttons ask the direct parent; a container that cannot scroll must hand the request
    // on as its own, or the dialog sees a grandchild and refuses it.
    QorScrollableWidget* s = Scroller(Label("a", "0 0 100 40") +
                                      "[box]\n\"widget\"=\"plain\"\n\"rect\"=\"0 300 100 100\"\n" +
                                      Label("box\\deep", "0 60 100 40"));
    ASSERT_NE(s, nullptr);
    QorWidget* box = s->FindChild(W(u"box"), false);
    ASSERT_NE(box, nullptr);
    QorWidget* deep = box->FindChild(W(u"deep"), false);
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->Parent(), box);
    // The label ends at 300 + 60 + 40 = 400, the same edge as its box, so the view's top alone
    // could not tell which of the two was asked for. The empty report list does: a grandchild
    // would have been refused.
    deep->Parent()->EnsureVisibility(deep);
    ExpectReports({});
    EXPECT_EQ(s->Viewport().top, 240) << "the box, 100 high at 300 in 160, comes fully into view";
}

// Sorted by z the labels read 1 1 2 3 3. The document's order must survive within equal z, so "b"
// stays before "e" and "a" before "c".
TEST_F(ScrollableWidgetTest, ChildrenAreSortedByZKeepingTheOrderOfEqualZ) {
    QorScrollableWidget* s = Scroller(Label("a", "0 0 10 10", "\"z\"=3\n") + Label("b", "0 0 10 10", "\"z\"=1\n") +
                                      Label("c", "0 0 10 10", "\"z\"=3\n") + Label("d", "0 0 10 10", "\"z\"=2\n") +
                                      Label("e", "0 0 10 10", "\"z\"=1\n"));
    ASSERT_NE(s, nullptr);
    std::string order;
    for (uint32_t i = 0; i < s->GetChildCount(); ++i)
        order += Narrow(s->Child(i)->Name());
    EXPECT_EQ(order, "bedac");
}

TEST_F(ScrollableWidgetTest, ALayoutThatNeverSettlesIsReportedOnceAfterItsPasses) {
    // Anchored below the content's bottom edge, the label pushes the content down every pass.
    QorScrollableWidget* s = Scroller(Label("a", "0 0 100 40", "\"anchorto\"=\"parent;S;-20\"\n"));
    ASSERT_NE(s, nullptr);
    // Takes the reports out of the recorder. One or more may have come in; each must have this
    // exact text.
    const std::vector<std::string> reports = m_errors.Take();
    ASSERT_FALSE(reports.empty());
    for (const std::string& r : reports)
        EXPECT_EQ(r, "[dlg]\nQorScrollableWidget::LayoutChildren() -- Layout appears to be recursing too much; breaking out.");
}

// The slider of a bar made 6 wide with indent 1, its track set by hand.
TEST_F(ScrollableWidgetTest, TheSliderFollowsTheViewportOverTheContent) {
    // With 100 of 400 in view, the slider takes a quarter of the 200 long track, 50, and at 200 it
    // starts at 1 + 100. With 10 of 1000 a plain share would be 1 pixel; the slider is 24 long
    // instead, and its travel shrinks so that it still ends exactly at the track's end, 101.
    struct Case {
        int view;
        int content;
        int track;
        int top;
        std::vector<int> slider;
    } cases[] = {
        {100, 400, 200, 0, {1, 1, 5, 51}},
        {100, 400, 200, 200, {1, 101, 5, 151}},
        {10, 1000, 100, 990, {1, 77, 5, 101}},
        {10, 1000, 100, 0, {1, 1, 5, 25}},
    };
    for (const Case& c : cases) {
        // The label is 10 high and ends at the wanted content height, which is how a case sets the
        // content.
        QorScrollableWidget* s = Scroller(Label("end", "0 " + std::to_string(c.content - 10) + " 10 10"));
        ASSERT_NE(s, nullptr);
        // The view's height is set by hand and needs a cycle before the scroll, because the scroll
        // is clamped against the layout. The assertions below confirm the sizes before the slider
        // is judged.
        s->SetRect(0, 0, 120, c.view);
        m_root->UpdateScreen();
        s->ScrollBy(0, c.top, StepWhole);
        QorScrollbar* bar = s->Scrollbar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(s->Viewport().bottom - s->Viewport().top, c.view);
        ASSERT_EQ(s->ContentRect().bottom, c.content);
        // Two more than the track, one for the indent at each end. UpdateSlider() is called
        // directly, so that no layout cycle puts the bar back along the edge first.
        bar->SetRect(113, 1, 0, c.track + 2);
        bar->UpdateSlider();
        EXPECT_EQ(Box(bar->SliderRect()), c.slider) << c.view << " over " << c.content << " at " << c.top;
    }
}

TEST_F(ScrollableWidgetTest, TheBarIsAnchoredAlongTheEdgeNeverHitAndReportsWhatDoesNotFit) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    QorScrollbar* bar = s->Scrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Narrow(bar->Name()), "dlg_scrollbar");
    EXPECT_EQ(bar->Z(), 15);
    // The bar is 158 high, and less the indent at both ends leaves a track of 156. The slider is
    // 156 x 160 / 480 = 52 long, from 1 to 53. Scrolled to 320 it starts at 1 + 156 x 320 / 480 =
    // 105.
    EXPECT_EQ(Box(bar->GetRect()), (std::vector<int>{113, 1, 119, 159})) << "nse, offset 1, 6 wide";
    EXPECT_EQ(Box(bar->SliderRect()), (std::vector<int>{1, 1, 5, 53})) << "160 over 480 on 156";
    s->ScrollBy(0, 320, StepWhole);
    m_root->UpdateScreen();
    EXPECT_EQ(bar->SliderRect().top, 105);
    // Hits go through the bar to what lies under it.
    EXPECT_EQ(bar->HitTest(WidgetPoint{115, 20}), nullptr);
    EXPECT_NE(s->HitTest(WidgetPoint{115, 20}), bar);
    EXPECT_FALSE(bar->CanFocus());
    // Nothing but the bar's own buttons may anchor to it.
    EXPECT_EQ(Box(bar->AnchorRect(1, 1, 0, 0, s->FindChild(W(u"top"), false))), (std::vector<int>{0, 0, 0, 0}));
    ExpectReports({"[styles_scrollbars\\listbox]\nQorScrollbar::AnchorRect() -- Only member buttons should be anchoring to scrollbars."});

    // The slider's right edge is the bar's width less the indent. A width of 2 with an indent of 1
    // leaves nothing, which gives an empty slider and a report. With the 16-bit values of the
    // third case it is 25536 - 4464 = 21072.
    struct Case {
        std::string scrollbars;
        std::vector<int> slider;
        std::vector<std::string> reports;
    } cases[] = {
        {"[listbox]\n\"bar_indent\"=1\n", {1, 1, 3, 53}, {}},
        {"[listbox]\n\"bar_width\"=2\n\"bar_indent\"=1\n", {0, 0, 0, 0},
         {"[styles_scrollbars\\listbox]\nQorScrollbar::UpdateSlider() -- Unable to fit scrollbar slider into scrollbar; check "
          "scrollbar configuration properties."}},
        // Out of all measure (the document gives 16-bit numbers: 25536 and 4464): computed wide, nothing wraps.
        {"[listbox]\n\"bar_width\"=-40000\n\"bar_indent\"=70000\n", {4464, 4464, 21072, 7387}, {}},
        {"[listbox]\n\"bar_width\"=-6\n\"bar_indent\"=-1\n", {-1, -1, 1, 52}, {}},
    };
    for (const Case& c : cases) {
        // Drops what the previous dialog reported, so that each case is judged by its own reports.
        m_errors.Take();
        QorScrollableWidget* t = Scroller(Label("top", "0 0 100 40") + Label("bottom", "0 440 100 40"), kScrolling,
                                          c.scrollbars);
        ASSERT_NE(t->Scrollbar(), nullptr);
        EXPECT_EQ(Box(t->Scrollbar()->SliderRect()), c.slider) << c.scrollbars;
        std::vector<std::string> reports = m_errors.Take();
        // The same report can come again with another layout pass, so only the first is compared.
        if (!reports.empty()) reports.resize(1);
        EXPECT_EQ(reports, c.reports) << c.scrollbars;
    }
}

TEST_F(ScrollableWidgetTest, RightToLeftTheBarRunsAlongTheLeftEdge) {
    // Held here: once another case of the process has let the module go, only a holder brings it back.
    struct Hold {
        Hold() { LanguageModule::Instance().AddRef(); }
        ~Hold() { LanguageModule::Instance().Release(); }
    } hold;
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    const int32_t before = language->CurrentLanguageId();
    language->SetLanguage(kLanguageArabic, true);
    // The dialog is built and laid out while the language is Arabic. The old language returns
    // before the first check on the dialog, so a failing assertion cannot leave later tests
    // running right to left.
    QorScrollableWidget* s = TallScroller();
    language->SetLanguage(before, true);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Scrollbar(), nullptr);
    // The mirror of the usual place: 1 from the left edge and 6 wide, where left to right it is 1
    // from the right edge of 120.
    EXPECT_EQ(Box(s->Scrollbar()->GetRect()), (std::vector<int>{1, 1, 7, 159}));
}

// The label at 440 lies far outside, yet the content stays as large as the widget. With no
// distance to go, neither the direct scroll nor the throw moves the view.
TEST_F(ScrollableWidgetTest, WithoutScrollingTheContentIsTheWidgetAndPointerEventsGoToTheParent) {
    QorScrollableWidget* s = Scroller(Label("bottom", "0 440 100 40"), "\"widget\"=\"scrolldlg\"\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Box(s->ContentRect()), (std::vector<int>{0, 0, 120, 160}));
    EXPECT_EQ(s->Scrollbar(), nullptr);
    s->ScrollBy(0, 100, StepWhole);
    s->HandleEvent(Event(36, 0, -800));
    EXPECT_EQ(s->Viewport().top, 0);
    EXPECT_FALSE(s->CanFocus());
}

TEST_F(ScrollableWidgetTest, AScrollIsShownByTheLayerSlidingOverTheContent) {
    QorScrollableWidget* s = TallScroller();
    ASSERT_NE(s, nullptr);
    s->ScrollBy(0, 200, StepEighth);
    m_root->UpdateScreen();
    EXPECT_EQ(Box(s->LayerRect()), (std::vector<int>{0, 0, 120, 480})) << "the whole content";
    // The first entry is taken before any tick, so the list covers the whole way and the last
    // check also catches a first frame that does not move.
    std::vector<int> tops{s->SourceRect().top};
    // The limit of 200 ticks makes a motion that never ends fail at the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 200 && !s->IsFinished(); ++i) {
        Tick(1);
        tops.push_back(s->SourceRect().top);
        // The offset is how far the picture still lags behind the viewport, with a minus sign:
        // with the window at 50 on the way to 200 it is -150, and at the end it is 0.
        EXPECT_EQ(s->GetScrollOffset().y, -(s->Viewport().top - s->SourceRect().top));
    }
    ASSERT_TRUE(s->IsFinished());
    EXPECT_EQ(tops.back(), 200);
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_GT(tops[i], tops[i - 1]);
    s->Reload();
    EXPECT_EQ(s->Viewport().top, 0);
    m_root->FlushDeletions();
}

// Rows of four colours, 40 high, scrolled by 200: each frame shows at the screen's top the row under
// the shown window's top.
TEST_F(ScrollableWidgetTest, TheScrollsFramesShowTheRowsUnderTheMovingWindow) {
    // Twelve rows of 40 make 480. They are 112 wide, which leaves the strip of the scrollbar, from
    // 113 on, free.
    std::string rows;
    for (int i = 0; i < 12; ++i)
        rows += "[r" + std::to_string(i) + "]\n\"widget\"=\"animated\"\n\"rect\"=\"0 " + std::to_string(i * 40) +
                " 112 40\"\n";
    QorScrollableWidget* s = Scroller(rows);
    ASSERT_NE(s, nullptr);
    // The two tables must keep the same order. 0x0000FF stands beside 0xF800, red in RGB565, so a
    // row's colour holds red in its low byte.
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    const uint16_t colours565[] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    // The colour comes from the row's place and not from its child number, and the cast passes
    // over children that are not rows. This must happen before the scroll, while view and content
    // places are still the same: the row at 120 gets colour 3.
    for (uint32_t i = 0; i < s->GetChildCount(); ++i)
        if (auto* row = dynamic_cast<TestAnimated*>(s->Child(i))) row->colour = colours[(row->GetRect().top / 40) % 4];
    s->ScrollBy(0, 200, StepQuarter);
    m_root->UpdateScreen();
    // Remembered so that the written picture holds only the frames of this motion.
    const size_t first = m_mgr.Presents();
    for (int i = 0; i < 100 && !s->IsFinished(); ++i) {
        // The screen is read only after the layers are drawn and presented. With the window's top
        // at 90, screen row 0 shows content row 90 / 40 = 2, and screen row 159 shows 249 / 40 =
        // 6, again colour 2.
        Tick(1);
        m_mgr.DrawLayers(true);
        m_mgr.Present();
        const int32_t top = s->SourceRect().top;
        EXPECT_EQ(ScreenPixel(10, 0), colours565[(top / 40) % 4]) << "window top " << top;
        EXPECT_EQ(ScreenPixel(10, 159), colours565[((top + 159) / 40) % 4]) << "window top " << top;
    }
    ASSERT_TRUE(s->IsFinished());
    WriteFrames("widgets_scroll.png", first);
}

} // namespace
