/*
 * Supplies the fixed parameter sets and picks a copy of the module's set for each call.
 */
#include "link/MatchParams.h"

#include "link/LinkModule.h"

namespace {
constexpr double kRouteWeightType1 = 0.25;
constexpr double kRouteWeightType2 = 0.35;
constexpr double kRouteWeightOther = 0.15;
} // namespace

MatchParams MatchParams::LowSpeed() {
    return MatchParams{1.5, 0.5, 0.35, 1.25, -1.0, 0.1, 5.0, 0.7f, 25, 1350, 2700, 4500, 13499};
}

MatchParams MatchParams::HighSpeed() {
    return MatchParams{1.25, 0.5, 0.35, 1.1, 0.075, 0.025, 5.0, 0.7f, 25, 900, 2700, 4500, 13499};
}

MatchParams Link_GetMatchParams(double speed, int32_t positionType) {
    LinkModule& module = LinkModule::Instance();
    // A speed of exactly 20.0 still takes the low-speed set, as do position types 1 and 2 at any
    // speed.
    if (speed > kMatchHighSpeedAbove && positionType == 0) return module.HighSpeedParams();
    MatchParams params = module.LowSpeedParams();
    // Replaces the -1 in the local copy only.
    params.routeWeight = positionType == 1 ? kRouteWeightType1
                       : positionType == 2 ? kRouteWeightType2
                                           : kRouteWeightOther;
    return params;
}
