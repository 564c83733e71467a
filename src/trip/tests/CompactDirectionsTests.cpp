// The compact directions and the next-instruction lookup of guidance, on maneuvers stated by hand in a
// language whose texts are its keys (ReportFixture.h).
#include "ReportFixture.h"
#include "config/ConfigStore.h"
#include "link/ExitText.h"
#include "trip/directions/CompactDirections.h"
#include "trip/directions/TripDirections.h"

namespace {

using namespace phrasetest;

// Pairs the fixture's maneuver list with one CompactDirections per test. The helpers return
// phrases from which expected lines are put together, so a test states the layout and leaves road
// and exit wording to the code that makes it.
class CompactTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        compact = std::make_unique<CompactDirections>(&trip);
    }

    std::u16string CompactHeading(int32_t index) {
        char16_t out[CompactDirections::kPhraseUnits];
        compact->BuildHeadingPhrase(list, index, out);
        return out;
    }
    // Road text with the length limit used when ramps lead up to a road; a plain heading takes
    // RoadText's default instead.
    std::u16string ChainRoad(int32_t index) { return RoadText(index, CompactDirections::kChainRoadChars); }
    std::u16string ExitPhrase(int32_t exit, bool named) {
        char16_t out[CompactDirections::kPhraseUnits] = {};
        GetLanguage()->GetRoundaboutExitPhrase(exit, out, CompactDirections::kPhraseUnits, named, false);
        return out;
    }

    std::unique_ptr<CompactDirections> compact;
};

TEST_F(CompactTest, HeadingLines) {
    struct Case {
        const char* what;
        std::vector<Spec> specs;
        int32_t index;
        // The expected line, from the phrases of the list when it is null.
        std::u16string expected;
    };
    const Spec road{.name = u"Main St"};
    const Case cases[] = {
        {"two ramps, then a named road", {{.name = u"Ramp A", .roadClass = kRamp}, {.name = u"Ramp B", .roadClass = kRamp}, road}, 0, u""},
        {"a ramp named as the ramp word", {{.name = u"Ramp", .roadClass = kRamp}, road}, 0, u""},
        {"a ramp before a road without a name", {{.name = u"Exit 4", .roadClass = kRamp}, {}}, 0, u"A\tExit 4"},
        {"a named roundabout with exit 2", {{.name = u"Place", .roadClass = kRamp, .linkForm = 1, .exit = 2}, road}, 0, u""},
        {"straight at road level 3 continues", {road, {.name = u"Elm St", .roadClass = 3, .turnCode = 1}}, 1, u""},
        {"straight at road level 2 is an instruction", {road, {.name = u"Elm St", .roadClass = 2, .turnCode = 1}}, 1, u""},
        {"a plain junction", {road, {.name = u"Elm St", .turnCode = 4, .reasons = ManeuverReason::kJunction}}, 1, u""},
        {"after a special connector", {{.name = u"Link", .linkForm = 2}, {.name = u"Elm St", .turnCode = 4}}, 1, u""},
    };
    // Goes by position with the cases above: row k here belongs to case k, and the checks on k
    // below depend on the order too, so a new case in the middle shifts them all. The letter
    // before the tab is the line's code.
    const std::u16string expected[] = {
        u"A\tRamp B - ",
        u"A\t",
        u"A\tExit 4",
        u"A\tPlace ",
        u"C\tStraight - ",
        u"A\tStraight - ",
        u"R\tKeep right - ",
        u"C\tKeep right - ",
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        Build(c.specs);
        std::u16string want = expected[k];
        if (c.expected.empty()) {
            if (k == 3) want += ExitPhrase(2, true) + u" - ";
            // The cases up to 3 start with a ramp or roundabout and name the road reached at the
            // end of the list; the later ones name the road of the maneuver itself.
            want += k <= 3 ? ChainRoad(int32_t(c.specs.size()) - 1) : RoadText(c.index);
        }
        EXPECT_EQ(CompactHeading(c.index), want);
        // The flag marks only the straight continuation at road level 3. The last case also begins
        // with C but leaves the flag at 0, so the letter alone does not tell them apart.
        EXPECT_EQ(At(uint32_t(c.index)).phraseFlag, k == 4 ? 1 : 0);
    }

    // A route that splits off while the road stays: "Stay on".
    Build({road, {.name = u"I-95", .reasons = ManeuverReason::kRouteEnded}});
    At(1).endedRoute = 95;
    EXPECT_EQ(CompactHeading(1), u"B\tStay on " + RoadText(1));
}

