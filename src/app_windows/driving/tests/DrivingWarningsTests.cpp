// The driving warnings of the guidance tick (truck restrictions, the speed cut-off, congestion zones,
// the pending messages) and the instruction line, over recording engines.
#include <gtest/gtest.h>

#include <cstring>

#include "InfoFixture.h"
#include "guidance/gpsmanager/GuidanceTick.h"

using drivingtest::ControllerPtr;
using drivingtest::CopyInto;
using drivingtest::InfoTest;

namespace {

// The entry the recording engines hold when the warning popup opens, compared as one whole string,
// so a popup of another name does not match it.
const std::string kPopup = "2 popup_warning";

// The tests set the trip, speed and restriction through info, let the controller run one tick, and
// read what it did from engines: events, sounds and messages. What must outlast a tick, such as
// the pending bits or the zone request, lives in the controller, so a case that needs a fresh
// start makes a new one.
class WarningsTest : public InfoTest {
protected:
    // One run of the warnings with a record that carries no truck restriction unless told.
    void Run(NavScreenController* c, bool restriction = false) {
        // Both records are built anew for each run, so nothing in them carries over from one tick
        // to the next.
        NextTurnInfo next{};
        next.regulationNotice = restriction ? 1 : 0;
        NavPanelInfo panel;
        c->RunDrivingWarnings(next, &panel);
    }
    // A routed trip that is in no zone and has no restriction.
    void PlainTrip() {
        // The reset comes first because an earlier case may have left zone flags, a restriction or
        // a road name in the trip. Choice 2 lets the zone check go on to its message, while 1
        // makes it hold back.
        info.trip = TripWarnings{};
        info.trip.exists = true;
        info.trip.routed = true;
        info.trip.zoneChoice = 2;
    }
};

// The warning needs a crossing: a reading below the cut-off, then one above it. With 65, the step
// from 60 to 70 warns, 72 is quiet because 70 was already above, 64 arms the warning again and 66
// warns. A reading of exactly 65 neither warns nor counts as below, so 65 then 70 is silent. A
// cut-off of 0 turns the warning off.
TEST_F(WarningsTest, TheSpeedCutOffWarnsOnTheWayUpOnly) {
    const struct {
        int32_t cutoff;
        std::vector<double> speeds;
        std::vector<bool> warns;
    } cases[] = {
        {65, {60, 70, 72, 64, 66}, {false, true, false, false, true}},
        {65, {65, 70}, {false, false}},
        {0, {60, 70, 0, 90}, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "HighSpeedCutoff", c.cutoff);
        // One controller serves the whole series, since a crossing is judged against the reading
        // before; a new one for each speed would lose that.
        ControllerPtr controller = Make();
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            // Emptied for each reading, or the popup and sound of an earlier one would be counted
            // again.
            engines.TakeEvents();
            engines.sounds.clear();
            info.speed = c.speeds[i];
            Run(controller.get());
            const bool warned = Count(engines.events, kPopup) == 1;
            EXPECT_EQ(warned, c.warns[i]) << c.cutoff << " at " << c.speeds[i];
            EXPECT_EQ(engines.sounds,
                      c.warns[i] ? std::vector<std::string>{"restricted"} : std::vector<std::string>{})
                << c.speeds[i];
            if (c.warns[i]) EXPECT_EQ(Narrow(controller->LastWarningName()), "ExcessiveSpeed");
        }
    }
}

// Kinds 10 and 4 have a name of their own, while 7 and 0 both fall to the general one, which also
// publishes 40 14,0. The lists are compared whole, so the order counts too: the popup comes last.
TEST_F(WarningsTest, TheRestrictionKindNamesTheWarningAndChoosesItsEvents) {
    const struct {
        int32_t kind;
        const char* name;
        std::vector<std::string> events;
    } cases[] = {
        {10, "HazmatRestricted", {"44 3", kPopup}},
        {4, "CommercialProhibited", {"44 4", kPopup}},
        {7, "Restricted", {"44 5", "40 14,0", kPopup}},
        {0, "Restricted", {"44 5", "40 14,0", kPopup}},
    };
    for (const auto& c : cases) {
        ControllerPtr controller = Make();
        info.restrictionKind = c.kind;
        // Emptied after the controller is made, so the list compared below holds just what the run
        // recorded.
        engines.TakeEvents();
        Run(controller.get(), true);
        EXPECT_EQ(Narrow(controller->LastWarningName()), c.name) << c.kind;
        EXPECT_EQ(engines.TakeEvents(), c.events) << c.kind;
    }
}

