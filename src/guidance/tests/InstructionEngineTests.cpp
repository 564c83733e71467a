// The instruction engine over a sketched road: when the cut-offs speak on an approach, the joined
// sentence of two close maneuvers, the silences, the re-route prompt, the sentence SpeakInstruction
// builds and the turn codes, with what would be said recorded in place of the speech queue.
#include <string>

#include "EngineFixture.h"
#include "SpeechRecorder.h"
#include "guidance/GuidancePeers.h"
#include "trip/directions/Maneuver.h"

namespace {

using namespace guidancetest;

bool Has(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// Default cut-offs, 0.5 mile from a right turn at 30 mph: the 0.3-mile prompt, then the at-turn
// prompt, each once; the prompts still ahead were handed over for preloading when the maneuver came.
TEST_F(EngineTest, AnApproachSpeaksTheThreeTenthsThenTheAtTurnPromptOnceEach) {
    SpeechRecorder speech;
    StartRouted();
    DriveTowards("AB", 0.5, 90.0, 30.0);
    const std::vector<Heard> said = speech.Said();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].kind, 2) << "the 0.3-mile prompt";
    EXPECT_EQ(said[1].kind, 8) << "at the turn";
    for (const Heard& h : said) {
        EXPECT_TRUE(Has(h.text, u"South Road")) << std::string(h.text.begin(), h.text.end());
        EXPECT_EQ(h.msgClass, GpsManager::kInstructionClass);
        EXPECT_EQ(h.icon, GpsManager::TurnCodeOfKind(5)) << "a right turn's icon";
        EXPECT_EQ(h.nextTurn, -1) << "nothing follows close behind";
    }
    ASSERT_FALSE(speech.preloads.empty());
    EXPECT_EQ(speech.preloads[0], (std::vector<int32_t>{8, 2}))
        << "at the turn and 0.3 mile, both still ahead";
}

// The spoken marks stay while the text stays and go with a new maneuver, so the next turn is
// announced again.
TEST_F(EngineTest, ANewManeuverClearsTheSpokenMarks) {
    SpeechRecorder speech;
    StartRouted();
    DriveTowards("AB", 0.35, 90.0, 30.0);
    ASSERT_EQ(speech.Said().size(), 2u);
    EXPECT_TRUE(manager->Cutoff(2)->spoken);
    EXPECT_TRUE(manager->Cutoff(0)->spoken);
    Tick(Before("BC", 0.38), 180.0, 30.0);
    EXPECT_FALSE(manager->Cutoff(2)->spoken);
    EXPECT_FALSE(manager->Cutoff(0)->spoken);
    DriveTowards("BC", 0.37, 180.0, 30.0);
    const std::vector<Heard> said = speech.Said();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_TRUE(Has(said[2].text, u"Short Lane"));
    EXPECT_EQ(said[2].kind, 2);
}

// Two maneuvers 0.08 mile apart: one sentence with DirectionNextTurn on, none joined with it off; the
// following-maneuver mark is set either way.
TEST_F(EngineTest, TwoCloseManeuversAreJoinedWithDirectionNextTurnOn) {
    for (const int32_t on : {1, 0}) {
        SCOPED_TRACE(on);
        SetUser("User Settings", "DirectionNextTurn", on);
        SpeechRecorder speech;
        StartRouted();
        Tick(Before("BC", 0.3), 180.0, 30.0);
        const std::u16string text = manager->InstructionText();
        EXPECT_TRUE(Has(text, u"Short Lane")) << std::string(text.begin(), text.end());
        EXPECT_EQ(Has(text, u". Then turn right"), on == 1) << std::string(text.begin(), text.end());
        EXPECT_EQ(manager->JoinedMark(), on);
        EXPECT_EQ(manager->FollowingManeuverMark(), 1);
        GuidanceModule::Instance().Release();
        m_started = false;
    }
}

