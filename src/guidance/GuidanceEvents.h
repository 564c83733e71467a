// The event-bus numbers guidance sends and listens to.
#pragma once

#include <cstdint>

// Sent by SetGuidanceMode with a code-value payload: code 1, the new mode.
constexpr uint32_t kEventGuidanceMode = 41;
// A value payload. Sent by the pedestrian-mode switch (1 on, 0 off); the GPS manager recomputes
// whether positions are extrapolated from it.
constexpr uint32_t kEventExtrapolation = 50;
constexpr uint32_t kGuidanceModeCode = 1;
