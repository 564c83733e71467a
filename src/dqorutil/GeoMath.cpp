#include "dqorutil/GeoMath.h"

#include <cmath>

#include "dqorutil/Rounding.h"
#include "dqorutil/TimeHelpers.h"

namespace {

// The sphere and the conversions. These exact doubles are what every stored distance and every
// threshold of the program was computed with; do not "improve" them.
constexpr double kMicroDegreesToRadians = 1.7453292519943295e-08; // pi / 180 / 10^6
constexpr double kEarthRadiusNauticalMiles = 3437.7467707849396;
constexpr double kMilesPerNauticalMile = 1.1507794488636365;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kFeetPerMile = 5280.0;
constexpr double kMetresPerMile = 1609.344;
constexpr double kMicroDegreesPerMile = 14482.937354437941; // of latitude
constexpr double kMicroDegreesPerMetre = 8.999280051025725; // of latitude
constexpr double kMilesPerMicroDegree = 6.904676693181817e-05;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kOneOverPi = 0.3183098861837907;
constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalvesPi = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;

constexpr double kHalf = 0.5;
constexpr double kDegreesPerCircle = 360.0;
constexpr double kNorthOfEast = 90.0; // degrees between the planar and the compass origin
constexpr double kDegreesPerHalfCircle = 180.0;
constexpr int32_t kMicroDegreesPerDegree = 1000000;
constexpr int32_t kPoleDegrees = 90;
constexpr int32_t kHeadingCircle = 360;
constexpr int32_t kHeadingHalfCircle = 180;

// GPS stamps: two-digit years up to this one are in the 2000s.
constexpr int32_t kLastTwoDigitYearOf2000s = 80;
constexpr int32_t kCentury2000 = 2000;
constexpr int32_t kCentury1900 = 1900;
constexpr double kSecondsPerTick = 1e-07; // FileTime counts 100 ns
constexpr double kOneOver60 = 0.016666666666666666;

// The Kaaba at latitude 21.4233 N, longitude 39.8233 E.
constexpr double kQiblaLongitudeDegrees = 39.8233;
constexpr double kTanQiblaLatitude = 0.392364907189; // tan(21.4233 degrees)

// Beyond this span (micro-degrees) in either direction the planar approximation is not used.
constexpr uint32_t kShortSpanLimit = 1u << 18; // 262144
constexpr uint32_t kTableShift = 10;           // the tables hold fractions of 1024

// The amount of each arc unit in one micro-degree of arc, indexed by unit number. The same sphere as
// GeoDistance (60 nautical miles, 111.12 km to the degree) with fewer digits.
constexpr int kArcUnitCount = 9;
constexpr double kArcUnitPerMicroDegree[kArcUnitCount] = {
    6.9046767e-05,          // miles
    0.000111120000190848,   // kilometres
    0.36456692976,          // feet
    0.111120000190848,      // metres
    0.12152230992,          // yards
    6e-05,                  // nautical miles
    1.7453292519943295e-08, // radians
    1e-06,                  // degrees
    1.0,                    // micro-degrees
};

struct GeoTables {
    uint32_t acos[kGeoTableSteps + 1];
    uint16_t hypot[kGeoTableSteps + 1];

