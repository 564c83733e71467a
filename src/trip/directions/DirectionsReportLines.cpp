// The lines of the directions report (DirectionsReport.h) and the groups its headings stand for.
#include <cstdarg>
#include <cstdio>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

using namespace phrasetext;

// Line limits (characters, terminator not counted).
constexpr int32_t kBreakLineChars = 255;
// Both this limit and kDimensionChars leave room for the terminator in the kPhraseUnits buffer
// that WriteRestriction hands over.
constexpr int32_t kRestrictionChars = 254;
constexpr int32_t kDimensionChars = 255;
constexpr int32_t kClosingLineChars = 127;
constexpr int32_t kFigureBytes = 64;

// Translation flags of the closing lines.
constexpr uint32_t kFootnoteFlags = 0x29;

// Reasons of a maneuver that only changes state or toll and stays under the heading before it.
constexpr uint32_t kStateOrToll = ManeuverReason::kState | ManeuverReason::kToll;

constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kInchesPerFoot = 12;
// Weight limits are stored in tens of pounds: 8000 stands for 80000 pounds, which is 40 tons.
constexpr int32_t kPoundsPerWeightUnit = 10;
constexpr int32_t kPoundsPerTon = 2000;

// The line of the map data's attribution.
constexpr const char16_t* kCopyrightLine = u"F\tMap data (c) OpenStreetMap contributors, ODbL";

const char16_t* const kSpacer = u"S\t";

// Appends printf-formatted figures to a phrase.
void AppendFigures(Phrase& phrase, const char* format, ...) {
    // Figures longer than 63 characters are cut here. The arguments are not checked against the
    // format, so callers cast them to exactly the type it names (int for %d, long long for %lld).
    char narrow[kFigureBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(narrow, sizeof narrow, format, args);
    va_end(args);
    char16_t wide[kFigureBytes];
    NarrowToWide(narrow, -1, wide, kFigureBytes);
    phrase << wide;
}

bool InCanadaOrMexico(const Maneuver& m, int32_t canada, int32_t mexico) {
    // A code of 0 means the country was not found in the region tables. Testing for above 0 keeps
    // a maneuver whose own country is 0 from matching it.
    return (canada > 0 && m.country == canada) || (mexico > 0 && m.country == mexico);
}

} // namespace

// Decides where WriteManeuvers puts a new heading; a maneuver answered false is listed under the
// heading before it. WriteManeuvers does not ask about the first maneuver, which gets a heading in
// any case.
bool ManeuverList::StartsGroup(int32_t index) const {
    const Maneuver* m = Get(index);
    if (m == nullptr) return false;
    const uint32_t reasons = m->reasons;
    if (reasons == 0) return true;
    // True only when nothing but state or toll is set. A toll that comes with a ramp goes on to
    // the ramp test below.
    if ((reasons & ~kStateOrToll) == 0) return false;
    if ((reasons & ManeuverReason::kRamp) != 0) {
        if (!IsRampLike(*m)) return false;
        const Maneuver* previous = Get(index - 1);
        // Only the first of a run of ramp-like maneuvers opens a group: if 4 and 5 are both ramps
        // and 3 is not, 4 starts the group and 5 joins it.
        return previous == nullptr || !IsRampLike(*previous);
    }
    return !ContinuesRoundaboutExit(static_cast<uint32_t>(index));
}

DirectionsReport::DirectionsReport(CTrip* trip) : DirectionsFormatter(trip) {}

DirectionsReport::~DirectionsReport() = default;

int DirectionsReport::Format(ManeuverList& list) {
    // Read again on each format, so a changed setting shows in the next report. This happens even
    // when the list is empty and the old lines are kept.
    if (const TripManager* manager = Trip_PeekManager()) decimals = manager->DistanceDecimals();
    if (list.Count() == 0) return 0;
    m_header.Clear();
    m_body.Clear();
    // The road references are found by body line index, so they must go together with the body
    // lines they point at.
    m_roads.Clear();
    m_lineRoads.Clear();
    WriteHeader();
    WriteStopLine(list, 0, 0);
    WriteManeuvers(list);
    WriteFootnote();
    WriteDisclaimers();
    return 1;
}

