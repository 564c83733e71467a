// The parser of typed address text. Parse splits the place part of a line (postcode and place, then a
// state, then a further part, separated by commas) into postcode, place, state and extra, recognises a
// coordinate pair and classifies the postcode by the rules of the map's region ("NA"; "EU", "AS",
// "AF"; any other). ParseStreet turns a street text (house number, name words, prefix, type and suffix
// words, two streets joined by '&') into the readings the street matcher scores: StreetVariants, each a
// house number, a name and the records of the prefix, type and suffix it assumes, in the reverse order
// of their creation, with the equivalent spellings of the first and last words (ST / SAINT, 1ST / FIRST,
// HAUPTSTR. / HAUPT + "strasse") and the numbered-route readings.
//
// One parser per geocoder context; it runs on the context's thread and holds no lock. The street
// words come from the street-word tables and the jurisdictions from the region tables (null: the
// modules'). All input is user text: every copy is bounded, and the number of readings is bounded by the
// ten reading rows over at most the words of one text.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "geocode/address/StreetWord.h"

class SynonymTables;
namespace region {
class RegionTables;
}

// One reading of a street text.
struct StreetVariant {
    static constexpr uint32_t kSingleStreet = 0x2;
    static constexpr uint32_t kHouseNumberOnly = 0x4;
    static constexpr uint32_t kWordsLeftOut = 0x1000;

    CWideString houseNumber;
    CWideString displayName; // upper case after parsing
    CWideString searchName;  // its letters and digits, at least two characters (blank-padded)
    int16_t prefixCode = 0;  // record number in street.pfx, 0 none
    int16_t typeCode = 0;    // record number in street.typ, 0 none
    int16_t suffixCode = 0;  // record number in street.sfx, 0 none
    int32_t matchValues[4] = {};
    uint32_t routeNumber = 0;
    uint32_t flags = 0;
    OwnedPtrArray<CWideString> leadingNames{4};
    OwnedPtrArray<CWideString> leadingKeys{4};
    OwnedPtrArray<uint32_t> extraRouteNumbers{4};
    uint8_t alwaysTry = 0;

    StreetVariant() = default;
    StreetVariant(const StreetVariant& other) { CopyFrom(other); }
    StreetVariant& operator=(const StreetVariant& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    void CopyFrom(const StreetVariant& other);
};

// The letters and digits of a text, blank-padded to at least two characters.
CWideString MakeCompactKey(const CWideString& text);
// 1 when the 8-bit text equals the string (an absent or empty text equals an absent or empty string).
int NarrowEqualsText(const char* text, const CWideString& string);

class AddressParser {
public:
    // Kinds of Parse.
    static constexpr int16_t kNothing = -1;
    static constexpr int16_t kCoordinate = 0;
    static constexpr int16_t kPlace = 1;
    static constexpr int16_t kUsZip = 2;
    static constexpr int16_t kCanadaPartial = 4;
    static constexpr int16_t kCanadaFull = 5;
    static constexpr int16_t kNumeric = 8;
    static constexpr int16_t kFullPostcode = 16;
    // parseFlags
    static constexpr uint8_t kSplcGiven = 0x1;
    // streetFlags
    static constexpr uint32_t kNoStreetWord = 0x1;
    // flags
    static constexpr uint32_t kEmptyText = 0x1;
    static constexpr uint32_t kUnknownState = 0x8;
    // option bits of the context
    static constexpr uint32_t kOptionIntersection = 0x4;
    static constexpr uint32_t kOptionNoHouseNumbers = 0x8;
    static constexpr uint32_t kOptionNlIsNx = 0x1000;
    static constexpr int32_t kPostcodeCandidateChars = 9;
    // A street text reads as two streets when its '&' stands at an index below this, with 1 to this
    // many characters less one after it.
    static constexpr int32_t kIntersectionChars = 256;
    // Words of one street text beyond these are not read: no street name has more, and every reading
    // row multiplies with them.
    static constexpr int32_t kMaxStreetWords = 32;

    explicit AddressParser(uint32_t* options = nullptr, const SynonymTables* tables = nullptr,
                           const region::RegionTables* regions = nullptr);
    ~AddressParser();
    AddressParser(const AddressParser&) = delete;
    AddressParser& operator=(const AddressParser&) = delete;

    void SetRegion(const char* code);
    void Reset();
    // The kind of the text (trimmed in place).
    int16_t Parse(CWideString& text);
    int16_t SplitPlace(const CWideString& text);
    int16_t SplitPostcode(const CWideString& head);
    int16_t ClassifyPostcode(CWideString& candidate);
    int IsKnownState(CWideString& state);

