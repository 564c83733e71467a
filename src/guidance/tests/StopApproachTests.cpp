// The stop approach of the instruction engine over the sketched road: waypoints reached or driven past
// and taken off the trip, the stop marks, the arrival announcement and the final destination, with
// the speech, the stop events and the SDK message recorded.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "SpeechRecorder.h"
#include "guidance/GuidancePeers.h"
#include "guidance/TextBuffer.h"

namespace {

using namespace guidancetest;

constexpr double kMicroDegreesPerMile = GuidanceState::kMicroDegreesPerMile;

class StopEvents final : public CEventListener {
public:
    StopEvents() : CEventListener(kIds, sizeof kIds / sizeof kIds[0]) { Subscribe(); }
    ~StopEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        SeenEvent e{id, payload ? payload->kind : 0, 0, 0};
        if (payload && payload->kind == kPayloadCodeValue) {
            e.code = static_cast<CodeValueEventPayload*>(payload)->code;
            e.value = static_cast<CodeValueEventPayload*>(payload)->value;
        }
        events.push_back(e);
        return 0;
    }
    std::vector<SeenEvent> events;

private:
    static constexpr uint32_t kIds[] = {40, 84};
};

struct SentReports {
    static SentReports*& Current() {
        static SentReports* current = nullptr;
        return current;
    }
    static int Subscribed() { return Current()->subscribed ? 1 : 0; }
    static void Send(const TurnInstructionsReport& report) {
        Current()->texts.push_back(report.instruction);
        Current()->roads.push_back(report.roadText);
    }
    bool subscribed = true;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> roads;
};

class StopApproachTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SentReports::Current() = &sent;
        peers.turnInstructionsSubscribed = &SentReports::Subscribed;
        peers.sendTurnInstructions = &SentReports::Send;
        Guidance_SetPeers(&peers);
    }
    void TearDown() override {
        Guidance_SetPeers(nullptr);
        SentReports::Current() = nullptr;
        EngineTest::TearDown();
    }

    static StopRecord Named(StopRecord stop, const char16_t* name) {
        guidancetext::CopyText(stop.Name, StopRecord::kNameUnits, name);
        return stop;
    }
    static StopRecord At(int32_t longitude, int32_t latitude, int8_t show) {
        StopRecord stop = Stop(longitude, latitude, false);
        stop.Show = show;
        return stop;
    }
    // The trip's stops by coordinates along a meridian: the start, a hidden waypoint and the stop
    // beyond it, miles north of the waypoint; the vehicle's fix miles south of it.
    void WaypointTrip(double fixSouth, double beyondNorth) {
        CTrip* trip = navigator->GetTrip();
        trip->ClearStops();
        const int32_t lon = 7420000;
        const int32_t lat = 43900000;
        trip->AppendStop(At(lon, lat - int32_t(20 * kMicroDegreesPerMile), 1));
        trip->AppendStop(At(lon, lat, 0));
        trip->AppendStop(At(lon, lat + int32_t(beyondNorth * kMicroDegreesPerMile), 1));
        PlaceFix(lon, lat - int32_t(fixSouth * kMicroDegreesPerMile));
    }
    void PlaceFix(int32_t longitude, int32_t latitude) {
        manager->fix.position.longitude = longitude * kMicro;
        manager->fix.position.latitude = latitude * kMicro;
        manager->fix.position.lonHemisphere = 'E';
        manager->fix.position.latHemisphere = 'N';
    }
    // The route distance to the waypoint, the marks it sets and, after it, the distance now.
    void MarksAt(double waypointMiles) {
        navigator->SetRouteDistance(2, waypointMiles);
        manager->RunInstructions();
    }
    int32_t StopCount() const { return navigator->GetTrip()->GetStopCount(); }

    GuidancePeers peers;
    SentReports sent;
    StopEvents stopEvents;
};

