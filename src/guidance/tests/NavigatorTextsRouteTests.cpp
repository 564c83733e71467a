// The texts of guidance along a route over the sketched town: the next instruction standing at the
// start of a route and on roundabouts, the road being driven on a roundabout, and the sentence of the
// turn after next.
#include <string>

#include "RoutedTownFixture.h"
#include "TextsFixture.h"
#include "dqorutil/CHeap.h"
#include "trip/directions/DirectionsFormatter.h"

namespace {

using namespace guidancetest;

class RoutedTextsTest : public UsEnglishTexts<NavigatorMapTest> {
protected:
    // Routed to C, located at the fix (which is also the guidance state's newest).
    void Locate(PositionFix fix) {
        fix.match.handled = 1;
        SetRoadMatchScore(fix.match, 1.0f);
        state->positions.Push(&fix);
        ASSERT_EQ(navigator->TrackManeuvers(fix), 1);
    }
    std::u16string Next(const PositionFix& fix, double* distance = nullptr, int32_t* code = nullptr,
                        uint8_t* ring = nullptr, uint8_t* exit = nullptr, uint8_t* start = nullptr,
                        int* result = nullptr) {
        char16_t text[Navigator::kInstructionChars + 1];
        double d = -1;
        int32_t c = -1;
        uint8_t r = 9, e = 9, s = 9;
        const int got = navigator->GetNextInstruction(&fix, &d, text, &c, &r, &e, &s);
        if (distance) *distance = d;
        if (code) *code = c;
        if (ring) *ring = r;
        if (exit) *exit = e;
        if (start) *start = s;
        if (result) *result = got;
        return text;
    }
    // From Main Street right onto South Road and left at C towards E.
    void RouteTowardsE() {
        CTrip* trip = navigator->GetTrip();
        trip->ClearStops();
        trip->AppendStop(StopOn("AB", 0.2));
        trip->AppendStop(StopOn("EC", 0.5));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute("BC"));
    }
    const ManeuverList& List() { return navigator->GetTrip()->Directions()->Maneuvers(); }
    std::u16string Line(int32_t maneuver) {
        const Maneuver* m = List().Get(maneuver);
        const char16_t* line = navigator->GetTrip()->Directions()->GetFormatter()->GetLineText(
            DirectionsFormatter::kBodyList, m ? m->externalIndex : -1);
        return line ? line : u"";
    }
};

// Standing at the start of a new route the first line is chained with the first turn; once handed
// out, moving, or on a ramp, it is not.
TEST_F(RoutedTextsTest, StandingAtTheStartTheFirstLineIsChainedWithTheFirstTurn) {
    Start();
    RouteToC();
    const std::u16string first = u"A\tGo east on Main Street";
    const std::u16string chained = first + u" and then turn right on South Road";
    const struct {
        const char* name;
        double mph;
        bool ramp;
        bool again;
        uint8_t start;
        bool chains;
    } cases[] = {{"standing", 0.0, false, false, 1, true},
                 {"standing, asked again", 0.0, false, true, 0, false},
                 {"moving", 30.0, false, false, 0, false},
                 {"on a ramp", 30.0, true, false, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->ResetManeuverState();
        PositionFix fix = MatchedFix("AB", 0.3, c.mph);
        fix.match.words[0] = c.ramp ? Maneuver::kRampClass : 4;
        Locate(fix);
        ASSERT_EQ(navigator->CurrentManeuverIndex(), 0);
        if (c.again) Next(fix);
        double distance = -1;
        uint8_t start = 9;
        int result = -1;
        const std::u16string text = Next(fix, &distance, nullptr, nullptr, nullptr, &start, &result);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(result, Navigator::kInstructionText);
        if (c.start) {
            EXPECT_EQ(distance, 0.0);
            EXPECT_EQ(text, c.chains ? chained : first);
        } else {
            EXPECT_GT(distance, 0.0);
            EXPECT_EQ(text.find(u" and then "), std::u16string::npos);
        }
    }
}

// While the vehicle is on a roundabout the next maneuver's turn is reported; a roundabout maneuver
// reports its own turn and exit and has no text.
TEST_F(RoutedTextsTest, OnARoundaboutTheTurnCodeOfTheManeuverAfter) {
    Start();
    RouteTowardsE();
    Maneuver* now = navigator->GetTrip()->Directions()->Maneuvers().Get(0);
    Maneuver* after = navigator->GetTrip()->Directions()->Maneuvers().Get(1);
    ASSERT_NE(after, nullptr);
    after->linkForm = 4;
    after->roundaboutExit = 2;
    PositionFix fix = MatchedFix("AB", 0.3, 30.0);
    fix.match.words[1] = 1;
    Locate(fix);
    ASSERT_GT(navigator->RoundaboutFixes(), 0);
    int32_t code = -1;
    uint8_t ring = 9, exit = 9;
    EXPECT_FALSE(Next(fix, nullptr, &code, &ring, &exit).empty());
    EXPECT_EQ(code, after->turnCode);
    EXPECT_EQ(ring, 1);
    EXPECT_EQ(exit, 2);

    now->linkForm = 1;
    now->turnCode = 3;
    now->roundaboutExit = 4;
    int result = -1;
    EXPECT_EQ(Next(fix, nullptr, &code, &ring, &exit, nullptr, &result), u"");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ring, 1);
    EXPECT_EQ(exit, 4);
    EXPECT_EQ(result, Navigator::kInstructionText);
}

