// The one record by which the program passes a place around: a destination, a trip stop, a search
// result, a favourite, a stop from an SDK client. It is a plain fixed-size value copied by value
// everywhere; keep it free of pointers and constructors. Texts are UTF-16, zero-terminated within
// their field when shorter.
#pragma once

#include <cstdint>

#include "dqorutil/FieldTable.h"

struct StopRecord {
    static constexpr int kNameUnits = 256;
    static constexpr int kAddressUnits = 64;
    static constexpr int kCityUnits = 32;
    static constexpr int kStateUnits = 4;
    static constexpr int kCountyUnits = 32;
    static constexpr int kZipUnits = 12;
    static constexpr int kRegionBytes = 3; // two letters and the terminator
    static constexpr int kLinkSlots = 4;

    char16_t Name[kNameUnits];
    char16_t Address[kAddressUnits]; // house number and street
    char16_t City[kCityUnits];
    char16_t State[kStateUnits]; // state or province code
    char16_t County[kCountyUnits];
    char16_t Zip[kZipUnits];
    int32_t Longitude; // micro-degrees, west negative
    int32_t Latitude;  // micro-degrees, south negative
    int32_t Version;   // of the record's content
    // Candidate road links, used from slot 0 up; the first slot whose grid is -1 ends the list.
    int32_t Grid[kLinkSlots];     // grid id of the link, -1 none
    int32_t Link[kLinkSlots];     // link number within that grid, -1 none
    int32_t Distance[kLinkSlots]; // of the place from the link
    uint16_t Percent[kLinkSlots]; // position along the link in 1/10000 of its length
    int8_t Direction;
    char Region[kRegionBytes];
    uint8_t Code;
    uint16_t Glyph;
    uint16_t Type;
    int8_t Size;
    int8_t Show; // 1 shown, 0 hidden
    uint16_t Sequence;
};

constexpr int kStopRecordFieldCount = 35;
extern const FieldTableEntry StopRecordFieldTable[kStopRecordFieldCount];

// Every field to its default: empty texts, no coordinate, no candidate link (grid and link -1,
// percent 5000, the middle), version 2, direction 3, code 1, shown.
void ResetStopRecord(StopRecord* record);
// Copies source into target, except that the target keeps its own Version; the region arrives as
// at most two characters. Copying a record onto itself does nothing.
void StopRecord_Copy(StopRecord* target, const StopRecord* source);
// 0 when both records denote the same place: same coordinate and same candidate links and positions
// up to the first empty slot. Names, distances and display fields take no part. Otherwise the first
// non-zero 32-bit difference a - b.
int32_t StopRecord_Compare(const StopRecord* a, const StopRecord* b);

// Formats the record's block (with StopRecordFieldTable) into out, line by line with line ends, then
// one empty line. A line that would not leave room for the terminator is left out and the next one
// tried. Returns the units written (the text is terminated); 0 without a record or buffer.
int32_t StopRecord_FormatBlock(const StopRecord* record, const char16_t* startText, char16_t* out,
                               int32_t outUnits);
