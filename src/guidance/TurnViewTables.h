// What the turn view's lane and junction code reads of the lane tables, shared by TurnViewLanes.cpp
// and TurnViewJunction.cpp. The rows of a link are the ones really in its grid's Lane Connectivity
// table: a range that runs past the table ends there.
#pragma once

#include <algorithm>
#include <cstdint>

#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"

namespace turnview {

inline bool HasLaneData(const LinkLaneAssistRecord& r) {
    return r.firstConnectivity != LinkLaneAssistRecord::kNoConnectivity;
}

// The link's Lane Connectivity rows that the table holds.
inline uint32_t RowsOf(const LaneConnectivityView& rows, const LinkLaneAssistRecord& r) {
    if (!HasLaneData(r)) return 0;
    const int64_t there = int64_t(rows.MaxIndex()) + 1 - int64_t(r.firstConnectivity);
    return there <= 0 ? 0 : uint32_t(std::min<int64_t>(there, r.ConnectivityCount()));
}

// Row k of the link's rows.
inline LaneConnectivityRecord Connection(const LaneConnectivityView& rows, const LinkLaneAssistRecord& r,
                                         uint32_t k) {
    return rows.Get(int32_t(uint32_t(r.firstConnectivity) + k));
}

// The traffic side of the newest position.
inline bool LeftHand() {
    const GuidanceState* state = Guidance_GetState();
    return state && state->DrivesOnLeft() != 0;
}

} // namespace turnview
