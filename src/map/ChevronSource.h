// What the vehicle chevron reads of guidance. The Map module does not link guidance (guidance drives
// the map), so the guidance module fills these records through a ChevronSource that it hands to the
// chevron drawer when its drawer factory makes one.
//
// Threads: ReadScene and ForEachSdkPosition are called from the thread that draws the map, while
// guidance changes its objects on the UI thread: a source copies out a scene made on the UI thread
// (guidance publishes one after each tick), never reads the live objects.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"

// One position of the vehicle as guidance keeps it.
struct ChevronPosition {
    double speed = 0.0;      // mph
    double gpsHeading = 0.0; // degrees
    GeoPoint raw = {0, 0};   // micro-degrees
    GeoPoint matched = {0, 0};
    int32_t matchedGrid = -1; // -1: not matched
    uint16_t matchedLink = 8191; // the link within the matched grid; 8191: none
    double matchedHeading = 0.0;
    // The matched link fits the link data at the position and heading.
    bool onMatchedLink = false;
};

// A position an SDK client posted: headings and speeds in tenths.
struct ChevronSdkPosition {
    GeoPoint at = {0, 0};
    uint16_t headingTenths = 0;
    uint16_t speedTenths = 0;
};

// Guidance's state as one frame of the chevron sees it.
struct ChevronScene {
    static constexpr int32_t kModeFollow = 0;
    static constexpr int32_t kModePlan = 1;

    int32_t guidanceMode = kModeFollow;
    bool routeGuidance = false; // the GPS manager guides along a route
    bool noFix = true;          // the GPS manager has no fix
    bool extrapolating = false; // positions are predicted between fixes
    bool fixValid = false;      // the receiver's current fix is valid
    bool straightLine = false;  // a line from the vehicle to the destination is shown
    double headingSpeedThreshold = 0.0; // mph; a position moves when its speed is above it
    int32_t positionCount = 0;  // positions in guidance's ring
    ChevronPosition newest;     // valid while positionCount > 0
    ChevronPosition display;    // the position the map shows now
    bool hasFirstStop = false;  // the guided trip's first stop
    GeoPoint firstStop = {0, 0};
    bool hasDestination = false;
    GeoPoint destination = {0, 0};
};

class ChevronSource {
public:
    using SdkVisitor = void (*)(const ChevronSdkPosition& position, void* user);

    virtual ~ChevronSource() = default;
    // False while guidance is unavailable; the scene filled otherwise.
    virtual bool ReadScene(ChevronScene* out) = 0;
    // Every SDK position once, with the table kept from its writers meanwhile.
    virtual void ForEachSdkPosition(SdkVisitor /*visit*/, void* /*user*/) {}
};
