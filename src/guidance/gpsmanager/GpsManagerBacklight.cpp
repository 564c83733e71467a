#include <atomic>

#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"

namespace {

std::atomic<GpsManager::BacklightPower> g_backlightPower{nullptr};

} // namespace

void GpsManager::SetBacklightPower(BacklightPower power) {
    g_backlightPower.store(power, std::memory_order_release);
}

void GpsManager::SetBacklightMode(int32_t mode) {
    GpsManager* manager = Guidance_GetGpsManager();
    if (manager == nullptr) return;
    manager->m_settings.backlightMode = mode;
    Config_SetUserInt("User Settings", "Backlight", mode);
    manager->tick.backlightMark = mode == 0 || mode == 1 ? 1 : 0;
    manager->UpdateBacklightRequirement(true);
}

void GpsManager::UpdateBacklightRequirement(bool force) {
    const uint8_t hold = tick.backlightMark ? 1 : 0;
    if (!force && hold == m_backlightHeld) return;
    m_backlightHeld = hold;
    if (BacklightPower power = g_backlightPower.load(std::memory_order_acquire)) power(kBacklightDevice, hold != 0);
}
