// The junction record guidance shows for a signposted exit: the exit number's prefix and suffix, the
// texts of the sign (road numbers and places, each with its entry type and sub-type) and its 8-byte
// sign values, and the signpost flag. SignPost_DecodeEntries (ExitText.h) fills it from a link's
// signpost entries; the directions builder and the turn view read it. The turn view adds where the sign
// stands: the link it stands on, the link it leads to with the turn angle there, whether that is the
// route's next link, the exit number and the sign link's jurisdiction byte; each field holds its
// "none" value until set.
//
// One record belongs to one thread. Its lists own their items; FreeLists empties them, Reset brings
// every field back to none, CopyFrom copies every field and entry (texts shared copy-on-write).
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
    static constexpr uint16_t kNoLink = 8191;
    static constexpr uint32_t kNoGrid = 0xFFFFFFFF;

    int16_t exitNumber = -1; // of the target link's signpost
    int16_t signValue2 = -1; // the signpost's second value, carried unchanged
    char16_t exitPrefix[kAffixUnits] = {};
    char16_t exitSuffix[kAffixUnits] = {};
    uint16_t fromLink = kNoLink; // the link the sign stands on
    uint16_t toLink = kNoLink;   // the link it leads to, in toGrid
    uint32_t toGrid = kNoGrid;
    int16_t angle = 0;        // turn angle from the sign's link into the target
    uint8_t onRoute = 0;      // 1: the target is the route's next link
    uint8_t jurisdiction = 0; // byte 0 of the sign link's Link Jurisdiction (junction view)
    OwnedPtrArray<JunctionSignText> signTexts{kListGrowBy};
    CDynArray<JunctionSignValue> signValues{kListGrowBy};
    uint8_t signPostFlag = 0; // 1 once a sign connection or description was found

    JunctionLanes() = default;
    JunctionLanes(const JunctionLanes& other) { CopyFrom(other); }
    JunctionLanes& operator=(const JunctionLanes& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    void FreeLists() {
        signTexts.ClearFrom(0);
        signValues.ResetStorage();
    }
    void Reset() {
        exitNumber = -1;
        signValue2 = -1;
        exitPrefix[0] = 0;
        exitSuffix[0] = 0;
        fromLink = kNoLink;
        toLink = kNoLink;
        toGrid = kNoGrid;
        angle = 0;
        onRoute = 0;
        jurisdiction = 0;
        signPostFlag = 0;
        FreeLists();
    }
    // 1, or 0 when an entry could not be copied (the entries copied so far are kept).
    int CopyFrom(const JunctionLanes& other) {
        Reset();
        exitNumber = other.exitNumber;
        signValue2 = other.signValue2;
        for (int32_t i = 0; i < kAffixUnits; ++i) {
            exitPrefix[i] = i + 1 < kAffixUnits ? other.exitPrefix[i] : 0;
            exitSuffix[i] = i + 1 < kAffixUnits ? other.exitSuffix[i] : 0;
        }
        fromLink = other.fromLink;
        toLink = other.toLink;
        toGrid = other.toGrid;
        angle = other.angle;
        onRoute = other.onRoute;
        jurisdiction = other.jurisdiction;
        signPostFlag = other.signPostFlag;
        for (uint32_t i = 0; i < other.signTexts.Count(); ++i)
            if (JunctionSignText* t = other.signTexts.GetAt(i))
                if (signTexts.AppendCopy(t) == CPtrArray::kFailed) return 0;
        for (uint32_t i = 0; i < other.signValues.Count(); ++i)
            if (signValues.Append(other.signValues[i]) == CDynArray<JunctionSignValue>::kFailed) return 0;
        return 1;
    }
};
