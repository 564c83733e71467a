// The instruction phrases of maneuvers stated by hand, in a language whose texts are its keys (so the
// keys, their flags and their order show in the result), with region tables of a few countries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhraseFixture.h"
#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "region/RegionCodes.h"
#include "region/tests/RegionTestFiles.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/ManeuverList.h"

namespace {

using namespace phrasetest;

// A road with two texts shows one first and the other in brackets. Class 3 puts the name first
// even in France; for class 4 the country decides, and without a country the name leads. Class 5
// and link form 2 put the second name first, so "C1" of class 3 still comes out as "Link (C1)".
TEST_F(PhraseTest, RoadTextsPutTheNamesInTheOrderOfTheirCountryAndRoad) {
    struct Case {
        const char* what;
        Spec spec;
        // Nonzero drops the bracketed text and keeps whichever one leads, so the same "N7" and
        // "Rue Haute" give "Rue Haute" for class 4 in France but "N7" for class 3.
        uint8_t suppression;
        // Counts the characters kept, without a terminator: 5 turns "Interstate" into "Inter".
        int32_t limit;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"class 3 anywhere",
         {.name = u"N7", .roadClass = 3, .country = kFrance, .streetName = u"Rue Haute"},
         0,
         127,
         u"N7 (Rue Haute)"},
        {"class 4 in US", {.name = u"CR 12", .streetName = u"Elm St"}, 0, 127, u"CR 12 (Elm St)"},
        {"class 4 elsewhere",
         {.name = u"N7", .country = kFrance, .streetName = u"Rue Haute"},
         0,
         127,
         u"Rue Haute (N7)"},
        {"class 4 without an abbreviation",
         {.name = u"N7", .country = 0, .streetName = u"Rue Haute"},
         0,
         127,
         u"N7 (Rue Haute)"},
        {"class 4 in the name-first code",
         {.name = u"A40", .country = kNameFirstCountry, .streetName = u"Western Av"},
         0,
         127,
         u"A40 (Western Av)"},
        {"a ferry puts the second name first",
         {.name = u"F1", .roadClass = 5, .streetName = u"Ferry"},
         0,
         127,
         u"Ferry (F1)"},
        {"a special connector too",
         {.name = u"C1", .roadClass = 3, .linkForm = 2, .streetName = u"Link"},
         0,
         127,
         u"Link (C1)"},
        {"suppressed brackets, second first",
         {.name = u"N7", .country = kFrance, .streetName = u"Rue Haute"},
         1,
         127,
         u"Rue Haute"},
        {"suppressed brackets, name first",
         {.name = u"N7", .roadClass = 3, .streetName = u"Rue Haute"},
         1,
         127,
         u"N7"},
        {"a limit cuts", {.name = u"Interstate"}, 0, 5, u"Inter"},
    };
    for (const Case& c : cases) {
        Build({c.spec});
        // Set for each case, zero included, so that a suppression from one row can't reach the
        // next.
        list.bracketSuppression = c.suppression;
        EXPECT_EQ(RoadText(0, c.limit), c.expected) << c.what;
    }
}

// The word is added only when three conditions hold together. The first row meets them all and
// each later row takes just one away, so a failure points at the condition that broke.
TEST_F(PhraseTest, TheHeadingWordNeedsATurnARouteNumberAndNorthAmericaInstalled) {
    struct Case {
        uint8_t turnCode;
        uint32_t routeNumber;
        int32_t region;
        const char16_t* expected;
    };
    const Case cases[] = {
        {5, 5, region::kRegionNorthAmerica, u"I-5 North"},
        {0, 5, region::kRegionNorthAmerica, u"I-5"},
        {5, 0, region::kRegionNorthAmerica, u"I-5"},
        {5, 5, region::kRegionEurope, u"I-5"},
    };
    for (const Case& c : cases) {
        Build({{.name = u"I-5", .roadClass = 1, .turnCode = c.turnCode}});
        // The number is a field of its own, apart from the name: with 0 here the road is still
        // called "I-5", yet the heading word is gone.
        At(0).routeNumber = c.routeNumber;
        At(0).direction = 1;
        // This is the region of the installed tables, not the country of the maneuver. The road is
        // the same in all four rows, and Europe alone is enough to lose "North".
        m_tables.currentRegion = c.region;
        // The cast makes a failure print the turn code as a number; a uint8_t would be streamed as
        // a character.
        EXPECT_EQ(RoadText(0), c.expected) << int(c.turnCode) << " " << c.routeNumber << " " << c.region;
    }
}

