// Turn instructions differ by language in more than their words: the verb comes first or last, only
// English puts "make a" before a sharp turn, and punctuation differs. The phrase builders of the
// language object (declared in Language.h, built in TurnPhrases.cpp) translate fixed English keys and
// put them together in the order of the current language; the texts come from the language files.
//
// Every builder writes a terminated text within the caller's buffer and within its own limit below,
// and holds no lock but Translate's.
#pragma once

#include <cstdint>

// Turn kinds.
constexpr int32_t kTurnStraight = 1;
constexpr int32_t kTurnAround = 2;
constexpr int32_t kTurnUnknown = 3;
constexpr int32_t kTurnKeepRight = 4;
constexpr int32_t kTurnRight = 5;
constexpr int32_t kTurnSharpRight = 6;
constexpr int32_t kTurnMergeRight = 7;
constexpr int32_t kTurnKeepLeft = 8;
constexpr int32_t kTurnLeft = 9;
constexpr int32_t kTurnSharpLeft = 10;
constexpr int32_t kTurnMergeLeft = 11;

// Compass directions.
constexpr int32_t kCompassNorth = 1;
constexpr int32_t kCompassEast = 2;
constexpr int32_t kCompassSouth = 3;
constexpr int32_t kCompassWest = 4;

// Longest phrases, in characters without the terminator.
constexpr int32_t kTurnWordChars = 31;
constexpr int32_t kCompassWordChars = 31;
constexpr int32_t kAheadPhraseChars = 63;
constexpr int32_t kRoundaboutPhraseChars = 127;
constexpr int32_t kStreetKeyChars = 127;
constexpr int32_t kRoadPhraseChars = 255;

// The two characters a line of the directions list begins with.
constexpr const char16_t* kDirectionsLineMarker = u"A\t";

// The key of a turn kind; "Unknown" for a kind outside 1..11.
const char* TurnKindKey(int32_t kind);

// Language::GetTurnPhrase on the program's language object; 0 (and an empty out) when there is none.
int TranslateTurnPhrase(int32_t kind, char16_t* out, int32_t count, uint32_t flags);
