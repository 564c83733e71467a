/*
 * Gives a POI set its category tree, filled from two record files and sorted by name again on a
 * language change, and manages the lifetime of its lock object.
 */
#include "poi/POISet.h"

#include "dqorutil/CHeap.h"

POISetLock::POISetLock() : m_lock(HeapNew<POISetLockObject>()) {}

POISetLock::~POISetLock() {
    HeapDelete(m_lock);
}

POISet::POISet(POISetManager* manager) : CEventListener(kEventLanguageChanged, 0), m_manager(manager) {}

POISet::~POISet() {
    // Classes subscribe at the end of their constructors; a send must not reach a set being torn down.
    Unsubscribe();
    // OnEvent sorts this tree, so it goes only after Unsubscribe.
    m_categories.Release();
}

int32_t POISet::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventLanguageChanged) POICategory::SortByName(m_categories);
    return 0;
}

// Nothing here empties the tree; the caller does that first.
void POISet::LoadCategoryFiles(RecordArrayFile<POICategoryRecord>& categories,
                               RecordArrayFile<POIUsrRecord>& overrides) {
    const uint32_t count = categories.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        POICategoryRecord record;
        // A failed read ends only this loop: categories merged so far stay, and the overrides
        // still run.
        if (categories.ReadAt(i, record, kPOICategoryWindow) != 1) break;
        POICategoryRef node;
        POICategory::CreateFromRecord(node, record);
        POICategory::Merge(m_categories, node);
    }
    const uint32_t n = overrides.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        POIUsrRecord record;
        if (overrides.ReadAt(i, record, kPOICategoryWindow) != 1) break;
        POICategoryRef* node = POICategory::FindNodeById(m_categories, record.id);
        if (node == nullptr) continue;
        POICategory::SetTypeBits(*node, int32_t(record.mask), true, false);
        // With mask 5, the call above turns bits 0 and 2 on and the one below turns the rest off.
        node = POICategory::FindNodeById(m_categories, record.id);
        if (node) POICategory::SetTypeBits(*node, ~int32_t(record.mask), false, false);
    }
}
