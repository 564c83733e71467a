/*
 * Repairs the references between a grid blob's tables after an override record has changed one of
 * them. FollowLinkBase runs a cascade, because link numbers are used in many places: the tables
 * parallel to Link Base gain or lose a record, then keys and link fields are renumbered, then the
 * key maps are rebuilt. The other Follow functions describe the fields that point into the changed
 * table and let Shift move the stored values, by one for rows or by the entry's length for text
 * references. All changes are made in place in the blob.
 */
#include "grid/ovrdfile/OverrideFollowUp.h"

#include "grid/GridBlob.h"
#include "grid/GridBytes.h"
#include "grid/GridSchema.h"
#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/LinkSpecialRestrRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/MonumentRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "grid/SpecRestrRecord.h"
#include "grid/TurnDataRecord.h"
#include "grid/ovrdfile/OverrideRecord.h"
#include "grid/ovrdfile/TextOverrideRecord.h"

namespace {

using Id = GridTableId;

// One field of the records of a table that points into another table. Values whose masked bits lie in
// [from, below) move; the bits outside the mask stay; a field holding `none` never moves.
struct FieldRef {
    uint32_t tableId;
    uint32_t offset;
    uint32_t width; // bytes: 1, 2 or 4
    uint32_t mask;
    // 64 bits wide so that it can hold 2^32, a limit no 32-bit value reaches.
    uint64_t below;
    // Plain leaves `none` at 0, an ordinary value there; this flag keeps Shift from skipping it.
    bool hasNone;
    // Compared with the whole stored value, before the mask is applied.
    uint32_t none;
};

constexpr uint64_t kUnbounded = uint64_t(1) << 32;

constexpr FieldRef Plain(uint32_t tableId, uint32_t offset, uint32_t width) {
    // Width 4 is a case of its own because shifting a 32-bit 1 by 32 bits is undefined; width 2
    // gives (1 << 16) - 1 = 0xFFFF.
    return {tableId, offset, width, width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1, kUnbounded, false, 0};
}

constexpr FieldRef WithNone(FieldRef field, uint32_t none) {
    field.hasNone = true;
    field.none = none;
    return field;
}

constexpr FieldRef NameReference(uint32_t offset) {
    // Masked values at or above kGlobalReference fail the `below` test in Shift and stay as they
    // are; only smaller ones move.
    return {Id::kNameInfo, offset, 4, NameInfoRecord::kReferenceMask, NameInfoRecord::kGlobalReference,
            false,         0};
}

uint32_t LoadField(const uint8_t* p, uint32_t width) {
    return width == 1 ? LoadU8(p) : width == 2 ? LoadU16(p) : LoadU32(p);
}

void StoreField(uint8_t* p, uint32_t width, uint32_t value) {
    if (width == 1)
        StoreU8(p, uint8_t(value));
    else if (width == 2)
        StoreU16(p, uint16_t(value));
    else
        StoreU32(p, value);
}

// Moves every value of the field at or above `from` by delta (unsigned, wrapping within the mask).
void Shift(GridBlob& blob, const FieldRef& field, uint32_t from, int32_t delta) {
    GridTable* table = blob.GetTable(field.tableId);
    // The length test keeps the reads and writes below inside the record when a table's records
    // end before this field.
    if (table == nullptr || table->RecordLength() < field.offset + field.width) return;
    for (uint32_t row = 0; row < table->Count(); ++row) {
        uint8_t* p = table->RecordAt(row) + field.offset;
        const uint32_t raw = LoadField(p, field.width);
        if (field.hasNone && raw == field.none) continue;
        const uint32_t value = raw & field.mask;
        if (value < from || value >= field.below) continue;
        // A negative delta works through unsigned wrap-around: 8 + 0xFFFFFFFF is 7 in 32 bits. The
        // mask then keeps a carry or borrow out of the bits that share the field.
        StoreField(p, field.width, (raw & ~field.mask) | ((value + uint32_t(delta)) & field.mask));
    }
}

int32_t Delta(const OverrideRecord& record, uint32_t amount) {
    return record.Action() == kOverrideAdd ? int32_t(amount) : -int32_t(amount);
}

uint32_t EntryLength(const OverrideRecord& record) {
    // The cast is unchecked, so only follow-ups whose records are TextOverrideRecord objects may
    // call this.
    return static_cast<const TextOverrideRecord&>(record).EntryLength();
}

// Shifts on a delete only; an add needs none.
int ShiftOnDelete(GridBlob& blob, const OverrideRecord& record, uint32_t position, const FieldRef* fields,
                  uint32_t count) {
    if (record.Action() != kOverrideDelete) return kGridDone;
    // Each field is shifted on its own, so one row can have several references moved. The count
    // must match the array behind the pointer.
    for (uint32_t i = 0; i < count; ++i)
        Shift(blob, fields[i], position, -1);
    return kGridDone;
}

int ShiftBoth(GridBlob& blob, const OverrideRecord& record, uint32_t position, const FieldRef& field,
              uint32_t amount) {
    // The amount is in the unit of the reference: 1 where the field holds a row, the entry's
    // length where it points into text.
    Shift(blob, field, position, Delta(record, amount));
    return kGridDone;
}

// --- the link cascade ---------------------------------------------------------------------------------

// The keyed tables whose key is a link number, in the order they are renumbered.
constexpr uint32_t kKeyedLinkTables[] = {
    Id::kLongLinkAddress, Id::kShortLinkAddress, Id::kLinkRouting,      Id::kLinkDirectionFlags,
    Id::kLinkShape,       Id::kLinkRouteNum,     Id::kLinkSpecialRestr, Id::kLinkTruck,
    Id::kLinkSignPost,    Id::kLinkLaneAssist,   Id::kLinkTollPoint,
};

// A link reference somewhere in the blob: 16-bit, or the low 12 bits of Turn Data's second link. With
// a grid field, only references into this blob's own grid are link numbers of it.
struct LinkField {
    uint32_t tableId;
    uint32_t offset;
    uint32_t mask;
    // Compared with the masked link, so it must fit the mask; the 12-bit field therefore has
    // kNoLink12 instead of kNoLink.
    uint32_t none;
    bool hasGrid;
    // Read only when hasGrid is set.
    uint32_t gridOffset;
};

constexpr LinkField kLinkFields[] = {
    {Id::kSignPostConnectivity, SignPostConnectivityRecord::kSourceLinkAt, 0xFFFF, kNoLink, false, 0},
    {Id::kSignPostConnectivity, SignPostConnectivityRecord::kTargetLinkAt, 0xFFFF, kNoLink, true,
     SignPostConnectivityRecord::kTargetGridAt},
    {Id::kLaneConnectivity, LaneConnectivityRecord::kTargetLinkAt, 0xFFFF, kNoLink, true,
     LaneConnectivityRecord::kTargetGridAt},
    {Id::kMonument, MonumentRecord::kLinkAt, 0xFFFF, kNoLink, true, MonumentRecord::kGridAt},
    {Id::kTurnData, TurnDataRecord::kFromLinkAt, 0xFFFF, kNoLink, false, 0},
    {Id::kTurnData, TurnDataRecord::kToLinkAndTypeAt, TurnDataRecord::kToLinkMask, kNoLink12, true,
     TurnDataRecord::kToGridAt},
};

enum class LinkChange { kAdded, kDeleted };

// After an add at n the references at or above n move up; after a delete of n those above n move down
// and those naming n itself name no link any more.
uint32_t RenumberedLink(uint32_t value, uint32_t n, uint32_t mask, uint32_t none, LinkChange change) {
    // Tested first, since the marker would otherwise be moved like any link number above n.
    if (value == none) return value;
    // With n = 5, an add turns 5 into 6 and 9 into 10; a delete turns 5 into `none` and 9 into 8.
    // A 4 stays 4 in both cases.
    if (change == LinkChange::kAdded) return value >= n ? (value + 1) & mask : value;
    if (value == n) return none;
    return value > n ? (value - 1) & mask : value;
}

void RenumberLinkField(GridBlob& blob, const LinkField& field, uint32_t n, LinkChange change) {
    GridTable* table = blob.GetTable(field.tableId);
    if (table == nullptr || table->RecordLength() < field.offset + 2) return;
    for (uint32_t row = 0; row < table->Count(); ++row) {
        uint8_t* record = table->RecordAt(row);
        // Another grid's links were not renumbered, so a reference with a foreign grid id keeps
        // its number.
        if (field.hasGrid && LoadU32(record + field.gridOffset) != blob.GridId()) continue;
        const uint32_t raw = LoadU16(record + field.offset);
        const uint32_t link = RenumberedLink(raw & field.mask, n, field.mask, field.none, change);
        // Bits outside the mask are written back unchanged: with mask 0x0FFF and link 5 deleted,
        // 0x3006 becomes 0x3005.
        StoreU16(record + field.offset, uint16_t((raw & ~field.mask) | link));
    }
}

// The keys of a keyed link table. The deleted link's own record goes; an added link has none yet.
void RenumberKeys(GridBlob& blob, uint32_t tableId, uint32_t n, LinkChange change) {
    GridTable* table = blob.GetTable(tableId);
    if (table == nullptr) return;
    // The row is looked up before any key changes; afterwards the old key n + 1 also reads n, so
    // the removal below goes by row number and not by key.
    const int32_t own = change == LinkChange::kDeleted ? table->RowOfKey(n) : kGridNoRow;
    // Starting behind the deleted link's row relies on rows being in key order: earlier rows hold
    // smaller keys, which do not change. Without such a row, or after an add, the whole table is
    // walked.
    for (uint32_t row = own >= 0 ? uint32_t(own) + 1 : 0; row < table->Count(); ++row) {
        uint8_t* record = table->RecordAt(row);
        const uint32_t key = LoadU16(record);
        if (change == LinkChange::kDeleted && key > n) StoreU16(record, uint16_t(key - 1));
        if (change == LinkChange::kAdded && key >= n && key != kNoLink) StoreU16(record, uint16_t(key + 1));
    }
    if (own < 0) return;
    // OnDelete is handed the record's bytes, so it has to run before their space is removed.
    table->OnDelete(uint32_t(own), table->RecordAt(uint32_t(own)));
    blob.RemoveRecordSpace(table, uint32_t(own));
}

void RenumberLinks(GridBlob& blob, uint32_t n, LinkChange change) {
    for (uint32_t tableId : kKeyedLinkTables)
        RenumberKeys(blob, tableId, n, change);
    for (const LinkField& field : kLinkFields)
        RenumberLinkField(blob, field, n, change);
    // The keys were rewritten directly in the record bytes, so the maps are rebuilt once all
    // tables and fields are done.
    blob.RebuildKeyMaps();
}

uint32_t CountOf(GridBlob& blob, uint32_t tableId) {
    // An absent table counts as empty, which lets the callers compare counts without a null test.
    const GridTable* table = blob.GetTable(tableId);
    return table ? table->Count() : 0;
}

// The tables that hold one record per link, kept parallel to Link Base.
constexpr uint32_t kParallelTables[] = {Id::kLinkJurisdiction, Id::kLinkInfo, Id::kLinkAngle};

} // namespace