// The speak decision at a maneuver distance (standing still, so a second's drive is nothing): a
// cut-off speaks at exactly its trigger plus margin, not 0.001 beyond; an enabled cut-off within 0.13
// beyond keeps a reached one silent unless one was spoken already.
TEST_F(EngineTest, ACutoffIsReachedAtItsTriggerPlusMarginUnlessAlmostThere) {
    StartRouted();
    const struct {
        const char* name;
        std::initializer_list<int32_t> slots;
        double distance;
        int spokenSlot;
        bool reached;
    } cases[] = {
        {"2 miles plus the margin of 0.05", {4}, 2.05, -1, true},
        {"0.001 beyond", {4}, 2.051, -1, false},
        {"a time cut-off has no margin", {5}, 0.5, -1, true},
        {"a time cut-off, 0.001 beyond", {5}, 0.501, -1, false},
        {"the 1-mile cut-off within 0.13 beyond", {3, 4}, 1.1, -1, false},
        {"the 1-mile cut-off 0.2 beyond", {3, 4}, 1.2, -1, true},
        {"almost there after one was spoken", {2, 3, 4}, 1.1, 2, true},
        {"spoken cut-offs are passed over", {4}, 1.0, 4, false},
        {"disabled cut-offs are passed over", {}, 0.01, -1, false},
    };
    manager->fix.position.speed = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnableOnly(c.slots);
        manager->MutableCutoff(5)->distance = 0.5;
        manager->MutableCutoff(5)->seconds = 0;
        if (c.spokenSlot >= 0) manager->MutableCutoff(c.spokenSlot)->spoken = 1;
        manager->SetDistanceValue(c.distance);
        EXPECT_EQ(manager->IsCutoffReached(), c.reached);
    }
}

// The distance a cut-off fires at: the larger of the base (125 feet, or 38.1 metres) and the entry's
// distance, or of the time it takes at the speed when it has seconds; the chime by time only.
TEST_F(EngineTest, TheTriggerDistanceOfEachCutoff) {
    StartRouted();
    const struct {
        const char* name;
        int32_t units;
        int32_t slot;
        double distance;
        int32_t seconds;
        double mph;
        double expected;
    } cases[] = {
        {"a distance", 0, 3, 1.0, 0, 30.0, 1.0},
        {"below the base", 0, 3, 0.01, 0, 30.0, 0.0236742},
        {"below the base in kilometres", 1, 3, 0.01, 0, 30.0, 0.0381},
        {"by time", 0, 0, 0.0236742, 8, 30.0, 9.5 * 30.0 / 3600},
        {"by time in kilometres", 1, 0, 0.0381, 8, 30.0, 9.5 * 30.0 / 3600 * 1.609344},
        {"the distance beyond the time", 0, 0, 0.2, 8, 30.0, 0.2},
        {"the chime by time alone", 0, 8, 0.2, 1, 36.0, 2.5 * 36.0 / 3600},
        {"the chime without seconds", 0, 8, 0.2, 0, 36.0, 0.0236742},
        {"no such cut-off", 0, 12, 0.0, 0, 30.0, 0.0236742},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUser("User Settings", "DistUnits", c.units);
        if (PromptCutoff* entry = manager->MutableCutoff(c.slot)) {
            entry->distance = c.distance;
            entry->seconds = c.seconds;
        }
        manager->fix.position.speed = c.mph;
        EXPECT_NEAR(manager->GetCutoffTriggerDistance(c.slot), c.expected, 1e-9);
    }
}

