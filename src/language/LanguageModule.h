// The module "Language": owner of the language object. Its dependencies are the utility module and
// the Config module. Its Init, run once on the first GetLanguage (under the module lock), builds the
// language object and starts it: family numbers, the start language from the settings or the system,
// and its text table. The module's last release deletes the object; GetLanguage then answers null and
// brings nothing up again until the module is referenced anew.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"

class Language;

class LanguageModule final : public CModule {
public:
    LanguageModule() = default;
    ~LanguageModule() override;

    // The program's one Language module.
    static LanguageModule& Instance();

    const char* GetName() const override { return "Language"; }

    // Initialises the module first; null when the object does not exist.
    Language* GetLanguageObject();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<Language*> m_language{nullptr};
};

// The language object of the program's module, or null.
Language* GetLanguage();
