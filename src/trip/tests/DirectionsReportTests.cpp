// The directions report's lines from maneuvers stated by hand, in a language whose texts are its keys:
// the order of the lines, the groups under one heading, the stamps the maneuvers get, the truck warnings,
// the stop lines, and the body lines a client program sends.
#include "ReportFixture.h"

namespace {

using namespace phrasetest;

// Builds the whole expected body by hand and compares it in one go, so an extra, lost or misplaced
// line fails. The order is spacer, origin, the three groups, spacer, destination and closing
// lines.
TEST_F(ReportTest, OneLegWhoseManeuversAllStartGroups) {
    MakeLegs({u"Home", u"Work"});
    Build({{.name = u"Main St", .distance = 500, .time = 20},
           {.name = u"Elm St", .turnCode = 5, .reasons = ManeuverReason::kStreetName, .distance = 1000, .time = 30},
           {.name = u"Oak St", .turnCode = 9, .reasons = ManeuverReason::kStreetName, .distance = 1500, .time = 40,
            .tripDistance = 3000, .tripTime = 90, .stopNumber = 1}});
    const int32_t decimals = UseDecimals(1);
    // The phrases before the format: the format stamps the maneuvers, which the phrases do not read.
    std::vector<std::u16string> expected = {kSpacer, u"0\tHome"};
    std::vector<int32_t> headings;
    for (int32_t i = 0; i < 3; ++i) {
        const std::vector<std::u16string> group = GroupOf(i);
        // The heading is the last line but one of its group, ahead of the drive line. With 2 lines
        // already expected and a group of 3, the heading falls at 2 + 3 - 2 = 3 and the drive line
        // at 4. This must be computed before the group is inserted, while expected.size() is still
        // the group's start.
        headings.push_back(int32_t(expected.size() + group.size()) - 2);
        expected.insert(expected.end(), group.begin(), group.end());
    }
    expected.push_back(kSpacer);
    // Distance 3000 is in thousandths and prints as 3.0. Time 90 is in thousandths of an hour,
    // which is 5.4 minutes and prints as 0:05.
    expected.push_back(u"2\tWork" + Figures("\t%.*f", decimals, 3.0) + u"\t0:05");
    for (const std::u16string& line : Closing())
        expected.push_back(line);

    ASSERT_EQ(formatter->Format(list), 1);
    EXPECT_EQ(Body(), expected);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The stamps are indexes into the body list, so they hold only as long as the body keeps
        // these lines.
        EXPECT_EQ(At(i).externalIndex, headings[i]);
        EXPECT_EQ(At(i).driveLine, headings[i] + 1);
        EXPECT_EQ(At(i).reportTag, Line(headings[i])[0]);
    }
    ASSERT_EQ(formatter->LineCount(DirectionsFormatter::kHeaderList), 1);
    EXPECT_EQ(std::u16string(formatter->GetLineText(DirectionsFormatter::kHeaderList, 0)), u"\tDriving directions\tOdometer\tTime");

    // The origin line lies on the leg's first segment, the destination on its last (corners ordered).
    const ReportTextItem* origin = formatter->GetLine(DirectionsFormatter::kBodyList, 1);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->kind, ReportTextItem::kFormatted);
    EXPECT_EQ(origin->corner1.x, 1);
    EXPECT_EQ(origin->corner2.y, 4);
    // The destination is the last line before the closing ones, so its index is counted back from
    // the end of the body.
    const ReportTextItem* destination =
        formatter->GetLine(DirectionsFormatter::kBodyList, int32_t(expected.size() - Closing().size()) - 1);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->corner1.x, 10);
    EXPECT_EQ(destination->corner1.y, 20);
    EXPECT_EQ(destination->corner2.x, 30);
    EXPECT_EQ(destination->corner2.y, 40);
    // A heading line lies on the square about its maneuver's point.
    const ReportTextItem* heading = formatter->GetLine(DirectionsFormatter::kBodyList, headings[1]);
    ASSERT_NE(heading, nullptr);
    // Only the size of the square is checked, not where it lies.
    EXPECT_EQ(heading->corner2.x - heading->corner1.x, DirectionsReport::kHeadingSquare);
    EXPECT_EQ(heading->corner2.y - heading->corner1.y, DirectionsReport::kHeadingSquare);
}

