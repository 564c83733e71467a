/*
 * Connects live messaging to the rest of the application. Registration hands out function pointers
 * and ports: to the hub, the SDK core, the event table, the alerts and the traffic module.
 * Afterwards these call back into the functions here, which find the controller through the hub
 * and pass the work on. Requests that need messaging use the Get path, while the second's tick,
 * the notifications and the connection query only peek, so they work with what already exists.
 */
#include "qorapp/qorlivemain/LiveMessaging.h"

#include "LiveMsg/Messenger/Messenger.h"
#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/AppTraffic.h"
#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "alert/AlertType.h"
#include "app/UiStartUp.h"
#include "app_windows/driving/AppNotifications.h"
#include "dqorutil/CHeap.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/LiveRouteImage.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/live/LiveRoute.h"
#include "msg/TrafficMessages.h"
#include "trip/CTrip.h"
#include "qorapp/qorsdkmain/QorSdkControl.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"

namespace {

constexpr uint32_t kOneSecondEvent = 4;
constexpr int32_t kMessengerEvent = 96;
constexpr int32_t kSdkMessageQueued = 97;

// What SDK clients change of the controller (Generic Data 78 and 98).
LiveMessagingController* ControllerOf(AppHub* hub) {
    return hub != nullptr ? dynamic_cast<LiveMessagingController*>(hub->GetLiveMessagingController()) : nullptr;
}
uint32_t SdkEnabledServices(AppHub* hub) {
    LiveMessagingController* controller = ControllerOf(hub);
    // Without a controller no service is reported as enabled, and the two setters below do
    // nothing.
    return controller ? controller->EnabledServices() : 0;
}
void SdkSetEnabledServices(AppHub* hub, uint32_t services) {
    if (LiveMessagingController* controller = ControllerOf(hub)) controller->SetEnabledServices(services);
}
void SdkSetShowDespiteDistance(AppHub* hub, uint8_t flag) {
    if (LiveMessagingController* controller = ControllerOf(hub)) controller->showDespiteDistance = flag;
}

AppHubMember* MakeController(AppHub* hub) {
    return HeapNew<LiveMessagingController>(hub);
}

// The application's traffic refresh: along the route with the request flag, as far as the traffic
// alerts look ahead on a route (every point when they set no limit).
void TrafficAlongRoute(CTrip* trip, TrafficAlertPort*) {
    if (trip == nullptr) return;
    AlertType* alerts = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    // A missing alert type, a zero or a negative look-ahead all become -1, which stands for no
    // limit; a look-ahead of 5 is passed on as 5.
    const double ahead = alerts && alerts->routeLookahead > 0 ? alerts->routeLookahead : -1.0;
    RequestRouteTraffic(trip->Id(), ahead, true);
}

void TrafficAroundPoint(int32_t longitude, int32_t latitude, int32_t radius, const char*) {
    SendTrafficRadius(longitude, latitude, radius, 0);
}

const TrafficRequestPort kTrafficRequests{&TrafficAlongRoute, &TrafficAroundPoint};

// A received "Traffic" as the application hands it over: decoded in the registry and applied.
int32_t ApplyReceivedTraffic(const uint8_t* message, uint32_t length, CTrip* trip, int32_t longitude,
                             int32_t latitude) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(MSG_ID_Traffic) : -1;
    // The handle is -1 without a registry, and the cast gives null when the queue holds another
    // type; in both cases nothing is parsed and 0 is returned.
    auto* parsed = handle >= 0 ? dynamic_cast<TrafficResult*>(registry->GetQueue(handle)) : nullptr;
    int32_t taken = 0;
    if (parsed != nullptr && ParseTrafficMessage(parsed, message, length) > 0)
        taken = ApplyTrafficMessage(handle, trip ? trip->Id() : -1, longitude, latitude);
    // The parser goes last because ApplyTrafficMessage reads the decoded message through its
    // handle. This line is reached on every path, also with a handle of -1.
    Msg_ParserDelete(handle);
    return taken;
}

} // namespace

// Only stores entries; no controller or engine is made here. Each is made when the hub is first
// asked for it.
void RegisterLiveMessaging() {
    // Whoever starts the SDK core first, it makes the messenger.
    RegisterMessengerFactory();
    AppHub::RegisterMaker(HubRow::kLiveMessagingController, &MakeController);
    RegisterAmicorMessaging();
    // The dispatcher the router hands SDK requests to.
    QorSdkMain_Register();
    QorSdkMain_SetLiveControl(&SdkEnabledServices, &SdkSetEnabledServices, &SdkSetShowDespiteDistance);
    SdkStartUpEntries entries;
    entries.connectionOpen = &LiveSdkConnectionOpen;
    entries.startMessaging = &LiveStartSdkMessaging;
    SetSdkStartUpEntries(entries);
    SetAppEventEntry(kOneSecondEvent, &LiveOneSecondTick);
    SetLiveNotificationEntry(&LiveNotification);
    // The live server's traffic: the alerts' and the application's requests, the received answer.
    AlertMgr_SetRouteTrafficRequest(&Live_RouteTrafficForAlerts);
    // The port is passed by address, so it is a constant at file scope that lives as long as the
    // program.
    AppTraffic_SetRequestPort(&kTrafficRequests);
    AppTraffic_SetParser(&ApplyReceivedTraffic);
    // The route screens' live route and its picture.
    static LiveRouteScreenEngines routeScreens;
    // The engines are static for the same reason: their address stays in use after this function
    // returns.
    SetRouteScreenEngines(&routeScreens);
}

LiveMessagingController* GetLiveMessagingController() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? dynamic_cast<LiveMessagingController*>(hub->GetLiveMessagingController())
                          : nullptr;
}

// Null until something has made the controller. For callers that run often or must not start
// messaging by asking.
LiveMessagingController* PeekLiveMessagingController() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr
               ? dynamic_cast<LiveMessagingController*>(hub->Peek(HubRow::kLiveMessagingController))
               : nullptr;
}

bool LiveSdkConnectionOpen() {
    LiveMessagingController* controller = PeekLiveMessagingController();
    // Without a controller the default services answer, so the question can be asked before
    // messaging was ever started.
    LiveMessagingServices& services =
        controller != nullptr ? controller->Services() : DefaultLiveMessagingServices();
    return services.OpenConnections() > 0;
}

void LiveStartSdkMessaging() {
    // Goes through Get and not Peek: starting is the moment at which the controller may be made.
    if (LiveMessagingController* controller = GetLiveMessagingController()) controller->StartMessenger();
}

int32_t LiveOneSecondTick(uint32_t, CEventPayload*) {
    LiveMessagingController* controller = PeekLiveMessagingController();
    // Without a controller the friends engine is not ticked either, even if it exists.
    if (controller == nullptr) return 0;
    // The traffic module's tick is the traffic module's entry.
    controller->OnSecondTick();
    if (AmicorMessaging* engine = PeekAmicorMessaging()) engine->OnTick();
    // Runs after both ticks, so messages they queue on the controller are handled in the same
    // second.
    controller->ProcessQueuedMessages();
    return 0;
}

void LiveNotification(int32_t code, int32_t value) {
    LiveMessagingController* controller = PeekLiveMessagingController();
    if (controller == nullptr) return;
    // The value matters only for the messenger's event, where it is passed on; a queued SDK
    // message just prompts the controller to process the replies. Other codes are ignored.
    if (code == kMessengerEvent) controller->OnConnectionEvent(value);
    if (code == kSdkMessageQueued) controller->ProcessServerReplies();
}
