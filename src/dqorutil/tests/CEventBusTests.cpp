#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "platform/kernel/WaitObjects.h"

namespace {

constexpr uint32_t kId = 40;
constexpr uint32_t kGenerousMs = 10000;
constexpr uint32_t kSameIdTwice[2] = {kId, kId};

// Listeners subscribe to the utility module's bus, which every test here uses.
class EventBusTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(GetEventBus(), nullptr); }
    CEventBus& Bus() { return *GetEventBus(); }
};

// Records its tag into a shared log on every call; optional action runs inside OnEvent.
class Recorder : public CEventListener {
public:
    Recorder(std::vector<int>* log, int tag, int32_t priority = 0, uint32_t id = kId)
        : CEventListener(id, priority), m_log(log), m_tag(tag) {
        Subscribe();
    }
    ~Recorder() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        m_log->push_back(m_tag);
        if (action) action(this);
        return 0;
    }
    void (*action)(Recorder*) = nullptr;
    std::vector<int>* m_log;
    int m_tag;
    Recorder* spawned = nullptr;
};

} // namespace

TEST_F(EventBusTest, ListenersAreCalledInPriorityOrder) {
    std::vector<int> log;
    Recorder five(&log, 5, 5), minusOne(&log, -1, -1), zero(&log, 0, 0);
    Bus().Send(kId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{-1, 0, 5}));
}

TEST_F(EventBusTest, QuietSendsAndIdsOutOfRange) {
    std::vector<int> log;
    EXPECT_EQ(Bus().Send(kId, nullptr), 0) << "no subscribers";
    Recorder outOfRange(&log, 1, 0, 500);
    EXPECT_EQ(Bus().SlotCount(500), 0u);
    EXPECT_EQ(Bus().Send(500, nullptr), 0);
    EXPECT_TRUE(log.empty());
}

namespace {

int32_t g_hookCalls = 0;
int32_t Hook(uint32_t id, CEventPayload* payload) {
    ++g_hookCalls;
    auto* app = static_cast<AppEventPayload*>(payload);
    return int32_t(id * 1000 + app->code);
}

} // namespace

TEST_F(EventBusTest, EventOneGoesOnlyToTheApplicationHook) {
    std::vector<int> log;
    Recorder onOne(&log, 1, 0, kEventToApplication);
    AppEventPayload payload(60, 0, 0, 0);
    g_hookCalls = 0;
    EXPECT_EQ(Bus().Send(kEventToApplication, &payload), 0) << "no hook: nothing happens";
    Bus().SetAppHook(&Hook);
    EXPECT_EQ(Bus().Send(kEventToApplication, &payload), 1060);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_TRUE(log.empty()) << "slot 1 is never consulted";
    Bus().SetAppHook(nullptr);
}

TEST_F(EventBusTest, ListenerDeletingItselfDuringItsCallIsNotCalledAgainAndOthersStillAre) {
    std::vector<int> log;
    Recorder* selfDeleting = new Recorder(&log, 1, 0);
    selfDeleting->action = [](Recorder* r) { delete r; };
    Recorder after(&log, 2, 1);
    Bus().Send(kId, nullptr);
    Bus().Send(kId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(Bus().SlotCount(kId), 1u);
}

TEST_F(EventBusTest, ListenerAddedDuringASendIsFirstCalledByTheNextSend) {
    std::vector<int> log;
    Recorder spawner(&log, 1, 0);
    spawner.action = [](Recorder* r) {
        if (r->spawned == nullptr) r->spawned = new Recorder(r->m_log, 2, -5);
    };
    Bus().Send(kId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{1}));
    Bus().Send(kId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
    delete spawner.spawned;
}

TEST_F(EventBusTest, ListenerListingAnIdTwiceHearsItTwiceUntilRemoved) {
    int calls = 0;
    struct Twice : CEventListener {
        explicit Twice(int* calls) : CEventListener(kSameIdTwice, 2), calls(calls) { Subscribe(); }
        int32_t OnEvent(uint32_t, CEventPayload*) override { return ++*calls; }
        int* calls;
    } twice(&calls);
    Bus().Send(kId, nullptr);
    EXPECT_EQ(calls, 2);
    Bus().RemoveListener(&twice);
    EXPECT_EQ(Bus().SlotCount(kId), 0u);
    Bus().Send(kId, nullptr);
    EXPECT_EQ(calls, 2);
}

namespace {

int g_callbackCalls = 0;
uint32_t g_lastValue = 0;
int32_t Callback(uint32_t, CEventPayload* payload) {
    ++g_callbackCalls;
    if (payload && payload->kind == kPayloadValue)
        g_lastValue = static_cast<ValueEventPayload*>(payload)->value;
    return 0;
}

} // namespace

TEST_F(EventBusTest, RemoveCallbackRemovesOneRegistrationOfAFunctionRegisteredTwice) {
    g_callbackCalls = 0;
    const uint32_t ids[] = {kId, kEventMemoryPressure};
    Bus().AddCallback(&Callback, ids, 2);
    SubscribeEventCallback(&Callback, kId);
    ValueEventPayload payload(17);
    Bus().Send(kId, &payload);
    EXPECT_EQ(g_callbackCalls, 2);
    EXPECT_EQ(g_lastValue, 17u);
    Bus().RemoveCallback(&Callback);
    Bus().Send(kId, &payload);
    EXPECT_EQ(g_callbackCalls, 3);
    Bus().RemoveCallback(&Callback);
    Bus().RemoveCallback(&Callback); // no match: nothing
    Bus().Send(kId, &payload);
    Bus().Send(kEventMemoryPressure, nullptr);
    EXPECT_EQ(g_callbackCalls, 3);
}

TEST_F(EventBusTest, SlotsLargerThanTheStackCopyAreDeliveredWhole) {
    std::vector<int> log;
    std::vector<Recorder*> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(new Recorder(&log, i, i));
    Bus().Send(kId, nullptr);
    ASSERT_EQ(log.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(log[i], i);
    for (Recorder* r : many)
        delete r;
}

namespace {

// A listener that counts its calls and checks that none arrives once it has been removed.
class Counted : public CEventListener {
public:
    Counted() : CEventListener(kId, 0) { Subscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        if (removed.load()) g_lateCalls.fetch_add(1);
        calls.fetch_add(1);
        firstCall.Set();
        return 0;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};
    platform::KernelEvent firstCall{true, false};
    static std::atomic<int> g_lateCalls;
};
std::atomic<int> Counted::g_lateCalls{0};

} // namespace

TEST_F(EventBusTest, ConcurrentSendRacingRemoveListenerNeverCallsARemovedListener) {
    constexpr int kRounds = 200;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load())
            Bus().Send(kId, nullptr);
    });
    for (int i = 0; i < kRounds; ++i) {
        Counted* c = new Counted;
        ASSERT_EQ(platform::WaitForSingleObject(&c->firstCall, kGenerousMs), platform::kWaitObject0);
        Bus().RemoveListener(c);
        c->removed = true;
        delete c; // safe at once: no call into it is still running
    }
    stop = true;
    sender.join();
    EXPECT_EQ(Counted::g_lateCalls.load(), 0);
}

