#include "app/UIHandlers.h"

#include "app/AppTraffic.h"
#include "app/WizMgr.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"

namespace {

SettingsBindings* g_bindings = nullptr;

} // namespace

void BindUIHandlers(GuiRoot* root, int32_t which) {
    if (root == nullptr) return;
    if (which == UIBind::kBase) {
        BindBaseUIHandlers(root, true);
        return;
    }
    CWideString name;
    name.Assign(u"WizMgrNext");
    root->RegisterUIFunction(name, WizMgrNext);
    name.Assign(u"POIManagePhoneOnNext");
    root->RegisterUIFunction(name, WizMgrNext);
    name.Assign(u"Traffic_DetourDecline");
    root->RegisterUIFunction(name, Traffic_DetourDecline);
    // The bindings come with the handler registry: the settings pages' handlers reach them by name.
    CreateSettingsBindings();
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
