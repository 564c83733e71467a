// The 4-byte records of poi.gnf-like tables of plain numbers: the bucket tables (poi.nlu, poi.slu,
// poi.clu, poi.ylu, poi.plu: record k is the offset of the first text whose bucket key is k).
// POIByteRecord is one byte of a text file (poi.fts, poi.pho, poi.ovd, the names files) or of the
// deleted-POI bitmap.
#pragma once

#include "poi/POIRecordBytes.h"

struct POIWordRecord {
    static constexpr uint32_t kSize = 4;
    uint32_t value = 0;

    static POIWordRecord Default() { return {}; }
    void Read(const uint8_t* b) { value = poibytes::U32(b); }
    void Write(uint8_t* b) const { poibytes::Put32(b, value); }
};

struct POIByteRecord {
    static constexpr uint32_t kSize = 1;
    uint8_t value = 0;

    static POIByteRecord Default() { return {}; }
    void Read(const uint8_t* b) { value = b[0]; }
    void Write(uint8_t* b) const { b[0] = value; }
};

// The bucket key of a name: on its upper-cased copy, (first byte << 8) + second byte for two bytes or
// more, first byte << 8 for one, 0 for an empty text.
uint32_t POINameKey(const char* text);
