// The tables the text converter builds its maps from. Each entry of the case and fold tables stands
// for a run of characters; the maps take the entries in table order and keep the first value given
// for a character.
#pragma once

#include <cstdint>

namespace textconv {

// A run of count upper-case characters from upper on, whose lower-case forms run from lower on.
struct CaseRun {
    char16_t upper;
    char16_t lower;
    uint16_t count;
};

// Every character from first to last folds to the UTF-8 text folded.
struct FoldRun {
    const char* folded;
    char16_t first;
    char16_t last;
};

extern const CaseRun kCaseRuns[];
extern const uint32_t kCaseRunCount;
extern const FoldRun kFoldRuns[];
extern const uint32_t kFoldRunCount;

// The UTF-8 text of a character the tables name, from constant storage; null for any other.
const char* EncodedChar(char16_t c);

} // namespace textconv
