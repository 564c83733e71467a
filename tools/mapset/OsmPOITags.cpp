/*
 * Parses a category table from text and uses it to turn the tags of one map object into a POI
 * record. Parse fills m_categories and m_tags line by line, ForTag looks a key and value up in
 * them, and ReadOsmPOITags builds the record from the category found and the cleaned texts. The
 * table must be parsed before lookups, and the pointers that Find, ForTag and TopOf return lead
 * into m_categories, so another Parse ends their life. OsmPointInOutline stands apart: it works on
 * rings alone.
 */
#include "tools/mapset/OsmPOITags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Column order as Parse reads it: tags, id, parent, name, type key, level, rank, then the type
// bits.
constexpr size_t kColumns = 7;
// The optional type-bits column after them.
constexpr size_t kColumnsWithBits = 8;
// The largest value an int32_t holds, so Parse can cast the bits without changing them.
constexpr unsigned long kMaxTypeBits = 0x7FFFFFFF;
constexpr int kDegreesInCircle = 360;
constexpr double kCompassStep = 22.5;
// The compass points from north clockwise, kCompassStep degrees apart.
constexpr const char* kCompassPoints[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

// Carriage returns count as blanks because Parse cuts lines at the newline only; a file with CRLF
// endings would otherwise keep one in its last column.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The result has at least one element, as empty input gives one empty piece and a trailing
// separator an empty last piece. The pieces are views into the caller's buffer and must not
// outlive it.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t at = s.find(separator);
        out.push_back(Trim(s.substr(0, at)));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

// Takes "0x40" and "40" alike, both 64. The limit of 8 digits keeps the sum within 32 bits before
// it is compared with max, and *out is left alone on failure.
bool ReadHex(std::string_view text, unsigned long max, unsigned long* out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return false;
    unsigned long v = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        v = v * 16 + unsigned(digit);
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// Whole degrees 0-359, or a compass point; empty for anything else ("-5", "400", "up").
std::string ReadDirection(std::string_view text) {
    // Matches capitals only. Half degrees round up: "NNE" is 1 * 22.5 + 0.5, cut to "23", and
    // "NNW" gives "338".
    for (int i = 0; i < 16; ++i)
        if (text == kCompassPoints[i]) return std::to_string(int(i * kCompassStep + 0.5) % kDegreesInCircle);
    if (text.empty() || text.size() > 3) return {};
    unsigned long degrees = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return {};
        degrees = degrees * 10 + unsigned(c - '0');
    }
    // Writing the number back drops leading zeros, so "090" becomes "90"; "360" is out of range
    // and gives an empty text.
    return degrees < unsigned(kDegreesInCircle) ? std::to_string(degrees) : std::string();
}

// Nine digits at most, so the sum cannot overflow a 32-bit unsigned long. Signs and blanks are
// refused, and *out keeps its value on failure.
bool ReadNumber(std::string_view text, unsigned long max, unsigned long* out) {
    if (text.empty() || text.size() > 9) return false;
    unsigned long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// The favourites, the recent destinations and the set-wide categories use these ids.
bool Reserved(unsigned long id) {
    // Ids 0 to 2 are taken too: 2 is the root that top categories name as parent without a line of
    // its own.
    return id <= OsmPOICategories::kRootId || id == 92 || id == 93 || (id >= 2002 && id <= 2005);
}

bool KnownKey(std::string_view key) {
    for (const char* k : OsmPOICategories::kKeys)
        if (key == k) return true;
    return false;
}

// The text bounded, or empty (counted) when it is not UTF-8.
std::string Text(const char* value, uint64_t* refused, uint64_t* cut) {
    if (value == nullptr || *value == 0) return {};
    const std::string_view text(value);
    // The whole text is checked before the cut, so a bad byte beyond the limit still drops the
    // text.
    if (!IsOsmUtf8(text)) {
        ++*refused;
        return {};
    }
    std::string out = CutOsmText(text, kOsmPOIMaxTextBytes);
    // Compared before trimming, so blanks removed at the ends are not counted as a cut.
    if (out.size() != text.size()) ++*cut;
    return std::string(Trim(out));
}

} // namespace

// Works in one pass: each line is checked against the lines already taken, which is why their
// order matters. A failure empties categories and tags, so no half-read table remains; warnings
// gathered so far stay.
bool OsmPOICategories::Parse(std::string_view text, std::string* error) {
    m_categories.clear();
    m_tags.clear();
    m_warnings.clear();
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // Skipped lines have already been counted, so the numbers in messages match the file.
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            m_categories.clear();
            m_tags.clear();
            return false;
        };
        const std::vector<std::string_view> columns = Split(line, '|');
        if (columns.size() != kColumns && columns.size() != kColumnsWithBits)
            return fail("expected 7 or 8 columns");
        unsigned long bits = 0;
        if (columns.size() == kColumnsWithBits && !ReadHex(columns[7], kMaxTypeBits, &bits)) {
            m_warnings.push_back("line " + std::to_string(lineNumber) + ": bad type bits \"" +
                                 std::string(columns[7]) + "\", taken as 0");
            bits = 0;
        }
        unsigned long id = 0, parent = 0, level = 0, rank = 0;
        // The limits of 65535 here and 255 below make the later casts to uint16_t and uint8_t
        // lossless.
        if (!ReadNumber(columns[1], 65535, &id) || Reserved(id)) return fail("bad or reserved id");
        if (Find(uint16_t(id))) return fail("id " + std::to_string(id) + " given twice");
        // Find sees only earlier lines, so a category cannot name itself or a later one as parent,
        // and no cycle can arise.
        if (!ReadNumber(columns[2], 65535, &parent) || (parent != kRootId && !Find(uint16_t(parent))))
            return fail("the parent is not a category given before");
        if (!ReadNumber(columns[5], 255, &level) || !ReadNumber(columns[6], 255, &rank))
            return fail("bad level or rank");
        // The set's category record holds 29 bytes of each text.
        if (columns[3].empty() || columns[3].size() > 29 || columns[4].empty() || columns[4].size() > 29)
            return fail("name and type key take 1 to 29 bytes");
        // A lone "-" means no tag leads here; the category can still be found by id or serve as a
        // parent.
        if (columns[0] != "-") {
            for (std::string_view tag : Split(columns[0], ',')) {
                // The key must match exactly up to the first equals sign, with no blank before it.
                // "shop=" is refused for its missing value, while "shop=*" is stored as the key's
                // catch-all.
                const size_t equals = tag.find('=');
                if (equals == std::string_view::npos || !KnownKey(tag.substr(0, equals)) ||
                    equals + 1 == tag.size())
                    return fail("tag \"" + std::string(tag) + "\" is not key=value of a POI key");
                // Tags map to the id, not to a pointer, because m_categories may move its elements
                // as it grows.
                if (!m_tags.emplace(std::string(tag), uint16_t(id)).second)
                    return fail("tag \"" + std::string(tag) + "\" given twice");
            }
        }
        m_categories.push_back(OsmPOICategory{uint16_t(id), uint16_t(parent), std::string(columns[3]),
                                              std::string(columns[4]), uint8_t(level), uint8_t(rank),
                                              int32_t(bits)});
    }
    if (m_categories.empty()) {
        *error = "no category";
        return false;
    }
    return true;
}