// Setting 0 leaves the warning to the clients: with a subscriber just the event goes out, without
// one the popup opens as well. Setting 1 opens the popup although a client is subscribed. The
// values 2, 7 and -1 silence both, even the event 44 4 that kind 4 otherwise publishes.
TEST_F(WarningsTest, SdkTruckWarningChoosesBetweenThePopupAndTheClients) {
    const struct {
        int32_t setting;
        bool subscribed;
        std::vector<std::string> events;
    } cases[] = {
        {0, true, {"44 4"}},
        {0, false, {"44 4", kPopup}},
        {1, true, {"44 4", kPopup}},
        {2, false, {}},
        {7, false, {}},
        {-1, false, {}},
    };
    info.restrictionKind = 4;
    for (const auto& c : cases) {
        Config_SetUserInt("User Settings", "SDKTruckWarning", c.setting);
        info.subscribed = c.subscribed;
        info.subscriptionQueries.clear();
        ControllerPtr controller = Make();
        engines.TakeEvents();
        Run(controller.get(), true);
        EXPECT_EQ(engines.TakeEvents(), c.events) << c.setting << " " << c.subscribed;
        // The query is checked where the outcome hangs on a subscriber. The list is emptied for
        // each case, so asking twice in one tick would fail here.
        if (c.setting == 0) EXPECT_EQ(info.subscriptionQueries, std::vector<uint32_t>{0xF100032Bu});
    }
}

TEST_F(WarningsTest, AStopInsideTheLondonZoneIsToldWithOkAndNeverChangesTheTrip) {
    PlainTrip();
    // Bit 2 marks a stop inside a zone and bit 4 picks the wording that names London; bit 1, used
    // in the next test, marks a route through a zone.
    info.trip.zoneFlags = 2 | 4;
    // The same answer makes the next test avoid the zone. Given here, it shows that the message
    // about a stop ignores the answer: the check returns false and avoided stays 0.
    engines.answer = 6;
    ControllerPtr controller = Make();
    // A new controller starts with request 1, the check of the stops, so nothing has to be set
    // before the call.
    EXPECT_EQ(controller->ZoneCheckRequest(), 1u);
    EXPECT_FALSE(controller->CheckCongestionZone());
    ASSERT_EQ(engines.messages.size(), 1u);
    EXPECT_EQ(engines.messages[0],
              "Congestion zone 0 A stop of your trip lies inside the London congestion charging zone.");
    EXPECT_EQ(info.prompts, std::vector<int32_t>{18});
    EXPECT_EQ(info.avoided, 0);
    EXPECT_EQ(controller->ZoneCheckRequest(), 0u);
}

TEST_F(WarningsTest, ARouteThroughAZoneAsksAndYesAvoidsIt) {
    // Answer 6 avoids the zone and makes the check return true; 7 leaves the trip alone. Both use
    // up the request, so the question is not put twice for one request.
    for (const int32_t answer : {6, 7}) {
        PlainTrip();
        info.trip.zoneFlags = 1;
        info.avoided = 0;
        engines.messages.clear();
        engines.answer = answer;
        ControllerPtr controller = Make();
        // Request 2 is the check of the route. The 1 a new controller starts with covers the stops
        // alone and would ask nothing for zone flag 1.
        controller->SetZoneCheckRequest(2);
        EXPECT_EQ(controller->CheckCongestionZone(), answer == 6);
        ASSERT_EQ(engines.messages.size(), 1u);
        EXPECT_EQ(engines.messages[0],
                  "Congestion zone 4 Your route passes through a congestion charging zone. Avoid the zone?");
        EXPECT_EQ(info.avoided, answer == 6 ? 1 : 0);
        EXPECT_EQ(controller->ZoneCheckRequest(), 0u);
    }
}

