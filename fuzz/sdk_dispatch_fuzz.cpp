// Feeds arbitrary requests to the navigator's SDK dispatcher: the first byte picks one of the table's
// ids (or one outside it), the second whether the message starts with that id's header or is taken as
// it stands, and whether the dispatcher has an owner (its map, window and guidance paths); the rest is
// the body, in a block of exactly the message's size, so a read past it shows. The first run also
// sends every Generic Data id from -1 to 200 with the values -1, 0, 1 and the two extremes.
// The trips are a temporary trip manager's, in a device folder of the target's own; profiles of
// their exact length are applied and saved there. No slot of the parsed-message registry may stay
// held, and no message shorter than its header may be sent. Place searches run over a set manager of
// the target's own, around a fixed position, with one cell along the route; address searches on a
// hub's search session.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/SdkCore.h"
#include "platform/fs/DeviceFiles.h"
#include "app/AppSearchSession.h"
#include "poi/POISetManager.h"
#include "qorapp/qorsdkmain/QorSdkControl.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/QorSdkPoi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr uint32_t kIds[] = {0xF1000115, 0xF1000125, 0xF1000130, 0xF1000210, 0xF1000211, 0xF1000212,
                             0xF1000214, 0xF1000213, 0xF100028B, 0xF1000215, 0xF1000282, 0xF1000284,
                             0xF1000285, 0xF100031B, 0xF100031E, 0xF100032F, 0xF1000410, 0xF1000805,
                             0xF1000A03, 0xF1000D02, 0xF1000E00, 0xF1000999};
constexpr uint32_t kIdCount = sizeof kIds / sizeof kIds[0];

class CheckingMessenger : public MessengerPort {
public:
    int Send(const uint8_t* message, uint32_t length, int32_t) override {
        if (message == nullptr || length < kMsgHeaderBytes) std::abort();
        return 1;
    }
    int SendOnConnection(int32_t, const uint8_t* message, uint32_t length) override {
        return Send(message, length, 0);
    }
    bool ListensForSockets() override { return true; }
    uint32_t ConnectionFlags() override { return 0; }
    void DropAllConnections() override {}
    bool CloseConnection(int32_t) override { return true; }
    int32_t OpenConnections() override { return 1; }
};

POISetManager* g_places = nullptr;
POISetManager* Places() {
    return g_places;
}
int Position(int32_t* lon, int32_t* lat) {
    *lon = 7427700;
    *lat = 43739300;
    return 1;
}
bool RouteCells(int32_t, int32_t, double, int32_t, CDynArray<uint32_t>& out) {
    out.Append(1);
    return true;
}
int32_t Kilometres() {
    return 1;
}
const SdkPoiServices kPoiServices{&Places, &Position, &RouteCells, &Kilometres};

// The map, the receiver and the live controller as stand-ins: the target opens no device.
int NoZoom(int32_t, double) {
    return 0;
}
int NoPan(int32_t, uint32_t, float) {
    return 0;
}
void NoHold(bool) {}
bool NotHeld() {
    return false;
}
uint32_t NoServices(AppHub*) {
    return 1;
}
void NoSetServices(AppHub*, uint32_t) {}
void NoDespite(AppHub*, uint8_t) {}
void NoMark(int32_t) {}
void NoFigures(int32_t* length, int32_t* time) {
    *length = 0;
    *time = 0;
}
bool NoRoad(char*, uint32_t, char*, uint32_t) {
    return false;
}
void NoVersion(char* out, uint32_t size) {
    if (size > 0) out[0] = 0;
}
int32_t NoLanguage() {
    return 18;
}
const SdkControlServices kServices{&NoZoom,    &NoPan,  &NoHold,    &NotHeld, &NoServices, &NoSetServices,
                                   &NoDespite, &NoMark, &NoFigures, &NoRoad,  &NoVersion,  &NoLanguage};
int32_t CurrentTrip() {
    return TripManager::kCurrentTrip;
}

struct Setup {
    CheckingMessenger messenger;
    ConfigDefaults::Tables defaults;
    ConfigStore* store = nullptr;
    QorSdkMain* sdk = nullptr;
    AppHub* hub = nullptr;
    QorSdkMain* owned = nullptr;
    SdkTripServices trips{};
    Setup() {
        char folder[] = "/tmp/sdk_dispatch_fuzz.XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        platform::fs::SetDeviceRoot(folder);
        DQorUtil::Instance().AddRef();
        ConfigDefaults::RegisterAll(defaults);
        store = new ConfigStore(&defaults, "/");
        SetConfigStoreInstance(store);
        for (const char* key : {"LRSaveDir", "LRInfoDir", "LRGPSSaveDir"}) {
            CWideString path;
            path.AssignNarrow("\\");
            store->SetUserDirectory(key, path);
        }
        TripModule::Instance().AddRef();
        if (TripManager* manager = Trip_GetManager()) manager->ScanProfiles();
        SdkCore::SetMessenger(&messenger);
        g_places = new POISetManager;
        QorSdkMain_SetPoiServices(&kPoiServices);
        // The address searches run on a hub's session over the (empty) installed map.
        AppSearchSession_Register(SearchSessionSources{});
        sdk = new QorSdkMain(nullptr);
        QorSdkMain_SetControlServices(&kServices);
        trips = SdkTripServicesInUse();
        trips.guidanceTripId = &CurrentTrip;
        QorSdkMain_SetTripServices(&trips);
        hub = new AppHub();
        hub->SetMainMapId(1);
        owned = new QorSdkMain(hub);
    }
};

uint32_t HeldSlots() {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    uint32_t held = 0;
    for (uint32_t i = 0; i < registry->Count(); ++i)
        if (registry->IdOf(int32_t(i)) != 0) ++held;
    return held;
}

void Dispatch(QorSdkMain* sdk, uint32_t id, std::vector<uint8_t>& message) {
    const uint32_t before = HeldSlots();
    sdk->Dispatch(id, SdkMessageView{message.empty() ? nullptr : message.data(), uint32_t(message.size())});
    if (HeldSlots() != before) std::abort();
}

// Every Generic Data id with the values that test each range's ends.
void SweepGenericData(Setup* setup) {
    constexpr int32_t kValues[] = {-1, 0, 1, INT32_MAX, INT32_MIN};
    for (int32_t dataId = -1; dataId <= 200; ++dataId)
        for (int32_t value : kValues)
            for (QorSdkMain* sdk : {setup->sdk, setup->owned}) {
                std::vector<uint8_t> message(24, 0);
                MsgHeader(0xF1000115).Write(message.data());
                msgwire::PutI32(&message[16], dataId);
                msgwire::PutI32(&message[20], value);
                Dispatch(sdk, 0xF1000115, message);
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* setup = [] {
        Setup* made = new Setup(); // lives to the end of the process
        SweepGenericData(made);
        return made;
    }();
    if (size < 2) return 0;
    const uint32_t id = kIds[data[0] % kIdCount];
    const bool withHeader = (data[1] & 1) != 0;
    std::vector<uint8_t> message(data + 2, data + size);
    if (withHeader && message.size() >= kMsgHeaderBytes) MsgHeader(id).Write(message.data());
    Dispatch((data[1] & 2) != 0 ? setup->owned : setup->sdk, id, message);
    return 0;
}
