/*
 * Carries messages from the receive queue to their handlers and keeps the state of the live server
 * link. Messenger events arrive in OnMessengerEvent, go over the bus and come back to
 * OnConnectionEvent, which sets the countdowns that the state queries read. Walk takes messages
 * out of the queue under its lock and hands each to RouteMessage, which checks the connection it
 * came from before most handlers may act on it. OnSecondTick runs the countdowns and then the
 * position and arrival reports. In the connect and log-in countdowns -1 means not running and 0
 * means lapsed, so the two must not be confused.
 */
#include "qorapp/qorlivemain/LiveMessagingController.h"

#include <climits>
#include <cmath>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "guidance/PositionLog.h"
#include "msg/MsgIdFilter.h"
#include "msg/ReceiveQueue.h"
#include "qorapp/qorlivemain/live/LiveMessages.h"
#include "qortmc/receiver/QORTmc.h"

namespace {

// The messenger's connection events.
constexpr int32_t kMessengerConnecting = 0;
constexpr int32_t kMessengerLoggedIn = 1;
constexpr int32_t kMessengerClosed = 3;
// A named log-in: its server gives no account id to wait for.
constexpr int32_t kNamedLogin = 2;

// The one code the user is told of at once, whatever the state.
constexpr int32_t kErrorNoDevice = -9988;

// The server codes with texts of their own; any other is the generic text with "##" its digits.
struct ErrorText {
    int32_t code;
    const char* key;
};
constexpr ErrorText kErrorTexts[] = {
    {-1, "amicor_err_notfound"},       {-9993, "amicor_err_badpw"},       {-9992, "amicor_err_baddacct"},
    {-9991, "amicor_err_1peracct"},    {-9990, "amicor_err_samedevID"},   {-9989, "amicor_err_acctconflict"},
    {-9988, "amicor_err_nodevice"},    {-9987, "amicor_err_anonuser"},
};
constexpr const char* kErrorGeneric = "amicor_err_generic";

// Degrees a position may have; a fix beyond them (or not a number) is no position.
constexpr double kMostLatitude = 90.0;
constexpr double kMostLongitude = 180.0;
constexpr int32_t kMinutesPerHour = 60;

// Message ids the router knows.
constexpr uint32_t kIdExit = 0xF100010A;
constexpr uint32_t kIdGenericData = 0xF1000115;
constexpr uint32_t kIdGenericTextData = 0xF1000122;
constexpr uint32_t kIdGenericInformation = 0xF1000125;
constexpr uint32_t kIdVersionInfo = 0xF1000130;
constexpr uint32_t kIdErrorResponse = 0xF10001FF;
constexpr uint32_t kIdTrip = 0xF1000206;
constexpr uint32_t kIdReverseGeocode = 0xF1000210;
constexpr uint32_t kIdReverseGeocodeLast = 0xF1000215;
constexpr uint32_t kIdRequestStopInformation = 0xF1000282;
constexpr uint32_t kIdTripNew = 0xF1000284;
constexpr uint32_t kIdRoutingProfile = 0xF1000285;
constexpr uint32_t kIdTruckRoutingProfile = 0xF100028B;
constexpr uint32_t kIdTripDetour = 0xF100031B;
constexpr uint32_t kIdResizeTrovela = 0xF100031E;
constexpr uint32_t kIdTripDetourExtra = 0xF100032F;
constexpr uint32_t kIdRequestGeocode = 0xF1000410;
constexpr uint32_t kIdText = 0xF1000502;
constexpr uint32_t kIdTraffic = 0xF1000702;
constexpr uint32_t kIdNoTraffic = 0xF1000705;
constexpr uint32_t kIdGuiMode = 0xF1000801;
constexpr uint32_t kIdWindowMode = 0xF1000802;
constexpr uint32_t kIdCustomInfobar = 0xF1000805;
constexpr uint32_t kIdPoiSearch = 0xF1000A03;
constexpr uint32_t kIdPanStop = 0xF1000D02;
constexpr uint32_t kIdAddressSearch = 0xF1000E00;
constexpr uint32_t kIdFriendListResponse = 0xF1000F02;
constexpr uint32_t kIdFriendOptionsResponse = 0xF1000F04;
constexpr uint32_t kIdFriendStatesResponse = 0xF1000F06;
constexpr uint32_t kIdFriendPositionsResponse = 0xF1000F08;
constexpr uint32_t kIdFriendInvitationExtension = 0xF1000F0A;
constexpr uint32_t kIdFriendAliasResponse = 0xF1000F0D;
constexpr uint32_t kIdFriendText = 0xF1000F0E;
constexpr uint32_t kIdAddNewFriend = 0xF1000F0F;
constexpr uint32_t kIdVisibilityResponse = 0xF1000F11;
constexpr uint32_t kIdDeleteFriendResponse = 0xF1000F13;
constexpr uint32_t kIdFriendTrip = 0xF1000F14;

// GUI and window mode: the mode is the first 32-bit field after the header.
constexpr uint32_t kModeOffset = kMsgHeaderBytes;
// Both mode handlers return 0 for a message shorter than this, so the 32-bit read of the mode
// stays inside the block.
constexpr uint32_t kModeMessageBytes = kModeOffset + 4;
// The destination field, where the receive path records the connection.
constexpr uint32_t kDestinationOffset = 8;
// A message with this value in its destination field passes FromKind whichever kinds the route
// admits.
constexpr int32_t kLocalDestination = -3;

// Three bits are compared as one value: 0x401 gives 0x400 and goes to the callback, while 0x501
// gives 0x500 and falls through to the show bits.
constexpr uint32_t kWindowModeCallbackMask = 0x700;
constexpr uint32_t kWindowModeCallbackValue = 0x400;
// Only the low two bits choose: 1 hides, 2 shows, and 0 or 3 leave the window as it is.
constexpr uint32_t kWindowShowMask = 3;
constexpr uint32_t kWindowHide = 1;
constexpr uint32_t kWindowShow = 2;
// A previous service mask above this is changed without restarting the messenger, see
// SetEnabledServices.
constexpr uint32_t kMaxServicesWithRestart = 7;

// Guidance modes GUI mode 0, 1 and 2 select.
constexpr int32_t kGuiModeToGuidance[] = {1, 0, 2};
constexpr int32_t kGuidanceModeOther = -1;

// Without a config store each setting reads as 0, so callers must accept 0 as "not set".
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

// What the router does with an id.
enum class Route {
    kIgnore,
    kSdk,
    // The one route that can end both in the SDK dispatcher and in the user's list.
    kTripNew,
    kExit,
    kGenericText,
    kErrorResponse,
    kUser,
    kTraffic,
    kGuiMode,
    kWindowMode,
    kAmicor
};

// The reverse geocode ids are matched as a range with both ends included, so the four ids between
// the two named ones go to the SDK as well.
Route RouteOf(uint32_t id) {
    if (id >= kIdReverseGeocode && id <= kIdReverseGeocodeLast) return Route::kSdk;
    switch (id) {
    case kIdExit:
        return Route::kExit;
    case kIdGenericData:
    case kIdGenericInformation:
    case kIdVersionInfo:
    case kIdRequestStopInformation:
    case kIdRoutingProfile:
    case kIdTruckRoutingProfile:
    case kIdTripDetour:
    case kIdResizeTrovela:
    case kIdTripDetourExtra:
    case kIdRequestGeocode:
    case kIdCustomInfobar:
    case kIdPoiSearch:
    case kIdPanStop:
    case kIdAddressSearch:
        return Route::kSdk;
    case kIdGenericTextData:
        return Route::kGenericText;
    case kIdErrorResponse:
        return Route::kErrorResponse;
    case kIdTrip:
    case kIdText:
    case kIdFriendInvitationExtension:
    case kIdFriendText:
    case kIdFriendTrip:
        return Route::kUser;
    case kIdTripNew:
        return Route::kTripNew;
    case kIdTraffic:
    case kIdNoTraffic:
        return Route::kTraffic;
    case kIdGuiMode:
        return Route::kGuiMode;
    case kIdWindowMode:
        return Route::kWindowMode;
    case kIdFriendListResponse:
    case kIdFriendOptionsResponse:
    case kIdFriendStatesResponse:
    case kIdFriendPositionsResponse:
    case kIdFriendAliasResponse:
    case kIdAddNewFriend:
    case kIdVisibilityResponse:
    case kIdDeleteFriendResponse:
        return Route::kAmicor;
    // An id without a case is dropped: Walk has already taken it out of the queue by then. A new
    // id therefore needs a case here, and one in IsServerReply if it must not wait for the queued
    // drain.
    default:
        return Route::kIgnore;
    }
}

// The replies notification 97 takes at once.
bool IsServerReply(uint32_t id) {
    // An id listed here is skipped by the queued drain and leaves the queue only through
    // ProcessServerReplies. The alias response is not listed, so it goes out with the queued
    // messages.
    switch (id) {
    case kIdErrorResponse:
    case kIdFriendListResponse:
    case kIdFriendOptionsResponse:
    case kIdFriendStatesResponse:
    case kIdFriendPositionsResponse:
    case kIdAddNewFriend:
    case kIdVisibilityResponse:
    case kIdDeleteFriendResponse:
        return true;
    default:
        return false;
    }
}

} // namespace

