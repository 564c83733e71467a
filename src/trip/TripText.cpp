/*
 * Turns file bytes into UTF-16 units and back, and reads or writes key=value lines in between. The
 * reader decodes the whole file once and then moves one position through it; TripText_ReadBlock
 * notes that position before each line so that it can put back a line belonging to the next block.
 * The writer only appends, and a failed append is remembered rather than reported at once.
 * ToFileBytes does not look at that flag, so Ok must be asked before its bytes are used.
 */
#include "trip/TripText.h"

#include <string>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kBar = u'|';
constexpr char16_t kEquals = u'=';
constexpr uint32_t kMaxBlockLineUnits = 2048;
constexpr uint32_t kIntegerUnits = 12;

} // namespace

bool TripTextReader::SetBytes(const uint8_t* bytes, size_t size) {
    m_units.SetCount(0);
    m_position = 0;
    m_cutLines = 0;
    m_hadMark = false;
    size_t n = size / 2;
    size_t first = 0;
    if (n > 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        m_hadMark = true;
        first = 1;
    }
    // Checked in size_t before the count is narrowed to 32 bits; a larger count would lose its
    // high bits in the cast and the loop below would write past the array.
    if (n - first > UINT32_MAX / 4) return false;
    if (!m_units.SetCount(static_cast<uint32_t>(n - first))) return false;
    char16_t* out = m_units.Data();
    for (size_t i = first; i < n; ++i)
        out[i - first] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

int TripTextReader::LoadFile(const CWideString& path) {
    // Emptied first, so a missing or unreadable file never leaves the previous file's text behind.
    SetBytes(nullptr, 0);
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || path.IsEmpty()) return kMissing;
    uint8_t* block = nullptr;
    size_t size = 0;
    const int read = fs->ReadWholeFile(path.GetBuffer(), &block, &size);
    if (read != CFileSystem::kFileRead) return read == CFileSystem::kFileMissing ? kMissing : kUnreadable;
    const bool stored = SetBytes(block, size);
    // SetBytes has copied the text, so the block is released whether or not that succeeded. A file
    // holding only the mark counts as loaded, with no units.
    ProgramFree(block);
    if (!stored) return kUnreadable;
    return size == 0 ? kMissing : kLoaded;
}

// With length 4, "ABCDE" CR LF at position 0 gives "ABC", counts one cut and moves to position 7,
// past the line feed. A last line without a line feed is still returned, and a final line feed
// adds no empty line.
char16_t* TripTextReader::ReadLineW(char16_t* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0 || AtEnd()) return nullptr;
    const char16_t* units = m_units.Data();
    const uint32_t end = m_units.Count();
    uint32_t lineEnd = m_position;
    while (lineEnd < end && units[lineEnd] != kLineFeed)
        ++lineEnd;
    uint32_t textEnd = lineEnd;
    // The position test keeps an empty line from looking at a unit before its own start.
    if (textEnd > m_position && units[textEnd - 1] == kCarriageReturn) --textEnd;
    uint32_t take = textEnd - m_position;
    if (take > length - 1) {
        take = length - 1;
        ++m_cutLines;
    }
    for (uint32_t i = 0; i < take; ++i)
        buffer[i] = units[m_position + i];
    buffer[take] = 0;
    m_position = lineEnd < end ? lineEnd + 1 : end;
    return buffer;
}

uint32_t TripTextWriter::Write(const void* bytes, uint32_t byteCount) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i + 1 < byteCount; i += 2)
        PutUnit(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    // Gives 0 after a failure in an earlier call too, since the flag is never cleared.
    return m_failed ? 0 : byteCount;
}

void TripTextWriter::PutUnit(char16_t unit) {
    if (m_units.Append(unit) == CDynArray<char16_t>::kFailed) m_failed = true;
}

void TripTextWriter::Put(const char16_t* text, int32_t count) {
    if (text == nullptr) return;
    // A negative count copies up to the terminator; any other count copies exactly that many
    // units, zeros included.
    for (int32_t i = 0; count < 0 ? text[i] != 0 : i < count; ++i)
        PutUnit(text[i]);
}

void TripTextWriter::PutNarrow(const char* text) {
    CWideString wide;
    wide.AssignNarrow(text ? text : "");
    Put(wide.GetBuffer());
}

void TripTextWriter::PutLineEnd() {
    PutUnit(kCarriageReturn);
    PutUnit(kLineFeed);
}

void TripTextWriter::PutKey(const char16_t* key) {
    Put(key);
    PutLineEnd();
}