    GeoTables() {
        const double microDegreesPerRadian = kRadiansToDegrees * kMicroDegreesPerDegree;
        for (uint32_t i = 0; i <= kGeoTableSteps; ++i) {
            const double f = static_cast<double>(i) / kGeoTableSteps;
            acos[i] = static_cast<uint32_t>(std::llround(std::acos(f) * microDegreesPerRadian));
            hypot[i] = static_cast<uint16_t>(std::llround(kGeoTableSteps * std::sqrt(1.0 + f * f)));
        }
    }
};

// Built on first use; the initialisation of a function-local static is thread-safe.
const GeoTables& Tables() {
    static const GeoTables tables;
    return tables;
}

uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

int32_t Difference32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// |cos| of a latitude truncated to whole degrees, as the span conversions use it.
double WholeDegreeCosine(int32_t wholeDegrees) {
    return std::fabs(std::cos(wholeDegrees * kPi * kOneOver180));
}

int32_t ScaleToLongitude(int32_t latitudeSpan, int32_t latitude) {
    const int32_t w = latitude / kMicroDegreesPerDegree;
    // The cosine vanishes at both poles; treat the south pole like the north instead of dividing by
    // a rounding residue.
    if (w == kPoleDegrees || w == -kPoleDegrees) return latitudeSpan;
    return TruncateToInt(latitudeSpan / WholeDegreeCosine(w));
}

int32_t NormalizeHeading(int64_t h) {
    if (h < 0) {
        const uint64_t wraps = static_cast<uint64_t>(-1 - h) / kHeadingCircle + 1;
        h += static_cast<int64_t>(wraps) * kHeadingCircle;
    }
    return static_cast<int32_t>(h % kHeadingCircle);
}

// The FileTime count of a ddmmyy / hhmmss stamp; 0 when it is no calendar time.
int64_t GpsStampTicks(int32_t date, int32_t time) {
    CalendarTime c{};
    const int32_t yy = date % 100;
    c.year = static_cast<uint16_t>(yy <= kLastTwoDigitYearOf2000s ? kCentury2000 + yy : kCentury1900 + yy);
    c.month = static_cast<uint16_t>((date / 100) % 100);
    c.day = static_cast<uint16_t>((date / 10000) % 100);
    c.hour = static_cast<uint16_t>(time / 10000);
    c.minute = static_cast<uint16_t>((time / 100) % 100);
    c.second = static_cast<uint16_t>(time % 100);
    FileTime ticks{};
    if (!SystemTime_ToFileTime(&c, &ticks)) return 0;
    return ticks.Value();
}

} // namespace

double GeoDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2, int unit) {
    if (lon1 == lon2 && lat1 == lat2) return 0.0;
    const double x1 = lon1 * kMicroDegreesToRadians;
    const double y1 = lat1 * kMicroDegreesToRadians;
    const double x2 = lon2 * kMicroDegreesToRadians;
    const double y2 = lat2 * kMicroDegreesToRadians;
    const double a = std::sin((y1 - y2) * kHalf);
    const double b = std::sin((x2 - x1) * kHalf);
    const double s = std::sqrt(b * b * std::cos(y2) * std::cos(y1) + a * a);
    if (!(std::fabs(s) <= 1.0)) return 0.0;
    const double miles = std::asin(s) * 2.0 * kEarthRadiusNauticalMiles * kMilesPerNauticalMile;
    switch (unit) {
    case kGeoUnitKilometres:
        return miles * kKilometresPerMile;
    case kGeoUnitFeet:
        return miles * kFeetPerMile;
    case kGeoUnitMetres:
        return miles * kMetresPerMile;
    default:
        return miles;
    }
}

int32_t MilesToMicroDegrees(double miles) {
    return TruncateToInt(miles * kMicroDegreesPerMile + kHalf);
}

int32_t MetresToMicroDegrees(int32_t metres) {
    return TruncateToInt(metres * kMicroDegreesPerMetre + kHalf);
}

int32_t LongitudeScale(double miles, int32_t latitude) {
    return ScaleToLongitude(MilesToMicroDegrees(miles), latitude);
}

int32_t LongitudeScaleMetres(int32_t metres, int32_t latitude) {
    return ScaleToLongitude(MetresToMicroDegrees(metres), latitude);
}

double LongitudeSpanToMiles(double span, int32_t latitude) {
    return WholeDegreeCosine(latitude / kMicroDegreesPerDegree) * span * kMilesPerMicroDegree;
}

double GeoAngle(GeoPoint from, GeoPoint to) {
    const double dx = Difference32(to.x, from.x);
    const double dy = Difference32(to.y, from.y);
    if (dx == 0.0) return dy < 0.0 ? kThreeHalvesPi : kHalfPi;
    double a = std::atan2(dy, std::cos(from.y * kMicroDegreesToRadians) * dx);
    if (a < 0.0) a += kTwoPi;
    return a;
}

double GeoBearing(GeoPoint from, GeoPoint to, double sameValue) {
    if (from.x == to.x && from.y == to.y) return sameValue;
    double b = kNorthOfEast - (GeoAngle(from, to) * kDegreesPerHalfCircle * kOneOverPi);
    if (b < 0.0) b += kDegreesPerCircle;
    // A bearing a hair west of north can round up to exactly 360 after the wrap.
    if (b >= kDegreesPerCircle) b = 0.0;
    return b;
}