// Null services select the default ones, so m_services is never null afterwards. The settings are
// read once here; later changes come through the setters or the fields.
LiveMessagingController::LiveMessagingController(AppHub* owner, LiveMessagingServices* services)
    : m_owner(owner), m_services(services != nullptr ? services : &DefaultLiveMessagingServices()) {
    m_enabledServices = uint32_t(Setting("Messenger", "EnabledServices"));
    m_services->SetServerConnectionsEnabled(m_enabledServices != 0);
    m_services->SetAnonymousLoginSwitch((m_enabledServices & kLiveServiceMessaging) == 0);
    const int32_t frequency = Setting("Messenger", "PosFrequency");
    positionInterval = frequency > 0 ? frequency : kDefaultPosInterval;
    // Interval 0 turns the position reports off, since UpdatePositionReports tests for an interval
    // above 0. This must follow the line before, which turns a frequency of 0 into the default.
    if (Setting("Messenger", "SendPosition") == 0) positionInterval = 0;
    // The countdown starts full, so the first position goes out one whole interval after the
    // start.
    positionCountdown = positionInterval;
    sendEta = uint8_t(Setting("Messenger", "SendETA"));
    // Starting from the present time means that an arrival less than kEtaMinutes away from it on
    // the same day is not reported.
    GetLocalTimeFields(&lastEta);
    logWhenPlayingBack = uint8_t(Setting("Messenger", "PositionLogAllowPlayback"));
    messagePop = uint8_t(Setting("User Settings", "MessagePop"));
    showDespiteDistance = uint8_t(Setting("User Settings", "ShowDespiteDist"));
}

