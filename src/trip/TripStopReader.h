// Reading the stops of a trip text, snapping each to the road network when it must be: when the
// caller asks (the map data changed, or the trip's highway-only choice did) or when the stop has no
// link in its first slot. A snapper installed here (Trip_SetStopSnapper) snaps them; without one the
// trip's own snapping does (Trip_SnapStop), and a stop it cannot attach (no map) is kept as it was read.
// Installing is atomic; reading runs on the UI thread.
//
// The trip's own snapping weighs every road by its distance, ramps included: the address and place
// snapping leaves ramps out, so a point beside a slip road went to the motorway beside it and the route
// drove on to the next exit and back. Route tools snap their stops with it too.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"

class TripTextReader;

// Snaps the stop to the nearest road link, searching from the level of the bits (0x40000000: the
// highway network); 1 when done, 0 when no link could be found.
using TripStopSnapper = int (*)(StopRecord* stop, uint32_t levelBits);

constexpr uint32_t kHighwayLevelBits = 0x40000000;

// Null removes the snapper.
void Trip_SetStopSnapper(TripStopSnapper snapper);

// Fills the stop's link slots with the nearest road links of its position, no road class left out,
// searching from the level of the bits (0 or kHighwayLevelBits); the sources as the nearest-link
// search reads them (null members: the Grid and Region modules'). 1 when slot 0 was filled, else 0.
int Trip_SnapStop(StopRecord* stop, uint32_t levelBits, const NearestLinkSources& sources = {});

// The next "Start Stop" ... "End Stop" block into out, snapped as above. False at the end of the stop
// blocks and when a stop that had to be snapped could not be by the installed snapper. *snapped (when
// given) tells whether the installed snapper ran, or the trip's own snapping attached the stop.
bool StopRecord_ReadSnapped(TripTextReader& in, StopRecord* out, bool resnap, bool highwayOnly,
                            bool* snapped = nullptr);
