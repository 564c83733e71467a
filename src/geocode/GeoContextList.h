// The registry of geocoder contexts: callers hold a context only by its index, the slot number in this
// array. A deleted context leaves its slot empty; new contexts take fresh indexes at the end while the
// storage has room, and reuse emptied slots only once it is full (SlotArray.h).
//
// Threads: Create, Geo_GetContext and Delete hold the array's lock only while they read or change the
// slots; a context is constructed before the lock is taken and destroyed after it is released.
#pragma once

#include <cstdint>

#include "dqorutil/SlotArray.h"
#include "geocode/GeoContext.h"

class GeoContextList : public SlotArray<GeoContext> {
public:
    static constexpr uint32_t kGrowBy = 4;
    static constexpr int32_t kNoContext = -1;

    GeoContextList() : SlotArray<GeoContext>(kGrowBy) {}

    // A new context's index, or kNoContext when memory ran out. The context reads through the sources
    // given (null members: the modules').
    int32_t Create(const GeoPlaceSources& sources = {});
    // 1 when the slot held a context, which is deleted; 0 for an empty slot or an index out of range.
    int Delete(int32_t index);
    // The context of an index, or null (negative, past the end, deleted).
    GeoContext* Get(int32_t index) { return index < 0 ? nullptr : GetAt(uint32_t(index)); }
};