// Silence comes in two kinds. With no trip, no route or choice 1 the request is kept, so a later
// call can still act on it. Vehicles 7, 8 and 9, or zones that do not match the request, drop it
// to 0. The request is made of bits, 1 for the stops and 2 for the route, so 3 asks for both. A
// stop's zone outranks the route's: flags 2 | 1 with request 2 ask nothing.
TEST_F(WarningsTest, TheZoneCheckKeepsOrDropsItsRequestWithoutAsking) {
    const struct {
        const char* what;
        bool exists, routed;
        int32_t choice, vehicle;
        uint32_t zones, request, kept;
    } cases[] = {
        {"no trip", false, false, 2, 0, 2, 3, 3},
        {"no route", true, false, 2, 0, 2, 3, 3},
        {"drive through chosen", true, true, 1, 0, 2, 3, 3},
        {"bicycle", true, true, 2, 7, 2, 3, 0},
        {"walking", true, true, 0, 8, 1, 3, 0},
        {"straight line", true, true, 2, 9, 2, 3, 0},
        {"no zone", true, true, 2, 0, 0, 3, 0},
        {"a route zone, stops checked only", true, true, 2, 0, 1, 1, 0},
        {"a stop zone and the route's check", true, true, 2, 0, 2 | 1, 2, 0},
        {"nothing asked", true, true, 2, 0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        info.trip = TripWarnings{};
        info.trip.exists = c.exists;
        info.trip.routed = c.routed;
        info.trip.zoneChoice = c.choice;
        info.trip.zoneFlags = c.zones;
        engines.vehicle = c.vehicle;
        engines.messages.clear();
        ControllerPtr controller = Make();
        controller->SetZoneCheckRequest(c.request);
        EXPECT_FALSE(controller->CheckCongestionZone()) << c.what;
        EXPECT_TRUE(engines.messages.empty()) << c.what;
        EXPECT_EQ(controller->ZoneCheckRequest(), c.kept) << c.what;
    }
}

// ShowPopups holds back the message and the sound but not the event, which goes out on each tick
// while the bit is pending. Showing the message clears the bit, and that ends the repetition.
TEST_F(WarningsTest, AFailedRouteIsPublishedEveryTickUntilPopupsShowIt) {
    PlainTrip();
    ControllerPtr controller = Make();
    controller->SetPendingWarnings(PendingWarning::kRouteFailed);
    Config_SetUserInt("User Settings", "ShowPopups", 0);
    engines.TakeEvents();
    Run(controller.get());
    EXPECT_TRUE(engines.TakeEvents().empty()) << "no failure, nothing said";
    // The pending bit alone says nothing; the failure has to be set as well.
    controller->SetRouteCalculationFailed(true);
    for (int tick = 0; tick < 3; ++tick) {
        Run(controller.get());
        EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"40 15,0"}) << tick;
    }
    EXPECT_TRUE(engines.messages.empty());
    EXPECT_EQ(controller->PendingWarnings(), PendingWarning::kRouteFailed);

    // The same controller obeys the new value, so the setting is read during the run and not just
    // when the controller is made.
    Config_SetUserInt("User Settings", "ShowPopups", 1);
    Run(controller.get());
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"40 15,0"});
    EXPECT_EQ(engines.messages, std::vector<std::string>{"Trovela 48 The route could not be calculated."});
    // The sounds were not emptied earlier in this test, so the single entry also proves that the
    // three ticks without popups played none.
    EXPECT_EQ(engines.sounds, std::vector<std::string>{"restricted"});
    EXPECT_EQ(controller->PendingWarnings(), 0u);
    Run(controller.get());
    EXPECT_TRUE(engines.TakeEvents().empty());

    // A new route to drive arms the failure's and the restricted road's messages again.
    controller->ArmRouteWarnings();
    EXPECT_EQ(controller->PendingWarnings(), PendingWarning::kRouteFailed | PendingWarning::kRestrictedRoad);
    EXPECT_FALSE(controller->RouteCalculationFailed());
}

