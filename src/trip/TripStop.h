// A stop as a trip holds it: the shared location record and the four stop options the cost report
// reads. The trip owns its stops (heap records in its stop list); Sequence is the stop's index in the
// list and Show is 1 for a real stop, 0 for a waypoint.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"

struct TripStop {
    // Built-in stop options, used when no user trip gives defaults.
    static constexpr int32_t kDefaultCost = 0;
    static constexpr int32_t kDefaultTime = 0;
    static constexpr uint8_t kDefaultLoaded = 1;
    static constexpr uint8_t kDefaultOnDuty = 1;

    StopRecord stop;
    int32_t Cost = kDefaultCost;
    int32_t Time = kDefaultTime;
    uint8_t Loaded = kDefaultLoaded;
    uint8_t OnDuty = kDefaultOnDuty;

    TripStop() { ResetStopRecord(&stop); }
    // The four stop options of the other record; the location stays.
    void CopyOptionsFrom(const TripStop& other) {
        Cost = other.Cost;
        Time = other.Time;
        Loaded = other.Loaded;
        OnDuty = other.OnDuty;
    }
};