// The batch bit is cleared through SetEnabledServices so that the saved mask loses it too and the
// next run starts without it. The shutdown comes last, whichever path that change took.
LiveMessagingController::~LiveMessagingController() {
    if (m_enabledServices & kLiveServiceBatch) SetEnabledServices(m_enabledServices & ~kLiveServiceBatch);
    m_services->MessengerShutDown();
}

// Returns 0 when nothing changes or only the filters are renewed; otherwise the result of opening
// the connections, if that is not 0, or of starting the messenger.
int32_t LiveMessagingController::SetEnabledServices(uint32_t services) {
    const uint32_t old = m_enabledServices;
    if (services == old) return 0;
    m_services->SetAnonymousLoginSwitch((services & kLiveServiceMessaging) == 0);
    // A restart is needed when the messaging bit flips or when the services go from none to some
    // or back. From 0 to any mask restarts; from 8 to 0 does not, because 8 is above the limit of
    // 7.
    const bool restart = old <= kMaxServicesWithRestart &&
                         (((old ^ services) & kLiveServiceMessaging) != 0 || old == 0 || services == 0);
    // Stored before the filters are applied, because ApplyFilters reads the member and not the
    // argument.
    m_enabledServices = services;
    Config_SetUserInt("Messenger", "EnabledServices", int32_t(services));
    m_services->SetServerConnectionsEnabled(services != 0);
    if (!restart) {
        ApplyFilters();
        return 0;
    }
    // The old messenger must be down before the state is reset and the connections are opened
    // anew. Both countdowns go to -1, not 0, since 0 would read as a lapsed attempt.
    if (m_services->MessengerStarted()) m_services->MessengerShutDown();
    lastServerError = 0;
    connectCountdown = -1;
    loginCountdown = -1;
    // Any result but 0 ends the change here and the messenger is not started, though the new mask
    // is already stored and saved.
    if (const int32_t open = m_services->OpenConnections()) return open;
    return StartMessenger();
}

// Each section follows its own service bit, so turning traffic off leaves the messaging section as
// it was. Without a filter there is nothing to set.
void LiveMessagingController::ApplyFilters() {
    MsgIdFilter* filter = m_services->Filter();
    if (filter == nullptr) return;
    filter->ApplySection((m_enabledServices & kLiveServiceMessaging) != 0, "LiveFilter");
    filter->ApplySection((m_enabledServices & kLiveServiceTraffic) != 0, "TrafficFilter");
}

// The filters are set first, so that they are in place when the messenger begins to receive.
int32_t LiveMessagingController::StartMessenger() {
    ApplyFilters();
    return m_services->MessengerStartUp(&LiveMessagingController::OnMessengerEvent);
}

// Runs as a plain callback without a controller, so it must use the default services and touch no
// controller state. A controller built with other services does not see them used here.
void LiveMessagingController::OnMessengerEvent(int32_t state, int32_t connectionId) {
    // The position log goes to the server: it starts with the first server connection.
    if (state == kMessengerLoggedIn &&
        DefaultLiveMessagingServices().ConnectionKind(connectionId) == LiveConnectionKind::kServer)
        (void)Guidance_CreatePositionLog();
    // Every event is handed to the UI thread, where OnConnectionEvent keeps the state.
    AppEventPayload notice(uint32_t(kMessengerNotification), uint32_t(state), 0, 0);
    DefaultLiveMessagingServices().SendBusEvent(1, &notice);
}

// Tells whether the message came from a connection that may send it: local always, the SDK or the
// server only where the caller's flag says so. A refusal is logged and the callers then drop the
// message.
bool LiveMessagingController::FromKind(uint32_t id, const uint8_t* message, uint32_t length, bool sdk,
                                       bool server) {
    int32_t connection = 0;
    LiveConnectionKind kind = LiveConnectionKind::kUnknown;
    // The field takes bytes 8 to 11, so a message under 12 bytes keeps the unknown kind and is
    // refused.
    if (length >= kDestinationOffset + 4) {
        connection = msgwire::GetI32(message + kDestinationOffset);
        kind = connection == kLocalDestination ? LiveConnectionKind::kLocal
                                               : m_services->ConnectionKind(connection);
    }
    if (kind == LiveConnectionKind::kLocal || (sdk && kind == LiveConnectionKind::kSdk) ||
        (server && kind == LiveConnectionKind::kServer))
        return true;
    m_services->LogWarning(__LINE__, "message dropped: not from a connection that may send it", id,
                           connection);
    return false;
}

