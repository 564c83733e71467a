// The flow request queue and its worker thread, with requests of the tests' own that record what
// happens to them. Waits are on events, never on time.
#include "traffic/FlowTrafficWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/DQorUtil.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

// An upper limit that turns a hang into a failed test. A passing test goes on as soon as its event
// arrives.
constexpr uint32_t kGenerousMs = 30000;

bool WaitSet(platform::KernelEvent& event) {
    return platform::WaitForSingleObject(&event, kGenerousMs) == platform::kWaitObject0;
}

// What the test requests did, in order.
struct Journal {
    // Guards the list of runs, which the worker appends to while the test reads. The counters are
    // atomic and need no lock.
    std::mutex lock;
    std::vector<std::string> runs;
    std::atomic<int> cancels{0};
    std::atomic<int> destroyed{0};

    std::condition_variable ran;

    void Ran(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        runs.push_back(name);
        ran.notify_all();
    }
    // Waits until n requests have run (generous limit, for a machine under load).
    bool WaitRuns(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        // The condition is tested before the first wait, so runs that finished before this call
        // are counted and no wake-up can be missed.
        return ran.wait_for(hold, std::chrono::milliseconds(kGenerousMs), [&] { return runs.size() >= n; });
    }
    std::vector<std::string> Runs() {
        std::lock_guard<std::mutex> hold(lock);
        // Returns a copy, so the caller can compare it while the worker goes on appending.
        return runs;
    }
};

class TestRequest : public FlowRequest {
public:
    TestRequest(Journal& journal, std::string name, int32_t kind = FlowRequestKind::kBox,
                bool synchronous = false)
        : FlowRequest(kind, synchronous), m_journal(journal), m_name(std::move(name)) {}
    // Counting in the destructor lets a test check that each request handed over is deleted
    // exactly once.
    ~TestRequest() override { m_journal.destroyed.fetch_add(1); }

    int32_t Execute(FlowOverrideWriter&) override {
        // The run is noted before the event is set, so a test that has seen the event also finds
        // the run in the journal.
        m_journal.Ran(m_name);
        started.Set();
        if (gate) WaitSet(*gate);
        // The counter is compared before it is lowered. With 2 the first pass answers kMore and
        // leaves 1, and the second answers kFinished; the default of 1 finishes on the first pass.
        return passesLeft-- > 1 ? kMore : kFinished;
    }
    void Cancel() override { m_journal.cancels.fetch_add(1); }

    platform::KernelEvent started{true, false};
    // When set, Execute waits for it: the test decides when the request ends.
    platform::KernelEvent* gate = nullptr;
    int passesLeft = 1;

private:
    Journal& m_journal;
    std::string m_name;
};

class TestBox final : public FlowBoxRequest {
public:
    TestBox(Journal& journal, uint8_t mask, std::vector<uint32_t> gridIds) : m_journal(journal) {
        // The mask and the grids are fields of the box request itself. Removal from the queue
        // compares the one and reports the other.
        frcMask = mask;
        for (uint32_t g : gridIds)
            grids.Append(g);
    }
    ~TestBox() override { m_journal.destroyed.fetch_add(1); }
    int32_t Execute(FlowOverrideWriter&) override {
        m_journal.Ran("box" + std::to_string(frcMask));
        return kFinished;
    }

private:
    Journal& m_journal;
};

class StateListener final : public CEventListener {
public:
    StateListener() : CEventListener(kEventFlowTrafficState, 0) { Subscribe(); }
    // Unsubscribing here keeps events from reaching a listener that is gone. The listener is a
    // local of its test and so dies before the fixture's worker.
    ~StateListener() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        std::lock_guard<std::mutex> hold(lock);
        // Samples the flag at the moment of the event, which shows whether the worker changed it
        // before announcing the change. Without a flag to look at, false is noted.
        seen.push_back(busy ? busy->load() : false);
        if (seen.size() >= 2) twoSeen.Set();
        return 0;
    }
    std::vector<bool> Seen() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    std::atomic<bool>* busy = nullptr;
    platform::KernelEvent twoSeen{true, false};