int CascadeLinkAdded(GridBlob& blob, uint32_t link) {
    // A failed insert ends the cascade before any link number has moved.
    for (uint32_t tableId : kParallelTables)
        if (!blob.InsertRecord(tableId, link, nullptr)) return kGridNotDone;
    int result = kGridDone;
    // Link Base already holds the new link here. With 41 links now and 40 Link Tiger records, the
    // table was parallel before and gets a record too; with any other count it is left alone. For
    // the very first link, 0 + 1 == 1 also passes.
    if (CountOf(blob, Id::kLinkTiger) + 1 == CountOf(blob, Id::kLinkBase))
        result = blob.InsertRecord(Id::kLinkTiger, link, nullptr);
    // Runs even when the Link Tiger insert failed; the result still reports that failure.
    RenumberLinks(blob, link, LinkChange::kAdded);
    return result;
}

int CascadeLinkDeleted(GridBlob& blob, uint32_t link) {
    for (uint32_t tableId : kParallelTables)
        if (!blob.DeleteRecord(tableId, link)) return kGridNotDone;
    // Link Tiger may hold fewer records than there are links, so the row is deleted only if it
    // exists, and the outcome does not affect the result.
    if (link < CountOf(blob, Id::kLinkTiger)) blob.DeleteRecord(Id::kLinkTiger, link);
    RenumberLinks(blob, link, LinkChange::kDeleted);
    return kGridDone;
}