// Returns the handler's result, or 0 when the message is dropped or its handler has none. The
// bytes belong to the caller and are freed after the call, so a handler that keeps them needs its
// own copy.
int32_t LiveMessagingController::RouteMessage(uint32_t id, const uint8_t* message, uint32_t length) {
    if (message == nullptr || length == 0) return 0;
    switch (RouteOf(id)) {
    case Route::kIgnore:
        return 0;
    case Route::kSdk:
        if (!FromKind(id, message, length, true, false)) return 0;
        return ForwardToSdk(id, message, length);
    case Route::kTripNew: {
        // A live server's trip is for the user only: the dispatcher would act on it as a client's.
        int32_t result = 0;
        if (FromKind(id, message, length, true, true)) {
            const int32_t at =
                length >= kDestinationOffset + 4 ? msgwire::GetI32(message + kDestinationOffset) : 0;
            // Only a local or SDK trip goes to the dispatcher; a server's trip leaves the result
            // at 0.
            if (at == kLocalDestination || m_services->ConnectionKind(at) == LiveConnectionKind::kSdk)
                result = ForwardToSdk(id, message, length);
            // Result 1 means the dispatcher took the trip and the user need not see it. Any other
            // result, and so each server trip, puts it in the user's list.
            if (result != 1) UserMessage(message, length);
        }
        return result;
    }
    case Route::kExit:
        if (!FromKind(id, message, length, true, false)) return 0;
        m_services->LogInfo(__LINE__, "MSG_ID_AppExit");
        // The exit is posted to the bus, so the application ends by its own quit event and not
        // from inside the queue walk.
        m_services->SendBusEvent(kQuitApplication, nullptr);
        return 0;
    case Route::kGenericText:
        if (!FromKind(id, message, length, true, false)) return 0;
        return OnGenericTextData(message, length);
    case Route::kErrorResponse:
        if (!FromKind(id, message, length, false, true)) return 0;
        return OnErrorResponse(message, length);
    // These ids do not pass through FromKind: whichever connection they came on, they go into the
    // user's list and not to the SDK dispatcher.
    case Route::kUser:
        UserMessage(message, length);
        return 0;
    case Route::kTraffic:
        if (!FromKind(id, message, length, false, true)) return 0;
        return m_services->OnLiveTrafficMessage(id, message, length);
    case Route::kGuiMode:
        if (!FromKind(id, message, length, true, false)) return 0;
        m_services->LogInfo(__LINE__, "MSG_ID_GuiMode");
        return GuiMode(message, length);
    case Route::kWindowMode:
        if (!FromKind(id, message, length, true, false)) return 0;
        m_services->LogInfo(__LINE__, "MSG_ID_WindowMode");
        return WindowMode(message, length);
    case Route::kAmicor:
        if (!FromKind(id, message, length, false, true)) return 0;
        return m_services->AmicorServerMessage(message, length);
    }
    return 0;
}

int32_t LiveMessagingController::ForwardToSdk(uint32_t id, const uint8_t* message, uint32_t length) {
    return m_services->DispatchToSdk(id, message, length);
}

// The prompt sounds even when there is no list to hold the message. Otherwise the message is
// stored and the list change announced, and the new-message event follows only if it went to the
// front.
void LiveMessagingController::UserMessage(const uint8_t* message, uint32_t length) {
    m_services->SayPrompt(kUserMessagePrompt);
    ReceiveQueue* list = m_services->LiveMessageList();
    if (list == nullptr) return;
    bool behind = false;
    {
        // Counted and inserted under one hold; the events go out after it.
        CLockGuard guard(*list);
        const uint32_t n = list->Count();
        // With messagePop set and two messages waiting, the new one goes in at index 2 and is not
        // announced as new. With an empty list, or messagePop off, it goes in at index 0 and is.
        behind = n >= 1 && messagePop;
        // Behind the waiting ones, so that the user reads them in order; else in front, at once.
        list->InsertAt(behind ? n : 0, message, length);
    }
    m_services->SendBusEvent(kLiveListChanged, nullptr);
    if (behind) return;
    graceCountdown = kUserMessageGrace;
    ValueEventPayload one(1);
    m_services->SendBusEvent(kNewUserMessage, &one);
}

int32_t LiveMessagingController::GuiMode(const uint8_t* message, uint32_t length) {
    if (length < kModeMessageBytes) return 0;
    const int32_t mode = msgwire::GetI32(message + kModeOffset);
    // Mode 0 selects guidance 1, mode 1 selects 0 and mode 2 selects 2; a value outside the table,
    // negative ones included, is passed on as -1.
    const int32_t guidance = mode >= 0 && mode < 3 ? kGuiModeToGuidance[mode] : kGuidanceModeOther;
    return m_services->SetGuidanceMode(guidance);
}

