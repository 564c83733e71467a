#include "dqorutil/FieldTable.h"

#include <bit>
#include <cstring>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/UtfConversion.h"

namespace {

constexpr char16_t kEquals = u'=';
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kBar = u'|';
constexpr uint32_t kMaxNarrowChars = 255;   // characters of an 8-bit field put into a line
constexpr uint32_t kIntegerUnits = 11;      // "-2147483648"
constexpr uint32_t kLineEndUnits = 2;       // carriage return, line feed
constexpr uint32_t kBlockBufferStep = 2048; // units; the block buffer starts at and grows by this
constexpr int64_t kInt32Max = 2147483647;
constexpr int64_t kInt32MinMagnitude = 2147483648;

const char* const kBlockBufferTag = "FieldTable block";

// Appends to a bounded UTF-16 buffer, always leaving room for the terminator and dropping what does
// not fit.
class LineWriter {
public:
    // units must be at least 1.
    LineWriter(char16_t* out, int32_t units) : m_out(out), m_capacity(static_cast<uint32_t>(units) - 1) {}

    void Put(char16_t c) {
        if (m_length < m_capacity) m_out[m_length++] = c;
    }
    void PutText(const char16_t* text, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            Put(text[i]);
    }
    // A text value: every line break (a CR LF pair, or a lone LF that would end the line on its own
    // and let the rest of the text pass for lines of the block) becomes "||".
    void PutValue(const char16_t* text, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const bool pair = text[i] == kCarriageReturn && i + 1 < count && text[i + 1] == kLineFeed;
            if (pair || text[i] == kLineFeed) {
                Put(kBar);
                Put(kBar);
                if (pair) ++i;
                continue;
            }
            Put(text[i]);
        }
    }
    void PutInteger(int32_t value) {
        char16_t digits[kIntegerUnits];
        uint32_t n = 0;
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        do {
            digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) Put(u'-');
        while (n > 0)
            Put(digits[--n]);
    }
    int32_t Finish() {
        m_out[m_length] = 0;
        return static_cast<int32_t>(m_length);
    }

private:
    char16_t* m_out;
    uint32_t m_capacity;
    uint32_t m_length = 0;
};

uint32_t BoundedLength(const char16_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

uint32_t BoundedLength(const uint8_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

uint32_t TextLength(const char16_t* text) {
    return text == nullptr ? 0 : static_cast<uint32_t>(std::char_traits<char16_t>::length(text));
}

const uint8_t* FieldOf(const FieldTableEntry* entry, const void* record) {
    return static_cast<const uint8_t*>(record) + entry->offset;
}

uint8_t* FieldOf(const FieldTableEntry* entry, void* record) {
    return static_cast<uint8_t*>(record) + entry->offset;
}

// Fields are read and written in the record's own memory order; only the file is fixed little-endian.
// A field of 1 or 2 bytes reads unsigned, one of 4 bytes signed.
int32_t ReadInteger(const FieldTableEntry* entry, const void* record) {
    const uint8_t* field = FieldOf(entry, record);
    switch (entry->width) {
    case 1:
        return field[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, field, sizeof(v));
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, field, sizeof(v));
        return v;
    }
    default:
        return 0;
    }
}

// Keeps the low bytes of the value that the field can hold: "255" in a signed byte reads back as -1.
void WriteInteger(const FieldTableEntry* entry, void* record, int32_t value) {
    uint8_t* field = FieldOf(entry, record);
    switch (entry->width) {
    case 1:
        field[0] = static_cast<uint8_t>(value);
        break;
    case 2: {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(field, &v, sizeof(v));
        break;
    }
    case 4:
        std::memcpy(field, &value, sizeof(value));
        break;
    default:
        break;
    }
}

const char16_t* WideFieldOf(const FieldTableEntry* entry, const void* record) {
    return reinterpret_cast<const char16_t*>(FieldOf(entry, record));
}

