#include "trip/TripDimensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/ConfigStore.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

constexpr double kCentimetresPerMetre = 100.0;
constexpr double kKilogramsPerTonne = 1000.0;

bool IsWeight(int32_t optionId) {
    return optionId == TripOption::kWeight || optionId == TripOption::kWeightPerAxle;
}

// Tenths of the unit, rounded half up, split into the whole and the tenth.
void Tenths(double amount, int32_t* whole, int32_t* fraction) {
    const int64_t tenths = int64_t(std::floor(amount * 10.0 + 0.5));
    *whole = int32_t(tenths / 10);
    *fraction = int32_t(tenths % 10);
}

} // namespace

bool Trip_IsDimensionOption(int32_t optionId) {
    return optionId >= TripOption::kLength && optionId <= TripOption::kWeightPerAxle;
}

bool Trip_MetricUnits() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

int32_t Trip_SplitDimensionValue(int32_t optionId, int32_t value, bool metric, int32_t* whole,
                                 int32_t* fraction) {
    int32_t w = 0, f = 0, kind = -1;
    const int64_t v = value > 0 ? value : 0;
    if (Trip_IsDimensionOption(optionId)) {
        if (IsWeight(optionId)) {
            if (metric) {
                Tenths(double(v) * kPoundsPerWeightUnit * kKilogramsPerPound / kKilogramsPerTonne, &w, &f);
                kind = kDimensionDecimal;
            } else {
                f = int32_t(std::min<int64_t>(v * kPoundsPerWeightUnit, INT32_MAX));
                kind = kDimensionPounds;
            }
        } else if (metric) {
            Tenths(double(v) * kCentimetresPerTenthInch / kCentimetresPerMetre, &w, &f);
            kind = kDimensionDecimal;
        } else {
            // Whole inches, rounded half up, so that 12 ft 11.96 in reads 13 ft 0 in.
            const int64_t inches = (v + kTenthsPerInch / 2) / kTenthsPerInch;
            w = int32_t(inches / kInchesPerFoot);
            f = int32_t(inches % kInchesPerFoot);
            kind = kDimensionFeetInches;
        }
    }
    if (whole) *whole = w;
    if (fraction) *fraction = f;
    return kind;
}

int32_t CTrip::GetDimensionParts(int32_t optionId, int32_t* whole, int32_t* fraction,
                                 const int32_t* raw) const {
    return Trip_SplitDimensionValue(optionId, raw ? *raw : GetOption(optionId), Trip_MetricUnits(), whole,
                                    fraction);
}

void FormatDimensionText(int32_t optionId, int32_t whole, int32_t fraction, int32_t kind, CWideString* text) {
    if (text == nullptr) return;
    char buffer[48] = {};
    switch (kind) {
    case kDimensionFeetInches:
        std::snprintf(buffer, sizeof buffer, "%d ft %d in", whole, fraction);
        break;
    case kDimensionPounds:
        std::snprintf(buffer, sizeof buffer, "%d lb", fraction);
        break;
    case kDimensionDecimal: {
        const char* unit = IsWeight(optionId) ? "t" : "m";
        if (fraction != 0)
            std::snprintf(buffer, sizeof buffer, "%d.%d %s", whole, fraction < 0 ? -fraction : fraction,
                          unit);
        else
            std::snprintf(buffer, sizeof buffer, "%d %s", whole, unit);
        break;
    }
    default:
        break;
    }
    text->AssignNarrow(buffer);
}