int32_t LiveMessagingController::WindowMode(const uint8_t* message, uint32_t length) {
    if (length < kModeMessageBytes) return 0;
    const uint32_t mode = msgwire::GetU32(message + kModeOffset);
    // The callback bits are tested first, so a mode such as 0x401 calls the callback and does not
    // also hide the window.
    if ((mode & kWindowModeCallbackMask) == kWindowModeCallbackValue) {
        m_services->CallWindowModeCallback(int32_t(mode));
    } else if ((mode & kWindowShowMask) == kWindowHide) {
        m_services->HideMainWindow();
    } else if ((mode & kWindowShowMask) == kWindowShow) {
        m_services->ShowMainWindow();
    }
    // Sent for any message long enough to hold a mode, even if that mode changed nothing.
    return m_services->SendGenericData(kWindowModeDataId, 0, 0, -1);
}

// Tells whether queued messages may come up now. The tests run from the user's own setting to the
// driving situation, and the first that allows it decides; if none does, the speed must be below
// the slow limit.
bool LiveMessagingController::FreeNow() {
    if (showDespiteDistance) return true;
    const double distance = m_services->NextManeuverDistance();
    if (distance <= 0.0) return true;
    if (m_services->InstructionFlag() == 1 && distance > kHoldBackMiles) return true;
    if (m_services->GuidanceTripStops() < 2) return true;
    return m_services->CurrentSpeed() < m_services->SlowSpeed();
}

// Goes through the queue once from the front. The lock is held only to choose a message and take
// it out, never while a handler runs, so a handler may use the queue itself.
void LiveMessagingController::Walk(Drain drain, bool freeNow) {
    ReceiveQueue* queue = m_services->ReceivedQueue();
    if (queue == nullptr) return;
    // Read once: the decision is made under the queue's lock, where no service is called.
    const bool holdBack =
        drain == Drain::kQueued && !freeNow && m_services->InstructionDistance() <= kHoldBackMiles;
    const bool trafficPaused = drain == Drain::kQueued && m_services->TrafficHandlerPaused();
    const bool placesPaused = drain == Drain::kQueued && m_services->PlacesHandlerPaused();
    // Moves on only past messages that are left. With text, traffic and text queued while
    // messageShown is set, index 0 stays, the traffic at index 1 is taken, the second text moves
    // into index 1 and stays, and the walk ends at 2.
    uint32_t position = 0;
    for (;;) {
        uint8_t* block = nullptr;
        int32_t length = 0;
        uint32_t id = 0;
        {
            CLockGuard guard(*queue);
            // The count is read again on each turn, because the queue may grow or shrink while the
            // lock is free.
            if (position >= queue->Count()) break;
            id = queue->IdAt(int32_t(position));
            bool take;
            if (drain == Drain::kServerReplies) {
                take = IsServerReply(id);
            } else if (holdBack && id != kIdTraffic && id != kIdNoTraffic && id != kIdWindowMode) {
                // While held back, only traffic and window mode messages go through; an exit
                // message waits as well.
                take = false;
            } else if (IsServerReply(id)) {
                // Left for ProcessServerReplies, so that a reply is not handled by the ordinary
                // drain.
                take = false;
            } else if (id == kIdTraffic || id == kIdNoTraffic) {
                take = !trafficPaused;
            } else if (id == kIdPoiSearch) {
                take = !placesPaused;
            } else if (id == kIdExit || id == kIdWindowMode) {
                take = true;
            } else {
                // Read afresh for each message: once messageShown is set, even by a handler during
                // this walk, the remaining messages of this kind stay queued.
                take = messageShown == 0;
            }
            if (!take) {
                ++position;
                continue;
            }
            // The last argument takes the entry out along with the copy, so the position stays and
            // the next entry moves into it. The block is then owned here and must go back through
            // ProgramFree.
            length = queue->CopyOut(int32_t(position), &block, true);
            // An entry without bytes (its memory failed) would stay for ever.
            if (block == nullptr) queue->RemoveAt(int32_t(position));
        }
        if (block == nullptr) continue;
        RouteMessage(id, block, uint32_t(length));
        ProgramFree(block);
        // Set for each message the queued drain takes out, including one that RouteMessage then
        // drops.
        if (drain == Drain::kQueued && messagePop) messageNotice = 1;
    }
}

void LiveMessagingController::ProcessServerReplies() {
    // The second argument has no effect in this drain, as server replies are never held back.
    Walk(Drain::kServerReplies, true);
}

void LiveMessagingController::ProcessQueuedMessages() {
    // FreeNow is worked out once before the walk, so its service calls happen outside the queue's
    // lock and one answer holds for the whole pass.
    Walk(Drain::kQueued, FreeNow());
}

bool LiveMessagingController::IsSdkTripMode() {
    return m_services->SdkTripMode();
}

void LiveMessagingController::ToggleSdkTripMode() {
    m_services->SetSdkTripMode(!m_services->SdkTripMode());
}

