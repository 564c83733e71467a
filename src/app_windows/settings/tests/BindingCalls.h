// A binding's load and save through the application's table, as a page's list widget calls them, with
// the values as a vector: for the binding tests.
#pragma once

#include <cstdint>
#include <vector>

#include "app/UIHandlers.h"
#include "dqorutil/CWideString.h"

namespace settingstest {

inline std::vector<int32_t> LoadBinding(const char16_t* name) {
    CWideString key;
    key.Assign(name);
    CDynArray<int32_t> values{8};
    LoadBoundSetting(GetSettingBindingTable(), key, values);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < values.Count(); ++i)
        out.push_back(values[i]);
    return out;
}

// The change mask.
inline int32_t SaveBinding(const char16_t* name, const std::vector<int32_t>& list) {
    CWideString key;
    key.Assign(name);
    CDynArray<int32_t> values{8};
    for (int32_t v : list)
        values.Append(v);
    return SaveBoundSetting(key, values);
}

} // namespace settingstest
