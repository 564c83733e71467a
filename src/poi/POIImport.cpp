/*
 * Turns POI files of several formats into records on the target's list, and unpacks keyed
 * packages. ImportPOIFile picks the format by the path and wraps the stream in a POIImportReader,
 * which tracks the offset, a read limit and the regions to unscramble while reading. Delimited
 * text takes its columns from its first line; record files are walked header by header and can
 * hold blocks of delimited text, which go through the same ImportDelimitedFile. The text importers
 * get coordinates in microdegrees, with -1 for an unreadable one, and drop such lines.
 */
#include "poi/POIImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Sha1.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "poi/POIRecords.h"

namespace {

constexpr uint32_t kEventTextForKey = 11;
constexpr const char* kTitle = "Trovela";
constexpr uint32_t kBoxExclamationOk = 0x30;
constexpr int32_t kProgressRange = 100;
constexpr int32_t kMicroDegrees = 1000000;
constexpr int32_t kMostLatitude = 90 * kMicroDegrees;
constexpr int32_t kMostLongitude = 180 * kMicroDegrees;
// Record files: coordinates in 1/100000 degree.
constexpr int32_t kOv2MostLatitude = 9000000;
constexpr int32_t kOv2MostLongitude = 18000000;
constexpr uint32_t kRecordHeaderBytes = 5;    // type and length
constexpr uint32_t kPOIRecordFixedBytes = 13; // type, length, longitude, latitude
constexpr uint32_t kBlockHeaderBytes = 21;    // type, length, rectangle
// One type byte, a 4-byte field and a 20-byte SHA-1 digest; this record has no length word.
constexpr uint32_t kSignatureRecordBytes = 25;
constexpr uint32_t kSignatureFieldBytes = 4;
constexpr int32_t kMostSpeed = 320;
constexpr uint32_t kSpeedDigits = 3;
constexpr uint32_t kSeedBytes = 255;
constexpr uint32_t kEzpBlockBytes = 4096;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kTrailingSyn = 0x16;
constexpr char kUtf8ByteOrderMark[3] = {char(0xEF), char(0xBB), char(0xBF)};

// 75 characters: the key of container regions and the seed of package keystreams.
constexpr char kImportKeyText[] =
    "Trovela places import: regions and packages keyed with this text, 1 of one.";
static_assert(sizeof kImportKeyText - 1 == kImportKeyTextBytes);

struct ColumnName {
    int32_t code;
    const char* name;
};
// Code 0 goes to the record's y, 1 to its x and 2 to its name; from 3 on, the code less 3 indexes
// kColumnField. Names must be lower case here, since ImportColumnCode lowers only the header's
// side.
constexpr ColumnName kImportColumnTable[] = {
    {0, "latitude"}, {0, "lat"},       {1, "longitude"}, {1, "long"},       {1, "lon"},  {2, "name"},
    {2, "camera"},   {3, "direction"}, {3, "dir"},       {3, "heading"},    {3, "head"}, {4, "type"},
    {5, "speed"},    {5, "limit"},     {6, "address"},   {6, "street"},     {7, "city"}, {8, "county"},
    {9, "postal"},   {9, "zip"},       {10, "phone"},    {10, "telephone"}, {10, "tel"},
};
static_assert(sizeof kImportColumnTable / sizeof kImportColumnTable[0] == 23);
// The coded text of codes 3 to 10.
constexpr char kColumnField[] = {'A', 'Z', 'M', 'A', 'C', 'J', 'Z', 'P'};

uint32_t GridIdAt(int32_t x, int32_t y) {
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* level = indexes ? indexes->ForLevel(0) : nullptr;
    return level ? level->GridIdAtPoint(x, y) : 0;
}

// One percent step of the file read, per percent gained since the last report.
class PercentReporter {
public:
    PercentReporter(ProgressHandle* progress, const POIImportReader& reader)
        : m_progress(progress), m_reader(reader) {
        if (m_progress) m_progress->SetRange(kProgressRange);
    }
    void Report() {
        // The size is the divisor below, so an empty file must leave here.
        if (m_progress == nullptr || m_reader.Size() <= 0) return;
        const int32_t percent =
            int32_t(std::min<int64_t>(m_reader.Tell() * 100 / m_reader.Size(), kProgressRange));
        // Advance takes a step, not a position: 12 percent after 9 advances by 3, and a position
        // that has not gained a percent reports nothing.
        if (percent > m_last) {
            m_progress->Advance(percent - m_last);
            m_last = percent;
        }
    }

private:
    ProgressHandle* m_progress;
    const POIImportReader& m_reader;
    int32_t m_last = 0;
};

void ShowNoHeaderMessage() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    CWideString table, key;
    table.Assign(u"text");
    key.Assign(u"poi_csv_no_header");
    TextKeyPayload request(table, key.GetBuffer());
    bus->Send(kEventTextForKey, &request);
    // The answer comes back in the request itself; when nobody supplied a text, no box is shown.
    if (request.output.IsEmpty()) return;
    DQorUtil::Instance().ShowMessageBox(request.output.GetBuffer(), false, kTitle, kBoxExclamationOk, true);
}

