// The junction view read on another thread (as the lane-assist drawer reads it while the map is drawn)
// while the UI thread builds it again: a reader keeps the view it took, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "guidance/GuidanceMapDrawers.h"
#include "guidance/tests/JunctionViewFixture.h"
#include "map/LaneAssistSource.h"
#include "testsupport/PassCount.h"

using guidancetest::JunctionViewTest;

namespace {

// What a reader sums over a view: every arm's fields and lane entries.
long ReadWhole(const JunctionView& v) {
    long sum = v.laneCount + long(v.link);
    for (uint32_t i = 0; i < v.arms.Count(); ++i) {
        const JunctionArm* a = v.arms.GetAt(i);
        sum += a->angle + a->feedCount + a->laneCount + a->leftmostFeed + a->onRoute + long(a->link);
        for (uint32_t k = 0; k < a->lanes.Count(); ++k)
            sum += a->lanes[k].targetPosition + a->lanes[k].sourceLane;
        for (uint32_t k = 0; k < a->markers.Count(); ++k)
            sum += a->markers[k];
        if (const JunctionLanes* s = v.signs.GetAt(i)) sum += s->exitNumber + long(s->signTexts.Count());
    }
    return sum;
}

} // namespace

TEST_F(JunctionViewTest, ConcurrentReadersKeepTheViewTheyTookWhileItIsRebuilt) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    ASSERT_EQ(view->RefreshJunctionView(), 2);
    const long expected = ReadWhole(*view->GetJunctionView());

    std::mutex m;
    std::condition_variable cv;
    int stage = 0; // 1 the reader holds a view, 2 the UI thread rebuilt it twice
    std::atomic<bool> stop{false};
    std::atomic<long> mismatches{0};
    testsupport::PassCount reads;
    std::thread reader([&] {
        const std::shared_ptr<const JunctionView> held = view->GetJunctionView();
        {
            std::lock_guard<std::mutex> lock(m);
            stage = 1;
        }
        cv.notify_all();
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait_for(lock, std::chrono::seconds(60), [&] { return stage == 2; });
        }
        if (ReadWhole(*held) != expected || held->arms.Count() != 2) ++mismatches;
        // Then read along with the rebuilds: each view taken is whole, built or empty.
        while (!stop.load()) {
            const std::shared_ptr<const JunctionView> v = view->GetJunctionView();
            const long sum = ReadWhole(*v);
            if (v->arms.Count() != 0 && sum != expected) ++mismatches;
            reads.Add();
        }
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return stage == 1; });
    }
    view->RefreshJunctionView();
    view->RefreshJunctionView();
    {
        std::lock_guard<std::mutex> lock(m);
        stage = 2;
    }
    cv.notify_all();
    // Each rebuild after a read, so that reads and rebuilds interleave.
    int seen = 0;
    int i = 0;
    for (; i < 20 && reads.WaitPast(&seen); ++i) {
        DriveTo(i % 2 ? 0.8 : 0.5); // built, then too far for a view
        view->RefreshJunctionView();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(i, 20) << "the reader stopped reading";
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(JunctionViewTest, ConcurrentJunctionPictureReadsGetWholeRecordsWhileTheViewIsRebuilt) {
    Start();
    RouteTo("BeF");
    DriveTo(0.8);
    ASSERT_EQ(view->RefreshJunctionView(), 2);
    LaneAssistSource* source = Guidance_GetLaneAssistSource();
    std::atomic<bool> stop{false};
    std::atomic<long> broken{0};
    testsupport::PassCount reads;
    std::thread reader([&] {
        while (!stop.load()) {
            const std::shared_ptr<const LaneAssistJunction> j = source->ReadJunction();
            if (j != nullptr) {
                int takes = 0;
                for (const LaneAssistBranch& b : j->branches)
                    takes += b.take;
                if (j->branches.size() != 2 || takes != 1 || j->branches[0].lanesOut != 2) ++broken;
            }
            reads.Add();
        }
    });
    // Each rebuild after a read, so that reads and rebuilds interleave.
    int seen = 0;
    int i = 0;
    for (; i < 20 && reads.WaitPast(&seen); ++i) {
        DriveTo(i % 2 ? 0.8 : 0.5);
        view->RefreshJunctionView();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(i, 20) << "the reader stopped reading";
    EXPECT_EQ(broken.load(), 0);
}