int FollowLinkBase(GridBlob& blob, const OverrideRecord& record, uint32_t) {
    // Link numbers are 16 bits wide, so only the low half of the index counts: 0x00010005 means
    // link 5. The position argument is not used.
    const uint32_t link = record.Index() & 0xFFFF;
    if (record.Action() == kOverrideAdd) return CascadeLinkAdded(blob, link);
    if (record.Action() == kOverrideDelete) return CascadeLinkDeleted(blob, link);
    return kGridDone;
}

int FollowNodeCoords(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Both ends of a link are node references and are shifted separately, so a link can have one
    // end moved and the other left.
    static constexpr FieldRef kFields[] = {Plain(Id::kLinkBase, LinkBaseRecord::kFromNodeAt, 2),
                                           Plain(Id::kLinkBase, LinkBaseRecord::kToNodeAt, 2)};
    return ShiftOnDelete(blob, record, position, kFields, 2);
}

int FollowShapePoints(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Moves on adds as well as deletes: a point added at position 20 turns a stored 20 into 21 and
    // leaves 19.
    return ShiftBoth(blob, record, position, Plain(Id::kLinkShape, LinkShapeRecord::kFirstPointAt, 4), 1);
}

int FollowRestrictionTime(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // The two references differ in width. The one in Turn Data has a single byte, so a delete at
    // position 300 cannot reach it and moves only the 2-byte ones.
    static constexpr FieldRef kFields[] = {Plain(Id::kSpecRestr, SpecRestrRecord::kTimeRowAt, 2),
                                           Plain(Id::kTurnData, TurnDataRecord::kTimeRowAt, 1)};
    return ShiftOnDelete(blob, record, position, kFields, 2);
}