struct Field {
    const char* text;
    uint32_t length;
};

// The fields of a line, at most kImportColumns; the rest is not split.
uint32_t SplitFields(const char* line, uint32_t length, char separator, Field* out) {
    uint32_t n = 0, start = 0;
    for (uint32_t i = 0; i <= length && n < kImportColumns; ++i) {
        // The end of the line closes the last field, so "a,,b" gives "a", "" and "b", and an empty
        // line gives one empty field. Quotes are ordinary characters. The fields point into the
        // line and are valid until its buffer is filled again.
        if (i == length || line[i] == separator) {
            out[n++] = {line + start, i - start};
            start = i + 1;
        }
    }
    return n;
}

// A NUL-ended copy of a field, cut to the buffer.
void FieldText(const Field& field, char* out, uint32_t size) {
    const uint32_t n = std::min(field.length, size - 1);
    std::memcpy(out, field.text, n);
    out[n] = 0;
}

POIRecord* NewRecord(const POIImportTarget& target) {
    return new POIRecord(0, target.setId);
}

// Takes the record over: the list gets it, or it is deleted when there is no list or the append
// fails.
void Append(const POIImportTarget& target, POIRecord* record) {
    if (target.records == nullptr || target.records->Append(record) == CPtrArray::kFailed) delete record;
}

// The digits of an integer after blanks, with its sign; false when none or too large for 32 bits.
bool ReadInteger(const char*& p, int64_t& value) {
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // A sign without digits is no number; p goes back in front of the sign.
    if (p == digits) {
        p = start;
        return false;
    }
    // from_chars accepts a minus but no plus sign, so a plus is stepped over.
    const auto r = std::from_chars(*start == '+' ? start + 1 : start, p, value);
    return r.ec == std::errc() && value >= INT32_MIN && value <= INT32_MAX;
}

// A decimal number with a point, read the same in every locale ("%f" of the C locale).
bool ReadFloat(const char* text, float& value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    // from_chars accepts no plus sign either. It does read "inf" and "nan", which the isfinite
    // test below refuses; text after the number is ignored.
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, value, std::chars_format::general);
    return r.ec == std::errc() && std::isfinite(value);
}

// Degrees, minutes, seconds separated by the separator; at least the degrees.
bool ReadDms(const char* text, char separator, int64_t parts[3]) {
    parts[0] = parts[1] = parts[2] = 0;
    const char* p = text;
    if (!ReadInteger(p, parts[0])) return false;
    for (int i = 1; i < 3; ++i) {
        if (separator == ',') {
            if (*p != ',') return true;
            ++p;
        }
        // Minutes and seconds may be missing and then stay 0: "52 30" gives 52, 30, 0.
        if (!ReadInteger(p, parts[i])) return true;
    }
    return true;
}

// Callers pass magnitudes and put the sign back afterwards, so a negative result can only mean out
// of range. The check also keeps the cast to int32_t defined.
int32_t Bounded(double value, bool latitude) {
    const double most = latitude ? kMostLatitude : kMostLongitude;
    if (!std::isfinite(value) || std::fabs(value) > most) return -1;
    return int32_t(value);
}

} // namespace

const char* ImportKeyText() {
    return kImportKeyText;
}

// ---- the reader ----

POIImportReader::POIImportReader(CStreamBase* stream) : m_stream(stream) {
    if (m_stream == nullptr) return;
    m_size = std::max<int64_t>(m_stream->GetSize(), 0);
    m_limit = m_size;
    m_stream->Seek(0, kSeekStart);
}

void POIImportReader::SetLimit(int64_t end) {
    m_limit = std::clamp<int64_t>(end, 0, m_size);
}

