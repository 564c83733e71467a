// A batch of override records, in the order they apply. Owns its records and deletes them with itself.
// Not locked: one owner at a time (the set that took a batch over, or the code that builds it).
#pragma once

#include "dqorutil/OwnedPtrArray.h"
#include "grid/ovrdfile/OverrideRecord.h"

class OverrideRecordList : public OwnedPtrArray<OverrideRecord> {
public:
    static constexpr uint32_t kGrowBy = 32;

    OverrideRecordList() : OwnedPtrArray<OverrideRecord>(kGrowBy) {}
};
