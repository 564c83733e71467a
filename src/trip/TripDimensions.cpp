/*
 * Converts truck dimensions between the trip's whole-number units and what the user reads or
 * types. For display a value gets a style, is split into two parts and is then formatted; for
 * input, parts or a decimal become one internal value that goes to SetOption. Both directions read
 * the unit setting and the region on each call, so parts must be read back under the same settings
 * that produced them. Results too large for 32 bits are clamped for display but refused with -1
 * for input.
 */
#include "trip/TripDimensions.h"

#include <cstdio>
#include <limits>

#include "config/ConfigStore.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/TripRegions.h"

namespace {

// The conversion factors are the stored ones, not the exact ones: the values users typed before were
// turned into internal units with them, and they must read back as typed.
constexpr double kCentimetresPerTenthInch = 0.2540000047752001;
constexpr double kCentimetresPerInch = 2.540000047752001;
constexpr double kTenthInchesPerCentimetre = 3.9370078;
constexpr double kKilogramsPerPound = 0.4535923703803783;
// Slightly more than kKilogramsPerPound / 1000. Do not derive one from the other: the minor-only
// style uses the kilogram factor, the other metric weights this one.
constexpr double kTonnesPerPound = 0.0004535970244035199;
constexpr double kTonsPerPound = 0.0005;
constexpr double kPoundsPerKilogram = 2.20462262;
// Pounds added before tens of pounds are cut off, so that a typed metric weight reads back as typed.
constexpr double kPoundsRoundUp = 9.0;
constexpr int64_t kPoundsPerWeightUnit = 10;
constexpr int64_t kTenthsPerInch = 10;
constexpr int64_t kInchesPerFoot = 12;
constexpr int64_t kTenthsPerFoot = 120;
constexpr int64_t kPoundsPerTon = 2000;
constexpr int64_t kKilogramsPerTonne = 1000;
constexpr int64_t kCentimetresPerMetre = 100;
constexpr int64_t kMetricStep = 5; // kilograms and passed-in centimetres go to multiples of it
// Centimetres added before the metres of a length are taken: 4 m 96 cm and more show as 5 m.
constexpr double kMetreCarry = 5.0;
// The table value that means no default is stored; Trip_DefaultDimension turns it into 0.
constexpr int32_t kNoDefault = std::numeric_limits<int32_t>::max();

bool IsWeight(int32_t optionId) {
    return optionId == TripOption::kWeight || optionId == TripOption::kWeightPerAxle;
}

// Chooses unit texts only. The conversions go by Trip_IsDimensionOption and IsWeight instead.
bool IsLengthUnit(int32_t optionId) {
    return optionId == TripOption::kLength || optionId == TripOption::kWidth || optionId == TripOption::kHeight ||
           optionId == TripOption::kRVHeightRestr;
}

int32_t Clamp32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// The integer part of a non-negative amount, held below 2^62 so that a huge value cannot overflow.
int64_t Whole(double amount) {
    constexpr double kCap = 4.0e18;
    if (!(amount > 0.0)) return 0;
    return amount >= kCap ? int64_t(kCap) : int64_t(amount);
}

// Remainders 1 and 2 go down to the multiple of 5, 3 and 4 up.
int64_t NearestFive(int64_t v) {
    // 7 gives 5 and 8 gives 10. The argument must not be negative, as the remainder would be
    // negative too.
    const int64_t rest = v % kMetricStep;
    return rest >= 3 ? v - rest + kMetricStep : v - rest;
}

// Refuses instead of clamping, so that an oversized input is not stored as a different dimension;
// the setters take the -1 as failure.
int32_t ToOption(int64_t v) {
    return v < 0 || v > std::numeric_limits<int32_t>::max() ? -1 : int32_t(v);
}

} // namespace

// A range test: it holds only while the dimension ids are consecutive, with kLength first and
// kWeightPerAxle last.
bool Trip_IsDimensionOption(int32_t optionId) {
    return optionId >= TripOption::kLength && optionId <= TripOption::kWeightPerAxle;
}

bool Trip_MetricUnits() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

