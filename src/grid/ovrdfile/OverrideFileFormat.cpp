/*
 * Converts the set header and the index entries between their structs and fixed byte layouts.
 * Numbers go through 32-bit load and store helpers, texts through an encode and a decode helper
 * that both stop at 127 characters. Each Encode and its Decode share the offsets named in
 * OverrideFormat, so a field added to one side must be added to the other.
 */
#include "grid/ovrdfile/OverrideFileFormat.h"

#include <cstring>

#include "grid/GridBytes.h"

using namespace OverrideFormat;

namespace {

void EncodeText(uint8_t* out, const char (&field)[kTextFieldBytes]) {
    // Clearing the field first makes the stored bytes depend on the text alone: "abc" gives 3
    // characters and 125 zeros, whatever lies behind the terminator in memory.
    std::memset(out, 0, kTextFieldBytes);
    std::memcpy(out, field, strnlen(field, kMaxTextChars));
}

// The last byte of a field is never taken: a field without a zero still gives at most 127 characters.
void DecodeText(const uint8_t* in, char (&field)[kTextFieldBytes]) {
    size_t length = 0;
    while (length < kMaxTextChars && in[length] != 0)
        ++length;
    std::memcpy(field, in, length);
    field[length] = 0;
}

} // namespace

void OverrideHeader::Encode(uint8_t (&out)[kHeaderBytes]) const {
    StoreU32(out + kSetValueAt, setValue);
    StoreU32(out + kLevelMaskAt, levelMask);
    StoreU32(out + kRecordCountAt, recordCount);
    StoreU32(out + kNextGroupAt, nextGroup);
    StoreU32(out + kFirstDayAt, firstDay);
    StoreU32(out + kLastDayAt, lastDay);
    // The last string (i = 2) starts at 24 + 2 * 128 = 280; the name at 408 then ends at 536, so
    // every byte of out is written.
    for (uint32_t i = 0; i < kMapStringCount; ++i)
        EncodeText(out + kMapStringsAt + i * kTextFieldBytes, mapStrings[i]);
    EncodeText(out + kSetNameAt, setName);
}

void OverrideHeader::Decode(const uint8_t (&in)[kHeaderBytes]) {
    setValue = LoadU32(in + kSetValueAt);
    levelMask = LoadU32(in + kLevelMaskAt);
    recordCount = LoadU32(in + kRecordCountAt);
    nextGroup = LoadU32(in + kNextGroupAt);
    firstDay = LoadU32(in + kFirstDayAt);
    lastDay = LoadU32(in + kLastDayAt);
    for (uint32_t i = 0; i < kMapStringCount; ++i)
        DecodeText(in + kMapStringsAt + i * kTextFieldBytes, mapStrings[i]);
    DecodeText(in + kSetNameAt, setName);
}

bool OverrideHeader::IsInDateRange(uint32_t today) const {
    // Dates as yyyymmdd compare in calendar order as plain numbers, and both bounds are inclusive:
    // lastDay 20240131 still admits 20240131 but not 20240201.
    if (firstDay != 0 && firstDay > today) return false;
    if (lastDay != 0 && lastDay < today) return false;
    return true;
}

void OverrideHeader::SetText(char (&field)[kTextFieldBytes], const char* text) {
    size_t length = text ? strnlen(text, kMaxTextChars) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = 0;
}

void OverrideIndexEntry::Encode(uint8_t (&out)[kEntryBytes]) const {
    StoreU32(out + kEntryGridAt, gridId);
    StoreU32(out + kEntryOffsetAt, offset);
    StoreU32(out + kEntryCountAt, count);
}

void OverrideIndexEntry::Decode(const uint8_t (&in)[kEntryBytes]) {
    gridId = LoadU32(in + kEntryGridAt);
    offset = LoadU32(in + kEntryOffsetAt);
    count = LoadU32(in + kEntryCountAt);
}