// The countdown under way is not touched: going from 60 to 10 seconds with 45 left, the next
// report still waits those 45. A negative value leaves the interval in memory as it is but is
// still saved, and the constructor reads it back as the default.
void LiveMessagingController::SetPosFrequency(int32_t seconds) {
    if (seconds >= 0) positionInterval = seconds;
    Config_SetUserInt("Messenger", "PosFrequency", seconds);
}

// Without a config store the name comes out empty, because the buffer starts zeroed; the result is
// 1 either way.
int32_t GetScreenName(CWideString& out) {
    constexpr size_t kScreenNameBytes = 40; // 39 characters
    char name[kScreenNameBytes] = {};
    if (ConfigStore* store = GetConfigStore())
        store->GetString("ClientInfo", "ScreenName", name, sizeof name);
    out.AssignNarrow(name);
    return 1;
}

bool IsRdsAutoTune() {
    // The tuner screen changes the receiver's value while it runs; otherwise the setting counts.
    QORTmcModule& tmc = QORTmcModule::Instance();
    if (tmc.IsInitialised() && tmc.State().tunerRunning.load()) return tmc.AutoTune() == 1;
    return Setting("TMC", "RDSAutoTune") == 1;
}

// ---- the connection state ----

namespace {

// A position the fix may stand for: finite degrees within their ranges and real hemisphere letters.
bool UsablePosition(const GpsPosition& p) {
    // The letters must be checked because SendPosition and SendPanic take any letter but N as
    // south and any but E as west.
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= kMostLatitude &&
           std::fabs(p.longitude) <= kMostLongitude && (p.latHemisphere == 'N' || p.latHemisphere == 'S') &&
           (p.lonHemisphere == 'E' || p.lonHemisphere == 'W');
}

// An arrival time a calendar has: the ETA's date and minute come from its fields.
bool UsableArrival(const CalendarTime& t) {
    // With these bounds the date number that ReportArrival builds is at most 99991231, which fits
    // 32 bits.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour < 24 && t.minute < 60;
}

} // namespace

// The value is 1 only when a live connection is lost; all other changes send 0.
void LiveMessagingController::Send77(int32_t value) {
    ValueEventPayload payload{uint32_t(value)};
    m_services->SendBusEvent(kLiveStateChanged, &payload);
}

// The casts keep the bits, so a negative code such as -9988 travels as 4294957308 and becomes
// itself again when read as signed.
void LiveMessagingController::Notify(int32_t code, int32_t parameter) {
    AppEventPayload notice(uint32_t(code), uint32_t(parameter), 0, 0);
    m_services->SendBusEvent(1, &notice);
}

// An event other than the three named ones, such as 2, changes no countdown and only has the live
// state worked out again. That step must come last, since it reads the countdowns set above it.
void LiveMessagingController::OnConnectionEvent(int32_t event) {
    if (event == kMessengerConnecting) {
        lastServerError = 0;
        connectCountdown = kConnectSeconds;
        Send77(0);
    } else if (event == kMessengerLoggedIn) {
        connectCountdown = -1;
        const LiveServerLink link = m_services->ServerLink();
        // A known account id ends the wait at once; without one the server gets kLoginSeconds to
        // send it. A named log-in leaves the countdown as it is, since no id will come.
        if (link.loginType != kNamedLogin) loginCountdown = link.accountId > 0 ? -1 : kLoginSeconds;
        m_services->SendBusEvent(kConnectionStateChanged, nullptr);
    } else if (event == kMessengerClosed) {
        lastServerError = 0;
        Send77(0);
        m_services->SendBusEvent(kConnectionStateChanged, nullptr);
    }
    UpdateLiveState();
}

// Acts only on a change, with liveUp as the last known state, so repeated events neither ask for
// the friend list again nor reset Amicor twice.
void LiveMessagingController::UpdateLiveState() {
    const bool live = IsLiveConnected();
    if (liveUp && !live) {
        liveUp = 0;
        m_services->ResetAmicor();
        Send77(1);
    } else if (!liveUp && live) {
        liveUp = 1;
        m_services->RequestFriendList();
        Send77(0);
    }
}

void LiveMessagingController::OnSecondTick() {
    // Runs down through 0 and rests at -1; IsConnecting counts the grace only while it is above 0.
    if (graceCountdown > -1) --graceCountdown;
    for (int32_t* countdown : {&connectCountdown, &loginCountdown}) {
        if (*countdown <= 0) continue;
        // The lapse is announced once, on the step from 1 to 0. The countdown then stays at 0,
        // which is how the state queries know that the time ran out.
        if (--*countdown == 0) {
            if (m_enabledServices & kLiveServiceMessaging) graceCountdown = kGraceSeconds;
            Send77(0);
        }
    }
    // Counted down before the reports, so with an interval of 10 the report goes out in the tenth
    // tick and not in the eleventh.
    if (positionCountdown > 0) --positionCountdown;
    UpdatePositionReports();
}

