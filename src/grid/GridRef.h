// Handles on shared grid blobs. A GridRef keeps one blob alive; a GridTableView shows one table of a
// blob by row, with the table's default record for every row that is not there (a missing grid, an
// absent table, a row past the end, a key without a record), so a read never fails and never reads
// outside the blob. Readers keep the handles on their stack: fill a GridRef (GetGridHeader of the grid
// data manager, or SetBlob), bind one view per table they need, read, let them go.
//
// A handle belongs to the thread that made it; many threads may hold handles on one blob. Binding
// takes a reference (an atomic increment); reading a row is pointer arithmetic, without locks or
// allocation. A view holds its own reference, so it may outlive the GridRef it was bound from.
#pragma once

#include <cstdint>

#include "grid/GridBlob.h"
#include "grid/GridBytes.h"

class GridTableView;

class GridRef {
public:
    GridRef() = default;
    // Takes a reference on the blob (none for null).
    explicit GridRef(GridBlob* blob) { SetBlob(blob); }
    GridRef(const GridRef& other) { SetBlob(other.m_blob); }
    GridRef& operator=(const GridRef& other) {
        SetBlob(other.m_blob);
        return *this;
    }
    GridRef(GridRef&& other) noexcept : m_blob(other.m_blob) { other.m_blob = nullptr; }
    GridRef& operator=(GridRef&& other) noexcept;
    ~GridRef() { SetBlob(nullptr); }

    // References the new blob, then releases the old one.
    void SetBlob(GridBlob* blob);
    // Takes over a reference the caller holds (a fresh blob's first one).
    void Adopt(GridBlob* blob);
    // Fills the handle with the grid from the current grid data manager (GetGridHeader, no flags); 1
    // when it holds the grid, 0 (and nothing) otherwise.
    int Open(uint32_t gridId);
    GridBlob* Blob() const { return m_blob; }
    bool HasGrid() const { return m_blob != nullptr; }
    uint32_t GridId() const { return m_blob ? m_blob->GridId() : kNoGrid; }

    // Binds the view to the table of the view's id in this grid. kGridDone when the grid is held (every
    // table id 1..55 has a slot, listed or not); kGridNotDone, leaving the view unbound, without a grid.
    int BindTable(GridTableView& view) const;
    static int BindTable(const GridRef& ref, GridTableView& view) { return ref.BindTable(view); }

    static constexpr uint32_t kNoGrid = 0xFFFFFFFF;

private:
    GridBlob* m_blob = nullptr;
};

class GridTableView {
public:
    // Unbound: every row reads the default record. recordLength is what a record of the table holds
    // for its readers; a table whose slot holds records of another length reads as empty.
    GridTableView(uint32_t tableId, uint32_t recordLength);
    GridTableView(uint32_t tableId, uint32_t recordLength, const GridRef& grid);
    GridTableView(const GridTableView&) = default;
    GridTableView& operator=(const GridTableView&) = default;
    virtual ~GridTableView() = default;

    uint32_t GetTableId() const { return m_tableId; }

    // Shows the slot (or nothing for null) of the grid's blob; the view keeps a reference on it.
    void Attach(const GridTable* slot, const GridRef& grid);
    // Back to unbound, releasing the blob.
    void Reset();

    // The record of a row (of a key, for a keyed table): never null.
    const uint8_t* GetItem(int32_t row) const {
        if (row < 0 || row > m_maxIndex) return m_default;
        const int32_t r = m_keyMap ? m_keyMap[row] : row;
        if (r < 0 || r > m_maxIndex || uint32_t(r) >= m_count) return m_default;
        return m_records + size_t(r) * m_recordLength;
    }
    // A 4-byte record as one 32-bit value.
    uint32_t GetValue(int32_t row) const { return LoadU32(GetItem(row)); }

    bool IsBound() const { return m_records != nullptr; }
    // Last row, or largest key of a keyed table; -1 when nothing is bound.
    int32_t MaxIndex() const { return m_maxIndex; }
    // Records really there (the rows of a keyed table, not its keys).
    uint32_t RecordCount() const { return m_count; }
    uint32_t RecordLength() const { return m_recordLength; }
    bool IsKeyed() const { return m_keyMap != nullptr; }
    const uint8_t* DefaultRecord() const { return m_default; }
    const GridRef& Grid() const { return m_grid; }

private:
    uint32_t m_tableId;
    uint32_t m_recordLength;
    GridRef m_grid;
    const int32_t* m_keyMap = nullptr;
    int32_t m_maxIndex = kGridNoRow;
    uint32_t m_count = 0;
    const uint8_t* m_default;
    const uint8_t* m_records = nullptr;
};

// The view of one table kind: Record names the table id and record length and decodes a record.
template <class Record> class GridTableViewOf : public GridTableView {
public:
    GridTableViewOf() : GridTableView(Record::kTableId, Record::kSize) {}
    explicit GridTableViewOf(const GridRef& grid) : GridTableView(Record::kTableId, Record::kSize, grid) {}

    Record Get(int32_t row) const { return Record::Read(GetItem(row)); }
};