TEST_F(EventBusTest, ConcurrentRemoveListenerWaitsForACallRunningOnAnotherThread) {
    struct Blocking : CEventListener {
        Blocking() : CEventListener(kId, 0) { Subscribe(); }
        ~Blocking() override { Unsubscribe(); }
        int32_t OnEvent(uint32_t, CEventPayload*) override {
            entered.Set();
            platform::WaitForSingleObject(&removerStarted, kGenerousMs);
            // Had RemoveListener not waited for this call, it would return meanwhile.
            removeReturnedEarly =
                platform::WaitForSingleObject(&removeReturned, 50) == platform::kWaitObject0;
            return 0;
        }
        platform::KernelEvent entered{true, false}, removerStarted{true, false}, removeReturned{true, false};
        std::atomic<bool> removeReturnedEarly{false};
    } listener;
    std::thread sender([&] { Bus().Send(kId, nullptr); });
    ASSERT_EQ(platform::WaitForSingleObject(&listener.entered, kGenerousMs), platform::kWaitObject0);
    std::thread remover([&] {
        listener.removerStarted.Set();
        Bus().RemoveListener(&listener);
        listener.removeReturned.Set();
    });
    remover.join();
    sender.join();
    EXPECT_FALSE(listener.removeReturnedEarly.load());
}

TEST_F(EventBusTest, ListenerWritesItsAnswerIntoThePayloadForTheSender) {
    constexpr uint32_t kTextRequest = 11;
    struct Translator : CEventListener {
        Translator() : CEventListener(kTextRequest, 0) { Subscribe(); }
        ~Translator() override { Unsubscribe(); }
        int32_t OnEvent(uint32_t, CEventPayload* payload) override {
            if (payload == nullptr || payload->kind != kPayloadTextKey) return 0;
            auto* p = static_cast<TextKeyPayload*>(payload);
            p->output.AssignNarrow("Route calculated");
            return 1;
        }
    } translator;
    CWideString input;
    input.AssignNarrow("routing.cfg");
    TextKeyPayload payload(input, u"IDS_ROUTE_DONE");
    Bus().Send(kTextRequest, &payload);
    CWideString expected;
    expected.AssignNarrow("Route calculated");
    EXPECT_EQ(payload.output.GetLength(), expected.GetLength());
    EXPECT_EQ(std::u16string(payload.output.GetBuffer()), std::u16string(expected.GetBuffer()));
}

// A send of an event nobody listens to ends without the bus lock; a listener that subscribed or left on
// another thread before the send is still heard, or not, by it.
TEST_F(EventBusTest, ConcurrentSubscriptionsMadeOnAnotherThreadCountForTheNextSend) {
    constexpr uint32_t kQuietId = 41;
    std::vector<int> log;
    EXPECT_EQ(Bus().SlotCount(kQuietId), 0u);
    Bus().Send(kQuietId, nullptr);
    Recorder* recorder = nullptr;
    EXPECT_FALSE(Bus().HasListeners(kQuietId));
    std::thread([&] { recorder = new Recorder(&log, 7, 0, kQuietId); }).join();
    EXPECT_TRUE(Bus().HasListeners(kQuietId));
    Bus().Send(kQuietId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{7}));
    std::thread([&] { delete recorder; }).join();
    EXPECT_FALSE(Bus().HasListeners(kQuietId));
    EXPECT_FALSE(Bus().HasListeners(CEventBus::kEventCount));
    Bus().Send(kQuietId, nullptr);
    EXPECT_EQ(log, (std::vector<int>{7}));
    EXPECT_EQ(Bus().SlotCount(kQuietId), 0u);
}
