// The display kept lit, the platform's suspend and resume, and the GPS switched off when it only
// drains the battery.
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"
#include "platform/power/Power.h"
#include "platform/window/MessageQueue.h"

namespace {

namespace power = platform::power;

// The backlight settings: 0 and 1 keep the display lit, 2 only keeps the device awake, 3 lets both go.
constexpr int32_t kBacklightIdleOnly = 2;
constexpr int32_t kBacklightOff = 3;
constexpr uint32_t kPowerStack = 8192;
constexpr uint32_t kPowerMessageBuffer = 4096;
constexpr uint32_t kBusPowerNotice = 75;
// Ten minutes, which CheckPowerLevel converts to ticks.
constexpr int32_t kPowerCheckMs = 600000;
constexpr uint8_t kLowBatteryPercent = 10;
constexpr uint8_t kStandingBatteryPercent = 74;
constexpr double kStationaryMiles = 0.3;
constexpr double kMicroDegrees = 1e6;

// Null until SetBacklightPower installs a callback. While it is null, requests reach no device,
// yet m_backlightHeld still changes.
std::atomic<GpsManager::BacklightPower> g_backlightPower{nullptr};
std::mutex g_queueNameLock;
std::string g_queueName = GpsManager::kPowerQueueName; // g_queueNameLock

// Returns a copy made under the lock, so the caller can use the name while another thread replaces
// it.
std::string PowerQueueName() {
    std::lock_guard<std::mutex> hold(g_queueNameLock);
    return g_queueName;
}

void CallBacklightPower(bool hold) {
    // One load serves both the test and the call, so a callback cleared in between cannot turn
    // into a call through null.
    if (GpsManager::BacklightPower power = g_backlightPower.load(std::memory_order_acquire))
        power(GpsManager::kBacklightDevice, hold);
}

// Signed micro-degrees of unsigned degrees with a hemisphere letter.
int32_t MicroDegrees(double degrees, char hemisphere) {
    // Example: 9.5 with 'W' scales to 9500000 and comes back as -9500000. Even 180 degrees gives
    // 180000000, well inside int32_t.
    const int32_t value = RoundToInt(degrees * kMicroDegrees);
    return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
}

// The screen drawn again after a resume: the window of the drawing surface, when there is one.
void PostRepaint() {
    GrfxEngineModule& engine = GrfxEngineModule::Instance();
    if (!engine.IsInitialised()) return;
    CQorSurfaceMgr* surfaces = engine.GetSurfaceMgr();
    if (surfaces == nullptr || surfaces->Window() == platform::window::kNoWindow) return;
    platform::window::PostMessage(surfaces->Window(), platform::window::kWmPaint, 0, 0);
}

} // namespace

void GpsManager::SetBacklightPower(BacklightPower power) {
    g_backlightPower.store(power, std::memory_order_release);
}

// Null or an empty name restores the default. StartPowerMonitor reads the name when it opens the
// queue, so a change does not touch a monitor already running.
void GpsManager::SetPowerQueueName(const char* name) {
    std::lock_guard<std::mutex> hold(g_queueNameLock);
    g_queueName = name != nullptr && name[0] != '\0' ? name : kPowerQueueName;
}

void GpsManager::SetBacklightMode(int32_t mode) {
    GpsManager* manager = Guidance_GetGpsManager();
    if (manager == nullptr) return;
    manager->m_settings.backlightMode = mode;
    Config_SetUserInt("User Settings", "Backlight", mode);
    // The mark and the setting must both be in place before the update, which reads them. Settings
    // 0 and 1 give mark 1; 2 and 3 give 0.
    manager->tick.backlightMark = mode == 0 || mode == 1 ? 1 : 0;
    manager->UpdateBacklightRequirement(true);
}

// The lock ties the flag to the device call, because the monitor thread takes and releases the
// light as well. A repeated take returns early, so the callback sees holds and releases alternate.
// It runs with m_backlightLock held and must not call back into TakeBacklight or ReleaseBacklight.
void GpsManager::TakeBacklight() {
    std::lock_guard<std::mutex> hold(m_backlightLock);
    if (m_backlightHeld.load(std::memory_order_relaxed)) return;
    m_backlightHeld.store(1, std::memory_order_release);
    CallBacklightPower(true);
}

void GpsManager::ReleaseBacklight() {
    std::lock_guard<std::mutex> hold(m_backlightLock);
    if (!m_backlightHeld.load(std::memory_order_relaxed)) return;
    m_backlightHeld.store(0, std::memory_order_release);
    CallBacklightPower(false);
}

