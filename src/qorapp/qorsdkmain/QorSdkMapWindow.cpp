// The small requests of SDK clients: pan the main map, resize the navigator's window, configure the
// driving screen's info bar, ask for or steer a detour, read the routing profiles of the guidance trip
// and read the navigator's versions. Also the program's answers to what these requests ask of the map,
// guidance, the GPS receiver and the live controller (QorSdkControl.h).
#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "guidance/PositionLog.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/MapControl.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "poi/POIModule.h"
#include "poi/POISetInfo.h"
#include "poi/POISetManager.h"
#include "qorapp/qorsdkmain/QorSdkControl.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/RoutingProfile.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr uint32_t kMapPanId = 0xF1000D02;
constexpr uint32_t kMapPanBytes = 24;
constexpr int32_t kPanCodes = 16;
constexpr float kPercent = 0.01f;
// The pans of each direction code (0 to 7; 8 to 15 repeat them): one or two flag sets of MapPanFlags.
constexpr uint32_t kPans[8][2] = {{16, 0}, {16, 64},  {64, 0},  {32, 64},
                                  {32, 0}, {32, 128}, {128, 0}, {16, 128}};
constexpr int32_t kReplyResized = 65;

// Detour commands.
constexpr int32_t kDetourCalculate = 1;
constexpr int32_t kDetourOpenReceiver = 2;
constexpr int32_t kDetourCancel = 3;
constexpr int32_t kDetourCancelToo = 4;
constexpr int32_t kDetourSelect = 5;
constexpr int32_t kDetourDropPending = 6;
constexpr int32_t kDetourApply = 7;
constexpr int32_t kDetourClear = 8;
constexpr int32_t kDetourDefaultCommand = 2;
constexpr int32_t kNoRouteLength = int32_t(0x80000000u);

// The info bar's display types and the item number of an empty name.
constexpr int32_t kInfobarSingle = 0;
constexpr int32_t kInfobarDual = 1;
constexpr int32_t kInfobarCycle = 2;
constexpr int32_t kInfobarEmptyItem = 6;
// The item a name the driving screen does not know shows.
constexpr int32_t kInfobarDefaultItem = 0;

// POI set types whose versions are not reported (no set and the user's own).
constexpr int32_t kPoiSetTypeNone = 0;
constexpr int32_t kPoiSetTypeUser = 5;
constexpr uint32_t kVersionBytes = 64;

// ---- the program's services ----

int ProgramZoom(int32_t mapId, double factor) {
    return Map_Zoom(mapId, factor);
}
int ProgramPan(int32_t mapId, uint32_t flags, float fraction) {
    return Map_Pan(mapId, flags, fraction);
}
// Set while the SDK holds the receiver open.
bool g_sdkReceiver = false;
void ProgramHoldReceiver(bool open) {
    GPSData& gps = GPSData::Instance();
    if (open) {
        if (!gps.IsReceiverOpen()) {
            g_sdkReceiver = true;
            gps.OpenGps();
        }
        return;
    }
    gps.CloseGps();
    g_sdkReceiver = false;
}
bool ProgramReceiverHeld() {
    return g_sdkReceiver;
}
uint32_t NoServices(AppHub*) {
    return 0;
}
void NoSetServices(AppHub*, uint32_t) {}
void NoShowDespite(AppHub*, uint8_t) {}
// A trip mark in the position log, when the messenger's server connection made one.
void ProgramMark(int32_t kind) {
    if (PositionLog* log = Guidance_GetPositionLog()) log->AddEvent(uint8_t(kind));
}
// Guidance is asked only while it runs: asking starts it.
void ProgramRouteFigures(int32_t* length, int32_t* time) {
    const Navigator* navigator =
        GuidanceModule::Instance().IsInitialised() ? Guidance_GetNavigator() : nullptr;
    *length = navigator ? navigator->GetRouteLengthDisplay() : kNoRouteLength;
    *time = navigator ? navigator->GetRouteTime() : 0;
}
bool NoReportedRoad(char*, uint32_t, char*, uint32_t) {
    return false;
}
void ProgramAppVersion(char* out, uint32_t size) {
    CWideString version;
    DQorUtil::Instance().GetAppVersionText(version);
    const char* text = version.GetNarrowText();
    std::snprintf(out, size, "%s", text ? text : "");
}

int32_t ProgramLanguageNumber() {
    Language* language = GetLanguage();
    return language ? language->CurrentLanguageId() : -1;
}

