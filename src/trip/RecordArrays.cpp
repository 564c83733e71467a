/*
 * Helpers for the dynamic arrays of segments, link references and status values: reversing,
 * default filling and owned cells.
 */
#include "trip/RecordArrays.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "trip/route/SearchLevel.h"

void ReverseSegments(RouteSegmentList& list) {
    const uint32_t n = list.Count();
    RouteSegment* data = list.Data();
    // Swapping stops at the middle: of 5 segments, 0/4 and 1/3 change places and 2 stays.
    for (uint32_t i = 0; i < n / 2; ++i) {
        const RouteSegment held = data[i];
        data[i] = data[n - 1 - i];
        data[n - 1 - i] = held;
    }
}

LinkRef LinkRefList::DefaultRef() {
    LinkRef ref;
    // Clears the fields not set below, and any padding.
    std::memset(&ref, 0, sizeof ref);
    ref.gridId = LinkRef::kNoGrid;
    ref.link = LinkRef::kNoLink;
    ref.flag = 1;
    return ref;
}

LinkRefList::LinkRefList(uint32_t growBy) : CDynArray<LinkRef>(growBy) {
    SetDefaultItem(DefaultRef());
    // The default entry is not all one byte, so new slots are filled entry by entry.
    SetFillBytewise(false);
}

void FillValues(CDynArray<int32_t>& list, uint32_t first, uint32_t count) {
    if (first >= list.Count()) return;
    const uint32_t room = list.Count() - first;
    // Clamped to the end: first 7, count 5 in a list of 10 fills 3.
    list.FillDefault(first, count < room ? count : room);
}

int StatusArray::SetValueAt(uint32_t index, const int32_t* value) {
    // A non-owning array stores the caller's pointer itself, so the value must outlive the entry;
    // an owning one gets a heap copy.
    if (!OwnsElements()) return SetAt(index, const_cast<int32_t*>(value));
    if (value == nullptr) return SetAt(index, nullptr);
    auto* cell = static_cast<int32_t*>(AllocBlock(sizeof(int32_t), "StatusArray", false, false));
    if (cell == nullptr) return 0;
    *cell = *value;
    if (SetAt(index, cell)) return 1;
    // A rejected cell still belongs to this method.
    ProgramFree(cell);
    return 0;
}

int32_t StatusArray::ValueAt(uint32_t index, int32_t fallback) const {
    const int32_t* cell = GetAt(index);
    return cell ? *cell : fallback;
}

void StatusArray::ReleaseElement(void* element, void**) {
    ProgramFree(element);
}
