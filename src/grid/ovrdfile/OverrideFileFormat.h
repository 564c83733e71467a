// The stored forms of an override set's three files, field by field and little-endian:
//
//   .ovr  a 536-byte header (below), then record blocks: all records of one grid one after another in
//         the stored record form (OverrideRecord.h). Blocks carry no framing; the bytes between blocks
//         may be stale bytes of released blocks.
//   .oix  one 12-byte entry per grid of the set's level, entry n for the grid whose number in the
//         level's grid index is n: {grid id with layer bits cleared (0xFFFFFFFF: no records), block
//         offset in .ovr, record count}. An entry without records is {0xFFFFFFFF, 0, 0}.
//   .osz  one 32-bit block size in bytes per .oix entry, 0 without records.
//
// Header of .ovr:
//   0    set value (100 in sets this program makes; not interpreted)
//   4    level mask: the level bits (30-31) of the grid ids the set holds records for
//   8    number of records in the set
//   12   next group number: the group the next batch of added records gets
//   16   first day of validity, yyyymmdd (0: no lower bound)
//   20   last day of validity, yyyymmdd (0: no upper bound)
//   24   map data string 1, 152 string 2, 280 string 3, 408 the set name: 128 bytes each, 8-bit text,
//        zero-terminated, at most 127 characters
//
// Plain values and pure functions; no locks. Decoding bounds every text by its field, so a header
// from any bytes decodes to texts of at most 127 characters.
#pragma once

#include <cstdint>

namespace OverrideFormat {
constexpr uint32_t kHeaderBytes = 536;
constexpr uint32_t kTextFieldBytes = 128;
constexpr uint32_t kMaxTextChars = kTextFieldBytes - 1;
constexpr uint32_t kMapStringCount = 3;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kSizeBytes = 4;
// The set value this program writes.
constexpr uint32_t kSetValue = 100;
// Grid id of an entry without records.
constexpr uint32_t kNoEntryGrid = 0xFFFFFFFF;

constexpr uint32_t kSetValueAt = 0;
constexpr uint32_t kLevelMaskAt = 4;
constexpr uint32_t kRecordCountAt = 8;
constexpr uint32_t kNextGroupAt = 12;
constexpr uint32_t kFirstDayAt = 16;
constexpr uint32_t kLastDayAt = 20;
constexpr uint32_t kMapStringsAt = 24;
constexpr uint32_t kSetNameAt = kMapStringsAt + kMapStringCount * kTextFieldBytes; // 408

constexpr uint32_t kEntryGridAt = 0;
constexpr uint32_t kEntryOffsetAt = 4;
constexpr uint32_t kEntryCountAt = 8;
} // namespace OverrideFormat

struct OverrideHeader {
    uint32_t setValue = 0;
    uint32_t levelMask = 0;
    uint32_t recordCount = 0;
    uint32_t nextGroup = 0;
    uint32_t firstDay = 0;
    uint32_t lastDay = 0;
    // Zero-terminated, at most kMaxTextChars characters.
    char mapStrings[OverrideFormat::kMapStringCount][OverrideFormat::kTextFieldBytes] = {};
    char setName[OverrideFormat::kTextFieldBytes] = {};

    void Encode(uint8_t (&out)[OverrideFormat::kHeaderBytes]) const;
    void Decode(const uint8_t (&in)[OverrideFormat::kHeaderBytes]);
    // True unless a non-zero first day lies after today or a non-zero last day before it (yyyymmdd).
    bool IsInDateRange(uint32_t today) const;
    // Copies the text into a field, cut to kMaxTextChars characters; null gives the empty text.
    static void SetText(char (&field)[OverrideFormat::kTextFieldBytes], const char* text);
};

struct OverrideIndexEntry {
    uint32_t gridId = OverrideFormat::kNoEntryGrid;
    uint32_t offset = 0;
    uint32_t count = 0;

    bool HasRecords() const { return count != 0; }
    void Encode(uint8_t (&out)[OverrideFormat::kEntryBytes]) const;
    void Decode(const uint8_t (&in)[OverrideFormat::kEntryBytes]);
    static OverrideIndexEntry Empty() { return OverrideIndexEntry{}; }
};

// A local date as yyyymmdd.
constexpr uint32_t OverrideDay(uint32_t year, uint32_t month, uint32_t day) {
    return year * 10000 + month * 100 + day;
}
