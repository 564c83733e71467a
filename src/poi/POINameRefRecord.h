// The 8-byte reference records of the name indexes (poi.nix, poi.six, poi.cix, poi.yix): u32 byte
// offset of the text in the names file; u8 length of the text and its NUL (kept to 8 bits); u8 language
// (0-51); u8 order key; u8 0. An entry with several names uses consecutive records.
#pragma once

#include "poi/POIRecordBytes.h"

struct POINameRefRecord {
    static constexpr uint32_t kSize = 8;
    uint32_t offset = 0;
    uint8_t length = 0;
    uint8_t language = 0;
    uint8_t order = 0;

    static POINameRefRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        offset = poibytes::U32(b);
        length = b[4];
        language = b[5];
        order = b[6];
    }
    void Write(uint8_t* b) const {
        poibytes::Put32(b, offset);
        b[4] = length;
        b[5] = language;
        b[6] = order;
        b[7] = 0;
    }
};