bool OsmPOICategories::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parse copies what it keeps into strings, so the text may end with this function.
    if (Parse(text, error)) return true;
    *error = path + ", " + *error;
    return false;
}

const OsmPOICategory* OsmPOICategories::Find(uint16_t id) const {
    for (const OsmPOICategory& c : m_categories)
        if (c.id == id) return &c;
    return nullptr;
}

// The exact pair is tried first, so a line for shop=bakery wins over one for shop=* wherever the
// two stand in the table.
const OsmPOICategory* OsmPOICategories::ForTag(std::string_view key, std::string_view value) const {
    std::string tag(key);
    tag += '=';
    auto it = m_tags.find(tag + std::string(value));
    if (it == m_tags.end()) it = m_tags.find(tag + "*");
    return it == m_tags.end() ? nullptr : Find(it->second);
}

const OsmPOICategory* OsmPOICategories::TopOf(uint16_t id) const {
    const OsmPOICategory* c = Find(id);
    // Parents come before their children, so the walk up ends within the table's size.
    for (size_t steps = 0; c && c->parent != kRootId && steps < m_categories.size(); ++steps)
        c = Find(c->parent);
    return c;
}

bool IsOsmUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        // The lead byte's high bits give the sequence length and its low bits the first part of
        // the code. A continuation byte in lead position matches none of the patterns and is
        // refused.
        if ((b & 0xE0) == 0xC0) length = 2, code = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) length = 3, code = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) length = 4, code = b & 0x07;
        else return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t c = uint8_t(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        // Indexed by length, the smallest code that needs that many bytes. The bytes C0 AF decode
        // to 0x2F, below 0x80, and are refused as overlong; E2 82 AC gives 0x20AC and passes.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

OsmPOITagResult ReadOsmPOITags(const OsmTagSource& tags, const OsmPOICategories& table, OsmPOI* out,
                               uint64_t* refusedTexts, uint64_t* cutTexts) {
    const OsmPOICategory* category = nullptr;
    for (const char* key : OsmPOICategories::kKeys) {
        const char* value = tags.Get(key);
        // A value the table lacks does not end the search: an object with an unlisted amenity can
        // still match by its shop tag.
        if (value && *value && (category = table.ForTag(key, value))) break;
    }
    if (category == nullptr) return OsmPOITagResult::kNotAPOI;
    *out = OsmPOI();
    // The record has just been reset, its point included, so the caller must set the point after
    // this call. When no category matches, *out is left as it was.
    out->category = category->id;
    auto text = [&](const char* key) { return Text(tags.Get(key), refusedTexts, cutTexts); };
    if (std::string name = text("name"); !name.empty()) out->names.push_back(OsmPOIName{std::move(name), 0, true});
    for (const OsmLanguageCode& l : kOsmLanguageCodes) {
        std::string name = text((std::string("name:") + l.code).c_str());
        if (name.empty()) continue;
        // The first use of a text wins, so a name:xx equal to the plain name adds nothing and the
        // plain entry stays.
        if (std::any_of(out->names.begin(), out->names.end(), [&](const OsmPOIName& n) { return n.text == name; }))
            continue;
        out->names.push_back(OsmPOIName{std::move(name), l.language, false});
    }
    out->street = text("addr:street");
    if (const char* number = tags.Get("addr:housenumber")) {
        int32_t first = 0, second = 0;
        if (ParseOsmHouseNumber(number, &first, &second) > 0) out->houseNumber = first;
    }
    if (const char* postcode = tags.Get("addr:postcode"); postcode && !ReadOsmPostcode(postcode, &out->postcode))
        ++*refusedTexts;
    out->city = text("addr:city");
    out->phone = text("phone");
    // Also reached when the phone tag was refused as bad UTF-8, not only when it is missing.
    if (out->phone.empty()) out->phone = text("contact:phone");
    out->openingHours = text("opening_hours");
    out->speed = text("maxspeed");
    if (const char* direction = tags.Get("direction")) out->direction = ReadDirection(Trim(direction));
    return OsmPOITagResult::kPOI;
}

bool OsmPointInOutline(const std::vector<std::vector<GeoPoint>>& rings, GeoPoint* out) {
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    for (const std::vector<GeoPoint>& ring : rings)
        if (ring.size() >= 3)
            for (const GeoPoint& p : ring) minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
    if (minY > maxY) return false;
    // Half a unit off the grid of the points, so the line never passes through a vertex.
    for (double fraction : {0.5, 1.0 / 3, 2.0 / 3}) {
        // For heights 10 to 20 the three lines lie at 15.5, 13.5 and 16.5. A flat outline at
        // height 10 gives 10.5, above its points, so nothing crosses and the result is false.
        const double y = std::floor(double(minY) + double(maxY - minY) * fraction) + 0.5;
        std::vector<double> crossings;
        for (const std::vector<GeoPoint>& ring : rings) {
            if (ring.size() < 3) continue;
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const GeoPoint a = ring[j], b = ring[i];
                // Edges with both ends on one side are skipped, which also keeps the division
                // below from meeting equal heights.
                if ((a.y < y) == (b.y < y)) continue;
                crossings.push_back(double(a.x) + double(b.x - a.x) * (y - a.y) / double(b.y - a.y));
            }
        }
        // Once sorted, crossings pair up as entry and exit. With 0, 4, 6 and 20 the stretches are
        // 0-4 and 6-20, the gap 4-6 is outside, and the point lands at 13.
        std::sort(crossings.begin(), crossings.end());
        double best = -1, bestX = 0;
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            if (crossings[i + 1] - crossings[i] > best)
                best = crossings[i + 1] - crossings[i], bestX = (crossings[i] + crossings[i + 1]) / 2;
        if (best < 0) continue;
        *out = GeoPoint{int32_t(std::lround(bestX)), int32_t(std::floor(y))};
        return true;
    }
    return false;
}
