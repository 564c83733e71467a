// Addresses for SDK clients: what Request Geocode does with a house number before it geocodes.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"

namespace region {
class RegionTables;
}

// Generic Information id of a Request Geocode's answer.
constexpr uint32_t kSdkInfoGeocode = 9;

// Puts the house number into the stop's Address, before the street or after it as the address format of
// the stop's State says (the current country's when the tables name one): "Main St 12" for a format
// 'A', else "12 Main St"; cut to the field. A null table puts the street first.
void SdkStreetWithNumber(const region::RegionTables* tables, StopRecord* stop, int32_t number);
