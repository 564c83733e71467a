// The compact directions: the formatter of "User Settings\DirectionNextTurn" 0. The same kinds of lines
// as the report's (DirectionsReport.h) and the same stamps in the maneuvers, so that guidance reads
// either: a heading line is the turn and the road joined by " - " (a ramp or roundabout chain as one
// line), distances have one decimal, and there are no break, warning, footnote or disclaimer lines and
// no road references.
//
// Built and read on the UI thread with the maneuver list; no lock.
#pragma once

#include <cstdint>

#include "trip/directions/DirectionsFormatter.h"
#include "trip/directions/DirectionsReport.h"

class CompactDirections : public DirectionsFormatter {
public:
    static constexpr int32_t kPhraseUnits = DirectionsReport::kPhraseUnits;
    static constexpr int32_t kPhraseChars = kPhraseUnits - 1;
    static constexpr int32_t kRoadTextChars = DirectionsReport::kRoadTextChars;
    static constexpr int32_t kChainRoadChars = 63;
    static constexpr int32_t kDistanceDecimals = 1;

    explicit CompactDirections(CTrip* trip);
    ~CompactDirections() override;

    // Header, origin, each group's heading and drive lines with its waypoint line, the destination.
    int Format(ManeuverList& list) override;
    void WriteHeader() override;

    int32_t WriteHeading(ManeuverList& list, int32_t index);
    void WriteDriveLine(ManeuverList& list, int32_t index);
    void WriteStopLine(ManeuverList& list, int32_t kind, int32_t index);

    // The phrases of maneuver index into out (kPhraseUnits characters).
    void BuildHeadingPhrase(ManeuverList& list, int32_t index, char16_t* out);
    void BuildDrivePhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t units);

private:
    // Append the rest of a ramp or roundabout chain beginning at index to the phrase in out.
    void AppendRampChain(ManeuverList& list, int32_t index, char16_t* out, int32_t& remaining);
    void AppendRoundaboutChain(ManeuverList& list, int32_t index, char16_t* out, int32_t& remaining);
    void AppendChain(ManeuverList& list, int32_t index, char16_t* out, int32_t& remaining);

    // The report's phrases give the drive line (in one decimal).
    DirectionsReport m_words;
};
