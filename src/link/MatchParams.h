// The weights and limits of map matching: one set for low speed and one for high speed, both owned by
// the Link module. Link_GetMatchParams hands out a copy, with the low-speed set's route weight chosen
// for the position type, so that no caller rewrites a set another thread is reading.
#pragma once

#include <cstdint>

struct MatchParams {
    double fastRoadRangeFactor;    // distance range multiplier, road classes below 5 at 50 and more
    double headingWeight;
    double distanceWeight;
    double fastRoadDistanceFactor; // distance weight multiplier in the same case, when asked for
    double routeWeight;            // also a score margin of the choice
    double markWeight;
    double slowSpeed;              // at or below it the heading term is constant
    float slowHeadingScore;        // that constant; also the acceptance threshold
    int32_t maxOvershootMetres;    // beyond a minor road's segment end
    int32_t distanceRange;         // micro-degrees at which the distance term reaches 0
    int32_t boxHalfSizeLevel0;     // micro-degrees
    int32_t boxHalfSizeUpper;      // micro-degrees, levels 1-3
    int32_t queryHalfSizeLimit;    // micro-degrees

    static MatchParams LowSpeed();  // route weight -1 until chosen per call
    static MatchParams HighSpeed();
};

// Speeds above this with position type 0 use the high-speed set.
constexpr double kMatchHighSpeedAbove = 20.0;

// The set for a speed and position type, as a copy: the high-speed set above kMatchHighSpeedAbove
// for type 0, else the low-speed set with route weight 0.25 (type 1), 0.35 (type 2) or 0.15.
MatchParams Link_GetMatchParams(double speed, int32_t positionType);