// A heading is one letter, a tab and the phrase. The comparison is exact, so the letter is tested
// along with the words, and so is the space that "Turn right " keeps when no road follows it.
TEST_F(PhraseTest, HeadingPhrasesByTurnRoadAndReason) {
    struct Case {
        const char* what;
        std::vector<Spec> specs;
        int32_t index;
        const char16_t* expected;
    };
    // Going straight shows how class decides: onto "Oak Ave" of class 3 it is a change of name
    // marked 'C', onto "US 1" of class 2 an ordinary 'A' line. Reason bits change the wording too:
    // turn code 5 with 0x100 gives "Stay on Oak Ave as it turns right" instead of a plain turn.
    const Case cases[] = {
        {"the first maneuver heads out", {{.name = u"Main St"}}, 0, u"A\tGo north on Main St"},
        {"a trip that begins off the roads", {{.turnCode = 5}}, 0, u"A\tBegin your trip"},
        {"an unnamed turn", {{.name = u"Main St"}, {.turnCode = 5}}, 1, u"A\tTurn right "},
        {"straight on a small road changes its name",
         {{.name = u"Main St"}, {.name = u"Oak Ave", .roadClass = 3, .turnCode = 1}},
         1,
         u"C\tProceed ahead as name changes to Oak Ave"},
        {"straight on a major road",
         {{.name = u"Main St"}, {.name = u"US 1", .roadClass = 2, .turnCode = 1}},
         1,
         u"A\tStraight on US 1"},
        {"a named U-turn shows no road",
         {{.name = u"Main St"}, {.name = u"Main St", .turnCode = 2}},
         1,
         u"A\tTurn around"},
        {"a plain junction",
         {{.name = u"Main St"}, {.name = u"Oak Ave", .turnCode = 5, .reasons = 0x100}},
         1,
         u"R\tStay on Oak Ave as it turns right"},
        {"after a special connector",
         {{.name = u"Link", .linkForm = 2}, {.name = u"Oak Ave", .turnCode = 9, .reasons = 0x110}},
         1,
         u"C\tStay on Oak Ave as it turns left"},
        {"a keep",
         {{.name = u"Main St"}, {.name = u"Oak Ave", .turnCode = 4, .reasons = 0x10}},
         1,
         u"A\tKeep right on Oak Ave"},
        {"a turn of no name",
         {{.name = u"Main St"}, {.name = u"Oak Ave", .turnCode = 3, .reasons = 0x10}},
         1,
         u"A\tGet on Oak Ave"},
        {"a route that splits off",
         {{.name = u"I-5", .roadClass = 1}, {.name = u"I-5", .roadClass = 1, .turnCode = 1, .reasons = 0x80}},
         1,
         u"B\tStay on I-5 as I-405 splits off"},
        {"the ferry", {{.name = u"Main St"}, {.roadClass = 5, .turnCode = 1}}, 1, u"A\tTake the ferry"},
        {"an index past the list", {{.name = u"Main St"}}, 3, u""},
    };
    for (const Case& c : cases) {
        Build(c.specs);
        // Supplies the "north" of "Go north on Main St". The other rows carry it without showing
        // it, since only a first maneuver with a name heads out in a direction.
        At(0).direction = 1;
        // The size is tested first because several rows have a single maneuver, where specs[1]
        // would not exist. Reason 0x80 only says that a route ends; the route named in "as I-405
        // splits off" has to be filled in by hand.
        if (c.specs.size() > 1 && (c.specs[1].reasons & 0x80)) {
            At(1).endedRoute = 405;
            Put(At(1).endedRouteName, u"I-405");
        }
        EXPECT_EQ(Heading(c.index), c.expected) << c.what;
    }
    // Building the phrase also writes to the maneuver. The list is built anew so that the flag
    // read below comes from this one call, whose text the table has already checked.
    Build({{.name = u"Main St"}, {.name = u"Oak Ave", .roadClass = 3, .turnCode = 1}});
    Heading(1);
    EXPECT_EQ(At(1).phraseFlag, 1) << "marked as a change of name";
}

