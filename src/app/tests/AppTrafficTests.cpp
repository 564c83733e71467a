// The traffic actions with the alert type, the requests and the parser replaced by recording fakes;
// the answers are seen on the bus and through the event-1 hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/AppTraffic.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"

namespace {

// One log for both recorders, so the order between bus events ("150 0") and hook posts ("post 101
// 0") can be checked too.
std::vector<std::string> g_seen;
// One entry for each parser call, so its size is also the number of parses.
std::vector<uint32_t> g_parsedLengths;
int32_t g_placed = 0;

// A payload of another kind, or none, leaves the bare id, as in "137". The cast makes a status of
// -1 print as "-1" whatever the width of the field.
int32_t RecordEvent(uint32_t id, CEventPayload* payload) {
    std::string line = std::to_string(id);
    if (payload != nullptr && payload->kind == kPayloadValue)
        line += " " + std::to_string(int32_t(static_cast<ValueEventPayload*>(payload)->value));
    g_seen.push_back(line);
    return 0;
}

// Stands in as the application hook. The code comes from the payload, not from the first argument,
// and payloads of other kinds are dropped unrecorded.
int32_t RecordPost(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadAppEvent) {
        auto* event = static_cast<AppEventPayload*>(payload);
        g_seen.push_back("post " + std::to_string(event->code) + " " + std::to_string(int32_t(event->param)));
    }
    return 0;
}

int32_t FakeParser(const uint8_t* message, uint32_t length, CTrip*, int32_t, int32_t) {
    // Reads every byte it is given, so that a length beyond the message shows under the sanitizers.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += message[i];
    (void)sum;
    g_parsedLengths.push_back(length);
    return g_placed;
}

// The acting methods append their name and a space to calls, so comparing the whole string checks
// both order and number. The asking methods answer from the public fields and leave no trace.
class FakeAlerts final : public TrafficAlertPort {
public:
    bool HasRouteTraffic() override { return routeTraffic; }
    void FilterAndUpdate() override { calls += "filter "; }
    void RestorePreDetourStates() override { calls += "restore "; }
    void MarkEventsSeen() override { calls += "seen "; }
    bool HasEvents() override { return events; }
    void ClearNewAlertFlag() override { calls += "clear-new "; }
    bool RouteFlag() override { return routeFlag; }
    int32_t SearchRadius() override { return 25; }
    bool routeTraffic = false;
    bool events = false;
    bool routeFlag = false;
    std::string calls;
};

std::string g_requested;
// The text tells whether the alert port was handed on with the route request.
void AlongRoute(CTrip*, TrafficAlertPort* alerts) { g_requested = alerts ? "route with alerts" : "route"; }
void Radius(int32_t lon, int32_t lat, int32_t radius, const char*) {
    g_requested = std::to_string(lon) + "," + std::to_string(lat) + " r" + std::to_string(radius);
}
constexpr TrafficRequestPort kRequests{&AlongRoute, &Radius};

class TrafficActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_parsedLengths.clear();
        g_requested.clear();
        g_placed = 0;
        bus = GetEventBus();
        ASSERT_NE(bus, nullptr);
        // The hook found here is put back in TearDown, so the bus leaves the test as it came.
        keptHook = bus->GetAppHook();
        bus->SetAppHook(&RecordPost);
        bus->AddCallback(&RecordEvent, kWatched, sizeof kWatched / sizeof kWatched[0]);
    }
    void TearDown() override {
        bus->RemoveCallback(&RecordEvent);
        // RequestTraffic puts this listener on the bus; left there, it would upset the slot count
        // and the log of a later test.
        bus->RemoveCallback(&OnTrafficAnswer);
        bus->SetAppHook(keptHook);
        AppTraffic_SetAlertPort(nullptr);
        AppTraffic_SetRequestPort(nullptr);
        AppTraffic_SetParser(nullptr);
    }
    static constexpr uint32_t kWatched[] = {kEventTrafficDeclineSecond, kEventTrafficDeclineFirst,
                                            kEventTrafficAfterDecline, kEventTrafficAnswer};
    CEventBus* bus = nullptr;
    CEventBus::AppHook keptHook = nullptr;
};

