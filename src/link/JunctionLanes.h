// The junction record guidance shows for a signposted exit: the exit number's prefix and suffix, the
// texts of the sign (road numbers and places, each with its entry type and sub-type) and its 8-byte
// sign values, and the signpost flag. SignPost_DecodeEntries (ExitText.h) fills it from a link's
// signpost entries; the directions builder and the turn view read it.
//
// One record belongs to one thread. Its lists own their items; FreeLists empties them.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

struct JunctionSignText {
    uint8_t type = 0; // 1, 2 or 3
    uint8_t subType = 0;
    CWideString text;
};

struct JunctionSignValue {
    static constexpr uint32_t kBytes = 8;
    uint8_t bytes[kBytes];
};

struct JunctionLanes {
    // The exit-number prefix and suffix hold at most this many characters and their terminator.
    static constexpr int32_t kAffixUnits = 16;
    static constexpr uint32_t kListGrowBy = 8;

    char16_t exitPrefix[kAffixUnits] = {};
    char16_t exitSuffix[kAffixUnits] = {};
    OwnedPtrArray<JunctionSignText> signTexts{kListGrowBy};
    CDynArray<JunctionSignValue> signValues{kListGrowBy};
    uint8_t signPostFlag = 0;

    void FreeLists() {
        signTexts.ClearFrom(0);
        signValues.ResetStorage();
    }
};
