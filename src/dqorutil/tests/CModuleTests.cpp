#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/CModule.h"
#include "dqorutil/DQorUtil.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

// A module with two members, A and B, created in that order by Init; it notes its Uninit in a shared
// journal so that tests can see the order of shut-downs.
class TestModule final : public CModule {
public:
    TestModule(std::string name, std::vector<std::string>* journal, std::initializer_list<CModule*> deps = {})
        : m_name(std::move(name)), m_journal(journal), m_deps(deps) {}
    ~TestModule() override { ShutDownAtExit(); }

    const char* GetName() const override { return m_name.c_str(); }

    int* GetA() {
        EnsureInit();
        return m_a;
    }
    int* GetB() {
        EnsureInit();
        return m_b;
    }

    std::atomic<int> inits{0};
    std::atomic<int> uninits{0};
    // Run by Init between creating A and B.
    std::function<void(TestModule&)> betweenMembers;

protected:
    void AddDependencies() override {
        for (CModule* dep : m_deps)
            AddDependency(*dep);
    }

    int Init() override {
        ++inits;
        m_a = &m_valueA;
        if (betweenMembers) betweenMembers(*this);
        m_b = &m_valueB;
        return 1;
    }

    int Uninit(int reason, int flags) override {
        EXPECT_EQ(reason, 1);
        EXPECT_EQ(flags, 0);
        ++uninits;
        m_a = m_b = nullptr;
        if (m_journal) m_journal->push_back(m_name);
        return 1;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_journal;
    std::vector<CModule*> m_deps;
    int m_valueA = 1;
    int m_valueB = 2;
    int* m_a = nullptr;
    int* m_b = nullptr;
};

} // namespace

TEST(CModule, FirstReferenceDeclaresDependenciesAndLastReleasesThemInListOrder) {
    std::vector<std::string> journal;
    TestModule a("a", &journal), b("b", &journal), c("c", &journal);
    TestModule top("top", &journal, {&b, &a, &c});

    top.AddRef();
    top.AddRef();
    EXPECT_EQ(top.RefCount(), 2);
    EXPECT_EQ(top.DependencyCount(), 3u);
    for (TestModule* dep : {&a, &b, &c}) {
        EXPECT_EQ(dep->RefCount(), 1) << dep->GetName() << ": only the first reference declares";
        EXPECT_FALSE(dep->IsInitialised()) << "referencing is not using";
    }
    ASSERT_NE(GetLogMgr(), nullptr);
    EXPECT_STREQ(GetLogMgr()->GetCategoryName(top.LogCategory()), "top") << "registered under its name";

    for (TestModule* m : {&top, &a, &b, &c})
        ASSERT_NE(m->GetA(), nullptr);
    top.Release();
    EXPECT_TRUE(journal.empty());
    top.Release();

    EXPECT_EQ(journal, (std::vector<std::string>{"top", "b", "a", "c"}));
    EXPECT_EQ(top.DependencyCount(), 0u);
    for (TestModule* m : {&top, &a, &b, &c}) {
        EXPECT_EQ(m->RefCount(), 0);
        EXPECT_TRUE(m->IsShutDown()) << m->GetName();
    }
}

TEST(CModule, NeverUsedModuleRunsNoUninitButStillReleasesItsDependencies) {
    std::vector<std::string> journal;
    TestModule dep("dep", &journal);
    TestModule top("top", &journal, {&dep});
    top.AddRef();
    ASSERT_NE(dep.GetA(), nullptr);

    top.Release();
    EXPECT_EQ(top.uninits, 0);
    EXPECT_FALSE(top.IsShutDown());
    EXPECT_EQ(journal, std::vector<std::string>{"dep"});
}

TEST(CModule, UnmatchedReleaseIsIgnored) {
    TestModule m("m", nullptr);
    m.AddRef();
    ASSERT_NE(m.GetA(), nullptr);
    m.Release();
    m.Release();
    EXPECT_EQ(m.RefCount(), 0);
    m.AddRef();
    EXPECT_EQ(m.RefCount(), 1);
    m.Release();
}

TEST(CModule, AccessorInsideInitAnswersTheMemberAsItStandsWithoutRecursing) {
    TestModule m("m", nullptr);
    int* seenA = nullptr;
    int* seenB = reinterpret_cast<int*>(&m);
    m.betweenMembers = [&](TestModule& self) {
        seenA = self.GetA();
        seenB = self.GetB();
    };
    ASSERT_NE(m.GetB(), nullptr);
    EXPECT_EQ(m.inits, 1);
    EXPECT_NE(seenA, nullptr) << "created before the nested call";
    EXPECT_EQ(seenB, nullptr) << "not created yet";
}

