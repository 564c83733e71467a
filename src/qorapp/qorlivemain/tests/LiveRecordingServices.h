// The controller's services recorded: the messenger's steps as a list of words, queues and a filter of
// the test's own, the connections' kinds by id, guidance's figures as the case sets them, and every
// event, send and handler call the router makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/StopRecord.h"
#include "msg/MsgIdFilter.h"
#include "msg/ReceiveQueue.h"
#include "qorapp/qorlivemain/LiveMessagingServices.h"

namespace livetest {

using Bytes = std::vector<uint8_t>;

// The high bit makes all three ids negative as int32_t. The recorder's constructor registers
// kClient and kServer but not kGone, so kGone stands for a connection that has no kind any more.
constexpr int32_t kClient = int32_t(0x80000066u);
constexpr int32_t kServer = int32_t(0x80000001u);
constexpr int32_t kGone = int32_t(0x80000999u);

// A message of that id and length whose recorded connection is the given one.
inline Bytes Message(uint32_t id, uint32_t length, int32_t connection, int32_t mode = 0) {
    Bytes m(length, 0);
    // Both writes depend on the length. A message too short for the header stays all zeros,
    // without even its id, so a case that needs the id in a shorter message must write it itself.
    // The mode follows the header directly and is left out when its four bytes do not fit.
    if (length >= kMsgHeaderBytes) MsgHeader(id, connection).Write(m.data());
    if (length >= kMsgHeaderBytes + 4) msgwire::PutI32(m.data() + kMsgHeaderBytes, mode);
    return m;
}

// Stands between the controller and the rest of the program. A case sets the input fields, runs
// the controller, then reads the lists the overrides appended to. The filter and the two queues
// are real objects, so their own rules apply during a case. The controller still calls in here
// from its destructor, so this object has to outlive it.
class RecordingServices : public LiveMessagingServices {
public:
    RecordingServices() {
        kinds[kClient] = LiveConnectionKind::kSdk;
        kinds[kServer] = LiveConnectionKind::kServer;
    }

