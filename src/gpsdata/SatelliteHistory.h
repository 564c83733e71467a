// The signal level shown while there is no fix, from the satellites in view: for every satellite
// number (1 to 64) the time since when it has been heard strongly (SNR 30 dB and up) or weakly, so
// that a satellite strong for 5 s or more counts as steady.
//
// Levels: 4 with four satellites heard of which two are steady, or with three strong ones (unless the
// last known position is 4 hours or more older than the fix time: a receiver that has not yet found
// its almanac is not promising); 3 with two strong, 2 with one heard, else 1.
//
// Threads: one history belongs to the store, which calls it under a lock of its own.
#pragma once

#include <cstdint>

#include "dqorutil/PackedDateTime.h"
#include "gpsdata/GpsFix.h"

class LastFix;

class SatelliteHistory {
public:
    static constexpr int kEntries = kHighestPrn + 1;
    static constexpr int16_t kStrongSnr = 30; // dB: strong enough to keep a steady mark
    static constexpr int16_t kGoodSnr = 27;   // dB: counted as strong for the level
    static constexpr int32_t kSteadySeconds = 5;
    static constexpr int32_t kStaleLastFixHours = 4;
    // Levels answered.
    static constexpr int32_t kLevelNothingHeard = 1;
    static constexpr int32_t kLevelHeard = 2;
    static constexpr int32_t kLevelTwoStrong = 3;
    static constexpr int32_t kLevelPromising = 4;
    static constexpr int kPromisingHeard = 4;
    static constexpr int kPromisingSteady = 2;
    static constexpr int kPromisingStrong = 3;
    static constexpr int kTwoStrong = 2;

    SatelliteHistory() { Reset(); }

    // Every pair back to unknown.
    void Reset();
    // Updates the history from the twelve entries at the fix time now and answers the level 1 to 4.
    // lastFix may be null.
    int32_t Update(const GpsSatellite* satellites, const PackedDateTime& now, LastFix* lastFix);

    const PackedDateTime& StrongSince(int prn) const { return m_entries[prn].strong; }
    const PackedDateTime& WeakSince(int prn) const { return m_entries[prn].weak; }

private:
    struct Entry {
        PackedDateTime strong;
        PackedDateTime weak;
    };

    // Sets since to now when it is unknown or a day or more old; answers the seconds since then.
    static int32_t Refresh(PackedDateTime& since, const PackedDateTime& now);
    static bool LastFixIsStale(LastFix* lastFix, const PackedDateTime& now);

    Entry m_entries[kEntries];
};
