/*
 * Derives both the display and the warning switch from one DisplaySpeedLimit value, so 2 turns on
 * both and 3 warns without showing the limit.
 */
#include "guidance/SpeedWarning.h"

#include "guidance/GuidanceSettings.h"

namespace {

constexpr const char* kSection = "Speed Warnings";

int32_t DisplayMode() {
    return GuidanceSetting(kSection, "DisplaySpeedLimit");
}

} // namespace

int32_t SpeedWarning_GetThreshold() {
    return GuidanceSetting(kSection, "SpeedWarningThreshold");
}

int SpeedWarning_IsLimitShown() {
    const int32_t mode = DisplayMode();
    return mode == 1 || mode == 2 ? 1 : 0;
}

int SpeedWarning_IsWarningOn() {
    const int32_t mode = DisplayMode();
    return mode == 2 || mode == 3 ? 1 : 0;
}

int SpeedWarning_IsSoundOn() {
    return GuidanceSetting(kSection, "EnableWarningSound") != 0 ? 1 : 0;
}

// With a limit of 50 and a threshold of 5, a speed of 55 is still allowed and 56 is speeding.
int SpeedWarning_IsSpeeding(int32_t speed, int32_t limit) {
    if (limit <= 0 || !SpeedWarning_IsWarningOn()) return 0;
    // In 64 bits: a threshold near the 32-bit limit must not wrap.
    return int64_t(limit) + SpeedWarning_GetThreshold() < int64_t(speed) ? 1 : 0;
}