uint32_t POIImportReader::Read(void* buffer, uint32_t n) {
    if (m_stream == nullptr || buffer == nullptr || m_offset >= m_limit) return 0;
    // Reads end at the limit, so to its reader a block inside a file looks like a file of its own.
    n = uint32_t(std::min<int64_t>(n, m_limit - m_offset));
    const uint32_t got = m_stream->Read(buffer, n, 1);
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Regions can nest; a byte inside two of them is XORed once for each.
    for (StreamDescrambler& d : m_regions) {
        if (d.inactive || d.key.empty()) continue;
        const int64_t end = d.start + d.length;
        for (uint32_t i = 0; i < got; ++i) {
            const int64_t at = m_offset + i;
            if (at < d.start || at >= end) continue;
            // The key position comes from the stream offset, not from a running count, so bytes
            // read again after a seek back come out the same.
            const uint32_t p = uint32_t(at - d.start);
            bytes[i] ^= uint8_t(d.key[p % d.key.size()]);
            d.consumed = std::max(d.consumed, p + 1);
        }
    }
    // A region read to its end stays until the stream moves out of it: a line reader reads ahead and
    // comes back to the end of its line, still inside the region.
    m_offset += got;
    return got;
}

bool POIImportReader::Seek(int64_t offset) {
    if (m_stream == nullptr || offset < 0 || m_stream->Seek(offset, kSeekStart) != 0) return false;
    m_offset = offset;
    // Leaving a region ends it: a later seek back into it would read the bytes as stored. Its end
    // offset already counts as outside.
    m_regions.erase(std::remove_if(m_regions.begin(), m_regions.end(),
                                   [offset](const StreamDescrambler& d) {
                                       return offset < d.start || offset >= d.start + d.length;
                                   }),
                    m_regions.end());
    return true;
}

uint32_t POIImportReader::ReadLine(char* buffer) {
    int64_t start = m_offset;
    // Reads a full buffer and later seeks back to just after the line end. The caller's buffer
    // must therefore hold kImportLineBytes.
    uint32_t got = Read(buffer, kImportLineBytes - 1);
    // A UTF-8 byte-order mark is no part of the first line's first column name.
    if (start == 0 && got >= 3 && std::memcmp(buffer, kUtf8ByteOrderMark, 3) == 0) {
        std::memmove(buffer, buffer + 3, got - 3);
        got -= 3;
        // Moves with the dropped bytes, so buffer[i] still lies at stream offset start + i. For
        // the mark, "lat", CR, LF the CR is at i = 3, next is 3 + 3 + 1 = 7, and the LF makes it
        // 8.
        start = 3;
    }
    buffer[got] = 0;
    for (uint32_t i = 0; i < got; ++i) {
        const uint8_t c = uint8_t(buffer[i]);
        if (c != kLineFeed && c != kCarriageReturn) continue;
        // LF, CR LF and a lone CR (old desktop files) all end a line.
        int64_t next = start + i + 1;
        if (c == kCarriageReturn) {
            if (i + 1 < got) {
                if (uint8_t(buffer[i + 1]) == kLineFeed) ++next;
            } else {
                // The CR is the last byte in the buffer, so one more byte is fetched to look for
                // its LF. The seek below sets the final position whether or not it was one.
                char after = 0;
                Seek(next);
                if (Read(&after, 1) == 1 && uint8_t(after) == kLineFeed) ++next;
            }
        }
        std::memset(buffer + i, 0, kImportLineBytes - i);
        Seek(next);
        // An empty line returns 0 just as the end of the data does, and the importers stop at
        // either.
        return i;
    }
    // No line end was found. A line that has one is at most kImportLineBytes - 2 long, so the
    // importers take a length of kImportLineBytes - 1 as too long and stop.
    uint32_t length = got;
    if (length > 0 && uint8_t(buffer[length - 1]) == kTrailingSyn) buffer[--length] = 0;
    return length;
}

// The region starts at the present offset, so this must be called right after the block's header
// is read. The cap bounds how many regions can be open at once.
bool POIImportReader::AddDescrambler(uint32_t length) {
    if (m_regions.size() >= kImportMostRegions) return false;
    if (length == 0) return true;
    StreamDescrambler d;
    d.start = m_offset;
    d.length = length;
    d.key = kImportKeyText;
    m_regions.push_back(std::move(d));
    return true;
}

// ---- columns and coordinates ----

int32_t ImportColumnCode(const char* name, uint32_t length) {
    if (name == nullptr) return -1;
    for (const ColumnName& c : kImportColumnTable) {
        // Keeps "lat" from matching the start of "latitude", and keeps the index within both
        // texts, as the field has no NUL of its own. Blanks around a header name are not trimmed.
        if (std::strlen(c.name) != length) continue;
        bool same = true;
        for (uint32_t i = 0; i < length && same; ++i) {
            char a = name[i];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            same = a == c.name[i];
        }
        if (same) return c.code;
    }
    return -1;
}

