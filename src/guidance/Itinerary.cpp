/*
 * Turns the maneuvers of a routed trip into turn-list rows and gives each its text, icon and
 * distances. The row arrays hold maneuver indices only, so texts and distances are read from the
 * trip again for each request. CurrentManeuver says where the vehicle is, FirstRowAtOrAfter turns
 * that into a start position, and callers' row indices count from there, so the same index names
 * another maneuver as the drive goes on. GetRow stores the start it found in members that
 * GetDistanceText reads, so it must set them first. The indices belong to the directions of the
 * last rebuild; new directions need another Rebuild.
 */
#include "guidance/Itinerary.h"

#include <cmath>
#include <cstdio>

#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr uint32_t kRowsGrowBy = 8;
// Turn flags: the turn in the low five bits (less 5 with the fifth bit), the roundabout and side bits.
constexpr int32_t kTurnBits = 0x1F;
constexpr int32_t kTurnHigh = 0x10;
constexpr int32_t kTurnHighOffset = 5;
constexpr int32_t kRoundaboutBit = 0x20;
constexpr int32_t kLeftBit = 0x40;
constexpr int32_t kRightBit = 0x80;
constexpr int32_t kLastTurn = 18;
constexpr int32_t kRampTurn = 7;
constexpr int32_t kFirstShiftedTurn = 11;
constexpr int32_t kShift = 8;
constexpr int32_t kManeuverTextChars = 128;
constexpr int32_t kLocationChars = 63;
constexpr int32_t kDistanceChars = 15;
constexpr int32_t kDistanceTextChars = 31; // the number and its unit word
constexpr int32_t kDistancePrecision = 1;
constexpr const char16_t* kRowIcon = u"itinerary_turn_arrows";
constexpr const char16_t* kLocationIcon = u"itinerary_turn_arrows_flag";

// The distance of maneuver n as the directions give it (0 when they give none).
double ManeuverDistance(int32_t tripId, int32_t n) {
    char16_t text[kManeuverTextChars + 1] = {};
    double distance = 0.0;
    if (!TripApi_GetManeuverText(tripId, n, text, kManeuverTextChars + 1, nullptr, 0, nullptr, &distance)) return 0.0;
    // A NaN or infinite distance would spread through the subtractions in GetDistanceText, so it
    // counts as 0, like a failed read.
    return std::isfinite(distance) ? distance : 0.0;
}

CWideString Wide(const char16_t* text) {
    CWideString s;
    s.Assign(text ? text : u"");
    return s;
}

} // namespace

int32_t Itinerary_FindInt(const CDynArray<int32_t>& array, int32_t value, bool* found) {
    const int32_t at = array.Find(value);
    if (found) *found = at >= 0;
    return at;
}

Itinerary::Itinerary() : Itinerary(Guidance_GetGpsManager() ? Guidance_GetGpsManager()->TripId() : -1) {}

// With trip id -1 Trip() finds nothing: the rows stay empty and the methods give their answers for
// a missing route.
Itinerary::Itinerary(int32_t tripId) : m_tripId(tripId), m_rows(kRowsGrowBy), m_stopRows(kRowsGrowBy) {
    Rebuild();
}

// Looked up by id on each call and not kept, because the navigator's re-routing puts another CTrip
// under the same id and deletes the former one; a stored pointer would dangle.
CTrip* Itinerary::Trip() const {
    TripManager* manager = m_tripId >= 0 ? Trip_GetManager() : nullptr;
    return manager ? manager->GetTrip(m_tripId) : nullptr;
}

void Itinerary::Rebuild() {
    // Cleared before the checks, so a trip that is gone or has lost its route leaves an empty list
    // instead of the old route's indices.
    m_rows.SetCount(0);
    m_stopRows.SetCount(0);
    CTrip* trip = Trip();
    if (trip == nullptr || !trip->IsRouted()) return;
    if (trip->Directions() == nullptr) trip->BuildDirections(m_reportKind);
    const TripDirections* directions = trip->Directions();
    if (directions != nullptr) RebuildFrom(directions->Maneuvers());
}

void Itinerary::RebuildFrom(const ManeuverList& list) {
    m_rows.SetCount(0);
    m_stopRows.SetCount(0);
    // Walking the list in order keeps both arrays ascending, which the backward search in
    // FirstRowAtOrAfter and the subtraction in RowSpan rely on. A maneuver that is neither shown
    // nor reaches a stop enters neither array and leaves just a gap in the indices.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const Maneuver* m = list.Get(int32_t(i));
        if (m == nullptr) continue;
        // The maneuvers the list shows; of the others, those that reach a stop.
        if (list.HasInstructionCode(int32_t(i), false))
            m_rows.Append(int32_t(i));
        else if (m->stopNumber > 0)
            m_stopRows.Append(int32_t(i));
    }
}

