/*
 * Keeps fetched places in pooled, reference-counted items, filed in a hash table by grid and
 * category, and lends them to the map cells that show them. A new item carries one reference,
 * which AddPlaceItem hands to the group; each cell that lists the item adds its own, so a place
 * outlives its group while a cell still holds it. Every add marks its group with the current
 * generation, and DropStaleGroups removes groups without that mark, then starts the next
 * generation. The pools must outlive both table and cells, since their destructors give items
 * back.
 */
#include "map/PlaceGroups.h"

#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/SafeSort.h"
#include "poi/POIRecords.h"

namespace {

// Compares instead of subtracting: 3000000000 - 0 would turn negative as an int and sort the
// larger stamp first.
int Order(uint32_t a, uint32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Groups by stamp, oldest first.
int CompareStamps(const void* a, const void* b) {
    const auto* ga = *static_cast<PlaceItemGroup* const*>(a);
    const auto* gb = *static_cast<PlaceItemGroup* const*>(b);
    return Order(ga->stamp, gb->stamp);
}

} // namespace

// ---- pools and items ----

PlacePools::PlacePools()
    : m_items(sizeof(PlaceItem), CSyncLock::kNone, kPageBytes),
      m_groups(sizeof(PlaceItemGroup), CSyncLock::kNone, kPageBytes) {}

PlacePools::~PlacePools() = default;

// When the pool has no block the result is null and the place still belongs to the caller.
PlaceItem* PlacePools::NewItem(POIPlainRecord* place, uint8_t iconCode) {
    void* block = m_items.Alloc();
    if (block == nullptr) return nullptr;
    return new (block) PlaceItem{iconCode, 0, 1, place};
}

// Dropping the last reference deletes the place as well, so no pointer to it may be kept without a
// reference.
void PlacePools::Release(PlaceItem* item) {
    if (item == nullptr || --item->refs > 0) return;
    delete item->place;
    item->place = nullptr;
    m_items.Free(item);
}

// ---- the group hash ----

PlaceItemGroupHash::PlaceItemGroupHash(PlacePools& pools, uint32_t buckets)
    : PtrHashTable(buckets), m_pools(pools) {}

PlaceItemGroupHash::~PlaceItemGroupHash() {
    Clear();
}

void PlaceItemGroupHash::ReleaseElement(Element* element) {
    auto* group = static_cast<PlaceItemGroup*>(element);
    if (group == nullptr) return;
    for (uint32_t i = group->items.Count(); i > 0; --i)
        m_pools.Release(group->items[i - 1]);
    // The group was built in a pool block, so its storage and destructor are dealt with by hand
    // before the block goes back.
    group->items.ResetStorage();
    group->~PlaceItemGroup();
    m_pools.Groups().Free(group);
}

// Compares both key fields because different keys can share a bucket. A lookup leaves the stamp
// alone; only an add renews it.
PlaceItemGroup* PlaceItemGroupHash::FindGroup(uint32_t gridId, uint16_t category) const {
    for (const Node* node = BucketHead(BucketOf(PlaceItemGroup::KeyHash(gridId, category))); node;
         node = node->next) {
        auto* group = static_cast<PlaceItemGroup*>(node->element);
        if (group && group->gridId == gridId && group->category == category) return group;
    }
    return nullptr;
}

PlaceItemGroup* PlaceItemGroupHash::NewGroup(uint32_t gridId, uint16_t category) {
    void* block = m_pools.Groups().Alloc();
    return block ? new (block) PlaceItemGroup(gridId, category) : nullptr;
}

int PlaceItemGroupHash::RemoveGroup(PlaceItemGroup* group) {
    Remove(group);
    return 0;
}

// Takes the group's items off the total first, which plain RemoveGroup leaves to its caller.
int PlaceItemGroupHash::RemoveCounted(PlaceItemGroup* group) {
    if (group == nullptr) return 0;
    const uint32_t n = group->items.Count();
    m_total = m_total >= n ? m_total - n : 0;
    return RemoveGroup(group);
}

// Takes over the caller's reference to an item that has a place: if no group can hold it, the item
// is released here and must not be used afterwards. Returns the running total, unchanged on
// failure.
uint32_t PlaceItemGroupHash::AddPlaceItem(PlaceItem* item) {
    m_lastAdd = m_generation;
    if (item == nullptr || item->place == nullptr) return m_total;
    const uint32_t grid = uint32_t(item->place->gridId);
    const uint16_t category = item->place->typeCode;
    PlaceItemGroup* group = FindGroup(grid, category);
    if (group) {
        group->stamp = m_generation;
    } else {
        group = NewGroup(grid, category);
        if (group == nullptr) {
            m_pools.Release(item);
            return m_total;
        }
        // Whether the insert worked is read from the element count; a group that did not get in
        // has to be freed directly.
        const uint32_t before = Count();
        InsertGroup(group);
        if (Count() == before) { // no node for it
            ReleaseElement(group);
            m_pools.Release(item);
            return m_total;
        }
    }
    if (group->items.Append(item) == CDynArray<PlaceItem*>::kFailed) {
        m_pools.Release(item);
        return m_total;
    }
    return ++m_total;
}

// The limit triggers the sweep but is not its target. With limit 3000, total 3200 and generation
// 7, groups stamped 5 and 6 all go, even if the first removal already brings the total under 3000.
// An add in this generation triggers the sweep below the limit too.
uint32_t PlaceItemGroupHash::DropStaleGroups(uint32_t limit) {
    if (m_total > limit || m_lastAdd == m_generation) {
        CDynArray<Element*> all;
        CollectElements(&all);
        if (all.Count() > 1) SortElements(all.Data(), all.Count(), sizeof(Element*), &CompareStamps);
        for (uint32_t i = 0; i < all.Count(); ++i) {
            auto* group = static_cast<PlaceItemGroup*>(all[i]);
            // Sorted oldest first, so the first current stamp means the rest are current as well.
            if (group->stamp == m_generation) break;
            group->stamp = m_generation;
            m_total -= group->items.Count();
            RemoveGroup(group);
        }
    }
    const uint32_t total = m_total;
    // From here on, existing groups count as stale until an add stamps them again.
    ++m_generation;
    return total;
}

void PlaceItemGroupHash::Empty() {
    Clear();
    m_total = 0;
}

// ---- cells ----

PlaceCell::PlaceCell(PlacePools& pools, PlaceIconRoutine* routine) : m_pools(pools), m_routine(routine) {
    screen = {kNoPoint, kNoPoint};
}

PlaceCell::~PlaceCell() {
    ResetCell();
}

void PlaceCell::Draw3D(MapContext* context) {
    if (m_routine) m_routine->DrawPlaceIcon(context, iconCode, world, size, true, badgeCount);
}

void PlaceCell::ResetCell() {
    world = {0, 0};
    screen = {kNoPoint, kNoPoint};
    size[0] = size[1] = 0;
    badgeCount = 0;
    flags = 0;
    for (uint32_t i = items.Count(); i > 0; --i)
        m_pools.Release(items[i - 1]);
    items.ResetStorage();
}

// Zero or one item counts as the same category; among several, a missing item or place gives 0.
int PlaceCell::AllSameCategory() const {
    if (items.Count() <= 1) return 1;
    const POIPlainRecord* first = items[0] ? items[0]->place : nullptr;
    for (uint32_t i = 1; i < items.Count(); ++i) {
        const POIPlainRecord* place = items[i] ? items[i]->place : nullptr;
        if (first == nullptr || place == nullptr || place->typeCode != first->typeCode) return 0;
    }
    return 1;
}

bool PlaceCell::AddItem(PlaceItem* item) {
    if (item == nullptr || items.Append(item) == CDynArray<PlaceItem*>::kFailed) return false;
    // The reference is added only after the append succeeded, so a failed add leaves the count as
    // it was.
    PlacePools::AddRef(item);
    return true;
}

// Works on the slots the array already has, so the caller sizes it first; existing cells are
// emptied and reused.
void PrepareCells(CDynArray<PlaceCell*>& cells, PlacePools& pools, PlaceIconRoutine* routine) {
    for (uint32_t i = cells.Count(); i > 0; --i) {
        PlaceCell*& slot = cells[i - 1];
        if (slot)
            slot->ResetCell();
        else
            slot = HeapNew<PlaceCell>(pools, routine);
    }
}

void DeleteCells(CDynArray<PlaceCell*>& cells) {
    for (uint32_t i = cells.Count(); i > 0; --i)
        HeapDelete(cells[i - 1]);
    cells.ResetStorage();
}

// Orders by icon code, then by place index: (3, 900) comes before (5, 10). The entries must not be
// null, while a missing place counts as index 0.
int ComparePlaceItems(const void* a, const void* b) {
    const PlaceItem* ia = *static_cast<PlaceItem* const*>(a);
    const PlaceItem* ib = *static_cast<PlaceItem* const*>(b);
    if (ia->iconCode != ib->iconCode) return ia->iconCode < ib->iconCode ? -1 : 1;
    // The keys are compared, not subtracted: the difference of two 32-bit keys overflows.
    const int32_t ka = ia->place ? ia->place->poiIndex : 0;
    const int32_t kb = ib->place ? ib->place->poiIndex : 0;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}