// Tells the notation by its punctuation. A point or a single comma is a decimal mark ("52.5" or
// "52,5"), two commas or a blank separate degrees, minutes and seconds ("52,30,0" or "52 30 0"),
// and bare digits are microdegrees already ("52500000"). Each of these examples gives 52500000.
int32_t ParseImportCoordinate(const char* text, bool latitude) {
    if (text == nullptr) return -1;
    while (*text == ' ' || *text == '\t')
        ++text;
    double sign = 1.0;
    // The sign is taken off first, because it would be lost on zero degrees: "-0 30 0" must give
    // -500000.
    if (*text == '-') {
        sign = -1.0;
        ++text;
    }
    char copy[kImportLineBytes];
    std::snprintf(copy, sizeof copy, "%s", text);
    const char* firstComma = std::strchr(copy, ',');
    const bool point = std::strchr(copy, '.') != nullptr;
    const bool twoCommas = firstComma && std::strchr(firstComma + 1, ',') != nullptr;
    if (point || (firstComma && !twoCommas)) {
        // The pointer leads into the local copy, so writing through it is allowed.
        if (!point) *const_cast<char*>(firstComma) = '.';
        float degrees = 0;
        if (!ReadFloat(copy, degrees)) return -1;
        // Narrowed to float, whose steps at this size are several microdegrees; computing in
        // double throughout could shift stored positions slightly.
        const float scaled = float(double(degrees) * kMicroDegrees);
        const int32_t value = Bounded(std::trunc(double(scaled)), latitude);
        return value < 0 ? -1 : int32_t(sign * value);
    }
    if (twoCommas || std::strchr(copy, ' ')) {
        int64_t parts[3];
        if (!ReadDms(copy, twoCommas ? ',' : ' ', parts)) return -1;
        // "52,30,15" gives 15 / 60 + 30 = 30.25 minutes, then 30.25 / 60 + 52, about 52.504167
        // degrees.
        const float minutes = float(float(parts[2]) / 60.0f + float(parts[1]));
        const float degrees = float(minutes / 60.0f + float(parts[0]));
        const float scaled = float(double(degrees) * kMicroDegrees);
        const int32_t value = Bounded(std::trunc(double(scaled)), latitude);
        return value < 0 ? -1 : int32_t(sign * value);
    }
    const char* p = copy;
    int64_t micro = 0;
    if (!ReadInteger(p, micro)) return -1;
    const int32_t value = Bounded(std::fabs(double(micro)), latitude);
    return value < 0 ? -1 : int32_t(sign * (micro < 0 ? -value : value));
}

// ---- delimited text ----

int32_t ImportDelimitedFile(const POIImportTarget& target, POIImportReader& reader, char separator) {
    if (!reader.HasStream() || reader.Size() == 0) return 0;
    PercentReporter report(target.progress, reader);
    char line[kImportLineBytes] = {};
    uint32_t length = reader.ReadLine(line);
    Field fields[kImportColumns];
    int32_t codes[kImportColumns];
    std::fill(codes, codes + kImportColumns, -1);
    bool known = false;
    const uint32_t headerFields = SplitFields(line, length, separator, fields);
    for (uint32_t i = 0; i < headerFields; ++i) {
        // Column i of each later line has the meaning found here. Unknown columns, and columns
        // beyond the header's, keep -1 and are skipped.
        codes[i] = ImportColumnCode(fields[i].text, fields[i].length);
        known = known || codes[i] >= 0;
    }
    // The import goes on after the message, but with no known column no line gets coordinates, so
    // none is kept.
    if (!known) ShowNoHeaderMessage();
    report.Report();
    int32_t added = 0;
    for (;;) {
        std::memset(line, 0, sizeof line);
        length = reader.ReadLine(line);
        // The first empty line ends the import, as does the end of the data or a line too long for
        // the buffer; records appended before it stay.
        if (length == 0 || length >= kImportLineBytes - 1) break;
        POIRecord* record = NewRecord(target);
        if (record == nullptr) break;
        bool haveLat = false, haveLon = false;
        const uint32_t n = SplitFields(line, length, separator, fields);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t code = codes[i];
            if (code < 0) continue;
            char text[kImportLineBytes];
            FieldText(fields[i], text, sizeof text);
            if (code == 0) {
                record->y = ParseImportCoordinate(text, true);
                haveLat = true;
            } else if (code == 1) {
                record->x = ParseImportCoordinate(text, false);
                haveLon = true;
            } else if (code == 2) {
                record->SetName(text, int32_t(fields[i].length));
            } else if (fields[i].length > 0) {
                record->SetField(kColumnField[code - 3], text, int32_t(fields[i].length));
            }
        }
        // Both coordinates must have been given: a line without them is no place at (0, 0).
        if (haveLat && haveLon && record->x != -1 && record->y != -1 && record->Name()[0] != 0) {
            record->typeCode = target.type;
            record->gridId = int32_t(GridIdAt(record->x, record->y));
            Append(target, record);
            ++added;
        } else {
            delete record;
        }
        report.Report();
    }
    return added;
}

