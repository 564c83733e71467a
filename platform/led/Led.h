// The handheld's notification LEDs, through which it also drives its vibration motor: a count, a
// capability record per LED and a setting that switches one off, on or blinking. A vibration motor is
// the LED whose cycle adjustment is reported as -1.
//
// Linux has no such devices: the platform settings list them in TROVELA_LEDS, a comma-separated list
// of "notify" (an LED) and "vibrate" (a motor), in LED order; without it there are none. The settings
// of the listed ones are only kept. Tests put a driver of their own in their place.
//
// Every call is safe from any thread.
#pragma once

#include <cstdint>

namespace platform::led {

constexpr const char* kLedsVariable = "TROVELA_LEDS";
// The cycle adjustment by which a vibration motor is known.
constexpr int32_t kVibrationCycleAdjust = -1;

// Blink modes.
constexpr int32_t kLedOff = 0;
constexpr int32_t kLedOn = 1;
constexpr int32_t kLedBlink = 2;

struct LedInfo {
    uint32_t ledNum = 0;
    int32_t cycleAdjust = 0;
};

struct LedSettings {
    uint32_t ledNum = 0;
    int32_t offOnBlink = kLedOff;
    int32_t totalCycleTime = 0;
    int32_t onTime = 0;
    int32_t offTime = 0;
};

class LedDriver {
public:
    virtual ~LedDriver() = default;
    virtual uint32_t Count() = 0;
    // False for a number at or past the count.
    virtual bool Info(uint32_t ledNum, LedInfo* info) = 0;
    virtual bool Set(const LedSettings& settings) = 0;
};

uint32_t GetLedCount();
bool GetLedInfo(uint32_t ledNum, LedInfo* info);
bool SetLed(const LedSettings& settings);
// Null restores the LEDs of the platform settings. The driver must outlive its use.
void SetLedDriver(LedDriver* driver);

} // namespace platform::led