int32_t Itinerary::CurrentManeuver() const {
    const Navigator* navigator = Guidance_GetNavigator();
    const GpsManager* manager = Guidance_GetGpsManager();
    int32_t current = navigator ? navigator->CurrentManeuverIndex() : -1;
    // Plan mode counts from the route's start whatever the navigator reports. The 0 is remembered
    // as well, so it stands until the navigator next gives an index of its own.
    if (manager && manager->GuidanceMode() == GpsManager::kModePlan) current = 0;
    if (current < 0) return m_lastManeuver;
    m_lastManeuver = current;
    return current;
}

int32_t Itinerary::FirstRowAtOrAfter(int32_t maneuver, int32_t* outFound) const {
    const int32_t count = int32_t(m_rows.Count());
    bool isRow = false;
    const int32_t at = Itinerary_FindInt(m_rows, maneuver, &isRow);
    bool nextIsRow = false;
    Itinerary_FindInt(m_rows, maneuver + 1, &nextIsRow);
    if (isRow && (maneuver + 1 >= count || nextIsRow)) {
        if (outFound) *outFound = 0;
        // The row's position: the maneuver's index where rows hold every maneuver, later once a
        // maneuver before it is not shown (the index read past the rows and lost the last ones).
        return at;
    }
    if (outFound) *outFound = 1;
    int32_t position = 0;
    // Searches backwards for the last row before the maneuver; with none, position stays 0. Rows
    // {0, 2, 5} and maneuver 4 give position 1, the row of maneuver 2.
    for (int32_t i = count - 1; i >= 0; --i)
        if (m_rows[uint32_t(i)] < maneuver) {
            position = i;
            break;
        }
    bool isStop = false;
    Itinerary_FindInt(m_stopRows, maneuver, &isStop);
    // A hidden maneuver that reaches a stop starts the list one row earlier: in the example above,
    // with 4 among the stop rows, position 1 becomes 0.
    if (!isRow && isStop && position > 0) --position;
    return position;
}

int32_t Itinerary::RowSpan(int32_t position) const {
    const int32_t count = int32_t(m_rows.Count());
    if (position <= 0 || position >= count) return 0;
    // Counts the hidden maneuvers between this row and the one before it: rows {0, 2, 5} at
    // position 2 give 5 - 2 - 1 = 2. Position 0 has no row before it and gives 0.
    const int32_t between = m_rows[uint32_t(position)] - m_rows[uint32_t(position - 1)] - 1;
    return between > 0 ? between : 0;
}

int32_t Itinerary::GetRowCount(bool excludeCurrent) const {
    const CTrip* trip = Trip();
    if (trip == nullptr || !trip->IsRouted() || m_rows.Count() == 0) return excludeCurrent ? 0 : 1;
    const int32_t start = FirstRowAtOrAfter(CurrentManeuver(), nullptr);
    // The added 1 is the destination's row. Five rows with start 2 give 4, or 3 without the
    // current one.
    int32_t rows = int32_t(m_rows.Count()) + 1 - start;
    if (excludeCurrent) --rows;
    return rows > 0 ? rows : 0;
}

int32_t Itinerary::TurnIconKind(int32_t flags) {
    int32_t t = flags & kTurnBits;
    // Values 16 to 31 move down to 11 to 26, and those above 18 then become kIconNoRow. Flags 0x12
    // (18) become 13 here and leave as icon 21 after the shift at the end.
    if (t & kTurnHigh) t -= kTurnHighOffset;
    if (t < 0 || t > kLastTurn) t = kIconNoRow;
    const auto sided = [&](int32_t left, int32_t right) {
        if (flags & kLeftBit) return left;
        if (flags & kRightBit) return right;
        return t;
    };
    // Turns 3 and 4 are handled before the roundabout bit, so a side bit picks their icon even on
    // a roundabout: flags 0x43 give 29. The left bit wins when both are set.
    if (t == 3) return sided(29, 31);
    if (t == 4) return sided(28, 30);
    if (flags & kRoundaboutBit) return t;
    if (t == kRampTurn) return 27;
    if (t >= kFirstShiftedTurn && t <= kLastTurn) return t + kShift;
    return t;
}

