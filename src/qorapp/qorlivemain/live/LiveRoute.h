// The Live module's route and traffic requests: a route with its map image asked of the live server
// for a trip, the guidance's route request, traffic along a trip's route, a received "Traffic" turned
// into traffic alerts, and the guidance's two monitoring messages.
//
//   RouteRequest 0xF1000301, 92 bytes: [16] i32 region, [20] a 40-byte Position record (id 0xF1000201:
//       [36] origin longitude, [40] latitude, [44] u16 speed x 10, [46] u16 heading x 10), [60] i32
//       destination longitude, [64] latitude, [68] u32 kind (2 a trip's route with its image,
//       0x10000001 the guidance's), [72] u32 request number, [76] i16 the guidance's value, [85] u8 the
//       language number + 1, [86] u16 image width, [88] u16 image height
//   answers, each echoing the request number at [16]: "RouteSummary" 0xF100030F ([20] i32 the answers
//       of the request, the summary counted; [28] i32 the summary value), "Segments" 0xF1000309 (from
//       [20] maneuver records of 124 bytes), "Map Response" 0xF100031A (from [36] the image bytes)
//   "NewMon2Mon" 0xF1000B02, 56 bytes: [16] value 4, [20] value 5, [28] value 6, [32] value 7, [40]
//       value 1, [44] value 2, [48] value 3, [52] value 8
//   "TravTimeReq" 0xF1000B05, 44 bytes: [16] values 1 to 6, 4 bytes each
//
// Threads: the route requester's answers arrive on messenger connection threads while the requesting
// thread waits; the requester keeps them as copies under its lock, and the requesting thread alone
// applies the maneuvers to the trip's directions after the wait, so that no connection thread touches
// a trip the UI and drawing threads read. Everything else runs on its caller's thread.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "msg/MsgOptions.h"
#include "platform/kernel/WaitObjects.h"

class DataFileRegistry;
class Language;

constexpr uint32_t MSG_ID_RouteRequest = 0xF1000301;
constexpr uint32_t MSG_ID_Segments = 0xF1000309;
constexpr uint32_t MSG_ID_RouteSummary = 0xF100030F;
constexpr uint32_t MSG_ID_MapResponse = 0xF100031A;
constexpr uint32_t MSG_ID_NewMon2Mon = 0xF1000B02;
constexpr uint32_t MSG_ID_TravTimeReq = 0xF1000B05;
constexpr uint32_t MSG_ID_PositionRecord = 0xF1000201;

constexpr uint32_t kRouteRequestBytes = 92;
constexpr uint32_t kNewMon2MonBytes = 56;
constexpr uint32_t kTravTimeReqBytes = 44;
constexpr uint32_t kRouteKindWithImage = 2;
constexpr uint32_t kRouteKindGuidance = 0x10000001;
// Offsets of the answers.
constexpr uint32_t kRouteSummaryCountAt = 20;
constexpr uint32_t kRouteSummaryValueAt = 28;
constexpr uint32_t kRouteSummaryBytes = 32;
constexpr uint32_t kSegmentsRecordsAt = 20;
constexpr uint32_t kMapResponseImageAt = 36;

// The fields of a RouteRequest.
struct RouteRequestFields {
    int32_t region = 0;
    int32_t originLongitude = 0;
    int32_t originLatitude = 0;
    double speed = 0;   // written x 10, rounded half away from zero
    double heading = 0; // the same
    int32_t destinationLongitude = 0;
    int32_t destinationLatitude = 0;
    uint32_t kind = kRouteKindWithImage;
    uint32_t requestNumber = 0;
    int16_t value = 0;
    int32_t language = 0; // written + 1
    uint16_t width = 0;
    uint16_t height = 0;

    // The 92 bytes into out (at least kRouteRequestBytes).
    void Write(uint8_t* out) const;
    // The server's side; false for another id or fewer than 92 bytes.
    bool Read(const uint8_t* message, uint32_t length);
};

// The route requester's results.
constexpr int32_t kRouteAnswered = 1;
constexpr int32_t kRouteNotAnswered = 0;
constexpr int32_t kRouteWaitFailed = -1;

class RouteRequester final : public MsgHandler {
public:
    RouteRequester();
    ~RouteRequester() override;
    RouteRequester(const RouteRequester&) = delete;
    RouteRequester& operator=(const RouteRequester&) = delete;

