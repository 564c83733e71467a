/*
 * Carries out the live messaging controller's requests against the program's real modules:
 * messenger, trips, guidance, map, GPS, speech and windows. Most methods look a module up at the
 * moment of the call, forward to it and turn its absence into a neutral answer such as 0, false or
 * -1.0, so the controller can run while parts of the program are down. The helpers at the top
 * decide which trip and which guidance objects the methods work on. The one state kept between
 * calls is the shared image region, made by the first render that needs it and reused after that.
 * Two orders count: the filter words are set before the messenger starts, and a map image is
 * rendered before its readers are signalled.
 */
#include "qorapp/qorlivemain/LiveMessagingServices.h"

#include <cstring>

#include "LiveMsg/Messenger/ConnectionInfo.h"
#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/Messenger/MsgConnection.h"
#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/AppSdkGuidance.h"
#include "app/AppTraffic.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "dqorutil/NamedSharedMemory.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/WideLiteral.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapErrors.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgTurnData.h"
#include "msg/TripMsg.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/LiveSdkMainLink.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/live/LiveFriendRequests.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kSource = "LiveMessagingController.cpp";
constexpr const char* kCategory = "sdkmessage";
// The destination of this process's own messages. It names no messenger connection, so
// ConnectionKind tests for it before any lookup.
constexpr int32_t kLocalDestination = -3;
// Miles per hour below which the vehicle stands; walkers and cyclists (vehicle types 7 to 9) go slower.
constexpr double kSlowSpeedMph = 5.0;
constexpr double kSlowSpeedSlowVehicleMph = 2.0;
constexpr int32_t kFirstSlowVehicle = 7;
constexpr int32_t kLastSlowVehicle = 9;
// The largest guidance map a client may ask for: an 800 x 480 panel at 16 bits a pixel.
constexpr uint32_t kSharedImageBytes = 800u * 480u * 2u;
constexpr int32_t kImageKind16Bit = 3;
constexpr int32_t kGuidanceModePlanning = 1;
// The trip id that stands for the current trip when guidance or a view supplies none.
constexpr int32_t kCurrentTrip = -1;
// The driving view a played track is watched in.
constexpr int32_t kNavViewDriving = 3;
constexpr double kNorthUp = 0.0;

// Null when there is no GUI root or when the root is of another type, so callers test the result
// before using it.
AppContainerRoot* ContainerRoot() {
    return dynamic_cast<AppContainerRoot*>(GetGuiRoot());
}

// Guidance only when it runs: the one-second drain must not start it.
GpsManager* RunningGpsManager() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

// Null when guidance is not running, even if trips are loaded. CurrentTrip differs here: it falls
// back to the current trip.
CTrip* GuidanceTrip() {
    GpsManager* manager = RunningGpsManager();
    TripManager* trips = Trip_PeekManager();
    return manager != nullptr && trips != nullptr ? trips->GetTrip(manager->TripId()) : nullptr;
}

// While planning on the map the trip on screen, else the one guidance drives (the current trip
// without guidance).
CTrip* CurrentTrip() {
    TripManager* trips = Trip_PeekManager();
    if (trips == nullptr) return nullptr;
    GpsManager* manager = RunningGpsManager();
    // This start value survives in two cases: guidance is not running, or it is planning and the
    // hub has no current view.
    int32_t id = kCurrentTrip;
    if (manager != nullptr && manager->GuidanceMode() == kGuidanceModePlanning) {
        AppHub* hub = PeekAppHub();
        HubCurrentView* view = hub ? hub->GetCurrentView() : nullptr;
        if (view != nullptr) id = view->tripId;
    } else if (manager != nullptr) {
        id = manager->TripId();
    }
    return trips->GetTrip(id);
}

// Builds the full path for a trip file. No separator is added between folder and name, so the
// folder string has to end with one. Without a settings store the result is the bare file name.
CWideString InSaveFolder(const char* fileName) {
    CWideString path;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", path, true);
    CWideString name;
    name.AssignNarrow(fileName, int32_t(std::strlen(fileName)));
    path.Append(name);
    return path;
}

} // namespace

