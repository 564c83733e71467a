// "poi.gnf", one 4-byte record per run of one type code in a cell: u16 type code; u16 POIs. The runs of
// a cell are in ascending type code and add up to its POI count.
#pragma once

#include "poi/POIRecordBytes.h"

struct POIGnfRecord {
    static constexpr uint32_t kSize = 4;
    uint16_t typeCode = 0;
    uint16_t poiCount = 0;

    static POIGnfRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        typeCode = poibytes::U16(b);
        poiCount = poibytes::U16(b + 2);
    }
    void Write(uint8_t* b) const {
        poibytes::Put16(b, typeCode);
        poibytes::Put16(b + 2, poiCount);
    }
};