// Reasons 0x12 hold the 0x2 bit that the toll rows of the drive lines use as well. The remark
// belongs to the maneuver where the toll starts; the next one, also a toll road but without that
// bit, is worded without it.
TEST_F(PhraseTest, ATollRoadStartsWithItsRemark) {
    Build({{.name = u"Main St"}, {.name = u"Toll Rd", .turnCode = 5, .reasons = 0x12}, {.name = u"Toll Rd"}});
    At(1).toll = 1;
    At(2).toll = 1;
    EXPECT_EQ(Heading(1), u"A\tTurn right on Toll Rd (Start toll)");
    // The third maneuver is made a straight one after the build, so its code, text and class are
    // set one by one. Class 2 gives the wording of the major road case in the heading table.
    At(2).turnCode = 1;
    Put(At(2).turnText, u"Straight");
    At(2).roadClass = 2;
    EXPECT_EQ(Heading(2), u"A\tStraight on Toll Rd") << "the toll goes on";
}

// A turn off a road that only goes on at the node it is left by is a continuation ('C'); where a
// third road meets it is an instruction at a junction ('A').
TEST_F(PhraseTest, ATurnAtANodeOfTwoLinksContinues) {
    for (bool third : {false, true}) {
        // Made anew in each pass, because both passes use the same grid id with different links.
        // It stays in scope until the heading is built, since the third road exists only in this
        // grid.
        routetest::TestGrids grids;
        std::vector<routetest::Node> nodes = {{0, 0}, {100, 0}, {200, 0}, {100, 100}};
        // Node 1 is where the two roads meet: it has links 0 and 1, and with the third road link 2
        // as well. Node 0 has a single link in both passes, so it can't account for the different
        // letters.
        std::vector<routetest::Link> links = {{0, 1}, {1, 2}};
        if (third) links.push_back({1, 3});
        GridBlobBuilder b(kGrid);
        routetest::AddRoadTables(b, nodes, links);
        grids.Add(b);
        Build({{.name = u"Main St"}, {.name = u"Oak Ave", .turnCode = 9, .reasons = 0x10}});
        // The first road is driven over link 0, from which the phrase finds the node where the
        // turn is made.
        At(0).links.Append(ManeuverLink{0.1, 0, kGrid, 1});
        EXPECT_EQ(Heading(1),
                  third ? u"A\tTurn left on Oak Ave" : u"C\tTurn left on Oak Ave");
    }
}