    int32_t MessengerStarted() override { return started; }
    // Reads the stored services at the very moment of the stop, which lets a case prove that the
    // setting was written before the messenger went down. Without a config store it records -1.
    // Open connections are left as the case set them, so a stop that does not close them all can
    // be played.
    void MessengerShutDown() override {
        steps.push_back("shutdown");
        ConfigStore* store = GetConfigStore();
        servicesAtShutDown.push_back(store ? store->GetInt("Messenger", "EnabledServices") : -1);
        started = 0;
    }
    int32_t OpenConnections() override { return openConnections; }
    // The messenger counts as started afterwards whatever startUpResult says, since the result is
    // only handed back.
    int32_t MessengerStartUp(MsgStatusCallback callback) override {
        steps.push_back("startup");
        statusCallback = callback;
        started = 1;
        return startUpResult;
    }
    void SetServerConnectionsEnabled(bool on) override { serverConnections = on ? 1 : 0; }
    void SetAnonymousLoginSwitch(bool on) override { anonymousSwitch = on ? 1 : 0; }
    // Fetching the filter is itself the recorded step, so "filters" in the list means that the
    // controller reached for it at that point. Cases that look at the filter use the field
    // directly and leave no step.
    MsgIdFilter* Filter() override {
        steps.push_back("filters");
        return &filter;
    }
    ReceiveQueue* ReceivedQueue() override { return &received; }
    ReceiveQueue* LiveMessageList() override { return &live; }
    LiveConnectionKind ConnectionKind(int32_t id) override {
        // A lookup with find, not with the index operator, which would add an entry for each
        // unknown id asked about.
        auto it = kinds.find(id);
        return it != kinds.end() ? it->second : LiveConnectionKind::kUnknown;
    }
    bool SdkLoggingOn() override { return true; }
    // Keeps the pointer and not the text, so an entry may be read only while the caller's string
    // still exists.
    void LogInfo(int32_t, const char* text) override { infos.push_back(text); }
    void LogWarning(int32_t, const char*, uint32_t id, int32_t) override { dropped.push_back(id); }
    int32_t SendGenericData(int32_t dataId, int32_t value, int32_t, int32_t destination) override {
        genericData.push_back({dataId, value, destination});
        return 1;
    }
    // The id is recorded with or without a payload. The payload's kind decides which cast is
    // valid, so it is tested before each one: a value payload adds to eventValues, an app event
    // adds its code and parameter to notifications, and other kinds leave the id alone.
    void SendBusEvent(uint32_t id, CEventPayload* payload) override {
        events.push_back(id);
        if (payload && payload->kind == kPayloadValue)
            eventValues.push_back(static_cast<ValueEventPayload*>(payload)->value);
        if (payload && payload->kind == kPayloadAppEvent) {
            const auto* notice = static_cast<AppEventPayload*>(payload);
            notifications.push_back({int32_t(notice->code), int32_t(notice->param)});
        }
    }
    // The id is recorded before the answer is given, so dispatched shows what was offered to the
    // dispatcher, also when dispatchResult is 0 and it was not taken.
    int32_t DispatchToSdk(uint32_t id, const uint8_t*, uint32_t) override {
        dispatched.push_back(id);
        return dispatchResult;
    }
    bool SdkTripMode() override { return tripMode; }
    void SetSdkTripMode(bool on) override { tripMode = on; }
    bool CallWindowModeCallback(int32_t mode) override {
        windowCallbacks.push_back(mode);
        return true;
    }
    void HideMainWindow() override { windowSteps.push_back("hide"); }
    void ShowMainWindow() override { windowSteps.push_back("show"); }
    int32_t AmicorServerMessage(const uint8_t* m, uint32_t n) override { return Handled("amicor", m, n); }
    int32_t SaveTripAs(const char* file) override {
        handled.push_back(std::string("save ") + file);
        return saveResult;
    }
    int32_t LoadTripFrom(const char* file) override {
        handled.push_back(std::string("load ") + file);
        return loadResult;
    }
    int32_t GuidanceMapId() override { return guidanceMap; }
    int32_t CenterMapNorthUp(int32_t map, int32_t lon, int32_t lat, double half) override {
        // std::to_string writes a double with six decimals, so a half of 0.5 ends the recorded
        // text as "0.500000", and an expected string has to be spelled that way.
        handled.push_back("centre " + std::to_string(map) + " " + std::to_string(lon) + " " +
                          std::to_string(lat) + " " + std::to_string(half));
        return centreResult;
    }
    int32_t RenderMapToSharedImage(int32_t map, int32_t w, int32_t h) override {
        handled.push_back("render " + std::to_string(map) + " " + std::to_string(w) + "x" + std::to_string(h));
        return renderResult;
    }
    // A fixed 768,000, independent of the size a case asks to render.
    uint32_t SharedImageCapacity() override { return 800u * 480u * 2u; }
    void SignalSharedImage() override { handled.push_back("notifier"); }
    void PlayTrack(const char* file) override { handled.push_back(std::string("play ") + file); }
    int32_t OnLiveTrafficMessage(uint32_t, const uint8_t* m, uint32_t n) override { return Handled("traffic", m, n); }
    void SayPrompt(int32_t prompt) override { prompts.push_back(prompt); }
    double NextManeuverDistance() override { return maneuverMiles; }
    int32_t InstructionFlag() override { return instructionFlag; }
    double InstructionDistance() override { return instructionMiles; }
    int32_t GuidanceTripStops() override { return tripStops; }
    double CurrentSpeed() override { return speedMph; }
    // The fixed threshold that the cases' speeds are chosen around: 3 mph lies below it and 30 mph
    // above it.
    double SlowSpeed() override { return 5.0; }
    int32_t SetGuidanceMode(int32_t mode) override {
        guidanceModes.push_back(mode);
        return 1;
    }
    LiveServerLink ServerLink() override { return link; }
    void ResetAmicor() override { handled.push_back("reset"); }
    int32_t RequestFriendList() override {
        handled.push_back("friend list");
        return friendListSent;
    }
    // The key itself, the generic one with its place for the code.
    CWideString GuiText(const char* key) override {
        CWideString text;
        // Returning the key lets a case compare a status text without any language file. The "##"
        // added to the generic key is what the controller replaces, so code 42 comes out as
        // "amicor_err_generic 42".
        text.AssignNarrow((std::string(key) + (std::string(key) == "amicor_err_generic" ? " ##" : "")).c_str());
        return text;
    }
    bool TakeFix(GpsFix* out) override {
        *out = fix;
        // Succeeds even with an empty fix, so a case expresses "no position" through the fix's
        // kind and not through this result.
        return true;
    }
    int32_t LastKnownFix(GpsPosition* position, PackedDateTime* when) override {
        *position = lastFix;
        *when = lastFixTime;
        return lastFixHeld;
    }
    double ArrivalTime(CalendarTime* out) override {
        *out = arrival;
        return remaining;
    }
    bool DestinationStop(StopRecord* out) override {
        *out = destination;
        return true;
    }
    int32_t SendPositionMessage(double lat, double lon, double, double, int32_t date, int32_t time) override {
        // Recorded before sendResult is returned, so the list counts attempts, and a send that
        // fails is in it too.
        positions.push_back({lat, lon, date, time});
        return sendResult;
    }
    int32_t SendEta(const char16_t*, const char16_t*, const char16_t* city, const char16_t*, int32_t, int32_t,
                    int32_t date, int32_t minute) override {
        CWideString c;
        c.Assign(city);
        // The narrow text can be null, and a std::string must not be built from null, hence the
        // empty string in its place.
        etas.push_back({date, minute, c.GetNarrowText() ? c.GetNarrowText() : ""});
        return 1;
    }
    int32_t SendPanicMessage(double lat, double lon, double, double, int32_t date, int32_t time, int32_t, int32_t,
                             int32_t, int16_t, int16_t) override {
        panics.push_back({lat, lon, date, time});
        return sendResult;
    }
    void LogPosition(const GpsFix&) override { ++logged; }
    bool TrafficHandlerPaused() override { return trafficPaused; }
    bool PlacesHandlerPaused() override { return placesPaused; }

