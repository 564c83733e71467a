// Byte table of phoneme texts at the byte offsets that Name Info refers to; a row is a byte offset.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct PhonemeNamesRecord {
    static constexpr uint32_t kTableId = GridTableId::kPhonemeNames;
    static constexpr uint32_t kSize = 1;
    static constexpr uint32_t kValueAt = 0;

    uint8_t value; // 0: one byte of the table

    static PhonemeNamesRecord Read(const uint8_t* p) {
        PhonemeNamesRecord r;
        r.value = LoadU8(p + kValueAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreU8(p + kValueAt, value); }
};
static_assert(sizeof(PhonemeNamesRecord) == PhonemeNamesRecord::kSize, "a record struct has the stored size");

using PhonemeNamesView = GridTableViewOf<PhonemeNamesRecord>;
