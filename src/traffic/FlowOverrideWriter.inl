// SortUniqueGridRecords, a template over the record type.
#pragma once

#include <algorithm>
#include <cstring>

namespace flowlists {

template <class Record> uint32_t GridWordOf(const Record& record) {
    static_assert(sizeof(Record) >= sizeof(uint32_t), "a grid record starts with its grid id");
    uint32_t word;
    std::memcpy(&word, &record, sizeof word);
    return word;
}

} // namespace flowlists

template <class Record> void SortUniqueGridRecords(CDynArray<Record>& records) {
    const uint32_t count = records.Count();
    if (count < 2 || records.Data() == nullptr) return;
    Record* first = records.Data();
    std::sort(first, first + count, [](const Record& a, const Record& b) {
        return flowlists::GridWordOf(a) < flowlists::GridWordOf(b);
    });
    Record* end = std::unique(first, first + count, [](const Record& a, const Record& b) {
        return flowlists::GridWordOf(a) == flowlists::GridWordOf(b);
    });
    const uint32_t kept = uint32_t(end - first);
    records.SetCount(kept);
    records.SetCapacity(kept);
}