uint32_t WideFieldUnits(const FieldTableEntry* entry) {
    return static_cast<uint32_t>(entry->width) / sizeof(char16_t);
}

void PutWideField(LineWriter& line, const FieldTableEntry* entry, const void* record) {
    const char16_t* field = WideFieldOf(entry, record);
    line.PutValue(field, BoundedLength(field, WideFieldUnits(entry)));
}

// The text, then zeros to the end of the field. The field's last unit stays a terminator: every
// reader of a record takes its texts as terminated, and a file line may be as long as it likes.
void StoreWideField(const FieldTableEntry* entry, void* record, const char16_t* value) {
    char16_t* field = reinterpret_cast<char16_t*>(FieldOf(entry, record));
    const uint32_t units = WideFieldUnits(entry);
    if (units == 0) return;
    const uint32_t length = BoundedLength(value, units - 1);
    std::memcpy(field, value, length * sizeof(char16_t));
    std::memset(field + length, 0, (units - length) * sizeof(char16_t));
}

void PutNarrowField(LineWriter& line, const FieldTableEntry* entry, const void* record) {
    const uint8_t* field = FieldOf(entry, record);
    const uint32_t bytes = BoundedLength(field, static_cast<uint32_t>(entry->width));
    char16_t wide[kMaxNarrowChars];
    const uint8_t* source = field;
    char16_t* target = wide;
    // An undecodable byte ends the text there; what came before it is kept.
    Utf8ToUtf16(&source, field + bytes, &target, wide + kMaxNarrowChars);
    line.PutValue(wide, static_cast<uint32_t>(target - wide));
}

void StoreNarrowField(const FieldTableEntry* entry, void* record, const char16_t* value) {
    uint8_t* field = FieldOf(entry, record);
    const uint32_t width = static_cast<uint32_t>(entry->width);
    if (width == 0) return;
    const char16_t* source = value;
    uint8_t* target = field;
    // Stops after the last whole character that fits before the terminator.
    Utf16ToUtf8(&source, value + TextLength(value), &target, field + width - 1);
    std::memset(target, 0, width - static_cast<uint32_t>(target - field));
}

// Longest line an entry can format, in units, so that the block buffer never cuts one.
uint32_t MaxLineUnits(const FieldTableEntry* entry, const char16_t* startText) {
    const uint32_t key = entry->keyLength + 1u;
    switch (entry->kind) {
    case kFieldBlockStart:
        return key + TextLength(startText);
    case kFieldBlockEnd:
        return key;
    case kFieldNarrowText: {
        const uint32_t chars = static_cast<uint32_t>(entry->width) < kMaxNarrowChars
                                   ? static_cast<uint32_t>(entry->width)
                                   : kMaxNarrowChars;
        return key + 2 * chars; // every character could be a lone line feed written as "||"
    }
    case kFieldWideText:
        return key + static_cast<uint32_t>(entry->width);
    case kFieldInteger:
        return key + kIntegerUnits;
    default:
        return 0;
    }
}

// Decimal as the reader has always taken it: leading blanks, a sign, digits up to the first other
// character; values beyond 32 bits clamp.
int32_t ParseInteger(const char16_t* text) {
    while (*text == u' ' || *text == u'\t')
        ++text;
    const bool negative = *text == u'-';
    if (*text == u'-' || *text == u'+') ++text;
    int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        if (magnitude > kInt32MinMagnitude) magnitude = kInt32MinMagnitude;
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(magnitude > kInt32Max ? kInt32Max : magnitude);
}

void DecodeLineBreaks(char16_t* value) {
    for (char16_t* p = value; p[0] != 0; ++p) {
        if (p[0] == kBar && p[1] == kBar) {
            p[0] = kCarriageReturn;
            p[1] = kLineFeed;
            ++p;
        }
    }
}

void TrimLineEnd(char16_t* value) {
    uint32_t n = TextLength(value);
    while (n > 0 && (value[n - 1] == kCarriageReturn || value[n - 1] == kLineFeed))
        value[--n] = 0;
}

