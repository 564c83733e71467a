// Trip operations by trip id for the screens, the SDK dispatcher and the application. Each one finds
// the trip through Trip_GetManager and TripManager::GetTrip; an id with no trip gives the failure
// answer. UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/ProgressHandle.h"

// Writes the trip's route as GPS points (to path, or "test.gps" in LRGPSSaveDir for null) through the
// trip's route-track writer: its answer, or 0 without a manager, a trip or a writer.
int32_t TripApi_MakeRouteTrack(int32_t tripId, const char16_t* path, const ProgressHandle* progress);
