// What the place drawer keeps of the places it found: items (one place record each, counted), groups
// of items by (grid id, category) in a generation-stamped hash, and the screen cells that gather the
// places falling close together into one icon.
//
// An item starts with one reference, the one its group takes over; a cell that shows the item takes one
// more. The last release deletes the place record (through its virtual destructor) and gives the item
// back to its pool. Groups are stamped with the generation in which they were last found; a frame that
// added places, or a hash over its item limit, drops every group not stamped in the current generation.
// A new group is stamped 0, so it goes at the end of the frame that made it too, and the drawer finds
// its places again the next frame.
//
// Threads: the drawer's drawing thread only; nothing here locks.
#pragma once

#include <cstdint>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/PtrHashTable.h"
#include "map/Icon3DList.h"

class MapContext;
class POIPlainRecord;

struct PlaceItem {
    uint8_t iconCode; // the drawer's priority of the place's category
    uint8_t spare;
    int16_t refs;
    POIPlainRecord* place; // owned: deleted with the last reference
};

// The two fixed-size pools of the drawer: items and groups.
class PlacePools {
public:
    static constexpr uint32_t kPageBytes = 4096;

    PlacePools();
    ~PlacePools();
    PlacePools(const PlacePools&) = delete;
    PlacePools& operator=(const PlacePools&) = delete;

    // An item of the place with one reference; null without memory (the place is then still the
    // caller's).
    PlaceItem* NewItem(POIPlainRecord* place, uint8_t iconCode);
    static void AddRef(PlaceItem* item) {
        if (item) ++item->refs;
    }
    // Drops one reference; the last deletes the place and frees the item.
    void Release(PlaceItem* item);

    CBlockPool& Items() { return m_items; }
    CBlockPool& Groups() { return m_groups; }

private:
    CBlockPool m_items;
    CBlockPool m_groups;
};

class PlaceItemGroup final : public PtrHashTable::Element {
public:
    static constexpr uint32_t kItemsGrowBy = 32;
    static constexpr uint32_t kCategorySalt = 1031;
    static constexpr uint32_t kGridSalt = 119;

    // The key's bucket number before the table's modulo, in unsigned 32-bit arithmetic.
    static uint32_t KeyHash(uint32_t gridId, uint16_t category) {
        return (uint32_t(category) + kCategorySalt) * (gridId + kGridSalt);
    }
    uint32_t HashKey() const override { return KeyHash(gridId, category); }

    uint32_t gridId = 0;
    uint16_t category = 0;
    uint32_t stamp = 0;
    CDynArray<PlaceItem*> items{kItemsGrowBy};

private:
    friend class PlaceItemGroupHash;
    PlaceItemGroup(uint32_t grid, uint16_t cat) : gridId(grid), category(cat) {}
    ~PlaceItemGroup() override = default;
};

// The groups by (grid id, category), with the drawer's counters. Owns its groups: removing, clearing
// or destroying releases them (their items lose one reference each, last first).
class PlaceItemGroupHash final : public PtrHashTable {
public:
    static constexpr uint32_t kBuckets = 2011;

    explicit PlaceItemGroupHash(PlacePools& pools, uint32_t buckets = kBuckets);
    // Empties the table while this class's release still applies.
    ~PlaceItemGroupHash() override;

    PlaceItemGroup* FindGroup(uint32_t gridId, uint16_t category) const;
    // A new empty group of the key from the pool (stamp 0), not inserted; null without memory.
    PlaceItemGroup* NewGroup(uint32_t gridId, uint16_t category);
    void InsertGroup(PlaceItemGroup* group) { Insert(group); }
    // Unlinks and releases the group; 0.
    int RemoveGroup(PlaceItemGroup* group);
    // The same, the group's items taken off the total.
    int RemoveCounted(PlaceItemGroup* group);
    // The item goes to the group of its place's (grid, category), made when missing; the new total.
    // An item that finds no group (no memory) is released.
    uint32_t AddPlaceItem(PlaceItem* item);
    // See the file comment; the total before the generation advances.
    uint32_t DropStaleGroups(uint32_t limit);
    // Every group goes and the total with it; the generations stay.
    void Empty();

    uint32_t Generation() const { return m_generation; }
    uint32_t LastAddGeneration() const { return m_lastAdd; }
    uint32_t Total() const { return m_total; }

protected:
    void ReleaseElement(Element* element) override;

private:
    PlacePools& m_pools;
    uint32_t m_generation = 0;
    uint32_t m_lastAdd = 0xFFFFFFFFu; // nothing added yet
    uint32_t m_total = 0;
};

// How a cell's icon is drawn: the place drawer's icon routine.
class PlaceIconRoutine {
public:
    virtual ~PlaceIconRoutine() = default;
    // The icon of the code at the world point; size gets the icon's width and height, count is the
    // cell's places for the badge.
    virtual void DrawPlaceIcon(MapContext* context, uint16_t iconCode, GeoPoint world, int32_t size[2],
                               bool is3D, uint32_t count) = 0;
};

// A screen cell of places: its display point (world), screen point, icon size, the items it shows
// (one reference each) and its icon code; in a pitched view an item of the view's 3D icon list.
class PlaceCell : public Icon3DItem {
public:
    static constexpr uint32_t kItemsGrowBy = 8;
    static constexpr int32_t kNoPoint = -16000;

    PlaceCell(PlacePools& pools, PlaceIconRoutine* routine);
    ~PlaceCell() override;
    PlaceCell(const PlaceCell&) = delete;
    PlaceCell& operator=(const PlaceCell&) = delete;

    // The icon of the cell's code at its display point in 3D, through the icon routine.
    void Draw3D(MapContext* context) override;

    // Points and size to their first values, flag byte 0, every item released (last first) and the
    // item storage freed.
    void ResetCell();
    // 1 when the cell has at most one item or every item's place has the first one's category.
    int AllSameCategory() const;
    // The cell takes a reference on the item.
    bool AddItem(PlaceItem* item);

    int32_t size[2] = {0, 0};
    // The badge's count: the places a group icon stands for, 1 for a place shown alone.
    uint32_t badgeCount = 0;
    CDynArray<PlaceItem*> items{kItemsGrowBy};
    uint16_t iconCode = 0;

private:
    PlacePools& m_pools;
    PlaceIconRoutine* m_routine;
};

// From the last slot to the first: a cell present is reset, an empty slot gets a new cell (left empty
// without memory).
void PrepareCells(CDynArray<PlaceCell*>& cells, PlacePools& pools, PlaceIconRoutine* routine);

// Deletes every cell (made by PrepareCells) and empties the array.
void DeleteCells(CDynArray<PlaceCell*>& cells);

// The label order of places: the smaller icon code first, then the smaller order key (the place's
// index in its set). Both arguments point at PlaceItem pointers; -1, 0 or 1.
int ComparePlaceItems(const void* a, const void* b);