TEST_F(CompactTest, TheFirstManeuverWithoutARoadHasAnEmptyLineWithoutCode) {
    Build({{}, {.name = u"Main St", .reasons = ManeuverReason::kStreetName}});
    ASSERT_EQ(compact->Format(list), 1);
    EXPECT_EQ(Line(*compact, At(0).externalIndex), u"");
    EXPECT_EQ(At(0).reportTag, 0);
    EXPECT_EQ(At(0).externalIndex, 0) << "no spacer and no trip stop lines before it";
}

TEST_F(CompactTest, Lines) {
    // Three stop names make two legs: Mall is waypoint 1 and Work is destination 2.
    MakeLegs({u"Home", u"Mall", u"Work"});
    Build({{.name = u"Main St", .distance = 1234, .tripDistance = 1234, .tripTime = 30},
           {.name = u"Main St", .reasons = ManeuverReason::kToll, .tripDistance = 1500, .tripTime = 40, .stopNumber = 1},
           {.name = u"Elm St", .reasons = ManeuverReason::kStreetName, .tripDistance = 1800, .tripTime = 50,
            .legIndex = 1},
           {.name = u"Oak St", .reasons = ManeuverReason::kStreetName, .tripDistance = 2260, .tripTime = 60,
            .legIndex = 1}});
    At(3).stopNumber = 2;
    ASSERT_EQ(compact->Format(list), 1);
    const std::vector<std::u16string> body = Body(*compact);
    // Every maneuver of a group takes its heading; one decimal whatever the trip manager's decimals.
    EXPECT_EQ(At(1).externalIndex, At(0).externalIndex);
    // Maneuver 1 stays on Main St and so forms a group with maneuver 0: one heading, two drive
    // lines in a row, and no code of its own.
    EXPECT_EQ(At(1).driveLine, At(0).driveLine + 1);
    EXPECT_EQ(At(1).reportTag, 0);
    // Distances count thousandths of a mile and are rounded to one decimal: 1234 gives 1.2 here,
    // and 2260 gives 2.3 on the destination line.
    EXPECT_NE(Line(*compact, At(0).driveLine).find(u"Drive 1.2 miles"), std::u16string::npos);
    EXPECT_NE(Line(*compact, At(0).driveLine).find(u"\t1.2\t"), std::u16string::npos);
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(body[0], kSpacer);
    EXPECT_EQ(body[1], u"0\tHome");
    // The waypoint line comes two entries past the drive line of the maneuver that reaches stop 1,
    // with the trip distance so far, 1500, as 1.5.
    EXPECT_EQ(body[size_t(At(1).driveLine) + 2], u"1\tMall\t1.5\t0:02");
    EXPECT_EQ(body.back(), u"2\tWork\t2.3\t0:04");
    EXPECT_EQ(body[body.size() - 2], kSpacer);
    EXPECT_EQ(compact->LineCount(DirectionsFormatter::kHeaderList), 1);
    KeyTextList roads;
    EXPECT_EQ(compact->GetLineRoads(At(2).externalIndex, roads), 0) << "no road references";

    // An empty list answers 0 and must leave the lines of the last run as they were.
    ManeuverList empty(nullptr);
    EXPECT_EQ(compact->Format(empty), 0);
    EXPECT_EQ(Body(*compact), body);

    // No waypoint line when the last maneuver reaches no stop; the destination line all the same.
    At(3).stopNumber = -1;
    // Maneuver 1 still has stop number 1, yet its waypoint line goes too; the destination line
    // keeps its figures from the last maneuver.
    ASSERT_EQ(compact->Format(list), 1);
    const std::vector<std::u16string> again = Body(*compact);
    EXPECT_EQ(again.back(), u"2\tWork\t2.3\t0:04");
    for (const std::u16string& line : again)
        EXPECT_NE(line.substr(0, 2), u"1\t");
}

