// Day or night at the vehicle's position: the sun's rise and set (civil twilight) for the day, compared
// with the fix's universal time. The map's day or night style and the driving screen follow it.
#include <cmath>
#include <ctime>

#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/LastFix.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;
constexpr double kRadians = kPi / 180.0;
constexpr int32_t kLastValidTime = 235960; // hhmmss
// Hours of a day without a position: every hour lies between them.
constexpr double kNoSunrise = -1.0;
constexpr double kNoSunset = 25.0;
// Degrees below the horizon of the sun's upper limb at civil twilight.
constexpr double kCivilTwilight = -6.0;
constexpr double kHoursPerDay = 24.0;
constexpr int32_t kLastDdmmyy = 311299;

double Rev(double x) {
    return x - 360.0 * std::floor(x / 360.0);
}
double Rev180(double x) {
    return x - 360.0 * std::floor(x / 360.0 + 0.5);
}
double SinD(double x) {
    return std::sin(x * kRadians);
}
double CosD(double x) {
    return std::cos(x * kRadians);
}

// A date of the calendar (two-digit years from 2000): 31 June or 29 February 2011 are none.
bool ValidDdmmyy(int32_t ddmmyy) {
    if (ddmmyy <= 0 || ddmmyy > kLastDdmmyy) return false;
    static constexpr int32_t kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int32_t day = ddmmyy / 10000;
    const int32_t month = ddmmyy / 100 % 100;
    const int32_t year = 2000 + ddmmyy % 100;
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1]) return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month != 2 || day < 29 || leap;
}

} // namespace

int ComputeSunriseSunset(int32_t year, int32_t month, int32_t day, double longitude, double latitude,
                         double* sunrise, double* sunset) {
    // The day count from 2000-01-00 of the published low-precision solar position (integer divisions).
    const int32_t dayNumber = 367 * year - 7 * (year + (month + 9) / 12) / 4 + 275 * month / 9 + day - 730530;
    const double d = dayNumber + 0.5 - longitude / 360.0;
    const double gmst0 = Rev(818.9874 + 0.985647352 * d);
    const double siderealTime = Rev(gmst0 + longitude + 180.0);
    const double m = Rev(356.0470 + 0.9856002585 * d);
    const double w = 282.9404 + 4.70935e-5 * d;
    const double e = 0.016709 - 1.151e-9 * d;
    const double anomaly = m + e * kDegrees * SinD(m) * (1.0 + e * CosD(m));
    double x = CosD(anomaly) - e;
    double y = std::sqrt(1.0 - e * e) * SinD(anomaly);
    const double r = std::sqrt(x * x + y * y);
    double lon = std::atan2(y, x) * kDegrees + w;
    if (lon >= 360.0) lon -= 360.0;
    x = r * CosD(lon);
    y = r * SinD(lon);
    const double obliquity = 23.4393 - 3.563e-7 * d;
    const double z = y * SinD(obliquity);
    y = y * CosD(obliquity);
    const double ra = std::atan2(y, x) * kDegrees;
    const double dec = std::atan2(z, std::sqrt(x * x + y * y)) * kDegrees;
    const double tsouth = 12.0 - Rev180(siderealTime - ra) / 15.0;
    const double altitude = kCivilTwilight - 0.2666 / r;
    const double cost = (SinD(altitude) - SinD(latitude) * SinD(dec)) / (CosD(latitude) * CosD(dec));
    int result = 0;
    double t = 0.0;
    if (cost >= 1.0) {
        result = -1;
    } else if (cost <= -1.0) {
        result = 1;
        t = 12.0;
    } else {
        t = std::acos(cost) * kDegrees / 15.0;
    }
    if (sunrise) *sunrise = tsouth - t;
    if (sunset) *sunset = tsouth + t;
    return result;
}

uint8_t GpsManager::HasValidFixTime() const {
    if (fix.quality.fixKind <= 0 || fix.utcTime < 0 || fix.utcTime >= kLastValidTime) return 0;
    if (!ValidDdmmyy(fix.utcDate)) return 0;
    GPSData& store = GPSData::Instance();
    return store.GetReceiverState(kReceiverTrackPlayback) == 0 &&
                   store.GetReceiverState(kReceiverRouteDemo) == 0
               ? 1
               : 0;
}

void GpsManager::ComputeSunTimes() {
    const bool fixTime = HasValidFixTime() != 0;
    // The fix's own date goes with its universal time; without one the device's clock gives both.
    int32_t year = 0, month = 0, day = 0;
    if (fixTime) {
        day = fix.utcDate / 10000;
        month = fix.utcDate / 100 % 100;
        year = 2000 + fix.utcDate % 100;
    } else {
        const std::time_t now = std::time_t(platform::ReadUtcSeconds());
        std::tm utc{};
        gmtime_r(&now, &utc);
        year = utc.tm_year + 1900;
        month = utc.tm_mon + 1;
        day = utc.tm_mday;
    }
    double latitude = 0.0, longitude = 0.0;
    bool known = false;
    if (fixTime) {
        latitude = fix.position.latHemisphere == 'S' ? -fix.position.latitude : fix.position.latitude;
        longitude = fix.position.lonHemisphere == 'W' ? -fix.position.longitude : fix.position.longitude;
        known = true;
    } else if (LastFix* last = GPSData::Instance().GetLastFix()) {
        GpsPosition position{};
        if (last->Get(&position, nullptr)) {
            latitude = position.latHemisphere == 'S' ? -position.latitude : position.latitude;
            longitude = position.lonHemisphere == 'W' ? -position.longitude : position.longitude;
            known = true;
        }
    }
    if (!known) {
        m_sun.sunrise = kNoSunrise;
        m_sun.sunset = kNoSunset;
        m_sun.dayOverride = 0;
        return;
    }
    m_sun.dayOverride =
        ComputeSunriseSunset(year, month, day, longitude, latitude, &m_sun.sunrise, &m_sun.sunset);
}

uint8_t GpsManager::IsDaytime() {
    double hours = 0.0;
    if (HasValidFixTime()) {
        hours = (fix.utcTime / 10000 % 24) + (fix.utcTime / 100 % 100 % 60) / 60.0;
    } else {
        const std::time_t now = std::time_t(platform::ReadUtcSeconds());
        std::tm utc{};
        gmtime_r(&now, &utc);
        hours = utc.tm_hour + utc.tm_min / 60.0;
    }
    if (!m_sun.computed) {
        ComputeSunTimes();
        m_sun.computed = 1;
    }
    if (m_sun.dayOverride == -1) return 0;
    if (m_sun.dayOverride != 0) return 1;
    // The sun times are universal time and run past 24 or below 0 away from Greenwich (the sun sets
    // after midnight universal time in the Americas, rises before it in Asia): the hour is compared
    // on the day's circle.
    for (const double h : {hours - kHoursPerDay, hours, hours + kHoursPerDay})
        if (h >= m_sun.sunrise && h <= m_sun.sunset) return 1;
    return 0;
}
