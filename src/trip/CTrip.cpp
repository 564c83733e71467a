/*
 * Holds one trip's stops, legs, options and cost settings, and decides which changes make its
 * route stale. Stop edits build a TripStop from the defaults, put it in the list, renumber where
 * positions shift, and end in StopsChanged, which clears the routed mark and tells listeners.
 * Option edits go through SetOption, which also passes vehicle and route type on to the cost
 * parameters and invalidates by the option's change mask. Copying between trips can take settings,
 * stops or both, and drops the target's route. The option block and the cost parameters may be
 * null after a failed allocation, so their users check for that.
 */
#include "trip/CTrip.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "language/LanguageModule.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr size_t kStreetCopyChars = 127; // of the restriction street taken by a copy
constexpr const char* kOptionArrayTag = "TripOptions";

} // namespace

CTrip::CTrip(int32_t id) : m_id(id) {
    Trip_SendEvent(kEventTripChanged);
    // The defaults must be in place before the cost parameters are made, because these take
    // vehicle and route type from GetOption. If the block could not be had, GetOption falls back
    // to the option table.
    m_options =
        static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * kTripOptionCount, kOptionArrayTag, true, false));
    if (m_options) TripOptions_FillDefaults(m_options);
    m_costParams = HeapNew<RouteCostParams>(static_cast<uint32_t>(GetOption(TripOption::kVehicleType)),
                                            static_cast<uint32_t>(GetOption(TripOption::kRouteType)));
    Reset();
    InitRoadSpeeds();
    GetRouteTrackWriter(nullptr, nullptr);
}

CTrip::~CTrip() {
    ProgramFree(m_options);
    m_options = nullptr;
    HeapDelete(m_costParams);
    m_costParams = nullptr;
    HeapDelete(m_trackWriter);
    m_trackWriter = nullptr;
    FreeJurisdictionSpeeds();
    HeapDelete(m_directions);
    m_directions = nullptr;
    m_stops.Clear();
    m_legs.Clear();
}

// Returns the trip to its unrouted default state but leaves the stops, the legs and the cost
// parameters alone; ClearStops empties the lists.
void CTrip::Reset() {
    // Freed rather than only forgotten: nothing else holds them, so forgetting them would leak them.
    FreeJurisdictionSpeeds();
    m_jurisdictionCount = 0;
    m_routed = 0;
    m_fullRebuild = 0;
    m_guidanceFlag = 0;
    m_searchFlag = 0;
    m_travelTimeFlag = 0;
    m_zoneFlags = 0;
    m_perBuild[0] = m_perBuild[1] = 0;
    m_congestionZonesAvoided = 0;
    m_fileName = CWideString();
    m_saveFileName = CWideString();
    m_language = nullptr;
    m_restrictionOnRoute = 0;
    m_destinationRestricted = 0;
    m_restrictionDistance = 0;
    m_restrictionStreet[0] = 0;
    if (m_options) TripOptions_FillDefaults(m_options);
}

// Fetched at first use and kept until Reset clears it, after which the next call asks again.
Language* CTrip::GetLanguageObject() {
    if (m_language == nullptr) m_language = GetLanguage();
    return m_language;
}

// ---- copying ----

int32_t CTrip::CopyFrom(const CTrip& source, int32_t flags) {
    if (&source == this) return 0;
    if (flags & kCopySettings) CopySettingsFrom(source);
    if (flags & kCopyStops) CopyStopsFrom(source);
    m_routed = 0;
    ClearDirectionsBuilt();
    DiscardRoute(true);
    return 0;
}

// True when both trips would be planned alike: options, cost parameters and speeds all agree. A
// part missing on both sides counts as equal, on one side as different. The memo and the
// default-trip mark are not compared, which is why FollowSettingsOf copies them even when this is
// true.
bool CTrip::PlansAs(const CTrip& source) const {
    if (&source == this) return true;
    if ((m_options == nullptr) != (source.m_options == nullptr)) return false;
    if (m_options && std::memcmp(m_options, source.m_options, sizeof(int32_t) * kTripOptionCount) != 0)
        return false;
    if ((m_costParams == nullptr) != (source.m_costParams == nullptr)) return false;
    if (m_costParams && !m_costParams->PricesAs(*source.m_costParams)) return false;
    return SpeedsEqual(source);
}

