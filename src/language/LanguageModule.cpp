#include "language/LanguageModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"

LanguageModule::~LanguageModule() {
    ShutDownAtExit();
}

LanguageModule& LanguageModule::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it: its shut-down
    // still frees strings and writes settings through them.
    DQorUtil::Instance();
    ConfigModule::Instance();
    static LanguageModule module;
    return module;
}

Language* LanguageModule::GetLanguageObject() {
    EnsureInit();
    return m_language.load(std::memory_order_acquire);
}

void LanguageModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
}

int LanguageModule::Init() {
    Language* language = HeapNew<Language>(Language::UtilityConverter{});
    if (language == nullptr) return 0;
    // Published before the start, so that listeners of the start's events on this thread find it.
    m_language.store(language, std::memory_order_release);
    language->StartUp();
    return 1;
}

int LanguageModule::Uninit(int, int) {
    HeapDelete(m_language.exchange(nullptr, std::memory_order_acq_rel));
    return 1;
}

Language* GetLanguage() {
    return LanguageModule::Instance().GetLanguageObject();
}
