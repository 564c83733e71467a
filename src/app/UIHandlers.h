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

// The settings binding table: a settings page's list widget carries a binding name, and the table gives
// that name a load function (the current setting as the item values to select) and a save function (the
// selected item values back into the setting, with what the change requires). 313 buckets over the
// sampled hash of StrHashMap; an entry goes in at the head of its chain without a duplicate check and a
// name is found exactly (letter case counts), so a later entry of a name hides an earlier one.
//
// A save ORs into the change mask what it changed of the trip (a trip option's change mask, 2 for a
// road-speed write); callers read the mask as zero or not.
using SettingLoadFn = void (*)(CDynArray<int32_t>& values);
using SettingSaveFn = void (*)(const CDynArray<int32_t>& values, int32_t& mask);

struct SettingBinding {
    CWideString name;
    int32_t reserved = 0;
    SettingLoadFn load = nullptr;
    SettingSaveFn save = nullptr;
};

class SettingBindingTable {
public:
    static constexpr uint32_t kBuckets = 313;

    SettingBindingTable();
    // The entries are the table's.
    ~SettingBindingTable();
    SettingBindingTable(const SettingBindingTable&) = delete;
    SettingBindingTable& operator=(const SettingBindingTable&) = delete;

    // false when the entry or its node could not be made: the name stays unbound then.
    bool Insert(const char16_t* name, SettingLoadFn load, SettingSaveFn save);
    const SettingBinding* Find(const CWideString& name) const;
    uint32_t Count() const { return m_map.Count(); }
    uint32_t Bucket(const CWideString& name) const { return m_map.Hash(name); }

private:
    StrHashMap m_map{kBuckets};
};

// What fills a new table: the settings pages' library installs its bindings before the user interface
// starts (null: the table stays empty).
using SettingBindingRegistrar = void (*)(SettingBindingTable& table);
void SetSettingBindingRegistrar(SettingBindingRegistrar registrar);

// The process's table, made and filled on the first call; null when it could not be made (the next call
// tries again).
SettingBindingTable* GetSettingBindingTable();
// The table as it stands, without making it.
SettingBindingTable* PeekSettingBindingTable();
// The UI shut-down step's: the next GetSettingBindingTable makes a new one.
void DestroySettingBindingTable();

// The bound load: an unbound name (or no table) appends the single value -1.
void LoadBoundSetting(SettingBindingTable* table, const CWideString& name, CDynArray<int32_t>& values);
// The bound save of the process's table: the change mask, 0 for an unbound name.
int32_t SaveBoundSetting(const CWideString& name, const CDynArray<int32_t>& values);