void CTrip::FollowSettingsOf(const CTrip& source) {
    if (&source == this) return;
    if (!PlansAs(source)) {
        CopyFrom(source, kCopySettings);
        return;
    }
    // Profiles are synchronised whenever guidance starts or a trip is saved; a route planned with the
    // same settings is still the right one, and its drawers and guidance go on using it.
    m_memo = source.m_memo;
    m_defaultTrip = source.m_defaultTrip;
}

void CTrip::CopySettingsFrom(const CTrip& source) {
    m_memo = source.m_memo;
    m_defaultTrip = source.m_defaultTrip;
    // Copied into the existing block, so each trip keeps its own array; the copy is skipped if
    // either side has none.
    if (m_options && source.m_options)
        std::memcpy(m_options, source.m_options, sizeof(int32_t) * kTripOptionCount);
    if (m_costParams && source.m_costParams) m_costParams->CopyFrom(*source.m_costParams);
    std::memcpy(m_roadSpeeds1, source.m_roadSpeeds1, sizeof m_roadSpeeds1);
    std::memcpy(m_roadSpeeds2, source.m_roadSpeeds2, sizeof m_roadSpeeds2);
    std::memcpy(m_roadWeights, source.m_roadWeights, sizeof m_roadWeights);
    if (source.HasJurisdictionSpeeds()) CopyJurisdictionSpeedsFrom(source);
}

void CTrip::CopyStopsFrom(const CTrip& source) {
    ClearLegsAndStops();
    m_stopsChanged = 1;
    m_routeChanged = 1;
    m_routed = 0;
    ClearDirectionsBuilt();
    Trip_SendEvent(kEventTripChanged);
    for (int32_t i = 0; i < source.GetStopCount(); ++i) {
        const TripStop* stop = source.GetStop(i);
        if (stop == nullptr) continue;
        // Each stop is duplicated, so the two trips share no TripStop. A copy the list did not
        // take still belongs to this loop and is deleted.
        TripStop* copy = HeapNew<TripStop>(*stop);
        if (copy && m_stops.Insert(copy, static_cast<uint32_t>(i)) == CPtrArray::kFailed) HeapDelete(copy);
    }
    m_travelTimeFlag = source.m_travelTimeFlag;
    m_zoneFlags = source.m_zoneFlags;
    m_congestionZonesAvoided = source.m_congestionZonesAvoided;
    m_restrictionOnRoute = source.m_restrictionOnRoute;
    m_destinationRestricted = source.m_destinationRestricted;
    m_restrictionDistance = source.m_restrictionDistance;
    std::strncpy(m_restrictionStreet, source.m_restrictionStreet, kStreetCopyChars);
    // strncpy writes no terminator when the source has 127 or more characters, so the byte after
    // the copied part is set by hand.
    m_restrictionStreet[kStreetCopyChars] = 0;
}

void CTrip::ClearLegsAndStops() {
    m_legs.Clear();
    m_stops.Clear();
}

// ---- stops ----

void CTrip::GetNewStopDefaults(TripStop* out) const {
    *out = TripStop();
    TripManager* manager = Trip_PeekManager();
    const TripStop* defaults = manager ? manager->GetStopDefaults(m_defaultTrip) : nullptr;
    if (defaults) out->CopyOptionsFrom(*defaults);
}

// The record has to be copied last, because GetNewStopDefaults would wipe it. The caller owns the
// result until a list takes it.
TripStop* CTrip::MakeStop(const StopRecord& stop) const {
    TripStop* made = HeapNew<TripStop>();
    if (made == nullptr) return nullptr;
    GetNewStopDefaults(made);
    StopRecord_Copy(&made->stop, &stop);
    return made;
}

// Answers the new stop's index, whereas InsertStop, ReplaceStop, MoveStop and DeleteStop answer
// the stop count. On a trip of three stops, an append gives 3 and an insert gives 4.
int32_t CTrip::AppendStop(const StopRecord& stop) {
    TripStop* made = MakeStop(stop);
    if (made == nullptr) return kNotFound;
    const int32_t index = GetStopCount();
    made->stop.Sequence = static_cast<uint16_t>(index);
    if (m_stops.Append(made) == CPtrArray::kFailed) {
        HeapDelete(made);
        return kNotFound;
    }
    StopsChanged(index);
    return index;
}

int32_t CTrip::InsertStop(int32_t index, const StopRecord& stop) {
    if (index < 0) return kNotFound;
    // Past the end means at the end: the list never gets holes from an insert.
    if (index > GetStopCount()) index = GetStopCount();
    TripStop* made = MakeStop(stop);
    if (made == nullptr) return kNotFound;
    if (m_stops.Insert(made, static_cast<uint32_t>(index)) == CPtrArray::kFailed) {
        HeapDelete(made);
        return kNotFound;
    }
    // Stops behind the new one have moved up a place, so their Sequence numbers must follow.
    RenumberStops();
    StopsChanged(index);
    return GetStopCount();
}

