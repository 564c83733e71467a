#include "guidance/Itinerary.h"

#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/CTrip.h"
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

} // namespace

int32_t Itinerary_FindInt(const CDynArray<int32_t>& array, int32_t value, bool* found) {
    const int32_t at = array.Find(value);
    if (found) *found = at >= 0;
    return at;
}

Itinerary::Itinerary(int32_t tripId) : m_tripId(tripId), m_rows(kRowsGrowBy), m_stopRows(kRowsGrowBy) {
    Rebuild();
}

CTrip* Itinerary::Trip() const {
    TripManager* manager = m_tripId >= 0 ? Trip_GetManager() : nullptr;
    return manager ? manager->GetTrip(m_tripId) : nullptr;
}

void Itinerary::Rebuild() {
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
    for (int32_t i = count - 1; i >= 0; --i)
        if (m_rows[uint32_t(i)] < maneuver) {
            position = i;
            break;
        }
    bool isStop = false;
    Itinerary_FindInt(m_stopRows, maneuver, &isStop);
    if (!isRow && isStop && position > 0) --position;
    return position;
}

int32_t Itinerary::RowSpan(int32_t position) const {
    const int32_t count = int32_t(m_rows.Count());
    if (position <= 0 || position >= count) return 0;
    const int32_t between = m_rows[uint32_t(position)] - m_rows[uint32_t(position - 1)] - 1;
    return between > 0 ? between : 0;
}

int32_t Itinerary::GetRowCount(bool excludeCurrent) const {
    const CTrip* trip = Trip();
    if (trip == nullptr || !trip->IsRouted() || m_rows.Count() == 0) return excludeCurrent ? 0 : 1;
    const int32_t start = FirstRowAtOrAfter(CurrentManeuver(), nullptr);
    int32_t rows = int32_t(m_rows.Count()) + 1 - start;
    if (excludeCurrent) --rows;
    return rows > 0 ? rows : 0;
}

int32_t Itinerary::TurnIconKind(int32_t flags) {
    int32_t t = flags & kTurnBits;
    if (t & kTurnHigh) t -= kTurnHighOffset;
    if (t < 0 || t > kLastTurn) t = kIconNoRow;
    const auto sided = [&](int32_t left, int32_t right) {
        if (flags & kLeftBit) return left;
        if (flags & kRightBit) return right;
        return t;
    };
    if (t == 3) return sided(29, 31);
    if (t == 4) return sided(28, 30);
    if (flags & kRoundaboutBit) return t;
    if (t == kRampTurn) return 27;
    if (t >= kFirstShiftedTurn && t <= kLastTurn) return t + kShift;
    return t;
}
