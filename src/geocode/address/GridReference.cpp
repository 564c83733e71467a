/*
 * Turns the letters and digits of a grid reference into WGS84 micro-degrees in three stages.
 * Geo_ParseGridReference first gets whole metres from the texts, then lets the inverse projection
 * series turn them into angles on the Airy ellipsoid, and last moves these through Cartesian
 * coordinates onto WGS84. Angles cross the conversion functions in degrees and are radians inside
 * them; the meridional arc and the footpoint latitude work in radians throughout. The only shared
 * state is constant, and a reference that fails at one stage never reaches the next.
 */
#include "geocode/address/GridReference.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kArcSecond = kDegree / 3600.0;
// Serves twice: it scales the result to micro-degrees and divides the parts-per-million scale of
// the datum shift.
constexpr double kMicroDegrees = 1000000.0;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
// The footpoint iteration stops once the northing left over is below this (metres).
constexpr double kNorthingTolerance = 0.00001;
// When the tolerance is not met within this many steps, the last latitude is used as it stands.
constexpr int kMaxFootpointSteps = 100;
// The geodetic latitude from Cartesian coordinates converges within a few steps to this (radians).
constexpr double kLatitudeTolerance = 1e-12;
constexpr int kMaxLatitudeSteps = 20;

constexpr int32_t kHundredKm = 100000;
// An index into the alphabet below splits into column (index % 5, eastward) and row (index / 5,
// northward).
constexpr int kSquareColumns = 5;
// The 25 letters (no I), read from the south-west corner row by row.
constexpr const char* kSquareAlphabet = "VWXYZQRSTULMNOPFGHJKABCDE";

// A 500 km square by its first letter, with the metres from the false origin to its south-west
// corner.
struct BigSquare {
    char letter;
    int32_t easting;
    int32_t northing;
};
constexpr BigSquare kBigSquares[] = {
    {'S', 0, 0},           {'T', 500000, 0},  {'N', 0, 500000},
    {'O', 500000, 500000}, {'H', 0, 1000000}, {'J', 500000, 1000000},
};

// Airy 1830, the National Grid's projection: true origin 49 N 2 W, false origin 400 km west and 100 km
// north of it.
constexpr GridProjection kNationalGrid = {6377563.396, 6356256.91, 0.9996012717, 49.0,
                                          -2.0,        400000.0,   -100000.0};

// GRS80 / WGS84.
constexpr double kWgs84SemiMajor = 6378137.0;
constexpr double kWgs84SemiMinor = 6356752.3141;

// OSGB36 to WGS84 (the published transformation's signs reversed): metres, parts per million and
// seconds of arc.
constexpr double kShiftX = 446.448;
constexpr double kShiftY = -125.157;
constexpr double kShiftZ = 542.060;
constexpr double kScalePpm = -20.4894;
constexpr double kRotateX = 0.1502;
constexpr double kRotateY = 0.2470;
constexpr double kRotateZ = 0.8421;

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Plain ASCII letters only. The terminating zero is no letter, so testing the first character
// before the second keeps an empty text from being read past its end.
bool IsLetter(char c) {
    c = Upper(c);
    return c >= 'A' && c <= 'Z';
}

