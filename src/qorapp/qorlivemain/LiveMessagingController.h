// The application's owner of the messenger and the user-interface end of every message that arrives
// over it. It keeps the user's live services ("Messenger\EnabledServices"), switches the messenger's
// server connections, log-in kind and message filters to match them and restarts the messenger when
// the choice requires it; and it drains the SDK core's received-message queue on the UI thread, routing
// each message by its id: SDK requests to the dispatcher, server replies to the Amicor engine and the
// live status, messages for the user to the Live message list with a chime, window, GUI mode and exit
// requests to the application. Messages that would distract the driver wait while the next maneuver is
// close.
//
// Each id is taken only from the kind of connection that may send it: requests of client programs
// (exit, GUI and window mode among them) from SDK connections, replies of the live server (Error
// Response, the Amicor replies, traffic) from server connections; a server's Trip New goes to the user,
// never to the dispatcher. The connection is the one the receive path wrote into the message's
// destination. Anything else is dropped with a warning.
//
// One per program, made by the application hub on first use (its row kLiveMessagingController) and
// deleted with it. User-interface thread only, except OnMessengerEvent (a messenger thread).
#pragma once

#include <cstdint>

#include "app/AppHub.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/TimeHelpers.h"
#include "gpsdata/GpsFix.h"
#include "qorapp/qorlivemain/LiveMessagingServices.h"

class LiveMessage;

// Enabled-service bits.
constexpr uint32_t kLiveServiceMessaging = 0x1;
constexpr uint32_t kLiveServiceTraffic = 0x2;
constexpr uint32_t kLiveServiceBatch = 0x4;

// The connection states the screens show (State()).
enum class LiveState { kOff, kConnecting, kLive, kRefused, kNoConnection };

class LiveMessagingController final : public AppHubMember {
public:
    static constexpr int32_t kDefaultPosInterval = 300; // seconds
    static constexpr int32_t kUserMessagePrompt = 24;
    static constexpr int32_t kUserMessageGrace = 5;
    static constexpr uint32_t kLiveListChanged = 115;
    static constexpr uint32_t kNewUserMessage = 28;
    static constexpr uint32_t kQuitApplication = 0;
    static constexpr int32_t kMessengerNotification = 96;
    static constexpr int32_t kWindowModeDataId = 65;
    // Miles: a maneuver nearer than this holds ordinary messages back.
    static constexpr double kHoldBackMiles = 0.3;
    // Seconds: a connect that never logs in, a log-in that brings no account, and the grace during which
    // a refusal or a lapse still reads "connecting".
    static constexpr int32_t kConnectSeconds = 30;
    static constexpr int32_t kLoginSeconds = 60;
    static constexpr int32_t kGraceSeconds = 5;
    // A failed or skipped position report is tried again within this many seconds.
    static constexpr int32_t kPositionRetrySeconds = 60;
    // Minutes an arrival estimate must move before it is reported again.
    static constexpr int32_t kEtaMinutes = 3;
    // Bus events: live and Amicor state (77, value 0 status, 1 link lost), connection state (152).
    static constexpr uint32_t kLiveStateChanged = 77;
    static constexpr uint32_t kConnectionStateChanged = 152;
    // Application notifications: forwarded as 77 and as 78 (a server error for the user).
    static constexpr int32_t kNotifyLiveChanged = 98;
    static constexpr int32_t kNotifyServerError = 99;

    // Reads the settings, switches the server connections and the log-in kind; the messenger is not
    // started here.
    explicit LiveMessagingController(AppHub* owner, LiveMessagingServices* services = nullptr);
    // Clears the batch bit first when set (which may restart the messenger), then stops the messenger.
    ~LiveMessagingController() override;
    LiveMessagingController(const LiveMessagingController&) = delete;
    LiveMessagingController& operator=(const LiveMessagingController&) = delete;

    // Stores the bits and restarts the messenger when needed; only after a restart the result means
    // something (the open connections that stopped it, or Msg_StartUp's answer).
    int32_t SetEnabledServices(uint32_t services);
    uint32_t EnabledServices() const { return m_enabledServices; }
    void ApplyFilters();
    // The starting step of the program and of a restart: the filters, then the messenger.
    int32_t StartMessenger();

