// One loaded grid: the bytes of a grid blob in one buffer, used in place, with a table slot per table
// id 0..55 that points at the table's records. Readers reach the records through GridTableView; the
// override code changes tables through the operations below before the blob is shared.
//
// Byte format of a blob (little-endian):
//   0   marker 0xFF, then 3 zero bytes (neither is read)
//   4   grid id
//   8   version: bits 28-31 must be 8, bits 0-27 free
//   12  table count n
//   16  n directory entries of 12 bytes {table id, record count, record length}
//   16 + 12n  the tables in directory order, each count x length bytes padded with zeros to a multiple
//       of 4 from the blob start
// A table the directory does not list is absent and reads as empty.
//
// Checks: a blob whose directory or tables reach beyond its bytes is refused before anything reads it
// (blobs come from files and from messages); it is logged and replaced by the empty grid of its id. A
// table whose record length differs from the schema's is reported as a fatal message and then reads as
// absent, so nothing reads past a record.
//
// Threads: a blob is made and changed by one thread, then shared read-only. The reference count is
// atomic. Records never change once shared; the one lazy change, the key map of a keyed table built on
// the first GetTable, is installed with a compare-and-swap (a map built by a losing thread is freed),
// so reads take no lock and allocate only that once per keyed table. Views keep pointers into the
// buffer: change a blob only while no view is bound to it.
//
// Failures: growing a table answers null when the buffer cannot grow or the table is absent, leaving
// the blob unchanged; an unknown table id answers null with a fatal message.
#pragma once

#include <atomic>
#include <cstdint>

#include "grid/GridDataHeap.h"
#include "grid/GridSchema.h"

// Results of the table operations.
constexpr int kGridDone = 1;
constexpr int kGridNotDone = 0;
// A row that names no record.
constexpr int32_t kGridNoRow = -1;

// One table slot of a blob. For an unkeyed table the max index is the last row (-1 when empty or
// absent); for a keyed table it is the largest key its key map covers (-1 while there is no map).
class GridTable {
public:
    uint32_t TableId() const { return m_id; }
    uint32_t Count() const { return m_count; }
    uint32_t RecordLength() const { return m_length; }
    // Listed in the blob's directory: only such a table can grow.
    bool IsPresent() const { return m_directoryIndex >= 0; }
    bool IsKeyed() const { return m_keyed; }
    const uint8_t* Records() const { return m_records; }
    // The record at a row, or null past the last row.
    const uint8_t* RecordAt(uint32_t row) const {
        return row < m_count ? m_records + size_t(row) * m_length : nullptr;
    }
    uint8_t* RecordAt(uint32_t row) { return row < m_count ? m_records + size_t(row) * m_length : nullptr; }

    int32_t MaxIndex() const;
    // The key map's entries (row of each key, -1 for none) and their number; null and 0 without a map.
    const int32_t* KeyMap() const;
    uint32_t KeyMapLength() const;
    // The entries and their number from one look at the map (null and 0 without one).
    const int32_t* ReadKeyMap(uint32_t* length) const;
    // The row holding the key, or kGridNoRow.
    int32_t RowOfKey(uint32_t key) const;

    // Key-map bookkeeping of keyed tables around a change of their records. OnInsert runs after a record
    // was placed at the row, OnDelete before the record at the row goes, OnKeyChange before the record
    // at the row is overwritten.
    void OnInsert(uint32_t row);
    void OnDelete(uint32_t row, const uint8_t* record);
    void OnKeyChange(uint32_t row, const uint8_t* oldRecord, const uint8_t* newRecord);
    // Builds the key map afresh from the records (an old map is freed).
    void RebuildKeyMap();
    // Grows the key map to newMaxIndex + 1 entries, the new ones -1. kGridNotDone, with a fatal message
    // and the map as it was, when memory runs out.
    int ExpandSparseIndexTable(uint32_t newMaxIndex);

private:
    friend class GridBlob;

    // A key map is one block: the entry count, then the entries.
    static int32_t* Entries(int32_t* block) { return block ? block + 1 : nullptr; }
    int32_t* LoadMap() const { return m_keyMap.load(std::memory_order_acquire); }
    int32_t* BuildMap() const;
    int32_t* AllocMap(uint32_t entries) const;
    void FreeMap(int32_t* block) const;
    void ReplaceMap(int32_t* block);
    // The lazy build of a shared blob.
    void EnsureKeyMap() const;

    uint32_t m_id = 0;
    uint32_t m_count = 0;
    uint32_t m_length = 0;
    int32_t m_directoryIndex = -1;
    uint8_t* m_records = nullptr;
    bool m_keyed = false;
    GridDataHeap* m_heap = nullptr;
    mutable std::atomic<int32_t*> m_keyMap{nullptr};
};

