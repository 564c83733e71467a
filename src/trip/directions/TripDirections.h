// The directions of one trip: its maneuver list and the setting "User Settings\DirectionNextTurn" read
// once when the object is made. Made on demand by CTrip::GetDirections, owned by the trip, built and
// read on the UI thread; no lock.
//
// The directions builder turns the trip's legs into maneuvers (BuildManeuvers) and the maneuvers into
// the directions of a kind (Build); the trip tracks per kind whether that has happened.
#pragma once

#include <cstdint>

#include "trip/directions/ManeuverList.h"

class CTrip;

class TripDirections {
public:
    static constexpr int32_t kKindCount = 8;
    // The condensed kind, whose maneuver list is built apart from the others'.
    static constexpr int32_t kCondensedKind = 2;

    explicit TripDirections(CTrip* trip);
    ~TripDirections() = default;
    TripDirections(const TripDirections&) = delete;
    TripDirections& operator=(const TripDirections&) = delete;

    // Turns the trip's legs into the maneuver list; 1 when done.
    int BuildManeuvers();
    // Builds the directions of a kind (0..7) from the maneuver list; 1 on success, 0 otherwise.
    int Build(int32_t kind);

    ManeuverList& Maneuvers() { return m_maneuvers; }
    const ManeuverList& Maneuvers() const { return m_maneuvers; }
    CTrip* Trip() const { return m_trip; }
    int32_t NextTurnSetting() const { return m_nextTurnSetting; }
    // Builds run so far, of any kind.
    uint32_t BuildCount() const { return m_buildCount; }

private:
    CTrip* m_trip;
    ManeuverList m_maneuvers;
    int32_t m_nextTurnSetting;
    uint32_t m_buildCount = 0;
};