int DirectionsReport::GetLineRoads(int32_t line, KeyTextList& out) {
    // Only heading lines have an entry, so the position in m_roads is not the line number; each
    // entry carries its line in `value`.
    for (uint32_t i = 0; i < m_roads.Count(); ++i) {
        const KeyTextList* roads = m_roads.GetAt(i);
        if (roads != nullptr && roads->value == line) {
            out = *roads;
            return 1;
        }
    }
    return 0;
}

void DirectionsReport::WriteHeader() {
    AddColumnTitles();
}

void DirectionsReport::WriteStopLine(ManeuverList& list, int32_t kind, int32_t index) {
    AddStopLine(list, kind, index, decimals, false);
}

void DirectionsReport::WriteManeuvers(ManeuverList& list) {
    const int32_t count = int32_t(list.Count());
    // The stop number of the last maneuver marks the destination. With stops 0, 1 and 2 on the
    // route, groups ending at 0 and 1 get a waypoint line and the one ending at 2 the destination
    // line.
    const int32_t lastStop = count > 0 ? list.Get(count - 1)->stopNumber : -1;
    int32_t i = 0;
    while (i < count) {
        if ((list.Get(i)->reasons & ManeuverReason::kAfterBreak) != 0) WriteDriverBreak();
        int32_t heading = WriteHeading(list, i);
        int32_t g = i;
        for (;;) {
            Maneuver* m = list.Get(g);
            // Drops a tag left by an earlier format. It must come before WriteRampFollowUp, which
            // sets the tag again when it writes a heading.
            if (g > i) m->reportTag = 0;
            WriteDriveLine(list, g);
            if (g > i) heading = WriteRampFollowUp(list, g, heading);
            m->externalIndex = heading;
            if ((m->reasons & ManeuverReason::kTruckState) != 0) WriteRestriction(*m);
            if (g + 1 >= count || list.StartsGroup(g + 1)) break;
            ++g;
        }
        const int32_t stop = list.Get(g)->stopNumber;
        // A negative stop number means that no stop is reached here.
        if (stop >= 0) WriteStopLine(list, stop < lastStop ? 1 : 2, g);
        i = g + 1;
    }
}

int32_t DirectionsReport::AddHeadingLine(const Maneuver& m, const char16_t* text) {
    RectPoint low, high;
    HeadingSquare(m, low, high);
    const int32_t line = AddLine(kBodyList, text, low, high);
    // Ties the roads gathered while the phrase was built to the line just appended; the copy below
    // takes this number with it, and GetLineRoads searches for it.
    m_lineRoads.value = line;
    // A copy that cannot be made leaves the line without road references.
    m_roads.AppendCopy(&m_lineRoads);
    // The next heading must start with no roads, or it would show those of this line too.
    m_lineRoads.Clear();
    return line;
}

int32_t DirectionsReport::WriteHeading(ManeuverList& list, int32_t index) {
    Maneuver* m = list.Get(index);
    if (m == nullptr) return -1;
    // Building the phrase records roads through AddLineRoad, so the list has to be empty before
    // that, not after.
    m_lineRoads.Clear();
    char16_t phrase[kPhraseUnits] = {};
    BuildHeadingPhrase(list, index, phrase);
    // The first character of a phrase is its line code, or 0 when the phrase came out empty.
    m->reportTag = phrase[0];
    // A blank row sets off instructions at a junction; other headings follow without one. It is
    // appended first because the index returned must be that of the heading itself.
    if (phrase[0] == LineCode::kInstruction) AddLine(kBodyList, kSpacer);
    return AddHeadingLine(*m, phrase);
}

int32_t DirectionsReport::WriteRampFollowUp(ManeuverList& list, int32_t index, int32_t current) {
    Maneuver* m = list.Get(index);
    const Maneuver* previous = list.Get(index - 1);
    // Only a maneuver directly after one of the ramp class gets a heading of its own inside the
    // group. The others keep the heading passed in.
    if (m == nullptr || previous == nullptr || previous->roadClass != Maneuver::kRampClass) return current;
    m_lineRoads.Clear();
    char16_t phrase[kPhraseUnits] = {};
    BuildHeadingPhrase(list, index, phrase);
    // The code written next replaces the terminator of an empty phrase. Ending the text one
    // character later makes it just "B" whatever the builder left behind.
    if (phrase[0] == 0) phrase[1] = 0;
    // Replaces whatever code the phrase builder chose, so a follow-up is never shown as a new
    // instruction and gets no spacer.
    phrase[0] = LineCode::kGrouped;
    m->reportTag = LineCode::kGrouped;
    return AddHeadingLine(*m, phrase);
}

