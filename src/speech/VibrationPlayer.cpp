/*
 * Buzzes by switching the LED that stands for the motor on, sleeping and switching it off again.
 * The motor is looked up anew on each call, so the player keeps no state of its own between calls.
 */
#include "speech/VibrationPlayer.h"

#include "platform/kernel/Clock.h"
#include "platform/led/Led.h"

namespace {

constexpr int32_t kNoMotor = -1;

// The LED number of the vibration motor, or -1.
int32_t FindMotor() {
    const uint32_t count = platform::led::GetLedCount();
    for (uint32_t i = 0; i < count; ++i) {
        platform::led::LedInfo info;
        if (platform::led::GetLedInfo(i, &info) && info.cycleAdjust == platform::led::kVibrationCycleAdjust)
            return int32_t(i);
    }
    return kNoMotor;
}

bool SwitchMotor(int32_t motor, int32_t mode, int32_t cycle, int32_t on, int32_t off) {
    platform::led::LedSettings settings;
    settings.ledNum = uint32_t(motor);
    settings.offOnBlink = mode;
    settings.totalCycleTime = cycle;
    settings.onTime = on;
    settings.offTime = off;
    return platform::led::SetLed(settings);
}

} // namespace

int VibrationPlayer::PlayFile(const char16_t*, const char16_t*, int32_t) {
    const int32_t motor = FindMotor();
    if (motor == kNoMotor) return 0;
    // Off first, so the buzz starts from a known state even if the motor was left running.
    SwitchMotor(motor, platform::led::kLedOff, 0, 0, 0);
    const bool on = SwitchMotor(motor, platform::led::kLedOn, kBuzzCycle, kBuzzOnTime, kBuzzOffTime);
    platform::Sleep(kBuzzMs);
    SwitchMotor(motor, platform::led::kLedOff, 0, 0, 0);
    // The result is that of switching on; a failed switch-off does not change it.
    return on ? 1 : 0;
}

int VibrationPlayer::Stop() {
    const int32_t motor = FindMotor();
    // Keeps a missing motor (-1) apart from a platform that refused (0).
    if (motor == kNoMotor) return -1;
    return SwitchMotor(motor, platform::led::kLedOff, 0, 0, 0) ? 1 : 0;
}

int VibrationPlayer::IsAvailable(int32_t) {
    return FindMotor() != kNoMotor ? 1 : 0;
}
