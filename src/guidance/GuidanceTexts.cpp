/*
 * Turns distances, clock times and durations into the short texts guidance shows. A distance is
 * written in two steps, first the number and then the unit word appended to it. Both steps apply
 * the same speed adjustment and the same switch points, so they must get the same units, distance,
 * speed and style or number and word will disagree. Without a given style, the current one is read
 * from the GPS manager and the guidance state. The choice of a 12-hour clock is passed in by the
 * caller, and a replaceable query answers what the device uses.
 */
#include "guidance/GuidanceTexts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/Rounding.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/TextBuffer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Translation.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
// Metres are rounded to 50, so just below this switch they reach 950 at most.
constexpr double kMetreSwitch = 0.95;    // km
constexpr double kFeetSwitch = 0.095;    // miles, 501.6 ft
constexpr double kYardSwitch = 975.0 / 1760.0;
// One decimal would turn 99.96 into "100.0"; above this limit it is printed as "100".
constexpr double kNoDecimalsAbove = 99.95;
constexpr double kSingularBelow = 1.05;
constexpr double kFeetPerMile = 5280.0;
constexpr double kYardsPerMile = 1760.0;
constexpr int32_t kSmallStep = 50;
constexpr int32_t kUnitWordChars = 63;
constexpr int32_t kNumberChars = 64;

enum class DistanceWord { kMetres, kKilometre, kKilometres, kFeet, kYards, kMile, kMiles };

DistanceStyle StyleOr(const DistanceStyle* style) {
    return style ? *style : CurrentDistanceStyle();
}

// The word a distance (adjusted) takes: the first case that fits.
DistanceWord WordOf(int32_t units, double d, const DistanceStyle& style) {
    // Roughly the distances that print as 1.0 take the singular: 1.04 is "mile", 1.06 prints 1.1
    // and is "miles". The lower bound serves miles as well as kilometres.
    const bool singular = d >= kMetreSwitch && d < kSingularBelow;
    if (units == 1) {
        if (d < kMetreSwitch) return DistanceWord::kMetres;
        return singular ? DistanceWord::kKilometre : DistanceWord::kKilometres;
    }
    // These tests mirror the branches of FormatDistanceNumber, down to < for feet and <= for
    // yards. Changing one side alone would put feet behind a number in miles.
    if (!style.yards && d < kFeetSwitch) return DistanceWord::kFeet;
    if (style.yards && d <= kYardSwitch) return DistanceWord::kYards;
    return singular ? DistanceWord::kMile : DistanceWord::kMiles;
}

// The results are translation keys, not display text. The abbreviated forms share one key for
// singular and plural.
const char* KeyOf(DistanceWord word, bool abbreviated) {
    switch (word) {
    case DistanceWord::kMetres:
        return abbreviated ? "m" : "meters";
    case DistanceWord::kKilometre:
        return abbreviated ? "km" : "kilometer";
    case DistanceWord::kKilometres:
        return abbreviated ? "km" : "kilometers";
    case DistanceWord::kFeet:
        return abbreviated ? "ft" : "feet";
    case DistanceWord::kYards:
        return abbreviated ? "yds" : "yards";
    case DistanceWord::kMile:
        return abbreviated ? "mi" : "mile";
    case DistanceWord::kMiles:
        break;
    }
    return abbreviated ? "mi" : "miles";
}

// A number printed by the C library and then written in the locale.
void WriteNumber(char16_t* buffer, int32_t size, const char* format, double value, int32_t decimals,
                 const char16_t* decimalSeparator) {
    char narrow[kNumberChars];
    std::snprintf(narrow, sizeof narrow, format, value);
    guidancetext::CopyNarrow(buffer, size, narrow);
    FormatLocaleNumber(buffer, size, decimals, decimalSeparator);
}

int32_t BuiltInTimeFormat(char16_t* out, int32_t size) {
    guidancetext::CopyText(out, size, u"HH:mm");
    return size > 0 ? 1 : 0;
}

// Never null, as the setter puts the built-in query in place of null; it is therefore called
// unchecked.
TimeFormatQuery g_timeFormat = BuiltInTimeFormat;

