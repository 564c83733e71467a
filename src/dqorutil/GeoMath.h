// Geodesic maths over the program's coordinates: signed 32-bit micro-degrees (millionths of a
// degree), west and south negative. Everything here is stateless and thread-safe. Distances come in
// the unit the caller names (kGeoUnit*); spans in micro-degrees.
#pragma once

#include <cstdint>

struct GeoPoint {
    int32_t x; // longitude, micro-degrees
    int32_t y; // latitude, micro-degrees
};

// Distance units of GeoDistance and GeoOffset.
constexpr int kGeoUnitMiles = 0;
constexpr int kGeoUnitKilometres = 1;
constexpr int kGeoUnitFeet = 2;
constexpr int kGeoUnitMetres = 3;

// Further arc units of ConvertArcUnits (0 to 3 are the distance units above).
constexpr int kArcUnitYards = 4;
constexpr int kArcUnitNauticalMiles = 5;
constexpr int kArcUnitRadians = 6;
constexpr int kArcUnitDegrees = 7;
constexpr int kArcUnitMicroDegrees = 8;

// Steps of the two lookup tables; each table has kGeoTableSteps + 1 entries.
constexpr uint32_t kGeoTableSteps = 1024;

// Great-circle (haversine) distance on the sphere of 69.0467669318182 miles to the degree. Unknown
// units give miles. Nearly antipodal points whose root rounds above 1 give 0.0.
double GeoDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2, int unit);

// Micro-degrees of latitude covering a distance, rounded by adding one half and truncating (so
// negative products round toward zero: -3.7 gives -3).
int32_t MilesToMicroDegrees(double miles);
int32_t MetresToMicroDegrees(int32_t metres);

// Micro-degrees of longitude covering a distance at a latitude taken in whole degrees. At either
// pole the latitude span is returned unchanged; quotients beyond 32 bits saturate.
int32_t LongitudeScale(double miles, int32_t latitude);
int32_t LongitudeScaleMetres(int32_t metres, int32_t latitude);
// Miles covered by a span of longitude at a latitude taken in whole degrees.
double LongitudeSpanToMiles(double span, int32_t latitude);

// Planar angle from `from` to `to`, counter-clockwise from east, in [0, 2 pi). Only the start
// point's latitude shortens the longitude difference. Equal points give pi / 2.
double GeoAngle(GeoPoint from, GeoPoint to);
// Compass bearing in degrees (0 north, 90 east) in [0, 360). Equal points return sameValue unchanged
// so that callers can pass a marker (-1.0, 720.0) or the previous heading.
double GeoBearing(GeoPoint from, GeoPoint to, double sameValue);
// Smallest angle between two headings in whole degrees, 0 to 180; any integer heading is accepted.
int32_t HeadingDifference(int32_t a, int32_t b);

// Hours from the first GPS date/time stamp to the second (negative when it is earlier). Dates are
// ddmmyy and times hhmmss as decimal numbers, as GPS sentences carry them; two-digit years up to 80
// are 2000-2080, later ones 1981-1999. A stamp that is no calendar time counts as the start of 1601.
double HoursBetweenDateTimes(int32_t date1, int32_t time1, int32_t date2, int32_t time2);

// Bearing in degrees from a position (degrees) toward the Kaaba, for the Qibla compass.
double QiblaBearing(double latitude, double longitude);

// Length of {x, y} as a vector; short vectors use the hypotenuse table and no floating point.
int32_t VectorLength(GeoPoint vector);
// Fast approximate distance for short spans (both below 2^18 micro-degrees); longer spans fall back
// to GeoDistance. Units outside 0 to 8 give 0.0.
double GeoOffset(GeoPoint a, GeoPoint b, int unit);
// value, in fromUnit, converted to toUnit (both arc units 0 to 8); 0.0 for a unit outside the table.
double ConvertArcUnits(uint32_t toUnit, uint32_t value, int fromUnit);

// acos(i / 1024) in micro-degrees, rounded; falls from 90000000 at 0 to 0 at 1024.
const uint32_t* AcosTable();
// 1024 * sqrt(1 + (i / 1024)^2), rounded; rises from 1024 at 0 to 1448 at 1024.
const uint16_t* HypotTable();
