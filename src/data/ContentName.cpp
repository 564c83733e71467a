/*
 * Splits content file names and version texts into their parts and translates type and continent
 * codes through constant tables. Both continent lookups by number use the same table, indexed by
 * number minus one. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "data/ContentName.h"

#include "config/TextLists.h"
#include "dqorutil/CPathName.h"
#include "dqorutil/OwnedPtrArray.h"

namespace {

constexpr uint32_t kContentNameParts = 3;
constexpr uint32_t kTypePart = 0;
constexpr uint32_t kNamePart = 1;
constexpr uint32_t kVersionPart = 2;

struct TypeCode {
    const char16_t* code;
    uint32_t bit;
};

constexpr TypeCode kTypeCodes[] = {
    {u"DMO", ContentType::kDemo},      {u"GRD", ContentType::kGrid},     {u"INF", ContentType::kInfo},
    {u"LMK", ContentType::kLandmarks}, {u"LNG", ContentType::kLanguage}, {u"MAP", ContentType::kMap},
    {u"PLY", ContentType::kPolygons},  {u"POI", ContentType::kPlaces},   {u"SKN", ContentType::kSkin},
    {u"VCS", ContentType::kVoice},
};

struct ContinentEntry {
    const char16_t* code;
    const char16_t* name;
};

// By continent number - 1.
constexpr ContinentEntry kContinents[Continent::kLast] = {
    {u"AF", u"Africa"},    {u"AS", u"Asia"},          {u"EU", u"Europe"},      {u"NA", u"North America"},
    {u"OC", u"Australia"}, {u"SA", u"South America"}, {u"ME", u"Middle East"}, {u"SE", u"South East Asia"},
};

CWideString Text(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// The piece'th piece of text split at separator, or empty.
CWideString Piece(const CWideString& text, const char16_t* separator, uint32_t piece, uint32_t* count) {
    OwnedPtrArray<CWideString> pieces;
    StringSplit(text, Text(separator), pieces);
    // The count is written even when the piece is missing, which lets MapVersion tell a missing
    // part from an empty one.
    if (count) *count = pieces.Count();
    CWideString* found = pieces.GetAt(piece);
    return found ? *found : CWideString();
}

} // namespace

bool ContentName::Parse(const CWideString& path, CWideString& type, CWideString& name, CWideString& version,
                        uint32_t& typeBits) {
    CWideString file = CPathName(path).GetFileName(true);
    int32_t dot = file.ReverseFindOneOf(u".");
    if (dot >= 0) file = file.Mid(0, dot);
    OwnedPtrArray<CWideString> parts;
    StringSplit(file, Text(u"_"), parts);
    bool parsed = parts.Count() == kContentNameParts;
    if (parsed) {
        type = *parts.GetAt(kTypePart);
        name = *parts.GetAt(kNamePart);
        version = *parts.GetAt(kVersionPart);
    }
    CWideString upper = type;
    upper.MakeUpper();
    for (const TypeCode& code : kTypeCodes) {
        if (upper.EqualsText(code.code)) {
            // The bit is ORed in, so one mask can collect the types of several files: POI and then
            // MAP give 128 + 32 = 160. The caller must give the mask its start value.
            typeBits |= code.bit;
            break;
        }
    }
    return parsed;
}

// "7.2-15" has the second part "2-15" and so yields "15". out is emptied before text is read, so
// the two must not be the same string.
void ContentName::MapVersion(CWideString& out, const CWideString& text) {
    out.Release();
    uint32_t parts = 0;
    CWideString second = Piece(text, u".", 1, &parts);
    if (parts < 2) return;
    uint32_t subParts = 0;
    CWideString sub = Piece(second, u"-", 1, &subParts);
    if (subParts >= 2) out = sub;
}

int32_t Continent_FromCode(const CWideString& code) {
    for (int32_t i = 0; i < Continent::kLast; ++i) {
        CWideString known = Text(kContinents[i].code);
        // The lengths must agree as well, so an empty code or a longer one such as "EUR" matches
        // nothing.
        if (code.GetLength() == known.GetLength() && code.Compare(known, true) == 0) return i + 1;
    }
    return Continent::kNone;
}

const char16_t* Continent_Code(int32_t number) {
    // The range test guards the index: 3 reads index 2, "EU", while 0 and 9 stay outside the
    // table.
    return number >= 1 && number <= Continent::kLast ? kContinents[number - 1].code : u"";
}

const char16_t* Continent_Name(int32_t number) {
    return number >= 1 && number <= Continent::kLast ? kContinents[number - 1].name : u"";
}

// Each pointer must give access to kCountrySetBytes bytes; null is not checked. Bytes 0x05 and
// 0x03 give 0x07 here and 0x01 in CountrySet_And.
void CountrySet_Or(const uint8_t* a, uint8_t* out, const uint8_t* b) {
    for (uint32_t i = 0; i < kCountrySetBytes; ++i)
        out[i] = uint8_t(a[i] | b[i]);
}

void CountrySet_And(const uint8_t* a, uint8_t* out, const uint8_t* b) {
    for (uint32_t i = 0; i < kCountrySetBytes; ++i)
        out[i] = uint8_t(a[i] & b[i]);
}