TEST_F(CompactTest, TheFormatterFollowsTheNextTurnSetting) {
    ConfigStore* store = GetConfigStore();
    ASSERT_NE(store, nullptr);
    const int32_t saved = store->GetInt("User Settings", "DirectionNextTurn");
    for (int32_t setting : {0, 1}) {
        Config_SetUserInt("User Settings", "DirectionNextTurn", setting);
        // A new object for each setting, because the formatter is chosen once and then kept, as
        // the second GetFormatter call shows.
        TripDirections directions(&trip);
        DirectionsFormatter* first = directions.GetFormatter();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(directions.GetFormatter(), first);
        EXPECT_EQ(dynamic_cast<CompactDirections*>(first) != nullptr, setting == 0);
        EXPECT_EQ(dynamic_cast<DirectionsReport*>(first) != nullptr, setting != 0);
    }
    Config_SetUserInt("User Settings", "DirectionNextTurn", saved);
}

class LookupTest : public CompactTest {
protected:
    // The heading line indexes a formatter would have stamped.
    void Stamp(const std::vector<int32_t>& headings, const std::u16string& codes = u"") {
        // Lets the lookups be tested without a formatting run. The drive line is put one after the
        // heading, and a dot or a missing letter in codes means no code: with A.C the first and
        // third maneuver get one.
        for (size_t i = 0; i < headings.size(); ++i) {
            At(uint32_t(i)).externalIndex = headings[i];
            At(uint32_t(i)).driveLine = headings[i] + 1;
            At(uint32_t(i)).reportTag = i < codes.size() && codes[i] != u'.' ? codes[i] : 0;
        }
    }
};

