/*
 * Pins down two turn functions with tables: angles on both sides of the band edges for
 * ClassifyTurnAngle, and the full four-bit direction range for TurnCodeToLaneBits.
 */
#include <gtest/gtest.h>

#include "trip/route/TurnCodes.h"

namespace {

struct AngleCase {
    int32_t arriving, leaving, ramp, kind;
    uint8_t expected;
};

} // namespace

TEST(ClassifyTurnAngle, BandEdgesKindsAndRampMark) {
    // The angle tested is leaving minus arriving, taken round the circle: 350 to 10 is 20, still
    // straight, and 10 to 345 is 335, in the keep-right band. The right-hand limits mirror the
    // left ones, so 165 and 195 are both the outermost sharp turns.
    const AngleCase cases[] = {
        {0, 20, 0, 0, kTurnStraight},
        {0, 21, 0, 0, kTurnKeepLeft},
        {0, 50, 0, 0, kTurnKeepLeft},
        {0, 51, 0, 0, kTurnLeft},
        {0, 120, 0, 0, kTurnLeft},
        {0, 121, 0, 0, kTurnSharpLeft},
        {0, 165, 0, 0, kTurnSharpLeft},
        {0, 166, 0, 0, kTurnAround},
        {0, 194, 0, 0, kTurnAround},
        {0, 195, 0, 0, kTurnSharpRight},
        {0, 239, 0, 0, kTurnSharpRight},
        {0, 240, 0, 0, kTurnRight},
        {0, 309, 0, 0, kTurnRight},
        {0, 310, 0, 0, kTurnKeepRight},
        {0, 339, 0, 0, kTurnKeepRight},
        {0, 340, 0, 0, kTurnStraight},
        {350, 10, 0, 0, kTurnStraight},
        // Leaving a ramp: straight only within a degree.
        {0, 2, 0, kTurnAngleNarrowStraight, kTurnKeepLeft},
        {0, 1, 0, kTurnAngleNarrowStraight, kTurnStraight},
        // Turning around only beyond 175 degrees.
        {0, 170, 0, kTurnAngleNarrowAround, kTurnSharpLeft},
        {0, 176, 0, kTurnAngleNarrowAround, kTurnAround},
        {10, 345, 1, 0, 0x44},
        {10, 350, 1, 0, 0x41},
        // Only a ramp flag of exactly 1 marks.
        {10, 345, 2, 0, kTurnKeepRight},
    };
    for (const AngleCase& c : cases)
        EXPECT_EQ(ClassifyTurnAngle(c.arriving, c.leaving, c.ramp, c.kind), c.expected)
            << c.arriving << " -> " << c.leaving << " ramp " << c.ramp << " kind " << c.kind;
}

TEST(TurnCodeToLaneBits, ByDirectionWhateverTheFlags) {
    // Indexed by code; 0, 3 and 12 to 15 yield no lane bit.
    const uint32_t expected[16] = {0, 1, 16, 0, 2, 4, 8, 256, 128, 64, 32, 512, 0, 0, 0, 0};
    for (uint8_t code = 0; code < 16; ++code) {
        EXPECT_EQ(TurnCodeToLaneBits(code), expected[code]) << int(code);
        // OR promotes to int, hence the cast back; the flags must not change the result.
        EXPECT_EQ(TurnCodeToLaneBits(uint8_t(code | kTurnMarked | kTurnOntoLocal | kTurnToLowerClass)),
                  expected[code]);
    }
}