// A link that has not logged in still counts while no connect attempt has failed, but a lapsed
// connect countdown rules it out in either case.
bool LiveMessagingController::HasLiveServerConnection() {
    const LiveServerLink link = m_services->ServerLink();
    return link.exists && (link.loggedIn || link.failedConnects == 0) && connectCountdown != 0;
}

bool LiveMessagingController::IsLiveConnected() {
    if ((m_enabledServices & kLiveServiceMessaging) == 0 || !HasLiveServerConnection()) return false;
    const LiveServerLink link = m_services->ServerLink();
    // A named log-in gets no account id to wait for, so it never counts as live here.
    return link.accountId > 0 && link.loginType != kNamedLogin;
}

bool LiveMessagingController::IsTrafficConnected() {
    if ((m_enabledServices & kLiveServiceTraffic) == 0 || !HasLiveServerConnection()) return false;
    // With messaging on too, traffic waits until the shared log-in is settled, by an account or by
    // a server error. With traffic alone the connection is enough.
    return (m_enabledServices & kLiveServiceMessaging) == 0 || IsLiveConnected() || lastServerError != 0;
}

bool LiveMessagingController::IsConnecting() {
    if ((m_enabledServices & kLiveServiceMessaging) == 0 || IsLiveConnected()) return false;
    // True until an error arrives or a countdown reaches 0; after that the grace time keeps the
    // answer true a little longer, so a refusal or a lapse does not show at once.
    if (lastServerError == 0 && connectCountdown != 0 && loginCountdown != 0) return true;
    return graceCountdown > 0;
}

// The order matters: a server error shows as refused only when the link is neither live nor still
// within its grace time.
LiveState LiveMessagingController::State() {
    if ((m_enabledServices & kLiveServiceMessaging) == 0) return LiveState::kOff;
    if (IsLiveConnected()) return LiveState::kLive;
    if (IsConnecting()) return LiveState::kConnecting;
    return lastServerError != 0 ? LiveState::kRefused : LiveState::kNoConnection;
}

CWideString& LiveMessagingController::GetStatusText(CWideString& out, bool shortForm) {
    // Only 0 is a lapse. With no error, a connect countdown of 0 gives the no-connection text,
    // while 5 or -1 gives the connecting text.
    const bool lapsed = connectCountdown == 0 || loginCountdown == 0;
    // The short form has just two texts and does not look at whether messaging is enabled.
    if (shortForm) {
        out = m_services->GuiText(lastServerError == 0 && !lapsed ? "amicor_connectingtolive" : "amicor_noconnshort");
    } else if ((m_enabledServices & kLiveServiceMessaging) == 0) {
        out = m_services->GuiText("amicor_disconnected");
    } else if (lastServerError != 0) {
        GetErrorText(out, lastServerError);
    } else {
        out = m_services->GuiText(lapsed ? "amicor_noconnection" : "amicor_connecting");
    }
    return out;
}

CWideString& LiveMessagingController::GetErrorText(CWideString& out, int32_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return out = m_services->GuiText(e.key);
    out = m_services->GuiText(kErrorGeneric);
    out.Replace(u"##", CWideString::FromInt(lastServerError).GetBuffer());
    return out;
}

int32_t LiveMessagingController::OnErrorResponse(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kErrorResponseBytes) return 0;
    const int32_t code = msgwire::GetI32(message + kErrorCodeOffset);
    // An answer, even a refusal, ends both waits. They go to -1 so that the error is not taken for
    // a lapse as well.
    connectCountdown = -1;
    loginCountdown = -1;
    if (code == kErrorNoDevice) {
        // This code is reported with its number but not kept in lastServerError, so it does not
        // turn the state to refused.
        Notify(kNotifyServerError, code);
        return 0;
    }
    lastServerError = code;
    if (m_enabledServices & kLiveServiceMessaging) graceCountdown = kGraceSeconds;
    Notify(kNotifyLiveChanged, 0);
    m_services->SendBusEvent(kConnectionStateChanged, nullptr);
    return 0;
}

// ---- the position and arrival reports ----

int32_t LiveMessagingController::RetryInterval() const {
    // The smaller of the two, so a retry never comes later than an ordinary report would.
    return positionInterval < kPositionRetrySeconds ? positionInterval : kPositionRetrySeconds;
}

// Called each second. With a present fix it logs and perhaps sends; without one it falls back on
// the last known fix once the countdown is at 0. Arrival reports do not depend on either.
void LiveMessagingController::UpdatePositionReports() {
    GpsFix fix{};
    fix.Reset();
    const bool haveFix = m_services->TakeFix(&fix);
    if (haveFix && fix.quality.fixKind > 0) {
        // Logged before sending, because SendPosition changes the signs in this same fix.
        LogPosition(fix);
        if (positionInterval > 0 && positionCountdown <= 0) {
            const PackedDateTime when{fix.utcTime, fix.utcDate};
            SendPosition(fix.position, when);
        }
    } else if (positionInterval > 0 && positionCountdown == 0) {
        // No fix now: the last known one, unless it went already (or an older one did).
        GpsPosition last{};
        PackedDateTime when{kPackedUnset, kPackedUnset};
        if (m_services->LastKnownFix(&last, &when) != 0 && PackedDateTime_IsValid(&when) &&
            (!PackedDateTime_IsValid(&lastPositionTime) || PackedDateTime_IsLater(&when, &lastPositionTime)))
            SendPosition(last, when);
        // Set after SendPosition on purpose: it replaces the full interval that a successful send
        // puts there, so the search for a present fix goes on at the shorter pace.
        positionCountdown = RetryInterval();
    }
    if (sendEta) ReportArrival();
}