// The phrase of a ramp looks both ways: back at the road it leaves and ahead to the road it leads
// to. The tests therefore state the whole run of maneuvers and ask for the one at index 1.
TEST_F(PhraseTest, RampPhrases) {
    struct Case {
        const char* what;
        int32_t language;
        std::vector<Spec> specs;
        const char16_t* expected;
    };
    const Spec motorwayGb = {.name = u"M4", .roadClass = 1, .country = kNameFirstCountry};
    // The same unnamed ramp follows two roads: after the class 1 "M4" it reads "Take right ramp",
    // after the class 2 "A4" it reads "Turn right on ramp".
    const Spec keepRightGb = {.roadClass = kRamp, .turnCode = 4, .country = kNameFirstCountry};
    const Spec roadGb = {.name = u"A40", .roadClass = 3, .turnCode = 5, .country = kNameFirstCountry};
    const Spec motorwayDe = {.name = u"A8", .roadClass = 1, .country = kExitWordCountry};
    // The sign text names the exit, and the language decides where it goes: "Ulm exit" in English,
    // "exit  Ulm" in French, and in German at the very end as "direction Ulm".
    const Spec exitDe = {.roadClass = kRamp, .turnCode = 4, .country = kExitWordCountry, .signText = u"Ulm"};
    const Spec roadDe = {.name = u"B10", .roadClass = 3, .turnCode = 9, .country = kExitWordCountry};
    // Ramps without a name, or named just "Ramp", are passed over until a real name turns up. With
    // "Ramp", "Ramp", "Oak Ave" the walk reaches Oak Ave; with "Ramp", "Exit Rd" it stops there,
    // and the line names both Exit Rd and the road after it. A sign that already contains
    // "roadExit" drops both the sign and the exit word. The doubled spaces are part of the
    // expected text.
    const Case cases[] = {
        {"keep right where traffic keeps left, after a motorway",
         kLanguageUsEnglish,
         {motorwayGb, keepRightGb, roadGb},
         u"A\tTake right ramp and then turn right on A40"},
        {"the same in German",
         kLanguageGerman,
         {motorwayGb, keepRightGb, roadGb},
         u"A\tTake Ramp and then right turn on A40"},
        {"after a road that is no motorway",
         kLanguageUsEnglish,
         {{.name = u"A4", .roadClass = 2, .country = kNameFirstCountry}, keepRightGb, roadGb},
         u"A\tTurn right on ramp and then turn right on A40"},
        {"the exit word after the exit's name",
         kLanguageUsEnglish,
         {motorwayDe, exitDe, roadDe},
         u"A\tTake Ulm exit  and then turn left on B10"},
        {"the exit word first in French",
         kLanguageFrench,
         {motorwayDe, exitDe, roadDe},
         u"A\tTake exit  Ulm and then turn left on B10"},
        {"German names the exit last",
         kLanguageGerman,
         {motorwayDe, exitDe, roadDe},
         u"A\tTake Exit  and then left turn on B10 direction Ulm"},
        {"a sign that holds the exit word",
         kLanguageUsEnglish,
         {motorwayDe,
          {.roadClass = kRamp, .turnCode = 4, .country = kExitWordCountry, .signText = u"roadExit 12"},
          roadDe},
         u"A\tTake ramp and then turn left on B10"},
        {"a chain of ramps to a named road takes one line",
         kLanguageUsEnglish,
         {{.name = u"Main St", .roadClass = 2},
          {.roadClass = kRamp, .turnCode = 4},
          {.roadClass = kRamp, .turnCode = 1},
          {.name = u"I-5", .roadClass = 1, .turnCode = 8}},
         u"A\tTake ramp to I-5"},
        {"a ramp named like the ramp word walks on",
         kLanguageUsEnglish,
         {{.name = u"Main St", .roadClass = 2},
          {.roadClass = kRamp, .turnCode = 4},
          {.name = u"Ramp", .roadClass = kRamp, .turnCode = 1},
          {.name = u"Ramp", .roadClass = kRamp, .turnCode = 1},
          {.name = u"Oak Ave", .roadClass = 3, .turnCode = 5}},
         u"A\tTake ramp and then turn right on Oak Ave"},
        {"a ramp of another name stops the walk",
         kLanguageUsEnglish,
         {{.name = u"Main St", .roadClass = 2},
          {.roadClass = kRamp, .turnCode = 4},
          {.name = u"Ramp", .roadClass = kRamp, .turnCode = 1},
          {.name = u"Exit Rd", .roadClass = kRamp, .turnCode = 1},
          {.name = u"Oak Ave", .roadClass = 3, .turnCode = 5}},
         u"A\tTake ramp to Exit Rd and then turn right on Oak Ave"},
        {"the last maneuver",
         kLanguageUsEnglish,
         {{.name = u"Main St", .roadClass = 2}, keepRightGb},
         u"A\tTake the ramp"},
    };
    for (const Case& c : cases) {
        // Set for each row, since the language would otherwise carry over from the row before.
        UseLanguage(c.language);
        Build(c.specs);
        EXPECT_EQ(Heading(1), c.expected) << c.what;
    }
}

