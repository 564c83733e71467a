// Shared helpers of the stop tests: each test runs in the device folder of an installed map set (empty
// until a test draws one) whose settings store gives the folders LRSaveDir "\save\" and DavodCacheDir
// "\davod\"; stops made from a few fields; a counter of event 133.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridDataFiles.h"
#include "platform/kernel/Clock.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopMgrModule.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace stoptest {

inline std::atomic<int> g_changes{0};
inline int32_t CountChange(uint32_t, CEventPayload*) {
    ++g_changes;
    return 0;
}

inline void SetText(char16_t* field, size_t units, const std::u16string& text) {
    size_t i = 0;
    for (; i + 1 < units && i < text.size(); ++i)
        field[i] = text[i];
    field[i] = 0;
}

inline StopRecord Stop(const std::u16string& name, int32_t lon, int32_t lat, uint8_t code = kStopCodeOrdinary) {
    StopRecord s;
    ResetStopRecord(&s);
    SetText(s.Name, StopRecord::kNameUnits, name);
    s.Longitude = lon;
    s.Latitude = lat;
    s.Code = code;
    return s;
}

inline std::u16string Name(const StopRecord& s) {
    return std::u16string(s.Name);
}

class StopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool kept = (DQorUtil::Instance().AddRef(), ConfigModule::Instance().AddRef(),
                                  StopMgrModule::Instance().AddRef(), true);
        (void)kept;
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        m_map = std::make_unique<testsupport::InstalledMapSet>();
        ConfigStore* store = GetConfigStore();
        ASSERT_NE(store, nullptr);
        Config_SetUserString("Directories", "LRSaveDir", "\\save");
        Config_SetUserString("Directories", "DavodCacheDir", "\\davod");
        MapData_ForgetRunCheck();
        static const uint32_t ids[] = {kEventStopListChanged};
        GetEventBus()->AddCallback(CountChange, ids, 1);
        g_changes = 0;
    }
    void TearDown() override {
        GetEventBus()->RemoveCallback(CountChange);
        m_map.reset();
    }

    CWideString SaveDir() const {
        CWideString s;
        s.Assign(u"\\save\\");
        return s;
    }
    std::string Device(const std::string& name) const { return m_map->Root() + "/" + name; }
    // Host files below the device root.
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Device(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Device(name)).parent_path());
        std::ofstream(Device(name), std::ios::binary) << bytes;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Device(name)); }

    // Draws A---B as the installed map (about 700 m of road near 40 N, 74 W).
    void InstallRoad() {
        m_sketch = std::make_unique<testsupport::MapSketch>("A-------B", testsupport::SketchOptions{100, {-74000000, 40000000}});
        m_sketch->Way("AB");
        testsupport::SketchMapSet set(*m_sketch);
        ASSERT_EQ(set.Result(), testsupport::SketchResult::kOk) << set.Error();
        ASSERT_EQ(m_map->Install(set.Build()), MapSetResult::kOk);
        m_sources = {&m_map->Indexes(), &m_map->Manager(), nullptr};
        // The installed map data's version, as the program reads it at start.
        DataSetInfo::ResetSearchCounters();
        ConfigModule::Instance().RecreateDataSetInfo();
        Config_SetUserString("Directories", "LRSaveDir", "\\save");
        Config_SetUserString("Directories", "LRGridDir", "\\NA\\data");
    }

    std::unique_ptr<testsupport::InstalledMapSet> m_map;
    std::unique_ptr<testsupport::MapSketch> m_sketch;
    NearestLinkSources m_sources;
};

} // namespace stoptest
