// The search variants of a typed place name: the text itself, the text with its leading word expanded
// or contracted through the table of word pairs (ST / SAINT, N / NORTH, 3 / THREE, ...), and on request
// the text with each of its separators (blank, full stop, hyphen) replaced by the others. Each variant
// carries the length of the leading word it was formed around (0: no pair applied).
//
// Plain values owned by their caller (the search context, the city list); any thread.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

struct WordPair {
    CWideString longForm;  // upper case
    CWideString shortForm; // upper case
    uint8_t contract = 0;  // the long form may become the short one
    uint8_t expand = 1;    // the short form may become the long one
};

class WordPairTable : public OwnedPtrArray<WordPair> {
public:
    static constexpr uint32_t kGrowBy = 8;
    WordPairTable() : OwnedPtrArray<WordPair>(kGrowBy) { Init(); }
    // Empties the table and adds the 19 pairs of saints, mounts, forts, points, directions and numbers.
    void Init();
    void AddPair(const char16_t* longForm, const char16_t* shortForm, uint8_t contract);
};

struct SearchVariant {
    CWideString text;
    int32_t wordLength = 0;
};

int CompareVariantText(const SearchVariant& a, const SearchVariant& b);

class SearchVariants : public OwnedPtrArray<SearchVariant> {
public:
    static constexpr uint32_t kGrowBy = 8;
    static constexpr const char* kSeparators = " .-";
    // Texts with more separators than this get no separator permutations (3^m - 1 of them would be
    // more than a typed text can be allowed to cost).
    static constexpr int32_t kMaxPermutedSeparators = 3;
    static constexpr int32_t kMatchTextBytes = 63;

    SearchVariants() : OwnedPtrArray<SearchVariant>(kGrowBy) {}
    // The variants of a typed text (8-bit), matchText the same text as the caller matches it; sorted and
    // without repeats.
    void Build(const WordPairTable& table, const char* text, const char* matchText);
    void Add(const SearchVariant& variant);
    void SortUnique();
    // Appends every other combination of separators of each variant present (of at most three).
    void AddSeparatorVariants();
};
