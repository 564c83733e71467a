// The kind table of override records: for every table id that can be overridden, the form of its
// records, their data length, the allowed actions and the follow-up that keeps the other tables
// pointing at the right records after a change. A new record's data is the schema's default record of
// its table (zeros for Viaducts, which has none). Constant data.
#pragma once

#include <cstdint>

class GridBlob;
class OverrideRecord;

enum class OverrideForm : uint8_t {
    // The index is a key (its low 16 bits); the target is the key's row in the key map.
    kKeyed,
    // The index is a link number; the table holds one record per Link Base record.
    kLink,
    // The index is the row.
    kIndexed,
    // A byte-table entry at the index; own payload.
    kText,
    // Stored and read like an indexed kind but never applied.
    kNeverApplied,
};

// The shifts after a change made at the position; run only when the change was made.
using OverrideFollowUpFn = int (*)(GridBlob& blob, const OverrideRecord& record, uint32_t position);

struct OverrideKind {
    uint8_t tableId;
    OverrideForm form;
    // Bytes of data of the fixed forms; 0 for text kinds.
    uint8_t dataLength;
    uint8_t allowedActions;
    // Null: no follow-up (the change alone decides the result).
    OverrideFollowUpFn followUp;
};

// The kind of a table id, or null.
const OverrideKind* FindOverrideKind(uint32_t tableId);
// Every kind, in table-id order.
const OverrideKind* OverrideKinds(uint32_t* count);
