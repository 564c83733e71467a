// How the application binds the handler names in the GUI root's table of UI functions, the shell's own
// UI functions by name, and the table of settings bindings through which a settings page's widgets load
// and store their values by widget name.
//
// The shell links no screen: the program installs the handler registry's binder (SetUIHandlerBinder),
// which knows every screen's names. Without one (the shell's own tests and tools) only the shell's names
// are bound: pass 1 empties the root's table and binds the base names ("DefaultEvent", "None",
// "WizMgrNext"), pass 0 adds the rest of the shell's table. After pass 0, whichever binder ran, the
// settings-binding table is made when there is none; it lives until the UI shut-down step destroys it.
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

using UIHandlerBinder = void (*)(GuiRoot* root, int32_t which);
// Installed before the program starts its user interface; null puts the shell's own back.
void SetUIHandlerBinder(UIHandlerBinder binder);
// One pass of the installed binder (or of the shell's own), then the settings table after pass 0.
void RunUIHandlerBinder(GuiRoot* root, int32_t which);
// The shell's own binding, without the registry.
void BindShellUIHandlers(GuiRoot* root, int32_t which);

// The shell's UI functions by name: the shell's share of the registry's table.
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