// An exit number takes precedence over the turn code: code 5 never shows as "right" while an exit
// is given, and only the ring without one falls back to its own turn, code 9 giving "turn left". A
// ring called "Roundabout" counts as unnamed.
TEST_F(PhraseTest, RoundaboutPhrases) {
    struct Case {
        const char* what;
        int32_t language;
        Spec ring;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a named roundabout",
         kLanguageUsEnglish,
         {.name = u"Place Ronde", .turnCode = 5, .linkForm = 1, .exit = 2},
         u"A\tAt the Place Ronde take second exit on Rue Basse"},
        {"an unnamed one",
         kLanguageUsEnglish,
         {.name = u"Roundabout", .turnCode = 5, .linkForm = 1, .exit = 2},
         u"A\tAt the roundabout, take second exit on Rue Basse"},
        {"an unnamed one in German",
         kLanguageGerman,
         {.name = u"Roundabout", .turnCode = 5, .linkForm = 1, .exit = 2},
         u"A\tTake second Exit at the roundabout on Rue Basse"},
        {"a named one in German",
         kLanguageGerman,
         {.name = u"Sternplatz", .turnCode = 5, .linkForm = 1, .exit = 3},
         u"A\tat Sternplatz take third Exit on Rue Basse"},
        {"no exit number: the roundabout's own turn",
         kLanguageUsEnglish,
         {.name = u"Place Ronde", .turnCode = 9, .linkForm = 1},
         u"A\tAt the Place Ronde turn left on Rue Basse"},
        {"to the road in Spanish",
         kSpanish,
         {.name = u"Glorieta", .turnCode = 5, .linkForm = 1, .exit = 1},
         u"A\tAt Glorieta take first exit to Rue Basse"},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        // The road named in the phrase is the one after the ring, so a third maneuver is needed
        // even though only the second is asked for.
        Build({{.name = u"Rue Haute"}, c.ring, {.name = u"Rue Basse", .turnCode = 1}});
        EXPECT_EQ(Heading(1), c.expected) << c.what;
    }
    // The last row leaves Spanish set. With no road after the ring the result is wholly empty,
    // without even the letter and tab, whereas a ramp in last place still gets "Take the ramp".
    UseLanguage(kLanguageUsEnglish);
    Build({{.name = u"Rue Haute"}, {.name = u"Place Ronde", .linkForm = 1, .exit = 2}});
    EXPECT_EQ(Heading(1), u"") << "nothing for the last maneuver";
}

// A drive line is the letter E, the drive text, the trip's distance and the trip's time, parted by
// tabs. Short drives add the number of links as blocks, the long ones of 30 to 90 miles the time
// instead.
TEST_F(PhraseTest, DriveLines) {
    struct Case {
        const char* what;
        // Thousandths of the unit shown, with no conversion: 200 reads 0.2 km when the units are
        // kilometres. The least distance lies between 70 and 71, where "less than 0.1" turns into
        // "0.1".
        int32_t distance;
        // Shown to the nearest five minutes, and whole hours omit the minutes: 1:58 becomes "2
        // hr", 1:02 becomes "1 hr" and 1:15 stays "1 hr 15 min".
        double hours;
        uint32_t links;
        int32_t units;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"below the least distance", 70, 0, 0, 0, u"E\tDrive less than 0.1 miles\t1.5\t0:15"},
        {"the least distance", 71, 0, 0, 0, u"E\tDrive 0.1 miles\t1.5\t0:15"},
        {"a mile of city blocks", 1000, 1.0 / 60, 10, 0, u"E\tDrive 1.0 miles (~ 10 blocks)\t1.5\t0:15"},
        {"one block", 100, 1.0 / 60, 1, 0, u"E\tDrive 0.1 miles (~ 1 block)\t1.5\t0:15"},
        {"a block in kilometres", 200, 1.0 / 60, 1, 1, u"E\tDrive 0.2 km (~ 1 block)\t1.5\t0:15"},
        {"too short a block in kilometres", 50, 1.0 / 60, 1, 1, u"E\tDrive less than 0.1 km\t1.5\t0:15"},
        {"hours round to five minutes", 90000, 1 + 58.0 / 60, 40, 0,
         u"E\tDrive 90.0 miles (~2 hr)\t1.5\t0:15"},
        {"minutes alone", 30000, 45.0 / 60, 40, 0, u"E\tDrive 30.0 miles (~45 min)\t1.5\t0:15"},
        {"an hour and two minutes", 50000, 1 + 2.0 / 60, 40, 0, u"E\tDrive 50.0 miles (~1 hr)\t1.5\t0:15"},
        {"an hour and a quarter", 50000, 1.25, 40, 0, u"E\tDrive 50.0 miles (~1 hr 15 min)\t1.5\t0:15"},
    };
    report.decimals = 1;
    for (const Case& c : cases) {
        Build({{.name = u"Main St"}});
        At(0).distance = c.distance;
        // Times are kept in thousandths of an hour, so 1.25 hours are stored as 1250. The trip
        // time of 250 below is a quarter of an hour and prints as 0:15.
        At(0).time = c.hours * 1000;
        At(0).tripDistance = 1500;
        At(0).tripTime = 250;
        // The block count comes from how many links the maneuver holds: ten links make "~ 10
        // blocks", one makes "~ 1 block".
        for (uint32_t i = 0; i < c.links; ++i)
            At(0).links.Append(ManeuverLink{0.1, uint16_t(i), kGrid, 1});
        EXPECT_EQ(Drive(0, c.units), c.expected) << c.what;
    }
}

