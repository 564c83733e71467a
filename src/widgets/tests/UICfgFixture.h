// What the document and widget tests stand on: a device folder of the test's own with a settings
// store, the UI configuration folder's documents written loose or packed, a fixed display stand-in,
// and every configuration error report captured (a test fails on any report it did not expect).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "tools/packwriter/PackWriter.h"
#include "widgets/ConfigHelper.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace uitest {

inline CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

inline std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

// Reports are kept; Expect takes the next one, and the fixture fails the test on any left over.
class ErrorLog final : public UIConfigErrorObserver {
public:
    void OnUIConfigError(const char* text) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_texts.emplace_back(text);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_texts, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

class CountingBoxes final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return ++shown, kAnswerOk; }
    void PostQuit(int) override {}
    int shown = 0;
};

// The layout styles every widget looks up: "default" and "label".
inline const char* const kGuiMainDocument = "[default]\n\"style\"=\"Default\"\n[label]\n\"style\"=\"Label\"\n";

class UICfgTest : public ::testing::Test {
protected:
    static constexpr const char* kConfigFolder = "trovela/uiconfig";

    UICfgTest() {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_dir.Path());
        m_registered = ConfigDefaults::RegisterAll(m_defaults) == 1;
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_store.get());
        Config_SetUserInt("User Settings", "EditUI", 0);
        m_dir.Write(std::string(kConfigFolder) + "/keep", "");
        SetUIGraphics(&m_graphics);
        SetUIConfigErrorObserver(&m_errors);
        SetMessageBoxHandler(&m_boxes);
    }
    ~UICfgTest() override {
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
        SetMessageBoxHandler(nullptr);
        SetUIConfigErrorObserver(nullptr);
        SetUIGraphics(nullptr);
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
    }
    void TearDown() override {
        const std::vector<std::string> left = m_errors.Take();
        for (const std::string& text : left)
            ADD_FAILURE() << "unexpected configuration report: " << text;
    }

    // The next reports, which must be exactly these.
    void ExpectReports(const std::vector<std::string>& texts) { EXPECT_EQ(m_errors.Take(), texts); }

    void WriteLoose(const std::string& name, const std::string& text) {
        m_dir.Write(std::string(kConfigFolder) + "/" + name + ".cfg", text);
    }
    void WritePack(const std::vector<packwriter::Entry>& entries) {
        ASSERT_TRUE(packwriter::WritePack(m_dir.File(std::string(kConfigFolder) + "/uiconfig"), entries));
    }
    void UseLooseFiles() { Config_SetUserInt("Design Settings", "CfgFileOverrides", 1); }

    UICfgMgr& Manager() {
        if (!m_manager) {
            m_manager = std::make_unique<UICfgMgr>();
            UICfgMgr::SetInstance(m_manager.get());
        }
        return *m_manager;
    }
    UICfgDecl* Find(const char16_t* path, bool quiet = false) { return Manager().FindDecl(path, false, quiet); }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_registered = false;
    std::unique_ptr<ConfigStore> m_store;
    FixedUIGraphics m_graphics;
    ErrorLog m_errors;
    CountingBoxes m_boxes;
    std::unique_ptr<UICfgMgr> m_manager;
};

} // namespace uitest