int FollowNameInfo(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    return ShiftBoth(blob, record, position, Plain(Id::kLinkInfo, LinkInfoRecord::kFirstNameAt, 2), 1);
}

int FollowStreetNames(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Name references are offsets into the text, so the position must be one too: an entry of
    // length 12 added at 100 turns 130 into 142, and deleting it turns 142 back into 130.
    return ShiftBoth(blob, record, position, NameReference(NameInfoRecord::kNameAt), EntryLength(record));
}

int FollowPhonemeNames(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Same scheme as for street names, applied to the phoneme reference of the same Name Info
    // records.
    return ShiftBoth(blob, record, position, NameReference(NameInfoRecord::kPhonemeAt), EntryLength(record));
}

int FollowRouteNum(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // A record holds three 2-byte route rows side by side, at +0, +2 and +4; each is compared with
    // the position by itself.
    static constexpr FieldRef kFields[] = {Plain(Id::kLinkRouteNum, LinkRouteNumRecord::kRouteRowsAt, 2),
                                           Plain(Id::kLinkRouteNum, LinkRouteNumRecord::kRouteRowsAt + 2, 2),
                                           Plain(Id::kLinkRouteNum, LinkRouteNumRecord::kRouteRowsAt + 4, 2)};
    return ShiftOnDelete(blob, record, position, kFields, 3);
}

int FollowPostalCode(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    static constexpr FieldRef kFields[] = {
        Plain(Id::kLinkJurisdiction, LinkJurisdictionRecord::kPostalCodeRow1At, 1)};
    return ShiftOnDelete(blob, record, position, kFields, 1);
}

int FollowSpecRestr(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    static constexpr FieldRef kFields[] = {
        Plain(Id::kLinkSpecialRestr, LinkSpecialRestrRecord::kFirstSpecRestrAt, 1)};
    return ShiftOnDelete(blob, record, position, kFields, 1);
}

int FollowLaneConnectivity(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Links without lane connectivity hold kNoConnectivity, which must survive the shift and is
    // therefore excluded.
    const FieldRef field = WithNone(Plain(Id::kLinkLaneAssist, LinkLaneAssistRecord::kFirstConnectivityAt, 2),
                                    LinkLaneAssistRecord::kNoConnectivity);
    return ShiftBoth(blob, record, position, field, 1);
}

int FollowSignPostDescription(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Without the exclusion, an added entry of length 12 would wrap the marker 0xFFFFFFFF to 11,
    // which would then pass for a real offset.
    const FieldRef field =
        WithNone(Plain(Id::kLinkSignPost, LinkSignPostRecord::kDescriptionOffsetAt, 4), 0xFFFFFFFFu);
    return ShiftBoth(blob, record, position, field, EntryLength(record));
}

int FollowWeightPerAxle(GridBlob& blob, const OverrideRecord& record, uint32_t position) {
    // Only deletes move this reference; after an add the stored rows stay as they are.
    static constexpr FieldRef kFields[] = {Plain(Id::kLinkTruck, LinkTruckRecord::kWeightPerAxleRowAt, 2)};
    return ShiftOnDelete(blob, record, position, kFields, 1);
}
