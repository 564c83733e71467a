// The shapes most bindings take: one setting of the store mirrored by a list. A check group of one row
// carries the row value 0; a radio list or spin carries the value itself.
//
// User-interface thread only, like the table.
#pragma once

#include <cstdint>

#include "app_windows/settings/RouteBindings.h"
#include "config/ConfigStore.h"

namespace binding {

struct Stored {
    const char* section;
    const char* key;
};

inline bool Any(const CDynArray<int32_t>& values) {
    return values.Count() > 0;
}
// A one-row check group whose row has the value 0.
inline void Tick(CDynArray<int32_t>& values, bool ticked) {
    if (ticked) values.Append(0);
}

template <const Stored& S> void LoadValue(CDynArray<int32_t>& values) {
    values.Append(Setting(S.section, S.key));
}
template <const Stored& S> void SaveValue(const CDynArray<int32_t>& values, int32_t&) {
    Config_SetUserInt(S.section, S.key, First(values));
}
template <const Stored& S> void LoadTicked(CDynArray<int32_t>& values) {
    Tick(values, Setting(S.section, S.key) != 0);
}
template <const Stored& S> void SaveAnyValue(const CDynArray<int32_t>& values, int32_t&) {
    Config_SetUserBool(S.section, S.key, Any(values));
}
template <const Stored& S> void SaveRowZero(const CDynArray<int32_t>& values, int32_t&) {
    Config_SetUserBool(S.section, S.key, Contains(values, 0));
}

} // namespace binding
