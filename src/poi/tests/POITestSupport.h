// Shared helpers of the places tests: a fresh device folder with a settings store of its own for each
// test, and the modules the places code reaches through the program's accessors kept up for the rest
// of the process (a test that started and stopped them would shut them down for every test after it).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POIModule.h"
#include "poi/POISearch.h"
#include "poi/POISet.h"
#include "testsupport/TempDir.h"

namespace poitest {

inline CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

inline std::u16string U(const CWideString& s) {
    return s.GetBuffer() ? std::u16string(s.GetBuffer()) : std::u16string();
}

// The values appended to the array.
template <class T, class V> void Fill(CDynArray<T>& out, const std::vector<V>& values) {
    for (const V& v : values)
        out.Append(T(v));
}

// One search of the set through slot 44, 45 or 46 with that slot's flags (what the manager passes);
// the set's answer.
inline int32_t SearchSet(POISet& set, int slot, POISearchParams& params, const std::vector<uint32_t>& areas,
                         const std::vector<uint16_t>& codes, CPtrArray& found, ProgressHandle* progress = nullptr) {
    CDynArray<uint32_t> a(4);
    Fill(a, areas);
    CDynArray<uint16_t> c(4);
    Fill(c, codes);
    POISearchRequest request;
    request.results = &found;
    request.areas = &a;
    request.typeCodes = &c;
    request.fillDetails = slot == 44;
    request.wantName = request.wantDistance = slot != 46;
    request.params = &params;
    request.progress = progress;
    return slot == 44 ? set.SearchFull(&request) : slot == 45 ? set.SearchNamed(&request) : set.SearchPlain(&request);
}

// Bytes of records as the set files hold them.
template <class T> std::string Bytes(std::initializer_list<T> records) {
    std::string out;
    for (const T& r : records) {
        uint8_t b[T::kSize];
        r.Write(b);
        out.append(reinterpret_cast<const char*>(b), T::kSize);
    }
    return out;
}

// The program's language made one of the shipped ones, its texts those of its file in content/language,
// for the life of the object; the language before comes back at the end.
class ShippedLanguage {
public:
    ShippedLanguage() {
        LanguageModule::Instance().AddRef();
        m_language = GetLanguage();
        if (m_language) m_saved = m_language->CurrentLanguageId();
    }
    ~ShippedLanguage() {
        if (m_language && m_saved >= 0) m_language->SetLanguage(m_saved, true);
        LanguageModule::Instance().Release();
    }
    ShippedLanguage(const ShippedLanguage&) = delete;
    ShippedLanguage& operator=(const ShippedLanguage&) = delete;

    // False when there is no language object or the file gave no texts.
    bool Use(int32_t id, const char* file) {
        if (m_language == nullptr) return false;
        std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/language/" + file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.empty()) return false;
        std::vector<char16_t> wide(text.size() + 1);
        NarrowToWide(text.data(), int32_t(text.size()), wide.data(), int32_t(wide.size()));
        std::string image = "\xFF\xFE";
        for (const char16_t* c = wide.data(); *c; ++c) {
            image += char(*c & 0xFF);
            image += char(*c >> 8);
        }
        m_language->SetLanguage(id, true);
        return m_language->LoadTextImage(reinterpret_cast<const uint8_t*>(image.data()), image.size()) == 1;
    }

private:
    Language* m_language = nullptr;
    int32_t m_saved = -1;
};

class PlacesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool kept = (DQorUtil::Instance().AddRef(), true);
        (void)kept;
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_config = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_config.get());
        KeepPOIModuleUp();
    }

    void TearDown() override {
        SetConfigStoreInstance(nullptr);
        m_config.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }

    static void KeepPOIModuleUp() {
        static const bool kept = (POIModule::Instance().AddRef(), true);
        (void)kept;
    }

    void SetText(const char* section, const char* key, const char* text) {
        ASSERT_EQ(Config_SetUserString(section, key, text), 1);
    }
    void SetInt(const char* section, const char* key, int32_t value) {
        ASSERT_EQ(Config_SetUserInt(section, key, value), 1);
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_config;
};

} // namespace poitest
