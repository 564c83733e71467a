// The maneuvers of a trip's directions, owned by its TripDirections, built and read on the UI thread;
// no lock. Besides the list it keeps the build's modes: condensed, the bracket suppression of the road
// texts, whether the list was loaded from an outside route, and whether it was last built for
// directions kind 2 (the condensed kind, which needs a list of its own).
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "trip/directions/Maneuver.h"

class CTrip;

class ManeuverList {
public:
    static constexpr uint32_t kGrowBy = 25;
    // Answers of GetInstructionSummary.
    static constexpr int kSummaryNone = 0;
    static constexpr int kSummaryFound = 1;
    static constexpr int kSummaryNoInstruction = 2;

    explicit ManeuverList(CTrip* trip) : m_trip(trip) {}

    uint32_t Count() const { return m_maneuvers.Count(); }
    Maneuver* GetAt(uint32_t index) const { return m_maneuvers.GetAt(index); }
    // Takes ownership; the new count, or CPtrArray::kFailed (the maneuver stays the caller's).
    uint32_t Append(Maneuver* maneuver) { return m_maneuvers.Append(maneuver); }
    void Clear() { m_maneuvers.Clear(); }

    // The instruction of maneuver index as guidance shows it: text, road, turn code, roundabout flag,
    // distance in display units and drive line. kSummaryNone for an index outside the list,
    // kSummaryNoInstruction when the maneuver's line code carries none ('A' or 'R', with includeBC also
    // 'B' or 'C'), else kSummaryFound.
    int GetInstructionSummary(int32_t index, char16_t* text, int32_t textLimit, char16_t* road,
                              int32_t roadLimit, int32_t* turnCode, int32_t* roundabout, double* distance,
                              bool walkBack, bool includeBC, int32_t* driveLine) const;
    bool HasInstructionCode(int32_t index, bool includeBC) const;

    CTrip* Trip() const { return m_trip; }
    uint8_t condensed = 0;
    uint8_t bracketSuppression = 0;
    uint8_t built = 0; // loaded from an outside route
    uint8_t builtForKind2 = 0;

private:
    CTrip* m_trip;
    OwnedPtrArray<Maneuver> m_maneuvers{kGrowBy};
};
