// Generic Data: SDK clients read and change single settings and trigger single actions of the navigator
// with {data id, value}. Every action answers the current value of its setting, so a client reads any
// of them by sending a value the setting refuses (-1 works for all).
#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgString.h"
#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "qorapp/qorsdkmain/QorSdkControl.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "widgets/GuiRoot.h"

namespace {

// The request: {data id, value} after the header.
constexpr uint32_t kGenericDataBytes = 24;
constexpr int32_t kOnlyReport = -1;

// Reply ids that are not the request's own.
constexpr int32_t kReplySdkTripMode = 67;
constexpr int32_t kReplyGuiState = 63;

// Program events clients post.
constexpr uint32_t kEventClientValue = 66;
constexpr uint32_t kEventClientNoPayload = 37;

// Route overview: view mode 5; the modes a return from it does not go back to.
constexpr int32_t kViewModeOverview = 5;
// Position-log marks of the SDK trip mode, as the log reads them: 3 a trip's start, 2 its stop.
constexpr int32_t kMarkSdkTripOn = 3;
constexpr int32_t kMarkSdkTripOff = 2;
// Stop 1 is the SDK trip's destination.
constexpr int32_t kSdkTripStop = 1;
// The language whose compass is drawn in its own style.
constexpr int32_t kOwnCompassLanguage = 18;
constexpr int32_t kOwnCompass = 2;
// The speech output level 41 sets and 42 reports: the players take multipliers 1 to 10.
constexpr int32_t kSpeechLevelMin = 1;
constexpr int32_t kSpeechLevelMax = 10;
// Speed-dependent zoom level 64 asks for.
constexpr int32_t kSpeedZoomLevel = 1;
constexpr uint32_t kLiveServiceMessenger = 0x1;

constexpr uint32_t kRoadBytes = 32;
constexpr uint32_t kStateBytes = 4;
// "Current Location": 20 bytes of numbers, two 16-bit and one 32-bit value, then four texts.
constexpr uint32_t kCurrentLocationNumbers = 28;

constexpr const char* kUser = "User Settings";

int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

int32_t GuidanceTripId() {
    return SdkTripServicesInUse().guidanceTripId();
}

// Guidance is asked only while it runs: asking starts it.
GuidanceState* RunningGuidanceState() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}
GpsManager* RunningGpsManager() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

Speech* SpeechModule() {
    return &Speech::Instance();
}

// A setting of the user layer written when the value lies in [low, high].
void WriteIfIn(const char* section, const char* key, int32_t value, int32_t low, int32_t high) {
    if (InRange(value, low, high)) Config_SetUserInt(section, key, value);
}

void PostEvent(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

CWideString NavDialogName() {
    CWideString name;
    name.Assign(u"navdlg_2d");
    return name;
}

void RedrawGuiRoot() {
    if (GuiRoot* root = GetGuiRoot()) root->SetState(WidgetState::kNeedsRedraw, true);
}

} // namespace

