// Ready-made route graph: the turn code of the Form ConLink row of the same number.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct FormTurnCodeRecord {
    static constexpr uint32_t kTableId = GridTableId::kFormTurnCode;
    static constexpr uint32_t kSize = 1;
    static constexpr uint32_t kTurnCodeAt = 0;

    uint8_t turnCode; // 0: edge kind of the successor

    static FormTurnCodeRecord Read(const uint8_t* p) {
        FormTurnCodeRecord r;
        r.turnCode = LoadU8(p + kTurnCodeAt);
        return r;
    }

    void Write(uint8_t* p) const { StoreU8(p + kTurnCodeAt, turnCode); }
};
static_assert(sizeof(FormTurnCodeRecord) == FormTurnCodeRecord::kSize, "a record struct has the stored size");

using FormTurnCodeView = GridTableViewOf<FormTurnCodeRecord>;
