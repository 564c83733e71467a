// Override records: one change (modify, add or delete) to one record of one table of one grid. They are
// stored in the record blocks of override files, read back grid by grid and applied in order to a grid
// blob right after it is built, before anyone else sees it (the blob must not be shared while records
// are applied). A record kind exists for 32 table ids; the kind table (OverrideKinds.cpp) gives each its
// record length, allowed actions, initial data, how its target position is found and its follow-up
// shifts in the tables that point into the changed one (OverrideFollowUp.h).
//
// Stored form (little-endian): an 18-byte header {table id 8-bit, action 8-bit, ID 32-bit, group
// 32-bit, grid id 32-bit, index 32-bit}, then the payload: keyed and link kinds the index again and the
// data (data length + 22 bytes), indexed kinds the data (data length + 18), the three text kinds their
// own payload (see TextOverrideRecord.h).
//
// Records are plain objects of one owner (an OverrideRecordList); nothing here locks. Reading fails
// cleanly on any stored form that is short or inconsistent; applying never fails loudly: a target that
// is absent or out of range, or an action the kind does not allow, changes nothing.
#pragma once

#include <cstdint>

class GridBlob;
class GridTable;
struct OverrideKind;

// Actions (8-bit).
constexpr uint8_t kOverrideVoid = 0;
constexpr uint8_t kOverrideModify = 1;
constexpr uint8_t kOverrideAdd = 2;
constexpr uint8_t kOverrideDelete = 3;
// Allowed-action bits.
constexpr uint32_t kAllowModify = 1;
constexpr uint32_t kAllowAdd = 2;
constexpr uint32_t kAllowDelete = 4;

class OverrideRecord {
public:
    static constexpr uint32_t kHeaderBytes = 18;
    // The index field repeated in the payload of keyed, link and text kinds.
    static constexpr uint32_t kIndexBytes = 4;
    // ID, group, grid id and index of a new record; a stored grid id of this value is refused.
    static constexpr uint32_t kUnset = 0xFFFFFFFF;
    // Results of Write.
    static constexpr int64_t kNoRoom = -1;

    explicit OverrideRecord(const OverrideKind& kind);
    virtual ~OverrideRecord() = default;
    OverrideRecord(const OverrideRecord&) = delete;
    OverrideRecord& operator=(const OverrideRecord&) = delete;

    uint8_t TableId() const;
    uint8_t Action() const { return m_action; }
    uint32_t Id() const { return m_id; }
    uint32_t Group() const { return m_group; }
    uint32_t GridId() const { return m_gridId; }
    uint32_t Index() const { return m_index; }
    void SetAction(uint8_t action) { m_action = action; }
    void SetId(uint32_t id) { m_id = id; }
    void SetGroup(uint32_t group) { m_group = group; }
    void SetGridId(uint32_t gridId) { m_gridId = gridId; }
    void SetIndex(uint32_t index) { m_index = index; }
    const OverrideKind& Kind() const { return m_kind; }

    // Bytes the stored record takes.
    virtual uint32_t StoredSize() const = 0;
    // Writes the record at the offset of the buffer; the offset behind it, or kNoRoom when the record
    // does not fit in the capacity (nothing is written then).
    int64_t Write(uint8_t* buffer, uint32_t capacity, uint32_t offset) const;
    // Reads the record from the cursor, moving it and the remaining count past the record; kGridNotDone
    // on a table id that is not the kind's, a grid id of kUnset, a text length of 0 or too few bytes.
    int Read(const uint8_t** cursor, uint32_t* remaining);

    uint32_t AllowedActions() const;
    // The table-record image (fixed kinds) or the entry text (text kinds); null without data.
    const uint8_t* GetData() const { return m_dataLength ? Data() : nullptr; }
    uint32_t DataLength() const { return m_dataLength; }
    // Copies the bytes when the length is the data length; kGridNotDone otherwise and for text kinds.
    virtual int SetData(const uint8_t* bytes, uint32_t length);

    // The change itself on the table of the kind at the position; kGridDone when made.
    virtual int InsertRecord(GridBlob& blob, GridTable& table, uint32_t position) = 0;
    virtual int ModifyRecord(GridBlob& blob, GridTable& table, uint32_t position) = 0;
    virtual int DeleteRecord(GridBlob& blob, GridTable& table, uint32_t position) = 0;
    // The shifts in other tables after a change made at the position; kGridDone unless a step failed.
    virtual int FollowUp(GridBlob& blob, uint32_t position);
    // After a change that did not happen: nothing.
    virtual int FollowUpNotDone(GridBlob&) { return 0; }
    // The position in the table the record acts on, or kGridNoRow.
    virtual int32_t TargetIndex(GridBlob& blob) const = 0;

    // Applies the record to the blob: kGridDone when the change was made and its follow-up succeeded.
    int Apply(GridBlob& blob);

protected:
    void WriteHeader(uint8_t* out) const;
    int ReadHeader(const uint8_t** cursor, uint32_t* remaining);
    virtual void WritePayload(uint8_t* out) const = 0;
    virtual int ReadPayload(const uint8_t** cursor, uint32_t* remaining) = 0;
    virtual uint8_t* Data() = 0;
    virtual const uint8_t* Data() const = 0;
    void SetDataLength(uint32_t length) { m_dataLength = length; }

    // Takes n bytes from the cursor: null when fewer remain.
    static const uint8_t* Take(const uint8_t** cursor, uint32_t* remaining, uint32_t n);

private:
    const OverrideKind& m_kind;
    uint8_t m_action = kOverrideVoid;
    uint32_t m_id = kUnset;
    uint32_t m_group = kUnset;
    uint32_t m_gridId = kUnset;
    uint32_t m_index = kUnset;
    uint32_t m_dataLength = 0;
};

// A new record of the kind for the table id (with the kind's initial data), or null for an id without
// a kind. Made on the program heap; OverrideRecordList deletes it.
OverrideRecord* CreateOverrideRecord(uint32_t tableId);