    // A new request for the trip: the number raised, the counts and the event cleared, what the last
    // request kept dropped, the requester attached for its three answers, and the trip's first two stops
    // as origin and destination when it has two (else the previous ones stay).
    void Arm(int32_t tripId);
    // Sends the trip's RouteRequest and waits up to the reply wait for every answer it announces: 1 all
    // came, 0 not sent or timed out, -1 the wait failed. Afterwards the maneuvers received for it are
    // appended to the trip's directions (with the trip's times) and the image kept (CopyImage).
    int32_t RequestAndWait(int32_t tripId, int32_t width, int32_t height);
    // A connection thread's answer: 1 a Segments or Map Response of the current request taken, else 0;
    // each of the three ids of the current request counts, and the count reaching the announced one
    // sets the event.
    int OnMessage(const uint8_t* message, uint32_t length) override;

    // A copy of the last Map Response's image (free it with ProgramFree); null when none is kept.
    uint8_t* CopyImage(uint32_t* length);
    uint32_t RequestNumber();
    int32_t SummaryValue();
    int32_t Expected();
    int32_t Received();
    // The maneuver records taken for the current request and not yet applied (bytes).
    uint32_t PendingSegmentBytes();

private:
    void DropPending();

    CritSectionLock m_lock;
    platform::KernelEvent m_event{true, false};
    uint8_t* m_image = nullptr;
    uint32_t m_imageLength = 0;
    uint8_t* m_segments = nullptr;
    uint32_t m_segmentLength = 0;
    int32_t m_received = 0;
    int32_t m_expected = 0;
    uint32_t m_requestNumber = 0;
    int32_t m_summaryValue = 0;
    int32_t m_tripId = -1;
    int32_t m_origin[2] = {0, 0};
    int32_t m_destination[2] = {0, 0};
    bool m_attached = false;
};

// The current language number as the requests carry it (0 without a language).
int32_t LiveLanguageNumber();

// The guidance's fire-and-forget route request (kind 0x10000001, no image); the send's result.
int32_t SendGuidanceRouteRequest(int32_t originLongitude, int32_t originLatitude, double speed, double heading,
                                 int32_t destinationLongitude, int32_t destinationLatitude, uint32_t requestNumber,
                                 uint32_t unused, int16_t value);
// The same in the order and types the guidance's peer slot has.
int Live_GuidanceRouteRequest(int32_t x, int32_t y, double heading, double speed, int32_t destinationX,
                              int32_t destinationY, uint32_t sequence, uint32_t flags, uint16_t responseSize);

// The monitoring messages to the server connections; SendToServerConnections' result.
int32_t SendNewMon2Mon(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                       int32_t v8);
int32_t SendTravTimeReq(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6);
// The guidance's peer slots: its values in order, the rest 0.
void Live_ManeuverReport(int32_t maneuverIndex, int32_t newRoute);
void Live_TravelTimeRequest(int32_t x, int32_t y, int32_t stopLongitude, int32_t stopLatitude, int32_t date,
                            int32_t time);

// Traffic along the trip's route: one reference point per level-0 grid cell the route enters, those
// farther than lookAhead miles (whole miles; a negative value keeps all) from the first dropped from the
// end; sent with the request flag when asked. SendTrafficRequest's result, 0 when nothing was sent.
int32_t RequestRouteTraffic(int32_t tripId, double lookAhead, bool requestFlag);
// The alert manager's hook: without the request flag.
int32_t Live_RouteTrafficForAlerts(int32_t tripId, double lookAhead);

// Where ApplyTrafficMessage reads the TMC event table and the texts: null members mean the program's
// (the Data module's files, the Language module); languageNumber -1 asks the language.
struct LiveTrafficSources {
    DataFileRegistry* events = nullptr;
    Language* language = nullptr;
    int32_t languageNumber = -1;
};

// The items of the parsed "Traffic" of the handle as traffic events of the alert manager's traffic type
// for the trip (-1 none), their distances from (x, y) when either is non-zero; the number the alert
// manager took.
int32_t ApplyTrafficMessage(int32_t handle, int32_t tripId, int32_t x, int32_t y,
                            const LiveTrafficSources& sources = {});
