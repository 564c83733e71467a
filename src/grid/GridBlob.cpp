/*
 * Holds a grid blob in one buffer and uses its tables in place, reading and changing them there.
 * Construction checks the bytes, then takes the counts and lengths from the directory and derives
 * the record pointers from them. After a change of a table's size, the stored count is updated
 * first and every pointer is derived again, because later tables shift and the buffer may move.
 * Keyed tables also carry a map from key to row, built on first access and kept in step by the
 * insert and delete operations. Changes need a single thread; only the lazy map build is made for
 * concurrent callers.
 */
#include "grid/GridBlob.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/GridMessages.h"

namespace {

// Entries of a key map are 32-bit row numbers; the block starts with their count.
constexpr uint32_t kMapHeaderInts = 1;

GridDataHeap* HeapOr(GridDataHeap* heap) {
    return heap ? heap : &ProgramGridDataHeap();
}

const uint8_t* EntryAt(const uint8_t* data, uint32_t i) {
    return data + GridBlob::kHeaderBytes + size_t(i) * GridBlob::kDirectoryEntryBytes;
}

} // namespace

// --- GridTable --------------------------------------------------------------------------------------

int32_t GridTable::MaxIndex() const {
    // An empty unkeyed table gives 0 - 1 = -1, the same value as kGridNoRow.
    if (!m_keyed) return int32_t(m_count) - 1;
    int32_t* block = LoadMap();
    return block ? block[0] - 1 : kGridNoRow;
}

const int32_t* GridTable::KeyMap() const {
    return Entries(LoadMap());
}

uint32_t GridTable::KeyMapLength() const {
    int32_t* block = LoadMap();
    return block ? uint32_t(block[0]) : 0;
}

// Loads the map pointer once, so the length and the entries belong to the same block. Separate
// calls to KeyMapLength and KeyMap could straddle another thread's first install and disagree.
const int32_t* GridTable::ReadKeyMap(uint32_t* length) const {
    int32_t* block = LoadMap();
    *length = block ? uint32_t(block[0]) : 0;
    return Entries(block);
}

int32_t GridTable::RowOfKey(uint32_t key) const {
    int32_t* block = LoadMap();
    if (block == nullptr || key >= uint32_t(block[0])) return kGridNoRow;
    return Entries(block)[key];
}

// One extra int in front holds the count, so 5 entries take 24 bytes. Entries start as kGridNoRow
// because keys may have gaps, and a gap has to read as "no record".
int32_t* GridTable::AllocMap(uint32_t entries) const {
    auto* block =
        static_cast<int32_t*>(m_heap->AllocIndex((size_t(entries) + kMapHeaderInts) * sizeof(int32_t)));
    if (block == nullptr) return nullptr;
    block[0] = int32_t(entries);
    for (uint32_t i = 0; i < entries; ++i)
        block[kMapHeaderInts + i] = kGridNoRow;
    return block;
}

void GridTable::FreeMap(int32_t* block) const {
    if (block) m_heap->FreeIndex(block);
}

// Swaps the new block in and frees the old one at once, so no reader may still be using the old
// entries. Null just drops the map.
void GridTable::ReplaceMap(int32_t* block) {
    FreeMap(m_keyMap.exchange(block, std::memory_order_acq_rel));
}

// The map covers keys up to the last row's key (rows are in key order); a larger key of an earlier row
// is out of order and left out.
int32_t* GridTable::BuildMap() const {
    if (!m_keyed || m_count == 0) return nullptr;
    const uint32_t lastKey = GridSchema::KeyOf(RecordAt(m_count - 1));
    int32_t* block = AllocMap(lastKey + 1);
    if (block == nullptr) return nullptr;
    int32_t* entries = Entries(block);
    // Rows with keys 2, 5, 5 give a map of 6 entries: -1, -1, 0, -1, -1, 2. The later row wins a
    // duplicate key, and the check against lastKey keeps an out-of-order key from writing past the
    // block.
    for (uint32_t row = 0; row < m_count; ++row) {
        const uint32_t key = GridSchema::KeyOf(RecordAt(row));
        if (key <= lastKey) entries[key] = int32_t(row);
    }
    return block;
}

