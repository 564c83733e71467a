// "poi.gnx", one 12-byte record per grid index of the first grid level, dense from 0 to the last index
// holding POIs: s32 first POI; s32 first poi.gnf record; u16 POIs; u16 poi.gnf records. A cell without
// POIs has counts 0 and the running first values.
#pragma once

#include "poi/POIRecordBytes.h"

struct POIGnxRecord {
    static constexpr uint32_t kSize = 12;
    int32_t firstPOI = 0;
    int32_t firstGroup = 0;
    uint16_t poiCount = 0;
    uint16_t groupCount = 0;

    static POIGnxRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        firstPOI = int32_t(poibytes::U32(b));
        firstGroup = int32_t(poibytes::U32(b + 4));
        poiCount = poibytes::U16(b + 8);
        groupCount = poibytes::U16(b + 10);
    }
    void Write(uint8_t* b) const {
        poibytes::Put32(b, uint32_t(firstPOI));
        poibytes::Put32(b + 4, uint32_t(firstGroup));
        poibytes::Put16(b + 8, poiCount);
        poibytes::Put16(b + 10, groupCount);
    }
};
