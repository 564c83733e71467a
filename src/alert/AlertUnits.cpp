/*
 * Keeps the application's units callback in one atomic pointer; each query loads it once and calls
 * that copy, so emptying the slot meanwhile cannot cause a null call.
 */
#include "alert/AlertUnits.h"

#include <atomic>

namespace {
std::atomic<AlertDistanceUnitsSource> g_units{nullptr};
} // namespace

void AlertMgr_SetDistanceUnitsSource(AlertDistanceUnitsSource source) {
    g_units.store(source, std::memory_order_release);
}

int32_t AlertMgr_DistanceUnits() {
    const AlertDistanceUnitsSource source = g_units.load(std::memory_order_acquire);
    return source ? source() : 0;
}

bool AlertMgr_UnitsAreKilometres() {
    return AlertMgr_DistanceUnits() == kDistanceUnitsKilometres;
}