// On a roundabout the road being driven is the road before the roundabout's maneuvers, unless the
// current maneuver is a plain one leading into a roundabout.
TEST_F(RoutedTextsTest, OnARoundaboutTheRoadTextIsTheRoadBeforeIt) {
    Start();
    const struct {
        const char* name;
        uint8_t forms[7];
        const char16_t* road;
    } cases[] = {{"5 and 4 roundabouts, 3 plain", {0, 0, 0, 0, 1, 1, 0}, u"Road 3"},
                 {"5 plain before the roundabout 6", {0, 0, 0, 0, 0, 0, 4}, u"Road 5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->ResetManeuverState();
        PositionFix fix = MatchedFix("AB", 0.3, 30.0);
        fix.match.words[1] = 1;
        // The route's maneuvers locate the fix; the roundabout's stand in for them afterwards.
        RouteTowardsE();
        Locate(fix);
        ASSERT_EQ(navigator->OnRoundabout(), 1);
        ManeuverList& list = navigator->GetTrip()->Directions()->Maneuvers();
        list.Clear();
        for (int i = 0; i < 7; ++i) {
            Maneuver* m = HeapNew<Maneuver>();
            m->linkForm = c.forms[i];
            const std::u16string name = u"Road " + std::u16string(1, char16_t(u'0' + i));
            name.copy(m->name, name.size());
            ASSERT_NE(list.Append(m), CPtrArray::kFailed);
        }
        navigator->SetCurrentManeuverIndex(5);
        char16_t text[64] = u"old";
        EXPECT_EQ(navigator->GetCurrentRoadText(text, 64, 0, nullptr, nullptr), 1);
        EXPECT_EQ(std::u16string(text), c.road);
    }
}

// The road the instruction line names is the one the next instruction turns onto, as the spoken
// instruction names it, not the road being driven: a roundabout or ramp is named by the road it leads
// onto (nothing when that has no name), and on a roundabout its own maneuver is the one being carried out.
TEST_F(RoutedTextsTest, TheRoadShownIsTheOneTheNextInstructionTurnsOnto) {
    Start();
    const struct {
        const char* name;
        uint8_t forms[7];
        int32_t current;
        bool onRoundabout;
        const char16_t* road;
        bool unnamed4 = false;
    } cases[] = {{"a plain turn ahead", {0, 0, 0, 0, 0, 0, 0}, 2, false, u"Road 3"},
                 {"a roundabout ahead", {0, 0, 0, 1, 0, 0, 0}, 2, false, u"Road 4"},
                 {"a roundabout ahead whose exit road has no name", {0, 0, 0, 1, 0, 0, 0}, 2, false, u"", true},
                 {"on the roundabout of 4 and 5", {0, 0, 0, 0, 1, 1, 0}, 5, true, u"Road 6"},
                 {"on a plain maneuver before the roundabout 6", {0, 0, 0, 0, 0, 0, 4}, 5, true, u"Road 6"},
                 {"the last maneuver", {0, 0, 0, 0, 0, 0, 0}, 6, false, u"Road 6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->ResetManeuverState();
        PositionFix fix = MatchedFix("AB", 0.3, 30.0);
        fix.match.words[1] = c.onRoundabout ? 1 : 0;
        // The route's maneuvers locate the fix; these stand in for them afterwards.
        RouteTowardsE();
        Locate(fix);
        ASSERT_EQ(navigator->OnRoundabout(), c.onRoundabout ? 1 : 0);
        ManeuverList& list = navigator->GetTrip()->Directions()->Maneuvers();
        list.Clear();
        for (int i = 0; i < 7; ++i) {
            Maneuver* m = HeapNew<Maneuver>();
            m->linkForm = c.forms[i];
            m->externalIndex = i;
            const std::u16string name = u"Road " + std::u16string(1, char16_t(u'0' + i));
            if (!(c.unnamed4 && i == 4)) name.copy(m->name, name.size());
            ASSERT_NE(list.Append(m), CPtrArray::kFailed);
        }
        navigator->SetCurrentManeuverIndex(c.current);
        char16_t text[64] = u"old";
        EXPECT_EQ(navigator->GetNextRoadText(text, 64), 1);
        EXPECT_EQ(std::u16string(text), c.road);
    }
}

// The sentence of the turn after next: "Immediately" when the two turns are close, else the gap; the
// phrase's own period is not doubled.
TEST_F(RoutedTextsTest, TheTurnAfterNextStartsWithTheGapOrImmediately) {
    Start();
    RouteTowardsE();
    Locate(MatchedFix("AB", 0.3, 30.0));
    GpsManager* manager = Guidance_GetGpsManager();
    const struct {
        double second, value;
        const char16_t* sentence;
    } cases[] = {{0.30, 0.26, u"Immediately after your next turn, Turn left."},
                 {0.60, 0.26, u"0.3 miles after your next turn, Turn left."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        navigator->SetRouteDistance(Navigator::kFollowingStretchDistance, c.second);
        manager->SetDistanceValue(c.value);
        char16_t sentence[Navigator::kInstructionChars + 1] = u"old";
        manager->GetNextTurnSentence(sentence);
        EXPECT_EQ(std::u16string(sentence), c.sentence);
    }
}

} // namespace
