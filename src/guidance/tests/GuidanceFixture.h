// What the guidance tests share: a device in a temporary folder with a settings store of its own (the
// folders LRSaveDir "\save\", LRInfoDir "\info\", LRGPSSaveDir "\gps\" and LRGridDir "\grid\"), the
// Guidance module referenced for the test (its objects are made at the first accessor call, so a test
// states settings and the current trip first), recorders of the events and of the messages guidance
// sends, and a receiver of any type that a test switches on and off.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace guidancetest {

inline StopRecord Stop(int32_t longitude, int32_t latitude, bool onRoad = true) {
    StopRecord r;
    ResetStopRecord(&r);
    r.Longitude = longitude;
    r.Latitude = latitude;
    if (onRoad) {
        r.Grid[0] = 0x100;
        r.Link[0] = 7;
    }
    return r;
}

// Every event guidance sends or hears, in order, with the payload's values.
struct SeenEvent {
    uint32_t id;
    uint32_t payloadKind;
    uint32_t code;
    uint32_t value;
};

class EventLog final : public CEventListener {
public:
    using Hook = void (*)(uint32_t id);

    EventLog() : CEventListener(kIds, sizeof kIds / sizeof kIds[0]) { Subscribe(); }
    ~EventLog() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        SeenEvent e{id, payload ? payload->kind : 0, 0, 0};
        if (payload && payload->kind == kPayloadValue)
            e.value = static_cast<ValueEventPayload*>(payload)->value;
        if (payload && payload->kind == kPayloadCodeValue) {
            e.code = static_cast<CodeValueEventPayload*>(payload)->code;
            e.value = static_cast<CodeValueEventPayload*>(payload)->value;
        }
        events.push_back(e);
        if (hook) hook(id);
        return 0;
    }
    std::vector<SeenEvent> Of(uint32_t id) const {
        std::vector<SeenEvent> out;
        for (const SeenEvent& e : events)
            if (e.id == id) out.push_back(e);
        return out;
    }

    std::vector<SeenEvent> events;
    Hook hook = nullptr;

private:
    static constexpr uint32_t kIds[] = {41, 50};
};

// The messages guidance hands to the SDK and live-service slots.
struct SentMessages {
    struct Generic {
        uint32_t id;
        int32_t a, b, destination;
    };
    struct TravelTime {
        int32_t x, y, stopLongitude, stopLatitude, date, time;
    };
    std::vector<Generic> generic;
    std::vector<SdkGpsReport> gps;
    std::vector<std::pair<int32_t, int32_t>> maneuverReports;
    std::vector<TravelTime> travelTime;

    static SentMessages*& Current() {
        static SentMessages* current = nullptr;
        return current;
    }
    static void OnGeneric(uint32_t id, int32_t a, int32_t b, int32_t destination) {
        Current()->generic.push_back({id, a, b, destination});
    }
    static void OnGps(const SdkGpsReport& report) { Current()->gps.push_back(report); }
    static void OnManeuver(int32_t index, int32_t newRoute) {
        Current()->maneuverReports.push_back({index, newRoute});
    }
    static void OnTravelTime(int32_t x, int32_t y, int32_t lon, int32_t lat, int32_t date, int32_t time) {
        Current()->travelTime.push_back({x, y, lon, lat, date, time});
    }
    static constexpr GuidancePeers kRecorders{OnGeneric, OnGps, OnManeuver, OnTravelTime};
};

// A receiver that opens and closes at once, without a thread, and keeps what is written to it.
class ScriptedReceiver final : public GpsReceiver {
public:
    ScriptedReceiver(int32_t type, bool open = false)
        : GpsReceiver(&GPSData::Instance(), type, 0), m_open(open) {}
    int Open() override {
        m_open = true;
        ++opens;
        return 0;
    }
    int Close() override {
        m_open = false;
        return 0;
    }
    int GetState() override { return m_open.load() ? Type() : 0; }
    int Write(const void* data, int32_t length) override {
        written.emplace_back(static_cast<const char*>(data), size_t(length));
        return 1;
    }
    void SetOpen(bool open) { m_open = open; }

    int opens = 0;
    std::vector<std::string> written;

protected:
    int DoOpen() override { return 0; }
    int32_t Read(uint8_t*, int32_t) override { return 0; }

private:
    std::atomic<bool> m_open;
};

class GuidanceTest : public ::testing::Test {
protected:
    GuidanceTest() : m_defaultsRegistered(RegisterDefaults(m_defaults)), m_store(&m_defaults, "/") {}

    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(&m_store);
        // The first look for the installed data set writes every data folder, the save folder too, into
        // the settings; it is made here so that the test's own folders are the ones that stay.
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        for (const auto& [key, folder] : kFolders) {
            m_dir.Write(std::string(folder) + "/.keep", "");
            CWideString path;
            path.AssignNarrow((std::string("\\") + folder + "\\").c_str());
            m_store.SetUserDirectory(key, path);
        }
        SentMessages::Current() = &m_sent;
        Guidance_SetPeers(&SentMessages::kRecorders);
        StartGuidance();
    }

    void TearDown() override {
        StopGuidance();
        Guidance_SetPeers(nullptr);
        SentMessages::Current() = nullptr;
        SetConfigStoreInstance(nullptr);
        platform::fs::SetDeviceRoot("");
    }

    ~GuidanceTest() override {
        if (m_defaultsRegistered) ConfigDefaults::DestroyAll(m_defaults);
    }

    // A reference again after StopGuidance; the objects are made at the next accessor call.
    void StartGuidance() {
        if (!m_referenced) GuidanceModule::Instance().AddRef();
        m_referenced = true;
    }
    // The last release: the guidance objects go, and the modules it holds with them.
    void StopGuidance() {
        if (m_referenced) GuidanceModule::Instance().Release();
        m_referenced = false;
    }

    void SetUser(const char* section, const char* key, int32_t value) {
        m_store.SetInt((std::string("user\\") + section).c_str(), key, value);
    }
    void SetUserText(const char* section, const char* key, const char* text) {
        m_store.SetString((std::string("user\\") + section).c_str(), key, text);
    }
    int32_t UserInt(const char* section, const char* key) { return m_store.GetInt(section, key); }

    // The trip every new trip copies (the navigator's among them).
    CTrip* CurrentTrip() { return Trip_GetManager()->GetTrip(TripManager::kCurrentTrip); }
    // A receiver of the type, registered with the store (which owns it).
    ScriptedReceiver* AddReceiver(int32_t type, bool open = false) {
        ScriptedReceiver* r = HeapNew<ScriptedReceiver>(type, open);
        return GPSData::Instance().AddReceiver(r) ? r : nullptr;
    }

    // A scripted receiver as the store's route demo in place of guidance's player: registered while
    // guidance is stopped (the store made afresh), so that guidance's start finds it and makes no
    // player of its own. Null when the store kept its receivers through the stop.
    ScriptedReceiver* ScriptedRouteDemo() {
        StopGuidance();
        GPSData::Instance().AddRef();
        ScriptedReceiver* r = AddReceiver(kReceiverRouteDemo);
        StartGuidance();
        (void)Guidance_GetState();
        GPSData::Instance().Release();
        return r != nullptr && GPSData::Instance().FindReceiver(kReceiverRouteDemo) == r ? r : nullptr;
    }

    bool SaveExists(const std::string& name) { return !m_dir.Read("save/" + name).empty(); }

    testsupport::TempDir m_dir;
    SentMessages m_sent;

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
    bool m_referenced = false;
};

} // namespace guidancetest
