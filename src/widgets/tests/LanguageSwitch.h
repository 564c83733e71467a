// Holds the language module (another test may have let it go with the speech module) while the
// language is switched, and switches back at the end of the scope.
#pragma once

#include <cstdint>

#include "language/Language.h"
#include "language/LanguageModule.h"

namespace uitest {

struct LanguageSwitch {
    explicit LanguageSwitch(int32_t id) {
        LanguageModule::Instance().AddRef();
        if (Language* language = GetLanguage()) {
            before = language->CurrentLanguageId();
            language->SetLanguage(id, true);
        }
    }
    ~LanguageSwitch() {
        if (Language* language = GetLanguage()) language->SetLanguage(before, true);
        LanguageModule::Instance().Release();
    }
    LanguageSwitch(const LanguageSwitch&) = delete;
    LanguageSwitch& operator=(const LanguageSwitch&) = delete;
    int32_t before = 0;
};

} // namespace uitest