void QorSdkMain::AnswerGenericData(int32_t replyId) {
    int32_t value = 0;
    Speech* speech = SpeechModule();
    switch (replyId) {
    case 8:
        if (owner == nullptr || owner->GetCurrentView() == nullptr) return;
        value = GetDistanceUnits();
        break;
    case 12:
        value = speech->speechEnabled.load() ? 1 : 0;
        break;
    case 14:
        // The navigation screen controller's view mode: none is there yet.
        value = -1;
        break;
    case 21:
        value = speech->muted.load() ? 0 : 1;
        break;
    case 23: {
        GuidanceState* state = RunningGuidanceState();
        value = state != nullptr && state->headingUp != 0 ? 1 : 0;
        break;
    }
    case 27:
        value = SdkControlServicesInUse().receiverHeld() ? 1 : 0;
        break;
    case 29:
        if (owner == nullptr) return;
        value = SdkCore::MenuFlag() != 0 ? 1 : 0;
        break;
    case 31:
        value = TripApi_GetOption(GuidanceTripId(), TripOption::kRouteType);
        break;
    case 38:
        // No info-bar preset matches without the navigation screen controller.
        value = -1;
        break;
    case 42:
        value = speech->volumeMultiplier.load();
        break;
    case 46:
        value = SettingInt(kUser, "DayNightMode");
        break;
    case 54:
        value = SettingInt(kUser, "MaxTypeAhead");
        break;
    case 59:
        value = TripApi_GetOption(GuidanceTripId(), TripOption::kFerryClosed);
        break;
    case 60:
        // The route overview is a view mode of the navigation screen controller, which is not there.
        value = 0;
        break;
    case 64:
    case 69:
        value = 0;
        break;
    case 70:
    case 112:
    case 113:
        value = 1;
        break;
    case 71:
        value = SettingInt(kUser, "Backlight");
        break;
    case 72:
        value = SettingInt("Graphics", "ForceOrientation");
        break;
    case 74:
        value = Config_GetBool(kUser, "Display3DLandmarks") ? 1 : 0;
        break;
    case 77:
        value = SettingInt(kUser, "ShowCompass");
        break;
    case 78:
        value = SettingInt("ConnectionInfo0", "Enabled");
        break;
    case 90:
        value = SettingInt("Geocoding", "RelaxCityMatch");
        break;
    case 91:
        value = SettingInt("Geocoding", "RelaxZipMatch");
        break;
    case 93:
        // The truck-warning alert type: off while the alert manager is not there.
        value = 0;
        break;
    case 95:
        value = 2;
        break;
    case 97:
        value = SettingInt(kUser, "DisplayPOIs");
        break;
    case 98:
        value = SettingInt(kUser, "ShowDespiteDist");
        break;
    case 99:
        value = SettingInt("TruckWarnings", "TruckAlertsToSDKOnly");
        break;
    case 100:
        value = SettingInt(kUser, "EraseTripOnExit");
        break;
    case 101:
        value = SettingInt("TMC", "Enabled");
        break;
    case 102:
        value = SettingInt("TMC", "TrafficIcon");
        break;
    default:
        return;
    }
    Msg_SendGenericData(replyId, value, 0, replyTo);
}

void QorSdkMain::ToggleSdkTripMode() {
    const SdkControlServices& services = SdkControlServicesInUse();
    if (sdkTripMode) {
        TripManager* manager = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
        if (CTrip* trip = manager ? manager->GetTrip(GuidanceTripId()) : nullptr) {
            trip->DeleteStop(kSdkTripStop);
            trip->DiscardRoute(true);
        }
        services.markPositionLog(kMarkSdkTripOff);
    } else {
        services.markPositionLog(kMarkSdkTripOn);
    }
    sdkTripMode = !sdkTripMode;
}

void QorSdkMain::GetReportedRoad(char* road, uint32_t roadSize, char* state, uint32_t stateSize) {
    if (roadSize > 0) road[0] = 0;
    if (stateSize > 0) state[0] = 0;
    if (!SdkControlServicesInUse().reportedRoad(road, roadSize, state, stateSize)) {
        if (roadSize > 0) road[0] = 0;
        if (stateSize > 0) state[0] = 0;
    }
    if (roadSize > 0) road[roadSize - 1] = 0;
    if (stateSize > 0) state[stateSize - 1] = 0;
}

void QorSdkMain::SendCurrentLocation() {
    char road[kRoadBytes], state[kStateBytes];
    GetReportedRoad(road, sizeof road, state, sizeof state);
    MsgString texts[4];
    SetTextField(texts[0], "");
    SetTextField(texts[1], "");
    SetTextField(texts[2], road);
    SetTextField(texts[3], state);
    uint32_t size = kMsgHeaderBytes + kCurrentLocationNumbers;
    for (const MsgString& t : texts)
        size += t.WireSize();
    uint8_t* message = static_cast<uint8_t*>(AllocBlock(size, "SendCurrentLocation", true, false));
    if (message == nullptr) return;
    std::memset(message, 0, size);
    MsgHeader(MSG_ID_CurrentLocation).Write(message);
    uint8_t* pos = message + kMsgHeaderBytes + kCurrentLocationNumbers;
    for (const MsgString& t : texts)
        pos = pos ? MsgString::Write(t, pos, message + size) : nullptr;
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (pos != nullptr && messenger != nullptr) messenger->Send(message, size, replyTo);
    ProgramFree(message);
}

