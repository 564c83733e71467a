// The words of a maneuver's directions lines: the heading phrase (turn right on a street, take the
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
// Built and read on the UI thread with the maneuver list; no lock.
#pragma once

#include <cstdint>

#include "language/KeyTextList.h"

class CTrip;
class Language;
class ManeuverList;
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

class DirectionsReport {
public:
    static constexpr int32_t kPhraseUnits = 256;
    static constexpr int32_t kPhraseChars = kPhraseUnits - 1;
    static constexpr int32_t kRoadTextChars = 127;
    // Distance units of the drive line: 1 kilometres, anything else miles.
    static constexpr int32_t kKilometres = 1;

    // Every word comes from the trip's language object (the program's when there is no trip).
    explicit DirectionsReport(CTrip* trip);
    DirectionsReport(const DirectionsReport&) = delete;
    DirectionsReport& operator=(const DirectionsReport&) = delete;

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

    // Decimals of the drive line's distances (the trip manager's distance decimals).
    int32_t decimals = 0;

private:
    Language* LanguageObject() const;

    CTrip* m_trip;
    KeyTextList m_lineRoads;
};
