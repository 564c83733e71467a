/*
 * Sorts the difference of two headings into direction bands, and looks up lane bits for a code's
 * direction in a table. TurnCodeToLaneBits takes ClassifyTurnAngle's result as it is: its mask
 * drops the kTurnMarked bit and keeps the index within the 16 entries.
 */
#include "trip/route/TurnCodes.h"

namespace {

constexpr int32_t kFullCircleDegrees = 360;
constexpr int32_t kStraightToleranceDegrees = 20;
constexpr int32_t kNarrowStraightToleranceDegrees = 1;
constexpr int32_t kTurnAroundLimitDegrees = 165;
constexpr int32_t kNarrowTurnAroundLimitDegrees = 175;
// Upper ends of the left-hand bands (and, mirrored, lower ends of the right-hand ones), degrees.
constexpr int32_t kKeepBandDegrees = 50;
constexpr int32_t kTurnBandDegrees = 120;
constexpr int32_t kHalfCircleDegrees = 180;

// Lane-arrow bits by direction.
constexpr uint32_t kLaneBits[16] = {0, 1, 16, 0, 2, 4, 8, 256, 128, 64, 32, 512, 0, 0, 0, 0};

} // namespace

uint8_t ClassifyTurnAngle(int32_t arriving, int32_t leaving, int32_t ramp, int32_t kind) {
    const int32_t s =
        kind == kTurnAngleNarrowStraight ? kNarrowStraightToleranceDegrees : kStraightToleranceDegrees;
    const int32_t t =
        kind == kTurnAngleNarrowAround ? kNarrowTurnAroundLimitDegrees : kTurnAroundLimitDegrees;
    // Brings the difference into 0..359: from 350 to 10 gives -340, then 20, which is straight by
    // default but keep left with kTurnAngleNarrowStraight.
    int32_t d = leaving - arriving;
    if (d < 0) d += kFullCircleDegrees;

    uint8_t code;
    // Order matters: each test relies on the bands nearer to straight being gone already. By
    // default 166..194 turns around and 121..165 is sharp left; with kTurnAngleNarrowAround 170 is
    // sharp left too.
    if (d <= s || d >= kFullCircleDegrees - s)
        code = kTurnStraight;
    else if (d <= kKeepBandDegrees)
        code = kTurnKeepLeft;
    else if (d >= kFullCircleDegrees - kKeepBandDegrees)
        code = kTurnKeepRight;
    else if (d <= kTurnBandDegrees)
        code = kTurnLeft;
    else if (d >= kFullCircleDegrees - kTurnBandDegrees)
        code = kTurnRight;
    else if (t < d && d < kFullCircleDegrees - t)
        code = kTurnAround;
    else if (d <= kHalfCircleDegrees)
        code = kTurnSharpLeft;
    else
        code = kTurnSharpRight;
    return ramp == 1 ? uint8_t(code + kTurnMarked) : code;
}

uint32_t TurnCodeToLaneBits(uint8_t code) {
    return kLaneBits[code & kTurnDirectionMask];
}
