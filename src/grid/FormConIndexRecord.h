// Ready-made route graph: where the successor list of a directed link starts in Form ConLink.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct FormConIndexRecord {
    static constexpr uint32_t kTableId = GridTableId::kFormConIndex;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kOffsetAt = 0;

    int32_t offset; // 0: Form ConLink row

    static FormConIndexRecord Read(const uint8_t* p) {
        FormConIndexRecord r;
        r.offset = LoadI32(p + kOffsetAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreI32(p + kOffsetAt, offset); }
};
static_assert(sizeof(FormConIndexRecord) == FormConIndexRecord::kSize, "a record struct has the stored size");

using FormConIndexView = GridTableViewOf<FormConIndexRecord>;