// The remark ends the line of the road being driven but is read from the maneuver ahead, whose
// reasons tell what is reached. "State" or "Provincial" follows the country of the first road, the
// only one given as Canada in that row. In "US/CA Country Line" the CA is Canada, not the state
// text set below.
TEST_F(PhraseTest, DriveLinesTellOfBordersTollsAndRamps) {
    report.decimals = 1;
    struct Case {
        const char* what;
        std::vector<Spec> specs;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a state line",
         {{.name = u"I-80"}, {.name = u"I-80", .reasons = 0x1}},
         u"E\tDrive 1.0 miles (~ 10 blocks) (to CA/NV State Line)\t1.5\t0:15"},
        {"a provincial line",
         {{.name = u"Hwy 17", .country = kCanada}, {.name = u"Hwy 17", .reasons = 0x1}},
         u"E\tDrive 1.0 miles (~ 10 blocks) (to CA/NV Provincial Line)\t1.5\t0:15"},
        {"a country line",
         {{.name = u"I-5"}, {.name = u"Hwy 99", .reasons = 0x1001, .country = kCanada}},
         u"E\tDrive 1.0 miles (~ 10 blocks) (to US/CA Country Line)\t1.5\t0:15"},
        {"a toll begins",
         {{.name = u"Main St"}, {.name = u"Toll Rd", .reasons = 0x2}},
         u"E\tDrive 1.0 miles (~ 10 blocks) (Start toll)\t1.5\t0:15"},
        {"a toll ends",
         {{.name = u"Toll Rd"}, {.name = u"Main St", .reasons = 0x2}},
         u"E\tDrive 1.0 miles (~ 10 blocks) (End toll)\t1.5\t0:15"},
        {"a ramp without a name",
         {{.roadClass = kRamp}},
         u"E\tDrive 1.0 miles on ramp (~ 10 blocks)\t1.5\t0:15"},
    };
    for (const Case& c : cases) {
        Build(c.specs);
        // One mile in one minute over ten links, as in the city blocks row of the drive lines, so
        // that only the remark differs between the rows.
        At(0).distance = 1000;
        At(0).time = 1000.0 / 60;
        At(0).tripDistance = 1500;
        At(0).tripTime = 250;
        for (uint32_t i = 0; i < 10; ++i)
            At(0).links.Append(ManeuverLink{0.1, uint16_t(i), kGrid, 1});
        std::snprintf(At(0).stateText, sizeof At(0).stateText, "CA");
        // The ramp row has a single maneuver, so there is no second one to fill.
        if (list.Count() > 1) {
            std::snprintf(At(1).stateText, sizeof At(1).stateText, "NV");
            // Wrapping the name in a string compares its characters; two plain pointers would
            // compare addresses. It needs a name that isn't null, which each row with a second
            // maneuver gives. The value separates "Start toll" from "End toll", as both rows carry
            // the same reason 0x2.
            At(1).toll = c.specs[1].name == std::u16string(u"Toll Rd") ? 1 : 0;
        }
        EXPECT_EQ(Drive(0), c.expected) << c.what;
    }
    EXPECT_EQ(Drive(5), u"") << "an index past the list";
}

