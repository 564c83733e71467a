// What the trip code asks of the rest of the program that is not a module of its own dependency chain
// to call directly in every setting: the installed map data's version text, the first-run answer, the
// device's country code and the stamp of the installed grid index. The program's answers come from the Config
// module and the platform object; tests install answers of their own (Trip_SetEnvironment), so that a trip
// test needs no installed data set. Installing is atomic; the functions are called on the UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

struct TripEnvironment {
    // The "Data Version:" text of the installed map data; empty when none is installed.
    CWideString (*dataVersion)();
    // True during the first run after installation (asked once per run by the caller).
    bool (*isFirstRun)();
    // The device's country telephone code ("44", "1"), at most size - 1 units; empty on failure.
    void (*countryCode)(char16_t* buffer, int32_t size);
    // The stamp of the installed grid index ("00000000.cix" in LRGridDir): its last-write time as
    // "high,low" of the 64-bit file time; empty when there is no such file.
    CWideString (*dataStamp)();
};

// Null restores the program's own answers. The caller keeps what it installs alive.
void Trip_SetEnvironment(const TripEnvironment* environment);
const TripEnvironment& Trip_GetEnvironment();