void TripTextWriter::PutKeyValue(const char16_t* key, const char16_t* value, uint32_t valueLimit,
                                 uint32_t maxLine) {
    const uint32_t keyLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(key));
    Put(key);
    PutUnit(kEquals);
    // Room left for the value after the key and "=", with the CR LF not counted. Key "Name",
    // maxLine 10 and value "ab", line feed, "cdef" leave room 5 and give "Name=ab||c". A key that
    // fills the line by itself is still written whole, with an empty value.
    uint32_t room = maxLine > keyLength + 1 ? maxLine - keyLength - 1 : 0;
    for (uint32_t i = 0; value && value[i] != 0 && i < valueLimit; ++i) {
        // Looking one unit ahead stays inside the string, because value[i] is not the terminator.
        // A carriage return without a line feed is copied as it is; the reader splits lines only
        // at line feeds.
        const bool pair = value[i] == kCarriageReturn && value[i + 1] == kLineFeed;
        if (pair || value[i] == kLineFeed) {
            // A line break that would not fit whole is left out with the rest.
            if (room < 2) break;
            PutUnit(kBar);
            PutUnit(kBar);
            room -= 2;
            if (pair) ++i;
            continue;
        }
        if (room == 0) break;
        PutUnit(value[i]);
        --room;
    }
    PutLineEnd();
}

void TripTextWriter::PutKeyInteger(const char16_t* key, int32_t value) {
    char16_t digits[kIntegerUnits];
    uint32_t n = 0;
    // Negated as unsigned because -value would overflow for the smallest integer; this way it
    // gives 2147483648. Digits come out lowest first and are written backwards, and the do loop
    // gives 0 its one digit.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Put(key);
    PutUnit(kEquals);
    if (value < 0) PutUnit(u'-');
    while (n > 0)
        PutUnit(digits[--n]);
    PutLineEnd();
}

bool TripTextWriter::ToFileBytes(CDynArray<uint8_t>& out) const {
    const uint32_t units = m_units.Count();
    // Keeps 2 + 2 * units within 32 bits.
    if (units > (UINT32_MAX - 2) / 2 || !out.SetCount(2 + 2 * units)) return false;
    uint8_t* b = out.Data();
    b[0] = 0xFF;
    b[1] = 0xFE;
    for (uint32_t i = 0; i < units; ++i) {
        b[2 + 2 * i] = static_cast<uint8_t>(m_units.Data()[i] & 0xFF);
        b[3 + 2 * i] = static_cast<uint8_t>(m_units.Data()[i] >> 8);
    }
    return true;
}

bool TripText_StartsWith(const char16_t* line, const char16_t* text) {
    if (line == nullptr || text == nullptr) return false;
    // A line shorter than the text fails at its terminator, so nothing past its end is read.
    for (; *text != 0; ++line, ++text)
        if (*line != *text) return false;
    return true;
}

namespace {

// A fence is a block start: it begins the line and is followed by "=", by the line's end, or is a
// prefix ending in ":" (the version line).
bool IsFence(const char16_t* line, const char16_t* const* fences) {
    for (; fences && *fences; ++fences) {
        if (!TripText_StartsWith(line, *fences)) continue;
        const size_t n = std::char_traits<char16_t>::length(*fences);
        if (n > 0 && ((*fences)[n - 1] == u':' || line[n] == 0 || line[n] == kEquals)) return true;
    }
    return false;
}

} // namespace

// Gives 1 only for a block with both its start and its end. Values are stored as their lines come,
// so after a 0 the record may be partly filled.
int32_t TripText_ReadBlock(const FieldTableEntry* table, TripTextReader& in, void* record,
                           const char16_t* const* fences, uint32_t lineUnits) {
    if (table == nullptr || record == nullptr) return 0;
    if (lineUnits > kMaxBlockLineUnits) lineUnits = kMaxBlockLineUnits;
    char16_t line[kMaxBlockLineUnits + 1];
    char16_t value[kMaxBlockLineUnits + 1];
    bool started = false;
    for (;;) {
        const uint32_t before = in.Tell();
        if (in.ReadLineW(line, lineUnits + 1) == nullptr) return 0;
        // Fences are tested before the table, even before the block has started. The list must
        // therefore leave out this block's own start line, which would otherwise be put back
        // unread with 0 on every call.
        if (IsFence(line, fences)) {
            in.Seek(before);
            return 0;
        }
        int32_t integer = 0;
        const FieldTableEntry* entry =
            FieldTable_MatchLine(table, line, value, static_cast<int32_t>(lineUnits + 1), &integer);
        if (entry == nullptr) continue;
        if (entry->kind == kFieldBlockStart) {
            // The next block's start is left for the next read.
            if (started) {
                in.Seek(before);
                return 0;
            }
            started = true;
            continue;
        }
        if (entry->kind == kFieldBlockEnd) return started ? 1 : 0;
        // Unlike a fence or a second start, this line is not put back; the next read begins after
        // it.
        if (!started) return 0;
        FieldTable_StoreValue(entry, record, value, integer);
    }
}
