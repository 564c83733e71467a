// A motion of an animated widget's layer: what moves (the shown part of the layer's image or the place
// it is drawn at), how far on each axis, how fast it eases out and how often it steps.
#pragma once

#include <cstdint>

// How much of the signed remaining distance of one axis a step covers.
using MotionStepFunction = int32_t (*)(int32_t remaining);

// The whole distance in one step.
int32_t StepWhole(int32_t remaining);
// A quarter of what remains, rounded up (arithmetic shift).
int32_t StepQuarter(int32_t remaining);
// An eighth of what remains, rounded up (arithmetic shift).
int32_t StepEighth(int32_t remaining);

namespace MotionMode {
constexpr int32_t kNone = 0;
// The shown window slides over the image.
constexpr int32_t kScroll = 1;
// The shown part grows outward.
constexpr int32_t kReveal = 2;
// The shown part shrinks.
constexpr int32_t kHide = 3;
// The image is drawn displaced and moves to its place (modes 4 and 5 move both axes each step).
constexpr int32_t kSlideIn = 4;
constexpr int32_t kSlideOut = 5;
} // namespace MotionMode

struct WidgetMotion {
    // A period that arms no timer: the layer is not ticked again.
    static constexpr int32_t kNoTimer = 0x3FFFFFFF;
    // No step moves less than this (unless less remains).
    static constexpr int32_t kMinStep = 2;

    int32_t mode = MotionMode::kNone;
    // A change of this word between the running and the next motion marks the widget for redraw.
    int32_t redraw = 0;
    MotionStepFunction step = StepWhole;
    // Distance still to go, x then y.
    int16_t remaining[2] = {0, 0};
    // Milliseconds between steps.
    int32_t period = kNoTimer;
    // The layer counts as a running animation and stays visible while the motion lasts.
    uint8_t animating = 0;

    static WidgetMotion Idle() { return WidgetMotion{}; }
};

// The step on one axis: f(remaining) at least kMinStep in the direction of the remainder and never past
// it. magnitude takes |f| first (the scroll motion).
int32_t ClampMotionStep(int32_t remaining, int32_t f, bool magnitude);
