// What the trip tests share: a device in a temporary folder with a settings store of its own (the
// folders LRSaveDir "\save\", LRInfoDir "\info\", LRGPSSaveDir "\gps\" and LRGridDir "\grid\"),
// answers of the environment the test chooses (data version, first run, country code), region tables
// stated in a few lines, the events the trip code sends, and UTF-16 file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "trip/CTrip.h"
#include "trip/TripEnvironment.h"
#include "trip/TripEvents.h"
#include "trip/TripModule.h"
#include "trip/TripRegions.h"
#include "trip/route/RouteLeg.h"

namespace triptest {

inline std::string Utf16File(const std::u16string& text, bool mark = true) {
    std::string bytes;
    if (mark) bytes += "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// The UTF-16 text of a file's bytes, without its mark.
inline std::u16string TextOf(const std::string& bytes) {
    std::u16string text;
    size_t at = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE ? 2 : 0;
    for (; at + 1 < bytes.size(); at += 2)
        text += char16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
    return text;
}

inline CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

inline std::u16string U(const CWideString& s) {
    return std::u16string(s.GetBuffer());
}

inline StopRecord Stop(int32_t longitude, int32_t latitude, const char16_t* name = u"") {
    StopRecord r;
    ResetStopRecord(&r);
    r.Longitude = longitude;
    r.Latitude = latitude;
    for (int i = 0; name[i] && i < StopRecord::kNameUnits - 1; ++i)
        r.Name[i] = name[i];
    r.Grid[0] = 0x100;
    r.Link[0] = longitude & 0xFF;
    return r;
}

// Marks the trip routed with one leg between each pair of neighbouring stops, leg i (i + 1) thousand
// thousandths of a mile long; no search runs.
inline void GiveStraightRoute(CTrip& trip) {
    for (int32_t i = 0; i + 1 < trip.GetStopCount(); ++i) {
        RouteLeg* leg = HeapNew<RouteLeg>(&trip.GetStop(i)->stop, &trip.GetStop(i + 1)->stop);
        leg->distance = 1000 * (i + 1);
        ASSERT_EQ(trip.SetLeg(i, leg), 1);
    }
    trip.SetRouted(true);
}

// Counts the events of the trip code by id, with the last value of each.
class EventLog final : public CEventListener {
public:
    EventLog() : CEventListener(kIds, sizeof kIds / sizeof kIds[0]) { Subscribe(); }
    ~EventLog() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        ++counts[id];
        if (payload && payload->kind == kPayloadValue)
            lastValue[id] = int32_t(static_cast<ValueEventPayload*>(payload)->value);
        return 0;
    }
    int Count(uint32_t id) { return counts[id]; }
    void Clear() {
        counts.clear();
        lastValue.clear();
    }

    std::map<uint32_t, int> counts;
    std::map<uint32_t, int32_t> lastValue;

private:
    static constexpr uint32_t kIds[] = {kEventTripChanged, kEventTripOptionChanged, kEventProfilesChanged,
                                        kEventTripCalculation, kEventRoutePhase};
};

// Region tables stated by the test.
class FakeRegions : public TripRegionTables {
public:
    struct Jurisdiction {
        int32_t code;
        std::string name;
    };

    int32_t InstalledRegionCode() const override { return regionCode; }
    bool HasAccessRules() const override { return accessRules; }
    int32_t CountryCount() const override { return int32_t(countries.size()); }
    int32_t StateCount() const override { return int32_t(states.size()); }
    void RegionShortText(char* buffer, size_t size) const override {
        snprintf(buffer, size, "%s", regionText.c_str());
    }
    bool JurisdictionName(int32_t row, int32_t kind, char* buffer, size_t size) const override {
        const auto& list = kind == kCountryKind ? countries : states;
        if (row < 0 || size_t(row) >= list.size()) return false;
        snprintf(buffer, size, "%s", list[size_t(row)].name.c_str());
        return true;
    }
    int32_t FindJurisdiction(const char* text, int32_t kind, int32_t) const override {
        for (const auto& j : kind == kCountryKind ? countries : states)
            if (text && j.name == text) return j.code;
        return 0;
    }
    int32_t JurisdictionIndex(int32_t code, int32_t kind) const override {
        const auto& list = kind == kCountryKind ? countries : states;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].code == code) return int32_t(i);
        return -1;
    }
    bool DrivesOnLeft(int32_t countryCode) const override { return countryCode == leftCountry; }
    int32_t TruckDefault(int32_t code, int32_t kind) const override {
        const auto found = truckDefaults.find({code, kind});
        return found == truckDefaults.end() ? kNoTruckDefault : found->second;
    }

    int32_t regionCode = 1;
    bool accessRules = true;
    std::string regionText = "NA";
    std::vector<Jurisdiction> countries;
    std::vector<Jurisdiction> states;
    int32_t leftCountry = -1;
    // (jurisdiction code, kind) -> the default in the table's unit.
    std::map<std::pair<int32_t, int32_t>, int32_t> truckDefaults;
};