// out must already be terminated, since the new piece goes at its end. A full buffer is left alone
// and a piece that fits partly is cut.
void AppendFormatted(char* out, int32_t size, const char* format, long value) {
    const size_t used = std::strlen(out);
    if (used + 1 >= size_t(size)) return;
    std::snprintf(out + used, size_t(size) - used, format, value);
}

} // namespace

// Without a GPS manager or a guidance state, the matching field keeps its default.
DistanceStyle CurrentDistanceStyle() {
    DistanceStyle style;
    if (const GpsManager* manager = Guidance_GetGpsManager()) style.yards = manager->UseYards() != 0;
    if (const GuidanceState* state = Guidance_GetState()) style.pedestrian = state->pedestrian != 0;
    return style;
}

// Takes off what is driven in one second. The speed is in mph for both units, hence the
// conversion: at 60 mph it is 0.0167 miles or 0.0268 km. Exactly -1.0 marks an unknown distance
// and passes through. Close to the target the result can fall below 0, which the small-distance
// text shows as "<50" or "<1".
double AdjustDistanceForSpeed(int32_t units, double distance, double speed) {
    if (distance == -1.0) return -1.0;
    const double perSecond = speed / 3600.0;
    return distance - (units == 1 ? perSecond * kKilometresPerMile : perSecond);
}

void FormatLocaleNumber(char16_t* text, int32_t size, int32_t decimals, const char16_t* decimalSeparator) {
    if (text == nullptr || size <= 0 || text[0] == 0) return;
    // The text is input and output at once, so the platform writes to a separate buffer. If that
    // comes back empty, the plain number stays.
    char16_t formatted[kNumberChars];
    CDevicePlatform platform;
    platform.FormatNumber(text, formatted, kNumberChars, decimals, decimalSeparator);
    if (formatted[0] != 0) guidancetext::CopyText(text, size, formatted);
}

void FormatSmallDistance(char16_t* buffer, int32_t size, double value, const char16_t* decimalSeparator,
                         const DistanceStyle* style) {
    if (buffer == nullptr || size <= 0) return;
    const DistanceStyle s = StyleOr(style);
    // Truncated towards zero, as the count of whole units; the clamp keeps huge inputs defined.
    const double clamped = std::fmax(std::fmin(value, 2.0e9), -2.0e9);
    const int32_t n = int32_t(clamped);
    // Walkers get whole units below 50: 37.9 gives "37" and 0.6 gives "<1". From 50 on they share
    // the steps below.
    if (s.pedestrian && n < kSmallStep) {
        if (n < 1) {
            guidancetext::CopyText(buffer, size, u"<1");
        } else {
            char narrow[16];
            std::snprintf(narrow, sizeof narrow, "%d", n);
            guidancetext::CopyNarrow(buffer, size, narrow);
        }
        return;
    }
    // Rounds to the nearest 50: 130 gives 2.6, so 3 steps and "150"; 20 gives 0.4, so 0 steps and
    // "<50".
    const double r = double(RoundToInt(clamped * 0.02)) * kSmallStep;
    if (r < kSmallStep) {
        guidancetext::CopyText(buffer, size, u"<50");
        return;
    }
    WriteNumber(buffer, size, "%.0f", r, 0, decimalSeparator);
}

void FormatDistanceNumber(char16_t* buffer, int32_t size, int32_t units, double distance, double speed,
                          const char16_t* decimalSeparator, const DistanceStyle* style) {
    if (buffer == nullptr || size <= 0) return;
    const DistanceStyle s = StyleOr(style);
    const double d = AdjustDistanceForSpeed(units, distance, speed);
    if (units == 1 && d < kMetreSwitch) return FormatSmallDistance(buffer, size, d * 1000.0, decimalSeparator, &s);
    if (units == 0 && d < kFeetSwitch && !s.yards)
        return FormatSmallDistance(buffer, size, d * kFeetPerMile, decimalSeparator, &s);
    if (units == 0 && s.yards && d <= kYardSwitch)
        return FormatSmallDistance(buffer, size, d * kYardsPerMile, decimalSeparator, &s);
    if (d > kNoDecimalsAbove) {
        WriteNumber(buffer, size, "%.0f", d, 0, decimalSeparator);
    } else {
        WriteNumber(buffer, size, "%.1f", d, 1, decimalSeparator);
    }
}

