// A drawing root that loads and saves bound settings through the application's table, as the
// application's root does, for the settings pages' drawn tests.
#pragma once

#include "app/UIHandlers.h"
#include "widgets/GuiRoot.h"

namespace settingstest {

class BoundSettingsRoot final : public GuiRoot {
public:
    using GuiRoot::GuiRoot;
    void GetBoundSettingValues(const CWideString& name, CDynArray<int32_t>* values) override {
        if (values == nullptr) return;
        values->SetCount(0);
        LoadBoundSetting(GetSettingBindingTable(), name, *values);
    }
    int32_t ApplyBoundSetting(const CWideString& name, const CDynArray<int32_t>& values) override {
        return SaveBoundSetting(name, values);
    }
};

} // namespace settingstest