void QorSdkMain::OnGenericData(uint32_t, const SdkMessageView& message) {
    if (message.bytes == nullptr || message.length < kGenericDataBytes) return;
    int32_t dataId = -1, value = -1;
    Msg_GenericDataGet(message.bytes, &dataId, &value);
    const SdkControlServices& services = SdkControlServicesInUse();
    Speech* speech = SpeechModule();
    const bool report = value == kOnlyReport;
    switch (dataId) {
    case 2:
    case 3: {
        const bool toggles = (dataId == 2) == sdkTripMode;
        if (toggles) ToggleSdkTripMode();
        Msg_SendGenericData(kReplySdkTripMode, toggles ? 0 : -1, 0, replyTo);
        return;
    }
    case 5:
        // The guidance map image is sent by its own sender, which renders nothing yet.
        return;
    case 6:
        if (owner == nullptr) return;
        Msg_SendGenericData(6, services.zoomMap(owner->MainMapId(), double(float(value) * 0.01f)), 0, replyTo);
        return;
    case 7:
        if ((value == 0 || value == 1) && owner != nullptr) {
            SetDistanceUnits(value);
            RedrawGuiRoot();
        }
        AnswerGenericData(8);
        return;
    case 11:
        if (!report) speech->speechEnabled.store(value != 0);
        AnswerGenericData(12);
        return;
    case 14:
        // Without the navigation screen controller no view mode is set.
        AnswerGenericData(14);
        return;
    case 17:
        SendCurrentLocation();
        return;
    case 20:
        if ((value == 1 && speech->muted.load()) || (value == 0 && !speech->muted.load())) {
            speech->muted.store(value == 0);
            speech->mutedSaved.store(value == 0);
        }
        AnswerGenericData(21);
        return;
    case 22:
        if ((value == 0 || value == 1) && owner != nullptr) {
            if (GuidanceState* state = RunningGuidanceState()) state->headingUp = uint8_t(value);
            Config_SetUserInt("GPSInfo", "MapHeadingUp", value);
        }
        AnswerGenericData(23);
        return;
    case 26:
        if (!report) services.holdReceiver(value != 0);
        AnswerGenericData(27);
        return;
    case 28:
        if (!report) SdkCore::SetMenuFlag(value != 0 ? 1 : 0);
        AnswerGenericData(29);
        return;
    case 30:
        if (!report) TripApi_SetOption(GuidanceTripId(), TripOption::kRouteType, value);
        AnswerGenericData(31);
        return;
    case 34: {
        CodeValueEventPayload payload(value, 0);
        PostEvent(kEventClientValue, &payload);
        return;
    }
    case 37:
        // The info-bar presets belong to the navigation screen controller, which is not there.
        AnswerGenericData(38);
        return;
    case 40:
        if (GpsManager* gps = RunningGpsManager()) gps->SpeakInstruction(false, false, true);
        return;
    case 41:
        if (InRange(value, kSpeechLevelMin, kSpeechLevelMax)) speech->volumeMultiplier.store(value);
        AnswerGenericData(42);
        return;
    case 45:
        if (!report) ApplyDayNightMode(value);
        AnswerGenericData(46);
        return;
    case 53:
        if (!report) Config_SetUserInt(kUser, "MaxTypeAhead", value);
        AnswerGenericData(54);
        return;
    case 55:
        // The client's place search starts again with its next search.
        ResetPoiSearch();
        Msg_SendGenericData(55, 0, 0, replyTo);
        return;
    case 56:
        searchResults.RemoveAll();
        searchNext = 0;
        Msg_SendGenericData(56, 0, 0, replyTo);
        return;
    case 58:
        if (!report) {
            TripApi_SetOption(TripManager::kCurrentTrip, TripOption::kFerryClosed, value);
            TripApi_SetOption(GuidanceTripId(), TripOption::kFerryClosed, value);
            if (TripManager* manager = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr)
                manager->SaveActiveProfile();
        }
        AnswerGenericData(59);
        return;
    case 60: {
        GpsManager* gps = RunningGpsManager();
        const int32_t trip = gps != nullptr && gps->GuidanceMode() == 1 && owner != nullptr &&
                                     owner->GetCurrentView() != nullptr
                                 ? owner->GetCurrentView()->tripId
                                 : GuidanceTripId();
        if (owner != nullptr) Map_ZoomToRoute(owner->MainMapId(), trip);
        AnswerGenericData(60);
        return;
    }
    case 62: {
        GuiRoot* root = GetGuiRoot();
        if (root == nullptr) {
            Msg_SendGenericData(kReplyGuiState, 0, 0, replyTo);
            return;
        }
        if (report) {
            Msg_SendGenericData(kReplyGuiState, root->stateHook ? root->stateHook(0, 0) : 0, 0, replyTo);
            return;
        }
        root->SetFullScreenSuppressed(value > 0);
        Msg_SendGenericData(kReplyGuiState, value > 0 ? 1 : 0, 0, replyTo);
        return;
    }
    case 64:
        if (GuidanceState* state = RunningGuidanceState()) state->SetSpeedZoomLevel(kSpeedZoomLevel);
        AnswerGenericData(64);
        return;
    case 69:
        PostEvent(kEventClientNoPayload, nullptr);
        AnswerGenericData(69);
        return;
    case 70: {
        TripManager* manager = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
        const int32_t viewTrip =
            owner != nullptr && owner->GetCurrentView() ? owner->GetCurrentView()->tripId : -1;
        CTrip* trip = manager ? manager->GetTrip(viewTrip) : nullptr;
        if (TripStop* stop = trip != nullptr && value >= 0 ? trip->GetStop(value) : nullptr) {
            // A stop becomes a waypoint and back: the route through it changes.
            stop->stop.Show = stop->stop.Show ? 0 : 1;
            trip->Invalidate(kChangeRoute);
            TripApi_SaveTrip(GuidanceTripId());
        }
        AnswerGenericData(70);
        return;
    }
    case 71:
        if (InRange(value, 0, 3)) GpsManager::SetBacklightMode(value);
        AnswerGenericData(71);
        return;
    case 72:
        if (InRange(value, 0, 2)) {
            if (CQorSurfaceMgr* surfaces = GetSurfaceMgr())
                surfaces->SetForceOrientation(value);
            else
                Config_SetUserInt("Graphics", "ForceOrientation", value);
        }
        AnswerGenericData(72);
        return;
    case 74:
        if (value == 0 || value == 1) Config_SetUserBool(kUser, "Display3DLandmarks", value != 0);
        AnswerGenericData(74);
        return;
    case 77:
        if (InRange(value, 0, 2)) {
            const int32_t stored =
                value == 0 ? 0 : (services.languageNumber() == kOwnCompassLanguage ? kOwnCompass : 1);
            Config_SetUserInt(kUser, "ShowCompass", stored);
            if (GuiRoot* root = GetGuiRoot())
                if (QorWidget* dialog = root->FindDialog(NavDialogName()))
                    dialog->SetState(WidgetState::kNeedsRedraw, true);
        }
        AnswerGenericData(77);
        return;
    case 78:
        if (!report)
            services.setEnabledServices(owner, services.enabledServices(owner) ^ kLiveServiceMessenger);
        AnswerGenericData(78);
        return;
    case 80:
        services.holdReceiver(false);
        Msg_SendGenericData(80, 0, 0, replyTo);
        return;
    case 90:
        WriteIfIn("Geocoding", "RelaxCityMatch", value, 0, 2);
        AnswerGenericData(90);
        return;
    case 91:
        if (value == 0 || value == 2 || value == 3) Config_SetUserInt("Geocoding", "RelaxZipMatch", value);
        AnswerGenericData(91);
        return;
    case 93:
    case 95:
        // The alert manager's truck warnings: nothing to switch while it is not there.
        AnswerGenericData(dataId);
        return;
    case 97:
        WriteIfIn(kUser, "DisplayPOIs", value, 0, 2);
        AnswerGenericData(97);
        return;
    case 98:
        if (value == 0 || value == 1) {
            Config_SetUserInt(kUser, "ShowDespiteDist", value);
            services.setShowDespiteDistance(owner, uint8_t(value));
        }
        AnswerGenericData(98);
        return;
    case 99:
        WriteIfIn("TruckWarnings", "TruckAlertsToSDKOnly", value, 0, 1);
        AnswerGenericData(99);
        return;
    case 100:
        WriteIfIn(kUser, "EraseTripOnExit", value, 0, 1);
        AnswerGenericData(100);
        return;
    case 101:
        WriteIfIn("TMC", "Enabled", value, 0, 1);
        AnswerGenericData(101);
        return;
    case 102:
        if (value == 0 || value == 1) {
            MapDrawer* drawer = nullptr;
            if (owner != nullptr && Map_GetDrawer(owner->MainMapId(), "Traffic", &drawer) == 0 && drawer) {
                drawer->SetVisible(value == 1);
                if (GuiRoot* root = GetGuiRoot()) {
                    root->SetState(WidgetState::kNeedsRedraw, true);
                    root->Refresh();
                }
            }
            Config_SetUserInt("TMC", "TrafficIcon", value);
        }
        AnswerGenericData(102);
        return;
    case 112:
    case 113:
        // The traffic alert type keeps no events while the alert manager is not there.
        AnswerGenericData(dataId);
        return;
    default:
        return;
    }
}
