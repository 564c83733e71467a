// The connection module over a scripted connection manager: the states a watched connection goes
// through, the synchronous connect with its time-out, the mapping, the release and its keep-cached
// flag, and the module's end while the watcher works.
#include "app/CHC/CHC.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ScriptedConnections.h"
#include "app/CHC/ConnMgrConnection.h"
#include "testsupport/FakeClock.h"
#include "testsupport/PassCount.h"

using namespace chctest;

namespace {

using Change = std::pair<int32_t, int32_t>; // state, code
constexpr auto kPatience = std::chrono::seconds(20);
constexpr int32_t kNone = CHC::kNoCode;

std::mutex g_changesLock;
std::vector<Change> g_changes;

void Record(int32_t state, int32_t code) {
    std::lock_guard<std::mutex> guard(g_changesLock);
    g_changes.emplace_back(state, code);
}

std::vector<Change> Changes() {
    std::lock_guard<std::mutex> guard(g_changesLock);
    return g_changes;
}

template <class Condition> bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class CHCTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_changesLock);
            g_changes.clear();
        }
        CHC::Instance().AddRef();
        CHC_GetModule()->SetStateListener(Record);
    }
    void TearDown() override {
        CHC_Reset();
        CHC::Instance().SetStateListener(nullptr);
        CHC::Instance().Release();
    }
    // Pushes the status once the watcher has its connection, and waits until the watcher has reported
    // it (the state changes counted so far reach changesAfter).
    bool PushAndWait(uint32_t status, size_t changesAfter) {
        return Eventually([&] { return service.Push(status); }) &&
               Eventually([&] { return Changes().size() >= changesAfter; });
    }

    ScriptedService service;
};

} // namespace