// The buffer must hold a terminated string, usually the number. The distance goes in unadjusted,
// because the speed is taken off here again.
void FormatDistanceWithUnit(char16_t* buffer, int32_t size, int32_t units, double distance, double speed,
                            bool abbreviated, const DistanceStyle* style) {
    if (buffer == nullptr || size <= 0) return;
    const DistanceStyle s = StyleOr(style);
    const double d = AdjustDistanceForSpeed(units, distance, speed);
    char16_t word[kUnitWordChars + 1] = {};
    TranslateToBuffer(KeyOf(WordOf(units, d, s), abbreviated), word, kUnitWordChars + 1, 0);
    // Leaving before the space is added keeps a number without a translated unit free of a
    // trailing blank.
    if (word[0] == 0) return;
    if (buffer[0] != 0) guidancetext::Append(buffer, size, u" ");
    guidancetext::Append(buffer, size, word);
}

// Hours from 24 on wrap to the next day: 0 and 24 give 12 AM, 12 gives 12 PM, 25 gives 1 AM.
void FormatScheduledClock(int32_t hour, int32_t minute, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    int32_t h = hour % 24;
    const char* suffix = "AM";
    if (h <= 0) {
        h += 12;
    } else if (h == 12) {
        suffix = "PM";
    } else if (h > 12) {
        h -= 12;
        suffix = "PM";
    }
    std::snprintf(out, size_t(size), "%d:%02d %s", h, minute, suffix);
}

void FormatArrivalClock(int32_t hour, int32_t minute, bool twelveHour, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    if (!twelveHour) {
        // The 24-hour form prints the hour as it comes, so it has to be within the day already.
        std::snprintf(out, size_t(size), "%d:%02d", hour, minute);
        return;
    }
    // The second remainder also lifts negative hours into the day: -1 becomes 23 and shows as 11
    // PM.
    const int32_t h = ((hour % 24) + 24) % 24;
    const int32_t shown = h > 12 ? h - 12 : (h == 0 ? 12 : h);
    std::snprintf(out, size_t(size), "%d:%02d %s", shown, minute, h < 12 ? "AM" : "PM");
}

void SplitTimeAhead(double hours, int32_t* wholeHours, int32_t* minutes) {
    // Half a minute is added before the split, so rounding carries into the hour: 1.995 hours
    // becomes 2.0033 and gives 2 h 0 min, not 1 h 59.
    const double rounded = hours + 1.0 / 120.0;
    const int32_t h = int32_t(rounded);
    if (wholeHours) *wholeHours = h;
    if (minutes) *minutes = int32_t((rounded - h) * 60.0);
}

void FormatArrivalDuration(int32_t hours, int32_t minutes, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    out[0] = 0;
    const long days = hours / 24;
    const long rest = hours % 24;
    // With days the hours are written even at 0, as in "1 d 0 hr ".
    if (days > 0) {
        AppendFormatted(out, size, "%ld d ", days);
        AppendFormatted(out, size, "%ld hr ", rest);
    } else if (rest > 0) {
        AppendFormatted(out, size, "%ld hr ", rest);
    }
    // Zero minutes appear only when nothing else was written: 0 and 0 give "0 min", while 2 and 0
    // give "2 hr " with its closing space.
    if (minutes > 0 || (days <= 0 && rest <= 0 && minutes == 0)) AppendFormatted(out, size, "%ld min", minutes);
}

// Null brings the built-in 24-hour format back.
void Guidance_SetTimeFormatQuery(TimeFormatQuery query) {
    g_timeFormat = query ? query : BuiltInTimeFormat;
}

bool Guidance_UsesTwelveHourClock() {
    char16_t format[32] = {};
    if (g_timeFormat(format, 32) == 0) return false;
    // Only the first character counts: "h:mm tt" means 12 hours, "HH:mm" 24. A query that fails
    // also means 24.
    return format[0] == u'h';
}