// Nothing is said on a link whose kind keeps quiet, nor on a ramp before a major road's straight-on
// maneuver.
TEST_F(EngineTest, SomeLinksKeepTheInstructionsQuiet) {
    StartRouted();
    Tick(Before("AB", 0.4), 90.0, 30.0);
    Maneuver* after =
        navigator->GetTrip()->Directions()->Maneuvers().Get(navigator->CurrentManeuverIndex() + 1);
    ASSERT_NE(after, nullptr);
    const struct {
        const char* name;
        int32_t roadClass;
        int32_t form;
        uint8_t afterClass;
        uint8_t afterTurn;
        bool silenced;
    } cases[] = {
        {"plain road", 4, 0, 3, 1, false},
        {"link kind 1", 4, 1, 5, 5, true},
        {"link kind 4", 4, 4, 5, 5, true},
        {"ramp before straight on", 7, 0, 3, 1, true},
        {"ramp before keep right", 7, 0, 2, 4, true},
        {"ramp before merge left", 7, 0, 3, 11, true},
        {"ramp before a right turn", 7, 0, 3, 5, false},
        {"ramp before a minor road", 7, 0, 4, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PositionFix newest = *state->GetLatestPosition();
        newest.match.words[0] = c.roadClass;
        newest.match.words[1] = c.form;
        state->positions.Push(&newest);
        after->roadClass = c.afterClass;
        after->turnCode = c.afterTurn;
        EXPECT_EQ(manager->IsSilencedOnLink(), c.silenced);
    }
}

// A tick without a maneuver whose text is the re-route status posts prompt 11 once, not again while
// the status stays, and again after a tick without it (no location either: the status stays shown).
TEST_F(EngineTest, TheRerouteStatusPostsItsPromptOncePerStatus) {
    SpeechRecorder speech;
    StartRouted();
    Tick(Before("AB", 0.4), 90.0, 30.0);
    const struct {
        int32_t status;
        size_t prompts;
    } steps[] = {{1, 1}, {1, 1}, {0, 1}, {1, 2}};
    for (const auto& step : steps) {
        // Off the route, a well matched fix shows the status; an unmatched one the location.
        PositionFix newest = *state->GetLatestPosition();
        SetRoadMatchScore(newest.match, step.status ? 1.0f : 0.0f);
        state->positions.Push(&newest);
        navigator->ResetManeuverState();
        manager->RunInstructions();
        size_t prompts = 0;
        for (const Heard& h : speech.heard)
            if (h.what == "prompt" && h.kind == GpsManager::kPromptRerouting) ++prompts;
        EXPECT_EQ(prompts, step.prompts);
        if (step.status) {
            EXPECT_EQ(manager->IsDeterminingNewRoute(manager->InstructionText()), 1);
        }
    }
}

// The sentence of SpeakInstruction: once per cut-off, again when forced (the mark stays); the chime
// plays the sound and posts an empty sentence; without the route's prompt kind only the approach
// prompt, and only near the next stop; nothing from an empty text or a speech module that is not up.
TEST_F(EngineTest, SpeakInstructionSpeaksEachCutoffOnceUnlessForced) {
    SpeechRecorder speech;
    StartRouted();
    Tick(Before("AB", 0.45), 90.0, 30.0);
    manager->SetInstructionText(u"Turn right on South Road");
    EnableOnly({2});
    manager->SetDistanceValue(0.3);
    manager->SpeakInstruction(true, false, false);
    manager->SpeakInstruction(true, false, false);
    ASSERT_EQ(speech.Said().size(), 1u);
    EXPECT_EQ(speech.Said()[0].kind, 2);
    EXPECT_TRUE(Has(speech.Said()[0].text, u", Turn right on South Road")) << "distance words first";
    manager->SpeakInstruction(true, false, true);
    EXPECT_EQ(speech.Said().size(), 2u) << "forced";
    EXPECT_TRUE(manager->Cutoff(2)->spoken);

    speech.heard.clear();
    EnableOnly({8});
    manager->MutableCutoff(8)->seconds = 1;
    manager->SetDistanceValue(0.02);
    manager->SpeakInstruction(true, false, false);
    ASSERT_EQ(speech.heard.size(), 2u);
    EXPECT_EQ(speech.heard[0].what, "sound");
    EXPECT_EQ(speech.heard[0].text, u"atturnwarning");
    EXPECT_EQ(speech.heard[1].what, "say");
    EXPECT_EQ(speech.heard[1].kind, 18);
    EXPECT_EQ(speech.heard[1].text, u"");

    speech.heard.clear();
    EnableOnly({0, 1, 2, 3, 4});
    manager->SpeakInstruction(false, false, false);
    EXPECT_TRUE(speech.heard.empty()) << "far from the next stop: nothing";
    manager->approachActive = 1;
    navigator->SetRouteDistance(Navigator::kNextStopDistance, 0.15);
    ASSERT_EQ(manager->GetTurnIconKind(), GpsManager::kIconNearStop);
    manager->SpeakInstruction(false, false, false);
    ASSERT_EQ(speech.heard.size(), 1u);
    EXPECT_EQ(speech.heard[0].what, "prompt");
    EXPECT_EQ(speech.heard[0].kind, GpsManager::kPromptApproaching);
    manager->approachActive = 0;

    speech.heard.clear();
    manager->SetInstructionText(u"");
    manager->SpeakInstruction(true, false, true);
    manager->SetInstructionText(u"Turn right");
    speech.ready = false;
    manager->SpeakInstruction(true, false, true);
    EXPECT_TRUE(speech.heard.empty());
}

// The turn words without DirectionNextTurn: the phrase of the turn, none for kinds with bit 3 set.
TEST_F(EngineTest, TurnWordsFollowTheDistanceUnlessBitThreeIsSet) {
    StartRouted();
    manager->SetInstructionText(u"on South Road");
    char16_t out[GpsManager::kInstructionChars + 1];
    manager->AppendTurnWords(out, u"0.3 miles", 8);
    EXPECT_EQ(std::u16string(out), u"0.3 miles, on South Road");
    manager->AppendTurnWords(out, u"0.3 miles", 0x41);
    const std::u16string withWords = out;
    EXPECT_EQ(withWords.rfind(u"0.3 miles, ", 0), 0u);
    EXPECT_GT(withWords.size(), std::u16string(u"0.3 miles, on South Road").size()) << "a phrase between";
    EXPECT_EQ(withWords.substr(withWords.size() - 13), u"on South Road");
}

// What goes to SDK clients: Generic Data 18 once each time the route becomes unusable; the
// turn-instructions message to a subscribed client when the maneuver changes or the client asks.
struct SdkRecord {
    static SdkRecord*& Current() {
        static SdkRecord* current = nullptr;
        return current;
    }
    static void Generic(uint32_t id, int32_t a, int32_t b, int32_t destination) {
        Current()->generic.push_back({int32_t(id), a, b, destination});
    }
    static int Subscribed() { return Current()->subscribed; }
    static int Asked() {
        const int asked = Current()->asked;
        Current()->asked = 0;
        return asked;
    }
    static void Send(const TurnInstructionsReport& report) {
        Current()->reports.push_back(report.instruction);
    }
    std::vector<std::vector<int32_t>> generic;
    std::vector<std::u16string> reports;
    int subscribed = 1;
    int asked = 0;
};

TEST_F(EngineTest, SdkClientsHearOfALostRouteOnceAndOfEachNewManeuver) {
    SdkRecord record;
    SdkRecord::Current() = &record;
    GuidancePeers peers;
    peers.sendGenericData = &SdkRecord::Generic;
    peers.turnInstructionsSubscribed = &SdkRecord::Subscribed;
    peers.takeTurnInstructionsRequest = &SdkRecord::Asked;
    peers.sendTurnInstructions = &SdkRecord::Send;
    Guidance_SetPeers(&peers);
    Start();
    manager = Guidance_GetGpsManager();
    manager->RunInstructions();
    manager->RunInstructions();
    EXPECT_EQ(record.generic, (std::vector<std::vector<int32_t>>{{18, 0, 0, -1}}))
        << "once while no route is usable";
    EXPECT_EQ(manager->InstructionText()[0], 0) << "not re-routing: no status";

    CTrip* trip = navigator->GetTrip();
    trip->AppendStop(StopOn("AB", 0.05));
    trip->AppendStop(StopOn("EF", 0.6));
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
    // The first fix only starts the track: the engine runs once the vehicle moved.
    Tick(Before("AB", 0.46), 90.0, 30.0);
    Tick(Before("AB", 0.45), 90.0, 30.0);
    ASSERT_EQ(record.reports.size(), 1u) << "the first maneuver is new";
    EXPECT_TRUE(Has(record.reports[0], u"South Road"));
    Tick(Before("AB", 0.44), 90.0, 30.0);
    EXPECT_EQ(record.reports.size(), 1u) << "the same maneuver";
    record.asked = 1;
    Tick(Before("AB", 0.43), 90.0, 30.0);
    EXPECT_EQ(record.reports.size(), 2u) << "asked for";
    record.subscribed = 0;
    record.asked = 1;
    Tick(Before("BC", 0.3), 180.0, 30.0);
    EXPECT_EQ(record.reports.size(), 2u) << "nobody subscribed";

    trip->ClearStops();
    manager->RunInstructions();
    EXPECT_EQ(record.generic.size(), 2u) << "lost again";
    Guidance_SetPeers(nullptr);
    SdkRecord::Current() = nullptr;
}

TEST(TurnCodeOfKind, MapsTheLowFourBits) {
    const int32_t expected[16] = {8, 0, 7, 8, 4, 2, 6, 67, 3, 1, 5, 68, 8, 8, 8, 8};
    for (int32_t kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(GpsManager::TurnCodeOfKind(kind), expected[kind]) << kind;
        EXPECT_EQ(GpsManager::TurnCodeOfKind(kind | 0x70), expected[kind]) << "high bits ignored";
    }
}

// The marks of the turn codes: the junction mark over a roundabout (or without a range), the linked
// mark when a ramp follows a motorway maneuver, the exit number in place of a roundabout's turn.
TEST_F(EngineTest, TurnCodesCarryTheirMarks) {
    StartRouted();
    Tick(Before("AB", 0.4), 90.0, 30.0);
    const ManeuverList& list = navigator->GetTrip()->Directions()->Maneuvers();
    const int32_t current = navigator->CurrentManeuverIndex();
    Maneuver* here = list.Get(current);
    const int32_t nextIndex = list.FindNextAnnounced(current + 1, 1, true);
    Maneuver* next = list.Get(nextIndex);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(list.Get(nextIndex + 1), nullptr);

    EXPECT_EQ(manager->GetInstructionCode(5, true), 2) << "no roundabout up to the next maneuver";
    here->linkForm = 1;
    EXPECT_EQ(manager->GetInstructionCode(5, true), 2 | GpsManager::kJunctionMark);
    EXPECT_EQ(manager->GetInstructionCode(5, false), 2);
    here->linkForm = 0;

    const int32_t plain = manager->GetNextTurnCode(true);
    EXPECT_EQ(plain, GpsManager::TurnCodeOfKind(next->turnCode));
    next->linkForm = 4;
    next->roundaboutExit = 3;
    EXPECT_EQ(manager->GetNextTurnCode(true), 3 | GpsManager::kJunctionMark);
    EXPECT_EQ(manager->GetNextTurnCode(false),
              GpsManager::TurnCodeOfKind(next->turnCode) | GpsManager::kJunctionMark);
    next->linkForm = 0;

    const uint8_t nextClass = next->roadClass;
    next->roadClass = 2;
    list.Get(nextIndex + 1)->roadClass = 7;
    EXPECT_EQ(manager->IsLinkedManeuverAhead(true), 1);
    EXPECT_EQ(manager->GetNextTurnCode(true) & GpsManager::kLinkedMark, GpsManager::kLinkedMark);
    list.Get(nextIndex + 1)->linkForm = 1;
    EXPECT_EQ(manager->IsLinkedManeuverAhead(true), 0) << "a roundabout ramp is no link";
    next->roadClass = nextClass;
}

TEST_F(EngineTest, WithoutDirectionsTheCodesAreNeutral) {
    Start();
    GpsManager* gps = Guidance_GetGpsManager();
    EXPECT_EQ(gps->GetNextTurnCode(true), -1);
    EXPECT_EQ(gps->IsLinkedManeuverAhead(false), 0);
    EXPECT_EQ(gps->GetInstructionCode(5, true), 2 | GpsManager::kJunctionMark)
        << "the range cannot be formed";
}

} // namespace
