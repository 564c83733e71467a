// What guidance sends to parts of the program that do not exist here yet: the SDK clients (generic
// data, the GPS data answer) and the live-services server (the maneuver report, the travel-time
// request). The module that carries a message fills its slot; an empty slot means the message is not
// sent. Tests install recorders.
//
// Installing is atomic and the record is the caller's, kept alive while installed; the slots are called
// on the thread that sends (the UI thread, or the SDK core's thread for the SDK handlers).
#pragma once

#include <cstdint>

#include "gpsdata/GpsFix.h"

// The current fix as the SDK's GPS data message carries it.
struct SdkGpsReport {
    double latitude = 0.0;  // signed degrees, south negative
    double longitude = 0.0; // signed degrees, west negative
    int32_t altitude = 0;   // whole metres
    double course = 0.0;
    double speed = 0.0; // miles per hour
    int32_t time = 0;   // hhmmss
    int32_t date = 0;   // ddmmyy
    GpsQuality quality{};
};

// What the SDK's turn-instructions message carries (texts UTF-16, cut to their buffers).
struct TurnInstructionsReport {
    static constexpr int32_t kTextChars = 255;
    char16_t instruction[kTextChars + 1] = {};
    char16_t nextTurnSentence[kTextChars + 1] = {};
    char16_t location[kTextChars + 1] = {};
    char16_t roadText[kTextChars + 1] = {};
    char16_t signText[kTextChars + 1] = {};
    int32_t iconKind = -1;
    int32_t nextTurnCode = -1;
    int32_t roadClass = 0;
    uint16_t speedLimit = 0;
    uint8_t truckLimit = 0; // whether a truck limit applies
};

struct GuidancePeers {
    void (*sendGenericData)(uint32_t dataId, int32_t value1, int32_t value2, int32_t destination) = nullptr;
    void (*sendGpsData)(const SdkGpsReport& report) = nullptr;
    // The navigator's current maneuver and whether a new route is in place.
    void (*sendManeuverReport)(int32_t maneuverIndex, int32_t newRoute) = nullptr;
    // The position, the next shown stop and the fix's date and time (micro-degrees).
    void (*sendTravelTimeRequest)(int32_t x, int32_t y, int32_t stopLongitude, int32_t stopLatitude,
                                  int32_t date, int32_t time) = nullptr;
    // A route request to the routing server: start (micro-degrees), heading (degrees), speed (miles
    // per hour), destination, sequence number, flags and the answer's size. Nonzero when sent.
    int (*sendRouteRequest)(int32_t x, int32_t y, double heading, double speed, int32_t destinationX,
                            int32_t destinationY, uint32_t sequence, uint32_t flags, uint16_t responseSize) = nullptr;
    // The turn-instructions message: whether a client subscribed to it, whether a client asked for it
    // now (the request is taken: the next call answers 0 until asked again), and sending it.
    int (*turnInstructionsSubscribed)() = nullptr;
    int (*takeTurnInstructionsRequest)() = nullptr;
    void (*sendTurnInstructions)(const TurnInstructionsReport& report) = nullptr;
    // Flow traffic (guidance reads no traffic itself). A new route or a re-route is in place: the flow
    // bars from the position when it is known (the link and the share of it still ahead), else flow is
    // asked for at the position, and the route's flow is asked for again at the next tick.
    void (*flowRouteChanged)(int32_t tripId, int32_t gridId, uint16_t link, float fractionAhead,
                             bool positionKnown) = nullptr;
    // A new position with this much of the leg still to go (miles): the bars passed are dropped.
    void (*flowPositionMoved)(double remainingMiles) = nullptr;
    // Whether a client subscribed to the SDK message id with the destination (-1 every client).
    int (*sdkSubscribed)(uint32_t id, int32_t destination) = nullptr;
    // The turn distances message: the distance value, the second route distance, the distance to the
    // next stop, the straight-line distance to it and the arrival result; -1.0 where not known.
    void (*sendTurnDistances)(const double (&distances)[5]) = nullptr;
    // The guidance map image as a "Guidance Map" message to whoever subscribed; the send's answer.
    int32_t (*sendGuidanceMap)(const uint8_t* image, int32_t size) = nullptr;
    // A new guidance map image lies in the shared block: the clients' "SharedMemNotifier" event is set.
    void (*notifySharedImage)() = nullptr;
};

// Null empties every slot.
void Guidance_SetPeers(const GuidancePeers* peers);
// The installed record, or one with every slot empty.
const GuidancePeers& Guidance_Peers();

// The route request through the live services' messenger: its result, 0 while nothing carries it.
int LiveRoute_SendRequest(int32_t x, int32_t y, double heading, double speed, int32_t destinationX,
                          int32_t destinationY, uint32_t sequence, uint32_t flags, uint16_t responseSize);