void DirectionsReport::WriteDriveLine(ManeuverList& list, int32_t index) {
    Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    char16_t phrase[kPhraseUnits] = {};
    BuildDrivePhrase(list, index, phrase, GetDistUnitsSetting());
    AddDriveLine(*m, phrase);
}

void DirectionsReport::WriteDriverBreak() {
    Language* language = LanguageObject();
    const CTrip* trip = Trip();
    // Both options are in minutes: 495 prints as 8:15 and 30 as 0:30. Without a trip both figures
    // are 0:00.
    const int32_t onDuty = trip ? trip->GetOption(TripOption::kBreakTime) : 0;
    const int32_t wait = trip ? trip->GetOption(TripOption::kBreakWaitTime) : 0;
    const Word hours(language, "hours", kAsStored);
    char16_t text[kBreakLineChars + 1];
    AddLine(kBodyList, kSpacer);
    {
        Phrase line(text, kBreakLineChars);
        line << u"7\t" << Word(language, "Driver Break", kAsStored) << u": " << Word(language, "On-Duty", kAsStored);
        AppendFigures(line, " %d:%02d ", int(onDuty / kMinutesPerHour), int(onDuty % kMinutesPerHour));
        line << hours;
        // AddLine copies the text, so the same buffer can take the second line.
        AddLine(kBodyList, text);
    }
    {
        Phrase line(text, kBreakLineChars);
        line << u"7\t" << Word(language, "Break Duration", kAsStored);
        AppendFigures(line, ": %d:%02d ", int(wait / kMinutesPerHour), int(wait % kMinutesPerHour));
        line << hours;
        AddLine(kBodyList, text);
    }
    AddLine(kBodyList, kSpacer);
}

// Writes at most two warnings for a maneuver. Height and weight are shown together, height first;
// the other restrictions are tried in order and only the first one set is shown. Height, weight
// and width together thus give two lines, without the width. The order of the tests is the order
// of importance, so a new flag must be placed with care.
void DirectionsReport::WriteRestriction(const Maneuver& m) {
    const uint32_t bits = m.truckFlags;
    uint32_t chosen[2] = {0, 0};
    if ((bits & (TruckFlag::kHeight | TruckFlag::kWeight)) != 0) {
        int32_t n = 0;
        if (bits & TruckFlag::kHeight) chosen[n++] = TruckFlag::kHeight;
        if (bits & TruckFlag::kWeight) chosen[n++] = TruckFlag::kWeight;
    } else if (bits & TruckFlag::kLength) {
        chosen[0] = TruckFlag::kLength;
    } else if (bits & TruckFlag::kWidth) {
        chosen[0] = TruckFlag::kWidth;
    } else if (bits & TruckFlag::kClosed) {
        chosen[0] = TruckFlag::kClosed;
    } else if (bits & TruckFlag::kCommercialProhibited) {
        chosen[0] = TruckFlag::kCommercialProhibited;
    } else if (!InCanadaOrMexico(m, CanadaCode(), MexicoCode())) {
        // The national network and 53-foot designations are those of the United States.
        if (bits & TruckFlag::kNotNationalNetwork)
            chosen[0] = TruckFlag::kNotNationalNetwork;
        else if (bits & TruckFlag::kNot53Foot)
            chosen[0] = TruckFlag::kNot53Foot;
    }
    for (uint32_t bit : chosen) {
        // Unused places hold 0, which is no flag; flags that match none of the tests above give no
        // line at all.
        if (bit == 0) continue;
        char16_t text[kPhraseUnits];
        BuildRestrictionText(m, bit, text);
        AddLine(kBodyList, text);
    }
}

