// The last position the program knew, with its UTC date and time and the course. The GPS manager and
// the Wi-Fi fallback update it; the store reads it for the last known position and the signal level.
//
// Threads: Update, Get and Write may be called from any thread; the record's own lock keeps every
// position together with its own timestamp.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PackedDateTime.h"
#include "gpsdata/GpsFix.h"

class LastFix {
public:
    LastFix();
    LastFix(const LastFix&) = delete;
    LastFix& operator=(const LastFix&) = delete;

    // Not 0 when a position is known; copies it (when position is given) and its (time, date).
    int Get(GpsPosition* position, PackedDateTime* timestamp);
    // Ignored unless the timestamp holds a valid date.
    void Update(const GpsPosition& position, const PackedDateTime& timestamp);

    // A position from signed micro-degrees: magnitudes with 'S' / 'W' for negative values, course and
    // status 0; the other fields stay as the caller cleared them.
    static void FromMicroDegrees(int32_t lon, int32_t lat, GpsPosition* out);

private:
    CritSectionLock m_lock;
    // Guarded by m_lock.
    GpsPosition m_position{};
    PackedDateTime m_timestamp{kPackedUnset, kPackedUnset};
    bool m_loaded = false;
};
