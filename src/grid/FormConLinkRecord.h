// Ready-made route graph: one successor of a directed link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct FormConLinkRecord {
    static constexpr uint32_t kTableId = GridTableId::kFormConLink;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kSuccessorAt = 0;

    // 0: below the link count L: that link forward; L or more: link successor - L in reverse
    int32_t successor;

    static FormConLinkRecord Read(const uint8_t* p) {
        FormConLinkRecord r;
        r.successor = LoadI32(p + kSuccessorAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreI32(p + kSuccessorAt, successor); }
};
static_assert(sizeof(FormConLinkRecord) == FormConLinkRecord::kSize, "a record struct has the stored size");

using FormConLinkView = GridTableViewOf<FormConLinkRecord>;
