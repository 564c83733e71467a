// The directions of one trip: its maneuver list and the setting "User Settings\DirectionNextTurn" read
// once when the object is made. Made on demand by CTrip::GetDirections, owned by the trip, built and
// read on the UI thread; no lock.
//
// BuildManeuvers turns the trip's legs into maneuvers: from scratch, or after a re-route that changed
// only the start of the route by keeping the maneuver objects of the unchanged tail and analysing the
// head again. Build makes the directions of a kind from the list; the trip tracks per kind whether
// that has happened.
#pragma once

#include <cstdint>

#include "trip/directions/ManeuverList.h"

class CTrip;

class TripDirections {
public:
    static constexpr int32_t kKindCount = 8;
    // The kind guidance, the turn list and the report read.
    static constexpr int32_t kGuidanceKind = 0;
    // The kind the trip state report asks for.
    static constexpr int32_t kCondensedKind = 2;
    // Trucks may use roads not designated for them over this much (thousandths of the display unit)
    // to reach a designated road from a stop, or a stop from one.
    static constexpr double kAccessReach = 20000.0;
    static constexpr int32_t kNoIndex = 2147483647;

    explicit TripDirections(CTrip* trip);
    ~TripDirections() = default;
    TripDirections(const TripDirections&) = delete;
    TripDirections& operator=(const TripDirections&) = delete;

    // Kinds 1, 2, 3 and 6 build the list in condensed mode.
    static bool IsCondensedKind(int32_t kind);

    // Turns the trip's legs into the maneuver list (incrementally when the list's tail still matches
    // the route), then runs the access pass; 1, or 0 when an incremental rebuild found the list empty.
    int BuildManeuvers();
    // Builds the directions of a kind (0..7) from the maneuver list; 1 on success, 0 otherwise.
    int Build(int32_t kind);

    // The index of the first maneuver that can be kept after a re-route, or -1; segment and leg say
    // where the analysis of the head stops (the tail begins there). The outputs start as kNoIndex.
    int32_t FindReusableTail(int32_t* segment, int32_t* leg, int32_t* index) const;
    // Analyses the legs 0 .. lastLeg, the last one up to lastSegment (kNoIndex: every segment). 1.
    int AnalyseLegs(int32_t lastLeg, int32_t lastSegment);
    // Keeps the maneuvers from tailIndex on, analyses the route up to (leg, segment) again in front of
    // them; 1, or 0 when the list is empty.
    int RebuildHead(int32_t segment, int32_t leg, int32_t tailIndex);
    // Lifts "not designated" truck flags near stops within a designated road's access distance.
    void RunAccessPass();

    ManeuverList& Maneuvers() { return m_maneuvers; }
    const ManeuverList& Maneuvers() const { return m_maneuvers; }
    CTrip* Trip() const { return m_trip; }
    int32_t NextTurnSetting() const { return m_nextTurnSetting; }
    // Builds run so far, of any kind.
    uint32_t BuildCount() const { return m_buildCount; }

private:
    int32_t LegCount() const;

    CTrip* m_trip;
    ManeuverList m_maneuvers;
    int32_t m_nextTurnSetting;
    uint32_t m_buildCount = 0;
};

// hours and minutes of a time in hours, minutes rounded (60 carries into the hours).
void HoursToHoursMinutes(double hours, int32_t* wholeHours, int32_t* minutes);
