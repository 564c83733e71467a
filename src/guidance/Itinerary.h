// The turn list: the maneuvers of the navigator's trip that are shown as rows, counted from the
// vehicle's current maneuver, with the destination as the last row. The Guidance module owns one; all
// calls come from the UI thread.
//
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"

class CTrip;
class ManeuverList;

// One row of the turn list as the screens read it.
struct TurnListRow {
    int32_t iconKind = 0;
    uint8_t flags[2] = {1, 1};
    CWideString distanceText;
    CWideString secondDistanceText;
    CWideString text;
    CWideString iconName;
};

class Itinerary {
public:
    // Icon kinds of rows that are no maneuver.
    static constexpr int32_t kIconNoRow = 8;
    static constexpr int32_t kIconLocation = 9;
    static constexpr int32_t kIconDestination = 10;

    // The GPS manager's trip (-1 without a GPS manager); the rows are built at once.
    Itinerary();
    explicit Itinerary(int32_t tripId);

    // The rows again from the trip's directions (built when missing): the maneuvers the list shows
    // (ManeuverList::HasInstructionCode) in `rows`, the stops among the others in `stopRows`.
    void Rebuild();
    // The rows of a maneuver list (what Rebuild does with the trip's).
    void RebuildFrom(const ManeuverList& list);
    // Rows from the current maneuver on, the destination's included; 1 for an unrouted trip; one less
    // with excludeCurrent.
    int32_t GetRowCount(bool excludeCurrent) const;
    // The position in `rows` where the list starts for the maneuver; found 0 when the maneuver is
    // itself a row followed by a row (or the last), else 1.
    int32_t FirstRowAtOrAfter(int32_t maneuver, int32_t* outFound) const;
    // Maneuvers between the row at the position and the one after it (0 outside the list).
    int32_t RowSpan(int32_t position) const;
    // The icon kind of a maneuver's turn flags.
    static int32_t TurnIconKind(int32_t flags);
    // Row index of the list counted from the current maneuver (0: the vehicle's place, unless
    // forceManeuverRow) into row; 1 when a row was made (a maneuver whose text cannot be made leaves
    // it reset), 0 for a neutral row (icon 8, flags 0) without a route or rows.
    int32_t GetRow(int32_t index, TurnListRow* row, bool forceManeuverRow);
    // The maneuver (its index in the directions) that row index shows, counted as GetRow counts; -1
    // for the vehicle's place, the destination, a row past the list or a trip without a route.
    int32_t ManeuverOfRow(int32_t index, bool forceManeuverRow);
    // The distance text of maneuver c (live: what is left of it, as the GPS manager sees it, less the
    // maneuvers from c up to upTo that are already driven).
    CWideString GetDistanceText(int32_t c, int32_t upTo, bool live) const;

    const CDynArray<int32_t>& Rows() const { return m_rows; }
    const CDynArray<int32_t>& StopRows() const { return m_stopRows; }
    int32_t TripId() const { return m_tripId; }
    // The current maneuver the list counts from (the navigator's; the last known for -1).
    int32_t CurrentManeuver() const;

private:
    CTrip* Trip() const;

    int32_t m_tripId = -1;
    int32_t m_reportKind = 0;
    CDynArray<int32_t> m_rows;
    CDynArray<int32_t> m_stopRows;
    mutable int32_t m_lastManeuver = 0;
    // What the current GetRow found for the start of the list, for its distance texts.
    int32_t m_found = 0;
    int32_t m_position = 0;
};

// The first position of the value in the array, or -1 (found set accordingly when given).
int32_t Itinerary_FindInt(const CDynArray<int32_t>& array, int32_t value, bool* found = nullptr);
