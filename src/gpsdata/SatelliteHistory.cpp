/*
 * Grades the satellites in view by combining their present signal strengths with how long each has
 * stayed strong. Update keeps a strong and a weak start time per satellite number, at most one of
 * them known, and carries them from call to call. The last stored fix can only withhold the top
 * level from the three-strong case.
 */
#include "gpsdata/SatelliteHistory.h"

#include "gpsdata/LastFix.h"

namespace {

constexpr PackedDateTime kUnknown{kPackedUnset, kPackedUnset};
constexpr int32_t kLastTimeOfDay = 235959;

bool IsKnown(const PackedDateTime& pair) {
    return pair.time != kPackedUnset && pair.time <= kLastTimeOfDay && PackedDate_IsValid(pair.date);
}

} // namespace

void SatelliteHistory::Reset() {
    for (Entry& e : m_entries)
        e = Entry{kUnknown, kUnknown};
}

int32_t SatelliteHistory::Refresh(PackedDateTime& since, const PackedDateTime& now) {
    // An unknown start becomes now, so the answer is 0 and a newly strong satellite is not steady
    // yet.
    if (!IsKnown(since) || PackedDateTime_DaysBetween(&now, &since) >= 1) since = now;
    return PackedDateTime_SecondsBetween(&now, &since);
}

bool SatelliteHistory::LastFixIsStale(LastFix* lastFix, const PackedDateTime& now) {
    PackedDateTime when{};
    if (lastFix == nullptr || !lastFix->Get(nullptr, &when)) return false;
    return PackedDateTime_HoursBetween(&now, &when) >= kStaleLastFixHours;
}

int32_t SatelliteHistory::Update(const GpsSatellite* satellites, const PackedDateTime& now,
                                 LastFix* lastFix) {
    int heard = 0, strong = 0, steady = 0;
    for (int i = 0; i < kSatelliteSlots; ++i) {
        const GpsSatellite& sat = satellites[i];
        // The range check also keeps the index inside m_entries.
        if (sat.prn < kLowestPrn || sat.prn > kHighestPrn) continue;
        Entry& entry = m_entries[sat.prn];
        if (sat.snr >= kStrongSnr) {
            entry.weak = kUnknown;
            if (Refresh(entry.strong, now) >= kSteadySeconds) ++steady;
        } else {
            entry.strong = kUnknown;
            Refresh(entry.weak, now);
        }
        if (sat.snr > 0) ++heard;
        if (sat.snr >= kGoodSnr) ++strong;
    }
    if (heard >= kPromisingHeard && steady >= kPromisingSteady) return kLevelPromising;
    // Three satellites at 28 dB reach level 4 here with none steady; a stale last fix drops them
    // to level 3.
    if (heard >= kPromisingStrong && strong >= kPromisingStrong && !LastFixIsStale(lastFix, now))
        return kLevelPromising;
    if (strong >= kTwoStrong) return kLevelTwoStrong;
    if (heard >= 1) return kLevelHeard;
    return kLevelNothingHeard;
}
