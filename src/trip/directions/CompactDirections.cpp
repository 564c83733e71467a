// The lines of the compact directions (CompactDirections.h).
#include "trip/directions/CompactDirections.h"

#include "language/Language.h"
#include "trip/TripOptions.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"

namespace {

using namespace phrasetext;

constexpr int32_t kWordChars = 63;
constexpr uint8_t kWholeStraight = 1;
constexpr uint8_t kHighestMajorLevel = 2;
constexpr uint32_t kJunctionOnly = ManeuverReason::kJunction;

bool IsEmptyText(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

bool IsRoundabout(const Maneuver& m) {
    return Maneuver::IsRoundaboutForm(m.linkForm);
}

} // namespace

CompactDirections::CompactDirections(CTrip* trip) : DirectionsFormatter(trip), m_words(trip) {
    m_words.decimals = kDistanceDecimals;
}

CompactDirections::~CompactDirections() = default;

// An empty list returns 0 before anything is written or cleared. Otherwise i is the first maneuver
// of a group and g runs to its last: with groups starting at 0 and 2, maneuvers 0 and 1 get one
// heading and two drive lines.
int CompactDirections::Format(ManeuverList& list) {
    const int32_t count = int32_t(list.Count());
    if (count == 0) return 0;
    WriteHeader();
    m_body.Clear();
    WriteStopLine(list, 0, 0);
    const int32_t lastStop = list.Get(count - 1)->stopNumber;
    int32_t i = 0;
    int32_t g = 0;
    while (i < count) {
        const int32_t heading = WriteHeading(list, i);
        g = i;
        for (;;) {
            Maneuver* m = list.Get(g);
            // Only the group's first maneuver keeps the tag WriteHeading gave it, while all of
            // them get the index of the heading line.
            if (g > i) m->reportTag = 0;
            WriteDriveLine(list, g);
            m->externalIndex = heading;
            if (g + 1 >= count || list.StartsGroup(g + 1)) break;
            ++g;
        }
        const int32_t stop = list.Get(g)->stopNumber;
        // The group's last maneuver decides. A negative number means no stop, and the highest one
        // is left to the destination line after the loop: group ends numbered -1, 1, -1, 2 give
        // one waypoint line, after the second group.
        if (stop >= 0 && stop < lastStop) WriteStopLine(list, 1, g);
        i = g + 1;
    }
    WriteStopLine(list, 2, g);
    return 1;
}

void CompactDirections::WriteHeader() {
    AddColumnTitles();
}

int32_t CompactDirections::WriteHeading(ManeuverList& list, int32_t index) {
    Maneuver* m = list.Get(index);
    if (m == nullptr) return -1;
    char16_t phrase[kPhraseUnits] = {};
    BuildHeadingPhrase(list, index, phrase);
    // The phrase's first character is its line code. An empty phrase gives tag 0, and its line is
    // still added.
    m->reportTag = phrase[0];
    // This extra line goes in before the heading, so the index returned below is the heading's
    // own.
    if (phrase[0] == LineCode::kInstruction) AddLine(kBodyList, u"S\t");
    RectPoint low, high;
    HeadingSquare(*m, low, high);
    return AddLine(kBodyList, phrase, low, high);
}

void CompactDirections::WriteDriveLine(ManeuverList& list, int32_t index) {
    Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    char16_t phrase[kPhraseUnits] = {};
    BuildDrivePhrase(list, index, phrase, GetDistUnitsSetting());
    AddDriveLine(*m, phrase);
}

void CompactDirections::WriteStopLine(ManeuverList& list, int32_t kind, int32_t index) {
    AddStopLine(list, kind, index, kDistanceDecimals, true);
}

void CompactDirections::BuildDrivePhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t units) {
    // Set again before each phrase because decimals is a member open to change from outside.
    m_words.decimals = kDistanceDecimals;
    m_words.BuildDrivePhrase(list, index, out, units);
}