int32_t Trip_DimensionRegion() {
    const TripRegionTables* tables = Trip_GetRegionTables();
    return tables ? tables->InstalledRegionCode() : 0;
}

int32_t Trip_DimensionStyle(int32_t optionId) {
    const int32_t region = Trip_DimensionRegion();
    // Width needs both region 4 and non-metric units to lose its major part; in that region
    // weights lose it in either unit system.
    if (optionId == TripOption::kWidth)
        return region == kDimensionRegionMinorUnits && !Trip_MetricUnits() ? kDimensionMinorOnly
                                                                           : kDimensionMajorMinor;
    if (IsWeight(optionId)) {
        if (region == kDimensionRegionMinorUnits) return kDimensionMinorOnly;
        return region == kDimensionRegionDecimalComma ? kDimensionDecimal : kDimensionMajorMinor;
    }
    return kDimensionMajorMinor;
}

int32_t Trip_DefaultDimension(int32_t optionId) {
    const TripRegionTables* tables = Trip_GetRegionTables();
    if (tables == nullptr) return 0;
    const int32_t code =
        tables->InstalledRegionCode() == kDimensionRegionMinorUnits ? kDimensionDefaultsJurisdiction : 0;
    // The table holds lengths in feet, widths and heights in inches, and weights already in the
    // trip's unit. A stored length of 53 becomes 53 * 120 = 6360 tenths of an inch.
    int32_t kind = -1;
    int64_t scale = 1;
    switch (optionId) {
    case TripOption::kLength:
        kind = TripRegionTables::kTruckLength, scale = kTenthsPerFoot;
        break;
    case TripOption::kWidth:
        kind = TripRegionTables::kTruckWidth, scale = kTenthsPerInch;
        break;
    case TripOption::kHeight:
        kind = TripRegionTables::kTruckHeight, scale = kTenthsPerInch;
        break;
    case TripOption::kWeight:
        kind = TripRegionTables::kTruckWeight;
        break;
    default:
        // Weight per axle ends here as well: it has no default in the table.
        return 0;
    }
    const int32_t stored = tables->TruckDefault(code, kind);
    if (stored == kNoDefault || stored < 0) return 0;
    return Clamp32(int64_t(stored) * scale);
}

void Trip_SplitDimension(int32_t optionId, int32_t value, int32_t style, bool valuePassed, int32_t* major,
                         int32_t* minor) {
    if (!Trip_IsDimensionOption(optionId)) return;
    const bool metric = Trip_MetricUnits();
    // Defaults are never negative, so from here on v is zero or more, which the divisions and
    // remainders below rely on.
    const int64_t v = value < 0 ? Trip_DefaultDimension(optionId) : value;
    int64_t a = 0, b = 0;
    if (!IsWeight(optionId)) {
        if (style == kDimensionMinorOnly) {
            b = metric ? Whole(double(v) * kCentimetresPerInch * 0.1) : v / kTenthsPerInch;
        } else if (!metric) {
            // 1626 tenths are 162 whole inches, or 13 ft 6 in; the leftover tenths are dropped.
            const int64_t inches = v / kTenthsPerInch;
            a = inches / kInchesPerFoot;
            b = inches % kInchesPerFoot;
        } else {
            const double c = double(v) * kCentimetresPerTenthInch;
            // Metres are taken from the length plus 5 cm, so 1960 tenths (497.84 cm) give 5 and
            // not 4.
            a = Whole(c + kMetreCarry) / kCentimetresPerMetre;
            // When the carry raised the metres, the centimetres become 0; otherwise they are
            // rounded. The 0.5 makes typed lengths read back: 4 m 11 cm is stored as 1618 tenths,
            // which is 410.97 cm and would be cut to 10. Since lengths from 495 cm are carried,
            // rounding to a multiple of 5 below cannot reach 100.
            b = a == Whole(c * 0.01) ? Whole(c + 0.5) % kCentimetresPerMetre : 0;
            if (valuePassed) b = NearestFive(b);
        }
    } else {
        // One more unit of ten pounds makes up for the pounds cut off when a metric weight was
        // turned into tens of pounds.
        const int64_t p = v * kPoundsPerWeightUnit + (valuePassed && metric ? kPoundsPerWeightUnit : 0);
        if (style == kDimensionMinorOnly) {
            // Kilograms go down to a multiple of 5, pounds stay as they are.
            b = metric ? Whole(double(p) * kKilogramsPerPound) / kMetricStep * kMetricStep : p;
        } else if (style == kDimensionDecimal) {
            // Region 3 shows tonnes even when the user's units are not metric. The input functions
            // make the same choice, and the three must agree.
            const bool tonnes = metric || Trip_DimensionRegion() == kDimensionRegionDecimalComma;
            // Counts tenths, cut off and not rounded: 73000 lb are 331.1 tenths of a tonne, so 33
            // and 1, or 36 and 5 in tons.
            const int64_t t = Whole(double(p) * 10.0 * (tonnes ? kTonnesPerPound : kTonsPerPound));
            a = t / 10;
            b = t % 10;
        } else if (!metric) {
            a = Whole(double(p) * kTonsPerPound);
            b = p % kPoundsPerTon;
        } else {
            // A stored 8819 is 88190 lb, or 40002 kg by this factor; going down to a multiple of 5
            // gives back the 40 t 0 kg that was typed.
            const int64_t k =
                Whole(double(p) * double(kKilogramsPerTonne) * kTonnesPerPound) / kMetricStep * kMetricStep;
            a = k / kKilogramsPerTonne;
            b = k % kKilogramsPerTonne;
        }
    }
    // Either pointer may be null when the caller wants one part only.
    if (major) *major = Clamp32(a);
    if (minor) *minor = Clamp32(b);
}

