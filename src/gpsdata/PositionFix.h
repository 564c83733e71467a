// The position record of guidance: each processed fix becomes one, kept in the guidance state's rings,
// judged by the navigator and followed by the map. Signed degrees (south and west negative), the
// speed, course, UTC date and time, a copy of the fix's quality block, the position in micro-degrees
// rounded half away from zero, and two road attachments that the road matching fills in.
//
// Plain data, copied into rings byte for byte; no lock.
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpsdata/GpsFix.h"

// Where a position was matched to the road network.
struct GpsRoadMatch {
    static constexpr int32_t kNoGrid = -1;
    static constexpr uint16_t kNoLink = 8191;
    static constexpr int32_t kDirectionUnknown = 2;

    int32_t x = 0; // matched point on the link, micro-degrees
    int32_t y = 0;
    int32_t gridId = kNoGrid;
    uint16_t link = kNoLink;
    float fraction = 0.0f; // along the link
    int32_t direction = kDirectionUnknown;
    int32_t words[4] = {};
    uint8_t handled = 0; // set by the navigator once it has handled the position
    uint8_t mark = 0;
    double heading = 0.0; // along the matched link
    int32_t extra = 0;
};

struct PositionFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double speed = 0.0;  // miles per hour
    double course = 0.0; // degrees
    int32_t date = 0;    // ddmmyy
    int32_t time = 0;    // hhmmss
    GpsQuality quality{};
    int32_t x = 0; // longitude in micro-degrees
    int32_t y = 0; // latitude in micro-degrees
    GpsRoadMatch match;
    GpsRoadMatch previousMatch;

    PositionFix() = default;
    // quality may be null (all zero then).
    PositionFix(double lat, double lon, double speedMph, double courseDegrees, int32_t utcDate,
                int32_t utcTime, const GpsQuality* fixQuality);
};

static_assert(std::is_trivially_copyable_v<PositionFix>, "rings copy position records as bytes");