// Tries the second of two maneuvers, because the answer depends on the road class of the one
// before it. StartsGroup and IsNewStretch must agree in each row.
TEST_F(ReportTest, WhichManeuversStartAGroup) {
    constexpr uint32_t kRampBit = ManeuverReason::kRamp;
    struct Case {
        const char* what;
        uint8_t previousClass;
        uint32_t reasons;
        uint8_t roadClass;
        uint8_t linkForm;
        bool starts;
    };
    // A maneuver without reasons starts a group, while state and toll changes alone do not. The
    // ramp bit overrides the other reasons: it starts a group only on entering a ramp or
    // roundabout from a road. So a name change that comes with the ramp bit on a plain road starts
    // none, though the name change alone would.
    const Case cases[] = {
        {"no reasons", 4, 0, 4, 0, true},
        {"state only", 4, ManeuverReason::kState, 4, 0, false},
        {"toll only", 4, ManeuverReason::kToll, 4, 0, false},
        {"state and toll", 4, ManeuverReason::kState | ManeuverReason::kToll, 4, 0, false},
        {"street name", 4, ManeuverReason::kStreetName, 4, 0, true},
        {"toll and street name", 4, ManeuverReason::kToll | ManeuverReason::kStreetName, 4, 0, true},
        {"ramp after a road", 4, kRampBit, kRamp, 0, true},
        {"roundabout after a road", 4, kRampBit, 4, 1, true},
        {"ramp after a ramp", kRamp, kRampBit, kRamp, 0, false},
        {"road with the ramp bit", 4, kRampBit, 4, 0, false},
        {"ramp bit with a name change", 4, kRampBit | ManeuverReason::kStreetName, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({{.roadClass = c.previousClass}, {.roadClass = c.roadClass, .reasons = c.reasons, .linkForm = c.linkForm}});
        EXPECT_EQ(list.StartsGroup(1), c.starts);
        EXPECT_EQ(list.IsNewStretch(1), c.starts);
    }
    // A ramp at index 0 has no maneuver before it and still starts a group. The list has one
    // entry, so 1 and -1 lie just outside it and must give false.
    Build({{.roadClass = kRamp, .reasons = kRampBit}});
    EXPECT_TRUE(list.StartsGroup(0)) << "a first ramp";
    EXPECT_FALSE(list.StartsGroup(1));
    EXPECT_FALSE(list.StartsGroup(-1));
}

// Covers the two ways a maneuver can stay in a group: the toll change shares the first heading,
// while the road after the ramp gets a follow-up heading. Only the ramp opens a new group after
// the first.
TEST_F(ReportTest, GroupedManeuversShareTheirHeading) {
    MakeLegs({u"Home", u"Work"});
    Build({{.name = u"Main St"},
           {.name = u"Main St", .reasons = ManeuverReason::kToll},
           {.name = u"Exit 4", .roadClass = kRamp, .turnCode = 4, .reasons = ManeuverReason::kRamp},
           {.name = u"I-95", .roadClass = 1, .turnCode = 7, .reasons = ManeuverReason::kRamp, .stopNumber = 1}});
    ASSERT_EQ(formatter->Format(list), 1);
    // The toll change writes its drive line under the first heading and takes its index.
    EXPECT_EQ(At(1).externalIndex, At(0).externalIndex);
    EXPECT_EQ(At(1).driveLine, At(0).driveLine + 1);
    // A maneuver that shares a heading has none of its own to take a letter from, so its tag stays
    // 0.
    EXPECT_EQ(At(1).reportTag, 0);
    // The ramp heads its own group; the road after it stays in the group with a 'B' heading after the
    // ramp's drive line.
    EXPECT_GT(At(2).externalIndex, At(1).driveLine);
    EXPECT_EQ(At(3).externalIndex, At(2).driveLine + 2);
    EXPECT_EQ(At(3).driveLine, At(2).driveLine + 1);
    EXPECT_EQ(At(3).reportTag, u'B');
    const std::u16string followUp = Line(At(3).externalIndex);
    // The line must have text before its first character is read and substr(1) is taken.
    ASSERT_FALSE(followUp.empty());
    EXPECT_EQ(followUp[0], u'B');
    // A follow-up heading reads like an ordinary one except for its first character, which is
    // replaced by 'B'.
    EXPECT_EQ(followUp.substr(1), Heading(3).substr(1));
}

// Calls WriteRestriction directly, without a Format, so that only the warning lines are added.
// Height and weight together give two lines; the other rows with two flags give one, which pins
// down the order of precedence.
TEST_F(ReportTest, TruckWarnings) {
    struct Case {
        const char* what;
        Spec spec;
        std::vector<std::u16string> lines;
    };
    // The limits use different units. Height and width are in inches: 162 is 13 feet 6 and 102 is
    // 8 feet 6. Length is in feet. Weight is in tens of pounds: 4000 is 40000 lbs or 20 tons, and
    // 200 is 1 ton. 4100 is 20.5 tons, so it is written as 41000 lbs instead. The national network
    // and 53 foot flags warn in the US rows but not in the Canada and Mexico ones.
    const Case cases[] = {
        {"height and weight: clearance first",
         {.truckFlags = TruckFlag::kHeight | TruckFlag::kWeight, .heightLimit = 162, .weightLimit = 4000},
         {u"B\tWarning - Clearance: 13' 06\"", u"B\tWarning - Weight Restriction: 20 tons"}},
        {"one ton", {.truckFlags = TruckFlag::kWeight, .weightLimit = 200}, {u"B\tWarning - Weight Restriction: 1 ton"}},
        {"not whole tons", {.truckFlags = TruckFlag::kWeight, .weightLimit = 4100},
         {u"B\tWarning - Weight Restriction: 41000 lbs"}},
        {"length before width", {.truckFlags = TruckFlag::kLength | TruckFlag::kWidth, .widthLimit = 102, .lengthLimit = 53},
         {u"B\tWarning - Max Length: 53'"}},
        {"width", {.truckFlags = TruckFlag::kWidth | TruckFlag::kClosed, .widthLimit = 102},
         {u"B\tWarning - Max Width: 08' 06\""}},
        {"closed before commercial", {.truckFlags = TruckFlag::kClosed | TruckFlag::kCommercialProhibited},
         {u"B\tWarning - Truck Restricted"}},
        {"commercial", {.truckFlags = TruckFlag::kCommercialProhibited}, {u"B\tWarning - Commercial Prohibited"}},
        {"national network in the US", {.truckFlags = TruckFlag::kNotNationalNetwork | TruckFlag::kNot53Foot},
         {u"B\tWarning - Not Designated National Network"}},
        {"53 foot in the US", {.truckFlags = TruckFlag::kNot53Foot}, {u"B\tWarning - Not Designated 53 Foot"}},
        {"national network in Canada", {.country = kCanada, .truckFlags = TruckFlag::kNotNationalNetwork}, {}},
        {"53 foot in Mexico", {.country = kMexico, .truckFlags = TruckFlag::kNot53Foot}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({c.spec});
        const int32_t before = formatter->LineCount(DirectionsFormatter::kBodyList);
        formatter->WriteRestriction(At(0));
        std::vector<std::u16string> added = Body();
        // Body returns all lines, so those counted before the call are cut off and only the new
        // ones are compared. An empty expected list thus means that nothing was written.
        added.erase(added.begin(), added.begin() + before);
        EXPECT_EQ(added, c.lines);
    }
}

// Both maneuvers have the same street name, so the break is the only reason for the lines between
// them.
TEST_F(ReportTest, DriverBreakLinesBeforeTheGroupTheBreakIsDueAt) {
    MakeLegs({u"Home", u"Work"});
    // Both options are in minutes: 270 prints as 4:30 and 45 as 0:45.
    trip.SetOption(TripOption::kBreakTime, 270);
    trip.SetOption(TripOption::kBreakWaitTime, 45);
    Build({{.name = u"Main St"},
           {.name = u"Main St", .reasons = ManeuverReason::kAfterBreak, .stopNumber = 1}});
    ASSERT_EQ(formatter->Format(list), 1);
    const std::vector<std::u16string> body = Body();
    const size_t drive = size_t(At(0).driveLine);
    // The four lines from drive + 1 to drive + 4 must exist before iterators to them are formed.
    ASSERT_GT(body.size(), drive + 4);
    EXPECT_EQ(std::vector<std::u16string>(body.begin() + drive + 1, body.begin() + drive + 5),
              (std::vector<std::u16string>{kSpacer, u"7\tDriver Break: On-Duty 4:30 hours",
                                           u"7\tBreak Duration: 0:45 hours", kSpacer}));
}

// Two legs give all three kinds of stop line, marked by their first field: 0 for the origin, 1 for
// the waypoint and 2 for the destination. The maneuver with a stopNumber is the one that reaches
// the stop, and its trip figures are printed there.
TEST_F(ReportTest, StopLines) {
    MakeLegs({u"Home", u"Mall", u"Work"});
    Build({{.name = u"Main St"},
           {.name = u"Elm St", .reasons = ManeuverReason::kStreetName, .tripDistance = 1500, .tripTime = 1999.9,
            .stopNumber = 1},
           {.name = u"Pine St", .reasons = ManeuverReason::kStreetName, .legIndex = 1},
           {.name = u"Oak St", .reasons = ManeuverReason::kStreetName, .tripDistance = 2004, .tripTime = 2510,
            .stopNumber = 2, .legIndex = 1}});
    const int32_t decimals = UseDecimals(2);
    ASSERT_EQ(formatter->Format(list), 1);
    const std::vector<std::u16string> body = Body();
    // The waypoint follows the group that reaches it, the destination comes last, before the footnote.
    ASSERT_GT(body.size(), size_t(At(1).driveLine) + 2);
    EXPECT_EQ(body[size_t(At(1).driveLine) + 1], kSpacer);
    // Time 1999.9 is 119.994 minutes. It rounds to 120 and must carry into the hour as 2:00, not
    // 1:60.
    EXPECT_EQ(body[size_t(At(1).driveLine) + 2], u"1\tMall" + Figures("\t%.*f", decimals, 1.5) + u"\t2:00");
    const size_t closing = body.size() - Closing().size();
    // Time 2510 is 150.6 minutes and rounds up to 2:31; distance 2004 is 2.004 before it is cut to
    // the decimals in use.
    EXPECT_EQ(body[closing - 1], u"2\tWork" + Figures("\t%.*f", decimals, 2.004) + u"\t2:31");
    EXPECT_EQ(body[closing - 2], kSpacer);
    EXPECT_EQ(body[closing - 3], Drive(3));

    // Without legs (or with a leg index the trip lacks) there is no stop line and no spacer for it.
    CTrip noLegs(0);
    DirectionsReport bare(&noLegs);
    // The index is changed only after the first body has been checked, since that check needs the
    // real leg.
    At(3).legIndex = 7;
    ASSERT_EQ(bare.Format(list), 1);
    for (int32_t i = 0; i < bare.LineCount(DirectionsFormatter::kBodyList); ++i) {
        const char16_t* text = bare.GetLineText(DirectionsFormatter::kBodyList, i);
        ASSERT_NE(text, nullptr);
        // A stop line is known by a first field of 0, 1 or 2 followed by a tab. The tests run left
        // to right, so for an empty line text[0] is the terminator and text[1] is not read.
        EXPECT_FALSE(text[0] >= u'0' && text[0] <= u'2' && text[1] == u'\t') << i;
    }
}

// Checks the answers for a line just past the end, a negative line and a list number that names no
// list: null for a text and -1 for an added line.
TEST_F(ReportTest, LinesAndRoadsOutsideTheLists) {
    Build({{.name = u""}});
    ASSERT_EQ(formatter->Format(list), 1);
    const int32_t count = formatter->LineCount(DirectionsFormatter::kBodyList);
    EXPECT_EQ(formatter->GetLineText(DirectionsFormatter::kBodyList, count), nullptr);
    EXPECT_EQ(formatter->GetLineText(DirectionsFormatter::kBodyList, -1), nullptr);
    EXPECT_EQ(formatter->GetLineText(2, 0), nullptr);
    EXPECT_EQ(formatter->AddLine(2, u"x"), -1);

    // A heading without roads is found with empty lists; a drive line has no entry.
    KeyTextList roads;
    // An entry is put in first, so the empty lists below prove that the lookup clears what the
    // caller passed in.
    roads.Add(CWideString(), CWideString());
    ASSERT_EQ(formatter->GetLineRoads(At(0).externalIndex, roads), 1);
    EXPECT_EQ(roads.Written().Count(), 0u);
    // The lookup also leaves the line's index in value.
    EXPECT_EQ(roads.value, At(0).externalIndex);
    EXPECT_EQ(formatter->GetLineRoads(At(0).driveLine, roads), 0);

    // An empty list formats nothing and keeps the lines.
    ManeuverList empty(nullptr);
    EXPECT_EQ(formatter->Format(empty), 0);
    EXPECT_EQ(formatter->LineCount(DirectionsFormatter::kBodyList), count);
}

// The phoneme given with a street must reach the heading's road entry, where it is the last
// phonetic text.
TEST_F(ReportTest, HeadingLinesKeepTheRoadsTheyName) {
    Build({{.name = u"Main St"},
           {.name = u"Elm St", .turnCode = 5, .reasons = ManeuverReason::kStreetName, .phoneme = "Elm"}});
    ASSERT_EQ(formatter->Format(list), 1);
    KeyTextList roads;
    ASSERT_EQ(formatter->GetLineRoads(At(1).externalIndex, roads), 1);
    // At least one entry is required here, because Count() - 1 would be no valid index for an
    // empty list.
    ASSERT_GE(roads.Phonetic().Count(), 1u);
    EXPECT_TRUE(roads.Phonetic().GetAt(roads.Phonetic().Count() - 1)->EqualsText(u"Elm"));
}

// Records of a count and UTF-16LE characters, as a "ReportBody" message carries them.
std::vector<uint8_t> Records(const std::vector<std::u16string>& lines) {
    std::vector<uint8_t> bytes;
    for (const std::u16string& line : lines) {
        // The count is in characters, not bytes, with its low byte first. "ab" becomes 2, 0, 'a',
        // 0, 'b', 0, and an empty line is just 0, 0.
        bytes.push_back(uint8_t(line.size()));
        bytes.push_back(uint8_t(line.size() >> 8));
        for (char16_t c : line) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
    }
    return bytes;
}

// Loading replaces the body lines alone. The heading index is saved first, as it is the key to the
// road references that must survive.
TEST_F(ReportTest, BodyLinesFromAClientProgram) {
    Build({{.name = u"Main St"}});
    ASSERT_EQ(formatter->Format(list), 1);
    const int32_t heading = At(0).externalIndex;

    std::vector<uint8_t> bytes = Records({u"abc", u""});
    // Read from an odd address: the records need not be aligned.
    bytes.insert(bytes.begin(), 0);
    // The two records take 8 and 2 bytes and the padding byte makes 11, so a length of 10 is
    // passed with the address moved on by one.
    formatter->LoadBodyLines(uint32_t(bytes.size() - 1), bytes.data() + 1);
    EXPECT_EQ(Body(), (std::vector<std::u16string>{u"abc", u""}));
    const ReportTextItem* loaded = formatter->GetLine(DirectionsFormatter::kBodyList, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->kind, ReportTextItem::kLoaded);
    // The length is in characters: "abc" takes 6 bytes but counts as 3.
    EXPECT_EQ(loaded->length, 3);
    EXPECT_EQ(formatter->LineCount(DirectionsFormatter::kHeaderList), 1) << "the header stays";
    KeyTextList roads;
    EXPECT_EQ(formatter->GetLineRoads(heading, roads), 1) << "the road references stay";

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::u16string> lines;
    };
    // Each damaged message starts with a whole record, "ok", which must be kept. Here the second
    // record claims 9 characters but carries only one.
    std::vector<uint8_t> pastTheEnd = Records({u"ok"});
    pastTheEnd.insert(pastTheEnd.end(), {9, 0, u'x', 0});
    std::vector<uint8_t> oddTail = Records({u"ok"});
    // One byte is only half of a count, so no further record can begin.
    oddTail.push_back(1);
    std::vector<uint8_t> halfCharacter = Records({u"ok"});
    // The count promises one character, which needs two bytes, and only one follows.
    halfCharacter.insert(halfCharacter.end(), {1, 0, u'x'});
    const Case cases[] = {
        {"a count past the end keeps the lines before it", pastTheEnd, {u"ok"}},
        {"a lone byte after the last record", oddTail, {u"ok"}},
        {"half a character", halfCharacter, {u"ok"}},
        {"nothing", {}, {}},
    };
    // The cases share one formatter, so each load must replace the lines of the one before. The
    // last has no bytes, and its data pointer may be null: it must clear the "ok" left behind
    // without reading anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatter->LoadBodyLines(uint32_t(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(Body(), c.lines);
    }
}

} // namespace