SdkControlServices g_program{
    &ProgramZoom,         &ProgramPan,     &ProgramHoldReceiver, &ProgramReceiverHeld,
    &NoServices,          &NoSetServices,  &NoShowDespite,       &ProgramMark,
    &ProgramRouteFigures, &NoReportedRoad, &ProgramAppVersion,   &ProgramLanguageNumber};
const SdkControlServices* g_services = &g_program;

int32_t GuidanceTripId() {
    return SdkTripServicesInUse().guidanceTripId();
}

int32_t InfobarItem(const CWideString& name) {
    // The driving screen's item names are not there yet: an empty name is item 6, any other the default.
    return name.IsEmpty() ? kInfobarEmptyItem : kInfobarDefaultItem;
}

bool Is(const MsgString& field, const char16_t* text) {
    return field.text.EqualsText(text);
}

// "AboutVersionNone" of the user interface's texts, translated.
CWideString Wide(const char16_t* text) {
    CWideString wide;
    wide.Assign(text);
    return wide;
}

CWideString NoVersionText() {
    CWideString text = GetGuiDataString(Wide(u"text"), Wide(u"AboutVersionNone"));
    Language* language = GetLanguage();
    return language ? language->TranslateMarkedText(text) : text;
}

// "<Product Name>.<Data Version>" of the data folder's version file; the no-version text when both are
// missing.
CWideString DataVersion(const char* directory) {
    CWideString folder, product, version;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetDirectoryString(directory, folder, true) || folder.IsEmpty())
        return NoVersionText();
    Config_GetVersionField(product, folder, "Product Name:");
    Config_GetVersionField(version, folder, "Data Version:");
    if (product.IsEmpty() && version.IsEmpty()) return NoVersionText();
    CWideString text = product;
    text.Append(u".");
    text.Append(version);
    return text;
}

// Each installed place set's product name and data version, joined by "."; the sets one after the other.
CWideString PlaceSetVersions() {
    CWideString text;
    POISetManager* manager = POIModule::Instance().IsInitialised() ? POISetManager_Get() : nullptr;
    if (manager == nullptr) return text;
    OwnedPtrArray<POISetInfo> sets{8};
    manager->ListSets(sets);
    for (uint32_t i = 0; i < sets.Count(); ++i) {
        const POISetInfo* set = sets.GetAt(i);
        if (set == nullptr || set->type == kPoiSetTypeNone || set->type == kPoiSetTypeUser) continue;
        text.Append(set->productName);
        text.Append(u".");
        text.Append(set->dataVersion);
    }
    return text;
}

// A profile record with the header {id, -1, -1}, filled for the guidance trip and sent to dest.
void SendProfile(uint32_t id, uint32_t length, bool truck, int32_t dest) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return;
    uint8_t record[kTruckProfileBytes] = {};
    MsgHeader(id).Write(record);
    const int32_t filled = truck ? FillTruckRoutingProfile(GuidanceTripId(), record, length, id)
                                 : FillRoutingProfile(GuidanceTripId(), record, length);
    if (filled) messenger->Send(record, length, dest);
}

} // namespace

void QorSdkMain_SetControlServices(const SdkControlServices* services) {
    g_services = services ? services : &g_program;
}

const SdkControlServices& SdkControlServicesInUse() {
    return *g_services;
}

void QorSdkMain_SetLiveControl(uint32_t (*enabledServices)(AppHub*),
                               void (*setEnabledServices)(AppHub*, uint32_t),
                               void (*setShowDespiteDistance)(AppHub*, uint8_t)) {
    g_program.enabledServices = enabledServices ? enabledServices : &NoServices;
    g_program.setEnabledServices = setEnabledServices ? setEnabledServices : &NoSetServices;
    g_program.setShowDespiteDistance = setShowDespiteDistance ? setShowDespiteDistance : &NoShowDespite;
}

void QorSdkMain::OnMapPan(uint32_t, const SdkMessageView& message) {
    int32_t code = -1, percent = -1;
    if (message.bytes != nullptr && message.length >= kMapPanBytes &&
        msgwire::GetU32(message.bytes) == kMapPanId) {
        code = msgwire::GetI32(message.bytes + 16);
        percent = msgwire::GetI32(message.bytes + 20);
    }
    int32_t result = -1;
    if (owner != nullptr && code >= 0 && code < kPanCodes) {
        const float step = float(percent) * kPercent;
        for (uint32_t flags : kPans[code % 8])
            if (flags != 0) result = g_services->panMap(owner->MainMapId(), flags, step);
    }
    Msg_SendGenericData(int32_t(kMapPanId), result, 0, replyTo);
}

