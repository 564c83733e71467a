/*
 * Holds what all override records share: the header's stored form, the reading and writing around
 * a payload, and the application to a blob. Write and Read handle the header here and leave the
 * rest to the virtual payload methods. Apply asks the record for its target, checks action and
 * range against the table, calls the matching virtual change, and runs the follow-up only if that
 * change was made.
 */
#include "grid/ovrdfile/OverrideRecord.h"

#include "dqorutil/CHeap.h"
#include "grid/GridBlob.h"
#include "grid/GridBytes.h"
#include "grid/GridSchema.h"
#include "grid/ovrdfile/FixedOverrideRecord.h"
#include "grid/ovrdfile/OverrideKinds.h"
#include "grid/ovrdfile/TextOverrideRecord.h"

namespace {

// Header field offsets.
constexpr uint32_t kTableIdAt = 0;
// The fields are packed, so the 32-bit ones start at 2, 6, 10 and 14, off their natural alignment,
// and go through the Load and Store helpers. The last ends at 14 + 4 = 18, which is kHeaderBytes.
constexpr uint32_t kActionAt = 1;
constexpr uint32_t kIdAt = 2;
constexpr uint32_t kGroupAt = 6;
constexpr uint32_t kGridIdAt = 10;
constexpr uint32_t kIndexAt = 14;

} // namespace

// Only a reference is kept, so the kind must outlive the record; rows of the kind table do.
OverrideRecord::OverrideRecord(const OverrideKind& kind) : m_kind(kind) {}

uint8_t OverrideRecord::TableId() const {
    return m_kind.tableId;
}

uint32_t OverrideRecord::AllowedActions() const {
    return m_kind.allowedActions;
}

int OverrideRecord::SetData(const uint8_t*, uint32_t) {
    return kGridNotDone;
}

int OverrideRecord::FollowUp(GridBlob& blob, uint32_t position) {
    return m_kind.followUp ? m_kind.followUp(blob, *this, position) : kGridDone;
}

const uint8_t* OverrideRecord::Take(const uint8_t** cursor, uint32_t* remaining, uint32_t n) {
    // A failed take moves neither cursor nor count. With nothing remaining the result is null even
    // for n = 0.
    if (*remaining == 0 || *remaining < n) return nullptr;
    const uint8_t* p = *cursor;
    *cursor += n;
    *remaining -= n;
    return p;
}

void OverrideRecord::WriteHeader(uint8_t* out) const {
    StoreU8(out + kTableIdAt, TableId());
    StoreU8(out + kActionAt, m_action);
    StoreU32(out + kIdAt, m_id);
    StoreU32(out + kGroupAt, m_group);
    StoreU32(out + kGridIdAt, m_gridId);
    StoreU32(out + kIndexAt, m_index);
}

int OverrideRecord::ReadHeader(const uint8_t** cursor, uint32_t* remaining) {
    // The table id is looked at before anything is consumed, so a record of another kind leaves
    // the cursor at its start. The length check also means the Take below cannot fail.
    if (*remaining < kHeaderBytes || (*cursor)[kTableIdAt] != TableId()) return kGridNotDone;
    const uint8_t* p = Take(cursor, remaining, kHeaderBytes);
    m_action = LoadU8(p + kActionAt);
    m_id = LoadU32(p + kIdAt);
    m_group = LoadU32(p + kGroupAt);
    m_gridId = LoadU32(p + kGridIdAt);
    m_index = LoadU32(p + kIndexAt);
    // This refusal comes after the cursor has passed the header and the fields have been
    // overwritten.
    return m_gridId == kUnset ? kGridNotDone : kGridDone;
}

int64_t OverrideRecord::Write(uint8_t* buffer, uint32_t capacity, uint32_t offset) const {
    // The 64-bit sum keeps an offset near 4 GiB from wrapping past the capacity check. A 30-byte
    // record at offset 100 needs a capacity of 130 and returns 130.
    const uint64_t end = uint64_t(offset) + StoredSize();
    if (buffer == nullptr || end > capacity) return kNoRoom;
    WriteHeader(buffer + offset);
    WritePayload(buffer + offset + kHeaderBytes);
    return int64_t(end);
}

int OverrideRecord::Read(const uint8_t** cursor, uint32_t* remaining) {
    if (!ReadHeader(cursor, remaining)) return kGridNotDone;
    return ReadPayload(cursor, remaining);
}

int OverrideRecord::Apply(GridBlob& blob) {
    // Deletes need data too: a text record works out from it how many bytes to remove.
    if (m_dataLength == 0) return kGridNotDone;
    const int32_t target = TargetIndex(blob);
    if (target < 0) return kGridNotDone;
    GridTable* table = blob.GetTable(TableId());
    if (table == nullptr) return kGridNotDone;
    const uint32_t position = uint32_t(target);
    const uint32_t count = table->Count();
    const uint32_t allowed = AllowedActions();
    int done = kGridNotDone;
    // An add may stand at position == count, which appends; modify and delete need an existing
    // record. A void or unknown action matches no branch and changes nothing.
    if (m_action == kOverrideModify && (allowed & kAllowModify) && position < count)
        done = ModifyRecord(blob, *table, position);
    else if (m_action == kOverrideAdd && (allowed & kAllowAdd) && position <= count)
        done = InsertRecord(blob, *table, position);
    else if (m_action == kOverrideDelete && (allowed & kAllowDelete) && position < count)
        done = DeleteRecord(blob, *table, position);
    // The change is not undone when its follow-up fails, so a not-done result does not prove that
    // the table is unchanged.
    return done ? FollowUp(blob, position) : FollowUpNotDone(blob);
}

OverrideRecord* CreateOverrideRecord(uint32_t tableId) {
    const OverrideKind* kind = FindOverrideKind(tableId);
    if (kind == nullptr) return nullptr;
    switch (kind->form) {
    case OverrideForm::kKeyed:
        return HeapNew<KeyedOverrideRecord>(*kind);
    case OverrideForm::kLink:
        return HeapNew<LinkOverrideRecord>(*kind);
    case OverrideForm::kIndexed:
    // Viaducts records still need an object so that they can be stored and read.
    case OverrideForm::kNeverApplied:
        return HeapNew<IndexedOverrideRecord>(*kind);
    case OverrideForm::kText:
        break;
    }
    // The text kinds share one form but differ in layout, so the table id decides. A new text kind
    // needs its own case, or it becomes a sign post record.
    switch (tableId) {
    case GridTableId::kStreetNames:
        return HeapNew<StreetNameOverrideRecord>(*kind);
    case GridTableId::kPhonemeNames:
        return HeapNew<PhonemeNameOverrideRecord>(*kind);
    default:
        return HeapNew<SignPostTextOverrideRecord>(*kind);
    }
}