// Publishes the mark for the monitor thread, then brings the hold into line with it. Without
// force, the light is newly taken only while PowerOn() is true; a release needs no such condition.
void GpsManager::UpdateBacklightRequirement(bool force) {
    const uint8_t mode = tick.backlightMark ? 1 : 0;
    m_backlightModeShared.store(mode, std::memory_order_release);
    if (!BacklightHeld()) {
        if (mode == 1 && (PowerOn() || force)) TakeBacklight();
    } else if (mode == 0) {
        ReleaseBacklight();
    }
    // Runs on each call, even when the hold does not change. Setting 2 therefore resets the idle
    // timer with the light released, while setting 3 leaves it to run out.
    if (mode == 1 || m_settings.backlightMode == kBacklightIdleOnly) power::SystemIdleTimerReset();
}

void GpsManager::SuspendBacklightControl() {
    ReleaseBacklight();
    // The setting must be saved before it is overwritten: from setting 1, PrevBacklight becomes 1
    // and Backlight 3.
    Config_SetUserInt("User Settings", "PrevBacklight", m_settings.backlightMode);
    m_settings.backlightMode = kBacklightOff;
    Config_SetUserInt("User Settings", "Backlight", kBacklightOff);
    tick.backlightMark = 0;
    // Publishes mode 0, so the monitor thread does not take the light again at the next power-on,
    // and drops a hold it may have taken since the release above.
    UpdateBacklightRequirement(true);
}

// Returns 0 when the monitor runs, including when it already did, and -1 after undoing a partial
// start. Each resource is requested only if the one before it succeeded, so testing the
// notifications covers all three.
int32_t GpsManager::StartPowerMonitor() {
    if (m_power.thread != nullptr) return 0;
    const std::string queueName = PowerQueueName();
    m_power.exitEvent = power::PowerExitEvent::Create(kExitPowerEventName);
    m_power.queue = m_power.exitEvent ? power::PowerQueue::Open(queueName.c_str(), true) : nullptr;
    m_power.notifications =
        m_power.queue ? power::RequestPowerNotifications(queueName.c_str(), power::kPowerAllNotifications)
                      : nullptr;
    if (m_power.notifications != nullptr) {
        CThread* thread = StartThread(kPowerThreadName, &GpsManager::PowerMonitorThread, this,
                                      CThread::kPriorityNormal, kPowerStack);
        if (thread != nullptr && thread->Handle() != nullptr) {
            m_power.thread = thread;
            return 0;
        }
        if (thread != nullptr) thread->Release();
    }
    power::StopPowerNotifications(m_power.notifications);
    delete m_power.queue;
    delete m_power.exitEvent;
    m_power.notifications = nullptr;
    m_power.queue = nullptr;
    m_power.exitEvent = nullptr;
    return -1;
}

void GpsManager::StopPowerMonitor() {
    if (m_power.thread != nullptr) {
        // The thread waits on the event and the queue, so it has to be told to leave and be
        // finished before either is deleted.
        m_power.exitEvent->Set();
        CThread::StopAndRelease(m_power.thread, true, false, CThread::kNoTimeLimit);
        m_power.thread = nullptr;
    }
    power::StopPowerNotifications(m_power.notifications);
    delete m_power.queue;
    delete m_power.exitEvent;
    m_power.notifications = nullptr;
    m_power.queue = nullptr;
    m_power.exitEvent = nullptr;
}

uint32_t GpsManager::PowerMonitorThread(void* param) {
    GpsManager* self = static_cast<GpsManager*>(param);
    GpsPowerState& state = self->m_power;
    // Lives on the thread's own stack and takes half of kPowerStack; a larger buffer needs a
    // larger stack.
    uint8_t buffer[kPowerMessageBuffer];
    for (;;) {
        const int woke = power::WaitForExitOrMessage(state.exitEvent, state.queue);
        if (woke != power::kWaitMessage) return 0;
        const int32_t size = state.queue->Receive(buffer, sizeof buffer);
        power::PowerMessage message;
        // The negative size is ruled out first, since the cast to size_t would turn it into a huge
        // length.
        if (size < 0 || !power::DecodePowerMessage(buffer, size_t(size), &message)) continue;
        if (message.type != power::kPowerTransition) continue;
        // Tested before the suspend flags, so a message carrying both counts as power on.
        if (message.flags & power::kStateOn) {
            if (!self->BacklightHeld() && self->m_backlightModeShared.load(std::memory_order_acquire) == 1)
                self->TakeBacklight();
            state.powerOn.store(1, std::memory_order_release);
            state.resumeTick.store(platform::GetTickCount(), std::memory_order_release);
            // Cleared last: a reader that acquires this 0 also sees the new resume tick.
            state.suspended.store(0, std::memory_order_release);
            PostRepaint();
        } else if (message.flags & (power::kStateSuspend | power::kStateUnattended)) {
            state.suspended.store(1, std::memory_order_release);
            if (CEventBus* bus = GetEventBus()) bus->Send(kBusPowerNotice, nullptr);
            state.powerOn.store(0, std::memory_order_release);
            GPSData::Instance().CloseGps();
            self->ReleaseBacklight();
        }
    }
}

