/*
 * Reads speed pairs and flow classes from link travel time records and queues overrides that
 * replace them. Both readers go through HasData and then PairOf, so a record with no values or
 * marks yields -1. MakeOverride scales the new values, merges them with the stored record and
 * hands a heap record to the list unless the bytes would stay the same.
 */
#include "grid/LinkTravelTimeRecord.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "grid/ovrdfile/OverrideRecord.h"
#include "grid/ovrdfile/OverrideRecordList.h"

namespace {

constexpr uint8_t kOverrideMark = 0xFF;
constexpr int32_t kPercent = 100;

struct Pair {
    int32_t a;
    int32_t b;
};

Pair PairOf(const LinkTravelTimeRecord& r, int direction) {
    return direction ? Pair{r.a1, r.b1} : Pair{r.a0, r.b0};
}

} // namespace

// The marks count as data, so an override with zero values still reads as free flow (100) in
// GetFlowClass, not -1.
bool TravelTime::HasData(const uint8_t* record) {
    const LinkTravelTimeRecord r = LinkTravelTimeRecord::Read(record);
    return r.b1 || r.a1 || r.mark14 || r.b0 || r.a0 || r.mark15;
}

int TravelTime::GetSpeeds(const uint8_t* record, int direction, int32_t* a, int32_t* b) {
    *a = kNone;
    *b = kNone;
    if (!HasData(record)) return kGridNotDone;
    const Pair pair = PairOf(LinkTravelTimeRecord::Read(record), direction);
    if (pair.a == 0) return kGridNotDone;
    *a = pair.a;
    *b = pair.b > kMinimumB ? pair.b : kMinimumB;
    return kGridDone;
}

int TravelTime::GetFlowClass(const uint8_t* record, int direction, int32_t* flowClass) {
    *flowClass = kNone;
    if (!HasData(record)) return kGridNotDone;
    const Pair pair = PairOf(LinkTravelTimeRecord::Read(record), direction);
    if (pair.a == 0) {
        *flowClass = kClassFree;
        return kGridNotDone;
    }
    // Integer division rounds down: B 200 and A 600 give 33, heavy; B 5 and A 600 give 0, closed.
    const int32_t c = pair.b * kPercent / pair.a;
    *flowClass = c == 0             ? kClassClosed
                 : c <= kClassHeavy ? kClassHeavy
                 : c <= kClassLight ? kClassLight
                                    : kClassFree;
    return kGridDone;
}

int TravelTime::MakeOverride(const GridTableViewOf<LinkTravelTimeRecord>& view, uint32_t gridId,
                             uint32_t linkKey, int32_t a1, int32_t b1, int32_t a0, int32_t b0,
                             OverrideRecordList& list) {
    a1 *= int32_t(kValueScale);
    b1 *= int32_t(kValueScale);
    a0 *= int32_t(kValueScale);
    b0 *= int32_t(kValueScale);
    const uint8_t* existing = view.GetItem(int32_t(linkKey));
    const bool hadData = HasData(existing);
    const LinkTravelTimeRecord old = LinkTravelTimeRecord::Read(existing);
    // Stored values are already scaled, so they are merged only after the multiplications above; a
    // kept A of 600 stays 600.
    if (hadData && (a1 > 0 || a0 > 0)) {
        if (a1 == 0 && old.a1 != 0) {
            a1 = old.a1;
            b1 = old.b1;
        }
        if (a0 == 0 && old.a0 != 0) {
            a0 = old.a0;
            b0 = old.b0;
        }
    } else if (hadData && a1 == 0 && a0 == 0) {
        // Two zero A values clear the link: both B values go too, and only the marks remain set.
        b1 = 0;
        b0 = 0;
    } else if (!hadData && a1 <= 0 && a0 <= 0) {
        return kGridNotDone;
    }

    LinkTravelTimeRecord updated{};
    updated.link = uint16_t(linkKey);
    updated.b1 = uint16_t(b1);
    updated.a1 = uint16_t(a1);
    updated.b0 = uint16_t(b0);
    updated.a0 = uint16_t(a0);
    updated.mark14 = kOverrideMark;
    updated.mark15 = kOverrideMark;
    uint8_t bytes[LinkTravelTimeRecord::kSize];
    updated.Write(bytes);
    // The marks are compared too, so equal speeds in a record without them still queue an
    // override.
    if (std::memcmp(bytes, existing, sizeof bytes) == 0) return kGridNotDone;

    OverrideRecord* record = CreateOverrideRecord(LinkTravelTimeRecord::kTableId);
    if (record == nullptr) return kGridNotDone;
    if (!record->SetData(bytes, sizeof bytes)) {
        HeapDelete(record);
        return kGridNotDone;
    }
    record->SetAction(hadData ? kOverrideModify : kOverrideAdd);
    record->SetIndex(linkKey);
    record->SetGridId(gridId);
    // The record is freed here only if the append fails; afterwards the list holds the pointer.
    if (list.Append(record) == CPtrArray::kFailed) {
        HeapDelete(record);
        return kGridNotDone;
    }
    return kGridDone;
}
