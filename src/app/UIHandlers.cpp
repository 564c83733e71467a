#include "app/UIHandlers.h"

#include <atomic>

#include "app/AppEventHandler.h"
#include "app/AppTraffic.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"

namespace {

SettingsBindings* g_bindings = nullptr;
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
    if (which != UIBind::kBase) CreateSettingsBindings();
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

SettingsBindings::SettingsBindings() {
    m_map.AllocBuckets();
}

bool SettingsBindings::Bind(const CWideString& widgetName, SettingLoadFn load, SettingSaveFn save) {
    if (StrHashMap::Node* node = m_map.Find(widgetName)) {
        m_bindings[uint32_t(node->value)] = Binding{load, save};
        return true;
    }
    const uint32_t index = m_bindings.Count();
    if (m_bindings.Append(Binding{load, save}) == CDynArray<Binding>::kFailed) return false;
    if (m_map.Insert(widgetName, index) == nullptr) {
        m_bindings.SetCount(index);
        return false;
    }
    return true;
}

const SettingsBindings::Binding* SettingsBindings::Find(const CWideString& widgetName) const {
    const StrHashMap::Node* node = m_map.Find(widgetName);
    if (node == nullptr || node->value >= m_bindings.Count()) return nullptr;
    return &m_bindings[uint32_t(node->value)];
}

bool SettingsBindings::Load(const CWideString& widgetName, CDynArray<int32_t>* values) const {
    const Binding* binding = Find(widgetName);
    if (binding == nullptr || binding->load == nullptr || values == nullptr) return false;
    binding->load(values);
    return true;
}

bool SettingsBindings::Save(const CWideString& widgetName, int32_t argument, int32_t* result) const {
    const Binding* binding = Find(widgetName);
    if (binding == nullptr || binding->save == nullptr) return false;
    const int32_t answer = binding->save(argument);
    if (result != nullptr) *result = answer;
    return true;
}

SettingsBindings* GetSettingsBindings() {
    return g_bindings;
}

SettingsBindings* CreateSettingsBindings() {
    if (g_bindings == nullptr) g_bindings = HeapNew<SettingsBindings>();
    return g_bindings;
}

void DestroySettingsBindings() {
    HeapDelete(g_bindings);
    g_bindings = nullptr;
}