void DirectionsReport::BuildRestrictionText(const Maneuver& m, uint32_t bit, char16_t* out) {
    Language* language = LanguageObject();
    const bool dimension = bit == TruckFlag::kWidth || bit == TruckFlag::kLength;
    Phrase line(out, dimension ? kDimensionChars : kRestrictionChars);
    // Kept for a bit that the switch does not name; such a line shows no figure either.
    const char* label = "Restricted";
    switch (bit) {
    case TruckFlag::kClosed:
        label = "Truck Restricted";
        break;
    case TruckFlag::kCommercialProhibited:
        label = "Commercial Prohibited";
        break;
    case TruckFlag::kHeight:
        label = "Clearance";
        break;
    case TruckFlag::kWeight:
        label = "Weight Restriction";
        break;
    case TruckFlag::kNotNationalNetwork:
        label = "Not Designated National Network";
        break;
    case TruckFlag::kNot53Foot:
        label = "Not Designated 53 Foot";
        break;
    case TruckFlag::kWidth:
        label = "Max Width";
        break;
    case TruckFlag::kLength:
        label = "Max Length";
        break;
    default:
        break;
    }
    line << u"B\t" << Word(language, "Warning", kAsStored) << u" - " << Word(language, label, kAsStored);
    switch (bit) {
    case TruckFlag::kHeight:
    case TruckFlag::kWidth: {
        const int32_t inches = bit == TruckFlag::kHeight ? m.heightLimit : m.widthLimit;
        // Limits are in inches and shown as feet and inches, two digits each: 162 gives 13' 06".
        AppendFigures(line, ": %02d' %02d\"", int(inches / kInchesPerFoot), int(inches % kInchesPerFoot));
        break;
    }
    case TruckFlag::kLength:
        // The length limit is printed as it is stored, in feet, with no division.
        AppendFigures(line, ": %02d'", int(m.lengthLimit));
        break;
    case TruckFlag::kWeight: {
        // Widened before multiplying, so a large stored limit cannot overflow 32 bits.
        const int64_t pounds = int64_t(m.weightLimit) * kPoundsPerWeightUnit;
        line << u": ";
        // Whole tons are shown as tons, anything else in pounds: 8000 is 80000 pounds and prints
        // "40 tons", while 7350 is 73500 pounds, 1500 over a full ton, and prints "73500 lbs".
        if (pounds % kPoundsPerTon == 0) {
            const int64_t tons = pounds / kPoundsPerTon;
            AppendFigures(line, "%lld ", static_cast<long long>(tons));
            // Tons are whole here, so the singular is used for 1, and for 0 as well.
            line << Word(language, tons < 2 ? "ton" : "tons", kAsStored);
        } else {
            AppendFigures(line, "%lld ", static_cast<long long>(pounds));
            line << Word(language, "lbs", kAsStored);
        }
        break;
    }
    default:
        break;
    }
}

void DirectionsReport::WriteFootnote() {
    Language* language = LanguageObject();
    AddLine(kBodyList, kSpacer);
    AddLine(kBodyList, kSpacer);
    // The three lines share this buffer in turn. Each must be added before the next phrase is
    // begun, since that overwrites it.
    char16_t text[kClosingLineChars + 1];
    Phrase copyright(text, kClosingLineChars);
    copyright << kCopyrightLine;
    AddLine(kBodyList, text);
    Phrase approximate(text, kClosingLineChars);
    approximate << u"F\t" << Word(language, "All drive times are approximate.", kFootnoteFlags, kClosingLineChars);
    AddLine(kBodyList, text);
    Phrase estimate(text, kClosingLineChars);
    estimate << u"F\t(" << Word(language, "FootnoteEstimate", kFootnoteFlags, kClosingLineChars) << u")";
    AddLine(kBodyList, text);
}

void DirectionsReport::WriteDisclaimers() {
    Language* language = LanguageObject();
    AddLine(kBodyList, kSpacer);
    AddLine(kBodyList, kSpacer);
    const struct {
        const char* key;
        uint32_t flags;
    } lines[] = {{"Disclaimer1", kUpper}, {"Disclaimer2", kAsStored}, {"Disclaimer3", kAsStored}};
    char16_t text[kClosingLineChars + 1];
    for (const auto& l : lines) {
        Phrase line(text, kClosingLineChars);
        line << u"D\t" << Word(language, l.key, l.flags, kClosingLineChars);
        AddLine(kBodyList, text);
    }
}
