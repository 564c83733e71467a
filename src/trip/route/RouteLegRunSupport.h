// What the leg search's files share: the trip's search settings read in one place, the stop
// candidates and the progress steps. Internal to the route engine; plain functions, no state.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/StopRecord.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"

namespace legsearch {

inline uint32_t SearchMode(const CTrip& trip) {
    const RouteCostParams* params = trip.CostParams();
    return params ? params->SearchMode() : RouteCostParams::kSearchBackward;
}

inline uint32_t WholeLevelMask(const CTrip& trip) {
    const RouteCostParams* params = trip.CostParams();
    return params ? params->WholeLevelMask() : 0;
}

inline bool Walking(const CTrip& trip) {
    const RouteCostParams* params = trip.CostParams();
    return params && params->VehicleType() == uint32_t(RouteVehicle::kWalking);
}

inline bool M2M(const CTrip& trip) {
    return trip.GetOption(TripOption::kM2MRouting) != 0;
}

// The trip's search flag with the manager's retry switch: the plain search without retries or unions.
inline bool RetriesOff(const CTrip& trip) {
    const TripManager* manager = Trip_PeekManager();
    return trip.SearchFlag() && manager != nullptr && manager->RetrySwitch();
}

inline bool Cancelled(const ProgressHandle* progress) {
    return progress != nullptr && progress->IsCancelled();
}

inline void Advance(ProgressHandle* progress, int32_t n = 1) {
    if (progress) progress->Advance(n);
}

// Candidate slots count while their grid is set; the first empty slot ends the list.
inline int32_t CandidateCount(const StopRecord& stop) {
    int32_t n = 0;
    while (n < StopRecord::kLinkSlots && stop.Grid[n] != -1)
        ++n;
    return n;
}

// A level's grid ids (kept as signed values) hold the same ids in the same order as the list.
inline bool SameGridIds(const CDynArray<uint32_t>& grids, const CDynArray<int32_t>& ids) {
    if (grids.Count() != ids.Count()) return false;
    for (uint32_t i = 0; i < ids.Count(); ++i)
        if (grids[i] != uint32_t(ids[i])) return false;
    return true;
}

inline uint32_t LevelLayerBits(int32_t gridId) {
    return uint32_t(gridId) & RouteLeg::kLevelLayerMask;
}

// The bits a grid query of the level asks with: the route layer above level 0.
inline uint32_t QueryBits(uint32_t levelBits) {
    const uint32_t level = levelBits & RouteLeg::kLevelMask;
    return level ? level | RouteLeg::kRouteLayerBit : 0;
}

inline uint32_t RaiseLevel(uint32_t bits) {
    return bits == 0 ? RouteLeg::kLevelStep : bits + RouteLeg::kLevelStep;
}

} // namespace legsearch
