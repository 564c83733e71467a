/*
 * Splits street names into a base and a table row, and joins them again. Splitting tries the rows
 * in order and takes the first that leaves an acceptable base; joining looks the row up and
 * repeats the placement rule its flags give. The two directions must stay mirror images, since a
 * split is useful only if joining restores the same bytes. Stored rows are table positions counted
 * from 1, with 0 for no type, so the network's list has to be filled in the same order.
 */
#include "tools/mapset/OsmStreetTypes.h"

#include <string>

namespace {

constexpr uint16_t kBefore = 0x01;
constexpr uint16_t kAfter = 0x02;
constexpr uint16_t kAttached = 0x04;
// Set on the types that stand before the name; a type after the name is taken as separate unless
// kAttached is set.
constexpr uint16_t kSpaceAfter = 0x08;
constexpr uint16_t kBeforeSeparate = kBefore | kSpaceAfter;
constexpr uint16_t kAfterAttached = kAfter | kAttached;

// A row's position is its stored number, so inserting or moving a row changes the meaning of names
// already split.
struct StreetType {
    const char* full;
    const char* abbreviation;
    uint16_t flags;
};

// French and Italian types stand before the name, German ones after it, separate or attached. The
// attached ones are matched as the composer writes them: first letter in lower case, or upper case
// after a hyphen.
constexpr StreetType kTypes[] = {
    {"Avenue", "Av.", kBeforeSeparate},      {"Boulevard", "Bd", kBeforeSeparate},
    {"Rue", "R.", kBeforeSeparate},          {"Place", "Pl.", kBeforeSeparate},
    {"Quai", "Q.", kBeforeSeparate},         {"Chemin", "Ch.", kBeforeSeparate},
    {"All\xC3\xA9" "e", "All.", kBeforeSeparate}, {"Route", "Rte", kBeforeSeparate},
    {"Impasse", "Imp.", kBeforeSeparate},    {"Square", "Sq.", kBeforeSeparate},
    {"Promenade", "Prom.", kBeforeSeparate}, {"Esplanade", "Espl.", kBeforeSeparate},
    {"Escalier", "Esc.", kBeforeSeparate},   {"Mont\xC3\xA9" "e", "Mt\xC3\xA9" "e", kBeforeSeparate},
    {"Traverse", "Trav.", kBeforeSeparate},  {"Passage", "Pass.", kBeforeSeparate},
    {"Via", "V.", kBeforeSeparate},          {"Piazza", "P.za", kBeforeSeparate},
    {"Strasse", "Str.", kAfter},             {"Stra\xC3\x9F" "e", "Str.", kAfter},
    {"Gasse", "G.", kAfter},                 {"Weg", "W.", kAfter},
    {"Platz", "Pl.", kAfter},                {"Allee", "Al.", kAfter},
    {"Ring", "R.", kAfter},                  {"Steig", "St.", kAfter},
    {"Strasse", "Str.", kAfterAttached},     {"Stra\xC3\x9F" "e", "Str.", kAfterAttached},
    {"Gasse", "G.", kAfterAttached},         {"Gass", "G.", kAfterAttached},
    {"Weg", "W.", kAfterAttached},           {"Platz", "Pl.", kAfterAttached},
    {"Ring", "R.", kAfterAttached},          {"Steig", "St.", kAfterAttached},
};

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The base of a name for a type, or empty when the name does not carry it as the composer writes it.
std::string BaseFor(const std::string& name, const StreetType& type) {
    const std::string full = type.full;
    // "Avenue Princesse Grace" leaves "Princesse Grace". "Avenue" alone lacks the blank after the
    // type and stays whole.
    if (type.flags & kBefore) {
        const std::string lead = full + " ";
        if (name.compare(0, lead.size(), lead) != 0) return {};
        const std::string base = name.substr(lead.size());
        return base.empty() || base.front() == ' ' ? std::string() : base;
    }
    if (!(type.flags & kAttached)) {
        const std::string tail = " " + full;
        if (!EndsWith(name, tail)) return {};
        const std::string base = name.substr(0, name.size() - tail.size());
        return base.empty() || base.back() == ' ' ? std::string() : base;
    }
    std::string lower = full;
    // Plain ASCII arithmetic, valid because the attached types of the table begin with A to Z.
    lower[0] = char(lower[0] - 'A' + 'a');
    // The hyphen stays at the end of the base, where OsmStreetName finds it and knows to write the
    // type with a capital. The size test refuses a name that is nothing but hyphen and type.
    if (EndsWith(name, "-" + full) && name.size() > full.size() + 1) return name.substr(0, name.size() - full.size());
    if (!EndsWith(name, lower) || name.size() == lower.size()) return {};
    const std::string base = name.substr(0, name.size() - lower.size());
    // The base must end in an ASCII letter or a byte of a UTF-8 sequence. "Landstrasse" leaves
    // "Land", but "Peter-strasse" is refused, since joining would write a capital after the
    // hyphen.
    return IsAsciiLetter(base.back()) || uint8_t(base.back()) >= 0x80 ? base : std::string();
}

} // namespace

void AddOsmStreetTypes(RoadNetwork* network) {
    for (const StreetType& t : kTypes)
        network->AddStreetType(RoadStreetWord{t.abbreviation, t.full, t.flags});
}

void ApplyOsmStreetTypes(std::vector<RoadName>* names) {
    for (RoadName& n : *names) {
        // Names that already have a type are left alone, so a repeated call does not split a base
        // again.
        if (n.streetType != 0) continue;
        // The first fitting row wins, and types before the name come first: "Avenue du Ring"
        // becomes row 1 with base "du Ring", not a name ending in "Ring".
        for (uint16_t row = 1; row <= uint16_t(std::size(kTypes)); ++row) {
            const std::string base = BaseFor(n.text, kTypes[row - 1]);
            if (base.empty()) continue;
            n.text = base;
            n.streetType = row;
            break;
        }
    }
}

std::string OsmStreetName(const RoadName& name) {
    // Row 0 and rows beyond the table give the text back as it is.
    if (name.streetType == 0 || name.streetType > std::size(kTypes)) return name.text;
    const StreetType& type = kTypes[name.streetType - 1];
    const std::string full = type.full;
    if (type.flags & kBefore) return full + " " + name.text;
    if (!(type.flags & kAttached)) return name.text + " " + full;
    if (!name.text.empty() && name.text.back() == '-') return name.text + full;
    std::string lower = full;
    lower[0] = char(lower[0] - 'A' + 'a');
    return name.text + lower;
}
