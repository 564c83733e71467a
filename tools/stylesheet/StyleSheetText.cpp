/*
 * Turns style sheet text into a binary sheet and back, with one table of field offsets driving
 * both directions. Compile hands each line that is not blank to CompileLine, which fills a zeroed
 * record through FindField, ParseValue and PutLe, and appends the records after a header of zeros.
 * Dump walks the records and the same table with GetLe and FormatValue. The image name shares
 * bytes with several fields, so both directions ask Overlaps which of them can stand beside it.
 * Both write their result only on success.
 */
#include "StyleSheetText.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "grfxengine/StyleSheet.h"

namespace stylesheet {
namespace {

// Decides which range ParseValue accepts and which notation FormatValue writes.
enum class Kind { Signed, Unsigned, Colour, Size }; // Size: a signed field that takes no negative value

// The values of a list lie one after another, value i at offset + size * i: gradientColours takes
// 5 * 4 bytes from 68 and ends at 88, where gradientStops starts. The offsets are plain numbers,
// so they have to be kept in step with the record the loader reads.
struct Field {
    const char* name;
    size_t offset; // in the record
    size_t size;   // of one value
    int count;
    Kind kind;
};

// In DrawStyle's order, which is the canonical text's.
constexpr Field kFields[] = {
    {"lineWidth", 44, 1, 1, Kind::Signed},     {"lineKind", 45, 1, 1, Kind::Signed},
    {"dashBreak", 46, 1, 1, Kind::Signed},     {"dashLength", 47, 1, 1, Kind::Signed},
    {"lineColour", 48, 4, 1, Kind::Colour},    {"fillColour", 52, 4, 1, Kind::Colour},
    {"extraColour", 56, 4, 1, Kind::Colour},   {"extraValue", 60, 2, 1, Kind::Signed},
    {"fillKind", 62, 1, 1, Kind::Signed},      {"cornerRadius", 63, 1, 1, Kind::Signed},
    {"alpha", 64, 2, 1, Kind::Signed},         {"extraValue2", 66, 2, 1, Kind::Signed},
    {"gradientColours", 68, 4, 5, Kind::Colour}, {"gradientStops", 88, 4, 5, Kind::Signed},
    {"fontSize", 36, 1, 1, Kind::Size},        {"fontWeight", 37, 1, 1, Kind::Signed},
    {"fontExtra", 38, 1, 2, Kind::Unsigned},   {"textColour", 40, 4, 1, Kind::Colour},
};
// Kept out of kFields because it is text of varying length, not numbers of a fixed width.
constexpr const char* kImageName = "imageName";
constexpr size_t kImageAt = StyleEntry::kImageName;

// The match is exact, letter case included. The result points into the constant table, so
// CompileLine can hold it until its last check.
const Field* FindField(const std::string& name) {
    for (const Field& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

// Both ranges exclude their end, so touching is not overlapping. The image name "abc" with its
// terminator ends at 32 + 3 + 1 = 36, where fontSize starts, and leaves it free; "wide" ends at 37
// and covers it.
bool Overlaps(const Field& f, size_t from, size_t to) {
    return f.offset < to && from < f.offset + f.size * size_t(f.count);
}

// Builds the number byte by byte, least significant first, so neither the host's byte order nor
// the alignment of the record matters.
uint64_t GetLe(const uint8_t* at, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint64_t(at[i]) << (8 * i);
    return v;
}

// The reverse of GetLe: 0x123456 in four bytes is stored as 56 34 12 00.
void PutLe(uint8_t* at, size_t size, uint64_t v) {
    for (size_t i = 0; i < size; ++i) at[i] = uint8_t(v >> (8 * i));
}

// One value of a field: "0x" hexadecimal or decimal, within the field's range.
bool ParseValue(const std::string& text, const Field& f, uint64_t* bits) {
    // strtoll would read an empty text as 0 with end at the terminator, so the empty item in
    // "1,,3" has to be refused here.
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    // A hexadecimal value with its 64th bit set turns negative in the cast, and the range checks
    // below then refuse it.
    const long long v = hex ? (long long)std::strtoull(text.c_str() + 2, &end, 16) : std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || (hex && text.size() > 18)) return false;
    // A signed field takes decimal within its signed range but hexadecimal as a bit pattern. For
    // the one byte of lineWidth, -128 to 127 and 0x00 to 0xFF pass, and 0xFF means -1. The mask
    // with umax keeps just the field's own bits, so -3 becomes 0xFD.
    const unsigned bitsWide = unsigned(8 * f.size);
    const long long umax = (1LL << bitsWide) - 1;
    const long long smin = -(1LL << (bitsWide - 1)), smax = (1LL << (bitsWide - 1)) - 1;
    if (f.kind == Kind::Signed && !hex && (v < smin || v > smax)) return false;
    if (f.kind == Kind::Size && (v < 0 || v > smax)) return false;
    if ((f.kind != Kind::Signed || hex) && (v < 0 || v > umax)) return false;
    *bits = uint64_t(v) & uint64_t(umax);
    return true;
}

std::string FormatValue(const Field& f, uint64_t bits) {
    char text[32];
    if (f.kind == Kind::Colour) {
        // Six digits do until the top byte is set: 0x123456 stays short, 0xFF123456 needs all
        // eight.
        std::snprintf(text, sizeof text, bits > 0xFFFFFF ? "0x%08" PRIX64 : "0x%06" PRIX64, bits);
    } else if (f.kind == Kind::Unsigned) {
        std::snprintf(text, sizeof text, "%" PRIu64, bits);
    } else {
        const unsigned wide = unsigned(8 * f.size);
        int64_t v = int64_t(bits);
        // Undoes the two's complement: 0xFD in one byte is 253 with its top bit set, and 253 - 256
        // gives -3.
        if (bits >> (wide - 1)) v -= int64_t(1) << wide;
        std::snprintf(text, sizeof text, "%" PRId64, v);
    }
    return text;
}

// The record must come in zeroed, since left-out fields and terminators are bytes this leaves
// alone. After a failure it may be half filled; problem has no line number, which Compile adds.
bool CompileLine(const std::string& line, uint8_t* record, std::string* problem) {
    std::istringstream words(line);
    std::string name, pair;
    words >> name;
    if (name.size() > StyleEntry::kNameBytes) {
        *problem = "the name is longer than 32 bytes";
        return false;
    }
    if (name.find('=') != std::string::npos) {
        *problem = "the line starts with a field instead of a name";
        return false;
    }
    // A name of exactly 32 bytes fills its space without a terminator, which Dump allows for.
    std::memcpy(record, name.data(), name.size());
    std::vector<std::string> seen;
    std::vector<const Field*> set;
    size_t imageEnd = 0; // past the image name's terminator; 0 without one
    while (words >> pair) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            *problem = "\"" + pair + "\" is not field=value";
            return false;
        }
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        for (const std::string& s : seen) {
            if (s == key) {
                *problem = "field " + key + " given twice";
                return false;
            }
        }
        // Noted before the key is looked up, so imageName too can be given just once.
        seen.push_back(key);
        if (key == kImageName) {
            if (value.empty() || value.size() + 1 > StyleEntry::kBytes - kImageAt) {
                *problem = "the image name is empty or longer than the record holds";
                return false;
            }
            std::memcpy(record + kImageAt, value.data(), value.size());
            imageEnd = kImageAt + value.size() + 1;
            continue;
        }
        const Field* f = FindField(key);
        if (f == nullptr) {
            *problem = "unknown field " + key;
            return false;
        }
        std::vector<std::string> values;
        std::string item;
        std::istringstream list(value);
        while (std::getline(list, item, ',')) values.push_back(item);
        // getline yields no item after a final comma, so "1,2,3,4,5," would pass as five values
        // without the second test. An empty value gives no items and fails the first, so back() is
        // not reached on it.
        if (values.size() != size_t(f->count) || value.back() == ',') {
            *problem = "field " + key + " takes " + std::to_string(f->count) + " value(s)";
            return false;
        }
        for (int i = 0; i < f->count; ++i) {
            uint64_t bits = 0;
            if (!ParseValue(values[size_t(i)], *f, &bits)) {
                *problem = "value \"" + values[size_t(i)] + "\" of " + key + " is not a number in its range";
                return false;
            }
            PutLe(record + f->offset + f->size * size_t(i), f->size, bits);
        }
        set.push_back(f);
    }
    // Done after the whole line is read, so it makes no difference whether imageName stands before
    // or after the field. A field given as 0 counts as set too.
    for (const Field* f : set) {
        if (imageEnd != 0 && Overlaps(*f, kImageAt, imageEnd)) {
            *problem = std::string("field ") + f->name + " shares its bytes with the image name";
            return false;
        }
    }
    return true;
}

} // namespace

