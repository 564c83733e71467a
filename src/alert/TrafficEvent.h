// The one record every alert travels in: a traffic message from the radio or the live service, a
// safety camera, a place the vehicle approaches, a truck restriction on the route. Producers fill it,
// the alert types keep copies, place them on the route and keep their distance current; screens and the
// SDK read copies. Copied by value everywhere: no pointer to a stored record leaves its alert type.
//
// Coordinates are signed micro-degrees, distances miles. The display functions turn a record into the
// texts the lists and the driving screen show, in the user's units (AlertUnits.h).
//
// Threads: a record has no lock; the alert type that stores it guards it with its own. The texts are
// shared copy-on-write strings, so a copy made under that lock may be read anywhere.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "link/LinkRef.h"

class POIPlainRecord;

namespace AlertKind {
constexpr int32_t kPlace = 0;
constexpr int32_t kSafetyCamera = 1;
constexpr int32_t kTrafficInfo = 2;
constexpr int32_t kTrafficGraded = 3;
// The obstructing grades that avoidance and automatic re-routing act on.
constexpr int32_t kObstructing = 4;
constexpr int32_t kBlocking = 5;
constexpr int32_t kTruckRestriction = 6;
} // namespace AlertKind

namespace AlertState {
constexpr int32_t kNew = 1;
constexpr int32_t kSeen = 2;
constexpr int32_t kAvoided = 4;
} // namespace AlertState

// The POI type bits the place-based alerts are found by.
constexpr int32_t kSafetyCameraTypeBits = 0x40;
constexpr int32_t kApproachTypeBits = 0x20;

class TrafficEvent {
public:
    static constexpr uint32_t kLocationGrowBy = 4;
    static constexpr uint32_t kShapeGrowBy = 8;
    static constexpr uint32_t kSpanGrowBy = 8;
    static constexpr int32_t kNoBearing = -1;
    static constexpr int32_t kNoSpeed = -1;
    static constexpr int32_t kDegreesInCircle = 360;
    // Longer descriptions are cut to this many characters.
    static constexpr int32_t kMaxDescription = 1023;
    // A place counts as approached when the distance fell by more than this (miles)...
    static constexpr double kApproachMiles = 0.004;
    // ...and the heading lies within this many degrees of the place's direction.
    static constexpr int32_t kAheadDegrees = 45;
    // The jurisdiction whose cameras give their speeds in miles per hour.
    static constexpr int32_t kMilesJurisdiction = 223;

    TrafficEvent();
    TrafficEvent(const TrafficEvent& other);
    // Every field but listChanged; arrays get storage of their own.
    TrafficEvent& operator=(const TrafficEvent& other);
    ~TrafficEvent() = default;

    // Back to the defaults, arrays kept. 0.
    int32_t Reset();
    // The same event by its producer's identity: code, the three texts, place, bearing, kind, incident
    // and source reference; states, distances and arrays do not count.
    bool Equals(const TrafficEvent& other) const;
    // Texts cut to their limit, bearings into 0..359 (negative ones: every direction).
    void Sanitize();

    // From a found place: a camera (its category matches the safety-camera bits) gets kind 1 and its
    // speed; place, category, grid, direction and description from the record.
    void FromPlace(const POIPlainRecord& place);
    // The camera's speed from the place's second text (mph, else k for km/h, else the jurisdiction of
    // the place's grid); true when one was found.
    bool ParseCameraSpeed(const POIPlainRecord& place);
    // With onRoute set: distance from the vehicle's remaining route distance (miles); positive ahead.
    void UpdateRouteDistance(double remaining);
    // For a place without route: the straight-line distance, and whether the vehicle approaches it
    // within kAheadDegrees of its direction; the new onRoute. *changed tells whether onRoute changed.
    bool UpdateDirectDistance(int32_t x, int32_t y, int32_t heading, bool* changed);

    int32_t kind = 0;
    int32_t speedValue = kNoSpeed;
    int32_t speedIsKmh = 0;
    uint16_t eventCode = 0;
    CWideString roadText;
    CWideString locationText;
    CWideString descriptionText;
    int32_t x = 0;
    int32_t y = 0;
    int32_t bearing = kNoBearing;
    CDynArray<GeoPoint> locationPoints{kLocationGrowBy};
    int32_t state = AlertState::kNew;
    int32_t gridId = 0;
    double offRouteDistance = 0;
    double remainingAtEvent = 0;
    double distance = 0;
    uint8_t nearRoute = 0;
    int32_t sourceRef = 0;
    int32_t incidentId = 0;
    uint16_t linkIndex = 0;
    uint8_t onRoute = 0;
    uint8_t listChanged = 0;
    CDynArray<GeoPoint> shapePoints{kShapeGrowBy};
    CDynArray<LinkRef> linkSpan{kSpanGrowBy};
};

// A road group's summary for the traffic screens.
struct TrafficIncidentSummary {
    TrafficEvent event;
    int32_t incidentCount = 0;
};

// value x 1.609344 for kilometre users, else value.
double DistanceToUserUnits(double miles);
// The description for lists and the driving screen: unchanged with an incident id, else with the
// distances and speeds of the other unit system converted ("5 km" to "3 mi "); ends with a space.
CWideString AlertMgr_FormatEventText(const TrafficEvent& event);
// The description of a place-based event.
CWideString TrafficEvent_PlaceDescription(const POIPlainRecord& place);
// "(" + the UI text "trafficincident" (or "trafficincidents") with its "##" the count + ")".
CWideString TrafficEvent_GetIncidentText(const TrafficIncidentSummary& summary);
// The distance text of a distance in miles: "< .1 mile", "0.5 mile", "1.2 miles", "0.1 km", at most
// size - 1 bytes and a terminator (nothing with no buffer or size 0).
void AlertMgr_WriteDistanceText(double miles, char* out, int32_t size);
// Reads "%ld" strictly: the whole text one decimal integer (leading blanks allowed); false otherwise.
bool AlertMgr_ParseWholeNumber(const char* text, int32_t* out);