// Digits read from the start of the text up to the first other character.
int32_t LeadingNumber(const char* text) {
    // Has no overflow check: the callers hand over five or six characters, so 999999 is the
    // largest value. A text that does not start with a digit gives 0.
    int32_t value = 0;
    for (size_t i = 0; text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The letter form's field: the digits padded in front to `width`, then counted from the 10 km place
// (placed at the start of five zeros).
void LetterField(const char* digits, size_t length, size_t width, char* field) {
    // The zeros left behind the digits scale the number to metres: "12" of width 2 becomes
    // "12000", 12 km.
    std::memset(field, '0', GridReferenceResult::kLetterFormDigits);
    field[GridReferenceResult::kLetterFormDigits] = 0;
    // `width` must be at least `length`, or this wraps round. With easting "5" and northing "123"
    // the width is 3, so the easting becomes "00500" (500 m) beside "12300".
    const size_t pad = width - length;
    for (size_t i = 0; i < length; ++i)
        field[pad + i] = digits[i];
}

} // namespace

const GridProjection& NationalGrid() {
    return kNationalGrid;
}

// Adds the corner of the 500 km square to the place of the second letter inside it. "TQ": T gives
// 500000, 0; Q has index 5, so column 0 and row 1; together 500000, 100000.
bool Geo_GridSquareOffset(const char* square, int32_t* eastingOut, int32_t* northingOut) {
    if (square == nullptr || eastingOut == nullptr || northingOut == nullptr) return false;
    // Also keeps a zero character from strchr below, which would find the alphabet's terminator
    // and give index 25.
    if (!IsLetter(square[0]) || !IsLetter(square[1])) return false;
    const BigSquare* big = nullptr;
    for (const BigSquare& b : kBigSquares)
        if (b.letter == Upper(square[0])) big = &b;
    const char* inside = std::strchr(kSquareAlphabet, Upper(square[1]));
    if (big == nullptr || inside == nullptr) return false;
    const int32_t d = int32_t(inside - kSquareAlphabet);
    *eastingOut = big->easting + (d % kSquareColumns) * kHundredKm;
    *northingOut = big->northing + (d / kSquareColumns) * kHundredKm;
    return true;
}

// Two letters with at most five digits each are the letter form; anything else must have exactly
// six digits on both sides. Letters beside six-digit texts are ignored: "TQ", "530000", "180000"
// gives 530000, 180000.
int Geo_GridReferenceMetres(const char* square, const char* easting, const char* northing,
                            int32_t* eastingOut, int32_t* northingOut) {
    if (eastingOut == nullptr || northingOut == nullptr) return GridReferenceResult::kNoOutput;
    square = square != nullptr ? square : "";
    easting = easting != nullptr ? easting : "";
    northing = northing != nullptr ? northing : "";
    // Lengths are counted only as far as they matter, so that no text is read past its end however long.
    const size_t eLength = strnlen(easting, GridReferenceResult::kFullFormDigits + 1);
    const size_t nLength = strnlen(northing, GridReferenceResult::kFullFormDigits + 1);
    // Reads three bytes at most, enough to tell two letters from a longer text.
    const bool twoLetters = strnlen(square, 3) == 2 && IsLetter(square[0]) && IsLetter(square[1]);
    const auto limit = size_t(GridReferenceResult::kLetterFormDigits);
    if (twoLetters && eLength <= limit && nLength <= limit) {
        int32_t e0 = 0, n0 = 0;
        if (!Geo_GridSquareOffset(square, &e0, &n0)) return GridReferenceResult::kInvalid;
        // Both fields share the longer length, so a shorter text counts as having lost its leading
        // zeros. Two empty texts give the south-west corner of the square.
        const size_t width = eLength > nLength ? eLength : nLength;
        char eField[GridReferenceResult::kLetterFormDigits + 1];
        char nField[GridReferenceResult::kLetterFormDigits + 1];
        LetterField(easting, eLength, width, eField);
        LetterField(northing, nLength, width, nField);
        *eastingOut = LeadingNumber(eField) + e0;
        *northingOut = LeadingNumber(nField) + n0;
        return GridReferenceResult::kConverted;
    }
    const auto full = size_t(GridReferenceResult::kFullFormDigits);
    if (eLength != full || nLength != full) return GridReferenceResult::kInvalid;
    *eastingOut = LeadingNumber(easting);
    *northingOut = LeadingNumber(northing);
    return GridReferenceResult::kConverted;
}

// A series in n, the difference of the axes over their sum, carried to its third power. The arc
// includes the scale factor, is 0 at the true origin and negative south of it.
double Geo_MeridionalArc(double phi, const GridProjection& p) {
    const double a = p.semiMajor, b = p.semiMinor;
    const double n = (a - b) / (a + b), n2 = n * n, n3 = n2 * n;
    const double phi0 = p.originLatitude * kDegree;
    const double d = phi - phi0, s = phi + phi0;
    return b * p.scaleFactor *
           ((1 + n + 1.25 * n2 + 1.25 * n3) * d -
            (3 * n + 3 * n2 + 21.0 / 8 * n3) * std::sin(d) * std::cos(s) +
            (15.0 / 8 * n2 + 15.0 / 8 * n3) * std::sin(2 * d) * std::cos(2 * s) -
            35.0 / 24 * n3 * std::sin(3 * d) * std::cos(3 * s));
}

// The first guess takes the meridian for a circle of radius a * F0; each step then adds the
// northing left over, divided by that radius. The true radius of curvature differs from it by less
// than one percent, so the remainder shrinks fast.
double Geo_FootpointLatitude(double northing, const GridProjection& p) {
    const double aF0 = p.semiMajor * p.scaleFactor;
    // The false northing is -100000 for the National Grid, so northing 0 lies 100 km north of the
    // true origin.
    const double left0 = northing - p.falseNorthing;
    double phi = left0 / aF0 + p.originLatitude * kDegree;
    for (int step = 0; step < kMaxFootpointSteps; ++step) {
        const double left = left0 - Geo_MeridionalArc(phi, p);
        if (std::fabs(left) < kNorthingTolerance) break;
        phi += left / aF0;
    }
    return phi;
}

// Expands around the point of the central meridian with the same northing: even powers of the
// distance E correct the latitude, odd powers give the longitude. At E = 0 the result is the
// footpoint latitude and the origin's longitude. Either output may be null.
void Geo_GridToLatLong(double easting, double northing, const GridProjection& p, double* latitudeOut,
                       double* longitudeOut) {
    const double a = p.semiMajor, b = p.semiMinor, F0 = p.scaleFactor;
    const double e2 = (a * a - b * b) / (a * a);
    const double phi = Geo_FootpointLatitude(northing, p);
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double w = 1 - e2 * sinPhi * sinPhi;
    // The radii of curvature across (nu) and along (rho) the meridian, both scaled by F0 because
    // the grid's metres are.
    const double nu = a * F0 / std::sqrt(w);
    const double rho = a * F0 * (1 - e2) / std::pow(w, 1.5);
    const double eta2 = nu / rho - 1;
    const double t = std::tan(phi), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double sec = 1 / cosPhi;
    const double nu3 = nu * nu * nu, nu5 = nu3 * nu * nu, nu7 = nu5 * nu * nu;
    const double VII = t / (2 * rho * nu);
    const double VIII = t / (24 * rho * nu3) * (5 + 3 * t2 + eta2 - 9 * t2 * eta2);
    const double IX = t / (720 * rho * nu5) * (61 + 90 * t2 + 45 * t4);
    const double X = sec / nu;
    const double XI = sec / (6 * nu3) * (nu / rho + 2 * t2);
    const double XII = sec / (120 * nu5) * (5 + 28 * t2 + 24 * t4);
    const double XIIA = sec / (5040 * nu7) * (61 + 662 * t2 + 1320 * t4 + 720 * t6);
    const double E = easting - p.falseEasting;
    const double E2 = E * E, E3 = E2 * E, E4 = E3 * E, E5 = E4 * E, E6 = E5 * E, E7 = E6 * E;
    if (latitudeOut != nullptr) *latitudeOut = (phi - VII * E2 + VIII * E4 - IX * E6) / kDegree;
    if (longitudeOut != nullptr)
        *longitudeOut = p.originLongitude + (X * E - XI * E3 + XII * E5 - XIIA * E7) / kDegree;
}

// Takes the point at height zero on the Airy ellipsoid, shifts, scales and turns its Cartesian
// coordinates, then reads the angles off the other ellipsoid. The inputs are copies, so the
// outputs may be the caller's same variables.
void Geo_Osgb36ToWgs84(double latitude, double longitude, double* latitudeOut, double* longitudeOut) {
    const double a = kNationalGrid.semiMajor, b = kNationalGrid.semiMinor;
    const double e2 = (a * a - b * b) / (a * a);
    const double phi = latitude * kDegree, lambda = longitude * kDegree;
    const double nu = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double x = nu * std::cos(phi) * std::cos(lambda);
    const double y = nu * std::cos(phi) * std::sin(lambda);
    const double z = (1 - e2) * nu * std::sin(phi);
    // With -20.4894 parts per million this is 0.9999795106.
    const double s = 1 + kScalePpm / kMicroDegrees;
    const double rx = kRotateX * kArcSecond, ry = kRotateY * kArcSecond, rz = kRotateZ * kArcSecond;
    // The rotations are a few seconds of arc at most, so each angle in radians stands for its sine
    // and the cosines are taken as 1.
    const double x2 = kShiftX + s * x - rz * y + ry * z;
    const double y2 = kShiftY + rz * x + s * y - rx * z;
    const double z2 = kShiftZ - ry * x + rx * y + s * z;

    const double A = kWgs84SemiMajor, B = kWgs84SemiMinor;
    const double E2 = (A * A - B * B) / (A * A);
    const double pDist = std::sqrt(x2 * x2 + y2 * y2);
    // Exact for a point on the ellipsoid's surface. The shifted point lies slightly off it, so the
    // loop refines the latitude.
    double lat = std::atan2(z2, pDist * (1 - E2));
    for (int step = 0; step < kMaxLatitudeSteps; ++step) {
        const double nu2 = A / std::sqrt(1 - E2 * std::sin(lat) * std::sin(lat));
        const double next = std::atan2(z2 + E2 * nu2 * std::sin(lat), pDist);
        // Must be worked out before `lat` takes the new value, or the difference would be zero at
        // the first step.
        const bool done = std::fabs(next - lat) < kLatitudeTolerance;
        lat = next;
        if (done) break;
    }
    if (latitudeOut != nullptr) *latitudeOut = lat / kDegree;
    if (longitudeOut != nullptr) *longitudeOut = std::atan2(y2, x2) / kDegree;
}

int Geo_ParseGridReference(const char* square, const char* easting, const char* northing,
                           int32_t* longitudeOut, int32_t* latitudeOut) {
    if (longitudeOut == nullptr || latitudeOut == nullptr) return GridReferenceResult::kNoOutput;
    // Locals receive the metres, so the caller's outputs stay untouched when the reference is
    // refused.
    int32_t e = 0, n = 0;
    const int result = Geo_GridReferenceMetres(square, easting, northing, &e, &n);
    if (result != GridReferenceResult::kConverted) return result;
    double lat = 0, lon = 0;
    Geo_GridToLatLong(double(e), double(n), kNationalGrid, &lat, &lon);
    Geo_Osgb36ToWgs84(lat, lon, &lat, &lon);
    // Six-digit full-form fields reach beyond the grid's land; a point the series cannot place on the
    // globe is no place (and would overflow the micro-degrees).
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > kMaxLatitude ||
        std::fabs(lon) > kMaxLongitude)
        return GridReferenceResult::kInvalid;
    *longitudeOut = int32_t(std::trunc(lon * kMicroDegrees));
    *latitudeOut = int32_t(std::trunc(lat * kMicroDegrees));
    return GridReferenceResult::kConverted;
}