// Building a heading also records the roads it shows, in the order of the text. The unnamed ramp
// adds no entry, and Main St, which the phrase only leaves behind, isn't recorded either.
TEST_F(PhraseTest, EachShownRoadIsRecordedWithItsPhonemeInOrder) {
    Build({{.name = u"Main St", .roadClass = 2},
           {.roadClass = kRamp, .turnCode = 4},
           {.name = u"Exit Rd", .roadClass = kRamp, .turnCode = 1, .phoneme = "Egzit"},
           {.name = u"Oak Ave", .roadClass = 3, .turnCode = 5, .phoneme = "Ouk"}});
    Heading(1);
    EXPECT_EQ(RecordedRoads(), (std::vector<std::u16string>{u"Exit Rd", u"Oak Ave"}));
    // An assertion that ends the test, because the lines below index into the list. Phonemes share
    // the order of the road names, so entry 0 belongs to Exit Rd.
    ASSERT_EQ(report.LineRoads().Phonetic().Count(), 2u);
    EXPECT_TRUE(report.LineRoads().Phonetic().GetAt(0)->EqualsText(u"Egzit"));
    EXPECT_TRUE(report.LineRoads().Phonetic().GetAt(1)->EqualsText(u"Ouk"));
}

// Names from the map can be of any length: every phrase keeps to its buffer and is terminated.
TEST_F(PhraseTest, LongNamesStayWithinThePhraseBuffer) {
    // The longest text the field can hold, with one unit left for the terminator.
    std::u16string longName(Maneuver::kNameUnits - 1, u'x');
    std::u16string longSign(Maneuver::kSignTextUnits - 1, u's');
    // These languages order the parts of a ramp phrase differently, so the long texts reach the
    // buffer's end by different routes.
    for (int32_t language : {kLanguageUsEnglish, kLanguageGerman, kLanguageFrench}) {
        UseLanguage(language);
        // One list takes in the kinds of phrase that join several names: a signed exit from a
        // motorway, a named ramp leading to a road, a roundabout with an exit number and a ramp
        // onto a motorway.
        Build({{.name = longName.c_str(), .roadClass = 1, .country = kExitWordCountry},
               {.name = longName.c_str(),
                .roadClass = kRamp,
                .turnCode = 4,
                .country = kExitWordCountry,
                .streetName = longName.c_str(),
                .signText = longSign.c_str()},
               {.name = longName.c_str(), .roadClass = kRamp, .turnCode = 1, .streetName = longName.c_str()},
               {.name = longName.c_str(), .roadClass = 3, .turnCode = 5, .streetName = longName.c_str()},
               {.name = longName.c_str(),
                .turnCode = 9,
                .linkForm = 1,
                .streetName = longName.c_str(),
                .exit = 11},
               {.name = longName.c_str(), .roadClass = kRamp, .turnCode = 4, .streetName = longName.c_str()},
               {.name = longName.c_str(), .roadClass = 1, .turnCode = 8, .streetName = longName.c_str()}});
        for (int32_t i = 0; i < int32_t(list.Count()); ++i) {
            // One unit more than a phrase may use. The extra one holds a marker that a write past
            // the end would replace.
            char16_t out[DirectionsReport::kPhraseUnits + 1];
            out[DirectionsReport::kPhraseUnits] = u'#';
            report.BuildHeadingPhrase(list, i, out);
            EXPECT_LE(std::u16string(out).size(), size_t(DirectionsReport::kPhraseChars));
            report.BuildDrivePhrase(list, i, out, 0);
            EXPECT_LE(std::u16string(out).size(), size_t(DirectionsReport::kPhraseChars));
            // Checked after both phrases have gone through the same buffer, so it covers the
            // heading and the drive line alike.
            EXPECT_EQ(out[DirectionsReport::kPhraseUnits], u'#') << i;
        }
    }
}

} // namespace
