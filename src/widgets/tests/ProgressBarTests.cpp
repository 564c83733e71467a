// The progress bar: segments, the reveal and hide motions, missing images, auto hide, linked widgets,
// the title, detail and time texts, and notifications from another thread, which only post event 65.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WidgetFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/QorProgressBar.h"

namespace {

using namespace uitest;

// Event 9 payloads seen, as "code param".
std::vector<std::string>* g_posted = nullptr;
// Atomic because a worker thread can raise it through RecordPost. The string list it accompanies
// has no lock, so a test with a worker must join that thread before it reads the list.
std::atomic<int> g_postCount{0};
// The bus takes a plain function, so results leave through the globals above. The kind is checked
// before the cast, because the static_cast is valid only for application event payloads. Other
// payloads and null return 0 uncounted.
int32_t RecordPost(uint32_t, CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadAppEvent) return 0;
    auto* event = static_cast<AppEventPayload*>(payload);
    if (g_posted != nullptr) g_posted->push_back(std::to_string(event->code) + " " + std::to_string(event->param));
    g_postCount.fetch_add(1);
    return 0;
}

class ProgressBarTest : public WidgetTest {
protected:
    // The counter is global and outlives each test, so it restarts here. The two images are 20
    // wide, which gives the 200 wide bar its 10 segments.
    ProgressBarTest() {
        const uint32_t post = QorProgressBar::kEventPostAppEvent;
        GetEventBus()->AddCallback(&RecordPost, &post, 1);
        g_posted = &m_posted;
        g_postCount = 0;
        m_graphics.SetImageSize("progress_on", 20, 10);
        m_graphics.SetImageSize("progress_off", 20, 10);
    }
    // The root goes first, while the recorder and its list still exist. g_posted is cleared
    // because m_posted dies right after this body, and the callback is removed so that it does not
    // reach into a later test.
    ~ProgressBarTest() override {
        m_host.Reset();
        g_posted = nullptr;
        GetEventBus()->RemoveCallback(&RecordPost);
    }
    // A dialog with the bar "bar" (200 x 10, its keys) and three labels.
    QorProgressBar* Bar(const std::string& keys) {
        // Bar() may run several times in one test. The old root is dropped before its manager, and
        // the global instance is cleared before the manager is destroyed so that it does not
        // dangle. Bar and dialog pointers from an earlier call must not be used afterwards.
        m_host.Reset();
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
        // The keys are pasted between the bar's own keys and the [title] header, so non-empty keys
        // must end with a line break or the header would join their last line.
        Documents("[this]\n\"rect\"=\"0 0 240 320\"\n[bar]\n\"widget\"=\"progressbar\"\n\"rect\"=\"0 0 200 10\"\n"
                  "\"eventname\"=\"TestWork\"\n" + keys +
                  "[title]\n\"widget\"=\"label\"\n\"rect\"=\"0 20 100 10\"\n"
                  "[detail]\n\"widget\"=\"label\"\n\"rect\"=\"0 40 100 10\"\n"
                  "[time]\n\"widget\"=\"label\"\n\"rect\"=\"0 60 100 10\"\n");
        m_dialog = m_host.root->ShowDialog(W(u"dlg"), false);
        m_host.root->UpdateScreen();
        return static_cast<QorProgressBar*>(m_dialog->FindChild(W(u"bar"), true));
    }

    // Tied to the bar by name: "TestWork" is also the bar's eventname. The handle survives the
    // dialogs that Bar() rebuilds, so range and position carry over from one bar to the next.
    ProgressHandle m_work{"TestWork"};
    std::vector<std::string> m_posted;
    QorWidget* m_dialog = nullptr;
};