int32_t HeadingDifference(int32_t a, int32_t b) {
    const int32_t c = NormalizeHeading(static_cast<int64_t>(NormalizeHeading(a)) - NormalizeHeading(b));
    return c <= kHeadingHalfCircle ? c : kHeadingCircle - c;
}

double HoursBetweenDateTimes(int32_t date1, int32_t time1, int32_t date2, int32_t time2) {
    const int64_t from = GpsStampTicks(date1, time1);
    const int64_t to = GpsStampTicks(date2, time2);
    return static_cast<double>(to - from) * kSecondsPerTick * kOneOver60 * kOneOver60;
}

double QiblaBearing(double latitude, double longitude) {
    const double dl = (kQiblaLongitudeDegrees - longitude) * kDegreesToRadians;
    const double f = latitude * kDegreesToRadians;
    double q = std::atan2(std::sin(dl), std::cos(f) * kTanQiblaLatitude - std::cos(dl) * std::sin(f)) *
               kRadiansToDegrees;
    if (q < 0.0) q += kDegreesPerCircle;
    return q;
}

int32_t VectorLength(GeoPoint vector) {
    const uint32_t ax = Magnitude(vector.x);
    const uint32_t ay = Magnitude(vector.y);
    if (ax >= kShortSpanLimit || ay >= kShortSpanLimit) {
        return TruncateToInt(std::hypot(static_cast<double>(vector.x), static_cast<double>(vector.y)));
    }
    const uint32_t big = ax > ay ? ax : ay;
    const uint32_t small = ax > ay ? ay : ax;
    if (small == 0) return static_cast<int32_t>(big);
    const uint32_t i = (small << kTableShift) / big;
    return static_cast<int32_t>((big * Tables().hypot[i]) >> kTableShift);
}

double GeoOffset(GeoPoint a, GeoPoint b, int unit) {
    if (a.x == b.x && a.y == b.y) return 0.0;
    const int32_t dx = Difference32(a.x, b.x);
    const int32_t dy = Difference32(a.y, b.y);
    if (Magnitude(dx) >= kShortSpanLimit || Magnitude(dy) >= kShortSpanLimit) {
        return GeoDistance(a.x, a.y, b.x, b.y, unit);
    }
    const int64_t meanLatitude = (static_cast<int64_t>(a.y) + b.y) / 2;
    const uint64_t m = meanLatitude < 0 ? static_cast<uint64_t>(-meanLatitude) : meanLatitude;

    // The table falls with its index, so this search for m runs "backwards". The last index probed
    // stands for cos(mean latitude) * 1024, exact match or not; hi wraps above the table to end it.
    const uint32_t* acosTable = Tables().acos;
    uint32_t lo = 0;
    uint32_t hi = kGeoTableSteps;
    uint32_t mid = 0;
    while (hi <= kGeoTableSteps) {
        mid = (lo + hi) >> 1;
        if (acosTable[mid] > m) {
            lo = mid + 1;
        } else if (acosTable[mid] == m) {
            break;
        } else {
            hi = mid - 1;
        }
        if (lo > hi) break;
    }
    const int32_t shortenedDx = (dx * static_cast<int32_t>(mid)) >> kTableShift;
    return ConvertArcUnits(static_cast<uint32_t>(unit),
                           static_cast<uint32_t>(VectorLength({shortenedDx, dy})), kArcUnitMicroDegrees);
}

double ConvertArcUnits(uint32_t toUnit, uint32_t value, int fromUnit) {
    if (toUnit >= kArcUnitCount || fromUnit < 0 || fromUnit >= kArcUnitCount) return 0.0;
    const double r = static_cast<double>(value) * kArcUnitPerMicroDegree[toUnit];
    if (fromUnit == kArcUnitMicroDegrees) return r;
    return r / kArcUnitPerMicroDegree[fromUnit];
}

const uint32_t* AcosTable() {
    return Tables().acos;
}

const uint16_t* HypotTable() {
    return Tables().hypot;
}
