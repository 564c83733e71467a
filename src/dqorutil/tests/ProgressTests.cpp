#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"

namespace {

struct Report {
    int32_t code;
    int32_t value;
    std::u16string text;
    bool operator==(const Report& o) const { return code == o.code && value == o.value && text == o.text; }
};

std::vector<Report> g_reports;
int32_t g_cancelAnswer = 0;

int32_t Record(int32_t code, int32_t value, const char16_t* text) {
    if (code == kProgressAskCancelled) return g_cancelAnswer;
    g_reports.push_back({code, value, text ? text : u""});
    return 0;
}

class Listener : public CProgressListener {
public:
    void OnProgress(int32_t code, int32_t value) override { codes.push_back({code, value}); }
    void OnRefresh() override { ++refreshes; }
    std::vector<std::pair<int32_t, int32_t>> codes;
    int refreshes = 0;
};

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        g_cancelAnswer = 0;
        ASSERT_NE(GetProgressRegistry(), nullptr);
    }
};

int64_t g_now = 0;
int64_t FakeNow() {
    return g_now;
}

constexpr int64_t kSecond = 10000000;

} // namespace

TEST(CProgressRegistry, NamesEqualInTheirFirst31CharactersShareOneProgress) {
    CProgressRegistry registry;
    CProgress* a = registry.Acquire("route-calculation-for-the-trip-A");
    CProgress* b = registry.Acquire("route-calculation-for-the-trip-B");
    CProgress* other = registry.Acquire("route-calculation-for-the-tri-C");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_STREQ(a->Name(), "route-calculation-for-the-trip-");
    EXPECT_EQ(a->CreationId(), 0u);
    EXPECT_EQ(other->CreationId(), 1u);

    CProgress* anonymous = registry.CreateAnonymous();
    EXPECT_STREQ(anonymous->Name(), "FakeEvent #2");
    EXPECT_EQ(registry.FindById(2), anonymous);
    EXPECT_EQ(registry.FindById(9), nullptr);
    EXPECT_EQ(anonymous->RefCount(), 2);

    registry.Release(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(registry.Count(), 3u);
    CProgress* held = a;
    registry.Release(a);
    EXPECT_EQ(registry.Count(), 2u) << "the last reference destroys it";
    CProgress* stranger = held; // no longer in the registry: left alone
    registry.Release(stranger);
    EXPECT_EQ(stranger, held);
    registry.Release(other);
}

TEST(CProgressRegistry, TheFirstAnonymousProgressIsNumberZero) {
    CProgressRegistry registry;
    CProgress* p = registry.CreateAnonymous();
    EXPECT_STREQ(p->Name(), "FakeEvent #0");
    registry.Release(p);
}

TEST_F(ProgressTest, ChangesKeepThePositionWithinTheRange) {
    ProgressHandle handle("unpack", Record, 42);
    Listener listener;
    handle.AddListener(&listener);

    handle.SetRange(10);
    handle.Advance(4);
    handle.Advance(20); // stops at the range
    EXPECT_EQ(handle.GetPosition(), 10);
    handle.Advance(-30); // and at 0
    EXPECT_EQ(handle.GetPosition(), 0);
    handle.SetPosition(8);
    handle.SetPosition(11); // outside: nothing changes, the callback still hears of it
    handle.SetPosition(-1);
    EXPECT_EQ(handle.GetPosition(), 8);
    EXPECT_EQ(handle.GetPercent(), 80);
    handle.SubRange(5); // the position is pulled down to the new range
    EXPECT_EQ(handle.GetPosition(), 5);
    handle.AddRange(15);
    EXPECT_EQ(handle.GetPercent(), 25);
    handle.SetTitle(u"Maps");
    handle.SetDetail(nullptr);

    std::vector<Report> expected = {
        {8, 0, u""},  {1, 10, u""}, {0, 4, u""}, {0, 20, u""}, {0, -30, u""},   {8, 8, u""},
        {8, 11, u""}, {8, -1, u""}, {2, 5, u""}, {7, 15, u""}, {3, 0, u"Maps"}, {4, 0, u""},
    };
    EXPECT_EQ(g_reports, expected);
    std::vector<std::pair<int32_t, int32_t>> codes = {{1, 42}, {0, 42}, {0, 42}, {0, 42}, {8, 42},
                                                      {2, 42}, {7, 42}, {3, 42}, {4, 42}};
    EXPECT_EQ(listener.codes, codes) << "listeners hear only of real changes, with the handle's value";
    handle.RefreshListeners();
    EXPECT_EQ(listener.refreshes, 1);

    ProgressHandle watcher("unpack");
    {
        CLockGuard guard(*GetProgressRegistry());
        EXPECT_EQ(watcher.GetProgress()->Title().EqualsText(u"Maps"), true) << "one progress for one name";
    }
    handle.RemoveListener(&listener);
    handle.Advance(1);
    EXPECT_EQ(listener.codes.size(), codes.size());
}

TEST_F(ProgressTest, CancelThenSetRangeClearsTheCancelFlag) {
    ProgressHandle handle("search");
    handle.SetRange(10);
    handle.Advance(3);
    handle.Cancel();
    EXPECT_TRUE(handle.IsCancelled());
    EXPECT_EQ(handle.GetPosition(), 0);
    EXPECT_FALSE(handle.WaitIfPaused());
    handle.SetRange(5);
    EXPECT_FALSE(handle.IsCancelled());
    EXPECT_TRUE(handle.WaitIfPaused());
}

TEST_F(ProgressTest, TheCallbacksAnswerOverridesTheCancelFlag) {
    ProgressHandle handle("download", Record);
    ProgressHandle plain("download");
    handle.Cancel();
    EXPECT_TRUE(plain.IsCancelled()) << "the progress is cancelled";
    EXPECT_FALSE(handle.IsCancelled()) << "but the callback says go on";
    g_cancelAnswer = 1;
    plain.SetRange(3);
    EXPECT_FALSE(plain.IsCancelled());
    EXPECT_TRUE(handle.IsCancelled());
    EXPECT_FALSE(handle.WaitIfPaused());
}

TEST_F(ProgressTest, CopiesShareTheProgressOrGetAnAnonymousOne) {
    ProgressHandle named("import", Record, 5);
    ProgressHandle copy(named);
    EXPECT_EQ(copy.GetProgress(), named.GetProgress());
    EXPECT_EQ(copy.GetCallback(), &Record);
    EXPECT_EQ(copy.GetValue(), 5);

    ProgressHandle empty;
    ProgressHandle fromEmpty(empty);
    ASSERT_NE(fromEmpty.GetProgress(), nullptr);
    EXPECT_EQ(std::string(fromEmpty.GetProgress()->Name()).rfind("FakeEvent #", 0), 0u);
    uint32_t before = GetProgressRegistry()->Count();
    fromEmpty = named;
    EXPECT_EQ(fromEmpty.GetProgress(), named.GetProgress());
    EXPECT_EQ(GetProgressRegistry()->Count(), before - 1) << "the anonymous progress went with its handle";

    // A handle without a progress only calls its callback.
    ProgressHandle bare;
    bare.Copy(&named);
    EXPECT_EQ(bare.GetProgress(), named.GetProgress());
    ProgressHandle none;
    none.Advance(1);
    EXPECT_EQ(none.GetPercent(), 0);
    EXPECT_FALSE(none.IsCancelled());
    EXPECT_TRUE(none.WaitIfPaused());
}

TEST_F(ProgressTest, EstimateFromTheRateSinceTheMeasurementStarted) {
    CProgressRegistry::SetTimeSource(FakeNow);
    g_now = 100 * kSecond;
    ProgressHandle handle("regrid");
    handle.SetRange(100);
    g_now += 1 * kSecond;
    handle.Advance(10);
    handle.UpdateEstimate(); // under two seconds since the start: nothing
    {
        CLockGuard guard(*GetProgressRegistry());
        EXPECT_EQ(handle.GetProgress()->RemainingSeconds(), 0u);
    }
    g_now += 3 * kSecond; // 4 s for 10 of 100
    handle.UpdateEstimate();
    {
        CLockGuard guard(*GetProgressRegistry());
        EXPECT_EQ(handle.GetProgress()->RemainingSeconds(), 36u);
    }
    CProgressRegistry::SetTimeSource(nullptr);
}

TEST_F(ProgressTest, ConcurrentPausedWorkerWakesOnResumeAndOnCancel) {
    ProgressHandle screen("route");
    screen.SetRange(10);
    for (bool cancel : {false, true}) {
        screen.GetProgress()->ResumeEvent().Reset();
        bool goOn = !cancel;
        std::thread worker([&] {
            ProgressHandle mine(screen);
            goOn = mine.WaitIfPaused();
        });
        if (cancel)
            screen.Cancel();
        else
            screen.GetProgress()->ResumeEvent().Set();
        worker.join();
        EXPECT_EQ(goOn, !cancel);
    }
}
