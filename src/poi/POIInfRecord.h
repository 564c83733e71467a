// "poi.inf", one 24-byte record per POI (the same index as poi.loc):
//    0 u32 name reference (count at 8: 0 = byte offset of the one name in poi.nms, n = first of n
//          poi.nix records); -1 none
//    4 u32 street reference, the same scheme over poi.snm / poi.six (count at 9); -1 none
//    8 u8  name count          9 u8 street count
//   10 u16 house number below 65535; 0xFFFF none or too large (the attribute text then has it)
//   12 u32 index of the POI's poi.ccp record
//   16 u32 byte offset of the phone text in poi.pho; -1 none
//   20 u32 byte offset of the attribute text in poi.fts; -1 none
// A record read beyond the end is the default {-1, -1, 0, 0, 0xFFFF, -1, -1, -1}.
#pragma once

#include "poi/POIRecordBytes.h"

struct POIInfRecord {
    static constexpr uint32_t kSize = 24;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint16_t kNoHouseNumber = 0xFFFF;

    uint32_t nameRef = kNone;
    uint32_t streetRef = kNone;
    uint8_t nameCount = 0;
    uint8_t streetCount = 0;
    uint16_t houseNumber = kNoHouseNumber;
    uint32_t addressIndex = kNone;
    uint32_t phoneOffset = kNone;
    uint32_t attributeOffset = kNone;

    static POIInfRecord Default() { return {}; }
    // A number that does not fit the field is stored as none (the attribute text carries it).
    static uint16_t StoredHouseNumber(int64_t number) {
        return number >= 0 && number < kNoHouseNumber ? uint16_t(number) : kNoHouseNumber;
    }
    void Read(const uint8_t* b) {
        nameRef = poibytes::U32(b);
        streetRef = poibytes::U32(b + 4);
        nameCount = b[8];
        streetCount = b[9];
        houseNumber = poibytes::U16(b + 10);
        addressIndex = poibytes::U32(b + 12);
        phoneOffset = poibytes::U32(b + 16);
        attributeOffset = poibytes::U32(b + 20);
    }
    void Write(uint8_t* b) const {
        poibytes::Put32(b, nameRef);
        poibytes::Put32(b + 4, streetRef);
        b[8] = nameCount;
        b[9] = streetCount;
        poibytes::Put16(b + 10, houseNumber);
        poibytes::Put32(b + 12, addressIndex);
        poibytes::Put32(b + 16, phoneOffset);
        poibytes::Put32(b + 20, attributeOffset);
    }
};