int32_t Trip_GetDimensionOfValue(int32_t optionId, int32_t value, int32_t* major, int32_t* minor) {
    const int32_t style = Trip_DimensionStyle(optionId);
    Trip_SplitDimension(optionId, value, style, true, major, minor);
    return style;
}

int32_t Trip_DimensionFromParts(int32_t optionId, int32_t major, int32_t minor) {
    // The minor part has no upper limit: 5 ft 18 in is accepted and stored as 780 tenths, the same
    // as 6 ft 6 in.
    if (!Trip_IsDimensionOption(optionId) || major < 0 || minor < 0) return -1;
    const bool metric = Trip_MetricUnits();
    const int64_t a = major, b = minor;
    if (IsWeight(optionId)) {
        // Region 3 takes tonnes and kilograms in any units. The minor part is kilograms here,
        // while the decimal style splits into tenths of a tonne, so a decimal weight belongs in
        // Trip_DimensionFromDecimal.
        if (!metric && Trip_DimensionRegion() != kDimensionRegionDecimalComma)
            return ToOption((b + a * kPoundsPerTon) / kPoundsPerWeightUnit);
        // 40 t are 88184 lb. With the 9 added they are stored as 8819; without it 8818 would be
        // stored and read back as 39 t 995 kg.
        return ToOption(
            Whole(double(b + a * kKilogramsPerTonne) * kPoundsPerKilogram + kPoundsRoundUp) / kPoundsPerWeightUnit);
    }
    if (!metric) return ToOption(b * kTenthsPerInch + a * kTenthsPerFoot);
    return ToOption(Whole(double(b + a * kCentimetresPerMetre) * kTenthInchesPerCentimetre));
}

int32_t Trip_DimensionFromDecimal(int32_t optionId, double value) {
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!Trip_IsDimensionOption(optionId) || !(value >= 0.0)) return -1;
    const bool metric = Trip_MetricUnits();
    const bool tonnes = metric || Trip_DimensionRegion() == kDimensionRegionDecimalComma;
    double scale = 0.0;
    if (IsWeight(optionId))
        scale = tonnes ? double(kKilogramsPerTonne) : double(kPoundsPerTon);
    else
        scale = metric ? double(kCentimetresPerMetre) : double(kInchesPerFoot);
    // Cut to whole inches, centimetres, pounds or kilograms before the conversion, so a decimal
    // gives the same value as the matching parts: 6.5 ft are 78 in, stored as 780.
    int64_t d = Whole(value * scale);
    if (IsWeight(optionId)) {
        if (tonnes) d = Whole(double(d) * kPoundsPerKilogram + kPoundsRoundUp);
        return ToOption(d / kPoundsPerWeightUnit);
    }
    return ToOption(metric ? Whole(double(d) * kTenthInchesPerCentimetre) : d * kTenthsPerInch);
}