// The answers of the environment, changeable by the test.
struct FakeEnvironment {
    static inline std::u16string dataVersion = u"1.2.3";
    static inline bool firstRun = false;
    static inline std::u16string countryCode = u"49";
    static inline std::u16string dataStamp = u"0,100";

    static CWideString DataVersion() { return W(dataVersion.c_str()); }
    static bool IsFirstRun() { return firstRun; }
    static void CountryCode(char16_t* buffer, int32_t size) {
        int32_t i = 0;
        for (; i < size - 1 && i < int32_t(countryCode.size()); ++i)
            buffer[i] = countryCode[size_t(i)];
        buffer[i] = 0;
    }
    static CWideString DataStamp() { return W(dataStamp.c_str()); }
    static inline const TripEnvironment kEnvironment = {DataVersion, IsFirstRun, CountryCode, DataStamp};
};

class TripTest : public ::testing::Test {
protected:
    TripTest() : m_defaultsRegistered(RegisterDefaults(m_defaults)), m_store(&m_defaults, "/") {}

    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(&m_store);
        for (const auto& [key, folder] : kFolders) {
            m_dir.Write(std::string(folder) + "/.keep", "");
            CWideString path;
            path.AssignNarrow((std::string("\\") + folder + "\\").c_str());
            m_store.SetUserDirectory(key, path);
        }
        FakeEnvironment::dataVersion = u"1.2.3";
        FakeEnvironment::firstRun = false;
        FakeEnvironment::countryCode = u"49";
        FakeEnvironment::dataStamp = u"0,100";
        Trip_SetEnvironment(&FakeEnvironment::kEnvironment);
        Trip_SetRegionTables(nullptr);
        m_events = std::make_unique<EventLog>();
    }

    void TearDown() override {
        m_events.reset();
        Trip_SetRegionTables(nullptr);
        Trip_SetEnvironment(nullptr);
        SetConfigStoreInstance(nullptr);
        platform::fs::SetDeviceRoot("");
    }

    ~TripTest() override {
        if (m_defaultsRegistered) ConfigDefaults::DestroyAll(m_defaults);
    }

    void WriteSave(const std::string& name, const std::string& bytes) { m_dir.Write("save/" + name, bytes); }
    void WriteInfo(const std::string& name, const std::string& bytes) { m_dir.Write("info/" + name, bytes); }
    std::string ReadSave(const std::string& name) { return m_dir.Read("save/" + name); }
    bool SaveExists(const std::string& name) {
        FILE* f = std::fopen(m_dir.File("save/" + name).c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    ConfigStore& Store() { return m_store; }
    EventLog& Events() { return *m_events; }

    testsupport::TempDir m_dir;

private:
    static constexpr std::pair<const char*, const char*> kFolders[] = {
        {"LRSaveDir", "save"}, {"LRInfoDir", "info"}, {"LRGPSSaveDir", "gps"}, {"LRGridDir", "grid"}};

    // The utility module holds the file system and the event bus; the tests keep it up for the rest
    // of their process.
    static bool RegisterDefaults(ConfigDefaults::Tables& tables) {
        static bool kept = [] {
            DQorUtil::Instance().AddRef();
            return true;
        }();
        (void)kept;
        return ConfigDefaults::RegisterAll(tables) == 1;
    }

    ConfigDefaults::Tables m_defaults;
    bool m_defaultsRegistered;
    ConfigStore m_store;
    std::unique_ptr<EventLog> m_events;
};

// The Trip module referenced while it lives: a test elsewhere that starts and stops the module would
// otherwise leave it without its manager for the tests after it.
struct TripModuleHeld {
    TripModuleHeld() { TripModule::Instance().AddRef(); }
    ~TripModuleHeld() { TripModule::Instance().Release(); }
    TripModuleHeld(const TripModuleHeld&) = delete;
    TripModuleHeld& operator=(const TripModuleHeld&) = delete;
};

} // namespace triptest