// ---- .ecs ----

std::string EcsSeedText(const char* path, int64_t size) {
    std::string base = path ? path : "";
    const size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) base.erase(dot);
    std::string seed = base + ":" + std::to_string(size);
    if (seed.size() > kSeedBytes) seed.resize(kSeedBytes);
    return seed;
}

// XORs the low bits of the coordinate with the key byte and writes it back in the notation it came
// in, so that ParseImportCoordinate can read the result. XOR is its own inverse, so the same call
// scrambles and unscrambles, apart from rounding.
bool UnscrambleEcsCoordinate(const char* text, bool latitude, uint8_t key, char* out, uint32_t outSize) {
    if (text == nullptr || out == nullptr || outSize < 32) return false;
    out[0] = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (negative) ++text;
    char copy[kImportLineBytes];
    std::snprintf(copy, sizeof copy, "%s", text);
    char* firstComma = std::strchr(copy, ',');
    const bool point = std::strchr(copy, '.') != nullptr;
    const bool twoCommas = firstComma && std::strchr(firstComma + 1, ',') != nullptr;
    if (point || (firstComma && !twoCommas)) {
        const bool decimalComma = !point;
        if (decimalComma) *firstComma = '.';
        float value = 0;
        // The bound keeps the product with 1000000 within 32 bits.
        if (!ReadFloat(copy, value) || std::fabs(value) > 1000.0f) return false;
        const int32_t micro = int32_t(value * 1000000.0f);
        // The key byte is doubled to cover 14 bits, so a value moves by at most 16383
        // microdegrees. Key 0x05 gives mask 0x0505; 52.5 is 52500000 with low bits 0x1620, which
        // become 0x1325, so the result is 52499237, about 52.4992 degrees.
        const uint16_t mask = uint16_t(key | (key << 8)) & 0x3FFF;
        const int32_t scrambled = (micro & ~0x3FFF) | ((micro ^ mask) & 0x3FFF);
        const float restored = float(scrambled) * 0.000001f;
        char number[64];
        const auto r =
            std::to_chars(number, number + sizeof number - 1, double(restored), std::chars_format::fixed, 6);
        if (r.ec != std::errc()) return false;
        *r.ptr = 0;
        // The decimal comma is put back to keep the notation of the input.
        if (decimalComma)
            if (char* dot = std::strchr(number, '.')) *dot = ',';
        std::snprintf(out, outSize, "%s%s", negative ? "-" : "", number);
        return true;
    }
    const char separator = twoCommas ? ',' : ' ';
    int64_t parts[3];
    if (!ReadDms(copy, separator, parts)) return false;
    for (int64_t& part : parts)
        if (part < 0 || part > 100000) return false;
    // Only the low 6 bits of the total seconds change. 52 30 15 is 189015 seconds; key 0x05 turns
    // it into 189010, which is 52 30 10.
    const int64_t seconds = (parts[0] * 3600 + parts[1] * 60 + parts[2]) ^ (key & 0x3F);
    // A positive value gets a leading blank in the sign's place; ParseImportCoordinate skips it.
    std::snprintf(out, outSize, "%s%0*lld%c%02lld%c%02lld", negative ? "-" : " ", latitude ? 2 : 3,
                  static_cast<long long>(seconds / 3600), separator,
                  static_cast<long long>(seconds / 60 % 60), separator, static_cast<long long>(seconds % 60));
    return true;
}