// Several readers may build at the same time; the exchange succeeds only while the pointer is
// still null, so one map is installed and the others are freed. When memory runs out the table
// stays without a map, and the next GetTable tries again.
void GridTable::EnsureKeyMap() const {
    if (!m_keyed || m_count == 0 || LoadMap() != nullptr) return;
    int32_t* built = BuildMap();
    if (built == nullptr) return;
    int32_t* expected = nullptr;
    if (!m_keyMap.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
        FreeMap(built);
}

// The old map goes even when BuildMap answers null, so a table that has become empty ends up with
// no map rather than a stale one.
void GridTable::RebuildKeyMap() {
    if (m_keyed) ReplaceMap(BuildMap());
}

int GridTable::ExpandSparseIndexTable(uint32_t newMaxIndex) {
    int32_t* old = LoadMap();
    const uint32_t oldLength = old ? uint32_t(old[0]) : 0;
    // A map of length 6 covers keys 0 to 5: key 5 needs nothing, key 6 grows it to 7 entries.
    if (newMaxIndex < oldLength) return kGridDone;
    int32_t* block = AllocMap(newMaxIndex + 1);
    if (block == nullptr) {
        GridFatalMessage(kGridKeyMapMemoryMessage, newMaxIndex);
        return kGridNotDone;
    }
    for (uint32_t i = 0; i < oldLength; ++i)
        Entries(block)[i] = Entries(old)[i];
    // Frees the old block, so the entries are copied before this, and callers have to load the map
    // again afterwards.
    ReplaceMap(block);
    return kGridDone;
}

void GridTable::OnInsert(uint32_t row) {
    if (!m_keyed) return;
    int32_t* block = LoadMap();
    // The new record is already in the table, so a fresh build includes it and no entry needs
    // shifting.
    if (block == nullptr) {
        ReplaceMap(BuildMap());
        return;
    }
    // m_count already includes the new record, so this skips the shift for an append. Otherwise
    // the rows from the insertion point on have moved up by one: after an insert at row 1, entries
    // 1 and 2 become 2 and 3. This has to happen before the new key is stored, or its own entry
    // would be shifted too.
    if (row + 1 != m_count) {
        int32_t* entries = Entries(block);
        for (int32_t i = 0; i < block[0]; ++i)
            if (entries[i] >= int32_t(row)) ++entries[i];
    }
    const uint32_t key = GridSchema::KeyOf(RecordAt(row));
    if (int32_t(key) > MaxIndex() && !ExpandSparseIndexTable(key)) return;
    // Loads the map again because the expansion may have replaced the block.
    Entries(LoadMap())[key] = int32_t(row);
}

void GridTable::OnDelete(uint32_t row, const uint8_t* record) {
    if (!m_keyed) return;
    // The record is still in place here, so a map built now has the same row numbers as one built
    // earlier, and the steps below fit both.
    if (LoadMap() == nullptr) ReplaceMap(BuildMap());
    int32_t* block = LoadMap();
    if (block == nullptr) return;
    int32_t* entries = Entries(block);
    const uint32_t key = GridSchema::KeyOf(record);
    if (key < uint32_t(block[0])) entries[key] = kGridNoRow;
    // Removing the last row moves no other row. Otherwise later rows drop by one: after deleting
    // row 1, entry 2 becomes 1.
    if (row + 1 == m_count) return;
    for (int32_t i = 0; i < block[0]; ++i)
        if (entries[i] > int32_t(row)) --entries[i];
}

// The table still holds the old record, so the new key has to come from newRecord. No row moves;
// only the entries of the two keys change.
void GridTable::OnKeyChange(uint32_t row, const uint8_t* oldRecord, const uint8_t* newRecord) {
    if (!m_keyed) return;
    if (LoadMap() == nullptr) ReplaceMap(BuildMap());
    const uint32_t oldKey = GridSchema::KeyOf(oldRecord);
    const uint32_t newKey = GridSchema::KeyOf(newRecord);
    if (oldKey == newKey) return;
    if (int32_t(newKey) > MaxIndex()) ExpandSparseIndexTable(newKey);
    int32_t* block = LoadMap();
    if (block == nullptr) return;
    if (oldKey < uint32_t(block[0])) Entries(block)[oldKey] = kGridNoRow;
    // Expansion can fail for lack of memory; the range check then leaves the new key out instead
    // of writing past the block.
    if (newKey < uint32_t(block[0])) Entries(block)[newKey] = int32_t(row);
}

// --- GridBlob ---------------------------------------------------------------------------------------

GridBlob::GridBlob(uint32_t gridId, uint8_t* buffer, uint32_t size, GridDataHeap* heap)
    : m_gridId(gridId), m_heap(HeapOr(heap)) {
    // Slots are set up before any early return, so a blob without bytes still has usable, absent
    // tables.
    for (uint32_t id = 0; id < GridSchema::kEntryCount; ++id) {
        GridTable& slot = m_tables[id];
        slot.m_id = id;
        slot.m_keyed = GridSchema::IsKeyed(id);
        slot.m_heap = m_heap;
    }
    m_header[0] = uint8_t(GridLevel(gridId));
    // Such a buffer is not kept in m_data, so the destructor would not free it.
    if (buffer != nullptr && size == 0) m_heap->Free(buffer);
    if (buffer == nullptr || size == 0) return;

    uint64_t needed = 0;
    // This has to come before AdoptBytes, because ReadDirectory and Layout follow the stored
    // counts and lengths without checking them against the size.
    if (!FitsInSize(buffer, size, &needed)) {
        GridLogMessage(kGridRefusedMessage, gridId, static_cast<unsigned long long>(needed), size);
        m_heap->Free(buffer);
        m_refused = true;
        buffer = static_cast<uint8_t*>(m_heap->Alloc(kEmptyGridBytes));
        // Without memory for the replacement the blob has no buffer: WasRefused is true and every
        // table is absent.
        if (buffer == nullptr) return;
        size = WriteEmptyGrid(gridId, buffer, kEmptyGridBytes);
    }
    AdoptBytes(buffer, size);
}

GridBlob::~GridBlob() {
    // A slot does not free its own map, so the maps are released here while the heap pointer is
    // still at hand.
    for (GridTable& slot : m_tables)
        slot.ReplaceMap(nullptr);
    if (m_data) m_heap->Free(m_data);
}

GridBlob* GridBlob::Create(uint32_t gridId, uint8_t* buffer, uint32_t size, GridDataHeap* heap) {
    return HeapNew<GridBlob>(gridId, buffer, size, heap);
}

GridBlob* GridBlob::CreateEmpty(uint32_t gridId, GridDataHeap* heap) {
    GridDataHeap* from = HeapOr(heap);
    auto* bytes = static_cast<uint8_t*>(from->Alloc(kEmptyGridBytes));
    if (bytes == nullptr) return nullptr;
    WriteEmptyGrid(gridId, bytes, kEmptyGridBytes);
    GridBlob* blob = Create(gridId, bytes, kEmptyGridBytes, from);
    // Create leaves the buffer with its caller when it fails, so it is freed here, through the
    // heap that supplied it.
    if (blob == nullptr) from->Free(bytes);
    return blob;
}

uint32_t GridBlob::WriteEmptyGrid(uint32_t gridId, uint8_t* out, uint32_t capacity) {
    if (out == nullptr || capacity < kEmptyGridBytes) return 0;
    std::memset(out, 0, kEmptyGridBytes);
    out[0] = kMarker;
    StoreU32(out + kGridIdOffset, gridId);
    StoreU32(out + kVersionOffset, kVersion);
    StoreU32(out + kTableCountOffset, kEmptyGridTables);
    for (uint32_t i = 0; i < kEmptyGridTables; ++i) {
        const uint32_t id = GridTableId::kFirst + i;
        uint8_t* entry = out + kHeaderBytes + i * kDirectoryEntryBytes;
        StoreU32(entry + kEntryTableIdOffset, id);
        // The record length is stored even though the table is empty, since MakeRoom refuses a
        // table of length 0. The counts stay 0 from the memset.
        StoreU32(entry + kEntryLengthOffset, GridSchema::RecordLength(id));
    }
    return kEmptyGridBytes;
}

// Sums in 64 bits, so large counts and lengths cannot wrap to a small total. With size 40 and one
// table of 3 records of 5 bytes, the directory ends at 28, the table pads 15 bytes to 16, and
// needed becomes 44, so the answer is false.
bool GridBlob::FitsInSize(const uint8_t* bytes, uint32_t size, uint64_t* needed) {
    *needed = kHeaderBytes;
    if (bytes == nullptr || size < kHeaderBytes) return false;
    const uint32_t n = LoadU32(bytes + kTableCountOffset);
    uint64_t cursor = kHeaderBytes + uint64_t(n) * kDirectoryEntryBytes;
    *needed = cursor;
    if (cursor > size) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = EntryAt(bytes, i);
        const uint32_t count = LoadU32(entry + kEntryCountOffset);
        if (count > kMaxRecords) return false;
        cursor += PaddedSize(count, LoadU32(entry + kEntryLengthOffset));
        *needed = cursor;
        if (cursor > size) return false;
    }
    return true;
}