// After this, four further checks without a fix are needed before the history alone switches the
// GPS off.
void GpsManager::ResetPowerChecks() {
    for (uint8_t& mark : m_power.fixHistory)
        mark = 0;
    m_power.previous[0] = m_power.previous[1] = PowerCheckPosition{};
}

int32_t GpsManager::CheckPowerLevel() {
    ++tick.powerCheckCounter;
    // Only the call that completes the interval goes on; if TicksOf gave 600, that would be every
    // 600th call.
    if (tick.powerCheckCounter % TicksOf(kPowerCheckMs) != 0) return kPowerNothingDone;
    tick.powerCheckCounter = 0;
    power::PowerStatus status;
    const bool read = power::GetPowerStatus(&status);
    // Only a device known to run on its battery switches the GPS off: without a status (a desktop
    // without supply entries, a failed read) or with the line supply unknown nothing is.
    const bool onBattery = read && status.acLine == 0;
    const uint8_t battery = status.batteryPercent;
    if (onBattery) {
        // 9 percent switches off at once, whatever the fix or movement; 10 goes on to the checks
        // below.
        if (battery < kLowBatteryPercent) {
            SwitchOffGps();
            return kPowerLowBattery;
        }
        // Drops the oldest mark and frees slot 3 for this check, where 1 means no fix.
        for (int i = 0; i < 3; ++i)
            m_power.fixHistory[i] = m_power.fixHistory[i + 1];
        m_power.fixHistory[3] = fix.quality.fixKind < 1 ? 1 : 0;
        const bool neverFixed =
            m_power.fixHistory[0] && m_power.fixHistory[1] && m_power.fixHistory[2] && m_power.fixHistory[3];
        // IsStationary moves the check positions on whatever the history says.
        const bool stationary = IsStationary() != 0;
        // Four checks in a row without a fix suffice at any charge. Standing still counts only up
        // to 74 percent, so at 75 the GPS stays on.
        if (neverFixed || (stationary && battery <= kStandingBatteryPercent)) {
            SwitchOffGps();
            return kPowerStandingStill;
        }
        return kPowerNothingDone;
    }
    // Off battery the result is ignored, but the positions still move on, so a later check on
    // battery compares with recent ones.
    IsStationary();
    return kPowerNothingDone;
}

// Unlike the suspend branch of the monitor thread, this leaves the suspended flag alone and sends
// no bus notice.
void GpsManager::SwitchOffGps() {
    m_power.powerOn.store(0, std::memory_order_release);
    GPSData::Instance().CloseGps();
    ReleaseBacklight();
}

// Compares the current position with those of the two previous checks and then shifts them along,
// so it must run just once per check. A zero coordinate in either stored position gives 0.
uint8_t GpsManager::IsStationary() {
    PowerCheckPosition& older = m_power.previous[0];
    PowerCheckPosition& newer = m_power.previous[1];
    const PowerCheckPosition now{fix.position.latitude, fix.position.longitude, fix.position.latHemisphere,
                                 fix.position.lonHemisphere};
    uint8_t result = 0;
    if (older.latitude != 0.0 && older.longitude != 0.0 && newer.latitude != 0.0 && newer.longitude != 0.0) {
        const int32_t x = MicroDegrees(now.longitude, now.lonHemisphere);
        const int32_t y = MicroDegrees(now.latitude, now.latHemisphere);
        const double fromOlder =
            GeoDistance(MicroDegrees(older.longitude, older.lonHemisphere),
                        MicroDegrees(older.latitude, older.latHemisphere), x, y, kGeoUnitMiles);
        const double fromNewer =
            GeoDistance(MicroDegrees(newer.longitude, newer.lonHemisphere),
                        MicroDegrees(newer.latitude, newer.latHemisphere), x, y, kGeoUnitMiles);
        // Both distances must be short, which catches slow movement: 0.2 miles from the newer but
        // 0.35 from the older gives 0.
        result = fromOlder < kStationaryMiles && fromNewer < kStationaryMiles ? 1 : 0;
    }
    // The newer position must move down before it is overwritten, or both slots would hold the
    // current one.
    older = newer;
    newer = now;
    return result;
}