    int32_t RouteMessage(uint32_t id, const uint8_t* message, uint32_t length);
    int32_t ForwardToSdk(uint32_t id, const uint8_t* message, uint32_t length);
    // A Generic Text Data command of a client (LiveTextData.h): answers go to every client as Generic
    // Data with the command's data id.
    int32_t OnGenericTextData(const uint8_t* message, uint32_t length);
    // The guidance map record "width;height;longitude;latitude;half-size": 0, also for a record of
    // fewer than five fields (nothing drawn), else the map's code.
    int32_t RenderGuidanceMap(const char* text);
    // Application notification 97: the server replies, at once.
    void ProcessServerReplies();
    // Once a second: the other messages that may be shown now.
    void ProcessQueuedMessages();

    bool IsSdkTripMode();
    void ToggleSdkTripMode();
    void SetPosFrequency(int32_t seconds);

    // The messenger's status callback (any messenger thread): application notification 96 with the
    // state, through the bus's event-1 hook.
    static void OnMessengerEvent(int32_t state, int32_t connectionId);

    // ---- the connection state (UI thread) ----
    // Notification 96: 0 a server connection opens, 1 logged in, 3 closed or lost; any other value only
    // re-evaluates the live state.
    void OnConnectionEvent(int32_t event);
    // The first step of the one-second tick: the countdowns, then the position and arrival reports.
    void OnSecondTick();
    // Announces a change of IsLiveConnected: the link lost resets the friends engine (77 with 1); the
    // link live asks the friend list (77 with 0). Nothing when it did not change.
    void UpdateLiveState();
    bool HasLiveServerConnection();
    bool IsLiveConnected();
    bool IsTrafficConnected();
    bool IsConnecting();
    LiveState State();
    // The screens' status line (short: the one-word form) and a server code's text; the generic text
    // carries the last server error, whatever the code asked.
    CWideString& GetStatusText(CWideString& out, bool shortForm);
    CWideString& GetErrorText(CWideString& out, int32_t code);
    // Error Response from a server connection: the code at offset 20. -9988 goes to the user as
    // notification 99 and changes nothing; any other code is kept as the last server error.
    int32_t OnErrorResponse(const uint8_t* message, uint32_t length);

    // ---- the position and arrival reports (UI thread) ----
    void UpdatePositionReports();
    // Signs the position by its hemisphere letters (written back) and sends it with the {time, date}:
    // above 0 sent; the countdown rearmed either way.
    int32_t SendPosition(GpsPosition& position, const PackedDateTime& when);
    void LogPosition(const GpsFix& fix);
    // The live screen's panic button: the current fix as Panic; the send's result.
    int32_t SendPanic();

    // Fields the message screens and the other live parts share.
    uint8_t liveUp = 0;
    uint8_t messageShown = 0;
    uint8_t messageNotice = 0;
    uint8_t messagePop = 0;
    uint8_t showDespiteDistance = 0;
    int32_t tripReportValue = -1;
    int32_t guidanceMapId = 0;
    LiveMessage* messageOnScreen = nullptr;
    int32_t lastServerError = 0;
    int32_t graceCountdown = -1;
    int32_t connectCountdown = -1;
    int32_t loginCountdown = -1;
    int32_t positionInterval = kDefaultPosInterval;
    PackedDateTime lastPositionTime{kPackedUnset, kPackedUnset};
    int32_t positionCountdown = kDefaultPosInterval;
    uint8_t sendEta = 0;
    CalendarTime lastEta{};
    uint8_t logWhenPlayingBack = 0;

    AppHub* Owner() const { return m_owner; }
    LiveMessagingServices& Services() { return *m_services; }

private:
    enum class Drain { kServerReplies, kQueued };
    void Walk(Drain drain, bool freeNow);
    bool FreeNow();
    void UserMessage(const uint8_t* message, uint32_t length);
    int32_t GuiMode(const uint8_t* message, uint32_t length);
    int32_t WindowMode(const uint8_t* message, uint32_t length);
    bool FromKind(uint32_t id, const uint8_t* message, uint32_t length, bool sdk, bool server);
    void Send77(int32_t value);
    void Notify(int32_t code, int32_t parameter);
    void ReportArrival();
    int32_t RetryInterval() const;

    uint32_t m_enabledServices = 0;
    AppHub* m_owner;
    LiveMessagingServices* m_services;
};

// "ClientInfo\ScreenName" (at most 39 characters; empty without a settings store), widened; 1.
int32_t GetScreenName(CWideString& out);
// "TMC\RDSAutoTune" is 1: the value the TMC receiver keeps while it runs, else the setting.
bool IsRdsAutoTune();