    // The readings of a street text; the number of its words.
    int32_t ParseStreet(const CWideString& text, const char* country, const CWideString& state);
    int32_t ParseStreetText(const CWideString& text, const char* country, const CWideString& state,
                            bool append);
    CWideString MoveHouseNumberToFront(const CWideString& text) const;
    void BuildVariants(int32_t a, uint32_t position);
    void AddVariant(int32_t first, int32_t end, int32_t prefix, int32_t type, int32_t suffix,
                    uint32_t position);
    void AddVariantWithAliases(int32_t first, int32_t end, int32_t prefix, int32_t type, int32_t suffix,
                               uint32_t position);
    int32_t AddRouteNumberVariant(const CWideString& word, uint32_t position);
    int32_t RewriteStateRoutes(const char* country, const CWideString& state, CWideString& out);
    int32_t AddRouteTypeCodes();
    int32_t AddNumberedRouteNames(int32_t jurisdiction);
    bool IsHouseNumber(int32_t word) const;
    bool IsLetteredHouseNumber(int32_t word) const;
    bool IsHyphenatedNumber(int32_t word) const;
    void SetHouseNumber(int32_t first, uint32_t position, bool dropHyphens);

    // Word equivalences (the readings with the first or last word spelt otherwise).
    void AddEquivalentVariants(int32_t first, int32_t end, int32_t nameStart, int32_t prefix, int32_t type,
                               int32_t suffix, uint32_t position);
    void AddVariantWithWord(int32_t first, int32_t end, int32_t wordIndex, int32_t prefix, int32_t type,
                            int32_t suffix, uint8_t mark, const CWideString& text, uint32_t position);
    int32_t FindEquivalents(int32_t wordIndex, CWideString* texts, uint8_t* markOut, bool isFirst) const;
    int32_t SplitStrasse(int32_t wordIndex, CWideString* texts, int32_t* typeOut) const;
    static int HouseNumberFromWord(const CWideString& word, StreetVariant& variant);

    // Parse results.
    uint32_t flags = 0;
    uint32_t streetFlags = 0;
    CWideString region;
    CWideString postcode;
    CWideString place;
    CWideString state;
    CWideString extra;
    CWideString note;
    int32_t coordinateA = 0;
    int32_t coordinateB = 0;
    int16_t kind = kNothing;
    uint8_t parseFlags = 0;
    OwnedPtrArray<StreetVariant> variants{5};
    OwnedPtrArray<StreetVariant> crossVariants{5};
    int16_t streetCount = 0;
    uint8_t noType = 1;
    uint8_t noPrefix = 1;
    uint8_t noSuffix = 1;
    uint8_t noHouseNumber = 1;
    OwnedPtrArray<StreetWord> tokens{5};
    uint32_t* options;

private:
    int16_t ClassifyByRegion(CWideString& candidate);
    int16_t ClassifyNorthAmerican(CWideString& candidate);
    int16_t ClassifyEuropean(CWideString& candidate);
    static bool LetterPairEndsWord(const CWideString& candidate);
    const SynonymTables* Tables() const;
    const region::RegionTables* Regions() const;
    uint32_t Options() const { return options ? *options : 0; }
    int32_t JurisdictionOf(const char* country, const CWideString& state) const;
    CWideString NextToken(const CWideString& text, bool* leading);
    void ApplyNlRule(CWideString& state) const;
    void InsertTemplate(uint32_t position, bool single);
    void FinishRouteCodes(uint32_t from, int32_t jurisdiction);
    CWideString BuildName(int32_t first, int32_t end) const;
    void BuildLeadingNames(int32_t first, int32_t end, StreetVariant& variant) const;
    int16_t RecordIndex(int which, int32_t index) const;
    // One reading of a row of BuildVariants, its equivalent spellings first.
    void Reading(int32_t first, int32_t end, int32_t prefix, int32_t type, int32_t suffix, uint32_t position,
                 bool withAliases);

    const SynonymTables* m_tables;
    const region::RegionTables* m_regions;
    // The characters of the head the last classified postcode took as typed.
    int32_t m_postcodeTyped = 0;
    // The option flags when the parser has no context.
    uint32_t m_ownOptions = 0;
    // The first street word of the readings being built (after the house number and its suffix).
    int32_t m_streetStart = 0;
};