// TripApi_SaveTrip is given only the trip's id, so the target path travels in the trip's own save
// name. The name is swapped for the call and put back whatever the call answers; otherwise a
// client's export would change where the user's next ordinary save goes.
int32_t LiveMessagingServices::SaveTripAs(const char* fileName) {
    CTrip* trip = CurrentTrip();
    if (trip == nullptr) return 0;
    // A copy, not a reference: the next line overwrites the trip's own string.
    const CWideString kept = trip->SaveFileName();
    trip->SetSaveFileName(InSaveFolder(fileName));
    const int32_t saved = TripApi_SaveTrip(trip->Id());
    trip->SetSaveFileName(kept);
    return saved;
}

// Same swap as in SaveTripAs, but on the file name, which is a separate property of the trip from
// the save name.
int32_t LiveMessagingServices::LoadTripFrom(const char* fileName) {
    CTrip* trip = CurrentTrip();
    TripManager* trips = Trip_PeekManager();
    if (trip == nullptr || trips == nullptr) return 0;
    const CWideString kept = trip->FileName();
    trip->SetFileName(InSaveFolder(fileName));
    const int32_t loaded = TripApi_LoadTrip(trip->Id());
    // Runs after the load and before the old name returns, and also when the load failed.
    trips->SyncProfiles();
    trip->SetFileName(kept);
    return loaded;
}

// The region comes from HeapNew, so it has to go back through HeapDelete.
LiveMessagingServices::~LiveMessagingServices() {
    HeapDelete(m_guidanceImage);
}

int32_t LiveMessagingServices::GuidanceMapId() {
    if (!GuidanceModule::Instance().IsInitialised()) return 0;
    const int32_t id = Guidance_GetGuidanceMapId();
    // Zero and negative ids both become 0, so callers have one value to test for "no map".
    return id > 0 ? id : 0;
}

// AcquireById takes a reference that Release gives back, so a new exit between the two must
// release as well. The heading is set only if centring worked, and the first failing step's code
// is returned; a failed heading leaves the map already centred.
int32_t LiveMessagingServices::CenterMapNorthUp(int32_t mapId, int32_t longitude, int32_t latitude,
                                                double halfSize) {
    MapInstanceList* list = GetMapInstanceList();
    MapInstance* map = list ? list->AcquireById(mapId) : nullptr;
    if (map == nullptr) return kMapErrorNoSuchMap;
    const GeoPoint centre{longitude, latitude};
    int32_t result = map->SetCenter(&centre, float(halfSize));
    if (result == 0) result = map->SetHeading(kNorthUp);
    map->Release();
    return result;
}

// Works in two passes: the first call has no buffer and only learns the image size, the second
// copies the pixels into the shared region. The region is laid out as a prefix, whose first four
// bytes hold the image's byte count, followed by the pixels.
int32_t LiveMessagingServices::RenderMapToSharedImage(int32_t mapId, int32_t width, int32_t height) {
    uint32_t bytes = 0;
    int32_t result = Map_RenderImage(mapId, width, height, nullptr, &bytes, kImageKind16Bit);
    if (result != 0) return result;
    // The size is checked before anything is written, because the region never grows. The limit is
    // 800 x 480 x 2 = 768000 bytes: an image of exactly 768000 passes, one of 768002 is turned
    // away.
    if (bytes == 0 || bytes > kSharedImageBytes) return kMapErrorBadCount;
    // The region is always made for the largest image, not for this one, so a later and bigger map
    // fits without making it again.
    if (m_guidanceImage == nullptr) {
        char mapping[kSharedMemNameBytes + 1], mutex[kSharedMemNameBytes + 8];
        if (!SharedImageNames(mapping, sizeof mapping, mutex, sizeof mutex)) return kMapErrorNoMemory;
        m_guidanceImage = HeapNew<NamedSharedMemory>(mapping, mutex, kSharedImagePrefixBytes + kSharedImageBytes, 0);
        if (m_guidanceImage == nullptr) return kMapErrorNoMemory;
        // A region another process made too small to hold the largest image is not taken.
        if (m_guidanceImage->View() == nullptr) {
            HeapDelete(m_guidanceImage);
            // Back to null, so that the next render tries to make the region again instead of
            // using one without a view.
            m_guidanceImage = nullptr;
            return kMapErrorNoMemory;
        }
    }
    // The lock covers both the pixels and the count, so a reader that takes the same mutex cannot
    // see a new count with old pixels. If it cannot be had, the previous image stays as it was.
    if (!m_guidanceImage->Lock()) return kMapErrorNoMemory;
    uint8_t* view = static_cast<uint8_t*>(m_guidanceImage->View());
    result = Map_CopyImage(mapId, view + kSharedImagePrefixBytes, &bytes);
    // Written after the copy because the copy's result decides it. On failure the count becomes 0,
    // since the pixels may be half overwritten and the old count would present them as an image.
    msgwire::PutU32(view, result == 0 ? bytes : 0);
    m_guidanceImage->Unlock();
    return result;
}