int32_t Itinerary::GetRow(int32_t index, TurnListRow* row, bool forceManeuverRow) {
    if (row == nullptr) return 0;
    row->iconKind = 0;
    row->flags[0] = row->flags[1] = 1;
    row->distanceText = CWideString();
    row->secondDistanceText = CWideString();
    row->text = CWideString();
    row->iconName = Wide(kRowIcon);
    const CTrip* trip = Trip();
    if (trip == nullptr || !trip->IsRouted() || m_rows.Count() == 0 || index < 0) {
        row->iconKind = kIconNoRow;
        row->flags[0] = row->flags[1] = 0;
        return 0;
    }
    const GpsManager* manager = Guidance_GetGpsManager();
    const bool planning = manager && manager->GuidanceMode() == GpsManager::kModePlan;
    const int32_t current = CurrentManeuver();
    // Sets m_position and m_found for the distance texts below; CurrentManeuver has just refreshed
    // m_lastManeuver, which they read too.
    m_position = FirstRowAtOrAfter(current, &m_found);
    // Summed in 64 bits, so a very large index lands past the list instead of overflowing to a
    // negative position.
    const int64_t adjusted = int64_t(index) + m_position;
    const int32_t count = int32_t(m_rows.Count());
    const int32_t m = adjusted < count ? m_rows[uint32_t(adjusted)] : 0;
    if (index != 0 || forceManeuverRow) {
        // A position equal to count is the destination, one past the last maneuver row; anything
        // beyond is a neutral row.
        if (adjusted >= count) {
            if (adjusted > count) {
                row->iconKind = kIconNoRow;
                row->flags[0] = row->flags[1] = 0;
                return 0;
            }
            StopRecord stop;
            TripApi_GetStop(m_tripId, trip->GetStopCount() - 1, &stop);
            char16_t name[kManeuverTextChars + 1] = {};
            StopRecord_GetDisplayName(&stop, name, kManeuverTextChars + 1, StopDisplayStyle::kNameAddress, false);
            row->text = Wide(name);
            row->iconKind = kIconDestination;
        } else {
            char16_t text[kManeuverTextChars + 1] = {};
            int32_t flags = 0;
            if (!TripApi_GetManeuverText(m_tripId, m, text, kManeuverTextChars + 1, nullptr, 0, &flags, nullptr))
                return 1;
            row->text = Wide(text);
            const int32_t icon = TurnIconKind(flags);
            // kIconNoRow would mark a real maneuver as a missing row, so such a turn gets the
            // destination icon.
            row->iconKind = icon == kIconNoRow ? kIconDestination : icon;
        }
    } else {
        row->iconKind = kIconLocation;
        row->iconName = Wide(kLocationIcon);
        char16_t text[kLocationChars + 1] = {};
        // Without a usable fix, or while planning, the vehicle's place is shown as the trip's
        // first stop.
        if (planning || manager == nullptr || manager->fix.quality.fixKind < 1) {
            StopRecord stop;
            TripApi_GetStop(m_tripId, 0, &stop);
            StopRecord_GetDisplayName(&stop, text, kLocationChars + 1, StopDisplayStyle::kNameAddress, false);
        } else if (const GuidanceState* state = Guidance_GetState()) {
            state->GetLocationText(text, kLocationChars + 1, nullptr);
        }
        row->text = Wide(text);
    }
    const bool following = !planning;
    row->distanceText = GetDistanceText(m, m, index == 0 && following);
    if (index != 0) {
        const int64_t before = adjusted - 1;
        const int32_t p = before >= 0 && before < count ? m_rows[uint32_t(before)] : 0;
        // Measured from the previous row's maneuver. Just the row next to the vehicle gets a live
        // value, since that stretch is the one being driven.
        row->secondDistanceText = GetDistanceText(p, m, index == 1 && following);
    }
    return 1;
}

int32_t Itinerary::ManeuverOfRow(int32_t index, bool forceManeuverRow) {
    const CTrip* trip = Trip();
    if (trip == nullptr || !trip->IsRouted() || m_rows.Count() == 0 || index < 0) return -1;
    if (index == 0 && !forceManeuverRow) return -1;
    // A local takes the found value, so asking for a maneuver leaves GetRow's m_found and
    // m_position alone.
    int32_t found = 0;
    const int64_t adjusted = int64_t(index) + FirstRowAtOrAfter(CurrentManeuver(), &found);
    return adjusted < int64_t(m_rows.Count()) ? m_rows[uint32_t(adjusted)] : -1;
}

CWideString Itinerary::GetDistanceText(int32_t c, int32_t upTo, bool live) const {
    double v = ManeuverDistance(m_tripId, c);
    const int32_t units = GuidanceSetting("User Settings", "DistUnits") == 1 ? 1 : 0;
    // Rows that are not live get a bare number with one decimal and no unit word: 2.34 becomes
    // "2.3".
    if (!live) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.*lf", kDistancePrecision, v);
        CWideString text;
        text.AssignNarrow(printed);
        return text;
    }
    const GpsManager* manager = Guidance_GetGpsManager();
    if (m_found == 0) {
        if (manager) v = manager->GetDistanceValue(true);
    } else if (RowSpan(m_position) >= 1) {
        const int32_t current = m_lastManeuver;
        for (int32_t i = c; i < upTo; ++i) {
            if (i < current) {
                v -= ManeuverDistance(m_tripId, i);
            } else if (i == current) {
                // Takes off the driven part of the current maneuver: 1.0 long with 0.4 left loses
                // 0.6. Without a GPS manager nothing counts as left.
                v -= ManeuverDistance(m_tripId, i) - (manager ? manager->GetDistanceValue(false) : 0.0);
            } else {
                break;
            }
        }
    }
    // Written as a negated comparison so that NaN becomes 0 along with negative values.
    if (!(v > 0.0)) v = 0.0;
    char16_t text[kDistanceTextChars + 1] = {};
    // The number must be written first, because the second call appends to it. Both get the same
    // units, distance and zero speed, so number and unit word switch to small units together.
    FormatDistanceNumber(text, kDistanceChars + 1, units, v, 0.0, nullptr);
    FormatDistanceWithUnit(text, kDistanceTextChars + 1, units, v, 0.0, true);
    return Wide(text);
}