void GridBlob::AdoptBytes(uint8_t* buffer, uint32_t size) {
    m_data = buffer;
    m_capacity = size;
    // Version reads this copy, so it is filled first. Only the copy gets the level in byte 0; the
    // buffer keeps its marker.
    std::memcpy(m_header, buffer, kHeaderBytes);
    m_header[0] = uint8_t(GridLevel(m_gridId));
    const uint32_t version = Version() >> kVersionShift;
    if (version != kVersionTag) GridFatalMessage(kGridVersionMessage, long(version));
    // Layout assigns records only to slots whose directory index is set, so the directory has to
    // be read first.
    ReadDirectory();
    Layout();
}

uint32_t GridBlob::Version() const {
    return LoadU32(m_header + kVersionOffset);
}

uint32_t GridBlob::DirectoryCount() const {
    return m_data ? LoadU32(m_data + kTableCountOffset) : 0;
}

// A table whose record length is not the schema's cannot be read record by record: it is reported and
// left absent. An empty one is given the schema's length, so records added to it later have the length
// every reader expects.
void GridBlob::ReadDirectory() {
    const uint32_t n = DirectoryCount();
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* entry = m_data + kHeaderBytes + size_t(i) * kDirectoryEntryBytes;
        const uint32_t id = LoadU32(entry + kEntryTableIdOffset);
        // An entry with an unknown id gets no slot, but Layout still steps over its bytes.
        if (!GridTableId::IsBlobTable(id)) continue;
        const uint32_t count = LoadU32(entry + kEntryCountOffset);
        uint32_t length = LoadU32(entry + kEntryLengthOffset);
        const uint32_t expected = GridSchema::RecordLength(id);
        GridTable& slot = Slot(id);
        if (expected != 0 && length != expected) {
            if (count != 0) {
                GridFatalMessage(kGridRecordLengthMessage, long(id), long(expected), long(length));
                // An earlier entry with the same id may have filled the slot, so its fields are
                // cleared rather than left alone.
                slot.m_directoryIndex = -1;
                slot.m_count = 0;
                slot.m_length = 0;
                slot.m_records = nullptr;
                continue;
            }
            length = expected;
            // With no records the table takes 0 bytes at either length, so this moves nothing
            // behind it.
            StoreU32(entry + kEntryLengthOffset, length);
        }
        slot.m_directoryIndex = int32_t(i);
        slot.m_count = count;
        slot.m_length = length;
    }
}