uint32_t LiveMessagingServices::SharedImageCapacity() {
    return kSharedImageBytes;
}

// Rendering does not signal by itself, so the caller does this after RenderMapToSharedImage has
// answered 0.
void LiveMessagingServices::SignalSharedImage() {
    if (NamedEvent* notifier = SdkCore::GetNotifierEvent()) notifier->Set();
}

// The three steps are independent: the view still switches when the GPS store is not initialised
// and no playback starts, and playback starts without guidance or a navigation screen.
void LiveMessagingServices::PlayTrack(const char* fileName) {
    if (Navigator* navigator = RunningGpsManager() ? Guidance_GetNavigator() : nullptr)
        navigator->RefreshRouteDrawer();
    GPSData& gps = GPSData::Instance();
    if (gps.IsInitialised()) gps.StartTrackPlayback(fileName);
    AppHub* hub = PeekAppHub();
    if (auto* nav = hub ? dynamic_cast<NavScreenController*>(hub->GetNavScreenController()) : nullptr)
        nav->SetViewMode(kNavViewDriving);
}

int32_t LiveMessagingServices::MessengerStarted() {
    return Msg_HasStarted();
}

void LiveMessagingServices::MessengerShutDown() {
    Msg_ShutDown();
}

// The answer is a number of connections, not a yes or no, despite the name of the function called.
int32_t LiveMessagingServices::OpenConnections() {
    return Msg_IsConnected();
}

int32_t LiveMessagingServices::MessengerStartUp(MsgStatusCallback callback) {
    const int32_t started = Msg_StartUp(callback, nullptr, 1, 1, 1, 0);
    // Guidance answers its SDK requests (position, NMEA, the guidance map's size) once the core runs;
    // the application's start could not join it, the core being started only now.
    if (started == 1) App_JoinGuidanceToSdk();
    // Any answer other than 1 goes back unchanged, and guidance is then not joined.
    return started;
}

// The leading :: in the body is needed: without it the name would find this method first and it
// would call itself without end.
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

// A local message is recognised even when there is no messenger. A type that is neither SDK nor
// server ends as kUnknown.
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

// The casts make negative connection numbers print as their 32-bit pattern: connection -3 appears
// as 0xFFFFFFFD.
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

int32_t LiveMessagingServices::OnLiveTrafficMessage(uint32_t id, const uint8_t* message, uint32_t length) {
    return OnTrafficMessage(id, message, length);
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

// The "none" answer of -1.0 is numerically below any hold-back distance such as 0.3 miles, so a
// caller has to rule out negative values before comparing.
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

// Without guidance the answer is 0.0, which cannot be told apart from a real distance of zero.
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
    // Zero-initialised, so the speed reads 0 if GetFix fills in nothing.
    GpsPosition position{};
    gps.GetFix(&position);
    return position.speed;
}

// Without a guidance trip the vehicle type counts as 0 and the 5 mph limit applies. At 3 mph,
// vehicle type 8 is moving (limit 2), while type 0 or type 10 is standing (limit 5).
double LiveMessagingServices::SlowSpeed() {
    CTrip* trip = GuidanceTrip();
    const int32_t vehicle = trip != nullptr ? trip->GetOption(TripOption::kVehicleType) : 0;
    return vehicle >= kFirstSlowVehicle && vehicle <= kLastSlowVehicle ? kSlowSpeedSlowVehicleMph
                                                                       : kSlowSpeedMph;
}