// No other stop moves, so setting this one's Sequence is enough and no renumbering is done. An
// index SetAt refuses leads to the new stop being deleted.
int32_t CTrip::ReplaceStop(int32_t index, const StopRecord& stop) {
    if (index < 0) return kNotFound;
    TripStop* made = MakeStop(stop);
    if (made == nullptr) return kNotFound;
    made->stop.Sequence = static_cast<uint16_t>(index);
    if (!m_stops.SetAt(static_cast<uint32_t>(index), made)) {
        HeapDelete(made);
        return kNotFound;
    }
    StopsChanged(index);
    return GetStopCount();
}

// Takes ownership in every case: on failure the stop is deleted, so the caller must not touch it
// after a 0. A negative index appends. Unlike InsertStop, it neither renumbers, marks the trip
// changed nor sends an event.
int CTrip::AdoptStop(TripStop* stop, int32_t index) {
    if (stop == nullptr) return 0;
    const uint32_t at = index < 0 ? CPtrArray::kFailed : static_cast<uint32_t>(index);
    const uint32_t stored = at == CPtrArray::kFailed ? m_stops.Append(stop) : m_stops.Insert(stop, at);
    if (stored == CPtrArray::kFailed) {
        HeapDelete(stop);
        return 0;
    }
    return 1;
}

// Two present stops trade places and those between stay put: moving 1 to 3 in A B C D gives A D C
// B. When one slot is empty, the stop may take the lower slot and the higher one is removed.
int32_t CTrip::MoveStop(int32_t from, int32_t to) {
    const int32_t count = GetStopCount();
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return kNotFound;
    void** slots = m_stops.Items().Data();
    void* a = slots[from];
    void* b = slots[to];
    if (a && b) {
        slots[from] = b;
        slots[to] = a;
    } else if (a && to < from) {
        slots[to] = a;
        // Emptied before RemoveAt, so that removing this slot cannot affect the stop now held by
        // the other one.
        slots[from] = nullptr;
        m_stops.RemoveAt(static_cast<uint32_t>(from));
    } else if (b && from < to) {
        slots[from] = b;
        slots[to] = nullptr;
        m_stops.RemoveAt(static_cast<uint32_t>(to));
    }
    StopsChanged(from);
    // Both positions are reported because index 0 alone does not raise the change flags; swapping
    // 0 and 2 raises them through the 2.
    StopsChanged(to);
    RenumberStops();
    return GetStopCount();
}

int32_t CTrip::DeleteStop(int32_t index) {
    if (index < 0 || index >= GetStopCount()) return kNotFound;
    if (const TripStop* gone = GetStop(index)) {
        // Legs that did not touch the stop keep their search for the next calculation.
        for (uint32_t i = 0; i < m_legs.Count();) {
            const RouteLeg* leg = m_legs.GetAt(i);
            if (leg && (StopRecord_Compare(&leg->startStop, &gone->stop) == 0 ||
                        StopRecord_Compare(&leg->endStop, &gone->stop) == 0)) {
                m_legs.RemoveAt(i);
                continue;
            }
            ++i;
        }
    }
    m_stops.RemoveAt(static_cast<uint32_t>(index));
    RenumberStops();
    StopsChanged(index);
    return GetStopCount();
}

void CTrip::ClearStops() {
    ClearLegsAndStops();
    HeapDelete(m_directions);
    m_directions = nullptr;
    // Set here directly, as StopsChanged(0) would leave these two flags alone.
    m_stopsChanged = 1;
    m_routeChanged = 1;
    m_routed = 0;
    ClearDirectionsBuilt();
    Trip_SendEvent(kEventTripChanged);
}

TripStop* CTrip::GetStop(int32_t index) const {
    // A negative index is caught before the cast, which would turn it into a huge unsigned one.
    // MarkEndStopsShown relies on this when it asks for index -1 of an empty list.
    return index < 0 ? nullptr : m_stops.GetAt(static_cast<uint32_t>(index));
}

int32_t CTrip::GetStopOption(int32_t index, int32_t kind) const {
    if (index >= GetStopCount()) return kNotFound;
    const TripStop* stop = GetStop(index);
    if (stop == nullptr) return kNotFound;
    switch (kind) {
    case kStopCost:
        return stop->Cost;
    case kStopTime:
        return stop->Time;
    case kStopLoaded:
        return stop->Loaded ? 1 : 0;
    case kStopOnDuty:
        return stop->OnDuty ? 1 : 0;
    default:
        return kNotFound;
    }
}