int32_t ImportEcsFile(const POIImportTarget& target, POIImportReader& reader, const char* path) {
    if (!reader.HasStream() || reader.Size() == 0) return 0;
    PercentReporter report(target.progress, reader);
    uint8_t keystream[kImportKeystreamBytes];
    const std::string seed = EcsSeedText(path, reader.Size());
    if (!BuildShaKeystream(keystream, sizeof keystream, seed.c_str(), uint32_t(seed.size()))) return 0;
    char line[kImportLineBytes] = {};
    uint32_t length = reader.ReadLine(line);
    Field fields[kImportColumns];
    int32_t codes[kImportColumns];
    std::fill(codes, codes + kImportColumns, -1);
    const uint32_t headerFields = SplitFields(line, length, ',', fields);
    for (uint32_t i = 0; i < headerFields; ++i)
        codes[i] = ImportColumnCode(fields[i].text, fields[i].length);
    int32_t added = 0;
    uint32_t t = 0;
    for (;;) {
        std::memset(line, 0, sizeof line);
        length = reader.ReadLine(line);
        if (length == 0 || length >= kImportLineBytes - 1) break;
        POIRecord* record = NewRecord(target);
        if (record == nullptr) break;
        // Kept as text until the line is split, since the columns can stand in any order while
        // latitude must take key byte t and longitude t + 1.
        char lat[kImportLineBytes] = "", lon[kImportLineBytes] = "";
        const uint32_t n = SplitFields(line, length, ',', fields);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t code = codes[i];
            if (code < 0) continue;
            char text[kImportLineBytes];
            FieldText(fields[i], text, sizeof text);
            if (code == 0)
                std::memcpy(lat, text, sizeof text);
            else if (code == 1)
                std::memcpy(lon, text, sizeof text);
            else if (code == 2)
                record->SetName(text, int32_t(fields[i].length));
            else if (fields[i].length > 0)
                record->SetField(kColumnField[code - 3], text, int32_t(fields[i].length));
        }
        char plainLat[64], plainLon[64];
        bool accepted = false;
        if (lat[0] && lon[0] && record->Name()[0] &&
            UnscrambleEcsCoordinate(lat, true, keystream[t % kImportKeystreamBytes], plainLat,
                                    sizeof plainLat) &&
            UnscrambleEcsCoordinate(lon, false, keystream[(t + 1) % kImportKeystreamBytes], plainLon,
                                    sizeof plainLon)) {
            record->y = ParseImportCoordinate(plainLat, true);
            record->x = ParseImportCoordinate(plainLon, false);
            accepted = record->x != -1 && record->y != -1;
        }
        if (accepted) {
            record->typeCode = target.type;
            record->gridId = int32_t(GridIdAt(record->x, record->y));
            Append(target, record);
            ++added;
            // Only an accepted line uses up its two key bytes: the first takes bytes 0 and 1, the
            // next 2 and 3, however many refused lines lie between. Moving on for a refused line
            // would garble the coordinates of those after it.
            t += 2;
        } else {
            delete record;
        }
        report.Report();
    }
    return added;
}

// ---- record files ----

namespace {

uint32_t Le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// One POI of a type 2 or 3 record at its offset (past its 5 header bytes); the name ends at its NUL,
// at 255 bytes or at the record's end.
POIRecord* ReadPOIRecord(const POIImportTarget& target, POIImportReader& reader, uint32_t recordLength) {
    if (recordLength < kPOIRecordFixedBytes) return nullptr;
    uint8_t place[8];
    if (reader.Read(place, sizeof place) != sizeof place) return nullptr;
    // Longitude is stored before latitude.
    const int32_t lon = int32_t(Le32(place));
    const int32_t lat = int32_t(Le32(place + 4));
    const uint32_t room = std::min(recordLength - kPOIRecordFixedBytes, kImportNameBytes);
    char name[kImportNameBytes + 1] = {};
    const uint32_t got = reader.Read(name, room);
    name[got] = 0;
    const uint32_t nameLength = uint32_t(std::strlen(name));
    if (nameLength == 0 || lon < -kOv2MostLongitude || lon > kOv2MostLongitude || lat < -kOv2MostLatitude ||
        lat > kOv2MostLatitude)
        return nullptr;
    char speed[kSpeedDigits + 1] = "";
    // "Camera@80" becomes the name "Camera" with speed "80". When the digits after the first '@'
    // do not give 1 to 320, the name keeps its '@' part and no speed is set.
    if (char* at = std::strchr(name, '@')) {
        std::snprintf(speed, sizeof speed, "%.3s", at + 1);
        int32_t value = 0;
        for (const char* c = speed; *c >= '0' && *c <= '9'; ++c)
            value = value * 10 + (*c - '0');
        if (value >= 1 && value <= kMostSpeed)
            *at = 0;
        else
            speed[0] = 0;
    }
    POIRecord* record = NewRecord(target);
    if (record == nullptr) return nullptr;
    record->SetName(name, -1);
    // From 1/100000 degree to microdegrees; the range check above keeps the product within 32
    // bits.
    record->x = lon * 10;
    record->y = lat * 10;
    record->typeCode = target.type;
    record->gridId = int32_t(GridIdAt(record->x, record->y));
    if (speed[0]) record->SetField('M', speed, -1);
    return record;
}

} // namespace

