/*
 * Checks the distances, prompt kinds and texts that the manager, navigator and guidance state give
 * the driver, mostly while the vehicle has no place on its route. A helper fills the navigator's
 * own trip with named stops and bare leg lengths, and all three objects then answer from that
 * shared trip. Output buffers are filled with junk first, so a call that fails to clear its output
 * is caught. Where nothing can be told, distances come back as -1.0 and texts as empty, but return
 * codes differ from call to call.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextsFixture.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "dqorutil/TimeHelpers.h"
#include "trip/route/RouteLeg.h"

using namespace guidancetest;

namespace {

class GpsManagerTextsTest : public GuidanceTextsFixture {
protected:
    // The navigator's trip with named stops and a leg of these lengths (thousandths of a mile) between
    // each two.
    CTrip* TripWithLegs(const std::vector<int32_t>& legs) {
        // The navigator's own trip is refilled, not a new one, because the manager and the
        // guidance state look there.
        CTrip* trip = Guidance_GetNavigator()->GetTrip();
        trip->ClearStops();
        // One stop more than there are legs: two legs need the stops A, B and C.
        for (size_t i = 0; i <= legs.size(); ++i) {
            StopRecord stop = Stop(7420000 + int32_t(i) * 1000, 43730000);
            const std::u16string name = u"Stop " + std::u16string(1, char16_t(u'A' + i));
            // The letters are copied without an end mark, so the name ends properly only if the
            // record starts out zeroed.
            for (size_t k = 0; k < name.size(); ++k)
                stop.Name[k] = name[k];
            trip->AppendStop(stop);
        }
        for (size_t j = 0; j < legs.size(); ++j) {
            // A leg is given the addresses of stops inside the trip, which is why every stop is
            // appended before the first leg is made.
            RouteLeg* leg = HeapNew<RouteLeg>(&trip->GetStop(int32_t(j))->stop, &trip->GetStop(int32_t(j + 1))->stop);
            leg->distance = legs[j];
            EXPECT_EQ(trip->SetLeg(int32_t(j), leg), 1);
        }
        // Marked as routed by hand. No route is calculated, so the trip has lengths but the
        // vehicle has no position along it.
        trip->SetRouted(true);
        return trip;
    }
};

TEST_F(GpsManagerTextsTest, CutoffsFireAtTheirDistanceOrTheirTimeAhead) {
    GpsManager* manager = Guidance_GetGpsManager();
    // Kind 18 is the chime in slot 8. A distance of 0.0 means none is given, so the entry goes on
    // working by time.
    manager->SetPromptCutoff(18, true, 0.0);
    struct Case {
        const char* name;
        int32_t slot;
        double speed;
        double trigger;
    };
    // A time entry reaches its seconds plus 1.5 at the current speed in mph: slot 5 has 35
    // seconds, so at 60 mph it fires 36.5 * 60 / 3600 = 0.608333 mi ahead. For slot 0 the 9.5
    // seconds give 0.158333 mi, which replaces the base distance and is not added to it. A
    // distance entry ignores the speed, and an unknown slot gets the at-turn base.
    const Case cases[] = {
        {"the at-turn base at a standstill", 0, 0.0, 0.0236742},
        {"the at-turn's 8 seconds at 60 mph", 0, 60.0, 9.5 * 60.0 / 3600.0},
        {"a distance entry", 3, 60.0, 1.0},
        {"a time entry", 5, 60.0, 36.5 * 60.0 / 3600.0},
        {"the chime by time only", 8, 36.0, 2.5 * 36.0 / 3600.0},
        {"the chime at a standstill", 8, 0.0, 0.0},
        {"no such entry", 40, 60.0, 0.0236742},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->fix.position.speed = c.speed;
        EXPECT_NEAR(manager->GetCutoffTriggerDistance(c.slot), c.trigger, 1e-9);
    }
    // The table is not loaded again, so the fallback for an unknown slot must follow the unit
    // setting by itself.
    SetUser("User Settings", "DistUnits", 1);
    manager->fix.position.speed = 0.0;
    EXPECT_NEAR(manager->GetCutoffTriggerDistance(40), 0.0381, 1e-12);
}

TEST_F(GpsManagerTextsTest, PromptKindsByDistanceWindowAndUnit) {
    GpsManager* manager = Guidance_GetGpsManager();
    manager->fix.position.speed = 0.0;
    struct Case {
        const char* name;
        int32_t units;
        double distance;
        int32_t kind;
        const char16_t* text;
    };
    // The kind and the text are decided separately: 0.24 mi lies outside the window of 0.05 around
    // 0.3, so the kind is 0, yet the text still reads 0.2 miles. Kilometre entries have kinds one
    // higher than their mile partners, 13 for 12 and 9 for 8. Their window is narrower, as 0.49 km
    // is still within reach of the 0.5 entry and 0.48 is not.
    const Case cases[] = {
        {"far away", 0, 6.0, 1, u"6.0 miles"},
        {"two miles", 0, 2.0, 12, u"2.0 miles"},
        {"two kilometres", 1, 2.0, 13, u"2.0 kilometers"},
        {"one mile", 0, 1.02, 10, u"1.0 mile"},
        {"three tenths inside the window", 0, 0.26, 2, u"0.3 miles"},
        {"three tenths outside it", 0, 0.24, 0, u"0.2 miles"},
        {"just ahead", 0, 0.02, 8, u"Just Ahead"},
        {"just ahead in kilometres", 1, 0.03, 9, u"Just Ahead"},
        {"a kilometre entry's narrow window", 1, 0.49, 3, u"500 meters"},
        {"just outside it", 1, 0.48, 0, u"500 meters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUser("User Settings", "DistUnits", c.units);
        manager->LoadPromptCutoffs();
        // Old contents in the buffer, so that text left over from an earlier call cannot pass for
        // a result.
        char16_t text[64] = u"old";
        char16_t number[16] = u"x";
        char16_t unit[16] = u"x";
        EXPECT_EQ(manager->GetPromptKind(c.distance, false, text, 64, false, false, true, number, 16, unit, 16,
                                         nullptr),
                  c.kind);
        EXPECT_EQ(std::u16string(text), std::u16string(c.text));
    }
    // The parts of a just-ahead distance are its number and abbreviated unit.
    SetUser("User Settings", "DistUnits", 0);
    manager->LoadPromptCutoffs();
    char16_t number[16];
    char16_t unit[16];
    // 0.004 mi is about 21 ft, below the smallest figure shown, hence "<50". The full text can be
    // left out with a null buffer while its parts are still filled.
    EXPECT_EQ(manager->GetPromptKind(0.004, false, nullptr, 0, true, false, true, number, 16, unit, 16, u","), 8);
    EXPECT_EQ(std::u16string(number), u"<50");
    EXPECT_EQ(std::u16string(unit), u"ft");
    // The chime goes before everything, with no text.
    manager->SetPromptCutoff(18, true, 0.0);
    // At 36 mph the chime reaches 2.5 * 36 / 3600 = 0.025 mi, so 0.02 is inside it. The at-turn
    // entry is in reach as well, which makes this a test of which goes first.
    manager->fix.position.speed = 36.0;
    char16_t text[64] = u"old";
    EXPECT_EQ(manager->GetPromptKind(0.02, false, text, 64, false, false, false, nullptr, 0, nullptr, 0, nullptr),
              18);
    EXPECT_EQ(text[0], 0);
}

TEST_F(GpsManagerTextsTest, OffTheRouteTheStopTextNamesTheStop) {
    TripWithLegs({12999});
    GpsManager* manager = Guidance_GetGpsManager();
    char16_t text[256];
    char16_t number[16];
    char16_t unit[16];
    EXPECT_EQ(manager->GetStopDistanceText(text, 256, 2, false, nullptr, 0, nullptr, 0), GpsManager::kStopTextName);
    EXPECT_EQ(std::u16string(text), u"Stop B") << "the name without brackets";
    // Parts asked for without their buffers give nothing.
    EXPECT_EQ(manager->GetStopDistanceText(text, 256, 2, true, number, 16, nullptr, 0), GpsManager::kStopTextNone);
    EXPECT_EQ(text[0], 0);
    // A route of one stop has no stop text.
    Guidance_GetNavigator()->GetTrip()->DeleteStop(1);
    EXPECT_EQ(manager->GetStopDistanceText(text, 256, 2, false, nullptr, 0, nullptr, 0), GpsManager::kStopTextNone);
    (void)unit;
}

TEST_F(GpsManagerTextsTest, OffTheRouteOnlyTheWholeTripHasADistance) {
    // 12.000 and 0.999 mi, 12.999 together. The 12.0 expected below shows that the odd thousandths
    // appear neither as a fraction nor rounded up to 13.
    TripWithLegs({12000, 999});
    Navigator* navigator = Guidance_GetNavigator();
    GpsManager* manager = Guidance_GetGpsManager();
    double distance = -5.0;
    // The navigator reports success in its return value and the distance through the pointer,
    // while the manager's calls below return the distance itself, with -1.0 for none.
    EXPECT_EQ(navigator->GetDistanceToStop(&distance, false), 0);
    EXPECT_EQ(navigator->GetDistanceToStop(&distance, true), 1);
    EXPECT_EQ(distance, 12.0);
    EXPECT_EQ(manager->GetNextStopDistance(true), 12.0);
    EXPECT_EQ(manager->GetNextStopDistance(false), -1.0);
    EXPECT_EQ(manager->GetDestinationDistance(), -1.0);
    EXPECT_EQ(manager->GetSecondManeuverDistance(), -1.0);
    char16_t text[256] = u"old";
    EXPECT_EQ(manager->GetNextTurnSentence(text), 0);
    EXPECT_EQ(text[0], 0);
    char16_t phrase[128] = u"old";
    EXPECT_EQ(navigator->GetManeuverPhrase(phrase, 128, true), 0);
    EXPECT_EQ(phrase[0], 0);
    EXPECT_EQ(navigator->GetNextManeuverSignText(text), 0);
    EXPECT_EQ(text[0], 0);
    // Without a fix there is no air distance and no approach.
    manager->approachActive = 1;
    EXPECT_EQ(manager->GetAirDistanceToNextStop(text), -1.0);
    EXPECT_EQ(manager->GetApproachLevel(), 0);
}

TEST_F(GpsManagerTextsTest, OffTheRouteTheInstructionViewShowsWhereTheVehicleIs) {
    TripWithLegs({12000, 999});
    Navigator* navigator = Guidance_GetNavigator();
    GuidanceState* state = Guidance_GetState();
    GpsManager* manager = Guidance_GetGpsManager();
    // Any valid-looking index will do; it is there so that the reset to -1 can be seen.
    navigator->SetCurrentManeuverIndex(3);
    char16_t text[GuidanceState::kInstructionViewChars + 1] = u"old";
    double distance = -5.0;
    char16_t icon = u'x';
    EXPECT_EQ(state->GetNextInstructionView(&distance, text, &icon, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(state->noLocationText, 1);
    EXPECT_EQ(navigator->CurrentManeuverIndex(), -1) << "the maneuver state starts over";

    char16_t instruction[Navigator::kInstructionChars + 1] = u"old";
    // A value the call would not give, to prove that the flag is written even when there is no
    // instruction.
    uint8_t start = 9;
    EXPECT_EQ(navigator->GetNextInstruction(nullptr, &distance, instruction, nullptr, nullptr, nullptr, &start), 0);
    EXPECT_EQ(instruction[0], 0);
    EXPECT_EQ(start, 0);
    // Having no road to name is not a failure here: the result is 1 with an empty text. The road
    // number below does the same and gives 0 only when it has no buffer.
    EXPECT_EQ(navigator->GetCurrentRoadText(instruction, 64, 0, nullptr, nullptr), 1);
    EXPECT_EQ(instruction[0], 0);
    CalendarTime arrival{};
    EXPECT_EQ(navigator->GetArrivalTime(&arrival, nullptr, nullptr), -1.0);
    char clock[32] = "old";
    EXPECT_EQ(manager->GetArrivalTimeText(clock, 32, false), -1.0);
    EXPECT_STREQ(clock, "");
    char number[Navigator::kRoadNumberBytes] = "old";
    EXPECT_EQ(navigator->GetNextRoadNumber(number), 1);
    EXPECT_STREQ(number, "");
    EXPECT_EQ(navigator->GetNextRoadNumber(nullptr), 0);
    EXPECT_EQ(state->GetRemainingDistance(true), 12.0);
    EXPECT_EQ(state->GetRemainingDistance(false), -1.0);
    EXPECT_EQ(state->GetRouteDistanceToLink(0x100, 7, true), -1.0);
    EXPECT_EQ(state->GetManeuverPhrase(&distance, text, 64), 0);
    // The distance is overwritten with -1.0, so a caller cannot mistake an earlier value for a
    // current one.
    EXPECT_EQ(distance, -1.0);
}

TEST_F(GpsManagerTextsTest, ScheduledTimeAndLocationTexts) {
    GpsManager* manager = Guidance_GetGpsManager();
    // Hour 0 is shown as 12 AM and hour 23 as 11 PM, with the minutes padded to two digits.
    manager->SetScheduledTimeText(0, 5);
    EXPECT_STREQ(manager->ScheduledTimeText(), "12:05 AM");
    manager->SetScheduledTimeText(23, 5);
    EXPECT_STREQ(manager->ScheduledTimeText(), "11:05 PM");

    char16_t place[32] = u"old";
    char16_t region[4] = u"x";
    // Nothing has been set yet, so there is nothing to take and the taken flag stays at 0.
    EXPECT_EQ(manager->TakeLocationTexts(place, 32, region), 0);
    EXPECT_EQ(manager->LocationTextsTaken(), 0);
    manager->SetLocationTexts(u"Monaco-Ville, a place with a longer name than fits", u"MCO-extra");
    // The size counts the end mark: 8 leaves room for the seven characters "Monaco-". The region
    // has no size argument and is cut to three letters, so its buffer must hold four.
    EXPECT_EQ(manager->TakeLocationTexts(place, 8, region), 1);
    EXPECT_EQ(std::u16string(place), u"Monaco-");
    EXPECT_EQ(std::u16string(region), u"MCO");
    EXPECT_EQ(manager->LocationTextsTaken(), 1);
}

} // namespace
