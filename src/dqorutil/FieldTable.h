// Records kept in text files (stops, trips, their options) are written and read as blocks of UTF-16
// lines "key=value\r\n", driven by a constant table that describes the record: one entry per line,
// from a block-start entry to a block-end entry. A line break inside a text is stored as "||".
#pragma once

#include <cstdint>
#include <string>

// Entry kinds.
constexpr uint8_t kFieldBlockStart = 1;
constexpr uint8_t kFieldBlockEnd = 2;
constexpr uint8_t kFieldNarrowText = 3; // 8-bit text (UTF-8) of `width` bytes
constexpr uint8_t kFieldWideText = 4;   // UTF-16 text of `width` bytes
constexpr uint8_t kFieldInteger = 5;    // integer of 1, 2 or 4 bytes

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
