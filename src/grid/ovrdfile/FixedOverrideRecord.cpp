/*
 * Holds an override's data as one table record image, turns it into stored bytes and back, and
 * puts it into a grid table as an insert, a change or a delete. The record classes at the end work
 * out which row is meant from the stored index, and the three table operations then take that row
 * as their position. Each operation keeps the table's bookkeeping in step with its bytes, so the
 * order of its calls matters.
 */
#include "grid/ovrdfile/FixedOverrideRecord.h"

#include <cstring>

#include "grid/GridBlob.h"
#include "grid/GridBytes.h"
#include "grid/GridSchema.h"
#include "grid/ovrdfile/OverrideKinds.h"

namespace {

// Keys are 16 bits wide, so the upper half of the index plays no part in the lookup: index 0x10005
// looks up key 5.
constexpr uint32_t kKeyMask = 0xFFFF;

} // namespace

// The image starts as the schema's default record, or as zeros when the table has none, so it is
// complete before SetData or ReadPayload runs. The kind's dataLength must not exceed kMaxData,
// since nothing here checks it.
FixedOverrideRecord::FixedOverrideRecord(const OverrideKind& kind) : OverrideRecord(kind) {
    const uint8_t* initial = GridSchema::DefaultRecord(kind.tableId);
    std::memcpy(m_data, initial ? initial : GridSchema::ZeroRecord(), kind.dataLength);
    SetDataLength(kind.dataLength);
}

int FixedOverrideRecord::SetData(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length != DataLength()) return kGridNotDone;
    std::memcpy(m_data, bytes, length);
    return kGridDone;
}

bool FixedOverrideRecord::RepeatsIndex() const {
    return Kind().form == OverrideForm::kKeyed || Kind().form == OverrideForm::kLink;
}

// Must agree byte for byte with WritePayload and ReadPayload, because block sizes are summed from
// it before any record is written.
uint32_t FixedOverrideRecord::StoredSize() const {
    return kHeaderBytes + (RepeatsIndex() ? kIndexBytes : 0) + Kind().dataLength;
}

void FixedOverrideRecord::WritePayload(uint8_t* out) const {
    if (RepeatsIndex()) {
        StoreU32(out, Index());
        out += kIndexBytes;
    }
    std::memcpy(out, m_data, Kind().dataLength);
}

int FixedOverrideRecord::ReadPayload(const uint8_t** cursor, uint32_t* remaining) {
    if (RepeatsIndex()) {
        const uint8_t* index = Take(cursor, remaining, kIndexBytes);
        if (index == nullptr) return kGridNotDone;
        // The index is already replaced when the data after it turns out to be short, so a record
        // whose read failed must be discarded.
        SetIndex(LoadU32(index));
    }
    const uint8_t* data = Take(cursor, remaining, Kind().dataLength);
    if (data == nullptr) return kGridNotDone;
    std::memcpy(m_data, data, Kind().dataLength);
    return kGridDone;
}

// The override's record must have the table's length; every present table has the schema's.
int FixedOverrideRecord::InsertRecord(GridBlob& blob, GridTable& table, uint32_t position) {
    if (table.RecordLength() != DataLength()) return kGridNotDone;
    uint32_t row = position;
    // The row goes in by address, and OnInsert is given the value it holds after the call.
    uint8_t* gap = blob.MakeRoom(&table, &row);
    if (gap == nullptr) return kGridNotDone;
    std::memcpy(gap, m_data, DataLength());
    table.OnInsert(row);
    return kGridDone;
}

int FixedOverrideRecord::ModifyRecord(GridBlob&, GridTable& table, uint32_t position) {
    uint8_t* record = table.RecordAt(position);
    if (record == nullptr || table.RecordLength() != DataLength()) return kGridNotDone;
    // Must come before the copy, while record still holds the old key bytes to compare with the
    // new ones.
    table.OnKeyChange(position, record, m_data);
    std::memcpy(record, m_data, DataLength());
    return kGridDone;
}

int FixedOverrideRecord::DeleteRecord(GridBlob& blob, GridTable& table, uint32_t position) {
    const uint8_t* record = table.RecordAt(position);
    if (record == nullptr) return kGridNotDone;
    // The record pointer leads into the blob, so the table is told of the delete before the space
    // is closed up.
    table.OnDelete(position, record);
    blob.RemoveRecordSpace(&table, position);
    return kGridDone;
}

// An added key goes right after the largest smaller key that has a record, so the rows stay in key order.
int32_t KeyedOverrideRecord::TargetIndex(GridBlob& blob) const {
    const GridTable* table = blob.GetTable(TableId());
    if (table == nullptr) return kGridNoRow;
    const uint32_t key = Index() & kKeyMask;
    const int32_t row = table->RowOfKey(key);
    if (Action() != kOverrideAdd) return row;
    if (row >= 0) return kGridNoRow;
    const int32_t maxIndex = table->MaxIndex();
    // Walks down from the smaller of key - 1 and the table's highest key. Adding key 7 when key 6
    // is absent and key 5 is in row 3 gives row 4. Key 0 starts at -1, skips the loop and goes to
    // row 0.
    for (int32_t k = int32_t(key) - 1 < maxIndex ? int32_t(key) - 1 : maxIndex; k >= 0; --k) {
        const int32_t before = table->RowOfKey(uint32_t(k));
        if (before >= 0) return before + 1;
    }
    return 0;
}

int32_t LinkOverrideRecord::TargetIndex(GridBlob& blob) const {
    const GridTable* links = blob.GetTable(GridTableId::kLinkBase);
    if (links == nullptr || Index() > links->Count()) return kGridNoRow;
    return int32_t(Index());
}

int32_t IndexedOverrideRecord::TargetIndex(GridBlob&) const {
    if (Kind().form == OverrideForm::kNeverApplied) return kGridNoRow;
    return int32_t(Index());
}
