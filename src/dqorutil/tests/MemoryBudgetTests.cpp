#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dqorutil/MemoryBudget.h"

namespace {

constexpr int32_t kKBPerMB = 1024;

double g_reportedKB = 0;
double ReportedMemory() {
    return g_reportedKB;
}

// Every test reads the memory from g_reportedKB, so none depends on the machine it runs on.
struct MemoryBudgetTest : ::testing::Test {
    MemoryBudgetTest() { MemoryBudget::SetPhysicalMemorySource(ReportedMemory); }
    ~MemoryBudgetTest() override { MemoryBudget::SetPhysicalMemorySource(nullptr); }
};

std::vector<int32_t> Budgets(MemoryBudget& budget) {
    std::vector<int32_t> kb;
    for (int c = 0; c < MemoryBudget::kCacheCount; ++c)
        kb.push_back(budget.CacheBudgetKB(MemoryBudget::Cache(c)));
    return kb;
}

} // namespace

TEST_F(MemoryBudgetTest, TiersFollowTheThresholdColumnOfTheMode) {
    struct Case {
        bool firstColumn;
        double memoryKB;
        int32_t tier;
    };
    const Case cases[] = {
        {true, 22.9 * kKBPerMB, 0},   {true, 23 * kKBPerMB, 1},   {true, 35 * kKBPerMB, 2},
        {true, 99.9 * kKBPerMB, 2},   {true, 100 * kKBPerMB, 3},  {true, 300 * kKBPerMB, 4},
        {true, 4096.0 * kKBPerMB, 4}, {false, 12 * kKBPerMB, 0},  {false, 13 * kKBPerMB, 1},
        {false, 64 * kKBPerMB, 3},    {false, 200 * kKBPerMB, 4}, {true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memoryKB << " KB, first column " << c.firstColumn);
        g_reportedKB = c.memoryKB;
        MemoryBudget budget(c.firstColumn);
        int32_t kb = -1;
        EXPECT_EQ(budget.GetMemoryTier(&kb), c.tier);
        EXPECT_EQ(kb, int32_t(c.memoryKB));
    }
}

TEST_F(MemoryBudgetTest, ConfiguredSizeReplacesThePlatformFigure) {
    g_reportedKB = 1024.0 * kKBPerMB;
    MemoryBudget first(true);
    first.SetConfiguredSizes(23 * kKBPerMB, 300 * kKBPerMB);
    int32_t kb = 0;
    EXPECT_EQ(first.GetMemoryTier(&kb), 1);
    EXPECT_EQ(kb, 23 * kKBPerMB);

    MemoryBudget second(false);
    second.SetConfiguredSizes(1, 25 * kKBPerMB); // size 1 only switches the forcing on
    EXPECT_EQ(second.GetMemoryTier(&kb), 2);
    EXPECT_EQ(kb, 25 * kKBPerMB);

    second.SetConfiguredSizes(0, 25 * kKBPerMB);
    EXPECT_EQ(second.GetMemoryTier(&kb), 4) << "size 1 of 0 asks the platform";
}

TEST_F(MemoryBudgetTest, FirstLookupKeepsTheMemorySize) {
    g_reportedKB = 50000;
    MemoryBudget budget;
    EXPECT_EQ(budget.MemorySizeKB(), 0);
    budget.GetMemoryTier(nullptr);
    g_reportedKB = 70000;
    budget.GetMemoryTier(nullptr);
    EXPECT_EQ(budget.MemorySizeKB(), 50000);
}

TEST_F(MemoryBudgetTest, BudgetsOfTheWorkedExamples) {
    struct Case {
        const char* what;
        double memoryKB;
        int32_t width, height;
        std::vector<int32_t> budgets;
    };
    const Case cases[] = {
        // 64 MB, 480 x 272 at 2 bytes: tier 2, 39321 KB for caches, 26782 KB after the reserves.
        {"64 MB", 64.0 * kKBPerMB, 480, 272, {17408, 4017, 1339, 1339, 2678}},
        // 1 GB, tier 4: every share above its cap is cut to the cap.
        {"1 GB",
         1024.0 * kKBPerMB,
         480,
         272,
         {70 * kKBPerMB, 10 * kKBPerMB, 3943, 5 * kKBPerMB, 20 * kKBPerMB}},
        // The reserves eat all of the cache memory.
        {"huge screen", 64.0 * kKBPerMB, 8000, 8000, {0, 0, 0, 0, 0}},
        {"no memory figure", 0, 480, 272, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_reportedKB = c.memoryKB;
        MemoryBudget budget;
        budget.SetScreen(c.width, c.height, MemoryBudget::kDefaultBytesPerPixel);
        EXPECT_FALSE(budget.Computed());
        EXPECT_EQ(Budgets(budget), c.budgets);
        EXPECT_TRUE(budget.Computed());
    }
}

TEST_F(MemoryBudgetTest, FirstColumnComputesOnceAndSecondAtEveryRead) {
    g_reportedKB = 64.0 * kKBPerMB;
    MemoryBudget once(true), always(false);
    once.SetScreen(480, 272, 2);
    always.SetScreen(480, 272, 2);
    // 64 MB is tier 2 in the first column, tier 3 in the second.
    EXPECT_EQ(once.CacheBudgetKB(MemoryBudget::EGridCache), 17408);
    EXPECT_EQ(always.CacheBudgetKB(MemoryBudget::EGridCache), 4984);
    g_reportedKB = 48.0 * kKBPerMB; // tier 2 in the second column
    EXPECT_EQ(once.CacheBudgetKB(MemoryBudget::EGridCache), 17408);
    EXPECT_EQ(always.CacheBudgetKB(MemoryBudget::EGridCache), 11018);
}

TEST_F(MemoryBudgetTest, ANewScreenSizeIsTakenIntoTheNextRead) {
    g_reportedKB = 64.0 * kKBPerMB;
    MemoryBudget budget;
    const int32_t noScreen = budget.CacheBudgetKB(MemoryBudget::EGridCache);
    budget.SetScreen(480, 272, 2);
    EXPECT_EQ(budget.CacheBudgetKB(MemoryBudget::EGridCache), 17408);
    EXPECT_GT(noScreen, 17408);
}

TEST_F(MemoryBudgetTest, ConcurrentReadersSeeOneBudget) {
    g_reportedKB = 64.0 * kKBPerMB;
    MemoryBudget budget(false); // recomputes at every read
    budget.SetScreen(480, 272, 2);
    std::vector<int32_t> seen(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&budget, &seen, t] {
            for (int i = 0; i < 200; ++i)
                seen[t] = budget.CacheBudgetKB(MemoryBudget::EGridCache);
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int32_t kb : seen)
        EXPECT_EQ(kb, 4984);
}

TEST(MemoryBudget, DefaultSourceReportsTheMachinesMemory) {
    MemoryBudget budget;
    int32_t kb = 0;
    budget.GetMemoryTier(&kb);
    EXPECT_GT(kb, 0);
}