TEST(CModule, AfterShutDownAccessorsAnswerNullUntilReferencedAgain) {
    TestModule m("m", nullptr);
    m.AddRef();
    ASSERT_NE(m.GetA(), nullptr);
    m.Release();

    EXPECT_EQ(m.GetA(), nullptr);
    EXPECT_EQ(m.inits, 1) << "a shut-down module is not initialised by its accessors";

    m.AddRef();
    EXPECT_FALSE(m.IsShutDown());
    EXPECT_NE(m.GetA(), nullptr);
    EXPECT_EQ(m.inits, 2);
    m.Release();
    EXPECT_EQ(m.uninits, 2);
}

TEST(CModule, ExitShutsDownAnInitialisedModuleWithoutReleasingItsDependencies) {
    std::vector<std::string> journal;
    TestModule dep("dep", &journal);
    {
        TestModule top("top", &journal, {&dep});
        top.AddRef();
        ASSERT_NE(top.GetA(), nullptr);
    }
    EXPECT_EQ(journal, std::vector<std::string>{"top"});
    EXPECT_EQ(dep.RefCount(), 1);
}

// The exit observer hears each module whose Uninit really ran, once: on its last release or from its
// destructor, never a module that was not initialised; numbers follow the order of making.
std::vector<std::string>* g_exits = nullptr;

TEST(CModule, ExitObserverHearsEachModuleShutDownOnceAndNumbersFollowTheOrderOfMaking) {
    std::vector<std::string> exits;
    g_exits = &exits;
    CModule::SetExitObserver([](const char* name) { g_exits->push_back(name); });
    const uint32_t next = CModule::NextConstructionNumber();
    {
        TestModule used("used", nullptr), unused("unused", nullptr), released("released", nullptr);
        EXPECT_EQ(used.ConstructionNumber(), next);
        EXPECT_EQ(unused.ConstructionNumber(), next + 1);
        EXPECT_EQ(released.ConstructionNumber(), next + 2);
        EXPECT_EQ(CModule::NextConstructionNumber(), next + 3);
        ASSERT_NE(used.GetA(), nullptr);
        released.AddRef();
        ASSERT_NE(released.GetA(), nullptr);
        released.Release();
        EXPECT_EQ(released.uninits, 1);
    }
    CModule::SetExitObserver(nullptr);
    g_exits = nullptr;
    EXPECT_EQ(exits, (std::vector<std::string>{"released", "used"}));
}

TEST(CModule, UtilityModuleIsInitialisedByItsOwnFirstReference) {
    testsupport::SoleUtilityModuleUser sole;
    DQorUtil& util = DQorUtil::Instance();
    util.AddRef(); // brings it back should an earlier test have shut it down
    util.Release();
    ASSERT_TRUE(util.IsShutDown());

    util.AddRef();
    EXPECT_TRUE(util.IsInitialised()) << "before any accessor was called";
    EXPECT_NE(util.GetTcpPortList(), nullptr);
    util.Release();
    EXPECT_EQ(util.GetTcpPortList(), nullptr);
}

TEST(DepHolder, ReleasesExactlyTheHeldModulesOnceEachInAppendOrder) {
    std::vector<std::string> journal;
    TestModule a("a", &journal), b("b", &journal), spare("spare", &journal);
    for (TestModule* m : {&a, &b, &spare}) {
        m->AddRef();
        ASSERT_NE(m->GetA(), nullptr);
    }
    {
        DepHolder holder;
        EXPECT_TRUE(holder.IsInitialised());
        EXPECT_EQ(holder.RefCount(), 1);
        holder.Hold(b);
        holder.Hold(a);
        EXPECT_EQ(a.RefCount(), 2);
        a.Release();
        b.Release();
        EXPECT_TRUE(journal.empty()) << "the holder keeps them alive";
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(spare.RefCount(), 1);
    spare.Release();
}

TEST(CModuleConcurrent, ThreadsRacingToFirstUseRunInitOnce) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    constexpr auto kGenerousWait = std::chrono::seconds(10);

    for (int round = 0; round < kRounds; ++round) {
        TestModule m("m", nullptr);
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        // Init holds on until every thread is on its way into the accessor, so they overlap with it.
        m.betweenMembers = [&](TestModule&) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait_for(hold, kGenerousWait, [&] { return arrived == kThreads; });
        };

        std::latch start(kThreads);
        std::atomic<int> answeredNull{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                {
                    std::lock_guard<std::mutex> hold(lock);
                    ++arrived;
                }
                changed.notify_all();
                if (m.GetB() == nullptr) ++answeredNull;
            });
        for (auto& th : threads)
            th.join();

        ASSERT_EQ(m.inits, 1) << "round " << round;
        ASSERT_EQ(answeredNull, 0) << "a waiting thread gets the initialised member";
    }
}