void LiveMessagingController::ReportArrival() {
    CalendarTime arrival{};
    // Written as a negated comparison so that a value that is not a number is turned away along
    // with 0 and below.
    if (!(m_services->ArrivalTime(&arrival) > 0.0) || !UsableArrival(arrival)) return;
    // The whole date: an arrival at the same time of day on another day is a new estimate.
    const bool sameDay = arrival.year == lastEta.year && arrival.month == lastEta.month && arrival.day == lastEta.day;
    const int32_t minutes = int32_t(arrival.hour) * kMinutesPerHour + arrival.minute;
    const int32_t lastMinutes = int32_t(lastEta.hour) * kMinutesPerHour + lastEta.minute;
    // On one day, 14:30 is minute 870 and 14:32 is 872, a difference of 2. The day is compared
    // first because 23:59 and 00:01 on the next day would seem 1438 minutes apart.
    if (sameDay && std::abs(minutes - lastMinutes) < kEtaMinutes) return;
    // Taken over before the send, whose result is not looked at, so the next comparison is against
    // this estimate.
    lastEta = arrival;
    StopRecord stop;
    ResetStopRecord(&stop);
    // Reset again in case the failed call filled part of the record; the arrival still goes out,
    // with the stop's fields cleared.
    if (!m_services->DestinationStop(&stop)) ResetStopRecord(&stop);
    const char16_t* city = stop.City[0] != 0 ? stop.City : stop.Zip;
    // Packs the date in decimal: year 2031, month 4, day 9 gives 20310409.
    const int32_t date = int32_t(arrival.year) * 10000 + int32_t(arrival.month) * 100 + arrival.day;
    m_services->SendEta(stop.Name, stop.Address, city, stop.State, stop.Latitude, stop.Longitude, date, minutes);
}

// Changes the caller's position in place, so it must not be given the same one twice. Only a
// result above 0 counts as sent; then the time is kept and the full interval starts, otherwise the
// retry interval does.
int32_t LiveMessagingController::SendPosition(GpsPosition& position, const PackedDateTime& when) {
    int32_t result = 0;
    // Exactly 0, 0 is taken as no position, while a single zero coordinate is accepted.
    if (UsablePosition(position) && (position.latitude != 0.0 || position.longitude != 0.0)) {
        // The letter becomes the sign: 33.5 with S is sent as -33.5.
        if (position.latHemisphere != 'N') position.latitude = -position.latitude;
        if (position.lonHemisphere != 'E') position.longitude = -position.longitude;
        result = m_services->SendPositionMessage(position.latitude, position.longitude, position.speed,
                                                 position.course, when.date, when.time);
        if (result > 0) {
            // Kept so that the fallback in UpdatePositionReports does not send the same or an
            // older fix again.
            lastPositionTime = when;
            positionCountdown = positionInterval;
            return result;
        }
    }
    positionCountdown = RetryInterval();
    return result;
}

void LiveMessagingController::LogPosition(const GpsFix& fix) {
    m_services->LogPosition(fix);
}

// Sends at once, whatever the report interval, and leaves the countdown alone. It needs a present
// fix and has no fallback to the last known one; 0 is returned when there is nothing usable to
// send.
int32_t LiveMessagingController::SendPanic() {
    GpsFix fix{};
    fix.Reset();
    if (!m_services->TakeFix(&fix) || !UsablePosition(fix.position)) return 0;
    const GpsPosition& p = fix.position;
    if (p.latitude == 0.0 && p.longitude == 0.0) return 0;
    const double latitude = p.latHemisphere == 'N' ? p.latitude : -p.latitude;
    const double longitude = p.lonHemisphere == 'E' ? p.longitude : -p.longitude;
    const GpsQuality& q = fix.quality;
    // The quality block as the server reads it: the fix kind, the satellites used and the dilutions in
    // tenths, each within its field.
    auto tenths = [](double v, int32_t most) {
        // 2.5 becomes 25; a negative or non-finite value becomes 0. The limit is applied before
        // the cast, since converting a double too large for the integer is undefined: 5000.0 for a
        // 16-bit field gives 32767, not 50000.
        return std::isfinite(v) && v > 0.0 ? int32_t(std::fmin(v * 10.0, double(most))) : 0;
    };
    return m_services->SendPanicMessage(latitude, longitude, p.speed, p.course, fix.utcDate, fix.utcTime,
                                        q.fixKind, q.satellitesUsed, tenths(q.hdop, INT32_MAX),
                                        int16_t(tenths(q.pdop, INT16_MAX)), int16_t(tenths(q.vdop, INT16_MAX)));
}