    struct Sent {
        int32_t dataId, value, destination;
    };
    struct Position {
        double latitude, longitude;
        int32_t date, time;
    };
    struct Eta {
        int32_t date, minute;
        std::string city;
    };
    struct Notice {
        int32_t code, parameter;
        // Needed so that whole lists of notices can be compared in one expectation.
        bool operator==(const Notice& o) const { return code == o.code && parameter == o.parameter; }
    };

    int32_t started = 0, openConnections = 0, startUpResult = 1;
    // -1 means the switch was not touched; a call leaves 0 or 1.
    int32_t serverConnections = -1, anonymousSwitch = -1;
    MsgStatusCallback statusCallback = nullptr;
    std::vector<std::string> steps, windowSteps, handled;
    std::vector<int32_t> servicesAtShutDown, windowCallbacks, prompts, guidanceModes;
    std::vector<uint32_t> events, eventValues, dispatched, dropped;
    std::vector<const char*> infos;
    std::vector<Sent> genericData;
    std::map<int32_t, LiveConnectionKind> kinds;
    int32_t dispatchResult = 0;
    int32_t saveResult = 1, loadResult = 1, guidanceMap = 2, centreResult = 0, renderResult = 0;
    bool tripMode = false, trafficPaused = false, placesPaused = false;
    // A negative maneuver distance means that no maneuver lies ahead, so by default the drains are
    // not held back by distance.
    double maneuverMiles = -1.0, instructionMiles = 0.0, speedMph = 0.0;
    int32_t instructionFlag = 0, tripStops = 0;
    MsgIdFilter filter;
    ReceiveQueue received, live;
    std::vector<Notice> notifications;
    // The live state's inputs.
    LiveServerLink link;
    int32_t friendListSent = 1;
    // The reports' inputs and what they sent.
    GpsFix fix{};
    GpsPosition lastFix{};
    // The time comes first and the date second, the reverse of the order in which the sent reports
    // list them.
    PackedDateTime lastFixTime{-1, -1};
    int32_t lastFixHeld = 0;
    CalendarTime arrival{};
    // Negative means that no route is followed; a case sets 0 or more to have an arrival reported.
    double remaining = -1.0;
    StopRecord destination{};
    int32_t sendResult = 1, logged = 0;
    std::vector<Position> positions, panics;
    std::vector<Eta> etas;

private:
    int32_t Handled(const char* what, const uint8_t* m, uint32_t n) {
        // Every byte the router hands on is read, so that the sanitizers see a read past the end.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum = uint8_t(sum + m[i]);
        handled.push_back(what);
        return 0;
    }
};

} // namespace livetest
