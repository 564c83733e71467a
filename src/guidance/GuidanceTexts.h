// The distance and clock texts guidance shows: one function writes a distance's number, another appends
// its unit word, and both decide alike when miles turn into feet or yards and kilometres into metres.
// Numbers are written in the device's locale (decimal and thousands separators); unit words are
// translation keys of the current language. Plain functions, no state but the time-format query a test
// may replace; called on the UI thread.
//
// Distances are in the display unit (units 0 miles, 1 kilometres, as User Settings\DistUnits); -1.0 is
// unknown. Speeds are mph. Every text stays within its buffer (size characters with the terminator).
#pragma once

#include <cstdint>

// What changes the small-distance words besides the unit: yards instead of feet (the region coded
// "EU") and the pedestrian rounding.
struct DistanceStyle {
    bool yards = false;
    bool pedestrian = false;
};
// The style of the running guidance (GPS manager and guidance state); both false without them.
DistanceStyle CurrentDistanceStyle();

// The distance less what the vehicle covers in one second; -1.0 stays -1.0.
double AdjustDistanceForSpeed(int32_t units, double distance, double speed);
// Replaces the buffer's text by the distance's number (metres, feet or yards below the switch-over).
// decimalSeparator (may be null) replaces the locale's. style null: CurrentDistanceStyle().
void FormatDistanceNumber(char16_t* buffer, int32_t size, int32_t units, double distance, double speed,
                          const char16_t* decimalSeparator, const DistanceStyle* style = nullptr);
// Appends a space (after a text) and the translated unit word of the same distance.
void FormatDistanceWithUnit(char16_t* buffer, int32_t size, int32_t units, double distance, double speed,
                            bool abbreviated, const DistanceStyle* style = nullptr);
// A count of metres, feet or yards: "<1" or the whole number for a walker below 50, else the nearest
// multiple of 50 ("<50" below it).
void FormatSmallDistance(char16_t* buffer, int32_t size, double value, const char16_t* decimalSeparator,
                         const DistanceStyle* style = nullptr);
// The value's text (digits, an optional '.' and digits) rewritten in the locale with this many decimals;
// the text stays as it was when the locale layer cannot write it.
void FormatLocaleNumber(char16_t* text, int32_t size, int32_t decimals, const char16_t* decimalSeparator);

// "h:mm AM" of a 24-hour time as the GPS manager keeps the scheduled time: hour mod 24 (sign of the
// hour), 0 and below become h + 12 AM, 12 PM, 13 to 23 h - 12 PM.
void FormatScheduledClock(int32_t hour, int32_t minute, char* out, int32_t size);
// The arrival clock: with twelveHour "h:mm AM" (0 is 12, above 12 less 12, PM from 12), else "h:mm".
void FormatArrivalClock(int32_t hour, int32_t minute, bool twelveHour, char* out, int32_t size);
// The whole hours and minutes of a time ahead in hours, half a minute added first.
void SplitTimeAhead(double hours, int32_t* wholeHours, int32_t* minutes);
// "1 d 2 hr 5 min": days and hours of the hours, minutes when above 0 or when everything is 0.
void FormatArrivalDuration(int32_t hours, int32_t minutes, char* out, int32_t size);

// The locale's time format ("h:mm tt", "HH:mm"), size characters with the terminator; 0 when unknown.
using TimeFormatQuery = int32_t (*)(char16_t* out, int32_t size);
// Null restores the built-in query, which answers the 24-hour "HH:mm" (the platform has no time-format
// item yet).
void Guidance_SetTimeFormatQuery(TimeFormatQuery query);
// The locale's time format begins with 'h': the 12-hour clock.
bool Guidance_UsesTwelveHourClock();
