#include "qorapp/qorlivemain/LiveMessagingServices.h"

#include "LiveMsg/Messenger/ConnectionInfo.h"
#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/MessengerPort.h"
#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/AppSdkGuidance.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgIdFilter.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/LiveSdkMainLink.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "widgets/GuiRoot.h"

namespace {

constexpr const char* kSource = "LiveMessagingController.cpp";
constexpr const char* kCategory = "sdkmessage";
constexpr int32_t kLocalDestination = -3;
// Miles per hour below which the vehicle stands; walkers and cyclists (vehicle types 7 to 9) go slower.
constexpr double kSlowSpeedMph = 5.0;
constexpr double kSlowSpeedSlowVehicleMph = 2.0;
constexpr int32_t kFirstSlowVehicle = 7;
constexpr int32_t kLastSlowVehicle = 9;

AppContainerRoot* ContainerRoot() {
    return dynamic_cast<AppContainerRoot*>(GetGuiRoot());
}

// Guidance only when it runs: the one-second drain must not start it.
GpsManager* RunningGpsManager() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

CTrip* GuidanceTrip() {
    GpsManager* manager = RunningGpsManager();
    TripManager* trips = Trip_PeekManager();
    return manager != nullptr && trips != nullptr ? trips->GetTrip(manager->TripId()) : nullptr;
}

} // namespace

int32_t LiveMessagingServices::MessengerStarted() {
    return Msg_HasStarted();
}

void LiveMessagingServices::MessengerShutDown() {
    Msg_ShutDown();
}

int32_t LiveMessagingServices::OpenConnections() {
    return Msg_IsConnected();
}

int32_t LiveMessagingServices::MessengerStartUp(MsgStatusCallback callback) {
    const int32_t started = Msg_StartUp(callback, nullptr, 1, 1, 1, 0);
    // Guidance answers its SDK requests (position, NMEA, the guidance map's size) once the core runs;
    // the application's start could not join it, the core being started only now.
    if (started == 1) App_JoinGuidanceToSdk();
    return started;
}

void LiveMessagingServices::SetServerConnectionsEnabled(bool on) {
    ::SetServerConnectionsEnabled(on);
}

void LiveMessagingServices::SetAnonymousLoginSwitch(bool on) {
    Messenger::SetAnonymousLoginSwitch(on);
}

MsgIdFilter* LiveMessagingServices::Filter() {
    // The library's reference first: a core started without it would be shut down, and made again
    // without these words, by the start-up that follows.
    Initialize_Qorsdk();
    return GetMsgIdFilter();
}

ReceiveQueue* LiveMessagingServices::ReceivedQueue() {
    return SdkCore::GetLocalQueue();
}

ReceiveQueue* LiveMessagingServices::LiveMessageList() {
    return SdkCore::GetLiveQueue();
}

LiveConnectionKind LiveMessagingServices::ConnectionKind(int32_t connectionId) {
    if (connectionId == kLocalDestination) return LiveConnectionKind::kLocal;
    MessengerPort* messenger = SdkCore::GetMessenger();
    const int32_t type = messenger != nullptr ? messenger->ConnectionTypeOf(connectionId) : 0;
    if (type == kConnectionSdk) return LiveConnectionKind::kSdk;
    if (type == kConnectionServer) return LiveConnectionKind::kServer;
    return LiveConnectionKind::kUnknown;
}

bool LiveMessagingServices::SdkLoggingOn() {
    return MsgExportLoggingOn();
}

void LiveMessagingServices::LogInfo(int32_t line, const char* text) {
    MsgExportLogf(kSource, line, text, 0);
}

void LiveMessagingServices::LogWarning(int32_t line, const char* text, uint32_t id, int32_t connectionId) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return;
    log->Printf(log->FindOrAddCategory(kCategory), kLogWarning, kSource, line,
                "%s (0x%08X, connection 0x%08X)", text, unsigned(id), unsigned(connectionId));
}

int32_t LiveMessagingServices::SendGenericData(int32_t dataId, int32_t value, int32_t value2,
                                               int32_t destination) {
    return Msg_SendGenericData(dataId, value, value2, destination);
}

void LiveMessagingServices::SendBusEvent(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

int32_t LiveMessagingServices::AmicorServerMessage(const uint8_t* message, uint32_t length) {
    AmicorMessaging* engine = GetAmicorMessaging();
    return engine ? engine->OnServerMessage(message, length) : 0;
}

int32_t LiveMessagingServices::DispatchToSdk(uint32_t id, const uint8_t* message, uint32_t length) {
    return LiveDispatchToSdkMain(PeekAppHub(), id, message, length);
}

bool LiveMessagingServices::SdkTripMode() {
    return LiveSdkMainTripMode(PeekAppHub());
}

void LiveMessagingServices::SetSdkTripMode(bool on) {
    LiveSetSdkMainTripMode(PeekAppHub(), on);
}

bool LiveMessagingServices::CallWindowModeCallback(int32_t /*mode*/) {
    // No part of the program registers a window-mode callback on the container root yet.
    return false;
}

void LiveMessagingServices::HideMainWindow() {
    if (AppContainerRoot* root = ContainerRoot()) root->HideMainWindow();
}

void LiveMessagingServices::ShowMainWindow() {
    if (AppContainerRoot* root = ContainerRoot()) root->ShowMainWindow();
}

void LiveMessagingServices::SayPrompt(int32_t prompt) {
    if (SpeechMgr* speech = GetSpeechMgr()) speech->SayPrompt(prompt);
}

double LiveMessagingServices::NextManeuverDistance() {
    double distance = -1.0;
    if (GuidanceModule::Instance().IsInitialised())
        if (GuidanceState* state = Guidance_GetState())
            if (state->GetNextManeuverDistance(&distance) == 0) distance = -1.0;
    return distance;
}

int32_t LiveMessagingServices::InstructionFlag() {
    GpsManager* manager = RunningGpsManager();
    return manager != nullptr ? manager->InstructionKind() : 0;
}

double LiveMessagingServices::InstructionDistance() {
    GpsManager* manager = RunningGpsManager();
    return manager != nullptr ? manager->GetDistanceValue(false) : 0.0;
}

int32_t LiveMessagingServices::GuidanceTripStops() {
    CTrip* trip = GuidanceTrip();
    return trip != nullptr ? trip->GetStopCount() : 0;
}

double LiveMessagingServices::CurrentSpeed() {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return 0.0;
    GpsPosition position{};
    gps.GetFix(&position);
    return position.speed;
}

double LiveMessagingServices::SlowSpeed() {
    CTrip* trip = GuidanceTrip();
    const int32_t vehicle = trip != nullptr ? trip->GetOption(TripOption::kVehicleType) : 0;
    return vehicle >= kFirstSlowVehicle && vehicle <= kLastSlowVehicle ? kSlowSpeedSlowVehicleMph
                                                                       : kSlowSpeedMph;
}

int32_t LiveMessagingServices::SetGuidanceMode(int32_t mode) {
    GpsManager* manager = Guidance_GetGpsManager();
    return manager != nullptr ? manager->SetGuidanceMode(mode) : 0;
}

LiveMessagingServices& DefaultLiveMessagingServices() {
    static LiveMessagingServices services;
    return services;
}
