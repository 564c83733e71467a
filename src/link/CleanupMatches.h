// Snapping a stop to the road network as the searches' results need it: the stop's nearest link (the
// best choice only) into its link slots.
#pragma once

#include <cstdint>

struct StopRecord;

// The live-service clients' snapping modes and flags (kept for their callers; the snap is the same).
constexpr int kCleanupModeLiveResult = 7;

// 1 when the stop got its nearest road link (slot 0 set), 0 otherwise (no position, no link near it,
// no map data). context, mode and the flags are the callers' and change nothing here.
int Geo_CleanupMatches(StopRecord* stop, void* context, int mode, int flagA, int flagB);
