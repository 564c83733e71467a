/*
 * Posts events into an app container and checks what its event sink is handed. The fixture puts a
 * recording sink in place before each test and the previous one back afterwards, and a fake clock
 * standing at 5000 makes the tick in each event predictable. The tests cover the fields an event
 * carries, the range of codes let through, and the completion a poster gets back when its event is
 * not taken.
 */
#include "app/QorAppContainer.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/FakeClock.h"

namespace {

class RecordingSink final : public AppEventSink {
public:
    // The event is kept before the answer is given, so a refused event shows up in events too.
    bool Enqueue(const AppEvent& event) override {
        events.push_back(event);
        return accept;
    }
    std::vector<AppEvent> events;
    bool accept = true;
};

void CountRefusal(int32_t status, void* userData) {
    auto* seen = static_cast<std::vector<int32_t>*>(userData);
    seen->push_back(status);
}

class QorAppContainerTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = m_app.SetEventSink(&m_sink); }
    void TearDown() override { m_app.SetEventSink(m_previous); }

    QorAppContainer m_app;
    RecordingSink m_sink;
    AppEventSink* m_previous = nullptr;
    testsupport::FakeClock m_clock{5000};
};

TEST_F(QorAppContainerTest, PostedEventReachesTheSinkWithItsFields) {
    m_app.PostEvent(kAppEventGuidanceTick, 7, AppPoint{3, -4}, nullptr, false);
    ASSERT_EQ(m_sink.events.size(), 1u);
    const AppEvent& e = m_sink.events[0];
    EXPECT_EQ(e.source, kAppEventSourcePosted);
    EXPECT_EQ(e.tick, 5000u);
    EXPECT_EQ(e.code, kAppEventGuidanceTick);
    EXPECT_EQ(e.param, 7);
    EXPECT_EQ(e.x, 3);
    EXPECT_EQ(e.y, -4);
}

TEST_F(QorAppContainerTest, CodesOutsideTheTableAreDropped) {
    // 0 and 131 are the nearest codes outside the range, 1 and 130 below its first and last
    // members.
    for (int32_t code : {0, -1, 131, 1000})
        EXPECT_EQ(m_app.PostEvent(code, 0, {}, nullptr, false), 0);
    m_app.PostEvent(1, 0, {}, nullptr, false);
    m_app.PostEvent(130, 0, {}, nullptr, false);
    ASSERT_EQ(m_sink.events.size(), 2u);
    EXPECT_EQ(m_sink.events[0].code, 1);
    EXPECT_EQ(m_sink.events[1].code, 130);
}

TEST_F(QorAppContainerTest, RefusedEventCallsItsCompletionWithZero) {
    std::vector<int32_t> statuses;
    AppEventCompletion completion{CountRefusal, &statuses};
    m_app.PostEvent(61, 0, {}, &completion, false);
    EXPECT_TRUE(statuses.empty());
    m_sink.accept = false;
    m_app.PostEvent(61, 0, {}, &completion, false);
    // Exactly one status for two posts: the accepted one left the completion uncalled.
    EXPECT_EQ(statuses, std::vector<int32_t>{kAppEventRefused});
}

TEST_F(QorAppContainerTest, WithoutASinkEventsAreDropped) {
    m_app.SetEventSink(nullptr);
    std::vector<int32_t> statuses;
    AppEventCompletion completion{CountRefusal, &statuses};
    EXPECT_EQ(m_app.PostEvent(61, 0, {}, &completion, false), 0);
    EXPECT_EQ(statuses, std::vector<int32_t>{kAppEventRefused}) << "its poster may be waiting for it";
    EXPECT_TRUE(m_sink.events.empty());
}

} // namespace
