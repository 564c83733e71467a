// A growable array of fixed-size records that becomes a ring once its owner switches ring mode on and
// it reaches the capacity the owner gave it: each new record then overwrites the oldest, so that the
// last n records are kept without moving memory. Index 0 is always the oldest record kept.
//
// The owner sets the size with records.SetCapacity and ringMode before the first push, and empties
// the ring with records.SetCount(0) and head = 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "dqorutil/CDynArray.h"

template <class Record> class RecordRingOf {
public:
    static constexpr uint32_t kGrowBy = 8;

    RecordRingOf() : records(kGrowBy) {}

    // 1 when stored; 0 only when growing the array failed (the ring is then unchanged).
    int Push(const Record* record) {
        if (record == nullptr) return 0;
        if (ringMode && records.Count() >= records.Capacity()) {
            // A ring without storage keeps nothing: the record lands in the array's scratch item.
            Record& slot = records.GetAtOrDefault(head);
            std::memcpy(static_cast<void*>(&slot), record, sizeof(Record));
            if (++head == records.Count()) head = 0;
            return 1;
        }
        return records.Append(*record) == CDynArray<Record>::kFailed ? 0 : 1;
    }

    // Null past the newest record.
    const Record* GetAt(uint32_t i) const {
        uint32_t count = records.Count();
        if (i >= count) return nullptr;
        uint32_t j = i + head;
        if (j >= count) j -= count;
        return &records.AtOrDefault(j);
    }

    CDynArray<Record> records;
    // With a full ring: the oldest record, which the next push overwrites.
    uint32_t head = 0;
    uint8_t ringMode = 0;
};
