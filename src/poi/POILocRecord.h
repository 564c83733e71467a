// "poi.loc", one 8-byte record per POI: s32 x (longitude, micro-degrees); s32 y shifted left by one
// (bit 0 written 0, ignored when read; y is the word shifted right, arithmetic).
#pragma once

#include "poi/POIRecordBytes.h"

struct POILocRecord {
    static constexpr uint32_t kSize = 8;
    int32_t x = 0;
    int32_t y = 0;

    static POILocRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        x = int32_t(poibytes::U32(b));
        y = int32_t(poibytes::U32(b + 4)) >> 1;
    }
    void Write(uint8_t* b) const {
        poibytes::Put32(b, uint32_t(x));
        poibytes::Put32(b + 4, uint32_t(y) << 1);
    }
};
static_assert(POILocRecord::kSize == 8);
