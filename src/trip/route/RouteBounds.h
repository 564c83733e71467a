// The bounding rectangle of route points: {min longitude, min latitude, max longitude, max latitude}
// in micro-degrees, all 0 meaning empty (the trip's link bounds). Pure function; no state.
#pragma once

#include <cstdint>

#include "trip/route/RouteSegment.h"

// An empty rectangle becomes the first point; every point then widens it; finally each axis is put
// in order (minimum not above maximum).
void ExtendBounds(int32_t rect[4], const RoutePoint* points, uint32_t count);
