// What the live messaging controller reaches in the rest of the program: the messenger and the SDK
// core's queues, the SDK dispatcher, the application's bus and window, speech, guidance and the alert
// handlers. One virtual per service, so that tests and the router's fuzz target record what the
// controller does; the defaults are the program's own.
//
// Receivers that are not in the program yet (the live server's traffic handler) answer 0 and do
// nothing: the router takes their messages out of the queue and they are dropped. The friend answers
// go to the friends engine's queue.
//
// User-interface thread only, except ConnectionKind and the bus, which any thread may call.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/TimeHelpers.h"
#include "gpsdata/GpsFix.h"
#include "qorsdk/MsgStartUp.h"

class CEventPayload;
struct StopRecord;
class MsgIdFilter;
class ReceiveQueue;

// What the router knows of the connection a message arrived on.
enum class LiveConnectionKind : int32_t {
    kUnknown = 0, // no such connection (any more), or no header to say
    kServer = 1,  // a live server the messenger connected to
    kSdk = 2,     // an SDK client program
    kLocal = 3,   // this process's own (destination -3 into the local queue)
};

// The messenger's first server connection as the live state reads it.
struct LiveServerLink {
    bool exists = false;
    bool loggedIn = false;
    int32_t failedConnects = 0;
    // 1 anonymous, 2 named (which never brings an account id).
    int32_t loginType = 0;
    // The account the server's "UserIDs" gave; 0 none.
    int32_t accountId = 0;
};

class LiveMessagingServices {
public:
    LiveMessagingServices() = default;
    virtual ~LiveMessagingServices();
    LiveMessagingServices(const LiveMessagingServices&) = delete;
    LiveMessagingServices& operator=(const LiveMessagingServices&) = delete;

    // ---- the messenger ----
    virtual int32_t MessengerStarted();
    virtual void MessengerShutDown();
    // The connections whose socket is open.
    virtual int32_t OpenConnections();
    // Msg_StartUp (callback, no settings folder, 1, SDK connections allowed, connect, context 0).
    virtual int32_t MessengerStartUp(MsgStatusCallback callback);
    // "Enabled" of every description that is not an SDK one.
    virtual void SetServerConnectionsEnabled(bool on);
    // Set: an "Anon" description logs in with its name (the messengers started from now on).
    virtual void SetAnonymousLoginSwitch(bool on);
    virtual MsgIdFilter* Filter();
    // The SDK core's received-message queue and the Live message list.
    virtual ReceiveQueue* ReceivedQueue();
    virtual ReceiveQueue* LiveMessageList();
    // The kind of the connection the receive path recorded in a message's destination.
    virtual LiveConnectionKind ConnectionKind(int32_t connectionId);
    // "SDK\EnableSDKMessageLogging" as the messenger read it (and a log manager exists).
    virtual bool SdkLoggingOn();
    // An INFO record of "sdkmessage" (only while SdkLoggingOn); a WARNING one whatever it says.
    virtual void LogInfo(int32_t line, const char* text);
    virtual void LogWarning(int32_t line, const char* text, uint32_t id, int32_t connectionId);
    // Generic Data (data id, value, value 2) to the destination (-1: every client that takes it).
    virtual int32_t SendGenericData(int32_t dataId, int32_t value, int32_t value2, int32_t destination);

    // ---- the application ----
    virtual void SendBusEvent(uint32_t id, CEventPayload* payload);
    // QorSdkMain::Dispatch on the hub's dispatcher; 0 without one.
    virtual int32_t DispatchToSdk(uint32_t id, const uint8_t* message, uint32_t length);
    virtual bool SdkTripMode();
    virtual void SetSdkTripMode(bool on);
    // The container root's window-mode callback with (1, 0, mode); false when there is no root or no
    // callback registered.
    virtual bool CallWindowModeCallback(int32_t mode);
    // Nothing without a container root.
    virtual void HideMainWindow();
    virtual void ShowMainWindow();

    // ---- receivers built later ----
    // A copy into the friends engine's queue (the engine made on first use); 1 queued.
    virtual int32_t AmicorServerMessage(const uint8_t* message, uint32_t length);
    // "Traffic" or "No Traffic" of the live server: the application's traffic answer (the message applied
    // to the guidance's trip at the current position, event 150 with the status); the status.
    virtual int32_t OnLiveTrafficMessage(uint32_t id, const uint8_t* message, uint32_t length);

