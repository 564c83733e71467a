// Byte table of signpost entries (a count, then entries of type, sub-type, length and value) at the offsets
// that Link SignPost refers to; a row is a byte offset.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct SignPostDescriptionRecord {
    static constexpr uint32_t kTableId = GridTableId::kSignPostDescription;
    static constexpr uint32_t kSize = 1;
    static constexpr uint32_t kValueAt = 0;

    uint8_t value; // 0: one byte of the table

    static SignPostDescriptionRecord Read(const uint8_t* p) {
        SignPostDescriptionRecord r;
        r.value = LoadU8(p + kValueAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreU8(p + kValueAt, value); }
};
static_assert(sizeof(SignPostDescriptionRecord) == SignPostDescriptionRecord::kSize,
              "a record struct has the stored size");

using SignPostDescriptionView = GridTableViewOf<SignPostDescriptionRecord>;