private:
    std::mutex lock;
    std::vector<bool> seen;
};

class FlowWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::KeepUtilityModuleUp(); }

    // A synchronous request, run next (it goes to the front) and waited for.
    void RunSync() {
        // The worker owns the request once it is queued and may have deleted it when the call
        // returns, so the pointer is not used afterwards.
        auto* last = HeapNew<TestRequest>(journal, "end", FlowRequestKind::kCleanup, true);
        ASSERT_EQ(worker.QueueRequest(last), FlowRequest::kFinished);
    }

    // The order of these members matters. They are destroyed from last to first, so the worker
    // goes before the flag and the writer it refers to, and before the journal its requests write
    // to.
    Journal journal;
    FlowOverrideWriter writer;
    std::atomic<bool> busy{false};
    FlowTrafficWorker worker{writer, busy};
};

TEST_F(FlowWorkerTest, TheNewestRequestRunsFirstAndAnUnfinishedOneRunsAgain) {
    // The worker has not been resumed yet, so all four requests are in the queue before any of
    // them runs, and the order of the runs is fixed.
    for (const char* name : {"A", "B", "C"})
        worker.Queue().Push(HeapNew<TestRequest>(journal, name));
    auto* longOne = HeapNew<TestRequest>(journal, "long");
    longOne->passesLeft = 2;
    worker.Queue().Push(longOne);
    worker.Resume();
    // Four requests make five runs, because the long one takes two passes.
    ASSERT_TRUE(journal.WaitRuns(5));
    EXPECT_EQ(journal.Runs(), (std::vector<std::string>{"long", "long", "C", "B", "A"}));
    RunSync();
    worker.Pause(); // the last request is deleted after its waiter is told
    // The three letters, the long request and the one from RunSync make five. Without the pause
    // the last deletion could still be under way.
    EXPECT_EQ(journal.destroyed.load(), 5);
}

// The worker's step, taken by hand: a request put back goes to the front, and a request pushed
// after that runs before it.
TEST_F(FlowWorkerTest, ARequestPutBackYieldsToOnePushedAfterIt) {
    // The worker stays paused throughout, so this thread alone takes requests from the queue.
    FlowRequestQueue& queue = worker.Queue();
    queue.Push(HeapNew<TestRequest>(journal, "old"));
    queue.Push(HeapNew<TestRequest>(journal, "long"));
    // The newest request, the long one, is taken. Put back, it stands before the old one, and the
    // push that follows goes in front of both.
    FlowRequest* current = queue.PopCurrent();
    ASSERT_NE(current, nullptr);
    queue.RequeueCurrent();
    queue.Push(HeapNew<TestRequest>(journal, "newer"));
    std::vector<std::string> order;
    while (FlowRequest* next = queue.PopCurrent()) {
        next->Execute(writer);
        queue.FinishCurrent(FlowRequest::kFinished);
    }
    EXPECT_EQ(journal.Runs(), (std::vector<std::string>{"newer", "long", "old"}));
}

