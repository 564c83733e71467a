// The one record of GPS state: position in degrees with hemisphere letters, UTC time and date, speed,
// course and altitude, the quality block, the satellites in view and a word of change flags that says
// which groups of fields a sentence (or a batch of sentences since the last clearing take) changed.
//
// Plain data with no lock of its own: the GPS data store guards its current fix with its fix lock and
// the device listener its working copy with the listener lock.
#pragma once

#include <cstdint>

// Change flags. Consumers elsewhere test these values.
constexpr uint32_t GPSFIX_QUALITY = 0x1;
constexpr uint32_t GPSFIX_SATELLITES = 0x2;
constexpr uint32_t GPSFIX_TIME = 0x4;
constexpr uint32_t GPSFIX_POSITION = 0x8;
constexpr uint32_t GPSFIX_CHANNELS = 0x20;
constexpr uint32_t GPSFIX_SOURCE = 0x40;
constexpr uint32_t GPSFIX_ALTITUDE = 0x100;
constexpr uint32_t GPSFIX_RMC_NO_POSITION = 0x2000;

// Frame kinds: bit values of the frame-kind mask and the kinds the framer hands out.
constexpr uint32_t kFrameBinaryHeader = 0x1;  // binary frames whose last two bytes are 0xFF 0x81
constexpr uint32_t kFrameNmea = 0x2;          // NMEA text lines
constexpr uint32_t kFrameBinaryTrailer = 0x4; // binary frames ending in 0xB0 0xB3
constexpr uint32_t kFrameAllKinds = 0xFFFFFFFFu;
// The bytes that end a binary frame of each kind (a header ends the bytes before it).
constexpr uint8_t kFrameTrailerFirst = 0xB0;
constexpr uint8_t kFrameTrailerSecond = 0xB3;
constexpr uint8_t kFrameHeaderFirst = 0xFF;
constexpr uint8_t kFrameHeaderSecond = 0x81;

constexpr int32_t kFixUnknown = -1; // UTC time or date not known
constexpr int kSatelliteSlots = 12;
constexpr int kLowestPrn = 1;
constexpr int kHighestPrn = 64;

// Fix kinds.
constexpr int16_t kFixNone = 0;
constexpr int16_t kFix2D = 1;
constexpr int16_t kFix3D = 2;

struct GpsSatellite {
    int16_t prn; // 1 to 64; 0 = empty entry
    int16_t elevation;
    int16_t azimuth;
    int16_t snr;           // dB
    int16_t channelStatus; // from the proprietary channel sentence
};

// The position group of a fix (and the position part of the last known position).
struct GpsPosition {
    double altitude; // metres: altitude plus geoid separation
    double course;   // degrees over ground
    double speed;    // miles per hour
    // Tick count (ms) when the parser took the position; lives only in the listener's working record.
    uint32_t positionTick;
    int16_t statusValid; // 1 when the receiver said "A"
    double latitude;     // degrees, magnitude
    double longitude;    // degrees, magnitude
    char latHemisphere;  // 'N' or 'S'
    char lonHemisphere;  // 'E' or 'W'
};

struct GpsQuality {
    int16_t fixKind;
    int16_t satellitesUsed; // over every constellation of the epoch
    double pdop;
    double hdop;
    double vdop;
    // The satellites of the solution as the epoch's GSAs list them, the first twelve; 0 = empty.
    int16_t usedPrns[kSatelliteSlots];
};

struct GpsFix {
    uint32_t frameKinds; // kinds the framer accepts
    uint32_t sourceKind; // frame kind of the parser that last wrote the record
    int32_t utcTime;     // hhmmss, fractions dropped
    int32_t utcDate;     // ddmmyy
    GpsPosition position;
    GpsQuality quality;
    GpsSatellite satellites[kSatelliteSlots];
    uint32_t changeFlags;

    // Every field to its reset state: unknown time and date, every frame kind accepted, all else 0.
    void Reset();
};

// A copy of every field except the position tick, which stays as the destination had it.
void CopyFixKeepingTick(GpsFix& to, const GpsFix& from);
// The position group without the tick.
void CopyPositionGroup(GpsPosition& to, const GpsPosition& from);
// Copies the groups the flags name from one record to the other (quality, satellites, time, position,
// altitude, source kind); the change flags themselves are left alone.
void MergeFixGroups(GpsFix& to, const GpsFix& from, uint32_t flags);

// Signed degrees of a magnitude and its hemisphere letter: 'S' and 'W' are negative.
double SignedDegrees(double magnitude, char hemisphere);
// Degrees to signed micro-degrees, truncated toward zero (saturating, 0 for NaN).
int32_t DegreesToMicro(double degrees);

bool IsValidUtcTime(int32_t time);
