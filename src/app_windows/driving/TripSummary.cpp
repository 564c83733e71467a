/*
 * Builds the one-line trip summary from the engines' totals. FormatTripSummary translates the
 * labels, asks GetTripDistanceAndTime for the numbers and joins them. The numbers come from the
 * wizard's directions view when its OtaMode is 1, otherwise from the active leg. UnitsInForce
 * decides both the conversion and the unit's name, so the two must keep using it together.
 */
#include "app_windows/driving/TripSummary.h"

#include <cmath>
#include <cstdio>

#include "app/WizMgr.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "config/ConfigStore.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
constexpr double kThousandths = 0.001;
// The vehicle of straight-line trips: no driving time.
constexpr int32_t kVehicleStraightLine = 9;
// Translation buffers and the case flags of the label.
constexpr int32_t kLabelChars = 31;
constexpr int32_t kHourChars = 15;
constexpr uint32_t kLabelFlags = 65;

// The translation cut to its buffer.
CWideString Translated(const char* key, int32_t chars, uint32_t flags) {
    CWideString text = GetDrivingInfoEngines().Translate(key, flags);
    if (text.GetLength() > uint32_t(chars)) text = text.Mid(0, chars);
    return text;
}

// Answers 0, which the callers treat as miles, when there is no config store or the current view
// has no trip, whatever the user chose.
int32_t UnitsInForce() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !GetDrivingInfoEngines().CurrentViewTripExists()) return 0;
    return store->GetInt("User Settings", "DistUnits");
}

} // namespace

int32_t GetTripDistanceAndTime(double* distance, int32_t* hours, int32_t* minutes) {
    *distance = 0.0;
    *hours = *minutes = 0;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    WizMgr* wizard = WizMgr::Instance();
    if (wizard != nullptr && wizard->OtaMode == 1) {
        double miles = 0.0, time = 0.0;
        // When the totals are not available, the zeros set at the start stand.
        if (info.ViewDirectionsTotals(&miles, &time)) {
            *distance = miles;
            SplitHoursMinutes(int32_t(std::lround(time)), hours, minutes);
        }
    } else {
        // The -1 stays if the engine writes nothing and then counts as no distance. A leg distance
        // of 12345 becomes 12.345 miles.
        int32_t legDistance = -1, legTime = -1;
        info.ActiveLegTotals(&legDistance, &legTime);
        // A trip without route has no length (its -1 is no distance to show).
        *distance = legDistance > 0 ? legDistance * kThousandths : 0.0;
        SplitHoursMinutes(legTime, hours, minutes);
    }
    const int32_t units = UnitsInForce();
    // The totals arrive in miles; 12.345 becomes about 19.87 for kilometres.
    if (units == 1) *distance *= kKilometresPerMile;
    return units;
}

CWideString& FormatTripSummary(CWideString& text) {
    const CWideString label = Translated("Trip", kLabelChars, kLabelFlags);
    const CWideString hourLabel = Translated("hr", kHourChars, 0);
    const CWideString unit = Translated(UnitsInForce() == 1 ? "km" : "mi", kHourChars, 0);
    double distance = 0.0;
    int32_t hours = 0, minutes = 0;
    GetTripDistanceAndTime(&distance, &hours, &minutes);
    auto number = [](const char* format, double value) {
        char digits[48];
        std::snprintf(digits, sizeof digits, format, value);
        CWideString out;
        out.AssignNarrow(digits);
        return out;
    };
    text = label;
    text.Append(u"  ");
    text.Append(number("%.1f", distance));
    text.Append(u" ");
    text.Append(unit);
    if (GetDrivingEngines().CurrentVehicleType() != kVehicleStraightLine) {
        text.Append(u", ");
        // Under an hour the minutes alone: "0:02 hr" reads as a clock time.
        if (hours == 0) {
            text.Append(CWideString::FromInt(minutes));
            text.Append(u" ");
            text.Append(Translated("min", kHourChars, 0));
        } else {
            text.Append(CWideString::FromInt(hours));
            text.Append(u":");
            // Keeps minutes at two digits: 1 hour 5 minutes reads "1:05", not "1:5".
            if (minutes < 10) text.Append(u"0");
            text.Append(CWideString::FromInt(minutes));
            text.Append(u" ");
            text.Append(hourLabel);
        }
    }
    // The cut takes characters from the end, so long translations cost the time first and the
    // distance last.
    if (text.GetLength() > uint32_t(kTripSummaryChars)) text = text.Mid(0, kTripSummaryChars);
    return text;
}