TEST_F(FlowWorkerTest, RemovalByKindAndByNarrowerBoxReportsTheBoxGrids) {
    FlowRequestQueue& queue = worker.Queue();
    queue.Push(HeapNew<TestBox>(journal, 3, std::vector<uint32_t>{11, 12}));
    queue.Push(HeapNew<TestRequest>(journal, "detour", FlowRequestKind::kDetour));
    queue.Push(HeapNew<TestRequest>(journal, "cleanup", FlowRequestKind::kCleanup));
    queue.Push(HeapNew<TestRequest>(journal, "route", FlowRequestKind::kRoute));
    queue.Push(HeapNew<TestBox>(journal, 7, std::vector<uint32_t>{13}));

    CDynArray<FlowGridRequestItem> grids;
    // The detour request is no box, so it leaves the queue without adding a grid to the list.
    queue.RemoveByKind(FlowRequestKind::kDetour, &grids);
    EXPECT_EQ(queue.Count(), 4u);
    EXPECT_EQ(grids.Count(), 0u);

    // Mask 7 takes 3 (a proper subset), not 7 itself nor anything that is not a box.
    queue.RemoveBoxSubsets(7, &grids);
    EXPECT_EQ(queue.Count(), 3u);
    ASSERT_EQ(grids.Count(), 2u);
    EXPECT_EQ(grids[0].gridId, 11u);
    EXPECT_EQ(grids[1].gridId, 12u);
    EXPECT_EQ(grids[0].frcMask, 3);
    EXPECT_EQ(grids[0].zero, 0);
    EXPECT_EQ(grids[0].requestedAt.time, kPackedUnset);
    EXPECT_EQ(grids[0].requestedAt.date, kPackedUnset);

    // A mask that is no superset takes nothing: 5 is not within 6.
    queue.Push(HeapNew<TestBox>(journal, 5, std::vector<uint32_t>{14}));
    // 5 & 6 is 4 and not 5, so that box stays, and mask 7 does not fit within 6 either. The count
    // is the three left before plus the new one.
    queue.RemoveBoxSubsets(6, &grids);
    EXPECT_EQ(queue.Count(), 4u);

    // Removal appends to the list it is given, so the grids 11 and 12 found earlier are dropped
    // first.
    grids.SetCount(0);
    // Kinds are bits, so this mask names every kind except cleanup and takes the route request and
    // both remaining boxes in one call.
    queue.RemoveByKind(FlowRequestKind::kAll & ~FlowRequestKind::kCleanup, &grids);
    EXPECT_EQ(queue.Count(), 1u) << "cleanup stays";
    ASSERT_EQ(grids.Count(), 2u);
    EXPECT_EQ(grids[0].gridId, 13u) << "walked from the last (oldest) request to the first";
    EXPECT_EQ(grids[1].gridId, 14u);
    // The detour, the route and the three boxes: removal deletes what it takes out.
    EXPECT_EQ(journal.destroyed.load(), 5);
    worker.Resume();
    ASSERT_TRUE(journal.WaitRuns(1));
    EXPECT_EQ(journal.Runs(), (std::vector<std::string>{"cleanup"}));
}

TEST_F(FlowWorkerTest, CancelReachesOnlyTheExecutingRequestOfThatKind) {
    platform::KernelEvent release{true, false};
    auto* route = HeapNew<TestRequest>(journal, "route", FlowRequestKind::kRoute);
    // The request stays inside Execute until the test sets this event, so it is certain to be the
    // executing one when the cancels below are made.
    route->gate = &release;
    // The reference points into the request, which the worker deletes after it ends. It is used
    // only before the gate is opened.
    platform::KernelEvent& started = route->started;
    // Nothing is executing yet, so this cancel must reach no one, and it must not be kept for the
    // route request pushed next.
    worker.Queue().CancelCurrent(FlowRequestKind::kRoute);
    worker.Queue().Push(route);
    worker.Resume();
    ASSERT_TRUE(WaitSet(started));
    worker.Queue().CancelCurrent(FlowRequestKind::kDetour);
    EXPECT_EQ(journal.cancels.load(), 0);
    worker.Queue().CancelCurrent(FlowRequestKind::kRoute);
    EXPECT_EQ(journal.cancels.load(), 1);
    release.Set();
    // Waits until the route request has ended and a later one has run as well, so that the queue
    // is idle for the next check.
    RunSync();
    // Cleanup is the kind of the request that ran last, so if it were still held as the executing
    // one, this cancel would be counted.
    worker.Queue().CancelCurrent(FlowRequestKind::kCleanup);
    EXPECT_EQ(journal.cancels.load(), 1) << "no request is executing";
}