void CTrip::StopsChanged(int32_t index) {
    m_routed = 0;
    ClearDirectionsBuilt();
    if (index > 0) {
        m_stopsChanged = 1;
        m_routeChanged = 1;
    }
    Trip_SendEvent(kEventTripChanged);
}

// Numbers follow the slot, so an empty slot uses up its number.
void CTrip::RenumberStops() {
    for (int32_t i = 0; i < GetStopCount(); ++i)
        if (TripStop* stop = GetStop(i)) stop->stop.Sequence = static_cast<uint16_t>(i);
    MarkEndStopsShown();
}

// Show is set and not cleared here, so a stop that was once at an end stays shown after others are
// added beyond it.
void CTrip::MarkEndStopsShown() {
    if (TripStop* first = GetStop(0)) first->stop.Show = 1;
    if (TripStop* last = GetStop(GetStopCount() - 1)) last->stop.Show = 1;
}

// ---- options ----

int32_t CTrip::SetOption(int32_t id, int32_t value) {
    const int32_t i = TripOptions_FindIndex(id);
    int32_t mask = kChangeNone;
    if (m_options && i >= 0 && m_options[i] != value) {
        m_options[i] = value;
        mask = kTripOptionTable[i].changeMask;
    }
    // The container ignores an unchanged pair, so it is told whether or not the value changed.
    if (m_costParams && id == TripOption::kRouteType)
        m_costParams->SetVehicleAndRoute(m_costParams->VehicleType(), static_cast<uint32_t>(value), false);
    if (m_costParams && id == TripOption::kVehicleType)
        m_costParams->SetVehicleAndRoute(static_cast<uint32_t>(value), m_costParams->RouteType(), false);
    Trip_SendValue(kEventTripOptionChanged, id);
    Invalidate(mask);
    return mask;
}

// An unknown id gives 0, which a caller cannot tell from an option whose value is 0.
int32_t CTrip::GetOption(int32_t id) const {
    const int32_t i = TripOptions_FindIndex(id);
    if (i < 0) return 0;
    return m_options ? m_options[i] : kTripOptionTable[i].defaultValue;
}

// Writes the value silently: no event, no invalidation and no update of the cost parameters, in
// contrast to SetOption.
int CTrip::StoreOption(int32_t id, int32_t value) {
    const int32_t i = TripOptions_FindIndex(id);
    if (i < 0 || m_options == nullptr) return 0;
    m_options[i] = value;
    return 1;
}

bool CTrip::DirectionsBuilt(int32_t kind) const {
    return kind >= 0 && kind < kDirectionsKinds && m_directionsBuilt[kind] != 0;
}

void CTrip::ClearDirectionsBuilt() {
    std::memset(m_directionsBuilt, 0, sizeof m_directionsBuilt);
}

// ---- congestion zones ----

namespace {

// The option and the stored mark run in opposite directions: option 0 makes
// m_congestionZonesAvoided 1, and option 1 makes it 0.
constexpr int32_t kZonesAvoided = 0; // values of CongestionZonesOpen
constexpr int32_t kZonesOpen = 1;
constexpr int32_t kZonesAsk = 2;

} // namespace

// Brings the mark into line with a fixed option before answering. Under kZonesAsk the mark is left
// as it is, so the last stored answer stands.
int32_t CTrip::GetCongestionZonesAvoided() {
    const int32_t option = GetOption(TripOption::kCongestionZonesOpen);
    if (option == kZonesAvoided) m_congestionZonesAvoided = 1;
    if (option == kZonesOpen) m_congestionZonesAvoided = 0;
    return m_congestionZonesAvoided;
}

// The answer counts only under kZonesAsk; with kZonesOpen, an answer of 1 still stores 0.
void CTrip::SetCongestionZonesAvoided(int32_t answer) {
    const int32_t option = GetOption(TripOption::kCongestionZonesOpen);
    uint8_t avoided;
    if (option == kZonesAsk)
        avoided = answer ? 1 : 0;
    else
        avoided = option == kZonesOpen ? 0 : 1;
    // An unchanged result leaves early and so keeps the present route.
    if (avoided == m_congestionZonesAvoided) return;
    m_congestionZonesAvoided = avoided;
    m_routed = 0;
    ClearDirectionsBuilt();
    DiscardRoute(true);
}
