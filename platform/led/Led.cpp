#include "platform/led/Led.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace platform::led {
namespace {

constexpr int32_t kNotifyCycleAdjust = 1;

// The LEDs the platform settings list, read at each call, with the settings last given to each.
class SettingsLeds final : public LedDriver {
public:
    uint32_t Count() override { return uint32_t(Listed().size()); }
    bool Info(uint32_t ledNum, LedInfo* info) override {
        const std::vector<int32_t> leds = Listed();
        if (ledNum >= leds.size() || info == nullptr) return false;
        info->ledNum = ledNum;
        info->cycleAdjust = leds[ledNum];
        return true;
    }
    bool Set(const LedSettings& settings) override {
        if (settings.ledNum >= Listed().size()) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_settings.size() <= settings.ledNum) m_settings.resize(settings.ledNum + 1);
        m_settings[settings.ledNum] = settings;
        return true;
    }

private:
    static std::vector<int32_t> Listed() {
        std::vector<int32_t> leds;
        const char* list = std::getenv(kLedsVariable);
        if (list == nullptr) return leds;
        std::string text(list);
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find(',', at);
            if (end == std::string::npos) end = text.size();
            const std::string name = text.substr(at, end - at);
            if (name == "vibrate") leds.push_back(kVibrationCycleAdjust);
            if (name == "notify") leds.push_back(kNotifyCycleAdjust);
            at = end + 1;
        }
        return leds;
    }

    std::mutex m_lock;
    std::vector<LedSettings> m_settings;
};

SettingsLeds g_settingsLeds;
std::atomic<LedDriver*> g_driver{nullptr};

LedDriver& Driver() {
    LedDriver* driver = g_driver.load(std::memory_order_acquire);
    return driver != nullptr ? *driver : g_settingsLeds;
}

} // namespace

uint32_t GetLedCount() {
    return Driver().Count();
}

bool GetLedInfo(uint32_t ledNum, LedInfo* info) {
    return Driver().Info(ledNum, info);
}

bool SetLed(const LedSettings& settings) {
    return Driver().Set(settings);
}

void SetLedDriver(LedDriver* driver) {
    g_driver.store(driver, std::memory_order_release);
}

} // namespace platform::led
