// One postal code text.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct PostalCodeRecord {
    static constexpr uint32_t kTableId = GridTableId::kPostalCode;
    static constexpr uint32_t kSize = 10;
    static constexpr uint32_t kTextAt = 0;

    char text[10]; // 0: up to 10 bytes, zero-padded

    static PostalCodeRecord Read(const uint8_t* p) {
        PostalCodeRecord r;
        LoadBytes(p + kTextAt, r.text, 10);
        return r;
    }

    void Write(uint8_t* p) const { StoreBytes(p + kTextAt, text, 10); }
};
static_assert(sizeof(PostalCodeRecord) == PostalCodeRecord::kSize, "a record struct has the stored size");

using PostalCodeView = GridTableViewOf<PostalCodeRecord>;