int32_t ImportOv2File(const POIImportTarget& target, POIImportReader& reader) {
    if (!reader.HasStream()) return 0;
    PercentReporter report(target.progress, reader);
    const int64_t size = reader.Size();
    int64_t next = 0;
    int32_t added = 0;
    while (next < size) {
        // Each pass starts from the offset of a record header, so it does not matter how much of
        // the last record was read. The seek also drops the regions that ended before it.
        if (!reader.Seek(next)) break;
        uint8_t header[kRecordHeaderBytes] = {};
        if (reader.Read(header, 1) != 1) break;
        const uint8_t type = header[0];
        // Handled before the length is read, because this record has none. A signature that does
        // not match ends the import; POIs added before it stay.
        if (type == 'h') {
            if (!CheckImportSignature(reader)) break;
            next += kSignatureRecordBytes;
            report.Report();
            continue;
        }
        const bool known = type <= 3 || type == 'c' || type == 't' || type == 'e';
        if (!known || reader.Read(header + 1, 4) != 4) break;
        const uint32_t length = Le32(header + 1);
        // Only the block's header is stepped over, not its length, so the records inside the block
        // are read next.
        if (type == 1) {
            next += kBlockHeaderBytes;
            report.Report();
            continue;
        }
        // A length shorter than the header would leave next in place or barely move it; length 0
        // would loop forever.
        if (length < kRecordHeaderBytes) break;
        const int64_t body = next + kRecordHeaderBytes;
        const int64_t end = next + int64_t(length);
        if (type == 2 || type == 3) {
            if (POIRecord* record = ReadPOIRecord(target, reader, length)) {
                Append(target, record);
                ++added;
            }
            next = end;
        } else if (type == 'c' || type == 't') {
            if (!reader.AddDescrambler(length - kRecordHeaderBytes)) break;
            // The block's text is read within the block.
            const int64_t limit = reader.Limit();
            // Never wider than the limit in force; the old one is put back after the block.
            reader.SetLimit(std::min(end, limit));
            // Without a progress handle, as this loop reports the same reader's position itself
            // after the block.
            added += ImportDelimitedFile({target.records, target.setId, target.type, nullptr}, reader,
                                         type == 'c' ? ',' : '\t');
            reader.SetLimit(limit);
            next = end;
        } else if (type == 'e') {
            if (!reader.AddDescrambler(length - kRecordHeaderBytes)) break;
            // Goes on directly after the header, so the records inside are read through the new
            // region, their headers included. The region lasts until a seek leaves it.
            next = body;
        } else {
            next = end; // type 0
        }
        report.Report();
    }
    return added;
}

// Expects the reader just past the type byte. The record matches when the SHA-1 of its 4-byte
// field followed by the key text from "sk.txt" in the configured folder equals the stored digest.
// A missing folder, file or byte counts as no match.
int32_t CheckImportSignature(POIImportReader& reader) {
    uint8_t stored[kSignatureFieldBytes + kSha1DigestBytes];
    if (reader.Read(stored, sizeof stored) != sizeof stored) return 0;
    CWideString path;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", path, true);
    if (path.IsEmpty()) return 0;
    const char16_t last = path.GetBuffer()[path.GetLength() - 1];
    if (last != u'\\' && last != u'/') path.Append(u"\\");
    path.Append(u"sk.txt");
    CFileStream file(path, kOpenRead, kKindBinary, 0, nullptr);
    if (file.Open() != 0) return 0;
    char key[kImportSignatureKeyBytes + 1] = {};
    const uint32_t got = file.Read(key, kImportSignatureKeyBytes, 1);
    file.Close();
    key[got] = 0;
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, stored, kSignatureFieldBytes);
    // The key ends at its first NUL or at kImportSignatureKeyBytes; a line end in the file counts
    // as part of it.
    Sha1Update(&sha, reinterpret_cast<const uint8_t*>(key), uint32_t(std::strlen(key)));
    uint8_t digest[kSha1DigestBytes];
    Sha1Final(&sha, digest);
    return std::memcmp(digest, stored + kSignatureFieldBytes, kSha1DigestBytes) == 0 ? 1 : 0;
}

// The first 20 bytes are the SHA-1 of the seed, and each further block is the SHA-1 of the one
// before. A size of 50 takes 20, 20 and 10 bytes. The same seed gives the same stream, and a null
// seed hashes as empty text.
int32_t BuildShaKeystream(uint8_t* out, uint32_t size, const char* seed, uint32_t seedLength) {
    if (out == nullptr) return 0;
    uint8_t block[kSha1DigestBytes];
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, reinterpret_cast<const uint8_t*>(seed ? seed : ""), seed ? seedLength : 0);
    Sha1Final(&sha, block);
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(size - done, kSha1DigestBytes);
        std::memcpy(out + done, block, n);
        done += n;
        Sha1Init(&sha);
        Sha1Update(&sha, block, kSha1DigestBytes);
        Sha1Final(&sha, block);
    }
    return 1;
}

// ---- packages ----

