// Records kept in text files (stops, trips, their options) are written and read as blocks of UTF-16
// lines "key=value\r\n" without a byte-order mark, driven by a constant table that describes the
// record: one entry per line, from a block-start entry to the first block-end entry. A line break
// inside a text is stored as "||" and read back as carriage return and line feed.
#pragma once

#include <cstdint>
#include <string>

// Entry kinds.
constexpr uint8_t kFieldBlockStart = 1; // "key=start text"
constexpr uint8_t kFieldBlockEnd = 2;   // "key" alone
constexpr uint8_t kFieldNarrowText = 3; // 8-bit text (UTF-8) of `width` bytes
constexpr uint8_t kFieldWideText = 4;   // UTF-16 text of `width` bytes
constexpr uint8_t kFieldInteger = 5;    // little-endian integer of 1, 2 or 4 bytes

struct FieldTableEntry {
    const char16_t* key;
    int32_t offset; // bytes from the start of the record
    int32_t width;  // bytes of the field; 0 for the start and end entries
    uint8_t keyLength;
    uint8_t kind;
};

constexpr FieldTableEntry MakeFieldTableEntry(const char16_t* key, int32_t offset, int32_t width,
                                              uint8_t kind) {
    return {key, offset, width, static_cast<uint8_t>(std::char_traits<char16_t>::length(key)), kind};
}

// Where a written block goes, in one call with all its bytes. A file stream serves through File_Write.
class FieldBlockSink {
public:
    virtual ~FieldBlockSink() = default;
    // Returns the number of bytes written.
    virtual uint32_t Write(const void* bytes, uint32_t byteCount) = 0;
};

// Where blocks are read from: a UTF-16 stream read line by line, as CFileStream::ReadLineW does
// (the line feed removed, the text terminated within `length` units, null at the end of the file).
// The reader's position is the stream's own, so successive reads take successive blocks.
class FieldBlockSource {
public:
    virtual ~FieldBlockSource() = default;
    virtual char16_t* ReadLineW(char16_t* buffer, uint32_t length) = 0;
};

// Longest line the reader takes, in units (a longer line is cut by the stream).
constexpr uint32_t kFieldLineUnits = 511;

// Formats the entry's line, without its line end, into out (terminated within outUnits) and returns
// its length in units; 0 for an unknown kind. Line breaks in texts become "||" in the line only: the
// record is not changed.
int32_t FieldTable_FormatLine(const FieldTableEntry* entry, const void* record, const char16_t* startText,
                              char16_t* out, int32_t outUnits);
// Writes the record's whole block in one write. 1 when every byte was written; 0 without a record or
// stream, when the block's buffer cannot be had, or when the write fell short.
int32_t FieldTable_WriteBlock(const FieldTableEntry* table, FieldBlockSink* stream, const void* record,
                              const char16_t* startText);
// The entry whose key the line carries (exact case and length), or null. Unless that is the block
// end or value is null, the decoded value goes to value (terminated within valueUnits) and, for an
// integer entry, its number to *integer when given.
const FieldTableEntry* FieldTable_MatchLine(const FieldTableEntry* table, const char16_t* line,
                                            char16_t* value, int32_t valueUnits, int32_t* integer);
// Stores a value that FieldTable_MatchLine decoded for a field entry (text, or the integer) into the
// record as the block reader does; nothing for the start and end entries. A text field always ends in
// a terminator: a longer value is cut to the field less one unit (UTF-16) or byte (UTF-8, after the last
// whole character that fits).
void FieldTable_StoreValue(const FieldTableEntry* entry, void* record, const char16_t* value,
                           int32_t integer);
// Reads lines up to the next block end into the record; lines of unknown keys are skipped. 1 for a
// whole block; 0 when the file ends first, a second start comes before the end, or a field line comes
// before the start (fields read so far stay stored). Fields without a line keep their old value.
int32_t FieldTable_ReadBlock(const FieldTableEntry* table, FieldBlockSource* stream, void* record);

// The same on a file stream of the program: written through File_Write, read with its line reader.
// Nothing is read or written while the utility module has no file system.
class CFileStream;
int32_t FieldTable_WriteBlock(const FieldTableEntry* table, CFileStream* stream, const void* record,
                              const char16_t* startText);
int32_t FieldTable_ReadBlock(const FieldTableEntry* table, CFileStream* stream, void* record);
