// The settings guidance reads, through the program's settings store: 0 when there is no store.
#pragma once

#include <cstdint>

#include "config/ConfigStore.h"

inline int32_t GuidanceSetting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}