TEST_F(TrafficActionTest, AMessageAnswersItsStatusOnEvent150) {
    const uint8_t bytes[] = {0xF1, 0x00, 0x07, 0x02, 'x', 'y', 'z', 0};
    struct Case {
        const char* what;
        uint32_t id;
        const uint8_t* message;
        uint32_t length;
        bool parser;
        int32_t placed;
        int32_t status;
        size_t parses;
    };
    // The rows show what decides first. A null message gives its own status although a length and
    // a parser are there; the no-traffic id never reaches the parser; a missing parser answers
    // like one that placed nothing. A length of 0 with a real message is still parsed, and 3
    // placed events become the one status kTrafficPlaced.
    const Case cases[] = {
        {"none", kSdkMessageTraffic, nullptr, 100, true, 3, kTrafficNoMessage, 0},
        {"no traffic", kSdkMessageNoTraffic, bytes, sizeof bytes, true, 3, kTrafficNone, 0},
        {"no parser yet", kSdkMessageTraffic, bytes, sizeof bytes, false, 3, kTrafficNothingPlaced, 0},
        {"placed", kSdkMessageTraffic, bytes, sizeof bytes, true, 3, kTrafficPlaced, 1},
        {"nothing placed", kSdkMessageTraffic, bytes, 0, true, 0, kTrafficNothingPlaced, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        g_parsedLengths.clear();
        g_placed = c.placed;
        AppTraffic_SetParser(c.parser ? &FakeParser : nullptr);
        EXPECT_EQ(OnTrafficMessage(c.id, c.message, c.length), c.status);
        // Comparing the whole vector also proves that each message is answered by a single event.
        EXPECT_EQ(g_seen, std::vector<std::string>{"150 " + std::to_string(c.status)});
        ASSERT_EQ(g_parsedLengths.size(), c.parses);
        if (c.parses) {
            EXPECT_EQ(g_parsedLengths[0], c.length) << "the parser gets the length as given";
        }
    }
}

TEST_F(TrafficActionTest, AnswersAndUpdatesReachTheScreensAs101And102) {
    const StopRecord stop{};
    // The second request checks that the listener is not added again: the recorder and one
    // listener make 2 slots.
    RequestTraffic(stop, false);
    RequestTraffic(stop, false);
    EXPECT_EQ(bus->SlotCount(kEventTrafficAnswer), 2u) << "the recorder and one answer listener";
    g_seen.clear();
    // The status travels twice: on the bus as event 150, then through the answer listener to the
    // hook as code 101.
    OnTrafficMessage(kSdkMessageNoTraffic, reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"150 0", "post 101 0"}));
    g_seen.clear();
    OnTrafficMessage(kSdkMessageTraffic, nullptr, 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"150 -1", "post 101 -1"}));
    g_seen.clear();
    // An update skips event 150 and reaches the hook directly as code 102 with the value 0.
    OnTrafficUpdate(kEventTrafficUpdate, nullptr);
    EXPECT_EQ(g_seen, std::vector<std::string>{"post 102 0"});
}

// The first request has no request port, so it asks for nothing but still answers 0 and resets the
// alerts. That is why three filters are recorded for two requests that reach the port.
TEST_F(TrafficActionTest, RequestsGoAlongTheRouteOrAroundTheStop) {
    FakeAlerts alerts;
    AppTraffic_SetAlertPort(&alerts);
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = 7420000;
    stop.Latitude = 43730000;
    EXPECT_EQ(RequestTraffic(stop, false), 0);
    AppTraffic_SetRequestPort(&kRequests);
    EXPECT_EQ(RequestTraffic(stop, false), 0);
    // Longitude comes before latitude, and the radius of 25 is the alert port's answer.
    EXPECT_EQ(g_requested, "7420000,43730000 r25");
    EXPECT_EQ(RequestTraffic(stop, true), 0);
    EXPECT_EQ(g_requested, "route with alerts");
    EXPECT_EQ(alerts.calls, "filter filter filter ") << "every request resets the alerts first";
}

TEST_F(TrafficActionTest, TheDetourDeclineTellsTheScreensWhatTheAlertsShow) {
    struct Case {
        const char* what;
        bool haveAlerts;
        bool routeFlag;
        std::vector<std::string> events;
    };
    // A missing alert port counts like route traffic still shown: both send 137 alone. Only a port
    // whose RouteFlag is false gives 136 followed by 135.
    const Case cases[] = {
        {"no alert type", false, false, {"137"}},
        {"route traffic shown", true, true, {"137"}},
        {"not shown", true, false, {"136", "135"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAlerts alerts;
        alerts.routeFlag = c.routeFlag;
        // The fake lives for one round of the loop, so the port is set anew in each round and
        // cleared in TearDown after the last.
        AppTraffic_SetAlertPort(c.haveAlerts ? &alerts : nullptr);
        g_seen.clear();
        EXPECT_EQ(Traffic_DetourDecline(nullptr, nullptr), 0);
        EXPECT_EQ(g_seen, c.events);
        if (c.haveAlerts) {
            // The alerts are put in order the same way whichever events follow: the states from
            // before the detour come back, then the events are marked seen, then the new-alert
            // flag is cleared.
            EXPECT_EQ(alerts.calls, "restore seen clear-new ");
        }
    }
}

} // namespace