bool Compile(const std::string& text, std::string* sheet, std::string* error) {
    std::string out(StyleSheetHeader::kBytes, '\0');
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Blank lines are counted before they are skipped, so a message names the line as an
        // editor shows it. A "\r" left by a CRLF line end counts as blank.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        uint8_t record[StyleEntry::kBytes] = {};
        std::string problem;
        if (!CompileLine(line, record, &problem)) {
            if (error) *error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
        out.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    *sheet = std::move(out);
    return true;
}

bool Dump(const std::string& sheet, std::string* text, std::string* error) {
    // Also keeps the unsigned subtraction below from wrapping round.
    if (sheet.size() < StyleSheetHeader::kBytes) {
        if (error) *error = "shorter than the 512-byte header";
        return false;
    }
    const size_t count = (sheet.size() - StyleSheetHeader::kBytes) / StyleEntry::kBytes;
    std::string out;
    for (size_t n = 0; n < count; ++n) {
        const auto* record = reinterpret_cast<const uint8_t*>(sheet.data() + StyleSheetHeader::kBytes + n * StyleEntry::kBytes);
        const void* nameEnd = std::memchr(record, 0, StyleEntry::kNameBytes);
        const size_t nameLength = nameEnd ? size_t(static_cast<const uint8_t*>(nameEnd) - record) : StyleEntry::kNameBytes;
        std::string line(reinterpret_cast<const char*>(record), nameLength);
        size_t imageEnd = 0;
        std::string image;
        if (record[kImageAt] != 0) {
            const void* end = std::memchr(record + kImageAt, 0, StyleEntry::kBytes - kImageAt);
            const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - (record + kImageAt))
                                      : StyleEntry::kBytes - kImageAt;
            image.assign(reinterpret_cast<const char*>(record + kImageAt), length);
            imageEnd = kImageAt + length + 1;
        }
        for (const Field& f : kFields) {
            // The bytes under the name belong to the name, so the field is left out. Six
            // characters end at 32 + 6 + 1 = 39: fontExtra, at 38 and 39, is dropped if byte 39 is
            // 0 and fails the dump if it is not.
            if (imageEnd != 0 && Overlaps(f, kImageAt, imageEnd)) {
                // Bytes of the field beyond the name would be lost.
                for (size_t b = imageEnd; b < f.offset + f.size * size_t(f.count); ++b) {
                    if (b < StyleEntry::kBytes && record[b] != 0) {
                        if (error) *error = "record " + std::to_string(n) + ": its image name covers " + f.name;
                        return false;
                    }
                }
                continue;
            }
            bool any = false;
            // One non-zero value brings out the whole list, zeros included, as in 10,20,30,100,0.
            for (int i = 0; i < f.count; ++i) any = any || GetLe(record + f.offset + f.size * size_t(i), f.size) != 0;
            if (!any) continue;
            line += ' ';
            line += f.name;
            line += '=';
            for (int i = 0; i < f.count; ++i) {
                if (i > 0) line += ',';
                line += FormatValue(f, GetLe(record + f.offset + f.size * size_t(i), f.size));
            }
        }
        if (!image.empty()) line += std::string(" ") + kImageName + "=" + image;
        out += line + "\n";
    }
    *text = std::move(out);
    return true;
}

} // namespace stylesheet
