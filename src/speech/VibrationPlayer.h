// The vibration player (id 8): every prompt is one buzz of the device's vibration motor, the
// notification LED whose cycle adjustment is -1. The buzz holds the calling thread for its second.
#pragma once

#include <cstdint>

#include "speech/SpeechPlayer.h"

class VibrationPlayer final : public SpeechPlayer {
public:
    static constexpr uint32_t kBuzzMs = 1000;
    // The motor's setting while it buzzes: on, with these cycle, on and off times.
    static constexpr int32_t kBuzzCycle = 150;
    static constexpr int32_t kBuzzOnTime = 50000;
    static constexpr int32_t kBuzzOffTime = 100000;

    VibrationPlayer() : SpeechPlayer(kPlayerVibration) {}

    // One buzz: 1 when the motor came on, 0 without one.
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) override;
    // The motor off: the platform's answer, -1 without a motor.
    int Stop() override;
    // 1 when the device has a vibration motor.
    int IsAvailable(int32_t playerId) override;
};
