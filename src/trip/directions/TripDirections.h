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

class DirectionsFormatter;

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
    ~TripDirections();
    TripDirections(const TripDirections&) = delete;
    TripDirections& operator=(const TripDirections&) = delete;

    // Kinds 1, 2, 3 and 6 build the list in condensed mode.
    static bool IsCondensedKind(int32_t kind);

    // Turns the trip's legs into the list (incrementally when the list's tail still matches the
    // route), then runs the access pass; 1, or 0 when an incremental rebuild found the list empty.
    int BuildManeuvers(ManeuverList& list);
    int BuildManeuvers() { return BuildManeuvers(m_maneuvers); }
    // Builds the directions of a kind (0..7): the list of the kind's mode, built when it is not loaded
    // from an outside route. The full-mode kinds share the list guidance reads; the condensed kinds
    // have a list of their own, so asking for one never replaces guidance's list. 1 on success, 0
    // otherwise.
    int Build(int32_t kind);

    // The index of the first maneuver of the list that can be kept after a re-route, or -1; segment
    // and leg say where the analysis of the head stops (the tail begins there). The outputs start as
    // kNoIndex.
    int32_t FindReusableTail(const ManeuverList& list, int32_t* segment, int32_t* leg, int32_t* index) const;
    // Analyses the legs 0 .. lastLeg into the list, the last one up to lastSegment (kNoIndex: every
    // segment). 1.
    int AnalyseLegs(ManeuverList& list, int32_t lastLeg, int32_t lastSegment);
    // Keeps the maneuvers from tailIndex on and analyses the route up to (leg, segment) again in front
    // of them; 1, or 0 when the list is empty.
    int RebuildHead(ManeuverList& list, int32_t segment, int32_t leg, int32_t tailIndex);
    // Lifts the "not designated" truck flags of the stretches between a stop and a designated road
    // that lie within the road's access distance.
    static void RunAccessPass(ManeuverList& list);

    // The list guidance, the turn list and the report read (the full-mode kinds').
    ManeuverList& Maneuvers() { return m_maneuvers; }
    const ManeuverList& Maneuvers() const { return m_maneuvers; }
    // The condensed kinds' list; null until one of them was asked for.
    ManeuverList* CondensedManeuvers() const { return m_condensed; }
    // The list of a kind's mode (the condensed one made on first use; null when it cannot be made).
    ManeuverList* ListForKind(int32_t kind);
    CTrip* Trip() const { return m_trip; }
    int32_t NextTurnSetting() const { return m_nextTurnSetting; }
    // The formatter of the directions, made on first use by the next-turn setting (the report when it
    // is not 0); null when it cannot be made. Kind 0 builds format the list with it.
    DirectionsFormatter* GetFormatter();
    // Builds run so far, of any kind.
    uint32_t BuildCount() const { return m_buildCount; }

private:
    CTrip* m_trip;
    ManeuverList m_maneuvers;
    ManeuverList* m_condensed = nullptr;
    DirectionsFormatter* m_formatter = nullptr;
    int32_t m_nextTurnSetting;
    uint32_t m_buildCount = 0;
};

// The whole hours and the rounded minutes of a time in hours (60 minutes carry into the hours).
void HoursToHoursMinutes(double hours, int32_t* wholeHours, int32_t* minutes);
