// A POI set taken out of its manager for one change and handed back however the change went: the
// manager merges the set's categories into its tree again and tells the lists. While it is out the set
// is the holder's alone; a set id that names no set gives an empty holder.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "poi/POISet.h"
#include "poi/POISetManager.h"

class TakenSet {
public:
    TakenSet(POISetManager* manager, int32_t setId)
        : m_manager(manager), m_set(manager != nullptr && setId >= 0 ? manager->RemoveSet(setId) : nullptr) {}
    ~TakenSet() {
        if (m_set != nullptr) m_manager->AddSet(&m_set);
    }
    TakenSet(const TakenSet&) = delete;
    TakenSet& operator=(const TakenSet&) = delete;
    POISet* operator->() const { return m_set; }
    POISet* get() const { return m_set; }
    explicit operator bool() const { return m_set != nullptr; }

private:
    POISetManager* m_manager;
    POISet* m_set;
};
