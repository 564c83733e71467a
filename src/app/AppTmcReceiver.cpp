/*
 * Hooks the one-second application event so that each tick applies the TMC setting after running
 * the handler that was there before. One flag guards both calls, so a repeated install cannot make
 * OnTick its own predecessor.
 */
#include "app/AppTmcReceiver.h"

#include <atomic>

#include "app/AppEventHandler.h"
#include "qortmc/receiver/QORTmc.h"

namespace {

constexpr uint32_t kOneSecondTick = 4;

std::atomic<AppEventEntry> g_previousTick{nullptr};
std::atomic<bool> g_installed{false};

int32_t OnTick(uint32_t id, CEventPayload* payload) {
    int32_t result = 0;
    if (AppEventEntry previous = g_previousTick.load(std::memory_order_acquire))
        result = previous(id, payload);
    QORTmc_ApplyEnabledSetting();
    return result;
}

} // namespace

void AppTmcReceiver_Install() {
    if (g_installed.exchange(true)) return;
    // Stored before OnTick goes in, so that the first tick already has its predecessor.
    g_previousTick.store(GetAppEventEntry(kOneSecondTick), std::memory_order_release);
    SetAppEventEntry(kOneSecondTick, &OnTick);
}

void AppTmcReceiver_Remove() {
    if (!g_installed.exchange(false)) return;
    // Entries installed after ours stay.
    AppEventEntry previous = g_previousTick.exchange(nullptr);
    if (GetAppEventEntry(kOneSecondTick) == &OnTick) SetAppEventEntry(kOneSecondTick, previous);
    QORTmc_CloseEnabledReceiver();
}
