// Reading the stops of a trip text, snapping each to the road network when it must be: when the
// caller asks (the map data changed, or the trip's highway-only choice did) or when the stop has no
// link in its first slot. Snapping is the geocoder's work, which installs its snapper here
// (Trip_SetStopSnapper); without one a stop is kept as it was read and the route calculation attaches
// it later. Installing is atomic; reading runs on the UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"

class TripTextReader;

// Snaps the stop to the nearest road link, searching from the level of the bits (0x40000000: the
// highway network); 1 when done, 0 when no link could be found.
using TripStopSnapper = int (*)(StopRecord* stop, uint32_t levelBits);

constexpr uint32_t kHighwayLevelBits = 0x40000000;

// Null removes the snapper.
void Trip_SetStopSnapper(TripStopSnapper snapper);

// The next "Start Stop" ... "End Stop" block into out, snapped as above. False at the end of the stop
// blocks and when a stop that had to be snapped could not be. *snapped (when given) tells whether
// the snapper ran.
bool StopRecord_ReadSnapped(TripTextReader& in, StopRecord* out, bool resnap, bool highwayOnly,
                            bool* snapped = nullptr);
