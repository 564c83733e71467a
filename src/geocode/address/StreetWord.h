// One word of a typed street text classified against the street-word lists (SynonymTables.h): where it
// is a prefix, a type before or after the name, or a suffix, each through its aliases too. The street
// parser keeps one per word of the text.
#pragma once

#include <cstdint>

#include "dqorutil/CNarrowString.h"

class SynonymTables;

struct StreetWord {
    CNarrowString text;          // the word as 8-bit text
    int16_t prefixIndex = -1;    // into PrefixNames
    int16_t prefixTypeIndex = -1; // into TypeNames, a type before the name
    int16_t suffixTypeIndex = -1; // into TypeNames, a type after the name
    int16_t suffixIndex = -1;    // into SuffixNames
    char16_t delimiter = 0;      // what followed the word: ' ', ',' or '.', else 0

    // Fills the word's four indexes from the tables (null: the Geo module's).
    void Classify(const char16_t* word, char16_t followedBy, uint8_t attached, const SynonymTables* tables = nullptr);
};
