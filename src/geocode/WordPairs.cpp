/*
 * Turns a typed name into the set of spellings a lookup should try. The pair table holds
 * upper-case words; Build tests the upper-cased match text against each pair, but does the
 * substitution in the upper-cased typed text, then sorts and drops repeats. AddSeparatorVariants
 * works on whatever the list already holds, so it has to run after Build, which clears the list.
 */
#include "geocode/WordPairs.h"

#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"

namespace {

struct PairRow {
    const char16_t* longForm;
    const char16_t* shortForm;
    uint8_t contract;
};
// With contract 0 a pair works one way only: "N BAY" also gives "NORTH BAY", but "NORTH BAY" never
// gives "N BAY".
constexpr PairRow kPairs[] = {
    {u"SAINT", u"ST", 1}, {u"SAINTE", u"STE", 1}, {u"MOUNT", u"MT", 1}, {u"FORT", u"FT", 1},
    {u"POINT", u"PT", 1}, {u"NORTH", u"N", 0},    {u"SOUTH", u"S", 0},  {u"EAST", u"E", 0},
    {u"WEST", u"W", 0},   {u"ONE", u"1", 0},      {u"TWO", u"2", 0},    {u"THREE", u"3", 0},
    {u"FOUR", u"4", 0},   {u"FIVE", u"5", 0},     {u"SIX", u"6", 0},    {u"SEVEN", u"7", 0},
    {u"EIGHT", u"8", 0},  {u"NINE", u"9", 0},     {u"TEN", u"10", 0},
};

// strchr also finds the terminating zero of the set, so without the first test a zero byte would
// count as a separator.
bool IsSeparator(char c) {
    return c != 0 && std::strchr(SearchVariants::kSeparators, c) != nullptr;
}

// M begins with the word and a separator follows it.
bool LeadsWith(const std::string& m, const std::string& word) {
    // The strict size test keeps m[word.size()] inside the text, so a bare "ST" matches nothing.
    // The separator test stops "STE ANNE" from matching "ST".
    return !word.empty() && m.size() > word.size() && m.compare(0, word.size(), word) == 0 &&
           IsSeparator(m[word.size()]);
}

CWideString ReplaceFirst(const CWideString& text, const CWideString& find, const CWideString& with) {
    CWideString out = text;
    // Takes the first occurrence anywhere, not just at the start; a text without the word comes
    // back unchanged.
    const int32_t at = text.Find(find.GetBuffer());
    if (at < 0) return out;
    out = text.Mid(0, at);
    out.Append(with);
    out.Append(text.Mid(at + int32_t(find.GetLength())));
    return out;
}

} // namespace

void WordPairTable::Init() {
    Clear();
    for (const PairRow& r : kPairs)
        AddPair(r.longForm, r.shortForm, r.contract);
}

void WordPairTable::AddPair(const char16_t* longForm, const char16_t* shortForm, uint8_t contract) {
    WordPair pair;
    pair.longForm.Assign(longForm);
    pair.shortForm.Assign(shortForm);
    // LeadsWith compares bytes exactly, so the words must be upper case like the text they meet.
    pair.longForm.MakeUpper();
    pair.shortForm.MakeUpper();
    pair.contract = contract;
    pair.expand = 1;
    AppendCopy(&pair);
}

int CompareVariantText(const SearchVariant& a, const SearchVariant& b) {
    const int c = std::strcmp(a.text.GetNarrowText(), b.text.GetNarrowText());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void SearchVariants::Add(const SearchVariant& variant) {
    SearchVariant copy = variant;
    AppendCopy(&copy);
}

void SearchVariants::Build(const WordPairTable& table, const char* text, const char* matchText) {
    Clear();
    // Empty or null input still yields one variant, "A" with word length 0.
    if (text == nullptr || text[0] == 0) {
        SearchVariant a;
        a.text.Assign(u"A");
        Add(a);
        return;
    }
    CWideString t;
    t.AssignNarrow(text);
    t.MakeUpper();
    // Zero-filled and one byte larger than the copy limit, so a longer text is cut but stays
    // terminated. A null matchText leaves it empty and no pair applies.
    char m[kMatchTextBytes + 1] = {};
    if (matchText) std::strncpy(m, matchText, kMatchTextBytes);
    Utf8MakeUpper(m, sizeof m, -1);
    const std::string match = m;
    bool added = false;
    // The loop doesn't stop at a match, so added pairs sharing a leading word each contribute. "ST
    // JOHN" gives itself with length 2 and "SAINT JOHN" with length 5.
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const WordPair* pair = table.GetAt(i);
        const std::string longText = pair->longForm.GetNarrowText();
        const std::string shortText = pair->shortForm.GetNarrowText();
        if (pair->contract && LeadsWith(match, longText)) {
            Add({t, int32_t(pair->longForm.GetLength())});
            Add({ReplaceFirst(t, pair->longForm, pair->shortForm), int32_t(pair->shortForm.GetLength())});
            added = true;
            continue;
        }
        if (pair->expand && LeadsWith(match, shortText)) {
            Add({t, int32_t(pair->shortForm.GetLength())});
            Add({ReplaceFirst(t, pair->shortForm, pair->longForm), int32_t(pair->longForm.GetLength())});
            added = true;
        }
    }
    if (!added) Add({t, 0});
    SortUnique();
}

void SearchVariants::SortUnique() {
    // The array holds pointers, hence the double dereference in the comparison.
    SortElements(Items().Data(), Count(), sizeof(void*), [](const void* a, const void* b) {
        return CompareVariantText(**static_cast<SearchVariant* const*>(a), **static_cast<SearchVariant* const*>(b));
    });
    uint32_t i = 1;
    while (i < Count()) {
        // Only the text counts: equal texts with different word lengths collapse into one. After a
        // removal i stays put, because the next element has moved into its place.
        if (CompareVariantText(*GetAt(i - 1), *GetAt(i)) == 0)
            RemoveAt(i);
        else
            ++i;
    }
}

void SearchVariants::AddSeparatorVariants() {
    // Fixed before the loop so that appended variants aren't permuted again. The additions are
    // left unsorted.
    const uint32_t present = Count();
    for (uint32_t v = 0; v < present; ++v) {
        const std::string text = GetAt(v)->text.GetNarrowText();
        const int32_t wordLength = GetAt(v)->wordLength;
        std::vector<size_t> at;
        for (size_t i = 0; i < text.size(); ++i)
            if (IsSeparator(text[i])) at.push_back(i);
        if (at.empty() || at.size() > size_t(kMaxPermutedSeparators)) continue;
        std::vector<std::string> generated;
        for (size_t i : at) {
            // Only combinations from earlier positions are extended, which avoids repeats. For "A
            // B-C" the first position gives 2 texts, the second 2 * (1 + 2) = 6, together 8.
            const size_t before = generated.size();
            for (const char* c = kSeparators; *c; ++c) {
                if (*c == text[i]) continue;
                std::string t = text;
                t[i] = *c;
                generated.push_back(t);
                for (size_t k = 0; k < before; ++k) {
                    std::string g = generated[k];
                    g[i] = *c;
                    generated.push_back(g);
                }
            }
        }
        for (const std::string& g : generated) {
            SearchVariant variant;
            variant.text.AssignNarrow(g.c_str());
            variant.wordLength = wordLength;
            Add(variant);
        }
    }
}
