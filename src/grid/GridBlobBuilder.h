// Builds a grid blob in memory from the contents of its tables: how the map-set writer makes the grids
// it stores, and how tests state the grid they read. Tables are listed in ascending table id; a listed
// table may be empty (overrides can add to it), an unlisted one is absent. Records are appended as bytes
// or as record structs, which encode themselves field by field; the builder pads every table to 4 bytes
// with zeros and writes the header {0xFF, 0, 0, 0, grid id, version 0x80000000, table count}.
//
// One builder belongs to one thread. Appends copy into buffers of the program heap; a failed
// allocation answers kGridNotDone (or -1) and leaves the table as it was.
#pragma once

#include <cstdint>

#include "dqorutil/ByteBuffers.h"
#include "grid/GridBlob.h"

class GridBlobBuilder {
public:
    explicit GridBlobBuilder(uint32_t gridId);
    GridBlobBuilder(const GridBlobBuilder&) = delete;
    GridBlobBuilder& operator=(const GridBlobBuilder&) = delete;

    uint32_t GridId() const { return m_gridId; }

    // Lists a table of id 1..55 with its record length (0: the schema's). A length other than the
    // schema's is refused, and so is another length for a table already listed (which keeps its records).
    int ListTable(uint32_t tableId, uint32_t recordLength = 0);
    // Lists every table 1..55 with the schema's length, as the empty grid does: tables without a schema
    // length are listed with length 0 and no records, until ListTable gives them a length.
    void ListAllTables();
    // Appends count records of the table's length, listing the table first when needed.
    int AppendRecords(uint32_t tableId, const uint8_t* records, uint32_t count);
    // Appends the bytes to a byte table (record length 1); the byte offset of the first of them, which is
    // what the tables that point into a byte table store, or -1.
    int64_t AppendBytes(uint32_t tableId, const uint8_t* bytes, uint32_t count);
    template <class Record> int Append(const Record& record) {
        if (!ListTable(Record::kTableId, Record::kSize)) return kGridNotDone;
        uint8_t bytes[Record::kSize];
        record.Write(bytes);
        return AppendRecords(Record::kTableId, bytes, 1);
    }

    uint32_t RecordCount(uint32_t tableId) const;
    // The blob's size in bytes.
    uint32_t BlobSize() const;
    // Writes the blob; its size, or 0 when the capacity is too small.
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // A blob over a copy of the bytes in a buffer of the heap (the program heap for none); null when
    // memory runs out.
    GridBlob* Build(GridDataHeap* heap = nullptr) const;

private:
    struct Table {
        bool listed = false;
        uint32_t length = 0;
        ByteBuffer bytes;
        // Records held; 0 for a table listed without a length.
        uint32_t Count() const;
    };

    uint32_t ListedCount() const;

    uint32_t m_gridId;
    Table m_tables[GridSchema::kEntryCount];
};