void QorSdkMain::OnResize(uint32_t, const SdkMessageView& message) {
    int32_t a = -1, b = -1, c = -1, d = -1;
    if (message.bytes != nullptr) DecodeResizeTrovela(message.bytes, message.length, &a, &b, &c, &d);
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->resizeHook != nullptr) root->resizeHook(b, a, c, d);
    Msg_SendGenericData(kReplyResized, 1, 0, replyTo);
}

void QorSdkMain::OnCustomInfobar(uint32_t, const SdkMessageView& message) {
    if (message.bytes == nullptr || message.length < kMsgHeaderBytes ||
        msgwire::GetU32(message.bytes) != MSG_ID_CustomInfobar)
        return;
    // Texts past the end stay empty.
    MsgString mode, single, left, right;
    const uint8_t* end = message.bytes + message.length;
    const uint8_t* pos = message.bytes + kMsgHeaderBytes;
    for (MsgString* field : {&mode, &single, &left, &right})
        if (pos != nullptr) pos = MsgString::Read(*field, pos, end);
    const char* kUser = "User Settings";
    if (Is(mode, u"Cycle Infobar")) {
        Config_SetUserInt(kUser, "InfobarDisplayType", kInfobarCycle);
    } else if (Is(mode, u"Dual")) {
        Config_SetUserInt(kUser, "InfobarDisplayType", kInfobarDual);
        Config_SetUserInt(kUser, "InfobarLeftSideIndex", InfobarItem(left.text));
        Config_SetUserInt(kUser, "InfobarRightSideIndex", InfobarItem(right.text));
    } else if (Is(mode, u"Single")) {
        Config_SetUserInt(kUser, "InfobarDisplayType", kInfobarSingle);
        Config_SetUserInt(kUser, "InfobarLeftSideIndex", InfobarItem(single.text));
    }
}

// The navigation screen controller computes the detour; without it there is none to show.
void QorSdkMain::OnShowDetour(uint32_t, const SdkMessageView&) {}

void QorSdkMain::OnTripDetour(uint32_t, const SdkMessageView& message) {
    TripDetourExtra record;
    record.value1 = kDetourDefaultCommand;
    if (message.bytes != nullptr) ReadTripDetourExtra(record, message.bytes, message.length);
    ConfigStore* store = GetConfigStore();
    const bool automatic = store != nullptr && store->GetInt("SDK", "AutomaticAcceptDetour") != 0;
    // The detour's own steps belong to the navigation screen controller; the receiver is held here.
    bool reply = false;
    int receiver = 0; // 1 open, -1 close
    switch (record.value1) {
    case kDetourCalculate:
    case kDetourSelect:
        receiver = -1;
        reply = true;
        break;
    case kDetourOpenReceiver:
    case kDetourCancel:
    case kDetourCancelToo:
    case kDetourDropPending:
    case kDetourApply:
    case kDetourClear:
        receiver = 1;
        break;
    default:
        return;
    }
    if (!automatic && receiver != 0) g_services->holdReceiver(receiver > 0);
    if (!reply) return;
    g_services->routeFigures(&record.value2, &record.value3);
    SendTripDetourExtra(record, -1, replyTo);
}

void QorSdkMain::OnRequestRoutingProfile(uint32_t, const SdkMessageView&) {
    SendProfile(MSG_ID_RoutingProfile, kRoutingProfileBytes, false, replyTo);
}

void QorSdkMain::OnRequestTruckRoutingProfile(uint32_t id, const SdkMessageView&) {
    if (id == MSG_ID_RequestTruckRoutingProfileEx)
        SendProfile(MSG_ID_TruckRoutingProfileEx, kTruckProfileBytes, true, replyTo);
    else
        SendProfile(MSG_ID_TruckRoutingProfile, kTruckProfileShortBytes, true, replyTo);
}

void QorSdkMain::OnVersionInfo(uint32_t, const SdkMessageView&) {
    char app[kVersionBytes] = "";
    g_services->appVersion(app, sizeof app);
    VersionInfoMsg version;
    version.header = MsgHeader(0);
    if (app[0] != 0)
        SetTextField(version.texts[0], app);
    else
        SetTextFieldW(version.texts[0], NoVersionText().GetBuffer());
    SetTextFieldW(version.texts[1], DataVersion("LRGridDir").GetBuffer());
    SetTextFieldW(version.texts[2], DataVersion("CitiesDir").GetBuffer());
    SetTextFieldW(version.texts[3], PlaceSetVersions().GetBuffer());
    SendVersionInfo(version, replyTo);
}