// Builds a code letter, a tab and the text, such as "A", tab, "Turn left - Main St". The cases are
// tried in order: ramp chain, no road text, route ended, then turn and road. The remaining count
// goes through every append, chains included, so all pieces share one limit.
void CompactDirections::BuildHeadingPhrase(ManeuverList& list, int32_t index, char16_t* out) {
    if (out == nullptr) return;
    out[0] = 0;
    Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    Language* language = LanguageObject();
    int32_t remaining = kPhraseChars;
    char16_t road[kRoadTextChars + 1];
    list.GetRoadText(index, road, kRoadTextChars);
    char16_t words[kWordChars + 1] = {};
    directionstext::CopyText(words, kWordChars + 1, m->turnText);
    // The compass word stands in only when the maneuver has no turn text of its own.
    if (words[0] == 0 && language != nullptr) language->GetCompassWord(m->direction, words, kWordChars + 1, kUpper);

    if (m->roadClass == Maneuver::kRampClass) {
        AppendBounded(out, u"A\t", remaining);
        AppendChain(list, index, out, remaining);
        return;
    }
    if (road[0] == 0) {
        // The first maneuver without road text leaves the phrase empty; later ones show the turn
        // words alone.
        if (index == 0) return;
        AppendBounded(out, u"A\t", remaining);
        AppendBounded(out, words, remaining);
        return;
    }
    if (m->endedRoute != 0 && (m->reasons & ManeuverReason::kRouteEnded) != 0) {
        AppendBounded(out, u"B\t", remaining);
        AppendBounded(out, Word(language, "Stay on", kUpper).Text(), remaining);
        AppendBounded(out, u" ", remaining);
        AppendBounded(out, road, remaining);
        return;
    }
    const Maneuver* previous = list.Get(index - 1);
    const char16_t* code = u"A\t";
    // The order of these tests matters: the form of the maneuver before wins over this one's own
    // reasons and form.
    if (previous != nullptr && (previous->linkForm == 2 || previous->linkForm == 3)) {
        code = u"C\t";
    } else if (m->reasons == kJunctionOnly) {
        // An exact comparison: a maneuver with the junction reason and any other reason goes on to
        // the tests below.
        code = u"R\t";
    } else if (m->linkForm >= 1 && m->linkForm <= 4) {
        // The code is already "A"; this branch keeps forms 1 to 4 from reaching the straight-on
        // case below, which would change it to "C" and set phraseFlag.
        code = u"A\t";
    } else if (m->turnCode == kWholeStraight && m->roadClass > kHighestMajorLevel) {
        code = u"C\t";
        m->phraseFlag = 1;
    }
    AppendBounded(out, code, remaining);
    if (words[0] != 0) {
        AppendBounded(out, words, remaining);
        AppendBounded(out, u" - ", remaining);
    }
    AppendBounded(out, road, remaining);
}

// Calls itself through the two functions below, one maneuver further each time, until the next
// maneuver is not of the ramp class or the list ends. Callers have already checked that the
// maneuver at index is of that class.
void CompactDirections::AppendChain(ManeuverList& list, int32_t index, char16_t* out, int32_t& remaining) {
    const Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    if (IsRoundabout(*m))
        AppendRoundaboutChain(list, index, out, remaining);
    else
        AppendRampChain(list, index, out, remaining);
}

void CompactDirections::AppendRampChain(ManeuverList& list, int32_t index, char16_t* out, int32_t& remaining) {
    const Maneuver* m = list.Get(index);
    const Maneuver* next = list.Get(index + 1);
    if (m == nullptr || next == nullptr) return;
    // In a run of ramps only the last one's name is used; the earlier ones add nothing.
    if (next->roadClass == Maneuver::kRampClass) {
        AppendChain(list, index + 1, out, remaining);
        return;
    }
    char16_t rampName[kChainRoadChars + 1];
    directionstext::CopyText(rampName, kChainRoadChars + 1, m->name);
    if (IsEmptyText(next->name)) {
        AppendBounded(out, rampName, remaining);
        return;
    }
    // The plain word for a ramp tells the driver nothing beside a road name, so it is dropped:
    // "Exit 5" before "Main St" gives "Exit 5 - Main St", but "Ramp" gives just "Main St".
    if (!SameText(rampName, Word(LanguageObject(), "Ramp", kUpper).Text())) {
        AppendBounded(out, rampName, remaining);
        AppendBounded(out, u" - ", remaining);
    }
    char16_t road[kChainRoadChars + 1];
    list.GetRoadText(index + 1, road, kChainRoadChars);
    AppendBounded(out, road, remaining);
}

void CompactDirections::AppendRoundaboutChain(ManeuverList& list, int32_t index, char16_t* out,
                                              int32_t& remaining) {
    const Maneuver* m = list.Get(index);
    const Maneuver* next = list.Get(index + 1);
    if (m == nullptr || next == nullptr) return;
    const bool named = !IsEmptyText(m->name);
    if (named) {
        AppendBounded(out, m->name, remaining);
        AppendBounded(out, u" ", remaining);
    }
    // Read as a signed byte, so a stored 255 counts as -1 and, like 0, adds no exit phrase.
    if (int8_t(m->roundaboutExit) > 0) {
        char16_t exit[kPhraseUnits] = {};
        if (Language* language = LanguageObject())
            language->GetRoundaboutExitPhrase(int8_t(m->roundaboutExit), exit, kPhraseUnits, named, false);
        AppendBounded(out, exit, remaining);
        AppendBounded(out, u" - ", remaining);
    }
    // The roundabout's name and exit are already in the phrase here, so unlike a plain ramp's they
    // stay when the chain goes on.
    if (next->roadClass == Maneuver::kRampClass) {
        AppendChain(list, index + 1, out, remaining);
        return;
    }
    if (!IsEmptyText(next->name)) {
        char16_t road[kChainRoadChars + 1];
        list.GetRoadText(index + 1, road, kChainRoadChars);
        AppendBounded(out, road, remaining);
    }
}
