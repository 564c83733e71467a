// The guidance tests of texts: a guidance fixture with fixed number separators and the US English
// language, whose words are their translation keys (the device folder has no language files).
#pragma once

#include "GuidanceFixture.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/locale/NumberFormat.h"

namespace guidancetest {

// Base is the fixture that sets up the other modules; the language module is held for the test.
template <class Base>
class UsEnglishTexts : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        platform::SetNumberLocale(&m_locale);
        LanguageModule::Instance().AddRef();
        m_held = true;
        m_language = GetLanguage();
        ASSERT_NE(m_language, nullptr);
        m_savedLanguage = m_language->CurrentLanguageId();
        m_language->SetLanguage(kLanguageUsEnglish, true);
    }
    void TearDown() override {
        if (m_savedLanguage >= 0) m_language->SetLanguage(m_savedLanguage, true);
        if (m_held) LanguageModule::Instance().Release();
        platform::SetNumberLocale(nullptr);
        Base::TearDown();
    }

    Language* m_language = nullptr;
    int32_t m_savedLanguage = -1;
    bool m_held = false;
    platform::NumberLocale m_locale;
};

using GuidanceTextsFixture = UsEnglishTexts<GuidanceTest>;

} // namespace guidancetest