// Position 55 of 100 over 10 segments is 5.5, which becomes 6, and 6 segments of 20 pixels give a
// reveal of 120.
TEST_F(ProgressBarTest, SegmentsFillByRoundedShareAndMoveByTheirWidth) {
    QorProgressBar* bar = Bar("");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Kind(), WidgetKind::kProgressBar);
    EXPECT_TRUE(bar->TestState(WidgetState::kInactive, false));
    m_work.SetRange(100);
    m_work.SetPosition(55);
    EXPECT_EQ(bar->Segments(), 10);
    EXPECT_EQ(bar->Filled(), 6) << "5.5 rounds away from zero";
    EXPECT_EQ(bar->PendingMotion().mode, MotionMode::kReveal);
    EXPECT_EQ(bar->PendingMotion().remaining[0], 120);
    EXPECT_TRUE(bar->Shown());
    EXPECT_TRUE(bar->TestState(WidgetState::kVisible, false));

    // Going back from 6 segments to 4 hides two of them: 2 x 20 pixels, with a negative sign for
    // the direction.
    m_work.SetPosition(40);
    EXPECT_EQ(bar->Filled(), 4);
    EXPECT_EQ(bar->PendingMotion().mode, MotionMode::kHide);
    EXPECT_EQ(bar->PendingMotion().remaining[0], -40);
    EXPECT_EQ(bar->PendingMotion().animating, 0);
    m_work.SetPosition(100);
    EXPECT_EQ(bar->PendingMotion().animating, 1) << "the last segment counts as a running animation";
    EXPECT_TRUE(m_posted.empty()) << "on the user-interface thread nothing is posted";
}

// The end of the motion is signalled by hand, so no ticks are needed. Only then may the bar hide:
// it is still shown when the position has just reached the range.
TEST_F(ProgressBarTest, AutoHideEndsAtTheRangeUnlessOff) {
    for (const int autoHide : {1, 0}) {
        QorProgressBar* bar = Bar("\"autohide\"=" + std::to_string(autoHide) + "\n");
        m_work.SetRange(10);
        m_work.SetPosition(10);
        ASSERT_TRUE(bar->Shown());
        bar->OnMotionFinished();
        EXPECT_EQ(bar->Shown(), autoHide == 0) << autoHide;
        EXPECT_EQ(bar->TestState(WidgetState::kVisible, false), autoHide == 0);
        // The shared handle goes into the next round, so its position is set back to zero first.
        m_work.SetPosition(0);
    }
}

// Only the off image is absent in the first half: 5 of 10 still fills 5 segments, 100 pixels. In
// the second half the on image is absent too, and a full range fills nothing. The range of 10 set
// in the first half still holds there.
TEST_F(ProgressBarTest, WithoutAnOffImageBothNamesAreReportedAndTheOnImagesStillReveal) {
    m_graphics.SetImageSize("stem_on", 20, 10);
    QorProgressBar* bar = Bar("\"bar\"=\"stem\"\n");
    ExpectReports({About("dlg\\bar", "Missing progress bar images: stem_on or stem_off")});
    m_work.SetRange(10);
    m_work.SetPosition(5);
    EXPECT_EQ(bar->Filled(), 5);
    EXPECT_EQ(bar->PendingMotion().remaining[0], 100);

    QorProgressBar* bare = Bar("\"bar\"=\"none\"\n");
    ExpectReports({About("dlg\\bar", "Missing progress bar images: none_on or none_off")});
    m_work.SetPosition(10);
    EXPECT_EQ(bare->Filled(), 0) << "without an on image nothing fills";
}

TEST_F(ProgressBarTest, TitleDetailTimeAndLinkedWidgetsFollowTheProgress) {
    // The unknown name stands between two good ones, so the test also shows that the search goes
    // on past it: "detail" comes after it and is still hidden by Cancel().
    QorProgressBar* bar = Bar("\"messagewidget1\"=\"title\"\n\"messagewidget2\"=\"detail\"\n"
                              "\"timeremainingwidget\"=\"time\"\n\"linkedwidgets\"=\"title;gone;detail\"\n");
    m_work.SetTitle(u"Copying");
    // The linked names are looked up again at each notification, so the same report is expected
    // after the title, the detail and the cancel.
    ExpectReports({About("dlg\\bar", "Can't find LinkedWidget named 'gone'")});
    EXPECT_EQ(Narrow(Get(m_dialog, u"title")->Text()), "Copying");
    m_work.SetDetail(u"maps");
    ExpectReports({About("dlg\\bar", "Can't find LinkedWidget named 'gone'")});
    EXPECT_EQ(Narrow(Get(m_dialog, u"detail")->Text()), "maps");
    EXPECT_EQ(Narrow(Get(m_dialog, u"time")->Text()), "") << "no estimate yet";
    EXPECT_TRUE(Get(m_dialog, u"title")->TestState(WidgetState::kVisible, false));
    m_work.Cancel();
    ExpectReports({About("dlg\\bar", "Can't find LinkedWidget named 'gone'")});
    EXPECT_FALSE(bar->Shown());
    EXPECT_FALSE(Get(m_dialog, u"title")->TestState(WidgetState::kVisible, false));
    EXPECT_FALSE(Get(m_dialog, u"detail")->TestState(WidgetState::kVisible, false));
}

