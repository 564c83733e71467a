// The guidance tests of texts: the guidance fixture with fixed number separators and the US English
// language, whose words are their translation keys (the device folder has no language files).
#pragma once

#include "GuidanceFixture.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/locale/NumberFormat.h"

namespace guidancetest {

class GuidanceTextsFixture : public GuidanceTest {
protected:
    void SetUp() override {
        GuidanceTest::SetUp();
        platform::SetNumberLocale(&m_locale);
        m_language = GetLanguage();
        ASSERT_NE(m_language, nullptr);
        m_savedLanguage = m_language->CurrentLanguageId();
        m_language->SetLanguage(kLanguageUsEnglish, true);
    }
    void TearDown() override {
        if (m_savedLanguage >= 0) m_language->SetLanguage(m_savedLanguage, true);
        platform::SetNumberLocale(nullptr);
        GuidanceTest::TearDown();
    }

    Language* m_language = nullptr;
    int32_t m_savedLanguage = -1;
    platform::NumberLocale m_locale;
};

} // namespace guidancetest