class BlockBuffer {
public:
    ~BlockBuffer() { ProgramFree(m_units); }

    bool Reserve(uint32_t more) {
        if (m_length + more <= m_capacity) return true;
        uint32_t capacity = m_capacity;
        while (capacity < m_length + more)
            capacity += kBlockBufferStep;
        void* grown = CHeap::Realloc(m_units, capacity * sizeof(char16_t), kBlockBufferTag, true, false);
        if (grown == nullptr) return false;
        m_units = static_cast<char16_t*>(grown);
        m_capacity = capacity;
        return true;
    }
    char16_t* End() { return m_units + m_length; }
    uint32_t Room() const { return m_capacity - m_length; }
    void Grow(uint32_t units) { m_length += units; }
    void Put(char16_t c) { m_units[m_length++] = c; }

    // The bytes to write: UTF-16 little-endian.
    const void* Bytes() {
        if constexpr (std::endian::native == std::endian::big) {
            for (uint32_t i = 0; i < m_length; ++i)
                m_units[i] = static_cast<char16_t>((m_units[i] >> 8) | (m_units[i] << 8));
        }
        return m_units;
    }
    uint32_t ByteCount() const { return m_length * sizeof(char16_t); }

private:
    char16_t* m_units = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};

} // namespace

int32_t FieldTable_FormatLine(const FieldTableEntry* entry, const void* record, const char16_t* startText,
                              char16_t* out, int32_t outUnits) {
    if (entry == nullptr || out == nullptr || outUnits <= 0) return 0;
    LineWriter line(out, outUnits);
    if (entry->kind < kFieldBlockStart || entry->kind > kFieldInteger) return line.Finish();
    if (entry->kind != kFieldBlockStart && entry->kind != kFieldBlockEnd && record == nullptr)
        return line.Finish();
    line.PutText(entry->key, entry->keyLength);
    if (entry->kind == kFieldBlockEnd) return line.Finish();
    line.Put(kEquals);
    switch (entry->kind) {
    case kFieldBlockStart:
        line.PutText(startText, TextLength(startText));
        break;
    case kFieldNarrowText:
        PutNarrowField(line, entry, record);
        break;
    case kFieldWideText:
        PutWideField(line, entry, record);
        break;
    default:
        line.PutInteger(ReadInteger(entry, record));
        break;
    }
    return line.Finish();
}

int32_t FieldTable_WriteBlock(const FieldTableEntry* table, FieldBlockSink* stream, const void* record,
                              const char16_t* startText) {
    if (table == nullptr || stream == nullptr || record == nullptr) return 0;
    BlockBuffer block;
    if (!block.Reserve(kBlockBufferStep)) return 0;
    for (const FieldTableEntry* entry = table;; ++entry) {
        // One more unit for the terminator the formatter always writes.
        if (!block.Reserve(MaxLineUnits(entry, startText) + kLineEndUnits + 1)) return 0;
        const int32_t length =
            FieldTable_FormatLine(entry, record, startText, block.End(), static_cast<int32_t>(block.Room()));
        block.Grow(static_cast<uint32_t>(length));
        block.Put(kCarriageReturn);
        block.Put(kLineFeed);
        if (entry->kind == kFieldBlockEnd) break;
    }
    const uint32_t bytes = block.ByteCount();
    return stream->Write(block.Bytes(), bytes) == bytes ? 1 : 0;
}

