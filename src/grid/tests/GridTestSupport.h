// Helpers of the grid tests: a message sink that records what the store reports, a heap that fails on
// request, raw blob bytes written entry by entry (for blobs the builder would never make), and grids
// built from a few tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grid/GridBlob.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridBytes.h"
#include "grid/GridMessages.h"
#include "grid/GridRef.h"

namespace gridtest {

using Bytes = std::vector<uint8_t>;

// Installed for its lifetime.
class RecordingSink final : public GridMessageSink {
public:
    RecordingSink() { SetGridMessageSink(this); }
    ~RecordingSink() override { SetGridMessageSink(nullptr); }
    void Fatal(const char* text) override { fatal.emplace_back(text); }
    void Warning(const char* text) override { warnings.emplace_back(text); }
    void Log(const char* text) override { logged.emplace_back(text); }

    std::vector<std::string> fatal;
    std::vector<std::string> warnings;
    std::vector<std::string> logged;
};

// The program heap, with failures switched on per kind of block.
class FailingHeap final : public GridDataHeap {
public:
    void* Alloc(size_t size) override { return failData ? nullptr : ProgramGridDataHeap().Alloc(size); }
    void* Realloc(void* block, size_t size) override {
        return failData ? nullptr : ProgramGridDataHeap().Realloc(block, size);
    }
    void Free(void* block) override { ProgramGridDataHeap().Free(block); }
    void* AllocIndex(size_t size) override { return failIndex ? nullptr : ProgramGridDataHeap().Alloc(size); }

    bool failData = false;
    bool failIndex = false;
};

inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct RawEntry {
    uint32_t tableId;
    uint32_t count;
    uint32_t length;
};

// A blob written by hand: header, the entries as given, then `data` as the table area.
inline Bytes RawBlob(uint32_t gridId, uint32_t version, const std::vector<RawEntry>& entries,
                     const Bytes& data) {
    Bytes b = {0xFF, 0, 0, 0};
    PutU32(b, gridId);
    PutU32(b, version);
    PutU32(b, uint32_t(entries.size()));
    for (const RawEntry& e : entries) {
        PutU32(b, e.tableId);
        PutU32(b, e.count);
        PutU32(b, e.length);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A blob over a copy of the bytes, held by the returned reference.
inline GridRef BlobOf(uint32_t gridId, const Bytes& bytes, GridDataHeap* heap = nullptr) {
    GridDataHeap& from = heap ? *heap : ProgramGridDataHeap();
    auto* copy = static_cast<uint8_t*>(from.Alloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    GridRef ref;
    ref.Adopt(GridBlob::Create(gridId, copy, uint32_t(bytes.size()), &from));
    return ref;
}

inline GridRef Build(const GridBlobBuilder& builder, GridDataHeap* heap = nullptr) {
    GridRef ref;
    ref.Adopt(builder.Build(heap));
    return ref;
}

// Records of a keyed table whose first 16-bit field is the key and whose other bytes repeat its low
// byte, so a moved or damaged record shows.
inline Bytes KeyedRecord(uint32_t key, uint32_t length) {
    Bytes r(length, uint8_t(key));
    StoreU16(r.data(), uint16_t(key));
    return r;
}

inline int AppendKeyed(GridBlobBuilder& builder, uint32_t tableId, const std::vector<uint32_t>& keys) {
    const uint32_t length = GridSchema::RecordLength(tableId);
    for (uint32_t key : keys)
        if (!builder.AppendRecords(tableId, KeyedRecord(key, length).data(), 1)) return 0;
    return 1;
}

inline std::vector<int32_t> KeyMapOf(const GridTable& table) {
    const int32_t* map = table.KeyMap();
    return map ? std::vector<int32_t>(map, map + table.KeyMapLength()) : std::vector<int32_t>();
}

// The bytes a table holds, in row order.
inline Bytes TableBytes(const GridTable& table) {
    const uint8_t* p = table.Records();
    return p ? Bytes(p, p + size_t(table.Count()) * table.RecordLength()) : Bytes();
}

} // namespace gridtest