void GridBlob::Layout() {
    const uint32_t n = DirectoryCount();
    uint64_t cursor = kHeaderBytes + uint64_t(n) * kDirectoryEntryBytes;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = EntryAt(m_data, i);
        const uint32_t id = LoadU32(entry + kEntryTableIdOffset);
        // When an id is listed twice, the slot keeps the index of the entry that filled it last,
        // and this test gives it that entry's records.
        if (GridTableId::IsBlobTable(id) && Slot(id).m_directoryIndex == int32_t(i))
            Slot(id).m_records = m_data + cursor;
        // With two entries of 3 x 5 and 2 x 4 bytes, the first table starts at 16 + 24 = 40, the
        // second at 56, and the end is 64.
        cursor += PaddedSize(LoadU32(entry + kEntryCountOffset), LoadU32(entry + kEntryLengthOffset));
    }
    m_end = uint32_t(cursor);
}

void GridBlob::SetDirectoryCount(const GridTable& slot, uint32_t count) {
    StoreU32(m_data + kHeaderBytes + size_t(slot.m_directoryIndex) * kDirectoryEntryBytes + kEntryCountOffset,
             count);
}

void GridBlob::AddRef() {
    // Relaxed order is enough, because the caller already holds a reference that keeps the blob
    // alive.
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void GridBlob::Release() {
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier accesses happen before the
    // deletion.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) HeapDelete(this);
}

GridTable* GridBlob::GetTable(uint32_t tableId) {
    if (!GridTableId::IsBlobTable(tableId)) {
        GridFatalMessage(kGridUnknownTableMessage, int(tableId));
        return nullptr;
    }
    GridTable& slot = Slot(tableId);
    slot.EnsureKeyMap();
    return &slot;
}

// Readers hold the blob as const; the only change GetTable makes, the lazy key map, is installed
// atomically and leaves the records as they were.
const GridTable* GridBlob::GetTable(uint32_t tableId) const {
    return const_cast<GridBlob*>(this)->GetTable(tableId);
}

// Works in 64 bits and makes its checks and the reallocation before moving a byte, which is why a
// failure leaves the blob as it was.
uint8_t* GridBlob::MakeRoom(GridTable* slot, uint32_t* row, uint32_t count) {
    if (slot == nullptr || !slot->IsPresent() || slot->m_length == 0 || count == 0) return nullptr;
    const uint64_t length = slot->m_length;
    const uint64_t oldCount = slot->m_count;
    const uint64_t newCount = oldCount + count;
    if (newCount > kMaxRecords) return nullptr;
    const uint64_t oldPadded = PaddedSize(oldCount, length);
    const uint64_t newPadded = PaddedSize(newCount, length);
    const uint64_t needed = m_end + (newPadded - oldPadded);
    if (needed > UINT32_MAX) return nullptr;
    // Kept as an offset because Realloc may move the buffer and leave the slots' pointers stale
    // until Layout runs.
    const size_t start = size_t(slot->m_records - m_data);
    if (needed > m_capacity) {
        auto* grown = static_cast<uint8_t*>(m_heap->Realloc(m_data, size_t(needed)));
        if (grown == nullptr) return nullptr;
        m_data = grown;
        m_capacity = uint32_t(needed);
    }
    uint8_t* records = m_data + start;
    // The following tables move out of the way first; moving the rows first could overwrite them.
    // Going from 3 to 4 records of 5 bytes, the padded size rises from 16 to 20, so the tail moves
    // by 4. For a gap at row 1, bytes 5 to 14 then move to 10 to 19.
    std::memmove(records + newPadded, records + oldPadded, m_end - (start + oldPadded));
    const uint32_t at = *row < oldCount ? *row : uint32_t(oldCount);
    std::memmove(records + (at + count) * length, records + at * length, (oldCount - at) * length);
    std::memset(records + newCount * length, 0, newPadded - newCount * length);
    slot->m_count = uint32_t(newCount);
    // Layout takes the sizes from the directory, so the new count has to be stored before it runs.
    SetDirectoryCount(*slot, slot->m_count);
    Layout();
    *row = at;
    return slot->m_records + at * length;
}

void GridBlob::RemoveRecordSpace(GridTable* slot, uint32_t row, uint32_t count) {
    if (slot == nullptr || !slot->IsPresent() || count == 0) return;
    // Comparing with m_count - row avoids the overflow that row + count could have.
    if (row >= slot->m_count || count > slot->m_count - row) return;
    const uint64_t length = slot->m_length;
    const uint64_t oldCount = slot->m_count;
    const uint64_t newCount = oldCount - count;
    const uint64_t oldPadded = PaddedSize(oldCount, length);
    const uint64_t newPadded = PaddedSize(newCount, length);
    uint8_t* records = slot->m_records;
    const size_t start = size_t(records - m_data);
    // Here the rows close up first and the tail follows; the reverse order could overwrite rows
    // that stay. The capacity is kept, so a later insert can reuse the space.
    std::memmove(records + row * length, records + (row + count) * length, (oldCount - row - count) * length);
    std::memmove(records + newPadded, records + oldPadded, m_end - (start + oldPadded));
    std::memset(records + newCount * length, 0, newPadded - newCount * length);
    slot->m_count = uint32_t(newCount);
    SetDirectoryCount(*slot, slot->m_count);
    Layout();
}

// The record must hold m_length bytes and lie outside this blob's buffer, which MakeRoom may shift
// or move before the copy.
int GridBlob::InsertRecord(uint32_t tableId, uint32_t row, const uint8_t* record) {
    GridTable* slot = GetTable(tableId);
    uint8_t* gap = MakeRoom(slot, &row);
    if (gap == nullptr) return kGridNotDone;
    if (record)
        std::memcpy(gap, record, slot->m_length);
    else
        std::memset(gap, 0, slot->m_length);
    // Runs after the copy because it reads the key from the stored record, and uses the row as
    // MakeRoom clamped it.
    slot->OnInsert(row);
    return kGridDone;
}

int GridBlob::DeleteRecord(uint32_t tableId, uint32_t row) {
    GridTable* slot = GetTable(tableId);
    if (slot == nullptr || row >= slot->m_count) return kGridNotDone;
    // The map is updated while the record can still be read; RemoveRecordSpace overwrites it.
    slot->OnDelete(row, slot->RecordAt(row));
    RemoveRecordSpace(slot, row);
    return kGridDone;
}

// Brings the maps back in step after direct use of MakeRoom or RemoveRecordSpace; unkeyed slots
// are left alone.
void GridBlob::RebuildKeyMaps() {
    for (GridTable& slot : m_tables)
        slot.RebuildKeyMap();
}
