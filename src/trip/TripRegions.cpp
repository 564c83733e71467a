/*
 * Keeps the process-wide pointer to the region tables and finds a stop's jurisdiction through it.
 * Trip_SetRegionTables replaces the pointer unconditionally, while installing and removing swap it
 * only when it still has the expected value. The release on writing and the acquire on reading let
 * a reader see the tables as they stood when they were installed.
 */
#include "trip/TripRegions.h"

#include <atomic>
#include <cstring>

#include "dqorutil/StopRecord.h"
#include "dqorutil/UtfConversion.h"

namespace {

// Room for a state name in 8-bit text.
constexpr size_t kStateBytes = 16;

std::atomic<TripRegionTables*> g_regionTables{nullptr};

} // namespace

void Trip_SetRegionTables(TripRegionTables* tables) {
    g_regionTables.store(tables, std::memory_order_release);
}

TripRegionTables* Trip_GetRegionTables() {
    return g_regionTables.load(std::memory_order_acquire);
}

bool Trip_InstallRegionTables(TripRegionTables* tables) {
    TripRegionTables* none = nullptr;
    return g_regionTables.compare_exchange_strong(none, tables, std::memory_order_acq_rel);
}

void Trip_RemoveRegionTables(TripRegionTables* tables) {
    // On a mismatch the exchange writes the current pointer into the parameter, which is a local
    // copy, and leaves the installed tables in place.
    g_regionTables.compare_exchange_strong(tables, nullptr, std::memory_order_acq_rel);
}

int32_t Trip_StopJurisdiction(const StopRecord& stop, bool countries) {
    const TripRegionTables* regions = Trip_GetRegionTables();
    if (regions == nullptr) return 0;
    if (countries) {
        // The Region field may fill its whole array without a terminator, so the copy has one more
        // byte, which stays zero.
        char region[sizeof stop.Region + 1] = {};
        std::memcpy(region, stop.Region, sizeof stop.Region);
        return regions->FindJurisdiction(region, TripRegionTables::kCountryKind,
                                         TripRegionTables::kCountryKind);
    }
    char state[kStateBytes] = {};
    const char16_t* source = stop.State;
    uint8_t* target = reinterpret_cast<uint8_t*>(state);
    size_t n = 0;
    while (n < StopRecord::kStateUnits && stop.State[n] != 0)
        ++n;
    // The State field may also lack a terminator, hence the counted length n. The output end
    // leaves the last byte of the zeroed buffer unwritten, so the text is terminated.
    Utf16ToUtf8(&source, stop.State + n, &target, reinterpret_cast<uint8_t*>(state) + kStateBytes - 1);
    return regions->FindJurisdiction(state, TripRegionTables::kStateKind, TripRegionTables::kStateKind);
}