const FieldTableEntry* FieldTable_MatchLine(const FieldTableEntry* table, const char16_t* line,
                                            char16_t* value, int32_t valueUnits, int32_t* integer) {
    if (table == nullptr || line == nullptr) return nullptr;
    uint32_t keyLength = 0;
    while (keyLength < kFieldLineUnits && line[keyLength] != 0 && line[keyLength] != kEquals &&
           line[keyLength] != kLineFeed && line[keyLength] != kCarriageReturn) {
        ++keyLength;
    }
    if (keyLength == 0) return nullptr;

    const FieldTableEntry* entry = table;
    for (;; ++entry) {
        if (entry->keyLength == keyLength &&
            std::memcmp(entry->key, line, keyLength * sizeof(char16_t)) == 0) {
            break;
        }
        if (entry->kind == kFieldBlockEnd) return nullptr;
    }
    if (entry->kind == kFieldBlockEnd || value == nullptr || valueUnits <= 0) return entry;

    // A key without "=" has an empty value; the text behind the line's end is not the value.
    const char16_t* source = line[keyLength] == kEquals ? line + keyLength + 1 : u"";
    const uint32_t length = BoundedLength(source, static_cast<uint32_t>(valueUnits - 1));
    std::memcpy(value, source, length * sizeof(char16_t));
    value[length] = 0;
    // The line's own end goes before "||" is decoded, so that a text ending in a line break keeps it.
    TrimLineEnd(value);
    if (entry->kind == kFieldNarrowText || entry->kind == kFieldWideText) DecodeLineBreaks(value);
    if (entry->kind == kFieldInteger && integer != nullptr) *integer = ParseInteger(value);
    return entry;
}

void FieldTable_StoreValue(const FieldTableEntry* entry, void* record, const char16_t* value,
                           int32_t integer) {
    if (entry == nullptr || record == nullptr || value == nullptr) return;
    switch (entry->kind) {
    case kFieldNarrowText:
        StoreNarrowField(entry, record, value);
        break;
    case kFieldWideText:
        StoreWideField(entry, record, value);
        break;
    case kFieldInteger:
        WriteInteger(entry, record, integer);
        break;
    default:
        break;
    }
}

int32_t FieldTable_ReadBlock(const FieldTableEntry* table, FieldBlockSource* stream, void* record) {
    if (table == nullptr || stream == nullptr || record == nullptr) return 0;
    char16_t line[kFieldLineUnits + 1];
    char16_t value[kFieldLineUnits + 1];
    bool started = false;
    while (stream->ReadLineW(line, kFieldLineUnits) != nullptr) {
        int32_t integer = 0;
        const FieldTableEntry* entry = FieldTable_MatchLine(table, line, value, kFieldLineUnits, &integer);
        if (entry == nullptr) continue;
        if (entry->kind == kFieldBlockStart) {
            if (started) return 0;
            started = true;
            continue;
        }
        if (entry->kind == kFieldBlockEnd) return started ? 1 : 0;
        if (!started) return 0;
        FieldTable_StoreValue(entry, record, value, integer);
    }
    return 0;
}

namespace {

class StreamSink final : public FieldBlockSink {
public:
    explicit StreamSink(CFileStream* stream) : m_stream(stream) {}
    uint32_t Write(const void* bytes, uint32_t byteCount) override {
        return File_Write(m_stream, bytes, byteCount);
    }

private:
    CFileStream* m_stream;
};

class StreamSource final : public FieldBlockSource {
public:
    explicit StreamSource(CFileStream* stream) : m_stream(stream) {}
    char16_t* ReadLineW(char16_t* buffer, uint32_t length) override {
        return m_stream->ReadLineW(buffer, length);
    }

private:
    CFileStream* m_stream;
};

} // namespace

int32_t FieldTable_WriteBlock(const FieldTableEntry* table, CFileStream* stream, const void* record,
                              const char16_t* startText) {
    if (stream == nullptr || GetFileSystem() == nullptr) return 0;
    StreamSink sink(stream);
    return FieldTable_WriteBlock(table, &sink, record, startText);
}

int32_t FieldTable_ReadBlock(const FieldTableEntry* table, CFileStream* stream, void* record) {
    if (stream == nullptr || GetFileSystem() == nullptr) return 0;
    StreamSource source(stream);
    return FieldTable_ReadBlock(table, &source, record);
}
