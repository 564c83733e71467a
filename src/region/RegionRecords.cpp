#include "region/RegionRecords.h"

namespace region {

namespace {

// Truck limits of the two countries that have them, one value per truck dimension, in the units of
// the link truck tests.
constexpr int32_t kUsaTruckDefaults[kTruckDimensions] = {48, 96, 162, 8000};
constexpr int32_t kCanadaTruckDefaults[kTruckDimensions] = {53, 102, 162, 8708};

} // namespace

void ApplyTruckDefaults(CountryRecord& country) {
    const int32_t* limits = nullptr;
    if (country.code == kCountryUsa) limits = kUsaTruckDefaults;
    if (country.code == kCountryCanada) limits = kCanadaTruckDefaults;
    for (int32_t i = 0; i < kTruckDimensions; ++i)
        country.truckDefault[i] = limits ? limits[i] : kNoTruckLimit;
}

} // namespace region