class GridBlob {
public:
    static constexpr uint32_t kHeaderBytes = 16;
    static constexpr uint32_t kDirectoryEntryBytes = 12;
    static constexpr uint32_t kTableAlignment = 4;
    static constexpr uint8_t kMarker = 0xFF;
    static constexpr uint32_t kVersionShift = 28;
    static constexpr uint32_t kVersionTag = 8;
    static constexpr uint32_t kVersion = kVersionTag << kVersionShift;
    // Header field offsets.
    static constexpr uint32_t kGridIdOffset = 4;
    static constexpr uint32_t kVersionOffset = 8;
    static constexpr uint32_t kTableCountOffset = 12;
    // Directory entry field offsets.
    static constexpr uint32_t kEntryTableIdOffset = 0;
    static constexpr uint32_t kEntryCountOffset = 4;
    static constexpr uint32_t kEntryLengthOffset = 8;
    // The empty grid lists tables 1..55 with no records: 16 + 55 x 12 bytes.
    static constexpr uint32_t kEmptyGridTables = GridTableId::kLast;
    static constexpr uint32_t kEmptyGridBytes = kHeaderBytes + kEmptyGridTables * kDirectoryEntryBytes;
    // No table can hold more rows than a row number can name.
    static constexpr uint32_t kMaxRecords = 0x7FFFFFFF;

    // Takes the buffer over: it is freed with the blob, through the heap it came from (the program heap
    // for none). Without a buffer or with size 0 every table is absent. The reference count starts at 1.
    GridBlob(uint32_t gridId, uint8_t* buffer, uint32_t size, GridDataHeap* heap = nullptr);
    // Use Release; the blob deletes itself with the last reference.
    ~GridBlob();
    GridBlob(const GridBlob&) = delete;
    GridBlob& operator=(const GridBlob&) = delete;

    // A blob on the program heap, or null (the buffer then stays the caller's).
    static GridBlob* Create(uint32_t gridId, uint8_t* buffer, uint32_t size, GridDataHeap* heap = nullptr);
    // The empty grid of the id in a buffer of the heap; null when memory runs out.
    static GridBlob* CreateEmpty(uint32_t gridId, GridDataHeap* heap = nullptr);
    // Writes the 676 bytes of the empty grid; kEmptyGridBytes, or 0 when the capacity is too small.
    static uint32_t WriteEmptyGrid(uint32_t gridId, uint8_t* out, uint32_t capacity);
    // Bytes a table of count records of the length occupies, padding included.
    static uint64_t PaddedSize(uint64_t count, uint64_t length) {
        return (count * length + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
    }
    // True when the directory and every table lie within the size bytes; needed receives the bytes they
    // take (as far as counted before one did not fit).
    static bool FitsInSize(const uint8_t* bytes, uint32_t size, uint64_t* needed);

    void AddRef();
    void Release();
    int32_t RefCount() const { return m_refCount.load(std::memory_order_acquire); }

    // The id the blob was made for (the header's id is not compared with it).
    uint32_t GridId() const { return m_gridId; }
    // The header as read, with byte 0 holding the id's level.
    const uint8_t* Header() const { return m_header; }
    uint32_t Version() const;
    // The buffer: the blob bytes up to DataSize, capacity bytes in all.
    const uint8_t* Data() const { return m_data; }
    uint32_t DataSize() const { return m_end; }
    uint32_t Capacity() const { return m_capacity; }
    // True when the bytes given were refused and the blob is the empty grid instead.
    bool WasRefused() const { return m_refused; }

    // The slot of a table id 1..55 (present or not), with a keyed table's key map built; null with a
    // fatal message for any other id.
    GridTable* GetTable(uint32_t tableId);
    const GridTable* GetTable(uint32_t tableId) const;

    // Inserts a copy of the record (zeros for none) at the row; a row past the end appends.
    int InsertRecord(uint32_t tableId, uint32_t row, const uint8_t* record);
    // Removes the record at the row.
    int DeleteRecord(uint32_t tableId, uint32_t row);
    // Grows the slot's table by count records at the row (clamped to the old count, which is written back)
    // and answers the gap's address, its bytes not filled; key maps are not touched. Null, with nothing
    // changed, when the table is absent or the buffer cannot grow.
    uint8_t* MakeRoom(GridTable* slot, uint32_t* row, uint32_t count = 1);
    // Removes count records from the row on; key maps are not touched. A range past the end changes
    // nothing.
    void RemoveRecordSpace(GridTable* slot, uint32_t row, uint32_t count = 1);
    // Rebuilds the key map of every table.
    void RebuildKeyMaps();

private:
    GridTable& Slot(uint32_t tableId) { return m_tables[tableId]; }
    void AdoptBytes(uint8_t* buffer, uint32_t size);
    void ReadDirectory();
    void Layout();
    void SetDirectoryCount(const GridTable& slot, uint32_t count);
    uint32_t DirectoryCount() const;

    std::atomic<int32_t> m_refCount{1};
    uint32_t m_gridId;
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_end = 0;
    bool m_refused = false;
    GridDataHeap* m_heap;
    uint8_t m_header[kHeaderBytes] = {};
    GridTable m_tables[GridSchema::kEntryCount];
};