    // ---- the text-data commands (fileName: a bare name with its extension, checked by the caller) ----
    // The current trip (while planning on the map the current view's, else guidance's) saved as or
    // loaded from fileName in LRSaveDir; the trip's own save name or file name is put back after. The
    // save's answer (non-zero: saved) and the load's (1 or more: loaded); 0 without a trip.
    virtual int32_t SaveTripAs(const char* fileName);
    virtual int32_t LoadTripFrom(const char* fileName);
    // The id of the map guidance moves ("GuidanceMap"), 0 when there is none.
    virtual int32_t GuidanceMapId();
    // Centres the map on the point (millionths of a degree) with that half-size and turns it north up:
    // 0, else the map's code.
    virtual int32_t CenterMapNorthUp(int32_t mapId, int32_t longitude, int32_t latitude, double halfSize);
    // Renders the map as a 16-bit image into the shared image region: 0, else the map's code.
    virtual int32_t RenderMapToSharedImage(int32_t mapId, int32_t width, int32_t height);
    // The image bytes the shared region holds.
    virtual uint32_t SharedImageCapacity();
    // "SharedMemNotifier": a new image can be read.
    virtual void SignalSharedImage();
    // Plays fileName of LRGPSSaveDir as the position source and shows the driving view.
    virtual void PlayTrack(const char* fileName);

    // ---- the live state ----
    virtual LiveServerLink ServerLink();
    // AmicorMessaging::Reset on the hub's engine (made when missing).
    virtual void ResetAmicor();
    // Friend List Request; the engine's list-requested flag becomes whether it went. The send's result.
    virtual int32_t RequestFriendList();
    // The text of a key of the UI declarations' section "text"; empty when missing.
    virtual CWideString GuiText(const char* key);

    // ---- the position reports ----
    // A copy of the current fix, its change flags left as they are; false without a GPS store.
    virtual bool TakeFix(GpsFix* out);
    // The last known fix ("gpssave.dat"): not 0 when it holds a position.
    virtual int32_t LastKnownFix(GpsPosition* position, PackedDateTime* when);
    // The navigator's arrival estimate (local time): above 0.0 while a route is followed.
    virtual double ArrivalTime(CalendarTime* out);
    // Stop 1 of the guidance trip (the current trip without guidance); false when there is none.
    virtual bool DestinationStop(StopRecord* out);
    // Position, ETA and Panic to the live server: the sends' results.
    virtual int32_t SendPositionMessage(double latitude, double longitude, double speed, double course,
                                        int32_t date, int32_t time);
    // Micro-degrees; the date yyyymmdd, the minute of the day.
    virtual int32_t SendEta(const char16_t* name, const char16_t* address, const char16_t* city,
                            const char16_t* state, int32_t latitude, int32_t longitude, int32_t arrivalDate,
                            int32_t arrivalMinute);
    virtual int32_t SendPanicMessage(double latitude, double longitude, double speed, double course,
                                     int32_t date, int32_t time, int32_t firstValue, int32_t quality2,
                                     int32_t quality3, int16_t quality4, int16_t quality5);
    // The guidance position log's entry for the fix. Guidance's tick already hands the log every new
    // position (PositionLog_TakeTickFix makes the same choice of entry), so the program's default adds
    // nothing: a second feed would log each fix twice.
    virtual void LogPosition(const GpsFix& /*fix*/) {}

    // ---- speech, guidance and alerts ----
    virtual void SayPrompt(int32_t prompt);
    // Miles; -1.0 without a maneuver ahead (or without guidance).
    virtual double NextManeuverDistance();
    virtual int32_t InstructionFlag();
    // The instruction engine's distance value (miles).
    virtual double InstructionDistance();
    // Stops of the guidance trip; 0 without one.
    virtual int32_t GuidanceTripStops();
    // Miles per hour of the current fix; 0 without one.
    virtual double CurrentSpeed();
    // The speed below which the vehicle counts as standing (mph).
    virtual double SlowSpeed();
    virtual int32_t SetGuidanceMode(int32_t mode);
    // The pause flags of the traffic (2) and places-approaching (3) alert handlers.
    virtual bool TrafficHandlerPaused() { return false; }
    virtual bool PlacesHandlerPaused() { return false; }

private:
    // The guidance map's region, kept open once made: a named region goes with its last handle, and
    // a client reads it after the render has returned.
    class NamedSharedMemory* m_guidanceImage = nullptr;
};

LiveMessagingServices& DefaultLiveMessagingServices();
