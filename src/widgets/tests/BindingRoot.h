// A GUI root with the application's part of the settings bindings: loads answer the values a test
// gives by data name (-1 for a name it gave none), saves are recorded and answer saveResult.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "widgets/GuiRoot.h"

namespace uitest {

class BindingRoot final : public GuiRoot {
public:
    explicit BindingRoot(CQorSurfaceMgr* manager) : GuiRoot(manager) {}
    void GetBoundSettingValues(const CWideString& name, CDynArray<int32_t>* values) override {
        auto it = loads.find(name.GetNarrowText());
        if (it == loads.end()) {
            values->Append(-1);
            return;
        }
        for (int32_t v : it->second)
            values->Append(v);
    }
    int32_t ApplyBoundSetting(const CWideString& name, int32_t argument) override {
        saves.emplace_back(name.GetNarrowText(), argument);
        return saveResult;
    }
    std::map<std::string, std::vector<int32_t>> loads;
    std::vector<std::pair<std::string, int32_t>> saves;
    int32_t saveResult = 7;
};

} // namespace uitest