// A waypoint is reached within 10 miles when the stop after it lies far (50 miles, or 20 within 5),
// within 1 mile, or on its own link; it is taken off with the close-to-waypoint message and event 40
// (2, 10), shown but not spoken.
TEST_F(StopApproachTest, AWaypointIsReachedByHowFarTheNextStopLies) {
    SpeechRecorder speech;
    StartRouted();
    Tick(Before("AB", 0.4), 90.0, 30.0);
    const struct {
        const char* name;
        double fixSouth;
        double beyond;
        bool ownLink;
        bool reached;
    } cases[] = {
        {"8 miles, the next stop 60 beyond", 8.0, 60.0, false, true},
        {"8 miles, 15 beyond", 8.0, 15.0, false, false},
        {"0.9 mile, 15 beyond", 0.9, 15.0, false, true},
        {"8 miles, 15 beyond, on its link", 8.0, 15.0, true, true},
        {"4 miles, 25 beyond", 4.0, 25.0, false, true},
        {"6 miles, 25 beyond", 6.0, 25.0, false, false},
        {"12 miles, 60 beyond", 12.0, 60.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaypointTrip(c.fixSouth, c.beyond);
        if (c.ownLink) {
            StopRecord& waypoint = navigator->GetTrip()->GetStop(1)->stop;
            waypoint.Grid[0] = state->GetLatestPosition()->match.gridId;
            waypoint.Link[0] = int16_t(state->GetLatestPosition()->match.link);
        }
        stopEvents.events.clear();
        EXPECT_EQ(manager->CheckWaypointPassed(), c.reached ? 1 : 0);
        EXPECT_EQ(StopCount(), c.reached ? 2 : 3);
        if (!c.reached) continue;
        EXPECT_EQ(std::u16string(manager->InstructionText()).rfind(u"You are close to your waypoint.", 0),
                  0u);
        ASSERT_EQ(stopEvents.events.size(), 1u);
        EXPECT_EQ(stopEvents.events[0].code, 2u);
        EXPECT_EQ(stopEvents.events[0].value, 10u);
        EXPECT_EQ(manager->StopAdvanced(), 1);
    }
    EXPECT_TRUE(speech.heard.empty()) << "the messages are shown, not spoken";
}

// Driven past: the distance came below a mark and grew beyond that mark's bound again; with
// AutoUpdateNextStop off the passed waypoint stays while a reached one still goes.
TEST_F(StopApproachTest, AWaypointDrivenPastIsTakenOffUnlessTheSettingKeepsIt) {
    const struct {
        const char* name;
        int32_t autoUpdate;
        double below;
        double now;
        bool passed;
        bool takenOff;
    } cases[] = {
        {"below 0.2, now 0.7", 1, 0.15, 0.7, true, true},
        {"below 1, now 3.5", 1, 0.5, 3.5, true, true},
        {"below 10, now 16", 1, 9.0, 16.0, true, true},
        {"below 5 but never 1, now 4", 1, 3.0, 4.0, false, false},
        {"below 0.2, now 0.5", 1, 0.15, 0.5, false, false},
        {"kept by the setting", 0, 0.15, 0.7, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUser("User Settings", "AutoUpdateNextStop", c.autoUpdate);
        StartRouted();
        Tick(Before("AB", 0.4), 90.0, 30.0);
        WaypointTrip(12.0, 60.0);
        MarksAt(c.below);
        stopEvents.events.clear();
        navigator->SetRouteDistance(2, c.now);
        EXPECT_EQ(manager->CheckWaypointPassed(), c.takenOff ? 1 : 0);
        EXPECT_EQ(StopCount(), c.takenOff ? 2 : 3);
        if (c.takenOff) {
            EXPECT_EQ(std::u16string(manager->InstructionText()).rfind(u"Trovela assumes you have passed", 0),
                      0u);
            ASSERT_EQ(stopEvents.events.size(), 1u);
            EXPECT_EQ(stopEvents.events[0].value, 4u);
            for (int i = 0; i < GpsManager::kStopMarks; ++i)
                EXPECT_EQ(manager->StopMark(i), 0) << "the marks start over for the next stop";
        } else {
            EXPECT_TRUE(stopEvents.events.empty());
        }
        if (c.autoUpdate == 0) {
            WaypointTrip(0.5, 60.0);
            EXPECT_EQ(manager->CheckWaypointPassed(), 1) << "reached: taken off all the same";
            EXPECT_EQ(StopCount(), 2);
        }
        GuidanceModule::Instance().Release();
        m_started = false;
    }
}

// The stop marks: each bound the distance came below, while it is at least 0.1; cleared by
// RestartInstructions.
TEST_F(StopApproachTest, TheStopMarksFollowTheDistanceToTheNextStop) {
    StartRouted();
    Tick(Before("AB", 0.4), 90.0, 30.0);
    const struct {
        double miles;
        uint8_t marks[GpsManager::kStopMarks];
    } cases[] = {
        {9.99, {1, 0, 0, 0}}, {4.0, {1, 1, 0, 0}},  {0.15, {1, 1, 1, 1}},
        {0.09, {0, 0, 0, 0}}, {12.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.miles);
        navigator->SetRouteDistance(2, 20.0);
        manager->RestartInstructions();
        MarksAt(c.miles);
        for (int i = 0; i < GpsManager::kStopMarks; ++i)
            EXPECT_EQ(manager->StopMark(i), c.marks[i]) << i;
    }
}

// The arrival: once, within 0.05 of a stop the route ends at, with the stop's name and side, event 40
// (2, 4), the approach prompt only, and the turn-instructions message at once; event 84 for the
// way home from a trip of two stops; a trip of three goes on to its next stop.
TEST_F(StopApproachTest, TheArrivalIsAnnouncedOnceWithTheStopsNameAndSide) {
    for (const bool threeStops : {false, true}) {
        SCOPED_TRACE(threeStops ? "three stops" : "two stops");
        SpeechRecorder speech;
        Start();
        manager = Guidance_GetGpsManager();
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(Named(StopOn("AB", 0.05), u"Home"));
        trip->AppendStop(Named(StopOn("CD", 0.5), u"Bakery"));
        if (threeStops) trip->AppendStop(Named(StopOn("EF", 0.6), u"School"));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        Tick(Before("BC", 0.1), 180.0, 20.0);
        const ManeuverList& list = trip->Directions()->Maneuvers();
        int32_t stopManeuver = -1;
        for (uint32_t i = 0; i < list.Count() && stopManeuver < 0; ++i)
            if (list.Get(int32_t(i))->stopNumber > 0) stopManeuver = int32_t(i);
        ASSERT_GE(stopManeuver, 0);
        manager->UpdateDestinationInfo();
        manager->SetDestinationSide(1);
        manager->approachActive = 1;
        stopEvents.events.clear();
        speech.heard.clear();
        sent.texts.clear();
        sent.roads.clear();
        std::u16string text;
        for (int run = 0; run < 2; ++run) {
            navigator->SetCurrentManeuverIndex(stopManeuver);
            navigator->SetRouteDistance(Navigator::kNextStopDistance, 0.05);
            manager->RunInstructions();
            if (run == 0) text = manager->InstructionText();
        }
        EXPECT_EQ(text.rfind(u"Approaching <<Bakery>> on the right", 0), 0u)
            << std::string(text.begin(), text.end());
        ASSERT_EQ(speech.heard.size(), 1u) << "announced once";
        EXPECT_EQ(speech.heard[0].what, "prompt");
        EXPECT_EQ(speech.heard[0].kind, GpsManager::kPromptApproaching);
        ASSERT_EQ(sent.texts.size(), 1u);
        EXPECT_EQ(sent.texts[0].rfind(u"Approaching Bakery on the right", 0), 0u) << "a client reads the name";
        EXPECT_TRUE(sent.roads[0].empty()) << "no road texts with the arrival";
        std::vector<SeenEvent> fourty, home;
        for (const SeenEvent& e : stopEvents.events)
            (e.id == 40 ? fourty : home).push_back(e);
        ASSERT_EQ(fourty.size(), 1u);
        EXPECT_EQ(fourty[0].code, 2u);
        EXPECT_EQ(fourty[0].value, 4u);
        EXPECT_EQ(home.size(), threeStops ? 0u : 1u) << "the way home is offered after the last stop";
        EXPECT_EQ(text.find(u".  Continuing route to School") != std::u16string::npos, threeStops);
        EXPECT_EQ(trip->GetStopCount(), 2) << "three stops lose the one reached, two keep both";
        GuidanceModule::Instance().Release();
        m_started = false;
    }
}

// At the final destination the saved trip file goes; with DeleteFinalDestination the stops and
// directions go too, without it the stops stay.
TEST_F(StopApproachTest, TheFinalDestinationClearsTheTripOnlyWhenSoSet) {
    for (const int32_t clear : {1, 0}) {
        SCOPED_TRACE(clear);
        SetUser("GPS", "DeleteFinalDestination", clear);
        StartRouted();
        Tick(Before("AB", 0.4), 90.0, 30.0);
        EXPECT_EQ(manager->AdvanceToNextStop(false), 0);
        EXPECT_EQ(StopCount(), clear ? 0 : 2);
        EXPECT_EQ(navigator->GetTrip()->Directions() != nullptr && navigator->GetTrip()->DirectionsBuilt(0),
                  !clear);
        GuidanceModule::Instance().Release();
        m_started = false;
    }
}

TEST_F(StopApproachTest, TheStopNameComesInBracketsWithItsSideAndStaysInItsBuffer) {
    Start();
    manager = Guidance_GetGpsManager();
    const StopRecord stop = Named(StopOn("AB", 0.5), u"Town Hall");
    const struct {
        const char16_t* before;
        int32_t side;
        int32_t capacity;
        const char16_t* expected;
    } cases[] = {
        {u"", -1, 64, u"<<Town Hall>>"},
        {u"Approaching", 0, 64, u"Approaching <<Town Hall>> on the left"},
        {u"At", 1, 64, u"At <<Town Hall>> on the right"},
        {u"At", 1, 10, u"At <<Town"},
        {u"", 1, 1, u""},
    };
    for (const auto& c : cases) {
        char16_t text[65];
        guidancetext::CopyText(text, 65, c.before);
        text[c.capacity] = u'#';
        manager->SetDestinationSide(c.side);
        manager->AppendStopName(&stop, text, c.capacity);
        EXPECT_EQ(std::u16string(text), c.expected);
    }
}

} // namespace
