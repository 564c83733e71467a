#include "trip/directions/TripDirections.h"

#include "config/ConfigStore.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kNextTurnKey = "DirectionNextTurn";

int32_t ReadNextTurnSetting() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kUserSettings, kNextTurnKey) : 0;
}

} // namespace

TripDirections::TripDirections(CTrip* trip)
    : m_trip(trip), m_maneuvers(trip), m_nextTurnSetting(ReadNextTurnSetting()) {}

int TripDirections::BuildManeuvers() {
    return 1;
}

int TripDirections::Build(int32_t kind) {
    if (kind < 0 || kind >= kKindCount) return 0;
    ++m_buildCount;
    return 1;
}