TEST_F(ProgressBarTest, TheTimeToCompleteNamesHoursMinutesAndSeconds) {
    // The pack supplies the leading words of the text, "Time left:", and is written before the
    // manager is made.
    WritePack({{"error", kErrorDocument}, {"guidata", "[text]\n\"timetocomplete\"=\"Time left:\"\n"}});
    Manager();
    struct Case {
        uint32_t seconds;
        const char* text;
    } const cases[] = {
        {3725, "Time left: 1 Hour, 2 Minutes, 5 Seconds"},
        {60, "Time left: 1 Minute, 0 Second"},
        {7201, "Time left: 2 Hours, 1 Second"},
        {0, ""},
    };
    // 3725 is 3600 + 2 x 60 + 5. Zero seconds are still named after a minute, in the singular,
    // while 7201 leaves out its zero minutes. A time of 0 gives an empty text without even the
    // leading words.
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(TimeToCompleteText(c.seconds)), c.text) << c.seconds;
}

// After Detach() the bar's own handle refers to another progress object than m_work, so the full
// range set here fills no segment.
TEST_F(ProgressBarTest, DetachedTheBarHearsNoMore) {
    QorProgressBar* bar = Bar("");
    bar->Detach();
    m_work.SetRange(10);
    m_work.SetPosition(10);
    EXPECT_EQ(bar->Filled(), 0);
    EXPECT_NE(bar->Progress().GetProgress(), m_work.GetProgress());
}

TEST_F(ProgressBarTest, ConcurrentNotificationFromAWorkerPostsEvent65AndTouchesNoWidget) {
    QorProgressBar* bar = Bar("");
    m_work.SetRange(10);
    const uint32_t id = m_work.GetProgress()->CreationId();
    // Taken after SetRange(), so that the difference counts the worker's posts alone: one for its
    // position and one for its title.
    const int before = g_postCount.load();
    const uint32_t visibleBefore = bar->State();
    // The worker opens its own handle by the same name and so reaches the same progress; the later
    // refresh through m_work finds its position 5.
    std::thread worker([this] {
        ProgressHandle work("TestWork");
        work.SetPosition(5);
        work.SetTitle(u"Working");
    });
    // Joining first makes it sound to read the unlocked list below, and ensures both posts are in.
    worker.join();
    EXPECT_EQ(g_postCount.load() - before, 2);
    EXPECT_EQ(m_posted.back(), "65 " + std::to_string(id));
    EXPECT_EQ(bar->Filled(), 0) << "the worker changed no widget";
    EXPECT_FALSE(bar->MotionPending() && bar->PendingMotion().mode == MotionMode::kReveal);
    EXPECT_EQ(bar->State(), visibleBefore);

    // The application's dispatch of event 65 on the user-interface thread.
    m_work.RefreshListeners();
    // The refresh on this thread does what the worker could not: 5 of 10 fills 5 segments, a
    // reveal of 100 pixels.
    EXPECT_EQ(bar->Filled(), 5);
    EXPECT_EQ(bar->PendingMotion().remaining[0], 100);
    EXPECT_TRUE(bar->Shown());
    EXPECT_TRUE(bar->TestState(WidgetState::kVisible, false));
}

} // namespace