TEST_F(WarningsTest, TheRestrictedDestinationShowsOncePerRunAndSilencesTheRoadAhead) {
    PlainTrip();
    ControllerPtr controller = Make();
    // The 7 is three bits: the failed route, the restricted road and the restricted destination.
    EXPECT_EQ(controller->PendingWarnings(), 7u);
    // Until a restricted destination is routed the bit stays and is tested on every tick.
    Run(controller.get());
    Run(controller.get());
    EXPECT_TRUE(engines.messages.empty());
    EXPECT_EQ(controller->PendingWarnings(), 7u);

    info.trip.restrictedDestination = true;
    // Set together with the destination's flag, so the road ahead would bring a second message if
    // the destination's did not take its bit and its flag along. Of the starting 7, just
    // kRouteFailed is left.
    info.trip.restrictedAhead = true;
    info.trip.destinationRoad.Assign(u"Rue Grimaldi");
    engines.TakeEvents();
    Run(controller.get());
    EXPECT_EQ(
        engines.messages,
        std::vector<std::string>{"Warning 48 Your destination lies on <<Rue Grimaldi>>, which your vehicle "
                                 "may not use."});
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"40 13,0"});
    EXPECT_EQ(controller->PendingWarnings(), PendingWarning::kRouteFailed);
    EXPECT_FALSE(info.trip.restrictedDestination);
    EXPECT_FALSE(info.trip.restrictedAhead);

    // Another restricted destination later in the run says nothing.
    info.trip.restrictedDestination = true;
    engines.messages.clear();
    // Arming sets the bits of the failed route and the restricted road but not the destination's,
    // so the flag set again above finds no bit to act on.
    controller->ArmRouteWarnings();
    Run(controller.get());
    EXPECT_TRUE(engines.messages.empty());
}

TEST_F(WarningsTest, TheRestrictedRoadAheadNamesTheRoadAndTheDistance) {
    // The unit word is the language's (what the suites before left loaded): the number and the order
    // are checked.
    const struct {
        const char16_t* road;
        int32_t units;
        bool rightToLeft;
        const char* start;
        const char* end;
    } cases[] = {
        {u"Avenue de la Costa", 0, false, "Restricted road ahead: <<Avenue de la Costa>> in <<2.0 ", ">>."},
        {u"", 0, false, "Restricted road ahead: <<Unnamed road>> in <<2.0 ", ">>."},
        {u"Avenue de la Costa", 1, false, "Restricted road ahead: <<Avenue de la Costa>> in <<3.2 ", ">>."},
        {u"Avenue de la Costa", 0, true, "Restricted road ahead: <<Avenue de la Costa>> in <<", " 2.0>>."},
        // A road name holding the marker itself fills only the first.
        {u"%s%s", 0, false, "Restricted road ahead: <<%s%s>> in <<2.0 ", ">>."},
    };
    for (const auto& c : cases) {
        PlainTrip();
        info.trip.restrictedAhead = true;
        info.trip.aheadRoad.Assign(c.road);
        info.trip.aheadDistance = 2.0;
        info.rightToLeft = c.rightToLeft;
        Config_SetUserInt("User Settings", "DistUnits", c.units);
        engines.messages.clear();
        engines.TakeEvents();
        ControllerPtr controller = Make();
        // Just the road's bit is left, so no other pending message can join the one counted below.
        controller->SetPendingWarnings(PendingWarning::kRestrictedRoad);
        Run(controller.get());
        ASSERT_EQ(engines.messages.size(), 1u);
        const std::string message = engines.messages[0];
        const std::string start = std::string("Warning 48 ") + c.start;
        EXPECT_EQ(message.substr(0, start.size()), start) << message;
        EXPECT_EQ(message.substr(message.size() - std::strlen(c.end)), c.end) << message;
        EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"40 14,0"});
        EXPECT_EQ(controller->PendingWarnings(), 0u);
        EXPECT_FALSE(info.trip.restrictedAhead);
    }
    Config_SetUserInt("User Settings", "DistUnits", 0);
}

class InstructionLineTest : public InfoTest {
protected:
    // Fills the line for one maneuver and returns it, keeping the panel's exit number in m_exit
    // because the panel itself ends with the call.
    std::string Fill(NavScreenController* c, const NextTurnInfo& next) {
        NavPanelInfo panel;
        // A known text in the buffer tells a call that wrote nothing from one that wrote an empty
        // line.
        CopyInto(panel.turnInstruction, NavPanelInfo::kInstructionChars, u"(untouched)");
        c->FillInstructionText(next, &panel);
        m_exit = panel.exitNumber.GetNarrowText();
        return Text(panel);
    }
    std::string m_exit;
};