TEST_F(FlowWorkerTest, BusyIsSetAroundOneRequestWithTwoStateEvents) {
    StateListener listener;
    // The listener is in place and has its flag before the worker is resumed, so neither of the
    // two events can be missed.
    listener.busy = &busy;
    worker.Resume();
    worker.Queue().Push(HeapNew<TestRequest>(journal, "one"));
    ASSERT_TRUE(WaitSet(listener.twoSeen));
    EXPECT_EQ(listener.Seen(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(busy.load());
}

TEST_F(FlowWorkerTest, ASynchronousRequestClearedUnrunTellsItsWaiterCancelled) {
    // Paused, the worker leaves the request queued; the waiter is on another thread.
    std::atomic<int32_t> result{99};
    platform::KernelEvent queued{true, false};
    std::thread waiter([&] {
        auto* request = HeapNew<TestRequest>(journal, "sync", FlowRequestKind::kBox, true);
        queued.Set();
        // The call returns only when the synchronous request is answered, so a result other than
        // 99 means that the waiter has been released.
        result = worker.QueueRequest(request);
    });
    ASSERT_TRUE(WaitSet(queued));
    // The push happens after the event; an empty clear would leave the waiter, so clear until it ends.
    while (result.load() == 99) {
        worker.Queue().ClearAndSignal();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(result.load(), FlowRequest::kCancelled);
    EXPECT_TRUE(journal.Runs().empty());
}

TEST_F(FlowWorkerTest, ClearAndSignalOnAnEmptyQueueWakesTheWorker) {
    worker.Resume();
    const uint32_t before = worker.Queue().SignalHandle().Count();
    worker.Queue().ClearAndSignal();
    // The worker takes the signal, finds nothing and waits again: the next request still runs.
    RunSync();
    // Only an upper bound is checked, because the worker may or may not have taken the signal of
    // the clear by now.
    EXPECT_LE(worker.Queue().SignalHandle().Count(), before + 1);
    EXPECT_EQ(journal.Runs(), (std::vector<std::string>{"end"}));
}

TEST_F(FlowWorkerTest, PausedTheWorkerRunsNothingUntilResumed) {
    worker.Resume();
    worker.Pause();
    worker.Queue().Push(HeapNew<TestRequest>(journal, "later"));
    // With the worker paused, the pushed request is still in the queue. Had the worker taken it,
    // the count would be 0.
    EXPECT_EQ(worker.Queue().Count(), 1u);
    worker.Resume();
    ASSERT_TRUE(journal.WaitRuns(1));
    EXPECT_EQ(journal.Runs(), (std::vector<std::string>{"later"}));
}

TEST_F(FlowWorkerTest, ConcurrentPushCancelAndClearLoseNoWaiter) {
    worker.Resume();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // One request in five is synchronous, 160 of the 800. Some are routes and some are
                // boxes, so waiters are met by clearing as well as by removal by kind.
                const bool sync = i % 5 == 0;
                const int32_t kind = (i % 3 == 0) ? FlowRequestKind::kRoute : FlowRequestKind::kBox;
                int32_t r = worker.QueueRequest(HeapNew<TestRequest>(journal, "x", kind, sync));
                if (r == FlowRequest::kFinished || r == FlowRequest::kCancelled) answered.fetch_add(1);
                worker.Queue().CancelCurrent(FlowRequestKind::kRoute);
                // Adding the thread's number shifts the clears, so that the four threads do not
                // make them at the same step of their loops.
                if ((i + t) % 17 == 0) worker.Queue().ClearAndSignal();
                if ((i + t) % 23 == 0) worker.Queue().RemoveByKind(FlowRequestKind::kBox, nullptr);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Pausing first makes sure that no request is still in the worker's hands. The clear then
    // deletes what is left in the queue, and only after both can the count of deletions be exact.
    worker.Pause();
    worker.Queue().ClearAndSignal();
    EXPECT_EQ(answered.load(), kThreads * kPerThread);
    EXPECT_EQ(journal.destroyed.load(), kThreads * kPerThread) << "every request deleted once";
}

} // namespace
