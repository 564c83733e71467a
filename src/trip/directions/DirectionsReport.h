// The directions report (the formatter used when "User Settings\DirectionNextTurn" is not 0) and the
// words of its lines: the heading phrase (turn right on a street, take the
// ramp to a route, take the second exit at a roundabout), the drive line (distance, time, odometer,
// clock) and the road references of the line being built. Every word is a translation key of the
// trip's language; the word order of the sentences is the Language object's (TurnPhrases.h), and the
// phrases test German, French, Spanish and Italian for their own orders. Lines begin with a line code
// and a tab: 'A' an instruction at a junction, 'B' inside a ramp group or where a route splits off,
// 'C' a continuation, 'R' at a plain junction, 'E' a drive line.
//
// Every phrase is written into a buffer of kPhraseUnits characters (terminator included) and stays
// within it; road texts within kRoadTextChars. An index outside the list writes an empty phrase.
//
// The report's body: the origin line; per group of maneuvers (ManeuverList::StartsGroup) the driver
// break lines, the heading line, and per maneuver its drive line, the 'B' heading of a ramp's follow-up
// and its truck warnings; a waypoint or destination line after the group that reaches a stop; the
// footnote and the disclaimers. Each heading line has its road references (GetLineRoads).
//
// Built and read on the UI thread with the maneuver list; no lock.
#pragma once

#include <cstdint>

#include "language/KeyTextList.h"
#include "trip/directions/DirectionsFormatter.h"

class CTrip;
class Language;
class ManeuverList;
struct Maneuver;
namespace region {
class RegionTables;
}

// Line codes.
namespace LineCode {
constexpr char16_t kInstruction = u'A';
constexpr char16_t kGrouped = u'B';
constexpr char16_t kContinued = u'C';
constexpr char16_t kJunction = u'R';
constexpr char16_t kDrive = u'E';
} // namespace LineCode

// Appends text (null: nothing) to the terminated text in out, at most remaining characters, and
// lowers remaining by the characters appended. out has room for remaining more characters and the
// terminator.
void AppendBounded(char16_t* out, const char16_t* text, int32_t& remaining);

// The region tables the phrases read jurisdiction texts and driving sides from: the Region module's,
// unless a test installed tables of its own (null gives the module's back).
void Directions_SetRegionTables(const region::RegionTables* tables);
const region::RegionTables* Directions_GetRegionTables();

class DirectionsReport : public DirectionsFormatter {
public:
    static constexpr int32_t kPhraseUnits = 256;
    static constexpr int32_t kPhraseChars = kPhraseUnits - 1;
    static constexpr int32_t kRoadTextChars = 127;
    // Distance units of the drive line: 1 kilometres, anything else miles.
    static constexpr int32_t kKilometres = 1;

    // Every word comes from the trip's language object (the program's when there is no trip).
    explicit DirectionsReport(CTrip* trip);
    ~DirectionsReport() override;

    // The report: header, origin, the maneuver groups with their stop lines, footnote and disclaimers.
    int Format(ManeuverList& list) override;
    // Copies the road references of heading line `line` into out; 0 when the line has none.
    int GetLineRoads(int32_t line, KeyTextList& out) override;
    void WriteHeader() override;

    // The lines of the report, each appended to the body (Format calls them in order).
    void WriteStopLine(ManeuverList& list, int32_t kind, int32_t index);
    void WriteManeuvers(ManeuverList& list);
    int32_t WriteHeading(ManeuverList& list, int32_t index);
    // A 'B' heading for a maneuver after a ramp; otherwise nothing and `current` is answered.
    int32_t WriteRampFollowUp(ManeuverList& list, int32_t index, int32_t current);
    void WriteDriveLine(ManeuverList& list, int32_t index);
    void WriteDriverBreak();
    void WriteRestriction(const Maneuver& m);
    void WriteFootnote();
    void WriteDisclaimers();
    // The warning line of one truck restriction bit into out (kPhraseUnits characters).
    void BuildRestrictionText(const Maneuver& m, uint32_t bit, char16_t* out);

    // The phrases of maneuver index into out (kPhraseUnits characters). The heading phrase picks the
    // split-off, roundabout or ramp phrase where the maneuver asks for one; the ramp phrase writes at
    // most limit characters, with continuation set as the follow-up of the ramp before it.
    void BuildHeadingPhrase(ManeuverList& list, int32_t index, char16_t* out);
    void BuildRampPhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t limit, bool continuation);
    void BuildRoundaboutPhrase(ManeuverList& list, int32_t index, char16_t* out);
    void BuildDrivePhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t units);

    // Records a road shown in the line being built: its pronunciation (8-bit) and its text as shown.
    void AddLineRoad(const char* phoneme, const char16_t* road);
    // The roads recorded for the line in progress, in the order they were shown.
    KeyTextList& LineRoads() { return m_lineRoads; }
    // The road references of every heading line so far, in line order.
    const OwnedPtrArray<KeyTextList>& RoadReferences() const { return m_roads; }

private:
    int32_t AddHeadingLine(const Maneuver& m, const char16_t* text);

    OwnedPtrArray<KeyTextList> m_roads{kGrowBy};
    KeyTextList m_lineRoads;
};
