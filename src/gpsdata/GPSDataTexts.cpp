// The texts the store makes from the current fix for the GPS status screens.
#include <cstdio>
#include <cstring>

#include "dqorutil/PackedDateTime.h"
#include "dqorutil/Rounding.h"
#include "gpsdata/GPSData.h"

namespace {

constexpr double kKmPerMile = 1.609344;
constexpr double kFeetPerMetre = 3.2808;
constexpr double kLowAltitudeMetres = 30.0;
constexpr double kLowAltitudeFeet = 100.0;
constexpr int32_t kFirstInvalidTime = 235960;
constexpr int kCenturyPivot = 81; // two-digit years below this are 20yy
constexpr size_t kNarrowScratch = 64;
// A calendar date that every formatter accepts, for texts that show only the time.
constexpr uint16_t kAnyYear = 2000;

size_t Limit(size_t size, size_t chars) {
    return size < chars + 1 ? size : chars + 1;
}

void Widen(const char* text, char16_t* out, size_t size) {
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i)
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

} // namespace

bool GPSData::FixTimeToCalendar(int32_t time, CalendarTime* out) {
    if (out == nullptr || time == kFixUnknown || time < 0 || time >= kFirstInvalidTime) return false;
    *out = CalendarTime{};
    out->year = kAnyYear;
    out->month = 1;
    out->day = 1;
    out->hour = uint16_t((time / 10000) % 24);
    out->minute = uint16_t((time / 100) % 100 % 60);
    out->second = uint16_t(time % 100 % 60);
    return true;
}

bool GPSData::FixDateToCalendar(int32_t date, CalendarTime* out) {
    if (out == nullptr || !PackedDate_IsValid(date)) return false;
    *out = CalendarTime{};
    int yy = date % 100;
    out->day = uint16_t((date / 10000) % 100);
    out->month = uint16_t((date / 100) % 100);
    out->year = uint16_t(yy < kCenturyPivot ? 2000 + yy : 1900 + yy);
    out->dayOfWeek = uint16_t(PackedDate_DayOfWeek(date));
    return true;
}

void GPSData::GetFixTimeText(char16_t* out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = 0;
    int32_t stamp[2];
    GetFixTimestamp(stamp);
    CalendarTime t;
    if (FixTimeToCalendar(stamp[0], &t)) SystemTime_FormatTime(0, &t, out, int(Limit(size, kTimeTextChars)));
}

void GPSData::GetFixDateText(char16_t* out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = 0;
    int32_t stamp[2];
    GetFixTimestamp(stamp);
    CalendarTime t;
    if (FixDateToCalendar(stamp[1], &t))
        SystemTime_FormatShortDate(&t, out, int(Limit(size, kDateTextChars)));
}

void GPSData::GetPdopText(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    GpsQuality q{};
    GetFixQuality(&q);
    std::snprintf(out, Limit(size, kPdopTextChars), "%.1f", q.pdop);
}

void GPSData::GetAltitudeText(bool metric, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    GpsPosition pos{};
    GetFix(&pos);
    size_t n = Limit(size, kAltitudeTextChars);
    if (metric) {
        if (pos.altitude < kLowAltitudeMetres) {
            std::snprintf(out, n, "< 30 m");
        } else {
            std::snprintf(out, n, "%.0f m", pos.altitude);
        }
        return;
    }
    double feet = pos.altitude * kFeetPerMetre;
    if (feet < kLowAltitudeFeet) {
        std::snprintf(out, n, "< 100 ft");
    } else {
        std::snprintf(out, n, "%.0f ft", feet);
    }
}

void GPSData::GetCourseText(char16_t* out, size_t size) {
    if (out == nullptr || size == 0) return;
    GpsPosition pos{};
    GetFix(&pos);
    char text[kNarrowScratch];
    std::snprintf(text, sizeof text, "%.0lf", pos.course);
    size_t n = Limit(size, kCourseTextChars);
    Widen(text, out, n);
    size_t used = std::char_traits<char16_t>::length(out);
    if (used + 1 < n) {
        out[used] = u'\u00B0';
        out[used + 1] = 0;
    }
}

void GPSData::GetSpeedText(bool metric, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    GpsPosition pos{};
    GetFix(&pos);
    size_t n = Limit(size, kSpeedTextChars);
    if (metric) {
        long slowKmh = long(TruncateToInt(kSlowSpeedMph * kKmPerMile));
        double kmh = pos.speed * kKmPerMile;
        if (double(slowKmh) > kmh) {
            std::snprintf(out, n, "< %ld km/h", slowKmh);
        } else {
            std::snprintf(out, n, "%d km/h", RoundToInt(kmh));
        }
        return;
    }
    if (double(kSlowSpeedMph) > pos.speed) {
        std::snprintf(out, n, "< %ld mph", long(kSlowSpeedMph));
    } else {
        std::snprintf(out, n, "%d mph", RoundToInt(pos.speed));
    }
}

void GPSData::GetCourseText8(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    GpsPosition pos{};
    GetFix(&pos);
    std::snprintf(out, size, "%.1f", pos.course);
}

void GPSData::GetCoordinateTexts(char* lat, size_t latSize, char* lon, size_t lonSize) {
    GpsPosition pos{};
    GetFix(&pos);
    if (lat && latSize) std::snprintf(lat, latSize, "%.6f%c", pos.latitude, pos.latHemisphere);
    if (lon && lonSize) std::snprintf(lon, lonSize, "%.6f%c", pos.longitude, pos.lonHemisphere);
}

int GPSData::GetPositionTexts(char* lat, char* lon, char* course, size_t courseSize) {
    if (lat == nullptr || lon == nullptr || course == nullptr) return 0;
    GetCoordinateTexts(lat, kCoordinateTextChars + 1, lon, kCoordinateTextChars + 1);
    GetCourseText8(course, courseSize);
    return 1;
}