TEST_F(LookupTest, FindNextInstruction) {
    Build({{}, {}, {}, {}, {}, {}});
    Stamp({1, 1, 5, 5, 9, 9});
    // An instruction begins where the heading index changes: from 0 that is maneuver 2 (1 to 5),
    // and the second change is maneuver 4 (5 to 9).
    EXPECT_EQ(list.FindNextInstruction(0, 1), 2);
    EXPECT_EQ(list.FindNextInstruction(0, 2), 4) << "n = 2 skips one heading change";
    EXPECT_EQ(list.FindNextInstruction(4, 1), -1);
    EXPECT_EQ(list.FindNextInstruction(6, 1), -1);
    EXPECT_EQ(list.FindNextInstruction(-1, 1), -1);
    // It shares heading 5 with maneuver 2, so only its ramp class makes it count.
    At(3).roadClass = kRamp;
    EXPECT_EQ(list.FindNextInstruction(2, 1), 3) << "a ramp-like maneuver counts";

    // With skipping, the name changes after the start are passed one start at a time.
    Build({{}, {}, {}, {}});
    Stamp({1, 3, 5, 7});
    At(1).phraseFlag = 1;
    At(2).phraseFlag = 1;
    EXPECT_EQ(list.FindNextInstructionEx(0, 1, false), 1);
    // Maneuvers 1 and 2 carry the flag and are passed, leaving 3; once 3 carries it as well,
    // nothing is left.
    EXPECT_EQ(list.FindNextInstructionEx(0, 1, true), 3);
    At(3).phraseFlag = 1;
    EXPECT_EQ(list.FindNextInstructionEx(0, 1, true), -1);

    int32_t heading = 0, turn = 0, roundabout = 0, exit = 0, index = 7;
    EXPECT_EQ(list.GetNextInstructionInfo(3, &heading, &turn, &roundabout, &exit, &index, 1, false), 0);
    EXPECT_EQ(index, -1);
    // Maneuver 2 still has its phraseFlag and is found only because skipping is off in the call
    // below.
    At(2).turnCode = 5;
    At(2).linkForm = 1;
    At(2).roundaboutExit = 3;
    EXPECT_EQ(list.GetTurnInfo(1, &heading, &turn, &roundabout, &exit, &index, 1, false), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(heading, 5);
    EXPECT_EQ(turn, 5);
    EXPECT_EQ(roundabout, 1);
    EXPECT_EQ(exit, 3);
}

TEST_F(LookupTest, ExitAndRoadText) {
    // A ramp chain whose first ramp has an exit number, reaching a named road.
    Build({{.name = u"Main St"}, {.name = u"Exit", .roadClass = kRamp}, {.roadClass = kRamp}, {.name = u"I-95"}});
    Stamp({1, 3, 3, 6});
    At(1).signPost.exitNumber = 12;
    char16_t exitText[32];
    ASSERT_EQ(list.GetExitText(1, exitText, 32, nullptr), 1);
    ASSERT_NE(exitText[0], 0);
    char16_t out[128];
    CWideString road;
    // Set beforehand, so that a call which changes the flag and leaves it changed would be
    // noticed.
    list.bracketSuppression = 1;
    // From maneuver 0 the next instruction is ramp 1 with exit 12; ramp 2 shares its heading and
    // has no name, so the road is taken from maneuver 3.
    ASSERT_EQ(list.GetNextExitAndRoadText(0, out, 128, true, &road), 1);
    EXPECT_EQ(std::u16string(out), std::u16string(exitText) + u" - " + RoadText(3, 63));
    EXPECT_TRUE(road.EqualsText(RoadText(3, 63).c_str()));
    EXPECT_EQ(list.bracketSuppression, 1) << "the flag's old value is back";
    // Room for 5 units leaves 4 characters and the terminator; the text is cut but the answer is
    // still 1.
    ASSERT_EQ(list.GetNextExitAndRoadText(0, out, 5, true, nullptr), 1);
    EXPECT_EQ(std::u16string(out), (std::u16string(exitText) + u" - ").substr(0, 4));
    // No instruction follows the last maneuver, and the buffer is emptied so that text from the
    // call before does not linger.
    EXPECT_EQ(list.GetNextExitAndRoadText(3, out, 128, true, nullptr), 0);
    EXPECT_EQ(out[0], 0);

    // A roundabout with exit 2 gives only the road, and no road string.
    Build({{.name = u"Main St"}, {.name = u"Place", .roadClass = kRamp, .linkForm = 1, .exit = 2}, {.name = u"Elm St"}});
    Stamp({1, 3, 6});
    CWideString none;
    ASSERT_EQ(list.GetNextExitAndRoadText(0, out, 128, true, &none), 1);
    EXPECT_EQ(std::u16string(out), RoadText(2, 63));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(LookupTest, ExitTextIsNumberedWhenALaterRampIsSignedWithItsSecondDestination) {
    struct Case {
        const char* what;
        const char16_t* laterFirst;
        const char16_t* laterSecond;
        bool numbered;
    };
    const Case cases[] = {
        {"equal but for case", u"NICE", u"", true},
        {"another destination", u"Menton", u"", false},
        {"the later ramp has two", u"Nice", u"Menton", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({{.name = u"Exit", .roadClass = kRamp, .signText = u"Monaco"}, {.roadClass = kRamp, .signText = c.laterFirst}, {}});
        Maneuver& ramp = At(0);
        ramp.signPost.exitNumber = 12;
        ramp.signPost.descriptionOffset = 0;
        // This ramp is signed with two destinations, Monaco and Nice. The numbered form is
        // expected only when the later ramp is signed with Nice alone, in whatever case.
        ramp.signPost.entryCount = 2;
        Put(ramp.signText2, u"Nice");
        Put(At(1).signText2, c.laterSecond);
        // Both forms are produced by FormatExitText itself with different flags, so the test
        // checks which form is chosen and not its spelling. Were the two equal, it could not tell,
        // hence the assertion that they differ.
        char16_t plain[32], numbered[32], got[32];
        FormatExitText(ramp.signPost, ramp.exitNumberText, ramp.exitOtherText, ramp.signText1, ramp.signText2, plain,
                       32, ExitTextFlags::kFirstSignText, GetLanguage(), nullptr, &m_tables);
        FormatExitText(ramp.signPost, ramp.exitNumberText, ramp.exitOtherText, ramp.signText1, ramp.signText2,
                       numbered, 32, ExitTextFlags::kSignTextForm, GetLanguage(), nullptr, &m_tables);
        ASSERT_NE(std::u16string(plain), std::u16string(numbered));
        CWideString exitString;
        list.GetExitText(0, got, 32, &exitString);
        EXPECT_EQ(std::u16string(got), std::u16string(c.numbered ? numbered : plain));
        EXPECT_TRUE(exitString.EqualsText(got));
    }
}

TEST_F(LookupTest, InstructionSummary) {
    Build({{.name = u"Main St", .turnCode = 4, .distance = 500},
           {.name = u"Main St", .distance = 300},
           {.name = u"Elm St", .turnCode = 5, .distance = 400},
           {.name = u"Exit", .roadClass = kRamp, .turnCode = 4, .distance = 200},
           {.roadClass = kRamp, .distance = 100},
           {.name = u"I-95", .distance = 1000},
           {.name = u"Oak St", .distance = 100}});
    // Codes fall on maneuvers 0 (A), 2 (C) and 6 (R), while the headings group the maneuvers as
    // 0-1, 2, 3-5 and 6.
    Stamp({1, 1, 4, 7, 7, 7, 9}, u"A.C...R");
    char16_t text[256], road[128];
    int32_t turn = -1, roundabout = -1, driveLine = -1;
    double distance = -1;
    // A maneuver with code C is no instruction here, so both texts are emptied, but the drive line
    // is still given: heading 4 plus 1 is 5.
    EXPECT_EQ(list.GetInstructionSummary(2, text, 256, road, 128, &turn, &roundabout, &distance, false, false, &driveLine),
              ManeuverList::kSummaryNoInstruction);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(road[0], 0);
    EXPECT_EQ(driveLine, 5);
    EXPECT_EQ(list.GetInstructionSummary(9, text, 256, road, 128, &turn, &roundabout, &distance, false, false, nullptr),
              ManeuverList::kSummaryNone);

    // Walking back reaches the 'A'; the distance runs to the next 'A' or 'R' ('C' counts with include).
    ASSERT_EQ(list.GetInstructionSummary(1, text, 256, road, 128, &turn, &roundabout, &distance, true, false, nullptr),
              ManeuverList::kSummaryFound);
    EXPECT_EQ(turn, 4);
    // Maneuvers 0 to 5 add up to 500 + 300 + 400 + 200 + 100 + 1000 = 2500, which reads 2.5; the
    // walk back has moved the start from 1 to 0.
    EXPECT_DOUBLE_EQ(distance, 2.5);
    EXPECT_EQ(std::u16string(text), u"Keep right on " + RoadText(0) + u" for 2.5 miles.");
    EXPECT_EQ(std::u16string(road), RoadText(0));
    ASSERT_EQ(list.GetInstructionSummary(0, text, 256, road, 128, &turn, &roundabout, &distance, false, true, nullptr),
              ManeuverList::kSummaryFound);
    // With the C at maneuver 2 counted, only 500 + 300 = 800 remain.
    EXPECT_DOUBLE_EQ(distance, 0.8);

    // A ramp takes its road from the first maneuver after it that is no ramp and has a road.
    At(3).reportTag = u'A';
    ASSERT_EQ(list.GetInstructionSummary(3, text, 256, road, 128, &turn, &roundabout, &distance, false, false, nullptr),
              ManeuverList::kSummaryFound);
    // Maneuver 4 is a ramp too, so the road comes from 5; the distance is 200 + 100 + 1000 = 1300.
    EXPECT_EQ(std::u16string(road), RoadText(5));
    EXPECT_EQ(std::u16string(text), u"Keep right on " + RoadText(5) + u" for 1.3 miles.");

    // In kilometres the figure is kilometres, and the text says so.
    ConfigStore* store = GetConfigStore();
    const int32_t saved = store->GetInt("User Settings", "DistUnits");
    Config_SetUserInt("User Settings", "DistUnits", 1);
    // The same 1300 reads 1.3 in both units: only the unit word changes, and the figure is not
    // converted.
    list.GetInstructionSummary(3, text, 256, road, 128, &turn, &roundabout, &distance, false, false, nullptr);
    Config_SetUserInt("User Settings", "DistUnits", saved);
    EXPECT_EQ(std::u16string(text), u"Keep right on " + RoadText(5) + u" for 1.3 km.");
}

} // namespace
