// The area polygons of one grid cell in memory: the inflated record of the polygon files, checked once
// when it is made so that the drawer walks it without looking at sizes again, reference-counted so
// that an item a drawer holds outlives its eviction from the polygon cache.
//
// Record (little-endian, offsets from the record's first byte):
//   0       group count g
//   4       g x {polygon count, offset of the group's polygon headers}      8 bytes each
//   ...     polygon headers, 48 bytes each:
//             0 min longitude, 4 min latitude, 8 max longitude, 12 max latitude (micro-degrees)
//             16-23 not read, 24 class, 28 line flag (non-zero: a line), 29-31 not read,
//             32 first point longitude, 36 latitude, 40 delta count n, 44 offset of the deltas
//   ...     point deltas, 4 bytes each: dx, dy (signed 16-bit)
// A record whose group array, polygon headers or deltas do not lie inside it is refused, and so is one
// whose groups name more polygon headers than it could hold.
//
// Threads: made by one thread, then read-only; the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/GeoMath.h"

// One polygon header, decoded.
struct PolygonHeader {
    int32_t minX = 0; // the bounding box, micro-degrees
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    uint32_t polygonClass = 0; // the drawer's style
    uint8_t lineFlag = 0;      // non-zero: drawn as a line
    GeoPoint first{0, 0};
    uint32_t deltaCount = 0;
    const uint8_t* deltas = nullptr; // deltaCount x {dx, dy}, inside the record
    const uint8_t* raw = nullptr;    // the header's 48 bytes, for the bytes this code does not read
};

// A group's polygons: count headers from the address on.
struct PolygonGroup {
    uint32_t polygonCount = 0;
    const uint8_t* headers = nullptr;
};

class PolygonItem {
public:
    static constexpr uint32_t kCountBytes = 4;
    static constexpr uint32_t kGroupBytes = 8;
    static constexpr uint32_t kHeaderBytes = 48;
    static constexpr uint32_t kDeltaBytes = 4;

    // Takes over the buffer (a block of the program heap) and makes the item with one reference; null
    // when the record is refused or memory ran out, the buffer then still being the caller's.
    static PolygonItem* Create(uint8_t* buffer, uint32_t size);

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the item (and its buffer) with the last reference.
    void Release();

    // What the cache counts: the record's bytes.
    uint32_t Size() const { return m_size; }
    const uint8_t* Base() const { return m_buffer; }
    uint32_t GroupCount() const { return m_groupCount; }
    // The groups with their header addresses (GroupCount() of them).
    const PolygonGroup* Groups() const { return m_groups; }
    // Polygon i (below the group's count) of a group of this item.
    PolygonHeader Polygon(const PolygonGroup& group, uint32_t i) const;

    PolygonItem(const PolygonItem&) = delete;
    PolygonItem& operator=(const PolygonItem&) = delete;

private:
    PolygonItem() = default;
    ~PolygonItem();

    std::atomic<int32_t> m_refs{1};
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_groupCount = 0;
    PolygonGroup* m_groups = nullptr;
};

// A counted hold on an item, as the cache and the index hand items out.
class PolygonRef {
public:
    PolygonRef() = default;
    ~PolygonRef() { Reset(); }
    PolygonRef(const PolygonRef& other) { Set(other.m_item); }
    PolygonRef& operator=(const PolygonRef& other) {
        if (this != &other) Set(other.m_item);
        return *this;
    }

    // Holds the item with a reference of its own (null: holds nothing).
    void Set(PolygonItem* item);
    void Reset() { Set(nullptr); }

    PolygonItem* Item() const { return m_item; }
    uint32_t GroupCount() const { return m_item ? m_item->GroupCount() : 0; }
    // The first group: its polygon count and header address; null without an item or groups.
    const PolygonGroup* FirstGroup() const { return GroupCount() ? m_item->Groups() : nullptr; }

private:
    PolygonItem* m_item = nullptr;
};
