// The speed-limit display and warning settings (section "Speed Warnings"), read at each call, and the
// test whether a speed counts as speeding. Without a settings store each answers 0. Any thread.
#pragma once

#include <cstdint>

// How far above the limit a speed may go (the unit of the speeds compared).
int32_t SpeedWarning_GetThreshold();
// DisplaySpeedLimit 1 or 2: the limit is shown.
int SpeedWarning_IsLimitShown();
// DisplaySpeedLimit 2 or 3: a speed above limit plus threshold warns.
int SpeedWarning_IsWarningOn();
int SpeedWarning_IsSoundOn();
// 1 when warnings are on, the limit is known (above 0) and limit + threshold is below the speed.
int SpeedWarning_IsSpeeding(int32_t speed, int32_t limit);