void GetDimensionUnits(int32_t optionId, const char** majorUnit, const char** minorUnit) {
    const bool metric = Trip_MetricUnits();
    const char* a = "";
    const char* b = "";
    if (IsLengthUnit(optionId)) {
        a = metric ? "m" : "ft";
        b = metric ? "cm" : "in";
    } else if (IsWeight(optionId)) {
        // Tons and tonnes share this text; only the minor unit tells them apart.
        a = "t";
        b = metric ? "kg" : "lbs";
    }
    if (majorUnit) *majorUnit = a;
    if (minorUnit) *minorUnit = b;
}

int32_t FormatDimension(int32_t optionId, int32_t major, int32_t minor, int32_t style, CWideString* text) {
    if (text == nullptr) return 0;
    const char* unitMajor = "";
    const char* unitMinor = "";
    GetDimensionUnits(optionId, &unitMajor, &unitMinor);
    // The separator follows the region, not the units.
    const char* separator = Trip_DimensionRegion() == kDimensionRegionDecimalComma ? "," : ".";
    char buffer[64] = {};
    if (style == kDimensionDecimal) {
        // The minor part is printed as the digit after the separator, so it has to be tenths (0 to
        // 9). A zero is left out: 40 and 0 give "40 t".
        if (minor > 0)
            std::snprintf(buffer, sizeof buffer, "%d%s%d %s", major, separator, minor, unitMajor);
        else
            std::snprintf(buffer, sizeof buffer, "%d %s", major, unitMajor);
    } else if (major == 0 && minor > 0) {
        // A zero major part is dropped, as in "6 in". With both parts zero the major-minor style
        // goes on to the next branch and prints "0 ft".
        std::snprintf(buffer, sizeof buffer, "%d %s", minor, unitMinor);
    } else if (style == kDimensionMajorMinor) {
        if (minor > 0)
            std::snprintf(buffer, sizeof buffer, "%d %s %d %s", major, unitMajor, minor, unitMinor);
        else
            std::snprintf(buffer, sizeof buffer, "%d %s", major, unitMajor);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d %s", minor, unitMinor);
    }
    text->AssignNarrow(buffer);
    return 0;
}

int32_t CTrip::GetDimensionStyle(int32_t optionId) const {
    return Trip_DimensionStyle(optionId);
}

int32_t CTrip::GetDefaultDimension(int32_t optionId) const {
    return Trip_DefaultDimension(optionId);
}

int32_t CTrip::GetDimension(int32_t optionId, int32_t* major, int32_t* minor, const int32_t* value) const {
    const int32_t style = Trip_DimensionStyle(optionId);
    // For other options the parts stay unchanged and the option is not read, though the style is
    // still returned. A value given by the caller counts as passed in, the trip's own does not, so
    // the same number can split differently in metric units.
    if (Trip_IsDimensionOption(optionId))
        Trip_SplitDimension(optionId, value ? *value : GetOption(optionId), style, value != nullptr, major, minor);
    return style;
}

int32_t CTrip::SetDimension(int32_t optionId, int32_t major, int32_t minor) {
    const int32_t v = Trip_DimensionFromParts(optionId, major, minor);
    // -1 means the input was refused and the trip left alone; otherwise the answer is SetOption's.
    return v < 0 ? -1 : SetOption(optionId, v);
}

int32_t CTrip::SetDimensionDecimal(int32_t optionId, double value) {
    // Takes the major unit with a fraction, so 36.5 tons become 73000 lb and are stored as 7300.
    const int32_t v = Trip_DimensionFromDecimal(optionId, value);
    return v < 0 ? -1 : SetOption(optionId, v);
}
