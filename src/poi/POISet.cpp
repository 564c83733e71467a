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
    m_categories.Release();
}

int32_t POISet::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventLanguageChanged) POICategory::SortByName(m_categories);
    return 0;
}
