// Geocoding a whole address: the place (city or postcode) is found first, then the street line is ranked
// over that place's search area, and the best street match gives one confidence from 0 to 100. Results
// are fetched by index as StopRecords with a composed address line; a stop can also be geocoded in
// place, keeping the coordinates it had when the address does not confirm them.
//
// Everything runs on the caller's thread, on a context that thread owns (GeoContextList.h).
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"

namespace GeoConfidence {
// Least confidence Geo_GeocodeStop accepts without looking further.
constexpr int32_t kAccepted = 80;
// Farthest a geocoded result may lie from coordinates the stop already had (statute miles).
constexpr double kStopReachMiles = 0.5;
// Farthest the road point of the stop's own coordinates may lie from them (statute miles).
constexpr double kRoadReachMiles = 15.0;
// The key of the word in the Name a rejected stop receives: "*<confidence>% <word>* <its Name>".
constexpr const char* kWordKey = "Confidence";
} // namespace GeoConfidence

// What the place search's flags leave of a confidence of 100: 10 less for a postcode not found or not in
// the postcode index, then 5 less for a city not found, or else 3 for a postcode the cities disagree
// with.
int32_t Geo_ConfidenceBase(uint32_t flags);

// The number of ranked street matches when the address line is non-empty, else 1 when a place was
// found, 0 otherwise. Any text may be null. confidence (0 when no place was found) is left as it was
// when a street line matched no street; flags and extra are written when non-null; with no context
// nothing is written and 0 returned. unused is passed as 0.
int32_t Geo_GeocodeAddress(int32_t index, const char16_t* postcode, const char16_t* city, const char16_t* state,
                           const char16_t* county, const char16_t* addressLine, int32_t unused,
                           int32_t* confidence, uint32_t* flags, uint32_t* extra, uint8_t rankMode);
// Result i of the last full-address search into the stop: a place result snapped to the road when that
// search had no street line, else a ranked street match with its address line. The match's trust
// (0 for a place result, a missing context or an index out of range).
int32_t Geo_GetResultAt(int32_t index, int32_t i, StopRecord* stop, bool clampNumber);
// The best result, snapped to the road network: the first street match (its number clamped to the
// link's range), else the first place snapped from the lowest layer up. The snap's answer (0 for a
// street match or a missing context).
int32_t Geo_GetBestResultSnapped(int32_t index, StopRecord* stop);
// Geocodes the stop's own address fields in a context of its own and writes the accepted result into
// it: 0 when accepted, -1 otherwise. A stop with coordinates of its own keeps them unless a result of
// enough confidence lies near them or its own point snaps to a road near it.
int32_t Geo_GeocodeStop(StopRecord* stop, int32_t* count, uint32_t* flags, uint32_t* extra,
                        const GeoPlaceSources& sources = {});
