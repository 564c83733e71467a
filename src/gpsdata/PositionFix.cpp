/*
 * Fills a position record from one fix and derives its whole-number position from the same
 * degrees.
 */
#include "gpsdata/PositionFix.h"

#include "dqorutil/Rounding.h"

namespace {

constexpr double kMicroPerDegree = 1000000.0;

} // namespace

PositionFix::PositionFix(double lat, double lon, double speedMph, double courseDegrees, int32_t utcDate,
                         int32_t utcTime, const GpsQuality* fixQuality)
    : latitude(lat), longitude(lon), speed(speedMph), course(courseDegrees), date(utcDate), time(utcTime) {
    if (fixQuality) quality = *fixQuality;
    // Longitude becomes x, latitude y: -122.5 degrees gives -122500000.
    x = RoundToInt(longitude * kMicroPerDegree);
    y = RoundToInt(latitude * kMicroPerDegree);
}
