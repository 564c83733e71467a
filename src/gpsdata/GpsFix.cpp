/*
 * Clears, copies and merges fix records, with the copies putting back the destination's position
 * tick after whole-struct assignment, and checks or converts single values.
 */
#include "gpsdata/GpsFix.h"

#include <cstring>

#include "dqorutil/Rounding.h"

namespace {

constexpr double kMicroPerDegree = 1000000.0;
// hhmmss values from 235960 on are not a time of day.
constexpr int32_t kFirstInvalidTime = 235960;

} // namespace

void GpsFix::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    frameKinds = kFrameAllKinds;
    // Zero would pass as midnight in IsValidUtcTime, so the cleared time has to become -1.
    utcTime = kFixUnknown;
    utcDate = kFixUnknown;
}

void CopyFixKeepingTick(GpsFix& to, const GpsFix& from) {
    uint32_t tick = to.position.positionTick;
    to = from;
    to.position.positionTick = tick;
}

void CopyPositionGroup(GpsPosition& to, const GpsPosition& from) {
    uint32_t tick = to.positionTick;
    to = from;
    to.positionTick = tick;
}

void MergeFixGroups(GpsFix& to, const GpsFix& from, uint32_t flags) {
    if (flags & GPSFIX_QUALITY) to.quality = from.quality;
    if (flags & GPSFIX_SATELLITES) std::memcpy(to.satellites, from.satellites, sizeof to.satellites);
    if (flags & GPSFIX_TIME) {
        to.utcTime = from.utcTime;
        to.utcDate = from.utcDate;
    }
    // This group already brings the altitude with it; the altitude flag below matters when it
    // comes without the position flag.
    if (flags & GPSFIX_POSITION) CopyPositionGroup(to.position, from.position);
    if (flags & GPSFIX_ALTITUDE) to.position.altitude = from.position.altitude;
    if (flags & GPSFIX_SOURCE) to.sourceKind = from.sourceKind;
}

double SignedDegrees(double magnitude, char hemisphere) {
    return (hemisphere == 'S' || hemisphere == 'W') ? -magnitude : magnitude;
}

int32_t DegreesToMicro(double degrees) {
    // Scaling comes before truncation: -1.2345678 becomes -1234567.8 and then -1234567.
    return TruncateToInt(degrees * kMicroPerDegree);
}

bool IsValidUtcTime(int32_t time) {
    return time != kFixUnknown && time >= 0 && time < kFirstInvalidTime;
}
