// The handler names the application binds in the GUI root's table of UI functions, and the table of
// settings bindings through which a settings page's widgets load and store their values by widget name.
//
// BindUIHandlers(root, 1) empties the root's table and binds the base names ("DefaultEvent", "None");
// BindUIHandlers(root, 0) adds the application's own names (after the start-up checks) and makes the
// settings-binding table when there is none. The screens' handlers join the application's names as
// those screens are written. The binding table lives from then until the UI shut-down step destroys it.
//
// User-interface thread only: the table has no lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StrHashMap.h"
#include "widgets/WidgetHost.h"

class GuiRoot;

namespace UIBind {
constexpr int32_t kApplication = 0;
constexpr int32_t kBase = 1;
} // namespace UIBind

void BindUIHandlers(GuiRoot* root, int32_t which);

// The shell's UI functions by name, one table that BindUIHandlers(root, 0) binds.
struct ShellUIFunction {
    const char16_t* name;
    UIFunction function;
};
const ShellUIFunction* ShellUIFunctions(uint32_t* count);

// A binding's load side fills the list it is given (already empty); its save side stores a value and
// answers its result.
using SettingLoadFn = void (*)(CDynArray<int32_t>* values);
using SettingSaveFn = int32_t (*)(int32_t argument);

class SettingsBindings {
public:
    static constexpr uint32_t kBuckets = 97;

    SettingsBindings();
    SettingsBindings(const SettingsBindings&) = delete;
    SettingsBindings& operator=(const SettingsBindings&) = delete;

    // A second binding of a name replaces the first. false when nothing could be stored.
    bool Bind(const CWideString& widgetName, SettingLoadFn load, SettingSaveFn save);
    // false when the name has no binding (or no load side); the list is left as it was then.
    bool Load(const CWideString& widgetName, CDynArray<int32_t>* values) const;
    // false when the name has no binding (or no save side); result untouched then.
    bool Save(const CWideString& widgetName, int32_t argument, int32_t* result) const;
    uint32_t Count() const { return m_map.Count(); }

private:
    struct Binding {
        SettingLoadFn load;
        SettingSaveFn save;
    };
    const Binding* Find(const CWideString& widgetName) const;

    StrHashMap m_map{kBuckets};
    CDynArray<Binding> m_bindings{8};
};

// The application's binding table; null before the application's handlers are bound and after the UI
// shut-down.
SettingsBindings* GetSettingsBindings();
// Makes the table when there is none; answers it (null when it could not be made).
SettingsBindings* CreateSettingsBindings();
void DestroySettingsBindings();
