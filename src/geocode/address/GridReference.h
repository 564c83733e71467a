// British National Grid references: two letters naming a 100 km square with easting and northing digits
// inside it (or six-digit eastings and northings from the grid's false origin) become coordinates. The
// grid is a transverse Mercator projection on the Airy 1830 ellipsoid (OSGB36); the program's maps and
// the GPS are WGS84, so the result is moved onto WGS84 by the Ordnance Survey's seven-parameter Helmert
// transformation, about 100 m in most of Britain.
//
// Pure functions over the texts given; any thread.
#pragma once

#include <cstdint>

namespace GridReferenceResult {
constexpr int kConverted = 1;
constexpr int kNoOutput = 0;
constexpr int kInvalid = 3;
// The longest digit text of the letter form, and the exact length of the full form.
constexpr int kLetterFormDigits = 5;
constexpr int kFullFormDigits = 6;
} // namespace GridReferenceResult

// The projection's constants (lengths in metres, angles in degrees).
struct GridProjection {
    double semiMajor;
    double semiMinor;
    double scaleFactor;
    double originLatitude;
    double originLongitude;
    double falseEasting;
    double falseNorthing;
};

// The National Grid on Airy 1830.
const GridProjection& NationalGrid();

// The false easting and northing (metres) of a two-letter square: false when the first letter names no
// 500 km square of the grid (H, J, N, O, S, T) or the second is not one of its 25 letters; the outputs
// are then left alone.
bool Geo_GridSquareOffset(const char* square, int32_t* eastingOut, int32_t* northingOut);

// The metres from the grid's false origin that the texts give (either form); kInvalid when they fit
// neither, kNoOutput for a null output, kConverted otherwise.
int Geo_GridReferenceMetres(const char* square, const char* easting, const char* northing,
                            int32_t* eastingOut, int32_t* northingOut);

// The meridional arc (metres) from the projection's true origin to latitude phi (radians).
double Geo_MeridionalArc(double phi, const GridProjection& p);
// The latitude (radians) whose meridional arc gives the northing, by iteration.
double Geo_FootpointLatitude(double northing, const GridProjection& p);
// Grid metres to latitude and longitude (degrees) on the projection's own ellipsoid, OSGB36 for the
// National Grid.
void Geo_GridToLatLong(double easting, double northing, const GridProjection& p, double* latitudeOut,
                       double* longitudeOut);
// OSGB36 latitude and longitude (degrees, on the ground) to WGS84.
void Geo_Osgb36ToWgs84(double latitude, double longitude, double* latitudeOut, double* longitudeOut);

// The reference as the program's coordinates (WGS84 micro-degrees, truncated toward zero):
// kConverted, kNoOutput (a null output; nothing written) or kInvalid (nothing written). Texts may be
// null (read as empty).
int Geo_ParseGridReference(const char* square, const char* easting, const char* northing,
                           int32_t* longitudeOut, int32_t* latitudeOut);