// In view 1 the road's name comes first, then the full text, then Unnamed road; a guidance byte of
// 1 takes the full text although there is a road. At a roundabout exits 1, 2, 3 and 10 are put in
// words before the road, while 0 and 11 have no word and leave the road alone. In view 0 the
// setting or language 1 or 6 gives the full text, even at a roundabout; language 2 without the
// setting gives the road.
TEST_F(InstructionLineTest, TheLineIsTheRoadTheExitTheFullInstructionOrTheNotice) {
    const struct {
        const char* what;
        int32_t view;
        int32_t language;
        int32_t useFull;
        bool roundabout;
        int32_t exit;
        const char16_t* road;
        const char16_t* full;
        uint32_t guidanceByte;
        const char* line;
    } cases[] = {
        {"road", 1, 0, 0, false, 0, u"Boulevard Albert 1er", u"Turn left onto Boulevard Albert 1er", 0,
         "Boulevard Albert 1er"},
        {"no road", 1, 0, 0, false, 0, u"", u"Turn left", 0, "Turn left"},
        {"nothing", 1, 0, 0, false, 0, u"", u"", 0, "Unnamed road"},
        {"stop texts", 1, 0, 0, false, 0, u"Rue", u"Arrive at the stop", 1, "Arrive at the stop"},
        {"exit 1", 1, 0, 0, true, 1, u"Rue Grimaldi", u"x", 0, "first exit - Rue Grimaldi"},
        {"exit 3 unnamed", 1, 0, 0, true, 3, u"", u"x", 0, "third exit"},
        {"exit 10", 1, 0, 0, true, 10, u"Rue", u"x", 0, "tenth exit - Rue"},
        {"exit 11", 1, 0, 0, true, 11, u"Rue Grimaldi", u"x", 0, "Rue Grimaldi"},
        {"exit 0", 1, 0, 0, true, 0, u"Rue Grimaldi", u"x", 0, "Rue Grimaldi"},
        {"marker in the road", 1, 0, 0, true, 2, u"%s", u"x", 0, "second exit - %s"},
        {"safety, Australian English", 0, 6, 0, false, 0, u"Rue", u"Turn right onto Rue", 0,
         "Turn right onto Rue"},
        {"safety, UK English", 0, 1, 0, false, 0, u"Rue", u"Turn right onto Rue", 0, "Turn right onto Rue"},
        {"safety, another language", 0, 2, 0, false, 0, u"Rue", u"Turn right onto Rue", 0, "Rue"},
        {"safety, full asked", 0, 2, 1, false, 0, u"Rue", u"Turn right onto Rue", 0, "Turn right onto Rue"},
        {"safety, full at a roundabout", 0, 6, 0, true, 2, u"Rue", u"Take the second exit", 0,
         "Take the second exit"},
    };
    for (const auto& c : cases) {
        info.language = c.language;
        info.roundabout = c.roundabout;
        info.exitNumber = c.exit;
        Config_SetUserInt("User Settings", "UseFullTurnInstructions", c.useFull);
        ControllerPtr controller = Make();
        controller->SetViewState(c.view);
        NextTurnInfo next{};
        // The road being driven is not what the line names: the next maneuver's road is.
        CopyInto(next.roadText, NextTurnInfo::kRoadText + 1, u"Place du Casino");
        CopyInto(next.nextRoadText, NextTurnInfo::kRoadText + 1, c.road);
        CopyInto(next.statusText, NextTurnInfo::kStatusText + 1, c.full);
        CopyInto(next.signText1, NextTurnInfo::kRoadText + 1, u"12");
        next.guidanceByte = c.guidanceByte;
        EXPECT_EQ(Fill(controller.get(), next), c.line) << c.what;
        // The exit number is filled beside the line, from signText1. One row is enough, since all
        // rows carry the same sign text.
        if (std::string(c.what) == "road") EXPECT_EQ(m_exit, "12");
    }
    Config_SetUserInt("User Settings", "UseFullTurnInstructions", 0);
}

// The notice wins over the road's name and goes out with its own event.
TEST_F(InstructionLineTest, ARestrictedRoadIsAnnouncedAndTooFewRoutePointsWriteNothing) {
    ControllerPtr controller = Make();
    NextTurnInfo next{};
    CopyInto(next.roadText, NextTurnInfo::kRoadText + 1, u"Rue");
    info.onRestrictedRoad = true;
    engines.TakeEvents();
    EXPECT_EQ(Fill(controller.get(), next), "You are on a restricted road");
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>{"40 16,0"});

    // Planning on the map with one stop: one route point.
    engines.mode = 1;
    engines.stops = 1;
    // The restricted road is still set here, so the test for enough route points comes before the
    // notice: neither the text nor the event appears.
    EXPECT_EQ(Fill(controller.get(), next), "(untouched)");
    EXPECT_TRUE(engines.TakeEvents().empty());
}

} // namespace