// Asks guidance directly and not through RunningGpsManager, so the check that guidance already
// runs does not apply here.
int32_t LiveMessagingServices::SetGuidanceMode(int32_t mode) {
    GpsManager* manager = Guidance_GetGpsManager();
    return manager != nullptr ? manager->SetGuidanceMode(mode) : 0;
}

// Without a messenger or a server connection the default link goes back, with exists false and the
// other fields 0 or false.
LiveServerLink LiveMessagingServices::ServerLink() {
    LiveServerLink link;
    auto* messenger = dynamic_cast<Messenger*>(SdkCore::GetMessenger());
    if (messenger == nullptr) return link;
    // The counted reference keeps the connection object alive while its fields are read below.
    RefPtr<MsgConnection> server = messenger->FindServerConnection();
    if (!server) return link;
    link.exists = true;
    link.loggedIn = server->LoggedIn();
    link.failedConnects = server->FailedConnects();
    link.loginType = server->Info().loginType;
    // The account belongs to the messenger, while the other fields come from the connection.
    link.accountId = messenger->AccountId();
    return link;
}

void LiveMessagingServices::ResetAmicor() {
    if (AmicorMessaging* engine = GetAmicorMessaging()) engine->Reset();
}

// The request goes out even when there is no engine to note it. A send result below 1 clears the
// engine's flag, so an earlier success does not hide a later failure.
int32_t LiveMessagingServices::RequestFriendList() {
    AmicorMessaging* engine = GetAmicorMessaging();
    const int32_t sent = SendFriendListRequest();
    if (engine != nullptr) engine->SetFriendListRequested(sent >= 1);
    return sent;
}

CWideString LiveMessagingServices::GuiText(const char* key) {
    CWideString wideKey;
    wideKey.AssignNarrow(key);
    return GetGuiDataString(wideliteral::Wide(u"text"), wideKey);
}

bool LiveMessagingServices::TakeFix(GpsFix* out) {
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return false;
    gps.TakeFix(out, 0);
    return true;
}

// When this answers 0 for lack of a GPS store or a last fix, both outputs are left untouched.
int32_t LiveMessagingServices::LastKnownFix(GpsPosition* position, PackedDateTime* when) {
    GPSData& gps = GPSData::Instance();
    LastFix* last = gps.IsInitialised() ? gps.GetLastFix() : nullptr;
    return last != nullptr ? last->Get(position, when) : 0;
}

double LiveMessagingServices::ArrivalTime(CalendarTime* out) {
    Navigator* navigator = RunningGpsManager() ? Guidance_GetNavigator() : nullptr;
    // -1.0 without a navigator keeps the rule that only values above 0.0 mean a usable estimate in
    // the output.
    return navigator != nullptr ? navigator->GetArrivalTime(out, nullptr, nullptr) : -1.0;
}

bool LiveMessagingServices::DestinationStop(StopRecord* out) {
    GpsManager* manager = RunningGpsManager();
    // Without guidance this asks for stop 1 of the current trip, whereas GuidanceTripStops reports
    // 0 stops in the same situation.
    return TripApi_GetStop(manager != nullptr ? manager->TripId() : kCurrentTrip, 1, out) != 0;
}

int32_t LiveMessagingServices::SendPositionMessage(double latitude, double longitude, double speed, double course,
                                                   int32_t date, int32_t time) {
    return SendPositionMsg(latitude, longitude, speed, course, date, time);
}

int32_t LiveMessagingServices::SendEta(const char16_t* name, const char16_t* address, const char16_t* city,
                                       const char16_t* state, int32_t latitude, int32_t longitude,
                                       int32_t arrivalDate, int32_t arrivalMinute) {
    return SendEtaMessage(name, address, city, state, latitude, longitude, arrivalDate, arrivalMinute);
}

int32_t LiveMessagingServices::SendPanicMessage(double latitude, double longitude, double speed, double course,
                                                int32_t date, int32_t time, int32_t firstValue, int32_t quality2,
                                                int32_t quality3, int16_t quality4, int16_t quality5) {
    return ::SendPanic(latitude, longitude, speed, course, date, time, firstValue, quality2, quality3, quality4,
                       quality5);
}

// One instance for every caller, made on the first call. It lives until the program exits, and its
// shared image region with it.
LiveMessagingServices& DefaultLiveMessagingServices() {
    static LiveMessagingServices services;
    return services;
}
