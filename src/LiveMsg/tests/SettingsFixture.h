// A settings store over an empty device folder (the built-in defaults, and what a test sets in memory),
// and a fake tick clock, for the messenger's store, statistics and log.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

// Tests can use m_store between SetUp and TearDown, also through the global instance, which code
// under test may look up by itself.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that the store is created over the empty temporary folder.
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        m_store->SetAutoSave(false);
        SetConfigStoreInstance(m_store.get());
    }
    void TearDown() override {
        // The global pointer is cleared before the store goes, so it never points at a destroyed
        // one. The defaults go after the store, which was given their address.
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }
    void SetUserInt(const char* section, const char* key, int32_t value) {
        // Writes under the "user\" prefix, while Text reads the plain section name. A failed
        // ASSERT leaves this helper, not the calling test.
        ASSERT_EQ(m_store->SetInt(("user\\" + std::string(section)).c_str(), key, value), 1);
    }
    void SetUserText(const char* section, const char* key, const char* value) {
        ASSERT_EQ(m_store->SetString(("user\\" + std::string(section)).c_str(), key, value), 1);
    }
    std::string Text(const char* section, const char* key) {
        char buffer[256] = {};
        m_store->GetString(section, key, buffer, sizeof buffer);
        return buffer;
    }
    // A missing file gives an empty string, just like an empty one; tests that expect no log
    // depend on it.
    std::string HostFile(const std::string& name) {
        std::ifstream in(m_dir.Path() + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock{1000};
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};
