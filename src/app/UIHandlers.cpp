#include "app/UIHandlers.h"

#include <atomic>

#include "app/AppDiagnostics.h"
#include "app/AppEventHandler.h"
#include "app/AppTraffic.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"

namespace {

SettingBindingTable* g_bindings = nullptr;
std::atomic<SettingBindingRegistrar> g_registrar{nullptr};
std::atomic<UIHandlerBinder> g_binder{nullptr};

// The shell's own UI functions, bound with the application's names in place of the base no-ops.
const ShellUIFunction kShellUIFunctions[] = {
    {u"WizMgrNext", WizMgrNext},
    {u"POIManagePhoneOnNext", WizMgrNext},
    {u"FirstRunComplete", FirstRunComplete},
    {u"OnClickAcceptEULA", OnClickAcceptEULA},
    {u"OnClickDeclineEULA", OnClickDeclineEULA},
    {u"OnClickQuitTrovela", OnClickQuitTrovela},
    {u"RestoreConfigDefaults", RestoreConfigDefaults},
    {u"PlayTRVOWelcome", PlayTRVOWelcome},
    {u"ReturnToOriginCheck", ReturnToOriginCheck},
    {u"Traffic_DetourDecline", Traffic_DetourDecline},
    {u"UpdatePaneDiagnostics", UpdatePaneDiagnostics},
    {u"OnShowMemoryStats", OnShowMemoryStats},
    {u"OnClickCreateAPhrase", OnClickCreateAPhrase},
};

} // namespace

void SetUIHandlerBinder(UIHandlerBinder binder) {
    g_binder.store(binder, std::memory_order_release);
}

void RunUIHandlerBinder(GuiRoot* root, int32_t which) {
    if (root == nullptr) return;
    UIHandlerBinder binder = g_binder.load(std::memory_order_acquire);
    (binder != nullptr ? binder : BindShellUIHandlers)(root, which);
    // The bindings come with the handler registry: the settings pages' handlers reach them by name.
    if (which != UIBind::kBase) GetSettingBindingTable();
}

void BindShellUIHandlers(GuiRoot* root, int32_t which) {
    if (root == nullptr) return;
    if (which == UIBind::kBase) {
        BindBaseUIHandlers(root, true);
        // The wizard-page functions belong to the base set: the language wizard walks before the
        // application's names are bound.
        CWideString next;
        next.Assign(u"WizMgrNext");
        root->RegisterUIFunction(next, WizMgrNext);
        // Without the settings library the language page's Next only moves on (the language stays).
        next.Assign(u"SetLanguageFirstRun");
        root->RegisterUIFunction(next, WizMgrNext);
        return;
    }
    uint32_t count = 0;
    const ShellUIFunction* table = ShellUIFunctions(&count);
    CWideString name;
    for (uint32_t i = 0; i < count; ++i) {
        name.Assign(table[i].name);
        root->RegisterUIFunction(name, table[i].function);
    }
}

const ShellUIFunction* ShellUIFunctions(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(sizeof kShellUIFunctions / sizeof kShellUIFunctions[0]);
    return kShellUIFunctions;
}

SettingBindingTable::SettingBindingTable() {
    m_map.AllocBuckets();
}

SettingBindingTable::~SettingBindingTable() {
    for (uint32_t b = 0; b < m_map.BucketCount(); ++b)
        for (StrHashMap::Node* node = m_map.BucketHead(b); node != nullptr; node = node->next)
            HeapDelete(reinterpret_cast<SettingBinding*>(node->value));
}

bool SettingBindingTable::Insert(const char16_t* name, SettingLoadFn load, SettingSaveFn save) {
    SettingBinding* entry = HeapNew<SettingBinding>();
    if (entry == nullptr) return false;
    entry->name.Assign(name != nullptr ? name : u"");
    entry->load = load;
    entry->save = save;
    const uint32_t before = m_map.Count();
    m_map.InsertNode(entry->name, reinterpret_cast<uintptr_t>(entry));
    if (m_map.Count() != before) return true;
    HeapDelete(entry);
    return false;
}

const SettingBinding* SettingBindingTable::Find(const CWideString& name) const {
    const StrHashMap::Node* node = m_map.Find(name);
    return node != nullptr ? reinterpret_cast<const SettingBinding*>(node->value) : nullptr;
}

void SetSettingBindingRegistrar(SettingBindingRegistrar registrar) {
    g_registrar.store(registrar, std::memory_order_release);
}

SettingBindingTable* GetSettingBindingTable() {
    if (g_bindings != nullptr) return g_bindings;
    SettingBindingTable* table = HeapNew<SettingBindingTable>();
    if (table == nullptr) return nullptr;
    if (SettingBindingRegistrar registrar = g_registrar.load(std::memory_order_acquire)) registrar(*table);
    g_bindings = table;
    return g_bindings;
}

SettingBindingTable* PeekSettingBindingTable() {
    return g_bindings;
}

void DestroySettingBindingTable() {
    HeapDelete(g_bindings);
    g_bindings = nullptr;
}

void LoadBoundSetting(SettingBindingTable* table, const CWideString& name, CDynArray<int32_t>& values) {
    const SettingBinding* binding = table != nullptr ? table->Find(name) : nullptr;
    if (binding == nullptr) {
        values.Append(-1);
        return;
    }
    if (binding->load != nullptr) binding->load(values);
}

int32_t SaveBoundSetting(const CWideString& name, const CDynArray<int32_t>& values) {
    int32_t mask = 0;
    SettingBindingTable* table = GetSettingBindingTable();
    const SettingBinding* binding = table != nullptr ? table->Find(name) : nullptr;
    if (binding != nullptr && binding->save != nullptr) binding->save(values, mask);
    return mask;
}