// Each status a watched connection reports, and what the module keeps: the states as they changed
// (OnBegin's state 1 first), whether the watcher ended by itself and the keep-cached flag of that end.
TEST_F(CHCTest, AWatchedConnectionFollowsItsStatuses) {
    struct Case {
        std::vector<uint32_t> statuses;
        std::vector<Change> changes;
        bool ends;
        int32_t keepCached;
    } cases[] = {
        {{0x40, 0x10}, {{1, 0}, {1, 0x40}, {2, kNone}}, false, 0},
        {{0x20}, {{1, 0}, {3, 0x20}, {3, 0x20}}, true, 1},
        {{0x21}, {{1, 0}, {-1, 0x21}, {3, 0x21}}, true, 0},
        {{36}, {{1, 0}, {-1, 36}, {0, kNone}}, true, 0},
        {{0x40}, {{1, 0}, {1, 0x40}}, false, 0},
        // No bit the handlers know (none at all, or only unknown ones, the sign bit among them).
        {{0, 0x80, 0x80000000}, {{1, 0}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes.size());
        CHC_Reset();
        {
            std::lock_guard<std::mutex> guard(g_changesLock);
            g_changes.clear();
        }
        const size_t releasedBefore = service.Releases().size();
        ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
        ASSERT_TRUE(Eventually([] { return Changes().size() >= 1; })) << "OnBegin";
        size_t expected = 1;
        for (uint32_t status : c.statuses) {
            const bool changesState = (status & 0x70) != 0 || status == CHC::kStatusEnded;
            if (changesState) {
                ASSERT_TRUE(PushAndWait(status, ++expected)) << status;
            } else {
                // Nothing to wait for: the next status, or the end of the case, shows it changed nothing.
                const int queriesBefore = service.queries.load();
                ASSERT_TRUE(Eventually([&] { return service.Push(status); }));
                ASSERT_TRUE(Eventually([&] { return service.queries.load() > queriesBefore; })) << status;
            }
        }
        if (c.ends) {
            ASSERT_TRUE(Eventually([&] { return service.Releases().size() > releasedBefore; }));
            EXPECT_EQ(service.Releases().back().keepCached, c.keepCached);
        } else {
            EXPECT_EQ(service.Releases().size(), releasedBefore) << "the watcher goes on";
        }
        EXPECT_TRUE(Eventually([&] { return Changes().size() >= c.changes.size(); }));
        EXPECT_EQ(Changes(), c.changes);
        EXPECT_EQ(CHC::Instance().State(), c.changes.back().first);
        EXPECT_EQ(CHC::Instance().Mode(), CHC::kModeConnectionManager);
    }
    std::lock_guard<std::mutex> guard(service.lock);
    EXPECT_EQ(service.lastInfo.params, ConnectionInfo::kDestinationGiven);
    EXPECT_EQ(service.lastInfo.priority, ConnectionInfo::kPriorityUserInteractive);
    EXPECT_TRUE(service.lastInfo.destination == kInternetDestination);
}

TEST_F(CHCTest, SynchronousConnectsReuseTheRequestAndMapEveryTime) {
    EXPECT_EQ(CHC_EstablishConnection(CHC::kName, 1), 0);
    EXPECT_EQ(CHC::Instance().State(), CHC::kStateDisconnected) << "a synchronous success leaves the state";
    EXPECT_EQ(CHC::Instance().Code(), kNone);
    ConnMgrConnection* first = CHC::Instance().Request();
    EXPECT_EQ(CHC_EstablishConnection(CHC::kName, 1), 0);
    EXPECT_EQ(CHC::Instance().Request(), first);
    EXPECT_EQ(service.maps.load(), 2);
    EXPECT_EQ(service.mappedUrl, CHC::kDestinationAddress);
    EXPECT_EQ(service.syncTimeout, ConnMgrConnection::kSyncTimeoutMs);
    ASSERT_EQ(service.Releases().size(), 1u) << "the first handle went before the second was asked for";
    EXPECT_EQ(service.Releases()[0].keepCached, 0);
    EXPECT_TRUE(Changes().empty());
}

// The statuses of synchronous connects that do not connect, and what the module answers and keeps.
TEST_F(CHCTest, SynchronousConnectsThatDoNotConnect) {
    struct Case {
        uint32_t status;
        int32_t answer;
        int32_t state;
    } cases[] = {
        {0x20, 0x20, CHC::kStateDisconnected},
        {36, 36, CHC::kStateEnded},
        {0, kFail, CHC::kStateDisconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CHC_Reset();
        service.syncStatus = c.status;
        EXPECT_EQ(CHC_EstablishConnection(CHC::kName, 1), c.answer);
        EXPECT_EQ(CHC::Instance().State(), c.state);
        EXPECT_EQ(CHC::Instance().Code(), kNone);
    }
    // Through CHC_Connect the failure is recorded with its answer as code.
    CHC_Reset();
    service.syncStatus = 0x20;
    EXPECT_EQ(CHC_Connect(CHC::kName, 1), 0);
    EXPECT_EQ(CHC::Instance().State(), CHC::kStateFailed);
    EXPECT_EQ(CHC::Instance().Code(), 0x20);
}

// The wait runs on the program clock: a connect still waiting when 60 s have passed answers the status
// reported then, or E_FAIL when there was none.
TEST_F(CHCTest, ASynchronousConnectWaitsSixtySeconds) {
    testsupport::FakeClock clock;
    service.syncWaits = true;
    for (uint32_t status : {0x40u, 0u}) {
        SCOPED_TRACE(status);
        service.syncStatus = status;
        int32_t answer = 1;
        const uint64_t deadline = uint64_t(clock.NowMs()) + ConnMgrConnection::kSyncTimeoutMs;
        std::thread connect([&] { answer = CHC_EstablishConnection(CHC::kName, 1); });
        EXPECT_TRUE(clock.WaitForSleeperUntil(deadline));
        clock.Advance(ConnMgrConnection::kSyncTimeoutMs);
        connect.join();
        EXPECT_EQ(answer, status ? int32_t(status) : kFail);
    }
}

TEST_F(CHCTest, AMappingThatFailsAnswersItsErrorAndConnectsNothing) {
    service.mapResult = kInvalidArgument;
    for (int sync : {1, 0}) {
        EXPECT_EQ(CHC_EstablishConnection(CHC::kName, sync), kInvalidArgument) << sync;
        EXPECT_EQ(CHC::Instance().State(), CHC::kStateDisconnected);
        EXPECT_EQ(CHC::Instance().Code(), kNone);
    }
    EXPECT_EQ(service.syncs.load() + service.establishes.load(), 0);
    EXPECT_TRUE(Changes().empty());
}

// A status query that fails ends the watcher with the error as its last status.
TEST_F(CHCTest, AFailedStatusQueryEndsTheWatcher) {
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    ASSERT_TRUE(Eventually([] { return Changes().size() >= 1; }));
    service.queryResult = kInvalidArgument;
    ASSERT_TRUE(service.Push(0x10));
    ASSERT_TRUE(Eventually([&] { return !service.Releases().empty(); }));
    EXPECT_EQ(service.Releases().back().keepCached, 0);
    EXPECT_TRUE(Eventually([] { return Changes().size() >= 2; }));
    EXPECT_EQ(Changes(), (std::vector<Change>{{1, 0}, {3, kInvalidArgument}}));
}

TEST_F(CHCTest, AWatcherThatCannotConnectFailsAndEnds) {
    service.establishResult = kFail;
    EXPECT_EQ(CHC_Connect(CHC::kName, 0), 1) << "the watcher started";
    EXPECT_TRUE(Eventually([] { return Changes().size() >= 2; }));
    EXPECT_EQ(Changes(), (std::vector<Change>{{-1, 0}, {3, 0}}));
    EXPECT_TRUE(service.Releases().empty()) << "no handle to release";
}

// The release's keep-cached flag is the opposite of dropCache; a release without a request answers 0.
TEST_F(CHCTest, ReleaseKeepsTheConnectionCachedUnlessAskedToDropIt) {
    EXPECT_EQ(CHC_ReleaseConnection(1), 0);
    for (int dropCache : {1, 0}) {
        ASSERT_EQ(CHC_Connect(CHC::kName, 1), 1);
        EXPECT_EQ(CHC_ReleaseConnection(dropCache), 1);
        ASSERT_FALSE(service.Releases().empty());
        EXPECT_EQ(service.Releases().back().keepCached, dropCache ? 0 : 1) << dropCache;
        EXPECT_EQ(CHC::Instance().Mode(), CHC::kModeNone);
        EXPECT_EQ(CHC::Instance().Request(), nullptr);
    }
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    ASSERT_TRUE(PushAndWait(0x10, 2));
    EXPECT_EQ(CHC_ReleaseConnection(1), 1);
    EXPECT_EQ(service.Releases().back().keepCached, 0) << "the watcher's connection too";
    EXPECT_EQ(CHC::Instance().State(), CHC::kStateConnected) << "the request's own handlers are gone";
}

// A second connect stops the watcher of the first, which lets its connection go, and starts anew.
TEST_F(CHCTest, AConnectWhileAWatcherRunsStopsItFirst) {
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    ASSERT_TRUE(PushAndWait(0x10, 2));
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    EXPECT_EQ(service.Releases().size(), 1u);
    EXPECT_TRUE(Eventually([&] { return service.establishes.load() == 2; }));
    EXPECT_TRUE(Eventually([] { return Changes().size() >= 4; }));
    EXPECT_EQ(Changes()[3], Change(1, 0x10)) << "the new watcher's OnBegin";
}

// Statuses keep arriving while one thread releases the connection and another reads the state; the
// release always ends, after the watcher, which releases its own connection.
TEST_F(CHCTest, ConcurrentStatusesReleaseAndStateReads) {
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
        std::atomic<bool> stop{false};
        testsupport::PassCount pushed, read;
        std::thread statuses([&] {
            for (uint32_t i = 0; !stop.load(); ++i) {
                service.Push(i % 2 ? 0x10 : 0x40);
                pushed.Add();
            }
        });
        std::thread reader([&] {
            int32_t seen = 0;
            while (!stop.load()) {
                seen += CHC::Instance().State() + CHC::Instance().Code();
                read.Add();
            }
            (void)seen;
        });
        // The release only once both are under way, so that it meets them.
        EXPECT_TRUE(pushed.WaitFor(1) && read.WaitFor(1));
        EXPECT_EQ(CHC_ReleaseConnection(round % 2), 1);
        stop = true;
        statuses.join();
        reader.join();
    }
    const std::vector<Released> releases = service.Releases();
    EXPECT_EQ(releases.size(), 20u);
    for (const Released& r : releases)
        EXPECT_NE(r.thread, std::this_thread::get_id()) << "released by the watcher as it ended";
}

// The module goes while the watcher is about to report a status: the report reaches only the base
// handlers (the platform's provider message, no state of the module), and the connection is released by
// the watcher as it ends, before the request's memory goes.
TEST_F(CHCTest, ConcurrentEndOfTheModuleDuringAStatusReachesOnlyTheBaseHandlers) {
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    ASSERT_TRUE(Eventually([] { return Changes().size() >= 1; }));
    ConnMgrConnection* request = CHC::Instance().Request();
    ASSERT_NE(request, nullptr);
    service.holdQueries = true;
    ASSERT_TRUE(service.Push(0x10));
    ASSERT_TRUE(Eventually([&] { return service.inQuery.load(); }));
    std::thread end([] { CHC_ReleaseConnection(0); });
    EXPECT_TRUE(Eventually([&] { return request->IsShuttingDown(); }));
    service.holdQueries = false;
    end.join();
    EXPECT_EQ(service.providerMessages.load(), 1) << "the base OnConnected";
    EXPECT_EQ(Changes(), (std::vector<Change>{{1, 0}})) << "only OnBegin reached the module";
    ASSERT_EQ(service.Releases().size(), 1u);
    EXPECT_EQ(service.Releases()[0].keepCached, 1);
}

namespace {

std::atomic<bool> g_holdInHandler{false};
std::atomic<bool> g_inHandler{false};

// Records the change, and holds the watcher inside the handler that reports waiting.
void RecordAndHoldWaiting(int32_t state, int32_t code) {
    Record(state, code);
    if (code != 0x40) return;
    g_inHandler = true;
    while (g_holdInHandler.load())
        std::this_thread::yield();
}

} // namespace

// The module goes while the watcher is inside one of the request's own handlers: the release waits for
// it to return, and the status that arrived meanwhile reaches only the base handlers.
TEST_F(CHCTest, ConcurrentEndOfTheModuleDuringAHandlerWaitsForIt) {
    ASSERT_EQ(CHC_Connect(CHC::kName, 0), 1);
    ASSERT_TRUE(Eventually([] { return Changes().size() >= 1; }));
    ConnMgrConnection* request = CHC::Instance().Request();
    ASSERT_NE(request, nullptr);
    g_inHandler = false;
    g_holdInHandler = true;
    CHC::Instance().SetStateListener(RecordAndHoldWaiting);
    ASSERT_TRUE(service.Push(0x40));
    ASSERT_TRUE(Eventually([] { return g_inHandler.load(); }));
    // Both the next status and the stop are pending when the handler returns: the status is seen first.
    ASSERT_TRUE(service.Push(0x10));
    std::atomic<bool> released{false};
    std::thread end([&] {
        CHC_ReleaseConnection(0);
        released = true;
    });
    EXPECT_TRUE(Eventually([&] { return request->IsShuttingDown(); }));
    EXPECT_FALSE(released.load()) << "the handler still runs";
    EXPECT_TRUE(service.Releases().empty());
    g_holdInHandler = false;
    end.join();
    EXPECT_EQ(service.providerMessages.load(), 1) << "the base OnConnected";
    EXPECT_EQ(Changes(), (std::vector<Change>{{1, 0}, {1, 0x40}}));
    ASSERT_EQ(service.Releases().size(), 1u);
    EXPECT_EQ(service.Releases()[0].keepCached, 1);
}
