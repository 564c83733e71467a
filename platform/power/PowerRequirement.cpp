// Power requirements held by the program: the display device at full power keeps the desktop window's
// screen saver off (platform/window's screen asks DisplayKeptLit); the others are only recorded.
#include <strings.h>

#include <map>
#include <mutex>

#include "platform/power/Power.h"
#include "platform/window/Shell.h"

namespace platform::power {

namespace {

constexpr int32_t kLowestDeviceState = 4; // D4: off
constexpr uint32_t kIdleResetFlags = 1;

struct Requirement {
    bool display = false;
};

struct Requirements {
    std::mutex lock;
    std::map<RequirementHandle, Requirement> held;
    RequirementHandle next = 1;
    PowerRecord record;
};

Requirements& TheRequirements() {
    static Requirements* requirements = new Requirements; // released from threads that may outlive statics
    return *requirements;
}

} // namespace

RequirementHandle SetPowerRequirement(const char* device, int32_t deviceState, uint32_t flags) {
    if (device == nullptr || device[0] == '\0' || (flags & kRequirementByName) == 0) return 0;
    if (deviceState < kDeviceStateD0 || deviceState > kLowestDeviceState) return 0;
    Requirements& r = TheRequirements();
    std::lock_guard<std::mutex> hold(r.lock);
    Requirement requirement;
    requirement.display = strcasecmp(device, kDisplayDevice) == 0 && deviceState == kDeviceStateD0;
    const RequirementHandle handle = r.next++;
    r.held.emplace(handle, requirement);
    ++r.record.requirementsTaken;
    if (requirement.display) ++r.record.displayHolds;
    return handle;
}

bool ReleasePowerRequirement(RequirementHandle handle) {
    Requirements& r = TheRequirements();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.held.find(handle);
    if (it == r.held.end()) return false;
    if (it->second.display) --r.record.displayHolds;
    r.held.erase(it);
    ++r.record.requirementsReleased;
    return true;
}

bool DisplayKeptLit() {
    Requirements& r = TheRequirements();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.record.displayHolds > 0;
}

PowerRecord CurrentPowerRecord() {
    Requirements& r = TheRequirements();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.record;
}

void SystemIdleTimerReset() {
    platform::window::SHIdleTimerResetEx(kIdleResetFlags);
}

} // namespace platform::power
