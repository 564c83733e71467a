#include "trip/TripRegions.h"

#include <atomic>

namespace {

std::atomic<TripRegionTables*> g_regionTables{nullptr};

} // namespace

void Trip_SetRegionTables(TripRegionTables* tables) {
    g_regionTables.store(tables, std::memory_order_release);
}

TripRegionTables* Trip_GetRegionTables() {
    return g_regionTables.load(std::memory_order_acquire);
}
