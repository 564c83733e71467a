// "poi_<set>.usr" in the save folder, 8 bytes per category on the way to an active user override, in
// preorder of the set's tree: u16 category id; u16 0; u32 override mask (bit 0x1000 active; 0 for a
// category without an override of its own).
#pragma once

#include "poi/POIRecordBytes.h"

struct POIUsrRecord {
    static constexpr uint32_t kSize = 8;
    uint16_t id = 0;
    uint32_t mask = 0;

    static POIUsrRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        id = poibytes::U16(b);
        mask = poibytes::U32(b + 4);
    }
    void Write(uint8_t* b) const {
        poibytes::Put16(b, id);
        poibytes::Put16(b + 2, 0);
        poibytes::Put32(b + 4, mask);
    }
};
