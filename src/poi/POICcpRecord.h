// "poi.ccp", one 16-byte record per distinct address combination, in the order first met:
//    0 u32 city reference (count at 12; scheme of poi.inf's names); -1 none
//    4 u32 state reference (count at 13); -1 none
//    8 u32 byte offset of the postcode text in poi.pnm; -1 none
//   12 u8 city count   13 u8 state count   14 u8 state code   15 u8 country code
#pragma once

#include "poi/POIRecordBytes.h"

struct POICcpRecord {
    static constexpr uint32_t kSize = 16;
    uint32_t cityRef = 0xFFFFFFFFu;
    uint32_t stateRef = 0xFFFFFFFFu;
    uint32_t postcodeOffset = 0xFFFFFFFFu;
    uint8_t cityCount = 0;
    uint8_t stateCount = 0;
    uint8_t stateCode = 0;
    uint8_t countryCode = 0;

    // What a file short of the record gives: all zero.
    static POICcpRecord Default() { return {0, 0, 0, 0, 0, 0, 0}; }
    void Read(const uint8_t* b) {
        cityRef = poibytes::U32(b);
        stateRef = poibytes::U32(b + 4);
        postcodeOffset = poibytes::U32(b + 8);
        cityCount = b[12];
        stateCount = b[13];
        stateCode = b[14];
        countryCode = b[15];
    }
    void Write(uint8_t* b) const {
        poibytes::Put32(b, cityRef);
        poibytes::Put32(b + 4, stateRef);
        poibytes::Put32(b + 8, postcodeOffset);
        b[12] = cityCount;
        b[13] = stateCount;
        b[14] = stateCode;
        b[15] = countryCode;
    }
};