namespace {

// A plain file name: not empty, no separator, "..", drive or control byte.
bool IsPlainFileName(const char* name, uint32_t length) {
    if (length == 0) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
        // Two dots in a row are refused anywhere in the name, so "a..b" fails while "a.b" passes.
        if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
    }
    return true;
}

} // namespace

int32_t UnpackEzpFile(const CWideString& input, const CWideString& output,
                      const CWideString& outputDirectory) {
    CFileStream in(input, kOpenRead, kKindBinary, 0, nullptr);
    if (input.IsEmpty() || in.Open() != 0) return 0;
    const int64_t size = in.GetSize();
    uint8_t header[8];
    if (size < int64_t(sizeof header) || in.Read(header, sizeof header, 1) != sizeof header) return 0;
    const uint32_t nameLength = Le32(header + 4);
    // Compared in 64 bits with what is left of the file, so a huge length is refused before it is
    // used.
    if (int64_t(nameLength) > size - int64_t(sizeof header)) return 0;
    char name[kImportEzpNameBytes + 1] = {};
    const uint32_t kept = std::min(nameLength, kImportEzpNameBytes);
    if (in.Read(name, kept, 1) != kept) return 0;
    // A name that is not one plain file name would put the output elsewhere than its folder.
    if (nameLength > 0 && !IsPlainFileName(name, kept)) return 0;
    // Skips the whole stored name, including any part beyond kImportEzpNameBytes that was not
    // read.
    if (in.Seek(int64_t(sizeof header) + nameLength, kSeekStart) != 0) return 0;

    CWideString target;
    // The given output path comes first, then the stored name in the output folder, then the input
    // path with ".dec" added. The stored name has been checked even when it is not used.
    if (!output.IsEmpty()) {
        target = output;
    } else if (kept > 0) {
        target = outputDirectory;
        if (!target.IsEmpty()) {
            const char16_t last = target.GetBuffer()[target.GetLength() - 1];
            if (last != u'\\' && last != u'/') target.Append(u"\\");
        }
        CWideString wide;
        wide.AssignNarrow(name, int32_t(kept));
        target.Append(wide);
    } else {
        target = input;
        target.Append(u".dec");
    }
    uint8_t keystream[kImportKeystreamBytes];
    BuildShaKeystream(keystream, sizeof keystream, kImportKeyText, kImportKeyTextBytes);
    CFileStream out(target, kOpenWrite, kKindBinary, 0, nullptr);
    if (out.Open() != 0) return 0;
    uint8_t block[kEzpBlockBytes];
    uint64_t k = 0;
    bool ok = true;
    for (;;) {
        const uint32_t got = in.Read(block, sizeof block, 1);
        if (got == 0) break;
        // k runs on across blocks, so the key position follows the offset in the payload and not
        // the block size.
        for (uint32_t i = 0; i < got; ++i, ++k)
            block[i] ^= keystream[k % kImportKeystreamBytes];
        if (out.Write(block, got, 1) != got) {
            ok = false;
            break;
        }
    }
    // Flush stands first so that it runs even after a failed write; a failure here also counts as
    // failed output.
    ok = out.Flush() == 0 && ok;
    out.Close();
    if (!ok) {
        // A partly written output is removed, after the close above.
        if (CFileSystem* fs = GetFileSystem()) fs->DeleteFile(target.GetBuffer());
        return 0;
    }
    return 1;
}

// ---- choosing the reader ----

ImportKind ImportKindOfPath(const char* path) {
    if (path == nullptr) return ImportKind::kNone;
    // The index is cast to ImportKind, so the order must follow that enumeration. The first of
    // these found in the path decides, and upper and lower case differ.
    static constexpr const char* kExtensions[] = {".csv", ".ecs", ".tsv", ".ov2", ".qor"};
    for (int i = 0; i < 5; ++i)
        if (std::strstr(path, kExtensions[i])) return ImportKind(i);
    return ImportKind::kNone;
}

int32_t ImportPOIFile(const POIImportTarget& target, CStreamBase* stream, const char* path) {
    const ImportKind kind = ImportKindOfPath(path);
    if (kind == ImportKind::kNone || stream == nullptr) return 0;
    // The reader starts at offset 0 whatever the stream's position was. The path is needed beyond
    // this choice only by the .ecs reader, as part of its seed.
    POIImportReader reader(stream);
    switch (kind) {
    case ImportKind::kComma:
        return ImportDelimitedFile(target, reader, ',');
    case ImportKind::kTab:
        return ImportDelimitedFile(target, reader, '\t');
    case ImportKind::kEcs:
        return ImportEcsFile(target, reader, path);
    case ImportKind::kOv2:
    case ImportKind::kQor:
        return ImportOv2File(target, reader);
    default:
        return 0;
    }
}
