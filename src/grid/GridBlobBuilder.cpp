/*
 * Collects each table's records in a byte buffer of its own, then lays them out as one contiguous
 * blob: header, directory, padded table data. Every append passes through ListTable, which settles
 * the record length before a byte is stored. BlobSize and Write walk the same tables with the same
 * padding, so the computed size matches the bytes written. Build sizes, allocates, writes and
 * hands the buffer to a GridBlob.
 */
#include "grid/GridBlobBuilder.h"

#include <cstring>

#include "grid/GridBytes.h"

GridBlobBuilder::GridBlobBuilder(uint32_t gridId) : m_gridId(gridId) {}

int GridBlobBuilder::ListTable(uint32_t tableId, uint32_t recordLength) {
    if (!GridTableId::IsBlobTable(tableId)) return kGridNotDone;
    const uint32_t schemaLength = GridSchema::RecordLength(tableId);
    if (recordLength == 0) recordLength = schemaLength;
    // A blob with another length than the schema's would be reported and not read.
    if (recordLength == 0 || (schemaLength != 0 && recordLength != schemaLength)) return kGridNotDone;
    Table& table = m_tables[tableId];
    // A table without a schema length that ListAllTables listed holds no records yet: it takes the first
    // length it is given.
    if (table.listed && table.length != 0) return table.length == recordLength ? kGridDone : kGridNotDone;
    table.listed = true;
    table.length = recordLength;
    return kGridDone;
}

void GridBlobBuilder::ListAllTables() {
    for (uint32_t id = GridTableId::kFirst; id <= GridTableId::kLast; ++id) {
        Table& table = m_tables[id];
        if (table.listed) continue;
        // Tables without a schema length are listed with length 0, as in the empty grid; they hold no
        // records until they are given a length.
        table.listed = true;
        table.length = GridSchema::RecordLength(id);
    }
}

uint32_t GridBlobBuilder::Table::Count() const {
    return length == 0 ? 0 : bytes.Count() / length;
}

int GridBlobBuilder::AppendRecords(uint32_t tableId, const uint8_t* records, uint32_t count) {
    // Passing the length the table already has keeps one set earlier, while 0 falls back to the
    // schema. The id is tested before it indexes the array. An append of no records still lists
    // the table.
    if (!ListTable(tableId, GridTableId::IsBlobTable(tableId) ? m_tables[tableId].length : 0))
        return kGridNotDone;
    if (count == 0) return kGridDone;
    Table& table = m_tables[tableId];
    // The product is taken in 64 bits because count times length can exceed 32; the limit check
    // bounds the total before it is narrowed for Append.
    const uint64_t bytes = uint64_t(count) * table.length;
    if (records == nullptr || table.bytes.Count() + bytes > GridBlob::kMaxRecords) return kGridNotDone;
    return table.bytes.Append(records, uint32_t(bytes)) == ByteBuffer::kFailed ? kGridNotDone : kGridDone;
}

int64_t GridBlobBuilder::AppendBytes(uint32_t tableId, const uint8_t* bytes, uint32_t count) {
    if (!ListTable(tableId, 1)) return -1;
    // Read before the append, the byte count is where the new bytes will start: with 10 bytes
    // held, adding 4 returns 10 and leaves 14.
    const uint32_t offset = m_tables[tableId].bytes.Count();
    return AppendRecords(tableId, bytes, count) ? int64_t(offset) : -1;
}

uint32_t GridBlobBuilder::RecordCount(uint32_t tableId) const {
    if (!GridTableId::IsBlobTable(tableId) || !m_tables[tableId].listed) return 0;
    return m_tables[tableId].Count();
}

uint32_t GridBlobBuilder::ListedCount() const {
    uint32_t n = 0;
    for (const Table& table : m_tables)
        n += table.listed ? 1 : 0;
    return n;
}

uint32_t GridBlobBuilder::BlobSize() const {
    uint64_t size = GridBlob::kHeaderBytes + uint64_t(ListedCount()) * GridBlob::kDirectoryEntryBytes;
    for (const Table& table : m_tables)
        if (table.listed) size += GridBlob::PaddedSize(table.bytes.Count(), 1);
    // 0 stands for a size that does not fit 32 bits, which Write refuses.
    return size > UINT32_MAX ? 0 : uint32_t(size);
}

uint32_t GridBlobBuilder::Write(uint8_t* out, uint32_t capacity) const {
    const uint32_t size = BlobSize();
    if (out == nullptr || size == 0 || capacity < size) return 0;
    // Zeroing first supplies the header bytes after the marker and the padding between tables,
    // which nothing below writes.
    std::memset(out, 0, size);
    out[0] = GridBlob::kMarker;
    StoreU32(out + GridBlob::kGridIdOffset, m_gridId);
    StoreU32(out + GridBlob::kVersionOffset, GridBlob::kVersion);
    StoreU32(out + GridBlob::kTableCountOffset, ListedCount());
    uint8_t* entry = out + GridBlob::kHeaderBytes;
    uint8_t* data = entry + size_t(ListedCount()) * GridBlob::kDirectoryEntryBytes;
    for (uint32_t id = 0; id < GridSchema::kEntryCount; ++id) {
        const Table& table = m_tables[id];
        if (!table.listed) continue;
        StoreU32(entry + GridBlob::kEntryTableIdOffset, id);
        StoreU32(entry + GridBlob::kEntryCountOffset, table.Count());
        StoreU32(entry + GridBlob::kEntryLengthOffset, table.length);
        entry += GridBlob::kDirectoryEntryBytes;
        if (table.bytes.Count()) std::memcpy(data, table.bytes.Data(), table.bytes.Count());
        // The step is the padded size, so 5 bytes of data put the next table 8 bytes on.
        data += GridBlob::PaddedSize(table.bytes.Count(), 1);
    }
    return size;
}

GridBlob* GridBlobBuilder::Build(GridDataHeap* heap) const {
    GridDataHeap& from = heap ? *heap : ProgramGridDataHeap();
    const uint32_t size = BlobSize();
    auto* bytes = static_cast<uint8_t*>(from.Alloc(size));
    if (bytes == nullptr) return nullptr;
    Write(bytes, size);
    GridBlob* blob = GridBlob::Create(m_gridId, bytes, size, &from);
    // When no GridBlob was created the buffer still belongs to this method, so it goes back to the
    // heap it came from.
    if (blob == nullptr) from.Free(bytes);
    return blob;
}
